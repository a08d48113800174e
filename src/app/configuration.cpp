#include "dialog/upload_dlg.h"

namespace velox {

int CUploadDlg::ReadConfiguration() { return 0; }

}  // namespace velox
