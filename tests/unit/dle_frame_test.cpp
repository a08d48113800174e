/*
 * Checks DLE framing of serial payloads against fixed byte tables and the date-time payload
 * layout. Each frame starts with 0x10, carries the payload with every 0x10 doubled, then an XOR
 * check byte, then 0x10 0x03. MakeDleFrame returns the frame as a vector, while BuildDleFrame
 * writes it into the shared g_ComTxBuffer and sets g_ComTxLength. The table test requires both to
 * produce identical bytes. The overrun test requires BuildDleFrame to refuse a frame larger than
 * the buffer and to zero the length when it does.
 */
#include "serial/dle_frame.h"

#include <gtest/gtest.h>

#include <vector>

#include "serial/com_buffers.h"
#include "support/local_time.h"

namespace velox {
namespace {

using Bytes = std::vector<uint8_t>;

// One table row: a label for SCOPED_TRACE, a payload, and the exact frame both builders must
// produce from it.
struct FrameCase {
    const char* what;
    Bytes payload;
    Bytes frame;
};

// Worked check for row one: 0x01^0x02^0x04 = 0x07, giving 3 payload bytes plus 4 framing bytes. In
// the ETX row, 0x03^0x03 = 0x00 only because the 0x10 is excluded; including it would give 0x10,
// which would then be doubled.
const FrameCase kFrameCases[] = {
    {"plain payload, check = XOR, n + 4 bytes", {0x01, 0x02, 0x04}, {0x10, 0x01, 0x02, 0x04, 0x07, 0x10, 0x03}},
    {"empty payload still framed", {}, {0x10, 0x00, 0x10, 0x03}},
    {"payload DLE doubled and left out of the check", {0x10, 0x05}, {0x10, 0x10, 0x10, 0x05, 0x05, 0x10, 0x03}},
    {"two payload DLEs", {0x10, 0x10}, {0x10, 0x10, 0x10, 0x10, 0x10, 0x00, 0x10, 0x03}},
    {"check byte DLE doubled", {0x11, 0x01}, {0x10, 0x11, 0x01, 0x10, 0x10, 0x10, 0x03}},
    {"ETX in the payload is an ordinary byte", {0x03, 0x10, 0x03}, {0x10, 0x03, 0x10, 0x10, 0x03, 0x00, 0x10, 0x03}},
};

TEST(DleFrame, StuffsAndChecksAsTheInstrumentExpects)
{
    for (const FrameCase& c : kFrameCases) {
        SCOPED_TRACE(c.what);
        // Both builders are compared with the same table, so they cannot drift apart.
        EXPECT_EQ(MakeDleFrame(c.payload), c.frame);

        // The length is cleared first, so the check below fails unless BuildDleFrame itself writes
        // g_ComTxLength.
        g_ComTxLength = 0;
        const uint32_t length = BuildDleFrame(c.payload.data(), uint32_t(c.payload.size()));
        EXPECT_EQ(length, c.frame.size());
        EXPECT_EQ(g_ComTxLength, c.frame.size());
        // Only the first length bytes of the global buffer belong to this frame; later bytes may
        // remain from earlier cases.
        EXPECT_EQ(Bytes(g_ComTxBuffer, g_ComTxBuffer + length), c.frame);
    }
}

// Payloads from 0 to 63 bytes without 0x10 grow by exactly 4 bytes, or by 5 when their XOR check
// happens to equal 0x10 and is doubled.
TEST(DleFrame, FrameOfPayloadWithoutDleIsFourLonger)
{
    Bytes payload;
    for (int n = 0; n < 64; ++n) {
        const Bytes frame = MakeDleFrame(payload);
        uint8_t check = 0;
        for (uint8_t b : payload) check ^= b;
        SCOPED_TRACE(n);
        // The check byte is excluded from the growth rule, so its value alone decides between +4
        // and +5.
        if (check == 0x10) {
            EXPECT_EQ(frame.size(), payload.size() + 5);
        } else {
            EXPECT_EQ(frame.size(), payload.size() + 4);
        }
        EXPECT_EQ(frame.front(), 0x10);
        // The last two bytes are 0x10 0x03 whatever the payload; the first byte is always 0x10.
        EXPECT_EQ(frame[frame.size() - 2], 0x10);
        EXPECT_EQ(frame.back(), 0x03);
        // 0x20 + 7n stays away from 0x10 for all n below 64, since 7n never reaches 240 or 496 in
        // that range.
        payload.push_back(uint8_t(0x20 + 7 * n));  // never 0x10
    }
}

TEST(DleFrame, FrameThatWouldOverrunTheBufferIsNotBuilt)
{
    // Every byte doubled: 1 + 2n + check + 2 must stay within the 4100 bytes.
    const Bytes fits(2048, 0x10);
    // 2048 DLEs give 1 + 4096 + 1 + 2 = 4100 bytes. The check is 0x00 because the DLEs are
    // excluded, so the frame fills the buffer exactly.
    EXPECT_EQ(BuildDleFrame(fits.data(), uint32_t(fits.size())), kComBufferSize);

    // One more DLE needs 4102 bytes, two past the buffer.
    const Bytes tooLong(2049, 0x10);
    // 99 is set first so the check below shows that a refused frame actively zeroes the length.
    g_ComTxLength = 99;
    EXPECT_EQ(BuildDleFrame(tooLong.data(), uint32_t(tooLong.size())), 0u);
    EXPECT_EQ(g_ComTxLength, 0u);
}

TEST(DateTimePayload, FieldsInOrderWithFullYear)
{
    // The year travels as two bytes, high byte first: 2012 = 0x07DC. Day comes before month, and a
    // 'T' separates the date from the time.
    const auto payload = MakeDateTimePayload(test::LocalTime(2012, 3, 16, 14, 7, 59));
    EXPECT_EQ(Bytes(payload.begin(), payload.end()),
              (Bytes{'P', 'D', 16, 3, 0x07, 0xDC, 'T', 14, 7, 59}));
}

}  // namespace
}  // namespace velox
