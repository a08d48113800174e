// Reading VELOXload.Ini: which file is used, and what each key does to the
// dialog's fields and lists. Every case runs in its own temporary folders:
// root/prog (the program folder), root/prog/Debug, root/cwd (the current
// directory) and root/etc (the fixed configuration, absent unless wanted).
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "dialog/controls.h"
#include "dialog/upload_dlg.h"
#include "platform/clock.h"
#include "platform/headless_host.h"
#include "platform/trace.h"

namespace velox {
namespace {

// The two entries the device list holds before the configuration is read; rows that take in no
// device or user entry expect the list to stay exactly this.
const std::vector<std::string> kResourceDevices{"OL7270", "DA6140"};

// Gives each test a fresh temporary tree, a headless host whose controls the dialog fills, and a
// capture of all trace output; g_DebugOut and the fixed-configuration variable are process-wide,
// so both are reset at each end.
class ConfigurationFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        // mkdtemp rewrites the trailing XXXXXX in place, so the pattern must be a writable array;
        // on success root takes the created path.
        char pattern[] = "/tmp/velox_config_XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        root = pattern;
        // /prog is made before /prog/Debug, which lies inside it; /etc exists but stays empty
        // unless a case writes its fixed file there.
        for (const char* sub : {"/prog", "/prog/Debug", "/cwd", "/etc"}) mkdir((root + sub).c_str(), 0755);
        // The dialog takes its fixed configuration from the file this variable names, so pointing
        // it into root keeps every case away from any other fixed file.
        setenv("VELOXLOAD_FIXED_CONFIG", (root + "/etc/VELOXload.Ini").c_str(), 1);
        g_DebugOut = 0;
        // Pieces are appended as they arrive, so the trace tests compare the exact concatenated
        // output, newlines included.
        SetTraceListener([this](std::string_view piece) { trace += piece; });
    }

    void TearDown() override
    {
        // The listener captures this, so it is removed before the fixture and its trace string are
        // destroyed.
        SetTraceListener({});
        g_DebugOut = 0;
        unsetenv("VELOXLOAD_FIXED_CONFIG");
        std::filesystem::remove_all(root);
    }

    void WriteIni(const std::string& folder, const char* text)
    {
        // A null text writes no file, which is how a ConfigCase leaves a location without one;
        // binary mode passes the BOM and \r\n of the quoted case to the reader byte for byte.
        if (text) std::ofstream(root + "/" + folder + "/VELOXload.Ini", std::ios::binary) << text;
    }

    // A dialog as OnInitDialog has it when it reads the configuration.
    CUploadDlg& MakeDialog(const std::string& exeFolder, const std::string& user)
    {
        dlg = std::make_unique<CUploadDlg>(host);
        // An empty exeFolder gives an empty program folder rather than root + "/", which
        // WithoutProgramFolderNothingIsRead relies on; the three values are the program folder,
        // the current directory and the user name.
        dlg->m_Environment = {exeFolder.empty() ? "" : root + "/" + exeFolder, root + "/cwd", user};
        dlg->m_StartupPathName = root + "/cwd";
        dlg->m_InitialDirectory = root + "/cwd";
        return *dlg;
    }

    std::vector<std::string> Items(int id)
    {
        std::vector<std::string> items;
        for (int i = 0; i < host.ComboGetCount(id); ++i) items.push_back(host.ComboGetText(id, i));
        return items;
    }

    std::string Selected(int id) { return host.ComboGetText(id, host.ComboGetCurSel(id)); }

    std::string root;
    std::string trace;
    VirtualClock clock;
    HeadlessHost host{clock};
    std::unique_ptr<CUploadDlg> dlg;
};

// One row: up to three file contents and the dialog's inputs, then the results. The defaults
// describe a run that reads nothing: start-up in prog, COM1, language and both debug flags 0, the
// two resource devices, empty default files, no message box; a row states only what differs.
struct ConfigCase {
    const char* name;
    const char* programIni = nullptr;  // beside the program
    const char* fixedIni = nullptr;    // the fixed configuration file
    const char* currentIni = nullptr;  // in the current directory
    const char* exeFolder = "prog";
    const char* user = "Hans";
    // expected
    int entries = 0;
    const char* startupFolder = "prog";
    const char* comText = "COM1";
    int language = 0;
    int debugMode = 0;
    int debugOut = 0;
    std::vector<std::string> devices = kResourceDevices;
    std::vector<std::string> defaultFiles = {};
    size_t messageBoxes = 0;
};

