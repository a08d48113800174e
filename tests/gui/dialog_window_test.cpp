// The dialog's window under Qt's offscreen platform: controls and their start
// states, the language switch, the window's own behaviour (lists, radio
// groups, timers, message boxes, keys) and a screenshot per language.
#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QLayout>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <functional>
#include <map>
#include <memory>
#include <thread>

#include "dialog/controls.h"
#include "dialog/upload_dlg.h"
#include "file_filter.h"
#include "firmware/image_builder.h"
#include "platform/clock.h"
#include "platform/headless_host.h"
#include "sim/instrument_model.h"
#include "sim/sim_serial_port.h"
#include "qt_dialog_host.h"
#include "value_field.h"

using namespace velox;

namespace {

// The test VELOXload.Ini has CRLF line ends, COM=2, LANGUAGE=DEUTSCH and three DEVNAME entries.
// startsFromConfiguration expects exactly this device order, COM2 and German labels.
const char kConfiguration[] =
    "[RS232]\r\n"
    "COM=2\r\n"
    "[COUNTRY]\r\n"
    "LANGUAGE=DEUTSCH\r\n"
    "[DEVICE]\r\n"
    "DEVNAME1=DE7280,fw7280.BIN\r\n"
    "DEVNAME2=OL8460,fw8460.BIN\r\n"
    "DEVNAME3=DA6140,fw6140.BIN\r\n";

// Answers every modal box that opens while it lives (the dialog may report a
// missing default file at start) and keeps what the boxes said.
class ModalAnswerer {
public:
    // Escape sends the Escape key to each box. DefaultButton clicks the box's default button when
    // it has one and otherwise also falls back to Escape.
    enum Answer { Escape, DefaultButton };
    explicit ModalAnswerer(QWidget* mainWindow, Answer answer = Escape) : m_main(mainWindow)
    {
        // Polls every 20 ms from whatever event loop is running, including the nested loop of a
        // box opened inside the answerer's lifetime. Destroying the answerer destroys the timer
        // and stops the answering.
        m_timer.setInterval(20);
        QObject::connect(&m_timer, &QTimer::timeout, [this, answer] {
            QWidget* modal = QApplication::activeModalWidget();
            // The host window itself may be the active modal widget; escaping it would end the
            // dialog.
            if (!modal || modal == m_main) return;
            auto* box = qobject_cast<QMessageBox*>(modal);
            // Only QMessageBox texts are kept; other modal widgets are dismissed without a record.
            if (box) texts << box->text();
            if (box && answer == DefaultButton && box->defaultButton())
                box->defaultButton()->click();
            else
                QTest::keyClick(modal, Qt::Key_Escape);
        });
        m_timer.start();
    }
    // Texts of the message boxes answered, in the order they appeared.
    QStringList texts;

private:
    QWidget* m_main;
    QTimer m_timer;
};

// Runs check on the first modal box that opens, then closes it with Escape.
void OnNextModal(std::function<void(QWidget*)> check)
{
    // Allocated on the heap and deleted with deleteLater from its own timeout, so polling outlives
    // the caller's frame and catches the next modal widget opened anywhere.
    auto* poll = new QTimer;
    poll->setInterval(10);
    QObject::connect(poll, &QTimer::timeout, [poll, check] {
        QWidget* modal = QApplication::activeModalWidget();
        if (!modal) return;
        // Stopped before check runs, because check may spin a nested event loop (a click, a key
        // press) during which the timer must not fire a second time.
        poll->stop();
        poll->deleteLater();
        check(modal);
        // check may already have closed the box by clicking a button; Escape goes only to a box
        // still visible.
        if (modal->isVisible()) QTest::keyClick(modal, Qt::Key_Escape);
    });
    poll->start();
}

// Buttons report their raw text, including any '&' marker; widget kinds not listed give an empty
// string.
QString ShownText(QWidget* w)
{
    if (auto* b = qobject_cast<QAbstractButton*>(w)) return b->text();
    if (auto* g = qobject_cast<QGroupBox*>(w)) return g->title();
    if (auto* l = qobject_cast<QLabel*>(w)) return l->text();
    if (auto* v = qobject_cast<ValueField*>(w)) return v->text();
    return {};
}

// Reads entries through the host's own API rather than the widget, so the result is what the
// dialog code would see.
QStringList ComboTexts(QtDialogHost& host, int id)
{
    QStringList texts;
    for (int i = 0; i < host.ComboGetCount(id); ++i) texts << QString::fromStdString(host.ComboGetText(id, i));
    return texts;
}

// What the relabelled controls show in one language.
struct Relabelled {
    int id;
    const char* german;
    const char* english;
};
// CheckLanguage compares both the host's GetItemText and the widget's shown text against german
// for language 0 or english for language 1.
constexpr Relabelled kRelabelled[] = {
    {IDCANCEL_BUTTON, "Abbrechen", "Cancel"},
    {IDC_GROUP_DEVICE, "Messgerät", "Measuring instrument"},
    {1028, "Gerätetyp", "Device type"},
    {1030, "Werknummer", "Serial Number"},
    {1031, "Gerätename", "Devicename"},
    {1033, "Schnittstelle", "Interface"},
    {1035, "Optionen", "Options"},
    {IDC_LABEL_BLOCKSIZE, "Blockgröße", "Blocksize"},
    {IDC_FILESELECT, "Dateiauswahl", "Select File"},
    {IDC_UPLOAD, "Programmieren", "Upload"},
    {IDC_INFO, "Info", "About"},
};

}  // namespace

class DialogWindowTest : public QObject {
    Q_OBJECT

private:
    // A window with the dialog started from the test configuration.
    struct Started {
        // Declared before dialog, so members are destroyed dialog first, then the host it was
        // constructed with.
        std::unique_ptr<QtDialogHost> host;
        std::unique_ptr<CUploadDlg> dialog;
        QStringList boxes;  // message boxes the start showed
    };
    // With show false the window stays hidden, for checks that need no layout or exposure.
    Started Start(bool show);
    void CheckLanguage(QtDialogHost& host, int language);
    void CheckEverythingFits(QtDialogHost& host);
    void Screenshot(QtDialogHost& host, const QString& name);

    // Holds the test VELOXload.Ini for the whole run; Start uses it as the dialog's executable
    // folder and current directory.
    QTemporaryDir m_folder;

private slots:
    void initTestCase();
    void controlsStartAsTheTableSays();
    void startsFromConfiguration();
    void languageSwitchRelabelsAndFits();
    void sortedAndPlainLists();
    void radioGroupsAreSeparate();
    void onlyUserSelectionsReachTheDialog();
    void timersTickRestartAndStop();
    void pumpRunsWaitingWork();
    void progressBarTakes32BitRange();
    void messageBoxes_data();
    void messageBoxes();
    void escapeAndCloseBoxAskTheDialog();
    void enterDoesNotEndTheDialog();
    void aboutAndHelpBoxes();
    void textsAreShownAsTheyAre();
    void fileDialogArguments_data();
    void fileDialogArguments();
    void uploadThroughTheWindow();
};

