// The main dialog: start-up, the small handlers, the orderly end, and the
// data exchange between fields and controls.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "dialog/controls.h"
#include "dialog/upload_dlg.h"
#include "platform/clock.h"
#include "platform/headless_host.h"
#include "platform/trace.h"
#include "serial/com_buffers.h"

namespace velox {
namespace {

// What a port saw, kept after the dialog has closed the port.
struct PortLog {
    std::vector<bool> rts;
    std::vector<uint8_t> written;
    bool closed = false;
};

// A port stub: it accepts any configuration, never has input, records every RTS change and written
// byte in the shared log, and reports each write as complete.
class RecordingPort final : public SerialPort {
public:
    explicit RecordingPort(std::shared_ptr<PortLog> log) : m_log(std::move(log)) {}
    // Destruction is the only sign of closing, so the log marks the port closed when the dialog
    // releases it.
    ~RecordingPort() override { m_log->closed = true; }
    bool Configure(uint32_t, uint8_t) override { return true; }
    uint32_t BaudRate() override { return 9600; }
    void SetRts(bool on) override { m_log->rts.push_back(on); }
    size_t QueuedInput() override { return 0; }
    size_t Read(uint8_t*, size_t) override { return 0; }
    size_t Write(const uint8_t* data, size_t n) override
    {
        m_log->written.insert(m_log->written.end(), data, data + n);
        return n;
    }
    bool WaitForInput(uint64_t) override { return false; }
    std::string Name() const override { return "recording"; }

private:
    std::shared_ptr<PortLog> m_log;
};

// The fixed configuration points into a folder that does not exist, so only a file written into
// prog is read; the environment is set in SetUp because OnInitDialog reads it.
class DialogTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        char pattern[] = "/tmp/velox_dialog_XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        root = pattern;
        mkdir((root + "/prog").c_str(), 0755);
        mkdir((root + "/cwd").c_str(), 0755);
        setenv("VELOXLOAD_FIXED_CONFIG", (root + "/no-such/VELOXload.Ini").c_str(), 1);
        g_DebugOut = 0;
        // The transmit length is process-wide, so it is reset to keep a frame left by another test
        // from being sent on Cancel.
        g_ComTxLength = 0;
        SetTraceListener([this](std::string_view piece) { trace += piece; });
        dlg.m_Environment = {root + "/prog", root + "/cwd", "Hans"};
    }

    void TearDown() override
    {
        SetTraceListener({});
        g_DebugOut = 0;
        g_ComTxLength = 0;
        g_CancelRequested = 0;
        unsetenv("VELOXLOAD_FIXED_CONFIG");
        std::filesystem::remove_all(root);
    }

    void WriteConfig(const std::string& text) { std::ofstream(root + "/prog/VELOXload.Ini") << text; }

    std::vector<std::string> Items(int id)
    {
        std::vector<std::string> items;
        for (int i = 0; i < host.ComboGetCount(id); ++i) items.push_back(host.ComboGetText(id, i));
        return items;
    }

    std::string root;
    std::string trace;
    VirtualClock clock;
    HeadlessHost host{clock};
    CUploadDlg dlg{host};
};

// ---- start-up -------------------------------------------------------------

