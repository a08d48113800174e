// Reading VELOXload.Ini once at start: interface and device lists, the
// per-entry default firmware files, language, debug switches.
#include <string>
#include <string_view>

#include "dialog/controls.h"
#include "dialog/upload_dlg.h"
#include "platform/ini_reader.h"
#include "platform/paths.h"
#include "platform/trace.h"

namespace velox {

namespace {

constexpr size_t kValueBufferSize = 80;    // single values
constexpr size_t kEntryBufferSize = 260;   // device entries and port paths
constexpr size_t kUserNameBufferSize = 256;
constexpr std::string_view kConfigFileName = "VELOXload.Ini";
constexpr std::string_view kUnknownUserName = "VELOXload user2";
constexpr std::string_view kIniErrorText = "Fehler in INI-Datei";
constexpr std::string_view kDemoEntry = "DEMO";
constexpr char kComMissing = '-';
constexpr char kFirstComDigit = '1';
constexpr int kDebugControls[] = {IDC_SIMULATE_FLASH, IDC_PRELOADER_EMULATOR, IDC_ARM_EMULATOR};

// The value compared with a word over the value's own length: an empty
// value or any leading part of the word counts as equal.
bool EqualOverOwnLength(std::string_view value, std::string_view word)
{
    return value.size() <= word.size() && word.starts_with(value);
}

std::string Truncated(std::string text, size_t bufferSize)
{
    if (text.size() > bufferSize - 1) text.resize(bufferSize - 1);
    return text;
}

enum class EntryResult { Added, End, Malformed };

// One run of ReadConfiguration: the file in use and the entries read so far.
class ConfigurationReader {
public:
    explicit ConfigurationReader(CUploadDlg& dlg) : m_Dlg(dlg), m_Host(dlg.Host()) {}

    int Run();

private:
    std::string Read(const char* section, const std::string& key, const char* defaultValue,
                     size_t bufferSize) const
    {
        return GetPrivateProfileString(section, key, defaultValue, bufferSize, m_File);
    }

    bool FindProgramFolder();
    void ChooseFile();
    void ReadComPort();
    void ReadPortPaths();
    void ReadDemoEntry();
    void ReadDebugPath();
    void ReadLanguage();
    bool ReadDeviceEntries();
    bool ReadUserEntries();
    void ReadDebugOut();
    void FinishTexts();
    EntryResult AddEntry(const std::string& value);
    void SelectComEntry(char digit);

