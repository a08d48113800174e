/*
 * Implements the window that shows the upload dialog on Qt widgets. The constructor turns the
 * DialogControls table into widgets keyed by control id, groups the radio buttons, lays the
 * controls out, restores the table's tab order and sends user clicks and list choices to the
 * dialog's OnCommand and OnComboSelchange. The dialog drives the window back through id-based
 * methods for texts, checks, lists, progress, message boxes and timers. Setters for text,
 * enabling, visibility, checks and progress run on the window's thread through OnWindowThread.
 * EndDialog records the result that RunModal returns.
 */
#include "qt_dialog_host.h"

#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QFileDialog>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QStringDecoder>
#include <QThread>
#include <QTimerEvent>
#include <QVBoxLayout>

#include <algorithm>

#include "dialog/controls.h"
#include "dialog/upload_dlg.h"
#include "file_filter.h"
#include "info_boxes.h"
#include "platform/clock.h"
#include "platform/text_encoding.h"
#include "value_field.h"
#include "window_icon.h"

namespace velox {

namespace {

// Dynamic property that holds each widget's control id; keyPressEvent uses it to tell the dialog's
// own buttons from buttons Qt adds.
const char* const kIdProperty = "controlId";

// How wide the value fields are, in average characters, and how they shorten
// a value that does not fit.
struct ValueFieldStyle {
    int id;
    int widthInChars;
    Qt::TextElideMode elide;
};
// CreateControl looks these up by id; a Static control that is not listed gets kDefaultValueWidth
// and right elision.
constexpr ValueFieldStyle kValueFields[] = {
    {IDC_FILEPATH, 48, Qt::ElideMiddle},       // the file name at the end matters most
    {IDC_DEVICENAME, 18, Qt::ElideRight},
    {IDC_FIRMWAREVERSION, 18, Qt::ElideRight},
    {IDC_SERIALNUMBER, 18, Qt::ElideRight},
    {IDC_FILESIZE, 13, Qt::ElideRight},        // "0x00012345"
    {IDC_PCUSER, 12, Qt::ElideRight},
    {IDC_THREADTIMEOUT, 8, Qt::ElideRight},
};
constexpr int kDefaultValueWidth = 12;

// Lists that must not change width whenever their entries change.
struct ListWidth {
    int id;
    int minimumChars;
};
// Minimum widths in average characters, passed to setMinimumContentsLength; a list that is not
// listed gets 8.
constexpr ListWidth kListWidths[] = {
    {IDC_DEVICETYPE, 14}, {IDC_COMPORT, 12}, {IDC_BAUDRATE, 8}, {IDC_BLOCKSIZE, 6}, {IDC_OPTIONS, 20},
};

// The buttons at the bottom share one width, whatever language they speak.
constexpr int kButtonRow[] = {IDC_FILESELECT, IDC_UPLOAD, IDC_INFO, IDCANCEL_BUTTON};

constexpr int kStatusLines = 2;     // the longest status texts take two lines
constexpr uint32_t kMinTimerPeriodMs = 1;  // a zero period would fire on every pass of the event loop

// Only the shown text is decoded; callers keep the raw bytes as item data.
QString RawToQString(const QByteArray& raw) { return DialogText(raw.toStdString()); }

}  // namespace

// Removes mnemonic markers for labels: a single "&" disappears and "&&" becomes one "&", so "&File
// && Path" shows "File & Path"; a trailing lone "&" is dropped.
QString StripMnemonics(const QString& text)
{
    QString shown;
    shown.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] == QLatin1Char('&')) {
            if (i + 1 < text.size() && text[i + 1] == QLatin1Char('&')) {
                shown += QLatin1Char('&');
                ++i;
            }
            continue;
        }
        shown += text[i];
    }
    return shown;
}

// Decodes the bytes as UTF-8 when they are valid UTF-8, and otherwise converts them with
// Cp1252ToUtf8 first; stateless decoding of the whole text lets hasError tell the two cases apart.
QString DialogText(const std::string& text)
{
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString decoded = utf8(QByteArrayView(text.data(), qsizetype(text.size())));
    if (!utf8.hasError()) return decoded;
    const std::string converted = Cp1252ToUtf8(text);
    return QString::fromUtf8(converted.data(), qsizetype(converted.size()));
}

// ---- construction ---------------------------------------------------------

