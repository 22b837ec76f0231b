/*
 * The chart legend's model. SetChannel derives the bar's range, the two limits and the tick step
 * from the channel and the current colour statistic. SetColorStatistic switches the lookup table
 * between a log10 scale for counts and a linear scale for other statistics, then rebuilds the
 * scheme. The tick, caption and height functions only read those fields. The drag functions move
 * one limit and hand the limits to the table as its colour range, while SetRange hands it the
 * bar's range instead.
 */
#include "charts/window/ChartLegendModel.h"

#include "charts/table/ChartTable.h"
#include "document/Channel.h"
#include "platform/StringTable.h"
#include "settings/LayoutHelpers.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace tq {

namespace {
std::string Fixed(int decimals, double v) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.*f", std::clamp(decimals, 0, 15), v);
    return buf;
}
// Case is compared byte by byte through tolower, so only single-byte letters fold.
bool SameIgnoringCase(const std::string& a, const std::string& b) {
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) { return std::tolower(uint8_t(x)) == std::tolower(uint8_t(y)); });
}
} // namespace

// Names are fields separated by '|'. Example: "A|B|C" with statistic 1 gives "B". An index past
// the last field gives an empty string.
std::string StatisticName(int statistic) {
    const std::string all = LoadString(kStrChartStatisticNames);
    size_t start = 0;
    for (int i = 0; i < statistic; ++i) {
        const size_t bar = all.find('|', start);
        if (bar == std::string::npos) return {};
        start = bar + 1;
    }
    const size_t end = all.find('|', start);
    return all.substr(start, end == std::string::npos ? std::string::npos : end - start);
}

LegendChannel LegendChannel::Of(const CChannel& c) {
    LegendChannel l;
    l.name = c.name;
    l.unit = c.unit;
    l.rangeMin = c.rangeMin;
    l.rangeMax = c.rangeMax;
    l.span = c.GetRangeSpan();
    l.displayDecimals = c.GetDisplayDecimals();
    l.color = c.GetColor();
    return l;
}

ChartLegendModel::ChartLegendModel(const LegendChannel& channel) {
    // The ramp starts linear. Non-count statistics switch it to the S-curve later, and counts keep
    // whichever ramp was set before.
    m_table.SetRamp(ChartRamp::Linear);
    m_table.ForceBuild();
    SetChannel(channel);
}

void ChartLegendModel::SetChannel(const LegendChannel& channel) {
    m_channel = channel;
    // While colouring by count, a new channel is only stored. The range, limits and step stay as
    // the caller set them through SetRange and SetLimits.
    if (m_statistic == kStatCount) return;
    const float lo = std::min(channel.rangeMin, channel.rangeMax), hi = std::max(channel.rangeMin, channel.rangeMax);
    if (m_statistic == kStatStdDev) {
        m_min = 0.0f;
        // The standard-deviation bar runs from 0 to a quarter of the channel span. Example: span
        // 8000 gives 0..2000.
        m_max = channel.span / 4.0f;
    } else {
        m_min = lo;
        m_max = hi;
    }
    // A new channel resets both limits to the whole bar.
    m_low = m_min;
    m_high = m_max;
    m_scaledDecimals = ComputeTickStep(m_min, m_max, 0, &m_step);
    m_channelDecimals = channel.displayDecimals;
    SetRange(m_min, m_max);
}

void ChartLegendModel::SetColorStatistic(int statistic) {
    m_statistic = statistic;
    // The statistic is stored first, so SetChannel picks the range that matches it.
    SetChannel(m_channel);
    if (statistic == kStatCount) {
        m_table.SetScale(ChartScale::Log10);
        m_step = 1.0f;
        // Counts keep step 1 below 1000. Example: high 25000 gives log10 ≈ 4.4, floor(2.4) = 2 and
        // step 100, so the labels count hundreds.
        if (m_high > 0.0f && std::log10(m_high) >= 3.0)
            m_step = float(std::pow(10.0, std::floor(std::log10(double(m_high)) - 2.0)));
        m_scaledDecimals = 0;
        m_channelDecimals = 0;
    } else {
        m_table.SetScale(ChartScale::Linear);
        m_table.SetRamp(ChartRamp::SCurve);
    }
    // The bar's range becomes the current limits.
    SetRange(m_low, m_high);
    const int scheme = m_scheme;
    // Clearing the stored scheme forces SetColorScheme to rebuild the same scheme over the new
    // scale and ramp.
    m_scheme = -1;
    SetColorScheme(scheme);
}

