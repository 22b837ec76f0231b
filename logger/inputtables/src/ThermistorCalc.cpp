/*
 * Reads the dialog's fields, checks the temperature range and the three points, and fits two
 * cubics through the points by Cramer's rule. It then walks the divider voltage in steps of 5/1023
 * V to build the table. Both FindBestLoadResistor and CreateTable run CheckRange and then
 * ReadPoints before fitting. The Steinhart-Hart fit maps resistance to temperature, and the
 * inverse fit maps temperature to resistance. Temperatures stay in the dialog's unit throughout;
 * kelvin appear only inside the fits, and resistances are in ohms.
 */
#include "inputtables/ThermistorCalc.h"

#include "inputtables/LookupTableEdit.h"
#include "platform/CNumber.h"
#include "platform/MessageSink.h"
#include "platform/StringTable.h"

#include <algorithm>
#include <cmath>

namespace tq {

namespace {

// The E24 mantissas of one decade, in ascending order.
constexpr double kE24[] = {1.0, 1.1, 1.2, 1.3, 1.5, 1.6, 1.8, 2.0, 2.2, 2.4, 2.7, 3.0,
                           3.3, 3.6, 3.9, 4.3, 4.7, 5.1, 5.6, 6.2, 6.8, 7.5, 8.2, 9.1};

// A message whose text numbers the point it is about.
void ShowPointMessage(int id, int point) {
    std::string text = LoadString(id);
    // Only the first "%d" is replaced, by the point's number counted from 1.
    if (const size_t at = text.find("%d"); at != std::string::npos) text.replace(at, 2, std::to_string(point));
    ShowMessage(text);
}

double Determinant(const double m[3][3]) {
    return m[0][0] * (m[1][1] * m[2][2] - m[1][2] * m[2][1]) - m[0][1] * (m[1][0] * m[2][2] - m[1][2] * m[2][0]) +
           m[0][2] * (m[1][0] * m[2][1] - m[1][1] * m[2][0]);
}

// y_i = a + b x_i + c x_i^3 through three points, by Cramer's rule. Points
// that leave the system singular, or numbers beyond double, give no fit.
bool SolveCubic(const std::array<double, 3>& x, const std::array<double, 3>& y, CubicFit* fit) {
    // Each row is [1, x, x^3]. For x = 1, 2, 3 the determinant is 30 - 19 + 1 = 12. Two equal x
    // give zero, which means no fit.
    double m[3][3];
    for (int i = 0; i < 3; ++i) {
        m[i][0] = 1.0;
        m[i][1] = x[size_t(i)];
        m[i][2] = x[size_t(i)] * x[size_t(i)] * x[size_t(i)];
    }
    const double det = Determinant(m);
    if (det == 0.0 || !std::isfinite(det)) return false;
    double out[3];
    for (int col = 0; col < 3; ++col) {
        double k[3][3];
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j) k[i][j] = j == col ? y[size_t(i)] : m[i][j];
        out[col] = Determinant(k) / det;
        if (!std::isfinite(out[col])) return false;
    }
    *fit = {out[0], out[1], out[2]};
    return true;
}

double Cubic(const CubicFit& f, double x) { return f.a + f.b * x + f.c * x * x * x; }

} // namespace

bool ThermistorCalc::ReadField(const std::string& text, double* out) {
    // Only the first 255 characters are scanned.
    return ScanLeadingNumber(text.substr(0, 255), out);
}

std::string ThermistorCalc::MinimumDifferenceText() const {
    // A 25 degree difference in Celsius equals 45 degrees in Fahrenheit, the same least difference
    // that ReadPoints enforces.
    return std::string(m_fahrenheit ? "45 " : "25 ") + TemperatureUnitName();
}

void ThermistorCalc::UpdateTemperatureUnit(bool fahrenheit) {
    // An unchanged unit returns early, so the fields are not rounded again.
    if (fahrenheit == m_fahrenheit) return;
    m_fahrenheit = fahrenheit;
    auto convert = [fahrenheit](std::string& field, int decimals, bool keepMinus40) {
        double v;
        if (!ReadField(field, &v)) return;
        // -40 is the same in both scales: it stays as the user typed it.
        if (keepMinus40 && float(v) == -40.0f) return;
        // For example, 100 C becomes 212 F, and a maximum of 260 C becomes 500 F, the two limits
        // of CheckRange. Range fields get 0 decimals and point temperatures get 1; resistances and
        // the load resistor are left alone.
        const double to = fahrenheit ? v * 1.8 + 32.0 : (v - 32.0) * 0.5555555555555556;
        field = FormatC("%.*f", decimals, to);
    };
    convert(fields.rangeMin, 0, true);
    convert(fields.rangeMax, 0, false);
    for (std::string& t : fields.temperature) convert(t, 1, false);
}