QtDialogHost::QtDialogHost(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("VeloxloadDialog"));
    setWindowTitle(QString::fromUtf8(kWindowTitle.data(), qsizetype(kWindowTitle.size())));
    setWindowIcon(WindowIcon());
    // The order matters: radio groups, layout, tab order, button widths and handlers all look up
    // the widgets that CreateControls stores in m_controls.
    CreateControls();
    BuildRadioGroups();
    BuildLayout();
    SetTabOrder();
    EqualizeButtonRow();
    ConnectHandlers();
}

QtDialogHost::~QtDialogHost()
{
    // Stops every Qt timer still registered in m_timerIds.
    for (const auto& [id, qtId] : m_timerIds) killTimer(qtId);
}

void QtDialogHost::CreateControls()
{
    for (const ControlDef& def : DialogControls()) {
        QWidget* w = CreateControl(def);
        w->setObjectName(QStringLiteral("control%1").arg(def.id));
        w->setProperty(kIdProperty, def.id);
        w->setEnabled(!(def.flags & CF_DISABLED));
        if (def.flags & CF_HIDDEN) w->hide();
        m_controls[def.id] = w;
        // m_texts keeps the undecoded bytes, so GetItemText returns exactly what was set.
        m_texts[def.id] = std::string(def.text);
        ApplyText(w, def, DialogText(std::string(def.text)));
    }
}

QWidget* QtDialogHost::CreateControl(const ControlDef& def)
{
    switch (def.kind) {
    case ControlKind::Button: {
        auto* b = new QPushButton(this);
        // Enter must never press a button the user did not choose.
        b->setAutoDefault(false);
        b->setDefault(false);
        return b;
    }
    case ControlKind::DropList:
    case ControlKind::DropCombo: {
        auto* c = new QComboBox(this);
        if (def.kind == ControlKind::DropCombo) {
            c->setEditable(true);
            // NoInsert keeps typed text out of the list, and with no completer, typing does not
            // pick entries.
            c->setInsertPolicy(QComboBox::NoInsert);
            c->setCompleter(nullptr);
        }
        int minimumChars = 8;
        for (const ListWidth& lw : kListWidths)
            if (lw.id == def.id) minimumChars = lw.minimumChars;
        // With this policy the width comes from the minimum character count, not from the current
        // entries.
        c->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
        c->setMinimumContentsLength(minimumChars);
        // A sorted list sorts its resource entries too ("2048" before "256").
        std::vector<std::string_view> items(def.items.begin(), def.items.end());
        // stable_sort keeps entries that compare equal in table order.
        if (def.flags & CF_SORTED) std::stable_sort(items.begin(), items.end(), ListTextLess);
        for (std::string_view item : items) {
            const QByteArray raw(item.data(), qsizetype(item.size()));
            // The raw bytes stored as item data are what GetItemText and ComboGetText return.
            c->addItem(RawToQString(raw), raw);
        }
        // A list starts without a selection until the dialog chooses one.
        c->setCurrentIndex(-1);
        return c;
    }
    case ControlKind::Static: {
        if (def.id == IDC_STATUS) {
            auto* status = new QLabel(this);
            status->setTextFormat(Qt::PlainText);
            status->setWordWrap(true);
            status->setFrameStyle(QFrame::StyledPanel | QFrame::Sunken);
            status->setMargin(3);
            status->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
            status->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
            // The height fits two text lines plus margin and frame on both sides, so a two-line
            // status does not resize the window; the Ignored horizontal policy makes long texts
            // wrap instead of widening the window.
            status->setMinimumHeight(status->fontMetrics().lineSpacing() * kStatusLines + 2 * status->margin() +
                                     2 * status->frameWidth());
            return status;
        }
        int width = kDefaultValueWidth;
        Qt::TextElideMode elide = Qt::ElideRight;
        for (const ValueFieldStyle& s : kValueFields)
            if (s.id == def.id) {
                width = s.widthInChars;
                elide = s.elide;
            }
        // A value field that is not listed gets kDefaultValueWidth characters and right elision.
        return new ValueField(elide, width, this);
    }
    case ControlKind::Label: {
        auto* l = new QLabel(this);
        l->setTextFormat(Qt::PlainText);
        return l;
    }
    case ControlKind::GroupBox:
        return new QGroupBox(this);
    case ControlKind::Progress: {
        auto* p = new QProgressBar(this);
        p->setTextVisible(false);
        p->setRange(0, 100);
        p->setValue(0);
        // Kept in m_progress for ApplyProgress.
        m_progress = p;
        return p;
    }
    case ControlKind::Radio: {
        auto* r = new QRadioButton(this);
        r->setAutoExclusive(false);  // the radio group decides
        return r;
    }
    case ControlKind::Check:
        return new QCheckBox(this);
    }
    // Reached only for a kind the switch does not handle, so every table entry still gets a
    // widget.
    return new QWidget(this);
}

