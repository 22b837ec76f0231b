/*
 * Maps a log session onto a plot: across by a time zoom in pixels per sample from a first visible
 * sample, and up per channel slot by a zoom and an offset over the channel's range. A raw code
 * goes through the channel's positionTable to a step index, then through the slot's cached heights
 * to a pixel. UpdateChannelRange and FillHeightCache rebuild that cache from plotRect, zoom and
 * offset, so after any of these change they must run before HeightOfCode, RawCodeAtY or the hit
 * tests read heights. The time view can also be saved into a SessionRecord and restored from one.
 */
#include "logwindow/LogGraphModel.h"

#include "document/Channel.h"
#include "document/LogDocument.h"
#include "document/Session.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace tq {

namespace {

// Smallest time zoom a stored view may bring back: a full session then
// still covers a pixel.
constexpr float kMinTimeZoom = 1.0f / 65536.0f;

// NaN gives 0 and out-of-range values saturate at the int limits; everything else truncates toward
// zero, so -2.7 gives -2.
int TruncToInt(double v) {
    if (!(v == v)) return 0;
    if (v >= double(std::numeric_limits<int>::max())) return std::numeric_limits<int>::max();
    if (v <= double(std::numeric_limits<int>::min())) return std::numeric_limits<int>::min();
    return int(v);
}

// Clamped to 1..kHeights so the count can index heights and is never a zero divisor.
int StepsOf(const CChannel* ch) { return std::clamp(int(ch->steps), 1, int(ChannelView::kHeights)); }

double SpanOf(const CChannel* ch) {
    // Absolute width of the range; an infinite or NaN width reads as 0, which callers treat as a
    // flat channel.
    const double s = std::fabs(double(ch->rangeMax) - double(ch->rangeMin));
    return std::isfinite(s) ? s : 0.0;
}

// Perpendicular distance to the infinite line through a and b, not to the segment; when a and b
// coincide, the distance to a.
double DistanceToLine(double px, double py, double ax, double ay, double bx, double by) {
    const double dx = bx - ax;
    const double dy = by - ay;
    const double len = std::hypot(dx, dy);
    if (len == 0.0) return std::hypot(px - ax, py - ay);
    return std::fabs(dy * (px - ax) - dx * (py - ay)) / len;
}

} // namespace

int PointStrictlyInRect(const GraphRect& r, int x, int y) {
    // Points on an edge count as outside.
    return (r.left < x && x < r.right && r.top < y && y < r.bottom) ? 1 : 0;
}

// Rounds log2(z) to b and walks a 5, 2, 1 mantissa, dividing by ten every three doublings. z = 1
// gives 5, z = 4 gives 1, z = 8 gives 0.5 with 1 decimal, and z = 0.5 gives 10. A zoom of zero or
// less is treated as 1.
double TimeGridStep(double z, int* decimals) {
    const double l = std::log2(z > 0.0 ? z : 1.0);
    const int b = int(std::round(l));  // halves away from zero
    static const double kMantissa[3] = {5.0, 2.0, 1.0};
    const int m = ((b % 3) + 3) % 3;
    const int q = l < 0.0 ? (b + 1) / 3 - 1 : b / 3;
    const double step = kMantissa[m] / std::pow(10.0, q);
    if (decimals) {
        const double lg = std::log10(step);
        *decimals = lg >= 0.0 ? 0 : int(0.7 - lg);
    }
    return step;
}

CLogGraphModel::CLogGraphModel(CLogDocument* doc, SessionRecord* s, int mono, int print)
    : printing(print), monochrome(mono), views(kSlots), document(doc) {
    // Always keeps the head record of a session chain.
    session = s ? (s->head ? s->head : s) : nullptr;
    if (doc) {
        // Display order is refreshed first so its first entry becomes the current channel.
        doc->GetDisplayOrder();
        currentChannel = doc->displayOrder[0].slot;
    }
    for (int slot = 0; slot < kSlots; ++slot) InitChannelView(slot);
}