bool ThermistorCalc::CheckRange(float* min, float* max) const {
    double v;
    // The comma returns false once the message is shown. The order of the checks decides which
    // single message the user sees.
    if (!ReadField(fields.rangeMin, &v)) return ShowMessage(kStrThermMinMissing), false;
    const float lo = float(v);
    if (lo < -40.0f) return ShowMessage(kStrThermMinBelow), false;
    if (!ReadField(fields.rangeMax, &v)) return ShowMessage(kStrThermMaxMissing), false;
    const float hi = float(v);
    if (!m_fahrenheit && hi > 260.0f) return ShowMessage(kStrThermMaxCelsius), false;
    if (m_fahrenheit && hi > 500.0f) return ShowMessage(kStrThermMaxFahrenheit), false;
    if (hi < lo) return ShowMessage(kStrThermRangeReversed), false;
    // The span must be at least 50 C or 90 F, so a range of 0..40 C is refused.
    if (!m_fahrenheit && hi - lo < 50.0f) return ShowMessage(kStrThermSpanCelsius), false;
    if (m_fahrenheit && hi - lo < 90.0f) return ShowMessage(kStrThermSpanFahrenheit), false;
    *min = lo;
    *max = hi;
    return true;
}

bool ThermistorCalc::ReadPoints(std::array<double, 3>* ohms, std::array<double, 3>* temperatures) const {
    for (size_t i = 0; i < 3; ++i) {
        double r;
        // In kOhm mode the typed number is scaled, so the default 3.296 becomes 3296 ohms.
        if (!ReadField(fields.resistance[i], &r) || !(r > 0.0)) return ShowPointMessage(kStrThermResistanceBad, int(i) + 1), false;
        (*ohms)[i] = m_ohms ? r : r * 1000.0;
        if (!ReadField(fields.temperature[i], &(*temperatures)[i]))
            return ShowPointMessage(kStrThermTemperatureMissing, int(i) + 1), false;
    }
    // Every pair must differ by the least difference; the defaults 0, 50 and 100 pass.
    const double least = m_fahrenheit ? 45.0 : 25.0;
    for (size_t i = 0; i < 3; ++i)
        for (size_t j = i + 1; j < 3; ++j)
            if (std::fabs((*temperatures)[i] - (*temperatures)[j]) < least)
                return ShowMessage(m_fahrenheit ? kStrThermPointsFahrenheit : kStrThermPointsCelsius), false;
    return true;
}

double ThermistorCalc::ToKelvin(double t) const { return m_fahrenheit ? (t - 32.0) * 5.0 / 9.0 + 273.15 : t + 273.15; }

double ThermistorCalc::FromKelvin(double k) const {
    const double c = k - 273.15;
    return m_fahrenheit ? c * 1.8 + 32.0 : c;
}

bool ThermistorCalc::FitSteinhartHart(const std::array<double, 3>& ohms, const std::array<double, 3>& temperatures,
                                      CubicFit* fit) const {
    std::array<double, 3> x, y;
    for (size_t i = 0; i < 3; ++i) {
        // The logarithm has a real result because ReadPoints only lets through positive
        // resistances.
        x[i] = std::log(ohms[i]);
        y[i] = 1.0 / ToKelvin(temperatures[i]);
    }
    return SolveCubic(x, y, fit);
}

bool ThermistorCalc::FitInverse(const std::array<double, 3>& ohms, const std::array<double, 3>& temperatures,
                                CubicFit* fit) const {
    std::array<double, 3> x, y;
    for (size_t i = 0; i < 3; ++i) {
        x[i] = 1.0 / ToKelvin(temperatures[i]);
        y[i] = std::log(ohms[i]);
    }
    return SolveCubic(x, y, fit);
}

double ThermistorCalc::ResistanceAt(double temperature, const CubicFit& inverse) const {
    return std::exp(Cubic(inverse, 1.0 / ToKelvin(temperature)));
}

double ThermistorCalc::TemperatureAt(double ohms, const CubicFit& steinhartHart) const {
    const double inverseKelvin = Cubic(steinhartHart, std::log(ohms));
    // Beyond what the fit can say (no resistance, or no temperature above
    // absolute zero) there is no temperature.
    if (!(inverseKelvin > 0.0) || !std::isfinite(inverseKelvin)) return NAN;
    return FromKelvin(1.0 / inverseKelvin);
}

double ThermistorCalc::VoltsAt(const CubicFit& inverse, double loadOhms, double temperature) const {
    const double r = ResistanceAt(temperature, inverse);
    if (!std::isfinite(r) || !(r > 0.0)) return -1.0;
    // The sensor and the load form a 5 V divider, and this is the voltage across the sensor. When
    // the sensor goes to 5 V instead, the output is across the load.
    const double divided = 5.0 * r / (r + loadOhms);
    const double v = m_sensorToGround ? divided : 5.0 - divided;
    // The voltage is quantized to a code 0..1023 and back. For example, a sensor equal to the load
    // gives 2.5 V, which becomes code 512 and then about 2.5024 V.
    const int n = std::min(std::max(int(v * 204.6 + 0.5), 0), 1023);
    return n * 5.0 / 1023.0;
}