bool ChartLegendModel::SetColorScheme(int scheme) {
    if (scheme == m_scheme) return false;
    m_scheme = scheme;
    return BuildColorScheme(m_table, scheme);
}

void ChartLegendModel::SetRange(float a, float b) {
    m_min = std::min(a, b);
    m_max = std::max(a, b);
    m_table.SetTableRange(m_min, m_max);
}

void ChartLegendModel::SetLimits(float low, float high) {
    m_low = low;
    m_high = high;
}

uint32_t ChartLegendModel::GetCellColor(const ChartCell& c) const {
    // An empty cell, or a legend with no colour statistic, is drawn white.
    if (c.count == 0 || m_statistic < 0) return kWhite;
    switch (m_statistic) {
    case kStatAverage: return GetColor(c.sum / float(c.count));
    case kStatStdDev:
        // One sample has no standard deviation, so the cell stays white.
        if (c.count == 1) return kWhite;
        return GetColor(std::sqrt(c.squaredDeviations / float(c.count - 1)));
    case kStatCount: return GetColor(float(c.count));
    case kStatMaximum: return GetColor(c.maximum);
    case kStatMinimum: return GetColor(c.minimum);
    default: return kWhite;
    }
}

long ChartLegendModel::LabelDivisor() const {
    // Counts and non-positive steps print undivided.
    if (m_statistic == kStatCount || !(m_step > 0.0f)) return 1;
    const int exponent = int(std::floor(std::log10(double(m_step))));
    // Only steps of 1000 or more divide the labels. Example: step 5000 gives exponent 3 and
    // divisor 1000, while step 500 gives 1.
    return exponent > 2 ? long(std::lround(std::pow(10.0, exponent))) : 1;
}

std::vector<LegendTick> ChartLegendModel::Ticks() const {
    std::vector<LegendTick> ticks;
    if (m_statistic == kStatCount) {
        // Count ticks are step × {1, 2, 3, 5} × each decade, strictly below the maximum, and are
        // labelled in units of the step. Example: step 100 and maximum 25000 give 100, 200, 300,
        // 500, 1000 … 20000, labelled 1, 2, 3, 5, 10 … 200. The 64-tick cap is checked before each
        // decade.
        static const int kMantissa[4] = {1, 2, 3, 5};
        for (double decade = 1.0; ticks.size() < 64; decade *= 10.0) {
            for (int m : kMantissa) {
                const double t = double(m_step) * m * decade;
                if (!(t < m_max)) return ticks;
                ticks.push_back({float(t), Fixed(0, t / double(m_step))});
            }
        }
        return ticks;
    }
    // A zero or unusable step would never reach the end of the range.
    if (!(m_step > 0.0f) || !(m_max > m_min)) return ticks;
    const double q = double(LabelDivisor());
    // Ticks start at the minimum rounded by RoundToStepDigit, skip any below the minimum, and stop
    // at the maximum or after 1000 ticks. Example: 0..2000 with step 500 gives 0, 500, 1000, 1500
    // and 2000.
    for (double t = RoundToStepDigit(m_min, m_step); t <= double(m_max) && ticks.size() < 1000; t += double(m_step)) {
        if (t < double(m_min)) continue;
        ticks.push_back({float(t), Fixed(m_scaledDecimals, t / q)});
    }
    return ticks;
}

