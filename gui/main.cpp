// veloxload: the window. The dialog is the program: it starts with the
// application and the program ends when the dialog ends.
#include <QApplication>

#include "dialog/upload_dlg.h"
#include "qt_dialog_host.h"
#include "window_icon.h"

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("VELOXload"));
    QApplication::setWindowIcon(velox::WindowIcon());

    velox::QtDialogHost host;
    velox::CUploadDlg dialog(host);
    dialog.OnInitDialog();
    host.RunModal();
    return 0;
}
