#pragma once
// Everything that turns one session of a log into pixels and back: the
// vertical view of each of the 64 analog slots (zoom, offset, visible values,
// a cache of pixel heights per position code, the scale step) and the time
// view (pixels per sample, first visible sample). Heights are pixels above the
// plot's bottom edge, so a trace point lies at y = plot bottom - height.
//
// The drawing routines take a QPainter so one routine draws on screen, into
// an image and on a printer. Nothing here knows widgets.

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class QImage;
class QPainter;
class QPoint;
class QRect;

namespace tq {

class CChannel;
class CLogDocument;
struct SessionRecord;
class TraceSpanWriter;
struct LiveGraphBuffer;
class GraphTextCache;

// How one-pixel traces reach an image: written as spans straight into its
// scanlines, or drawn by the painter (kept as the reference the drawing is
// checked against).
enum class TraceRaster : uint8_t { Spans, Painter };

// A rectangle with exclusive right and bottom edges.
struct GraphRect {
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;
    int Width() const { return right - left; }
    int Height() const { return bottom - top; }
};

// 1 when left < x < right and top < y < bottom (every comparison strict).
int PointStrictlyInRect(const GraphRect& r, int x, int y);

struct BoxSize {
    int cx = 0;
    int cy = 0;
};

struct ChannelView {
    static constexpr int kHeights = 8192;
    float zoom = 1.0f;
    float offset = 0.0f;
    float visibleLow = 0.0f;
    float visibleHigh = 0.0f;
    int valueDecimals = 0;
    std::array<int, kHeights> heights{};
    int stepDecimals = 0;
    float scaleStep = 0.0f;
    BoxSize valueBoxSize;
    std::string valueBoxText;
    BoxSize overlayBoxSize;
    std::string overlayBoxText;
};

// Grid step in seconds for a time zoom, and the decimals its labels need.
double TimeGridStep(double timeZoom, int* decimals);

class CLogGraphModel {
public:
    static constexpr int kSlots = 64;
    static constexpr float kMaxChannelZoom = 32.0f;
    static constexpr float kMaxTimeZoom = 16.0f;
    static constexpr double kNoTrace = 1e12;

    CLogGraphModel(CLogDocument* doc, SessionRecord* session, int monochrome, int printing);
    ~CLogGraphModel();
    CLogGraphModel(const CLogGraphModel&) = delete;
    CLogGraphModel& operator=(const CLogGraphModel&) = delete;

    // ---- session
    float AttachSession(SessionRecord* s, int fit);
    void StoreViewInSession(SessionRecord* s) const;
    void ResetTimeView();
    void ResetChannel(int slot);
    void CopyViewFrom(const CLogGraphModel* src, int withTime, int withChannels);

    // ---- geometry
    void SetPlotRects(const GraphRect* plot, const GraphRect* scale, const GraphRect* band);
    // fontHeight: height of "H" in the time-label font (the caller measures it).
    void LayoutForClient(int fontHeight, const GraphRect* client, const GraphRect* scale);
    // Measures "H" of the time-label font through a painter, then lays out.
    void LayoutForClient(QPainter* p, const GraphRect* client, const GraphRect* scale);

    // ---- vertical mapping
    int ValueToHeight(float v, int slot, int* inRange) const;
    int RawCodeAtY(int height, int slot) const;
    void ComputeScaleStep(int slot);
    uint8_t UpdateChannelRange(int slot);
    void FillHeightCache(int slot);
    static int ValueDecimals(const CChannel* ch);
    void PlacePositionAtHeight(int position, int height, int slot);
    int SetOffsetFromDrag(float startOffset, int dy, int height, int slot);
    // Re-places a zoomed channel's view so the value of sample `index` sits in
    // the middle of the plot (right click on an empty part of the plot).
    void CentreChannelOnSample(int slot, int index);

    // ---- zoom
    uint8_t ZoomChannelIn(int slot, int height);
    uint8_t ZoomChannelOut(int slot, int height);
    uint8_t ZoomChannelInAtSample(int slot, int height, int index);
    uint8_t ZoomChannelOutAtSample(int slot, int height, int index);
    int TimeZoomIn();
    int TimeZoomOut();

    // ---- hit tests (x relative to the plot's left edge)
    double DistanceToTrace(int slot, int x, int height) const;
    int HitTestTrace(int x, int height) const;