void QtDialogHost::BuildRadioGroups()
{
    // A radio button that starts a group opens a new one; the buttons after it
    // join it until the next group start. Other controls between them do not
    // end the group.
    QButtonGroup* current = nullptr;
    for (const ControlDef& def : DialogControls()) {
        if (def.kind != ControlKind::Radio) continue;
        // The first radio button always opens a group, even without CF_GROUP; for example, radios
        // A(group), B, C(group), D give the groups {A,B} and {C,D}.
        if (!current || (def.flags & CF_GROUP)) {
            current = new QButtonGroup(this);
            current->setExclusive(true);
        }
        // The cast holds because Radio controls are created as QRadioButton.
        current->addButton(static_cast<QAbstractButton*>(m_controls[def.id]));
        m_radioGroupOf[def.id] = current;
    }
}

void QtDialogHost::BuildLayout()
{
    std::vector<int> placed;
    // W records every id it places, so the final loop can add the controls the layout leaves out.
    const auto W = [&](int id) {
        placed.push_back(id);
        return m_controls.at(id);
    };
    const auto labelled = [&](QGridLayout* grid, int row, int label, int field) {
        grid->addWidget(W(label), row, 0);
        grid->addWidget(W(field), row, 1);
    };

    // Instrument: what the firmware file says about the device.
    auto* device = static_cast<QGroupBox*>(W(IDC_GROUP_DEVICE));
    auto* deviceGrid = new QGridLayout(device);
    // The bare numbers are control ids placed in column 0 beside their fields.
    labelled(deviceGrid, 0, 1028, IDC_DEVICETYPE);
    labelled(deviceGrid, 1, 1029, IDC_FIRMWAREVERSION);
    labelled(deviceGrid, 2, 1030, IDC_SERIALNUMBER);
    labelled(deviceGrid, 3, 1031, IDC_DEVICENAME);
    deviceGrid->setColumnStretch(1, 1);
    // The empty stretching row 4 keeps the rows at the top when the box is taller than its
    // content.
    deviceGrid->setRowStretch(4, 1);

    // Link parameters.
    auto* params = static_cast<QGroupBox*>(W(1032));
    auto* paramGrid = new QGridLayout(params);
    labelled(paramGrid, 0, 1033, IDC_COMPORT);
    labelled(paramGrid, 1, 1034, IDC_BAUDRATE);
    auto* link = new QHBoxLayout;
    link->addWidget(W(IDC_RS232));
    link->addSpacing(12);
    link->addWidget(W(IDC_USB));
    link->addStretch(1);
    paramGrid->addLayout(link, 2, 1);
    paramGrid->setColumnStretch(1, 1);
    paramGrid->setRowStretch(3, 1);

    auto* top = new QHBoxLayout;
    // Stretch 3 to 2 gives the device box three fifths of the extra width.
    top->addWidget(device, 3);
    top->addWidget(params, 2);

    // Options: the option list with its OK button, the block size and the
    // debug switches (shown only in debug mode).
    auto* options = static_cast<QGroupBox*>(W(1035));
    auto* optionGrid = new QGridLayout(options);
    optionGrid->addWidget(W(IDC_OPTIONS), 0, 0);
    optionGrid->addWidget(W(IDC_OK_OPTION), 0, 1);
    optionGrid->setColumnMinimumWidth(2, 24);
    optionGrid->addWidget(W(IDC_LABEL_BLOCKSIZE), 0, 3);
    optionGrid->addWidget(W(IDC_BLOCKSIZE), 0, 4);
    optionGrid->setColumnStretch(0, 1);
    int row = 1;
    // Each switch takes a full-width row below the option list; its visibility comes from its
    // flags or from later ShowItem calls.
    for (int id : {IDC_SIMULATE_FLASH, IDC_PRELOADER_EMULATOR, IDC_ARM_EMULATOR, IDC_SIMULATE_TARGET})
        optionGrid->addWidget(W(id), row++, 0, 1, 5);

    // The chosen file, its size and the remaining small values.
    auto* file = new QGridLayout;
    // The path spans all eight columns of the row below.
    file->addWidget(W(IDC_FILEPATH), 0, 0, 1, 8);
    file->addWidget(W(IDC_LABEL_FILESIZE), 1, 0);
    file->addWidget(W(IDC_FILESIZE), 1, 1);
    file->setColumnMinimumWidth(2, 16);
    file->addWidget(W(IDC_LABEL_PCUSER), 1, 3);
    file->addWidget(W(IDC_PCUSER), 1, 4);
    file->addWidget(W(IDC_LABEL_THREADTIMEOUT), 1, 5);
    file->addWidget(W(IDC_THREADTIMEOUT), 1, 6);
    auto* language = new QHBoxLayout;
    language->addStretch(1);
    language->addWidget(W(IDC_DEUTSCH));
    language->addSpacing(8);
    language->addWidget(W(IDC_ENGLISH));
    file->addLayout(language, 1, 7);
    file->setColumnStretch(7, 1);

    auto* status = new QHBoxLayout;
    status->addWidget(W(IDC_LABEL_STATUS), 0, Qt::AlignTop);
    status->addWidget(W(IDC_STATUS), 1);
    auto* statusLabel = static_cast<QLabel*>(m_controls.at(IDC_LABEL_STATUS));
    // Keeps the label at least one text line plus 8 pixels high; AlignTop pins it to the status
    // field's top.
    statusLabel->setMinimumHeight(statusLabel->fontMetrics().height() + 8);

    auto* buttons = new QHBoxLayout;
    for (int id : {IDC_FILESELECT, IDC_UPLOAD, IDC_INFO}) buttons->addWidget(W(id));
    buttons->addStretch(1);
    QWidget* help = W(IDC_HELP_BUTTON);
    // The help button's width follows its height plus 8 pixels, not its text.
    help->setFixedWidth(help->sizeHint().height() + 8);
    buttons->addWidget(help);
    buttons->addWidget(W(IDCANCEL_BUTTON));

    auto* main = new QVBoxLayout(this);
    main->addLayout(top);
    main->addWidget(options);
    main->addSpacing(4);
    main->addLayout(file);
    main->addLayout(status);
    main->addWidget(W(IDC_PROGRESS));
    main->addSpacing(4);
    main->addLayout(buttons);

    // A control the layout above does not know still belongs to the window.
    for (const auto& [id, w] : m_controls)
        if (std::find(placed.begin(), placed.end(), id) == placed.end()) main->addWidget(w);
}