// Shows the full range at zoom 1 and offset 0. The heights are only filled later, by
// UpdateChannelRange or AttachSession.
void CLogGraphModel::InitChannelView(int slot) {
    const CChannel* ch = Channel(slot);
    if (!ch) return;
    ChannelView& v = views[size_t(slot)];
    v.visibleLow = ch->rangeMin;
    v.visibleHigh = ch->rangeMax;
    v.valueDecimals = ValueDecimals(ch);
    v.zoom = 1.0f;
    v.offset = 0.0f;
    ComputeScaleStep(slot);
}

const CChannel* CLogGraphModel::Channel(int slot) const {
    if (!document || slot < 0 || slot >= kSlots) return nullptr;
    return document->Analog(slot);
}

int CLogGraphModel::Position(int slot, int code) const {
    const CChannel* ch = Channel(slot);
    // A flat channel, or a position table shorter than kHeights, maps every code to step 0.
    if (!ch || SpanOf(ch) == 0.0 || ch->positionTable.size() < size_t(ChannelView::kHeights)) return 0;
    const int c = std::clamp(code, 0, ChannelView::kHeights - 1);
    // Codes are clamped to 0..kHeights-1 and table entries to 0..steps-1.
    return std::clamp(int(ch->positionTable[size_t(c)]), 0, StepsOf(ch) - 1);
}

int CLogGraphModel::HeightOfCode(int slot, int code) const {
    // Pixel height from the low end of the visible range; when zoomed in it can fall outside
    // 0..plot height.
    return views[size_t(slot)].heights[size_t(Position(slot, code))];
}

int CLogGraphModel::DisplayedLength() const {
    if (!session) return 0;
    // The acquisition thread advances it while recording.
    return std::max(0, session->displayed.Published());
}

int CLogGraphModel::SessionCount() const { return session ? std::max(0, int32_t(session->count)) : 0; }

int CLogGraphModel::Origin() const { return session ? session->sampleOrigin : 0; }

// Example: zoom 2, firstVisible 110, origin 100 and x 7 give 3 + 110 - 100 = 13, an index into the
// session's raw arrays.
int CLogGraphModel::IndexAtPlotX(int x) const { return TruncToInt(double(x) / timeZoom) + firstVisible - Origin(); }

// ---------------------------------------------------------------- session

void CLogGraphModel::ResetTimeView() {
    timeZoom = 1.0f;
    firstVisible = Origin();
}

// Returns the pixels per sample that would fit the whole session into the plot width, or 0 for an
// empty session. With fit set, it also restores the stored view or sets one and writes it back
// into s.
float CLogGraphModel::AttachSession(SessionRecord* s, int fit) {
    session = s;
    ResetTimeView();
    for (int slot = 0; slot < kSlots; ++slot) {
        if (!SlotPresent(slot)) continue;
        ComputeScaleStep(slot);
        FillHeightCache(slot);
    }
    const int count = SessionCount();
    if (count == 0) return 0.0f;
    const float r = float(plotRect.Width()) / float(count);
    if (!fit || !s) return r;
    const int origin = Origin();
    if (s->viewScale != 0) {
        // Stored views of old files may hold any scale: bring it back to a
        // zoom the tools can reach, and the start into the session.
        const double z = 81920.0 / std::fabs(double(s->viewScale));
        // Snaps to the nearest power of two: a viewScale of 30000 gives z ≈ 2.73 and log2 ≈ 1.45,
        // so the zoom is 2.
        const double p = std::round(std::log2(z));
        timeZoom = std::clamp(float(std::pow(2.0, p)), kMinTimeZoom, kMaxTimeZoom);
        // The small epsilon keeps a start such as 4.9999999 samples from truncating to 4.
        const double start = std::isfinite(s->viewStart) ? s->viewStart / kSampleSeconds + 1e-7 : 0.0;
        firstVisible = origin + std::clamp(TruncToInt(start), 0, count - 1);
    } else if (r >= 2.0f) {
        // The largest power of two not above r: r = 5.3 gives 4, stored back as viewScale 20480.
        timeZoom = std::min(kMaxTimeZoom, float(std::pow(2.0, std::trunc(std::log2(double(r))))));
        s->viewScale = TruncToInt(81920.0 / timeZoom);
        s->viewStart = 0.0;
        firstVisible = origin;
    } else {
        // 81920 is the value the formula above turns back into zoom 1.
        s->viewScale = 81920;
        s->viewStart = 0.0;
        timeZoom = 1.0f;
        firstVisible = origin;
    }
    return r;
}

