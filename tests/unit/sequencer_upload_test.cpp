// The upload sequencer on the virtual clock: the reply wait and its tick
// semantics, the status-clear timer, the common road endings, and what
// Upload does to the line and asks the user per device type.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "dialog/controls.h"
#include "dialog/upload_dlg.h"
#include "sequencer/upload_table.h"
#include "serial/com_buffers.h"
#include "support/road_fixture.h"
#include "support/scripted_port.h"

namespace velox {
namespace {

using test::ScriptedPort;

// A cycle that no road acts on: the step after a wait leaves no trace but m_Zyklus.
constexpr int kIdleCycle = 30;
// One reply-timer tick in microseconds: a reply seen on the first tick leaves the wait 5 ms after
// it started.
constexpr uint64_t kTickUs = 5000;

// Opens OL7270 on a scripted line without parity and sets m_Zyklus to 0, so a wait that continues
// shows as kIdleCycle and a timed-out one as 0.
class ReplyWaitTest : public test::RoadFixture {
protected:
    std::shared_ptr<ScriptedPort> port = std::make_shared<ScriptedPort>(clock);

    void SetUp() override
    {
        SelectDeviceType("OL7270", DEV_OL7270);
        ConnectLine(port);
        ASSERT_EQ(dlg->OpenComPort(NOPARITY), 1);
        dlg->m_Zyklus = 0;
    }

