#include "dialog/upload_dlg.h"

namespace velox {

bool CUploadDlg::RegisterUsbNotification() { return false; }
int CUploadDlg::RefreshLinkSelection() { return 0; }
void CUploadDlg::OnRadioButtonRS232() {}
void CUploadDlg::OnRadioButtonUSB() {}
int CUploadDlg::OnDeviceChange(unsigned, const std::string&) { return 0; }

}  // namespace velox
