// Plot drawing of the log graph model: background, grids, selection,
// traces, overlay traces, playback cursor, time labels and legend.

#include "settings/LayoutHelpers.h"
#include "document/AcquisitionState.h"
#include "document/Channel.h"
#include "document/LogDocument.h"
#include "document/Session.h"
#include "logwindow/GraphPens.h"
#include "logwindow/GraphTextCache.h"
#include "logwindow/LogGraphModel.h"
#include "logwindow/TraceSpans.h"
#include "LiveGraphBuffer.h"
#include "platform/Cp1252Qt.h"

#include <QFont>
#include <QFontMetrics>
#include <QImage>
#include <QPaintEngine>
#include <QPainter>
#include <QPolygon>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>
#include <vector>

namespace tq {

namespace {

// Draws one session of a log graph through a QPainter and keeps the process-wide pens those
// drawings share. DrawGraph is the entry point. When the target is a plain 32-bit image it either
// brings the kept live plot up to date in UpdateLiveBuffer (scrolling it and redrawing only new
// strips) or repaints everything through DrawPlot. DrawPlot paints background and grids, then each
// visible slot's trace and overlay trace. Traces map raw codes to rows through CodeRows and gather
// about one point per pixel column in ColumnPoints. Solid one-pixel traces go to the
// TraceSpanWriter held in m_spans, the rest to the painter; m_spans, m_fromIndex and m_toIndex
// hold their drawing values only while DrawPlot runs.
std::unique_ptr<GraphPens>& PenStore() {
    static std::unique_ptr<GraphPens> pens;
    return pens;
}

// Cosmetic with width 1, so the line stays one device pixel wide whatever transform the painter
// has, printer scaling included.
QPen SolidPen(int r, int g, int b) {
    QPen pen(QColor(r, g, b));
    pen.setWidth(1);
    pen.setCosmetic(true);
    return pen;
}

QColor ChannelColor(const CChannel* ch) { return QColor(ch->color[0], ch->color[1], ch->color[2]); }

// Slots 0 and 5 both get solid lines in monochrome; DrawTrace and DrawOverlayTrace add cross marks
// to slot 5 to tell them apart. Slot 7 gives 7 % 6 = 1, a dashed line.
Qt::PenStyle MonochromeStyle(int slot) {
    static const Qt::PenStyle kStyles[6] = {Qt::SolidLine,   Qt::DashLine,       Qt::DotLine,
                                            Qt::DashDotLine, Qt::DashDotDotLine, Qt::SolidLine};
    return kStyles[slot % 6];
}

// Truncates toward zero, so -0.5 becomes 0 rather than -1 as floor would give; every x here goes
// through it so the paths agree pixel for pixel.
int TruncX(double x) { return int(std::trunc(x)); }

// Whether the n codes all lie in 0..steps-1; eight at a time where the
// machine has it.
bool CodesWithin(const int16_t* c, int n, int steps) {
    // lo and hi start at 0, so 0 always takes part; because steps is at least 1 that never fails
    // the test, and n = 0 answers true.
    int lo = 0, hi = 0;
    int k = 0;
#if defined(__SSE2__)
    __m128i vlo = _mm_setzero_si128(), vhi = _mm_setzero_si128();
    for (; k + 8 <= n; k += 8) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(c + k));
        vlo = _mm_min_epi16(vlo, v);
        vhi = _mm_max_epi16(vhi, v);
    }
    // Folds the eight 16-bit lanes into one minimum and maximum; the scalar loop below then takes
    // the n % 8 codes left over.
    alignas(16) int16_t los[8], his[8];
    _mm_store_si128(reinterpret_cast<__m128i*>(los), vlo);
    _mm_store_si128(reinterpret_cast<__m128i*>(his), vhi);
    for (int j = 0; j < 8; ++j) {
        lo = std::min(lo, int(los[j]));
        hi = std::max(hi, int(his[j]));
    }
#endif
    for (; k < n; ++k) {
        lo = std::min(lo, int(c[k]));
        hi = std::max(hi, int(c[k]));
    }
    return lo >= 0 && hi < steps;
}

// A sample past the end of the flags counts as unselected; a negative i becomes a huge size_t and
// fails the bound as well.
bool Selected(const SessionRecord* s, int i) {
    return size_t(i) < s->flags.size() && (uint16_t(s->flags[size_t(i)]) & kSampleSelected) != 0;
}

// Collects trace points, one per pixel column: the samples that fall on one
// column are averaged, so a zoomed-out view costs at most one point a pixel.
class ColumnPoints {
public:
    // Points past `capacity` are dropped, so the caller sizes the buffer to the plot width plus a
    // margin (width + 10 in DrawPlot and the trace routines).
    ColumnPoints(QPoint* buffer, int capacity) : m_buf(buffer), m_cap(capacity) {}

