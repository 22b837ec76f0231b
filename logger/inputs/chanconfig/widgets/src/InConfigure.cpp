/*
 * Implements a page for configuring one input channel. The constructor copies the document's
 * channel at the given slot into a private working copy. BuildControls lays out the widgets and
 * wires their signals, and OnInitDialog fills them from that copy on the first show or activation.
 * Unit, type, range, lookup-table and colour edits change only the copy, and ApplyChanges writes
 * it into the document under the document's recursive mutex. The m_ready flag mutes change
 * handling while the page writes its own fields, and m_written keeps that text so validation can
 * tell untouched fields from edited ones.
 */
#include "chanconfig/widgets/InConfigure.h"

#include "chanconfig/InputRules.h"
#include "chanconfig/InputTypes.h"
#include "dashboard/GaugeSetup.h"
#include "formula/FormulaText.h"
#include "formula/UnitConversionLibrary.h"
#include "formula/widgets/UnitDialogs.h"
#include "platform/AsciiText.h"
#include "platform/Cp1252Qt.h"
#include "platform/MessageSink.h"
#include "platform/StringTable.h"
#include "znx/znx.h"

#include <QApplication>
#include <QButtonGroup>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include <cstdio>
#include <mutex>

namespace tq {

namespace {

// Compared without regard to case in OnUnitChanged, where choosing this unit resets the range to
// 0..5 instead of converting it.
constexpr char kVoltUnit[] = "Volt";

// fmt must take exactly one double, and output longer than 63 characters is cut short by snprintf.
std::string Format(const char* fmt, double v) {
    char buf[64];
    std::snprintf(buf, sizeof buf, fmt, v);
    return buf;
}

// The precision is passed as an int through "%.*f": decimals 2 and v 3.14159 give "3.14".
std::string FormatDecimals(int decimals, double v) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.*f", decimals, v);
    return buf;
}

// Auto-default is off so Enter in an edit field does not press this button; only OK is made the
// default.
QPushButton* Button(const char* text, const char* id, QWidget* parent) {
    auto* b = new QPushButton(QString::fromLatin1(text), parent);
    b->setObjectName(QString::fromLatin1(id));
    b->setAutoDefault(false);
    return b;
}

QLineEdit* NumericEdit(const char* id, QWidget* parent) {
    auto* e = new QLineEdit(parent);
    e->setObjectName(QString::fromLatin1(id));
    e->setMaximumWidth(90);
    return e;
}

// Signals are blocked while the combo is cleared and refilled. Each item's data is the type id
// that OnTypeChosen reads back, and a selected index of -1 leaves no current item.
void FillList(QComboBox* combo, const std::vector<InputTypeItem>& items, int selected) {
    QSignalBlocker block(combo);
    combo->clear();
    for (const InputTypeItem& it : items) combo->addItem(FromCp1252(it.name), int(it.id));
    combo->setCurrentIndex(selected);
}

} // namespace

// A null pointer or a non-positive byte count leaves the pixmap null, and paintEvent then draws
// nothing.
QPixmap TypeIconPixmap(uint8_t code) {
    int bytes = 0;
    const uint8_t* png = ZnxGetTypeIcon(code, &bytes);
    QPixmap pic;
    if (png && bytes > 0) pic.loadFromData(png, uint(bytes), "PNG");
    return pic;
}

// ------------------------------------------------------------ volts edit

bool CInputVoltsEdit::LiveOffered() const {
    // True only when SetSource supplied the live flag, a channel and hooks, and the liveFrame hook
    // exists and returns a frame.
    return m_live && m_channel && m_hooks && m_hooks->liveFrame && m_hooks->liveFrame();
}

// Returns null when no live data is offered, so the caller falls back to the standard line-edit
// menu. Otherwise it repeats the usual edit actions with their usual enabling rules and adds the
// live-voltage action.
QMenu* CInputVoltsEdit::CreateVoltsMenu() {
    if (!LiveOffered()) return nullptr;
    auto* menu = new QMenu(this);
    const bool selection = hasSelectedText();
    const bool readOnly = isReadOnly();
    auto add = [&](const char* text, bool enabled, auto slot) {
        QAction* a = menu->addAction(QString::fromLatin1(text));
        a->setEnabled(enabled);
        connect(a, &QAction::triggered, this, slot);
        return a;
    };
    add("&Undo", isUndoAvailable() && !readOnly, [this] { undo(); });
    menu->addSeparator();
    add("Cu&t", selection && !readOnly, [this] { cut(); });
    add("&Copy", selection, [this] { copy(); });
    const QClipboard* clip = QApplication::clipboard();
    // Paste is enabled only when the clipboard holds non-empty text.
    add("&Paste", clip && !clip->text().isEmpty() && !readOnly, [this] { paste(); });
    add("&Delete", selection && !readOnly, [this] { del(); });
    menu->addSeparator();
    // Select All is disabled when the field is empty or already fully selected.
    add("Select &All", !text().isEmpty() && selectedText() != text(), [this] { selectAll(); });
    menu->addSeparator();
    float volts = 0;
    // A missing chainOnline hook counts as offline.
    const bool online = m_hooks->chainOnline && m_hooks->chainOnline();
    // The voltage is read here only to learn whether a fresh reading exists. The action reads it
    // again when triggered.
    const bool fresh = LiveInputVolts(*m_hooks->liveFrame(), *m_channel, &volts);
    add("Set to current input voltage", !readOnly && online && fresh, [this] { SetToCurrentInputVoltage(); });
    return menu;
}

