#pragma once
// The seam between CUploadDlg and a windowing platform. The dialog object
// never calls a toolkit: it addresses its controls by id through this
// interface, and the host delivers clicks, timers and device changes back
// to the dialog's handlers. QtDialogHost is the window, HeadlessHost the
// in-memory stand-in used by the command line and every road test.
#include <cstdint>
#include <optional>
#include <string>

namespace velox {

class Clock;
class CUploadDlg;

// Message box buttons and icon, as the original's MB_ flags.
enum MessageBoxType : unsigned {
    MB_OK = 0x0,
    MB_OKCANCEL = 0x1,
    MB_YESNO = 0x4,
    MB_ICONSTOP = 0x10,
    MB_ICONQUESTION = 0x20,
    MB_ICONEXCLAMATION = 0x30,
    MB_ICONINFORMATION = 0x40,
    // Not a Windows flag: the box asks the user to act on the instrument
    // (switch it off, restart it), so a front end without a user confirms it.
    MB_INSTRUMENT_ACTION = 0x10000000,
};
inline constexpr unsigned kMessageBoxButtonMask = 0x0F;

// Answers of a message box and dialog end codes.
enum DialogResult : int { IDOK = 1, IDCANCEL = 2, IDYES = 6, IDNO = 7 };

class IDialogHost {
public:
    virtual ~IDialogHost() = default;

    // The dialog whose handlers this host calls.
    virtual void Attach(CUploadDlg* dialog) = 0;

    // Plain controls.
    virtual void SetItemText(int id, const std::string& text) = 0;
    virtual std::string GetItemText(int id) = 0;
    virtual void EnableItem(int id, bool enable) = 0;
    virtual bool IsItemEnabled(int id) = 0;
    virtual void ShowItem(int id, bool show) = 0;
    virtual bool IsItemVisible(int id) = 0;
    virtual void SetCheck(int id, bool checked) = 0;
    virtual bool GetCheck(int id) = 0;
    virtual void SetFocus(int id) = 0;

    // List and combo boxes. A sorted list inserts in sort order and returns
    // the new entry's index; indexes are 0-based, -1 for "no selection".
    virtual void ComboReset(int id) = 0;
    virtual int ComboAddString(int id, const std::string& text) = 0;
    virtual int ComboDeleteString(int id, int index) = 0;
    virtual int ComboGetCount(int id) = 0;
    virtual int ComboGetCurSel(int id) = 0;
    virtual void ComboSetCurSel(int id, int index) = 0;
    virtual std::string ComboGetText(int id, int index) = 0;

    // The progress bar (control 1009).
    virtual void SetProgressRange(int32_t low, int32_t high) = 0;
    virtual void SetProgressPos(int32_t pos) = 0;
    virtual int32_t GetProgressPos() = 0;

    // Modal interaction.
    virtual int MessageBox(const std::string& text, const std::string& caption, unsigned type) = 0;
    // File-open dialog: filter text, default extension, initial path; nullopt on Cancel.
    virtual std::optional<std::string> FileOpenDialog(const std::string& filter,
                                                      const std::string& defaultExtension,
                                                      const std::string& initialPath) = 0;
    virtual void ShowAbout(const std::string& preloadVersion, const std::string& bootVersion) = 0;
    virtual void ShowHelp(uint32_t context) = 0;
    virtual void Beep() = 0;
    virtual void SetWindowTitle(const std::string& title) = 0;

    // Window timers, delivered back as CUploadDlg::OnTimer(id).
    virtual void SetTimer(int id, uint32_t periodMs) = 0;
    virtual void KillTimer(int id) = 0;
    virtual bool IsTimerRunning(int id) = 0;
    // Dispatch one pending message (a due timer counts); false when none was waiting.
    virtual bool PumpOneMessage() = 0;

    // End of the dialog and with it of the program.
    virtual void EndDialog(int result) = 0;

    // The clock that timers run on and that every wait of the dialog uses.
    virtual Clock& GetClock() = 0;
};

}  // namespace velox