    // Consecutive Adds on one column are summed; a new column emits the mean of the previous one.
    // Add(10,100), Add(10,104), Add(11,50) emits (10,102) and keeps column 11 pending.
    void Add(int column, int y) {
        if (m_count > 0 && column != m_column) Flush();
        m_column = column;
        m_sum += y;
        ++m_count;
    }
    void Flush() {
        if (m_count == 0) return;
        // The mean is truncated by integer division; the sum is a long long so many samples in one
        // column cannot overflow it.
        if (m_n < m_cap) m_buf[m_n++] = QPoint(m_column, int(m_sum / m_count));
        m_sum = 0;
        m_count = 0;
    }
    // Emits any pending column first, so exact points and column means keep their order in the
    // buffer.
    void AddPoint(int x, int y) {
        Flush();
        if (m_n < m_cap) m_buf[m_n++] = QPoint(x, y);
    }
    int Size() const { return m_n; }
    const QPoint* Data() const { return m_buf; }
    // m_column is left as it is; with m_count at 0 the next Add cannot flush a stale column.
    void Clear() {
        m_n = 0;
        m_sum = 0;
        m_count = 0;
    }

private:
    QPoint* m_buf;
    int m_cap;
    int m_n = 0;
    int m_column = 0;
    long long m_sum = 0;
    int m_count = 0;
};

// Raw code to trace row of one channel, with everything that does not
// change per sample taken once: drawing reads every sample in view.
class CodeRows {
public:
    // m_flat maps every code to position 0 when the channel's range is zero or not a number (the
    // negated comparison catches NaN), or when its position table is shorter than the height
    // cache; m_maxPos is steps, kept within 1..8192, minus one.
    CodeRows(const CChannel* ch, const ChannelView& v, int bottom)
        : m_table(ch->positionTable.data()), m_heights(v.heights.data()), m_bottom(bottom),
          m_maxPos(std::clamp(int(ch->steps), 1, ChannelView::kHeights) - 1),
          m_flat(!(std::fabs(double(ch->rangeMax) - double(ch->rangeMin)) > 0.0) ||
                 ch->positionTable.size() < size_t(ChannelView::kHeights)) {}
    // Code, then position, then cached height, then row below the bottom edge: with bottom 400 and
    // a cached height of 150 the row is 250. Out-of-range codes and positions are clamped first,
    // so any input reads inside both tables.
    int Row(int code) const {
        const int c = std::clamp(code, 0, ChannelView::kHeights - 1);
        const int p = m_flat ? 0 : std::clamp(int(m_table[c]), 0, m_maxPos);
        // Rows are kept within -32766..32767, so a value zoomed far off the plot still gives a
        // bounded coordinate.
        return std::clamp(m_bottom - m_heights[p], -32766, 32767);
    }

private:
    const int32_t* m_table;
    const int* m_heights;
    int m_bottom;
    int m_maxPos;
    bool m_flat;
};

} // namespace

// Each call builds a fresh set and replaces the stored one.
void CreateGraphPens() {
    auto pens = std::make_unique<GraphPens>();
    pens->blackPen = SolidPen(0, 0, 0);
    pens->whiteBrush = QBrush(QColor(255, 255, 255));
    pens->selectionBrush = QBrush(QColor(214, 255, 193));
    pens->gridPen = SolidPen(230, 230, 230);
    pens->notePen = SolidPen(128, 128, 128);
    pens->boxBrush = QBrush(QColor(255, 255, 255));
    pens->blackBrush = QBrush(QColor(0, 0, 0));
    pens->cursorPen = SolidPen(255, 0, 0);
    PenStore() = std::move(pens);
}

// After this the next SharedGraphPens call builds the set again.
void DeleteGraphPens() { PenStore().reset(); }

const GraphPens& SharedGraphPens() {
    if (!PenStore()) CreateGraphPens();
    return *PenStore();
}

// From a minute on the seconds get a zero-padded field of decimals + 3 characters (two digits,
// point, decimals), or 2 without decimals: 65.3 s with one decimal gives "1:05.3". With
// secondsOnlyTime set, or below 60 s, plain seconds are printed. Text beyond the 64-byte buffer is
// cut off.
std::string CLogGraphModel::FormatTimeLabel(double t, int decimals) {
    char text[64];
    if (t >= 60.0 && !secondsOnlyTime) {
        // 119.96 s reads "2:00.0"; the seconds keep two digits ("1:05", not "1:5").
        const MinutesAndSeconds ms = SplitMinutes(t, decimals);
        std::snprintf(text, sizeof text, "%d:%0*.*f", ms.minutes, decimals > 0 ? decimals + 3 : 2, decimals, ms.seconds);
    } else {
        std::snprintf(text, sizeof text, "%.*f", decimals, t);
    }
    return text;
}

// The height is measured on the painter's device when there is one, so a printer's resolution
// gives its own line height; otherwise the default screen metrics are used.
void CLogGraphModel::LayoutForClient(QPainter* p, const GraphRect* client, const GraphRect* scale) {
    QFont font("MS Sans Serif");
    font.setPointSize(8);
    const int h = p && p->device() ? QFontMetrics(font, p->device()).height() : QFontMetrics(font).height();
    LayoutForClient(h, client, scale);
}