    // ---- drawing
    // The plot: background, grids, selection, traces, play cursor. Into an
    // image at one pixel per pixel, the plot is kept between calls: when the
    // view has only moved on in time over unchanged samples (a live
    // recording), the kept plot is scrolled and only the new columns drawn.
    void DrawGraph(QPainter* p);
    void DrawBackground(QPainter* p, int grid);
    void DrawSelectionShading(QPainter* p);
    // Vertical lines at half the time-label step, x in (left, right), from top to bottom
    // inclusive, in the painter's pen; `left` is where the first visible sample stands.
    void DrawTimeGrid(QPainter* p, int left, int top, int bottom, int right) const;
    void DrawTrace(int slot, QPainter* p, QPoint* buffer);
    void DrawOverlayTrace(int slot, QPainter* p, QPoint* buffer);
    void DrawCrossMark(int x, int y, QPainter* p);
    void DrawTimeLabels(QPainter* p, int printing);
    void DrawLegend(QPainter* p);
    // The text of one time label ("%.*f" seconds, or "%d:%.*f" from a minute on).
    static std::string FormatTimeLabel(double seconds, int decimals);

    // Laid-out texts of the label boxes, kept with the graph they belong to.
    GraphTextCache& TextCache();

    // ---- helpers shared by the panes
    const CChannel* Channel(int slot) const;
    // A present slot: a channel of the document whose session holds samples or not.
    bool SlotPresent(int slot) const { return Channel(slot) != nullptr; }
    int Position(int slot, int code) const;
    int HeightOfCode(int slot, int code) const;
    // Samples of the session drawn (its displayed length), 0 without a session.
    int DisplayedLength() const;
    int SessionCount() const;
    int Origin() const;
    // Array index under x (relative to the plot's left edge), trunc(x / zoom) + first - origin.
    int IndexAtPlotX(int x) const;

    // ---- state (the field order of the log window's model)
    int printing = 0;
    int monochrome = 0;
    GraphRect plotRect;
    GraphRect scaleRect;
    GraphRect timeLabelBand;
    GraphRect commentBand;
    std::vector<ChannelView> views;  // kSlots entries
    float timeZoom = 1.0f;
    int firstVisible = 0;
    int currentChannel = 0;
    SessionRecord* session = nullptr;
    int graphTextOffset = 0;
    int scaleTextOffset = 0;
    int scaleTextRatio[2] = {1, 1};
    int timeTextRatio[2] = {1, 1};
    CLogDocument* document = nullptr;
    int valueBoxWidth = 0;
    int valueBoxHeight = 0;
    int textLineHeight = 0;
    int drawCounter = 0;
    float printXScale = 1.0f;
    int playCursorSample = -1;
    int playCursorShown = 0;
    int hoverChannel = -1;
    int timeLabelHover = 0;
    GraphRect minimumBox;
    GraphRect maximumBox;
    int minMaxChannel = -1;
    uint32_t overlayBitMask = 0;
    float iconXScale = 1.0f;
    float iconYScale = 1.0f;
    TraceRaster traceRaster = TraceRaster::Spans;

private:
    // Whole range, zoom 1, decimals and scale step of a present slot.
    void InitChannelView(int slot);
    uint8_t ZoomInAround(int slot, int height, int position);
    uint8_t ZoomOutAround(int slot, int height, int position);
    // Position of sample `index` (clamped into the samples the window shows),
    // -1 when the slot has none.
    int SamplePosition(int slot, int index) const;
    void RecomputeAllChannels();

    // The image under the painter when its traces may be written directly.
    QImage* SpanTarget(QPainter* p) const;
    // The plot within `clip`, traces from sample `fromIndex` up to (not
    // past) `toIndex`; spans go into `spanTarget` when there is one.
    void DrawPlot(QPainter* p, QImage* spanTarget, const QRect& clip, int fromIndex, int toIndex = INT32_MAX);
    // Brings the kept plot up to the view; false when it cannot be kept.
    bool UpdateLiveBuffer(const QImage& target);

    std::vector<int> m_rowScratch;  // code -> row of the trace being drawn
    TraceSpanWriter* m_spans = nullptr;  // set while DrawGraph runs
    int m_fromIndex = 0;                 // first sample a trace starts from
    int m_toIndex = INT32_MAX;           // last sample it may reach
    std::unique_ptr<LiveGraphBuffer> m_live;
    std::unique_ptr<GraphTextCache> m_texts;
};

} // namespace tq
