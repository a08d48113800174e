// The OK button of the options list: the clock setting, and in debug mode
// the flash read-back of a handheld.
#include <string>

#include "dialog/controls.h"
#include "app/text_ids.h"
#include "dialog/upload_dlg.h"
#include "platform/trace.h"
#include "sequencer/handheld_road.h"
#include "serial/com_buffers.h"

namespace velox {

namespace {


constexpr uint32_t kStatusClearAfterClockMs = 1000;
constexpr char kReadbackPrompt[] = "Bitte DA6140 neu einschalten und OK drücken !";
constexpr char kReadbackPromptCaption[] = "Message";
constexpr char kReadbackBootFile[] = "boot6140.dat";
constexpr char kReadbackPreloadFile[] = "preload.dat";

enum class Option { None, Clock, SimulTarget };

// The list is sorted, so an entry's place depends on the language ("Simul
// Target" sorts before "transmitt Time+Date" in English): the entry is
// known by its text, and only a text of neither option falls back to its place.
Option SelectedOption(CUploadDlg& d)
{
    const int index = d.m_Host.ComboGetCurSel(IDC_OPTIONS);
    if (index < 0) return Option::None;
    const std::string text = d.m_Host.ComboGetText(IDC_OPTIONS, index);
    for (int language : {0, 1}) {
        if (text == LookupText(TXT_OPTION_CLOCK, language)) return Option::Clock;
        if (text == LookupText(TXT_OPTION_SIMUL_TARGET, language)) return Option::SimulTarget;
    }
    return index == 0 ? Option::Clock : Option::SimulTarget;
}

bool RoadTimerRunning(CUploadDlg& d)
{
    for (int id = TIMER_CLOCK; id <= TIMER_REPLY; ++id)
        if (d.m_Host.IsTimerRunning(id)) return true;
    return false;
}

void SetClockFromOptions(CUploadDlg& d)
{
    int textId = TXT_CLOCK_NOT_SET;
    if (d.m_Link == 0) {
        // The clock setting does not change the baud entry; the entry it
        // selects again afterwards is the one in use now, unless a road
        // still runs on the entry it chose.
        if (!RoadTimerRunning(d)) {
            const int selected = d.m_Host.ComboGetCurSel(IDC_BAUDRATE);
            d.m_SavedBaudIndex = selected >= 0 ? selected : d.m_BaudIndex;
        }
        if (d.OpenComPort(NOPARITY) && d.SendDateTimeFrame() >= 0) textId = TXT_CLOCK_SET;
    } else {
        Trace("FUNCTION: OnButtonOK: clock setting over USB is not built yet\n");
    }
    d.ShowStatusTraced(IDC_STATUS, d.LookupText(textId));
    d.m_StatusClearCtrl = IDC_STATUS;
    d.m_Host.SetTimer(TIMER_STATUSCLEAR, kStatusClearAfterClockMs);
    if (d.m_Link == 0) {
        d.SelectSavedBaud();
        d.UpdateData(false);
        d.OpenComPort(NOPARITY);
    }
}

void ReportHelperFileMissing(CUploadDlg& d, const char* fileName)
{
    Trace("#Error StartReadback: %s not loaded\n", fileName);
    d.ShowStatusTraced(IDC_STATUS, std::string(d.LookupText(TXT_FILE_OPEN_ERROR)) + fileName);
}

}  // namespace

void CUploadDlg::OnButtonOK()
{
    switch (SelectedOption(*this)) {
    case Option::None: break;
    case Option::Clock: SetClockFromOptions(*this); break;
    case Option::SimulTarget:
        if (m_DeviceCode == DEV_DE7280 || m_DeviceCode == DEV_DA7280VARA) {
            m_OptionSimulTarget = 1;
            Trace("INFO: OnButtonOK: Simul Target chosen for %s\n", m_DeviceTypeName.c_str());
            break;
        }
        StartReadback();
        break;
    }
}

void CUploadDlg::StartReadback()
{
    if (!LoadHandheldBoot()) {
        ReportHelperFileMissing(*this, kReadbackBootFile);
        return;
    }
    if (!LoadProgramDirFile(kReadbackPreloadFile)) {
        ReportHelperFileMissing(*this, kReadbackPreloadFile);
        return;
    }
    if (!OpenComPort(NOPARITY)) return;  // the port's own message has been shown
    m_Host.MessageBox(kReadbackPrompt, kReadbackPromptCaption, MB_OK | MB_INSTRUMENT_ACTION);
    for (int id : {TIMER_PROGRAM, TIMER_HANDHELD, TIMER_READBACK, TIMER_CLOCK}) m_Host.KillTimer(id);
    m_Step = 0;
    m_NextTimer = TIMER_READBACK;
    g_CancelRequested = 0;  // a new run: an old Cancel must not end it
    m_Host.SetTimer(TIMER_HANDHELD, kHandheldTickMs);
}

}  // namespace velox
