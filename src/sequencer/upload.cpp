// The Upload button, the timer dispatch, the common reply wait and the common
// ending of a TIMER_UPLOAD road.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "dialog/controls.h"
#include "app/text_ids.h"
#include "dialog/upload_dlg.h"
#include "platform/clock.h"
#include "platform/trace.h"
#include "sequencer/handheld_road.h"
#include "sequencer/logger_road.h"
#include "sequencer/upload_table.h"
#include "serial/com_buffers.h"
#include "serial/com_link.h"

namespace velox {

namespace {



// Period of TIMER_REPLY. Each tick of a reply wait uses up one of m_WaitTicks, so a wait armed
// with 200 ticks lasts about 1000 ms.
constexpr uint32_t kReplyTickMs = 5;
// The first road step runs from the TIMER_UPLOAD dispatch 1 ms later, not inside OnUpload itself.
constexpr uint32_t kUploadStartMs = 1;
constexpr uint32_t kStatusClearAfterUploadMs = 2000;
// Loaded into m_StmStartAddress only for ZO615R, RO613Z and RE418 on USB; DA6140 on USB gets 0
// instead.
constexpr uint32_t kStmUsbStartAddress = 0x08000000;
// USB roads start at this cycle instead of the 0 that OnUpload sets.
constexpr int kUsbStartZyklus = 19;

constexpr char kUnknownDeviceText[] = "Halt. Unbekannte Geraetnummer!";
constexpr char kSimulationNote[] = "\nNUR SIMULATION";
constexpr char kBoot7280Project[] = "\nStarte Project BOOT7280_DBGREL";
constexpr char kBoot9380Project[] = "\nStarte Project BOOT9380_SUB";

// rfind anchored at position 0 can only match at the start; an empty prefix always matches.
bool StartsWith(const std::string& text, const char* prefix) { return text.rfind(prefix, 0) == 0; }

// A new run has the line and the shared buffers to itself: whatever an
// earlier run still drives (a handheld machine that retries, a reply wait)
// stops before it starts.
void StopEarlierRun(CUploadDlg& d)
{
    // TIMER_STATUSCLEAR is not in this list, so a status clear still pending from the previous run
    // fires as usual.
    for (int id : {TIMER_CLOCK, TIMER_PROGRAM, TIMER_READBACK, TIMER_HANDHELD, TIMER_UPLOAD, TIMER_REPLY})
        d.m_Host.KillTimer(id);
    d.m_Step = 0;
    d.m_NextTimer = 0;
}

// Roads that this build does not carry yet: the user reads why nothing
// happens, the trace names the operation, and nothing is sent.
void ReportRoadNotBuilt(CUploadDlg& d, const char* operation)
{
    Trace("#Error %s: not built yet, nothing sent to the %s\n", operation, d.m_DeviceTypeName.c_str());
    // Stopping TIMER_UPLOAD keeps the dispatch from calling the same empty step again on every
    // tick. Language 1 gets English text; any other value gets German.
    d.m_Host.KillTimer(TIMER_UPLOAD);
    const std::string text = d.m_Language == 1
                                 ? "Not available yet: upload for " + d.m_DeviceTypeName + " (" + operation + ")"
                                 : "Noch nicht verfügbar: Programmierung für " + d.m_DeviceTypeName + " (" +
                                       operation + ")";
    d.ShowStatusTraced(IDC_STATUS, text);
}

// Returns 0 after TIMER_UPLOAD has been stopped, so no further step is scheduled.
int StmRoadStep(CUploadDlg& d)
{
    ReportRoadNotBuilt(d, "STM32 upload");
    return 0;
}

int Ol8460RoadStep(CUploadDlg& d)
{
    ReportRoadNotBuilt(d, "OL8460 upload");
    return 0;
}

void ProgArmLh79525(CUploadDlg& d, uint16_t link)
{
    ReportRoadNotBuilt(d, link == 0 ? "ProgArmLh79525 (RS232)" : "ProgArmLh79525 (USB)");
}

void RunEmulatorSequence(CUploadDlg& d) { ReportRoadNotBuilt(d, "RunEmulatorSequence"); }

// For these device codes a failing road leaves the id of its message text in m_Zyklus, and
// FailRoad looks that id up.
bool ReportsTextInZyklus(uint32_t deviceCode)
{
    return deviceCode == DEV_ZO615R || deviceCode == DEV_RO613Z || deviceCode == DEV_RE418;
}

void FinishRoad(CUploadDlg& d)
{
    d.m_Host.KillTimer(TIMER_UPLOAD);
    d.ShowStatusTraced(IDC_STATUS, d.LookupText(TXT_PROGRAM_FINISHED));
    d.m_StatusClearCtrl = IDC_STATUS;
    d.m_Host.SetTimer(TIMER_STATUSCLEAR, kStatusClearAfterUploadMs);
    d.m_Host.SetProgressPos(0);
    // Every device except DEV_OL8460 gets the baud entry saved by OnUpload back, and its port is
    // reopened without parity, which undoes the per-device baud and parity.
    if (d.m_DeviceCode != DEV_OL8460) {
        d.SelectSavedBaud();
        d.OpenComPort(NOPARITY);
    }
}

// For the other device codes the text comes from m_ErrorTextId; a nonzero m_RoadError such as 5
// appends "\nErr:5".
void FailRoad(CUploadDlg& d)
{
    d.m_Host.Beep();
    d.m_Host.KillTimer(TIMER_UPLOAD);
    d.ShowStatusTraced(IDC_STATUS, "");
    std::string text;
    if (ReportsTextInZyklus(d.m_DeviceCode)) {
        text = d.LookupText(d.m_Zyklus);
    } else {
        text = d.LookupText(d.m_ErrorTextId);
        if (d.m_RoadError != 0) {
            char code[32];
            std::snprintf(code, sizeof code, "\nErr:%d", d.m_RoadError);
            text += code;
        }
    }
    Trace("#Error road of device code %u failed: %s\n", d.m_DeviceCode, text.c_str());
    d.m_Host.MessageBox(text, std::string(kMessageCaption), MB_OK | MB_ICONSTOP);
    // Set only after the text has been read, because for some devices the text id was held in
    // m_Zyklus.
    d.m_Zyklus = kRoadFailed;
    d.m_Host.SetProgressPos(0);
    d.SelectSavedBaud();
    d.OpenComPort(NOPARITY);
}

// Runs once: it beeps unless m_Quiet is set, blanks the control with a space, and then stops its
// own timer.
void StatusClearTick(CUploadDlg& d)
{
    if (!d.m_Quiet) {
        TraceWrite("#BING#");
        d.m_Host.Beep();
    }
    if (d.m_StatusClearCtrl != 0) d.ShowStatusTraced(d.m_StatusClearCtrl, " ");
    d.m_StatusClearCtrl = 0;
    d.m_Host.KillTimer(TIMER_STATUSCLEAR);
}

void SimulateDemoReply(CUploadDlg& d)
{
    if (d.m_DemoReplyLength != 0) {
        // A canned reply is cut to the smallest of its length, the demo buffer and the receive
        // capacity. It is used once, since its length is zeroed afterwards.
        const size_t n = std::min<size_t>({d.m_DemoReplyLength, sizeof d.m_DemoReply, kComRxCapacity});
        std::memcpy(g_ComRxBuffer, d.m_DemoReply, n);
        g_ComRxCount = uint32_t(n);
        d.m_DemoReplyLength = 0;
        return;
    }
    g_ComRxCount = 1;
    // Without a canned reply, the answer is the low byte of m_ExpectedReply; 0x1234 gives 0x34.
    g_ComRxBuffer[0] = uint8_t(d.m_ExpectedReply & 0xFF);
}

void ReplyTick(CUploadDlg& d)
{
    IDialogHost& host = d.m_Host;
    if (d.m_WaitProgress != 0) host.SetProgressPos(d.m_WaitTicks);
    // A wait that reaches this point with no ticks left only beeps and stops. It does not advance
    // the cycle and shows no message.
    if (d.m_WaitTicks <= 0) {  // spent (a wait armed with no ticks is spent at once)
        host.Beep();
        host.KillTimer(TIMER_REPLY);
        return;
    }
    --d.m_WaitTicks;
    d.ComReceive();

    if (d.m_DemoMode) {
        // Demo mode: the instrument answers when exactly one tick is left.
        if (d.m_WaitTicks != 1 || d.m_ExpectedReply == -1) return;
        SimulateDemoReply(d);
        host.KillTimer(TIMER_REPLY);
        d.m_Zyklus = d.m_NextZyklus;
        d.RunRoadStep();
        return;
    }

    // Any received byte ends the wait; its value is checked by the next road step, not here.
    if (g_ComRxCount == 0 && d.m_WaitTicks > 0) return;
    if (d.m_WaitProgress != 0) {
        host.SetProgressPos(0);
        d.m_WaitProgress = 0;
    }
    host.KillTimer(TIMER_REPLY);
    // Only a wait that still has ticks advances. When the count has reached 0, the wait ends as a
    // timeout whatever g_ComRxCount holds.
    if (d.m_WaitTicks > 0) {
        d.m_Zyklus = d.m_NextZyklus;
        d.RunRoadStep();
        return;
    }
    Trace("#Error reply wait for cycle %d timed out\n", d.m_NextZyklus);
    host.KillTimer(TIMER_UPLOAD);
    host.SetProgressPos(0);
    d.ShowStatusTraced(IDC_STATUS, d.LookupText(TXT_TIMEOUT));
    host.MessageBox(d.LookupText(d.m_ErrorTextId), std::string(kMessageCaption), MB_OK | MB_ICONSTOP);
}

int CurrentBaudEntry(CUploadDlg& d)
{
    const int selected = d.m_Host.ComboGetCurSel(IDC_BAUDRATE);
    // When the combo has no selection (-1), the last index this code stored is used instead.
    return selected >= 0 ? selected : d.m_BaudIndex;
}

void SelectBaudEntry(CUploadDlg& d, int entry)
{
    d.m_BaudIndex = entry;
    d.m_Host.ComboSetCurSel(IDC_BAUDRATE, entry);
}

std::string UploadPrompt(const CUploadDlg& d, const UploadLinkRow& row)
{
    // A fixed text in the row takes precedence over the catalogue text id.
    std::string prompt = row.promptText ? row.promptText : d.LookupText(row.promptTextId);
    if (d.m_SimulateFlash) prompt += kSimulationNote;
    return prompt;
}

void AppendEmulatorProject(const CUploadDlg& d, std::string& prompt)
{
    if (!d.m_PreloaderEmulator) return;
    if (d.m_DeviceCode == DEV_DE7280 || d.m_DeviceCode == DEV_DA7280VARA) prompt += kBoot7280Project;
    if (d.m_DeviceCode == DEV_OL9380_DIG) prompt += kBoot9380Project;
}

// The text of the type combo is checked before the device code. So a type text starting with
// "DA6140", "OP1730", "OP6120" or "OL9380_DIG" picks its road whatever m_DeviceCode holds.
void StartRoad(CUploadDlg& d, const std::string& typeText)
{
    IDialogHost& host = d.m_Host;
    if (StartsWith(typeText, "DA6140")) {
        Trace("Starte Download DA6140 => ");
        // On serial, DA6140 runs through the handheld timer with TIMER_PROGRAM queued next; on USB
        // it starts at kUsbStartZyklus with start address 0.
        if (d.m_Link == 0) {
            d.m_NextTimer = TIMER_PROGRAM;
            host.SetTimer(TIMER_HANDHELD, kHandheldTickMs);
        } else {
            d.m_Zyklus = kUsbStartZyklus;
            d.m_StmStartAddress = 0;
            Trace("nIDEvent=TIMER_UPLOAD; m_Zyklus=%d\n", d.m_Zyklus);
            host.SetTimer(TIMER_UPLOAD, kUploadStartMs);
        }
        return;
    }
    if (StartsWith(typeText, "OP1730") || StartsWith(typeText, "OP6120")) {
        d.m_NextTimer = TIMER_PROGRAM;
        host.SetTimer(TIMER_HANDHELD, kHandheldTickMs);
        return;
    }
    if (StartsWith(typeText, "OL9380_DIG")) {
        RunEmulatorSequence(d);
        return;
    }
    switch (d.m_DeviceCode) {
    case DEV_DE7280:
    case DEV_DA7280VARA:
        ProgArmLh79525(d, uint16_t(d.m_Link));
        // On serial, RTS is dropped again after the step.
        if (d.m_Link == 0 && d.m_hComPort) d.EscapeCommFunction(CLRRTS);
        return;
    case DEV_ZO615R:
    case DEV_RO613Z:
    case DEV_RE418:
        if (d.m_Link == 1) {
            d.m_Zyklus = kUsbStartZyklus;
            d.m_StmStartAddress = kStmUsbStartAddress;
        }
        host.SetTimer(TIMER_UPLOAD, kUploadStartMs);
        return;
    default:
        host.SetTimer(TIMER_UPLOAD, kUploadStartMs);
        return;
    }
}

}  // namespace

const UploadLinkRow* FindUploadLink(uint32_t deviceCode)
{
    // The scan is linear and returns the first match, so a duplicate device code would hide every
    // later row.
    for (const UploadLinkRow& row : kUploadLinks)
        if (row.deviceCode == deviceCode) return &row;
    return nullptr;
}

void CUploadDlg::OnUpload()
{
    // The entry in use before this upload changes it; every ending selects it again.
    m_SavedBaudIndex = CurrentBaudEntry(*this);

    // The row matters only on serial; a USB upload skips the baud, the port and the prompt.
    const UploadLinkRow* row = FindUploadLink(m_DeviceCode);
    if (m_Link == 0) {
        if (!row) {
            Trace("#Error OnUpload: no road for device code %u\n", m_DeviceCode);
            m_Host.MessageBox(kUnknownDeviceText, std::string(kMessageCaption), MB_OK | MB_ICONSTOP);
            return;
        }
        SelectDefaultBaud(m_DeviceCode);
        // SelectDefaultBaud runs first, and a row entry other than kDefaultBaudEntry then
        // overrides it.
        if (row->baudEntry != kDefaultBaudEntry) SelectBaudEntry(*this, row->baudEntry);
        // If the port fails to open, the saved baud entry comes back and no timer starts.
        if (!OpenComPort(row->parity)) {
            SelectSavedBaud();
            return;
        }
    }

    UpdateData(true);

    const bool onSerial = m_Link == 0 && row != nullptr;
    std::string prompt;
    if (onSerial) {
        prompt = UploadPrompt(*this, *row);
        // Rows with rtsAfterPrompt false raise RTS before the prompt is shown and drop it again
        // after OK. The other rows raise it after OK and hold it for kRtsSettleMs before the road
        // starts.
        if (!row->rtsAfterPrompt && m_hComPort) EscapeCommFunction(SETRTS);
    }
    g_PreloaderEmulator = m_PreloaderEmulator;
    AppendEmulatorProject(*this, prompt);

    if (onSerial) {
        // On Cancel nothing more runs, and the port opened above stays open.
        if (m_Host.MessageBox(prompt, std::string(kMessageCaption), MB_OKCANCEL | MB_INSTRUMENT_ACTION) != IDOK)
            return;
        Trace("RTS aktivierung um %5.3f ms\n", double(m_Host.GetClock().NowMs()) * 0.001);
        if (m_hComPort) {
            if (row->rtsAfterPrompt) {
                EscapeCommFunction(SETRTS);
                m_Host.GetClock().SleepMs(kRtsSettleMs);
            } else {
                EscapeCommFunction(CLRRTS);
            }
        }
    }

    // Timers of an earlier run are stopped only after the user has confirmed, right before the
    // cycle and progress are reset.
    StopEarlierRun(*this);
    m_Zyklus = 0;
    // A default range of 50; StartReplyWait replaces it when it is asked to show progress.
    m_Host.SetProgressRange(0, 50);
    g_CancelRequested = 0;  // a new run: an old Cancel must not end it
    const int typeIndex = m_Host.ComboGetCurSel(IDC_DEVICETYPE);
    const std::string typeText = m_Host.ComboGetText(IDC_DEVICETYPE, typeIndex);
    StartRoad(*this, typeText);
}

void CUploadDlg::OnTimer(int timerId)
{
    switch (timerId) {
    case TIMER_STATUSCLEAR: StatusClearTick(*this); break;
    case TIMER_REPLY: ReplyTick(*this); break;
    case TIMER_HANDHELD:
    case TIMER_PROGRAM:
    case TIMER_READBACK:
    // These four timers all drive the handheld road, which receives the id to tell them apart.
    // Unknown ids are ignored.
    case TIMER_CLOCK: m_HandheldRoad->Tick(timerId); break;
    case TIMER_UPLOAD: RunRoadStep(); break;
    default: break;
    }
}

// Must be called from a road step. It pauses TIMER_UPLOAD, and ReplyTick later calls RunRoadStep
// at nextZyklus. A nonzero progressMode sets the bar range to 50 times nextZyklus, so 4 gives
// 0..200. A negative mode starts the bar full, and ReplyTick then shows the remaining ticks.
void CUploadDlg::StartReplyWait(int nextZyklus, int ticks, int errorTextId, int expectedReply, int progressMode)
{
    if (progressMode != 0) {
        m_WaitProgress = int16_t(50 * nextZyklus);
        m_Host.SetProgressRange(0, m_WaitProgress);
        if (progressMode < 0) m_Host.SetProgressPos(m_WaitProgress);
    }
    m_Host.KillTimer(TIMER_UPLOAD);
    m_ErrorTextId = errorTextId;
    m_NextZyklus = nextZyklus;
    m_ExpectedReply = expectedReply;
    m_WaitTicks = ticks;
    m_Host.SetTimer(TIMER_REPLY, kReplyTickMs);
}

// Called by TIMER_UPLOAD and by ReplyTick. The device code picks the road. kRoadFinished and
// kRoadFailed end the run; any other result leaves the timers as the step set them.
int CUploadDlg::RunRoadStep()
{
    int result = 0;
    switch (m_DeviceCode) {
    case DEV_ZO615R:
    case DEV_RO613Z:
    case DEV_DA6140:
    case DEV_RE418: result = StmRoadStep(*this); break;
    case DEV_OL8460: result = Ol8460RoadStep(*this); break;
    default: result = m_LoggerRoad->Step(); break;
    }
    if (result == kRoadFinished)
        FinishRoad(*this);
    else if (result == kRoadFailed)
        FailRoad(*this);
    return result;
}

// Also stores the entry in m_BaudIndex, so CurrentBaudEntry falls back to it.
void CUploadDlg::SelectSavedBaud() { SelectBaudEntry(*this, m_SavedBaudIndex); }

}  // namespace velox
