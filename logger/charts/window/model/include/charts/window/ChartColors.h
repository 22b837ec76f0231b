#pragma once
// The one colour table of a user chart: 256 entries built by the HSV ramp
// the 3-D view's lookup table uses, so that the grid, the surface and the
// printed chart agree colour for colour. Colours are COLORREF (red in the
// low byte).

#include <array>
#include <cstddef>
#include <cstdint>

namespace tq {

enum ChartColorScheme : int { kSchemeRainbow = 0, kSchemeWobniar = 1, kSchemePlanck = 2, kSchemeWeather = 3 };
constexpr int kChartColorSchemes = 4;

enum class ChartRamp { Linear, SCurve };
enum class ChartScale { Linear, Log10 };

class ChartLookupTable {
public:
    static constexpr int kColors = 256;
    using Rgba = std::array<uint8_t, 4>;

    ChartLookupTable();

    void SetHueRange(double a, double b) { m_hue[0] = a; m_hue[1] = b; }
    void SetSaturationRange(double a, double b) { m_sat[0] = a; m_sat[1] = b; }
    void SetRamp(ChartRamp ramp) { m_ramp = ramp; }
    ChartRamp Ramp() const { return m_ramp; }
    void SetScale(ChartScale scale) { m_scale = scale; }
    ChartScale Scale() const { return m_scale; }
    void SetTableRange(double lo, double hi) { m_range[0] = lo; m_range[1] = hi; }
    double RangeMin() const { return m_range[0]; }
    double RangeMax() const { return m_range[1]; }

    // Fills all entries from the hue, saturation (and value 1..1, alpha
    // 1..1) ramps.
    void ForceBuild();
    const Rgba& Entry(int i) const { return m_table[size_t(i)]; }
    void SetEntry(int i, const Rgba& c) { m_table[size_t(i)] = c; }

    // The entry a value maps to: clamped to the range, log10 for counts.
    int IndexOf(double value) const;
    // The entry as the table hands colours out (components / 255), each
    // multiplied by 255 and truncated.
    uint32_t ColorOf(double value) const;

private:
    std::array<Rgba, kColors> m_table{};
    double m_hue[2] = {0.0, double(0.666667f)};
    double m_sat[2] = {1.0, 1.0};
    double m_range[2] = {0.0, 1.0};
    ChartRamp m_ramp = ChartRamp::Linear;
    ChartScale m_scale = ChartScale::Linear;
};

// Rebuilds the table's entries for a scheme; false (table untouched) for
// a code outside 0..3.
bool BuildColorScheme(ChartLookupTable& table, int scheme);

inline uint32_t MakeColorRef(int r, int g, int b) { return uint32_t(r) | uint32_t(g) << 8 | uint32_t(b) << 16; }
inline int RedOf(uint32_t c) { return int(c & 0xFF); }
inline int GreenOf(uint32_t c) { return int((c >> 8) & 0xFF); }
inline int BlueOf(uint32_t c) { return int((c >> 16) & 0xFF); }
constexpr uint32_t kWhite = 0xFFFFFF;

} // namespace tq