void PrintTo(const ConfigCase& c, std::ostream* os) { *os << c.name; }

// Combines the fixture with the parameter so every kConfigCases row runs FillsFieldsAndLists in
// its own fresh folders.
class ConfigurationCases : public ConfigurationFixture, public ::testing::WithParamInterface<ConfigCase> {};

TEST_P(ConfigurationCases, FillsFieldsAndLists)
{
    const ConfigCase& c = GetParam();
    WriteIni("prog", c.programIni);
    WriteIni("etc", c.fixedIni);
    WriteIni("cwd", c.currentIni);
    CUploadDlg& d = MakeDialog(c.exeFolder, c.user);

    // The count is the number of device and user entries taken into the list; the error rows
    // expect 0 even though one entry has already reached the list.
    EXPECT_EQ(d.ReadConfiguration(), c.entries);
    EXPECT_EQ(d.m_StartupPathName, root + "/" + c.startupFolder);
    EXPECT_EQ(Selected(IDC_COMPORT), c.comText);
    EXPECT_EQ(d.m_Language, c.language);
    EXPECT_EQ(d.m_DebugMode, c.debugMode);
    EXPECT_EQ(g_DebugOut.load(), c.debugOut);
    EXPECT_EQ(Items(IDC_DEVICETYPE), c.devices);
    // Every one of the kDeviceEntries slots is compared, and slots past the expected list must be
    // empty, so a slot filled beyond the entries read shows up; << i names the slot on failure.
    for (size_t i = 0; i < size_t(kDeviceEntries); ++i)
        EXPECT_EQ(d.m_DeviceDefaultFile[i], i < c.defaultFiles.size() ? c.defaultFiles[i] : "") << i;
    EXPECT_EQ(host.MessageBoxes().size(), c.messageBoxes);
    // Every row expects these unchanged: link 0, baud index 0 showing 9600, and the first device
    // entry selected.
    EXPECT_EQ(d.m_Link, 0);
    EXPECT_EQ(d.m_BaudIndex, 0);
    EXPECT_EQ(Selected(IDC_BAUDRATE), "9600");
    EXPECT_EQ(host.ComboGetCurSel(IDC_DEVICETYPE), 0);
}

// With withUser, a [USER] section for Hans follows the twenty entries, so the row using it shows
// that user entries find no slot left.
std::string TwentyDevices(bool withUser)
{
    std::string text = "[RS232]\nCOM=1\n[DEVICE]\n";
    for (int n = 1; n <= 20; ++n) text += "DEVNAME" + std::to_string(n) + "=T" + std::to_string(n) + ",f.BIN\n";
    if (withUser) text += "[USER]\nuser=Hans\nHans_1=U1,u.BIN\n";
    return text;
}
// Defined before kConfigCases, which stores its c_str(); namespace-scope objects in one file are
// initialized in order, so the string exists before the table and outlives it.
const std::string kTwentyWithUser = TwentyDevices(true);

std::vector<std::string> Numbered(const char* prefix, int count)
{
    std::vector<std::string> v;
    for (int n = 1; n <= count; ++n) v.push_back(prefix + std::to_string(n));
    return v;
}

// Eighteen device entries and three user entries for Hans: 18 + 3 is one more than the twenty
// slots, so U3 must be dropped.
const std::string kEighteenAndUsers = [] {
    std::string text = "[RS232]\nCOM=1\n[DEVICE]\n";
    for (int n = 1; n <= 18; ++n) text += "DEVNAME" + std::to_string(n) + "=T" + std::to_string(n) + ",f.BIN\n";
    return text + "[USER]\nuser=Hans\nHans_1=U1,a\nHans_2=U2,b\nHans_3=U3,c\n";
}();

