#include "app/catalogue.h"
#include "dialog/controls.h"
#include "dialog/upload_dlg.h"

namespace velox {

namespace {

// Labels 1027..1039 take texts 1000..1012 in order.
constexpr int kFirstRelabelledControl = IDC_GROUP_DEVICE;
constexpr int kLastRelabelledControl = IDC_INFO;
constexpr int kFirstLabelText = 1000;
constexpr int kCancelText = 900;
constexpr int kSendTimeText = 2017;
constexpr int kSimulTargetText = 2037;
constexpr int kDebugOptionEntry = 1;

bool HasTexts(int language) { return language == kLanguageGerman || language == kLanguageEnglish; }

// The options list is rebuilt from empty, so a language switch in debug mode
// leaves the same two entries instead of piling up the other language's.
void FillOptionsList(IDialogHost& host, bool debugMode, int language)
{
    host.ComboReset(IDC_OPTIONS);
    host.ComboAddString(IDC_OPTIONS, LookupText(kSendTimeText, language));
    if (!debugMode) return;
    host.ComboAddString(IDC_OPTIONS, LookupText(kSimulTargetText, language));
    host.ComboSetCurSel(IDC_OPTIONS, kDebugOptionEntry);
}

}  // namespace

void CUploadDlg::ApplyLanguage(int language)
{
    if (!HasTexts(language)) return;
    m_Host.SetItemText(IDCANCEL_BUTTON, velox::LookupText(kCancelText, language));
    for (int id = kFirstRelabelledControl; id <= kLastRelabelledControl; ++id)
        m_Host.SetItemText(id, velox::LookupText(kFirstLabelText + (id - kFirstRelabelledControl), language));
    FillOptionsList(m_Host, m_DebugMode == 1, language);
}

void CUploadDlg::OnLanguageRadio()
{
    UpdateData(true);
    ApplyLanguage(m_Language);
    UpdateData(false);
}

}  // namespace velox
