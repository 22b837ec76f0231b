#pragma once
// What the chart legend knows without drawing: the colour statistic and
// scheme, the bar's range and the two colour limits, the tick labels and
// captions, the value/height mapping and the limit drag.

#include "charts/window/ChartColors.h"

#include <string>
#include <vector>

namespace tq {

class CChannel;
struct ChartCell;

// The value channel as the legend reads it.
struct LegendChannel {
    std::string name, unit;
    float rangeMin = 0.0f, rangeMax = 1.0f;  // ends in either order
    float span = 1.0f;
    int displayDecimals = 0;
    uint32_t color = 0;
    static LegendChannel Of(const CChannel& c);
};

struct LegendTick {
    float value;
    std::string text;
};

class ChartLegendModel {
public:
    explicit ChartLegendModel(const LegendChannel& channel);

    void SetChannel(const LegendChannel& channel);
    void SetColorStatistic(int statistic);
    // Nothing when the scheme is the current one; a code outside 0..3 is kept
    // and changes nothing else. True when the table was rebuilt.
    bool SetColorScheme(int scheme);
    void SetRange(float a, float b);
    void SetLimits(float low, float high);

    int ColorStatistic() const { return m_statistic; }
    int ColorScheme() const { return m_scheme; }
    float RangeMin() const { return m_min; }
    float RangeMax() const { return m_max; }
    float LowLimit() const { return m_low; }
    float HighLimit() const { return m_high; }
    float Factor() const { return m_step; }  // the count caption's factor
    // Decimals of the limit handles' numbers: the channel's, none for a count.
    int ChannelDecimals() const { return m_channelDecimals; }
    const LegendChannel& Channel() const { return m_channel; }
    // None while the colour statistic is -1.
    const ChartLookupTable* LookupTable() const { return m_statistic < 0 ? nullptr : &m_table; }
    const ChartLookupTable& Table() const { return m_table; }

    uint32_t GetColor(float value) const { return m_table.ColorOf(value); }
    uint32_t GetCellColor(const ChartCell& cell) const;

    // Tick labels, and the divisor they are printed with.
    long LabelDivisor() const;
    std::vector<LegendTick> Ticks() const;
    // Caption lines from the top, and the statistic line(s) for the bottom.
    std::vector<std::string> TopCaptions() const;
    std::vector<std::string> BottomCaptions() const;

    // Bar of pixel rows top..bottom.
    int HeightOf(float value, int top, int bottom) const;
    float ValueAt(int y, int top, int bottom) const;

    // Limit drag: 1 low, 2 high.
    void BeginDrag(int which);
    // The dragged limit follows y, kept a tenth of the range from the other.
    void DragTo(float value);
    void CancelDrag();  // back to the limits of the drag's start
    void EndDrag() { m_drag = 0; }
    int DragState() const { return m_drag; }

private:
    void ApplyTableRange() { m_table.SetTableRange(m_low, m_high); }

    LegendChannel m_channel;
    ChartLookupTable m_table;
    int m_statistic = -1;
    int m_scheme = kSchemeRainbow;
    float m_min = 0, m_max = 1, m_low = 0, m_high = 1;
    float m_savedLow = 0, m_savedHigh = 1;
    int m_drag = 0;
    float m_step = 1;
    int m_scaledDecimals = 0;
    int m_channelDecimals = 0;
};

// The names of the statistics: the fields of string 36984.
std::string StatisticName(int statistic);

} // namespace tq