void CLogGraphModel::StoreViewInSession(SessionRecord* s) const {
    if (!s) return;
    // Inverse of the restore in AttachSession: zoom 4 stores 20480, and firstVisible 150 with
    // origin 100 stores 50 samples as seconds.
    s->viewScale = TruncToInt(81920.0 / double(timeZoom));
    s->viewStart = double(firstVisible - s->sampleOrigin) * kSampleSeconds;
}

void CLogGraphModel::ResetChannel(int slot) {
    if (!Channel(slot)) return;
    InitChannelView(slot);
    UpdateChannelRange(slot);
}

void CLogGraphModel::CopyViewFrom(const CLogGraphModel* src, int withTime, int withChannels) {
    if (!src) return;
    currentChannel = src->currentChannel;
    session = src->session;
    if (withTime) {
        timeZoom = src->timeZoom;
        firstVisible = src->firstVisible;
    }
    // The copied heights were filled for src's plotRect, so they need a recompute if this plot is
    // a different height.
    if (withChannels) views = src->views;
    minMaxChannel = src->minMaxChannel;
}

// ---------------------------------------------------------------- geometry

void CLogGraphModel::RecomputeAllChannels() {
    // Needed after any plotRect change, since heights scale with the plot height.
    for (int slot = 0; slot < kSlots; ++slot) {
        if (!SlotPresent(slot)) continue;
        ComputeScaleStep(slot);
        UpdateChannelRange(slot);
    }
}

void CLogGraphModel::SetPlotRects(const GraphRect* plot, const GraphRect* scale, const GraphRect* band) {
    // A null pointer leaves that rect as it was; only a new plot rect triggers a recompute.
    if (scale) scaleRect = *scale;
    if (band) timeLabelBand = *band;
    if (plot) {
        plotRect = *plot;
        RecomputeAllChannels();
    }
}

void CLogGraphModel::LayoutForClient(int h, const GraphRect* client, const GraphRect* scale) {
    if (client) {
        plotRect = *client;
        // From the bottom up: a 20-pixel comment band, then a time-label band of height h, then
        // the plot. With client bottom 500 and h 30, the plot ends at 450.
        plotRect.bottom = client->bottom - h - 20;
        timeLabelBand = {client->left, client->bottom - h - 20, client->right, client->bottom - 20};
        commentBand = {client->left, client->bottom - 20, client->right, client->bottom};
    }
    RecomputeAllChannels();
    if (scale) scaleRect = *scale;
}

// ---------------------------------------------------------------- vertical mapping

int CLogGraphModel::ValueDecimals(const CChannel* ch) {
    if (!ch) return 0;
    double x = SpanOf(ch);
    if (x == 0.0) return 0;
    int n = 0;
    // Counts the tenfold steps the span needs to reach 500, at most 10: span 5 gives 2, span 0.3
    // gives 4, span 1000 gives 0.
    while (x < 500.0 && n < 10) {
        x *= 10.0;
        ++n;
    }
    return n;
}

void CLogGraphModel::FillHeightCache(int slot) {
    const CChannel* ch = Channel(slot);
    if (!ch) return;
    ChannelView& v = views[size_t(slot)];
    const int steps = StepsOf(ch);
    const double hz = double(plotRect.Height()) * double(v.zoom);
    for (int p = 0; p < steps; ++p)
        v.heights[size_t(p)] = TruncToInt(hz * (double(p) / double(steps) - double(v.offset)));
}

uint8_t CLogGraphModel::UpdateChannelRange(int slot) {
    const CChannel* ch = Channel(slot);
    if (!ch) return 0;
    ChannelView& v = views[size_t(slot)];
    const double span = SpanOf(ch);
    const double base = std::min(ch->rangeMin, ch->rangeMax);
    // Range 0..100 at zoom 4 with offset 0.5 shows 50..75; the smaller range end is the base
    // whatever the order of the ends.
    v.visibleLow = float(base + span * double(v.offset));
    v.visibleHigh = float(double(v.visibleLow) + span / double(v.zoom));
    FillHeightCache(slot);
    uint8_t flags = 0;
    // Bit 1 means it can zoom in further and bit 2 that it can zoom out; ZoomInAround and
    // ZoomOutAround return the same bits at their limits.
    if (v.zoom < kMaxChannelZoom) flags |= 1;
    if (v.zoom > 1.0f) flags |= 2;
    return flags;
}