    // Runs timer ticks until the wait has ended (reply timer stopped).
    void RunWait() { RunUntil([this] { return !host.IsTimerRunning(TIMER_REPLY); }, 1000); }
};

TEST_F(ReplyWaitTest, ReplyInTheFirstTickContinuesAtTheNextTick)
{
    const uint64_t start = clock.NowUs();
    // The wait continues at cycle kIdleCycle, allows 10 ticks, shows text 2002 on time-out and
    // expects the byte 6, with progress mode 0.
    dlg->StartReplyWait(kIdleCycle, 10, 2002, 6, 0);
    port->Arrive({0x06}, 1000);  // 1 ms after the command
    RunWait();
    EXPECT_EQ(dlg->m_Zyklus, kIdleCycle);
    EXPECT_EQ(clock.NowUs() - start, kTickUs);
    // The tick that found the reply used one of the ten, leaving 9.
    EXPECT_EQ(dlg->m_WaitTicks, 9);
    EXPECT_EQ(g_ComRxCount, 1u);
    EXPECT_TRUE(host.MessageBoxes().empty());
}

TEST_F(ReplyWaitTest, TenTicksWithoutReplyTimeOutAfterTheTenth)
{
    const uint64_t start = clock.NowUs();
    dlg->StartReplyWait(kIdleCycle, 10, 2002, 6, 0);
    // Runs through nine ticks (45 ms); the reply timer must still be running.
    RunUntil([&] { return clock.NowUs() - start >= 9 * kTickUs; }, 1000);
    EXPECT_TRUE(host.IsTimerRunning(TIMER_REPLY)) << "still waiting after nine ticks";
    RunWait();
    EXPECT_EQ(clock.NowUs() - start, 10 * kTickUs);
    EXPECT_EQ(Status(), Text(2011));
    ASSERT_EQ(MessageTexts(), std::vector<std::string>{Text(2002)});
    EXPECT_EQ(dlg->m_Zyklus, 0) << "a timed-out wait does not continue the road";
    // A time-out also stops the upload timer, so the road does not go on.
    EXPECT_FALSE(host.IsTimerRunning(TIMER_UPLOAD));
}

TEST_F(ReplyWaitTest, AReplyInTheLastTickStillCountsAsTimeOut)
{
    // The wait judges the ticks left: a reply that arrives with the tenth
    // tick finds none left.
    dlg->StartReplyWait(kIdleCycle, 10, 2002, 6, 0);
    // The byte comes 100 µs after the ninth tick, so the tenth tick finds it with no ticks left.
    port->Arrive({0x06}, 9 * kTickUs + 100);
    RunWait();
    EXPECT_EQ(Status(), Text(2011));
    EXPECT_EQ(dlg->m_Zyklus, 0);
}

TEST_F(ReplyWaitTest, ProgressModesShowTheRemainingTicks)
{
    dlg->StartReplyWait(kIdleCycle, 10, 2002, 6, -1);
    // Mode -1 sets the bar range to 50 times the cycle, 50 × 30 = 1500, and fills it at once. A
    // reply then sets both m_WaitProgress and the bar to 0.
    EXPECT_EQ(host.ProgressHigh(), 50 * kIdleCycle);
    EXPECT_EQ(host.GetProgressPos(), 50 * kIdleCycle) << "negative mode fills the bar at once";
    port->Arrive({0x06}, 3 * kTickUs);
    RunWait();
    EXPECT_EQ(dlg->m_WaitProgress, 0);
    EXPECT_EQ(host.GetProgressPos(), 0);

    host.SetProgressPos(7);
    dlg->StartReplyWait(kIdleCycle, 10, 2002, 6, 0);
    EXPECT_EQ(host.GetProgressPos(), 7) << "mode 0 leaves the bar alone";
}

class DemoReplyWaitTest : public ReplyWaitTest {
protected:
    // Demo mode answers the wait itself, so no byte arrives from the port.
    void SetUp() override
    {
        ReplyWaitTest::SetUp();
        dlg->m_DemoMode = 1;
    }
};

TEST_F(DemoReplyWaitTest, CompletesWithOneTickLeftWithTheExpectedByte)
{
    const uint64_t start = clock.NowUs();
    // With no prepared reply, demo mode delivers the expected byte 0xAA on the ninth tick, leaving
    // one tick and 45 ms elapsed.
    dlg->StartReplyWait(kIdleCycle, 10, 2002, 0xAA, 0);
    RunWait();
    EXPECT_EQ(dlg->m_Zyklus, kIdleCycle);
    EXPECT_EQ(dlg->m_WaitTicks, 1);
    EXPECT_EQ(clock.NowUs() - start, 9 * kTickUs);
    ASSERT_EQ(g_ComRxCount, 1u);
    EXPECT_EQ(g_ComRxBuffer[0], 0xAA);
}

TEST_F(DemoReplyWaitTest, APreparedReplyIsDeliveredOnce)
{
    const uint8_t reply[] = {0x06, 0x78, 0x56, 0x34, 0x12};
    // The prepared reply replaces the single expected byte; its length is reset to 0 after
    // delivery, so a later wait does not receive it again.
    std::copy(std::begin(reply), std::end(reply), dlg->m_DemoReply);
    dlg->m_DemoReplyLength = sizeof reply;
    dlg->StartReplyWait(kIdleCycle, 5, 2002, 6, 0);
    RunWait();
    ASSERT_EQ(g_ComRxCount, sizeof reply);
    EXPECT_TRUE(std::equal(std::begin(reply), std::end(reply), g_ComRxBuffer));
    EXPECT_EQ(dlg->m_DemoReplyLength, 0u);
}

TEST_F(DemoReplyWaitTest, ExpectedMinusOneNeverCompletes)
{
    // With -1 expected, demo mode delivers nothing. The ticks run out with one beep, but without
    // the time-out status or message seen on a real line.
    dlg->StartReplyWait(kIdleCycle, 10, 2002, -1, 0);
    RunFor(200);
    EXPECT_FALSE(host.IsTimerRunning(TIMER_REPLY)) << "the timer stops once the ticks are spent";
    EXPECT_EQ(dlg->m_Zyklus, 0);
    EXPECT_EQ(dlg->m_WaitTicks, 0);
    EXPECT_EQ(host.Beeps(), 1);
    EXPECT_TRUE(host.MessageBoxes().empty()) << "the road rests without a time-out message";
    EXPECT_NE(Status(), Text(2011));
}

// ---- status clear -------------------------------------------------------

class StatusClearTest : public test::RoadFixture {};

TEST_F(StatusClearTest, ClearsOnceWithBeepUnlessQuiet)
{
    for (uint8_t quiet : {uint8_t(0), uint8_t(1)}) {
        SCOPED_TRACE(int(quiet));
        // Host counters and the trace carry over from the first pass, so each pass compares
        // against values taken before it.
        const int beepsBefore = host.Beeps();
        const size_t traceBefore = TraceText().size();
        dlg->m_Quiet = quiet;
        host.SetItemText(IDC_STATUS, "programm finished");
        dlg->m_StatusClearCtrl = IDC_STATUS;
        host.SetTimer(TIMER_STATUSCLEAR, 2000);
        RunFor(1999);
        EXPECT_EQ(Status(), "programm finished");
        // The 2000 ms timer has not fired at 1999 ms but has within 10 ms more. It leaves a single
        // space, resets m_StatusClearCtrl and stops itself.
        RunFor(10);
        EXPECT_EQ(Status(), " ");
        EXPECT_EQ(dlg->m_StatusClearCtrl, 0);
        EXPECT_FALSE(host.IsTimerRunning(TIMER_STATUSCLEAR));
        const std::string trace = TraceText().substr(traceBefore);
        EXPECT_EQ(host.Beeps() - beepsBefore, quiet ? 0 : 1);
        // A beep and the "#BING#" trace come only when m_Quiet is 0; the cleared status is traced
        // either way.
        EXPECT_EQ(trace.find("#BING#") != std::string::npos, !quiet);
        EXPECT_NE(trace.find("*** Neuer Statustext:> <"), std::string::npos);
    }
}

// ---- road endings -------------------------------------------------------

class RoadEndingTest : public test::RoadFixture {
protected:
    std::shared_ptr<ScriptedPort> port = std::make_shared<ScriptedPort>(clock);

