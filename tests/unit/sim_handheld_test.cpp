// The handheld model (DA6140, OP6120, OP1730) driven from the host's side on
// the virtual clock: ROM loader, monitor, sectors, clock and read-back.
#include <gtest/gtest.h>

#include <ostream>

#include "unit/sim_test_support.h"

namespace velox::sim::testing {
namespace {

// Data blocks may not cross a 16 KiB sector, and each sector is programmed separately.
constexpr uint32_t kSector = 16384;

// Wakes the ROM loader, sends boot header and boot block, loads and starts a monitor.
void StartMonitor(SimHost& host, uint8_t cpu = 0xB5, size_t monitorBytes = 245)
{
    ASSERT_EQ(host.Send({0x00}), Bytes{cpu});
    // The header gets no reply, so this spends the full 0.5 s wait.
    EXPECT_TRUE(host.Send(Pattern(32, 2), 1, 500'000).empty());  // the header is not answered
    Bytes boot = Pattern(700, 3);
    // The boot block must end with 0xFF; LoaderFramesAreChecked shows that any other final byte is
    // refused.
    boot.push_back(0xFF);
    ASSERT_EQ(host.Send(boot), Bytes{0xAA});
    const Bytes monitor = Pattern(monitorBytes, 4);
    // The monitor goes out in blocks of up to 244 bytes, each tagged with its offset. The default
    // 245 bytes makes one block of 244 followed by one block of 1.
    for (size_t pos = 0; pos < monitor.size(); pos += 244) {
        const size_t n = std::min<size_t>(244, monitor.size() - pos);
        ASSERT_EQ(host.Send(MonitorBlock(uint16_t(pos), monitor.data() + pos, n)), Bytes{0x06});
    }
    ASSERT_EQ(host.Send(MonitorStart()), Bytes{0x06});
    EXPECT_EQ(host.model->Loaded("monitor"), monitor);
    // The model keeps the boot block without its trailing 0xFF.
    EXPECT_EQ(host.model->Loaded("boot"), Pattern(700, 3));
}

void Erase(SimHost& host) { ASSERT_EQ(host.Send(HandheldErase(), 2), (Bytes{0x06, 0x06})); }

// Programs the image as the handheld road does with the given block size.
void Program(SimHost& host, const Bytes& image, size_t blockSize)
{
    uint8_t sector = 0;
    for (size_t pos = 0; pos < image.size();) {
        size_t n = std::min(blockSize, image.size() - pos);
        // The block is clipped both to blockSize and to what is left of the current sector. A
        // sector is programmed once it is full or the image ends.
        n = std::min(n, kSector - pos % kSector);
        ASSERT_EQ(host.Send(HandheldData(uint32_t(pos), sector, image.data() + pos, n)), Bytes{0x06});
        pos += n;
        if (pos % kSector == 0 || pos == image.size()) {
            ASSERT_EQ(host.Send(ProgramSector(sector), 2), (Bytes{0x06, 0x06}));
            ++sector;
        }
    }
}

class SimHandheldTypes : public ::testing::TestWithParam<const char*> {};

TEST_P(SimHandheldTypes, ProgramsSectorsSetsTheClockAndReadsBack)
{
    SimHost host(GetParam(), {}, 115200);
    StartMonitor(host);
    Erase(host);
    const Bytes image = Pattern(20000, 6);
    Program(host, image, 2048);
    EXPECT_EQ(host.model->PayloadSizes("data"),
              (std::vector<size_t>{2048, 2048, 2048, 2048, 2048, 2048, 2048, 2048, 2048, 1568}));
    EXPECT_EQ(host.model->CountOf("program"), 2u);

    // The frame carries day, month, two-digit year, hour, minute and second, and the model stores
    // the year as 2012.
    EXPECT_EQ(host.Send(WithSum({0x05, 29, 2, 12, 13, 14, 15})), Bytes{0x06});
    EXPECT_EQ(host.model->Clocks().at(0), (ClockSetting{2012, 2, 29, 13, 14, 15}));

    // The reply is 514 bytes: an ACK, 512 bytes read from 0x4000, and a sum byte over the
    // preceding 513.
    const Bytes reply = host.Send(ReadRequest(0x4000), 514);
    ASSERT_EQ(reply.size(), 514u);
    EXPECT_EQ(reply[0], 0x06);
    EXPECT_EQ(Bytes(reply.begin() + 1, reply.begin() + 513), Bytes(image.begin() + 0x4000, image.begin() + 0x4200));
    EXPECT_EQ(reply[513], Sum(Bytes(reply.begin(), reply.begin() + 513)));

    // The streamed message is only evaluated when the expectation fails, so front() is never
    // called on an empty list.
    EXPECT_TRUE(host.model->ProtocolErrors().empty()) << host.model->ProtocolErrors().front();
    EXPECT_EQ(host.model->ProgrammedImage(), image);
}

INSTANTIATE_TEST_SUITE_P(Types, SimHandheldTypes, ::testing::Values("DA6140", "OP6120", "OP1730"));

TEST(SimHandheld, CpuIdentifierIsConfigurableAndTheLoaderTakesAnyRate)
{
    ModelOptions options;
    options.cpuId = 0xD5;
    SimHost host("DA6140", options, 9600);
    // A 10-byte monitor fits in a single block, and the whole loader sequence runs at 9600 baud.
    StartMonitor(host, 0xD5, 10);
    EXPECT_TRUE(host.model->ProtocolErrors().empty());
}

TEST(SimHandheld, ResyncBytesAreEchoedOneByOne)
{
    SimHost host("OP6120", {}, 115200);
    StartMonitor(host);
    const uint64_t sent = host.clock.NowUs();
    EXPECT_EQ(host.Send(Bytes(10, 0x00), 10), Bytes(10, 0x00));
    // Ten bytes out and the last echo back: about 0.96 ms at 115200 baud.
    EXPECT_LT(host.lastByteUs - sent, 1'000u);
    EXPECT_TRUE(host.model->ProtocolErrors().empty());
}

TEST(SimHandheld, ReadBackOfTheWholeMemoryEndsTheRun)
{
    ModelOptions options;
    options.memory = Pattern(0x80000, 11);
    SimHost host("DA6140", options, 115200);
    StartMonitor(host);
    Bytes all;
    // 0x80000 bytes take 1024 reads of 512 bytes, and the run counts as complete only after the
    // last one.
    for (uint32_t a = 0; a < 0x80000; a += 512) {
        EXPECT_FALSE(host.model->RunComplete());
        const Bytes reply = host.Send(ReadRequest(a), 514);
        ASSERT_EQ(reply.size(), 514u);
        all.insert(all.end(), reply.begin() + 1, reply.begin() + 513);
    }
    EXPECT_EQ(all, options.memory);
    EXPECT_TRUE(host.model->RunComplete());
}

TEST(SimHandheld, BlockAndProgramCommandSentAgainAfterALostAnswerAreTaken)
{
    SimHost host("DA6140", {}, 115200);
    StartMonitor(host);
    Erase(host);
    const Bytes image = Pattern(kSector + 100, 12);
    ASSERT_EQ(host.Send(HandheldData(0, 0, image.data(), 256)), Bytes{0x06});
    // Resending a block or a program command, as after a lost answer, is accepted without an error
    // and leaves the image unchanged.
    ASSERT_EQ(host.Send(HandheldData(0, 0, image.data(), 256)), Bytes{0x06});  // the same block again
    for (uint32_t pos = 256; pos < kSector; pos += 256)
        ASSERT_EQ(host.Send(HandheldData(pos, 0, image.data() + pos, 256)), Bytes{0x06});
    ASSERT_EQ(host.Send(ProgramSector(0), 2), (Bytes{0x06, 0x06}));
    ASSERT_EQ(host.Send(ProgramSector(0), 2), (Bytes{0x06, 0x06}));  // the same sector again
    // The second sector holds only the final 100 bytes.
    ASSERT_EQ(host.Send(HandheldData(kSector, 1, image.data() + kSector, 100)), Bytes{0x06});
    ASSERT_EQ(host.Send(ProgramSector(1), 2), (Bytes{0x06, 0x06}));
    EXPECT_TRUE(host.model->ProtocolErrors().empty()) << host.model->ProtocolErrors().front();
    EXPECT_EQ(host.model->ProgrammedImage(), image);
}

struct BadFrameCase {
    const char* name;
    std::function<Bytes()> frame;
    const char* errorPart;
};
// Test listings name the case instead of dumping its bytes.
void PrintTo(const BadFrameCase& c, std::ostream* os) { *os << c.name; }

class SimHandheldBadFrame : public ::testing::TestWithParam<BadFrameCase> {};

// One good 256-byte block at offset 0 comes first, so the next block is expected at offset 256 in
// sector 0.
TEST_P(SimHandheldBadFrame, IsRecordedAndNotAnswered)
{
    SimHost host("DA6140", {}, 115200);
    StartMonitor(host);
    Erase(host);
    const Bytes d = Pattern(512, 13);
    ASSERT_EQ(host.Send(HandheldData(0, 0, d.data(), 256)), Bytes{0x06});

    EXPECT_TRUE(host.Send(GetParam().frame(), 1, 1'000'000).empty());
    const auto errors = host.model->ProtocolErrors();
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_NE(errors[0].find(GetParam().errorPart), std::string::npos) << errors[0];
}

// The bad frames take their payload from this block when their lambdas run.
const Bytes kBlock = Pattern(2048, 14);

INSTANTIATE_TEST_SUITE_P(
    Frames, SimHandheldBadFrame,
    ::testing::Values(
        BadFrameCase{"BadSum",
                     [] {
                         Bytes f = HandheldData(256, 0, kBlock.data(), 256);
                         // Flips the top bit of the frame's last byte, its sum.
                         f.back() ^= 0x80;
                         return f;
                     },
                     "sum byte"},
        BadFrameCase{"GapInTheSector", [] { return HandheldData(512, 0, kBlock.data(), 256); },
                     "offset 512, expected 256"},
        BadFrameCase{"CrossesTheSector", [] { return HandheldData(16384 - 100, 0, kBlock.data(), 256); },
                     "crosses the 16 KiB sector"},
        BadFrameCase{"ProgramsTheWrongSector", [] { return ProgramSector(1); }, "data was sent for sector 0"},
        BadFrameCase{"ProgramCheckWrong", [] { return Bytes{0x02, 0x00, 0x03}; }, "sum byte"},
        BadFrameCase{"ReadOfTheWrongLength", [] { return WithSum({0x03, 0, 0, 0, 0x00, 0x01}); }, "read of 256"},
        BadFrameCase{"ReadPastTheEnd", [] { return ReadRequest(0x7FF00); }, "past the end"},
        BadFrameCase{"ClockOutOfRange", [] { return WithSum({0x05, 1, 13, 12, 0, 0, 0}); }, "out of range"},
        BadFrameCase{"CutShort", [] { return Bytes{0x01, 0x00, 0x01, 0x00, 0x01, 1, 2}; },
                     "incomplete data frame: 7 of 262"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(SimHandheld, LoaderFramesAreChecked)
{
    SimHost host("DA6140", {}, 115200);
    ASSERT_EQ(host.Send({0x00}), Bytes{0xB5});
    host.Send(Pattern(32, 2), 1, 500'000);
    Bytes boot = Pattern(100, 3);
    boot.push_back(0x00);
    // A boot block ending in 0x00 is not answered and is recorded as an error.
    EXPECT_TRUE(host.Send(boot, 1, 500'000).empty());
    ASSERT_EQ(host.model->ProtocolErrors().size(), 1u);
    EXPECT_NE(host.model->ProtocolErrors()[0].find("not 0xFF"), std::string::npos);

    // The loader waits for a good boot block still; then a monitor block out of place.
    boot.back() = 0xFF;
    // After the refusal, the loader still accepts a proper boot block.
    ASSERT_EQ(host.Send(boot), Bytes{0xAA});
    const Bytes m = Pattern(50, 4);
    // A first monitor block must start at offset 0; this one claims 100.
    EXPECT_TRUE(host.Send(MonitorBlock(100, m.data(), 50), 1, 500'000).empty());
    Bytes badSum = MonitorBlock(0, m.data(), 50);
    badSum[6] ^= 1;
    EXPECT_TRUE(host.Send(badSum, 1, 500'000).empty());
    // Starting is refused while no monitor block has been accepted.
    EXPECT_TRUE(host.Send(MonitorStart(), 1, 500'000).empty());  // nothing loaded yet
    const auto errors = host.model->ProtocolErrors();
    ASSERT_EQ(errors.size(), 4u);
    EXPECT_NE(errors[1].find("at 100, expected 0"), std::string::npos) << errors[1];
    EXPECT_NE(errors[2].find("not 0"), std::string::npos) << errors[2];
    EXPECT_NE(errors[3].find("before any monitor block"), std::string::npos) << errors[3];
}

}  // namespace
}  // namespace velox::sim::testing