// The fixed file beats the program folder's; a Debug folder stands for its parent; the program
// file counts only with a usable COM (COM=-3 counts as missing), else a cwd file with COM moves
// start-up to cwd, while one without COM still supplies values but start-up stays prog. COM takes
// its first digit: 12 gives COM1, 7 the seventh entry DEMO, 9, 0 and empty select COM1. LANGUAGE
// gives 0 only for DE, DEUTSCH or empty; DEBUGOUT gives 1 for ON or empty, case-sensitive.
const ConfigCase kConfigCases[] = {
    {.name = "missing_file_takes_every_default"},
    {.name = "fixed_file_wins_over_the_program_folder",
     .programIni = "[RS232]\nCOM=2\n[COUNTRY]\nLANGUAGE=DEUTSCH\n",
     .fixedIni = "[RS232]\nCOM=3\n[COUNTRY]\nLANGUAGE=ENGLISH\n",
     .comText = "COM3",
     .language = 1},
    {.name = "debug_folder_means_its_parent",
     .programIni = "[RS232]\nCOM=4\n",
     .exeFolder = "prog/Debug",
     .comText = "COM4"},
    {.name = "current_directory_serves_when_com_is_missing",
     .programIni = "[COUNTRY]\nLANGUAGE=DEUTSCH\n",
     .currentIni = "[RS232]\nCOM=5\n[COUNTRY]\nLANGUAGE=ENGLISH\n",
     .startupFolder = "cwd",
     .comText = "COM5",
     .language = 1},
    {.name = "current_directory_without_com_keeps_program_folder",
     .currentIni = "[COUNTRY]\nLANGUAGE=ENGLISH\n",
     .language = 1},
    {.name = "com_dash_counts_as_missing",
     .programIni = "[RS232]\nCOM=-3\n",
     .currentIni = "[RS232]\nCOM=6\n",
     .startupFolder = "cwd",
     .comText = "COM6"},
    {.name = "program_file_without_com_is_passed_over",
     .programIni = "[COUNTRY]\nLANGUAGE=ENGLISH\n[DEVICE]\nDEVNAME1=DE7280,a.BIN\n"},
    {.name = "com_3", .programIni = "[RS232]\nCOM=3\n", .comText = "COM3"},
    {.name = "com_12_counts_its_first_digit", .programIni = "[RS232]\nCOM=12\n", .comText = "COM1"},
    {.name = "com_7_is_demo", .programIni = "[RS232]\nCOM=7\n", .comText = "DEMO"},
    {.name = "com_beyond_the_list_selects_com1", .programIni = "[RS232]\nCOM=9\n", .comText = "COM1"},
    {.name = "com_0_selects_com1", .programIni = "[RS232]\nCOM=0\n", .comText = "COM1"},
    {.name = "com_empty_selects_com1", .programIni = "[RS232]\nCOM=\n", .comText = "COM1"},
    {.name = "language_de", .programIni = "[RS232]\nCOM=1\n[COUNTRY]\nLANGUAGE=DE\n"},
    {.name = "language_empty", .programIni = "[RS232]\nCOM=1\n[COUNTRY]\nLANGUAGE=\n"},
    {.name = "language_deutsch", .programIni = "[RS232]\nCOM=1\n[COUNTRY]\nLANGUAGE=DEUTSCH\n"},
    {.name = "language_english", .programIni = "[RS232]\nCOM=1\n[COUNTRY]\nLANGUAGE=ENGLISH\n", .language = 1},
    {.name = "language_lower_case", .programIni = "[RS232]\nCOM=1\n[COUNTRY]\nLANGUAGE=deutsch\n", .language = 1},
    {.name = "language_longer_than_the_word", .programIni = "[RS232]\nCOM=1\n[COUNTRY]\nLANGUAGE=DEUTSCHLAND\n", .language = 1},
    {.name = "debugout_on", .programIni = "[RS232]\nCOM=1\n[DEBUG]\nDEBUGOUT=ON\n", .debugOut = 1},
    {.name = "debugout_empty", .programIni = "[RS232]\nCOM=1\n[DEBUG]\nDEBUGOUT=\n", .debugOut = 1},
    {.name = "debugout_off", .programIni = "[RS232]\nCOM=1\n[DEBUG]\nDEBUGOUT=OFF\n"},
    {.name = "debugout_lower_case", .programIni = "[RS232]\nCOM=1\n[DEBUG]\nDEBUGOUT=on\n"},
    {.name = "debugpath_aktiv", .programIni = "[RS232]\nCOM=1\n[DEBUG]\nDEBUGPATH=AKTIV\n", .debugMode = 1},
    {.name = "debugpath_other", .programIni = "[RS232]\nCOM=1\n[DEBUG]\nDEBUGPATH=AKT\n"},
    {.name = "device_entries_replace_the_resource_entries",
     .programIni = "[RS232]\nCOM=1\n[DEVICE]\nDEVNAME1=DE7280,DE7280.BIN\nDEVNAME2=OL8460,fw\\OL8460\\V2.BIN\n",
     .entries = 2,
     .devices = {"DE7280", "OL8460"},
     .defaultFiles = {"DE7280.BIN", "fw/OL8460/V2.BIN"}},
    {.name = "split_at_the_first_comma",
     .programIni = "[RS232]\nCOM=1\n[DEVICE]\nDEVNAME1=OL9380_DIG extra,/opt/fw/a,b.BIN\nDEVNAME2=,lonely.BIN\n",
     .entries = 2,
     .devices = {"OL9380_DIG extra", ""},
     .defaultFiles = {"/opt/fw/a,b.BIN", "lonely.BIN"}},
    {.name = "reading_stops_at_the_first_gap",
     .programIni = "[RS232]\nCOM=1\n[DEVICE]\nDEVNAME1=DE7280,a.BIN\nDEVNAME3=OL8460,c.BIN\n",
     .entries = 1,
     .devices = {"DE7280"},
     .defaultFiles = {"a.BIN"}},
    {.name = "user_prefix_matches",
     .programIni = "[RS232]\nCOM=1\n[DEVICE]\nDEVNAME1=DE7280,a.BIN\n[USER]\nuser=Ha\nHans_1=OP6120,u1.BIN\nHans_2=RE418,u2.BIN\n"
                   "Hans_4=OL7270,u4.BIN\n",
     .entries = 3,
     .devices = {"DE7280", "OP6120", "RE418"},
     .defaultFiles = {"a.BIN", "u1.BIN", "u2.BIN"}},
    {.name = "user_of_another_name_reads_nothing",
     .programIni = "[RS232]\nCOM=1\n[DEVICE]\nDEVNAME1=DE7280,a.BIN\n[USER]\nuser=Fritz\nHans_1=OP6120,u1.BIN\n",
     .entries = 1,
     .devices = {"DE7280"},
     .defaultFiles = {"a.BIN"}},
    {.name = "user_longer_than_the_name_reads_nothing",
     .programIni = "[RS232]\nCOM=1\n[USER]\nuser=Hansi\nHans_1=OP6120,u1.BIN\n"},
    {.name = "user_entries_alone_replace_the_resource_entries",
     .programIni = "[RS232]\nCOM=1\n[USER]\nuser=Hans\nHans_1=OP1730,u1.BIN\n",
     .entries = 1,
     .devices = {"OP1730"},
     .defaultFiles = {"u1.BIN"}},
    {.name = "unknown_user_has_a_fallback_name",
     .programIni = "[RS232]\nCOM=1\n[USER]\nuser=VELOXload user\nVELOXload user2_1=OP1730,u1.BIN\n",
     .user = "",
     .entries = 1,
     .devices = {"OP1730"},
     .defaultFiles = {"u1.BIN"}},
    {.name = "twenty_device_entries_leave_no_room_for_users",
     .programIni = kTwentyWithUser.c_str(),
     .entries = 20,
     .devices = Numbered("T", 20),
     .defaultFiles = std::vector<std::string>(20, "f.BIN")},
    {.name = "user_entries_stop_at_twenty_in_all",
     .programIni = kEighteenAndUsers.c_str(),
     .entries = 20,
     .devices = [] {
         // T1 to T18 come from [DEVICE], then U1 and U2 fill slots 19 and 20; U3 with file c is
         // not taken.
         auto v = Numbered("T", 18);
         v.push_back("U1");
         v.push_back("U2");
         return v;
     }(),
     .defaultFiles = {"f.BIN", "f.BIN", "f.BIN", "f.BIN", "f.BIN", "f.BIN", "f.BIN", "f.BIN", "f.BIN", "f.BIN",
                      "f.BIN", "f.BIN", "f.BIN", "f.BIN", "f.BIN", "f.BIN", "f.BIN", "f.BIN", "a", "b"}},
    {.name = "entry_without_comma_is_an_error",
     .programIni = "[RS232]\nCOM=1\n[COUNTRY]\nLANGUAGE=ENGLISH\n[DEVICE]\nDEVNAME1=DE7280,a.BIN\nDEVNAME2=OL8460\n"
                   "DEVNAME3=RE418,c.BIN\n[DEBUG]\nDEBUGOUT=ON\n",
     .entries = 0,
     .language = 1,
     .devices = {"DE7280"},
     .defaultFiles = {"a.BIN"},
     .messageBoxes = 1},
    {.name = "user_entry_without_comma_is_an_error",
     .programIni = "[RS232]\nCOM=1\n[USER]\nuser=Hans\nHans_1=OP1730\n",
     .entries = 0,
     .messageBoxes = 1},
    {.name = "quoted_and_padded_values",
     .programIni = "\xEF\xBB\xBF[rs232]\r\n COM = \"2\" \r\n[Country]\r\nLanguage='ENGLISH'\r\n"
                   "[device]\r\ndevname1 = \"DE7280,a.BIN\"\r\n",
     .entries = 1,
     .comText = "COM2",
     .language = 1,
     .devices = {"DE7280"},
     .defaultFiles = {"a.BIN"}},
};