    void SetUp() override
    {
        SelectDeviceType("OL7270", DEV_OL7270);
        ConnectLine(port);
        // Entry 3 opens at 57600 and the saved entry 2 stands for 38400, so a restore is visible
        // in both the combo and the port rate.
        SelectBaudEntry(3);
        dlg->m_SavedBaudIndex = 2;
        ASSERT_EQ(dlg->OpenComPort(NOPARITY), 1);
        ASSERT_EQ(port->BaudRate(), 57600u);
    }
};

TEST_F(RoadEndingTest, FinishedShowsTheTextAndRestoresTheSavedBaud)
{
    dlg->m_Zyklus = 50;  // the logger road's last cycle reports the end
    // The upload timer fires once at 3000 ms and runs cycle 50, which ends the road. It shows
    // 2026, starts the status-clear timer, selects the saved entry and reopens the port at 38400.
    host.SetTimer(TIMER_UPLOAD, 3000);
    RunFor(3000);
    EXPECT_FALSE(host.IsTimerRunning(TIMER_UPLOAD));
    EXPECT_EQ(Status(), Text(2026));
    EXPECT_EQ(dlg->m_StatusClearCtrl, IDC_STATUS);
    EXPECT_TRUE(host.IsTimerRunning(TIMER_STATUSCLEAR));
    EXPECT_EQ(host.ComboGetCurSel(IDC_BAUDRATE), 2);
    EXPECT_EQ(port->BaudRate(), 38400u) << "port reopened at the saved entry";
    EXPECT_TRUE(host.MessageBoxes().empty());
    RunFor(2000);
    // The status-clear timer from the ending empties the status 2000 ms later.
    EXPECT_EQ(Status(), " ");
}

TEST_F(RoadEndingTest, FailedShowsTheRoadTextWithItsErrorCode)
{
    // The logger road refuses a wrong CPU identifier with 3005.
    dlg->m_RoadError = 17;
    g_ComRxCount = 1;
    g_ComRxBuffer[0] = 0x42;
    dlg->m_Zyklus = 1;
    // One byte 0x42 at cycle 1 fails the step. The result is kRoadFailed, the cycle becomes -1,
    // the message appends m_RoadError as "Err:17", and the saved baud is restored as in the
    // finished ending.
    const int result = dlg->RunRoadStep();
    EXPECT_EQ(result, kRoadFailed);
    EXPECT_EQ(dlg->m_Zyklus, -1);
    EXPECT_EQ(Status(), "");
    ASSERT_EQ(MessageTexts(), std::vector<std::string>{Text(3005) + "\nErr:17"});
    EXPECT_GE(host.Beeps(), 1);
    EXPECT_EQ(host.ComboGetCurSel(IDC_BAUDRATE), 2);
    EXPECT_EQ(port->BaudRate(), 38400u);
    EXPECT_NE(Status(), Text(2026));
}

TEST_F(RoadEndingTest, RoadsNotInThisBuildSayWhyAndRest)
{
    for (auto [name, code] : {std::pair{"ZO615r", DEV_ZO615R}, std::pair{"OL8460", DEV_OL8460}}) {
        SCOPED_TRACE(name);
        SelectDeviceType(name, code);
        // The write count is taken per type, so the check below shows that no bytes went out for
        // this type.
        const size_t writes = port->Writes().size();
        host.SetTimer(TIMER_UPLOAD, 1);
        RunFor(100);
        EXPECT_FALSE(host.IsTimerRunning(TIMER_UPLOAD));
        EXPECT_NE(Status().find(name), std::string::npos) << Status();
        EXPECT_NE(Status().find("Noch nicht verfügbar"), std::string::npos) << Status();
        EXPECT_NE(TraceText().find("not built yet"), std::string::npos);
        EXPECT_EQ(port->Writes().size(), writes);
        EXPECT_TRUE(host.MessageBoxes().empty());
    }
}

// ---- Upload: line settings, prompt and RTS per device type -----------------

struct UploadCase {
    // One device type with the line settings, prompt and RTS state Upload must produce for it.
    const char* type;
    uint32_t code;
    uint32_t baud;
    uint8_t parity;
    const char* prompt;      // nullptr: the catalogue text of the row
    int promptId;
    bool rtsAtPrompt;        // RTS raised while the prompt is shown
    bool answerOk;           // the synchronous roads are only prompted here
};

// Lets gtest print a case by its type name.
std::ostream& operator<<(std::ostream& os, const UploadCase& c) { return os << c.type; }

class UploadPromptTest : public test::RoadFixtureWithParam<UploadCase> {
protected:
    std::shared_ptr<ScriptedPort> port = std::make_shared<ScriptedPort>(clock);
    // Filled in by the message box policy at the moment the prompt is shown.
    bool rtsAtPrompt = false;
    uint64_t promptAtMs = 0;
};

TEST_P(UploadPromptTest, SetsTheLineAndAsks)
{
    const UploadCase& c = GetParam();
    SelectDeviceType(c.type, c.code);
    ConnectLine(port);
    SelectBaudEntry(1);
    host.SetMessageBoxPolicy([&](const std::string&, const std::string&, unsigned) {
        // RTS counts as raised only if the last recorded change set it; with no change yet it
        // counts as low.
        rtsAtPrompt = !port->RtsHistory().empty() && port->RtsHistory().back();
        promptAtMs = clock.NowMs();
        return c.answerOk ? IDOK : IDCANCEL;
    });
    dlg->OnUpload();
    // Both road timers are stopped so nothing beyond the prompt runs in this test.
    host.KillTimer(TIMER_UPLOAD);
    host.KillTimer(TIMER_HANDHELD);

    ASSERT_EQ(host.MessageBoxes().size(), 1u);
    EXPECT_EQ(host.MessageBoxes()[0].text, c.prompt ? std::string(c.prompt) : Text(c.promptId));
    // Only the button bits are compared, because the type also carries MB_INSTRUMENT_ACTION.
    EXPECT_EQ(host.MessageBoxes()[0].type & kMessageBoxButtonMask, unsigned(MB_OKCANCEL));
    EXPECT_TRUE(host.MessageBoxes()[0].type & MB_INSTRUMENT_ACTION) << "a front end without a user confirms it";
    EXPECT_EQ(port->BaudRate(), c.baud);
    EXPECT_EQ(port->Parity(), c.parity);
    EXPECT_EQ(rtsAtPrompt, c.rtsAtPrompt);
    // The entry selected before Upload (1) is saved for the road ending to restore.
    EXPECT_EQ(dlg->m_SavedBaudIndex, 1);
    if (!c.answerOk) return;
    const bool rtsAfter = port->RtsHistory().back();
    EXPECT_EQ(rtsAfter, !c.rtsAtPrompt) << "restart prompt drops RTS after OK, switch-off raises it";
    // When RTS is raised after OK, at least kRtsSettleMs pass after the prompt before Upload goes
    // on; when it is dropped, less time passes.
    if (!c.rtsAtPrompt) EXPECT_GE(clock.NowMs() - promptAtMs, kRtsSettleMs);
    else EXPECT_LT(clock.NowMs() - promptAtMs, kRtsSettleMs);
}

// The 57600 types use no parity, the 115200 types also none, and ZO615r, RO613z and RE418 run at
// 9600 with even parity. Prompt 2000 comes with RTS raised and 2036 without, and RO613z alone has
// a literal prompt. Tests are named by type.
INSTANTIATE_TEST_SUITE_P(
    DeviceTypes, UploadPromptTest,
    ::testing::Values(
        UploadCase{"OL7270", DEV_OL7270, 57600, NOPARITY, nullptr, 2000, true, true},
        UploadCase{"OL9380_SUB", DEV_OL9380_SUB, 57600, NOPARITY, nullptr, 2000, true, true},
        UploadCase{"OL9380_DIG", DEV_OL9380_DIG, 57600, NOPARITY, nullptr, 2000, true, false},
        UploadCase{"DA6140", DEV_DA6140, 115200, NOPARITY, nullptr, 2000, true, true},
        UploadCase{"OP1730", DEV_OP1730, 115200, NOPARITY, nullptr, 2000, true, true},
        UploadCase{"OP6120", DEV_OP6120, 115200, NOPARITY, nullptr, 2000, true, true},
        UploadCase{"DE7280", DEV_DE7280, 115200, NOPARITY, nullptr, 2036, false, false},
        UploadCase{"DA7280VARA", DEV_DA7280VARA, 115200, NOPARITY, nullptr, 2036, false, false},
        UploadCase{"ZO615r", DEV_ZO615R, 9600, EVENPARITY, nullptr, 2000, true, true},
        UploadCase{"RO613z", DEV_RO613Z, 9600, EVENPARITY, "Ist OP6121 ausgeschaltet?", 2036, false, true},
        UploadCase{"RE418", DEV_RE418, 9600, EVENPARITY, nullptr, 2000, true, true},
        UploadCase{"OL8460", DEV_OL8460, 115200, NOPARITY, nullptr, 2036, false, true}),
    [](const ::testing::TestParamInfo<UploadCase>& info) { return std::string(info.param.type); });

class UploadTest : public test::RoadFixture {
protected:
    std::shared_ptr<ScriptedPort> port = std::make_shared<ScriptedPort>(clock);
};

TEST_F(UploadTest, UnknownDeviceIsRefusedBeforeTheLineIsTouched)
{
    SelectDeviceType("XY1234", DEV_NONE);
    ConnectLine(port);
    dlg->OnUpload();
    // DEV_NONE is refused with a message before any port is opened and before any of the five
    // timers starts.
    EXPECT_EQ(MessageTexts(), std::vector<std::string>{"Halt. Unbekannte Geraetnummer!"});
    EXPECT_EQ(PortOpens(), 0);
    for (int id : {TIMER_CLOCK, TIMER_PROGRAM, TIMER_READBACK, TIMER_HANDHELD, TIMER_UPLOAD})
        EXPECT_FALSE(host.IsTimerRunning(id)) << id;
}

TEST_F(UploadTest, APortThatDoesNotOpenStopsWithTheSavedBaud)
{
    SelectDeviceType("OL7270", DEV_OL7270);
    SelectBaudEntry(2);
    dlg->OnUpload();  // no line connected
    EXPECT_EQ(MessageTexts(), std::vector<std::string>{"Schnittstelle kann nicht geöffnet werden"});
    // Without a connected line the open fails and the combo stays on the selected entry 2.
    EXPECT_EQ(host.ComboGetCurSel(IDC_BAUDRATE), 2);
    EXPECT_FALSE(host.IsTimerRunning(TIMER_UPLOAD));
}

TEST_F(UploadTest, CancelAtThePromptStartsNothing)
{
    SelectDeviceType("DA6140", DEV_DA6140);
    ConnectLine(port);
    host.SetMessageBoxPolicy([](const std::string&, const std::string&, unsigned) { return IDCANCEL; });
    dlg->OnUpload();
    EXPECT_TRUE(port->Writes().empty());
    EXPECT_FALSE(host.IsTimerRunning(TIMER_HANDHELD));
    EXPECT_FALSE(host.IsTimerRunning(TIMER_UPLOAD));
    // Cancel sends nothing and starts no timer, but the port opened for the prompt remains open.
    EXPECT_NE(dlg->m_hComPort, nullptr) << "the port stays open";
}

TEST_F(UploadTest, PromptNotesSimulationAndEmulatorProject)
{
    SelectDeviceType("DE7280", DEV_DE7280);
    ConnectLine(port);
    host.SetCheck(IDC_SIMULATE_FLASH, true);
    host.SetCheck(IDC_PRELOADER_EMULATOR, true);
    host.SetMessageBoxPolicy([](const std::string&, const std::string&, unsigned) { return IDCANCEL; });
    dlg->OnUpload();
    ASSERT_EQ(host.MessageBoxes().size(), 1u);
    // With both check boxes set, the prompt gains a simulation line and a line naming the emulator
    // project, and g_PreloaderEmulator is set to 1.
    EXPECT_EQ(host.MessageBoxes()[0].text, Text(2036) + "\nNUR SIMULATION\nStarte Project BOOT7280_DBGREL");
    EXPECT_EQ(g_PreloaderEmulator.load(), 1);
}

TEST_F(UploadTest, HandheldTypesStartTheHandshakeAndUsbAsksNothing)
{
    SelectDeviceType("OP6120", DEV_OP6120);
    ConnectLine(port);
    dlg->OnUpload();
    EXPECT_TRUE(host.IsTimerRunning(TIMER_HANDHELD));
    // The handheld handshake runs on its own timer and hands over to TIMER_PROGRAM, starting at
    // step 0.
    EXPECT_EQ(dlg->m_NextTimer, TIMER_PROGRAM);
    EXPECT_EQ(dlg->m_Step, 0);
    host.KillTimer(TIMER_HANDHELD);

    // DA6140 over USB: no prompt, the USB road from cycle 19.
    const size_t boxes = host.MessageBoxes().size();
    SelectDeviceType("DA6140", DEV_DA6140);
    // Link 1 selects USB.
    SelectLink(1);
    dlg->OnUpload();
    EXPECT_EQ(host.MessageBoxes().size(), boxes);
    // The USB road starts at cycle 19 from start address 0 on the upload timer, not the handshake
    // timer.
    EXPECT_EQ(dlg->m_Zyklus, 19);
    EXPECT_EQ(dlg->m_StmStartAddress, 0u);
    EXPECT_TRUE(host.IsTimerRunning(TIMER_UPLOAD));
    EXPECT_FALSE(host.IsTimerRunning(TIMER_HANDHELD));
}

TEST_F(UploadTest, UploadSavesTheBaudEntryThatTheRoadEndRestores)
{
    SelectDeviceType("OL7270", DEV_OL7270);
    ConnectLine(port);
    SelectBaudEntry(1);
    dlg->OnUpload();
    // Upload itself selects entry 3 (57600) for OL7270, while entry 1 stays saved.
    EXPECT_EQ(host.ComboGetCurSel(IDC_BAUDRATE), 3);
    EXPECT_EQ(port->BaudRate(), 57600u);
    host.KillTimer(TIMER_UPLOAD);
    dlg->m_Zyklus = 50;
    // OnTimer is called directly at cycle 50 to run the ending, which restores entry 1 and reopens
    // at 19200.
    dlg->OnTimer(TIMER_UPLOAD);
    EXPECT_EQ(Status(), Text(2026));
    EXPECT_EQ(host.ComboGetCurSel(IDC_BAUDRATE), 1);
    EXPECT_EQ(port->BaudRate(), 19200u);
}

// ---- OK button: clock setting over RS232 ------------------------------------

class ClockButtonTest : public test::RoadFixture {
protected:
    std::shared_ptr<ScriptedPort> port = std::make_shared<ScriptedPort>(clock);

