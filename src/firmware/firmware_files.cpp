#include "dialog/upload_dlg.h"

namespace velox {

void CUploadDlg::OnFileselect() {}
void CUploadDlg::SelectDeviceDefaultFile(int) {}
void CUploadDlg::SplitDefaultFile(int) {}
int CUploadDlg::OpenFile(const std::string&, int, uint32_t, uint32_t&, uint8_t*&) { return -2; }
int CUploadDlg::CheckImageTags(char) { return -1; }
int CUploadDlg::FindTagValue(std::string&, size_t, const uint8_t*, uint32_t, const char*) { return 0; }
int CUploadDlg::LoadHandheldBoot() { return 0; }
int CUploadDlg::LoadProgramDirFile(const std::string&) { return 0; }

}  // namespace velox
