#include "logwindow/TraceSpans.h"

#include <algorithm>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#include <cstdint>
#include <cstdlib>
#include <utility>

namespace tq {

namespace {

// 16.16 slope of `num` over `den` (den != 0), truncated toward zero.
int Slope16(int num, int den) { return int((int64_t(num) * 65536) / den); }

int SwapCaps(int caps) { return ((caps & 1) << 1) | ((caps & 2) >> 1); }

// Rows from `a` (before `end`) a steep run stays on the column it is on:
// `across` is the 16.16 column at row `a`, moving by `inc` a row.
int RowsOnColumn(int64_t across, int64_t inc, int a, int end) {
    const int col = int(across >> 16);
    if (inc > 0) return int(std::min<int64_t>(end - a, ((int64_t(col + 1) << 16) - across + inc - 1) / inc));
    if (inc < 0) return int(std::min<int64_t>(end - a, (across - (int64_t(col) << 16) - inc) / -inc));
    return end - a;
}

// A run of one colour, four pixels a store where the machine has them.
void FillPixels(uint32_t* p, size_t n, uint32_t colour) {
#if defined(__SSE2__)
    const __m128i v = _mm_set1_epi32(int(colour));
    for (; n >= 4; n -= 4, p += 4) _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v);
#endif
    for (; n > 0; --n) *p++ = colour;
}

} // namespace

TraceSpanWriter::TraceSpanWriter(QImage& image, const QRect& clip) {
    if (!Accepts(image)) return;
    m_clip = clip & image.rect();
    m_bits = reinterpret_cast<uint32_t*>(image.bits());
    m_stride = image.bytesPerLine() / 4;
}

bool TraceSpanWriter::Accepts(const QImage& image) {
    const QImage::Format f = image.format();
    return !image.isNull() &&
           (f == QImage::Format_RGB32 || f == QImage::Format_ARGB32 || f == QImage::Format_ARGB32_Premultiplied);
}

void TraceSpanWriter::DrawPolyline(const QPoint* pts, int n, QRgb colour) {
    if (!m_bits || n < 2 || m_clip.isEmpty()) return;
    m_colour = colour | 0xFF000000u;
    m_keep = false;
    Walk(pts, n);
}

void TraceSpanWriter::AddPolyline(const QPoint* pts, int n, QRgb colour) {
    if (!m_bits || n < 2 || m_clip.isEmpty()) return;
    Trace t{m_runs.size(), 0, colour | 0xFF000000u, true};
    m_keep = true;
    Walk(pts, n);
    m_keep = false;
    t.runs = m_runs.size() - t.firstRun;
    int highestLow = t.runs ? m_runs[t.firstRun].xLow : 0;
    for (size_t k = t.firstRun; k < m_runs.size() && t.ordered; ++k) {
        t.ordered = m_runs[k].xLow >= highestLow - 1;
        highestLow = std::max(highestLow, m_runs[k].xLow);
    }
    m_traces.push_back(t);
}

void TraceSpanWriter::Flush() {
    // 64 columns: a band of a full-height plot is a few hundred kilobytes.
    constexpr int kBand = 64;
    std::vector<size_t> next(m_traces.size());
    for (size_t t = 0; t < m_traces.size(); ++t) next[t] = m_traces[t].firstRun;
    const int clipRight = m_clip.right() + 1;
    // The runs of trace t that may reach columns left..right-1, in order.
    auto forRuns = [&](size_t t, int left, int right, auto&& f) {
        const Trace& tr = m_traces[t];
        const size_t end = tr.firstRun + tr.runs;
        // A trace's runs move right with its points; a joint can reach one
        // column back, hence the slack before stopping. Any other polyline
        // is searched whole.
        const int stopAt = tr.ordered ? right + 2 : INT32_MAX;
        for (size_t k = next[t]; k < end && m_runs[k].xLow < stopAt; ++k)
            if (m_runs[k].xHigh >= left && m_runs[k].xLow < right) f(m_runs[k]);
    };
    for (int left = m_clip.left(); left < clipRight; left += kBand) {
        const int right = std::min(left + kBand, clipRight);
        // Where the steep runs cover the band several times over, turning it
        // on its side first pays: stores then run along memory.
        int64_t steep = 0;
        for (size_t t = 0; t < m_traces.size(); ++t)
            forRuns(t, left, right, [&](const Run& r) {
                if (r.vertical) steep += r.alongEnd - r.along;
            });
        const bool sideways = steep > 2 * int64_t(right - left) * m_clip.height();
        if (sideways) LoadBand(left, right);
        for (size_t t = 0; t < m_traces.size(); ++t) {
            m_colour = m_traces[t].colour;
            if (sideways)
                forRuns(t, left, right, [&](const Run& r) { DrawRunInBand(r, left, right); });
            else
                forRuns(t, left, right, [&](const Run& r) { DrawRun(r, left, right); });
            const size_t end = m_traces[t].firstRun + m_traces[t].runs;
            while (m_traces[t].ordered && next[t] < end && m_runs[next[t]].xHigh < right - 2) ++next[t];
        }
        if (sideways) StoreBand(left, right);
    }
    m_runs.clear();
    m_traces.clear();
}

