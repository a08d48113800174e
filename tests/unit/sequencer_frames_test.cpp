// The handheld frame builders and reply checks, each alone.
#include <gtest/gtest.h>

#include <numeric>
#include <vector>

#include "dialog/upload_dlg.h"
#include "sequencer/handheld_frames.h"
#include "support/local_time.h"

namespace velox::handheld {
namespace {

using Bytes = std::vector<uint8_t>;

// n bytes counting up from start, wrapping at 256.
Bytes Counting(size_t n, uint8_t start = 1)
{
    Bytes b(n);
    std::iota(b.begin(), b.end(), start);
    return b;
}

std::tm Time(int year, int month, int day, int hour, int minute, int second, int weekday)
{
    return test::LocalTime(year, month, day, hour, minute, second, weekday);
}

TEST(HandheldFrames, MonitorBlockCarriesPositionCountAndSumsToZero)
{
    // Starting at 0xF0, the 244 bytes wrap past 0xFF. The frame is 0x01, 0x30, position high byte,
    // position low byte, count, data, then a byte that makes the whole frame sum to 0 modulo 256.
    const Bytes data = Counting(244, 0xF0);
    const Frame f = MonitorBlockFrame(0x1234, data);
    ASSERT_EQ(f.size(), 5u + 244u + 1u);
    EXPECT_EQ(Bytes(f.begin(), f.begin() + 5), (Bytes{0x01, 0x30, 0x12, 0x34, 244}));
    EXPECT_EQ(Bytes(f.begin() + 5, f.end() - 1), data);
    EXPECT_EQ(Sum8(f), 0);
    // A block whose bytes already sum to 0 ends with 0x00, not 0x100.
    const Frame zero = MonitorBlockFrame(0x0000, Bytes{0xCE});  // 0x01+0x30+0x01+0xCE = 0x100
    EXPECT_EQ(zero.back(), 0x00);
    EXPECT_EQ(Sum8(zero), 0);
}

TEST(HandheldFrames, MonitorStartSumsToZero)
{
    const Frame f = MonitorStartFrame();
    // Seven fixed bytes followed by the byte that brings the sum to zero.
    EXPECT_EQ(Bytes(f.begin(), f.end() - 1), (Bytes{0x06, 0x30, 0x00, 0x00, 0x55, 0x55, 0x55}));
    EXPECT_EQ(Sum8(f), 0);
}

TEST(HandheldFrames, FixedFrames)
{
    EXPECT_EQ(WakeUpFrame(), Bytes{0x00});
    // These fixed frames end with the plain sum of the bytes before, not its negation: 0x04 + 0x04
    // = 0x08.
    EXPECT_EQ(EraseFrame(), (Bytes{0x04, 0x04, 0x08}));
    EXPECT_EQ(ProgramSectorFrame(0), (Bytes{0x02, 0x00, 0x02}));
    EXPECT_EQ(ProgramSectorFrame(7), (Bytes{0x02, 0x07, 0x09}));
    // 0x02 + 0xFE = 0x100, which truncates to 0x00.
    EXPECT_EQ(ProgramSectorFrame(254), (Bytes{0x02, 0xFE, 0x00}));
}

TEST(HandheldFrames, DataBlockHeaderUsesPositionLowByteAndOffsetInSector)
{
    struct Case {
        uint32_t position;
        uint8_t sector;
        size_t n;
        Bytes header;
    };
    // The header is 0x01, the position's low byte, the high byte of the offset within its
    // 0x4000-byte sector, then the length low and high. For 0x4800 in sector 1 the offset is
    // 0x800, giving 0x08, and 1568 = 0x620 gives 0x20, 0x06.
    const Case cases[] = {
        {0x0000, 0, 2048, {0x01, 0x00, 0x00, 0x00, 0x08}},
        {0x3800, 0, 2048, {0x01, 0x00, 0x38, 0x00, 0x08}},
        {0x4800, 1, 1568, {0x01, 0x00, 0x08, 0x20, 0x06}},   // 20,000-byte image, last block
        {0x4123, 1, 256, {0x01, 0x23, 0x01, 0x00, 0x01}},
        {0x7FF00, 31, 256, {0x01, 0x00, 0x3F, 0x00, 0x01}},  // last block of 512 KiB
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.position);
        const Bytes data = Counting(c.n);
        const Frame f = DataBlockFrame(c.position, c.sector, data);
        ASSERT_EQ(f.size(), 5 + c.n + 1);
        EXPECT_EQ(Bytes(f.begin(), f.begin() + 5), c.header);
        EXPECT_EQ(Bytes(f.begin() + 5, f.end() - 1), data);
        // The last byte is the plain 8-bit sum of every byte before it.
        EXPECT_EQ(f.back(), Sum8(std::span(f).first(f.size() - 1)));
    }
}

TEST(HandheldFrames, ClockFrameCarriesTheYearWithoutCentury)
{
    const Frame f = ClockFrame(Time(2012, 3, 4, 5, 6, 7, 0));
    // The frame is 0x05, day, month, year without century, hour, minute, second, then the plain
    // sum; the weekday is not sent.
    EXPECT_EQ(f, (Bytes{0x05, 4, 3, 12, 5, 6, 7, uint8_t(0x05 + 4 + 3 + 12 + 5 + 6 + 7)}));
    EXPECT_EQ(ClockFrame(Time(2031, 12, 31, 23, 59, 58, 3))[3], 31);
}

TEST(HandheldFrames, ReadRequestOrdersTheAddressBytes)
{
    EXPECT_EQ(ReadRequestFrame(0x000000), (Bytes{0x03, 0x00, 0x00, 0x00, 0x00, 0x02, 0x05}));
    const Frame f = ReadRequestFrame(0x07FE00);
    // The address goes out as bits 16–23, bits 0–7, bits 8–15, followed by 0x00, 0x02 and the
    // plain sum. Here 0x03 + 0x07 + 0xFE + 0x02 = 0x10A truncates to 0x0A.
    EXPECT_EQ(f, (Bytes{0x03, 0x07, 0x00, 0xFE, 0x00, 0x02, uint8_t(0x03 + 0x07 + 0xFE + 0x02)}));
}

TEST(HandheldFrames, ReadReplyNeedsAckFullLengthAndSum)
{
    Bytes good(kReadReplySize);
    good[0] = kAck;
    // A reply is the acknowledge byte, kReadBlockSize data bytes and a final plain sum over
    // everything before it.
    for (size_t i = 1; i <= kReadBlockSize; ++i) good[i] = uint8_t(i * 7);
    good[kReadReplySize - 1] = Sum8(std::span(good).first(kReadReplySize - 1));
    EXPECT_TRUE(IsValidReadReply(good));

    Bytes longer = good;
    longer.push_back(0x55);  // a byte behind the reply does not spoil it
    EXPECT_TRUE(IsValidReadReply(longer));

    EXPECT_FALSE(IsValidReadReply(std::span(good).first(kReadReplySize - 1)));  // 513 bytes
    Bytes nak = good;
    nak[0] = 0x15;
    nak[kReadReplySize - 1] = Sum8(std::span(nak).first(kReadReplySize - 1));
    // A non-ACK first byte is refused even when the sum over the frame is right.
    EXPECT_FALSE(IsValidReadReply(nak));
    Bytes badSum = good;
    badSum[100] ^= 0x01;
    EXPECT_FALSE(IsValidReadReply(badSum));
    EXPECT_FALSE(IsValidReadReply({}));
}

TEST(HandheldFrames, DataBlocksNeverCrossASector)
{
    // Block size 2048, 20,000-byte image: eight full blocks fill sector 0,
    // then 2048 and 1568 bytes in sector 1.
    std::vector<uint32_t> sizes;
    // DataBlockLength returns 0 at the end of the image, which ends the loop. The eight blocks of
    // 2048 bytes fill 16,384 bytes exactly, then 2048 and 1568 bring the total to 20,000.
    for (uint32_t pos = 0, n; (n = DataBlockLength(pos, 20000, 2048)) != 0; pos += n) sizes.push_back(n);
    EXPECT_EQ(sizes, (std::vector<uint32_t>{2048, 2048, 2048, 2048, 2048, 2048, 2048, 2048, 2048, 1568}));

    // 16,384 − 16,000 = 384 bytes remain in the sector, so the block is cut to 384.
    EXPECT_EQ(DataBlockLength(16000, 40000, 2048), 384u);  // stops at the sector boundary
    EXPECT_EQ(DataBlockLength(16384, 40000, 2048), 2048u); // a new sector starts a full block
    // With one byte left in the sector, even a 4000-byte request yields 1.
    EXPECT_EQ(DataBlockLength(16383, 40000, 4000), 1u);
    EXPECT_EQ(DataBlockLength(20000, 20000, 2048), 0u);
}

TEST(HandheldFrames, MonitorBlocksSplitThePreload)
{
    // A monitor block holds at most 244 bytes, the size built in the monitor frame test above; 245
    // bytes split into 244 and 1.
    EXPECT_EQ(MonitorBlockLength(0, 245), 244u);
    EXPECT_EQ(MonitorBlockLength(244, 245), 1u);
    EXPECT_EQ(MonitorBlockLength(245, 245), 0u);
    EXPECT_EQ(MonitorBlockLength(0, 10), 10u);
}

TEST(HandheldFrames, BootHeaderAndBlockComeFromTheirOffsets)
{
    Bytes boot(kBootBlockOffset + 100);
    // Mixing in the high byte keeps bytes at different offsets distinct, so a slice taken from the
    // wrong offset shows.
    for (size_t i = 0; i < boot.size(); ++i) boot[i] = uint8_t(i ^ (i >> 8));

    const Frame header = BootHeaderFrame(boot);
    EXPECT_EQ(header, Bytes(boot.begin() + kBootHeaderOffset, boot.begin() + kBootBlockOffset));
    // A buffer ending inside the header gives only the header bytes present; one ending before the
    // header offset gives nothing.
    EXPECT_EQ(BootHeaderFrame(std::span(boot).first(kBootHeaderOffset + 5)).size(), 5u);
    EXPECT_TRUE(BootHeaderFrame(std::span(boot).first(100)).empty());

    // The rest of the boot data, then the end mark.
    const Frame block = BootBlockFrame(boot, kBootBlockOffset);
    // 100 data bytes from the offset plus the end mark give 101.
    ASSERT_EQ(block.size(), 101u);
    EXPECT_EQ(Bytes(block.begin(), block.end() - 1), Bytes(boot.begin() + kBootBlockOffset, boot.end()));
    EXPECT_EQ(block.back(), kBootEndMark);
}

TEST(HandheldFrames, BootBlockIsCutAtItsMaximum)
{
    // 999 data bytes still leave room for the end mark; 1,000 do not.
    for (size_t rest : {size_t(999), size_t(1000), size_t(1400)}) {
        SCOPED_TRACE(rest);
        Bytes boot(kBootBlockOffset + rest, 0x11);
        const Frame block = BootBlockFrame(boot, kBootBlockOffset);
        ASSERT_EQ(block.size(), kBootBlockMax);
        EXPECT_EQ(block.back(), rest == 999 ? kBootEndMark : 0x11);
    }
    Bytes exact(kBootBlockOffset, 0x22);
    // At exactly the offset, no data remain and the frame is the end mark alone; past the end it
    // is empty.
    EXPECT_EQ(BootBlockFrame(exact, kBootBlockOffset), Bytes{kBootEndMark});
    EXPECT_TRUE(BootBlockFrame(exact, kBootBlockOffset + 1).empty());
}

TEST(HandheldFrames, UpdateTimeUsesCLocaleNames)
{
    // Day and month names come from the C locale, the day has two digits, and the time is in
    // parentheses. The weekday name follows the weekday passed in: 0 gives Sunday, 6 gives
    // Saturday.
    EXPECT_EQ(FormatUpdateTime(Time(2012, 3, 4, 5, 6, 7, 0)), "Sunday, 04. March 2012 (05:06:07)");
    EXPECT_EQ(FormatUpdateTime(Time(2026, 12, 12, 23, 0, 59, 6)), "Saturday, 12. December 2026 (23:00:59)");
}

}  // namespace
}  // namespace velox::handheld