// Re-checks the live source, because the frame may have changed since the menu was built. It
// writes the reading with three decimals (2.3456 becomes "2.346") and selects it so the next
// keystroke replaces it.
bool CInputVoltsEdit::SetToCurrentInputVoltage() {
    if (!LiveOffered()) return false;
    float volts = 0;
    if (!LiveInputVolts(*m_hooks->liveFrame(), *m_channel, &volts)) return false;
    setText(QString::fromStdString(Format("%.3f", volts)));
    selectAll();
    return true;
}

// The menu is parented to this edit and deleted once the modal exec returns. Focus is set first so
// Cut, Copy and Paste act on this field.
void CInputVoltsEdit::contextMenuEvent(QContextMenuEvent* e) {
    QMenu* menu = CreateVoltsMenu();
    if (!menu) {
        QLineEdit::contextMenuEvent(e);
        return;
    }
    setFocus();
    menu->exec(e->globalPos());
    delete menu;
}

// ------------------------------------------------------------------- page

InConfigure::InConfigure(CLogDocument* doc, int index, int, QWidget* parent)
    : CSheetPage(parent), m_doc(doc), m_index(index) {
    {
        // The document lock is held only while copying the slot. An empty slot yields a new
        // channel built from the index, and the unnamed int parameter is ignored.
        std::lock_guard<std::recursive_mutex> lock(doc->lock);
        const CChannel* c = doc->SlotAt(index);
        m_work = c ? std::make_unique<CChannel>(*c) : std::make_unique<CChannel>(index, false, false, 0.0f);
    }
    setObjectName("dialog143");
    setWindowTitle("Configure Input ");
    pageTitle = FromCp1252(m_work->name);
    BuildControls();
}

InConfigure::~InConfigure() = default;