void TraceSpanWriter::LoadBand(int left, int right) {
    const int h = m_clip.height(), w = right - left;
    m_band.resize(size_t(w) * size_t(h));
    uint32_t* band = m_band.data();
    const uint32_t* src = m_bits + qsizetype(m_clip.top()) * m_stride + left;
    for (int y = 0; y < h; ++y, src += m_stride)
        for (int x = 0; x < w; ++x) band[size_t(x) * size_t(h) + size_t(y)] = src[x];
}

void TraceSpanWriter::StoreBand(int left, int right) const {
    const int h = m_clip.height(), w = right - left;
    const uint32_t* band = m_band.data();
    uint32_t* dst = m_bits + qsizetype(m_clip.top()) * m_stride + left;
    for (int y = 0; y < h; ++y, dst += m_stride)
        for (int x = 0; x < w; ++x) dst[x] = band[size_t(x) * size_t(h) + size_t(y)];
}

void TraceSpanWriter::Walk(const QPoint* pts, int n) {
    m_haveLast = false;
    m_lastDir = kNone;
    m_lastAxisAligned = false;
    // A polyline ending where it began is a closed outline: no end caps, and
    // the first joint knows the last segment.
    const bool closed = pts[0] == pts[n - 1];
    if (closed) Segment(pts[n - 2], pts[n - 1], 0, false);
    for (int k = 1; k < n; ++k) {
        int caps = 0;
        if (!closed && k == 1) caps |= kCapBegin;
        if (!closed && k == n - 1) caps |= kCapEnd;
        Segment(pts[k - 1], pts[k], caps, true);
    }
}

// Steps along the longer axis one pixel at a time; the other coordinate is a
// 16.16 running value sampled at pixel centres. A segment covers its start
// pixel but not its end pixel, which the next segment starts on; the joints
// then drop a doubled pixel or fill a missing corner, and the polyline's two
// ends (and a turn back on itself) get half a pixel more.
void TraceSpanWriter::Segment(QPoint a, QPoint b, int caps, bool plot) {
    const int dx = std::abs(b.x() - a.x()), dy = std::abs(b.y() - a.y());
    const bool vertical = dx < dy;
    if (!vertical && dx == 0) return;
    // Work in "major/minor" coordinates: major = y for vertical segments.
    auto major = [&](QPoint p) { return vertical ? p.y() : p.x(); };
    auto minor = [&](QPoint p) { return vertical ? p.x() : p.y(); };
    Direction dir = vertical ? kDown : kRight;
    bool swapped = false;
    if (major(a) > major(b)) {
        std::swap(a, b);
        caps = SwapCaps(caps);
        dir = vertical ? kUp : kLeft;
        swapped = true;
    }
    const Direction opposite = Direction(vertical ? (kDown | kUp) ^ dir : (kRight | kLeft) ^ dir);
    const int inc = Slope16(minor(b) - minor(a), major(b) - major(a));
    if (plot && m_lastDir == opposite) caps |= swapped ? kCapEnd : kCapBegin;
    // 26.6 major ends, half a pixel longer at a cap.
    int m0 = major(a) * 64, m1 = major(b) * 64;
    int64_t v = int64_t(minor(a)) * 65536;
    if (caps & kCapBegin) {
        m0 -= 32;
        v -= inc >> 1;
    }
    if (caps & kCapEnd) m1 += 32;
    int m = (m0 + 32) >> 6;
    int ms = (m1 + 32) >> 6;
    if (m == ms) return;
    v += ((int64_t(m) * 64 + (inc > 0 ? 32 : 0) - m0) * inc) >> 6;

    auto pixel = [&](int64_t value, int along) {
        const int across = int(value >> 16);
        return vertical ? QPoint(across, along) : QPoint(along, across);
    };
    QPoint first = pixel(v, m);
    QPoint last = pixel(v + int64_t(ms - m - 1) * inc, ms - 1);
    if (swapped) std::swap(first, last);
    const bool aligned = std::abs(inc) < (1 << 14);
    if (!plot) {
        m_lastPixel = last;
        m_haveLast = last.x() >= 0;
        m_lastDir = dir;
        m_lastAxisAligned = aligned;
        return;
    }
    if (m_haveLast) {
        const QPoint lp = m_lastPixel;
        if (first == lp) {
            if (swapped) {
                --ms;
            } else {
                ++m;
                v += inc;
            }
        } else if (m_lastDir != dir &&
                   ((aligned && m_lastAxisAligned && lp.x() != first.x() && lp.y() != first.y()) ||
                    std::abs(lp.x() - first.x()) > 1 || std::abs(lp.y() - first.y()) > 1)) {
            if (swapped) {
                ++ms;
            } else {
                --m;
                v -= inc;
            }
        }
    }
    m_lastDir = dir;
    m_lastAxisAligned = aligned;
    // At least the one pixel the joint left.
    ms = std::max(ms, m + 1);
    Run run{m, ms, int32_t(v), inc, 0, 0, vertical};
    if (vertical) {
        const int x0 = int(v >> 16), x1 = int((v + int64_t(ms - m - 1) * inc) >> 16);
        run.xLow = std::min(x0, x1);
        run.xHigh = std::max(x0, x1);
    } else {
        run.xLow = m;
        run.xHigh = ms - 1;
    }
    Emit(run);
    m_lastPixel = last;
    m_haveLast = last.x() >= 0;
}

