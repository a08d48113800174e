#include "dialog/upload_dlg.h"

namespace velox {

void CUploadDlg::ApplyLanguage(int) {}
void CUploadDlg::OnLanguageRadio() {}

}  // namespace velox