namespace {
// Kept so DropPlatformNoise can pass every other message on to the handler that was installed
// before it.
QtMessageHandler g_previousHandler = nullptr;

// The offscreen platform warns about every window it cannot size for a
// window manager it does not have; that says nothing about the dialog.
void DropPlatformNoise(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    if (message.contains(QLatin1String("does not support propagateSizeHints"))) return;
    if (g_previousHandler) g_previousHandler(type, context, message);
}
}  // namespace

void DialogWindowTest::initTestCase()
{
    // Installed first, so messages from every window created later in the run are filtered.
    g_previousHandler = qInstallMessageHandler(DropPlatformNoise);
    QVERIFY(m_folder.isValid());
    QFile ini(m_folder.filePath(QStringLiteral("VELOXload.Ini")));
    QVERIFY(ini.open(QIODevice::WriteOnly));
    ini.write(kConfiguration);
    ini.close();
    // No fixed configuration of the machine may leak into the test.
    qputenv("VELOXLOAD_FIXED_CONFIG", m_folder.filePath(QStringLiteral("missing/VELOXload.Ini")).toLocal8Bit());
    // The fallback directory is the temporary folder that holds the configuration written above.
    qputenv("VELOXLOAD_FALLBACK_DIR", m_folder.path().toLocal8Bit());
}

DialogWindowTest::Started DialogWindowTest::Start(bool show)
{
    Started s;
    s.host = std::make_unique<QtDialogHost>();
    // The dialog is built on the host; the order of the members in Started keeps the host alive
    // until the dialog is gone.
    s.dialog = std::make_unique<CUploadDlg>(*s.host);
    s.dialog->m_Environment.executableFolder = m_folder.path().toStdString();
    s.dialog->m_Environment.currentDirectory = m_folder.path().toStdString();
    s.dialog->m_Environment.userName = "tester";
    {
        // OnInitDialog may open message boxes. The answerer escapes them so the start cannot
        // block, and its texts are copied out before it goes out of scope.
        ModalAnswerer answerer(s.host.get());
        s.dialog->OnInitDialog();
        s.boxes = answerer.texts;
    }
    if (show) {
        s.host->show();
        // A window that was not exposed only warns; tests that need a layout then fail on their
        // own checks.
        if (!QTest::qWaitForWindowExposed(s.host.get())) qWarning("window not exposed");
    }
    return s;
}

void DialogWindowTest::controlsStartAsTheTableSays()
{
    QtDialogHost host;
    VirtualClock clock;
    // The headless host is the reference for combo entries below and needs a clock, here a
    // VirtualClock.
    HeadlessHost headless(clock);
    // Walks the whole control table. Each control must exist inside the window and start enabled,
    // visible and labelled as its flags and text say.
    for (const ControlDef& def : DialogControls()) {
        const QByteArray where = QByteArray::number(def.id);
        QWidget* w = host.Control(def.id);
        QVERIFY2(w, where);
        QVERIFY2(host.isAncestorOf(w), where);
        QCOMPARE(host.IsItemEnabled(def.id), !(def.flags & CF_DISABLED));
        QCOMPARE(host.IsItemVisible(def.id), !(def.flags & CF_HIDDEN));
        // A drop list has no edit text, so its item text stays empty until an entry is selected.
        QCOMPARE(QString::fromStdString(host.GetItemText(def.id)),
                 def.kind == ControlKind::DropList ? QString() : QString::fromUtf8(def.text.data(), def.text.size()));
        switch (def.kind) {
        case ControlKind::Button: {
            auto* b = qobject_cast<QPushButton*>(w);
            QVERIFY2(b, where);
            // No button may be default or auto-default, so Enter never presses a button the user
            // did not focus (see enterDoesNotEndTheDialog).
            QVERIFY2(!b->autoDefault() && !b->isDefault(), where);
            break;
        }
        case ControlKind::Label:
            // Labels show their resource text with the mnemonic markers removed.
            QCOMPARE(ShownText(w), StripMnemonics(QString::fromUtf8(def.text.data(), def.text.size())));
            break;
        case ControlKind::DropList:
        case ControlKind::DropCombo: {
            QCOMPARE(host.ComboGetCount(def.id), int(def.items.size()));
            // Lists start with no selection.
            QCOMPARE(host.ComboGetCurSel(def.id), -1);
            // The window offers the same entries in the same order as the headless host.
            for (size_t i = 0; i < def.items.size(); ++i)
                QCOMPARE(host.ComboGetText(def.id, int(i)), headless.ComboGetText(def.id, int(i)));
            break;
        }
        case ControlKind::Radio: QVERIFY2(qobject_cast<QRadioButton*>(w), where); break;
        case ControlKind::Check: QVERIFY2(qobject_cast<QCheckBox*>(w), where); break;
        case ControlKind::Progress: QVERIFY2(qobject_cast<QProgressBar*>(w), where); break;
        case ControlKind::GroupBox: QVERIFY2(qobject_cast<QGroupBox*>(w), where); break;
        case ControlKind::Static: break;
        }
    }
    // "&?" is a button that shows "?" and is reached with Alt+?.
    auto* help = qobject_cast<QPushButton*>(host.Control(IDC_HELP_BUTTON));
    QCOMPARE(help->text(), QStringLiteral("&?"));
    QCOMPARE(StripMnemonics(help->text()), QStringLiteral("?"));
    QCOMPARE(QKeySequence::mnemonic(help->text()), QKeySequence(Qt::ALT | Qt::Key_Question));
    // '&&' is an escaped ampersand and stays as one '&', while a single '&' is dropped.
    QCOMPARE(StripMnemonics(QStringLiteral("A&&B &C")), QStringLiteral("A&B C"));
    // A sorted list sorts its resource entries as text.
    QCOMPARE(ComboTexts(host, IDC_BLOCKSIZE), (QStringList{"2048", "256"}));
    QCOMPARE(host.windowTitle(), QStringLiteral("VELOXload-Softwaretransfer"));
    QVERIFY(!host.windowIcon().isNull());

    // Tab moves through the controls in the order of the control table.
    QList<int> tableOrder, focusOrder;
    // Only controls that take focus by Tab belong in the expected order.
    for (const ControlDef& def : DialogControls())
        if (host.Control(def.id)->focusPolicy() & Qt::TabFocus) tableOrder << def.id;
    QWidget* w = host.Control(tableOrder.first());
    // Follows nextInFocusChain from the first such control and records each control id the first
    // time it is met. The chain also holds widgets without a controlId and wraps around, hence the
    // cap of 1000 steps.
    for (int steps = 0; steps < 1000 && focusOrder.size() < tableOrder.size(); ++steps, w = w->nextInFocusChain()) {
        const QVariant id = w->property("controlId");
        if (id.isValid() && (w->focusPolicy() & Qt::TabFocus) && !focusOrder.contains(id.toInt()))
            focusOrder << id.toInt();
    }
    QCOMPARE(focusOrder, tableOrder);
}

