#pragma once
// One run of the command line: the dialog object on the headless host, its
// controls set from the options, one button pressed, the event loop run until
// the action has ended, and the outcome turned into an exit status.
#include <string>

#include "cli_options.h"
#include "dialog/upload_dlg.h"
#include "interrupt_watch.h"
#include "platform/headless_host.h"
#include "terminal_output.h"

namespace velox::cli {

inline constexpr int kExitSuccess = 0;
inline constexpr int kExitFailure = 1;
inline constexpr int kExitSignalBase = 128;

class CliSession {
public:
    CliSession(const CliOptions& options, InterruptWatch& watch);
    ~CliSession();
    CliSession(const CliSession&) = delete;
    CliSession& operator=(const CliSession&) = delete;

    int Run();

private:
    // ---- output and answers -------------------------------------------
    void InstallOutput(bool showStatus);
    int AnswerBox(const std::string& text, unsigned type);
    void OnInterrupt();

    // ---- setting the controls -----------------------------------------
    void ApplyLanguageOption();
    bool SelectDeviceType(const std::string& imagePath);
    bool ImageLoaded(const std::string& imagePath) const;
    bool SelectImage(const std::string& imagePath);
    bool SelectLink();
    void SetUploadControls();
    bool SelectBaud();
    bool SelectOption(int textId);
    bool Press(int buttonId);

    // ---- running and judging ------------------------------------------
    bool RunToEnd();
    bool EndedWith(std::initializer_list<std::string> texts, const std::string& prefix = {}) const;
    int Conclude(bool succeeded);
    bool WriteReadBuffer();

    int RunUpload();
    int RunClock();
    int RunReadback();
    int RunPorts();

    const CliOptions& m_options;
    InterruptWatch& m_watch;
    ProgressBar m_bar;
    TerminalOutput m_out;
    HeadlessHost m_host;
    CUploadDlg m_dlg;
    bool m_interactive = false;
    bool m_pressed = false;        // the action's button has been pressed
    bool m_errorBox = false;       // an information box reported a fault
    bool m_refused = false;        // a prompt or question was answered "stop"
    bool m_timedOut = false;
    bool m_cancelDelivered = false;
    std::string m_lastStatus;      // last non-blank status-line text
};

}  // namespace velox::cli