// The row name becomes the test name, so names must be unique and hold only letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(Ini, ConfigurationCases, ::testing::ValuesIn(kConfigCases),
                         [](const auto& info) { return std::string(info.param.name); });

using ConfigurationTest = ConfigurationFixture;

// With no program folder nothing is taken in: the cwd file with COM=3 is ignored, the start path
// stays cwd, no COM entry is selected (-1), control 1028 keeps its German text and nothing is
// traced.
TEST_F(ConfigurationTest, WithoutProgramFolderNothingIsRead)
{
    WriteIni("cwd", "[RS232]\nCOM=3\n[COUNTRY]\nLANGUAGE=ENGLISH\n");
    CUploadDlg& d = MakeDialog("", "Hans");
    EXPECT_EQ(d.ReadConfiguration(), 0);
    EXPECT_EQ(d.m_StartupPathName, root + "/cwd");
    EXPECT_EQ(d.m_Language, 0);
    EXPECT_EQ(host.ComboGetCurSel(IDC_COMPORT), -1);
    EXPECT_EQ(Items(IDC_DEVICETYPE), kResourceDevices);
    EXPECT_EQ(host.GetItemText(1028), "Gerätetyp:");
    EXPECT_EQ(trace, "");
}

// Only cwd has a file, yet the trace names the program folder's file and start-up stays prog;
// after the missing COM is reported, DEVNAME1 comes from cwd. Keys are traced up to and including
// the first absent one, so DEVNAME2 appears with an empty value.
TEST_F(ConfigurationTest, TracesTheFileTheFolderAndEveryDeviceKey)
{
    WriteIni("cwd", "[DEVICE]\nDEVNAME1=DE7280,a.BIN\n");
    CUploadDlg& d = MakeDialog("prog", "Hans");
    EXPECT_EQ(d.ReadConfiguration(), 1);
    EXPECT_EQ(trace, root + "/prog/VELOXload.Ini\n"
                     "m_StartupPathName=" + root + "/prog\n"
                     "Eintrag RS232 nicht gefunden\n"
                     "DEVNAME1=DE7280,a.BIN\n"
                     "DEVNAME2=\n");
}