void DialogWindowTest::startsFromConfiguration()
{
    // Not shown: only the state that OnInitDialog built from kConfiguration is checked.
    Started s = Start(false);
    QtDialogHost& host = *s.host;
    // Boxes at start are logged, not failed, since a missing default file may be reported.
    if (!s.boxes.isEmpty()) qInfo() << "message boxes at start:" << s.boxes;
    QCOMPARE(ComboTexts(host, IDC_DEVICETYPE),
             (QStringList{QStringLiteral("DE7280"), QStringLiteral("OL8460"), QStringLiteral("DA6140")}));
    // The first configured device is selected.
    QCOMPARE(host.ComboGetCurSel(IDC_DEVICETYPE), 0);
    // COM=2 in the configuration appears as COM2.
    QCOMPARE(host.GetItemText(IDC_COMPORT), std::string("COM2"));
    QVERIFY(!host.IsItemVisible(IDC_THREADTIMEOUT));
    QVERIFY(!host.IsItemVisible(IDC_LABEL_THREADTIMEOUT));
    for (int id : {IDC_SIMULATE_FLASH, IDC_PRELOADER_EMULATOR, IDC_ARM_EMULATOR, IDC_SIMULATE_TARGET})
        QVERIFY(!host.IsItemVisible(id));
    QVERIFY(!host.IsItemEnabled(IDC_UPLOAD));  // no firmware file loaded
    QVERIFY(!host.IsItemEnabled(IDC_BLOCKSIZE));  // only the DA6140 has block sizes
    QVERIFY(host.GetCheck(IDC_DEUTSCH));
    QVERIFY(!host.GetCheck(IDC_ENGLISH));
    QVERIFY(host.GetCheck(IDC_RS232));
    QCOMPARE(host.windowTitle(), QStringLiteral("VELOXload-Softwaretransfer"));
    CheckLanguage(host, 0);
}

// language uses the same values as the dialog's m_Language: 0 for German, 1 for English.
void DialogWindowTest::CheckLanguage(QtDialogHost& host, int language)
{
    for (const Relabelled& r : kRelabelled) {
        const QString expected = QString::fromUtf8(language == 0 ? r.german : r.english);
        QCOMPARE(QString::fromStdString(host.GetItemText(r.id)), expected);
        QCOMPARE(ShownText(host.Control(r.id)), expected);
    }
    // Controls outside the catalogue keep their resource texts in both languages.
    QCOMPARE(ShownText(host.Control(IDC_LABEL_STATUS)), QStringLiteral("Status:"));
    QCOMPARE(ShownText(host.Control(IDC_LABEL_FILESIZE)), QStringLiteral("Filegröße:"));
    QCOMPARE(ShownText(host.Control(IDC_HELP_BUTTON)), QStringLiteral("&?"));
    // The options list holds one entry, whose text does change with the language.
    QCOMPARE(ComboTexts(host, IDC_OPTIONS),
             QStringList{language == 0 ? QStringLiteral("sende Uhrzeit+Datum") : QStringLiteral("transmitt Time+Date")});
    QCOMPARE(host.GetCheck(IDC_DEUTSCH), language == 0);
    QCOMPARE(host.GetCheck(IDC_ENGLISH), language == 1);
}

// Every visible control shows its whole text and none covers another.
void DialogWindowTest::CheckEverythingFits(QtDialogHost& host)
{
    // Lay out now what the last changes asked for.
    QApplication::processEvents();
    // activate() applies the pending layout now rather than at a later event, so the geometries
    // read below are final.
    host.layout()->activate();
    std::vector<QWidget*> shown;
    for (const ControlDef& def : DialogControls()) {
        QWidget* w = host.Control(def.id);
        // isVisibleTo the window rather than isVisible, so controls hidden by the dialog are
        // skipped whether or not the window is shown.
        if (!w->isVisibleTo(&host)) continue;
        shown.push_back(w);
        const QByteArray where = QByteArray::number(def.id) + " '" + ShownText(w).toUtf8() + "'";
        if (auto* b = qobject_cast<QPushButton*>(w)) {
            // A button may be narrower than Qt's usual minimum, never narrower than its text.
            const int text = b->fontMetrics().horizontalAdvance(StripMnemonics(b->text()));
            // The 8 pixels leave room for the frame; a text 40 px wide needs a button at least 48
            // px wide.
            QVERIFY2(b->width() >= text + 8, where);
            QVERIFY2(b->height() >= b->sizeHint().height(), where);
        } else if (qobject_cast<QAbstractButton*>(w) || qobject_cast<QGroupBox*>(w) ||
                   (qobject_cast<QLabel*>(w) && def.id != IDC_STATUS)) {
            QVERIFY2(w->width() >= w->sizeHint().width(), where);
        } else {
            // Fields, lists and the progress bar need only their minimum size hint.
            QVERIFY2(w->width() >= w->minimumSizeHint().width(), where);
        }
        const QRect inWindow(w->mapTo(&host, QPoint(0, 0)), w->size());
        // Each control must lie wholly inside the window's rectangle.
        QVERIFY2(host.rect().contains(inWindow), where);
    }
    for (size_t i = 0; i < shown.size(); ++i)
        for (size_t j = i + 1; j < shown.size(); ++j) {
            // Only siblings are compared, because geometry() is relative to the parent and a
            // control inside a group box lies within the box's area.
            if (shown[i]->parentWidget() != shown[j]->parentWidget()) continue;
            QVERIFY2(!shown[i]->geometry().intersects(shown[j]->geometry()),
                     QByteArray::number(shown[i]->property("controlId").toInt()) + " overlaps " +
                         QByteArray::number(shown[j]->property("controlId").toInt()));
        }
}

void DialogWindowTest::Screenshot(QtDialogHost& host, const QString& name)
{
    // VELOX_SCREENSHOT_DIR comes from the build; the folder is created when it is missing.
    const QString folder = QStringLiteral(VELOX_SCREENSHOT_DIR);
    QVERIFY(QDir().mkpath(folder));
    // Flushes pending layout and paint events so the grab shows the current texts.
    QApplication::processEvents();
    const QPixmap shot = host.grab();
    QVERIFY(!shot.isNull());
    QVERIFY(shot.save(folder + QLatin1Char('/') + name, "PNG"));
}

