/*
 * Draws an X-Y plot of logged session samples: one channel's codes run along the horizontal axis,
 * and up to CXYPlotModel::kYSlots channels are plotted against them, either on cartesian axes or
 * around a polar centre, with an overlay session, a min/max text box and draggable marker lines.
 * Prepare turns a client rectangle into the plot layout and caches the X pixel table and scroll
 * shift, and ShiftedX, YOf and the Draw helpers all read that cache, so it must run before any
 * drawing. Render paints an RGB32 image that paintEvent copies to the widget. PrintPlot runs the
 * same draw steps on a printer painter, adds rotated channel scales, and then puts the screen
 * layout back. Mouse presses become marker drags, box drags, pans or zoom requests to the owning
 * dialog, and scroll bar actions go through the model's Scroll.
 */
#include "charts/xyplot/XYPlotWnd.h"

#include "charts/xyplot/XYPlotDlg.h"
#include "document/LogDocument.h"
#include "logwindow/panes/PaneDrawing.h"
#include "logwindow/panes/PaneWidgets.h"
#include "logwindow/panes/ScaleGroups.h"
#include "platform/CNumber.h"
#include "platform/Cp1252Qt.h"
#include "settings/LayoutHelpers.h"

#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>

#include <algorithm>
#include <cmath>