void InConfigure::BuildControls() {
    auto* top = new QVBoxLayout(this);

    // Name and device.
    auto* head = new QGridLayout;
    head->addWidget(new QLabel("Input Name:", this), 0, 0);
    m_name = new QLineEdit(this);
    m_name->setObjectName("edit1000");
    // Typing is limited to kNameReadChars, while ValidateName stores at most kNameKeptChars.
    m_name->setMaxLength(int(kNameReadChars));
    head->addWidget(m_name, 0, 1);
    m_color = Button("", "button1027", this);
    m_color->setFixedSize(40, 22);
    m_color->setToolTip("Color");
    head->addWidget(m_color, 0, 2);
    m_deviceIconFrame = new QWidget(this);
    m_deviceIconFrame->setObjectName("frame1345");
    m_deviceIconFrame->setFixedSize(36, 36);
    // The frame is an empty placeholder; paintEvent draws the device icon at its top-left corner.
    head->addWidget(m_deviceIconFrame, 1, 0, 2, 1);
    auto* deviceRow = new QHBoxLayout;
    m_deviceName = new QLabel(this);
    m_deviceName->setObjectName("static1346");
    deviceRow->addWidget(m_deviceName);
    deviceRow->addStretch();
    m_channelNumber = new QLabel(this);
    m_channelNumber->setObjectName("static1348");
    deviceRow->addWidget(m_channelNumber);
    head->addLayout(deviceRow, 1, 1, 1, 2);
    m_deviceKind = new QLabel(this);
    m_deviceKind->setObjectName("static1347");
    head->addWidget(m_deviceKind, 2, 1);
    top->addLayout(head);

    // Input type: accessory, mode and range.
    auto* types = new QGridLayout;
    // Placeholder for the accessory icon, which paintEvent draws only while the accessory combo is
    // visible.
    m_accessoryIconFrame = new QWidget(this);
    m_accessoryIconFrame->setObjectName("frame1349");
    m_accessoryIconFrame->setFixedSize(36, 36);
    types->addWidget(m_accessoryIconFrame, 0, 0, 2, 1);
    m_accessoryLabel = new QLabel("Accessory", this);
    m_accessoryLabel->setObjectName("static1350");
    m_accessory = new QComboBox(this);
    m_accessory->setObjectName("combo1208");
    m_modeLabel = new QLabel(this);
    m_modeLabel->setObjectName("static1351");
    m_mode = new QComboBox(this);
    m_mode->setObjectName("combo1209");
    m_rangeLabel = new QLabel(this);
    m_rangeLabel->setObjectName("static1352");
    m_range = new QComboBox(this);
    m_range->setObjectName("combo1210");
    types->addWidget(m_accessoryLabel, 0, 1);
    types->addWidget(m_accessory, 1, 1);
    types->addWidget(m_modeLabel, 0, 2);
    types->addWidget(m_mode, 1, 2);
    types->addWidget(m_rangeLabel, 0, 3);
    types->addWidget(m_range, 1, 3);
    top->addLayout(types);

    // Unit and interpretation.
    auto* unitRow = new QHBoxLayout;
    auto* unitText = new QLabel("Unit of measurement", this);
    unitText->setObjectName("static2001");
    unitRow->addWidget(unitText);
    m_unit = new CUnitCombo(this);
    m_unit->setObjectName("combo1040");
    // Editable so the user can type a unit that is not listed. NoInsert keeps typed text out of
    // the list; typing is tracked by m_unitTyped instead.
    m_unit->setEditable(true);
    m_unit->setInsertPolicy(QComboBox::NoInsert);
    m_unit->setMinimumWidth(140);
    unitRow->addWidget(m_unit);
    unitRow->addStretch();
    top->addLayout(unitRow);

    auto* frame = new QGroupBox("Input Interpretation", this);
    frame->setObjectName("static2003");
    auto* grid = new QGridLayout(frame);
    m_lowValue = NumericEdit("edit1033", frame);
    m_highValue = NumericEdit("edit1035", frame);
    // The volt fields use CInputVoltsEdit so their context menu can offer the live input voltage
    // once OnInitDialog calls SetSource.
    m_lowVolts = new CInputVoltsEdit(frame);
    m_lowVolts->setObjectName("edit1034");
    m_lowVolts->setMaximumWidth(90);
    m_highVolts = new CInputVoltsEdit(frame);
    m_highVolts->setObjectName("edit1036");
    m_highVolts->setMaximumWidth(90);
    m_unitLow = new QLabel(frame);
    m_unitLow->setObjectName("static1047");
    m_unitHigh = new QLabel(frame);
    m_unitHigh->setObjectName("static1048");
    auto* eq1 = new QLabel("equivalent to ", frame);
    eq1->setObjectName("static2002");
    auto* eq2 = new QLabel("equivalent to ", frame);
    auto* volt1 = new QLabel("Volt", frame);
    volt1->setObjectName("static2004");
    auto* volt2 = new QLabel("Volt", frame);
    volt2->setObjectName("static2005");
    auto* andText = new QLabel("and", frame);
    andText->setObjectName("static2006");
    grid->addWidget(m_lowValue, 0, 0);
    grid->addWidget(m_unitLow, 0, 1);
    grid->addWidget(eq1, 0, 2);
    grid->addWidget(m_lowVolts, 0, 3);
    grid->addWidget(volt1, 0, 4);
    grid->addWidget(andText, 1, 0);
    grid->addWidget(m_highValue, 2, 0);
    grid->addWidget(m_unitHigh, 2, 1);
    grid->addWidget(eq2, 2, 2);
    grid->addWidget(m_highVolts, 2, 3);
    grid->addWidget(volt2, 2, 4);
    m_expand = new QRadioButton("Expand to 0..5V", frame);
    m_expand->setObjectName("radio1331");
    m_limit = new QRadioButton("Limit to programmed range", frame);
    m_limit->setObjectName("radio1332");
    grid->addWidget(m_expand, 3, 0, 1, 3);
    grid->addWidget(m_limit, 3, 3, 1, 2);
    auto* buttons = new QHBoxLayout;
    m_invert = Button("Invert Scale", "button1335", frame);
    m_lookup = Button("Custom Lookup Table", "button1142", frame);
    m_deleteTable = Button("Delete Table", "button1339", frame);
    m_calculator = Button("Conversion Calculator", "button1212", frame);
    for (QPushButton* b : {m_invert, m_lookup, m_deleteTable, m_calculator}) buttons->addWidget(b);
    grid->addLayout(buttons, 4, 0, 1, 5);
    top->addWidget(frame);

    auto* okRow = new QHBoxLayout;
    okRow->addStretch();
    m_ok = Button("OK", "button1", this);
    m_ok->setDefault(true);
    m_cancel = Button("Cancel", "button2", this);
    okRow->addWidget(m_ok);
    okRow->addWidget(m_cancel);
    top->addLayout(okRow);

    // Everything in this list is hidden for a bit channel in OnInitDialog.
    m_interpretation = {m_lowVolts, m_highVolts, m_lowValue, m_highValue, m_invert, m_expand,  m_limit,
                        m_deleteTable, m_unit, m_lookup, m_accessory, m_calculator, m_unitLow, m_unitHigh,
                        unitText, eq1, eq2, frame, volt1, volt2, andText};

    // Notifications.
    for (QLineEdit* e : {static_cast<QLineEdit*>(m_lowValue), static_cast<QLineEdit*>(m_highValue),
                         static_cast<QLineEdit*>(m_lowVolts), static_cast<QLineEdit*>(m_highVolts)})
        connect(e, &QLineEdit::textEdited, this, [this, e](const QString& t) {
            // Runs only on user typing. When FilterNumeric drops characters, the text is rewritten
            // through SetFieldText so the rewrite itself is not treated as an edit.
            const std::string kept = dash::GaugeSetupModel::FilterNumeric(ToCp1252(t));
            if (kept != ToCp1252(t)) SetFieldText(e, kept);
        });
    // textChanged also fires on the page's own writes. OnValueEdited ignores those while m_ready
    // is false, which is why SetFieldText clears that flag.
    connect(m_lowValue, &QLineEdit::textChanged, this, [this] { OnValueEdited(true); });
    connect(m_highValue, &QLineEdit::textChanged, this, [this] { OnValueEdited(false); });
    connect(m_name, &QLineEdit::textChanged, this, [this] { NotifyChanged(); });
    connect(m_expand, &QRadioButton::clicked, this, [this] { NotifyChanged(); });
    connect(m_limit, &QRadioButton::clicked, this, [this] { NotifyChanged(); });
    // activated fires only when the user picks a list entry. Clearing m_unitTyped makes
    // OnUnitChanged take the picked item rather than the edit text.
    connect(m_unit, QOverload<int>::of(&QComboBox::activated), this, [this](int) {
        m_unitTyped = false;
        OnUnitChanged();
    });
    // Typing updates only the unit labels. The conversion waits until focus leaves the field
    // (eventFilter) or the list is opened.
    connect(m_unit->lineEdit(), &QLineEdit::textEdited, this, [this](const QString& t) {
        m_unitTyped = true;
        m_unitLow->setText(t);
        m_unitHigh->setText(t);
        NotifyChanged();
    });
    m_unit->lineEdit()->installEventFilter(this);
    // A typed unit is committed before the list is refilled, because FillUnitList resets the edit
    // text to the working copy's unit.
    m_unit->beforePopup = [this] {
        if (m_unitTyped) OnUnitChanged();
        FillUnitList();
    };
    connect(m_accessory, QOverload<int>::of(&QComboBox::activated), this, &InConfigure::OnAccessoryChosen);
    connect(m_mode, QOverload<int>::of(&QComboBox::activated), this, &InConfigure::OnModeChosen);
    connect(m_range, QOverload<int>::of(&QComboBox::activated), this, &InConfigure::OnRangeChosen);
    connect(m_invert, &QPushButton::clicked, this, &InConfigure::InvertScale);
    connect(m_lookup, &QPushButton::clicked, this, &InConfigure::EditLookupTable);
    connect(m_deleteTable, &QPushButton::clicked, this, &InConfigure::DeleteTable);
    connect(m_color, &QPushButton::clicked, this, &InConfigure::PickColor);
    connect(m_calculator, &QPushButton::clicked, this, &InConfigure::OpenConversionCalculator);
    connect(m_ok, &QPushButton::clicked, this, &InConfigure::accept);
    connect(m_cancel, &QPushButton::clicked, this, &InConfigure::reject);
}

