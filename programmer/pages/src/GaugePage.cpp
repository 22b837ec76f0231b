/*
 * Base property page for gauge settings: subclasses lay out group boxes whose controls are
 * registered by id, and move values between those controls and a byte image through FillControls
 * and ReadControls. In Direct mode the controls edit the store's bytes in place. In WorkingCopy
 * mode they edit m_copy, which is reloaded from the store each time the page becomes active.
 * Typing, clicks and defaults set m_modified and enable Program, which writes the image to the
 * device. Leaving with changes asks whether to program them or drop them.
 */
#include "vqpages/GaugePage.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>
#include <algorithm>

#include "platform/MessageSink.h"
#include "platform/StringTable.h"
#include "vqdevice/ImageStores.h"
#include "vqpages/GaugeCodes.h"

namespace vq {

const char* const kNeedleNames[4] = {"Green Min.", "Green Max.", "Yellow Max.", "Red Max."};

// m_copy starts as a copy of the store, so Image() is usable before the first activation; Program
// stays disabled until something changes.
GaugePage::GaugePage(const QString& caption, ImageStore& store, Editing editing)
    : CPropertyPage(caption), m_store(store), m_editing(editing), m_copy(store.data(), store.data() + store.size()) {
    auto* outer = new QVBoxLayout(this);
    m_body = new QGridLayout;
    outer->addLayout(m_body);
    outer->addStretch(1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    auto* defaults = new QPushButton("Set To Defaults", this);
    auto* program = new QPushButton("Program", this);
    for (QPushButton* b : {defaults, program}) {
        // With auto-default off, neither button becomes the default button that Enter presses
        // while typing in an edit.
        b->setAutoDefault(false);
        buttons->addWidget(b);
    }
    Register(kIdSetToDefaults, defaults);
    Register(kIdProgram, program);
    connect(defaults, &QPushButton::clicked, this, [this] { OnSetToDefaults(); });
    connect(program, &QPushButton::clicked, this, [this] { OnProgram(); });
    outer->addLayout(buttons);
    program->setEnabled(false);
}

// Unknown ids give nullptr, and most callers here dereference the result, so every id they use
// must have been registered.
QWidget* GaugePage::Control(int id) const {
    auto it = m_controls.find(id);
    return it == m_controls.end() ? nullptr : it->second;
}

// Every byte and word accessor goes through this, so in Direct mode each write lands in the store
// at once.
uint8_t* GaugePage::Image() { return m_editing == Editing::Direct ? m_store.data() : m_copy.data(); }
int GaugePage::Byte(int offset) { return Image()[offset]; }
// The value is truncated to its low 8 bits.
void GaugePage::SetByte(int offset, int value) { Image()[offset] = uint8_t(value); }
int GaugePage::Word(int offset) { return ImageWord(Image(), offset); }
void GaugePage::SetWord(int offset, int value) { SetImageWord(Image(), offset, value); }

// The threshold keeps its low 15 bits and is combined with kAlarmEnabled while the box is checked.
void GaugePage::SetAlarm(int offset, int threshold, int boxId) {
    SetWord(offset, (threshold & 0x7FFF) | (Checked(boxId) ? kAlarmEnabled : 0));
}

void GaugePage::MarkModified() {
    Control(kIdProgram)->setEnabled(true);
    m_modified = true;
}

// Filling the controls is not a change, so the flag and Program are reset after it.
bool GaugePage::OnSetActive() {
    if (m_editing == Editing::WorkingCopy) m_copy.assign(m_store.data(), m_store.data() + m_store.size());
    FillControls();
    Control(kIdProgram)->setEnabled(false);
    m_modified = false;
    return true;
}

void GaugePage::OnEditChange() { MarkModified(); }

// The radios are not auto-exclusive, so both buttons of the pair are set from the stored byte: 1
// checks idFor1, any other value checks idFor0.
void GaugePage::StoreButtonPair(int offset, int value, int idFor1, int idFor0) {
    SetByte(offset, value);
    SetChecked(idFor1, value == 1);
    SetChecked(idFor0, value != 1);
    MarkModified();
}

// ReadControls first, so values typed but not yet stored survive the repaint by FillControls; only
// the enable bit of the word changes.
void GaugePage::OnEnableAlarm(int wordOffset, int boxId) {
    ReadControls();
    SetWord(wordOffset, (Word(wordOffset) & 0x7FFF) | (Checked(boxId) ? kAlarmEnabled : 0));
    FillControls();
    MarkModified();
}

void ShowAccessFailure() {
    tq::ShowMessage(tq::LoadString(kMsgCantAccessDevice), tq::MsgButtons::Ok, tq::MsgIcon::Stop, tq::LoadString(tq::kStrError));
}

// Sends a same-sized image that carries the store's valid mark with command 'C', and counts a
// reply of 1 as success. Only then are the bytes copied into the store, a step skipped when they
// already are the store's bytes. On failure this leaves the store as it was.
bool WriteIntoStore(ImageStore& store, const uint8_t* bytes) {
    ImageStore sent(store.size());
    std::copy(bytes, bytes + store.size(), sent.data());
    if (store.valid()) sent.MarkValid();
    if (WriteImageStore('C', sent) != 1) return false;
    if (bytes != store.data()) std::copy(bytes, bytes + store.size(), store.data());
    return true;
}

bool GaugePage::OnProgram() {
    // Reading and then refilling shows the values as they were stored after limiting and rounding,
    // before they are sent.
    ReadControls();
    FillControls();
    DeviceWrite write;
    if (!WriteIntoStore(m_store, Image())) {
        // Refused (the image was never read whole) or not acknowledged: the
        // changes are still only on the page.
        ShowAccessFailure();
        // Program stays enabled so the write can be tried again.
        MarkModified();
        return false;
    }
    Control(kIdProgram)->setEnabled(false);
    m_modified = false;
    return true;
}

void GaugePage::OnSetToDefaults() {
    WriteDefaults();
    FillControls();
    MarkModified();
}

bool GaugePage::OnKillActive() {
    if (!m_modified) return true;
    ReadControls();
    FillControls();
    // A Yes answer programs now, and the page may be left only if that succeeds.
    if (tq::ShowMessage(kMsgSettingsChanged, tq::MsgButtons::YesNo, tq::MsgIcon::Question) == tq::MsgResult::Yes)
        return OnProgram();  // not taken: stay with the changes
    // Answering No drops the changes, so the page is clean again.
    m_modified = false;
    Control(kIdProgram)->setEnabled(false);
    if (m_editing == Editing::WorkingCopy) return true;  // the next activation copies the store again
    // Drop the changes by reading the gauge's image again; a failed read
    // keeps what the store held rather than a cleared image.
    const std::vector<uint8_t> before(m_store.data(), m_store.data() + m_store.size());
    const bool wasValid = m_store.valid();
    if (ReadImageStore('c', m_store) != int(m_store.size())) {
        std::copy(before.begin(), before.end(), m_store.data());
        if (wasValid) m_store.MarkValid();
        ShowAccessFailure();
    }
    return true;
}

// ---- building

QGroupBox* GaugePage::AddGroup(const QString& title, int row, int column, int rowSpan, int columnSpan) {
    // Each group gets its own grid, which GroupGrid later recovers by cast, so controls are added
    // only to groups made here.
    auto* group = new QGroupBox(title, this);
    auto* grid = new QGridLayout(group);
    grid->setRowStretch(64, 1);  // the rows keep to the top of a tall group
    m_body->addWidget(group, row, column, rowSpan, columnSpan);
    return group;
}

// The cast holds only for groups built by AddGroup.
QGridLayout* GaugePage::GroupGrid(QGroupBox* group) { return static_cast<QGridLayout*>(group->layout()); }

// The optional label goes in column, the edit in column + 1, and the edit is registered under id.
QLineEdit* GaugePage::AddEdit(QGroupBox* group, int id, const QString& label, int row, int column) {
    auto* edit = new QLineEdit(group);
    // Room for the longest value a field of these pages shows ("-1450.4",
    // "20460", "100.00"), with the box's frame and margins.
    const int longest = edit->fontMetrics().horizontalAdvance(QStringLiteral("-0000.00")) + 16;
    edit->setMinimumWidth(longest);
    // The maximum width is never below 80 pixels or below the measured minimum.
    edit->setMaximumWidth(std::max(80, longest));
    if (!label.isEmpty()) GroupGrid(group)->addWidget(new QLabel(label, group), row, column);
    GroupGrid(group)->addWidget(edit, row, column + 1);
    Register(id, edit);
    // Typing only: filling a box is no change.
    connect(edit, &QLineEdit::textEdited, this, [this] { OnEditChange(); });
    return edit;
}

void GaugePage::AddNeedleEdits(QGroupBox* group, int row) {
    // One edit per needle limit, in rows row to row + 3, labelled from kNeedleNames.
    for (int i = 0; i < 4; ++i) AddEdit(group, kNeedleIds[i], kNeedleNames[i], row + i);
}

// clicked comes only from user clicks, not from setChecked, so StoreButtonPair and FillControls do
// not set off onClick again.
QRadioButton* GaugePage::AddRadio(QGroupBox* group, int id, const QString& text, int row, int column,
                                  std::function<void()> onClick) {
    auto* radio = new QRadioButton(text, group);
    radio->setAutoExclusive(false);  // the handlers set the pair from the image
    GroupGrid(group)->addWidget(radio, row, column);
    Register(id, radio);
    connect(radio, &QRadioButton::clicked, this, [onClick = std::move(onClick)] { onClick(); });
    return radio;
}

// The handler receives the box's new checked state.
QCheckBox* GaugePage::AddCheck(QGroupBox* group, int id, const QString& text, int row, int column,
                               std::function<void(bool)> onClick) {
    auto* box = new QCheckBox(text, group);
    GroupGrid(group)->addWidget(box, row, column);
    Register(id, box);
    connect(box, &QCheckBox::clicked, this, [onClick = std::move(onClick)](bool on) { onClick(on); });
    return box;
}

// activated fires only on a user's choice, not on SetSelection, so filling the list sets off no
// handler; the label goes in column 0, the list in column 1.
QComboBox* GaugePage::AddList(QGroupBox* group, int id, const QString& label, const QStringList& items, int row,
                              std::function<void(int)> onSelect) {
    auto* list = new QComboBox(group);
    list->addItems(items);
    GroupGrid(group)->addWidget(new QLabel(label, group), row, 0);
    GroupGrid(group)->addWidget(list, row, 1);
    Register(id, list);
    connect(list, QOverload<int>::of(&QComboBox::activated), this,
            [onSelect = std::move(onSelect)](int index) { onSelect(index); });
    return list;
}

QLabel* GaugePage::AddLabel(QGroupBox* group, int id, const QString& text, int row, int column, int columnSpan) {
    auto* label = new QLabel(text, group);
    GroupGrid(group)->addWidget(label, row, column, 1, columnSpan);
    // An id of 0 leaves the label unregistered, so it cannot be reached later through SetLabel.
    if (id) Register(id, label);
    return label;
}

// Shows the first text and reserves the width of the widest, so switching units does not shift the
// layout; id must be nonzero because KeepWidthFor looks the label up.
QLabel* GaugePage::AddUnitLabel(QGroupBox* group, int id, const QStringList& texts, int row, int column,
                                int columnSpan) {
    QLabel* label = AddLabel(group, id, texts.value(0), row, column, columnSpan);
    KeepWidthFor(id, texts);
    return label;
}

// The minimum width is that of the widest text in the control's own font.
void GaugePage::KeepWidthFor(int id, const QStringList& texts) {
    QWidget* control = Control(id);
    int widest = 0;
    for (const QString& text : texts) widest = std::max(widest, control->fontMetrics().horizontalAdvance(text));
    control->setMinimumWidth(widest);
}

std::string GaugePage::EditText(int id) const { return ControlAs<QLineEdit>(id)->text().toStdString(); }
// Text with no leading number reads as 0.
double GaugePage::EditNumber(int id) const { return ParseDecimal(EditText(id)); }
void GaugePage::SetEditText(int id, const std::string& text) { ControlAs<QLineEdit>(id)->setText(QString::fromStdString(text)); }
// The cast to QAbstractButton serves both radio buttons and check boxes.
void GaugePage::SetChecked(int id, bool on) { static_cast<QAbstractButton*>(Control(id))->setChecked(on); }
bool GaugePage::Checked(int id) const { return static_cast<QAbstractButton*>(Control(id))->isChecked(); }
void GaugePage::SetSelection(int id, int index) { ControlAs<QComboBox>(id)->setCurrentIndex(index); }
int GaugePage::Selection(int id) const { return ControlAs<QComboBox>(id)->currentIndex(); }
void GaugePage::SetLabel(int id, const QString& text) { ControlAs<QLabel>(id)->setText(text); }

} // namespace vq
