/*
 * Builds the stuffed DLE frame of the clock command. Pure functions turn a payload or a local time
 * into bytes, and BuildDleFrame copies a finished frame into the shared transmit buffer for
 * ComSend to send; nothing here touches the port.
 */
#include "serial/dle_frame.h"

#include <algorithm>

#include "serial/com_buffers.h"

namespace velox {

namespace {

void PutStuffed(std::vector<uint8_t>& frame, uint8_t byte)
{
    frame.push_back(byte);
    if (byte == kDle) frame.push_back(kDle);
}

// Out-of-range tm fields are pinned to 0..255 rather than wrapped, so a negative field becomes 0.
uint8_t ClampToByte(int value) { return uint8_t(std::clamp(value, 0, 255)); }

}  // namespace

std::vector<uint8_t> MakeDleFrame(std::span<const uint8_t> payload)
{
    std::vector<uint8_t> frame;
    // Worst case is every payload byte doubled: 2n, plus a doubled check byte (2), the leading DLE
    // (1) and DLE ETX (2), which gives 2n+5.
    frame.reserve(payload.size() * 2 + 5);
    frame.push_back(kDle);
    uint8_t check = 0;
    for (uint8_t c : payload) {
        PutStuffed(frame, c);
        // A doubled DLE cancels itself in the XOR of the stuffed stream.
        if (c != kDle) check ^= c;
    }
    PutStuffed(frame, check);
    frame.push_back(kDle);
    frame.push_back(kEtx);
    return frame;
}

std::array<uint8_t, kDateTimePayloadSize> MakeDateTimePayload(const std::tm& local)
{
    // The year goes out as two bytes, high byte first; a year of 300 gives 0x01 0x2C.
    const int year = std::clamp(local.tm_year + 1900, 0, 0xFFFF);
    return {
        'P',
        'D',
        ClampToByte(local.tm_mday),
        ClampToByte(local.tm_mon + 1),
        uint8_t(year >> 8),
        uint8_t(year & 0xFF),
        'T',
        ClampToByte(local.tm_hour),
        ClampToByte(local.tm_min),
        ClampToByte(local.tm_sec),
    };
}

}  // namespace velox

uint32_t BuildDleFrame(const uint8_t* payload, uint32_t length)
{
    // A null payload becomes an empty span, so the frame is DLE, check 0, DLE ETX: four bytes.
    const std::vector<uint8_t> frame =
        velox::MakeDleFrame(std::span<const uint8_t>(payload, payload ? length : 0));
    // A frame too long for the buffer leaves g_ComTxLength at 0, so a following ComSend writes
    // nothing.
    if (frame.size() > velox::kComBufferSize) {
        g_ComTxLength = 0;
        return 0;
    }
    std::copy(frame.begin(), frame.end(), g_ComTxBuffer);
    g_ComTxLength = uint32_t(frame.size());
    return g_ComTxLength;
}