TEST_F(DialogTest, InitWithoutConfigurationShowsTheDefaultPattern)
{
    EXPECT_TRUE(dlg.OnInitDialog());
    EXPECT_EQ(host.WindowTitle(), "VELOXload-Softwaretransfer");
    EXPECT_FALSE(host.IsItemVisible(IDC_THREADTIMEOUT));
    EXPECT_FALSE(host.IsItemVisible(IDC_LABEL_THREADTIMEOUT));
    EXPECT_EQ(host.ProgressLow(), 0);
    EXPECT_EQ(host.ProgressHigh(), 100);
    EXPECT_EQ(host.GetProgressPos(), 0);
    // The three data slots start at the m_NoData marker holding "V1.0", not at null; Cancel uses
    // this to tell real buffers from the marker.
    EXPECT_NE(dlg.m_pReadBuffer, nullptr);
    EXPECT_STREQ(reinterpret_cast<const char*>(dlg.m_NoData), "V1.0");
    EXPECT_EQ(dlg.m_pFirmwareData, dlg.m_NoData);
    EXPECT_EQ(dlg.m_pPreloadData, dlg.m_NoData);
    EXPECT_EQ(dlg.m_pBootData, dlg.m_NoData);
    EXPECT_EQ(dlg.m_InitialDirectory, root + "/cwd");
    EXPECT_EQ(dlg.m_StartupPathName, root + "/prog");
    // The directory keeps a trailing slash, so the path field is the directory followed by the
    // *.BIN pattern.
    EXPECT_EQ(dlg.m_FileDirectory, root + "/prog/");
    EXPECT_EQ(dlg.m_FileName, "*.BIN");
    EXPECT_EQ(host.GetItemText(IDC_FILEPATH), root + "/prog/*.BIN");
    EXPECT_EQ(dlg.m_SilentFileSelect, 0);
    // The resource entries stay; no entry of the configuration names a type.
    EXPECT_EQ(Items(IDC_DEVICETYPE), (std::vector<std::string>{"OL7270", "DA6140"}));
    EXPECT_EQ(dlg.m_DeviceCode, uint32_t(DEV_NONE));
    EXPECT_FALSE(host.IsItemEnabled(IDC_USB));
    EXPECT_TRUE(host.GetCheck(IDC_RS232));
    EXPECT_TRUE(host.IsItemEnabled(IDC_COMPORT));
    EXPECT_EQ(dlg.m_Link, 0);
    EXPECT_EQ(g_CancelRequested.load(), 0);
}

TEST_F(DialogTest, InitKeepsTheInterfaceListAndAppendsFoundPortsBehindDemo)
{
    dlg.OnInitDialog();
    const std::vector<std::string> items = Items(IDC_COMPORT);
    // Entries past the seventh depend on the ports found on the machine, so only their /dev/
    // prefix is checked; the ASSERT keeps the slice of seven in range.
    ASSERT_GE(items.size(), 7u);
    EXPECT_EQ(std::vector<std::string>(items.begin(), items.begin() + 7),
              (std::vector<std::string>{"COM1", "COM2", "COM3", "COM4", "COM5", "COM6", "DEMO"}));
    for (size_t i = 7; i < items.size(); ++i) EXPECT_EQ(items[i].rfind("/dev/", 0), 0u) << items[i];
    EXPECT_EQ(host.ComboGetCurSel(IDC_COMPORT), 0);
}

TEST_F(DialogTest, InitWithConfiguredEntriesResolvesTheFirstType)
{
    WriteConfig("[RS232]\nCOM=2\n[DEVICE]\nDEVNAME1=DA6140 Handheld,DA6140.BIN\nDEVNAME2=OL8460,OL8460.BIN\n");
    dlg.OnInitDialog();
    // The first entry's whole text is kept as the type name, and its DA6140 prefix selects the
    // code.
    EXPECT_EQ(dlg.m_DeviceTypeName, "DA6140 Handheld");
    EXPECT_EQ(dlg.m_DeviceCode, uint32_t(DEV_DA6140));
    EXPECT_EQ(g_DeviceCode.load(), uint32_t(DEV_DA6140));
    EXPECT_EQ(dlg.m_UsbCapable, 1);
    EXPECT_TRUE(host.IsItemEnabled(IDC_BLOCKSIZE));
    EXPECT_EQ(host.ComboGetCurSel(IDC_BLOCKSIZE), 0);
    EXPECT_EQ(host.GetItemText(IDC_BLOCKSIZE), "2048");  // the sorted list's first entry
    EXPECT_EQ(dlg.m_SilentFileSelect, 0);
    // No USB layer yet: the link stays RS232 for every type.
    EXPECT_FALSE(host.IsItemEnabled(IDC_USB));
    EXPECT_EQ(dlg.m_Link, 0);
}

TEST_F(DialogTest, InitTracesTheFailedUsbRegistration)
{
    dlg.OnInitDialog();
    // USB notification registration fails in the headless host, and the trace records that along
    // with the RS232 choice.
    EXPECT_NE(trace.find("RegisterDeviceNotification failed"), std::string::npos);
    EXPECT_NE(trace.find("\nINFO: OnRadioButton: RS232\n"), std::string::npos);
}

// ---- handlers ---------------------------------------------------------------