void InConfigure::showEvent(QShowEvent* e) {
    // Initialisation is lazy; OnSetActive does the same, and OnInitDialog guards against running
    // twice.
    if (!m_initialised) OnInitDialog();
    CSheetPage::showEvent(e);
}

void InConfigure::OnInitDialog() {
    if (m_initialised) return;
    m_initialised = true;
    // While fields are filled, m_ready stays false so their signals neither count as edits nor
    // notify the sheet.
    m_ready = false;
    CChannel& c = *m_work;
    // Two zero voltages are taken as unset: 0/0 becomes 0/5, which then checks Expand below.
    if (c.voltsLow == c.voltsHigh && c.voltsLow == 0.0f) c.voltsHigh = 5.0f;
    // Both volt edits point at the working copy, which lives as long as the page.
    m_lowVolts->SetSource(liveValues, &c, &hooks);
    m_highVolts->SetSource(liveValues, &c, &hooks);
    ShowVolts();
    m_changed = 0;

    FillUnitList();
    SetUnitText(c.unit);
    ShowRange();
    m_name->setText(FromCp1252(c.name));
    UpdateSwatch();
    m_deviceName->setText(FromCp1252(c.deviceName));
    m_deviceKind->setText(FromCp1252(DeviceTypeText(c.deviceType)));
    // The device input byte is read as signed 8-bit, so a stored 255 shows as -1.
    const int input = static_cast<int8_t>(c.deviceInput);
    m_channelNumber->setText(QString::fromStdString(Format("Channel %.0f", input)));
    m_deviceIcon = TypeIconPixmap(c.deviceType);
    m_modeLabel->setText(FromCp1252(LoadString(kStrInputMode) + Format(" (ch %.0f)", input)));
    m_rangeLabel->setText(FromCp1252(LoadString(kStrInputRange)));

    // A bit channel's mode is its on/off marker: no list may replace it.
    const bool bit = c.kind == znx::kKindBit;
    if (!bit) FillInputTypeLists();
    m_lowEdited = m_highEdited = m_unitTyped = false;
    // Expand is checked only when the volts are exactly 0 and 5; any other pair checks Limit.
    const bool expand = c.voltsLow == 0.0f && c.voltsHigh == 5.0f;
    m_expand->setChecked(expand);
    m_limit->setChecked(!expand);
    UpdateControlStates();
    // In wizard mode the page shows no OK or Cancel of its own, and the accessory cannot be
    // changed.
    if (wizardMode) {
        m_accessory->setEnabled(false);
        m_ok->hide();
        m_cancel->hide();
    }
    // A bit channel keeps its name, its device and its colour.
    if (bit) {
        for (QWidget* w : m_interpretation) w->hide();
        for (QWidget* w : {static_cast<QWidget*>(m_accessoryLabel), static_cast<QWidget*>(m_mode),
                           static_cast<QWidget*>(m_modeLabel), static_cast<QWidget*>(m_range),
                           static_cast<QWidget*>(m_rangeLabel)})
            w->hide();
    }
    // Only from here on do edits and notifications take effect.
    m_ready = true;
    // reapplyConversion is set from outside and used once: it is cleared whether or not a
    // conversion ran. A zero result has already notified, so only a non-zero one notifies here.
    if (reapplyConversion && !c.IsMixture() && !bit) {
        FillInputTypeLists();
        if (ApplyInputConversion() != 0) NotifyChanged();
    }
    reapplyConversion = false;
}

// Refills the unit list for the working copy's unit with signals blocked and m_ready off, then
// restores the edit text that refilling disturbs. Without a units hook, the list holds only the
// current unit.
void InConfigure::FillUnitList() {
    const std::string current = m_work->unit;
    const bool was = m_ready;
    m_ready = false;
    {
        QSignalBlocker block(m_unit);
        if (hooks.units) {
            FillUnitCombo(m_unit, *hooks.units, current);
        } else {
            m_unit->clear();
            m_unit->addItem(FromCp1252(current), 1);
            m_unit->setCurrentIndex(0);
        }
        // Units the current one converts to are shown in bold.
        for (int i = 0; i < m_unit->count(); ++i)
            if (m_unit->itemData(i).toInt() != 0) {
                QFont bold = m_unit->font();
                bold.setBold(true);
                m_unit->setItemData(i, bold, Qt::FontRole);
            }
        m_unit->setEditText(FromCp1252(current));
    }
    m_ready = was;
}