QImage* CLogGraphModel::SpanTarget(QPainter* p) const {
    // Spans draw only solid one-pixel colour, so printing and monochrome, which need pen styles,
    // stay with the painter.
    if (traceRaster != TraceRaster::Spans || printing || monochrome) return nullptr;
    QPaintDevice* d = p->device();
    // Direct writes need a QImage under the raster engine; any other device, a printer or widget
    // for instance, answers null.
    if (!d || d->devType() != QInternal::Image || !p->paintEngine() || p->paintEngine()->type() != QPaintEngine::Raster)
        return nullptr;
    // Only where painter pixels and image pixels are one and the same.
    if (p->hasClipping() || p->deviceTransform().type() != QTransform::TxNone || p->opacity() != 1.0 ||
        p->compositionMode() != QPainter::CompositionMode_SourceOver)
        return nullptr;
    auto* image = static_cast<QImage*>(d);
    // Only at a device pixel ratio of 1 are the painter's coordinates the image's pixels; the
    // format must also be one TraceSpanWriter writes.
    return image->devicePixelRatio() == 1.0 && TraceSpanWriter::Accepts(*image) ? image : nullptr;
}

CLogGraphModel::~CLogGraphModel() = default;

// Made on first use and kept with the model, so its laid-out texts last as long as the graph.
GraphTextCache& CLogGraphModel::TextCache() {
    if (!m_texts) m_texts = std::make_unique<GraphTextCache>();
    return *m_texts;
}

void CLogGraphModel::DrawGraph(QPainter* p) {
    const int width = plotRect.Width();
    // An empty or inverted plot draws nothing, not even the cursor.
    if (width <= 0 || plotRect.Height() <= 0) return;
    const QRect plot(plotRect.left, plotRect.top, width, plotRect.Height());
    QImage* target = SpanTarget(p);
    // Only the plot rectangle is copied out of the kept image; everything around it stays as the
    // target has it.
    if (target && UpdateLiveBuffer(*target)) {
        p->drawImage(plot, m_live->image, plot);
    } else {
        DrawPlot(p, target, plot, 0);
    }
    // The cursor is drawn after the kept plot is copied, so it never enters the live image and
    // scrolling cannot leave old cursors behind. With cursor sample 150, firstVisible 100, zoom 2,
    // scale 1 and left 40 it stands at x = 140.
    if (!printing && (Acquisition().recording.load() || playCursorShown) && playCursorSample >= 1) {
        const int x = TruncX(double(playCursorSample - firstVisible) * printXScale * timeZoom + plotRect.left);
        if (plotRect.left <= x && x < plotRect.right) {
            p->save();
            p->setPen(SharedGraphPens().cursorPen);
            p->drawLine(x, plotRect.top + 1, x, plotRect.bottom - 1);
            p->restore();
        }
    }
}

void CLogGraphModel::DrawPlot(QPainter* p, QImage* spanTarget, const QRect& clip, int fromIndex, int toIndex) {
    // The writer lives only for this call; m_spans points at it until the end and is then cleared,
    // so no trace drawn later can reach a destroyed writer.
    std::optional<TraceSpanWriter> spans;
    if (spanTarget) spans.emplace(*spanTarget, clip);
    m_spans = spans ? &*spans : nullptr;
    m_fromIndex = fromIndex;
    m_toIndex = toIndex;
    p->save();
    p->setRenderHint(QPainter::Antialiasing, false);
    p->setClipRect(clip);
    p->setPen(SharedGraphPens().gridPen);
    // Width + 10 matches the capacity DrawTrace and DrawOverlayTrace give ColumnPoints.
    std::vector<QPoint> buffer(size_t(plotRect.Width()) + 10);
    DrawBackground(p, 1);
    // Slot order fixes the stacking: each slot's overlay lies over its own trace and under every
    // later slot's lines.
    for (int slot = 0; slot < kSlots; ++slot) {
        const CChannel* ch = Channel(slot);
        if (!ch || !ch->visible) continue;
        DrawTrace(slot, p, buffer.data());
        if (session && session->overlay) DrawOverlayTrace(slot, p, buffer.data());
    }
    // Runs kept by AddPolyline reach the image only here, while the clip and the painter's state
    // still stand.
    if (m_spans) m_spans->Flush();
    p->restore();
    m_spans = nullptr;
    m_fromIndex = 0;
    m_toIndex = INT32_MAX;
}