void DialogWindowTest::languageSwitchRelabelsAndFits()
{
    Started s = Start(true);
    QtDialogHost& host = *s.host;
    CheckLanguage(host, 0);
    CheckEverythingFits(host);
    // A failing QVERIFY inside a helper returns only from that helper, so the test stops here
    // instead of saving a screenshot of a broken layout.
    if (QTest::currentTestFailed()) return;
    Screenshot(host, QStringLiteral("veloxload-de.png"));

    // A real click on the radio button, as the user would make it; the dialog must notice it and
    // relabel the window.
    QTest::mouseClick(host.Control(IDC_ENGLISH), Qt::LeftButton);
    QCOMPARE(s.dialog->m_Language, 1);
    CheckLanguage(host, 1);
    CheckEverythingFits(host);
    if (QTest::currentTestFailed()) return;
    Screenshot(host, QStringLiteral("veloxload-en.png"));

    QTest::mouseClick(host.Control(IDC_DEUTSCH), Qt::LeftButton);
    QCOMPARE(s.dialog->m_Language, 0);
    CheckLanguage(host, 0);

    // Debug mode shows its switches; the window makes room for them.
    for (int id : {IDC_SIMULATE_FLASH, IDC_PRELOADER_EMULATOR, IDC_ARM_EMULATOR}) host.ShowItem(id, true);
    // The three debug switches are now visible as well and must still fit without overlapping.
    CheckEverythingFits(host);
}

void DialogWindowTest::sortedAndPlainLists()
{
    QtDialogHost host;
    // The options list is sorted without regard to case; device types keep their order.
    struct Add {
        int id;
        const char* text;
        int index;
    };
    // Each row gives the index that ComboAddString must return. The options list sorts without
    // regard to case: "abc" goes to 0, "ABD" after it to 1, a second "abc" after its equal to 2,
    // and "2048" before all letters to 0. The device list appends, so "ZZZ" lands at 2 after its
    // two resource entries.
    const Add adds[] = {
        {IDC_OPTIONS, "sende Uhrzeit+Datum", 0}, {IDC_OPTIONS, "Simuliere Target", 1},
        {IDC_OPTIONS, "abc", 0},                 {IDC_OPTIONS, "ABD", 1},
        {IDC_OPTIONS, "Abb", 0},                 {IDC_OPTIONS, "abc", 2},  // after its equal
        {IDC_OPTIONS, "zz", 6},                  {IDC_OPTIONS, "2048", 0},
        {IDC_DEVICETYPE, "ZZZ", 2},              {IDC_DEVICETYPE, "AAA", 3},
    };
    for (const Add& a : adds) QCOMPARE(host.ComboAddString(a.id, a.text), a.index);
    QCOMPARE(ComboTexts(host, IDC_OPTIONS),
             (QStringList{"2048", "Abb", "abc", "abc", "ABD", "sende Uhrzeit+Datum", "Simuliere Target", "zz"}));
    // The device list's resource entries OL7270 and DA6140 stay first, and added entries follow in
    // the order they arrived.
    QCOMPARE(ComboTexts(host, IDC_DEVICETYPE), (QStringList{"OL7270", "DA6140", "ZZZ", "AAA"}));

    // A list without a selection keeps none when entries arrive.
    QCOMPARE(host.ComboGetCurSel(IDC_OPTIONS), -1);
    QCOMPARE(host.GetItemText(IDC_OPTIONS), std::string());
    host.ComboReset(IDC_OPTIONS);
    QCOMPARE(host.ComboAddString(IDC_OPTIONS, "sende Uhrzeit+Datum"), 0);
    QCOMPARE(host.ComboGetCurSel(IDC_OPTIONS), -1);

    // Deleting before the selection moves it; deleting the selected entry clears it.
    host.ComboSetCurSel(IDC_DEVICETYPE, 2);
    // Deleting index 0 returns the remaining count, 3, and moves the selection from 2 to 1, which
    // still shows "ZZZ".
    QCOMPARE(host.ComboDeleteString(IDC_DEVICETYPE, 0), 3);
    QCOMPARE(host.ComboGetCurSel(IDC_DEVICETYPE), 1);
    QCOMPARE(host.GetItemText(IDC_DEVICETYPE), std::string("ZZZ"));
    // Deleting the selected entry leaves 2 entries and no selection.
    QCOMPARE(host.ComboDeleteString(IDC_DEVICETYPE, 1), 2);
    QCOMPARE(host.ComboGetCurSel(IDC_DEVICETYPE), -1);
    // An index out of range changes nothing: delete returns -1, and selecting index 9 leaves no
    // selection.
    QCOMPARE(host.ComboDeleteString(IDC_DEVICETYPE, 7), -1);
    host.ComboSetCurSel(IDC_DEVICETYPE, 9);
    QCOMPARE(host.ComboGetCurSel(IDC_DEVICETYPE), -1);
    host.ComboReset(IDC_DEVICETYPE);
    QCOMPARE(host.ComboGetCount(IDC_DEVICETYPE), 0);
    // The text of a missing entry is empty.
    QCOMPARE(host.ComboGetText(IDC_DEVICETYPE, 0), std::string());
}

void DialogWindowTest::radioGroupsAreSeparate()
{
    QtDialogHost host;
    // The language radios and the interface radios (RS232, USB) form separate exclusive groups, so
    // checking ENGLISH clears only DEUTSCH.
    host.SetCheck(IDC_DEUTSCH, true);
    host.SetCheck(IDC_RS232, true);
    host.SetCheck(IDC_ENGLISH, true);
    QVERIFY(!host.GetCheck(IDC_DEUTSCH));
    QVERIFY(host.GetCheck(IDC_ENGLISH));
    QVERIFY(host.GetCheck(IDC_RS232));  // another group
    host.SetCheck(IDC_USB, true);
    QVERIFY(!host.GetCheck(IDC_RS232));
    QVERIFY(host.GetCheck(IDC_ENGLISH));
    // The dialog may leave a group with no button checked.
    host.SetCheck(IDC_ENGLISH, false);
    QVERIFY(!host.GetCheck(IDC_ENGLISH) && !host.GetCheck(IDC_DEUTSCH));
    // A check box toggles on its own.
    host.SetCheck(IDC_SIMULATE_FLASH, true);
    host.SetCheck(IDC_ARM_EMULATOR, true);
    QVERIFY(host.GetCheck(IDC_SIMULATE_FLASH) && host.GetCheck(IDC_ARM_EMULATOR));
}