void QtDialogHost::SetTabOrder()
{
    // The control table lists the controls in tab order; the layout moved
    // some of them into group boxes, which must not change it.
    QWidget* previous = nullptr;
    for (const ControlDef& def : DialogControls()) {
        QWidget* w = m_controls.at(def.id);
        // Controls that take no focus, such as labels, are skipped so they do not break the chain.
        if (w->focusPolicy() == Qt::NoFocus) continue;
        if (previous) setTabOrder(previous, w);
        previous = w;
    }
}

void QtDialogHost::EqualizeButtonRow()
{
    int width = 0;
    // All four buttons get the widest size hint as their minimum width; SetItemText calls this
    // again after a button's text changes.
    for (int id : kButtonRow) width = std::max(width, m_controls.at(id)->sizeHint().width());
    for (int id : kButtonRow) m_controls.at(id)->setMinimumWidth(width);
}

void QtDialogHost::ConnectHandlers()
{
    for (const ControlDef& def : DialogControls()) {
        QWidget* w = m_controls.at(def.id);
        const int id = def.id;
        if (auto* b = qobject_cast<QAbstractButton*>(w)) {
            // clicked comes from the user (mouse, keyboard, mnemonic), never from setChecked.
            connect(b, &QAbstractButton::clicked, this, [this, id] {
                // While m_dialog is null, the click is dropped.
                if (m_dialog) m_dialog->OnCommand(id);
            });
        } else if (auto* c = qobject_cast<QComboBox*>(w)) {
            // activated comes only from the user, never from setCurrentIndex.
            connect(c, &QComboBox::activated, this, [this, id] {
                if (m_dialog) m_dialog->OnComboSelchange(id);
            });
        }
    }
}