bool CLogGraphModel::UpdateLiveBuffer(const QImage& target) {
    // Pixels per sample; the strip and scroll arithmetic below all works in it.
    const double perSample = double(printXScale) * timeZoom;
    const int width = plotRect.Width();
    // Kept only where a frame shows few samples a column (a live view), the
    // plot lies inside the image and nothing is drawn by the painter among
    // the traces (an overlay, a hovered trace).
    // Below a pixel a sample, only whole samples a column keep the columns'
    // means where they were.
    const bool columnsKept = perSample >= 1.0 || (perSample >= 0.25 && 1.0 / perSample == std::floor(1.0 / perSample));
    // Declines when there is no session or there is an overlay, when the column grouping is not
    // kept, or when the plot does not lie wholly inside the target image.
    if (!session || session->overlay || !columnsKept || plotRect.left < 0 || plotRect.top < 0 ||
        plotRect.right > target.width() || plotRect.bottom > target.height())
        return false;
    if (!m_live) m_live = std::make_unique<LiveGraphBuffer>();
    LiveGraphBuffer& live = *m_live;

    // The view gathers everything besides the samples that decides the pixels: geometry, image
    // size, zoom, origin, value grid, hover and each visible slot's colour and row of every code.
    // A scroll needs it equal to the kept one.
    LiveGraphBuffer::View view;
    view.plot = plotRect;
    view.image = target.size();
    view.timeZoom = timeZoom;
    view.origin = Origin();
    view.session = session;
    view.currentChannel = currentChannel;
    if (const CChannel* cur = Channel(currentChannel)) {
        const ChannelView& v = views[size_t(currentChannel)];
        view.gridZoom = v.zoom;
        view.gridStep = v.scaleStep;
        view.gridLow = v.visibleLow;
        view.rangeMin = cur->rangeMin;
        view.rangeMax = cur->rangeMax;
    }
    view.hoverChannel = hoverChannel;
    for (int slot = 0; slot < kSlots; ++slot) {
        const CChannel* ch = Channel(slot);
        if (!ch || !ch->visible || !session->HasSlot(slot)) continue;
        // A hovered trace is drawn two pixels wide by the painter, so nothing is kept while one is
        // shown.
        if (slot == hoverChannel) return false;
        view.slots.push_back(slot);
        view.colours.push_back(ChannelColor(ch).rgb());
        const CodeRows rows(ch, views[size_t(slot)], plotRect.bottom);
        const int steps = std::clamp(int(ch->steps), 1, ChannelView::kHeights);
        for (int c = 0; c < steps; ++c) view.rows.push_back(rows.Row(c));
    }

    const int displayed = DisplayedLength();
    const int first = firstVisible - view.origin;
    // Samples whose points a frame places: from the first in view to the
    // first beyond the right edge, when there is one.
    const int inView = int(std::floor(width / perSample)) + 2;
    const int lastDrawn = std::min(displayed - 1, first + inView);
    // Samples a frame shows, kept to see whether they change under it.
    const int from = std::max(0, first - 4), to = std::max(from, lastDrawn + 1);
    // Stored copies beyond 2^20 values (samples times the visible slots plus one for the flags)
    // are not kept, and the caller repaints in full.
    if (size_t(to - from) * (view.slots.size() + 1) > (size_t(1) << 20)) return false;

    // Compares the kept copies with the arrays now; arrays that have grown past live.to still
    // match, as a running recording's do.
    auto samplesUnchanged = [&]() {
        if (live.to > displayed) return false;
        const int n = live.to - live.from;
        for (size_t k = 0; k < view.slots.size(); ++k) {
            const RawArray& raw = *session->raw[size_t(view.slots[k])];
            if (raw.size() < size_t(live.to) ||
                !std::equal(raw.begin() + live.from, raw.begin() + live.to, live.samples.begin() + long(k) * n))
                return false;
        }
        return session->flags.size() >= size_t(live.to) &&
               std::equal(session->flags.begin() + live.from, session->flags.begin() + live.to, live.flags.begin());
    };
    const QRect plot(plotRect.left, plotRect.top, width, plotRect.Height());
    const int moved = firstVisible - live.firstVisible;
    const double shift = moved * perSample;
    // Scrolls only forward, by a whole number of pixels under half the width, with the session not
    // shortened, the view unchanged and the kept samples unchanged. Moving 3 samples at 2 pixels
    // per sample shifts by 6.
    const bool scroll = live.valid && moved >= 0 && shift == std::floor(shift) && shift < width / 2 &&
                        displayed >= live.displayed && view == live.view && samplesUnchanged();
    // A new image has undefined contents, but view.image then differs from the kept view, so this
    // frame is a full redraw.
    if (live.image.size() != target.size()) live.image = QImage(target.size(), QImage::Format_RGB32);
    QPainter p(&live.image);
    if (scroll) {
        const int dx = int(shift);
        if (dx > 0) {
            // bytesPerLine / 4 is the scanline in 32-bit pixels; each plot row moves dx pixels
            // left within the plot, and memmove allows the overlap.
            const qsizetype stride = live.image.bytesPerLine() / 4;
            uint32_t* row = reinterpret_cast<uint32_t*>(live.image.bits()) + qsizetype(plotRect.top) * stride;
            for (int y = plotRect.top; y < plotRect.bottom; ++y, row += stride)
                std::memmove(row + plotRect.left, row + plotRect.left + dx, size_t(width - dx) * 4);
        }
        // From the columns of the last sample drawn before (its line runs on
        // now), with a little to spare, to the right edge.
        const double xLast = plotRect.left + (live.lastDrawn - first) * perSample;
        // Two samples' widths plus two pixels around the last point drawn, enough to take in the
        // joint and cap of the line that ran on to the old edge.
        const int spare = 2 * int(std::ceil(perSample)) + 2;
        const int stripLeft = std::max(plotRect.left, int(std::floor(std::min<double>(plotRect.right - dx, xLast))) - spare);
        // Traces start three columns (or samples) before the strip: their
        // first segment, with its end cap, falls outside it.
        const int column = stripLeft - plotRect.left;
        // Samples per column below a pixel a sample (4 at 0.25); the strip then starts on a column
        // boundary.
        const int group = perSample >= 1.0 ? 1 : int(std::lround(1.0 / perSample));
        // At 2 pixels per sample, a strip starting 580 columns in starts its traces at sample
        // first + 290 - 3.
        const int fromIndex = perSample >= 1.0 ? first + int(std::floor(column / perSample)) - 3 : first + (column - 3) * group;
        DrawPlot(&p, &live.image, QRect(stripLeft, plotRect.top, plotRect.right - stripLeft, plotRect.Height()),
                 std::max(first, fromIndex));
        // The left edge as well: there the traces begin (with a cap) and the
        // value grid leaves a column free. Traces stop three samples or
        // columns beyond it, their end caps out of it.
        const int leftStrip = std::min(width, spare);
        const int toIndex = perSample >= 1.0 ? first + int(std::ceil(leftStrip / perSample)) + 3 : first + (leftStrip + 3) * group;
        // The left strip is redrawn after the right one, so its caps and value-grid gap replace
        // the scrolled-in pixels there.
        DrawPlot(&p, &live.image, QRect(plotRect.left, plotRect.top, leftStrip, plotRect.Height()), first, toIndex);
    } else {
        DrawPlot(&p, &live.image, plot, 0);
    }
    p.end();

    // Everything the next frame compares against is recorded only after the drawing succeeded.
    live.view = std::move(view);
    live.firstVisible = firstVisible;
    live.displayed = displayed;
    live.lastDrawn = lastDrawn;
    live.from = from;
    live.to = to;
    const int n = to - from;
    live.samples.resize(live.view.slots.size() * size_t(n));
    for (size_t k = 0; k < live.view.slots.size(); ++k) {
        const RawArray& raw = *session->raw[size_t(live.view.slots[k])];
        // Arrays shorter than the range are padded with zeros; samplesUnchanged rejects them
        // anyway, since it asks for arrays at least live.to long.
        const int have = std::clamp(int(raw.size()) - from, 0, n);
        std::copy(raw.begin() + from, raw.begin() + from + have, live.samples.begin() + long(k) * n);
        std::fill(live.samples.begin() + long(k) * n + have, live.samples.begin() + long(k + 1) * n, int16_t(0));
    }
    live.flags.assign(size_t(n), 0);
    const int haveFlags = std::clamp(int(session->flags.size()) - from, 0, n);
    std::copy(session->flags.begin() + from, session->flags.begin() + from + haveFlags, live.flags.begin());
    live.valid = true;
    return true;
}

