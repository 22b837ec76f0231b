/*
 * Dialogs used while converting units. One asks for a conversion formula when a channel's unit has
 * no known conversion to the target; the other asks for the current atmospheric pressure. A helper
 * fills a unit combo box from the conversion library. UnitDialogPrompter wraps both dialogs: a
 * cancelled formula becomes nullopt and a cancelled pressure becomes 0. Text crosses the widgets
 * as CP1252. Pressure is entered in inHg or millibar and returned in kPa, with 0 meaning no usable
 * value.
 */
#include "formula/widgets/UnitDialogs.h"

#include "formula/FormulaText.h"
#include "platform/Cp1252Qt.h"
#include "platform/MessageSink.h"
#include "platform/StringTable.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

#include <cstdio>

namespace tq {

namespace {
constexpr int kStrCannotConvert = 36257;
constexpr int kStrImpossiblePressure = 36985;
constexpr double kKpaPerMillibar = 0.1;
constexpr double kKpaPerInHg = 3.3863887;

} // namespace

CUnknownConversionDlg::CUnknownConversionDlg(const std::string& channel, const std::string& source,
                                             const std::string& target, QWidget* parent)
    : QDialog(parent) {
    setObjectName("dialog216");
    setWindowTitle("Unknown Conversion Target");
    auto* layout = new QVBoxLayout(this);
    // The string table template is filled with the channel, source and target.
    m_message = new QLabel(FromCp1252(FillText(LoadString(kStrCannotConvert), {channel, source, target})), this);
    m_message->setObjectName("static1214");
    layout->addWidget(m_message);
    auto* hint = new QLabel("Enter conversion formula.  \nUse 'ou' as place holder for the original unit", this);
    layout->addWidget(hint);
    // Prefilled with the target and " = ", with the cursor moved to the end and nothing selected,
    // so the user types only the right-hand side.
    m_edit = new QLineEdit(FromCp1252(target + " = "), this);
    m_edit->setObjectName("edit1000");
    m_edit->setMinimumWidth(320);
    layout->addWidget(m_edit);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
    m_edit->setFocus();
    m_edit->end(false);
}

std::string CUnknownConversionDlg::text() const { return ToCp1252(m_edit->text()); }

// The size of the number picks the unit. Above 100 it is millibar and must lie in 500..1500;
// otherwise it is inHg and must lie in 15..44. Anything else, or text that does not scan, gives 0.
// Example: 1013.2 gives 101.32 kPa, 29.92 gives about 101.32 kPa, and 80 gives 0.
double PressureFromEntry(const std::string& text) {
    float x = 0;
    if (!ScanFloat(text, &x)) return 0;
    if (x > 100) return x >= 500 && x <= 1500 ? x * kKpaPerMillibar : 0;
    return x >= 15 && x <= 44 ? x * kKpaPerInHg : 0;
}

CAtmPressureDlg::CAtmPressureDlg(bool usUnits, QWidget* parent) : QDialog(parent) {
    setObjectName("dialog257");
    setWindowTitle("Atmosperic Pressure");
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel("Please enter current atmospheric pressure in inHg or millibar", this));
    char initial[32];
    // The default is standard sea-level pressure in the chosen unit, so accepting it unchanged
    // passes the range check.
    std::snprintf(initial, sizeof initial, usUnits ? "%.2f" : "%.1f", usUnits ? 29.92 : 1013.2);
    m_edit = new QLineEdit(QString::fromLatin1(initial), this);
    m_edit->setObjectName("edit1333");
    layout->addWidget(m_edit);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &CAtmPressureDlg::accept);
    layout->addWidget(buttons);
}

// An out-of-range entry shows a message and keeps the dialog open; only a valid value reaches
// m_pressure.
void CAtmPressureDlg::accept() {
    const double p = PressureFromEntry(ToCp1252(m_edit->text()));
    if (p <= 0) {
        ShowMessage(kStrImpossiblePressure);
        return;
    }
    m_pressure = p;
    QDialog::accept();
}

std::optional<std::string> UnitDialogPrompter::AskFormula(const std::string& channel, const std::string& source,
                                                          const std::string& target) {
    CUnknownConversionDlg dlg(channel, source, target, m_parent);
    if (dlg.exec() != QDialog::Accepted) return std::nullopt;
    return dlg.text();
}

double UnitDialogPrompter::AskPressure() {
    // When m_usUnits is empty it is not called, and the millibar default is shown.
    CAtmPressureDlg dlg(m_usUnits && m_usUnits(), m_parent);
    return dlg.exec() == QDialog::Accepted ? dlg.pressure() : 0;
}

void FillUnitCombo(QComboBox* combo, CUnitConversionLibrary& library, const std::string& current) {
    const UnitList list = library.ListUnits(current);
    // Cleared first so repeated calls replace the entries instead of appending. The library
    // decides which entry matches current.
    combo->clear();
    for (const UnitListItem& item : list.items) combo->addItem(FromCp1252(item.unit), item.data);
    combo->setCurrentIndex(list.selected);
}

} // namespace tq