// Only the combo's signals are blocked; the two unit labels simply take the same text.
void InConfigure::SetUnitText(const std::string& unit) {
    const QString t = FromCp1252(unit);
    {
        QSignalBlocker block(m_unit);
        m_unit->setEditText(t);
    }
    m_unitLow->setText(t);
    m_unitHigh->setText(t);
}

// Restores the previous m_ready value rather than setting it, so a write during initialisation
// stays silent.
void InConfigure::SetFieldText(QLineEdit* e, const std::string& text) {
    const bool was = m_ready;
    m_ready = false;
    e->setText(FromCp1252(text));
    m_ready = was;
}

// Decimals come from the channel. The written text is remembered so FieldOrOwn can recognise an
// untouched field, and the edited flags are cleared because the fields now match the channel.
void InConfigure::ShowRange() {
    const int decimals = m_work->GetDisplayDecimals();
    SetFieldText(m_lowValue, FormatDecimals(decimals, m_work->rangeMin));
    SetFieldText(m_highValue, FormatDecimals(decimals, m_work->rangeMax));
    m_written.lowValue = m_lowValue->text();
    m_written.highValue = m_highValue->text();
    m_lowEdited = m_highEdited = false;
}

void InConfigure::ShowVolts() {
    // Volts are shown with two decimals: 4.567 shows as "4.57".
    m_lowVolts->setText(QString::fromStdString(Format("%.2f", m_work->voltsLow)));
    m_highVolts->setText(QString::fromStdString(Format("%.2f", m_work->voltsHigh)));
    m_written.lowVolts = m_lowVolts->text();
    m_written.highVolts = m_highVolts->text();
}

// Example: rangeMin 1.23456 shown with two decimals reads "1.23"; an untouched field returns
// 1.23456, and an edited one returns the parsed text.
float InConfigure::FieldOrOwn(QLineEdit* e, const QString& written, float own) const {
    return e->text() == written ? own : ReadField(e);
}

// A lookup table replaces the manual two-point calibration, so its fields are disabled while one
// exists. The mixture pass runs last and overrides the table-based enabling.
void InConfigure::UpdateControlStates() {
    const bool table = m_work->lookupTable != nullptr;
    for (QWidget* w : {static_cast<QWidget*>(m_lowValue), static_cast<QWidget*>(m_highValue),
                       static_cast<QWidget*>(m_lowVolts), static_cast<QWidget*>(m_highVolts),
                       static_cast<QWidget*>(m_invert), static_cast<QWidget*>(m_expand),
                       static_cast<QWidget*>(m_limit)})
        w->setEnabled(!table);
    m_deleteTable->setEnabled(table);
    m_calculator->setEnabled(!table);
    // The Lookup and Color buttons depend only on whether their hooks are set.
    m_lookup->setEnabled(bool(hooks.editLookupTable));
    m_color->setEnabled(bool(hooks.pickColor));
    if (m_work->IsMixture())
        for (QWidget* w : {static_cast<QWidget*>(m_lowVolts), static_cast<QWidget*>(m_highVolts),
                           static_cast<QWidget*>(m_lowValue), static_cast<QWidget*>(m_highValue),
                           static_cast<QWidget*>(m_invert), static_cast<QWidget*>(m_expand),
                           static_cast<QWidget*>(m_limit), static_cast<QWidget*>(m_deleteTable),
                           static_cast<QWidget*>(m_unit), static_cast<QWidget*>(m_lookup),
                           static_cast<QWidget*>(m_accessory), static_cast<QWidget*>(m_calculator)})
            w->setEnabled(false);
    update();
}

// The lists come from the working copy. Each combo and its label hide when their list is empty,
// and the range combo also hides when there are no modes.
void InConfigure::FillInputTypeLists() {
    const InputTypeLists lists = tq::FillInputTypeLists(*m_work);
    const bool accessories = !lists.accessories.empty();
    m_accessory->setVisible(accessories);
    m_accessoryLabel->setVisible(accessories);
    FillList(m_accessory, lists.accessories, lists.accessory);
    // The accessory icon is loaded only when accessories exist and the lists mark an icon;
    // otherwise it is cleared so paintEvent draws nothing.
    m_accessoryIcon = accessories && lists.accessoryHasIcon ? TypeIconPixmap(m_work->accessory) : QPixmap();
    const bool modes = !lists.modes.empty();
    m_mode->setVisible(modes);
    m_modeLabel->setVisible(modes);
    FillList(m_mode, lists.modes, lists.mode);
    const bool ranges = modes && !lists.ranges.empty();
    m_range->setVisible(ranges);
    m_rangeLabel->setVisible(ranges);
    FillList(m_range, lists.ranges, lists.range);
    update();
}

// Indexes outside the list are ignored. The item data is the id stored by FillList, narrowed to
// uint8_t. The lists are rebuilt after the choice because it can change what the other lists
// offer.
void InConfigure::OnTypeChosen(QComboBox* list, int item, void (*choose)(CChannel&, uint8_t)) {
    if (item < 0 || item >= list->count()) return;
    choose(*m_work, uint8_t(list->itemData(item).toInt()));
    FillInputTypeLists();
    // An applied conversion has told the sheet already.
    if (ApplyInputConversion() != 0) NotifyChanged();
}

void InConfigure::OnAccessoryChosen(int item) { OnTypeChosen(m_accessory, item, ChooseAccessory); }
void InConfigure::OnModeChosen(int item) { OnTypeChosen(m_mode, item, ChooseMode); }
void InConfigure::OnRangeChosen(int item) { OnTypeChosen(m_range, item, ChooseRange); }

