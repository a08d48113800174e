// The simulator framework: wire timing, the simulated port on the virtual
// clock, reopening, the "sim" scheme and every fault switch.
#include <gtest/gtest.h>

#include "sim/fault_text.h"
#include "unit/sim_test_support.h"

namespace velox::sim::testing {
namespace {

TEST(SimWireTime, FollowsBaudRateAndParity)
{
    struct Case {
        LineSettings line;
        uint64_t count;
        uint64_t us;
    };
    // Each byte takes 10 bits, or 11 when the second field is nonzero, and the result is rounded
    // up. For example, 250 bytes at 57600 baud is 2500 bits, which is 43402.8 us and becomes
    // 43403. Ten bytes at 115200 baud gives 868.06 us, which becomes 869.
    const Case cases[] = {
        {{57600, 0}, 250, 43'403},  // 2,500 bits
        {{57600, 0}, 1, 174},
        {{115200, 0}, 10, 869},
        {{9600, 2}, 1, 1'146},      // 11 bits with parity
        {{9600, 2}, 100, 114'584},
        {{38400, 0}, 0, 0},
    };
    // DescribeLine labels a failing case with its line settings.
    for (const Case& c : cases) EXPECT_EQ(WireTimeUs(c.line, c.count), c.us) << DescribeLine(c.line);
}

// Brings an OL7270 past its boot block and erase.
void ToData(SimHost& host)
{
    // These are the four frames before any data frame: wake-up, preloader, boot block and erase.
    // The fault tests count them when numbering frames globally.
    ASSERT_EQ(host.Send({0x00}), Bytes{0xB5});
    ASSERT_EQ(host.Send(Pattern(32)), Bytes{0x03});
    ASSERT_EQ(host.Send(Pattern(928)), Bytes{0xAA});
    // The erase is answered by two bytes, so Send waits for both.
    ASSERT_EQ(host.Send(Command(0x04), 2), (Bytes{0x06, 0x06}));
}

TEST(SimPort, AckFollowsTheFrameByItsWireTime)
{
    SimHost host("OL7270");
    ToData(host);
    const Bytes data = Pattern(250);
    const Bytes frame = LoggerData(0, data.data(), 250);  // 255 bytes on the line
    const uint64_t sent = host.clock.NowUs();
    ASSERT_EQ(host.Send(frame), Bytes{0x06});
    const uint64_t took = host.lastByteUs - sent;
    // Worked numbers: 255 frame bytes take 2550 bits at 57600 baud, which is 44271 us. The
    // one-byte ACK adds 174 us, for a total of 44445. So the model replies at the instant the
    // frame's last bit lands.
    EXPECT_EQ(took, WireTimeUs({57600, 0}, 255) + WireTimeUs({57600, 0}, 1));
    EXPECT_NEAR(double(took), 44'445.0, 2.0);
}

TEST(SimPort, NothingIsReadableBeforeItsTime)
{
    SimHost host("OL7270");
    const Bytes wake{0x00};
    host.port->Write(wake.data(), 1);
    EXPECT_EQ(host.port->QueuedInput(), 0u);
    // Two byte times is 348 us: the wake byte going out plus the reply coming back. One
    // microsecond short of that, nothing is queued yet.
    host.clock.SleepUs(WireTimeUs({57600, 0}, 2) - 1);
    EXPECT_EQ(host.port->QueuedInput(), 0u);
    host.clock.SleepUs(1);
    EXPECT_EQ(host.port->QueuedInput(), 1u);
}

TEST(SimPort, WaitEndsAtTheTimeoutWhenNothingComes)
{
    SimHost host("OL7270");
    const uint64_t start = host.clock.NowUs();
    EXPECT_FALSE(host.port->WaitForInput(250'000));
    // Waiting on the virtual clock advances it by exactly the timeout when no input arrives.
    EXPECT_EQ(host.clock.NowUs() - start, 250'000u);
}

TEST(SimPort, ReopeningKeepsTheModelAndLosesWhatCameWhileClosed)
{
    SimHost host("OL7270");
    ToData(host);
    const Bytes d = Pattern(200);
    ASSERT_EQ(host.Send(LoggerData(0, d.data(), 200)), Bytes{0x06});
    ASSERT_EQ(host.Send(Command(0x02, 0xFFFF)), Bytes{0x06});
    // The reset's ACK goes out while the port is closed and is gone.
    const Bytes reset = Command(0x09);
    host.port->Write(reset.data(), reset.size());
    // Destroying the port closes it before the reset's ACK can arrive.
    host.port.reset();
    host.clock.SleepUs(100'000);
    // The reopened port runs at 38400, which is the rate at which the firmware's ready byte is
    // expected after the reset.
    host.Open(38400);
    EXPECT_EQ(host.port->QueuedInput(), 0u);
    EXPECT_EQ(host.Collect(1), Bytes{0x06});  // the firmware's ready byte
    EXPECT_EQ(host.model->ProgrammedImage(), d);
    EXPECT_TRUE(host.model->ProtocolErrors().empty());
}

TEST(SimPort, ReplyAtAnotherRateThanThePortIsLost)
{
    SimHost host("OL7270");
    const Bytes wake{0x00};
    host.port->Write(wake.data(), 1);
    // The reply is sent at 57600 but the port now listens at 38400. The byte is counted as lost
    // instead of being delivered.
    host.port->Configure(38400, 0);  // switched before the answer came
    EXPECT_FALSE(host.port->WaitForInput(100'000));
    EXPECT_EQ(host.model->BytesLostToLineMismatch(), 1u);
}

TEST(SimPort, RtsChangesAreRecorded)
{
    SimHost host("DA6140");
    host.port->SetRts(true);
    host.clock.SleepMs(600);
    host.port->SetRts(false);
    const auto changes = host.model->RtsChanges();
    ASSERT_EQ(changes.size(), 2u);
    EXPECT_TRUE(changes[0].second);
    EXPECT_FALSE(changes[1].second);
    // RTS change times come from the virtual clock in microseconds, so SleepMs(600) shows up as
    // 600000.
    EXPECT_EQ(changes[1].first - changes[0].first, 600'000u);
}

TEST(SimScheme, OpensTheSameModelEveryTime)
{
    VirtualClock clock;
    auto model = MakeModel("OL7270");
    RegisterSimScheme(clock, ServeModel(model));
    PortOpenResult first = OpenSerialDevice("sim:OL7270");
    ASSERT_TRUE(first.port) << first.reason;
    first.port->Configure(57600, 0);
    const Bytes wake{0x00};
    first.port->Write(wake.data(), 1);
    first.port.reset();
    PortOpenResult second = OpenSerialDevice("sim:OL7270");
    ASSERT_TRUE(second.port);
    EXPECT_EQ(second.port->Name(), "sim:OL7270");
    // Both opens reached the same model: the wake byte written through the first port was counted
    // once by it.
    EXPECT_EQ(model->CountOf("wakeup"), 1u);
    EXPECT_FALSE(OpenSerialDevice("sim:OP6120").port);  // not this model
    // Clears the registration so the scheme does not outlive this test's local clock and model.
    RegisterPortScheme("sim", nullptr);
}

TEST(SimScheme, KeepModelsMakesOneModelPerType)
{
    VirtualClock clock;
    PortOpener open = SimPortOpener(clock, KeepModels());
    auto a = open("sim:DA6140");
    // This opener accepts the type name with or without the "sim:" prefix.
    auto b = open("DA6140");
    ASSERT_TRUE(a.port && b.port);
    // KeepModels returns the same model object for both opens of one type.
    EXPECT_EQ(&static_cast<SimSerialPort&>(*a.port).Model(), &static_cast<SimSerialPort&>(*b.port).Model());
    EXPECT_FALSE(open("sim:XX1").port);
    EXPECT_EQ(ModelNames(), (std::vector<std::string>{"OL7270", "OL9380_SUB", "DA6140", "OP6120", "OP1730"}));
}

// ---- fault switches ----

// The third data frame is where each fault strikes.
FaultPoint ThirdData() { return {.frame = 3, .kind = "data"}; }

struct FaultRun {
    std::vector<Bytes> replies;  // to data frames 1..4
    std::vector<uint64_t> times;  // from each send to the end of its reply
    // Counted from the data payloads the model recorded, not from the replies.
    size_t taken = 0;             // data frames the model took
};

FaultRun RunDataFrames(const FaultSwitches& faults)
{
    ModelOptions options;
    options.faults = faults;
    SimHost host("OL7270", options);
    ToData(host);
    FaultRun run;
    const Bytes d = Pattern(100);
    for (uint16_t k = 0; k < 4; ++k) {
        const uint64_t sent = host.clock.NowUs();
        // The counter goes 0, 0xFFFF, 0xFFFE, 0xFFFD as k runs 0..3, because uint16_t(0 - k)
        // wraps. Each reply is awaited for up to 2 s.
        run.replies.push_back(host.Send(LoggerData(uint16_t(0 - k), d.data(), 100), 1, 2'000'000));
        // Picks up trailing bytes such as noise or a late ACK, so that lastByteUs covers the whole
        // reply.
        host.Collect(10, 30'000);  // anything that trails
        run.times.push_back(host.lastByteUs - sent);
    }
    run.taken = host.model->PayloadSizes("data").size();
    return run;
}

TEST(SimFaults, NakRefusesTheFrame)
{
    FaultSwitches f;
    f.nakAt = ThirdData();
    const FaultRun run = RunDataFrames(f);
    EXPECT_EQ(run.replies[2], Bytes{0x15});
    EXPECT_EQ(run.replies[1], Bytes{0x06});
    // Not taken: the next frame's counter no longer follows and it is refused too.
    EXPECT_EQ(run.taken, 2u);
}

TEST(SimFaults, WrongReplyTakesTheFrameButAnswersAnotherByte)
{
    FaultSwitches f;
    f.wrongReplyAt = ThirdData();
    f.wrongReplyByte = 0x42;
    const FaultRun run = RunDataFrames(f);
    EXPECT_EQ(run.replies[2], Bytes{0x42});
    EXPECT_EQ(run.replies[3], Bytes{0x06});
    EXPECT_EQ(run.taken, 4u);
}

TEST(SimFaults, LateReplyComesByTheGivenTime)
{
    FaultSwitches f;
    f.lateReplyAt = ThirdData();
    f.lateReplyUs = 1'500'000;
    const FaultRun run = RunDataFrames(f);
    EXPECT_EQ(run.replies[2], Bytes{0x06});
    // All frames are the same size, so the late frame should take exactly 1.5 s longer than the
    // one before it.
    EXPECT_EQ(run.times[2], run.times[1] + 1'500'000);
}

TEST(SimFaults, NoiseGoesOutBeforeTheReply)
{
    FaultSwitches f;
    f.noiseAt = ThirdData();
    f.noise = {0xFF, 0x13};
    const FaultRun run = RunDataFrames(f);
    ASSERT_FALSE(run.replies[2].empty());
    EXPECT_EQ(run.replies[2].front(), 0xFF);
    EXPECT_EQ(run.replies[3], Bytes{0x06});
    EXPECT_EQ(run.taken, 4u);
}

TEST(SimFaults, CutLineAnswersTheFrameAndThenNothing)
{
    FaultSwitches f;
    f.cutAfter = ThirdData();
    const FaultRun run = RunDataFrames(f);
    EXPECT_EQ(run.replies[2], Bytes{0x06});
    // After the cut, the fourth frame gets nothing back even within the 2 s wait.
    EXPECT_TRUE(run.replies[3].empty());
    EXPECT_EQ(run.taken, 3u);
}

TEST(SimFaults, GlobalFrameNumbersCountEveryFrame)
{
    // wake-up, preloader, boot block, erase, then data frames: the 6th is the second data frame.
    FaultSwitches f;
    // Without a kind, the frame number counts every frame: wake-up is 1 and the first data frame
    // is 5.
    f.nakAt = {.frame = 6};
    const FaultRun run = RunDataFrames(f);
    EXPECT_EQ(run.replies[1], Bytes{0x15});
}

TEST(SimFaults, SilentInstrumentHearsNothing)
{
    ModelOptions options;
    options.faults.silent = true;
    SimHost host("DA6140", options, 115200);
    EXPECT_TRUE(host.Send({0x00}, 1, 1'000'000).empty());
    // A silent model does not even record the frames it was sent.
    EXPECT_TRUE(host.model->Frames().empty());
}

TEST(SimFaults, WrongFirstByteReplacesTheCpuIdentifier)
{
    ModelOptions options;
    options.faults.wrongFirstByte = 0x00;
    SimHost host("DA6140", options, 115200);
    // The wake byte is answered by 0x00 instead of this model's CPU identifier.
    EXPECT_EQ(host.Send({0x00}), Bytes{0x00});
}

TEST(SimFaults, SwitchesCanChangeDuringARun)
{
    SimHost host("OL7270");
    ASSERT_EQ(host.Send({0x00}), Bytes{0xB5});
    FaultSwitches f;
    f.nakAt = {.frame = 1, .kind = "preloader"};
    // New switches take effect on the next frame. The preloader is frame 1 of its kind.
    host.model->SetFaults(f);
    EXPECT_EQ(host.Send(Pattern(32)), Bytes{0x15});
    EXPECT_EQ(host.model->Faults().nakAt.kind, "preloader");
}

}  // namespace
}  // namespace velox::sim::testing

namespace velox::sim::testing {
namespace {

TEST(SimFaultText, TextsSetTheirSwitches)
{
    FaultSwitches f;
    for (const char* text : {"silent", "wrong-first-byte=0xD5", "nak:data:3", "wrong-reply:7=0x15", "late:erase:1=2500",
                             "noise:program:2=AA,55", "cut:12"})
        EXPECT_EQ(ApplyFaultText(text, f), std::nullopt) << text;
    EXPECT_TRUE(f.silent);
    EXPECT_EQ(f.wrongFirstByte, 0xD5);
    EXPECT_EQ(f.nakAt.kind, "data");
    EXPECT_EQ(f.nakAt.frame, 3u);
    EXPECT_EQ(f.wrongReplyAt.kind, "");
    EXPECT_EQ(f.wrongReplyAt.frame, 7u);
    EXPECT_EQ(f.wrongReplyByte, 0x15);
    EXPECT_EQ(f.lateReplyAt.kind, "erase");
    EXPECT_EQ(f.lateReplyUs, 2'500'000u);
    EXPECT_EQ(f.noise, (std::vector<uint8_t>{0xAA, 0x55}));
    EXPECT_EQ(f.noiseAt.frame, 2u);
    EXPECT_EQ(f.cutAfter.frame, 12u);
}

TEST(SimFaultText, BadTextsAreRefusedWithAReason)
{
    for (const char* text : {"", "nak", "nak:0", "nak:data:", "nak:data:x", "late:3", "wrong-first-byte=0x100",
                             "noise:1=GG", "cut:-1", "explode:1", "silent=1", "nak::2"}) {
        // Fresh switches for each text, so one refusal cannot depend on what an earlier text set.
        FaultSwitches f;
        const auto why = ApplyFaultText(text, f);
        ASSERT_TRUE(why.has_value()) << text;
        // Every refusal carries "not understood". Among them: frame 0, a missing or empty kind or
        // frame, late without a value, a value over one byte, and a value given to silent.
        EXPECT_NE(why->find("not understood"), std::string::npos) << *why;
    }
}

}  // namespace
}  // namespace velox::sim::testing