// The fixed file has COM, so no not-found line comes between start-up and the device keys, and
// start-up is the parent of the Debug folder; rfind at position 0 only tests whether trace starts
// with the string.
TEST_F(ConfigurationTest, TracesTheFixedFileWhenItIsUsed)
{
    WriteIni("etc", "[RS232]\nCOM=2\n");
    MakeDialog("prog/Debug", "Hans").ReadConfiguration();
    EXPECT_EQ(trace.rfind(root + "/etc/VELOXload.Ini\nm_StartupPathName=" + root + "/prog\nDEVNAME1=", 0), 0u)
        << trace;
}

// DEBUGPATH=AKTIV shows and enables the three emulator checks, hidden before reading, but the
// simulate-target check stays hidden: simulating the target is offered as a second options entry
// instead, selected at index 1.
TEST_F(ConfigurationTest, DebugPathShowsTheEmulatorChecksAndSimulTarget)
{
    WriteIni("prog", "[RS232]\nCOM=1\n[DEBUG]\nDEBUGPATH=AKTIV\n");
    CUploadDlg& d = MakeDialog("prog", "Hans");
    for (int id : {IDC_SIMULATE_FLASH, IDC_PRELOADER_EMULATOR, IDC_ARM_EMULATOR})
        EXPECT_FALSE(host.IsItemVisible(id)) << id;
    d.ReadConfiguration();
    for (int id : {IDC_SIMULATE_FLASH, IDC_PRELOADER_EMULATOR, IDC_ARM_EMULATOR}) {
        EXPECT_TRUE(host.IsItemVisible(id)) << id;
        EXPECT_TRUE(host.IsItemEnabled(id)) << id;
    }
    EXPECT_FALSE(host.IsItemVisible(IDC_SIMULATE_TARGET));
    EXPECT_EQ(Items(IDC_OPTIONS), (std::vector<std::string>{"sende Uhrzeit+Datum", "Simuliere Target"}));
    EXPECT_EQ(host.ComboGetCurSel(IDC_OPTIONS), 1);
}

