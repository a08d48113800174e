/*
 * Builds and runs the dialog object. The constructor wires in the host, start-up environment, port
 * opener and clock; OnInitDialog brings the controls to their start state; OnCommand and
 * OnComboSelchange route host events to the handlers. UpdateData copies fields to controls or back
 * again, and most handlers call it after changing either side. Each of the three data slots points
 * either at a heap buffer of its own or at the shared m_NoData marker, and FreeSlot moves it back
 * to the marker. OnCancel either leaves a running transfer to end itself through
 * g_CancelRequested, or releases buffers and port and ends the dialog.
 */
#include "dialog/upload_dlg.h"

#include <cstring>
#include <string>

#include "dialog/controls.h"
#include "dialog/device_types.h"
#include "platform/clock.h"
#include "platform/paths.h"
#include "platform/serial_devices.h"
#include "platform/trace.h"
#include "sequencer/handheld_road.h"
#include "sequencer/logger_road.h"
#include "serial/com_buffers.h"

// Set to 1 by OnCancel and cleared by ResetRunState, so a Cancel from one run does not carry into
// the next.
std::atomic<uint8_t> g_CancelRequested{0};
// Copy of m_DeviceCode, written by ResolveDeviceType on every lookup.
std::atomic<uint32_t> g_DeviceCode{velox::DEV_NONE};
std::atomic<int> g_PreloaderEmulator{0};