// ---- helpers ----------------------------------------------------------------

QWidget* QtDialogHost::Control(int id) const
{
    auto it = m_controls.find(id);
    // Unknown ids give null, and every caller here checks for it.
    return it == m_controls.end() ? nullptr : it->second;
}

// Combo and Button also give null when the control is of another kind, so list and check calls on
// the wrong id do nothing.
QComboBox* QtDialogHost::Combo(int id) const { return qobject_cast<QComboBox*>(Control(id)); }
QAbstractButton* QtDialogHost::Button(int id) const { return qobject_cast<QAbstractButton*>(Control(id)); }

// Only m_Language 1 gives English; with no dialog or any other value, the boxes speak German.
int QtDialogHost::Language() const { return m_dialog && m_dialog->m_Language == 1 ? 1 : 0; }

void QtDialogHost::OnWindowThread(std::function<void()> change)
{
    // On the window's thread the change runs at once; from another thread it is queued to the
    // window's event loop and runs later, without the caller waiting.
    if (QThread::currentThread() == thread())
        change();
    else
        QMetaObject::invokeMethod(this, std::move(change), Qt::QueuedConnection);
}

void QtDialogHost::Post(std::function<void()> message)
{
    // Unlike OnWindowThread, this is always queued, even on the window's thread, so the message
    // runs after the current handler returns.
    QMetaObject::invokeMethod(this, std::move(message), Qt::QueuedConnection);
}

void QtDialogHost::ApplyText(QWidget* w, const ControlDef& def, const QString& text)
{
    switch (def.kind) {
    case ControlKind::Button:
    case ControlKind::Radio:
    case ControlKind::Check:
        // Buttons take "&" mnemonics as the resource writes them ("&?" shows "?").
        static_cast<QAbstractButton*>(w)->setText(text);
        break;
    case ControlKind::GroupBox:
        static_cast<QGroupBox*>(w)->setTitle(text);
        break;
    case ControlKind::Label:
        // A label shows no mnemonic, so its markers are removed.
        static_cast<QLabel*>(w)->setText(StripMnemonics(text));
        break;
    case ControlKind::Static:
        // Values are shown as they are: a device name with "&" keeps it.
        if (auto* value = qobject_cast<ValueField*>(w))
            value->setText(text);
        else
            static_cast<QLabel*>(w)->setText(text);
        break;
    case ControlKind::DropCombo:
        // For an editable list the text goes into the edit field; it neither adds nor selects an
        // entry.
        static_cast<QComboBox*>(w)->setEditText(text);
        break;
    case ControlKind::DropList:
    case ControlKind::Progress:
        break;  // these show no text of their own
    }
}

// ---- plain controls -------------------------------------------------------

void QtDialogHost::SetItemText(int id, const std::string& text)
{
    // text is captured by value, so a queued change keeps its own copy after the caller returns.
    OnWindowThread([this, id, text] {
        QWidget* w = Control(id);
        const ControlDef* def = FindControl(id);
        // An id missing from the widgets or from the control table is ignored.
        if (!w || !def) return;
        m_texts[id] = text;
        ApplyText(w, *def, DialogText(text));
        if (def->kind == ControlKind::Button) EqualizeButtonRow();
    });
}

// A list returns the raw bytes of its selected entry; any other control returns the bytes last set
// through SetItemText or the table.
std::string QtDialogHost::GetItemText(int id)
{
    if (QComboBox* c = Combo(id)) {
        const int sel = c->currentIndex();
        if (!c->isEditable())
            return sel >= 0 ? c->itemData(sel).toByteArray().toStdString() : std::string();
        // An edited text is the user's; a chosen entry keeps its bytes.
        const QString shown = c->currentText();
        if (sel >= 0 && shown == c->itemText(sel)) return c->itemData(sel).toByteArray().toStdString();
        // Edited text comes back as UTF-8 through toStdString.
        return shown.toStdString();
    }
    auto it = m_texts.find(id);
    return it == m_texts.end() ? std::string() : it->second;
}

void QtDialogHost::EnableItem(int id, bool enable)
{
    OnWindowThread([this, id, enable] {
        if (QWidget* w = Control(id)) w->setEnabled(enable);
    });
}

