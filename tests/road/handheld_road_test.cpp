// The handheld roads end to end on the virtual clock: Upload (handshake,
// boot block, monitor, sector programming, clock) and the read-back, with
// the DA6140 / OP6120 / OP1730 model behind a simulated port.
#include <gtest/gtest.h>

#include <ostream>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "dialog/controls.h"
#include "dialog/upload_dlg.h"
#include "sequencer/handheld_frames.h"
#include "sequencer/handheld_road.h"
#include "sim/instrument_model.h"
#include "sim/sim_serial_port.h"
#include "support/road_fixture.h"
#include "support/local_time.h"

namespace velox {
namespace {

using test::PatternBytes;
using test::Slot;
using Bytes = std::vector<uint8_t>;

// Tick length of the handheld road; the timing bounds below are counted in these ticks.
constexpr uint64_t kTickMs = kHandheldTickMs;
// Status text expected after success, given the fixed time Time2012 installs in SetUp.
constexpr const char* kUpdateOk2012 = "Update OK: Sunday, 04. March 2012 (05:06:07)";

std::tm Time2012() { return test::LocalTime(2012, 3, 4, 5, 6, 7, 0); }

// The model's port with a tap: what the program wrote, a hook on every wait
// (a user acting while the road waits), and one read reply cut short.
class TapPort final : public SerialPort {
public:
    // Takes shared ownership of the simulated port; every override except Read, Write and
    // WaitForInput forwards to it unchanged.
    explicit TapPort(std::shared_ptr<sim::SimSerialPort> inner) : m_inner(std::move(inner)) {}

    // Every buffer passed to Write, in order, recorded before it is forwarded.
    std::vector<Bytes> writes;
    // Runs at the start of every WaitForInput, before the inner port waits, so a test can act at
    // the moments the road blocks.
    std::function<void()> onWait;
    bool dropFirstReadSum = false;  // the first read reply loses its last byte

    size_t CountWrites(const std::function<bool(const Bytes&)>& match) const
    {
        return size_t(std::count_if(writes.begin(), writes.end(), match));
    }

    bool Configure(uint32_t baudRate, uint8_t parity) override { return m_inner->Configure(baudRate, parity); }
    uint32_t BaudRate() override { return m_inner->BaudRate(); }
    void SetRts(bool on) override { m_inner->SetRts(on); }
    size_t QueuedInput() override { return m_inner->QueuedInput(); }
    // Counts reply bytes since the last Write. When armed, the byte at position kReadReplySize - 1
    // is swallowed once and the count still advances. A full reply of kReadReplySize bytes
    // therefore reaches the road one byte short.
    size_t Read(uint8_t* dest, size_t n) override
    {
        Bytes got(n);
        got.resize(m_inner->Read(got.data(), n));
        size_t kept = 0;
        for (uint8_t b : got) {
            if (m_dropArmed && m_sinceRequest == handheld::kReadReplySize - 1) {
                m_dropArmed = false;
                ++m_sinceRequest;
                continue;
            }
            ++m_sinceRequest;
            dest[kept++] = b;
        }
        return kept;
    }
    size_t Write(const uint8_t* data, size_t n) override
    {
        writes.emplace_back(data, data + n);
        // Only the first 7-byte write that begins with 0x03 arms the drop, because
        // dropFirstReadSum is cleared here.
        if (dropFirstReadSum && n == 7 && data[0] == 0x03) {
            dropFirstReadSum = false;
            m_dropArmed = true;
        }
        // Each write restarts the count, so reply positions are measured from the latest request.
        m_sinceRequest = 0;
        return m_inner->Write(data, n);
    }
    bool WaitForInput(uint64_t timeoutUs) override
    {
        if (onWait) onWait();
        return m_inner->WaitForInput(timeoutUs);
    }
    std::string Name() const override { return m_inner->Name(); }

private:
    std::shared_ptr<sim::SimSerialPort> m_inner;
    bool m_dropArmed = false;
    size_t m_sinceRequest = 0;
};

// A resync is recognised only as exactly ten zero bytes written in one call.
bool IsResync(const Bytes& w) { return w == Bytes(10, 0x00); }

struct HandheldType {
    const char* name;
    uint32_t code;
};
constexpr HandheldType kDa6140{"DA6140", DEV_DA6140};
constexpr HandheldType kOp6120{"OP6120", DEV_OP6120};
constexpr HandheldType kOp1730{"OP1730", DEV_OP1730};

class HandheldRoadTest : public test::RoadFixture {
protected:
    std::shared_ptr<sim::InstrumentModel> model;
    std::shared_ptr<TapPort> tap;
    Bytes boot, preload, image;
    // Virtual time at the Upload click; the timing checks measure from here.
    uint64_t uploadStartMs = 0;

