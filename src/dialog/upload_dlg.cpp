#include "dialog/upload_dlg.h"

#include <cstring>
#include <string>

#include "dialog/controls.h"
#include "platform/clock.h"
#include "platform/paths.h"
#include "platform/trace.h"
#include "sequencer/handheld_road.h"
#include "sequencer/logger_road.h"

std::atomic<uint8_t> g_CancelRequested{0};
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
    std::strcpy(reinterpret_cast<char*>(m_NoData), "V1.0");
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
    slot = m_NoData;
}

bool CUploadDlg::OnInitDialog() { return true; }

void CUploadDlg::OnCommand(int controlId)
{
    switch (controlId) {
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
            m_SerialNumber = uint32_t(std::stoul(m_Host.GetItemText(IDC_SERIALNUMBER)));
        } catch (...) {
            // An empty or non-numeric field keeps the value it had.
        }
        m_BaudIndex = m_Host.ComboGetCurSel(IDC_BAUDRATE);
        m_Language = GetRadio(m_Host, {IDC_DEUTSCH, IDC_ENGLISH});
        m_Link = GetRadio(m_Host, {IDC_RS232, IDC_USB});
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

bool CUploadDlg::ResolveDeviceType() { return false; }
uint32_t CUploadDlg::SelectDefaultBaud(uint32_t) { return 0; }
void CUploadDlg::ShowFileNotFound(const std::string&) {}
void CUploadDlg::OnSysCommand(unsigned) {}
void CUploadDlg::OnSelchangeOptions() {}
void CUploadDlg::OnSelchangeAuswahlMessgeraet() {}
void CUploadDlg::OnSelchangeComPort() {}
void CUploadDlg::OnInfo() {}
void CUploadDlg::OnHelp() {}
void CUploadDlg::OnCancel() {}

}  // namespace velox
