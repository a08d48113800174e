#include "dialog/upload_dlg.h"

namespace velox {

void CUploadDlg::OnButtonOK() {}
void CUploadDlg::StartReadback() {}

}  // namespace velox