    CUploadDlg& m_Dlg;
    IDialogHost& m_Host;
    std::string m_File;
    int m_Entries = 0;
};

int ConfigurationReader::Run()
{
    std::string user = m_Dlg.m_Environment.userName;
    m_Dlg.m_PcUserName = user.empty() ? std::string(kUnknownUserName) : Truncated(user, kUserNameBufferSize);
    if (!FindProgramFolder()) return 0;
    ChooseFile();
    ReadComPort();
    ReadPortPaths();
    ReadDemoEntry();
    m_Dlg.SelectDefaultBaud(0);
    ReadDebugPath();
    ReadLanguage();
    // A malformed entry still leaves a dialog in the configured language
    // with its options list, so the user can read the message's effect.
    if (!ReadDeviceEntries() || !ReadUserEntries()) {
        FinishTexts();
        return 0;
    }
    ReadDebugOut();
    FinishTexts();
    return m_Entries;
}

bool ConfigurationReader::FindProgramFolder()
{
    const std::string folder = ProgramFolderFrom(m_Dlg.m_Environment.executableFolder);
    if (folder.empty()) return false;
    m_Dlg.m_StartupPathName = folder;
    return true;
}

void ConfigurationReader::ChooseFile()
{
    m_File = JoinPath(m_Dlg.m_StartupPathName, std::string(kConfigFileName));
    const std::string fixed = FixedConfigFile();
    if (CanOpenForReading(fixed)) m_File = fixed;
    TraceWrite(m_File);
    TraceWrite("\n");
    Trace("m_StartupPathName=%s\n", m_Dlg.m_StartupPathName.c_str());
}

// Without a COM entry the file in the current directory takes over; when
// that one has the entry, the current directory is the program folder.
void ConfigurationReader::ReadComPort()
{
    std::string com = Read("RS232", "COM", "-", kValueBufferSize);
    if (com.starts_with(kComMissing)) {
        Trace("Eintrag RS232 nicht gefunden\n");
        m_File = JoinPath(m_Dlg.m_InitialDirectory, std::string(kConfigFileName));
        com = Read("RS232", "COM", "-", kValueBufferSize);
        if (com.starts_with(kComMissing))
            com = std::string(1, kFirstComDigit);
        else
            m_Dlg.m_StartupPathName = m_Dlg.m_InitialDirectory;
    }
    SelectComEntry(com.empty() ? '\0' : com.front());
}

// Only the first character counts; one that names no entry selects COM1
// rather than leaving the interface list without a selection.
void ConfigurationReader::SelectComEntry(char digit)
{
    int index = digit - kFirstComDigit;
    if (index < 0 || index >= m_Host.ComboGetCount(IDC_COMPORT)) index = 0;
    m_Host.ComboSetCurSel(IDC_COMPORT, index);
}

// A port without a key, or with an empty one, keeps the dialog's default path.
void ConfigurationReader::ReadPortPaths()
{
    int number = 1;
    for (std::string& portPath : m_Dlg.m_ComPortPath) {
        const std::string path = Read("PORTS", "COM" + std::to_string(number++), portPath.c_str(), kEntryBufferSize);
        if (!path.empty()) portPath = path;
    }
}

// The interface list already holds "DEMO"; a second one would only confuse.
void ConfigurationReader::ReadDemoEntry()
{
    if (Read("RS232", "DEMO", "0", kValueBufferSize) != kDemoEntry) return;
    const int count = m_Host.ComboGetCount(IDC_COMPORT);
    for (int i = 0; i < count; ++i)
        if (m_Host.ComboGetText(IDC_COMPORT, i) == kDemoEntry) return;
    m_Host.ComboAddString(IDC_COMPORT, std::string(kDemoEntry));
}

void ConfigurationReader::ReadDebugPath()
{
    if (Read("DEBUG", "DEBUGPATH", "0", kValueBufferSize) != "AKTIV") return;
    for (int id : kDebugControls) {
        m_Host.ShowItem(id, true);
        m_Host.EnableItem(id, true);
    }
    m_Dlg.m_DebugMode = 1;
}

void ConfigurationReader::ReadLanguage()
{
    const std::string language = Read("COUNTRY", "LANGUAGE", "DEUTSCH", kValueBufferSize);
    m_Dlg.m_Language = EqualOverOwnLength(language, "DEUTSCH") ? 0 : 1;
    m_Dlg.m_Link = 0;
    m_Dlg.UpdateData(false);
}

bool ConfigurationReader::ReadDeviceEntries()
{
    for (int n = 1; n <= kDeviceEntries; ++n) {
        const std::string key = "DEVNAME" + std::to_string(n);
        TraceWrite(key);
        TraceWrite("=");
        const std::string value = Read("DEVICE", key, "", kEntryBufferSize);
        TraceWrite(value);
        TraceWrite("\n");
        const EntryResult result = AddEntry(value);
        if (result == EntryResult::Malformed) return false;
        if (result == EntryResult::End) break;
    }
    return true;
}

bool ConfigurationReader::ReadUserEntries()
{
    const std::string& user = m_Dlg.m_PcUserName;
    if (!EqualOverOwnLength(Read("USER", "user", "---", kValueBufferSize), user)) return true;
    for (int k = 1; m_Entries < kDeviceEntries; ++k) {
        const EntryResult result = AddEntry(Read("USER", user + "_" + std::to_string(k), "", kEntryBufferSize));
        if (result == EntryResult::Malformed) return false;
        if (result == EntryResult::End) break;
    }
    return true;
}

// "type text,default file": the text goes to the device-type list, the file
// to the entry's default-file slot. The resource entries give way to the
// first configured one.
EntryResult ConfigurationReader::AddEntry(const std::string& value)
{
    if (value.empty() || m_Entries >= kDeviceEntries) return EntryResult::End;
    const size_t comma = value.find(',');
    if (comma == std::string::npos) {
        m_Host.MessageBox(std::string(kIniErrorText), std::string(kMessageCaption), MB_OK);
        return EntryResult::Malformed;
    }
    if (m_Entries == 0) m_Host.ComboReset(IDC_DEVICETYPE);
    m_Host.ComboAddString(IDC_DEVICETYPE, value.substr(0, comma));
    m_Dlg.m_DeviceDefaultFile[m_Entries] = NormalizeSeparators(value.substr(comma + 1));
    ++m_Entries;
    return EntryResult::Added;
}

void ConfigurationReader::ReadDebugOut()
{
    const std::string debugOut = Read("DEBUG", "DEBUGOUT", "---", kValueBufferSize);
    g_DebugOut = EqualOverOwnLength(debugOut, "ON") ? 1 : 0;
}

void ConfigurationReader::FinishTexts()
{
    m_Host.ComboSetCurSel(IDC_DEVICETYPE, 0);
    m_Dlg.UpdateData(true);
    m_Dlg.ApplyLanguage(m_Dlg.m_Language);
    m_Dlg.UpdateData(false);
}

}  // namespace

int CUploadDlg::ReadConfiguration()
{
    ConfigurationReader reader(*this);
    return reader.Run();
}

}  // namespace velox
