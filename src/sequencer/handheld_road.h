#pragma once
// The handheld roads (DA6140, OP6120, OP1730 over RS232): start handshake,
// sector programming, clock setting and flash read-back, each a timer-driven
// state machine of the dialog.
#include <cstdint>

namespace velox {

class CUploadDlg;

class CHandheldRoad {
public:
    explicit CHandheldRoad(CUploadDlg& dlg) : m_Dlg(dlg) {}
    void HandshakeStep();   // timer 9
    void ProgramStep();     // timer 7
    void ClockStep();       // timer 6
    void ReadbackStep();    // timer 8

private:
    CUploadDlg& m_Dlg;
};

}  // namespace velox