void DialogWindowTest::onlyUserSelectionsReachTheDialog()
{
    Started s = Start(true);
    QtDialogHost& host = *s.host;
    CUploadDlg& dlg = *s.dialog;
    // Start selected the first configured device.
    QCOMPARE(dlg.m_DeviceTypeName, std::string("DE7280"));

    // The dialog choosing an entry itself runs no handler.
    host.ComboSetCurSel(IDC_DEVICETYPE, 1);
    QCOMPARE(dlg.m_DeviceTypeName, std::string("DE7280"));
    // Back to the first entry, so the Down key below moves to index 1.
    host.ComboSetCurSel(IDC_DEVICETYPE, 0);

    // The user moving to the next entry does.
    auto* types = qobject_cast<QComboBox*>(host.Control(IDC_DEVICETYPE));
    types->setFocus();
    {
        // Changing the device type may open message boxes; they are escaped so the key press
        // returns.
        ModalAnswerer answerer(&host);
        QTest::keyClick(types, Qt::Key_Down);
    }
    QCOMPARE(host.ComboGetCurSel(IDC_DEVICETYPE), 1);
    QCOMPARE(dlg.m_DeviceTypeName, std::string("OL8460"));
    QCOMPARE(dlg.m_DeviceCode, uint32_t(DEV_OL8460));
    // Choosing OL8460 also fills in its baud rate.
    QCOMPARE(host.GetItemText(IDC_BAUDRATE), std::string("115200"));
    // No firmware file has been loaded yet, so Upload stays disabled.
    QVERIFY(!host.IsItemEnabled(IDC_UPLOAD));

    // Choosing DEMO in the interface list switches demo mode on.
    auto* ports = qobject_cast<QComboBox*>(host.Control(IDC_COMPORT));
    const int demo = ports->findText(QStringLiteral("DEMO"));
    QVERIFY(demo >= 0);
    // Selects the entry before DEMO without running any handler, so one Down key then lands on
    // DEMO as a user change.
    host.ComboSetCurSel(IDC_COMPORT, demo - 1);
    QCOMPARE(dlg.m_DemoMode, 0);
    ports->setFocus();
    QTest::keyClick(ports, Qt::Key_Down);
    QCOMPARE(dlg.m_DemoMode, 1);

}

void DialogWindowTest::timersTickRestartAndStop()
{
    QtDialogHost host;
    std::map<int, int> ticks;
    // Counts ticks per timer id; the handler is replaced below before timer 21 runs.
    host.onTimer = [&](int id) { ++ticks[id]; };

    host.SetTimer(20, 10);
    QVERIFY(host.IsTimerRunning(20));
    // A 10 ms timer must tick at least 3 times within 2 s.
    QTRY_VERIFY_WITH_TIMEOUT(ticks[20] >= 3, 2000);
    host.KillTimer(20);
    QVERIFY(!host.IsTimerRunning(20));
    const int stopped = ticks[20];
    // 60 ms, six periods, with no tick shows that KillTimer stopped the timer.
    QTest::qWait(60);
    QCOMPARE(ticks[20], stopped);

    // Setting a running timer again restarts its period: the first tick after
    // the restart comes a whole period later, not where the old period ended.
    constexpr int kPeriodMs = 300;
    QElapsedTimer clock;
    clock.start();
    qint64 firstTickAfterRestart = -1, restartedAt = -1;
    host.onTimer = [&](int id) {
        ++ticks[id];
        if (id == 21 && restartedAt >= 0 && firstTickAfterRestart < 0) firstTickAfterRestart = clock.elapsed();
    };
    host.SetTimer(21, kPeriodMs);
    // The restart comes two thirds into the first period, at about 200 ms. An old period would
    // tick about 100 ms later; a restarted one must not tick before about 300 ms.
    QTest::qWait(kPeriodMs * 2 / 3);
    restartedAt = clock.elapsed();
    host.SetTimer(21, kPeriodMs);
    QTRY_VERIFY_WITH_TIMEOUT(firstTickAfterRestart >= 0, 5000);
    // 5 ms of slack allows for timer granularity.
    QVERIFY2(firstTickAfterRestart - restartedAt >= kPeriodMs - 5,
             QByteArray::number(firstTickAfterRestart - restartedAt));

    // The end of the dialog ends its timers.
    host.SetTimer(22, 10);
    // EndDialog stops every running timer, here both 21 and 22.
    host.EndDialog(IDCANCEL);
    QVERIFY(!host.IsTimerRunning(21) && !host.IsTimerRunning(22));
    const int before = ticks[22];
    QTest::qWait(50);
    QCOMPARE(ticks[22], before);
    // Ended and EndResult report the end even though the window was never shown.
    QVERIFY(host.Ended());
    QCOMPARE(host.EndResult(), int(IDCANCEL));
}

void DialogWindowTest::pumpRunsWaitingWork()
{
    QtDialogHost host;
    bool ran = false;
    // Post only queues the work; it runs at the next PumpOneMessage, not at once.
    host.Post([&] { ran = true; });
    QVERIFY(!ran);
    host.PumpOneMessage();
    QVERIFY(ran);

    // A due timer is delivered by one pump, as a waiting loop relies on.
    int ticks = 0;
    host.onTimer = [&](int) { ++ticks; };
    host.SetTimer(TIMER_REPLY, 5);
    // qSleep blocks without handling events, so after 20 ms the 5 ms timer is overdue and nothing
    // has delivered it yet.
    QTest::qSleep(20);
    // One pump delivers the overdue timer exactly once, although four periods have passed.
    QVERIFY(host.PumpOneMessage());
    QCOMPARE(ticks, 1);
    host.KillTimer(TIMER_REPLY);
}

void DialogWindowTest::progressBarTakes32BitRange()
{
    QtDialogHost host;
    auto* bar = qobject_cast<QProgressBar*>(host.Control(IDC_PROGRESS));
    QCOMPARE(bar->minimum(), 0);
    QCOMPARE(bar->maximum(), 100);

    // A range of 4,000,000 must reach the QProgressBar unscaled, and 3,999,999 must read back
    // exactly.
    host.SetProgressRange(0, 4'000'000);
    host.SetProgressPos(3'999'999);
    QCOMPARE(host.GetProgressPos(), 3'999'999);
    QCOMPARE(bar->value(), 3'999'999);
    QCOMPARE(bar->maximum(), 4'000'000);

    // Positions outside the range stay at its edge, also when the range shrinks.
    host.SetProgressPos(5'000'000);
    // 5,000,000 is clamped to the maximum of 4,000,000; narrowing the range to 0..80 pulls the
    // position to 80, and -3 is clamped to 0.
    QCOMPARE(host.GetProgressPos(), 4'000'000);
    host.SetProgressRange(0, 80);
    QCOMPARE(host.GetProgressPos(), 80);
    QCOMPARE(bar->value(), 80);
    host.SetProgressPos(-3);
    QCOMPARE(bar->value(), 0);

    // An empty range shows an empty bar, not a busy animation.
    host.SetProgressRange(0, 0);
    // QProgressBar animates as busy when minimum equals maximum, so the host must leave the bar
    // with a real range.
    QVERIFY(bar->maximum() > bar->minimum());
    QCOMPARE(bar->value(), bar->minimum());

    // From another thread the change arrives on the window thread.
    host.SetProgressRange(0, 10);
    // SetProgressPos is called from a thread other than the window's; QTRY_COMPARE waits until the
    // change has arrived on the window thread.
    std::thread worker([&] { host.SetProgressPos(7); });
    worker.join();
    QTRY_COMPARE(bar->value(), 7);
}