int CLogGraphModel::ValueToHeight(float value, int slot, int* inRange) const {
    const CChannel* ch = Channel(slot);
    if (!ch) {
        if (inRange) *inRange = 0;
        return 0;
    }
    const ChannelView& v = views[size_t(slot)];
    const double hi = std::max(ch->rangeMax, ch->rangeMin);
    const double lo = std::min(ch->rangeMax, ch->rangeMin);
    // inRange tests the channel's full range, not the visible one.
    if (inRange) *inRange = (lo <= value && value <= hi) ? 1 : 0;
    const double visibleSpan = (hi - lo) / double(v.zoom);
    if (!(visibleSpan > 0.0) || !std::isfinite(visibleSpan)) return 0;
    // Range 0..100, zoom 2, visibleLow 25, plot height 200: a value of 50 gives 25 / 50 × 200 =
    // 100.
    return TruncToInt((double(value) - double(v.visibleLow)) / visibleSpan * double(plotRect.Height()));
}

int CLogGraphModel::RawCodeAtY(int height, int slot) const {
    const CChannel* ch = Channel(slot);
    if (!ch) return 0;
    const ChannelView& v = views[size_t(slot)];
    const int steps = StepsOf(ch);
    const int rise = Position(slot, steps - 1) - Position(slot, 0);
    // The search runs over codes 0..steps-1; dir flips it when positions fall as codes rise, and a
    // flat table gives dir 0 and returns the middle code.
    const int dir = rise > 0 ? 1 : (rise < 0 ? -1 : 0);
    height = std::clamp(height, std::min(plotRect.top, plotRect.bottom), std::max(plotRect.top, plotRect.bottom));
    int i = steps / 2;
    int d = i * dir;
    // Halves the stride each pass and stops at a zero stride or an exact height match, so the
    // result is the nearest code the halving reached.
    while (d != 0) {
        d /= 2;
        const int g = v.heights[size_t(Position(slot, i))];
        if (g == height) break;
        i = g > height ? i - d : i + d;
        i = std::clamp(i, 0, steps - 1);
    }
    return i;
}

void CLogGraphModel::ComputeScaleStep(int slot) {
    const CChannel* ch = Channel(slot);
    if (!ch) return;
    ChannelView& v = views[size_t(slot)];
    double s = std::fabs(SpanOf(ch) / double(v.zoom));
    if (!std::isfinite(s)) s = 0.0;
    int n = 0;
    // Scales the visible span into (10, 100] by powers of ten, picks a 1, 2, 2.5, 5 or 10 step,
    // then scales back. A span of 100 gives step 10. A span of 3 becomes 30, giving 2.5, then 0.25
    // with 2 decimals. A span of 0 gives step 1.
    while (s > 100.0) {
        s *= 0.1;
        ++n;
    }
    if (s != 0.0) {
        while (s <= 10.0) {
            s *= 10.0;
            --n;
        }
    }
    int decimals = 0;
    float step;
    if (s <= 15.0) {
        step = 1.0f;
    } else if (s <= 24.0) {
        step = 2.0f;
    } else if (s <= 37.5) {
        step = 2.5f;
        decimals = 1;
    } else if (s < 70.0) {
        step = 5.0f;
    } else {
        step = 10.0f;
    }
    while (n != 0) {
        if (n > 0) {
            step *= 10.0f;
            --n;
        } else {
            step *= 0.1f;
            if (step < 1.0f) ++decimals;
            ++n;
        }
    }
    if (step >= 10.0f) decimals = 0;
    v.scaleStep = step;
    v.stepDecimals = decimals;
}