void CLogGraphModel::DrawBackground(QPainter* p, int grid) {
    const GraphPens& pens = SharedGraphPens();
    if (plotRect.Width() <= 0 || plotRect.Height() <= 0) return;
    p->save();
    // A lighter fixed grey in monochrome, as the shared grid pen is meant for colour.
    const QPen gridPen = monochrome ? SolidPen(220, 220, 220) : pens.gridPen;
    p->fillRect(QRect(plotRect.left, plotRect.top, plotRect.Width(), plotRect.Height()), pens.whiteBrush);
    // Shading goes before the grids so the grid lines lie on it.
    if (!monochrome && grid) DrawSelectionShading(p);
    p->setPen(gridPen);
    if (grid) DrawTimeGrid(p, plotRect.left, plotRect.top + 1, plotRect.bottom - 1, plotRect.right);
    const CChannel* cur = Channel(currentChannel);
    // The value grid follows only the current channel's scale; without a present current channel
    // there is none.
    if (cur) {
        const ChannelView& v = views[size_t(currentChannel)];
        if (v.zoom != 0.0f && v.scaleStep != 0.0f) {
            const double visibleSpan = std::fabs(double(cur->rangeMax - cur->rangeMin) / v.zoom);
            // When the visible span holds at most eight scale steps, lines fall at half steps: a
            // span of 40 with a step of 10 is four steps, so lines every 5.
            const double spacing = visibleSpan / v.scaleStep <= 8.0 ? v.scaleStep / 2.0 : v.scaleStep;
            double value = RoundToStepDigit(v.visibleLow, v.scaleStep);
            // A grid with more lines than pixels is no grid; the bound also
            // ends the walk when the value stops moving.
            for (int guard = 0; guard <= plotRect.Height() + 2 && plotRect.bottom > plotRect.top; ++guard) {
                // Each grid value goes through the channel's own mapping, so its lines sit where
                // the trace shows that value.
                const int y = plotRect.bottom - ValueToHeight(float(value), currentChannel, nullptr);
                if (plotRect.top < y && y < plotRect.bottom) p->drawLine(plotRect.left + 1, y, plotRect.right - 1, y);
                // Values rise as y falls, so the walk ends at the first line at or above the top
                // edge.
                if (y <= plotRect.top) break;
                value += spacing;
            }
        }
    }
    if (printing) {
        p->setPen(pens.blackPen);
        p->drawLine(plotRect.left, plotRect.top, plotRect.left, plotRect.bottom);
        p->drawLine(plotRect.left, plotRect.bottom, plotRect.right, plotRect.bottom);
    }
    p->restore();
}