void DialogWindowTest::messageBoxes_data()
{
    QTest::addColumn<uint>("type");
    QTest::addColumn<int>("language");
    QTest::addColumn<QStringList>("buttons");
    QTest::addColumn<int>("icon");
    // press is an index into buttons.
    QTest::addColumn<int>("press");  // index of the button, -1 for Escape
    QTest::addColumn<int>("answer");

    QTest::newRow("ok stop") << uint(MB_OK | MB_ICONSTOP) << 0 << QStringList{"OK"} << int(QMessageBox::Critical)
                             << 0 << int(IDOK);
    // A box with only OK answers IDOK even to Escape.
    QTest::newRow("ok escape") << uint(MB_OK) << 1 << QStringList{"OK"} << int(QMessageBox::NoIcon) << -1
                               << int(IDOK);
    QTest::newRow("okcancel cancel") << uint(MB_OKCANCEL | MB_ICONEXCLAMATION) << 0
                                     << QStringList{"OK", "Abbrechen"} << int(QMessageBox::Warning) << 1
                                     << int(IDCANCEL);
    QTest::newRow("okcancel ok") << uint(MB_OKCANCEL | MB_ICONINFORMATION) << 1 << QStringList{"OK", "Cancel"}
                                 << int(QMessageBox::Information) << 0 << int(IDOK);
    // Escape answers IDCANCEL where there is a Cancel button and IDNO on a Yes/No box.
    QTest::newRow("okcancel escape") << uint(MB_OKCANCEL) << 1 << QStringList{"OK", "Cancel"}
                                     << int(QMessageBox::NoIcon) << -1 << int(IDCANCEL);
    QTest::newRow("yesno yes") << uint(MB_YESNO | MB_ICONQUESTION) << 0 << QStringList{"Ja", "Nein"}
                               << int(QMessageBox::Question) << 0 << int(IDYES);
    QTest::newRow("yesno no") << uint(MB_YESNO | MB_ICONQUESTION) << 1 << QStringList{"Yes", "No"}
                              << int(QMessageBox::Question) << 1 << int(IDNO);
    QTest::newRow("yesno escape") << uint(MB_YESNO | MB_ICONQUESTION) << 1 << QStringList{"Yes", "No"}
                                  << int(QMessageBox::Question) << -1 << int(IDNO);
}

void DialogWindowTest::messageBoxes()
{
    QFETCH(uint, type);
    QFETCH(int, language);
    QFETCH(QStringList, buttons);
    QFETCH(int, icon);
    QFETCH(int, press);
    QFETCH(int, answer);

    QtDialogHost host;
    // The button texts follow dlg.m_Language, so a dialog must exist even though only the host is
    // called.
    CUploadDlg dlg(host);  // the box speaks the dialog's language
    dlg.m_Language = language;
    QStringList seenButtons;
    QString seenText, seenTitle;
    int seenIcon = -1;
    OnNextModal([&](QWidget* modal) {
        auto* box = qobject_cast<QMessageBox*>(modal);
        QVERIFY(box);
        seenText = box->text();
        seenTitle = box->windowTitle();
        seenIcon = box->icon();
        QList<QAbstractButton*> list = box->buttons();
        // Sorted left to right by x position, the order in which the user sees them.
        std::sort(list.begin(), list.end(), [](QAbstractButton* a, QAbstractButton* b) { return a->x() < b->x(); });
        for (QAbstractButton* b : list) seenButtons << b->text();
        if (press >= 0) {
            // Clicks the button whose text matches the row's chosen label.
            for (QAbstractButton* b : list)
                if (b->text() == buttons[press]) b->click();
        } else {
            QTest::keyClick(box, Qt::Key_Escape);
        }
    });
    // The '<b>' in the text checks that it is shown literally; the empty second argument still
    // gives the title "VELOXload".
    const int result = host.MessageBox("Fehler in INI-Datei <b>", "", type);
    QCOMPARE(result, answer);
    QCOMPARE(seenText, QStringLiteral("Fehler in INI-Datei <b>"));
    QCOMPARE(seenTitle, QStringLiteral("VELOXload"));
    QCOMPARE(seenIcon, icon);
    // Button order depends on the platform style, so only the set of labels is compared.
    QStringList sortedSeen = seenButtons, sortedExpected = buttons;
    sortedSeen.sort();
    sortedExpected.sort();
    QCOMPARE(sortedSeen, sortedExpected);
}

void DialogWindowTest::escapeAndCloseBoxAskTheDialog()
{
    {
        // While a transfer runs, Escape only asks it to stop.
        Started s = Start(true);
        // g_CancelRequested is a global flag; it is reset so the check counts this key press only.
        g_CancelRequested = 0;
        // With m_Busy at 1 the dialog counts as transferring.
        s.dialog->m_Busy = 1;
        QTest::keyClick(s.host.get(), Qt::Key_Escape);
        QCOMPARE(int(g_CancelRequested), 1);
        QVERIFY(s.host->isVisible());
        QVERIFY(!s.host->Ended());
        s.host->close();  // the close box too
        // The window is still visible, so the close box did not end the dialog during a transfer.
        QVERIFY(s.host->isVisible());

        // Idle, Escape ends the dialog and with it the program.
        s.dialog->m_Busy = 0;
        QTest::keyClick(s.host.get(), Qt::Key_Escape);
        QVERIFY(s.host->Ended());
        QCOMPARE(s.host->EndResult(), int(IDCANCEL));
        // Ending the dialog also hides the window.
        QVERIFY(!s.host->isVisible());
    }
    {
        // The close box ends an idle dialog with IDCANCEL, as Escape does.
        Started s = Start(true);
        s.host->close();
        QVERIFY(s.host->Ended());
        QCOMPARE(s.host->EndResult(), int(IDCANCEL));
    }
    {
        // As the program runs it: the modal run ends when the user presses Cancel.
        Started s = Start(false);
        // Scheduled before RunModal because RunModal blocks in its own loop until the dialog ends;
        // the 50 ms timer fires inside that loop.
        QTimer::singleShot(50, s.host.get(), [&] {
            QTest::mouseClick(s.host->Control(IDCANCEL_BUTTON), Qt::LeftButton);
        });
        QCOMPARE(s.host->RunModal(), int(IDCANCEL));
        QVERIFY(s.host->Ended());
        QVERIFY(!s.host->isVisible());
        // A dialog that has ended does not run again.
        QCOMPARE(s.host->RunModal(), int(IDCANCEL));
    }
}

