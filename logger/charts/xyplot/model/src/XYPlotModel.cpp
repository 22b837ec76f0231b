/*
 * Holds an X-Y plot's state without drawing: the analog X channel, up to 64 Y slots kept packed
 * from slot 0, the view options, and the X zoom and offset. Raw session codes are clamped into
 * each channel's table before they become values, and the selected flag decides which samples
 * count. Recompute should run after the session or the selection changes, because it sets
 * selection mode, counts plotted samples, autoscales X, derives the scale step and refreshes each
 * Y channel's extremes. Zoom, pan and scroll keep the offset within 0..(zoom-1)/zoom, and the
 * pixel, table and page helpers turn this state into positions, sorted rows, clipboard text and
 * printed bands.
 */
#include "charts/xyplot/XYPlotModel.h"

#include "document/LogDocument.h"
#include "platform/ByteCodec.h"
#include "platform/CNumber.h"
#include "settings/LayoutHelpers.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numeric>
#include <strings.h>

namespace tq {

namespace {

// Codes in the channel's table, held to 1..kTableSize so that steps - 1 is always a valid last
// code; a null channel counts as one code.
int StepsOf(const CChannel* c) {
    return c ? std::clamp(int(c->steps), 1, CChannel::kTableSize) : 1;
}

// The code is clamped into the position table before lookup; with no channel or no table the code
// is its own position, so pixels and offsets fall back to a linear scale.
int PositionOf(const CChannel* c, int code) {
    if (!c || c->positionTable.empty()) return code;
    return c->positionTable[size_t(std::clamp(code, 0, int(c->positionTable.size()) - 1))];
}

// A name into its fixed field, cut to leave room for the terminator.
template <size_t N>
void CopyName(char (&field)[N], const std::string& name) {
    // Zero-filling first leaves every byte after the name at zero; with N = 32, a 40-character
    // name keeps its first 31 characters and a terminator.
    std::memset(field, 0, N);
    std::memcpy(field, name.data(), std::min(name.size(), N - 1));
}

// Letter case is ignored, so the units "V" and "v" match.
bool SameNoCase(const std::string& a, const std::string& b) { return strcasecmp(a.c_str(), b.c_str()) == 0; }

} // namespace

CXYPlotModel::CXYPlotModel(CLogDocument* doc, SessionRecord* session, int xSlot, int ySlot)
    : m_doc(doc), m_session(session), m_xIndex(xSlot) {
    // Y slot 0 is filled only when the document has an analog channel at ySlot; otherwise no Y
    // slot is filled and SaveSettings returns null. xSlot is stored as given, and XChannel yields
    // null when it names no channel.
    if (doc && doc->Analog(ySlot)) {
        m_y[0] = std::make_unique<XYPlotChannel>();
        m_y[0]->channelIndex = ySlot;
        m_y[0]->channel = doc->Analog(ySlot);
    }
}

// ---------------------------------------------------------------- record

std::unique_ptr<XYPlotRecord> CXYPlotModel::SaveSettings() const {
    if (YCount() == 0) return nullptr;
    auto r = std::make_unique<XYPlotRecord>();
    XYPlotHead& h = r->head;
    h.headSize = XYPlotRecord::kHeadSize;
    h.scatter = scatter;
    h.table = tableView;
    h.polar = polar;
    h.viewWords[0] = tableReadoutOff;
    // The float is kept bit for bit in an integer word, and ApplyRecord copies it back the same
    // way.
    std::memcpy(&h.viewWords[1], &reservedFloat, 4);
    h.viewWords[2] = autoscaleX;
    if (const CChannel* x = XChannel()) CopyName(h.xChannelName, x->name);
    // Entries are written in slot order, skipping empty slots, so yCount equals the number of
    // plotted Y channels.
    for (const auto& y : m_y) {
        if (!y) continue;
        XYPlotChannelRecord e{};
        e.display[0] = y->showMin;
        e.display[1] = y->showMax;
        e.display[2] = y->markersPlaced;
        e.display[3] = y->firstMarker;
        e.display[4] = y->secondMarker;
        if (y->channel) CopyName(e.channelName, y->channel->name);
        r->channels.push_back(e);
    }
    h.yCount = uint32_t(r->channels.size());
    return r;
}

bool CXYPlotModel::ApplyRecord(const XYPlotRecord& record) {
    if (!m_doc) return false;
    // Channels are matched by name, not index, so a record fits any log whose analog channels
    // carry those names.
    const int x = m_doc->FindChannelIndexByName(FixedFieldText(record.head.xChannelName), kAnalogChannels);
    if (x < 0 || x >= kYSlots || !m_doc->Analog(x)) {
        m_xIndex = 0;
        return false;
    }
    m_xIndex = x;
    int next = 0;
    for (const XYPlotChannelRecord& e : record.channels) {
        if (next >= kYSlots) break;
        const int slot = m_doc->FindChannelIndexByName(FixedFieldText(e.channelName), kAnalogChannels);
        if (slot < 0 || slot >= kYSlots || !m_doc->Analog(slot)) continue;
        // The old Y set is cleared only when the first usable entry is found, so a record naming
        // no usable Y channel leaves the current Y channels as they were.
        if (next == 0) {
            for (auto& y : m_y) y.reset();
        } else if (YSlotOf(slot) >= 0) {
            continue;  // a channel named twice keeps its first entry
        }
        auto c = std::make_unique<XYPlotChannel>();
        c->channelIndex = slot;
        c->channel = m_doc->Analog(slot);
        c->showMin = e.display[0];
        c->showMax = e.display[1];
        c->markersPlaced = e.display[2];
        c->firstMarker = e.display[3];
        c->secondMarker = e.display[4];
        m_y[size_t(next++)] = std::move(c);
    }
    // With no Y channel found, the options stay unchanged and false comes back, though X was
    // already set above.
    if (next == 0) return false;
    scatter = record.head.scatter;
    tableView = record.head.table;
    polar = record.head.polar;
    tableReadoutOff = record.head.viewWords[0];
    std::memcpy(&reservedFloat, &record.head.viewWords[1], 4);
    autoscaleX = record.head.viewWords[2];
    return true;
}

// ---------------------------------------------------------------- channels

const CChannel* CXYPlotModel::XChannel() const { return m_doc ? m_doc->Analog(m_xIndex) : nullptr; }

int CXYPlotModel::YCount() const {
    return int(std::count_if(m_y.begin(), m_y.end(), [](const auto& y) { return y != nullptr; }));
}

int CXYPlotModel::YSlotOf(int channelIndex) const {
    for (int k = 0; k < kYSlots; ++k)
        if (m_y[size_t(k)] && m_y[size_t(k)]->channelIndex == channelIndex) return k;
    return -1;
}

bool CXYPlotModel::AddY(int channelIndex) {
    if (!m_doc || !m_doc->Analog(channelIndex) || YSlotOf(channelIndex) >= 0) return false;
    // Removals keep the slots packed, so the first empty slot follows the last Y channel; its
    // statistics are computed at once, so the channel is ready before the next Recompute.
    for (auto& y : m_y)
        if (!y) {
            y = std::make_unique<XYPlotChannel>();
            y->channelIndex = channelIndex;
            y->channel = m_doc->Analog(channelIndex);
            ComputeStats(*y);
            return true;
        }
    return false;
}

bool CXYPlotModel::ToggleY(int channelIndex) {
    const int slot = YSlotOf(channelIndex);
    if (slot < 0) return AddY(channelIndex);
    // Removing the only Y channel is refused.
    if (YCount() <= 1) return false;
    // The filled slots stay packed from slot 0.
    for (int k = slot; k + 1 < kYSlots; ++k) m_y[size_t(k)] = std::move(m_y[size_t(k + 1)]);
    m_y[kYSlots - 1].reset();
    return true;
}

void CXYPlotModel::SetX(int channelIndex) {
    if (!m_doc || !m_doc->Analog(channelIndex)) return;
    // Markers are reset only on a real change, so choosing the same X channel again keeps them.
    if (channelIndex != m_xIndex) xMarkersPlaced = 0;
    m_xIndex = channelIndex;
}

// Ends are compared by magnitude, so a Y from -10 to 10 matches an X from 10 to -10; slots without
// a channel are skipped.
bool CXYPlotModel::CanShowPolar() const {
    const CChannel* x = XChannel();
    if (tableView || !x) return false;
    for (const auto& y : m_y) {
        if (!y || !y->channel) continue;
        const CChannel* c = y->channel;
        if (std::fabs(c->rangeMin) != std::fabs(x->rangeMin) || std::fabs(c->rangeMax) != std::fabs(x->rangeMax) ||
            !SameNoCase(c->unit, x->unit))
            return false;
    }
    return true;
}

// ---------------------------------------------------------------- samples

int CXYPlotModel::SampleCount() const {
    // The session's published displayed count, floored at 0; no session means no samples.
    return m_session ? std::max(0, int32_t(m_session->displayed.Published())) : 0;
}

bool CXYPlotModel::Plotted(int i) const {
    // Outside selection mode every sample is plotted; inside it, only samples whose flag carries
    // kSampleSelected are plotted.
    if (!m_selectionMode) return true;
    if (!m_session || m_session->flags.empty()) return false;
    // An index past the flags reads the nearest one: with 100 flags, sample 150 reads flag 99.
    const int k = std::clamp(i, 0, int(m_session->flags.size()) - 1);
    return (uint16_t(m_session->flags[size_t(k)]) & kSampleSelected) != 0;
}

int CXYPlotModel::Code(const SessionRecord* s, int channelIndex, int sample) const {
    const CChannel* c = m_doc ? m_doc->Analog(channelIndex) : nullptr;
    // 0 comes back for a missing session, channel or slot, or a sample out of range, so callers
    // need no checks of their own.
    if (!s || !c || !s->HasSlot(channelIndex)) return 0;
    const RawArray& raw = *s->raw[size_t(channelIndex)];
    if (sample < 0 || size_t(sample) >= raw.size()) return 0;
    // Recorded codes are trusted no further than the channel's table.
    return std::clamp(int(raw[size_t(sample)]), 0, StepsOf(c) - 1);
}

int CXYPlotModel::Code(int channelIndex, int sample) const { return Code(m_session, channelIndex, sample); }

float CXYPlotModel::Value(int channelIndex, int sample) const {
    const CChannel* c = m_doc ? m_doc->Analog(channelIndex) : nullptr;
    return c ? c->CodeToValue(Code(channelIndex, sample)) : 0.0f;
}

void CXYPlotModel::Recompute() {
    const int n = SampleCount();
    // Selection mode is rederived here: it is on when any of the first n samples carries the
    // selected flag, so a session with nothing selected plots every sample.
    m_selectionMode = false;
    if (m_session)
        for (int i = 0; i < n && i < int(m_session->flags.size()); ++i)
            if (uint16_t(m_session->flags[size_t(i)]) & kSampleSelected) {
                m_selectionMode = true;
                break;
            }
    m_plottedCount = 0;
    for (int i = 0; i < n; ++i) m_plottedCount += Plotted(i) ? 1 : 0;
    // AutoscaleX relies on Plotted, which needs the selection mode just set; ComputeStats then
    // sees the final mode and zoom.
    AutoscaleX();
    ComputeXScaleStep();
    for (auto& y : m_y)
        if (y) ComputeStats(*y);
}

void CXYPlotModel::ComputeStats(XYPlotChannel& y) const {
    const CChannel* c = y.channel;
    if (!c) return;
    const float hi = std::max(c->rangeMin, c->rangeMax), lo = std::min(c->rangeMin, c->rangeMax);
    // Min starts at the high range end and max at the low end, so in-range samples replace both;
    // when no sample counts, min stays above max.
    y.sessionMin = y.overlayMin = hi;
    y.sessionMax = y.overlayMax = lo;
    y.xAtSessionMin = y.xAtSessionMax = y.xAtOverlayMin = y.xAtOverlayMax = 0.0f;
    const CChannel* x = XChannel();
    const int count = SampleCount();
    const SessionRecord* overlay = m_session ? m_session->overlay.get() : nullptr;
    const int overlayCount = overlay ? std::max(0, int32_t(overlay->count)) : 0;
    // One pass walks the longer of the session and the overlay, updating each set of extremes
    // while its index is in range.
    const int n = std::max(count, overlayCount);
    for (int i = 0; i < n; ++i) {
        // An index past the session's samples is judged by the last session sample's flag.
        if (m_selectionMode && !Plotted(std::min(i, count - 1))) continue;
        if (i < count) {
            const float v = c->CodeToValue(Code(y.channelIndex, i));
            if (v < y.sessionMin) {
                y.sessionMin = v;
                y.xAtSessionMin = x ? x->CodeToValue(Code(m_xIndex, i)) : 0.0f;
            }
            if (v > y.sessionMax) {
                y.sessionMax = v;
                y.xAtSessionMax = x ? x->CodeToValue(Code(m_xIndex, i)) : 0.0f;
            }
        }
        if (!overlay) continue;
        // In selection mode the overlay sample is found by subtracting overlayShift: a shift of 5
        // pairs session index 12 with overlay sample 7.
        const int o = m_selectionMode ? i - m_session->overlayShift : i;
        if (o < 0 || o >= overlayCount) continue;
        const float v = c->CodeToValue(Code(overlay, y.channelIndex, o));
        if (v < y.overlayMin) {
            y.overlayMin = v;
            y.xAtOverlayMin = x ? x->CodeToValue(Code(overlay, m_xIndex, o)) : 0.0f;
        }
        if (v > y.overlayMax) {
            y.overlayMax = v;
            y.xAtOverlayMax = x ? x->CodeToValue(Code(overlay, m_xIndex, o)) : 0.0f;
        }
    }
}

// ---------------------------------------------------------------- X view

void CXYPlotModel::SetXView(float zoom, float offset) {
    // Zoom is clamped first because MaxOffset depends on it: at zoom 4 the offset may reach 0.75.
    m_zoom = std::clamp(zoom, 1.0f, kMaxXZoom);
    m_offset = std::clamp(offset, 0.0f, MaxOffset());
    ComputeXScaleStep();
}

void CXYPlotModel::XValueRange(float* a, float* b) const {
    const CChannel* x = XChannel();
    // Without an X channel the range is 0..1; a channel whose value falls as code rises still
    // gives a <= b.
    const float v0 = x ? x->CodeToValue(0) : 0.0f, v1 = x ? x->CodeToValue(StepsOf(x) - 1) : 1.0f;
    *a = std::min(v0, v1);
    *b = std::max(v0, v1);
}

void CXYPlotModel::ComputeXScaleStep() {
    const CChannel* x = XChannel();
    if (!x) return;
    // The visible span is the full value span over the zoom; its magnitude is used below, so a
    // falling channel still gives a rising range from a.
    const float span = (x->CodeToValue(StepsOf(x) - 1) - x->CodeToValue(0)) / m_zoom;
    float a = 0.0f, b = 0.0f;
    XValueRange(&a, &b);
    float step = 1.0f;
    m_xDecimals = ComputeTickStep(a, a + std::fabs(span), 0, &step);
    m_xStep = step;
    m_xMultiplier = 1.0f;
    // The multiplier is the largest power of ten not above the step's magnitude, counted from 10
    // up: a step of 250 gives 100, a step of 5 gives 1.
    for (float mag = std::fabs(step); mag >= 10.0f; mag /= 10.0f) m_xMultiplier *= 10.0f;
}

bool CXYPlotModel::ZoomX(bool in, int x, int left, int width) {
    // A zoom between powers of two is rounded up going in and down going out.
    const double e = std::log(double(m_zoom)) / std::log(2.0) + (in ? 0.9999999 : 0.0);
    m_zoom = float(std::pow(2.0, std::trunc(e)));
    autoscaleX = 0;
    // At zoom 32 going in, or zoom 1 going out, the zoom stays and false comes back.
    if ((in && m_zoom >= kMaxXZoom) || (!in && m_zoom <= 1.0f)) {
        m_zoom = std::clamp(m_zoom, 1.0f, kMaxXZoom);
        return false;
    }
    m_zoom = in ? m_zoom * 2.0f : m_zoom / 2.0f;
    ComputeXScaleStep();
    const float w = float(std::max(1, width));
    // Both branches keep the value under pixel x at the same pixel: going in adds half the
    // cursor's old distance from the left edge, and going out subtracts that distance, before
    // clamping.
    if (in) m_offset += float(x - left) / (w * m_zoom);
    else m_offset -= float(x - left) / (2.0f * w * m_zoom);
    // At zoom 1 the whole range fits, so the offset returns to 0.
    if (m_zoom <= 1.0f || m_offset < 0.0f) m_offset = 0.0f;
    m_offset = std::min(m_offset, MaxOffset());
    return true;
}

void CXYPlotModel::AutoscaleX() {
    const CChannel* x = XChannel();
    if (!autoscaleX || polar || !x) return;
    const int steps = StepsOf(x);
    // The first plotted code replaces both ends; with no samples at all, lowest stays above
    // highest.
    int lowest = steps - 1, highest = 0;
    const int n = SampleCount();
    for (int i = 0; i < n; ++i) {
        if (!Plotted(i)) continue;
        const int c = Code(m_xIndex, i);
        lowest = std::min(lowest, c);
        highest = std::max(highest, c);
    }
    if (const SessionRecord* o = m_session ? m_session->overlay.get() : nullptr) {
        for (int i = 0; i < int32_t(o->count); ++i) {
            // In selection mode an overlay sample counts only when the session sample with the
            // same index is plotted.
            if (m_selectionMode && (i >= n || !Plotted(i))) continue;
            const int c = Code(o, m_xIndex, i);
            lowest = std::min(lowest, c);
            highest = std::max(highest, c);
        }
    }
    // One code everywhere would divide by nothing: the deepest zoom. Spans
    // narrower than 5 V and logs without samples stay at zoom 1 or more.
    if (highest == lowest) m_zoom = kMaxXZoom;
    else
        m_zoom = std::clamp(float(steps - 1) / float(std::abs(highest - lowest)) * (x->voltsHigh - x->voltsLow) * 0.2f,
                            1.0f, kMaxXZoom);
    // With 1024 codes, plotted codes 0..511 and a 0..5 V channel, the zoom above is 1023 / 511 × 5
    // × 0.2 ≈ 2.0; the step then follows that zoom.
    ComputeXScaleStep();
    // The offset is the lowest code's place along the position span, in either direction:
    // positions 0..1000 with the lowest code at 250 give 0.25. Equal end positions leave it at 0.
    const double p0 = PositionOf(x, 0), pn = PositionOf(x, steps - 1), pl = PositionOf(x, lowest);
    double offset = 0.0;
    if (pn > p0) offset = (pl - p0) / (pn - p0);
    else if (p0 > pn) offset = (pl - pn) / (p0 - pn);
    m_offset = std::clamp(float(offset), 0.0f, MaxOffset());
}

bool CXYPlotModel::Pan(float startOffset, int startX, int x, int width) {
    // At zoom 2 and width 500, a drag 100 pixels to the left adds 100 / 2 / 500 = 0.1 to the start
    // offset.
    const float o = std::clamp(startOffset + float(startX - x) / m_zoom / float(std::max(1, width)), 0.0f, MaxOffset());
    if (o == m_offset) return false;
    m_offset = o;
    return true;
}

XScrollBarState CXYPlotModel::ScrollBar(int clientWidth) const {
    XScrollBarState s;
    // At zoom 1 the bar stays disabled and all zero.
    if (m_zoom <= 1.0f) return s;
    s.enabled = true;
    // The bar spans the client width times the zoom, with one client width as its page: width 400
    // at zoom 4 with offset 0.5 gives maximum 1600 and position 800.
    s.maximum = int(float(clientWidth) * m_zoom);
    s.page = clientWidth;
    s.position = std::min(int(float(clientWidth) * m_zoom * m_offset), s.maximum);
    return s;
}

bool CXYPlotModel::Scroll(XScroll code, int track, int clientWidth) {
    if (m_zoom <= 1.0f || clientWidth <= 0) return false;
    const float wc = float(clientWidth);
    // pos is in bar pixels and end is the last position; a line step moves by zoom pixels, a page
    // by the client width, and Left always reports a move.
    float pos = wc * m_zoom * m_offset;
    const float end = wc * (m_zoom - 1.0f);
    switch (code) {
    case XScroll::LineLeft: if (pos < 1.0f) return false; pos -= m_zoom; break;
    case XScroll::PageLeft: if (pos < 1.0f) return false; pos -= wc; break;
    case XScroll::LineRight: if (pos >= end) return false; pos += m_zoom; break;
    case XScroll::PageRight: if (pos >= end) return false; pos += wc; break;
    case XScroll::Track: pos = float(track); break;
    case XScroll::Left: pos = 0.0f; break;
    case XScroll::Right: if (pos >= end) return false; pos = end; break;
    }
    pos = std::clamp(pos, 0.0f, end);
    // The bar position goes back to an offset: at width 400 and zoom 4, pos 800 gives 0.5.
    m_offset = std::clamp(pos / wc / m_zoom, 0.0f, MaxOffset());
    return true;
}

std::vector<int> CXYPlotModel::XPixels(int left, int width) const {
    const CChannel* x = XChannel();
    const int steps = StepsOf(x);
    // Every pixel sits at left when there is no X channel or the positions span nothing.
    std::vector<int> px(size_t(steps), left);
    if (!x) return px;
    const double plo = PositionOf(x, 0), phi = PositionOf(x, steps - 1);
    const double span = std::fabs(phi - plo);
    if (span == 0.0) return px;
    // The smaller value is always on the left, whichever way the channel runs.
    const double ref = phi >= plo ? plo : phi;
    for (int c = 0; c < steps; ++c)
        px[size_t(c)] = int(double(left) + double(width - 1) * (PositionOf(x, c) - ref) / span * double(m_zoom));
    return px;
}

// Width 500 at zoom 2 with offset 0.5 shifts the plot by 500 pixels.
int CXYPlotModel::ScrollShift(int width) const { return int(float(width) * m_zoom * m_offset); }

double CXYPlotModel::ValueToX(double v, int left, int widthUsed) const {
    float a = 0.0f, b = 0.0f;
    XValueRange(&a, &b);
    if (b == a) return left;
    // The value's fraction of the X range, less the offset, is scaled by zoom and width, so a
    // value at the offset lands at left.
    return ((v - a) / (double(b) - a) - m_offset) * m_zoom * widthUsed + left;
}

int XCodeAtX(const std::vector<int>& p, int x) {
    const int steps = int(p.size());
    if (steps == 0) return 0;
    int c = steps / 2;
    // The search starts mid-table; the step's sign follows the table's direction, so a falling
    // pixel table reverses each move.
    int d = steps / 2 * (p[size_t(steps - 1)] >= p[0] ? 1 : -1);
    // Each round halves the step and moves toward x; the search stops on an exact pixel match or
    // when the step reaches zero, and the code reached is clamped into the table.
    while (d != 0) {
        const int at = p[size_t(std::clamp(c, 0, steps - 1))];
        if (at == x) break;
        d /= 2;
        c = x < at ? c - d : c + d;
    }
    return std::clamp(c, 0, steps - 1);
}

int PlaceTickLabel(int x, int textWidth, int leftLimit, int rightLimit, int previousEnd, int* end) {
    int left = x - textWidth / 2;
    left = std::max(left, leftLimit);
    if (left + textWidth >= rightLimit - 1) left = rightLimit - 1 - textWidth;
    // x 100 and width 30 place the label at 85; if the last label ended at 90, 85 < 92 and none is
    // drawn.
    if (left < previousEnd + 2) return -1;
    if (end) *end = left + textWidth;
    return left;
}

// ---------------------------------------------------------------- table

std::vector<int> CXYPlotModel::TableRows() const {
    std::vector<int> rows;
    const int n = SampleCount();
    for (int i = 0; i < n; ++i)
        if (Plotted(i)) rows.push_back(i);
    // X values are cached by sample index, so each comparison reads them without converting codes;
    // only plotted samples are filled.
    std::vector<float> xs(static_cast<size_t>(n));
    for (int i : rows) xs[size_t(i)] = XValue(i);
    // The stable sort keeps rows equal in every value in sample order.
    std::stable_sort(rows.begin(), rows.end(), [&](int a, int b) {
        if (xs[size_t(a)] != xs[size_t(b)]) return xs[size_t(a)] < xs[size_t(b)];
        for (const auto& y : m_y) {
            if (!y) continue;
            const float va = Value(y->channelIndex, a), vb = Value(y->channelIndex, b);
            if (va != vb) return va < vb;
        }
        return false;
    });
    return rows;
}

std::string CXYPlotModel::ClipboardText(const std::vector<int>& rows) const {
    const CChannel* x = XChannel();
    if (!x) return {};
    // The header names each column as name (unit), X first and then each Y channel in slot order.
    std::string out = FormatC("%s (%s)", x->name.c_str(), x->unit.c_str());
    for (const auto& y : m_y)
        if (y && y->channel) out += FormatC("\t%s (%s)", y->channel->name.c_str(), y->channel->unit.c_str());
    out += "\r\n";
    // Each channel is printed with its own display decimals.
    const int xd = x->GetDisplayDecimals();
    for (int i : rows) {
        out += FormatC("%.*f", xd, double(XValue(i)));
        for (const auto& y : m_y)
            if (y && y->channel)
                out += FormatC("\t%.*f", y->channel->GetDisplayDecimals(), double(Value(y->channelIndex, i)));
        out += "\r\n";
    }
    return out;
}

std::vector<TableBand> PaginateTable(int xWidth, const std::vector<int>& yWidths, int rowHeight, int rowCount,
                                     const TablePrintArea& area, int gap) {
    std::vector<TableBand> bands;
    const int columns = int(yWidths.size());
    // Floored at 1 so the rows-per-band division cannot divide by zero.
    rowHeight = std::max(1, rowHeight);
    // Every band shows at least one row, so the print always comes to an end.
    const int rowsPerBand = std::max(1, (area.bottom - area.top) / rowHeight - 2);
    // A page 1000 high with rows 20 high gives 50 - 2 = 48 rows per band, the header taking two.
    // bandWidth stays -1 until the first band fixes it.
    int page = 1, row = 0, column = 0, left = area.left, bandWidth = -1;
    bool split = false;
    for (;;) {
        TableBand b;
        b.page = page;
        b.left = left;
        b.top = area.top;
        b.firstRow = row;
        // Row 96 of 100, at 48 rows per band, ends the band at row 99.
        b.lastRow = rowCount > 0 ? std::min(rowCount, row + rowsPerBand) - 1 : -1;
        b.firstColumn = column;
        int right = left + xWidth;
        // At a page's left edge a band may use the whole area width; beside another band it gets
        // only the first band's width.
        const int limit = left == area.left ? area.right : left + std::max(bandWidth, 0);
        int c = column;
        while (c < columns && right + yWidths[size_t(c)] <= std::max(limit, area.left)) right += yWidths[size_t(c++)];
        // A column wider than the room beside the X column: a page of its own, cut at the edge.
        if (c == column && c < columns && left == area.left) right = std::min(right + yWidths[size_t(c++)], area.right);
        b.endColumn = c;
        b.right = right;
        if (bandWidth < 0) bandWidth = right - left;
        bands.push_back(b);
        // With no rows the print is a single header band.
        if (rowCount <= 0) break;
        if (c < columns) {  // the same rows go on with the columns that did not fit
            ++page;
            left = area.left;
            column = c;
            split = true;
            continue;
        }
        row = b.lastRow + 1;
        if (row >= rowCount) break;
        column = 0;
        // Once columns have been split across pages, each new group of rows starts a new page.
        if (split) {
            ++page;
            left = area.left;
            continue;
        }
        // Area 0..1000, band width 300 and gap 20 place bands at 0, 320 and 640; the next would
        // start at 960 with 40 left, so it moves to a new page.
        left += bandWidth + gap;
        if (area.right - left < bandWidth) {
            ++page;
            left = area.left;
        }
    }
    return bands;
}

} // namespace tq