void CLogGraphModel::DrawTimeGrid(QPainter* p, int left, int top, int bottom, int right) const {
    // Lines fall at half the label step; h is that half step in samples.
    const double half = TimeGridStep(timeZoom, nullptr) / 2.0;
    const double h = half / kSampleSeconds;
    const double perSample = double(printXScale) * timeZoom;
    if (!(h > 0.0) || !(perSample > 0.0)) return;
    // k starts at the half-step index at or before the first visible sample's time; a line at x =
    // left is skipped by the strict test below.
    long long k = (long long)std::trunc(double(firstVisible) * kSampleSeconds / half);
    // The guard ends the walk even if x stops moving.
    for (int guard = 0; guard < 100000; ++guard, ++k) {
        const int x = TruncX(left + perSample * (double(k) * h - firstVisible));
        if (x >= right) break;
        if (x > left) p->drawLine(x, top, x, bottom);
    }
}

void CLogGraphModel::DrawSelectionShading(QPainter* p) {
    if (!session) return;
    const int displayed = DisplayedLength();
    const double perSample = double(printXScale) * timeZoom;
    // The walk starts at the first sample in view (never below 0) and advances x by one sample's
    // width per step.
    int i = std::max(0, firstVisible - Origin());
    double x = plotRect.left + (i + Origin() - firstVisible) * perSample;
    int runStart = -1;
    auto fill = [&](int x0, int x1) {
        if (x1 > x0) p->fillRect(QRect(x0, plotRect.top, x1 - x0, plotRect.Height()), SharedGraphPens().selectionBrush);
    };
    // A selected run is filled from its first sample's x to the first unselected sample's x; each
    // run is one fill, not one per sample.
    for (; i < displayed && x < plotRect.right; ++i, x += perSample) {
        const bool sel = Selected(session, i);
        if (sel && runStart < 0) runStart = TruncX(x);
        if (!sel && runStart >= 0) {
            fill(runStart, TruncX(x));
            runStart = -1;
        }
    }
    // A run still open at the edge is filled to the last x reached, no further than the right
    // edge.
    if (runStart >= 0) fill(runStart, std::min(TruncX(x), plotRect.right));
}

void CLogGraphModel::DrawTrace(int slot, QPainter* p, QPoint* buffer) {
    const CChannel* ch = Channel(slot);
    if (!ch || !session || !session->HasSlot(slot)) return;
    const RawArray& raw = *session->raw[size_t(slot)];
    const int n = std::min(DisplayedLength(), int(raw.size()));
    const double perSample = double(printXScale) * timeZoom;
    if (n <= 0 || plotRect.Width() <= 0 || !(perSample > 0.0)) return;
    const ChannelView& v = views[size_t(slot)];

    QPen pen;
    if (!monochrome) {
        pen = QPen(ChannelColor(ch));
        // The two-pixel hover line is drawn on screen only; its width keeps it on the painter path
        // below.
        pen.setWidth(slot == hoverChannel && !printing ? 2 : 1);
    } else {
        pen = QPen(QColor(0, 0, 0));
        pen.setWidth(1);
        pen.setStyle(MonochromeStyle(slot));
    }
    // Cosmetic: drawn by the line rasteriser instead of being stroked as a path.
    pen.setCosmetic(true);

    ColumnPoints pts(buffer, plotRect.Width() + 10);
    // Rows of every code looked up once: the loops below then cost a load
    // and an add per sample. Recorders and readers keep codes below `steps`.
    const CodeRows rows(ch, v, plotRect.bottom);
    const int steps = std::clamp(int(ch->steps), 1, ChannelView::kHeights);
    // m_rowScratch is reused between traces and calls, so only a larger `steps` allocates.
    m_rowScratch.resize(size_t(steps));
    for (int c = 0; c < steps; ++c) m_rowScratch[size_t(c)] = rows.Row(c);
    const int* rowOf = m_rowScratch.data();
    const int16_t* codes = raw.data();

    // Drawing starts at the first sample in view, not before sample 0 and not before m_fromIndex
    // when DrawPlot redraws a strip.
    const int start = std::max({0, firstVisible - Origin(), m_fromIndex});
    const double base = plotRect.left + (start + Origin() - firstVisible) * perSample;
    auto xOf = [&](int i) { return base + double(i - start) * perSample; };
    // Samples from `start` whose x lies at or left of the plot's right edge.
    int stop = start;
    if (base <= plotRect.right) {
        // The count is estimated from the span, then the two loops below correct floating-point
        // rounding at the right edge.
        const double k = std::floor((plotRect.right - base) / perSample) + 1.0;
        stop = int(std::min<double>(n, start + k));
        while (stop > start && xOf(stop - 1) > plotRect.right) --stop;
        while (stop < n && xOf(stop) <= plotRect.right) ++stop;
    }
    // m_toIndex caps the end for a left-edge strip; stop never drops below start.
    stop = std::max(start, std::min(stop, m_toIndex));
    // Codes outside 0..steps-1 are clamped; where (as always from our
    // recorders and readers) there are none, the lookups skip the clamp.
    const int last = stop < n ? stop + 1 : stop;
    auto collect = [&](auto row) {
        if (perSample >= 1.0) {
            for (int i = start; i < stop; ++i) pts.AddPoint(TruncX(xOf(i)), row(i));
        } else {
            // Several samples share a column: the column shows their mean.
            auto meanRow = [&](int from, int to) {
                // Four sums side by side: the adds do not wait on each other.
                long long s0 = 0, s1 = 0, s2 = 0, s3 = 0;
                int k = from;
                for (; k + 4 <= to; k += 4) {
                    s0 += row(k);
                    s1 += row(k + 1);
                    s2 += row(k + 2);
                    s3 += row(k + 3);
                }
                for (; k < to; ++k) s0 += row(k);
                return int((s0 + s1 + s2 + s3) / (to - from));
            };
            // A zoom of a power of two samples a column from a whole column on:
            // every column takes the next `group` samples, exactly as the
            // positions below would give them.
            const double inverse = 1.0 / perSample;
            const int group = int(inverse);
            // 0.25 pixel per sample gives group 4, a power of two; with a whole base each column
            // takes exactly the next four samples, without the per-column position search below.
            if (double(group) == inverse && (group & (group - 1)) == 0 && base == std::floor(base)) {
                int col = int(base);
                for (int i = start; i < stop; i += group, ++col) pts.AddPoint(col, meanRow(i, std::min(stop, i + group)));
            } else {
                for (int i = start; i < stop;) {
                    const int col = TruncX(xOf(i));
                    // The next column's first sample is estimated from its x, then corrected both
                    // ways so each sample goes to the column TruncX gives it.
                    int next = std::min(stop, start + int(std::ceil((col + 1 - base) / perSample)));
                    next = std::max(next, i + 1);
                    while (next > i + 1 && TruncX(xOf(next - 1)) > col) --next;
                    while (next < stop && TruncX(xOf(next)) == col) ++next;
                    pts.AddPoint(col, meanRow(i, next));
                    i = next;
                }
            }
        }
        // drawCounter adds the samples this trace visited.
        drawCounter += stop - start;
        if (stop < n) pts.AddPoint(TruncX(xOf(stop)), row(stop));  // the line runs on to the edge
    };
    if (CodesWithin(codes + start, last - start, steps))
        collect([&](int i) { return rowOf[codes[i]]; });
    else
        collect([&](int i) { return rowOf[std::clamp(int(codes[i]), 0, steps - 1)]; });
    pts.Flush();
    if (pts.Size() == 0) return;
    // Only solid one-pixel pens go to the span writer; wider or styled lines stay with the
    // painter.
    if (m_spans && pen.width() == 1 && pen.style() == Qt::SolidLine) {
        m_spans->AddPolyline(pts.Data(), pts.Size(), pen.color().rgb());
        return;
    }
    // Kept spans go first: the painter's lines lie over the traces before them.
    if (m_spans) m_spans->Flush();
    p->save();
    p->setPen(pen);
    p->drawPolyline(pts.Data(), pts.Size());
    // The cross marks stand every 16 pixels from the left edge on points that fall exactly there.
    if (monochrome && slot == 5) {
        for (int k = 0; k < pts.Size(); ++k) {
            const int dx = pts.Data()[k].x() - plotRect.left;
            if (dx > 0 && dx % 16 == 0) DrawCrossMark(pts.Data()[k].x(), pts.Data()[k].y(), p);
        }
    }
    p->restore();
}