void CLogGraphModel::PlacePositionAtHeight(int position, int height, int slot) {
    const CChannel* ch = Channel(slot);
    if (!ch) return;
    ChannelView& v = views[size_t(slot)];
    // Solves the heights formula for the offset that puts step position at the given height. The
    // result is not clamped, and a zero-height plot leaves it at position / steps.
    double off = double(position) / double(StepsOf(ch));
    const double denom = double(plotRect.Height()) * double(v.zoom);
    if (denom != 0.0) off -= double(height) / denom;
    v.offset = float(off);
}

int CLogGraphModel::SetOffsetFromDrag(float startOffset, int dy, int height, int slot) {
    if (!Channel(slot) || height == 0) return 0;
    ChannelView& v = views[size_t(slot)];
    // Keeps the visible window inside the range: zoom 2, height 200, dy 50 and start 0.1 give 0.1
    // + 50 / 2 / 200 = 0.225, with 0.5 the ceiling.
    const float off = std::clamp(startOffset + float(dy) / v.zoom / float(height), 0.0f,
                                 std::max(0.0f, 1.0f - 1.0f / v.zoom));
    // Returns 0 when nothing moved.
    if (off == v.offset) return 0;
    v.offset = off;
    return 1;
}

int CLogGraphModel::SamplePosition(int slot, int index) const {
    if (!session || !session->HasSlot(slot)) return -1;
    const RawArray& raw = *session->raw[size_t(slot)];
    // Reads only samples already shown; an out-of-range index clamps to the first or last one.
    const int last = std::min(DisplayedLength(), int(raw.size())) - 1;
    if (last < 0) return -1;
    return Position(slot, raw[size_t(std::clamp(index, 0, last))]);
}

void CLogGraphModel::CentreChannelOnSample(int slot, int index) {
    const CChannel* ch = Channel(slot);
    if (!ch) return;
    ChannelView& v = views[size_t(slot)];
    const int position = SamplePosition(slot, index);
    // Centring only applies when zoomed in, and needs data for the sample.
    if (v.zoom <= 1.0f || position < 0) return;
    const double p = double(position) / double(StepsOf(ch));
    // Zoom 4 with the sample at 0.9 of the range wants 0.775, which clamps to 0.75.
    v.offset = std::clamp(float(p - 0.5 / double(v.zoom)), 0.0f, 1.0f - 1.0f / v.zoom);
    UpdateChannelRange(slot);
}

// ---------------------------------------------------------------- zoom

uint8_t CLogGraphModel::ZoomInAround(int slot, int height, int position) {
    ChannelView& v = views[size_t(slot)];
    // Already at the limit: returns only the zoom-out bit, and nothing changes.
    if (v.zoom >= kMaxChannelZoom) return 2;
    v.zoom *= 2.0f;
    // The offset is placed with the new zoom before the scale step and range are recomputed from
    // it.
    PlacePositionAtHeight(position, height, slot);
    ComputeScaleStep(slot);
    return UpdateChannelRange(slot);
}

uint8_t CLogGraphModel::ZoomOutAround(int slot, int height, int position) {
    const CChannel* ch = Channel(slot);
    ChannelView& v = views[size_t(slot)];
    // Already at full range: returns only the zoom-in bit.
    if (v.zoom <= 1.0f) return 1;
    const float hi = std::max(ch->rangeMax, ch->rangeMin);
    const float lo = std::min(ch->rangeMax, ch->rangeMin);
    v.zoom *= 0.5f;
    float s = float(SpanOf(ch)) / v.zoom;
    PlacePositionAtHeight(position, height, slot);
    // Back at zoom 1, the whole range is shown from offset 0.
    if (v.zoom == 1.0f) {
        v.visibleLow = lo;
        v.visibleHigh = hi;
        v.offset = 0.0f;
        s = hi - lo;
    }
    if (v.visibleLow + s > hi) {
        // Pinned to the top of the range; the bottom is left open on purpose.
        v.visibleLow = hi - s;
        v.offset = 1.0f - 1.0f / v.zoom;
    }
    v.visibleHigh = v.visibleLow + s;
    ComputeScaleStep(slot);
    // The returned bits, the visible range and the heights all come from the zoom and offset left
    // here.
    return UpdateChannelRange(slot);
}

