// Status line, progress bar and the message pump that keeps the window
// alive while a road waits inside a handler.
#include "dialog/controls.h"
#include "dialog/upload_dlg.h"
#include "platform/trace.h"

namespace velox {

void CUploadDlg::PumpMessages() { m_Host.PumpOneMessage(); }

void CUploadDlg::ShowStatus(const std::string& text)
{
    m_Host.SetItemText(IDC_STATUS, text);
    UpdateData(false);
    PumpMessages();
}

void CUploadDlg::ShowStatusTraced(int controlId, const std::string& text)
{
    TraceWrite("*** Neuer Statustext:>");
    TraceWrite(text);
    TraceWrite("<\n");
    m_Host.SetItemText(controlId, text);
}

void CUploadDlg::SetProgressRange(int32_t low, int32_t high)
{
    m_Host.SetProgressRange(low, high);
    UpdateData(false);
    PumpMessages();
}

void CUploadDlg::SetProgressPos(int32_t pos)
{
    m_Host.SetProgressPos(pos);
    UpdateData(false);
    PumpMessages();
}

}  // namespace velox