void DialogWindowTest::enterDoesNotEndTheDialog()
{
    Started s = Start(true);
    QtDialogHost& host = *s.host;
    // For each list control, neither Return on the control nor Enter on the window may end the
    // dialog.
    for (int id : {IDC_DEVICETYPE, IDC_OPTIONS, IDC_COMPORT}) {
        host.Control(id)->setFocus();
        QTest::keyClick(host.Control(id), Qt::Key_Return);
        QTest::keyClick(&host, Qt::Key_Enter);
        QVERIFY(!host.Ended());
        QVERIFY(host.isVisible());
    }
    // On a focused button Enter presses that button, and only that one.
    bool helpShown = false;
    // The help box is recognised by its object name.
    OnNextModal([&](QWidget* modal) { helpShown = modal->objectName() == QStringLiteral("helpBox"); });
    host.Control(IDC_HELP_BUTTON)->setFocus();
    QTest::keyClick(host.Control(IDC_HELP_BUTTON), Qt::Key_Return);
    QTRY_VERIFY(helpShown);
    QVERIFY(!host.Ended());
}

void DialogWindowTest::aboutAndHelpBoxes()
{
    Started s = Start(true);
    QtDialogHost& host = *s.host;

    // Info shows the two versions the dialog holds; an empty one shows the placeholder.
    s.dialog->m_Version_Preload = "";
    s.dialog->m_Version_Bootload = "BL 3.07";
    QString preload, boot, version, name;
    // The labels are found by object name from inside the box's own event loop; OnNextModal closes
    // the box after the check.
    OnNextModal([&](QWidget* modal) {
        QCOMPARE(modal->objectName(), QStringLiteral("aboutBox"));
        preload = modal->findChild<QLabel*>(QStringLiteral("preloaderVersion"))->text();
        boot = modal->findChild<QLabel*>(QStringLiteral("bootloaderVersion"))->text();
        version = modal->findChild<QLabel*>(QStringLiteral("programVersion"))->text();
        name = modal->findChild<QLabel*>(QStringLiteral("programName"))->text();
    });
    // The click returns only after the modal box has been answered, so the values are set for the
    // comparisons below.
    QTest::mouseClick(host.Control(IDC_INFO), Qt::LeftButton);
    QCOMPARE(preload, QStringLiteral("PRE (?]"));
    QCOMPARE(boot, QStringLiteral("BL 3.07"));
    QCOMPARE(name, QStringLiteral("VELOXload"));
    // VELOX_VERSION is a string macro joined to the literal at compile time.
    QCOMPARE(version, QStringLiteral("Version " VELOX_VERSION));

    // Help speaks the dialog's language.
    for (int language : {0, 1}) {
        // English is switched on once, before the second round; the first round runs in the German
        // set up by Start.
        if (language == 1) QTest::mouseClick(host.Control(IDC_ENGLISH), Qt::LeftButton);
        QString help;
        OnNextModal([&](QWidget* modal) {
            QCOMPARE(modal->objectName(), QStringLiteral("helpBox"));
            help = modal->findChild<QLabel*>(QStringLiteral("helpText"))->text();
        });
        QTest::mouseClick(host.Control(IDC_HELP_BUTTON), Qt::LeftButton);
        // German help quotes the button's German label in „…“ quotes; English uses plain double
        // quotes.
        QVERIFY(help.contains(language == 0 ? QStringLiteral("„Programmieren“") : QStringLiteral("\"Upload\"")));
        QVERIFY(help.contains(language == 0 ? QStringLiteral("sende Uhrzeit+Datum")
                                            : QStringLiteral("transmitt Time+Date")));
    }
}

void DialogWindowTest::textsAreShownAsTheyAre()
{
    QtDialogHost host;
    // Markup in a status text is text, not formatting.
    host.SetItemText(IDC_STATUS, "<b>Sende Daten</b>");
    auto* status = qobject_cast<QLabel*>(host.Control(IDC_STATUS));
    // Plain text format, so '<b>' stays visible as text.
    QCOMPARE(status->textFormat(), Qt::PlainText);
    QCOMPARE(status->text(), QStringLiteral("<b>Sende Daten</b>"));

    // A value with "&" keeps it; a label takes it as a mnemonic.
    host.SetItemText(IDC_DEVICENAME, "R&D 7280");
    QCOMPARE(ShownText(host.Control(IDC_DEVICENAME)), QStringLiteral("R&D 7280"));
    host.SetItemText(1028, "&Gerätetyp");
    QCOMPARE(ShownText(host.Control(1028)), QStringLiteral("Gerätetyp"));

    // Bytes that are not UTF-8 are code page 1252, and read back unchanged.
    const std::string cp1252 = "Me\xdf" "ger\xe4t \x80";
    // GetItemText must return the original bytes, not a UTF-8 re-encoding of what the field shows.
    host.SetItemText(IDC_FIRMWAREVERSION, cp1252);
    QCOMPARE(ShownText(host.Control(IDC_FIRMWAREVERSION)), QStringLiteral("Meßgerät €"));
    QCOMPARE(host.GetItemText(IDC_FIRMWAREVERSION), cp1252);

    // A long path is shortened in the middle so that the file name stays in view.
    const std::string path = "/home/service/firmware/" + std::string(200, 'x') + "/DE7280_V2.BIN";
    host.SetItemText(IDC_FILEPATH, path);
    auto* field = qobject_cast<ValueField*>(host.Control(IDC_FILEPATH));
    // Shortening depends on the field's width, so the window is shown and exposed first.
    host.show();
    QVERIFY(QTest::qWaitForWindowExposed(&host));
    QVERIFY(field->shownText().endsWith(QStringLiteral("DE7280_V2.BIN")));
    QVERIFY(field->shownText().size() < int(path.size()));
    // Only the display is shortened; the stored text stays whole.
    QCOMPARE(host.GetItemText(IDC_FILEPATH), path);
}