// The AFR ratio is read under the document lock. A non-zero result is returned without refreshing
// any field. On success the page adopts the conversion's unit, volts, Expand state and range, then
// notifies.
int InConfigure::ApplyInputConversion() {
    std::string unit;
    float afrRatio;
    {
        std::lock_guard<std::recursive_mutex> lock(m_doc->lock);
        afrRatio = m_doc->AfrRatio();
    }
    const int rc = tq::ApplyInputConversion(*m_work, &unit, afrRatio);
    if (rc != 0) return rc;
    // The conversion's range is in its own unit: the channel takes the unit
    // now, so reading the unit field later converts nothing a second time.
    m_work->unit = unit;
    SetUnitText(unit);
    ShowVolts();
    const bool expand = m_work->voltsLow == 0.0f && m_work->voltsHigh == 5.0f;
    m_expand->setChecked(expand);
    m_limit->setChecked(!expand);
    ShowRange();
    UpdateControlStates();
    NotifyChanged();
    // Marks the unit as typed, so the next popup or focus-out runs OnUnitChanged on the edit text,
    // which now equals the channel's unit.
    m_unitTyped = true;
    return 0;
}

// Writes made by the page arrive while m_ready is false and are ignored. A user edit marks its
// field so ReadPendingValues takes it.
void InConfigure::OnValueEdited(bool low) {
    if (!m_ready) return;
    (low ? m_lowEdited : m_highEdited) = true;
    NotifyChanged();
}

// Only the outside-five-volts message is a warning; every other id is shown as an error.
void InConfigure::ShowError(int id) const {
    if (id == kMsgOutsideFiveVolts)
        ShowMessage(LoadString(id), MsgButtons::Ok, MsgIcon::Information, LoadString(kStrWarningTitle));
    else
        ShowMessage(LoadString(id), MsgButtons::Ok, MsgIcon::Stop, LoadString(kStrErrorTitle));
}

// Text that does not parse reads as 0, so an empty field or a lone "-" gives 0.
float InConfigure::ReadField(QLineEdit* e) const {
    float v = 0;
    if (!ScanFloat(ToCp1252(e->text()), &v)) return 0;
    return v;
}

// The name is checked under the lock against the document, with the page's own slot index passed
// along. An error is shown and blocks storing.
bool InConfigure::ValidateName(bool store) {
    const std::string text = ToCp1252(m_name->text());
    int error;
    {
        std::lock_guard<std::recursive_mutex> lock(m_doc->lock);
        error = CheckChannelName(text, *m_doc, m_index);
    }
    if (error) {
        ShowError(error);
        return false;
    }
    if (store) m_work->name = text.substr(0, kNameKeptChars);
    return true;
}

// A bit channel has no unit to check. An empty unit is rejected, and at most 63 characters are
// stored.
bool InConfigure::ValidateUnit(bool store) {
    if (m_work->kind == znx::kKindBit) return true;
    const std::string text = ToCp1252(m_unit->currentText());
    if (text.empty()) {
        ShowError(kMsgNeedUnit);
        return false;
    }
    if (store) m_work->unit = text.substr(0, 63);
    return true;
}

bool InConfigure::ValidateRange(bool store) {
    // A bit channel has no interpretation to check.
    if (m_work->kind == znx::kKindBit) return true;
    // A mixture channel's range is what its kind, ratio and steps give it;
    // its fields only show it, rounded.
    if (m_work->IsMixture()) return true;
    // The fields show the channel's numbers rounded to their decimals: a
    // field still holding the text the page wrote stands for the number itself.
    CChannel& c = *m_work;
    InputPoints p;
    p.a1 = FieldOrOwn(m_lowValue, m_written.lowValue, c.rangeMin);
    p.a2 = FieldOrOwn(m_highValue, m_written.highValue, c.rangeMax);
    p.u1 = FieldOrOwn(m_lowVolts, m_written.lowVolts, c.voltsLow);
    p.u2 = FieldOrOwn(m_highVolts, m_written.highVolts, c.voltsHigh);
    // CheckRange receives the Expand choice. Its outside-five-volts result only warns, and
    // validation still passes.
    const RangeOutcome r = CheckRange(p, m_expand->isChecked());
    if (r.error) {
        ShowError(r.error);
        return false;
    }
    if (r.outsideFiveVolts) ShowError(kMsgOutsideFiveVolts);
    // Untouched also requires the Expand state to match whether the channel already spans exactly
    // 0..5 V.
    const bool untouched = m_lowValue->text() == m_written.lowValue && m_highValue->text() == m_written.highValue &&
                           m_lowVolts->text() == m_written.lowVolts && m_highVolts->text() == m_written.highVolts &&
                           m_expand->isChecked() == (c.voltsLow == 0.0f && c.voltsHigh == 5.0f);
    // Stretching the channel's own line over 0..5 V again would only round it.
    if (!m_work->lookupTable && store && !untouched) {
        m_work->rangeMin = r.rangeMin;
        m_work->rangeMax = r.rangeMax;
        m_work->voltsLow = r.voltsLow;
        m_work->voltsHigh = r.voltsHigh;
    }
    return true;
}

