#include "dialog/upload_dlg.h"
#include "serial/com_buffers.h"

uint8_t g_ComTxBuffer[velox::kComBufferSize];
uint32_t g_ComTxLength = 0;
uint8_t g_ComRxBuffer[velox::kComBufferSize];
uint32_t g_ComRxCount = 0;

namespace velox {

int CUploadDlg::OpenComPort(uint8_t) { return 0; }
void CUploadDlg::ComSend() {}
void CUploadDlg::ComReceive() {}
uint32_t CUploadDlg::ComWaitReceive(uint32_t, uint32_t) { return 0; }
int CUploadDlg::ComResync() { return 0; }
int CUploadDlg::SendDateTimeFrame() { return -1; }
void CUploadDlg::EscapeCommFunction(int) {}
void CUploadDlg::CloseComPort() { m_hComPort.reset(); }
std::string CUploadDlg::PortPathFor(const std::string& text) const { return text; }

}  // namespace velox