bool QtDialogHost::IsItemEnabled(int id)
{
    QWidget* w = Control(id);
    // isEnabledTo(this) ignores whether the window itself is enabled, so it reports the control's
    // state within the dialog.
    return w && w->isEnabledTo(this);
}

void QtDialogHost::ShowItem(int id, bool show)
{
    OnWindowThread([this, id, show] {
        if (QWidget* w = Control(id)) w->setVisible(show);
    });
}

bool QtDialogHost::IsItemVisible(int id)
{
    // The control's own state, also while the window itself is not shown.
    QWidget* w = Control(id);
    return w && !w->isHidden();
}

void QtDialogHost::SetCheck(int id, bool checked)
{
    OnWindowThread([this, id, checked] {
        QAbstractButton* b = Button(id);
        // Only checkable buttons, radios and check boxes, take a check; push buttons are ignored.
        if (!b || !b->isCheckable()) return;
        auto group = m_radioGroupOf.find(id);
        if (!checked && group != m_radioGroupOf.end()) {
            // An exclusive group refuses to uncheck its checked button; the
            // dialog may leave a group with none checked.
            group->second->setExclusive(false);
            b->setChecked(false);
            group->second->setExclusive(true);
            return;
        }
        b->setChecked(checked);
    });
}

bool QtDialogHost::GetCheck(int id)
{
    QAbstractButton* b = Button(id);
    return b && b->isChecked();
}

void QtDialogHost::SetFocus(int id)
{
    if (QWidget* w = Control(id)) w->setFocus(Qt::OtherFocusReason);
}

// ---- lists ----------------------------------------------------------------

void QtDialogHost::ComboReset(int id)
{
    if (QComboBox* c = Combo(id)) {
        c->clear();
        // clearEditText also empties the typed text of an editable list.
        if (c->isEditable()) c->clearEditText();
    }
}

int QtDialogHost::ComboAddString(int id, const std::string& text)
{
    QComboBox* c = Combo(id);
    const ControlDef* def = FindControl(id);
    if (!c || !def) return -1;
    // An unsorted list appends at the end.
    int pos = c->count();
    // A sorted list inserts after every entry the new text does not sort before, so equal texts
    // keep the order they were added in, and a text that ListTextLess puts between two entries
    // lands at position 1.
    if (def->flags & CF_SORTED) {
        // After the last entry that does not sort behind the new one.
        pos = 0;
        while (pos < c->count() && !ListTextLess(text, c->itemData(pos).toByteArray().toStdString())) ++pos;
    }
    const int selection = c->currentIndex();
    const QByteArray raw(text.data(), qsizetype(text.size()));
    c->insertItem(pos, RawToQString(raw), raw);
    // A list that had no selection keeps none (Qt would select the first entry).
    if (selection < 0) c->setCurrentIndex(-1);
    // Returns the inserted position, or -1 for an unknown id.
    return pos;
}

int QtDialogHost::ComboDeleteString(int id, int index)
{
    QComboBox* c = Combo(id);
    // Returns -1 for an unknown id or an index out of range, and otherwise the number of entries
    // left.
    if (!c || index < 0 || index >= c->count()) return -1;
    const int selection = c->currentIndex();
    c->removeItem(index);
    // Deleting the selected entry leaves the list without a selection.
    if (selection == index) c->setCurrentIndex(-1);
    return c->count();
}

int QtDialogHost::ComboGetCount(int id)
{
    QComboBox* c = Combo(id);
    return c ? c->count() : 0;
}

int QtDialogHost::ComboGetCurSel(int id)
{
    QComboBox* c = Combo(id);
    return c ? c->currentIndex() : -1;
}

void QtDialogHost::ComboSetCurSel(int id, int index)
{
    // Out-of-range indexes, including -1, clear the selection instead of being passed on.
    if (QComboBox* c = Combo(id)) c->setCurrentIndex(index >= 0 && index < c->count() ? index : -1);
}

std::string QtDialogHost::ComboGetText(int id, int index)
{
    QComboBox* c = Combo(id);
    if (!c || index < 0 || index >= c->count()) return {};
    // Returns the raw bytes stored with the entry, not the decoded text shown.
    return c->itemData(index).toByteArray().toStdString();
}

// ---- progress bar ---------------------------------------------------------

