// The logger models (OL7270, OL9380 SUB board) driven frame by frame from the
// host's side on the virtual clock.
#include <gtest/gtest.h>

#include <ostream>

#include "unit/sim_test_support.h"

namespace velox::sim::testing {
namespace {

// These are the preloader and boot sizes LoadBoot sends; the upload test compares the model's
// loaded parts against patterns of exactly these lengths.
constexpr size_t kPreloaderBytes = 32;
constexpr size_t kBootBytes = 928;

// Wakes the loader and loads preloader and boot block; returns the boot answer.
uint8_t LoadBoot(SimHost& host, uint8_t expectedCpu)
{
    // A single zero byte wakes the loader, which answers with the CPU byte; the preloader is then
    // answered with 0x03.
    EXPECT_EQ(host.Send({0x00}), Bytes{expectedCpu});
    EXPECT_EQ(host.Send(Pattern(kPreloaderBytes, 7)), Bytes{0x03});
    const Bytes boot = host.Send(Pattern(kBootBytes, 8));
    // An empty answer yields 0, so the caller's check against 0xAA or 0xBB fails rather than
    // reading past an empty vector.
    return boot.empty() ? 0 : boot[0];
}

// Sends the image as the OL7270 road does: frames of up to 250 bytes that
// never cross a 16 KiB block, a program command behind each block.
void SendOl7270Image(SimHost& host, const Bytes& image)
{
    // The counter starts at the number of whole blocks and drops by one per data frame, wrapping
    // below zero as 16 bits. For 16884 bytes it starts at 1.
    uint16_t counter = uint16_t(image.size() / 16384);
    size_t pos = 0;
    while (pos < image.size()) {
        size_t n = std::min<size_t>(250, image.size() - pos);
        // Stops a frame at the block edge: at pos 16250 only 134 bytes are left in the block, so
        // the 66th frame carries 134.
        n = std::min(n, 16384 - pos % 16384);
        ASSERT_EQ(host.Send(LoggerData(counter, image.data() + pos, n)), Bytes{0x06}) << "at " << pos;
        --counter;
        pos += n;
        // After a full block or the image end, the program command carries the counter the next
        // frame would use.
        if (pos % 16384 == 0 || pos == image.size()) {
            ASSERT_EQ(host.Send(Command(0x02, counter)), Bytes{0x06});
        }
    }
}

TEST(SimOl7270, ServesAWholeUploadAndRestartsAtItsNormalRate)
{
    SimHost host("OL7270");
    ASSERT_EQ(LoadBoot(host, 0xB5), 0xAA);
    EXPECT_EQ(host.model->Loaded("preloader"), Pattern(kPreloaderBytes, 7));
    EXPECT_EQ(host.model->Loaded("boot"), Pattern(kBootBytes, 8));

    const uint64_t eraseSent = host.clock.NowUs();
    EXPECT_EQ(host.Send(Command(0x04)), Bytes{0x06});
    EXPECT_LT(host.lastByteUs - eraseSent, 2'000u);  // taken at once
    EXPECT_EQ(host.Collect(1), Bytes{0x06});           // erase done
    // The second ACK comes only once the erase time has passed on the virtual clock.
    EXPECT_GE(host.lastByteUs - eraseSent, 1'500'000u);

    const Bytes image = Pattern(16384 + 500);
    SendOl7270Image(host, image);
    // The first block needs 65 frames of 250 plus one of 134, and the remaining 500 bytes need two
    // more.
    EXPECT_EQ(host.model->PayloadSizes("data").size(), 66u + 2u);
    // There is one program command after the full first block and one after the partial last
    // block.
    EXPECT_EQ(host.model->CountOf("program"), 2u);

    EXPECT_EQ(host.Send(Command(0x09)), Bytes{0x06});
    // The firmware comes up at 38400 baud; the port follows, as the road does.
    host.Open(38400);
    const uint64_t reopened = host.clock.NowUs();
    EXPECT_EQ(host.Collect(1), Bytes{0x06});
    // The firmware's ready byte arrives at least 0.9 s after the port is reopened at 38400.
    EXPECT_GE(host.lastByteUs - reopened, 900'000u);
    // DleClock takes day, month, year, but ClockSetting below is ordered year, month, day.
    EXPECT_EQ(host.Send(DleClock(31, 12, 2012, 23, 59, 58)), Bytes{0x06});

    // The message is streamed only when the check fails, that is when the list is non-empty, so
    // front() has an element then.
    EXPECT_TRUE(host.model->ProtocolErrors().empty()) << host.model->ProtocolErrors().front();
    EXPECT_EQ(host.model->ProgrammedImage(), image);
    ASSERT_EQ(host.model->Clocks().size(), 1u);
    EXPECT_EQ(host.model->Clocks()[0], (ClockSetting{2012, 12, 31, 23, 59, 58}));
    EXPECT_TRUE(host.model->RunComplete());
}

TEST(SimOl7270, SixteenKibImageIsSixtyFiveFullFramesAndOneOf134)
{
    SimHost host("OL7270");
    ASSERT_EQ(LoadBoot(host, 0xB5), 0xAA);
    // Asking for two bytes collects both the acceptance ACK and the erase-done ACK in one call.
    ASSERT_EQ(host.Send(Command(0x04), 2), (Bytes{0x06, 0x06}));
    SendOl7270Image(host, Pattern(16384));
    std::vector<size_t> expected(65, 250);
    expected.push_back(134);
    EXPECT_EQ(host.model->PayloadSizes("data"), expected);
    ASSERT_EQ(host.model->FramesOf("program").size(), 1u);
    // Sixty-six data frames counted down from 1 leave the program command at 1 - 66, which is
    // 65471 as 16 bits.
    EXPECT_EQ(host.model->FramesOf("program")[0].counter, uint16_t(1 - 66));
    EXPECT_TRUE(host.model->ProtocolErrors().empty());
}

TEST(SimOl7270, ClockFrameWithStuffedBytesIsTakenWithoutUpload)
{
    // Day 16 is 0x10 and goes twice on the line; the firmware listens at 38400.
    SimHost host("OL7270", {}, 38400);
    // Hour and minute 16 are also 0x10, so three payload bytes are doubled. The port starts at
    // 38400 and no loader stage is run.
    EXPECT_EQ(host.Send(DleClock(16, 3, 2024, 16, 16, 0)), Bytes{0x06});
    EXPECT_EQ(host.model->Clocks().at(0), (ClockSetting{2024, 3, 16, 16, 16, 0}));
    EXPECT_TRUE(host.model->ProtocolErrors().empty());
}

// A wrong frame is recorded and not answered.
struct BadFrameCase {
    // This is the test name suffix and what PrintTo shows.
    const char* name;
    // The frame is built when the test runs, from kData.
    std::function<Bytes()> frame;
    // This substring must appear in the single recorded error.
    const char* errorPart;
};
// Test listings name the case instead of dumping its bytes.
void PrintTo(const BadFrameCase& c, std::ostream* os) { *os << c.name; }

class SimOl7270BadFrame : public ::testing::TestWithParam<BadFrameCase> {};

TEST_P(SimOl7270BadFrame, IsRecordedAndNotAnswered)
{
    SimHost host("OL7270");
    ASSERT_EQ(LoadBoot(host, 0xB5), 0xAA);
    ASSERT_EQ(host.Send(Command(0x04), 2), (Bytes{0x06, 0x06}));
    const Bytes first = Pattern(250);
    // After this frame at counter 3 the model expects 2, which the counter cases rely on.
    ASSERT_EQ(host.Send(LoggerData(3, first.data(), 250)), Bytes{0x06});

    // Waits up to 1 s of clock time; an empty result means the model sent nothing back.
    EXPECT_TRUE(host.Send(GetParam().frame(), 1, 1'000'000).empty());
    const auto errors = host.model->ProtocolErrors();
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_NE(errors[0].find(GetParam().errorPart), std::string::npos) << errors[0];
}

const Bytes kData = Pattern(250, 3);

INSTANTIATE_TEST_SUITE_P(
    Frames, SimOl7270BadFrame,
    ::testing::Values(
        BadFrameCase{"BadSum",
                     [] {
                         Bytes f = LoggerData(2, kData.data(), 100);
                         // Flips the low bit of the sum byte and leaves the payload intact.
                         f.back() ^= 1;
                         return f;
                     },
                     "sum byte"},
        BadFrameCase{"CounterSkipped", [] { return LoggerData(1, kData.data(), 100); }, "counter 1, expected 2"},
        BadFrameCase{"CounterRepeated", [] { return LoggerData(3, kData.data(), 100); }, "counter 3, expected 2"},
        BadFrameCase{"TooLong",
                     [] {
                         // The length byte 251 is one above the 1 to 250 range named in the error,
                         // and 251 payload bytes keep the frame otherwise complete.
                         Bytes f{0x01, 2, 0, 251};
                         f.insert(f.end(), 251, 0x11);
                         return WithSum(f);
                     },
                     "1 to 250"},
        BadFrameCase{"Empty", [] { return LoggerData(2, kData.data(), 0); }, "1 to 250"},
        BadFrameCase{"ProgramWithWrongCounter", [] { return Command(0x02, 7); }, "counter 7, expected 2"},
        BadFrameCase{"CutShort", [] { return Bytes{0x01, 2, 0, 100, 1, 2, 3}; }, "incomplete data frame: 7 of 105"},
        BadFrameCase{"UnknownCommand", [] { return Command(0x33); }, "unexpected byte 0x33"},
        BadFrameCase{"ResetWithCounter", [] { return Command(0x09, 1); }, "this command carries 0"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(SimOl7270, DataBeforeEraseAndBlocksWithoutProgramAreRefused)
{
    SimHost host("OL7270");
    ASSERT_EQ(LoadBoot(host, 0xB5), 0xAA);
    const Bytes d = Pattern(250);
    // A data frame before any erase is refused and left unanswered.
    EXPECT_TRUE(host.Send(LoggerData(0, d.data(), 10), 1, 500'000).empty());
    ASSERT_EQ(host.model->ProtocolErrors().size(), 1u);
    EXPECT_NE(host.model->ProtocolErrors()[0].find("before the erase"), std::string::npos);

    ASSERT_EQ(host.Send(Command(0x04), 2), (Bytes{0x06, 0x06}));
    // The counter goes down from 2 across the 66 frames that fill exactly one block.
    uint16_t counter = 2;
    for (size_t pos = 0; pos < 16384; pos += 250) {
        // The last frame of the block carries 16384 - 16250 = 134 bytes.
        const size_t n = std::min<size_t>(250, 16384 - pos);
        ASSERT_EQ(host.Send(LoggerData(counter--, d.data(), n)), Bytes{0x06});
    }
    // The block is full; more data without a program command would run past it.
    EXPECT_TRUE(host.Send(LoggerData(counter, d.data(), 10), 1, 500'000).empty());
    // The refusal is the most recent error, so back() is checked.
    EXPECT_NE(host.model->ProtocolErrors().back().find("program command is missing"), std::string::npos);
}

TEST(SimOl7270, ResetBeforeTheLastBlockIsWrittenIsReported)
{
    SimHost host("OL7270");
    ASSERT_EQ(LoadBoot(host, 0xB5), 0xAA);
    ASSERT_EQ(host.Send(Command(0x04), 2), (Bytes{0x06, 0x06}));
    const Bytes d = Pattern(100);
    // One 100-byte frame fills part of a block, but no program command follows it.
    ASSERT_EQ(host.Send(LoggerData(0, d.data(), 100)), Bytes{0x06});
    EXPECT_EQ(host.Send(Command(0x09)), Bytes{0x06});
    ASSERT_EQ(host.model->ProtocolErrors().size(), 1u);
    EXPECT_NE(host.model->ProtocolErrors()[0].find("never written"), std::string::npos);
    // The unwritten block leaves the programmed image empty.
    EXPECT_TRUE(host.model->ProgrammedImage().empty());
}

TEST(SimOl7270, LoaderRefusesBytesAtAnotherRate)
{
    SimHost host("OL7270", {}, 115200);
    // The loader stays silent when the host is at 115200, and the recorded error names that rate.
    EXPECT_TRUE(host.Send({0x00}, 1, 500'000).empty());
    ASSERT_EQ(host.model->ProtocolErrors().size(), 1u);
    EXPECT_NE(host.model->ProtocolErrors()[0].find("115200 baud"), std::string::npos);
}

TEST(SimOl7270, FirmwareIsNotHeardAtTheLoaderRateAfterTheRestart)
{
    SimHost host("OL7270");
    ASSERT_EQ(LoadBoot(host, 0xB5), 0xAA);
    // The reset is acknowledged at the loader rate, before the port would need to follow.
    ASSERT_EQ(host.Send(Command(0x09)), Bytes{0x06});
    // The port stays at 57600: the firmware's ready byte is lost on it, and
    // the clock frame is not understood.
    EXPECT_TRUE(host.Collect(1, 3'000'000).empty());
    // The single ready byte is counted as lost to the rate mismatch.
    EXPECT_EQ(host.model->BytesLostToLineMismatch(), 1u);
    EXPECT_TRUE(host.Send(DleClock(1, 1, 2020, 0, 0, 0), 1, 500'000).empty());
    EXPECT_TRUE(host.model->Clocks().empty());
    EXPECT_FALSE(host.model->ProtocolErrors().empty());
}

// ---- the OL9380 SUB board ----

TEST(SimOl9380Sub, ServesMonitorSerialNumberAndFirmware)
{
    ModelOptions options;
    // This value is read back after Command 0x1A, low byte first.
    options.serialNumber = 0x12345678;
    SimHost host("OL9380_SUB", options);
    ASSERT_EQ(LoadBoot(host, 0xC5), 0xBB);

    // Monitor of 510 bytes: counters 2, 1, 0 with blocks of 250, 250, 10.
    const Bytes monitor = Pattern(510, 5);
    uint16_t counter = uint16_t(monitor.size() / 250);
    for (size_t pos = 0; pos < monitor.size(); pos += 250) {
        const size_t n = std::min<size_t>(250, monitor.size() - pos);
        // Each monitor block is announced by a 0x01 command with its counter, then sent with an
        // XOR check byte.
        ASSERT_EQ(host.Send(Command(0x01, counter)), Bytes{0x06});
        --counter;
        ASSERT_EQ(host.Send(XorBlock(monitor.data() + pos, n)), Bytes{0x06}) << "monitor at " << pos;
    }
    // Command 0x06 ends the monitor transfer; the later test shows it is also where the first
    // counter is checked.
    EXPECT_EQ(host.Send(Command(0x06)), Bytes{0x06});
    EXPECT_EQ(host.model->Loaded("monitor"), monitor);
    EXPECT_EQ(host.Send(Command(0x0A)), Bytes{0x06});
    // After the ACK, the serial number comes as 78 56 34 12, least significant byte first.
    EXPECT_EQ(host.Send(Command(0x1A), 5), (Bytes{0x06, 0x78, 0x56, 0x34, 0x12}));

    const uint64_t eraseSent = host.clock.NowUs();
    EXPECT_EQ(host.Send(Command(0x04)), Bytes{0x06});
    EXPECT_GE(host.lastByteUs - eraseSent, 1'500'000u);  // one ACK, when the erase is done

    const Bytes image = Pattern(16384 + 1500, 9);
    // 17884 bytes hold one whole block, so the counter starts at 1.
    counter = uint16_t(image.size() / 16384);
    for (size_t pos = 0; pos < image.size();) {
        // 1024 divides 16384 exactly, so frames never cross a block; 17884 bytes make 17 frames of
        // 1024 and one of 476.
        const size_t n = std::min<size_t>(1024, image.size() - pos);
        ASSERT_EQ(host.Send(Command(0x01, counter)), Bytes{0x06});
        ASSERT_EQ(host.Send(XorBlock(image.data() + pos, n)), Bytes{0x06}) << "firmware at " << pos;
        --counter;
        pos += n;
        if (pos % 16384 == 0 || pos == image.size()) {
            // Program commands follow at pos 16384 and at 17884.
            ASSERT_EQ(host.Send(Command(0x02, counter)), Bytes{0x06});
        }
    }
    EXPECT_EQ(host.Send(Command(0x09)), Bytes{0x06});
    // The SUB board firmware answers at 9600, unlike the OL7270 at 38400.
    host.Open(9600);
    EXPECT_EQ(host.Collect(1), Bytes{0x06});
    EXPECT_EQ(host.Send(DleClock(1, 2, 2030, 3, 4, 5)), Bytes{0x06});

    EXPECT_TRUE(host.model->ProtocolErrors().empty()) << host.model->ProtocolErrors().front();
    EXPECT_EQ(host.model->ProgrammedImage(), image);
    // The list shows 16 frames in the first block, then 1024 and 476 in the second.
    EXPECT_EQ(host.model->PayloadSizes("data"), (std::vector<size_t>{1024, 1024, 1024, 1024, 1024, 1024, 1024,
                                                                     1024, 1024, 1024, 1024, 1024, 1024, 1024,
                                                                     1024, 1024, 1024, 476}));
    EXPECT_TRUE(host.model->RunComplete());
}

TEST(SimOl9380Sub, MonitorBlockWithBadXorAndWrongFirstCounterAreReported)
{
    SimHost host("OL9380_SUB");
    ASSERT_EQ(LoadBoot(host, 0xC5), 0xBB);
    const Bytes monitor = Pattern(300, 5);
    // The counter 5 is accepted here even though 300 bytes imply 1; that mismatch is only reported
    // at the start command.
    ASSERT_EQ(host.Send(Command(0x01, 5)), Bytes{0x06});
    Bytes bad = XorBlock(monitor.data(), 250);
    // Flipping bit 6 of the XOR byte makes the check fail.
    bad.back() ^= 0x40;
    EXPECT_TRUE(host.Send(bad, 1, 500'000).empty());
    ASSERT_EQ(host.model->ProtocolErrors().size(), 1u);
    EXPECT_NE(host.model->ProtocolErrors()[0].find("check byte"), std::string::npos);

    // Sent again, then a second block and the start: 300 bytes make the first counter 1, not 5.
    ASSERT_EQ(host.Send(Command(0x01, 5)), Bytes{0x06});
    ASSERT_EQ(host.Send(XorBlock(monitor.data(), 250)), Bytes{0x06});
    ASSERT_EQ(host.Send(Command(0x01, 4)), Bytes{0x06});
    ASSERT_EQ(host.Send(XorBlock(monitor.data() + 250, 50)), Bytes{0x06});
    // The start is still acknowledged while the wrong first counter is recorded as a second error.
    EXPECT_EQ(host.Send(Command(0x06)), Bytes{0x06});
    ASSERT_EQ(host.model->ProtocolErrors().size(), 2u);
    EXPECT_NE(host.model->ProtocolErrors()[1].find("first monitor counter was 5"), std::string::npos);
}

}  // namespace
}  // namespace velox::sim::testing