TEST_F(DialogTest, DeviceTypeChangeResolvesAndGatesTheBlockSizeList)
{
    dlg.OnInitDialog();
    host.EnableItem(IDC_UPLOAD, true);
    // Selecting through the host runs the change handler, which resolves the type, enables the
    // block size list for a USB-capable type and disables Upload again.
    ASSERT_TRUE(host.SelectComboEntry(IDC_DEVICETYPE, 1));  // DA6140
    EXPECT_EQ(dlg.m_DeviceTypeName, "DA6140");
    EXPECT_EQ(dlg.m_DeviceCode, uint32_t(DEV_DA6140));
    EXPECT_TRUE(host.IsItemEnabled(IDC_BLOCKSIZE));
    EXPECT_FALSE(host.IsItemEnabled(IDC_UPLOAD));
    // The handler traces its name only while g_DebugOut is set, as the second half shows.
    EXPECT_EQ(trace.find("INFO: OnSelchangeAuswahlMessgeraet"), std::string::npos);

    g_DebugOut = 1;
    host.EnableItem(IDC_UPLOAD, true);
    ASSERT_TRUE(host.SelectComboEntry(IDC_DEVICETYPE, 0));  // OL7270
    EXPECT_EQ(dlg.m_DeviceCode, uint32_t(DEV_OL7270));
    EXPECT_EQ(dlg.m_UsbCapable, 0);
    EXPECT_FALSE(host.IsItemEnabled(IDC_BLOCKSIZE));
    EXPECT_FALSE(host.IsItemEnabled(IDC_UPLOAD));
    EXPECT_NE(trace.find("\nINFO: OnSelchangeAuswahlMessgeraet:\n"), std::string::npos);
}

TEST_F(DialogTest, InterfaceChangeSetsDemoModeOnlyForDemo)
{
    dlg.OnInitDialog();
    // Entry 6 is the seventh, DEMO; choosing entry 2 clears the mode again.
    host.SelectComboEntry(IDC_COMPORT, 6);
    EXPECT_EQ(dlg.m_DemoMode, 1);
    host.SelectComboEntry(IDC_COMPORT, 2);
    EXPECT_EQ(dlg.m_DemoMode, 0);
}

TEST_F(DialogTest, OptionsSelectionEnablesOk)
{
    dlg.OnInitDialog();
    EXPECT_FALSE(host.IsItemEnabled(IDC_OK_OPTION));
    host.SelectComboEntry(IDC_OPTIONS, 0);
    EXPECT_TRUE(host.IsItemEnabled(IDC_OK_OPTION));
}

TEST_F(DialogTest, AboutHelpAndSystemMenu)
{
    dlg.m_Version_Preload = "P1.2";
    dlg.m_Version_Bootload = "B3.4";
    dlg.OnSysCommand(0xF060);  // close: default processing, no About box
    EXPECT_FALSE(host.AboutShown());
    dlg.OnSysCommand(16 | 0x3);  // the low bits carry no command
    EXPECT_TRUE(host.AboutShown());
    // The About text carries both loader versions set beforehand.
    EXPECT_NE(host.AboutText().find("P1.2"), std::string::npos);
    EXPECT_NE(host.AboutText().find("B3.4"), std::string::npos);
    EXPECT_TRUE(host.Click(IDC_HELP_BUTTON));
    EXPECT_TRUE(host.HelpShown());
    EXPECT_EQ(host.HelpContext(), 0x20066u);
}

TEST_F(DialogTest, FileNotFoundFillsTheFieldsAndReadsThemBack)
{
    dlg.m_FileDirectory = "/opt/fw/";
    dlg.m_DeviceName = "OL8460";
    dlg.m_FirmwareVersion = "V2.0";
    // The message goes into the path field, the default directory into the status line and ---
    // into size, device name and version; only the status text is traced, and only with g_DebugOut
    // set.
    dlg.ShowFileNotFound("/opt/fw/OL8460.BIN");
    EXPECT_EQ(host.GetItemText(IDC_FILEPATH), "Datei:/opt/fw/OL8460.BIN nicht gefunden!");
    EXPECT_EQ(host.GetItemText(IDC_STATUS), "DefaultPath: /opt/fw/");
    EXPECT_EQ(host.GetItemText(IDC_FILESIZE), "---");
    EXPECT_EQ(dlg.m_DeviceName, "---");
    EXPECT_EQ(dlg.m_FirmwareVersion, "---");
    EXPECT_EQ(trace, "");
    g_DebugOut = 1;
    dlg.ShowFileNotFound("x");
    EXPECT_EQ(trace, "DefaultPath: /opt/fw/\n");
}

