// The logger road end to end on the virtual clock: the dialog presses Upload,
// the OL7270 and OL9380 SUB-board models answer behind a simulated port.
#include <gtest/gtest.h>

#include <ostream>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "dialog/controls.h"
#include "dialog/upload_dlg.h"
#include "sequencer/handheld_road.h"
#include "sequencer/logger_frames.h"
#include "sequencer/logger_road.h"
#include "sim/instrument_model.h"
#include "sim/sim_serial_port.h"
#include "support/road_fixture.h"

namespace velox {
namespace {

using test::PatternBytes;
using test::Slot;

// Frame kinds as the logger models record them.
constexpr const char* kWakeUp = "wakeup";
constexpr const char* kPreloader = "preloader";
constexpr const char* kBoot = "boot";
constexpr const char* kErase = "erase";
constexpr const char* kData = "data";
constexpr const char* kProgram = "program";
constexpr const char* kReset = "reset";
constexpr const char* kClock = "clock";
constexpr const char* kMonitorHeader = "monitor-header";
constexpr const char* kMonitorData = "monitor-data";
constexpr const char* kSerialRequest = "serial-request";
constexpr const char* kBlockHeader = "block-header";
// Same string as kData, so both names select the same recorded frames.
constexpr const char* kBlockData = "data";  // the SUB board's 1 KiB blocks

// Used with kSlackMs only to bound when a failure box may appear: a wait of n ticks allows n × 5
// ms plus 100 ms.
constexpr uint64_t kTickMs = 5;      // one reply-wait tick
constexpr uint64_t kSlackMs = 100;   // timer granularity and byte times

// Pairs the device type entry text with its device code; Prepare and Attach use name both for the
// combo entry and for the model to build.
struct LoggerType {
    const char* name;
    uint32_t code;
};
constexpr LoggerType kOl7270{"OL7270", DEV_OL7270};
constexpr LoggerType kSub{"OL9380_SUB", DEV_OL9380_SUB};

class LoggerRoadTest : public test::RoadFixture {
protected:
    // Replaced by each Attach; the checks read the frames it received and what it holds afterwards
    // from it.
    std::shared_ptr<sim::InstrumentModel> model;
    std::shared_ptr<sim::SimSerialPort> port;
    // Copies of what Prepare wrote, kept so the checks can compare the model's loaded and
    // programmed bytes against them.
    std::vector<uint8_t> image, preload, boot, monitor;
    // Virtual time when the last Upload began; the failure test uses it as the earliest frame
    // time.
    uint64_t uploadStartMs = 0;
    // Virtual time of each message box in order; entry 0 is the prompt, so a failing run leaves
    // two entries.
    std::vector<uint64_t> boxTimesMs;
    std::vector<std::pair<int32_t, int32_t>> progress;  // position and upper end as shown

    void SetUp() override
    {
        // The callbacks are installed after InitDialog, so only boxes and progress updates from
        // later steps are recorded.
        InitDialog();
        host.onMessageBox = [this](const MessageBoxRecord&) { boxTimesMs.push_back(clock.NowMs()); };
        // The middle value of each update is dropped; the Cancel test replaces this callback with
        // its own.
        host.onProgress = [this](int32_t pos, int32_t, int32_t high) { progress.emplace_back(pos, high); };
    }