namespace velox {

StartupEnvironment StartupEnvironment::FromPlatform()
{
    return {ExecutableFolder(), CurrentDirectory(), LoginUserName()};
}

CUploadDlg::CUploadDlg(IDialogHost& host)
    : m_Host(host),
      m_Environment(StartupEnvironment::FromPlatform()),
      m_PortOpener(OpenSerialDevice),
      m_LocalTime([] {
          // localtime_r fills the caller's struct rather than a shared static one; being a
          // std::function, this default can be swapped for any other callable returning a std::tm.
          std::time_t now = std::time(nullptr);
          std::tm local{};
          localtime_r(&now, &local);
          return local;
      }),
      m_pFirmwareData(m_NoData),
      m_pPreloadData(m_NoData),
      m_pBootData(m_NoData),
      m_HandheldRoad(std::make_unique<CHandheldRoad>(*this)),
      m_LoggerRoad(std::make_unique<CLoggerRoad>(*this))
{
    // Writes the marker text and its terminator into the buffer that all three slots point at, so
    // a slot without a file reads as "V1.0".
    std::strcpy(reinterpret_cast<char*>(m_NoData), "V1.0");
    // Attach comes last so the host only reaches a fully built object; the destructor detaches
    // only after everything is freed.
    m_Host.Attach(this);
}

CUploadDlg::~CUploadDlg()
{
    FreeSlot(m_pFirmwareData);
    FreeSlot(m_pPreloadData);
    FreeSlot(m_pBootData);
    delete[] m_pReadBuffer;
    m_pReadBuffer = nullptr;
    m_Host.Attach(nullptr);
}

void CUploadDlg::FreeSlot(uint8_t*& slot)
{
    // A slot that still points at the marker holds no buffer of its own.
    if (slot != m_NoData) delete[] slot;
    // Resetting to the marker makes a second call harmless, as when OnCancel's ReleaseResources
    // and then the destructor free the same slots.
    slot = m_NoData;
}

namespace {

// ResetRunState copies only these four characters; the terminator at byte 4 stays from the
// constructor's strcpy.
constexpr std::string_view kNoDataMarker = "V1.0";
constexpr std::string_view kBlockSizeType = "DA6140";
constexpr std::string_view kDemoEntry = "DEMO";
constexpr std::string_view kDefaultFilePattern = "*.BIN";
constexpr int32_t kProgressStartHigh = 100;
constexpr unsigned kAboutCommand = 16;
// OnSysCommand clears the low four bits before comparing, so a command of 0x13 matches as well as
// 16.
constexpr unsigned kSysCommandMask = 0xFFF0;
constexpr int kFirstDeviceEntry = 1;  // SelectDeviceDefaultFile counts entries from 1
constexpr int kCloseRts = 4;          // EscapeCommFunction: CLRRTS

}  // namespace

bool CUploadDlg::OnInitDialog()
{
    ResetRunState();
    m_StartupPathName = m_Environment.currentDirectory;
    m_InitialDirectory = m_StartupPathName;
    m_Host.SetWindowTitle(std::string(kWindowTitle));
    RegisterUsbNotification();
    m_Host.ShowItem(IDC_THREADTIMEOUT, false);
    m_Host.ShowItem(IDC_LABEL_THREADTIMEOUT, false);
    const int entries = ReadConfiguration();
    AppendSerialDevices();
    // A nonzero result selects entry 1's default file for the chosen type; zero sets the path to
    // the startup folder plus "*.BIN".
    if (entries != 0) {
        m_DeviceTypeName = SelectedDeviceText();
        SelectDeviceDefaultFile(kFirstDeviceEntry);
    } else {
        m_FileDirectory = JoinPath(m_StartupPathName, "");
        m_FileName = std::string(kDefaultFilePattern);
        m_Host.SetItemText(IDC_FILEPATH, m_FileDirectory + m_FileName);
    }
    m_SilentFileSelect = 0;
    if (SelectedDeviceText().starts_with(kBlockSizeType)) EnableBlockSizeList();
    // Runs last, once the type text is in place, to resolve the device code and force the RS232
    // link.
    RefreshLinkSelection();
    return true;
}

// Fields and controls as a run starts: no data, no port, nothing busy.
void CUploadDlg::ResetRunState()
{
    m_DemoReplyLength = 0;
    m_DemoMode = 0;
    FreeSlot(m_pFirmwareData);
    FreeSlot(m_pPreloadData);
    FreeSlot(m_pBootData);
    std::memcpy(m_NoData, kNoDataMarker.data(), kNoDataMarker.size());
    m_Host.SetProgressRange(0, kProgressStartHigh);
    m_Host.SetProgressPos(0);
    m_PreloaderEmulator = m_ArmEmulator = m_SimulateFlash = m_DebugMode = m_UsbCapable = 0;
    m_OptionSimulTarget = 0;
    m_WaitProgress = 0;
    m_hComPort.reset();
    // Allocated once and zero-filled by (); it is kept across resets and reallocated only after
    // ReleaseResources has deleted and nulled it.
    if (!m_pReadBuffer) m_pReadBuffer = new uint8_t[kReadBufferSize]();
    m_Host.ComboSetCurSel(IDC_BLOCKSIZE, 0);
    m_Busy = 0;
    g_CancelRequested = 0;
}

// The serial devices found on the machine follow "DEMO" in the interface list.
void CUploadDlg::AppendSerialDevices()
{
    for (const std::string& path : FindSerialDevices()) m_Host.ComboAddString(IDC_COMPORT, path);
}

std::string CUploadDlg::SelectedDeviceText()
{
    return m_Host.ComboGetText(IDC_DEVICETYPE, m_Host.ComboGetCurSel(IDC_DEVICETYPE));
}

void CUploadDlg::EnableBlockSizeList()
{
    m_Host.EnableItem(IDC_BLOCKSIZE, true);
    m_Host.ComboSetCurSel(IDC_BLOCKSIZE, 0);
}

void CUploadDlg::OnCommand(int controlId)
{
    switch (controlId) {
    // The OK command (the Enter key) does not end the program: it would cut
    // a running transfer short and skip the orderly release of OnCancel.
    case IDOK: break;
    case IDCANCEL_BUTTON: OnCancel(); break;
    case IDC_FILESELECT: OnFileselect(); break;
    case IDC_UPLOAD: OnUpload(); break;
    case IDC_INFO: OnInfo(); break;
    case IDC_OK_OPTION: OnButtonOK(); break;
    case IDC_DEUTSCH:
    case IDC_ENGLISH: OnLanguageRadio(); break;
    case IDC_RS232: OnRadioButtonRS232(); break;
    case IDC_USB: OnRadioButtonUSB(); break;
    case IDC_HELP_BUTTON: OnHelp(); break;
    default: break;  // check boxes only change their state
    }
}

void CUploadDlg::OnComboSelchange(int controlId)
{
    switch (controlId) {
    case IDC_DEVICETYPE: OnSelchangeAuswahlMessgeraet(); break;
    case IDC_COMPORT: OnSelchangeComPort(); break;
    case IDC_OPTIONS: OnSelchangeOptions(); break;
    default: break;
    }
}

namespace {

// Index of the checked button of a radio group, -1 when none is checked.
int GetRadio(IDialogHost& host, std::initializer_list<int> group)
{
    // Returns the group position of the first checked button: with {IDC_RS232, IDC_USB} and USB
    // checked, the result is 1.
    int index = 0;
    for (int id : group) {
        if (host.GetCheck(id)) return index;
        ++index;
    }
    return -1;
}

void SetRadio(IDialogHost& host, std::initializer_list<int> group, int value)
{
    int index = 0;
    // Checks only the button at position value; a value outside the group, such as -1, leaves
    // every button unchecked.
    for (int id : group) host.SetCheck(id, index++ == value);
}

}  // namespace

void CUploadDlg::UpdateData(bool saveAndValidate)
{
    // The data-exchange map: which field belongs to which control.
    if (saveAndValidate) {
        m_DeviceName = m_Host.GetItemText(IDC_DEVICENAME);
        m_FirmwareVersion = m_Host.GetItemText(IDC_FIRMWAREVERSION);
        try {
            // std::stoul skips leading blanks and stops at the first non-digit, so "123x" gives
            // 123; where unsigned long is 64-bit, the cast keeps only the low 32 bits of a larger
            // number.
            m_SerialNumber = uint32_t(std::stoul(m_Host.GetItemText(IDC_SERIALNUMBER)));
        } catch (...) {
            // An empty or non-numeric field keeps the value it had.
        }
        // A result of -1, meaning no selection, keeps the previous m_BaudIndex.
        if (int baud = m_Host.ComboGetCurSel(IDC_BAUDRATE); baud >= 0) m_BaudIndex = baud;
        // A radio group without a checked button keeps its field's value.
        if (int language = GetRadio(m_Host, {IDC_DEUTSCH, IDC_ENGLISH}); language >= 0) m_Language = language;
        if (int link = GetRadio(m_Host, {IDC_RS232, IDC_USB}); link >= 0) m_Link = link;
        // Check boxes are stored as 0 or 1; m_DebugMode has no control here and is not exchanged.
        m_SimulateFlash = m_Host.GetCheck(IDC_SIMULATE_FLASH);
        m_PreloaderEmulator = m_Host.GetCheck(IDC_PRELOADER_EMULATOR);
        m_ArmEmulator = m_Host.GetCheck(IDC_ARM_EMULATOR);
        return;
    }
    m_Host.SetItemText(IDC_DEVICENAME, m_DeviceName);
    m_Host.SetItemText(IDC_FIRMWAREVERSION, m_FirmwareVersion);
    m_Host.SetItemText(IDC_SERIALNUMBER, std::to_string(m_SerialNumber));
    m_Host.ComboSetCurSel(IDC_BAUDRATE, m_BaudIndex);
    SetRadio(m_Host, {IDC_DEUTSCH, IDC_ENGLISH}, m_Language);
    SetRadio(m_Host, {IDC_RS232, IDC_USB}, m_Link);
    m_Host.SetCheck(IDC_SIMULATE_FLASH, m_SimulateFlash);
    m_Host.SetCheck(IDC_PRELOADER_EMULATOR, m_PreloaderEmulator);
    m_Host.SetCheck(IDC_ARM_EMULATOR, m_ArmEmulator);
}

bool CUploadDlg::ResolveDeviceType()
{
    const DeviceTypeRow* row = FindDeviceType(m_DeviceTypeName);
    m_DeviceCode = row ? row->code : DEV_NONE;
    g_DeviceCode = m_DeviceCode;
    // Example: "DA6140" finds code 1 and returns true, and "OL7270" returns false; an unmatched or
    // empty text stores DEV_NONE and returns false.
    return row && row->usbOffered;
}

uint32_t CUploadDlg::SelectDefaultBaud(uint32_t deviceCode)
{
    // OL8460 gives entry 4, so the control shows 115200 and the call returns 0; OL7270 gives entry
    // 2 and returns 38400.
    m_BaudIndex = DefaultBaudEntry(deviceCode);
    m_Host.ComboSetCurSel(IDC_BAUDRATE, m_BaudIndex);
    // Only the three slow entries report their rate; no caller uses it.
    return m_BaudIndex <= 2 ? BaudRateOfEntry(m_BaudIndex) : 0;
}

void CUploadDlg::ShowFileNotFound(const std::string& fileName)
{
    m_Host.SetItemText(IDC_FILEPATH, "Datei:" + fileName + " nicht gefunden!");
    const std::string status = "DefaultPath: " + m_FileDirectory;
    m_Host.SetItemText(IDC_STATUS, status);
    TraceOpt("%s\n", status.c_str());
    for (int id : {IDC_DEVICENAME, IDC_FIRMWAREVERSION, IDC_FILESIZE}) m_Host.SetItemText(id, "---");
    // Reading back after the writes sets m_DeviceName and m_FirmwareVersion to "---";
    // m_SerialNumber is reread from its unchanged control.
    UpdateData(true);
}

void CUploadDlg::OnSysCommand(unsigned command)
{
    if ((command & kSysCommandMask) == kAboutCommand) OnInfo();
}

// Any new selection enables the OK button, which the control table starts disabled.
void CUploadDlg::OnSelchangeOptions() { m_Host.EnableItem(IDC_OK_OPTION, true); }

void CUploadDlg::OnSelchangeAuswahlMessgeraet()
{
    TraceOpt("\nINFO: OnSelchangeAuswahlMessgeraet:\n");
    m_DeviceTypeName = SelectedDeviceText();
    m_Host.EnableItem(IDC_UPLOAD, false);
    m_Host.EnableItem(IDC_BLOCKSIZE, m_DeviceTypeName.starts_with(kBlockSizeType));
    // Converts the 0-based selection into the 1-based entry that SelectDeviceDefaultFile counts
    // from: the second list entry, index 1, passes 2, and no selection (-1) passes 0.
    SelectDeviceDefaultFile(m_Host.ComboGetCurSel(IDC_DEVICETYPE) + 1);
    RefreshLinkSelection();
}

void CUploadDlg::OnSelchangeComPort()
{
    const std::string text = m_Host.ComboGetText(IDC_COMPORT, m_Host.ComboGetCurSel(IDC_COMPORT));
    // Only the exact text "DEMO" sets demo mode; choosing any other port, such as an appended
    // device path, clears it.
    m_DemoMode = text == kDemoEntry ? 1 : 0;
}

void CUploadDlg::OnInfo() { m_Host.ShowAbout(m_Version_Preload, m_Version_Bootload); }

void CUploadDlg::OnHelp() { m_Host.ShowHelp(kHelpContext); }

void CUploadDlg::OnCancel()
{
    g_CancelRequested = 1;
    // The flag is set before the busy check, so it reaches a running transfer as well as an idle
    // dialog.
    if (m_Busy) {
        // The running transfer sees the flag and ends itself.
        TraceOpt("Button CANCEL pressed\n");
        return;
    }
    ReleaseResources();
    // Both timers stop before EndDialog, so no OnTimer call follows the release of the buffers.
    m_Host.KillTimer(TIMER_UPLOAD);
    m_Host.KillTimer(TIMER_REPLY);
    m_Host.EndDialog(IDCANCEL);
}

// Buffers first, then the port: RTS dropped, a frame still waiting in the
// transmit buffer sent and its answer collected, the port closed.
void CUploadDlg::ReleaseResources()
{
    FreeSlot(m_pFirmwareData);
    FreeSlot(m_pPreloadData);
    FreeSlot(m_pBootData);
    delete[] m_pReadBuffer;
    m_pReadBuffer = nullptr;
    if (!m_hComPort) return;
    EscapeCommFunction(kCloseRts);
    if (g_ComTxLength > 0) {
        ComSend();
        ComReceive();
    }
    CloseComPort();
}

}  // namespace velox