    void SetUp() override
    {
        InitDialog();
        dlg->m_LocalTime = [] { return Time2012(); };
    }

    // Selects the type, interface COM1 and block size, and fills the three slots with distinct
    // patterns. It then attaches a fresh model with the given fault options.
    void Prepare(HandheldType type, size_t preloadSize, size_t imageSize, const std::string& blockSize,
                 sim::ModelOptions options = {})
    {
        SelectDeviceType(type.name, type.code);
        SelectInterface("COM1");
        SelectBlockSize(blockSize);
        ASSERT_EQ(host.GetItemText(IDC_BLOCKSIZE), blockSize);
        // The boot file is 928 bytes longer than kBootBlockOffset. The part before the offset is
        // the header and the rest is the block, which the first test compares separately.
        boot = PatternBytes(handheld::kBootBlockOffset + 928, 5);
        preload = PatternBytes(preloadSize, 3);
        image = PatternBytes(imageSize, 7);
        ASSERT_EQ(LoadSlot(Slot::Boot, boot), 1);
        ASSERT_EQ(LoadSlot(Slot::Preload, preload), 1);
        ASSERT_EQ(LoadSlot(Slot::Firmware, image), 1);
        Attach(type, options);
    }

    void Attach(HandheldType type, const sim::ModelOptions& options)
    {
        // A new model for every attach, with the type's name and the fault options; its port
        // shares the fixture's virtual clock.
        model = sim::MakeModel(type.name, options);
        ASSERT_TRUE(model);
        tap = std::make_shared<TapPort>(
            std::make_shared<sim::SimSerialPort>(model, clock, std::string("sim:") + type.name));
        ConnectLine(tap);
    }

    // Clicks Upload without running the clock, so a test can install hooks or run in steps.
    void StartUpload()
    {
        uploadStartMs = clock.NowMs();
        host.EnableItem(IDC_UPLOAD, true);
        ASSERT_TRUE(host.Click(IDC_UPLOAD));
    }

    void Upload()
    {
        StartUpload();
        // Runs the virtual clock until nothing is left to do; fails if that never happens.
        ASSERT_TRUE(RunUntilIdle());
    }

    // Data and program-sector frames the model took, as "d<size>" and "p<sector>".
    std::vector<std::string> SectorTrail() const
    {
        std::vector<std::string> trail;
        for (const sim::FrameRecord& f : model->Frames()) {
            // Frames the model refused do not appear, so a retried frame shows once.
            if (!f.accepted) continue;
            if (f.kind == "data") trail.push_back("d" + std::to_string(f.payload));
            if (f.kind == "program") trail.push_back("p" + std::to_string(f.counter));
        }
        return trail;
    }

    // The first box is the prompt every run shows; what follows is the run's outcome.
    std::vector<std::string> BoxesAfterPrompt() const
    {
        std::vector<std::string> texts = MessageTexts();
        if (!texts.empty()) texts.erase(texts.begin());
        return texts;
    }

    bool NoSuccessShown()
    {
        // A run counts as having shown success if status Text(2026) appeared or any status text
        // began with "Update OK"; rfind at 0 tests that prefix.
        return !StatusShown(Text(2026)) &&
               std::none_of(StatusTexts().begin(), StatusTexts().end(),
                            [](const std::string& s) { return s.rfind("Update OK", 0) == 0; });
    }