    // Helper files and image in the program folder and the slots, the
    // instrument on the line.
    void Prepare(LoggerType type, size_t imageSize, sim::ModelOptions options = {},
                 bool withMonitor = true)
    {
        SelectDeviceType(type.name, type.code);
        SelectInterface("COM1");
        // The helper files run 64 and 16 bytes past the loader regions, so the checks can tell
        // that only the bytes at the offsets were sent; seeds 3, 5, 7 and 9 keep the four contents
        // apart.
        preload = PatternBytes(kPreloaderOffset + kPreloaderLength + 64, 3);
        boot = PatternBytes(kBootBlockOffset + kBootBlockLength + 16, 5);
        image = PatternBytes(imageSize, 7);
        // The file names carry the type name; the failure rows reload the slots under these same
        // names.
        dlg->m_PreloadFileName = std::string("PRELOAD") + type.name + ".DAT";
        dlg->m_BootFileName = std::string("BOOT") + type.name + ".DAT";
        // A failed ASSERT here returns from Prepare only, not from the test; OpenFile reports
        // success as 1.
        ASSERT_EQ(LoadSlot(Slot::Preload, preload, dlg->m_PreloadFileName), 1);
        ASSERT_EQ(LoadSlot(Slot::Boot, boot, dlg->m_BootFileName), 1);
        ASSERT_EQ(LoadSlot(Slot::Firmware, image), 1);
        // Built even when withMonitor is false, so the Cancel cases can use monitor.size() of
        // 1,001 bytes.
        monitor = PatternBytes(1001, 9);
        // No call in this file passes false; Monitor8Missing removes the file after Prepare
        // instead.
        if (withMonitor) folder.Write(kSubMonitorFile, monitor);
        Attach(type, options);
    }

    void Attach(LoggerType type, const sim::ModelOptions& options)
    {
        // Replaces the previous model and port, so later checks see only the new instrument's
        // frames.
        model = sim::MakeModel(type.name, options);
        ASSERT_TRUE(model);
        port = std::make_shared<sim::SimSerialPort>(model, clock, std::string("sim:") + type.name);
        // From here every port the dialog opens forwards to this simulated port.
        ConnectLine(port);
    }

    void Upload()
    {
        // Taken before OnUpload, so the failure test's time bound starts no later than the first
        // frame.
        uploadStartMs = clock.NowMs();
        dlg->OnUpload();
        // Runs the virtual clock until nothing is pending, for at most 3,600,000 ms (an hour); a
        // run still busy after that fails here.
        ASSERT_TRUE(RunUntilIdle(3'600'000));
    }

    std::vector<std::string> Kinds() const
    {
        std::vector<std::string> kinds;
        // Frame kinds in the order the model received them.
        for (const auto& f : model->Frames()) kinds.push_back(f.kind);
        return kinds;
    }

    int StatusCount(int textId)
    {
        // Counts every time the status line showed the text since SetUp, across all runs, not only
        // the current status.
        const auto& texts = StatusTexts();
        return int(std::count(texts.begin(), texts.end(), Text(textId)));
    }

    // Text 2026 appearing anywhere in the status history counts as a finished run.
    bool Finished() { return StatusShown(Text(2026)); }

