#pragma once
// The drawing area of an X-Y plot: the samples as crosses or lines against
// the X channel, the X grid, tick labels and caption, the min/max box and the
// marker lines of one channel; zoom, pan, box drag and the X scroll bar.
// The Y direction comes from the plot's graph model, so the scale pane
// beside it always agrees.

#include "logwindow/LogGraphModel.h"

#include <QImage>
#include <QWidget>

#include <array>
#include <vector>

class QPainter;
class QScrollBar;

namespace tq {

class CChannel;
class CXYPlotDlg;
class CXYPlotModel;
struct XYPlotChannel;

// Where the plot goes inside a client rectangle.
struct XYPlotLayout {
    GraphRect area;  // clip of points and annotations
    GraphRect plot;  // axes; a centred square in the polar layout
};
// Cartesian: the client less `bottomBand` at the bottom; polar: the whole
// client with the largest centred square as plot.
XYPlotLayout LayoutXYPlot(const GraphRect& client, bool polar, int bottomBand);

// The printed plot's Y scales: channels of equal unit (any case) and equal
// range ends share one. Each entry lists indexes into `ys`; its last member
// is the one whose scale is printed. Entries come in the order of that member.
std::vector<std::vector<int>> GroupPrintScales(const std::vector<const CChannel*>& ys);

class CXYPlotWnd : public QWidget {
public:
    static constexpr int kControlId = 1275;
    static constexpr int kLabelBand = 26;

    CXYPlotWnd(CXYPlotDlg* owner, QWidget* parent);

    void SetReady() { m_ready = true; }
    // Rectangles, X pixels and scroll bar for the current layout; repaint.
    void Relayout();
    void UpdateScrollBar();
    // The whole picture as a paint shows it.
    QImage Render();
    // The plot on a printer page: into `rect` of the painter's coordinates.
    void PrintPlot(QPainter& p, const QRect& rect);

    const XYPlotLayout& Layout() const { return m_layout; }
    const std::vector<int>& XPixelTable() const { return m_xPixels; }
    const QRect& BoxRect() const { return m_box; }
    // Mouse handling at a client point (tests drive it directly).
    void PressAt(int x, int y, bool ctrl);
    void MoveTo(int x, int y, bool leftDown);
    void ReleaseAt();
    QScrollBar* ScrollBarWidget() const { return m_bar; }
    // Where the X caption was last drawn, in the window's coordinates.
    const QRect& CaptionRect() const { return m_captionRect; }
    // Height below the plot for the tick labels and the caption.
    static int LabelBand();

protected:
    void paintEvent(QPaintEvent*) override;
    void resizeEvent(QResizeEvent*) override;
    void mousePressEvent(QMouseEvent*) override;
    void mouseMoveEvent(QMouseEvent*) override;
    void mouseReleaseEvent(QMouseEvent*) override;

private:
    enum class Drag { None, Pan, Box, Marker };
    GraphRect Client() const;
    void Prepare(const GraphRect& client, bool printing, int labelBand);
    void DrawPlot(QPainter& p, const GraphRect& client, bool printing);
    // The X channel while its ticks can be drawn (a usable step), with the
    // step and the value range they walk; null otherwise.
    const CChannel* XTicks(float* step, float* a, float* b) const;
    void DrawXGrid(QPainter& p);
    void DrawSessionPoints(QPainter& p, QImage* direct, int slot);
    void DrawOverlayPoints(QPainter& p, int slot, bool printing);
    void DrawTickLabels(QPainter& p);
    void DrawXCaption(QPainter& p);
    void DrawMinMaxBox(QPainter& p, bool printing);
    void DrawMarkerLines(QPainter& p, bool printing);
    int ShiftedX(int code) const;
    // The pixel of X value 0 and Y value 0 of the first Y channel.
    QPoint PolarCentre() const;
    // Handles of the polar markers: first X, first Y, second X, second Y.
    std::array<QPoint, 4> PolarHandlePoints(const XYPlotChannel& y) const;
    void DrawPolarMarkers(QPainter& p, const XYPlotChannel& y, bool printing);
    int YOf(int slot, int code) const;
    void OnScrollAction(int action);

    CXYPlotDlg* m_owner;
    CXYPlotModel& m_model;
    CLogGraphModel& m_graph;
    QScrollBar* m_bar = nullptr;
    XYPlotLayout m_layout;
    std::vector<int> m_xPixels;
    int m_shift = 0;
    QRect m_box{0, 5, 0, 5};
    QRect m_boxStart;
    QRect m_captionRect;
    bool m_boxPlaced = false;
    int m_printBoxTop = 0;
    bool m_ready = false;
    Drag m_drag = Drag::None;
    int m_dragX = 0, m_dragY = 0;
    float m_panStart = 0.0f;
    int m_markerIndex = 1;  // 0, 2: X markers; 1, 3: the channel's first and second
};

} // namespace tq
