#pragma once
// The thermistor calculator without its window: the temperature range and
// three measured points as typed, the wiring and the load resistor, the two
// exact three-point fits of the thermistor, the proposal of a standard load
// resistor and the voltage-to-temperature table. Faults are shown through
// the message sink and leave every field as typed.

#include "document/LookupTable.h"

#include <array>
#include <string>
#include <vector>

namespace tq {

// Coefficients of y = a + b x + c x^3 through three points.
struct CubicFit {
    double a = 0.0, b = 0.0, c = 0.0;
};

// The texts of the dialog's fields, as typed.
struct ThermistorFields {
    std::string rangeMin = "0";
    std::string rangeMax = "100";
    std::array<std::string, 3> resistance{{"3.296", "0.3577", "0.06712"}};
    std::array<std::string, 3> temperature{{"0", "50", "100"}};
    std::string loadResistor;
};

class ThermistorCalc {
public:
    static constexpr double kVoltStep = 5.0 / 1023.0;
    static constexpr int kMaxPoints = LookupTable::kMaxPoints;

    explicit ThermistorCalc(bool fahrenheit) : m_fahrenheit(fahrenheit) {}

    ThermistorFields fields;

    bool Fahrenheit() const { return m_fahrenheit; }
    bool Ohms() const { return m_ohms; }
    bool SensorToGround() const { return m_sensorToGround; }
    // Switching the temperature unit converts every field that holds a number.
    void UpdateTemperatureUnit(bool fahrenheit);
    // The resistances are read in the new unit from now on, as typed.
    void SetOhms(bool ohms) { m_ohms = ohms; }
    void SetSensorToGround(bool ground) { m_sensorToGround = ground; }

    // Names of the units as the radio buttons say them.
    const char* TemperatureUnitName() const { return m_fahrenheit ? "Fahrenheit" : "Celsius"; }
    const char* ResistanceUnitName() const { return m_ohms ? "Ohm" : "kOhm"; }
    // The note under the points: the least difference of their temperatures.
    std::string MinimumDifferenceText() const;

    // A field as "%f" reads it: false when empty or no number starts it.
    static bool ReadField(const std::string& text, double* out);

    bool CheckRange(float* min, float* max) const;
    // Resistances in ohms and temperatures in the dialog's unit.
    bool ReadPoints(std::array<double, 3>* ohms, std::array<double, 3>* temperatures) const;

    // The exact fits: 1/T = A + B ln R + C (ln R)^3, and ln R = A' + B'/T + C'/T^3
    // (T in kelvin). False when the points give no unique, finite fit.
    bool FitSteinhartHart(const std::array<double, 3>& ohms, const std::array<double, 3>& temperatures,
                          CubicFit* fit) const;
    bool FitInverse(const std::array<double, 3>& ohms, const std::array<double, 3>& temperatures,
                    CubicFit* fit) const;
    // Ohms at a temperature of the dialog's unit, by the inverse fit.
    double ResistanceAt(double temperature, const CubicFit& inverse) const;
    // The temperature (dialog's unit) at a resistance, by the Steinhart-Hart fit.
    double TemperatureAt(double ohms, const CubicFit& steinhartHart) const;
    // Volts at a temperature, rounded to a step of 5/1023 V; negative when
    // the fit gives no usable resistance there.
    double VoltsAt(const CubicFit& inverse, double loadOhms, double temperature) const;
    double TemperatureAtVolts(double loadOhms, double volts, const CubicFit& steinhartHart) const;

    // The E24 value of the resistance's decade nearest to it (the first of
    // equals wins; the next decade is no candidate).
    static double NearestStandardResistor(double ohms);
    // "Determine best Load Resistor": writes the proposal into the field.
    bool FindBestLoadResistor();
    // "Create Table": true with at least one point, sorted by volts, values
    // in the dialog's unit.
    bool CreateTable(std::vector<LookupPoint>* table) const;

private:
    double ToKelvin(double t) const;
    double FromKelvin(double k) const;

    bool m_fahrenheit;
    bool m_ohms = false;
    bool m_sensorToGround = true;
};

} // namespace tq
