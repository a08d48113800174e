#pragma once
// CUploadDlg: the one dialog of the program and the owner of every resource
// of a run. Its handlers, timer steps and the operations of every road are
// members (or small road classes that hold a reference to it); it talks to
// its window only through IDialogHost.
#include <atomic>
#include <cstdint>
#include <ctime>
#include <functional>
#include <memory>
#include <string>

#include "dialog/dialog_host.h"
#include "serial/serial_port.h"

// Process-wide flags of the original, under their names.
extern std::atomic<uint8_t> g_CancelRequested;
extern std::atomic<uint32_t> g_DeviceCode;
extern std::atomic<int> g_PreloaderEmulator;

namespace velox {

class CHandheldRoad;
class CLoggerRoad;

// Device codes.
enum DeviceCode : uint32_t {
    DEV_DA6140 = 1,
    DEV_OL9380_SUB = 2,
    DEV_OL9380_DIG = 3,
    DEV_OP1730 = 4,
    DEV_OP6120 = 5,
    DEV_DE7280 = 7,
    DEV_ZO615R = 8,
    DEV_RO613Z = 9,
    DEV_OL8460 = 10,
    DEV_RE418 = 11,
    DEV_DA7280VARA = 12,
    DEV_NONE = 13,
    DEV_OL7270 = 0x7270,
};

// Window timers of the dialog.
enum TimerId : int {
    TIMER_CLOCK = 6,
    TIMER_PROGRAM = 7,
    TIMER_READBACK = 8,
    TIMER_HANDHELD = 9,
    TIMER_UPLOAD = 10,
    TIMER_REPLY = 11,
    TIMER_STATUSCLEAR = 13,
};

// Road step results.
inline constexpr int kRoadFinished = 50;
inline constexpr int kRoadFailed = -1;

// Data slot capacities: a file must be smaller than its slot.
inline constexpr uint32_t kFirmwareCapacity = 0x400000;  // 4,194,304
inline constexpr uint32_t kPreloadCapacity = 65536;
inline constexpr uint32_t kBootCapacity = 165000;
inline constexpr uint32_t kReadBufferSize = 1572864;     // 1.5 MiB
inline constexpr uint32_t kHandheldFileLimit = 65535;    // auxiliary files of the handheld and logger roads
inline constexpr int kDeviceEntries = 20;
inline constexpr size_t kPathBufferSize = 260;

// Where the program finds itself at start; the platform fills it, tests set it.
struct StartupEnvironment {
    std::string executableFolder;  // folder of the executable
    std::string currentDirectory;  // working folder at dialog start
    std::string userName;          // login user, empty when unknown
    static StartupEnvironment FromPlatform();
};

class CUploadDlg {
public:
    explicit CUploadDlg(IDialogHost& host);
    ~CUploadDlg();
    CUploadDlg(const CUploadDlg&) = delete;
    CUploadDlg& operator=(const CUploadDlg&) = delete;

    IDialogHost& Host() { return m_Host; }

    // ---- start-up and configuration -------------------------------------
    bool OnInitDialog();
    int ReadConfiguration();

    // ---- catalogue and language ----------------------------------------
    const char* LookupText(int id) const;
    void ApplyLanguage(int language);
    void OnLanguageRadio();

    // ---- dialog handlers ------------------------------------------------
    // A button click or radio/check change, routed to its handler.
    void OnCommand(int controlId);
    // A list's selection changed, routed to its handler.
    void OnComboSelchange(int controlId);
    bool ResolveDeviceType();
    uint32_t SelectDefaultBaud(uint32_t deviceCode);
    void ShowFileNotFound(const std::string& fileName);
    void OnSysCommand(unsigned command);
    void OnSelchangeOptions();
    void OnSelchangeAuswahlMessgeraet();
    void OnSelchangeComPort();
    void OnInfo();
    void OnHelp();
    void OnCancel();
    void UpdateData(bool saveAndValidate);

    // ---- link selection (the USB side comes with the USB road) ----------
    bool RegisterUsbNotification();
    int RefreshLinkSelection();
    void OnRadioButtonRS232();
    void OnRadioButtonUSB();
    int OnDeviceChange(unsigned eventType, const std::string& devicePath);

    // ---- reporting ------------------------------------------------------
    void PumpMessages();
    void ShowStatus(const std::string& text);
    void ShowStatusTraced(int controlId, const std::string& text);
    void SetProgressRange(int32_t low, int32_t high);
    void SetProgressPos(int32_t pos);

    // ---- firmware files -------------------------------------------------
    void OnFileselect();
    void SelectDeviceDefaultFile(int entry);
    void SplitDefaultFile(int index);
    int OpenFile(const std::string& name, int mode, uint32_t capacity, uint32_t& sizeOut,
                 uint8_t*& slot);
    int CheckImageTags(char kind);
    static int FindTagValue(std::string& out, size_t width, const uint8_t* data, uint32_t length,
                            const char* tag);
    int LoadHandheldBoot();
    int LoadProgramDirFile(const std::string& fileName);

