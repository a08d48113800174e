/*
 * Builds the byte frames the logger road sends and reads values out of its replies, with no I/O
 * and no shared state. Command frames and OL7270 data frames carry a 16-bit counter low byte first
 * and end in an 8-bit additive sum, while SUB board block data ends in an XOR of its bytes.
 * NextChunkLength and FileSlice bound how much of a loaded file is read. Each builder returns 0 on
 * bad input, so the caller can fail its cycle instead of sending.
 */
#include "sequencer/logger_frames.h"

#include <algorithm>

#include "dialog/upload_dlg.h"

namespace velox {

std::array<uint8_t, kCommandFrameLength> BuildCommandFrame(uint8_t command, uint16_t counter)
{
    const uint8_t low = uint8_t(counter & 0xFF);
    const uint8_t high = uint8_t(counter >> 8);
    // The sum wraps modulo 256. For example, command 0x02 with counter 0x0103 gives 02 03 01 06.
    return {command, low, high, uint8_t(command + low + high)};
}

size_t BuildOl7270DataFrame(std::span<uint8_t> out, uint16_t counter, std::span<const uint8_t> data)
{
    if (data.empty() || data.size() > kOl7270MaxData) return 0;
    const size_t length = data.size() + kOl7270DataOverhead;
    if (out.size() < length) return 0;
    out[0] = kLoggerCmdData;
    out[1] = uint8_t(counter & 0xFF);
    out[2] = uint8_t(counter >> 8);
    out[3] = uint8_t(data.size());
    std::copy(data.begin(), data.end(), out.begin() + 4);
    uint8_t sum = 0;
    // The sum covers every byte before the last, header included, and is written into that last
    // byte.
    for (size_t i = 0; i + 1 < length; ++i) sum = uint8_t(sum + out[i]);
    out[length - 1] = sum;
    return length;
}

size_t BuildBlockDataFrame(std::span<uint8_t> out, std::span<const uint8_t> data)
{
    if (data.empty() || out.size() < data.size() + 1) return 0;
    uint8_t check = 0;
    for (size_t i = 0; i < data.size(); ++i) {
        out[i] = data[i];
        check ^= data[i];
    }
    out[data.size()] = check;
    return data.size() + 1;
}

size_t NextChunkLength(size_t position, size_t end, size_t maxChunk, uint32_t boundary)
{
    if (position >= end) return 0;
    size_t n = std::min(maxChunk, end - position);
    // Example: position 16300, end 20000, maxChunk 250, boundary 16384 gives 16384 - 16300 = 84,
    // so this frame carries 84 bytes and the next one starts exactly on the boundary.
    if (boundary != 0) n = std::min<size_t>(n, boundary - position % boundary);
    return n;
}

std::optional<std::span<const uint8_t>> FileSlice(const uint8_t* data, uint32_t size,
                                                  uint32_t offset, uint32_t length)
{
    // Widening to 64 bits keeps offset + length from wrapping around and passing the size check.
    if (data == nullptr || uint64_t(offset) + length > size) return std::nullopt;
    return std::span<const uint8_t>(data + offset, length);
}

std::optional<uint32_t> SerialNumberFromReply(std::span<const uint8_t> reply)
{
    if (reply.size() < kSerialNumberReplyLength) return std::nullopt;
    return uint32_t(reply[1]) | uint32_t(reply[2]) << 8 | uint32_t(reply[3]) << 16 |
           uint32_t(reply[4]) << 24;
}

}  // namespace velox