// Works only in wizard mode after initialisation. Invalid input returns early and leaves
// m_reportedChanged as it was.
void InConfigure::NotifyChanged() {
    if (!wizardMode || !m_ready) return;
    m_ready = false; // the checks' own messages change nothing here
    const bool valid = ValidateAll(true);
    m_ready = true;
    if (!valid) return;
    bool differs;
    {
        std::lock_guard<std::recursive_mutex> lock(m_doc->lock);
        const CChannel* stored = m_doc->SlotAt(m_index);
        // An empty slot counts as unchanged.
        differs = stored && InputDiffers(*m_work, *stored);
    }
    m_reportedChanged = differs;
}

// Only fields the user edited are read, so untouched ones keep the channel's unrounded values.
void InConfigure::ReadPendingValues() {
    if (m_lowEdited) m_work->rangeMin = ReadField(m_lowValue);
    if (m_highEdited) m_work->rangeMax = ReadField(m_highValue);
    m_lowEdited = m_highEdited = false;
}

// A typed unit that is empty falls back to the old one. A separator item restores the old
// selection and changes nothing. "Volt" resets the range to 0..5. A unit the hook can convert to
// (PrepareAndCompile returns 2) converts either the table values or the range. In every case that
// does not return early, the unit is stored and the sheet is notified.
void InConfigure::OnUnitChanged() {
    CChannel& c = *m_work;
    const std::string old = c.unit;
    std::string unit;
    if (m_unitTyped) {
        unit = ToCp1252(m_unit->currentText());
        if (unit.empty()) unit = old;
        m_unitTyped = false;
    } else {
        const int i = m_unit->currentIndex();
        unit = i >= 0 ? ToCp1252(m_unit->itemText(i)) : old;
        // Separator items of the list cannot be chosen.
        if (EqualsNoCase(unit.substr(0, 3), "---")) {
            QSignalBlocker block(m_unit);
            const int back = m_unit->findText(FromCp1252(old), Qt::MatchFixedString);
            if (back >= 0) m_unit->setCurrentIndex(back);
            m_unit->setEditText(FromCp1252(old));
            return;
        }
    }
    SetUnitText(unit);
    if (EqualsNoCase(unit, kVoltUnit)) {
        c.rangeMin = 0.0f;
        c.rangeMax = 5.0f;
        ShowRange();
    } else if (hooks.units && hooks.units->PrepareAndCompile(old, unit, c.name, false) == 2) {
        if (c.lookupTable) {
            for (LookupPoint& p : c.lookupTable->points) hooks.units->ConvertValue(old, unit, &p.value);
        } else {
            // Pending edits are read first so a number the user just typed is converted too, not
            // overwritten by the old stored value.
            ReadPendingValues();
            hooks.units->ConvertValue(old, unit, &c.rangeMin);
            hooks.units->ConvertValue(old, unit, &c.rangeMax);
        }
        c.RebuildTables();
        ShowRange();
        UpdateControlStates();
    }
    c.unit = unit;
    NotifyChanged();
}

// Pending edits are read first so the swap uses typed numbers: 0..100 becomes 100..0, while the
// volts stay as they are.
void InConfigure::InvertScale() {
    ReadPendingValues();
    std::swap(m_work->rangeMin, m_work->rangeMax);
    ShowRange();
    NotifyChanged();
}

// Dropping the table re-enables the manual calibration fields through UpdateControlStates.
void InConfigure::DeleteTable() {
    m_work->lookupTable.reset();
    m_work->RebuildTables();
    UpdateControlStates();
    NotifyChanged();
}

void InConfigure::EditLookupTable() {
    if (!hooks.editLookupTable) return;
    // The stored slot, or the working copy when the slot is empty, is copied under the lock. The
    // editor then runs without holding it.
    std::unique_ptr<CChannel> stored;
    {
        std::lock_guard<std::recursive_mutex> lock(m_doc->lock);
        const CChannel* c = m_doc->SlotAt(m_index);
        stored = std::make_unique<CChannel>(c ? *c : *m_work);
    }
    // A false return means the edit was abandoned, and nothing on the page is refreshed.
    if (!hooks.editLookupTable(*m_work, *stored, liveValues, hooks, this)) return;
    // The list is refilled because the editor may have changed the working copy's unit.
    FillUnitList();
    SetUnitText(m_work->unit);
    m_work->RebuildTables();
    UpdateControlStates();
    ShowRange();
    NotifyChanged();
}

void InConfigure::PickColor() {
    if (!hooks.pickColor) return;
    // The hook gets the document, the slot index and the working copy. The swatch is redrawn from
    // the copy afterwards.
    hooks.pickColor(*m_doc, m_index, *m_work, this);
    UpdateSwatch();
    NotifyChanged();
}

void InConfigure::OpenConversionCalculator() {
    // Modal and parented to this page; it reads the page's fields directly.
    CConversionCalcDlg dlg(*this);
    dlg.exec();
}

int InConfigure::ApplyChanges() {
    bool changed;
    {
        std::lock_guard<std::recursive_mutex> lock(m_doc->lock);
        // Writing happens under the document lock. The inputChanged hook runs only outside wizard
        // mode and only when something changed.
        changed = ApplyInputChanges(*m_doc, m_index, *m_work, wizardMode);
    }
    m_changed = changed ? 1 : 0;
    if (changed && !wizardMode && hooks.inputChanged) hooks.inputChanged();
    return m_changed;
}

void InConfigure::OnSetActive() {
    if (!m_initialised) OnInitDialog();
    // When OnInitDialog has just run, it has already handled and cleared reapplyConversion, so
    // this block does not repeat it.
    if (reapplyConversion && !m_work->IsMixture() && m_work->kind != znx::kKindBit) {
        FillInputTypeLists();
        if (ApplyInputConversion() != 0) NotifyChanged();
    }
    reapplyConversion = false;
}

