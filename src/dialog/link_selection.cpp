// Choosing between the RS232 and the USB link. Until the USB layer is in,
// every type works over RS232 and the USB button stays disabled.
#include "dialog/controls.h"
#include "dialog/upload_dlg.h"
#include "platform/trace.h"

namespace velox {

bool CUploadDlg::RegisterUsbNotification()
{
    Trace("RegisterDeviceNotification failed, errcode:%08X\n", 0u);
    return false;
}

int CUploadDlg::RefreshLinkSelection()
{
    m_UsbCapable = ResolveDeviceType();
    m_Host.EnableItem(IDC_USB, false);
    m_Link = 0;
    OnRadioButtonRS232();
    m_Host.EnableItem(IDC_COMPORT, true);
    return 0;
}

void CUploadDlg::OnRadioButtonRS232()
{
    Trace("\nINFO: OnRadioButton: RS232\n");
    m_Host.SetWindowTitle(std::string(kWindowTitle));
    m_Host.EnableItem(IDC_COMPORT, true);
    m_Link = 0;
    UpdateData(false);
}

void CUploadDlg::OnRadioButtonUSB() { Trace("\nINFO: OnRadioButton: USB\n"); }

int CUploadDlg::OnDeviceChange(unsigned eventType, const std::string&)
{
    Trace("OnDeviceChange:%X: ", eventType);
    return 0;
}

}  // namespace velox
