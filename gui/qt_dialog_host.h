#pragma once
// The dialog's window: a QDialog that carries every control of the control
// table under its id and implements IDialogHost for CUploadDlg. Clicks and
// list selections made by the user go to the dialog's handlers; changes the
// dialog makes itself never do.
#include <QDialog>
#include <QHash>
#include <QString>

#include <atomic>
#include <functional>
#include <map>
#include <optional>
#include <string>

#include "dialog/dialog_host.h"

class QAbstractButton;
class QButtonGroup;
class QComboBox;
class QProgressBar;

namespace velox {

struct ControlDef;

class QtDialogHost final : public QDialog, public IDialogHost {
public:
    explicit QtDialogHost(QWidget* parent = nullptr);
    ~QtDialogHost() override;

    // ---- for the program start and the tests ----------------------------
    // The widget of a control id, nullptr for an unknown id.
    QWidget* Control(int id) const;
    // Shows the dialog and runs it until EndDialog; returns the end code.
    int RunModal();
    bool Ended() const { return m_ended; }
    int EndResult() const { return m_endResult; }
    // Runs a function on the window thread; safe from any thread.
    void Post(std::function<void()> message);
    // Sees every timer tick before the dialog does (tests watch delivery).
    std::function<void(int id)> onTimer;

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
    void SetFocus(int id) override;
    void ComboReset(int id) override;
    int ComboAddString(int id, const std::string& text) override;
    int ComboDeleteString(int id, int index) override;
    int ComboGetCount(int id) override;
    int ComboGetCurSel(int id) override;
    void ComboSetCurSel(int id, int index) override;
    std::string ComboGetText(int id, int index) override;
    void SetProgressRange(int32_t low, int32_t high) override;
    void SetProgressPos(int32_t pos) override;
    int32_t GetProgressPos() override { return m_progressPos.load(); }
    int MessageBox(const std::string& text, const std::string& caption, unsigned type) override;
    std::optional<std::string> FileOpenDialog(const std::string& filter,
                                              const std::string& defaultExtension,
                                              const std::string& initialPath) override;
    void ShowAbout(const std::string& preloadVersion, const std::string& bootVersion) override;
    void ShowHelp(uint32_t context) override;
    void Beep() override;
    void SetWindowTitle(const std::string& title) override;
    void SetTimer(int id, uint32_t periodMs) override;
    void KillTimer(int id) override;
    bool IsTimerRunning(int id) override;
    bool PumpOneMessage() override;
    void EndDialog(int result) override;
    Clock& GetClock() override;

    // ---- QDialog --------------------------------------------------------
    // Escape and the close box reach the dialog's cancel handler, which ends
    // the dialog itself (or not, while a transfer runs).
    void reject() override;

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void timerEvent(QTimerEvent* event) override;

private:
    void CreateControls();
    QWidget* CreateControl(const ControlDef& def);
    void BuildRadioGroups();
    void BuildLayout();
    void SetTabOrder();
    void EqualizeButtonRow();
    void ConnectHandlers();
    void ApplyText(QWidget* widget, const ControlDef& def, const QString& text);
    QComboBox* Combo(int id) const;
    QAbstractButton* Button(int id) const;
    void ApplyProgress();
    int Language() const;
    // Runs a change on the window thread: at once there, queued from elsewhere.
    void OnWindowThread(std::function<void()> change);

    CUploadDlg* m_dialog = nullptr;
    std::map<int, QWidget*> m_controls;
    std::map<int, std::string> m_texts;          // the text each control was given, byte for byte
    std::map<int, QButtonGroup*> m_radioGroupOf;  // radio id -> its group
    std::map<int, int> m_timerIds;                // dialog timer id -> QObject timer id
    QHash<int, int> m_dialogTimerOf;              // QObject timer id -> dialog timer id
    QProgressBar* m_progress = nullptr;
    int32_t m_progressLow = 0, m_progressHigh = 100;
    std::atomic<int32_t> m_progressPos{0};
    bool m_ended = false;
    int m_endResult = 0;
};

// Turns a resource text's "&" mnemonics into what a plain label shows:
// "&&" becomes "&", a single "&" disappears.
QString StripMnemonics(const QString& text);
// A text from the dialog: UTF-8, or code page 1252 bytes that nobody converted.
QString DialogText(const std::string& text);

}  // namespace velox
