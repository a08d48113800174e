// Frames of the logger road, judged alone.
#include <gtest/gtest.h>

#include <numeric>
#include <vector>

#include "dialog/upload_dlg.h"
#include "sequencer/logger_frames.h"

namespace velox {
namespace {

// A counter may be negative or wider than 16 bits, and only its two low bytes reach the frame.
struct CommandCase {
    uint8_t command;
    int counter;
    std::array<uint8_t, 4> bytes;
};

TEST(LoggerFrames, CommandFramesCarryCounterAndByteSum)
{
    // Each frame is the command byte, the counter's low byte, its high byte, then the 8-bit sum of
    // those three. For example, counter 0x0102 gives 0x02 + 0x02 + 0x01 = 0x05. Counter -3 becomes
    // 0xFFFD, giving FD FF, and 0x01 + 0xFD + 0xFF = 0x1FD, which keeps FD. Counter 0x10005 loses
    // its third byte: 05 00, sum 06.
    const CommandCase cases[] = {
        {kLoggerCmdErase, 0, {0x04, 0x00, 0x00, 0x04}},
        {kLoggerCmdReset, 0, {0x09, 0x00, 0x00, 0x09}},
        {kLoggerCmdMonitorStart, 0, {0x06, 0x00, 0x00, 0x06}},
        {kLoggerCmdSub0A, 0, {0x0A, 0x00, 0x00, 0x0A}},
        {kLoggerCmdSerialNumber, 0, {0x1A, 0x00, 0x00, 0x1A}},
        {kLoggerCmdProgramBlock, 0x0102, {0x02, 0x02, 0x01, 0x05}},
        // The sum wraps at 8 bits.
        {kLoggerCmdData, 0xFFFF, {0x01, 0xFF, 0xFF, 0xFF}},
        // A counter below zero goes as its two low bytes.
        {kLoggerCmdProgramBlock, -1, {0x02, 0xFF, 0xFF, 0x00}},
        {kLoggerCmdData, -3, {0x01, 0xFD, 0xFF, 0xFD}},
        {kLoggerCmdData, 0x10005, {0x01, 0x05, 0x00, 0x06}},
    };
    for (const auto& c : cases) {
        // The trace tags every failure in this iteration with its command and counter.
        SCOPED_TRACE(testing::Message() << "command " << int(c.command) << " counter " << c.counter);
        EXPECT_EQ(BuildCommandFrame(c.command, FrameCounterBytes(c.counter)), c.bytes);
    }
}

TEST(LoggerFrames, Ol7270DataFrameEndsWithSumOfAllPrecedingBytes)
{
    std::array<uint8_t, 300> out{};
    const std::vector<uint8_t> data{0x10, 0x20, 0xF0};
    // The frame layout is the command 0x01, counter bytes 0x01 and 0x02, the data length 3, the
    // data, then the sum byte. Three data bytes plus five bytes of overhead give 8.
    ASSERT_EQ(BuildOl7270DataFrame(out, 0x0201, data), 8u);
    const std::vector<uint8_t> expected{0x01, 0x01, 0x02, 0x03, 0x10, 0x20, 0xF0,
                                        uint8_t(0x01 + 0x01 + 0x02 + 0x03 + 0x10 + 0x20 + 0xF0)};
    EXPECT_EQ(std::vector<uint8_t>(out.begin(), out.begin() + 8), expected);

    std::vector<uint8_t> full(250);
    std::iota(full.begin(), full.end(), uint8_t(0));
    // 250 data bytes fill the frame to 255 bytes. The length byte at index 3 reads 250, and the
    // sum covers bytes 0 to 253.
    ASSERT_EQ(BuildOl7270DataFrame(out, 0, full), 255u);
    EXPECT_EQ(out[3], 250);
    uint8_t sum = 0;
    for (size_t i = 0; i < 254; ++i) sum = uint8_t(sum + out[i]);
    EXPECT_EQ(out[254], sum);
}

TEST(LoggerFrames, DataFramesRefuseWhatDoesNotFit)
{
    std::array<uint8_t, 300> out{};
    std::vector<uint8_t> tooLong(251, 0x55);
    // 251 data bytes exceed the frame limit and empty data is refused; both give 0.
    EXPECT_EQ(BuildOl7270DataFrame(out, 0, tooLong), 0u);
    EXPECT_EQ(BuildOl7270DataFrame(out, 0, {}), 0u);
    std::array<uint8_t, 9> small{};
    // Five data bytes need 5 + 5 = 10 output bytes, one more than the 9 available.
    EXPECT_EQ(BuildOl7270DataFrame(small, 0, std::vector<uint8_t>(5)), 0u);
    // A block frame needs one byte past its data, so 9 data bytes do not fit into 9.
    EXPECT_EQ(BuildBlockDataFrame(small, std::vector<uint8_t>(9)), 0u);
    EXPECT_EQ(BuildBlockDataFrame(out, {}), 0u);
}

TEST(LoggerFrames, BlockDataEndsWithXorOfItsBytes)
{
    std::array<uint8_t, 1025> out{};
    const std::vector<uint8_t> data{0x78, 0x56, 0x34, 0x12};
    // The block frame is the data unchanged followed by one XOR byte, hence 4 + 1.
    ASSERT_EQ(BuildBlockDataFrame(out, data), 5u);
    EXPECT_EQ(out[4], uint8_t(0x78 ^ 0x56 ^ 0x34 ^ 0x12));
    std::vector<uint8_t> block(1024, 0xA5);
    block[7] = 0x5A;
    ASSERT_EQ(BuildBlockDataFrame(out, block), 1025u);
    EXPECT_EQ(out[1024], uint8_t(0x5A ^ 0xA5));  // 1023 equal bytes cancel out but one
}

// Splits an image as the road does and returns the frame lengths.
std::vector<size_t> Chunks(size_t size, size_t maxChunk, uint32_t boundary)
{
    std::vector<size_t> lengths;
    for (size_t pos = 0; pos < size;) {
        const size_t n = NextChunkLength(pos, size, maxChunk, boundary);
        // Stopping on a zero length keeps the loop from spinning forever if no further chunk can
        // be cut.
        if (n == 0) break;
        lengths.push_back(n);
        pos += n;
    }
    return lengths;
}

TEST(LoggerFrames, ImageSplitsIntoFramesThatNeverCrossABlock)
{
    // 16 KiB: 65 frames of 250 and one of 134.
    auto c = Chunks(16384, kOl7270MaxData, kProgramBlockSize);
    ASSERT_EQ(c.size(), 66u);
    EXPECT_EQ(std::count(c.begin(), c.end(), 250u), 65);
    EXPECT_EQ(c.back(), 134u);

    // 40,000 bytes: the block end at 16,384 and 32,768 cuts a frame short.
    c = Chunks(40000, kOl7270MaxData, kProgramBlockSize);
    size_t pos = 0;
    for (size_t n : c) {
        // The position within a block plus the frame length must stay within the 16384-byte block,
        // so no frame straddles a boundary.
        EXPECT_LE((pos % 16384) + n, 16384u) << "at " << pos;
        pos += n;
    }
    EXPECT_EQ(pos, 40000u);

    // Demo mode: 8 KiB in 2 KiB blocks of 8 x 250 + 48.
    c = Chunks(kDemoImageSize, kOl7270MaxData, kDemoProgramBlockSize);
    // 2048 = 8 × 250 + 48, so each of the 4 demo blocks takes 9 frames, 36 in all. The short
    // frames fall at indices 8 and 17.
    ASSERT_EQ(c.size(), 36u);
    EXPECT_EQ(c[8], 48u);
    EXPECT_EQ(c[17], 48u);

    // SUB board: 1 KiB blocks, a short last one.
    c = Chunks(3000, kSubFirmwareChunk, kProgramBlockSize);
    // 3000 = 1024 + 1024 + 952.
    EXPECT_EQ(c, (std::vector<size_t>{1024, 1024, 952}));
    // Monitor without block boundary.
    c = Chunks(501, kSubMonitorChunk, 0);
    // A boundary of 0 means no block cut, so 501 splits into 250 + 250 + 1.
    EXPECT_EQ(c, (std::vector<size_t>{250, 250, 1}));
    // At the end of the data, with position equal to size, the next length is 0.
    EXPECT_EQ(NextChunkLength(10, 10, 250, 0), 0u);
}

TEST(LoggerFrames, FrameCounterStartsAtWholeBlocksAndKeepsTwoLowBytes)
{
    // The starting counter is the number of whole 16384-byte blocks: 16383 gives 0, 16384 gives 1,
    // and 262144 / 16384 gives 16.
    EXPECT_EQ(InitialFrameCounter(16383), 0);
    EXPECT_EQ(InitialFrameCounter(16384), 1);
    EXPECT_EQ(InitialFrameCounter(262144), 16);
    // 256 KiB in 250-byte frames runs the counter far below zero.
    int counter = InitialFrameCounter(262144);
    // The counter drops once per frame. Each 16384-byte block takes 66 frames, so 16 blocks take
    // 1056, leaving 16 − 1056 = −1040. Its low 16 bits are 0x10000 − 1040.
    counter -= int(Chunks(262144, kOl7270MaxData, kProgramBlockSize).size());
    EXPECT_LT(counter, 0);
    EXPECT_EQ(FrameCounterBytes(counter), uint16_t(0x10000 + counter));
}

TEST(LoggerFrames, LoaderSlicesNeverReachPastTheFile)
{
    std::vector<uint8_t> file(kBootBlockOffset + kBootBlockLength);
    file[kBootBlockOffset] = 0xEE;
    auto boot = FileSlice(file.data(), uint32_t(file.size()), kBootBlockOffset, kBootBlockLength);
    ASSERT_TRUE(boot);
    EXPECT_EQ(boot->size(), 928u);
    EXPECT_EQ((*boot)[0], 0xEE);
    // One byte short of the block's end, the slice is refused.
    EXPECT_FALSE(FileSlice(file.data(), uint32_t(file.size() - 1), kBootBlockOffset, kBootBlockLength));
    EXPECT_FALSE(FileSlice(file.data(), 100, kPreloaderOffset, kPreloaderLength));
    EXPECT_TRUE(FileSlice(file.data(), kPreloaderOffset + kPreloaderLength, kPreloaderOffset,
                          kPreloaderLength));
    // Null data is refused whatever size is claimed.
    EXPECT_FALSE(FileSlice(nullptr, 0x10000, kPreloaderOffset, kPreloaderLength));
    // An offset near the top of the range must not wrap around.
    EXPECT_FALSE(FileSlice(file.data(), 100, 0xFFFFFFF0u, 32));
}

TEST(LoggerFrames, SerialNumberIsLeastSignificantByteFirst)
{
    // The reply is 0x06 followed by four bytes, least significant first: 78 56 34 12 gives
    // 0x12345678. A trailing extra byte is ignored. With only three value bytes, no number is
    // returned.
    const std::vector<uint8_t> reply{0x06, 0x78, 0x56, 0x34, 0x12};
    EXPECT_EQ(SerialNumberFromReply(reply), 0x12345678u);
    EXPECT_EQ(SerialNumberFromReply(std::vector<uint8_t>{0x06, 0xFF, 0xFF, 0xFF, 0xFF, 0x00}),
              0xFFFFFFFFu);
    EXPECT_FALSE(SerialNumberFromReply(std::vector<uint8_t>{0x06, 0x78, 0x56, 0x34}));
}

TEST(LoggerFrames, CpuIdentifierRowsByDeviceCode)
{
    struct Case {
        uint32_t code;
        std::vector<uint8_t> accepted;
    };
    // DEV_NONE and codes missing from the table, such as 0x7271 and 0xFFFFFFFF, give an empty row.
    const Case cases[] = {
        {DEV_OL7270, {0xB5, 0xD5}}, {DEV_DA6140, {0xB5, 0xD5}}, {DEV_OL9380_SUB, {0xC5}},
        {DEV_OL9380_DIG, {0x00}},   {DEV_OP1730, {0xB5, 0xD5}}, {DEV_OP6120, {0xB5, 0xD5}},
        {DEV_DE7280, {}},           {DEV_ZO615R, {0x79}},       {DEV_RO613Z, {0x79}},
        {DEV_OL8460, {}},           {DEV_RE418, {0x79}},        {DEV_DA7280VARA, {0x00}},
        {DEV_NONE, {}},             {0x7271, {}},               {0xFFFFFFFFu, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "device code " << c.code);
        const auto row = AcceptedCpuIds(c.code);
        EXPECT_EQ(std::vector<uint8_t>(row.begin(), row.end()), c.accepted);
        // Every byte value 0 to 255 is checked, so IsAcceptedCpuId must agree with the row
        // exactly: it accepts each listed byte and rejects every other.
        for (int b = 0; b < 256; ++b) {
            const bool listed = std::find(c.accepted.begin(), c.accepted.end(), b) != c.accepted.end();
            EXPECT_EQ(IsAcceptedCpuId(c.code, uint8_t(b)), listed) << "byte " << b;
        }
    }
}

}  // namespace
}  // namespace velox