void CLogGraphModel::DrawOverlayTrace(int slot, QPainter* p, QPoint* buffer) {
    const CChannel* ch = Channel(slot);
    if (!ch || !session || !session->overlay) return;
    const SessionRecord* o = session->overlay.get();
    if (!o->HasSlot(slot)) return;
    const RawArray& raw = *o->raw[size_t(slot)];
    const int count = std::min(int32_t(o->count), int(raw.size()));
    // The overlay's index is the view's first sample shifted by the overlay's own offset; a
    // negative index means the overlay begins inside the view.
    int i = firstVisible - Origin() - session->overlayShift;
    const double perSample = double(printXScale) * timeZoom;
    if (i >= count || plotRect.Width() <= 0 || !(perSample > 0.0)) return;
    const ChannelView& v = views[size_t(slot)];

    QPen pen;
    if (!monochrome) {
        pen = QPen(ChannelColor(ch));
        pen.setStyle(Qt::DotLine);
        pen.setCosmetic(true);
        pen.setWidth(1);
    } else {
        pen = QPen(QColor(150, 150, 150));
        pen.setWidth(1);
        pen.setCosmetic(true);
        pen.setStyle(MonochromeStyle(slot));
    }
    // The overlay goes through the painter, so kept spans are drawn first to lie under it.
    if (m_spans) m_spans->Flush();
    p->save();
    p->setPen(pen);
    ColumnPoints pts(buffer, plotRect.Width() + 10);
    // Each drawn run is a separate polyline; a run of one point draws nothing.
    auto drawRun = [&]() {
        pts.Flush();
        if (pts.Size() > 1) {
            p->drawPolyline(pts.Data(), pts.Size());
            if (monochrome && slot == 5) {
                for (int k = 0; k < pts.Size(); ++k) {
                    const int dx = pts.Data()[k].x() - plotRect.left;
                    // Marks sit 8 pixels after the main trace's, so overlay and trace marks
                    // alternate along the plot.
                    if (dx > 8 && (dx - 8) % 16 == 0) DrawCrossMark(pts.Data()[k].x(), pts.Data()[k].y(), p);
                }
            }
        }
        pts.Clear();
    };
    const CodeRows rows(ch, v, plotRect.bottom);
    double x = plotRect.left;
    if (i < 0) {
        x += -i * perSample;  // the overlay starts later than the view
        i = 0;
    }
    // Only selected overlay samples are plotted; each unselected one ends the current run, leaving
    // a gap in the dotted line.
    for (; x <= plotRect.right && i < count; ++i, x += perSample) {
        ++drawCounter;
        if (!Selected(o, i)) {
            drawRun();
            continue;
        }
        pts.Add(TruncX(x), rows.Row(raw[size_t(i)]));
    }
    drawRun();
    p->restore();
}

