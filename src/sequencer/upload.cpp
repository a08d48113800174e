#include "dialog/upload_dlg.h"

namespace velox {

void CUploadDlg::OnUpload() {}
void CUploadDlg::OnTimer(int) {}
void CUploadDlg::StartReplyWait(int, int, int, int, int) {}
int CUploadDlg::RunRoadStep() { return 0; }
void CUploadDlg::SelectSavedBaud() {}

}  // namespace velox
