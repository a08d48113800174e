#include "dialog/upload_dlg.h"

namespace velox {

void CUploadDlg::PumpMessages() { m_Host.PumpOneMessage(); }
void CUploadDlg::ShowStatus(const std::string&) {}
void CUploadDlg::ShowStatusTraced(int, const std::string&) {}
void CUploadDlg::SetProgressRange(int32_t, int32_t) {}
void CUploadDlg::SetProgressPos(int32_t) {}

}  // namespace velox
