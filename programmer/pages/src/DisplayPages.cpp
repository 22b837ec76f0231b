/*
 * Property pages edit the display's limits store: one picks the displayed input, its digit range
 * and LED bar range; one class serves the min-hold and max-hold pages; one sets an alarm with two
 * extra conditions; a dialog shows where an input comes from. Each page loads its member copies
 * from the shared store in OnSetActive and sets controls while m_filling suppresses modified
 * marks. Typed values are checked in OnProgram or OnKillActive, then the store is written to the
 * device. Selector bytes hold the slot in bits 0-4, plus 0x20 head, 0x40 mixture and 0x80 AFR;
 * condition words hold a 10-bit code, plus 0x2000 comparison, 0x4000 input set and 0x8000 enabled.
 */
#include "vqpages/DisplayPages.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "platform/ByteCodec.h"
#include "platform/Cp1252Qt.h"
#include "platform/MessageSink.h"
#include "platform/StringTable.h"
#include "vqchain/LogChain.h"
#include "vqchain/MainChain.h"
#include "vqdevice/ImageStores.h"
#include "vqpages/MeterDialogs.h"

namespace vq {

namespace {

// This message id goes to the id-taking ShowMessage overload, which asks whether to program the
// changes.
constexpr int kAskProgram = 1249;
constexpr int kMsgOtherChain = 1281;
const char* const kOtherChainText =
    "This YJ-1 was configured based on a different ZNX device chain than the one last used on this computer.  "
    "If you continue and select the 'Program' button, existing settings will be lost.  You can import a ZNX "
    "device chain to this computer with Trakmere.  Connect to the chain for live logging and then exit.";

// Some ids have built-in text here; every other id is looked up in the string table.
std::string Text(int id) {
    switch (id) {
    case 1271: return "to";
    case 1272: return "Min limit larger than Max limit";
    case 1273: return "Min limit out of range";
    case 1274: return "Max limit out of range";
    case 1275: return "Limit out of range for selected input";
    case kMsgOtherChain: return kOtherChainText;
    default: return tq::LoadString(id);
    }
}

// A negative decimal count is treated as 0.
QString Fixed(double v, int decimals) { return QString::asprintf("%.*f", std::max(decimals, 0), v); }

// This succeeds when the text starts with a number that %f accepts; any trailing characters are
// ignored.
bool ReadFloat(const QLineEdit* edit, float& value) {
    return std::sscanf(edit->text().toLatin1().constData(), "%f", &value) == 1;
}

void SelectAndFocus(QLineEdit* edit) {
    edit->selectAll();
    edit->setFocus();
}

// Pages edit the shared store in place through this pointer, so changes are seen by every page.
uint8_t* Limits() { return Stores().displayLimits.data(); }
// Reads a little-endian word at a byte offset of the limits store.
uint16_t LimitWord(size_t at) { return tq::LoadLE16(Limits() + at); }

// Codes outside the table are clamped to its ends; an input with no table reads as 0.
float TableValue(const DisplayInput& in, int code) {
    return in.table ? in.table[std::clamp(code, 0, kRawCodes - 1)] : 0.0f;
}

QString AfrUnit() { return tq::FromCp1252(tq::LoadString(tq::kStrAfr)); }

QLabel* NewLabel(const QString& text, QWidget* parent) { return new QLabel(text, parent); }

// Unit labels are filled after the layout is made: room for "Lambda" and "deg BTDC".
QLabel* UnitLabel(QWidget* parent) {
    auto* label = new QLabel(parent);
    label->setMinimumWidth(70);
    return label;
}

} // namespace

// ---------------------------------------------------------------- shared

CLogChain& CDisplayPage::Chain() { return MainChain(); }

// m_slots maps list positions to chain slots. When "---" is added, list position p maps to
// m_slots[p-1]. Inputs of kind 22, 23 or 255, and empty slots, are never listed.
void CDisplayPage::FillInputList(QComboBox* list, bool withNone) {
    list->clear();
    m_slots.clear();
    if (withNone) list->addItem("---");
    const CLogChain& chain = Chain();
    for (int slot = 0; slot < CLogChain::kInputSlots; ++slot) {
        const int kind = chain.GetInputKind(slot);
        if (!chain.HasInputSlot(slot) || kind == 22 || kind == 23 || kind == 255) continue;
        m_slots.push_back(slot);
        list->addItem(tq::FromCp1252(chain.GetInputName(slot)));
    }
}

// A condition whose slot is not listed loses its input-set bit and its selector. The list shows
// "---" unless 0x4000 is set. previous records the shown position so that later changes can be
// told apart from this load.
void CDisplayPage::ShowConditionInput(QComboBox* list, DisplayCondition& c) {
    FillInputList(list, true);
    const int position = PositionOfSlot(c.selector & 31);
    if (position < 0) {  // an input this chain does not have: none
        c.word &= uint16_t(~0x4000);
        c.selector = 0;
    }
    list->setCurrentIndex((c.word & 0x4000) && position >= 0 ? position + 1 : 0);
    c.previous = list->currentIndex();
}

int CDisplayPage::PositionOfSlot(int slot) const {
    auto it = std::find(m_slots.begin(), m_slots.end(), slot);
    return it == m_slots.end() ? -1 : int(it - m_slots.begin());
}

// The stored selector is kept when its slot is listed and, if a mixture or AFR bit is set (s >=
// 64), that input is not kind 2. Otherwise the user is warned and a fallback is built from slot
// 0's kind: 0xC0 for kind 1, 0x40 for kind 0, else 0. The fallback is returned only; the store is
// not changed.
uint8_t CDisplayPage::CheckedDisplayedSelector() {
    const CLogChain& chain = Chain();
    const uint8_t s = Limits()[1];
    const int slot = s & 31;
    if (chain.HasInputSlot(slot) && PositionOfSlot(slot) >= 0 && (s < 64 || chain.GetInputKind(slot) != 2)) return s;
    tq::ShowMessage(Text(kMsgOtherChain), tq::MsgButtons::Ok, tq::MsgIcon::Warning);
    const int kind0 = chain.GetInputKind(0);
    return kind0 == 1 ? 0xC0 : kind0 == 0 ? 0x40 : 0x00;
}

// This is true for inputs with function code 0, or for inputs whose device record has position -1
// and is in the chain.
bool CDisplayPage::HeadSlotBit(int slot) const {
    CLogChain& chain = Chain();
    if (chain.GetInputFunctionCode(slot) == 0) return true;
    const ChainDevice* device = chain.FindInputDevice(slot);
    return device && device->rec.position == -1 && device->rec.inChain;
}

uint8_t CDisplayPage::SelectorOf(int slot, bool afr) const {
    const CLogChain& chain = Chain();
    uint8_t s = uint8_t(slot & 31);
    if (chain.IsInputAirFuel(slot)) s |= 0x40;
    if (afr) s |= 0x80;
    if (HeadSlotBit(slot)) s |= 0x20;
    return s;
}

// Returns 1 when the device acknowledges the limits; otherwise it shows an error and returns 0.
int CDisplayPage::WriteLimitsStore() {
    DeviceWrite write;
    if (WriteDisplayLimits(Limits())) return 1;
    tq::ShowMessage(tq::LoadString(kMsgCantAccessDevice), tq::MsgButtons::Ok, tq::MsgIcon::Stop);
    return 0;
}

// The dialog opens only for slots that hold an input.
void CDisplayPage::OpenInputInfo(int slot) {
    if (!Chain().InputSlot(slot)) return;
    CInputOrig dialog(Chain(), slot, this);
    dialog.exec();
}

// ---------------------------------------------------------------- CYJInput

CYJInput::CYJInput() : CDisplayPage("Input") {
    // The ids given to Keep are the ones Control and ControlAs use later to find these widgets.
    auto* grid = new QGridLayout(this);
    int row = 0;
    grid->addWidget(NewLabel("Select Input to be displayed", this), row, 0);
    auto* list = Keep(1316, new QComboBox(this));
    grid->addWidget(list, row++, 1, 1, 3);
    grid->addWidget(Keep(1341, NewLabel("Range:", this)), row, 0);
    grid->addWidget(Keep(1321, NewLabel({}, this)), row++, 1, 1, 3);
    auto* negative = Keep(1318, new QCheckBox(
        "Use left top LED as negative indicator instead of '-' in display\r(right LED indicates positive value)", this));
    grid->addWidget(negative, row++, 0, 1, 4);
    auto* afr = Keep(1060, new QRadioButton("Display AFR", this));
    auto* lambda = Keep(1061, new QRadioButton("Display Lambda", this));
    grid->addWidget(afr, row, 0);
    grid->addWidget(lambda, row++, 1);
    grid->addWidget(Keep(1349, NewLabel("Limit displayed range to: ", this)), row, 0);
    grid->addWidget(Keep(1344, new QLineEdit(this)), row, 1);
    grid->addWidget(Keep(1350, NewLabel("to", this)), row, 2);
    grid->addWidget(Keep(1345, new QLineEdit(this)), row, 3);
    grid->addWidget(Keep(1348, UnitLabel(this)), row, 4);
    auto* apply = Keep(1346, new QPushButton("Apply Limit", this));
    grid->addWidget(apply, row++, 5);
    grid->addWidget(Keep(1343, NewLabel("Will be displayed as:", this)), row, 0);
    grid->addWidget(Keep(1342, NewLabel({}, this)), row++, 1, 1, 4);
    grid->addWidget(NewLabel("Limit outside LED indicated range to:", this), row++, 0, 1, 3);
    grid->addWidget(NewLabel("Leftmost LED", this), row, 0);
    auto* left = Keep(1353, new QLineEdit(this));
    grid->addWidget(left, row, 1);
    grid->addWidget(Keep(1351, NewLabel("to", this)), row, 2);
    auto* right = Keep(1317, new QLineEdit(this));
    grid->addWidget(right, row, 3);
    grid->addWidget(Keep(1352, UnitLabel(this)), row++, 4);
    grid->setRowStretch(row++, 1);
    auto* info = Keep(1361, new QPushButton("Input Info", this));
    auto* program = Keep(1231, new QPushButton("Program", this));
    grid->addWidget(info, row, 0);
    grid->addWidget(program, row, 5);
    // activated fires only on user picks, not on setCurrentIndex, so OnSetActive has to call
    // OnInputChange itself.
    connect(list, QOverload<int>::of(&QComboBox::activated), this, [this] { OnInputChange(); });
    connect(afr, &QRadioButton::clicked, this, [this] { OnDisplayUnit(1060); });
    connect(lambda, &QRadioButton::clicked, this, [this] { OnDisplayUnit(1061); });
    connect(negative, &QCheckBox::clicked, this, [this] { OnNegativeIndicator(); });
    connect(apply, &QPushButton::clicked, this, [this] { OnApplyLimit(); });
    connect(left, &QLineEdit::textEdited, this, [this] { SetModifiedFlag(true); });
    connect(right, &QLineEdit::textEdited, this, [this] { SetModifiedFlag(true); });
    connect(info, &QPushButton::clicked, this, [this] { OpenInputInfo(m_slot); });
    connect(program, &QPushButton::clicked, this, [this] { OnProgram(); });
}

// Decodes a 2048-byte little-endian digit image into one word per code, and copies the 256-byte
// LED image as it is.
void CYJInput::SetTableCopies(const uint8_t* digits2048, const uint8_t* leds256) {
    for (int i = 0; i < kRawCodes; ++i) m_digits[size_t(i)] = tq::LoadLE16(digits2048 + 2 * i);
    std::memcpy(m_leds.data(), leds256, m_leds.size());
}

// The Program button is enabled only while there are unprogrammed changes.
void CYJInput::SetModifiedFlag(bool on) {
    m_modified = on;
    ControlAs<QPushButton>(1231)->setEnabled(on);
}

bool CYJInput::Mixture() const { return Chain().IsInputAirFuel(m_slot) != 0; }

// The limits at offsets 29 and 31 are raw codes and are turned back into values through the table.
// The lambda choice is read only from mixture selectors; otherwise the previous choice is kept.
// m_filling stops the loaded state from counting as a change.
bool CYJInput::OnSetActive() {
    m_filling = true;
    auto* list = ControlAs<QComboBox>(1316);
    FillInputList(list, false);
    const uint8_t s = CheckedDisplayedSelector();
    m_slot = s & 31;
    list->setCurrentIndex(PositionOfSlot(m_slot));
    if (s & 0x40) m_lambda = !(s & 0x80);
    m_negative = Limits()[28] & 1;
    const DisplayInput in = Input(m_slot);
    m_l1 = TableValue(in, LimitWord(29));
    m_l2 = TableValue(in, LimitWord(31));
    m_filling = false;
    OnInputChange();
    SetModifiedFlag(false);
    return true;
}

// Picking a different input resets the digit limits to that input's full range. Stored LED codes
// are reused only for the same input: for a mixture input the slot must match, and for any other
// input the whole selector must match. Otherwise mixture inputs default to codes 180..820 (lambda
// 0.68..1.32), and other inputs default to the full code span in the input's direction.
void CYJInput::OnInputChange() {
    const int position = ControlAs<QComboBox>(1316)->currentIndex();
    if (position < 0 || position >= int(m_slots.size())) return;
    const int slot = m_slots[size_t(position)];
    const DisplayInput in = Input(slot);
    if (slot != m_slot) {
        m_slot = slot;
        m_l1 = in.first;
        m_l2 = in.last;
    }
    m_headBit = HeadSlotBit(slot);
    const bool mixture = Mixture();
    for (int id : {1060, 1061}) Control(id)->setVisible(mixture);
    for (int id : {1341, 1321, 1343, 1342, 1349, 1344, 1345, 1348, 1346, 1350}) Control(id)->setVisible(!mixture);
    uint8_t w = uint8_t((m_headBit ? 0x20 : 0) | slot);
    if (mixture) w |= m_lambda ? 0x40 : 0xC0;
    const uint8_t stored = Limits()[1];
    if (mixture) {
        Control(1318)->setVisible(false);
        ControlAs<QRadioButton>(1061)->setChecked(m_lambda);
        ControlAs<QRadioButton>(1060)->setChecked(!m_lambda);
        const bool same = (stored & 31) == slot;
        m_ledStart = same ? LimitWord(23) : 180;
        m_ledEnd = same ? LimitWord(25) : 820;
    } else {
        const bool same = w == stored;
        m_ledStart = same ? LimitWord(23) : in.Rising() ? 0 : 1023;
        m_ledEnd = same ? LimitWord(25) : in.Rising() ? 1023 : 0;
        // The negative indicator option is only offered when a digit limit is below zero.
        Control(1318)->setVisible(m_l1 < 0 || m_l2 < 0);
        ControlAs<QCheckBox>(1318)->setChecked(m_negative);
    }
    ShowLedRange();
    if (!mixture) ShowRanges();
    // A selector that differs from the store counts as a change, except while the page is loading.
    if (w != stored && !m_filling) SetModifiedFlag(true);
}

// Mixture codes are lambda = code/1000 + 0.5, multiplied by afrTimes10/10 for AFR. Example: code
// 180 is 0.68 lambda, or 10.0 AFR when afrTimes10 is 147. Other inputs read values through the
// table and swap the ends so the left box holds the smaller one.
void CYJInput::ShowLedRange() {
    QString start, end, unit;
    const DisplayInput in = Input(m_slot);
    bool inOrder = true;
    if (Mixture()) {
        const double factor = m_lambda ? 1.0 : in.afrTimes10 / 10.0;
        start = Fixed((m_ledStart * 0.001 + 0.5) * factor, m_lambda ? 2 : 1);
        end = Fixed((m_ledEnd * 0.001 + 0.5) * factor, m_lambda ? 2 : 1);
        unit = m_lambda ? QString("Lambda") : AfrUnit();
    } else {
        const int p = InputPrecision(in.first, in.last);
        start = Fixed(TableValue(in, m_ledStart), p);
        end = Fixed(TableValue(in, m_ledEnd), p);
        unit = tq::FromCp1252(in.unit);
        inOrder = TableValue(in, m_ledEnd) > TableValue(in, m_ledStart);
    }
    ControlAs<QLineEdit>(1353)->setText(inOrder ? start : end);
    ControlAs<QLineEdit>(1317)->setText(inOrder ? end : start);
    ControlAs<QLabel>(1352)->setText(unit);
}

// The edits get the limits at full input precision. The preview divides the limits by
// ChooseScale's scale and shows its decimals, adding "x<scale>" when the scale is not 1. A
// negative first value shows '*' when the indicator is on, or else gives up a digit to the '-'
// sign. Example: -150..50 uses 0 decimals, and -150 becomes -15.
void CYJInput::ShowRanges() {
    const DisplayInput in = Input(m_slot);
    const int p = InputPrecision(in.first, in.last);
    const Scale sc = ChooseScale(m_l1, m_l2);
    const int k = sc.decimals;
    const double m = sc.scale;
    const float r1 = std::min(in.first, in.last), r2 = std::max(in.first, in.last);
    const float l1 = std::min(m_l1, m_l2), l2 = std::max(m_l1, m_l2);
    const QString unit = tq::FromCp1252(in.unit);
    const QString to = QString::fromStdString(Text(1271));
    ControlAs<QLineEdit>(1344)->setText(Fixed(l1, p));
    ControlAs<QLineEdit>(1345)->setText(Fixed(l2, p));
    ControlAs<QLabel>(1321)->setText(QString("%1 %2 %3 %4").arg(Fixed(r1, p), to, Fixed(r2, p), unit));
    QString first = Fixed(l1 / m, k);
    if (l1 < 0 || l2 < 0) {
        if (m_negative) {
            first = "*" + Fixed(std::fabs(l1) / m, k);
        } else if (k == 0) {
            double v = l1 / m;
            if (v < -99) v /= 10;
            first = Fixed(v, 0);
        } else {
            first = Fixed(l1 / m, k - 1);
        }
    }
    QString preview;
    if (m != 1)
        preview = QString("%1 %2 %3%4x%5 %6").arg(first, to, Fixed(l2 / m, k), in.Rising() ? "   " : " ", Fixed(m, 0), unit);
    else
        preview = QString("%1 %2 %3 %4").arg(first, to, Fixed(l2 / m, k), unit);
    ControlAs<QLabel>(1342)->setText(preview);
    ControlAs<QLabel>(1348)->setText(unit);
    ControlAs<QLabel>(1350)->setText(to);
}

// 1061 selects lambda and any other id selects AFR; the LED range text is redrawn in the new unit.
void CYJInput::OnDisplayUnit(int id) {
    m_lambda = id == 1061;
    ControlAs<QRadioButton>(1061)->setChecked(m_lambda);
    ControlAs<QRadioButton>(1060)->setChecked(!m_lambda);
    SetModifiedFlag(true);
    ShowLedRange();
}

// The result of the check is ignored here; on a refusal the message has already been shown and the
// edit focused.
void CYJInput::OnApplyLimit() {
    ReadDisplayedRange();
    if (!Mixture()) ShowRanges();
    SetModifiedFlag(true);
}

void CYJInput::OnNegativeIndicator() {
    m_negative = !m_negative;
    ControlAs<QCheckBox>(1318)->setChecked(m_negative);
    OnApplyLimit();
}

// Returns false so callers can write "return Refuse(...)".
bool CYJInput::Refuse(int message, int editId) {
    tq::ShowMessage(Text(message));
    SelectAndFocus(ControlAs<QLineEdit>(editId));
    return false;
}

// Mixture inputs get a fixed 0.5..1.523 lambda range, multiplied by afrTimes10/10 for kind 1.
// Other inputs need lo < hi, and each end must lie within the input's range allowing for shown
// rounding. m_l1 takes whichever end matches the input's first end, so a falling input stores hi
// in m_l1.
bool CYJInput::ReadDisplayedRange() {
    const DisplayInput in = Input(m_slot);
    if (Mixture()) {
        const float f = in.kind == 1 ? in.afrTimes10 / 10.0f : 1.0f;
        m_l1 = 0.5f * f;
        m_l2 = 1.523f * f;
        return true;
    }
    float lo = 0, hi = 0;
    if (!ReadFloat(ControlAs<QLineEdit>(1344), lo)) return Refuse(1273, 1344);
    if (!ReadFloat(ControlAs<QLineEdit>(1345), hi)) return Refuse(1274, 1345);
    const int p = InputPrecision(in.first, in.last);
    if (hi <= lo) return Refuse(1272, in.Rising() ? 1345 : 1344);
    if (in.Rising()) {
        if (!WithinTolerance(p, in.first, false, lo)) return Refuse(1273, 1344);
        if (!WithinTolerance(p, in.last, true, hi)) return Refuse(1274, 1345);
        m_l1 = lo;
        m_l2 = hi;
    } else {
        if (!WithinTolerance(p, in.first, true, hi)) return Refuse(1273, 1345);
        if (!WithinTolerance(p, in.last, false, lo)) return Refuse(1274, 1344);
        m_l1 = hi;
        m_l2 = lo;
    }
    return true;
}

// Mixture LED ends may span 0.5..6.0 lambda, or the same in AFR. They become codes by v/o*10000 -
// 500; for example lambda 0.68 or 10.0 AFR (with afrTimes10 147) both give 180. Other inputs use
// ValueToRawCode.
bool CYJInput::ReadLedRange() {
    const DisplayInput in = Input(m_slot);
    const bool mixture = Mixture();
    float lo = 0, hi = 0;
    if (!ReadFloat(ControlAs<QLineEdit>(1353), lo)) return Refuse(1273, 1353);
    if (!ReadFloat(ControlAs<QLineEdit>(1317), hi)) return Refuse(1274, 1317);
    float a = std::min(in.first, in.last), b = std::max(in.first, in.last);
    int p = InputPrecision(in.first, in.last);
    const double afr = in.afrTimes10 / 10.0;
    if (mixture) {
        a = float(0.5 * (m_lambda ? 1 : afr));
        b = float(6.0 * (m_lambda ? 1 : afr));
        p = m_lambda ? 2 : 1;
    }
    if (hi <= lo) return Refuse(1272, 1317);
    if (!WithinTolerance(p, a, false, lo)) return Refuse(1273, 1353);
    if (!WithinTolerance(p, b, true, hi)) return Refuse(1274, 1317);
    if (mixture) {
        const double o = m_lambda ? 10.0 : in.afrTimes10;
        m_ledStart = int(std::trunc(lo / o * 10000 - 500));
        m_ledEnd = int(std::trunc(hi / o * 10000 - 500));
    } else {
        m_ledStart = ValueToRawCode(in, lo);
        m_ledEnd = ValueToRawCode(in, hi);
    }
    return true;
}

// Starting from a copy of the store keeps the bytes owned by the other pages. Bytes 27 and 28
// (negative indicator) are written only for non-mixture inputs. Offsets 29 and 31 take the limit
// codes, and 23 and 25 take the LED codes.
void CYJInput::BuildLimitsImage(uint8_t* out) const {
    std::memcpy(out, Limits(), kDisplayLimitsLength);
    const bool mixture = Mixture();
    uint8_t s = uint8_t(m_slot & 31);
    if (mixture) s |= m_lambda ? 0x40 : 0xC0;
    if (m_headBit) s |= 0x20;
    out[1] = s;
    if (!mixture) {
        out[28] = m_negative ? 1 : 0;
        out[27] = m_negative ? 9 : 0;
    }
    const DisplayInput in = Input(m_slot);
    tq::StoreLE16(out + 29, uint16_t(ValueToRawCode(in, m_l1)));
    tq::StoreLE16(out + 31, uint16_t(ValueToRawCode(in, m_l2)));
    tq::StoreLE16(out + 23, uint16_t(m_ledStart));
    tq::StoreLE16(out + 25, uint16_t(m_ledEnd));
}

// With program false it only builds the image. The store is updated only after the device
// acknowledges the limits, and the tables are then built from the LED codes in that new image.
// Mixture inputs send no tables.
int CYJInput::ProgramDisplay(bool program) {
    uint8_t limits[kDisplayLimitsLength];
    BuildLimitsImage(limits);
    if (!program) return 1;
    DeviceWrite write;
    CProgrammingIndic indicator(this);
    indicator.show();
    auto fail = [&] {
        indicator.close();
        tq::ShowMessage(tq::LoadString(kMsgCantAccessDevice), tq::MsgButtons::Ok, tq::MsgIcon::Stop);
        return 0;
    };
    if (!WriteDisplayLimits(limits)) return fail();
    std::memcpy(Limits(), limits, sizeof limits);
    Stores().displayLimits.MarkValid();
    if (!Mixture()) {
        const DisplayInput in = Input(m_slot);
        m_digits = BuildDigitTable(in, m_l1, m_l2, m_negative);
        BuildLedPositionTable(in, tq::LoadLE16(limits + 23), tq::LoadLE16(limits + 25), m_digits, m_leds);
        if (!WriteDisplayTables(m_digits, m_leds)) return fail();
    }
    indicator.close();
    return 1;
}

void CYJInput::OnProgram() {
    // Short-circuiting means nothing is sent unless both ranges are valid; the modified flag is
    // cleared only after a successful write.
    if (ReadDisplayedRange() && ReadLedRange() && ProgramDisplay(true)) SetModifiedFlag(false);
}

// Returning false keeps the page open when a typed range is invalid; a failed device write still
// lets the page close.
bool CYJInput::OnKillActive() {
    if (m_modified && tq::ShowMessage(kAskProgram, tq::MsgButtons::YesNo, tq::MsgIcon::Question) == tq::MsgResult::Yes) {
        if (!ReadDisplayedRange() || !ReadLedRange()) return false;
        if (ProgramDisplay(true)) SetModifiedFlag(false);
    }
    return true;
}

// ---------------------------------------------------------------- CYJMinMax

CYJMinMax::CYJMinMax(bool max) : CDisplayPage(Str(max ? 1270 : 1269)), m_max(max) {
    auto* grid = new QGridLayout(this);
    auto* enable = Keep(1323, new QCheckBox("Enable Function", this));
    grid->addWidget(enable, 0, 0, 1, 3);
    grid->addWidget(NewLabel("Hold only if", this), 1, 0);
    auto* list = Keep(1324, new QComboBox(this));
    grid->addWidget(list, 1, 1, 1, 3);
    auto* more = Keep(1060, new QRadioButton("is more than", this));
    auto* less = Keep(1061, new QRadioButton("is less than", this));
    grid->addWidget(more, 2, 1);
    grid->addWidget(less, 3, 1);
    auto* threshold = Keep(1327, new QLineEdit(this));
    grid->addWidget(threshold, 2, 2, 2, 1);
    grid->addWidget(Keep(1325, UnitLabel(this)), 2, 3, 2, 1);
    grid->addWidget(NewLabel("for at least ", this), 4, 0);
    auto* time = Keep(1326, new QLineEdit(this));
    grid->addWidget(time, 4, 1);
    grid->addWidget(NewLabel("Seconds (max. 10 Seconds)", this), 4, 2, 1, 2);
    grid->setRowStretch(5, 1);
    auto* info = Keep(1362, new QPushButton("Input Info", this));
    auto* program = Keep(1322, new QPushButton("Program", this));
    grid->addWidget(info, 6, 0);
    grid->addWidget(program, 6, 3);
    connect(enable, &QCheckBox::clicked, this, [this] { OnEnable(); });
    connect(list, QOverload<int>::of(&QComboBox::activated), this, [this] { OnConditionInputChange(); });
    connect(more, &QRadioButton::clicked, this, [this] { OnComparison(1060); });
    connect(less, &QRadioButton::clicked, this, [this] { OnComparison(1061); });
    connect(threshold, &QLineEdit::textEdited, this, [this] { SetModifiedFlag(); });
    connect(time, &QLineEdit::textEdited, this, [this] { SetModifiedFlag(); });
    connect(info, &QPushButton::clicked, this, [this] { OpenInputInfo(m_condition.selector & 31); });
    connect(program, &QPushButton::clicked, this, [this] { OnProgram(); });
}

// Changes made while controls are being filled are not counted.
void CYJMinMax::SetModifiedFlag() {
    if (m_filling) return;
    m_modified = true;
    Control(1322)->setEnabled(true);
}

// CheckedDisplayedSelector is called only for its warning; the selector it returns is not used
// here.
bool CYJMinMax::OnSetActive() {
    FillInputList(ControlAs<QComboBox>(1324), true);
    CheckedDisplayedSelector();
    m_condition.selector = Limits()[m_max ? 3 : 2];
    m_condition.word = LimitWord(m_max ? 11 : 9);
    m_time = Limits()[m_max ? 7 : 6];
    m_enabled = m_condition.word & 0x8000;
    FillControls();
    m_modified = false;
    Control(1322)->setEnabled(false);
    return true;
}

// Disabled, the edits are cleared and previous is reset to -1. Enabled, m_filling is cleared
// before OnConditionInputChange; since ShowConditionInput has just recorded previous, the reload
// is not counted as a change.
void CYJMinMax::FillControls() {
    m_filling = true;
    ControlAs<QCheckBox>(1323)->setChecked(m_enabled);
    for (int id : {1324, 1060, 1061, 1327, 1326}) Control(id)->setEnabled(m_enabled);
    Control(1325)->setVisible(m_enabled);
    if (!m_enabled) {
        m_condition.previous = -1;
        ControlAs<QLineEdit>(1327)->clear();
        ControlAs<QLineEdit>(1326)->clear();
        Control(1362)->setEnabled(false);
        m_filling = false;
        return;
    }
    ShowConditionInput(ControlAs<QComboBox>(1324), m_condition);
    m_filling = false;
    OnConditionInputChange();
    ControlAs<QLineEdit>(1326)->setText(Fixed(HoldTimeSeconds(m_time), 1));
}

// Picking another input resets the threshold code to 0x1FF and marks a change. Bit 0x2000 reads as
// "more than" for a rising input and "less than" for a falling one. The selector is rebuilt with
// the AFR flag for kind 1 inputs.
void CYJMinMax::OnConditionInputChange() {
    const int p = ControlAs<QComboBox>(1324)->currentIndex();
    if (p > 0 && p <= int(m_slots.size())) {
        const int slot = m_slots[size_t(p - 1)];
        if (p != m_condition.previous) {
            m_condition.word = uint16_t((m_condition.word & ~0x3FF) | 0x1FF);
            SetModifiedFlag();
        }
        const DisplayInput in = Input(slot);
        ControlAs<QLabel>(1325)->setText(tq::FromCp1252(in.unit));
        ControlAs<QLineEdit>(1327)->setText(Fixed(TableValue(in, m_condition.word & 0x3FF), InputPrecision(in.first, in.last)));
        const bool bit13 = m_condition.word & 0x2000;
        const bool more = in.Rising() ? bit13 : !bit13;
        ControlAs<QRadioButton>(1060)->setChecked(more);
        ControlAs<QRadioButton>(1061)->setChecked(!more);
        for (int id : {1060, 1061, 1327}) Control(id)->setEnabled(true);
        m_condition.selector = SelectorOf(slot, in.kind == 1);
        m_condition.word |= 0x4000;
    } else {
        // Moving from a real input to "---" counts as a change.
        if (m_condition.previous > 0) SetModifiedFlag();
        for (int id : {1060, 1061, 1327}) Control(id)->setEnabled(false);
        ControlAs<QLineEdit>(1327)->clear();
        ControlAs<QLabel>(1325)->clear();
        m_condition.word &= uint16_t(~0x4000);
    }
    m_condition.previous = p;
    Control(1362)->setEnabled(m_enabled && (m_condition.word & 0x4000));
}

// The bit follows raw-code direction: "more" sets it on a rising input, and "less" sets it on a
// falling one.
void CYJMinMax::OnComparison(int id) {
    const int p = ControlAs<QComboBox>(1324)->currentIndex();
    if (p <= 0 || p > int(m_slots.size())) return;
    const bool rising = Input(m_slots[size_t(p - 1)]).Rising();
    const bool set = (id == 1060) == rising;
    m_condition.word = set ? uint16_t(m_condition.word | 0x2000) : uint16_t(m_condition.word & ~0x2000);
    ControlAs<QRadioButton>(1060)->setChecked(id == 1060);
    ControlAs<QRadioButton>(1061)->setChecked(id == 1061);
    SetModifiedFlag();
}

// Disabling clears both the enabled bit and the input-set bit.
void CYJMinMax::OnEnable() {
    m_enabled = !m_enabled;
    if (m_enabled) m_condition.word |= 0x8000;
    else m_condition.word &= uint16_t(~0xC000);
    SetModifiedFlag();
    FillControls();
}

// A condition with no input has nothing to read. The typed value must lie within the input's
// range, allowing for shown rounding, and its raw code replaces the low 10 bits.
bool CYJMinMax::ReadThreshold() {
    if (!(m_condition.word & 0x4000)) return true;
    const int slot = m_condition.selector & 31;
    const DisplayInput in = Input(slot);
    float v = 0;
    const int p = InputPrecision(in.first, in.last);
    const float lo = std::min(in.first, in.last), hi = std::max(in.first, in.last);
    auto* edit = ControlAs<QLineEdit>(1327);
    if (!ReadFloat(edit, v) || !WithinTolerance(p, lo, false, v) || !WithinTolerance(p, hi, true, v)) {
        tq::ShowMessage(Text(1275));
        SelectAndFocus(edit);
        return false;
    }
    m_condition.word = uint16_t((m_condition.word & ~0x3FF) | ValueToRawCode(in, v));
    return true;
}

// Without an input, the selector and time are zeroed. A hold time that cannot be parsed reads as
// 0. The store is copied first and restored if the write fails; after success OnSetActive reloads
// from it and clears the modified state.
void CYJMinMax::OnProgram() {
    if (!ReadThreshold()) return;
    uint8_t* limits = Limits();
    if (m_condition.word & 0x4000) {
        float seconds = 0;
        ReadFloat(ControlAs<QLineEdit>(1326), seconds);
        m_time = HoldTimeByte(seconds);
    } else {
        m_condition.selector = 0;
        m_time = 0;
    }
    const std::vector<uint8_t> old(limits, limits + kDisplayLimitsLength);
    limits[m_max ? 3 : 2] = m_condition.selector;
    tq::StoreLE16(limits + (m_max ? 11 : 9), m_condition.word);
    limits[m_max ? 7 : 6] = m_time;
    if (!WriteLimitsStore()) {
        std::memcpy(limits, old.data(), old.size());
        return;
    }
    OnSetActive();
}

// If the threshold is invalid the page stays open; a failed write inside OnProgram does not stop
// the page from closing.
bool CYJMinMax::OnKillActive() {
    if (m_modified && tq::ShowMessage(kAskProgram, tq::MsgButtons::YesNo, tq::MsgIcon::Question) == tq::MsgResult::Yes) {
        if (!ReadThreshold()) return false;
        OnProgram();
    }
    return true;
}

// ---------------------------------------------------------------- CYJWarning

const CYJWarning::Ids& CYJWarning::IdsOf(int n) {
    static const Ids ids[3] = {{0, 1064, 1065, 1331, 1332, 0},
                               {1333, 1335, 1336, 1337, 1338, 1364},
                               {1328, 1062, 1063, 1329, 1330, 1363}};
    return ids[std::clamp(n, 0, 2)];
}

// Row 1 edits m_conditions[0] and row 2 edits m_conditions[1]; each row takes two grid lines.
CYJWarning::CYJWarning() : CDisplayPage("Alarm") {
    auto* grid = new QGridLayout(this);
    auto* enable = Keep(1340, new QCheckBox("Enable Warn Function", this));
    grid->addWidget(enable, 0, 0, 1, 3);
    grid->addWidget(Keep(1351, NewLabel("Alarm if", this)), 1, 0);
    grid->addWidget(Keep(1334, NewLabel({}, this)), 1, 1);
    int row = 2;
    for (int n = 0; n <= 2; ++n) {
        const Ids& ids = IdsOf(n);
        if (n > 0) {
            grid->addWidget(NewLabel("and", this), row, 0);
            auto* list = Keep(ids.list, new QComboBox(this));
            grid->addWidget(list, row++, 1, 1, 3);
            connect(list, QOverload<int>::of(&QComboBox::activated), this, [this, n] { OnConditionInputChange(n); });
        }
        auto* more = Keep(ids.more, new QRadioButton("is more than", this));
        auto* less = Keep(ids.less, new QRadioButton("is less than", this));
        grid->addWidget(more, row, 1);
        grid->addWidget(less, row + 1, 1);
        auto* edit = Keep(ids.edit, new QLineEdit(this));
        grid->addWidget(edit, row, 2, 2, 1);
        grid->addWidget(Keep(ids.unit, UnitLabel(this)), row, 3, 2, 1);
        if (n > 0) {
            auto* info = Keep(ids.info, new QPushButton("Input Info", this));
            grid->addWidget(info, row, 4, 2, 1);
            connect(info, &QPushButton::clicked, this, [this, n] { OpenInputInfo(Condition(n).selector & 31); });
        }
        connect(more, &QRadioButton::clicked, this, [this, n] { OnComparison(n, true); });
        connect(less, &QRadioButton::clicked, this, [this, n] { OnComparison(n, false); });
        connect(edit, &QLineEdit::textEdited, this, [this] { SetModifiedFlag(); });
        row += 2;
        if (n == 0) {
            grid->addWidget(NewLabel("for at least ", this), row, 0);
            auto* time = Keep(1339, new QLineEdit(this));
            grid->addWidget(time, row, 1);
            grid->addWidget(NewLabel("Seconds (max. 10 Seconds)", this), row++, 2, 1, 2);
            connect(time, &QLineEdit::textEdited, this, [this] { SetModifiedFlag(); });
        }
    }
    grid->setRowStretch(row++, 1);
    auto* program = Keep(1322, new QPushButton("Program", this));
    grid->addWidget(program, row, 4);
    connect(enable, &QCheckBox::clicked, this, [this] { OnEnable(); });
    connect(program, &QPushButton::clicked, this, [this] { OnProgram(); });
}

void CYJWarning::SetModifiedFlag() {
    if (m_filling) return;
    m_modified = true;
    Control(1322)->setEnabled(true);
}

// The conditions come from bytes 4 and 5 and words 13 and 15, the hold time from byte 8, and the
// alarm word from offset 21. Only list 1333 is filled here; ShowConditionInput refills each list
// as it is shown.
bool CYJWarning::OnSetActive() {
    FillInputList(ControlAs<QComboBox>(1333), true);
    CheckedDisplayedSelector();
    m_conditions[0] = {Limits()[4], LimitWord(13), -1};
    m_conditions[1] = {Limits()[5], LimitWord(15), -1};
    m_time = Limits()[8];
    m_alarm = LimitWord(21);
    m_enabled = m_alarm & 0x8000;
    m_previousEnabled = true;  // a disabled alarm switched on here starts at threshold 511
    FillControls();
    m_modified = false;
    Control(1322)->setEnabled(false);
    return true;
}

// When the alarm has just been switched on, the mask clears bits 9-13, including the comparison
// bit, and the code is set to 511. Condition 2 is filled before condition 1. The info buttons
// follow each condition's input-set bit.
void CYJWarning::FillControls() {
    m_filling = true;
    ControlAs<QCheckBox>(1340)->setChecked(m_enabled);
    for (int n = 0; n <= 2; ++n) {
        const Ids& ids = IdsOf(n);
        for (int id : {ids.list, ids.more, ids.less, ids.edit})
            if (id) Control(id)->setEnabled(m_enabled);
        Control(ids.unit)->setVisible(m_enabled);
    }
    Control(1339)->setEnabled(m_enabled);
    Control(1351)->setEnabled(m_enabled);
    Control(1334)->setEnabled(m_enabled);
    const int displayed = Limits()[1] & 31;
    if (m_enabled) {
        if (!m_previousEnabled) m_alarm = uint16_t((m_alarm & 0xC1FF) | 0x1FF);
        FillCondition(2);
        FillCondition(1);
        ShowThreshold(displayed, 1332, 1331, m_alarm);
        ControlAs<QLabel>(1334)->setText(tq::FromCp1252(Chain().GetInputName(displayed)));
        ShowComparison(1064, 1065, displayed, m_alarm);
        ControlAs<QLineEdit>(1339)->setText(Fixed(HoldTimeSeconds(m_time), 1));
    } else {
        for (int id : {1331, 1337, 1329, 1339}) ControlAs<QLineEdit>(id)->clear();
    }
    m_previousEnabled = m_enabled;
    Control(1363)->setEnabled(m_enabled && (m_conditions[1].word & 0x4000));
    Control(1364)->setEnabled(m_enabled && (m_conditions[0].word & 0x4000));
    m_filling = false;
}

void CYJWarning::FillCondition(int n) {
    DisplayCondition& c = m_conditions[n - 1];
    const Ids& ids = IdsOf(n);
    if (!m_enabled) {
        c.previous = -1;
        return;
    }
    ShowConditionInput(ControlAs<QComboBox>(ids.list), c);
    OnConditionInputChange(n);
    ControlAs<QLineEdit>(1339)->setText(Fixed(HoldTimeSeconds(m_time), 1));
}

// n of 1 or 2 selects m_conditions[0] or m_conditions[1]. Choosing an input sets both 0xC000 bits
// (enabled and input set) and resets the code to 0x1FF on a real change; "---" clears both bits.
void CYJWarning::OnConditionInputChange(int n) {
    DisplayCondition& c = m_conditions[n == 2 ? 1 : 0];
    const Ids& ids = IdsOf(n);
    const int p = ControlAs<QComboBox>(ids.list)->currentIndex();
    if (p > 0 && p <= int(m_slots.size())) {
        const int slot = m_slots[size_t(p - 1)];
        if (p != c.previous) {
            c.word = uint16_t((c.word & ~0x3FF) | 0x1FF);
            SetModifiedFlag();
        }
        c.selector = SelectorOf(slot, Chain().GetInputKind(slot) == 1);
        c.word |= 0xC000;
        ShowThreshold(slot, ids.unit, ids.edit, c.word);
        ShowComparison(ids.more, ids.less, slot, c.word);
        for (int id : {ids.more, ids.less, ids.edit}) Control(id)->setEnabled(m_enabled);
    } else {
        if (c.previous > 0) SetModifiedFlag();
        for (int id : {ids.more, ids.less, ids.edit}) Control(id)->setEnabled(false);
        ControlAs<QLineEdit>(ids.edit)->clear();
        ControlAs<QLabel>(ids.unit)->clear();
        c.word &= uint16_t(~0xC000);
    }
    c.previous = p;
    Control(ids.info)->setEnabled(m_enabled && (c.word & 0x4000));
}

// A mixture input's thresholds read as AFR when the input is an AFR channel
// or the display shows it as AFR; else as lambda.
double CYJWarning::MixtureFactor(int slot) const {
    // Example: with afrTimes10 of 147 the factor is 14.7; otherwise it is 1.0.
    const DisplayInput in = Input(slot);
    const uint8_t displayed = Limits()[1];
    const bool afr = in.kind == 1 || ((displayed & 0xC0) == 0xC0 && (displayed & 31) == slot);
    return afr ? in.afrTimes10 / 10.0 : 1.0;
}

// Mixture words hold lambda codes: code 320 is 0.82 lambda, shown with 2 decimals, or with 1
// decimal as AFR. Other inputs read the value through the table.
void CYJWarning::ShowThreshold(int slot, int unitId, int editId, uint16_t word) {
    const DisplayInput in = Input(slot);
    if (in.airFuel) {
        double v = (word & 0x3FF) * 0.001 + 0.5;
        const double factor = MixtureFactor(slot);
        if (factor != 1.0) {
            v *= factor;
            ControlAs<QLineEdit>(editId)->setText(Fixed(v, 1));
            ControlAs<QLabel>(unitId)->setText(AfrUnit());
        } else {
            ControlAs<QLineEdit>(editId)->setText(Fixed(v, 2));
            ControlAs<QLabel>(unitId)->setText("Lambda");
        }
        return;
    }
    ControlAs<QLineEdit>(editId)->setText(Fixed(TableValue(in, word & 0x3FF), InputPrecision(in.first, in.last)));
    ControlAs<QLabel>(unitId)->setText(tq::FromCp1252(in.unit));
}

void CYJWarning::ShowComparison(int moreId, int lessId, int slot, uint16_t word) {
    const bool bit13 = word & 0x2000;
    // For mixture inputs the bit always reads directly as "more", as it does for a rising input.
    const bool more = Input(slot).Rising() || Input(slot).airFuel ? bit13 : !bit13;
    ControlAs<QRadioButton>(moreId)->setChecked(more);
    ControlAs<QRadioButton>(lessId)->setChecked(!more);
}

// n 0 targets the alarm word on the displayed input; n 1 and 2 target the condition words and
// their selected inputs.
void CYJWarning::OnComparison(int n, bool more) {
    uint16_t& word = n == 0 ? m_alarm : m_conditions[n == 2 ? 1 : 0].word;
    const int slot = n == 0 ? Limits()[1] & 31 : m_conditions[n == 2 ? 1 : 0].selector & 31;
    const DisplayInput in = Input(slot);
    const bool set = more == (in.Rising() || in.airFuel);
    word = set ? uint16_t(word | 0x2000) : uint16_t(word & ~0x2000);
    ShowComparison(IdsOf(n).more, IdsOf(n).less, slot, word);
    SetModifiedFlag();
}

void CYJWarning::OnEnable() {
    m_enabled = !m_enabled;
    SetModifiedFlag();
    FillControls();
}

// Mixture inputs span 0.5..1.523 lambda, multiplied by MixtureFactor; other inputs use their table
// range.
void CYJWarning::GetDisplayRange(int slot, float& a, float& b) const {
    const DisplayInput in = Input(slot);
    if (in.airFuel) {
        const float f = float(MixtureFactor(slot));
        a = 0.5f * f;
        b = 1.523f * f;
    } else {
        a = in.first;
        b = in.last;
    }
}

// Mixture values are checked at 2 decimals. Example: 11.76 AFR with factor 14.7 is lambda 0.8,
// which gives code 300. Other inputs use their raw code.
bool CYJWarning::ReadAlarmThreshold(uint16_t& word, int editId, int slot) {
    if (!(word & 0x4000)) return true;
    const DisplayInput in = Input(slot);
    float a = 0, b = 0;
    GetDisplayRange(slot, a, b);
    const float lo = std::min(a, b), hi = std::max(a, b);
    const int p = in.airFuel ? 2 : InputPrecision(in.first, in.last);
    auto* edit = ControlAs<QLineEdit>(editId);
    float v = 0;
    if (!ReadFloat(edit, v) || !WithinTolerance(p, lo, false, v) || !WithinTolerance(p, hi, true, v)) {
        tq::ShowMessage(Text(1275));
        SelectAndFocus(edit);
        return false;
    }
    int code = 0;
    if (in.airFuel) {
        // Mixture thresholds are lambda codes: (lambda - 0.5) x 1000.
        const double lambda = v / MixtureFactor(slot);
        code = std::clamp(int(std::lround((lambda - 0.5) * 1000)), 0, 1023);
    } else {
        code = ValueToRawCode(in, v);
    }
    word = uint16_t((word & ~0x3FF) | code);
    return true;
}

// The alarm word gets its 0xC000 bits before reading, and a refused value returns before any store
// byte changes. When disabled, only the alarm word is zeroed; the condition bytes stay. A failed
// write restores the copy taken first.
void CYJWarning::OnProgram() {
    uint8_t* limits = Limits();
    const std::vector<uint8_t> old(limits, limits + kDisplayLimitsLength);
    if (m_enabled) {
        m_alarm |= 0xC000;
        if (!ReadAlarmThreshold(m_alarm, 1331, limits[1] & 31) ||
            !ReadAlarmThreshold(m_conditions[0].word, 1337, m_conditions[0].selector & 31) ||
            !ReadAlarmThreshold(m_conditions[1].word, 1329, m_conditions[1].selector & 31))
            return;
        float seconds = 0;
        ReadFloat(ControlAs<QLineEdit>(1339), seconds);
        limits[8] = HoldTimeByte(seconds);
        limits[4] = m_conditions[0].selector;
        limits[5] = m_conditions[1].selector;
        tq::StoreLE16(limits + 13, m_conditions[0].word);
        tq::StoreLE16(limits + 15, m_conditions[1].word);
    } else {
        m_alarm = 0;
    }
    tq::StoreLE16(limits + 21, m_alarm);
    if (!WriteLimitsStore()) {
        std::memcpy(limits, old.data(), old.size());
        return;
    }
    OnSetActive();
}

// Values are checked on copies, so declining to program leaves the members unchanged; the question
// is asked only when every value is valid.
bool CYJWarning::OnKillActive() {
    if (!m_modified) return true;
    if (m_enabled) {
        uint16_t alarm = m_alarm | 0xC000;
        DisplayCondition c1 = m_conditions[0], c2 = m_conditions[1];
        if (!ReadAlarmThreshold(alarm, 1331, Limits()[1] & 31) || !ReadAlarmThreshold(c1.word, 1337, c1.selector & 31) ||
            !ReadAlarmThreshold(c2.word, 1329, c2.selector & 31))
            return false;
    }
    if (tq::ShowMessage(kAskProgram, tq::MsgButtons::YesNo, tq::MsgIcon::Question) == tq::MsgResult::Yes) OnProgram();
    return true;
}

// ---------------------------------------------------------------- CInputOrig

CInputOrig::CInputOrig(const CLogChain& chain, int slot, QWidget* parent) : QDialog(parent) {
    setWindowTitle("Input Origin");
    auto* grid = new QGridLayout(this);
    const ChainChannel* channel = chain.InputSlot(slot);
    const ChannelBlock* block = channel ? &channel->block : nullptr;
    grid->addWidget(NewLabel("Channel:", this), 0, 0);
    grid->addWidget(Keep(1355, NewLabel(block ? tq::FromCp1252(chain.GetInputName(slot)) : QString(), this)), 0, 1);
    grid->addWidget(NewLabel("Device:", this), 1, 0);
    grid->addWidget(Keep(1359, NewLabel(block ? tq::FromCp1252(GetText(block->device)) : QString(), this)), 1, 1);
    auto* icon = Keep(1358, new QLabel(this));
    icon->setPixmap(IconPixmap(block ? GetDeviceIcon(block->deviceType, false, nullptr) : -1));
    grid->addWidget(icon, 1, 2);
    grid->addWidget(NewLabel("Input:", this), 2, 0);
    grid->addWidget(Keep(1360, NewLabel(tq::FromCp1252(chain.DescribeInputSource(block)), this)), 2, 1);
    auto* ok = new QPushButton("OK", this);
    grid->addWidget(ok, 3, 2);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
}

} // namespace vq
