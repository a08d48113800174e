#pragma once
// A dialog host without a window: controls live in memory, message boxes are
// answered by a policy (or a script), and its own event loop delivers window
// timers on the chosen clock. The command line and every road test use it.
#include <condition_variable>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "dialog/dialog_host.h"

namespace velox {

struct MessageBoxRecord {
    std::string text;
    std::string caption;
    unsigned type = 0;
    int answer = 0;
};

class HeadlessHost final : public IDialogHost {
public:
    explicit HeadlessHost(Clock& clock);

    // ---- what a front end or test sets ----------------------------------
    // Answers a message box; the default answers with its first button.
    using MessageBoxPolicy =
        std::function<int(const std::string& text, const std::string& caption, unsigned type)>;
    void SetMessageBoxPolicy(MessageBoxPolicy policy) { m_policy = std::move(policy); }
    void SetFileDialogAnswer(std::optional<std::string> path) { m_fileAnswer = std::move(path); }
    // Called whenever a control's text changes (the status line among them).
    std::function<void(int id, const std::string& text)> onTextChanged;
    std::function<void(int32_t pos, int32_t low, int32_t high)> onProgress;
    std::function<void(const MessageBoxRecord&)> onMessageBox;

    const std::vector<MessageBoxRecord>& MessageBoxes() const { return m_boxes; }
    // Every text the control has shown, oldest first.
    const std::vector<std::string>& TextHistory(int id);
    std::string WindowTitle() const { return m_title; }
    int32_t ProgressLow() const { return m_progressLow; }
    int32_t ProgressHigh() const { return m_progressHigh; }
    int Beeps() const { return m_beeps; }
    bool AboutShown() const { return m_aboutShown; }
    std::string AboutText() const { return m_aboutText; }
    bool HelpShown() const { return m_helpShown; }

    uint32_t HelpContext() const { return m_helpContext; }

    // ---- user actions, as the window would deliver them -----------------
    // A disabled or hidden control takes no input, as in the window: these
    // return false and run no handler then.
    bool Click(int id);
    bool SelectComboEntry(int id, int index);  // selects and reports the change

    // ---- event loop -----------------------------------------------------
    // Queues a message for the dialog thread; safe from any thread.
    void Post(std::function<void()> message);
    // Runs messages and timers until done() holds, the dialog has ended or
    // maxMs of clock time have passed. Returns done().
    bool RunUntil(const std::function<bool()>& done, uint64_t maxMs);
    // Runs until no road timer (6 to 11) is left and no message is waiting.
    bool RunUntilIdle(uint64_t maxMs);
    bool Ended() const { return m_ended; }
    int EndResult() const { return m_endResult; }

    // ---- IDialogHost ----------------------------------------------------
    void Attach(CUploadDlg* dialog) override { m_dialog = dialog; }
    void SetItemText(int id, const std::string& text) override;
    std::string GetItemText(int id) override;
    void EnableItem(int id, bool enable) override;
    bool IsItemEnabled(int id) override;
    void ShowItem(int id, bool show) override;
    bool IsItemVisible(int id) override;
    void SetCheck(int id, bool checked) override;
    bool GetCheck(int id) override;
    void SetFocus(int id) override { m_focus = id; }
    void ComboReset(int id) override;
    int ComboAddString(int id, const std::string& text) override;
    int ComboDeleteString(int id, int index) override;
    int ComboGetCount(int id) override;
    int ComboGetCurSel(int id) override;
    void ComboSetCurSel(int id, int index) override;
    std::string ComboGetText(int id, int index) override;
    void SetProgressRange(int32_t low, int32_t high) override;
    void SetProgressPos(int32_t pos) override;
    int32_t GetProgressPos() override { return m_progressPos; }
    int MessageBox(const std::string& text, const std::string& caption, unsigned type) override;
    std::optional<std::string> FileOpenDialog(const std::string& filter,
                                              const std::string& defaultExtension,
                                              const std::string& initialPath) override;
    void ShowAbout(const std::string& preloadVersion, const std::string& bootVersion) override;
    void ShowHelp(uint32_t context) override;
    void Beep() override { ++m_beeps; }
    void SetWindowTitle(const std::string& title) override { m_title = title; }
    void SetTimer(int id, uint32_t periodMs) override;
    void KillTimer(int id) override;
    bool IsTimerRunning(int id) override;
    bool PumpOneMessage() override;
    void EndDialog(int result) override;
    Clock& GetClock() override { return m_clock; }

private:
    struct Control {
        std::string text;
        bool enabled = true;
        bool visible = true;
        bool checked = false;
        bool sorted = false;
        std::vector<std::string> items;
        int selection = -1;
        std::vector<std::string> history;
    };
    struct Timer {
        uint32_t periodMs = 0;
        uint64_t dueUs = 0;
    };

    Control& Get(int id);
    bool TakesInput(int id);
    std::optional<int> DueTimer();
    void WaitForWork(uint64_t untilUs);

    Clock& m_clock;
    CUploadDlg* m_dialog = nullptr;
    std::map<int, Control> m_controls;
    std::map<int, Timer> m_timers;
    std::set<int> m_timersInHandler;  // timers whose step is running now
    std::mutex m_postMutex;
    std::condition_variable m_postSignal;
    std::deque<std::function<void()>> m_posted;
    MessageBoxPolicy m_policy;
    std::optional<std::string> m_fileAnswer;
    std::vector<MessageBoxRecord> m_boxes;
    std::string m_title;
    int32_t m_progressLow = 0, m_progressHigh = 100, m_progressPos = 0;
    int m_beeps = 0;
    int m_focus = 0;
    bool m_aboutShown = false, m_helpShown = false;
    uint32_t m_helpContext = 0;
    std::string m_aboutText;
    bool m_ended = false;
    int m_endResult = 0;
};

}  // namespace velox