    void ExpectRoadStopped()
    {
        // Whatever ended the run, none of the four road timers may still be running.
        for (int id : {TIMER_CLOCK, TIMER_PROGRAM, TIMER_READBACK, TIMER_HANDHELD})
            EXPECT_FALSE(host.IsTimerRunning(id)) << "timer " << id;
    }
};

TEST_F(HandheldRoadTest, UploadsSectorBySectorAndSetsTheClock)
{
    // Worked sizes: a 245-byte preload and a 20000-byte image at 2048-byte blocks.
    Prepare(kDa6140, 245, 20000, "2048");
    Upload();

    EXPECT_TRUE(model->ProtocolErrors().empty()) << model->ProtocolErrors().front();
    ASSERT_EQ(host.MessageBoxes().size(), 1u);
    EXPECT_EQ(host.MessageBoxes()[0].text, Text(2000));

    // Boot header and block as the slot holds them, the monitor in 244 + 1.
    EXPECT_EQ(model->Loaded("boot-header"),
              Bytes(boot.begin() + handheld::kBootHeaderOffset, boot.begin() + handheld::kBootBlockOffset));
    EXPECT_EQ(model->Loaded("boot"), Bytes(boot.begin() + handheld::kBootBlockOffset, boot.end()));
    // The 245-byte preload goes as one 244-byte block and a 1-byte rest.
    EXPECT_EQ(model->PayloadSizes("monitor-block"), (std::vector<size_t>{244, 1}));
    EXPECT_EQ(model->Loaded("monitor"), preload);

    // Eight blocks fill sector 0, then 2048 and 1568 bytes; each sector closed by its command.
    EXPECT_EQ(SectorTrail(), (std::vector<std::string>{"d2048", "d2048", "d2048", "d2048", "d2048", "d2048",
                                                       "d2048", "d2048", "p0", "d2048", "d1568", "p1"}));
    EXPECT_EQ(model->ProgrammedImage(), image);

    ASSERT_EQ(model->Clocks().size(), 1u);
    EXPECT_EQ(model->Clocks()[0], (sim::ClockSetting{2012, 3, 4, 5, 6, 7}));
    const auto clockFrames = model->FramesOf("clock");
    ASSERT_EQ(clockFrames.size(), 1u);
    // Byte 3 of the clock frame carries the year as its last two digits.
    EXPECT_EQ(clockFrames[0].bytes[3], 12);

    EXPECT_TRUE(StatusShown(Text(2026)));
    EXPECT_EQ(Status(), kUpdateOk2012);
    EXPECT_EQ(dlg->m_UpdateTimeText, "Sunday, 04. March 2012 (05:06:07)");
    EXPECT_EQ(host.GetProgressPos(), 0);
    EXPECT_EQ(tap->BaudRate(), 115200u);
    ExpectRoadStopped();
    // The status is blank again one virtual second after success.
    RunFor(1000);
    EXPECT_EQ(Status(), " ") << "the clock's status clears after a second";
}

struct SizeCase {
    HandheldType type;
    const char* blockSize;
    size_t preloadSize;
    size_t imageSize;
};

class HandheldSizesTest : public HandheldRoadTest, public ::testing::WithParamInterface<SizeCase> {};

TEST_P(HandheldSizesTest, EveryTypeAndBlockSizeProgramsTheWholeImage)
{
    const SizeCase& c = GetParam();
    Prepare(c.type, c.preloadSize, c.imageSize, c.blockSize);
    Upload();
    EXPECT_TRUE(model->ProtocolErrors().empty()) << model->ProtocolErrors().front();
    EXPECT_EQ(model->ProgrammedImage(), image);
    EXPECT_EQ(model->Loaded("monitor"), preload);
    // Ceiling division counts a partial last sector. The first test shows a sector of eight
    // 2048-byte blocks, 16384 bytes, so 20000 bytes take two program frames.
    const size_t sectors = (c.imageSize + handheld::kSectorSize - 1) / handheld::kSectorSize;
    EXPECT_EQ(model->FramesOf("program").size(), sectors);
    const uint32_t block = uint32_t(std::stoul(c.blockSize));
    // No data frame may carry more than the chosen block size.
    for (size_t n : model->PayloadSizes("data")) EXPECT_LE(n, block);
    EXPECT_EQ(Status(), kUpdateOk2012);
}

// With 16384-byte sectors, 32768 is exactly two sectors, 16385 is one byte into a second, and 1000
// is less than one; the 1-byte preload is a single monitor block.
INSTANTIATE_TEST_SUITE_P(Types, HandheldSizesTest,
                         ::testing::Values(SizeCase{kOp6120, "256", 488, 32768},
                                           SizeCase{kOp1730, "2048", 1, 16385},
                                           SizeCase{kDa6140, "256", 244, 1000}),
                         [](const ::testing::TestParamInfo<SizeCase>& info) {
                             // Names such as "OP6120_256".
                             return std::string(info.param.type.name) + "_" + info.param.blockSize;
                         });

TEST_F(HandheldRoadTest, WakeUpAnsweredWithZeroIsRefusedWith3005)
{
    sim::ModelOptions options;
    // The model answers the wake-up with 0x00. The road must refuse with Text(3005) before the
    // boot header, leaving the status empty.
    options.faults.wrongFirstByte = 0x00;
    Prepare(kDa6140, 245, 20000, "2048", options);
    Upload();
    EXPECT_EQ(BoxesAfterPrompt(), std::vector<std::string>{Text(3005)});
    EXPECT_EQ(model->CountOf("boot-header"), 0u);
    EXPECT_EQ(Status(), "");
    EXPECT_TRUE(NoSuccessShown());
    ExpectRoadStopped();
}

TEST_F(HandheldRoadTest, SilentLoaderEndsWith2002WithinItsTicks)
{
    sim::ModelOptions options;
    options.faults.silent = true;
    Prepare(kOp6120, 245, 20000, "256", options);
    uint64_t boxAtMs = 0;
    // Records when, on the virtual clock, the message box appeared.
    host.onMessageBox = [&](const MessageBoxRecord&) { boxAtMs = clock.NowMs(); };
    Upload();
    EXPECT_EQ(BoxesAfterPrompt(), std::vector<std::string>{Text(2002)});
    // Wake-up on the first tick, then 20 ticks of waiting and the one that gives up.
    EXPECT_LE(boxAtMs - uploadStartMs, (1 + handheld::kWakeUpReplyTicks + 1) * kTickMs + 5);
    // The 5 ms added to the upper bound is slack; the lower bound requires that all waiting ticks
    // actually pass.
    EXPECT_GE(boxAtMs - uploadStartMs, handheld::kWakeUpReplyTicks * kTickMs);
    EXPECT_EQ(tap->writes.size(), 1u) << "only the wake-up byte";
    EXPECT_TRUE(NoSuccessShown());
    ExpectRoadStopped();
}

TEST_F(HandheldRoadTest, BootBlockWithoutAaEndsWithRestartTarget)
{
    sim::ModelOptions options;
    // The model answers the first boot frame wrongly. The road only sets status Text(2000), shows
    // no box and must stop within kBootAckTicks plus two ticks of that frame.
    options.faults.wrongReplyAt = {1, "boot"};
    Prepare(kDa6140, 245, 20000, "2048", options);
    uint64_t bootSentMs = 0;
    StartUpload();
    // Times from the arrival of the boot frame, not from the click, so the handshake's length does
    // not count.
    RunUntil([&] { return model->CountOf("boot") > 0; }, 10'000);
    bootSentMs = clock.NowMs();
    ASSERT_TRUE(RunUntilIdle());
    EXPECT_EQ(Status(), Text(2000));
    EXPECT_TRUE(BoxesAfterPrompt().empty()) << "no message box, only the status text";
    EXPECT_LE(clock.NowMs() - bootSentMs, (handheld::kBootAckTicks + 2) * kTickMs);
    EXPECT_EQ(model->CountOf("monitor-block"), 0u);
    EXPECT_TRUE(NoSuccessShown());
    ExpectRoadStopped();
}

struct LostAnswer {
    const char* name;
    sim::FaultSwitches faults;
};
// Test listings name the case instead of dumping its bytes.
void PrintTo(const LostAnswer& c, std::ostream* os) { *os << c.name; }

// Fault set in which the model answers one frame of one kind wrongly, frames counted from 1.
sim::FaultSwitches WrongReplyAt(uint32_t frame, const char* kind)
{
    sim::FaultSwitches f;
    f.wrongReplyAt = {frame, kind};
    return f;
}

// Fault set in which the model rejects one frame of one kind.
sim::FaultSwitches NakAt(uint32_t frame, const char* kind)
{
    sim::FaultSwitches f;
    f.nakAt = {frame, kind};
    return f;
}

class HandheldLostAnswerTest : public HandheldRoadTest, public ::testing::WithParamInterface<LostAnswer> {};

TEST_P(HandheldLostAnswerTest, IsRetriedAndTheRunCompletes)
{
    sim::ModelOptions options;
    options.faults = GetParam().faults;
    // 500 bytes of preload make three monitor blocks (244, 244, 12), and 40000 bytes make three
    // sectors of about twenty 2048-byte data blocks. Every faulted frame number in the list
    // therefore exists.
    Prepare(kDa6140, 500, 40000, "2048", options);
    Upload();
    EXPECT_EQ(model->ProgrammedImage(), image);
    EXPECT_EQ(model->Loaded("monitor"), preload);
    EXPECT_EQ(Status(), kUpdateOk2012);
    ASSERT_FALSE(model->Clocks().empty());
    // back(), because a retried clock frame can leave more than one setting.
    EXPECT_EQ(model->Clocks().back(), (sim::ClockSetting{2012, 3, 4, 5, 6, 7}));
    EXPECT_TRUE(BoxesAfterPrompt().empty());
}

INSTANTIATE_TEST_SUITE_P(
    Faults, HandheldLostAnswerTest,
    ::testing::Values(LostAnswer{"MonitorBlock", WrongReplyAt(2, "monitor-block")},
                      LostAnswer{"MonitorStart", WrongReplyAt(1, "monitor-start")},
                      LostAnswer{"EraseTaken", WrongReplyAt(1, "erase")},
                      LostAnswer{"DataBlock", WrongReplyAt(3, "data")},
                      LostAnswer{"DataBlockNak", NakAt(9, "data")},
                      LostAnswer{"ProgramSector", WrongReplyAt(2, "program")},
                      LostAnswer{"Clock", WrongReplyAt(1, "clock")}),
    [](const ::testing::TestParamInfo<LostAnswer>& info) { return std::string(info.param.name); });

TEST_F(HandheldRoadTest, CutLineInTheMonitorLoadRetriesUntilCancel)
{
    sim::ModelOptions options;
    // The line goes dead after the first monitor block, so every later resend goes unanswered.
    options.faults.cutAfter = {1, "monitor-block"};
    Prepare(kDa6140, 500, 20000, "2048", options);
    StartUpload();
    RunFor(60'000);
    EXPECT_TRUE(host.IsTimerRunning(TIMER_HANDHELD)) << "still retrying after a minute";
    // Counts writes longer than 5 bytes that begin with 0x01; more than 50 in one virtual minute
    // shows that the retries kept going.
    const size_t resends = tap->CountWrites([](const Bytes& w) { return w.size() > 5 && w[0] == 0x01; });
    EXPECT_GT(resends, 50u);
    EXPECT_TRUE(host.Click(IDCANCEL_BUTTON));
    EXPECT_TRUE(host.Ended());
    EXPECT_EQ(dlg->m_hComPort, nullptr) << "the port is released";
    ExpectRoadStopped();
    EXPECT_TRUE(NoSuccessShown());
    EXPECT_TRUE(BoxesAfterPrompt().empty());
}

TEST_F(HandheldRoadTest, CutLineWhileProgrammingEndsCleanlyOnCancelInsideTheResync)
{
    sim::ModelOptions options;
    // The line goes dead after the fourth data frame, in the middle of programming.
    options.faults.cutAfter = {4, "data"};
    Prepare(kDa6140, 245, 40000, "2048", options);
    dlg->m_ResyncLimitMs = 3'600'000;  // an hour: only Cancel ends the retries
    uint64_t cancelAtMs = 0;
    // Once four data frames have arrived, the hook schedules Cancel for 120000 virtual ms later.
    // UINT64_MAX then stops it from firing twice, and the click is posted to the host's queue
    // instead of made inside the port's wait.
    tap->onWait = [&] {
        if (cancelAtMs == 0 && model->CountOf("data") >= 4) cancelAtMs = clock.NowMs() + 120'000;
        if (cancelAtMs != 0 && clock.NowMs() >= cancelAtMs) {
            cancelAtMs = UINT64_MAX;
            host.Post([this] { host.Click(IDCANCEL_BUTTON); });
        }
    };
    StartUpload();
    // Gives up after ten virtual minutes if Cancel never ends the dialog.
    RunUntil([&] { return host.Ended(); }, 600'000);
    ASSERT_TRUE(host.Ended());
    // More than 1000 resync writes in the two minutes before Cancel.
    EXPECT_GT(tap->CountWrites(IsResync), 1000u) << "the resync kept going for two minutes";
    EXPECT_TRUE(StatusShown(Text(2020)));
    EXPECT_TRUE(NoSuccessShown());
    EXPECT_TRUE(BoxesAfterPrompt().empty());
    EXPECT_EQ(dlg->m_hComPort, nullptr);
    ExpectRoadStopped();
}

TEST_F(HandheldRoadTest, CutLineWhileProgrammingReportsTheSilentLineAndRetriesUntilCancel)
{
    sim::ModelOptions options;
    options.faults.cutAfter = {2, "data"};
    Prepare(kOp1730, 245, 40000, "2048", options);
    StartUpload();
    // Three resync bounds run out; each tells the user and the road goes on.
    RunFor(3 * (dlg->m_ResyncLimitMs + 2'000));
    EXPECT_TRUE(host.IsTimerRunning(TIMER_PROGRAM)) << "the road keeps retrying";
    const auto& shown = host.TextHistory(IDC_STATUS);
    // Each of the three expired resync bounds should put Text(2040) in the status history; at
    // least two must be there.
    EXPECT_GE(std::count(shown.begin(), shown.end(), Text(2040)), 2);
    EXPECT_TRUE(BoxesAfterPrompt().empty()) << "no box while it retries";
    EXPECT_TRUE(host.Click(IDCANCEL_BUTTON));
    EXPECT_TRUE(host.Ended());
    EXPECT_EQ(dlg->m_hComPort, nullptr) << "the port is released";
    EXPECT_TRUE(NoSuccessShown());
    ExpectRoadStopped();
}

TEST_F(HandheldRoadTest, ShortBootFileIsRefusedBeforeAnythingIsSent)
{
    Prepare(kDa6140, 245, 20000, "2048");
    // The boot slot is replaced with a file exactly kBootBlockOffset bytes long: a header and no
    // block. The road must refuse with Text(2004) before writing a byte.
    ASSERT_EQ(LoadSlot(Slot::Boot, PatternBytes(handheld::kBootBlockOffset, 1), "short-boot.dat"), 1);
    Upload();
    EXPECT_EQ(BoxesAfterPrompt(), std::vector<std::string>{Text(2004)});
    EXPECT_TRUE(tap->writes.empty());
    ExpectRoadStopped();
}

// ---- read-back ------------------------------------------------------------

class HandheldReadbackTest : public HandheldRoadTest {
protected:
    Bytes flash;

    void PrepareReadback(sim::ModelOptions options = {})
    {
        // Read-back is started from the options combo with debug mode on, at baud entry 4.
        dlg->m_DebugMode = 1;
        SelectDeviceType(kDa6140.name, kDa6140.code);
        SelectInterface("COM1");
        SelectBaudEntry(4);
        flash = PatternBytes(handheld::kReadbackSize, 11);
        // The model's memory is preset to a kReadbackSize pattern, so the read buffer can be
        // compared with it byte for byte.
        options.memory = flash;
        // The road reads these helper files from the working folder; the missing-file test deletes
        // preload.dat.
        folder.Write("boot6140.dat", PatternBytes(handheld::kBootBlockOffset + 928, 5));
        folder.Write("preload.dat", PatternBytes(700, 3));
        Attach(kDa6140, options);
        // The combo is rebuilt with exactly two entries, and the second one is selected for the
        // click.
        host.ComboReset(IDC_OPTIONS);
        host.ComboAddString(IDC_OPTIONS, Text(2017));
        const int entry = host.ComboAddString(IDC_OPTIONS, Text(2037));
        ASSERT_TRUE(host.SelectComboEntry(IDC_OPTIONS, entry));
    }

    void Readback()
    {
        ASSERT_TRUE(host.Click(IDC_OK_OPTION));
        ASSERT_TRUE(RunUntilIdle());
    }

    std::vector<uint32_t> ReadAddresses() const
    {
        std::vector<uint32_t> addresses;
        for (const sim::FrameRecord& f : model->FramesOf("read")) addresses.push_back(f.address);
        return addresses;
    }
};

TEST_F(HandheldReadbackTest, CoversExactly512KiBIn1024Requests)
{
    PrepareReadback();
    Readback();
    ASSERT_EQ(host.MessageBoxes().size(), 1u);
    EXPECT_EQ(host.MessageBoxes()[0].text, "Bitte DA6140 neu einschalten und OK drücken !");
    EXPECT_EQ(host.MessageBoxes()[0].caption, "Message");
    const std::vector<uint32_t> addresses = ReadAddresses();
    ASSERT_EQ(addresses.size(), 1024u);
    // Requests go in order at 0, 512, 1024 and so on, so 1024 requests of 512 bytes cover 524288
    // bytes.
    for (size_t i = 0; i < addresses.size(); ++i) ASSERT_EQ(addresses[i], i * 512) << i;
    ASSERT_NE(dlg->m_pReadBuffer, nullptr);
    EXPECT_TRUE(std::equal(flash.begin(), flash.end(), dlg->m_pReadBuffer));
    EXPECT_EQ(Status(), "Flash gelesen");
    EXPECT_EQ(host.GetProgressPos(), 0);
    EXPECT_TRUE(model->ProtocolErrors().empty());
    ExpectRoadStopped();
}

TEST_F(HandheldReadbackTest, ReplyOf513BytesIsRefusedAndAskedAgain)
{
    PrepareReadback();
    // The first read reply arrives one byte short. The road must refuse it, send exactly one
    // resync and ask for address 0 again, making 1025 requests in all.
    tap->dropFirstReadSum = true;
    Readback();
    const std::vector<uint32_t> addresses = ReadAddresses();
    ASSERT_EQ(addresses.size(), 1025u);
    EXPECT_EQ(addresses[0], 0u);
    EXPECT_EQ(addresses[1], 0u) << "the short reply's block is asked for again";
    EXPECT_EQ(addresses[2], 512u);
    EXPECT_EQ(tap->CountWrites(IsResync), 1u);
    EXPECT_TRUE(std::equal(flash.begin(), flash.end(), dlg->m_pReadBuffer));
    EXPECT_EQ(Status(), "Flash gelesen");
}

TEST_F(HandheldReadbackTest, MissingHelperFileSaysWhichAndSendsNothing)
{
    PrepareReadback();
    std::remove((folder.Path() + "/preload.dat").c_str());
    // No clock run after the click: the missing file must be reported at once, before any write or
    // timer.
    ASSERT_TRUE(host.Click(IDC_OK_OPTION));
    EXPECT_NE(Status().find("preload.dat"), std::string::npos) << Status();
    EXPECT_TRUE(tap->writes.empty());
    EXPECT_FALSE(host.IsTimerRunning(TIMER_HANDHELD));
}

}  // namespace
}  // namespace velox