void QtDialogHost::ApplyProgress()
{
    // Low and high may arrive in either order; the bar always gets them ascending.
    const int32_t low = std::min(m_progressLow, m_progressHigh);
    const int32_t high = std::max(m_progressLow, m_progressHigh);
    // For example, a range of 0..100 with position 40 shows 40 percent, while a range of 5..5
    // takes the else branch.
    if (high > low) {
        m_progress->setRange(low, high);
        m_progress->setValue(m_progressPos.load());
    } else {
        // An empty range shows an empty bar (Qt would animate a busy bar).
        m_progress->setRange(0, 1);
        m_progress->setValue(0);
    }
}

void QtDialogHost::SetProgressRange(int32_t low, int32_t high)
{
    OnWindowThread([this, low, high] {
        m_progressLow = low;
        m_progressHigh = high;
        // The position stays inside the range, as the bar keeps it.
        m_progressPos = std::clamp(m_progressPos.load(), std::min(low, high), std::max(low, high));
        ApplyProgress();
    });
}

void QtDialogHost::SetProgressPos(int32_t pos)
{
    OnWindowThread([this, pos] {
        // The position is clamped to the stored range in the same way.
        m_progressPos =
            std::clamp(pos, std::min(m_progressLow, m_progressHigh), std::max(m_progressLow, m_progressHigh));
        ApplyProgress();
    });
}

// ---- modal interaction ----------------------------------------------------

int QtDialogHost::MessageBox(const std::string& text, const std::string& caption, unsigned type)
{
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    // Bits 0xF0 select the icon; an unknown value shows no icon.
    switch (type & 0xF0) {
    case MB_ICONSTOP: icon = QMessageBox::Critical; break;
    case MB_ICONQUESTION: icon = QMessageBox::Question; break;
    case MB_ICONEXCLAMATION: icon = QMessageBox::Warning; break;
    case MB_ICONINFORMATION: icon = QMessageBox::Information; break;
    default: break;
    }
    // An empty caption falls back to kMessageCaption.
    const QString title = DialogText(caption.empty() ? std::string(kMessageCaption) : caption);
    QMessageBox box(icon, title, DialogText(text),
                    QMessageBox::NoButton, this);
    box.setObjectName(QStringLiteral("messageBox"));
    box.setTextFormat(Qt::PlainText);
    const bool german = Language() == 0;

    struct Choice {
        QMessageBox::StandardButton button;
        int answer;
        const char* german;
        const char* english;
    };
    std::vector<Choice> choices;
    int escapeAnswer = IDOK;
    // Yes/No and OK/Cancel map to their two buttons; every other button type gets a single OK.
    switch (type & kMessageBoxButtonMask) {
    case MB_OKCANCEL:
        choices = {{QMessageBox::Ok, IDOK, "OK", "OK"}, {QMessageBox::Cancel, IDCANCEL, "Abbrechen", "Cancel"}};
        escapeAnswer = IDCANCEL;
        break;
    case MB_YESNO:
        // Escape answers No: the cautious answer to every question the dialog asks.
        choices = {{QMessageBox::Yes, IDYES, "Ja", "Yes"}, {QMessageBox::No, IDNO, "Nein", "No"}};
        escapeAnswer = IDNO;
        break;
    default:
        choices = {{QMessageBox::Ok, IDOK, "OK", "OK"}};
        escapeAnswer = IDOK;
        break;
    }
    for (const Choice& c : choices) {
        box.addButton(c.button);
        box.button(c.button)->setText(QString::fromUtf8(german ? c.german : c.english));
        // Escape presses the button whose answer is escapeAnswer.
        if (c.answer == escapeAnswer) box.setEscapeButton(c.button);
    }
    // The first button is the default, so Enter answers OK or Yes.
    box.setDefaultButton(choices.front().button);
    box.exec();
    for (const Choice& c : choices)
        if (box.clickedButton() == box.button(c.button)) return c.answer;
    // Closing the box without clicking one of the listed buttons gives the escape answer.
    return escapeAnswer;
}

std::optional<std::string> QtDialogHost::FileOpenDialog(const std::string& filter, const std::string&,
                                                        const std::string& initialPath)
{
    const QString chosen =
        QFileDialog::getOpenFileName(this, QString(), FileDialogStartPath(initialPath), QtFileFilter(filter));
    // Cancelling the file dialog gives an empty name, reported as nullopt.
    if (chosen.isEmpty()) return std::nullopt;
    // encodeName gives the name in the file system's encoding, so the bytes can be opened as a
    // path.
    return QFile::encodeName(chosen).toStdString();
}

