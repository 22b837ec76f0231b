#pragma once
// One-pixel traces written straight into the back buffer. A full session
// fitted into the plot puts millions of line pixels on screen; going through
// the painter's general line rasteriser for each costs most of a frame, while
// a trace of one solid pixel over an opaque image is only a run of stores per
// segment. The pixels chosen are those of the painter's aliased cosmetic pen
// (same stepping, same joints and end caps), so both paths show the same line.

#include <QImage>
#include <QPoint>
#include <QRect>

#include <cstdint>
#include <vector>

namespace tq {

class TraceSpanWriter {
public:
    // `image` must be Format_RGB32 or Format_ARGB32(_Premultiplied); pixels
    // outside `clip` (taken within the image) are left alone.
    TraceSpanWriter(QImage& image, const QRect& clip);

    static bool Accepts(const QImage& image);

    // Draws the polyline through `n` points in an opaque colour.
    void DrawPolyline(const QPoint* points, int n, QRgb colour);
    // Keeps the polyline's pixel runs for Flush(), which draws everything
    // kept so far, in order, one band of columns at a time: a band of the
    // image stays in the cache while all traces cross it, where drawing
    // trace after trace walks the whole image once per trace.
    void AddPolyline(const QPoint* points, int n, QRgb colour);
    void Flush();

private:
    // Pixels along the major axis from `along` to `alongEnd` (exclusive);
    // the other coordinate starts at `across` (16.16) and moves by `inc`.
    struct Run {
        int32_t along;
        int32_t alongEnd;
        int32_t across;
        int32_t inc;
        int32_t xLow;   // columns the run touches
        int32_t xHigh;
        int32_t vertical;
    };
    static_assert(sizeof(Run) == 28, "runs are kept by the hundred thousand");
    struct Trace {
        size_t firstRun;
        size_t runs;
        uint32_t colour;
        bool ordered;  // runs move left to right, as a trace's do
    };

    enum Direction : uint8_t { kNone = 0, kDown = 1, kUp = 2, kRight = 4, kLeft = 8 };
    enum Caps : uint8_t { kCapBegin = 1, kCapEnd = 2 };

    void Walk(const QPoint* points, int n);
    void Segment(QPoint a, QPoint b, int caps, bool plot);
    void Emit(const Run& run);
    void DrawRun(const Run& run, int left, int right) const;
    // The same into m_band, which holds columns left..right-1 of the clip
    // column by column: a steep run is then one contiguous fill.
    void DrawRunInBand(const Run& run, int left, int right);
    void LoadBand(int left, int right);
    void StoreBand(int left, int right) const;

    uint32_t* m_bits = nullptr;
    qsizetype m_stride = 0;  // pixels per scanline
    QRect m_clip;
    uint32_t m_colour = 0;
    // Joint state carried from one segment to the next.
    QPoint m_lastPixel;
    bool m_haveLast = false;
    Direction m_lastDir = kNone;
    bool m_lastAxisAligned = false;
    // Runs go to m_runs (kept) or straight to the image.
    bool m_keep = false;
    std::vector<Run> m_runs;
    std::vector<Trace> m_traces;
    std::vector<uint32_t> m_band;
};

} // namespace tq
