/*
 * Paints the parts of a log graph pane with QPainter from the state held in a CLogGraphModel: the
 * bit strip, rotated value-scale labels, min/max marker lines with value boxes and a difference
 * arrow, per-sample label boxes, and comment texts or note icons. A sample at array index i sits
 * at (i + Origin - firstVisible) * timeZoom * printXScale from a strip's left edge. Several
 * functions write back into the model: value texts and their sizes into views, the markers' grab
 * boxes, label box sizes, and the drawn rectangles and numbers of notes. DrawLabels relies on
 * LayoutValueBox filling a sample's view texts before it draws them.
 */
#include "logwindow/panes/PaneDrawing.h"

#include "document/Channel.h"
#include "document/LogDocument.h"
#include "document/Session.h"
#include "logwindow/GraphPens.h"
#include "logwindow/GraphTextCache.h"
#include "logwindow/panes/NoteRecord.h"
#include "logwindow/panes/PaneGeometry.h"
#include "logwindow/panes/ScaleLabels.h"
#include "logwindow/panes/ValueTexts.h"
#include "settings/LayoutHelpers.h"
#include "platform/Cp1252Qt.h"
#include "platform/StringTable.h"

#include <QFont>
#include <QFontMetrics>
#include <QImage>
#include <QPaintEngine>
#include <QPainter>
#include <QPolygon>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>

