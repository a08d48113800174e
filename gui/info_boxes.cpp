/*
 * Builds the modal About and help boxes of the window. Both use NewInfoBox, which puts the program
 * icon beside a layout built by the caller and adds an OK button. Each Show function builds its
 * content, runs the box with exec and deletes it afterwards. Texts and titles follow the language
 * number, where only 1 selects English and every other value selects German.
 */
#include "info_boxes.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "window_icon.h"

#ifndef VELOX_VERSION
// Used when the build defines no version, so the About box still has a version line.
#define VELOX_VERSION "0.0.0"
#endif

namespace velox {

namespace {

constexpr int kIconSize = 48;
constexpr int kHelpTextWidth = 460;  // pixels; keeps the guide at a readable line length

// Only 1 means English; 0 and any unexpected value fall back to German.
bool IsGerman(int language) { return language != 1; }

QLabel* PlainLabel(const QString& text, QWidget* parent)
{
    auto* label = new QLabel(parent);
    // Plain text format keeps characters such as "<" in a version string from being read as
    // markup.
    label->setTextFormat(Qt::PlainText);
    label->setText(text);
    return label;
}

// A box with the program icon on the left, content on the right and an OK button.
QDialog* NewInfoBox(QWidget* parent, const QString& title, QLayout* content)
{
    auto* box = new QDialog(parent);
    box->setWindowTitle(title);
    box->setModal(true);
    auto* icon = new QLabel(box);
    icon->setPixmap(WindowIcon().pixmap(kIconSize, kIconSize));
    icon->setAlignment(Qt::AlignTop);
    auto* body = new QHBoxLayout;
    body->addWidget(icon);
    body->addSpacing(12);
    // Stretch factor 1 gives any extra width to the content rather than the icon.
    body->addLayout(content, 1);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok, box);
    // Only accept is connected here; Escape still rejects through QDialog, and either way exec
    // returns.
    QObject::connect(buttons, &QDialogButtonBox::accepted, box, &QDialog::accept);
    auto* outer = new QVBoxLayout(box);
    outer->addLayout(body);
    outer->addWidget(buttons);
    // The fixed-size constraint sizes the box to its contents and keeps the user from resizing it.
    outer->setSizeConstraint(QLayout::SetFixedSize);
    return box;
}

}  // namespace

void ShowAboutBox(QWidget* parent, const QString& preloadVersion, const QString& bootVersion, int language)
{
    const bool german = IsGerman(language);
    auto* content = new QGridLayout;
    // Labels start without a parent; once the grid is nested into the box's layout, Qt reparents
    // them to the box, which then owns them.
    auto* name = PlainLabel(QString::fromLatin1(kProgramName), nullptr);
    QFont big = name->font();
    big.setBold(true);
    big.setPointSizeF(big.pointSizeF() * 1.4);
    name->setFont(big);
    // Object names let each label be found with findChild.
    name->setObjectName(QStringLiteral("programName"));
    content->addWidget(name, 0, 0, 1, 2);
    auto* version = PlainLabel(QStringLiteral("Version %1").arg(QString::fromLatin1(VELOX_VERSION)), nullptr);
    version->setObjectName(QStringLiteral("programVersion"));
    content->addWidget(version, 1, 0, 1, 2);
    // The empty row 2, at least 8 pixels high, separates the program lines from the version table.
    content->setRowMinimumHeight(2, 8);

    // An empty version string shows kUnknownVersion instead of a blank field.
    const auto shown = [](const QString& v) { return v.isEmpty() ? QString::fromLatin1(kUnknownVersion) : v; };
    auto* preload = PlainLabel(shown(preloadVersion), nullptr);
    preload->setObjectName(QStringLiteral("preloaderVersion"));
    // Selectable so the user can copy a version.
    preload->setTextInteractionFlags(Qt::TextSelectableByMouse);
    auto* boot = PlainLabel(shown(bootVersion), nullptr);
    boot->setObjectName(QStringLiteral("bootloaderVersion"));
    boot->setTextInteractionFlags(Qt::TextSelectableByMouse);
    content->addWidget(PlainLabel(QStringLiteral("Preloader:"), nullptr), 3, 0);
    content->addWidget(preload, 3, 1);
    content->addWidget(PlainLabel(QStringLiteral("Bootloader:"), nullptr), 4, 0);
    content->addWidget(boot, 4, 1);
    // Column 1 takes the extra width, so the values sit right after their labels.
    content->setColumnStretch(1, 1);

    const QString title = german ? QStringLiteral("Info über %1").arg(QString::fromLatin1(kProgramName))
                                 : QStringLiteral("About %1").arg(QString::fromLatin1(kProgramName));
    QDialog* box = NewInfoBox(parent, title, content);
    box->setObjectName(QStringLiteral("aboutBox"));
    // exec blocks until the box closes; deleting the box at once frees it instead of leaving it to
    // its parent.
    box->exec();
    delete box;
}