    void SetUp() override
    {
        SelectDeviceType("OL7270", DEV_OL7270);
        ConnectLine(port);
        SelectBaudEntry(2);
        host.ComboReset(IDC_OPTIONS);
        // The options list holds only text 2017, selected, so the OK button runs the clock
        // setting.
        host.ComboAddString(IDC_OPTIONS, Text(2017));
        ASSERT_TRUE(host.SelectComboEntry(IDC_OPTIONS, 0));
    }
};

TEST_F(ClockButtonTest, AcknowledgedFrameShowsProgrammedThenClears)
{
    port->responder = [](ScriptedPort& p, const std::vector<uint8_t>& w) {
        // The scripted instrument acknowledges 2 ms after any write longer than four bytes that
        // starts with 0x10.
        if (w.size() > 4 && w[0] == 0x10) p.Arrive({0x06}, 2000);
    };
    ASSERT_TRUE(host.Click(IDC_OK_OPTION));
    EXPECT_EQ(Status(), Text(2016));
    EXPECT_EQ(host.ComboGetCurSel(IDC_BAUDRATE), 2) << "the clock setting keeps the baud entry";
    EXPECT_EQ(port->BaudRate(), 38400u);
    EXPECT_EQ(PortOpens(), 2) << "opened for the frame, reopened after it";
    RunFor(1000);
    // The shown status is cleared within 1000 ms of virtual time.
    EXPECT_EQ(Status(), " ");
}

TEST_F(ClockButtonTest, SilentInstrumentShowsNotProgrammed)
{
    ASSERT_TRUE(host.Click(IDC_OK_OPTION));
    // With no answer from the instrument the status shows 2015, and the clear timer still starts.
    EXPECT_EQ(Status(), Text(2015));
    EXPECT_TRUE(host.IsTimerRunning(TIMER_STATUSCLEAR));
}

TEST_F(ClockButtonTest, UsbIsNotBuiltYetAndSaysNotProgrammed)
{
    SelectLink(1);
    ASSERT_TRUE(host.Click(IDC_OK_OPTION));
    EXPECT_EQ(Status(), Text(2015));
    // Over USB no port is opened at all.
    EXPECT_EQ(PortOpens(), 0);
    EXPECT_NE(TraceText().find("not built yet"), std::string::npos);
}

TEST_F(ClockButtonTest, OptionsAreKnownByTextWhateverTheirPlace)
{
    // In English the sorted list puts "Simul Target" first.
    host.ComboReset(IDC_OPTIONS);
    host.ComboAddString(IDC_OPTIONS, LookupText(2017, 1));
    // ComboAddString returns the sorted index, so this entry lands at 0 although it was added
    // second.
    const int simul = host.ComboAddString(IDC_OPTIONS, LookupText(2037, 1));
    ASSERT_EQ(simul, 0);
    SelectDeviceType("DE7280", DEV_DE7280);
    ASSERT_TRUE(host.SelectComboEntry(IDC_OPTIONS, simul));
    ASSERT_TRUE(host.Click(IDC_OK_OPTION));
    // The option is recognised by its text, not its position: entry 0 runs Simul Target and sets
    // m_OptionSimulTarget.
    EXPECT_EQ(dlg->m_OptionSimulTarget, 1);
    EXPECT_EQ(PortOpens(), 0) << "Simul Target for an ARM type sends nothing";
    EXPECT_NE(Status(), Text(2015));
}

}  // namespace
}  // namespace velox