uint8_t CLogGraphModel::ZoomChannelIn(int slot, int height) {
    if (!Channel(slot)) return 0;
    // Zooms around the code found at the pointer's height.
    return ZoomInAround(slot, height, Position(slot, RawCodeAtY(height, slot)));
}

uint8_t CLogGraphModel::ZoomChannelOut(int slot, int height) {
    if (!Channel(slot)) return 0;
    return ZoomOutAround(slot, height, Position(slot, RawCodeAtY(height, slot)));
}

uint8_t CLogGraphModel::ZoomChannelInAtSample(int slot, int height, int index) {
    if (!Channel(slot)) return 0;
    const int position = SamplePosition(slot, index);
    // With no sample data, falls back to zooming around the pointer's height.
    return position < 0 ? ZoomChannelIn(slot, height) : ZoomInAround(slot, height, position);
}

uint8_t CLogGraphModel::ZoomChannelOutAtSample(int slot, int height, int index) {
    if (!Channel(slot)) return 0;
    const int position = SamplePosition(slot, index);
    return position < 0 ? ZoomChannelOut(slot, height) : ZoomOutAround(slot, height, position);
}

int CLogGraphModel::TimeZoomIn() {
    // Returns 1 only when the zoom changed; firstVisible is left as it was.
    if (timeZoom >= kMaxTimeZoom) return 0;
    timeZoom *= 2.0f;
    return 1;
}

int CLogGraphModel::TimeZoomOut() {
    const int width = plotRect.Width();
    const int displayed = DisplayedLength();
    // Only while the displayed samples exceed the visible count, or the zoom is at least 1.
    if (!(double(displayed) > double(width) / timeZoom || timeZoom >= 1.0f)) return 0;
    if (timeZoom <= kMinTimeZoom) return 0;
    timeZoom *= 0.5f;
    const int n = TruncToInt(double(width) / timeZoom);
    const int origin = Origin();
    // Keeps the last sample in view without passing the origin: width 400 at new zoom 1 with 1000
    // samples and firstVisible 700 moves it to 599.
    if (firstVisible - origin + n > displayed) firstVisible = std::max(origin, origin + displayed - 1 - n);
    return 1;
}

// ---------------------------------------------------------------- hit tests

double CLogGraphModel::DistanceToTrace(int slot, int x, int h) const {
    if (!Channel(slot) || !session || !session->HasSlot(slot)) return kNoTrace;
    const RawArray& raw = *session->raw[size_t(slot)];
    // Only samples the window shows: the recorder may be writing beyond them.
    const int n = std::min(DisplayedLength(), int(raw.size()));
    const int s = IndexAtPlotX(x);
    // x must fall on a sample that has a next one.
    if (s < 0 || s >= n - 1) return kNoTrace;
    const double z = timeZoom;
    const int origin = Origin();
    const int x0 = TruncToInt(double(s + origin - firstVisible) * z);
    int x1 = x0;
    // Steps by the zoom until the pixel changes, so at zooms below 1 the segment reaches the next
    // distinct column; the step count is bounded.
    for (int k = 1; x1 == x0 && k <= 65536 * 2; ++k) x1 = TruncToInt(double(x0) + k * z);
    const double h0 = HeightOfCode(slot, raw[size_t(s)]);
    const double h1 = HeightOfCode(slot, raw[size_t(s + 1)]);
    double d = DistanceToLine(x, h, x0, h0, x1, h1);
    // The segment from the previous sample also counts, so a point just left of x0 still finds the
    // trace.
    if (s > 0) {
        const double hp = HeightOfCode(slot, raw[size_t(s - 1)]);
        d = std::min(d, DistanceToLine(x, h, TruncToInt(double(x0) - z), hp, x0, h0));
    }
    return d;
}

int CLogGraphModel::HitTestTrace(int x, int h) const {
    double best = kNoTrace;
    int slot = -1;
    for (int i = 0; i < kSlots; ++i) {
        const CChannel* ch = Channel(i);
        if (!ch || !ch->visible) continue;
        const double d = DistanceToTrace(i, x, h);
        if (d < best) {
            best = d;
            slot = i;
        }
    }
    // Nearest visible channel within 5 pixels; on a tie the lower slot wins, and -1 means none.
    return best > 5.0 ? -1 : slot;
}

} // namespace tq
