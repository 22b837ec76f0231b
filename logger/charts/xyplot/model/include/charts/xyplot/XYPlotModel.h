#pragma once
// What an X-Y plot window knows without widgets: one X channel against up to
// 64 Y channels of a session, the view options, the X view (zoom and offset)
// with its scale step, each Y channel's statistics, the saved record, and the
// text table (rows, clipboard text, pages of a print). The windows turn it
// into pixels; nothing here draws.

#include "charts/ChartRecords.h"

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace tq {

class CChannel;
class CLogDocument;
struct SessionRecord;

// One plotted Y channel: its display options and what was found for it.
struct XYPlotChannel {
    int32_t channelIndex = 0;
    const CChannel* channel = nullptr;
    float sessionMin = 0.0f, sessionMax = 0.0f;
    float overlayMin = 0.0f, overlayMax = 0.0f;
    float xAtSessionMin = 0.0f, xAtSessionMax = 0.0f;
    float xAtOverlayMin = 0.0f, xAtOverlayMax = 0.0f;
    int32_t showMin = 0;
    int32_t showMax = 0;
    int32_t firstMarker = 0;
    int32_t secondMarker = 0;
    int32_t markersPlaced = 0;
};

enum class XYPlotTool : int { Hand = 0, ZoomIn = 4, ZoomOut = 5 };

// Horizontal scroll bar codes, as the drawing window's bar reports them.
enum class XScroll { LineLeft, LineRight, PageLeft, PageRight, Track, Left, Right };

struct XScrollBarState {
    bool enabled = false;
    int maximum = 0;
    int page = 0;
    int position = 0;
};

class CXYPlotModel {
public:
    static constexpr int kYSlots = 64;
    static constexpr float kMaxXZoom = 32.0f;

    // X = analog slot xSlot, one Y channel = ySlot (no Y when it is empty).
    CXYPlotModel(CLogDocument* doc, SessionRecord* session, int xSlot, int ySlot);

    // ---- record
    // Null when no Y channel is plotted.
    std::unique_ptr<XYPlotRecord> SaveSettings() const;
    // Applies a saved setup: false (and nothing changed, but X index 0 when
    // the X channel is missing) when it does not fit the log.
    bool ApplyRecord(const XYPlotRecord& record);

    // ---- channels
    CLogDocument* Document() const { return m_doc; }
    SessionRecord* Session() const { return m_session; }
    void SetSession(SessionRecord* s) { m_session = s; }
    int XIndex() const { return m_xIndex; }
    const CChannel* XChannel() const;
    int YCount() const;
    XYPlotChannel* Y(int slot) { return slot >= 0 && slot < kYSlots ? m_y[size_t(slot)].get() : nullptr; }
    const XYPlotChannel* Y(int slot) const { return slot >= 0 && slot < kYSlots ? m_y[size_t(slot)].get() : nullptr; }
    // The Y slot showing a channel, -1 none.
    int YSlotOf(int channelIndex) const;
    bool ShowsChannel(int channelIndex) const { return channelIndex == m_xIndex || YSlotOf(channelIndex) >= 0; }
    // Adds a Y channel in the first free slot; false when shown already or no room.
    bool AddY(int channelIndex);
    // Removes a plotted Y channel (the later ones move down) or adds one; false
    // when nothing changed (the only Y channel stays).
    bool ToggleY(int channelIndex);
    // A new X channel; its markers are placed again when it changed.
    void SetX(int channelIndex);
    // Every plotted Y channel matches the X channel in range ends (by
    // magnitude) and unit, and the table view is off.
    bool CanShowPolar() const;

    // ---- samples
    // Selected samples only (when the session has any).
    void SetSelectionMode(bool on) { m_selectionMode = on; }
    bool SelectionMode() const { return m_selectionMode; }
    bool Plotted(int sample) const;
    int SampleCount() const;
    int PlottedCount() const { return m_plottedCount; }
    // Raw code of a channel at a sample, clamped into its table; 0 without samples.
    int Code(int channelIndex, int sample) const;
    int Code(const SessionRecord* s, int channelIndex, int sample) const;
    float Value(int channelIndex, int sample) const;
    float XValue(int sample) const { return Value(m_xIndex, sample); }

    // Plotted count, autoscale and scale step; then the statistics of every Y channel.
    void Recompute();
    void ComputeStats(XYPlotChannel& c) const;

    // ---- X view
    float XZoom() const { return m_zoom; }
    float XOffset() const { return m_offset; }
    void SetXView(float zoom, float offset);
    float XStep() const { return m_xStep; }
    int XDecimals() const { return m_xDecimals; }
    float XMultiplier() const { return m_xMultiplier; }
    void ComputeXScaleStep();
    // Zoom in or out at pixel x of a plot from L, W wide; false when the
    // zoom stayed (already at its end). Autoscale goes off either way.
    bool ZoomX(bool in, int x, int left, int width);
    // Zooms to the plotted X codes while autoscale is on (cartesian only).
    void AutoscaleX();
    // Pan: offset = start + (startX - x) / zoom / W, within 0..(zoom-1)/zoom; true when it moved.
    bool Pan(float startOffset, int startX, int x, int width);
    float MaxOffset() const { return (m_zoom - 1.0f) / m_zoom; }
    XScrollBarState ScrollBar(int clientWidth) const;
    bool Scroll(XScroll code, int track, int clientWidth);

    // x pixel of every X code before scrolling (plot from L, W wide).
    std::vector<int> XPixels(int left, int width) const;
    int ScrollShift(int width) const;
    // The smaller and larger X value over the channel's codes.
    void XValueRange(float* a, float* b) const;
    // Pixel of an X value (Wp: W - 1 for labels and grid, W for the polar centre).
    double ValueToX(double v, int left, int widthUsed) const;

    // ---- options
    int scatter = 1;
    int tableView = 0;
    int polar = 0;
    int tableReadoutOff = 0;
    float reservedFloat = 0.0f;
    int autoscaleX = 1;
    int markerChannel = -1;
    int xMarkers[2] = {0, 0};
    int xMarkersPlaced = 0;

    // ---- table
    // Sample indexes of the plotted samples, by X value, then by the first Y that differs.
    std::vector<int> TableRows() const;
    // Tab-separated text of the table: header and one line per row, each ending CR LF.
    std::string ClipboardText(const std::vector<int>& rows) const;

private:
    CLogDocument* m_doc;
    SessionRecord* m_session;
    int m_xIndex = 0;
    std::array<std::unique_ptr<XYPlotChannel>, kYSlots> m_y;
    bool m_selectionMode = false;
    int m_plottedCount = 0;
    float m_zoom = 1.0f;
    float m_offset = 0.0f;
    float m_xStep = 1.0f;
    int m_xDecimals = 0;
    float m_xMultiplier = 1.0f;
};

// The X code drawn at pixel x, by binary search of the pixel table.
int XCodeAtX(const std::vector<int>& pixels, int x);

// Where a tick label goes: centred on x, kept inside [leftLimit, rightLimit - 1);
// none (-1) when it would start before previousEnd + 2. `*end` gets its right end.
int PlaceTickLabel(int x, int textWidth, int leftLimit, int rightLimit, int previousEnd, int* end);

// ---- pages of a printed table

struct TableBand {
    int page = 1;
    int left = 0, top = 0;   // where the band's X column starts
    int firstRow = 0;        // rows firstRow..lastRow (lastRow -1: no rows)
    int lastRow = -1;
    int firstColumn = 0;     // Y columns firstColumn..endColumn-1
    int endColumn = 0;
    int right = 0;           // right edge of the last column drawn
};

struct TablePrintArea {
    int left = 0, top = 0, right = 0, bottom = 0;
};

// Lays the table out on pages: the X column repeats on every band; bands of
// the same rows follow each other on new pages while Y columns remain; a
// narrow table puts further bands side by side, `gap` apart. A Y column
// wider than the room beside the X column goes on a page of its own (cut).
// The header takes two rows. The print ends with the last row drawn.
std::vector<TableBand> PaginateTable(int xWidth, const std::vector<int>& yWidths, int rowHeight, int rowCount,
                                     const TablePrintArea& area, int gap);

} // namespace tq