void DialogWindowTest::fileDialogArguments_data()
{
    QTest::addColumn<QString>("filter");
    QTest::addColumn<QString>("qtFilter");
    // Windows-style "description|patterns" pairs ending in "||" become Qt's "description
    // (patterns)" form, with each pattern also given in the other letter case: *.BIN yields "*.BIN
    // *.bin".
    QTest::newRow("description and pattern") << "Programmierdatenfile (*.BIN)|*.BIN||"
                                             << "Programmierdatenfile (*.BIN *.bin)";
    // The ';' between patterns becomes a space, ";;" separates the filters, and *.* gets no case
    // twin.
    QTest::newRow("two filters") << "Images (*.bin;*.hex)|*.bin;*.hex|Alle Dateien (*.*)|*.*||"
                                 << "Images (*.bin *.BIN *.hex *.HEX);;Alle Dateien (*.*)";
    QTest::newRow("patterns only") << "*.BIN" << "*.BIN *.bin";
    // A filter already in Qt form still gains the other letter case.
    QTest::newRow("qt style") << "Programmierdatenfile (*.BIN)" << "Programmierdatenfile (*.BIN *.bin)";
    // An empty filter becomes "*".
    QTest::newRow("empty") << "" << "*";
}

void DialogWindowTest::fileDialogArguments()
{
    QFETCH(QString, filter);
    QFETCH(QString, qtFilter);
    QCOMPARE(QtFileFilter(filter.toStdString()), qtFilter);
    // A start path that ends in a wildcard pattern gives its folder; a plain file path is kept
    // whole.
    QCOMPARE(FileDialogStartPath("/opt/fw/*.BIN"), QStringLiteral("/opt/fw"));
    QCOMPARE(FileDialogStartPath("/opt/fw/DE7280.BIN"), QStringLiteral("/opt/fw/DE7280.BIN"));
}

// A whole OL7270 upload driven through the window in real time: the Upload
// click, the prompt, the timer road with its 5 ms reply ticks and the status
// and progress updates all run on this host against the instrument model.
void DialogWindowTest::uploadThroughTheWindow()
{
    // 8192 bytes, which the file size field shows as 0x00002000 at the end.
    constexpr uint32_t kImageSize = 8192;
    // An upper bound for the whole real-time upload.
    constexpr int kUploadBudgetMs = 60000;
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    const std::string dir = folder.path().toStdString();
    const SampleType* type = FindSampleType("OL7270");
    QVERIFY(type);
    std::vector<uint8_t> image;
    ImageSpec sample;
    sample.type = "OL7270";
    sample.size = kImageSize;
    sample.version = "2.10";
    // BuildFirmwareImage and WriteBytes return an empty string on success and an error text
    // otherwise.
    QCOMPARE(BuildFirmwareImage(sample, image), std::string());
    QCOMPARE(WriteBytes(dir + "/OL7270.BIN", image), std::string());
    // The OL7270's helper files are written next to the image.
    for (const HelperFile& helper : BuildHelperFiles(*type, kDefaultHelperVersion))
        QCOMPARE(WriteBytes(dir + "/" + helper.name, helper.bytes), std::string());
    QFile ini(folder.filePath(QStringLiteral("VELOXload.Ini")));
    QVERIFY(ini.open(QIODevice::WriteOnly));
    // The [PORTS] section maps COM1 to the name sim:OL7270, which reaches the model through the
    // port opener given to the dialog below.
    ini.write("[RS232]\nCOM=1\n[PORTS]\nCOM1=sim:OL7270\n[DEVICE]\nDEVNAME1=OL7270,OL7270.BIN\n");
    ini.close();

    sim::ModelOptions options;
    // Short erase, write and restart times keep the real-time run brief.
    options.eraseMs = 100;
    options.writeMs = 20;
    options.restartMs = 100;
    std::shared_ptr<sim::InstrumentModel> model = sim::MakeModel("OL7270", options);
    QVERIFY(model);

    QtDialogHost host;
    CUploadDlg dlg(host);
    dlg.m_Environment.executableFolder = dir;
    dlg.m_Environment.currentDirectory = dir;
    // The dialog opens its port through this opener, which serves the model on the host's clock.
    dlg.m_PortOpener = sim::SimPortOpener(host.GetClock(), sim::ServeModel(model));
    dlg.OnInitDialog();
    host.show();
    QVERIFY(QTest::qWaitForWindowExposed(&host));
    // Upload is enabled only once the firmware file has loaded; if it is not, the status text
    // explains why.
    QVERIFY2(host.IsItemEnabled(IDC_UPLOAD), host.GetItemText(IDC_STATUS).c_str());
    // The version read from the image, built as 2.10 above.
    QCOMPARE(host.GetItemText(IDC_FIRMWAREVERSION), std::string("2.10"));

    std::vector<int32_t> positions;
    // Records every progress value, to show below that the bar moved more than once.
    QObject::connect(qobject_cast<QProgressBar*>(host.Control(IDC_PROGRESS)), &QProgressBar::valueChanged,
                     [&](int v) { positions.push_back(v); });
    // Confirms each prompt with its default button; exactly one prompt is expected.
    ModalAnswerer answerer(&host, ModalAnswerer::DefaultButton);
    QTest::mouseClick(host.Control(IDC_UPLOAD), Qt::LeftButton);
    // The status text that marks the end, in the dialog's current language.
    const std::string finished = LookupText(2026, dlg.m_Language);
    // Waits for the finished status or for a protocol error in the model, whichever comes first.
    QTRY_VERIFY2_WITH_TIMEOUT(host.GetItemText(IDC_STATUS) == finished || !model->ProtocolErrors().empty(),
                              host.GetItemText(IDC_STATUS).c_str(), kUploadBudgetMs);
    std::string errors;
    for (const std::string& e : model->ProtocolErrors()) errors += e + "; ";
    QVERIFY2(errors.empty(), errors.c_str());
    // The model's programmed image must equal the bytes written to OL7270.BIN.
    QVERIFY(model->ProgrammedImage() == image);
    QCOMPARE(answerer.texts.size(), 1);  // the prompt to switch the instrument off
    QVERIFY(std::count_if(positions.begin(), positions.end(), [](int v) { return v > 0; }) > 1);
    // Both upload timers must stop on their own after the finish.
    QTRY_VERIFY_WITH_TIMEOUT(!host.IsTimerRunning(TIMER_UPLOAD) && !host.IsTimerRunning(TIMER_REPLY), 10000);
    // An upload ends the transfer, not the dialog.
    QVERIFY(!host.Ended());
    // What the file told about itself is shown whole.
    for (int id : {IDC_FILESIZE, IDC_FIRMWAREVERSION, IDC_DEVICENAME}) {
        auto* field = qobject_cast<ValueField*>(host.Control(id));
        QCOMPARE(field->shownText(), field->text());
    }
    // The file size is shown as eight hex digits: 8192 is 0x00002000.
    QCOMPARE(host.GetItemText(IDC_FILESIZE), std::string("0x00002000"));
    Screenshot(host, QStringLiteral("veloxload-upload-finished.png"));
}

QTEST_MAIN(DialogWindowTest)
#include "dialog_window_test.moc"