TEST_F(DialogTest, DisabledControlsTakeNoInput)
{
    int before = dlg.m_Link;
    EXPECT_FALSE(host.IsItemEnabled(IDC_USB));
    // The host refuses input to disabled or hidden controls: Click and SelectComboEntry return
    // false and nothing changes; without OnInitDialog the baud list is disabled and has no
    // selection.
    EXPECT_FALSE(host.Click(IDC_USB));
    EXPECT_FALSE(host.GetCheck(IDC_USB));
    EXPECT_EQ(dlg.m_Link, before);
    EXPECT_FALSE(host.SelectComboEntry(IDC_BAUDRATE, 4));
    EXPECT_EQ(host.ComboGetCurSel(IDC_BAUDRATE), -1);
    host.ShowItem(IDC_INFO, false);
    EXPECT_FALSE(host.Click(IDC_INFO));
    EXPECT_FALSE(host.AboutShown());
}

// ---- data exchange ----------------------------------------------------------

TEST_F(DialogTest, UpdateDataMovesTheBoundFields)
{
    dlg.m_DeviceName = "OP6120";
    dlg.m_FirmwareVersion = "V1.6a";
    dlg.m_SerialNumber = 3456;
    dlg.m_BaudIndex = 2;
    dlg.m_Language = 1;
    dlg.m_Link = 0;
    dlg.m_SimulateFlash = 1;
    // false moves the fields into the controls; true moves the control values back into the
    // fields.
    dlg.UpdateData(false);
    EXPECT_EQ(host.GetItemText(IDC_DEVICENAME), "OP6120");
    EXPECT_EQ(host.GetItemText(IDC_FIRMWAREVERSION), "V1.6a");
    EXPECT_EQ(host.GetItemText(IDC_SERIALNUMBER), "3456");
    EXPECT_EQ(host.ComboGetCurSel(IDC_BAUDRATE), 2);
    EXPECT_TRUE(host.GetCheck(IDC_ENGLISH));
    EXPECT_TRUE(host.GetCheck(IDC_RS232));
    EXPECT_TRUE(host.GetCheck(IDC_SIMULATE_FLASH));

    host.SetItemText(IDC_DEVICENAME, "edited");
    // With the DEUTSCH radio checked, reading back gives language 0.
    host.SetCheck(IDC_DEUTSCH, true);
    host.SetCheck(IDC_ARM_EMULATOR, true);
    dlg.UpdateData(true);
    EXPECT_EQ(dlg.m_DeviceName, "edited");
    EXPECT_EQ(dlg.m_Language, 0);
    EXPECT_EQ(dlg.m_ArmEmulator, 1);
}

TEST_F(DialogTest, UpdateDataKeepsFieldsOfControlsWithoutValue)
{
    // Before the first exchange no radio button is checked and no baud
    // entry selected: the fields keep their values instead of becoming -1.
    dlg.m_Language = 1;
    dlg.m_Link = 0;
    dlg.m_BaudIndex = 4;
    dlg.UpdateData(true);
    EXPECT_EQ(dlg.m_Language, 1);
    EXPECT_EQ(dlg.m_Link, 0);
    EXPECT_EQ(dlg.m_BaudIndex, 4);
}

// ---- the end ----------------------------------------------------------------

class CancelTest : public DialogTest {
protected:
    // Every Cancel test starts from an initialized dialog with the upload and reply timers running
    // and a fresh port log.
    void SetUp() override
    {
        DialogTest::SetUp();
        dlg.OnInitDialog();
        host.SetTimer(TIMER_UPLOAD, 100);
        host.SetTimer(TIMER_REPLY, 5);
        log = std::make_shared<PortLog>();
    }
    // The dialog owns the port; the log stays with the test.
    void OpenPort() { dlg.m_hComPort = std::make_unique<RecordingPort>(log); }
    std::shared_ptr<PortLog> log;
};

