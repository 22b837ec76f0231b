#pragma once
// The thermistor calculator ("Thermistorcalc"): the voltage-to-temperature
// table of a thermistor on an analog input, from three measured points, the
// wiring and a load resistor. Runs modally; "Create Table" ends it with the
// table, closing it cancels.

#include "inputtables/ThermistorCalc.h"

#include <QDialog>

#include <array>
#include <vector>

class QLabel;
class QLineEdit;
class QRadioButton;

namespace tq {

class CThermistorCalcDlg : public QDialog {
public:
    enum : int { kFahrenheit = 1001, kCelsius = 1002, kOhm = 1003, kKOhm = 1004, kRangeMin = 1005, kRangeMax = 1006,
                 kRangeUnit = 1007, kGround = 1008, kPlus5 = 1009, kResistanceUnit = 1010, kTemperatureUnit = 1011,
                 kResistance1 = 1012, kTemperature1 = 1015, kDifference = 1018, kLoadResistor = 1019,
                 kLoadUnit = 1020, kBestLoad = 1000 };

    // Temperatures start in Fahrenheit when the program's units are US ones.
    CThermistorCalcDlg(bool fahrenheit, QWidget* parent);
    // The same with the stored "PreferenceCalc" setting.
    explicit CThermistorCalcDlg(QWidget* parent);

    // After "Create Table": the points, sorted by volts, in the unit below.
    const std::vector<LookupPoint>& Table() const { return m_table; }
    bool Fahrenheit() const { return m_calc.Fahrenheit(); }

    void accept() override;  // "Create Table"

private:
    void OnInitDialog();
    void UpdateTemperatureUnit(bool fahrenheit);
    void SetResistanceUnit(bool ohms);
    void SetWiring(bool ground);
    void DetermineBestLoadResistor();
    void ReadEdits();
    void WriteEdits();
    void ShowUnits();

    ThermistorCalc m_calc;
    std::vector<LookupPoint> m_table;
    QRadioButton* m_fahrenheit = nullptr;
    QRadioButton* m_celsius = nullptr;
    QRadioButton* m_ohm = nullptr;
    QRadioButton* m_kohm = nullptr;
    QRadioButton* m_ground = nullptr;
    QRadioButton* m_plus5 = nullptr;
    QLineEdit* m_rangeMin = nullptr;
    QLineEdit* m_rangeMax = nullptr;
    std::array<QLineEdit*, 3> m_resistance{};
    std::array<QLineEdit*, 3> m_temperature{};
    QLineEdit* m_load = nullptr;
    QLabel* m_rangeUnit = nullptr;
    QLabel* m_resistanceUnit = nullptr;
    QLabel* m_temperatureUnit = nullptr;
    QLabel* m_difference = nullptr;
    QLabel* m_loadUnit = nullptr;
};

} // namespace tq