void TraceSpanWriter::Emit(const Run& run) {
    if (m_keep)
        m_runs.push_back(run);
    else
        DrawRun(run, m_clip.left(), m_clip.right() + 1);
}

void TraceSpanWriter::DrawRun(const Run& r, int left, int right) const {
    const int top = m_clip.top(), bottom = m_clip.bottom() + 1;
    int64_t across = r.across;
    int a = r.along, end = r.alongEnd;
    if (r.vertical) {
        if (a < top) {
            across += int64_t(top - a) * r.inc;
            a = top;
        }
        end = std::min(end, bottom);
        if (a >= end) return;
        const unsigned lo = unsigned(left), width = unsigned(right - left);
        const qsizetype stride = m_stride;
        const uint32_t colour = m_colour;
        const int64_t inc = r.inc;
        uint32_t* row = m_bits + qsizetype(a) * stride;
        // Column by column: the rows on one column are a plain strided fill.
        while (a < end) {
            const int col = int(across >> 16);
            const int rows = RowsOnColumn(across, inc, a, end);
            const int stop = a + rows;
            if (unsigned(col) - lo < width) {
                uint32_t* px = row + col;
                for (int k = 0; k < rows; ++k, px += stride) *px = colour;
            }
            row += qsizetype(rows) * stride;
            across += rows * inc;
            a = stop;
        }
        return;
    }
    if (a < left) {
        across += int64_t(left - a) * r.inc;
        a = left;
    }
    end = std::min(end, right);
    const unsigned lo = unsigned(top), height = unsigned(bottom - top);
    for (; a < end; ++a, across += r.inc) {
        const int y = int(across >> 16);
        if (unsigned(y) - lo < height) m_bits[qsizetype(y) * m_stride + a] = m_colour;
    }
}

void TraceSpanWriter::DrawRunInBand(const Run& r, int left, int right) {
    const int top = m_clip.top(), bottom = m_clip.bottom() + 1, h = bottom - top;
    uint32_t* band = m_band.data();
    const uint32_t colour = m_colour;
    const int64_t inc = r.inc;
    int64_t across = r.across;
    int a = r.along, end = r.alongEnd;
    if (r.vertical) {
        if (a < top) {
            across += int64_t(top - a) * inc;
            a = top;
        }
        end = std::min(end, bottom);
        while (a < end) {
            const int col = int(across >> 16);
            const int stop = a + RowsOnColumn(across, inc, a, end);
            if (col >= left && col < right)
                FillPixels(band + size_t(col - left) * size_t(h) + size_t(a - top), size_t(stop - a), colour);
            across += (stop - a) * inc;
            a = stop;
        }
        return;
    }
    if (a < left) {
        across += int64_t(left - a) * inc;
        a = left;
    }
    end = std::min(end, right);
    for (; a < end; ++a, across += inc) {
        const int y = int(across >> 16);
        if (y >= top && y < bottom) band[size_t(a - left) * size_t(h) + size_t(y - top)] = colour;
    }
}

} // namespace tq
