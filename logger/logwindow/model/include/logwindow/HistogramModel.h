#pragma once
// The statistics and the bar layout of a channel's histogram over one
// session: how often each position occurs (1024 bins), average, extremes,
// spread and measured time, the drawn range (at least 128 bins wide) and
// the x-axis ticks. The window shows, these count and draw.

#include <array>
#include <cstdint>
#include <string>
#include <vector>

class QColor;
class QPainter;
class QRect;

namespace tq {

class CChannel;
struct SessionRecord;

struct HistogramStats {
    static constexpr int kBins = 1024;
    static constexpr int kMinSpan = 128;  // codes the drawn range spans at least

    std::array<int32_t, kBins> bins{};
    int firstBin = 0;
    int lastBin = 0;
    // Bins of the highest and lowest value counted; afterwards they bound the drawn range.
    int maxBin = 0;
    int minBin = 0;
    int count = 0;
    float minValue = 1e9f;
    float maxValue = -1e9f;
    double average = 0.0;
    float tickStep = 1.0f;
    int decimals = 0;
    float labelFactor = 1.0f;
    // Value at either end of the drawn range.
    float rangeLowValue = 0.0f;
    float rangeHighValue = 0.0f;

    std::string unitCaption;  // static 1076
    std::string averageText, maxText, minText, spreadText, timeText;
};

// Counts the slot's samples of the session: only the selected ones when
// `selectedOnly`. A bin is the sample's position x 1024 / steps, so every
// channel fits the 1024 bins whatever its steps.
void ComputeHistogram(const CChannel& channel, int slot, const SessionRecord& session, bool selectedOnly,
                      HistogramStats& out);

// A channel's trace colour.
QColor TraceColor(const CChannel& channel);

// The bin of a raw code and the value at a bin (the code whose position it is).
int HistogramBin(const CChannel& channel, int code);
float HistogramBinValue(const CChannel& channel, int bin);

// One counter per pixel column of a plot `width` wide: the largest bin count
// that falls into it. Returns the largest column.
int LayoutHistogramColumns(const HistogramStats& stats, int width, std::vector<int32_t>& columns);

// Grid, ticks, axes and bars into the graph rectangle (screen, image or
// printer). printing: black bars and labels, the unit and name below.
void DrawHistogram(QPainter& p, const QRect& graph, const HistogramStats& stats, const CChannel& channel,
                   bool printing);

} // namespace tq
