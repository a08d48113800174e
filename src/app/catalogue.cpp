#include "dialog/upload_dlg.h"

namespace velox {

const char* LookupText(int, int) { return "Kein Fehlertext definiert"; }
const char* CUploadDlg::LookupText(int id) const { return velox::LookupText(id, m_Language); }

}  // namespace velox