    // ---- upload sequencer -----------------------------------------------
    void OnUpload();
    void OnTimer(int timerId);
    void StartReplyWait(int nextZyklus, int ticks, int errorTextId, int expectedReply,
                        int progressMode);
    int RunRoadStep();
    void SelectSavedBaud();

    // ---- options (clock, read-back) -------------------------------------
    void OnButtonOK();
    void StartReadback();

    // ---- serial link ----------------------------------------------------
    int OpenComPort(uint8_t parity);
    void ComSend();
    void ComReceive();
    uint32_t ComWaitReceive(uint32_t limitMs, uint32_t minCount);
    int ComResync();
    int SendDateTimeFrame();
    void EscapeCommFunction(int function);  // SETRTS 3, CLRRTS 4
    void CloseComPort();
    // The device path behind an interface list text ("COM3" -> /dev/ttyS2).
    std::string PortPathFor(const std::string& interfaceText) const;

    // ---- state shared by every part (names as in the original) ----------
    IDialogHost& m_Host;
    StartupEnvironment m_Environment;   // set before OnInitDialog
    PortOpener m_PortOpener;            // how a port path is opened
    std::function<std::tm()> m_LocalTime;  // the PC's local time

    int m_DebugMode = 0;
    int m_Busy = 0;
    int m_UsbCapable = 0;
    std::string m_DeviceTypeName;
    std::unique_ptr<SerialPort> m_hComPort;
    int m_BaudIndex = 0;
    int m_SavedBaudIndex = 0;           // baud entry in use before a road changed it
    int m_DemoMode = 0;
    uint8_t m_DemoReply[4100] = {};
    uint32_t m_DemoReplyLength = 0;
    uint32_t m_FirmwareSize = 0, m_PreloadSize = 0, m_BootSize = 0;
    uint8_t* m_pFirmwareData;
    uint8_t* m_pPreloadData;
    uint8_t* m_pBootData;
    uint8_t m_NoData[16] = {};
    int m_Language = 0;
    std::string m_FirmwareVersion, m_DeviceName;
    std::string m_Version_Preload, m_Version_Bootload;
    uint32_t m_SerialNumber = 0;
    int m_SimulateFlash = 0, m_PreloaderEmulator = 0, m_ArmEmulator = 0;
    int m_Link = 0;
    int m_hDevNotify = 0;
    std::string m_StartupPathName;
    std::string m_InitialDirectory;
    std::string m_DeviceDefaultFile[kDeviceEntries];
    int m_SilentFileSelect = 0;
    std::string m_FileDirectory, m_FileName;
    uint32_t m_DeviceCode = DEV_NONE;
    uint8_t* m_pReadBuffer = nullptr;
    int m_OptionSimulTarget = 0;        // "Simul Target" chosen for the ARM types
    std::string m_PcUserName;
    // Device paths behind "COM1".."COM6" ([PORTS] COM1..COM6 of the configuration).
    std::string m_ComPortPath[6] = {"/dev/ttyS0", "/dev/ttyS1", "/dev/ttyS2",
                                    "/dev/ttyS3", "/dev/ttyS4", "/dev/ttyS5"};

    // firmware identification
    std::string m_BootFileName, m_PreloadFileName;
    std::string m_DeviceKennung, m_BuildText;
    std::string m_OpenedPath;           // the file OpenFile read last

    // sequencer
    int m_Zyklus = 0;
    int m_NextZyklus = 0;
    int m_WaitTicks = 0;
    int m_ErrorTextId = 0;
    int m_ExpectedReply = -1;
    int m_WaitProgress = 0;
    int m_StatusClearCtrl = 0;
    uint8_t m_Quiet = 0;
    uint8_t m_Step = 0;
    uint8_t m_NextTimer = 0;
    uint32_t m_StmStartAddress = 0;
    int m_RoadError = 0;

    // handheld clock and logger road
    std::string m_UpdateTimeText;
    int m_ReturnZyklus = 0;
    int m_FrameCounter = 0;

    // ComResync gives up after this long without its ten-byte answer.
    uint32_t m_ResyncLimitMs = 30000;

    std::unique_ptr<CHandheldRoad> m_HandheldRoad;
    std::unique_ptr<CLoggerRoad> m_LoggerRoad;

private:
    void FreeSlot(uint8_t*& slot);
    void ResetRunState();
    void AppendSerialDevices();
    std::string SelectedDeviceText();
    void EnableBlockSizeList();
    void ReleaseResources();
};

// Text of a catalogue id in a language (0 German, 1 English).
const char* LookupText(int id, int language);

}  // namespace velox
