#pragma once
// The logger road (OL7270 and the OL9380 SUB board over RS232), one step per
// TIMER_UPLOAD tick or ended reply wait.
namespace velox {

class CUploadDlg;

class CLoggerRoad {
public:
    explicit CLoggerRoad(CUploadDlg& dlg) : m_Dlg(dlg) {}
    int Step();

private:
    CUploadDlg& m_Dlg;
};

}  // namespace velox