double ThermistorCalc::TemperatureAtVolts(double loadOhms, double volts, const CubicFit& steinhartHart) const {
    const double c = m_sensorToGround ? volts : 5.0 - volts;
    // This inverts the divider. At c = 5 the division gives infinity, and at c = 0 the resistance
    // is zero; both return NaN.
    const double r = c * loadOhms / (5.0 - c);
    // At either end of the 0..5 V span the divider says nothing about the sensor.
    if (!std::isfinite(r) || !(r > 0.0)) return NAN;
    return TemperatureAt(r, steinhartHart);
}

double ThermistorCalc::NearestStandardResistor(double ohms) {
    // The decade comes from floor(log10), so 3296 ohms searches 1000..9100 and finds 3300. The
    // strict comparison lets the first of two equal distances win, and 9600 gives 9100, never
    // 10000.
    const double decade = std::pow(10.0, std::floor(std::log10(ohms)));
    double best = decade * kE24[0];
    for (double m : kE24)
        if (std::fabs(ohms - decade * m) < std::fabs(ohms - best)) best = decade * m;
    return best;
}

bool ThermistorCalc::FindBestLoadResistor() {
    float min, max;
    std::array<double, 3> ohms, temps;
    if (!CheckRange(&min, &max) || !ReadPoints(&ohms, &temps)) return false;
    CubicFit inverse;
    // The proposal is the sensor's resistance at the middle of the range. With the defaults, 50 C
    // gives about 357.7 ohms, then 360, shown as "0.3600" kOhm.
    const float middle = FitInverse(ohms, temps, &inverse) ? float(ResistanceAt((double(min) + max) / 2.0, inverse)) : NAN;
    if (!(middle > 0.0f) || !std::isfinite(middle)) return ShowMessage(kStrThermCantCalculate), false;
    const double best = NearestStandardResistor(middle);
    const double shown = m_ohms ? best : best * 0.001;
    fields.loadResistor = FormatC("%.*f", shown >= 1.0 ? 1 : 4, shown);
    return true;
}

bool ThermistorCalc::CreateTable(std::vector<LookupPoint>* table) const {
    float min, max;
    std::array<double, 3> ohms, temps;
    if (!CheckRange(&min, &max) || !ReadPoints(&ohms, &temps)) return false;
    CubicFit steinhartHart, inverse;
    // The Steinhart-Hart fit is tried before the load resistor is read, which sets the order in
    // which messages can appear.
    if (!FitSteinhartHart(ohms, temps, &steinhartHart)) return ShowMessage(kStrThermCantCalculate), false;
    double load;
    if (!ReadField(fields.loadResistor, &load) || !(load > 0.0)) return ShowMessage(kStrThermLoadResistorBad), false;
    if (!m_ohms) load *= 1000.0;
    if (!FitInverse(ohms, temps, &inverse)) return ShowMessage(kStrThermCantCalculate), false;
    // The ends are quantized to ADC steps. A negative value means the inverse fit gave no usable
    // resistance there.
    double va = VoltsAt(inverse, load, min), vb = VoltsAt(inverse, load, max);
    if (va < 0.0 || vb < 0.0) return ShowMessage(kStrThermCantCalculate), false;
    double ta = min, tb = max;
    // After the swap, the walk goes up in voltage from va, and ta is the temperature at that end.
    if (va > vb) {
        std::swap(va, vb);
        std::swap(ta, tb);
    }
    std::vector<LookupPoint> points{{float(ta), float(va)}};
    double last = ta;
    // The walk starts one step above the first point, which holds the exact range temperature.
    double w = va + kVoltStep;
    // One step of 5/1023 V; false when the divider gives no temperature there.
    auto step = [&] {
        const double t = TemperatureAtVolts(load, w, steinhartHart);
        if (!std::isfinite(t)) return false;
        // Of consecutive equal temperatures only the first is kept. Past 1024 points the walk goes
        // on, but nothing more is added.
        if (t != last) {
            if (int(points.size()) < kMaxPoints) points.push_back({float(t), float(w)});
            last = t;
        }
        w += kVoltStep;
        return true;
    };
    while (w <= vb)
        if (!step()) return ShowMessage(kStrThermCantCalculate), false;
    // Carry the table on until it reaches the far end of the range, or 5 V.
    if (ta > last && last > tb) {
        while (w < 5.0) {
            if (!step()) return ShowMessage(kStrThermCantCalculate), false;
            if (last <= tb) break;
        }
    } else if (ta < last && last < tb) {
        while (w < 5.0) {
            if (!step()) return ShowMessage(kStrThermCantCalculate), false;
            if (last >= tb) break;
        }
    }
    // Points were appended at rising volts, so the stable sort keeps the order in which they were
    // built.
    std::stable_sort(points.begin(), points.end(),
                     [](const LookupPoint& a, const LookupPoint& b) { return a.volts < b.volts; });
    *table = std::move(points);
    return true;
}

} // namespace tq