void CLogGraphModel::DrawCrossMark(int x, int y, QPainter* p) {
    p->drawLine(x - 3, y - 3, x + 3, y + 3);
    p->drawLine(x + 3, y - 3, x - 3, y + 3);
}

void CLogGraphModel::DrawTimeLabels(QPainter* p, int print) {
    const GraphRect& band = timeLabelBand;
    if (band.Width() <= 0 || band.Height() <= 0) return;
    p->save();
    // Screen labels use the 8-point font, bold while the band is hovered; when printing, the
    // painter's font stays as the caller set it.
    if (!print) {
        QFont font("MS Sans Serif");
        font.setPointSize(8);
        font.setWeight(timeLabelHover ? QFont::Bold : QFont::Normal);
        p->setFont(font);
        // The band is painted into a reused back buffer: clear old labels.
        p->fillRect(QRect(band.left, band.top, band.Width(), band.Height()), SharedGraphPens().whiteBrush);
    }
    int decimals = 0;
    const double step = TimeGridStep(timeZoom, &decimals);
    const double ratio = timeTextRatio[1] != 0 ? double(timeTextRatio[0]) / timeTextRatio[1] : 1.0;
    const double perSample = double(timeZoom) * printXScale;
    // The first label is the multiple of the label step at or before the first visible sample's
    // time.
    double t = step * std::trunc(double(firstVisible) * kSampleSeconds / step);
    const double spacing = step / kSampleSeconds * perSample * ratio;
    // ratio scales sample positions into the band's text coordinates; graphTextOffset and
    // band.left place them in the band.
    double x = ratio * ((t / kSampleSeconds - firstVisible) * perSample) + graphTextOffset;
    p->setBackgroundMode(Qt::OpaqueMode);
    p->setBackground(QBrush(Qt::white));
    p->setPen(QColor(0, 0, 0));
    const QFontMetrics fm = p->fontMetrics();
    for (int guard = 0; guard < 10000 && spacing > 0.0; ++guard) {
        const QString text = QString::fromLatin1(FormatTimeLabel(t, decimals).c_str());
        const int w = fm.horizontalAdvance(text);
        // Each label is centred on its time's x.
        const int left = band.left + TruncX(x) - w / 2;
        if (left >= band.right) break;
        // On paper nothing is cut at the band's ends: a label that would
        // stick out is left out, and labels stay clear of the plot's edge.
        if (print && left + w > band.right) break;
        // On screen a label partly left of the band is still drawn; when printing it is skipped.
        if (!print || left >= band.left)
            p->drawText(QRect(left, band.top + (print ? 2 : 0), w, fm.height()), Qt::AlignLeft | Qt::AlignTop, text);
        x += spacing;
        t += step;
    }
    if (!print) {
        p->setPen(SharedGraphPens().blackPen);
        p->drawLine(band.left, band.top, band.right, band.top);
    }
    p->restore();
}

void CLogGraphModel::DrawLegend(QPainter* p) {
    p->save();
    QFont font("Arial");
    font.setPointSize(8);
    p->setFont(font);
    const QFontMetrics fm = p->fontMetrics();
    std::vector<std::pair<QString, QColor>> lines;
    // widest is the largest text width among the visible channels' names, which sets the box
    // width.
    int widest = 0;
    for (int slot = 0; slot < kSlots; ++slot) {
        const CChannel* ch = Channel(slot);
        if (!ch || !ch->visible) continue;
        lines.emplace_back(FromCp1252(ch->name), ChannelColor(ch));
        widest = std::max(widest, fm.horizontalAdvance(lines.back().first));
    }
    // With no visible channel nothing is drawn.
    if (lines.empty()) {
        p->restore();
        return;
    }
    const int lineHeight = fm.height();
    // The box stands 3 pixels below the plot's top, 3 in from its right edge, widest + 6 wide,
    // with a line per channel in slot order.
    const QRect box(QPoint(plotRect.right - (widest + 6), plotRect.top + 3),
                    QPoint(plotRect.right - 2 - 1, plotRect.top + 5 + 2 + lineHeight * int(lines.size()) - 1));
    p->fillRect(box, SharedGraphPens().boxBrush);
    p->setPen(QColor(0, 0, 0));
    p->drawRect(box.adjusted(0, 0, -1, -1));
    p->setBackgroundMode(Qt::OpaqueMode);
    p->setBackground(QBrush(Qt::white));
    int y = box.top() + 2;
    for (const auto& line : lines) {
        p->setPen(line.second);
        // Each name is drawn in its trace colour on an opaque white ground.
        p->drawText(QRect(box.left() + 2, y, widest + 2, lineHeight), Qt::AlignLeft | Qt::AlignTop, line.first);
        y += lineHeight;
    }
    p->restore();
}

} // namespace tq