namespace tq {

namespace {

// Truncates toward zero, so -0.7 becomes 0 and 2.9 becomes 2, which matches pixel columns on both
// sides of the origin.
int Trunc(double v) { return int(std::trunc(v)); }

QFont NamedFont(const char* family, int points, bool italic = false) {
    QFont f(family);
    f.setPointSize(points);
    f.setItalic(italic);
    return f;
}

QColor ChannelColor(const CChannel* ch) { return QColor(ch->color[0], ch->color[1], ch->color[2]); }

QRect ToQRect(const GraphRect& r) { return QRect(r.left, r.top, r.Width(), r.Height()); }

// A null session or an index outside the flags array reads as flag 0, so callers can index freely;
// the flag is narrowed to 16 bits.
uint16_t FlagAt(const SessionRecord* s, int i) {
    return (s && i >= 0 && size_t(i) < s->flags.size()) ? uint16_t(s->flags[size_t(i)]) : 0;
}

// Same as FlagAt, for the per-sample bit masks; bit n of a mask belongs to bit channel n.
uint32_t BitsAt(const SessionRecord* s, int i) {
    return (s && i >= 0 && size_t(i) < s->bitMasks.size()) ? s->bitMasks[size_t(i)] : 0;
}

// Whether the shown session holds a code of `slot` at array index `index`.
bool HasCodeAt(const CLogGraphModel& m, int slot, int index) {
    const SessionRecord* s = m.session;
    // raw[slot] is only dereferenced after HasSlot(slot) passes, and the index is also checked
    // against that array's own size, which can differ from count.
    return m.Channel(slot) && s && index >= 0 && index < s->count && s->HasSlot(slot) &&
           size_t(index) < s->raw[size_t(slot)]->size();
}

const CChannel* BitChannel(const CLogGraphModel& m, int bit) {
    return m.document ? m.document->Bit(bit) : nullptr;
}

// x of array index i in a strip whose first sample column is x0.
double SampleX(const CLogGraphModel& m, double x0, int i) {
    // e.g. Origin 0, firstVisible 10, timeZoom 2 and printXScale 1 put index 15 at x0 + 10.
    return x0 + double(i + m.Origin() - m.firstVisible) * double(m.timeZoom) * double(m.printXScale);
}

// How a run still open at the last sample before `limit` ends.
enum class OpenRunEnd {
    AtEdge,    // at `right`: a selection running on past what is shown
    AtLimit,   // at the last sample, where the traces end
};

// Calls fill(x0, x1) for every run of samples in view for which has(i) holds.
template <class Has, class Fill>
void ForEachRun(const CLogGraphModel& m, double x0, int right, int limit, OpenRunEnd openEnd, Has has, Fill fill) {
    // Starts at the first visible sample, and at 0 when the view begins before the session does.
    int i = std::max(0, m.firstVisible - m.Origin());
    // INT_MIN marks that no run is open.
    int runStart = INT_MIN;
    double x = SampleX(m, x0, i);
    // Stops at the limit or once a sample's x reaches the right edge, so samples off screen are
    // never tested.
    for (; i < limit && x < right; ++i, x = SampleX(m, x0, i)) {
        const bool on = has(i);
        if (on && runStart == INT_MIN) runStart = Trunc(x);
        if (!on && runStart != INT_MIN) {
            // A run ends at the x of the first sample that fails the test, so neighbouring runs
            // meet without a gap.
            fill(runStart, Trunc(x));
            runStart = INT_MIN;
        }
    }
    if (runStart == INT_MIN) return;
    // An AtEdge run fills to the right edge. An AtLimit run ends one pixel past the last sample's
    // x, is at least one pixel wide and never goes past right.
    if (openEnd == OpenRunEnd::AtEdge) {
        fill(runStart, right);
        return;
    }
    // The last sample's own column included.
    fill(runStart, std::max(runStart + 1, std::min(right, Trunc(SampleX(m, x0, limit - 1)) + 1)));
}

} // namespace

// ---------------------------------------------------------------- bit strip

int BitRowHeight(const CLogGraphModel& m, QPainter* p) {
    // Row height is the height of an 'H' in an 8-point font, or 6 points when printing.
    const QFont f = NamedFont("Ariel", m.printing ? 6 : 8);
    // Metrics taken from the painter's device follow its resolution, e.g. a printer's; without a
    // device the screen default is used.
    const QFontMetrics fm = p && p->device() ? QFontMetrics(f, p->device()) : QFontMetrics(f);
    // At least 1, so the row loop in DrawBitStrip always moves on.
    return std::max(1, fm.boundingRect(QLatin1Char('H')).height());
}

void DrawBitStrip(const CLogGraphModel& m, QPainter* p, const GraphRect& area, int labelWidth, int scroll) {
    const GraphPens& pens = SharedGraphPens();
    p->save();
    // The pen in use on entry is kept for the separator line drawn last, after the other pens have
    // been set.
    const QPen before = p->pen();
    p->fillRect(ToQRect(area), QBrush(Qt::white));
    // On screen, sample columns start 2 pixels after the label column; when printing they start
    // right at it.
    const int margin = m.printing ? 0 : 2;
    const int x0 = area.left + labelWidth + margin;
    const int displayed = m.DisplayedLength();
    if (!m.printing && m.session) {
        // Selection runs are drawn only on screen, and a selection that runs on past the view
        // fills to the right edge.
        ForEachRun(
            m, area.left + labelWidth + 2, area.right, displayed, OpenRunEnd::AtEdge,
            [&](int i) { return (FlagAt(m.session, i) & kSampleSelected) != 0; },
            [&](int a, int b) {
                if (b > a) p->fillRect(QRect(a, area.top, b - a, area.Height()), pens.selectionBrush);
            });
    }
    p->setPen(m.monochrome ? QPen(QColor(220, 220, 220)) : pens.gridPen);
    m.DrawTimeGrid(p, x0, area.top, area.bottom - 1, area.right);

    const int rowHeight = BitRowHeight(m, p);
    // Rows are laid from the bottom up, with b as the bottom of the next row. Scrolling shifts b
    // down, so rows scrolled off the bottom are skipped but still use up their height.
    int b = area.bottom + scroll;
    for (int bit = 0; bit < kBitChannelSlots; ++bit) {
        const CChannel* ch = BitChannel(m, bit);
        if (!ch || !ch->visible) continue;
        const GraphRect row{x0, b - rowHeight, area.right, b};
        // Only rows that overlap the strip are drawn; e.g. with the area at 100..200, a row height
        // of 12 and scroll 24, the first two visible bits lie at or below the bottom and are
        // skipped.
        if (area.top < b && b - rowHeight < area.bottom) {
            DrawBitRow(m, bit, p, row, ch->name);
            if (m.session && m.session->overlay) DrawOverlayBitRow(m, bit, p, row);
        }
        b -= rowHeight;
    }

    if (m.session) {
        p->setPen(pens.notePen);
        // The loop stops at the shorter of the session count and the flags array.
        const int count = std::min(m.SessionCount(), int(m.session->flags.size()));
        int i = std::max(0, m.firstVisible - m.Origin());
        for (; i < count; ++i) {
            const int x = Trunc(SampleX(m, area.left + labelWidth + 2, i));
            if (x >= area.right) break;
            // Each sample with any of the label bits set gets a vertical note line through the
            // whole strip.
            if (FlagAt(m.session, i) & kSampleLabelBits) p->drawLine(x, area.top, x, area.bottom - 1);
        }
    }
    p->setPen(before);
    // The separator between the labels and the samples uses the caller's pen.
    p->drawLine(labelWidth, area.top, labelWidth, area.bottom - 1);
    p->restore();
}

void DrawBitRow(const CLogGraphModel& m, int bit, QPainter* p, const GraphRect& row, const std::string& name) {
    // Nothing is drawn without bit masks or for a bit outside 0..kBitChannelSlots-1.
    if (!m.session || m.session->bitMasks.empty() || bit < 0 || bit >= kBitChannelSlots) return;
    p->save();
    p->setFont(NamedFont("Arial", m.printing ? 6 : 8));
    const QColor grey(150, 150, 150);
    // The grey midline is the row's baseline, and each run of samples with the bit set becomes a
    // 9-pixel bar centred on it.
    const int mid = (row.top + row.bottom) / 2;
    p->setPen(QPen(grey, 1));
    p->drawLine(row.left, mid, row.right - 1, mid);
    const uint32_t mask = 1u << bit;
    ForEachRun(
        m, row.left, row.right, m.DisplayedLength(), OpenRunEnd::AtLimit,
        [&](int i) { return (BitsAt(m.session, i) & mask) != 0; },
        [&](int a, int b) {
            if (b > a) p->fillRect(QRect(a, mid - 4, b - a, 9), grey);
        });
    const QString text = FromCp1252(name);
    const QFontMetrics fm = p->fontMetrics();
    const int w = fm.horizontalAdvance(text);
    p->setPen(QColor(0, 0, 0));
    // The name is right-aligned against the row's left edge with a 4-pixel gap, which places it in
    // the label column to the left.
    p->drawText(QRect(row.left - 4 - w, row.top, w, fm.height()), Qt::AlignLeft | Qt::AlignTop, text);
    p->restore();
}

void DrawOverlayBitRow(const CLogGraphModel& m, int bit, QPainter* p, const GraphRect& row) {
    // Only bits selected in overlayBitMask get an overlay drawn over their row.
    if (bit < 0 || bit >= kBitChannelSlots || !(m.overlayBitMask & (1u << bit))) return;
    const SessionRecord* ov = m.session ? m.session->overlay.get() : nullptr;
    if (!ov || ov->bitMasks.empty()) return;
    p->save();
    // A checkerboard in (255, 100, 100) ANDed into what the row shows, so the
    // session's own runs stay readable under the overlay's.
    const bool raster = p->paintEngine() && p->paintEngine()->type() == QPaintEngine::Raster;
    // On other paint engines the composition mode is left as it is, so the pattern is painted
    // normally.
    if (raster) p->setCompositionMode(QPainter::RasterOp_SourceAndDestination);
    const QBrush pattern(QColor(255, 100, 100), Qt::Dense4Pattern);
    const int mid = (row.top + row.bottom) / 2;
    const uint32_t mask = 1u << bit;
    const int shift = m.session->overlayShift;
    ForEachRun(
        m, row.left, row.right, m.DisplayedLength(), OpenRunEnd::AtLimit,
        [&](int i) {
            // Overlay sample j lies overlayShift samples before session sample i; e.g. a shift of
            // 3 maps i = 10 to j = 7, and any i below 3 has no overlay sample.
            const int j = i - shift;
            // Only overlay samples that are both selected and have the bit set are drawn.
            return j >= 0 && j < ov->count && (BitsAt(ov, j) & mask) && (FlagAt(ov, j) & kSampleSelected);
        },
        [&](int a, int b) {
            if (b > a) p->fillRect(QRect(a, mid - 4, b - a, 9), pattern);
        });
    p->restore();
}

// ---------------------------------------------------------------- value scale

uint32_t DrawChannelScale(const CLogGraphModel& m, QPainter* p, int slot, const GraphRect& area, int* multiplier,
                          int measureOnly) {
    // Returns the widest and tallest label in pixels, packed as width << 16 | height with each
    // capped at 0xFFFF. It returns 0 when there is no channel, no view or no valid label plan.
    // measureOnly computes the sizes without drawing.
    const CChannel* ch = m.Channel(slot);
    if (!ch || slot < 0 || size_t(slot) >= m.views.size()) return 0;
    const ChannelView& v = m.views[size_t(slot)];
    const ScaleLabelPlan plan = PlanScaleLabels(v.visibleLow, v.scaleStep);
    if (!plan.valid) return 0;
    // With a multiplier pointer, labels are divided by the plan's divisor and the multiplier is
    // reported back; without one, they are divided by plan.factor.
    double divisor = plan.factor;
    if (multiplier) {
        *multiplier = plan.multiplier;
        divisor = plan.divisor;
    }
    // scaleTextRatio scales channel heights for this painter; a zero denominator falls back to 1.
    const double ratio = m.scaleTextRatio[1] != 0 ? double(m.scaleTextRatio[0]) / m.scaleTextRatio[1] : 1.0;
    // The range is put in order, so channels with rangeMin above rangeMax are still tested
    // correctly.
    const double lo = std::min(ch->rangeMin, ch->rangeMax);
    const double hi = std::max(ch->rangeMin, ch->rangeMax);

    p->save();
    p->setPen(QColor(0, 0, 0));
    const QFontMetrics fm = p->fontMetrics();
    int widest = 0, tallest = 0;
    int prevTop = INT_MAX;  // upper end of the last drawn label
    double value = plan.first;
    char buf[64];
    auto draw = [&](int y, int w, int h, const QString& text) {
        // Text runs upwards: the label's extent along the axis is its width.
        p->drawLine(area.right - 2, y, area.right, y);
        p->save();
        // After the -90 degree rotation the text runs from bottom to top, centred on y, and its
        // height ends at the area's right edge.
        p->translate(area.right - h, y + w / 2);
        p->rotate(-90.0);
        p->drawText(QRect(0, 0, w, h), Qt::AlignLeft | Qt::AlignTop, text);
        p->restore();
    };
    // The walk is bounded: a label a pixel is the most a scale can show.
    const int maxLabels = std::max(2, area.Height() + 2);
    for (int n = 0; n < maxLabels; ++n, value += plan.step) {
        // Values step in plan units; dividing by factor gives the channel value where the tick
        // sits.
        const double labelValue = value / plan.factor;
        // y is the channel's height for that value, scaled by the ratio, shifted by
        // scaleTextOffset and measured up from the area's bottom.
        const int y = area.bottom - Trunc(m.ValueToHeight(float(labelValue), slot, nullptr) * ratio + m.scaleTextOffset);
        const QString text = QString::fromLatin1(FormatScaleLabel(buf, sizeof buf, value / divisor, v.stepDecimals));
        const int w = fm.horizontalAdvance(text);
        const int h = fm.height();
        widest = std::max(widest, w);
        tallest = std::max(tallest, h);
        const int top = y - w / 2;
        const int bottom = top + w;
        // The first label is drawn when its tick lies above the bottom edge or the font has zero
        // height, and it always sets the overlap reference.
        if (n == 0) {
            if (!measureOnly && (y < area.bottom || h == 0)) draw(y, w, h, text);
            prevTop = top;
        } else if (bottom <= prevTop) {
            const bool inRange = labelValue >= lo - 1e-9 * (hi - lo) && labelValue <= hi + 1e-9 * (hi - lo);
            if (!measureOnly && inRange) draw(y, w, h, text);
            prevTop = top;
        }
        // The walk ends once a label reaches past the top of the area.
        if (bottom <= area.top) break;
    }
    p->restore();
    return uint32_t(std::min(widest, 0xFFFF)) << 16 | uint32_t(std::min(tallest, 0xFFFF));
}

// ---------------------------------------------------------------- markers

void DrawArrow(QPainter* p, int x0, int y0, int x1, int y1) {
    p->save();
    QPen pen = p->pen();
    pen.setStyle(Qt::SolidLine);
    pen.setWidth(1);
    p->setPen(pen);
    p->drawLine(x0, y0, x1, y1);
    const double len = std::hypot(double(x1 - x0), double(y1 - y0));
    if (len > 0.0) {
        // a is the line's angle above horizontal. The head's two strokes leave the start point at
        // a plus and minus 1.047 radians, each going 6 pixels along that angle with a 3-pixel
        // sideways offset. For a line going straight up, a is pi/2 and the strokes end at about
        // (x0-3, y0-5) and (x0+3, y0-5).
        const double a = std::asin(std::clamp((y0 - y1) / len, -1.0, 1.0));
        for (int sign : {1, -1}) {
            const double b = a + sign * 1.047;
            const int hx = Trunc(x0 + 6 * std::cos(b) + sign * 3 * std::sin(b));
            const int hy = Trunc(y0 - 6 * std::sin(b) + sign * 3 * std::cos(b));
            p->drawLine(x0, y0, hx, hy);
        }
    }
    p->restore();
}

void DrawCurrentMinMax(CLogGraphModel& m, QPainter* p, int showValues, int swap) {
    // Draws markers at the channel's quarterLowCode and quarterHighCode; nothing is drawn when
    // minMaxChannel has no channel.
    const CChannel* ch = m.Channel(m.minMaxChannel);
    if (!ch) return;
    DrawMinMaxMarkers(m, p, m.minMaxChannel, ch->quarterLowCode, ch->quarterHighCode, showValues, swap);
}

void DrawMinMaxMarkers(CLogGraphModel& m, QPainter* p, int slot, int code1, int code2, int showValues, int swap) {
    const CChannel* ch = m.Channel(slot);
    if (!ch) return;
    const ChannelView& v = m.views[size_t(slot)];
    // Values are shown with the larger of the value and step decimals.
    const int decimals = std::max(v.valueDecimals, v.stepDecimals);
    const GraphRect& plot = m.plotRect;
    // Marker 0 (code1) is blue and marker 1 (code2) red; the same index chooses minimumBox or
    // maximumBox below.
    const QColor colours[2] = {QColor(0, 0, 255), QColor(224, 0, 0)};
    const int codes[2] = {code1, code2};
    int ys[2];
    p->save();
    p->setFont(NamedFont("Arial", 8));
    for (int k = 0; k < 2; ++k) {
        int y = plot.bottom - m.HeightOfCode(slot, codes[k]);
        // For reversed ranges, a line one pixel below the top is moved to the top; any line on the
        // top edge is then moved one pixel above it.
        if (ch->rangeMin > ch->rangeMax && y == plot.top + 1) y = plot.top;
        if (y == plot.top) y = plot.top - 1;
        ys[k] = y;
        QPen pen(colours[k], 1, Qt::DashDotLine);
        // A cosmetic pen stays 1 pixel wide under any transform; when printing, the pen width
        // scales with the painter.
        pen.setCosmetic(!m.printing);
        p->setPen(pen);
        p->drawLine(plot.left, y, plot.right, y);
        if (!m.printing) {
            p->setPen(colours[k]);
            p->setBrush(colours[k]);
            p->drawPolygon(QPolygon({QPoint(plot.right, y - 6), QPoint(plot.right - 6, y), QPoint(plot.right, y + 7)}),
                           Qt::OddEvenFill);
        }
        // A 12 by 12 grab box at the right end of each line is stored in the model.
        const GraphRect grab{plot.right - 12, y - 6, plot.right, y + 6};
        (k == 0 ? m.minimumBox : m.maximumBox) = grab;
    }
    if (showValues) {
        const QFontMetrics fm = p->fontMetrics();
        const int th = fm.height();
        QString texts[2];
        QRect boxes[2];
        for (int k = 0; k < 2; ++k) {
            texts[k] = FromCp1252(FormatChannelValue(ValueTextKind::Marker, decimals, ch->CodeToValue(codes[k]), ch->unit));
            const int w = fm.horizontalAdvance(texts[k]);
            int top = ys[k] - th - 2;
            // A value box sits 2 pixels above its line, or 2 pixels below it when above would
            // cross the plot's top.
            if (top < plot.top) top = ys[k] + 2;
            boxes[k] = QRect(plot.right - 11 - w, top, w, th);
        }
        auto drawBox = [&](int k) {
            p->fillRect(boxes[k], QColor(255, 255, 196));
            p->setPen(colours[k]);
            p->drawText(boxes[k], Qt::AlignLeft | Qt::AlignTop, texts[k]);
            p->setPen(QColor(0, 0, 0));
            p->setBrush(Qt::NoBrush);
            p->drawRect(boxes[k].adjusted(-1, -1, 0, 0));
        };
        // Where the boxes overlap, the one drawn second ends on top, so swap decides which value
        // stays readable.
        if (swap) {
            drawBox(1);
            drawBox(0);
        } else {
            drawBox(0);
            drawBox(1);
        }
        // The difference is taken between values, not codes, and is never negative.
        const double diff = std::fabs(double(ch->CodeToValue(code2)) - double(ch->CodeToValue(code1)));
        const QString dtext = FromCp1252(FormatChannelValue(ValueTextKind::Marker, decimals, diff, ch->unit));
        const int dw = fm.horizontalAdvance(dtext);
        const int leftmost = std::min(boxes[0].left(), boxes[1].left());
        // The difference text is centred 10 pixels to the left of the leftmost value box.
        const int cx = leftmost - 10 - dw / 2;
        const int yTop = std::min(ys[0], ys[1]);
        const int yBot = std::max(ys[0], ys[1]);
        p->setPen(QColor(0, 0, 0));
        QRect dbox;
        // When the lines are closer than 15 pixels plus a text height (e.g. 20 apart with a
        // 13-pixel font), 15-pixel arrows point outward and the text goes above the upper line, or
        // below the lower one if above would cross the top. Wider gaps put the text midway, with
        // an arrow from each line to it.
        if (yBot - yTop < 15 + th) {
            DrawArrow(p, cx, yTop, cx, yTop - 15);
            DrawArrow(p, cx, yBot, cx, yBot + 15);
            int top = yTop - 15 - 2 - th;
            if (top < plot.top) top = yBot + 15 + 2;
            dbox = QRect(cx - dw / 2, top, dw, th);
        } else {
            const int mid = (yTop + yBot) / 2;
            dbox = QRect(cx - dw / 2, mid - th / 2, dw, th);
            DrawArrow(p, cx, yTop, cx, dbox.top() - 1);
            DrawArrow(p, cx, yBot, cx, dbox.bottom() + 1);
        }
        p->fillRect(dbox, QColor(255, 255, 196));
        p->drawText(dbox, Qt::AlignLeft | Qt::AlignTop, dtext);
        p->setBrush(Qt::NoBrush);
        p->drawRect(dbox.adjusted(-1, -1, 0, 0));
    }
    p->restore();
}

// ---------------------------------------------------------------- labels

int BuildValueTexts(CLogGraphModel& m, QPainter* p, int slot, int index) {
    // Returns 0 and leaves the view as it was when the session has no code at index; otherwise it
    // fills the view's texts and sizes and returns 1.
    if (!HasCodeAt(m, slot, index)) return 0;
    const CChannel* ch = m.Channel(slot);
    const SessionRecord* s = m.session;
    const RawArray& raw = *s->raw[size_t(slot)];
    ChannelView& v = m.views[size_t(slot)];
    const QFont font = NamedFont("Arial", 8);
    const QFontMetrics fm(font, p->device());
    // The value line uses the larger of the two decimals; the overlay line uses valueDecimals
    // only.
    v.valueBoxText = FormatChannelValue(ValueTextKind::Plain, std::max(v.valueDecimals, v.stepDecimals),
                                        ch->CodeToValue(raw[size_t(index)]), ch->unit);
    // Width comes from the text cache's measurement, and height from the font's line height.
    v.valueBoxSize = {m.TextCache().Get(font, p->device(), v.valueBoxText).width, fm.height()};
    // The overlay text is cleared on every call, so a text left from another sample cannot show.
    v.overlayBoxText.clear();
    v.overlayBoxSize = {0, 0};
    const SessionRecord* ov = s->overlay.get();
    // Overlay samples are offset by overlayShift as in the bit strip; only a selected overlay
    // sample that lies within both the count and the array gives an overlay text.
    const int j = index - s->overlayShift;
    if (ov && ov->HasSlot(slot) && j >= 0 && j < ov->count && (FlagAt(ov, j) & kSampleSelected) &&
        size_t(j) < ov->raw[size_t(slot)]->size()) {
        v.overlayBoxText = FormatChannelValue(ValueTextKind::Overlay, v.valueDecimals,
                                              ch->CodeToValue((*ov->raw[size_t(slot)])[size_t(j)]), ch->unit);
        const QFont italic = NamedFont("Arial", 8, true);
        const QFontMetrics fmi(italic, p->device());
        v.overlayBoxSize = {m.TextCache().Get(italic, p->device(), v.overlayBoxText).width, fmi.height()};
    }
    return 1;
}

void LayoutValueBox(CLogGraphModel& m, QPainter* p, int index, std::string* header, GraphRect* box) {
    // Height starts at 4 pixels of padding, then adds a line for each channel text and one for the
    // header.
    int width = 0, height = 4;
    for (int slot = 0; slot < CLogGraphModel::kSlots; ++slot) {
        const CChannel* ch = m.Channel(slot);
        if (!ch || !ch->visible || !BuildValueTexts(m, p, slot, index)) continue;
        const ChannelView& v = m.views[size_t(slot)];
        width = std::max({width, v.valueBoxSize.cx, v.overlayBoxSize.cx});
        height += v.valueBoxSize.cy;
        if (!v.overlayBoxText.empty()) height += v.overlayBoxSize.cy;
    }
    // The header is the sample's time, formatted from its absolute sample number index + Origin.
    const std::string head = FormatSampleTime(1, index + m.Origin());
    const QFontMetrics fm(NamedFont("Arial", 8), p->device());
    height += fm.height();
    // textLineHeight, which DrawLabels uses for the header row, is the font height plus 2.
    m.textLineHeight = fm.height() + 2;
    width = std::max(width, fm.horizontalAdvance(QString::fromLatin1(head.c_str())));
    m.valueBoxWidth = width;
    m.valueBoxHeight = height;
    if (header) *header = head;
    // Without a box pointer, only the model's size fields and the header are set.
    if (!box) return;
    const int dx = Trunc(double(index + m.Origin() - m.firstVisible) * m.timeZoom * m.printXScale);
    const PaneRect plot{m.plotRect.left, m.plotRect.top, m.plotRect.right, m.plotRect.bottom};
    // The sample's flag word goes to PlaceLabelBox, which takes the box's vertical offset from its
    // low 10 bits.
    const PaneRect r = PlaceLabelBox(plot, dx, width, height, FlagAt(m.session, index));
    *box = GraphRect{r.left, r.top, r.right, r.bottom};
}

namespace {

// Array indexes whose labels may show: from the first visible sample to the
// end of the plot or the session.
template <class Visit>
void ForEachLabelIndex(const CLogGraphModel& m, bool backwards, Visit visit) {
    if (!m.session) return;
    // A zero, negative or NaN zoom visits nothing, which also keeps the division below finite.
    const double perSample = double(m.timeZoom) * m.printXScale;
    if (!(perSample > 0.0)) return;
    const int from = std::max(0, m.firstVisible - m.Origin());
    // to is the last sample that fits in the plot width, or the session's last sample if that
    // comes first; neither direction visits index to itself.
    const int to = std::min(Trunc(m.plotRect.Width() / perSample) + m.firstVisible - m.Origin(), m.SessionCount() - 1);
    // Going backwards meets the rightmost labels first; a visit that returns false stops the walk
    // in either direction.
    if (backwards) {
        for (int i = std::min(to, int(m.session->flags.size())) - 1; i >= from; --i)
            if (FlagAt(m.session, i) & kSampleLabelBits)
                if (!visit(i)) return;
    } else {
        for (int i = from; i < to; ++i)
            if (FlagAt(m.session, i) & kSampleLabelBits)
                if (!visit(i)) return;
    }
}

} // namespace

void DrawLabels(CLogGraphModel& m, QPainter* p) {
    const GraphPens& pens = SharedGraphPens();
    p->save();
    const QFont normal = NamedFont("Arial", 8);
    const QFont italic = NamedFont("Arial", 8, true);
    ForEachLabelIndex(m, false, [&](int i) {
        // x is the sample's line within the plot, computed with the same zoom arithmetic that
        // LayoutValueBox uses for dx.
        const int x = m.plotRect.left + Trunc(double(i + m.Origin() - m.firstVisible) * m.timeZoom * m.printXScale);
        p->setPen(pens.notePen);
        p->drawLine(x, m.plotRect.top + 1, x, m.plotRect.bottom - 1);
        std::string header;
        GraphRect box;
        // LayoutValueBox also refreshes every visible channel's value texts for sample i in the
        // views, which the loop below reads.
        LayoutValueBox(m, p, i, &header, &box);
        const QRect qbox(box.left, box.top, box.Width(), box.Height());
        p->fillRect(qbox, pens.boxBrush);
        p->setFont(normal);
        p->setPen(QColor(0, 0, 0));
        // On screen the header sits 1 pixel lower than when printing.
        int y = box.top + 1 + (m.printing ? 0 : 1);
        p->drawText(QRect(box.left + 2, y, box.Width(), m.textLineHeight), Qt::AlignLeft | Qt::AlignTop,
                    QString::fromLatin1(header.c_str()));
        y = box.top + m.textLineHeight + 1;
        // LayoutValueBox has just built the texts of every channel with a code here.
        for (int slot = 0; slot < CLogGraphModel::kSlots; ++slot) {
            const CChannel* ch = m.Channel(slot);
            // The same HasCodeAt test that BuildValueTexts uses selects exactly the channels whose
            // texts were just built for this sample.
            if (!ch || !ch->visible || !HasCodeAt(m, slot, i)) continue;
            const ChannelView& v = m.views[size_t(slot)];
            // Monochrome printing draws black text; otherwise each line takes its channel's
            // colour.
            p->setPen(m.printing && m.monochrome ? QColor(0, 0, 0) : ChannelColor(ch));
            m.TextCache().Draw(p, normal, box.left + 1, y, v.valueBoxText);
            y += v.valueBoxSize.cy;
            if (!v.overlayBoxText.empty()) {
                m.TextCache().Draw(p, italic, box.left + 1, y, v.overlayBoxText);
                y += v.overlayBoxSize.cy;
            }
        }
        // A sample carrying the temporary-mark flag gets a red frame instead of a black one.
        const QColor frame = (FlagAt(m.session, i) & kSampleTemporaryMark) ? QColor(255, 0, 0) : QColor(0, 0, 0);
        p->setPen(QPen(frame, 1));
        p->setBrush(Qt::NoBrush);
        p->drawRect(qbox.adjusted(0, 0, -1, -1));
        // A second frame outlines the header row.
        p->drawRect(QRect(box.left, box.top, box.Width(), m.textLineHeight).adjusted(0, 0, -1, -1));
        return true;
    });
    p->restore();
}

int LabelAt(CLogGraphModel& m, QPainter* p, int x, int y) {
    int found = -1;
    // Searches in the opposite order to DrawLabels, so where boxes overlap, the one painted last
    // is found first. Returns -1 when no box strictly contains the point.
    ForEachLabelIndex(m, true, [&](int i) {
        GraphRect box;
        LayoutValueBox(m, p, i, nullptr, &box);
        if (PointStrictlyInRect(box, x, y)) {
            found = i;
            return false;
        }
        return true;
    });
    return found;
}

// ---------------------------------------------------------------- comments

int& NoteNumberCounter() {
    // A single counter for the whole program; DrawComments increments it for each numbered note it
    // draws and never resets it.
    static int counter = 0;
    return counter;
}

namespace {

// Our note pictures, 16 x 19: a yellow sheet with a folded corner (notes) and
// a blue one (the second kind).
void PaintNoteIcon(QPainter* p, int x, int y, int iconId) {
    // kSecondNoteIcon is light blue; any other id is yellow.
    const QColor fill = iconId == kSecondNoteIcon ? QColor(160, 200, 255) : QColor(255, 255, 128);
    p->save();
    // Antialiasing is off so the 1-pixel outlines stay sharp.
    p->setRenderHint(QPainter::Antialiasing, false);
    p->setPen(QColor(0, 0, 0));
    p->setBrush(fill);
    p->drawPolygon(QPolygon({QPoint(x + 1, y + 1), QPoint(x + 10, y + 1), QPoint(x + 14, y + 5), QPoint(x + 14, y + 17),
                             QPoint(x + 1, y + 17)}));
    p->drawLine(x + 10, y + 1, x + 10, y + 5);
    p->drawLine(x + 10, y + 5, x + 14, y + 5);
    // Three ruled lines, at y + 8, y + 11 and y + 14.
    for (int ly = y + 8; ly <= y + 14; ly += 3) p->drawLine(x + 4, ly, x + 11, ly);
    p->restore();
}

} // namespace

void DrawIconAt(const CLogGraphModel& m, QPainter* p, int x, int y, int iconId, int printing) {
    if (!printing) {
        PaintNoteIcon(p, x, y, iconId);
        return;
    }
    // Printers get the picture scaled to their resolution from a screen-sized bitmap.
    QImage img(32, 32, QImage::Format_RGB32);
    img.fill(Qt::white);
    {
        // The inner painter must finish before the image is used, which the closing brace ensures.
        QPainter ip(&img);
        PaintNoteIcon(&ip, 0, 0, iconId);
    }
    p->save();
    p->setRenderHint(QPainter::SmoothPixmapTransform, true);
    p->drawImage(QRect(x, y, Trunc(16 * m.iconXScale), Trunc(19 * m.iconYScale)), img, QRect(0, 0, 16, 19));
    p->restore();
}

void DrawComments(CLogGraphModel& m, QPainter* p, int numbered, int printing) {
    const SessionRecord* s = m.session;
    // Nothing is drawn without a session or when the zoom is not positive.
    if (!s || !(m.timeZoom > 0.0f)) return;
    p->save();
    // timeTextRatio scales the x positions; a zero denominator means 1.
    const double ratio = m.timeTextRatio[1] != 0 ? double(m.timeTextRatio[0]) / m.timeTextRatio[1] : 1.0;
    const int from = std::max(0, m.firstVisible - m.Origin());
    // The end index is bounded by the plot width, the session's last sample and the size of the
    // comments array.
    const int to = std::min({Trunc(m.plotRect.Width() / double(m.timeZoom)) + m.firstVisible - m.Origin(),
                             m.SessionCount() - 1, int(s->comments.size())});
    const GraphRect& band = m.commentBand;
    for (int i = from; i < to; ++i) {
        SampleComment* c = s->comments[size_t(i)].get();
        // Empty entries and blocks too short for a head are skipped, so NoteRecord reads only
        // within a full head.
        if (!c || c->block.size() < SampleComment::kHeadBytes) continue;
        NoteRecord note(*c);
        // x is measured from the comment band's left edge, not the plot's.
        const int x = Trunc(double(i + m.Origin() - m.firstVisible) * ratio * m.timeZoom + band.left);
        // Kind 0 is a text note, and kinds 1 and 2 are icons; any other kind draws nothing.
        switch (note.Kind()) {
        case 0: {
            QFont f("MS Sans Serif");
            // The point size is stored in tenths and clamped to 1..200 points, e.g. 95 gives 9.5.
            f.setPointSizeF(std::clamp(note.PointSizeTenths() / 10.0, 1.0, 200.0));
            p->setFont(f);
            // The fraction is read from the file: above the plot or not a number
            // is not drawn, nor is a place below it that no coordinate reaches.
            const double up = std::trunc(m.plotRect.Height() * double(note.HeightFraction()));
            if (!(up <= m.plotRect.Height()) || up < -1e6) break;
            // e.g. a plot height of 200 and a fraction of 0.25 put the text's top 50 pixels above
            // the plot's bottom.
            const int top = m.plotRect.bottom - int(up);
            const QString text = FromCp1252(c->Text());
            const QFontMetrics fm = p->fontMetrics();
            const QRect r(x, top, fm.horizontalAdvance(text), fm.height());
            p->setBackgroundMode(Qt::TransparentMode);
            p->setPen(QColor(0, 0, 0));
            p->drawText(r, Qt::AlignLeft | Qt::AlignTop, text);
            // The drawn rectangle is written back into the note's block as left, top, right,
            // bottom.
            note.SetDrawnRect({r.left(), r.top(), r.left() + r.width(), r.top() + r.height()});
            break;
        }
        case 1:
        case 2: {
            const int id = note.Kind() == 1 ? kNoteIcon : kSecondNoteIcon;
            // The icon is centred on the sample: it starts half of its scaled 16-pixel width to
            // the left of x.
            const int ix = x - Trunc(8 * m.iconXScale);
            DrawIconAt(m, p, ix, band.top, id, printing);
            // When printing, only the second kind stores its rectangle, so first-kind notes keep
            // whatever rectangle they already hold.
            if (!printing || id == kSecondNoteIcon)
                note.SetDrawnRect({ix, band.top, ix + Trunc(16 * m.iconXScale), band.top + Trunc(19 * m.iconYScale)});
            // Numbered first-kind notes take the next counter value, store it in the note and show
            // it under the icon, centred on x.
            if (id == kNoteIcon && numbered) {
                note.SetNoteNumber(++NoteNumberCounter());
                char buf[64];
                std::snprintf(buf, sizeof buf, LoadString(kStrNoteNumber).c_str(), note.NoteNumber());
                p->setFont(NamedFont("Ariel", 6));
                const QFontMetrics fm = p->fontMetrics();
                const QString text = QString::fromLatin1(buf);
                const int w = fm.horizontalAdvance(text);
                p->setPen(QColor(0, 0, 0));
                p->drawText(QRect(x - w / 2, band.top + Trunc(19 * m.iconYScale), w, fm.height()),
                            Qt::AlignLeft | Qt::AlignTop, text);
            }
            break;
        }
        default: break;
        }
    }
    p->restore();
}

} // namespace tq