namespace tq {

namespace {

// Height of the horizontal scroll bar along the bottom edge; Client leaves it out so nothing is
// drawn under the bar.
constexpr int kBarHeight = 14;

// A null channel draws in black; otherwise the channel's three colour bytes are read as red, green
// and blue.
QColor ColorOf(const CChannel* c) { return c ? QColor(c->color[0], c->color[1], c->color[2]) : QColor(Qt::black); }

// One font for all plot text, so LabelBand and the print strips measure the same glyphs that are
// drawn.
QFont PlotFont(bool italic = false) {
    QFont f("Arial");
    f.setPointSize(8);
    f.setItalic(italic);
    return f;
}

// Sets one pixel of an RGB32 image when it lies inside the clip.
inline void Put(uchar* bits, qsizetype stride, const QRect& clip, int x, int y, QRgb c) {
    // Both clip edges are inclusive, because QRect's right() and bottom() are the last pixel
    // inside the rectangle.
    if (x < clip.left() || x > clip.right() || y < clip.top() || y > clip.bottom()) return;
    reinterpret_cast<QRgb*>(bits + qsizetype(y) * stride)[x] = c;
}

} // namespace

// Non-polar: the bottom band is cut off for tick labels and the caption, and the plot fills what
// is left. Polar: the area keeps the whole client and the plot is the largest centred square.
// Example: client 0,0 to 300,200 gives w 300 and h 200, so plot.left is 50 and plot.right 250.
XYPlotLayout LayoutXYPlot(const GraphRect& client, bool polar, int bottomBand) {
    XYPlotLayout l;
    l.area = client;
    if (!polar) {
        // Clamped to top so a band taller than the client gives zero height, not negative height.
        l.area.bottom = std::max(client.top, client.bottom - bottomBand);
        l.plot = l.area;
        return l;
    }
    l.plot = client;
    const int w = client.Width(), h = client.Height();
    if (w > h) {
        l.plot.left = client.left + (w - h) / 2;
        l.plot.right = l.plot.left + h;
    } else {
        l.plot.top = client.top + (h - w) / 2;
        l.plot.bottom = l.plot.top + w;
    }
    return l;
}

// Puts channels that share unit and range into one group, testing each channel only against a
// group's first member, and returns indices into ys. Example: A (V, 0..5), B (rpm), C (V, 0..5)
// gives {0,2} and {1}, which the sort turns into {1}, {0,2}.
std::vector<std::vector<int>> GroupPrintScales(const std::vector<const CChannel*>& ys) {
    std::vector<std::vector<int>> groups;
    for (size_t i = 0; i < ys.size(); ++i) {
        const CChannel* c = ys[i];
        auto joins = [&](const std::vector<int>& g) {
            const CChannel* first = ys[size_t(g.front())];
            return SameUnitAndRange(first->unit, first->rangeMin, first->rangeMax, c->unit, c->rangeMin, c->rangeMax);
        };
        const auto g = std::find_if(groups.begin(), groups.end(), joins);
        if (g != groups.end()) g->push_back(int(i));
        else groups.push_back({int(i)});
    }
    // Groups are ordered by their last member. PrintPlot lays strips leftwards from the plot, so
    // the group whose last member comes first sits next to the plot.
    std::sort(groups.begin(), groups.end(), [](const auto& a, const auto& b) { return a.back() < b.back(); });
    return groups;
}

// The widget paints every pixel itself, hence the opaque flag. Mouse tracking makes mouseMoveEvent
// arrive with no button held, so the tool cursor can follow the pointer.
CXYPlotWnd::CXYPlotWnd(CXYPlotDlg* owner, QWidget* parent)
    : QWidget(parent), m_owner(owner), m_model(owner->Model()), m_graph(owner->Graph()) {
    setAttribute(Qt::WA_OpaquePaintEvent);
    setMouseTracking(true);
    m_bar = new QScrollBar(Qt::Horizontal, this);
    // actionTriggered reports the requested action before the slider moves; OnScrollAction lets
    // the model decide where it lands.
    connect(m_bar, &QScrollBar::actionTriggered, this, [this](int a) { OnScrollAction(a); });
    Relayout();
}

// Everything above the scroll bar, with height clamped to zero on a very short widget.
GraphRect CXYPlotWnd::Client() const { return GraphRect{0, 0, width(), std::max(0, height() - kBarHeight)}; }

void CXYPlotWnd::resizeEvent(QResizeEvent*) {
    // The bar is pinned to the bottom strip before Relayout reads the new Client.
    m_bar->setGeometry(0, height() - kBarHeight, width(), kBarHeight);
    Relayout();
}

// Lays out the plot for a given client and refreshes the caches that every coordinate helper uses.
// The graph is told about the new plot rectangle only when it actually changed.
void CXYPlotWnd::Prepare(const GraphRect& client, bool printing, int labelBand) {
    const XYPlotLayout l = LayoutXYPlot(client, m_model.polar != 0, labelBand);
    const GraphRect& old = m_graph.plotRect;
    if (l.plot.left != old.left || l.plot.top != old.top || l.plot.right != old.right || l.plot.bottom != old.bottom)
        m_graph.SetPlotRects(&l.plot, nullptr, nullptr);
    m_layout = l;
    // Table of pixel positions per X code; ShiftedX and DrawSessionPoints index it and then
    // subtract m_shift for scrolling.
    m_xPixels = m_model.XPixels(l.plot.left, l.plot.Width());
    m_shift = m_model.ScrollShift(l.plot.Width());
    // Tells the shared graph whether this pass goes to paper; PrintPlot clears it again at the
    // end.
    m_graph.printing = printing ? 1 : 0;
}

// Measured against a 1x1 RGB32 image so the metrics match the image painter Render draws with, not
// the screen device. The band is two text lines plus a pixel, and never less than kLabelBand.
int CXYPlotWnd::LabelBand() {
    // Tick labels and the caption below them, in the font as the picture draws it.
    const QImage probe(1, 1, QImage::Format_RGB32);
    return std::max(int(kLabelBand), 2 * QFontMetrics(PlotFont(), &probe).height() + 1);
}

void CXYPlotWnd::Relayout() {
    // The order matters: layout first, then the scroll bar sized from it, then repaints of this
    // widget and the scale pane, which reads the plot rectangle.
    Prepare(Client(), false, LabelBand());
    UpdateScrollBar();
    update();
    if (CScalePane* s = m_owner->ScalePane()) s->update();
}

void CXYPlotWnd::UpdateScrollBar() {
    const XScrollBarState s = m_model.ScrollBar(width());
    // Signals are blocked while range and value change together, so the intermediate states are
    // not reported back.
    m_bar->blockSignals(true);
    m_bar->setEnabled(s.enabled);
    // The range stops one page short of the maximum because Qt's range counts slider positions,
    // not content. Example: maximum 1000 and page 200 give 0..800.
    m_bar->setRange(0, std::max(0, s.maximum - s.page));
    m_bar->setPageStep(std::max(1, s.page));
    // One arrow click moves by the X zoom, at least one unit.
    m_bar->setSingleStep(std::max(1, int(m_model.XZoom())));
    m_bar->setValue(s.position);
    m_bar->blockSignals(false);
}

// Maps Qt slider actions to the model's scroll codes and ignores any other action.
void CXYPlotWnd::OnScrollAction(int action) {
    XScroll code;
    switch (action) {
    case QAbstractSlider::SliderSingleStepSub: code = XScroll::LineLeft; break;
    case QAbstractSlider::SliderSingleStepAdd: code = XScroll::LineRight; break;
    case QAbstractSlider::SliderPageStepSub: code = XScroll::PageLeft; break;
    case QAbstractSlider::SliderPageStepAdd: code = XScroll::PageRight; break;
    case QAbstractSlider::SliderMove: code = XScroll::Track; break;
    case QAbstractSlider::SliderToMinimum: code = XScroll::Left; break;
    case QAbstractSlider::SliderToMaximum: code = XScroll::Right; break;
    default: return;
    }
    // When the model does not move, neither shift nor bar changes.
    if (!m_model.Scroll(code, m_bar->sliderPosition(), width())) return;
    m_shift = m_model.ScrollShift(m_layout.plot.Width());
    // The bar is set from the model's own position, which can differ from where the user dragged
    // it.
    m_bar->setSliderPosition(m_model.ScrollBar(width()).position);
    update();
}

// Screen x of an X code: the code is clamped into the pixel table and the scroll shift is
// subtracted. With no table the plot's left edge is returned.
int CXYPlotWnd::ShiftedX(int code) const {
    if (m_xPixels.empty()) return m_layout.plot.left;
    return m_xPixels[size_t(std::clamp(code, 0, int(m_xPixels.size()) - 1))] - m_shift;
}

int CXYPlotWnd::YOf(int slot, int code) const {
    // Y grows upward from the plot bottom by the code's height for that slot; the clamp keeps
    // far-off codes within a signed 16-bit range.
    const int y = m_layout.plot.bottom - m_graph.HeightOfCode(slot, code);
    return std::clamp(y, -32766, 32767);
}

// ---------------------------------------------------------------- drawing

QImage CXYPlotWnd::Render() {
    // Always returns an image of at least 1x1, filled white. Until m_ready is set nothing else is
    // drawn.
    const GraphRect c = Client();
    QImage img(std::max(1, c.Width()), std::max(1, c.Height()), QImage::Format_RGB32);
    img.fill(Qt::white);
    if (!m_ready) return img;
    Prepare(c, false, LabelBand());
    QPainter p(&img);
    // Drawing order puts the marker lines over the points and the min/max box over both.
    DrawPlot(p, c, false);
    DrawMarkerLines(p, false);
    DrawMinMaxBox(p, false);
    return img;
}

void CXYPlotWnd::paintEvent(QPaintEvent*) {
    const QImage img = Render();
    QPainter p(this);
    p.drawImage(0, 0, img);
}

void CXYPlotWnd::DrawPlot(QPainter& p, const GraphRect& client, bool printing) {
    p.fillRect(QRect(client.left, client.top, client.Width(), client.Height()), Qt::white);
    p.setFont(PlotFont());
    // The background is drawn only in cartesian mode, with the first slot's channel made current
    // before the call.
    const XYPlotChannel* first = m_model.Y(0);
    if (!m_model.polar && first) {
        m_graph.currentChannel = first->channelIndex;
        m_graph.DrawBackground(&p, 0);
    }
    DrawXGrid(p);
    const GraphRect& r = m_layout.plot;
    if (!m_model.polar) {
        // The axes are the plot's left and bottom edges, drawn in cosmetic width.
        p.setPen(QPen(Qt::black, 0));
        p.drawLine(r.left, r.top, r.left, r.bottom);
        p.drawLine(r.left, r.bottom, r.right, r.bottom);
    }
    const GraphRect& a = m_layout.area;
    // Points go straight into the image when nothing transforms the painter.
    QImage* direct = nullptr;
    // The direct pixel path is taken only on screen, when painting into a 32-bit RGB image without
    // scaling; DrawSessionPoints then writes scatter crosses straight into its bits.
    if (!printing && p.device() && p.device()->devType() == QInternal::Image && !p.transform().isScaling()) {
        auto* img = static_cast<QImage*>(p.device());
        if (img->format() == QImage::Format_RGB32 || img->format() == QImage::Format_ARGB32) direct = img;
    }
    p.save();
    p.setClipRect(QRect(a.left, a.top, a.Width(), a.Height()));
    // Each slot draws its session points and then its overlay. The first paint after a channel is
    // set seeds its markers at the codes three quarters and one quarter up the plot; for a 400 px
    // plot that is 300 px and 100 px above the bottom.
    for (int k = 0; k < CXYPlotModel::kYSlots; ++k) {
        XYPlotChannel* y = m_model.Y(k);
        if (!y) continue;
        DrawSessionPoints(p, direct, k);
        DrawOverlayPoints(p, k, printing);
        if (!y->markersPlaced && y->channel) {
            y->firstMarker = m_graph.RawCodeAtY(r.Height() * 3 / 4, y->channelIndex);
            y->secondMarker = m_graph.RawCodeAtY(r.Height() / 4, y->channelIndex);
            y->markersPlaced = 1;
        }
    }
    p.restore();
    // X markers start at a quarter and three quarters of the X channel's steps; with 256 steps
    // they are 64 and 192.
    if (!m_model.xMarkersPlaced && m_model.XChannel()) {
        const int steps = m_model.XChannel()->GetStepCount();
        m_model.xMarkers[0] = steps / 4;
        m_model.xMarkers[1] = steps * 3 / 4;
        m_model.xMarkersPlaced = 1;
    }
    // Caption and tick labels come after the clip is restored because they sit in the label band,
    // outside the area.
    DrawXCaption(p);
    DrawTickLabels(p);
}

QPoint CXYPlotWnd::PolarCentre() const {
    // In X, the centre is where value 0 maps under the current offset and zoom. Example: range
    // -50..50, offset 0, zoom 1, width 400, left 0 gives 0.5 * 400 = 200. With zero span it stays
    // at the plot's left edge.
    const GraphRect& r = m_layout.plot;
    const CChannel* x = m_model.XChannel();
    int cx = r.left;
    if (x && x->GetRangeSpan() > 0.0f) {
        const double m = std::min(x->rangeMin, x->rangeMax);
        cx = int(((0.0 - m) / x->GetRangeSpan() - m_model.XOffset()) * m_model.XZoom() * r.Width() + r.left);
    }
    const XYPlotChannel* first = m_model.Y(0);
    // In Y, the centre is the height of value 0 on the first slot's channel, or the plot bottom
    // when there is none.
    const int cy = first && first->channel ? YOf(first->channelIndex, first->channel->ValueToCode(0.0f)) : r.bottom;
    return {cx, cy};
}

// Always writes the step. Returns the X channel with a and b set to the visible value range, or
// null when there is no X channel or the step is not a positive finite number.
const CChannel* CXYPlotWnd::XTicks(float* step, float* a, float* b) const {
    const CChannel* x = m_model.XChannel();
    *step = m_model.XStep();
    if (!x || !(*step > 0.0f) || !std::isfinite(*step)) return nullptr;
    m_model.XValueRange(a, b);
    return x;
}

// Cartesian mode draws light vertical lines every half step across the visible range. Polar mode
// uses the channel's full range and draws circles every half step, horizontal lines every full
// step, two diagonals and black axes through the centre.
void CXYPlotWnd::DrawXGrid(QPainter& p) {
    float step = 0.0f, a = 0.0f, b = 0.0f;
    const CChannel* x = XTicks(&step, &a, &b);
    if (!x) return;
    const GraphRect& r = m_layout.plot;
    const GraphRect& area = m_layout.area;
    if (m_model.polar) {
        a = std::min(x->rangeMin, x->rangeMax);
        b = std::max(x->rangeMin, x->rangeMax);
    }
    if (b <= a) return;
    p.save();
    p.setPen(QPen(QColor(220, 220, 220), 0));
    const int wp = r.Width() - 1;
    const float zoom = m_model.XZoom();
    const QPoint centre = PolarCentre();
    const int cx = centre.x(), cy = centre.y();
    // A grid of more lines than pixels is no grid; the bound also ends a walk that stops moving.
    int guard = 0;
    // The guard caps the lines at about four per pixel column; it also ends the loop when the step
    // is too small to change t.
    for (double t = RoundToStepDigit(a, step); t <= b && guard < 4 * r.Width() + 8; t += step / 2.0, ++guard) {
        if (!m_model.polar) {
            const double xv = m_model.ValueToX(t, r.left, wp);
            // Rounds half away from zero so negative positions land on the same pixel a positive
            // one would.
            const int px = int(xv < 0 ? xv - 0.5 : xv + 0.5);
            if (px >= r.left && px <= r.right) p.drawLine(px, r.top, px, r.bottom);
        } else {
            // Radius grows with |t| as a share of the range. Example: range 0..100, wp 399, zoom 1
            // and t = 50 give 199.5 + 0.5, so radius 200.
            const int rad = int(std::fabs(t) / (double(b) - a) * wp * zoom + 0.5);
            p.drawEllipse(QRect(cx - rad, cy - rad, 2 * rad + 1, 2 * rad + 1));
        }
    }
    if (m_model.polar) {
        guard = 0;
        for (double t = RoundToStepDigit(a, step); t <= b && guard < 2 * r.Width() + 8; t += step, ++guard) {
            const int y = int(r.bottom - (t - a) / (double(b) - a) * zoom * wp);
            // Each full-step line runs from the widget's left edge to the centre column.
            p.drawLine(0, y, cx, y);
        }
        // d is the greatest distance from the centre to any area edge, so both diagonals cross the
        // whole area.
        const int d = std::max({cx - area.left, area.right - cx, cy - area.top, area.bottom - cy});
        p.drawLine(cx - d, cy - d, cx + d - 1, cy + d - 1);
        p.drawLine(cx + d, cy - d, cx - d, cy + d - 1);
        p.setPen(QPen(Qt::black, 0));
        p.drawLine(area.left, cy, area.right, cy);
        p.drawLine(cx, area.top, cx, area.bottom);
    }
    p.restore();
}

// Draws one slot's session samples from the raw code arrays. It needs the slot's channel and raw
// data for both the X and Y channels, and n is the smallest of the model's sample count and the
// two array sizes. In selection mode unplotted samples are skipped.
void CXYPlotWnd::DrawSessionPoints(QPainter& p, QImage* direct, int slot) {
    const XYPlotChannel* y = m_model.Y(slot);
    const SessionRecord* s = m_model.Session();
    const int xi = m_model.XIndex(), yi = y ? y->channelIndex : -1;
    if (!y || !y->channel || !s || !s->HasSlot(xi) || !s->HasSlot(yi)) return;
    const int n = std::min({m_model.SampleCount(), int(s->raw[size_t(xi)]->size()), int(s->raw[size_t(yi)]->size())});
    const int16_t* xs = s->raw[size_t(xi)]->data();
    const int16_t* ys = s->raw[size_t(yi)]->data();
    // Pixels per code, made once per paint: each sample then costs two look-ups.
    const int xSteps = int(m_xPixels.size());
    // Clamped to at least one entry and at most the table size, so every code, even an
    // out-of-range one, maps to some pixel.
    const int ySteps = std::clamp(y->channel->GetStepCount(), 1, CChannel::kTableSize);
    std::vector<int> yPix(static_cast<size_t>(ySteps));
    for (int c = 0; c < ySteps; ++c) yPix[size_t(c)] = YOf(yi, c);
    const bool select = m_model.SelectionMode();
    const QColor color = ColorOf(y->channel);
    // Fast path: scatter crosses written pixel by pixel into the image, clipped to the area.
    if (direct && m_model.scatter) {
        const QRect clip = QRect(m_layout.area.left, m_layout.area.top, m_layout.area.Width(), m_layout.area.Height())
                               .intersected(direct->rect());
        uchar* bits = direct->bits();
        const qsizetype stride = direct->bytesPerLine();
        const QRgb c = color.rgb();
        for (int i = 0; i < n; ++i) {
            if (select && !m_model.Plotted(i)) continue;
            const int px = m_xPixels[size_t(std::clamp(int(xs[i]), 0, xSteps - 1))] - m_shift;
            const int py = yPix[size_t(std::clamp(int(ys[i]), 0, ySteps - 1))];
            // Points whose cross would lie wholly more than 3 px outside the clip are skipped; Put
            // clips the rest pixel by pixel.
            if (px < clip.left() - 3 || px > clip.right() + 3 || py < clip.top() - 3 || py > clip.bottom() + 3) continue;
            // The screen cross: (x-2, y-2)..(x+3, y+3) and (x+2, y-2)..(x-3, y+3), end points left out.
            for (int d = 0; d < 5; ++d) {
                Put(bits, stride, clip, px - 2 + d, py - 2 + d, c);
                Put(bits, stride, clip, px + 2 - d, py - 2 + d, c);
            }
        }
        return;
    }
    p.setPen(QPen(color, 0));
    QPolygon run;
    // Only runs of two or more points are drawn, so a single selected sample between gaps does not
    // show in line mode.
    auto flush = [&] {
        if (run.size() > 1) p.drawPolyline(run);
        run.clear();
    };
    for (int i = 0; i < n; ++i) {
        if (select && !m_model.Plotted(i)) {
            flush();  // an unselected sample breaks the line
            continue;
        }
        const int px = m_xPixels[size_t(std::clamp(int(xs[i]), 0, xSteps - 1))] - m_shift;
        const int py = yPix[size_t(std::clamp(int(ys[i]), 0, ySteps - 1))];
        // Painter scatter crosses span 4 px each way from the point.
        if (m_model.scatter) {
            p.drawLine(px - 2, py - 2, px + 2, py + 2);
            p.drawLine(px + 2, py - 2, px - 2, py + 2);
        } else {
            run.append(QPoint(px, py));
        }
    }
    flush();
}

// Draws the overlay session for one slot: dotted lines, or solid square markers in scatter mode.
// The pen is 1 px wide on paper and cosmetic on screen.
void CXYPlotWnd::DrawOverlayPoints(QPainter& p, int slot, bool printing) {
    const XYPlotChannel* y = m_model.Y(slot);
    const SessionRecord* s = m_model.Session();
    const SessionRecord* o = s ? s->overlay.get() : nullptr;
    if (!y || !y->channel || !o) return;
    QPen pen(ColorOf(y->channel), printing ? 1 : 0);
    pen.setStyle(m_model.scatter ? Qt::SolidLine : Qt::DotLine);
    p.setPen(pen);
    const int count = m_model.SampleCount();
    const bool select = m_model.SelectionMode();
    QPolygon run;
    auto flush = [&] {
        if (run.size() > 1) p.drawPolyline(run);
        run.clear();
    };
    // The loop runs over every overlay sample index. In selection mode the selection is tested at
    // i, clamped to the last session sample, and the overlay sample read is i minus overlayShift.
    // Example: shift 10 and i 15 read overlay sample 5. A shifted index outside the overlay is
    // skipped without breaking the line.
    for (int i = 0; i < int32_t(o->count); ++i) {
        int k = i;
        if (select) {
            if (!m_model.Plotted(std::min(i, count - 1))) {
                flush();
                continue;
            }
            k = i - s->overlayShift;
            if (k < 0 || k >= int32_t(o->count)) continue;
        }
        const int px = ShiftedX(m_model.Code(o, m_model.XIndex(), k));
        const int py = YOf(y->channelIndex, m_model.Code(o, y->channelIndex, k));
        // A closed 5x5 square outline around the point.
        if (m_model.scatter) p.drawPolyline(QPolygon({{px - 2, py - 2}, {px + 2, py - 2}, {px + 2, py + 2}, {px - 2, py + 2}, {px - 2, py - 2}}));
        else run.append(QPoint(px, py));
    }
    flush();
}

// Draws a tick and a numeric label at every full X step. In polar mode labels may use the whole
// area width and sit on the centre row when it lies inside the plot, otherwise kLabelBand above
// the plot bottom.
void CXYPlotWnd::DrawTickLabels(QPainter& p) {
    float step = 0.0f, a = 0.0f, b = 0.0f;
    const CChannel* x = XTicks(&step, &a, &b);
    if (!x) return;
    const GraphRect& r = m_layout.plot;
    const GraphRect& area = m_layout.area;
    const bool polar = m_model.polar != 0;
    const int left = polar ? area.left : r.left, right = polar ? area.right : r.right;
    int baseline = r.bottom;
    if (polar) {
        const int cy = PolarCentre().y();
        baseline = cy > r.top && cy < r.bottom ? cy : r.bottom - kLabelBand;
    }
    p.save();
    const QFontMetrics fm = p.fontMetrics();
    // Before the first label (and after one off the plot) nothing is in the way.
    constexpr int kNoLabel = -100000;
    // end holds how far the last drawn label reaches; PlaceTickLabel compares against it and
    // reports the new end through newEnd.
    int end = kNoLabel;
    int guard = 0;
    for (double t = RoundToStepDigit(a, step); t <= b && guard < 2 * r.Width() + 8; t += step, ++guard) {
        const int px = int(m_model.ValueToX(t, r.left, r.Width() - 1));
        if (px < left || px > right) {
            // A tick off the plot resets end, so the next label is not kept away from one that was
            // never drawn.
            end = kNoLabel;
            continue;
        }
        p.setPen(QPen(Qt::black, 0));
        p.drawLine(px, baseline, px, baseline + 3);
        // Label shows the value divided by the multiplier with the model's decimals. Example: t
        // 2000, multiplier 1000 and 1 decimal give "2.0".
        const QString text = QString::fromStdString(FormatC("%.*f", m_model.XDecimals(), t / m_model.XMultiplier()));
        const int w = fm.horizontalAdvance(text);
        int newEnd = end;
        const int at = PlaceTickLabel(px, w, left, right, end, &newEnd);
        // The tick mark stays even when its label is dropped.
        if (at < 0) continue;  // too close to the one before
        p.setPen(ColorOf(x));
        p.drawText(QRect(at, baseline + 3, w, fm.height()), Qt::AlignLeft | Qt::AlignTop, text);
        end = newEnd;
    }
    p.restore();
}

void CXYPlotWnd::DrawXCaption(QPainter& p) {
    const CChannel* x = m_model.XChannel();
    if (!x) return;
    // Caption forms: with a multiplier below 2, the name alone when unit equals name, else "name
    // (unit)". Otherwise "name xM" or "name xMunit"; Speed in km/h with M 10 gives "Speed
    // x10km/h".
    const int m = int(m_model.XMultiplier());
    std::string text;
    if (m < 2) text = x->unit == x->name ? x->name : FormatC("%s (%s)", x->name.c_str(), x->unit.c_str());
    else if (x->unit == x->name) text = FormatC("%s x%d", x->name.c_str(), m);
    else text = FormatC("%s x%d%s", x->name.c_str(), m, x->unit.c_str());
    const QFontMetrics fm = p.fontMetrics();
    const GraphRect& r = m_layout.plot;
    // Right-aligned 3 px inside the plot's right edge, one text line below the plot bottom, under
    // the tick labels. In polar mode it sits two lines above the area bottom.
    int top = r.bottom + fm.height();
    if (m_model.polar) {
        const GraphRect& area = m_layout.area;
        top = area.bottom - 2 * fm.height();
        top = std::min(top, area.bottom - fm.height());
    }
    const QString t = FromCp1252(text);
    const int w = fm.horizontalAdvance(t);
    p.save();
    p.setPen(ColorOf(x));
    // The rectangle the caption was drawn in is kept in m_captionRect.
    m_captionRect = QRect(r.right - 3 - w, top, w, fm.height());
    p.drawText(m_captionRect, Qt::AlignLeft | Qt::AlignTop, t);
    p.restore();
}

// Lists min and max readings for the slots that ask for them, with all Max lines first and then
// all Min lines. An overlay adds an italic line after each session line. The box is placed,
// remembered in m_box for hit tests, and drawn over a white fill.
void CXYPlotWnd::DrawMinMaxBox(QPainter& p, bool printing) {
    const CChannel* x = m_model.XChannel();
    if (!x) return;
    struct Line {
        QString text;
        QColor color;
        bool italic;
    };
    std::vector<Line> lines;
    const bool overlay = m_model.Session() && m_model.Session()->overlay;
    // A unit that equals the channel name is left out of the text.
    auto unitOf = [](const CChannel* c) { return c->unit == c->name ? std::string() : c->unit; };
    auto add = [&](bool max) {
        for (int k = 0; k < CXYPlotModel::kYSlots; ++k) {
            const XYPlotChannel* y = m_model.Y(k);
            if (!y || !y->channel || !(max ? y->showMax : y->showMin)) continue;
            const CChannel* c = y->channel;
            auto line = [&](float v, float at, bool italic) {
                // Line format: kind, channel name, value and unit, then '@', the X value and the X
                // unit, each with its channel's display decimals.
                lines.push_back({FromCp1252(FormatC("%s %s %.*f %s @ %.*f %s", max ? "Max" : "Min", c->name.c_str(),
                                                    c->GetDisplayDecimals(), double(v), unitOf(c).c_str(),
                                                    x->GetDisplayDecimals(), double(at), x->unit.c_str())),
                                 ColorOf(c), italic});
            };
            line(max ? y->sessionMax : y->sessionMin, max ? y->xAtSessionMax : y->xAtSessionMin, false);
            if (overlay) line(max ? y->overlayMax : y->overlayMin, max ? y->xAtOverlayMax : y->xAtOverlayMin, true);
        }
    };
    add(true);
    add(false);
    if (lines.empty()) return;
    p.save();
    p.setFont(PlotFont());
    const QFontMetrics fm = p.fontMetrics();
    int widest = 0;
    for (const Line& l : lines) widest = std::max(widest, fm.horizontalAdvance(l.text));
    // 5 px wider than the widest text: text starts 3 px in, and 2 px are spare on the right.
    const int w = widest + 5, h = int(lines.size()) * fm.height();
    const GraphRect& r = m_layout.plot;
    QRect box;
    if (printing) {
        // On paper the box sits right-aligned at m_printBoxTop, which PrintPlot sets below the
        // plot.
        box = QRect(r.right - w, m_printBoxTop, w, h);
    } else if (m_boxPlaced) {
        // A box the user moved keeps its top-left but is pushed back until at least 15 px of it
        // overlap the plot horizontally and a text line's height overlaps it vertically.
        box = QRect(m_box.left(), m_box.top(), w, h);
        if (box.left() >= r.right - 15) box.moveLeft(r.right - 15);
        else if (box.right() < r.left + 15) box.moveRight(r.left + 15);
        if (box.bottom() < r.top + fm.height()) box.moveBottom(r.top + fm.height());
        else if (box.top() > r.bottom - fm.height()) box.moveTop(r.bottom - fm.height());
    } else {
        // Default spot: the top right corner, 3 px in from the plot's right edge and 5 px down.
        box = QRect(r.right - 3 - w, 5, w, h);
    }
    m_box = box;
    const GraphRect& a = m_layout.area;
    p.setClipRect(QRect(a.left, a.top, a.Width(), a.Height()));
    p.fillRect(box, Qt::white);
    int y = box.top();
    for (const Line& l : lines) {
        p.setFont(PlotFont(l.italic));
        p.setPen(l.color);
        p.drawText(QRect(box.left() + 3, y, w, fm.height()), Qt::AlignLeft | Qt::AlignTop, l.text);
        y += fm.height();
    }
    // The frame is drawn only on screen; printed boxes have none.
    if (!printing) {
        p.setPen(QPen(Qt::black, 0));
        p.setBrush(Qt::NoBrush);
        p.drawRect(box.adjusted(0, 0, -1, -1));
    }
    p.restore();
}

void CXYPlotWnd::DrawMarkerLines(QPainter& p, bool printing) {
    // Draws the markers of the slot holding the model's marker channel, and nothing when no slot
    // holds it.
    const int slot = m_model.YSlotOf(m_model.markerChannel);
    const XYPlotChannel* y = m_model.Y(slot);
    if (!y) return;
    const GraphRect& a = m_layout.area;
    p.save();
    p.setClipRect(QRect(a.left, a.top, a.Width(), a.Height()));
    if (m_model.polar) {
        DrawPolarMarkers(p, *y, printing);
        p.restore();
        return;
    }
    // The values show while a line is dragged, and always on paper.
    DrawMinMaxMarkers(m_graph, &p, y->channelIndex, y->firstMarker, y->secondMarker,
                      printing || m_drag == Drag::Marker ? 1 : 0, 0);
    p.restore();
}

std::array<QPoint, 4> CXYPlotWnd::PolarHandlePoints(const XYPlotChannel& y) const {
    // Handles in the order used by m_markerIndex and PressAt: 0 the first X marker on the centre
    // row, 1 the first Y marker on the centre column, 2 the second X marker, 3 the second Y
    // marker.
    const QPoint c = PolarCentre();
    const int x1 = ShiftedX(m_model.xMarkers[0]), x2 = ShiftedX(m_model.xMarkers[1]);
    const int y1 = YOf(y.channelIndex, y.firstMarker), y2 = YOf(y.channelIndex, y.secondMarker);
    return {QPoint(x1, c.y()), QPoint(c.x(), y1), QPoint(x2, c.y()), QPoint(c.x(), y2)};
}

void CXYPlotWnd::DrawPolarMarkers(QPainter& p, const XYPlotChannel& y, bool printing) {
    const QPoint c = PolarCentre();
    const std::array<QPoint, 4> h = PolarHandlePoints(y);
    const int cx = c.x(), cy = c.y(), x1 = h[0].x(), y1 = h[1].y(), x2 = h[2].x(), y2 = h[3].y();
    const QColor blue(0, 0, 255);
    QPen pen(blue, printing ? 1 : 0, Qt::DashDotLine);
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    // Four quarters of ellipses around the centre, each through two neighbouring markers.
    p.drawArc(QRect(QPoint(x1, y2), QPoint(2 * cx - x1, 2 * cy - y2)), 90 * 16, 90 * 16);
    p.drawArc(QRect(QPoint(2 * cx - x2, y2), QPoint(x2, 2 * cy - y2)), 0, 90 * 16);
    p.drawArc(QRect(QPoint(2 * cx - x2, 2 * cy - y1), QPoint(x2, y1)), 270 * 16, 90 * 16);
    p.drawArc(QRect(QPoint(x1, 2 * cy - y1), QPoint(2 * cx - x1, y1)), 180 * 16, 90 * 16);
    p.setPen(QPen(blue, 0));
    // Handles are 6x6 squares; PressAt accepts a 7x7 square from the same corner.
    for (const QPoint& q : h) p.drawRect(QRect(q.x() - 3, q.y() - 3, 6, 6));
    // The dragged handle's value; on paper all four.
    const QFontMetrics fm = p.fontMetrics();
    const CChannel* xc = m_model.XChannel();
    const GraphRect& a = m_layout.area;
    // Even k label X markers with the X channel's value, odd k the slot's Y markers.
    for (int k = 0; k < 4; ++k) {
        if (!printing && !(m_drag == Drag::Marker && m_markerIndex == k)) continue;
        const bool isX = k == 0 || k == 2;
        const CChannel* ch = isX ? xc : y.channel;
        if (!ch) continue;
        const int code = isX ? m_model.xMarkers[k / 2] : (k == 1 ? y.firstMarker : y.secondMarker);
        const QString text = FromCp1252(FormatC(" %.*f %s ", ch->GetDisplayDecimals(), double(ch->CodeToValue(code)), ch->unit.c_str()));
        const int w = fm.horizontalAdvance(text), th = fm.height();
        // The label sits just above its handle, but inside the area when the handle lies below the
        // bottom or the label would rise past the top.
        int top = h[size_t(k)].y() - th;
        if (h[size_t(k)].y() > a.bottom) top = a.bottom - th - 3;
        else if (top < a.top) top = a.top + 3;
        int left = k == 0 ? h[0].x() - w - 3 : h[size_t(k)].x() + 3;
        // The upper bound is raised to the lower one so a very narrow area still gives a valid
        // clamp range.
        left = std::clamp(left, a.left + 2, std::max(a.left + 2, a.right - 2 - w));
        const QRect box(left, top, w, th);
        p.fillRect(box, QColor(255, 255, 196));
        p.setPen(QPen(Qt::black, 0));
        p.drawRect(box.adjusted(0, 0, -1, -1));
        p.drawText(box, Qt::AlignLeft | Qt::AlignVCenter, text);
    }
}

// Prints the plot into rect on the given painter, then puts the screen state back. Font metrics
// come from the print device, so every text height here is in that device's pixels.
void CXYPlotWnd::PrintPlot(QPainter& p, const QRect& rect) {
    const XYPlotLayout screen = m_layout;
    const QFontMetrics fm(PlotFont(), p.device());
    // QRect's right and bottom are inclusive, so one is added to get the exclusive edges GraphRect
    // uses.
    GraphRect client{rect.left(), rect.top(), rect.right() + 1, rect.bottom() + 1};
    if (m_model.polar) {
        // Polar plots are cut to a square anchored at the top-left of the page rect.
        const int side = std::min(client.Width(), client.Height());
        client.right = client.left + side;
        client.bottom = client.top + side;
    }
    // A strip left of the plot holds the rotated scales: one per channel alone
    // (label and numbers), one per group (unit, the members' names, numbers).
    std::vector<const CChannel*> ys;
    std::vector<int> slots;
    for (int k = 0; k < CXYPlotModel::kYSlots; ++k)
        if (const XYPlotChannel* y = m_model.Y(k); y && y->channel) {
            ys.push_back(y->channel);
            slots.push_back(y->channelIndex);
        }
    const std::vector<std::vector<int>> scales = GroupPrintScales(ys);
    // A lone channel's strip is two text lines wide; a group's strip is three.
    auto stripWidth = [&](const std::vector<int>& members) { return (members.size() > 1 ? 3 : 2) * fm.height(); };
    int scalesWidth = 0;
    for (const auto& members : scales) scalesWidth += stripWidth(members);
    // The plot starts after all the strips but always keeps at least one pixel of width.
    client.left = std::min(client.right - 1, client.left + scalesWidth);
    // In cartesian mode the label band is two print lines; polar mode needs none.
    Prepare(client, true, m_model.polar ? 0 : 2 * fm.height());
    // The printed min/max box goes 30 px below the plot, where DrawMinMaxBox reads it.
    m_printBoxTop = m_layout.plot.bottom + 30;
    DrawPlot(p, client, true);
    DrawMarkerLines(p, true);
    DrawMinMaxBox(p, true);
    p.save();
    p.setFont(PlotFont());
    const GraphRect& r = m_layout.plot;
    int right = r.left;
    // Strips are laid leftwards from the plot's left edge, each scale drawn for its group's last
    // member.
    for (const auto& members : scales) {
        const CChannel* c = ys[size_t(members.back())];
        const int width = stripWidth(members);
        const GraphRect strip{right - width, r.top, right, r.bottom};
        int multiplier = 1;
        // DrawChannelScale reports the multiplier it used, and the label below shows it.
        DrawChannelScale(m_graph, &p, slots[size_t(members.back())], strip, &multiplier, 0);
        p.save();
        p.translate(strip.left, strip.bottom);
        // After the rotation x runs up the strip from its bottom and y runs rightwards, so text
        // line n sits n line heights in from the strip's left edge.
        p.rotate(-90.0);
        auto write = [&](int line, int at, const std::string& text, const CChannel* colour) {
            p.setPen(ColorOf(colour));
            const QString shown = FromCp1252(text);
            p.drawText(QRect(at, line * fm.height(), r.Height(), fm.height()), Qt::AlignLeft | Qt::AlignTop, shown);
            // Returns where the next piece of text starts on the same line.
            return at + fm.horizontalAdvance(shown);
        };
        if (members.size() > 1) {
            // A group's head: the shared unit, then every member's name in its colour.
            write(0, 0, FormatC("(%s)", c->unit.c_str()), c);
            int at = 0;
            for (size_t i = 0; i < members.size(); ++i) {
                const CChannel* m = ys[size_t(members[i])];
                // Each member's name is written in its own colour after the previous one.
                at = write(1, at, i == 0 ? m->name : FormatC(" ,%s", m->name.c_str()), m);
            }
        } else {
            // Lone channel label: name, unit in brackets when it differs from the name, and the
            // scale's multiplier when it is not 1.
            write(0, 0,
                  c->unit == c->name ? (multiplier == 1 ? c->name : FormatC("%s  x %d", c->name.c_str(), multiplier))
                  : multiplier == 1  ? FormatC("%s (%s)", c->name.c_str(), c->unit.c_str())
                                     : FormatC("%s (%s x %d)", c->name.c_str(), c->unit.c_str(), multiplier),
                  c);
        }
        p.restore();
        right -= width;
    }
    p.restore();
    // The screen's rectangles come back; the next paint rebuilds the picture.
    m_graph.printing = 0;
    m_layout = screen;
    m_graph.SetPlotRects(&m_layout.plot, nullptr, nullptr);
    Relayout();
}

// ---------------------------------------------------------------- mouse

void CXYPlotWnd::PressAt(int x, int y, bool ctrl) {
    // Presses outside the widget or on the scroll bar are ignored.
    if (x < 0 || y < 0 || x >= width() || y >= Client().bottom) return;
    const GraphRect& r = m_layout.plot;
    // A marker line's handle takes the press whatever the tool.
    if (const XYPlotChannel* marked = m_model.Y(m_model.YSlotOf(m_model.markerChannel))) {
        int hit = -1;
        if (m_model.polar) {
            const std::array<QPoint, 4> h = PolarHandlePoints(*marked);
            for (int k = 0; k < 4 && hit < 0; ++k)
                if (QRect(h[size_t(k)].x() - 3, h[size_t(k)].y() - 3, 7, 7).contains(x, y)) hit = k;
        } else if (PointStrictlyInRect(m_graph.minimumBox, x, y)) {
            hit = 1;
        } else if (PointStrictlyInRect(m_graph.maximumBox, x, y)) {
            hit = 3;
        }
        if (hit >= 0) {  // 0, 2: the X markers; 1, 3: the channel's first and second
            m_drag = Drag::Marker;
            m_markerIndex = hit;
            update();
            return;
        }
    }
    const bool inPlot = PointStrictlyInRect(r, x, y) != 0;
    // Y is zoomed too unless the model is in table view, and only in polar mode, or when the press
    // is inside the plot and the scale pane's CountVisibleScales equals its ScaleWidth.
    const bool yToo = !m_model.tableView && (m_model.polar || (m_owner->ScalePane() &&
                      m_owner->ScalePane()->CountVisibleScales() == m_owner->ScalePane()->ScaleWidth() && inPlot));
    int tool = m_owner->Tool();
    // Ctrl swaps tools 4 and 5; both of them go to the owner's ZoomX.
    if (ctrl) tool = tool == 4 ? 5 : tool == 5 ? 4 : tool;
    if (tool == 4 || tool == 5) {
        m_owner->ZoomX(tool == 4, x, y, yToo);
        return;
    }
    // Only tool 0 starts a drag: pressing inside the min/max box moves it, anywhere else pans from
    // the current X offset.
    if (tool != 0) return;
    m_dragX = x;
    m_dragY = y;
    if (m_box.contains(x, y)) {
        m_drag = Drag::Box;
        m_boxStart = m_box;
    } else {
        m_drag = Drag::Pan;
        m_panStart = m_model.XOffset();
    }
}

// Carries on the drag that PressAt started.
void CXYPlotWnd::MoveTo(int x, int y, bool leftDown) {
    if (m_drag == Drag::Pan) {
        // A move without the left button ends the pan, in case the release event was missed.
        if (!leftDown) {
            ReleaseAt();
            return;
        }
        // The pan is measured from the press point and the offset at press time, so rounding does
        // not add up over many moves. The owner redraws at once, not on the next event loop pass.
        if (m_model.Pan(m_panStart, m_dragX, x, m_layout.plot.Width())) {
            m_shift = m_model.ScrollShift(m_layout.plot.Width());
            UpdateScrollBar();
            m_owner->RedrawNow();
        }
    } else if (m_drag == Drag::Marker) {
        XYPlotChannel* c = m_model.Y(m_model.YSlotOf(m_model.markerChannel));
        if (!c) return;
        const QPoint centre = PolarCentre();
        if (m_markerIndex == 0 || m_markerIndex == 2) {
            // The first X marker stays left of the centre, the second right of it.
            const int at = m_markerIndex == 0 ? std::min(x, centre.x()) : std::max(x, centre.x());
            // Adding m_shift undoes the scroll shift that ShiftedX subtracts, giving the unshifted
            // pixel that XCodeAtX looks up.
            m_model.xMarkers[m_markerIndex / 2] = XCodeAtX(m_xPixels, at + m_shift);
        } else {
            // Polar: the first Y marker below the centre, the second above it.
            int at = y;
            if (m_model.polar) at = m_markerIndex == 1 ? std::max(y, centre.y()) : std::min(y, centre.y());
            (m_markerIndex == 1 ? c->firstMarker : c->secondMarker) = m_graph.RawCodeAtY(m_layout.plot.bottom - at, c->channelIndex);
        }
        update();
    } else if (m_drag == Drag::Box) {
        // The box follows the pointer from where it stood at the press.
        m_box = m_boxStart.translated(x - m_dragX, y - m_dragY);
        // A box moved only sideways goes back to its corner at the next paint.
        if (y != m_dragY) m_boxPlaced = true;
        update();
    }
}

// Ends any drag; the repaint drops the marker value labels that show only while dragging.
void CXYPlotWnd::ReleaseAt() {
    m_drag = Drag::None;
    update();
}

void CXYPlotWnd::mousePressEvent(QMouseEvent* e) {
    // Only the left button starts anything; Ctrl is passed along to swap the zoom tools.
    if (e->button() == Qt::LeftButton) PressAt(e->pos().x(), e->pos().y(), e->modifiers() & Qt::ControlModifier);
}

void CXYPlotWnd::mouseMoveEvent(QMouseEvent* e) {
    // With mouse tracking on, the cursor follows the tool and the Ctrl state on every move, even
    // without a drag.
    m_owner->SetToolCursor(m_owner->Tool(), e->modifiers() & Qt::ControlModifier);
    if (m_drag != Drag::None) MoveTo(e->pos().x(), e->pos().y(), e->buttons() & Qt::LeftButton);
}

void CXYPlotWnd::mouseReleaseEvent(QMouseEvent* e) {
    // A release ends a drag only when one is running.
    if (e->button() == Qt::LeftButton && m_drag != Drag::None) ReleaseAt();
}

} // namespace tq