// Returns the guide as plain text with line breaks; the German text comes back for every language
// other than 1.
QString HelpText(int language)
{
    if (IsGerman(language))
        return QStringLiteral(
            "Firmware in ein Messgerät laden:\n"
            "1. Unter „Gerätetyp“ das Messgerät wählen.\n"
            "2. Unter „Schnittstelle“ den seriellen Anschluss wählen, oder „USB“, wenn das "
            "Messgerät über USB angeschlossen ist.\n"
            "3. Mit „Dateiauswahl“ die Firmwaredatei (*.BIN) wählen. Firmwareversion, "
            "Gerätename und Dateigröße erscheinen, wenn die Datei zum Gerätetyp passt.\n"
            "4. „Programmieren“ drücken und den Anweisungen folgen (Messgerät aus- und wieder "
            "einschalten). Statuszeile und Fortschrittsbalken zeigen jeden Schritt; "
            "„Abbrechen“ bricht eine laufende Übertragung ab und beendet das Programm.\n"
            "\n"
            "Uhr stellen: unter „Optionen“ „sende Uhrzeit+Datum“ wählen und „OK“ drücken. "
            "Das Messgerät erhält Datum und Uhrzeit des PCs.\n"
            "\n"
            "Schnittstellen, Sprache und Geräteliste stehen in VELOXload.Ini im Programmordner.");
    return QStringLiteral(
        "Loading firmware into an instrument:\n"
        "1. Choose the instrument under \"Device type\".\n"
        "2. Choose the serial port under \"Interface\", or \"USB\" when the instrument is "
        "connected by USB.\n"
        "3. Press \"Select File\" and choose the firmware file (*.BIN). Firmware version, "
        "device name and file size appear when the file fits the device type.\n"
        "4. Press \"Upload\" and follow the instructions (switch the instrument off and on "
        "again). The status line and the progress bar show every step; \"Cancel\" stops a "
        "running transfer and ends the program.\n"
        "\n"
        "Setting the clock: choose \"transmitt Time+Date\" under \"Options\" and press \"OK\". "
        "The instrument receives the PC's date and time.\n"
        "\n"
        "Ports, language and the device list are set in VELOXload.Ini in the program folder.");
}

void ShowHelpBox(QWidget* parent, int language)
{
    auto* content = new QVBoxLayout;
    auto* text = PlainLabel(HelpText(language), nullptr);
    text->setObjectName(QStringLiteral("helpText"));
    // Word wrap with a fixed width breaks the long paragraphs at kHelpTextWidth, so the box grows
    // in height rather than width.
    text->setWordWrap(true);
    text->setFixedWidth(kHelpTextWidth);
    content->addWidget(text);
    const QString title = IsGerman(language) ? QStringLiteral("Hilfe – %1").arg(QString::fromLatin1(kProgramName))
                                             : QStringLiteral("Help – %1").arg(QString::fromLatin1(kProgramName));
    QDialog* box = NewInfoBox(parent, title, content);
    box->setObjectName(QStringLiteral("helpBox"));
    box->exec();
    delete box;
}

}  // namespace velox