// ENGLISH switches the dialog's texts as well as m_Language; the options list holds one English
// entry, without the simulate entry that DEBUGPATH=AKTIV adds.
TEST_F(ConfigurationTest, LanguageIsAppliedToTheDialog)
{
    WriteIni("prog", "[RS232]\nCOM=1\n[COUNTRY]\nLANGUAGE=ENGLISH\n");
    MakeDialog("prog", "Hans").ReadConfiguration();
    EXPECT_TRUE(host.GetCheck(IDC_ENGLISH));
    EXPECT_TRUE(host.GetCheck(IDC_RS232));
    EXPECT_EQ(host.GetItemText(IDCANCEL_BUTTON), "Cancel");
    EXPECT_EQ(Items(IDC_OPTIONS), std::vector<std::string>{"transmitt Time+Date"});
}

// A DEMO key adds no second DEMO entry; without OnInitDialog no found ports follow, so the list is
// exactly these seven.
TEST_F(ConfigurationTest, DemoEntryStaysSingle)
{
    WriteIni("prog", "[RS232]\nCOM=1\nDEMO=DEMO\n");
    MakeDialog("prog", "Hans").ReadConfiguration();
    EXPECT_EQ(Items(IDC_COMPORT), (std::vector<std::string>{"COM1", "COM2", "COM3", "COM4", "COM5", "COM6", "DEMO"}));
}

// [PORTS] replaces a named port's path only when its value is not empty: COM3 becomes
// /dev/ttyUSB0, while COM5= keeps the default, which for COMn is /dev/ttyS(n-1), so COM5 gives
// /dev/ttyS4.
TEST_F(ConfigurationTest, PortPathsComeFromThePortsSection)
{
    WriteIni("prog", "[RS232]\nCOM=1\n[PORTS]\nCOM3=/dev/ttyUSB0\nCOM5=\n");
    CUploadDlg& d = MakeDialog("prog", "Hans");
    d.ReadConfiguration();
    const char* expected[] = {"/dev/ttyS0", "/dev/ttyS1", "/dev/ttyUSB0", "/dev/ttyS3", "/dev/ttyS4", "/dev/ttyS5"};
    for (int i = 0; i < 6; ++i) EXPECT_EQ(d.m_ComPortPath[i], expected[i]) << i;
}

// The mask keeps only the button part of the box's type, so the check holds whatever other flags
// come with MB_OK.
TEST_F(ConfigurationTest, MalformedEntryShowsTheIniError)
{
    WriteIni("prog", "[RS232]\nCOM=1\n[DEVICE]\nDEVNAME1=DE7280\n");
    MakeDialog("prog", "Hans").ReadConfiguration();
    ASSERT_EQ(host.MessageBoxes().size(), 1u);
    EXPECT_EQ(host.MessageBoxes()[0].text, "Fehler in INI-Datei");
    EXPECT_EQ(host.MessageBoxes()[0].type & kMessageBoxButtonMask, unsigned(MB_OK));
}

// The expected 252 characters are 259 minus the 7 of "DE7280,", as if the whole value were cut to
// 259 characters before being split at the comma; the entry is still counted.
TEST_F(ConfigurationTest, OverLongEntryIsCutToItsBuffer)
{
    const std::string file(400, 'f');
    const std::string text = "[RS232]\nCOM=1\n[DEVICE]\nDEVNAME1=DE7280," + file + "\n";
    WriteIni("prog", text.c_str());
    CUploadDlg& d = MakeDialog("prog", "Hans");
    EXPECT_EQ(d.ReadConfiguration(), 1);
    EXPECT_EQ(d.m_DeviceDefaultFile[0], std::string(259 - 7, 'f'));
}

// A 300-character user name is kept as its first 255 characters.
TEST_F(ConfigurationTest, PcUserNameIsKeptWithinItsBuffer)
{
    CUploadDlg& d = MakeDialog("prog", std::string(300, 'u'));
    d.ReadConfiguration();
    EXPECT_EQ(d.m_PcUserName, std::string(255, 'u'));
}

}  // namespace
}  // namespace velox