void QtDialogHost::ShowAbout(const std::string& preloadVersion, const std::string& bootVersion)
{
    ShowAboutBox(this, DialogText(preloadVersion), DialogText(bootVersion), Language());
}

void QtDialogHost::ShowHelp(uint32_t) { ShowHelpBox(this, Language()); }

void QtDialogHost::Beep() { QApplication::beep(); }

void QtDialogHost::SetWindowTitle(const std::string& title) { setWindowTitle(DialogText(title)); }

// ---- timers and the message pump ------------------------------------------

void QtDialogHost::SetTimer(int id, uint32_t periodMs)
{
    // Setting a running timer again restarts it with the new period.
    KillTimer(id);
    // Periods below 1 ms become 1 ms; PreciseTimer keeps Qt from coarsening the interval.
    const int qtId = startTimer(int(std::max(periodMs, kMinTimerPeriodMs)), Qt::PreciseTimer);
    // startTimer returns 0 on failure, and the timer then counts as not running.
    if (qtId == 0) return;
    // Two maps link the dialog's timer id and Qt's id in both directions: m_timerIds serves
    // KillTimer, and m_dialogTimerOf serves timerEvent.
    m_timerIds[id] = qtId;
    m_dialogTimerOf.insert(qtId, id);
}

void QtDialogHost::KillTimer(int id)
{
    auto it = m_timerIds.find(id);
    if (it == m_timerIds.end()) return;
    killTimer(it->second);
    m_dialogTimerOf.remove(it->second);
    m_timerIds.erase(it);
}

bool QtDialogHost::IsTimerRunning(int id) { return m_timerIds.count(id) != 0; }

void QtDialogHost::timerEvent(QTimerEvent* event)
{
    auto it = m_dialogTimerOf.constFind(event->timerId());
    // Qt timers that SetTimer did not start go to QDialog.
    if (it == m_dialogTimerOf.constEnd()) {
        QDialog::timerEvent(event);
        return;
    }
    const int id = it.value();
    // onTimer runs first, and the dialog's OnTimer runs only while the timer is still registered,
    // so a timer killed by onTimer does not reach the dialog.
    if (onTimer) onTimer(id);
    if (m_dialog && IsTimerRunning(id)) m_dialog->OnTimer(id);
}

bool QtDialogHost::PumpOneMessage()
{
    QAbstractEventDispatcher* dispatcher = QAbstractEventDispatcher::instance(thread());
    // Processes pending events once without waiting for new ones; returns false when nothing was
    // processed or no dispatcher exists.
    return dispatcher && dispatcher->processEvents(QEventLoop::AllEvents);
}

Clock& QtDialogHost::GetClock() { return SystemClock(); }

// ---- the dialog's end -----------------------------------------------------

void QtDialogHost::EndDialog(int result)
{
    // The window's timers end with it.
    while (!m_timerIds.empty()) KillTimer(m_timerIds.begin()->first);
    // m_ended and m_endResult let RunModal return the result even when EndDialog runs before exec
    // starts.
    m_ended = true;
    m_endResult = result;
    done(result);
}

int QtDialogHost::RunModal()
{
    // If the dialog has already ended, exec is never entered.
    if (m_ended) return m_endResult;
    const int result = exec();
    // The result recorded by EndDialog is returned whenever EndDialog ran.
    return m_ended ? m_endResult : result;
}

void QtDialogHost::reject()
{
    // Escape and the window's close button call reject; with a dialog attached, OnCancel decides
    // whether the window ends.
    if (m_dialog)
        m_dialog->OnCancel();
    else
        EndDialog(IDCANCEL);
}

void QtDialogHost::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        // There is no default button: Enter presses the focused push button
        // and otherwise does nothing, so it never ends the dialog unasked.
        auto* button = qobject_cast<QPushButton*>(focusWidget());
        // Only the dialog's own push buttons, which carry the id property, are clicked;
        // animateClick emits clicked, which reaches OnCommand.
        if (button && button->isEnabled() && button->property(kIdProperty).isValid()) button->animateClick();
        event->accept();
        return;
    }
    // Other keys, Escape among them, go to QDialog.
    QDialog::keyPressEvent(event);
}

}  // namespace velox