std::vector<std::string> ChartLegendModel::TopCaptions() const {
    const long q = LabelDivisor();
    char buf[256];
    // When the name and unit differ, the captions are two lines: the name, then "(unit)" or "(unit
    // x 1000)". When they match, they are one line, with the divisor appended if it is not 1.
    if (!SameIgnoringCase(m_channel.name, m_channel.unit)) {
        if (q != 1) std::snprintf(buf, sizeof buf, "(%s x %ld)", m_channel.unit.c_str(), q);
        else std::snprintf(buf, sizeof buf, "(%s)", m_channel.unit.c_str());
        return {m_channel.name, buf};
    }
    if (q != 1) {
        std::snprintf(buf, sizeof buf, "%s x %ld", m_channel.name.c_str(), q);
        return {buf};
    }
    return {m_channel.name};
}

std::vector<std::string> ChartLegendModel::BottomCaptions() const {
    if (m_statistic < 0) return {};
    std::vector<std::string> lines;
    // A count step other than 1 adds an "x 100"-style line above the statistic name; the step is
    // truncated to int.
    if (m_statistic == kStatCount && m_step != 1.0f) {
        char buf[32];
        std::snprintf(buf, sizeof buf, "x %d", int(m_step));
        lines.push_back(buf);
    }
    lines.push_back(StatisticName(m_statistic));
    return lines;
}

int ChartLegendModel::HeightOf(float value, int top, int bottom) const {
    double f;
    if (m_statistic == kStatCount) {
        // Counts are placed on a log scale, with 1e-30 standing in for zero or negative values.
        // Example: a bar of 1..1000 with value 10 gives f = 1/3, so top 0 and bottom 300 give row
        // 200.
        const double a = std::log10(std::max(m_min, 1e-30f)), b = std::log10(std::max(m_max, 1e-30f));
        f = b > a ? (std::log10(std::max(value, 1e-30f)) - a) / (b - a) : 0.0;
    } else {
        // An empty range puts every value at the bottom.
        f = m_max > m_min ? (double(value) - m_min) / (double(m_max) - m_min) : 0.0;
    }
    return int(bottom - f * (bottom - top));
}

float ChartLegendModel::ValueAt(int y, int top, int bottom) const {
    // ValueAt inverts HeightOf. The result is clamped to the bar's range, so rows outside the bar
    // give its ends.
    const double f = bottom > top ? double(bottom - y) / double(bottom - top) : 0.0;
    double v;
    if (m_statistic == kStatCount) {
        const double a = std::log10(std::max(m_min, 1e-30f)), b = std::log10(std::max(m_max, 1e-30f));
        v = std::pow(10.0, a + f * (b - a));
    } else {
        v = m_min + f * (double(m_max) - m_min);
    }
    return float(std::clamp(v, double(m_min), double(m_max)));
}

void ChartLegendModel::BeginDrag(int which) {
    m_drag = which;
    // The limits at the drag's start are kept for CancelDrag.
    m_savedLow = m_low;
    m_savedHigh = m_high;
}

void ChartLegendModel::DragTo(float value) {
    if (m_drag == 0) return;
    const bool counts = m_statistic == kStatCount;
    auto toScale = [&](float v) { return counts ? std::log10(std::max(double(v), 1e-30)) : double(v); };
    auto fromScale = [&](double v) { return float(counts ? std::pow(10.0, v) : v); };
    // The gap is a tenth of the bar, measured in log units for counts. Example: a linear bar of
    // 0..100 gives gap 10, so dragging the low limit to 95 with the high limit at 100 leaves it at
    // 90. Only the other limit bounds the drag, not the bar's ends.
    const double gap = 0.1 * (toScale(m_max) - toScale(m_min));
    double low = toScale(m_low), high = toScale(m_high), v = toScale(value);
    if (m_drag == 1) {
        low = v + gap > high ? high - gap : v;
        m_low = fromScale(low);
    } else {
        high = v - gap < low ? low + gap : v;
        m_high = fromScale(high);
    }
    // The table's colour range follows the limits, so the full scheme stretches between the two
    // handles.
    ApplyTableRange();
}

void ChartLegendModel::CancelDrag() {
    m_low = m_savedLow;
    m_high = m_savedHigh;
    ApplyTableRange();
}

} // namespace tq
