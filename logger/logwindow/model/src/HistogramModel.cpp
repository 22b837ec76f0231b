/*
 * Builds a histogram of one channel's raw sample codes in a session and paints it.
 * ComputeHistogram counts codes, maps them into HistogramStats::kBins bins through the channel's
 * position table, and fills the stats, the drawn bin range, tick spacing and display texts.
 * DrawHistogram then paints grid, tick labels and axes, and calls LayoutHistogramColumns to fold
 * the bin range into one column per pixel. HistogramBin and HistogramBinValue convert between
 * codes and bins.
 */
#include "logwindow/HistogramModel.h"

#include "document/Channel.h"
#include "document/Session.h"
#include "platform/Cp1252Qt.h"
#include "settings/LayoutHelpers.h"

#include <QFont>
#include <QFontMetrics>
#include <QPainter>
#include <QRect>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <strings.h>

namespace tq {

namespace {

// Trailing spaces are stripped so an empty unit leaves no gap: 1.5 with 2 decimals and no unit
// gives "1.50 ", returned as "1.50".
std::string ValueText(float v, int decimals, const std::string& unit) {
    char buf[96];
    std::snprintf(buf, sizeof buf, "%.*f %s", decimals, double(v), unit.c_str());
    std::string s = buf;
    while (!s.empty() && s.back() == ' ') s.pop_back();
    return s;
}

} // namespace

QColor TraceColor(const CChannel& c) {
    const uint32_t bgr = c.GetColor();
    // The low byte of GetColor becomes red, the next green, the third blue.
    return QColor(int(bgr & 0xFF), int((bgr >> 8) & 0xFF), int((bgr >> 16) & 0xFF));
}

int HistogramBin(const CChannel& channel, int code) {
    const int steps = std::max(1, int(channel.steps));
    const int c = std::clamp(code, 0, CChannel::kTableSize - 1);
    const int position = channel.positionTable.empty() ? c : channel.positionTable[size_t(c)];
    // A code with no position table uses itself as position. The bin is position scaled from steps
    // to kBins, so position 100 of 256 steps lands 100/256 of the way through the bins.
    return std::clamp(int(int64_t(position) * HistogramStats::kBins / steps), 0, HistogramStats::kBins - 1);
}

float HistogramBinValue(const CChannel& channel, int bin) {
    const int steps = std::max(1, int(channel.steps));
    // Rounds up, giving the first code whose bin is at least the given one, capped at the last
    // step; when steps equals kBins, bin b maps back to code b.
    const int64_t code = (int64_t(bin) * steps + HistogramStats::kBins - 1) / HistogramStats::kBins;
    return channel.CodeToValue(int(std::min<int64_t>(code, steps - 1)));
}

void ComputeHistogram(const CChannel& ch, int slot, const SessionRecord& s, bool selectedOnly, HistogramStats& out) {
    out = HistogramStats{};
    // A missing slot leaves raw null, so n is 0 and every text becomes "-".
    const RawArray* raw = s.HasSlot(slot) ? &*s.raw[size_t(slot)] : nullptr;
    // n is limited by the displayed count and by both the raw and flag arrays, so neither array is
    // read past its end.
    const int n = raw ? std::clamp(int32_t(s.displayed), 0, int(std::min(raw->size(), s.flags.size()))) : 0;
    const bool tables = int(ch.positionTable.size()) >= CChannel::kTableSize && int(ch.valueTable.size()) >= CChannel::kTableSize;
    // Codes at or beyond the last step all read as the last step's value.
    const int steps = std::clamp(int(ch.steps), 1, CChannel::kTableSize);
    const int top = steps - 1;
    // Samples are counted per code first (four interleaved counters keep
    // neighbouring equal codes from waiting on each other); bins, sums and
    // extremes then come from at most `steps` codes.
    std::vector<int32_t> counts(size_t(4 * steps), 0);
    int32_t* c0 = counts.data();
    int32_t* c1 = c0 + steps;
    int32_t* c2 = c1 + steps;
    int32_t* c3 = c2 + steps;
    // Without full position and value tables no code is counted.
    const int16_t* codes = raw && tables ? raw->data() : nullptr;
    const int16_t* flags = s.flags.data();
    // Negative codes count as code 0.
    auto code = [top](int16_t v) { return std::clamp(int(v), 0, top); };
    if (codes && !selectedOnly) {
        int i = 0;
        for (; i + 4 <= n; i += 4) {
            ++c0[code(codes[i])];
            ++c1[code(codes[i + 1])];
            ++c2[code(codes[i + 2])];
            ++c3[code(codes[i + 3])];
        }
        // The tail of fewer than four samples goes to the first counter; the selected-only path
        // below uses only that one.
        for (; i < n; ++i) ++c0[code(codes[i])];
    } else if (codes) {
        for (int i = 0; i < n; ++i)
            if (uint16_t(flags[i]) & kSampleSelected) ++c0[code(codes[i])];
    }
    const int32_t* position = ch.positionTable.data();
    const float* values = ch.valueTable.data();
    double sum = 0.0;
    int minCode = 0, maxCode = 0;
    for (int k = 0; k < steps && codes; ++k) {
        const int32_t hits = c0[k] + c1[k] + c2[k] + c3[k];
        if (!hits) continue;
        // Same scaling as HistogramBin, applied to each code once rather than per sample.
        const int bin = std::clamp(int(int64_t(position[k]) * HistogramStats::kBins / steps), 0, HistogramStats::kBins - 1);
        out.bins[size_t(bin)] += hits;
        const float v = values[k];
        sum += double(v) * hits;
        // Strict comparisons keep the lowest code among equal extremes.
        if (v > out.maxValue) out.maxValue = v, maxCode = k;
        if (v < out.minValue) out.minValue = v, minCode = k;
        out.count += hits;
    }
    if (out.count) {
        out.average = sum / out.count;
        while (out.firstBin < HistogramStats::kBins - 1 && !out.bins[size_t(out.firstBin)]) ++out.firstBin;
        out.lastBin = HistogramStats::kBins - 1;
        while (out.lastBin > 0 && !out.bins[size_t(out.lastBin)]) --out.lastBin;
    }
    // The range follows value order, so maxBin lies below minBin when values fall as codes rise.
    int maxBin = out.count ? HistogramBin(ch, maxCode) : 0;
    int minBin = out.count ? HistogramBin(ch, minCode) : 0;
    // The drawn range is at least 128 codes wide, in the direction the channel
    // runs: in bins that is more for a channel of few steps, less for a wide one.
    constexpr int kTop = HistogramStats::kBins - 1;
    // Rounded up; if steps equals kMinSpan the span is kBins, capped to kTop, which fills the
    // whole width.
    const int64_t spanBins = (int64_t(HistogramStats::kMinSpan) * HistogramStats::kBins + steps - 1) / steps;
    const int span = int(std::min<int64_t>(kTop, spanBins));
    if (maxBin < minBin) {
        if (minBin - maxBin < span) {
            // Near the top edge the range is pinned to end at kTop instead, keeping its direction.
            if (maxBin + span > kTop) maxBin = kTop - span, minBin = kTop;
            else minBin = maxBin + span;
        }
    } else if (maxBin - minBin < span) {
        if (minBin + span > kTop) minBin = kTop - span, maxBin = kTop;
        else maxBin = minBin + span;
    }
    out.maxBin = maxBin;
    out.minBin = minBin;
    out.rangeLowValue = HistogramBinValue(ch, minBin);
    out.rangeHighValue = HistogramBinValue(ch, maxBin);

    float step = 1.0f;
    out.decimals = ComputeTickStep(out.rangeLowValue, out.rangeHighValue, 0, &step);
    out.tickStep = step;
    out.labelFactor = 1.0f;
    // labelFactor is the power of ten that brings the step below 10: a step of 250 gives 100, and
    // labels show the value divided by it.
    for (float a = std::fabs(step); a >= 10.0f; a /= 10.0f) out.labelFactor *= 10.0f;

    char caption[96];
    if (out.labelFactor > 1.0f)
        std::snprintf(caption, sizeof caption, "x %d %s", int(out.labelFactor), ch.unit.c_str());
    else
        std::snprintf(caption, sizeof caption, "(%s)", ch.unit.c_str());
    out.unitCaption = caption;

    // A unit that only repeats the name (RPM of "RPM") shows bare numbers.
    const std::string unit = strcasecmp(ch.unit.c_str(), ch.name.c_str()) == 0 ? std::string() : ch.unit;
    if (!out.count) {
        out.averageText = out.maxText = out.minText = out.spreadText = out.timeText = "-";
        return;
    }
    // Equal extremes use three decimals rather than deriving them from a zero range.
    const int d = out.minValue == out.maxValue ? 3 : ComputeTickStep(out.minValue, out.maxValue, 1, nullptr);
    out.averageText = ValueText(float(out.average), d, unit);
    out.maxText = ValueText(out.maxValue, d, unit);
    out.minText = ValueText(out.minValue, d, unit);
    out.spreadText = ValueText(std::fabs(out.maxValue - out.minValue), d, unit);
    out.timeText = FormatSampleTime(0, out.count);
}

int LayoutHistogramColumns(const HistogramStats& st, int width, std::vector<int32_t>& columns) {
    // At most one column per bin; a zero or negative width still yields one column.
    width = std::clamp(width, 1, HistogramStats::kBins);
    columns.assign(size_t(width), 0);
    const int lo = std::min(st.minBin, st.maxBin), hi = std::max(st.minBin, st.maxBin);
    const int span = std::max(1, hi - lo);
    int maxColumn = 0;
    for (int b = lo; b <= hi; ++b) {
        // A channel whose values fall as its codes rise draws from the right.
        const int along = st.maxBin >= st.minBin ? b - lo : hi - b;
        // Example: lo 10, hi 20, width 6 puts bin 15 at column 5*5/10 = 2.
        const size_t col = size_t(int64_t(width - 1) * along / span);
        // Bins sharing a column take the tallest, not the sum.
        columns[col] = std::max(columns[col], st.bins[size_t(b)]);
        maxColumn = std::max(maxColumn, int(columns[col]));
    }
    return maxColumn;
}

void DrawHistogram(QPainter& p, const QRect& graph, const HistogramStats& st, const CChannel& ch, bool printing) {
    QFont font(QStringLiteral("Arial"));
    font.setPointSize(8);
    p.setFont(font);
    const QFontMetrics fm(font);
    const int h = fm.height();
    // The plot is inset 10 px at each side, half a line at the top, and a line plus 9 px at the
    // bottom for tick labels.
    const QRect plot(QPoint(graph.left() + 10, graph.top() + h / 2 + 2), QPoint(graph.right() - 10, graph.bottom() - h - 9));
    p.fillRect(graph, Qt::white);
    // The background is cleared before this check, so a tiny area still shows white.
    if (plot.width() < 2 || plot.height() < 2) return;
    const QColor colour = printing ? QColor(Qt::black) : TraceColor(ch);

    p.setPen(QColor(220, 220, 220));
    for (int i = 0; i <= 10; ++i) {
        const int y = plot.bottom() - plot.height() * i / 10;
        p.drawLine(plot.left(), y, plot.right(), y);
    }
    // Tick labels from the first multiple of the step through the range.
    const float low = st.rangeLowValue, high = st.rangeHighValue;
    const float step = std::fabs(st.tickStep);
    p.setPen(colour);
    if (step > 0.0f && high != low) {
        const float a = std::min(low, high), b = std::max(low, high);
        int lastRight = -100000;
        // The 0.001-step tolerance keeps the last tick when float accumulation overshoots it
        // slightly.
        for (float v = RoundToStepDigit(a, step); v <= b + step * 0.001f; v += step) {
            if (v < a - step * 0.001f) continue;
            // x runs from low to high even when low is larger, so the minBin value sits at the
            // left as in the column layout.
            const int x = plot.left() + int(std::lround(double(v - low) / double(high - low) * plot.width()));
            p.drawLine(x, plot.bottom(), x, plot.bottom() + 3);
            char label[48];
            std::snprintf(label, sizeof label, "%.*f", st.decimals, double(v / st.labelFactor));
            const QString text = QString::fromLatin1(label);
            const int w = fm.horizontalAdvance(text);
            const int left = std::clamp(x - w / 2, graph.left(), graph.right() - w);
            // A label within 2 px of the previous one is skipped, though its tick mark is already
            // drawn.
            if (left < lastRight + 2) continue;
            p.drawText(left, plot.bottom() + 4 + fm.ascent(), text);
            lastRight = left + w;
        }
    }
    p.setPen(Qt::black);
    p.drawLine(plot.left(), plot.top(), plot.left(), plot.bottom());
    p.drawLine(plot.left(), plot.bottom(), plot.right(), plot.bottom());
    for (int i = 1; i <= 10; ++i) {
        const int y = plot.bottom() - plot.height() * i / 10;
        p.drawLine(plot.left() - 3, y, plot.left(), y);
    }
    std::vector<int32_t> columns;
    const int maxColumn = LayoutHistogramColumns(st, plot.width(), columns);
    p.setPen(colour);
    for (size_t c = 0; c < columns.size() && maxColumn > 0; ++c) {
        if (!columns[c]) continue;
        // Heights scale so the tallest column fills the plot.
        const int top = plot.bottom() - int(int64_t(columns[c]) * plot.height() / maxColumn);
        p.drawLine(plot.left() + int(c), plot.bottom(), plot.left() + int(c), top);
    }
    // The unit caption and channel name are drawn only when printing, at the bottom right and
    // bottom left.
    if (printing) {
        p.setPen(Qt::black);
        const QString unit = FromCp1252(st.unitCaption);
        p.drawText(graph.right() - fm.horizontalAdvance(unit), graph.bottom() - fm.descent(), unit);
        p.drawText(graph.left(), graph.bottom() - fm.descent(), FromCp1252(ch.name));
    }
}

} // namespace tq
