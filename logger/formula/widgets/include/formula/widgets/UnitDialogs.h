#pragma once
// What the unit-conversion library asks the user: a formula for a pair of
// units no rule converts, and the atmospheric pressure. Also the unit combo
// box of a channel's settings.

#include "formula/UnitConversionLibrary.h"

#include <QDialog>

#include <functional>
#include <string>

class QComboBox;
class QLabel;
class QLineEdit;

namespace tq {

// "Unknown Conversion Target": the user types "<target> = formula".
class CUnknownConversionDlg : public QDialog {
public:
    CUnknownConversionDlg(const std::string& channel, const std::string& source, const std::string& target,
                          QWidget* parent = nullptr);
    // The edit's text (Windows-1252).
    std::string text() const;
    QLineEdit* edit() const { return m_edit; }
    QLabel* message() const { return m_message; }

private:
    QLabel* m_message;
    QLineEdit* m_edit;
};

// The pressure in kPa of an entry in millibar (above 100) or inHg; 0 when it
// is not a number or not plausible (500-1500 mbar, 15-44 inHg).
double PressureFromEntry(const std::string& text);

// "Atmosperic Pressure": asks for the ambient pressure in inHg or millibar
// and stays open until the entry is plausible.
class CAtmPressureDlg : public QDialog {
public:
    // usUnits: offer 29.92 inHg, else 1013.2 millibar.
    explicit CAtmPressureDlg(bool usUnits, QWidget* parent = nullptr);
    void accept() override;
    // kPa, once accepted.
    double pressure() const { return m_pressure; }
    QLineEdit* edit() const { return m_edit; }

private:
    QLineEdit* m_edit;
    double m_pressure = 0;
};

// The dialogs above, for the library.
class UnitDialogPrompter : public IUnitPrompter {
public:
    // usUnits: whether the user prefers US units now (read at each question).
    explicit UnitDialogPrompter(std::function<bool()> usUnits = {}, QWidget* parent = nullptr)
        : m_usUnits(std::move(usUnits)), m_parent(parent) {}
    std::optional<std::string> AskFormula(const std::string& channel, const std::string& source,
                                          const std::string& target) override;
    double AskPressure() override;

private:
    std::function<bool()> m_usUnits;
    QWidget* m_parent;
};

// Lists the units around current (item data 1 = convertible, 0 = other)
// and selects current.
void FillUnitCombo(QComboBox* combo, CUnitConversionLibrary& library, const std::string& current);

} // namespace tq
