/*
 * Builds the byte frames of the handheld ROM loader and monitor as fresh vectors, each from its
 * arguments alone, and computes the block lengths and reply check the road relies on. Two checksum
 * styles appear. Monitor frames end with the two's complement of their sum, so the whole frame
 * sums to zero. Data, clock and read-request frames end with the plain 8-bit sum. The builders
 * that take data cut it to their block limit rather than read past it.
 */
#include "sequencer/handheld_frames.h"

#include <algorithm>
#include <array>
#include <iomanip>
#include <locale>
#include <sstream>

namespace velox::handheld {

namespace {

void Append(Frame& frame, std::span<const uint8_t> data) { frame.insert(frame.end(), data.begin(), data.end()); }

// If the bytes sum to 0x37, this gives 0xC9, and 0x37 + 0xC9 wraps to 0. A sum of 0 gives 0x100,
// which truncates to 0.
uint8_t TwosComplementOfSum(const Frame& frame) { return uint8_t(0x100 - Sum8(frame)); }


}  // namespace

uint8_t Sum8(std::span<const uint8_t> bytes)
{
    uint8_t sum = 0;
    for (uint8_t b : bytes) sum = uint8_t(sum + b);
    return sum;
}

Frame WakeUpFrame() { return {0x00}; }

Frame BootHeaderFrame(std::span<const uint8_t> boot)
{
    if (boot.size() <= kBootHeaderOffset) return {};
    const size_t n = std::min<size_t>(kBootHeaderSize, boot.size() - kBootHeaderOffset);
    return Frame(boot.begin() + kBootHeaderOffset, boot.begin() + kBootHeaderOffset + n);
}

Frame BootBlockFrame(std::span<const uint8_t> boot, uint32_t offset)
{
    if (boot.size() < offset) return {};
    // The data and the end mark behind it, cut at the block's maximum.
    const size_t dataLeft = boot.size() - offset;
    // The +1 counts the end mark. With 10 bytes left, total is 11 and n is 10, so the mark is
    // appended. With 2000 bytes left, total and n are both 1000, and no mark is appended.
    const size_t total = std::min<size_t>(kBootBlockMax, dataLeft + 1);
    const size_t n = std::min(total, dataLeft);
    Frame frame(boot.begin() + offset, boot.begin() + offset + n);
    if (total > n) frame.push_back(kBootEndMark);
    return frame;
}

Frame MonitorBlockFrame(uint16_t position, std::span<const uint8_t> data)
{
    const size_t n = std::min<size_t>(data.size(), kMonitorBlockMax);
    Frame frame{0x01, 0x30, uint8_t(position >> 8), uint8_t(position), uint8_t(n)};
    Append(frame, data.first(n));
    frame.push_back(TwosComplementOfSum(frame));
    return frame;
}

Frame MonitorStartFrame()
{
    Frame frame{0x06, 0x30, 0x00, 0x00, 0x55, 0x55, 0x55};
    frame.push_back(TwosComplementOfSum(frame));
    return frame;
}

Frame EraseFrame() { return {0x04, 0x04, 0x08}; }

Frame DataBlockFrame(uint32_t position, uint8_t sector, std::span<const uint8_t> data)
{
    const uint32_t inSector = position - uint32_t(sector) * kSectorSize;
    const size_t n = std::min<size_t>(data.size(), 0xFFFF);
    // With position 0x4123 and sector 1, inSector is 0x0123, giving 0x01 0x23 0x01 n.lo n.hi. The
    // low position byte equals the in-sector low byte because sector starts are multiples of
    // 16384.
    Frame frame{0x01, uint8_t(position), uint8_t(inSector >> 8), uint8_t(n), uint8_t(n >> 8)};
    Append(frame, data.first(n));
    frame.push_back(Sum8(frame));
    return frame;
}

Frame ProgramSectorFrame(uint8_t sector) { return {0x02, sector, uint8_t(sector + 2)}; }

Frame ClockFrame(const std::tm& time)
{
    Frame frame{0x05,
                uint8_t(time.tm_mday),
                uint8_t(time.tm_mon + 1),
                uint8_t(time.tm_year + 1900 - 2000),
                uint8_t(time.tm_hour),
                uint8_t(time.tm_min),
                uint8_t(time.tm_sec)};
    frame.push_back(Sum8(frame));
    return frame;
}

Frame ReadRequestFrame(uint32_t address)
{
    // Address 0x012345 is sent as 0x03 0x01 0x45 0x23 0x00 0x02 followed by the sum.
    Frame frame{0x03, uint8_t(address >> 16), uint8_t(address), uint8_t(address >> 8), 0x00, 0x02};
    frame.push_back(Sum8(frame));
    return frame;
}

uint32_t DataBlockLength(uint32_t position, uint32_t imageSize, uint32_t blockSize)
{
    if (position >= imageSize) return 0;
    const uint32_t toSectorEnd = kSectorSize - position % kSectorSize;
    // With position 16300, image 40000 and block 256, the sector end is 84 bytes away, so 84 is
    // returned. The block then ends exactly on the 16384 boundary.
    return std::min({blockSize, imageSize - position, toSectorEnd});
}

uint32_t MonitorBlockLength(uint32_t position, uint32_t preloadSize)
{
    return position >= preloadSize ? 0 : std::min(kMonitorBlockMax, preloadSize - position);
}

bool IsValidReadReply(std::span<const uint8_t> reply)
{
    if (reply.size() < kReadReplySize || reply[0] != kAck) return false;
    return reply[kReadReplySize - 1] == Sum8(reply.first(kReadReplySize - 1));
}

std::string FormatUpdateTime(const std::tm& time)
{
    std::ostringstream out;
    out.imbue(std::locale::classic());
    out << std::put_time(&time, "%A, %d. %B %Y (%H:%M:%S)");
    return out.str();
}

}  // namespace velox::handheld