    // A run that ended well: the prompt was the only box, the instrument saw no
    // protocol error and holds the image, its clock was set after the restart.
    void ExpectCompleteRun()
    {
        EXPECT_TRUE(Finished());
        EXPECT_EQ(MessageTexts().size(), 1u) << "only the prompt expected";
        // gtest evaluates the streamed message only when the check fails, so front() is called
        // only on a non-empty list.
        EXPECT_TRUE(model->ProtocolErrors().empty()) << model->ProtocolErrors().front();
        EXPECT_EQ(model->ProgrammedImage(), image);
        // Exactly one clock frame; ASSERT ends the helper here when there were none or several.
        ASSERT_EQ(model->Clocks().size(), 1u);
        EXPECT_TRUE(StatusShown(Text(2016)));
        EXPECT_TRUE(model->RunComplete());
    }
};

// ---- good runs ------------------------------------------------------------

TEST_F(LoggerRoadTest, Ol7270SixteenKiBGoesAs66FramesOneProgramBlockThenReset)
{
    // 16,384 bytes in 250-byte frames: 65 × 250 = 16,250, leaving 134 for a 66th frame, as
    // expected below.
    Prepare(kOl7270, 16384);
    Upload();
    ExpectCompleteRun();

    std::vector<size_t> expected(65, 250);
    expected.push_back(134);
    EXPECT_EQ(model->PayloadSizes(kData), expected);

    // After the last data frame: one program block, the reset, then (after
    // the restart) the clock.
    const auto kinds = Kinds();
    // base() of the reverse match points just past the last data frame, so the range from it to
    // the end is everything sent after the data.
    const auto lastData = std::find(kinds.rbegin(), kinds.rend(), kData).base();
    ASSERT_NE(lastData, kinds.end());
    EXPECT_EQ(std::vector<std::string>(lastData, kinds.end()),
              (std::vector<std::string>{kProgram, kReset, kClock}));
    EXPECT_EQ(model->CountOf(kProgram), 1u);
    EXPECT_EQ(model->CountOf(kErase), 1u);

    // The counter starts at the whole blocks (1) and runs below zero; the
    // program block carries what it has come to after 66 frames.
    const auto data = model->FramesOf(kData);
    ASSERT_EQ(data.size(), 66u);
    for (size_t i = 0; i < data.size(); ++i) {
        // Frame 0 carries 1, frame 1 carries 0, frame 65 carries -64; the two bytes go low byte
        // first.
        const uint16_t counter = FrameCounterBytes(1 - int(i));
        EXPECT_EQ(data[i].bytes[1], counter & 0xFF) << "frame " << i;
        EXPECT_EQ(data[i].bytes[2], counter >> 8) << "frame " << i;
    }
    // 0xBF 0xFF read low byte first is 0xFFBF, which is -65 as a 16-bit value: 1 minus 66 frames.
    // The last byte is the sum of the first three kept to eight bits.
    EXPECT_EQ(model->FramesOf(kProgram)[0].bytes,
              (std::vector<uint8_t>{0x02, 0xBF, 0xFF, uint8_t(0x02 + 0xBF + 0xFF)}));

    // The loaders came from their offsets in the helper files.
    EXPECT_EQ(model->Loaded(kPreloader),
              std::vector<uint8_t>(preload.begin() + kPreloaderOffset,
                                   preload.begin() + kPreloaderOffset + kPreloaderLength));
    EXPECT_EQ(model->Loaded(kBoot),
              std::vector<uint8_t>(boot.begin() + kBootBlockOffset,
                                   boot.begin() + kBootBlockOffset + kBootBlockLength));

    // The clock frame went at the normal rate, after the reset.
    const auto reset = model->FramesOf(kReset);
    const auto clockFrames = model->FramesOf(kClock);
    ASSERT_EQ(clockFrames.size(), 1u);
    // endUs is in microseconds; the clock frame must end after the last reset frame ended.
    EXPECT_GT(clockFrames[0].endUs, reset.back().endUs);
    EXPECT_TRUE(clockFrames[0].accepted);
    EXPECT_EQ(model->BytesLostToLineMismatch(), 0u);
    EXPECT_GE(PortOpens(), 3);  // Upload, after the reset, after the clock
}

TEST_F(LoggerRoadTest, Ol7270LargerImageProgramsEveryBlock)
{
    Prepare(kOl7270, 40000);
    Upload();
    ExpectCompleteRun();
    EXPECT_EQ(model->CountOf(kProgram), 3u);  // at 16 KiB, 32 KiB and the end
    // The payloads together are exactly as long as the image, so the block boundaries neither drop
    // nor add bytes.
    size_t sent = 0;
    for (size_t n : model->PayloadSizes(kData)) sent += n;
    EXPECT_EQ(sent, 40000u);
}

TEST_F(LoggerRoadTest, SubBoardLoadsMonitorReportsSerialNumberAndCompletes)
{
    sim::ModelOptions options;
    options.serialNumber = 0x12345678;  // goes as 0x78 0x56 0x34 0x12
    Prepare(kSub, 20000, options);
    Upload();
    ExpectCompleteRun();

    EXPECT_EQ(dlg->m_SerialNumber, 0x12345678u);
    // The dialog shows the number in decimal: 0x12345678 is 305,419,896.
    EXPECT_EQ(host.GetItemText(IDC_SERIALNUMBER), "305419896");
    EXPECT_EQ(model->Loaded("monitor"), monitor);
    // 20,000 bytes: 1 KiB blocks; a program block at 16 KiB and at the end.
    EXPECT_EQ(model->CountOf(kProgram), 2u);
    // 20,000 bytes are 19 full 1,024-byte blocks (19,456) and 544 more, so 20 blocks.
    EXPECT_EQ(model->CountOf(kBlockData), 20u);
    // The preload slot holds its own file again once the monitor is sent.
    ASSERT_EQ(dlg->m_PreloadSize, preload.size());
    EXPECT_TRUE(std::equal(preload.begin(), preload.end(), dlg->m_pPreloadData));
}

TEST_F(LoggerRoadTest, SecondSubBoardUploadSendsThePreloaderAgain)
{
    Prepare(kSub, 4096);
    Upload();
    ExpectCompleteRun();

    // A new model on the line for the second Upload, while the dialog keeps whatever the first run
    // left behind.
    Attach(kSub, {});
    Upload();
    EXPECT_TRUE(model->ProtocolErrors().empty());
    EXPECT_EQ(model->Loaded(kPreloader),
              std::vector<uint8_t>(preload.begin() + kPreloaderOffset,
                                   preload.begin() + kPreloaderOffset + kPreloaderLength));
    EXPECT_EQ(model->ProgrammedImage(), image);
    // The status history spans both runs, so each finish adds one.
    EXPECT_EQ(StatusCount(2026), 2);
}

TEST_F(LoggerRoadTest, SubBoardRunCutShortInTheMonitorLeavesTheNextRunItsPreloader)
{
    sim::ModelOptions options;
    // The second monitor data frame is refused, ending the first run inside the monitor transfer;
    // the second run must still send the preloader bytes from the helper file.
    options.faults.nakAt = {2, kMonitorData};
    Prepare(kSub, 4096, options);
    Upload();
    ASSERT_FALSE(Finished());

    Attach(kSub, {});
    Upload();
    EXPECT_TRUE(Finished());
    EXPECT_TRUE(model->ProtocolErrors().empty());
    EXPECT_EQ(model->Loaded(kPreloader),
              std::vector<uint8_t>(preload.begin() + kPreloaderOffset,
                                   preload.begin() + kPreloaderOffset + kPreloaderLength));
    EXPECT_EQ(model->ProgrammedImage(), image);
}

TEST_F(LoggerRoadTest, Ol7270WhoseEraseEndsAtOnceSendsBothAcksTogether)
{
    // Both ACKs are in the receive buffer when the first wait ends; the
    // second must not be thrown away with the first.
    sim::ModelOptions options;
    options.eraseMs = 0;
    Prepare(kOl7270, 3000, options);
    Upload();
    ExpectCompleteRun();
}

TEST_F(LoggerRoadTest, UploadStopsAHandheldClockSettingThatStillRetries)
{
    // A handheld clock setting whose instrument never answered goes on
    // retrying on timer 6; the logger run that the user starts instead must
    // have the line to itself.
    Prepare(kOl7270, 3000);
    dlg->m_Step = 2;  // the clock frame is due
    // Armed before Upload, so the handheld retries would share the line unless the upload stops
    // the timer.
    host.SetTimer(TIMER_CLOCK, kHandheldTickMs);
    Upload();
    ExpectCompleteRun();
    EXPECT_FALSE(host.IsTimerRunning(TIMER_CLOCK));
}

// One row of the CPU check: the first reply byte the model sends, whether the simulate-flash check
// box is set, and whether the run should finish.
struct CpuIdCase {
    const char* name;
    LoggerType type;
    uint8_t cpuId;
    bool simulateFlash;
    bool completes;
};

class LoggerCpuIdTest : public LoggerRoadTest, public testing::WithParamInterface<CpuIdCase> {};

TEST_P(LoggerCpuIdTest, FirstReplyByteIsJudgedUnlessCheckBox1048IsSet)
{
    const CpuIdCase& c = GetParam();
    sim::ModelOptions options;
    options.cpuId = c.cpuId;
    Prepare(c.type, 2000, options);
    host.SetCheck(IDC_SIMULATE_FLASH, c.simulateFlash);
    Upload();
    EXPECT_EQ(Finished(), c.completes);
    if (c.completes) {
        EXPECT_EQ(model->ProgrammedImage(), image);
    } else {
        ASSERT_EQ(MessageTexts().size(), 2u);
        // rfind with position 0 tests that the box text starts with text 3005; more may follow it.
        EXPECT_EQ(MessageTexts().back().rfind(Text(3005), 0), 0u) << MessageTexts().back();
        EXPECT_EQ(model->CountOf(kPreloader), 0u);
    }
}

// OL7270 rows accept 0xB5 and 0xD5 and refuse 0xC5; SUB rows accept 0xC5 and refuse 0xB5; with the
// check box set, 0x42 and 0x00 pass as well.
INSTANTIATE_TEST_SUITE_P(
    Rows, LoggerCpuIdTest,
    testing::Values(CpuIdCase{"Ol7270B5", kOl7270, 0xB5, false, true},
                    CpuIdCase{"Ol7270D5", kOl7270, 0xD5, false, true},
                    CpuIdCase{"Ol7270C5Refused", kOl7270, 0xC5, false, false},
                    CpuIdCase{"SubC5", kSub, 0xC5, false, true},
                    CpuIdCase{"SubB5Refused", kSub, 0xB5, false, false},
                    CpuIdCase{"Ol7270AnyByteWithCheckBox", kOl7270, 0x42, true, true},
                    CpuIdCase{"SubAnyByteWithCheckBox", kSub, 0x00, true, true}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- Cancel ----------------------------------------------------------------

// Progress updates let the window dispatch its messages, so the Cancel button
// can end the dialog in the middle of a step; what the step does after that
// must not start a timer of the ended dialog.
struct CancelCase {
    const char* name;
    LoggerType type;
    // True for the progress update during which the Cancel click is dispatched.
    std::function<bool(int32_t pos, int32_t high, int32_t imageSize, int32_t monitorSize)> at;
};
// Test listings show the case name instead of the std::function member.
void PrintTo(const CancelCase& c, std::ostream* os) { *os << c.name; }

class LoggerCancelTest : public LoggerRoadTest, public testing::WithParamInterface<CancelCase> {};

TEST_P(LoggerCancelTest, CancelDispatchedInsideAStepLeavesNoTimer)
{
    const CancelCase& c = GetParam();
    Prepare(c.type, 20000);
    bool posted = false;
    // Replaces SetUp's progress callback, so progress stays empty in this test.
    host.onProgress = [&](int32_t pos, int32_t, int32_t high) {
        // posted keeps it to one Cancel, at the first update the case picks.
        if (posted || !c.at(pos, high, int32_t(image.size()), int32_t(monitor.size()))) return;
        posted = true;
        // Posted rather than called, so OnCancel runs when the host dispatches messages during the
        // progress update, as a click would.
        host.Post([this] { dlg->OnCancel(); });
    };
    // Upload would assert that the run goes idle; here the loop instead waits for the dialog to
    // end, for at most 600,000 ms.
    dlg->OnUpload();
    RunUntil([this] { return host.Ended(); }, 600'000);

    ASSERT_TRUE(posted);
    ASSERT_TRUE(host.Ended());
    // Checks each timer id from TIMER_CLOCK through TIMER_REPLY inclusive.
    for (int id = TIMER_CLOCK; id <= TIMER_REPLY; ++id) EXPECT_FALSE(host.IsTimerRunning(id)) << "timer " << id;
    EXPECT_FALSE(Finished());
}

INSTANTIATE_TEST_SUITE_P(
    Points, LoggerCancelTest,
    testing::Values(
        CancelCase{"ProgrammingStarts", kOl7270,
                   [](int32_t pos, int32_t high, int32_t imageSize, int32_t) {
                       // The first update of the image transfer: position 0 with the image size as
                       // upper end.
                       return pos == 0 && high == imageSize;
                   }},
        CancelCase{"DataFrameSent", kOl7270,
                   [](int32_t pos, int32_t high, int32_t imageSize, int32_t) {
                       // Position above zero with the image size as upper end: an update after at
                       // least one data frame went.
                       return pos > 0 && high == imageSize;
                   }},
        CancelCase{"MonitorBlockAcknowledged", kSub,
                   [](int32_t pos, int32_t high, int32_t, int32_t monitorSize) {
                       // Upper end equal to the 1,001-byte monitor: an update during the monitor
                       // transfer.
                       return pos > 0 && high == monitorSize;
                   }}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- demo mode ------------------------------------------------------------

TEST_F(LoggerRoadTest, DemoModeSendsTheShortenedImageWithAProgramBlockEvery2KiB)
{
    // No Prepare and no line here; the DEMO interface must not open any port, as the last check
    // shows.
    SelectDeviceType("OL7270", DEV_OL7270);
    // 0xFF00-byte helper files; the 3,000-byte image is not what is sent, since the firmware size
    // afterwards is kDemoImageSize.
    ASSERT_EQ(LoadSlot(Slot::Preload, PatternBytes(0xFF00, 3)), 1);
    ASSERT_EQ(LoadSlot(Slot::Boot, PatternBytes(0xFF00, 5)), 1);
    ASSERT_EQ(LoadSlot(Slot::Firmware, PatternBytes(3000, 7)), 1);
    SelectInterface("DEMO");
    Upload();
    EXPECT_TRUE(Finished());
    EXPECT_EQ(MessageTexts().size(), 1u);
    EXPECT_EQ(dlg->m_FirmwareSize, kDemoImageSize);
    // A progress update with position and upper end both at the demo size shows the whole
    // shortened image counted.
    const std::pair<int32_t, int32_t> full{int32_t(kDemoImageSize), int32_t(kDemoImageSize)};
    EXPECT_NE(std::find(progress.begin(), progress.end(), full), progress.end());
    // 8,192 bytes: four blocks of nine frames (8 x 250 + 48), each followed
    // by its program block.
    EXPECT_EQ(StatusCount(2006), 36);
    EXPECT_EQ(StatusCount(2007), 4);
    EXPECT_EQ(PortOpens(), 0);
}

TEST_F(LoggerRoadTest, DemoModeSubBoardCompletes)
{
    SelectDeviceType("OL9380_SUB", DEV_OL9380_SUB);
    ASSERT_EQ(LoadSlot(Slot::Preload, PatternBytes(0xFF00, 3)), 1);
    ASSERT_EQ(LoadSlot(Slot::Boot, PatternBytes(0xFF00, 5)), 1);
    ASSERT_EQ(LoadSlot(Slot::Firmware, PatternBytes(10000, 7)), 1);
    folder.Write(kSubMonitorFile, PatternBytes(600, 9));
    SelectInterface("DEMO");
    Upload();
    EXPECT_TRUE(Finished());
    EXPECT_EQ(MessageTexts().size(), 1u);
    EXPECT_EQ(dlg->m_FirmwareSize, kDemoImageSize);
    EXPECT_EQ(StatusCount(2023), 1);  // monitor
    EXPECT_EQ(StatusCount(2006), 8);  // eight 1 KiB blocks
}

// ---- failures -------------------------------------------------------------

struct FailureCase {
    const char* name;
    LoggerType type;
    // Sets the model's faults; null for rows whose failure comes from the files instead.
    std::function<void(sim::ModelOptions&)> faults;
    // Text id that the failure box must start with.
    int textId;
    bool timeout;              // ends by a reply wait running out (status 2011)
    LoggerWaitTicks budget;    // the wait that must catch it
    std::function<void(LoggerRoadTest&)> files = {};  // changes to the files before Upload
    const char* neverSent = nullptr;  // a frame kind the instrument must not have seen
};
// Test listings name the case instead of dumping its bytes.
void PrintTo(const FailureCase& c, std::ostream* os) { *os << c.name; }

class LoggerFailureTest : public LoggerRoadTest, public testing::WithParamInterface<FailureCase> {};

TEST_P(LoggerFailureTest, EndsWithItsTextAndABoxNeverAsFinished)
{
    const FailureCase& c = GetParam();
    sim::ModelOptions options;
    // Rows with a null faults function run a model with default options.
    if (c.faults) c.faults(options);
    Prepare(c.type, 20000, options);
    // File changes go after Prepare has loaded the slots and written the monitor file, so they
    // overwrite what Prepare left.
    if (c.files) c.files(*this);
    Upload();

    EXPECT_FALSE(Finished());
    // Text 2016 is required by ExpectCompleteRun on good runs; a failed run must never show it.
    EXPECT_FALSE(StatusShown(Text(2016)));
    ASSERT_EQ(MessageTexts().size(), 2u) << "the prompt and one failure box";
    EXPECT_EQ(MessageTexts().back().rfind(Text(c.textId), 0), 0u) << MessageTexts().back();
    // Only rows whose last wait ran out show status 2011; wrong or refused replies fail without
    // it.
    EXPECT_EQ(StatusShown(Text(2011)), c.timeout);
    EXPECT_FALSE(host.IsTimerRunning(TIMER_UPLOAD));
    EXPECT_FALSE(host.IsTimerRunning(TIMER_REPLY));

    // The failure comes within the catching wait's time after the last frame
    // the instrument saw.
    uint64_t lastMs = uploadStartMs;
    // endUs is in microseconds; dividing by 1000 truncates to whole milliseconds.
    for (const auto& f : model->Frames()) lastMs = std::max(lastMs, f.endUs / 1000);
    ASSERT_EQ(boxTimesMs.size(), 2u);
    // The row's normal budget in 5 ms ticks plus 100 ms slack: with a budget of 40 ticks the box
    // must come within 300 ms of the last frame.
    EXPECT_LE(boxTimesMs.back(), lastMs + uint64_t(c.budget.normal) * kTickMs + kSlackMs);
    if (c.neverSent) {
        EXPECT_EQ(model->CountOf(c.neverSent), 0u) << c.neverSent;
    }
    // Every failure also writes #Error into the trace.
    EXPECT_NE(TraceText().find("#Error"), std::string::npos);
}

// Builds a fault point from a frame number and a frame kind, as the rows below use it.
sim::FaultPoint At(uint32_t frame, const char* kind) { return {frame, kind}; }

// Rows: name, model, faults, text id of the box, whether a wait ran out, the wait that must catch
// it, then optional file changes and a frame kind never sent.
const FailureCase kFailures[] = {
    {"Silent", kOl7270, [](auto& o) { o.faults.silent = true; }, 2002, true, kWakeUpTicks},
    {"WrongFirstByte", kOl7270, [](auto& o) { o.faults.wrongFirstByte = 0x42; }, 3005, false,
     kWakeUpTicks},
    {"WrongPreloaderReply", kOl7270, [](auto& o) { o.faults.wrongReplyAt = At(1, kPreloader); }, 2003,
     false, kPreloaderTicks},
    {"NoiseBeforePreloaderReply", kOl7270, [](auto& o) { o.faults.noiseAt = At(1, kPreloader); },
     2003, false, kPreloaderTicks},
    {"PreloaderCut", kOl7270, [](auto& o) { o.faults.cutAfter = At(1, kWakeUp); }, 2003, true,
     kPreloaderTicks},
    {"WrongBootReply", kOl7270, [](auto& o) { o.faults.wrongReplyAt = At(1, kBoot); }, 2004, false,
     kBootBlockTicks},
    {"WrongBootReplySub", kSub, [](auto& o) { o.faults.wrongReplyAt = At(1, kBoot); }, 2004, false,
     kBootBlockTicks},
    {"EraseNak", kOl7270, [](auto& o) { o.faults.nakAt = At(1, kErase); }, 2009, false, kEraseAckTicks},
    {"EraseNakSub", kSub, [](auto& o) { o.faults.nakAt = At(1, kErase); }, 2009, false, kEraseAckTicks},
    {"EraseAckLate", kOl7270,
     [](auto& o) {
         // The erase reply comes 20 s late, and the row expects a timeout with text 3007.
         o.faults.lateReplyAt = At(1, kErase);
         o.faults.lateReplyUs = 20'000'000;
     },
     3007, true, kEraseAckTicks},
    {"DataNakAtFrame5", kOl7270, [](auto& o) { o.faults.nakAt = At(5, kData); }, 2031, false,
     kDataFrameTicks},
    {"DataWrongReplyAtFrame3", kOl7270, [](auto& o) { o.faults.wrongReplyAt = At(3, kData); }, 2031,
     false, kDataFrameTicks},
    {"DataNoise", kOl7270, [](auto& o) { o.faults.noiseAt = At(7, kData); }, 2031, false,
     kDataFrameTicks},
    {"LineCutAfterDataFrame10", kOl7270, [](auto& o) { o.faults.cutAfter = At(10, kData); }, 2031,
     true, kDataFrameTicks},
    {"ProgramBlockLate", kOl7270,
     [](auto& o) {
         o.faults.lateReplyAt = At(1, kProgram);
         o.faults.lateReplyUs = 10'000'000;
     },
     2031, true, kProgramBlockTicks},
    {"ResetNotAcknowledged", kOl7270, [](auto& o) { o.faults.nakAt = At(1, kReset); }, 2002, false,
     kResetTicks},
    {"ResetUnanswered", kOl7270,
     [](auto& o) {
         o.faults.lateReplyAt = At(1, kReset);
         o.faults.lateReplyUs = 30'000'000;
     },
     2002, true, kResetTicks},
    {"RestartTooSlow", kOl7270, [](auto& o) { o.restartMs = 20'000; }, 2002, true, kRestartTicks},
    {"MonitorCut", kSub, [](auto& o) { o.faults.cutAfter = At(1, kBoot); }, 3006, true,
     kMonitorBlockTicks},
    {"MonitorBlockNak", kSub, [](auto& o) { o.faults.nakAt = At(2, kMonitorData); }, 3006, false,
     kMonitorBlockTicks},
    {"MonitorLineCut", kSub, [](auto& o) { o.faults.cutAfter = At(2, kMonitorData); }, 3006, true,
     kMonitorBlockTicks},
    {"MonitorStartLate", kSub,
     [](auto& o) {
         // monitor-start has no named constant; the string is passed as is.
         o.faults.lateReplyAt = At(1, "monitor-start");
         o.faults.lateReplyUs = 1'000'000;
     },
     2002, true, kSubCommandTicks},
    {"SerialRequestUnanswered", kSub,
     [](auto& o) {
         o.faults.lateReplyAt = At(1, kSerialRequest);
         o.faults.lateReplyUs = 1'000'000;
     },
     2002, true, kSubCommandTicks},
    {"SubBlockNak", kSub, [](auto& o) { o.faults.nakAt = At(3, kBlockData); }, 2031, false,
     kSubFirmwareBlockTicks},
    {"SubBlockHeaderCut", kSub, [](auto& o) { o.faults.cutAfter = At(2, kBlockData); }, 2002, true,
     kSubCommandTicks},
    {"Monitor8Missing", kSub, nullptr, 2003, false, kBootBlockTicks,
     [](LoggerRoadTest& t) { std::remove((t.folder.Path() + "/" + kSubMonitorFile).c_str()); },
     kMonitorHeader},
    {"PreloadFileTooShort", kOl7270, nullptr, 2003, false, kWakeUpTicks,
     [](LoggerRoadTest& t) {
         // One byte short of the loader region, so the row expects text 2003 and no preloader
         // frame.
         ASSERT_EQ(t.LoadSlot(Slot::Preload, PatternBytes(kPreloaderOffset + kPreloaderLength - 1, 3),
                              t.dlg->m_PreloadFileName),
                   1);
     },
     kPreloader},
    {"BootFileTooShort", kOl7270, nullptr, 2004, false, kPreloaderTicks,
     [](LoggerRoadTest& t) {
         // Likewise one byte short of the boot region: text 2004 and no boot frame.
         ASSERT_EQ(t.LoadSlot(Slot::Boot, PatternBytes(kBootBlockOffset + kBootBlockLength - 1, 5),
                              t.dlg->m_BootFileName),
                   1);
     },
     kBoot},
    {"BootFileEmptySub", kSub, nullptr, 2004, false, kPreloaderTicks,
     [](LoggerRoadTest& t) {
         // An empty file still loads with result 1 here; the run then fails with 2004 before any
         // boot frame.
         ASSERT_EQ(t.LoadSlot(Slot::Boot, {}, t.dlg->m_BootFileName), 1);
     },
     kBoot},
};

// Each row becomes a test named after its name field.
INSTANTIATE_TEST_SUITE_P(List, LoggerFailureTest, testing::ValuesIn(kFailures),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace velox