TEST_F(CancelTest, FreesOnlyRealBuffersAndEndsTheDialog)
{
    // Cancel must free these two and put the marker back into both slots.
    dlg.m_pFirmwareData = new uint8_t[1000];
    dlg.m_pBootData = new uint8_t[1000];
    // The preload slot still points at the marker and must not be freed.
    ASSERT_TRUE(host.Click(IDCANCEL_BUTTON));
    EXPECT_EQ(g_CancelRequested.load(), 1);
    EXPECT_EQ(dlg.m_pFirmwareData, dlg.m_NoData);
    EXPECT_EQ(dlg.m_pPreloadData, dlg.m_NoData);
    EXPECT_EQ(dlg.m_pBootData, dlg.m_NoData);
    EXPECT_STREQ(reinterpret_cast<const char*>(dlg.m_NoData), "V1.0");
    // The read buffer ends as null, not as the marker, and both timers are stopped when the dialog
    // ends with IDCANCEL.
    EXPECT_EQ(dlg.m_pReadBuffer, nullptr);
    EXPECT_TRUE(host.Ended());
    EXPECT_EQ(host.EndResult(), IDCANCEL);
    EXPECT_FALSE(host.IsTimerRunning(TIMER_UPLOAD));
    EXPECT_FALSE(host.IsTimerRunning(TIMER_REPLY));
}

TEST_F(CancelTest, WhileATransferIsBusyOnlyTheRequestIsSet)
{
    OpenPort();
    dlg.m_pFirmwareData = new uint8_t[1000];
    uint8_t* firmware = dlg.m_pFirmwareData;
    // While busy, Cancel only sets the request flag: buffers, port, RTS and timers are left for
    // the transfer.
    dlg.m_Busy = 1;
    dlg.OnCancel();
    EXPECT_EQ(g_CancelRequested.load(), 1);
    EXPECT_FALSE(host.Ended());
    EXPECT_EQ(dlg.m_pFirmwareData, firmware);
    EXPECT_NE(dlg.m_pReadBuffer, nullptr);
    EXPECT_NE(dlg.m_hComPort, nullptr);
    EXPECT_TRUE(log->rts.empty());
    EXPECT_TRUE(host.IsTimerRunning(TIMER_UPLOAD));
    EXPECT_EQ(trace.find("Button CANCEL pressed"), std::string::npos);

    // The button press is traced only with g_DebugOut set.
    g_DebugOut = 1;
    dlg.OnCancel();
    EXPECT_NE(trace.find("Button CANCEL pressed\n"), std::string::npos);
    EXPECT_FALSE(host.Ended());

    // The transfer ends; the next Cancel closes.
    dlg.m_Busy = 0;
    // With m_Busy back at 0 the same call closes the port and ends the dialog.
    dlg.OnCancel();
    EXPECT_TRUE(host.Ended());
    EXPECT_TRUE(log->closed);
}

TEST_F(CancelTest, DropsRtsSendsTheWaitingFrameAndClosesThePort)
{
    OpenPort();
    // Six bytes wait in the global transmit buffer; Cancel writes exactly g_ComTxLength of them to
    // the port.
    const uint8_t frame[] = {0x10, 0x02, 'P', 'D', 0x10, 0x03};
    std::memcpy(g_ComTxBuffer, frame, sizeof frame);
    g_ComTxLength = sizeof frame;
    dlg.OnCancel();
    // RTS is set exactly once, to false.
    EXPECT_EQ(log->rts, std::vector<bool>{false});
    EXPECT_EQ(log->written, std::vector<uint8_t>(frame, frame + sizeof frame));
    EXPECT_TRUE(log->closed);
    EXPECT_EQ(dlg.m_hComPort, nullptr);
    EXPECT_TRUE(host.Ended());
}

TEST_F(CancelTest, EnterKeyNeverEndsTheProgram)
{
    OpenPort();
    host.SetTimer(TIMER_PROGRAM, 50);  // a road is running
    // IDOK goes through OnCommand yet changes nothing: the dialog stays open, the program timer
    // and the port remain, and no cancel is requested.
    dlg.OnCommand(IDOK);
    EXPECT_FALSE(host.Ended());
    EXPECT_TRUE(host.IsTimerRunning(TIMER_PROGRAM));
    EXPECT_FALSE(log->closed);
    EXPECT_EQ(g_CancelRequested.load(), 0);
}

TEST_F(CancelTest, EmptyTransmitBufferSendsNothing)
{
    OpenPort();
    // With g_ComTxLength at 0, RTS is still dropped and the port closed, but no byte is written.
    dlg.OnCancel();
    EXPECT_EQ(log->rts, std::vector<bool>{false});
    EXPECT_TRUE(log->written.empty());
    EXPECT_TRUE(log->closed);
}

}  // namespace
}  // namespace velox
