/*
 * Drives one action through the dialog object on a headless host. Run installs the output hooks
 * and the interrupt callback and initialises the dialog. The action's Run method then sets the
 * controls in order (language, device type, image or baud, link, options), presses one button and
 * pumps the host's loop until the action ends. Status texts, progress and message boxes come back
 * through hooks on the host, and AnswerBox answers each box at a terminal or by policy. Conclude
 * turns the flags these hooks set, together with the last status text, into the exit status.
 */
#include "cli_session.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <vector>

#include "box_policy.h"
#include "dialog/controls.h"
#include "platform/clock.h"
#include "platform/paths.h"

namespace velox::cli {

namespace {

constexpr int kFinishedText = 2026;       // "Programmierung beendet"
constexpr int kClockSetText = 2016;       // "Uhrzeit und Datum programmiert"
constexpr int kSendTimeOption = 2017;     // options entry: send time and date
constexpr int kSimulTargetOption = 2037;  // options entry (debug mode): read the flash back
constexpr const char* kClockUpdatedPrefix = "Update OK: ";  // a handheld road ends with its clock
constexpr const char* kReadbackDoneText = "Flash gelesen";
// 0x80000 is 524,288 bytes. It is the amount written to the --out file and one of the two ranges
// the progress bar shows as bytes.
constexpr uint32_t kReadbackBytes = 0x80000;
constexpr const char* kDemoEntry = "DEMO";
constexpr uint64_t kMsPerSecond = 1000;

// Road timers (clock, programming, read-back, handshake, upload, reply wait).
constexpr int kRoadTimers[] = {TIMER_CLOCK, TIMER_PROGRAM, TIMER_READBACK, TIMER_HANDHELD, TIMER_UPLOAD,
                               TIMER_REPLY};

bool IsBlank(const std::string& text)
{
    // An empty or all-whitespace text counts as blank.
    for (unsigned char c : text)
        if (!std::isspace(c)) return false;
    return true;
}

int FindComboText(IDialogHost& host, int id, const std::string& text)
{
    // Returns the first exactly equal entry, or -1 when none matches.
    const int count = host.ComboGetCount(id);
    for (int i = 0; i < count; ++i)
        if (host.ComboGetText(id, i) == text) return i;
    return -1;
}

std::string AbsolutePath(const std::string& path)
{
    std::error_code ec;
    const std::filesystem::path p = std::filesystem::absolute(path, ec);
    // On failure the path is kept as given. Normalising lets ImageLoaded compare it with the path
    // the dialog builds.
    return ec ? path : p.lexically_normal().string();
}

uint64_t FileSize(const std::string& path)
{
    struct stat st {};
    // A file that cannot be stat'ed reports size 0, which makes ImageLoaded fail for it.
    return stat(path.c_str(), &st) == 0 ? uint64_t(st.st_size) : 0;
}

}  // namespace

CliSession::CliSession(const CliOptions& options, InterruptWatch& watch)
    : m_options(options),
      m_watch(watch),
      m_bar(isatty(STDERR_FILENO) ? STDERR_FILENO : -1),
      m_out(stdout, m_bar),
      m_host(SystemClock()),
      m_dlg(m_host)
{
    // Prompts need a terminal on standard input, and --yes turns them off even there.
    m_interactive = isatty(STDIN_FILENO) && !options.yes;
}

CliSession::~CliSession()
{
    // Dropping the callback first keeps a late signal from posting to a host that is being
    // destroyed.
    m_watch.Stop();
    m_bar.Clear();
}

// ---- output and answers ---------------------------------------------------

void CliSession::InstallOutput(bool showStatus)
{
    m_host.onTextChanged = [this, showStatus](int id, const std::string& text) {
        // Only the status line counts. m_lastStatus is kept even for ports, where showStatus is
        // false, because EndedWith reads it.
        if (id != IDC_STATUS || IsBlank(text)) return;
        m_lastStatus = text;
        if (showStatus) m_out.Status(text);
    };
    m_host.onProgress = [this](int32_t pos, int32_t low, int32_t high) {
        const int64_t span = int64_t(high) - int64_t(low);
        // The bar shows bytes only for a range as long as the loaded image or the read-back. For
        // example, 0..524288 counts bytes and 0..100 does not.
        const bool bytes = span > 0 && (uint64_t(span) == m_dlg.m_FirmwareSize || span == kReadbackBytes);
        m_bar.Update(pos, low, high, bytes);
    };
    m_host.SetMessageBoxPolicy(
        [this](const std::string& text, const std::string&, unsigned type) { return AnswerBox(text, type); });
}

int CliSession::AnswerBox(const std::string& text, unsigned type)
{
    m_out.Message(text);
    const BoxKind kind = ClassifyBox(type);
    int answer = 0;
    if (m_interactive) {
        answer = AskAtTerminal(type, m_watch.WakeFd());
        // A prompt broken by an interrupt is answered as a question without force, which picks the
        // answer that stops.
        if (answer < 0) answer = PolicyAnswer(BoxKind::Question, type, false);  // interrupted: stop
    } else {
        answer = PolicyAnswer(kind, type, m_options.force);
    }
    m_out.Answer(AnswerLabel(answer));
    // Boxes raised while the controls are being set do not judge the run. After the press, an
    // information box counts as an error and any answer that does not go on counts as a refusal.
    if (m_pressed) {
        if (kind == BoxKind::Information) m_errorBox = true;
        else if (!AnswerGoesOn(type, answer)) m_refused = true;
    }
    return answer;
}

void CliSession::OnInterrupt()
{
    // Runs on the dialog's thread, like a click on Cancel.
    m_cancelDelivered = true;
    // The flag just set lets RunToEnd stop waiting even while road timers still run.
    m_out.Note("interrupted: cancelling");
    m_dlg.OnCancel();
}

// ---- setting the controls ---------------------------------------------------

void CliSession::ApplyLanguageOption()
{
    if (m_options.language.empty()) return;
    // Any value other than "en" selects German; the parser admits only de and en.
    m_host.Click(m_options.language == "en" ? IDC_ENGLISH : IDC_DEUTSCH);
}

bool CliSession::SelectDeviceType(const std::string& imagePath)
{
    int index = FindComboText(m_host, IDC_DEVICETYPE, m_options.deviceType);
    if (index < 0) {
        // An unknown type is appended to the list, and the returned index is used from here on.
        index = m_host.ComboAddString(IDC_DEVICETYPE, m_options.deviceType);
        m_out.Note("device type \"" + m_options.deviceType + "\" is not configured; added for this run");
    }
    // The entry's default file is what a type change loads silently.
    if (index >= 0 && index < kDeviceEntries && !imagePath.empty()) m_dlg.m_DeviceDefaultFile[index] = imagePath;
    // Selecting the entry performs the type change, which loads the default file set just above.
    // Reading the selection back confirms that it took.
    m_host.SelectComboEntry(IDC_DEVICETYPE, index);
    if (m_host.ComboGetCurSel(IDC_DEVICETYPE) != index) {
        m_out.Note("the device type \"" + m_options.deviceType + "\" could not be selected");
        return false;
    }
    return true;
}

bool CliSession::ImageLoaded(const std::string& imagePath) const
{
    // The dialog's directory and file name are joined and normalised the same way as imagePath, so
    // the same file compares equal.
    const std::string chosen = AbsolutePath(NormalizeSeparators(m_dlg.m_FileDirectory + m_dlg.m_FileName));
    // Loaded means the same path, data present, and a size equal to the file on disk.
    return chosen == imagePath && m_dlg.m_pFirmwareData != m_dlg.m_NoData &&
           m_dlg.m_FirmwareSize == FileSize(imagePath);
}

bool CliSession::SelectImage(const std::string& imagePath)
{
    // Skipped when the type change already loaded this image.
    if (!ImageLoaded(imagePath)) {
        // The same silent selection a type change runs, with the given file.
        const std::filesystem::path p(imagePath);
        m_dlg.m_FileDirectory = p.parent_path().string() + "/";
        m_dlg.m_FileName = p.filename().string();
        // The silent flag is set only around the file selection and the default-baud choice, then
        // cleared.
        m_dlg.m_SilentFileSelect = 1;
        m_dlg.OnFileselect();
        m_dlg.SelectDefaultBaud(m_dlg.m_DeviceCode);
        m_dlg.m_SilentFileSelect = 0;
    }
    // The dialog's state after the load decides success.
    if (!ImageLoaded(imagePath)) {
        // The file field tells which file was missing (the image or a helper file).
        m_out.Note("the image " + imagePath + " could not be loaded: " + m_host.GetItemText(IDC_FILEPATH));
        return false;
    }
    return true;
}

bool CliSession::SelectLink()
{
    if (m_options.usb) {
        // The box is clicked only when unchecked, and m_Link must then read 1.
        if (!m_host.GetCheck(IDC_USB)) m_host.Click(IDC_USB);
        if (!m_host.GetCheck(IDC_USB) || m_dlg.m_Link != 1) {
            m_out.Note("the USB link could not be selected");
            return false;
        }
        return true;
    }
    int index = FindComboText(m_host, IDC_COMPORT, m_options.port);
    // A port text the list lacks, such as a device path, is appended and then selected.
    if (index < 0) index = m_host.ComboAddString(IDC_COMPORT, m_options.port);
    m_host.SelectComboEntry(IDC_COMPORT, index);
    // Leaving USB goes through the RS232 control; the serial link must then show m_Link 0.
    if (m_host.GetCheck(IDC_USB)) m_host.Click(IDC_RS232);
    if (m_host.ComboGetCurSel(IDC_COMPORT) != index || m_dlg.m_Link != 0) {
        m_out.Note("the interface " + m_options.port + " could not be selected");
        return false;
    }
    return true;
}

void CliSession::SetUploadControls()
{
    if (!m_options.blockSize.empty()) {
        const int index = FindComboText(m_host, IDC_BLOCKSIZE, m_options.blockSize);
        // A block size the list lacks is ignored without a note.
        if (index >= 0) m_host.SelectComboEntry(IDC_BLOCKSIZE, index);
    }
    const struct {
        int id;
        bool on;
        int CUploadDlg::*field;
    } checks[] = {
        {IDC_SIMULATE_FLASH, m_options.simulateFlash, &CUploadDlg::m_SimulateFlash},
        {IDC_PRELOADER_EMULATOR, m_options.preloaderEmulator, &CUploadDlg::m_PreloaderEmulator},
        {IDC_ARM_EMULATOR, m_options.armEmulator, &CUploadDlg::m_ArmEmulator},
    };
    for (const auto& c : checks) {
        m_host.SetCheck(c.id, c.on);
        // Each check box is set both on the control and in its dialog field, reached through the
        // member pointer in the table.
        m_dlg.*c.field = c.on ? 1 : 0;
    }
}

bool CliSession::SelectBaud()
{
    // Without --baud, the rate the device type selected is kept.
    if (m_options.baud.empty()) return true;
    const int index = FindComboText(m_host, IDC_BAUDRATE, m_options.baud);
    if (index < 0) {
        m_out.Note("the baud list has no entry " + m_options.baud);
        return false;
    }
    m_host.ComboSetCurSel(IDC_BAUDRATE, index);
    // The index is stored in the dialog as well as in the combo box.
    m_dlg.m_BaudIndex = index;
    return true;
}

bool CliSession::SelectOption(int textId)
{
    // The entry is found by its text in the current language, so ApplyLanguageOption and any
    // debug-mode switch must run first.
    const int index = FindComboText(m_host, IDC_OPTIONS, m_dlg.LookupText(textId));
    if (index < 0) {
        m_out.Note(std::string("the options list has no entry \"") + m_dlg.LookupText(textId) + "\"");
        return false;
    }
    m_host.SelectComboEntry(IDC_OPTIONS, index);
    return true;
}

bool CliSession::Press(int buttonId)
{
    // If an interrupt arrived before the press, nothing is sent.
    if (m_watch.Signal() != 0) return false;
    if (!m_host.IsItemEnabled(buttonId)) {
        m_out.Note(buttonId == IDC_UPLOAD ? "Upload is not possible: the image was not accepted for this device type"
                                          : "the button stayed disabled; nothing was sent");
        return false;
    }
    // Set before the click, so boxes raised by the click itself are judged.
    m_pressed = true;
    m_host.Click(buttonId);
    return true;
}

// ---- running and judging ------------------------------------------------------

bool CliSession::RunToEnd()
{
    // The action is done when Cancel was delivered, or when no road timer runs and the dialog is
    // no longer busy.
    auto ended = [this] {
        if (m_cancelDelivered) return true;
        for (int id : kRoadTimers)
            if (m_host.IsTimerRunning(id)) return false;
        return m_dlg.m_Busy == 0;
    };
    // Example: 1800 s gives a limit of 1,800,000 ms.
    const bool done = m_host.RunUntil(ended, uint64_t(m_options.timeoutSeconds) * kMsPerSecond);
    // If the host ended on its own, the missing end is not a timeout.
    if (!done && !m_host.Ended()) {
        m_timedOut = true;
        m_out.Note("no end within " + std::to_string(m_options.timeoutSeconds) + " s; cancelling");
    }
    return done;
}

bool CliSession::EndedWith(std::initializer_list<std::string> texts, const std::string& prefix) const
{
    for (const std::string& t : texts)
        if (m_lastStatus == t) return true;
    // Example: prefix "Update OK: " accepts any status that starts with it. An empty prefix
    // accepts nothing beyond the listed texts.
    return !prefix.empty() && m_lastStatus.compare(0, prefix.size(), prefix) == 0;
}

int CliSession::Conclude(bool succeeded)
{
    // An interrupt that came while nothing ran still ends the run as Cancel.
    if (m_watch.Signal() != 0 && !m_cancelDelivered) m_out.Note("interrupted");
    // Close as the window does: port released, RTS dropped, buffers freed.
    if (!m_host.Ended()) m_dlg.OnCancel();
    m_bar.Clear();
    // A signal overrides every other outcome; SIGINT gives 128 + 2 = 130.
    if (const int sig = m_watch.Signal()) return kExitSignalBase + sig;
    // Success also needs no error box, no refusal and no timeout.
    const bool ok = succeeded && !m_errorBox && !m_refused && !m_timedOut;
    return ok ? kExitSuccess : kExitFailure;
}

bool CliSession::WriteReadBuffer()
{
    if (!m_dlg.m_pReadBuffer) {
        m_out.Note("no read-back data to write");
        return false;
    }
    std::ofstream out(m_options.outFile, std::ios::binary | std::ios::trunc);
    // Exactly kReadbackBytes are written from m_pReadBuffer.
    out.write(reinterpret_cast<const char*>(m_dlg.m_pReadBuffer), kReadbackBytes);
    out.close();
    // Checked after close, so a failed flush is reported too.
    if (!out) {
        m_out.Note("cannot write " + m_options.outFile);
        return false;
    }
    return true;
}

int CliSession::RunUpload()
{
    const std::string image = AbsolutePath(m_options.imageFile);
    ApplyLanguageOption();
    // Stops at the first failed step. The device type comes first because its change loads the
    // default file that SelectDeviceType points at the image.
    if (!SelectDeviceType(image) || !SelectImage(image) || !SelectLink()) return Conclude(false);
    SetUploadControls();
    if (!Press(IDC_UPLOAD)) return Conclude(false);
    RunToEnd();
    // The upload counts as done when the last status is the finished text, or starts with the
    // clock prefix on a handheld road.
    return Conclude(EndedWith({m_dlg.LookupText(kFinishedText)}, kClockUpdatedPrefix));
}

int CliSession::RunClock()
{
    ApplyLanguageOption();
    // Clock order: type without an image, then link, optional baud, and the send-time entry of the
    // options list.
    if (!SelectDeviceType({}) || !SelectLink() || !SelectBaud() || !SelectOption(kSendTimeOption))
        return Conclude(false);
    if (!Press(IDC_OK_OPTION)) return Conclude(false);
    RunToEnd();
    return Conclude(EndedWith({m_dlg.LookupText(kClockSetText)}));
}

int CliSession::RunReadback()
{
    ApplyLanguageOption();
    if (!SelectDeviceType({}) || !SelectLink() || !SelectBaud()) return Conclude(false);
    if (!m_dlg.m_DebugMode) {
        // The read-back is a debug-mode option; switch it on for this run.
        m_dlg.m_DebugMode = 1;
        // Reapplied after the switch and before SelectOption looks up the debug-mode entry.
        m_dlg.ApplyLanguage(m_dlg.m_Language);
    }
    if (!SelectOption(kSimulTargetOption) || !Press(IDC_OK_OPTION)) return Conclude(false);
    RunToEnd();
    // Judged before writing, so no file is written after a failed, refused, timed-out or
    // interrupted read.
    const bool read = EndedWith({kReadbackDoneText}) && !m_errorBox && !m_refused && !m_timedOut &&
                      m_watch.Signal() == 0 && WriteReadBuffer();
    return Conclude(read);
}

int CliSession::RunPorts()
{
    struct Entry {
        std::string text, path;
    };
    std::vector<Entry> entries;
    size_t width = 0;
    for (int i = 0; i < m_host.ComboGetCount(IDC_COMPORT); ++i) {
        const std::string text = m_host.ComboGetText(IDC_COMPORT, i);
        // DEMO has no device behind it; every other entry asks the dialog for its path.
        const std::string path = text == kDemoEntry ? std::string("(no port)") : m_dlg.PortPathFor(text);
        // The column width counts only entries that are printed with a path beside them.
        if (path != text) width = std::max(width, text.size());
        entries.push_back({text, path});
    }
    for (const auto& [text, path] : entries) {
        // A device found on the machine is its own path.
        if (path == text)
            std::printf("%s\n", text.c_str());
        else
            std::printf("%-*s  %s\n", int(width), text.c_str(), path.c_str());
    }
    std::fflush(stdout);
    // Closes the dialog, since no action ran to close it.
    if (!m_host.Ended()) m_dlg.OnCancel();
    return kExitSuccess;
}

int CliSession::Run()
{
    // Installed before OnInitDialog, so texts and boxes raised during initialisation already pass
    // through the hooks. Ports prints no status.
    InstallOutput(m_options.action != Action::Ports);
    // The watch thread only posts; OnInterrupt then runs on the host's loop.
    m_watch.Start([this](int) { m_host.Post([this] { OnInterrupt(); }); });
    m_dlg.OnInitDialog();
    switch (m_options.action) {
    case Action::Upload: return RunUpload();
    case Action::Clock: return RunClock();
    case Action::Readback: return RunReadback();
    case Action::Ports: return RunPorts();
    }
    return kExitFailure;
}

}  // namespace velox::cli