// Invalid input returns false and leaves the document untouched.
bool InConfigure::OnApply() {
    if (!ValidateAll(true)) return false;
    ApplyChanges();
    return true;
}

// Invalid input keeps the dialog open. A valid but unchanged channel closes it through reject.
void InConfigure::accept() {
    if (!ValidateAll(true)) return;
    if (ApplyChanges()) QDialog::accept();
    else QDialog::reject();
}

bool InConfigure::eventFilter(QObject* watched, QEvent* e) {
    // Commits a typed unit when its field loses focus, but only after initialisation. The event is
    // always passed on.
    if (watched == m_unit->lineEdit() && e->type() == QEvent::FocusOut && m_unitTyped && m_ready) {
        OnUnitChanged();
        NotifyChanged();
    }
    return CSheetPage::eventFilter(watched, e);
}

// Icons are drawn over their placeholder frames after the base painting.
void InConfigure::paintEvent(QPaintEvent* e) {
    CSheetPage::paintEvent(e);
    QPainter p(this);
    if (!m_deviceIcon.isNull()) p.drawPixmap(m_deviceIconFrame->geometry().topLeft(), m_deviceIcon);
    if (!m_accessoryIcon.isNull() && m_accessory->isVisible())
        p.drawPixmap(m_accessoryIconFrame->geometry().topLeft(), m_accessoryIcon);
}

void InConfigure::UpdateSwatch() {
    // The working copy's colour framed in black, on the colour button.
    QPixmap swatch(28, 12);
    const uint32_t bgr = m_work->GetColor();
    // The colour is packed with red in the low byte: 0x0000FF gives QColor(255, 0, 0).
    swatch.fill(QColor(int(bgr & 0xFF), int((bgr >> 8) & 0xFF), int((bgr >> 16) & 0xFF)));
    QPainter p(&swatch);
    p.setPen(Qt::black);
    // Shrinking by one pixel keeps the outline's right and bottom edges inside the 28x12 pixmap.
    p.drawRect(swatch.rect().adjusted(0, 0, -1, -1));
    p.end();
    m_color->setIcon(QIcon(swatch));
    m_color->setIconSize(swatch.size());
}

// ------------------------------------------------------ conversion calculator

CConversionCalcDlg::CConversionCalcDlg(InConfigure& page) : QDialog(&page), m_page(page) {
    setObjectName("dialog266");
    setWindowTitle("Conversion Calculator");
    auto* top = new QVBoxLayout(this);
    top->addWidget(
        new QLabel("Type in the unit value or voltage. The equivalent unit or voltage will be calculated", this));
    auto* row = new QHBoxLayout;
    // The calculator starts from the page's high value, its current unit text and its high
    // voltage.
    m_value = new QLineEdit(page.highValue()->text(), this);
    m_value->setObjectName("edit1366");
    auto* unit = new QLabel(page.unitCombo()->currentText(), this);
    unit->setObjectName("static1365");
    m_volts = new QLineEdit(page.highVolts()->text(), this);
    m_volts->setObjectName("edit1367");
    row->addWidget(m_value);
    row->addWidget(unit);
    row->addWidget(new QLabel("=", this));
    row->addWidget(m_volts);
    row->addWidget(new QLabel("Volt", this));
    top->addLayout(row);
    auto* buttons = new QHBoxLayout;
    auto* calc = new QPushButton("Calculate", this);
    calc->setObjectName("button1");
    calc->setDefault(true);
    auto* close = new QPushButton("Close", this);
    close->setObjectName("button2");
    close->setAutoDefault(false);
    buttons->addStretch();
    buttons->addWidget(calc);
    buttons->addWidget(close);
    top->addLayout(buttons);
    // Whichever field was last typed in, or had Enter pressed in it, becomes the input for
    // Calculate.
    connect(m_value, &QLineEdit::textEdited, this, [this] { m_toVolts = true; });
    connect(m_value, &QLineEdit::returnPressed, this, [this] { m_toVolts = true; });
    connect(m_volts, &QLineEdit::textEdited, this, [this] { m_toVolts = false; });
    connect(m_volts, &QLineEdit::returnPressed, this, [this] { m_toVolts = false; });
    connect(calc, &QPushButton::clicked, this, [this] { Calculate(); });
    connect(close, &QPushButton::clicked, this, &QDialog::reject);
}

// Input that does not parse returns false without a message. The page's four fields are parsed as
// displayed, so rounded text is used, and a field that does not parse counts as 0.
bool CConversionCalcDlg::Calculate() {
    float input = 0;
    if (!ScanFloat(ToCp1252((m_toVolts ? m_value : m_volts)->text()), &input)) return false;
    auto read = [](QLineEdit* e) {
        float v = 0;
        return ScanFloat(ToCp1252(e->text()), &v) ? v : 0.0f;
    };
    InputPoints p;
    p.a1 = read(m_page.lowValue());
    p.a2 = read(m_page.highValue());
    p.u1 = read(m_page.lowVolts());
    p.u2 = read(m_page.highVolts());
    int error = 0;
    // A non-zero error id from the conversion is shown as an error, and neither field changes.
    const double result = m_toVolts ? ValueToVoltage(p, input, &error) : VoltageToValue(p, input, &error);
    if (error) {
        ShowMessage(LoadString(error), MsgButtons::Ok, MsgIcon::Stop, LoadString(kStrErrorTitle));
        return false;
    }
    (m_toVolts ? m_volts : m_value)->setText(QString::fromStdString(Format("%.2f", result)));
    return true;
}

} // namespace tq
