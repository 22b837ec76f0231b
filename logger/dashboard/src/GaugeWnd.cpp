/*
 * Provides the shared base window for every dashboard gauge kind. Each gauge keeps a cached face
 * image that is rebuilt only when marked dirty or when its inactive state flips. On every paint,
 * the face is copied into a work image, the moving parts are drawn over it, and the result is
 * scaled onto the client area with the selection tracker on top. The window is masked to an
 * outline, rounded when a bezel ring style is active, which is united with the selection frame and
 * handles. Any change in the mask, position or size repaints the panel and the overlapping sibling
 * gauges. A factory at the end builds the concrete gauge kind for a spec.
 */
#include "dashboard/GaugeWnd.h"

#include <QFontMetrics>
#include <QPainterPath>
#include <QPaintEvent>
#include <QMoveEvent>
#include <QResizeEvent>
#include <cmath>

#include "widgetlayout/WidgetLayout.h"
#include "dashboard/DialGauge.h"
#include "dashboard/GaugeKindWidgets.h"
#include "platform/CNumber.h"
#include "platform/Cp1252Qt.h"

namespace tq::dash {

// The gauge passes mouse events through to whatever lies beneath it. It starts out opaque because
// Draw covers the whole client area, and ApplyOutline later turns opacity off when the mask leaves
// corners uncovered.
CGaugeWnd::CGaugeWnd(QWidget* parent, float aspect) : QWidget(parent) {
    m_aspect = aspect;
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_OpaquePaintEvent);
    setAttribute(Qt::WA_NoSystemBackground);
    setMouseTracking(false);
    hide();
}

CGaugeWnd::~CGaugeWnd() = default;

void CGaugeWnd::Construct(GaugeChannel* channel, const GRect& panel, int controlId, GaugeDefinition* definition) {
    m_panelRect = panel;
    m_channel = channel;
    m_slot = channel ? channel->FrameSlot() : 0;
    AttachDefinition(definition);
    GRect r;
    // Layout is run with move false, and its rectangle becomes both m_windowRect and the widget's
    // geometry.
    Layout(false, &r, 0, 0, 0, 0);
    m_windowRect = r;
    setGeometry(ToQRect(r));
    SetControlId(this, controlId);
    if (channel) setWindowTitle(FromCp1252(channel->Name()));
    BindChannel(channel, channel ? channel->FrameSlot() : -1, definition);
    raise();
}

namespace {

// A function-local static holds a single renderer shared by all gauges. Installing a new one
// destroys the previous one.
std::unique_ptr<BezelRenderer>& BezelSlot() {
    static std::unique_ptr<BezelRenderer> renderer;
    return renderer;
}

} // namespace

void InstallBezelRenderer(std::unique_ptr<BezelRenderer> renderer) { BezelSlot() = std::move(renderer); }
BezelRenderer* InstalledBezelRenderer() { return BezelSlot().get(); }

// With no renderer installed the style is 0 (no ring), so SetRegion falls back to a plain
// rectangle. A skin value outside 0..6 is clamped into that range.
int CGaugeWnd::RingStyle() {
    if (!InstalledBezelRenderer()) return 0;
    return std::clamp(int(CurrentSkin().skin.ringStyle), 0, 6);
}

void CGaugeWnd::DrawBezel(QPainter& p, bool circular) {
    BezelRenderer* r = InstalledBezelRenderer();
    const int style = RingStyle();
    // Nothing is drawn without a renderer, with ring style 0, or before the client rectangle has a
    // size.
    if (!r || style == 0 || m_clientRect.empty()) return;
    const SkinState& st = CurrentSkin();
    BezelLook look;
    look.style = style;
    look.ring = st.skin.ring;
    look.background = st.skin.background;
    look.picture = st.HasPicture();
    look.circular = circular;
    r->Render(p, ToQRect(m_clientRect), look);
}

void CGaugeWnd::DrawTextAt(QPainter& p, int x, int y, const QString& text, bool upwards) {
    const QFontMetrics fm(p.font());
    const QRect box(0, 0, fm.horizontalAdvance(text) + 1, fm.height());
    p.save();
    p.translate(x, y);
    // After the translate, (x,y) is the text's top-left corner. Rotating by -90 makes the text run
    // upward from that point.
    if (upwards) p.rotate(-90);
    p.drawText(box, Qt::AlignLeft | Qt::AlignTop, text);
    p.restore();
}

void CGaugeWnd::ApplyWindowRect(const GRect& r) { setGeometry(ToQRect(r)); }

void CGaugeWnd::RaiseToTop() {
    raise();
    RepaintGaugesIn(geometry());
}

void CGaugeWnd::SetTracker(int selected) {
    GaugeWindowModel::SetTracker(selected);
    // The kinds give their outline before the tracker exists: add its frame now.
    ApplyOutline(m_outline);
}

// Repaints the union of the old and new rectangles so the uncovered area is redrawn. For example,
// a 50x50 gauge moved from (10,10) to (30,10) repaints x 10..79 and y 10..59.
void CGaugeWnd::moveEvent(QMoveEvent* e) { RepaintGaugesIn(QRect(e->oldPos(), size()) | geometry()); }

void CGaugeWnd::resizeEvent(QResizeEvent* e) {
    // The outline follows the size also while selected (a handle dragged).
    UpdateRegion(nullptr);
    RepaintGaugesIn(QRect(pos(), e->oldSize()) | geometry());
}

void CGaugeWnd::hideEvent(QHideEvent*) { RepaintGaugesIn(geometry()); }

// Masked gauges that are not opaque show their siblings through the uncovered corners. Updating
// only the panel would therefore leave those siblings stale, so each visible sibling gauge that
// overlaps the area is updated too. Nothing happens while the panel is hidden.
void CGaugeWnd::RepaintGaugesIn(const QRect& area) {
    QWidget* panel = parentWidget();
    if (!panel || area.isEmpty() || !panel->isVisible()) return;
    panel->update(area);
    for (QObject* o : panel->children()) {
        auto* g = dynamic_cast<CGaugeWnd*>(o);
        if (g && g->isVisible() && g->geometry().intersects(area)) g->update();
    }
}

void CGaugeWnd::RepaintPanelArea() {
    if (parentWidget()) parentWidget()->update(geometry());
}

bool CGaugeWnd::FaceCanBePainted() const {
    // Qt sends no paint event to a widget whose mask its opaque siblings
    // cover whole.
    if (!isVisible()) return true;
    // A visible gauge counts as paintable only if part of it shows inside its mask. A hidden gauge
    // returns true.
    QRegion shown = visibleRegion();
    if (!mask().isEmpty()) shown &= mask();
    return !shown.isEmpty();
}

void CGaugeWnd::UpdateRegion(const GRect* r) {
    // SetRegion takes height before width. A null rectangle means the window's current size is
    // used.
    if (r) SetRegion(r->height(), r->width());
    else UpdateRegionFromWindow();
}

void CGaugeWnd::UpdateRegionFromWindow() { SetRegion(height(), width()); }

void CGaugeWnd::SetRegion(int height, int width) {
    if (RingStyle() != 0) {
        // The corner diameter grows with the longer side divided by kRingDivisor, rounded, and
        // half of it is the corner radius. The extra pixel on each size is clipped off by the
        // intersection with rect() in ApplyOutline.
        const int c = int(2.0 * std::max(width, height) / kRingDivisor + 0.5);
        QPainterPath path;
        path.addRoundedRect(QRectF(0, 0, width + 1, height + 1), c / 2.0, c / 2.0);
        ApplyOutline(QRegion(path.toFillPolygon().toPolygon()));
    } else {
        ApplyOutline(QRegion(0, 0, width + 1, height + 1));
    }
}

void CGaugeWnd::ApplyOutline(const QRegion& outline) {
    // The bare outline is kept so that SetTracker can reapply it with the selection band once the
    // tracker exists.
    m_outline = outline;
    // A selected gauge keeps its outline: the gauges under its corners stay
    // in sight, the frame and handles are added to it.
    const QRegion next = (outline & rect()) | (SelectionBand() & rect());
    // An unchanged mask skips the attribute change and the sibling repaint.
    if (next == mask()) return;
    // Qt takes an opaque window as covering its whole rectangle, outline or
    // not, and paints nothing of the panel or other gauges there: the corners
    // a round outline leaves would keep whatever was last drawn in them (the
    // handles of a gauge just deselected, a gauge since moved away). Only a
    // window that fills its rectangle is opaque.
    setAttribute(Qt::WA_OpaquePaintEvent, next.isEmpty() || next == QRegion(rect()));
    // An empty result removes the mask rather than setting an empty one.
    if (next.isEmpty()) clearMask();
    else setMask(next);
    RepaintGaugesIn(geometry());
}

QRegion CGaugeWnd::SelectionBand() const {
    // The band is empty unless the gauge is selected and has a tracker.
    if (!m_selected || !m_tracker) return QRegion();
    // As DrawTracker draws them: the frame one pixel outside the tracker's rectangle, the handles inside it.
    const QRect frame = ToQRect(m_tracker->rect).adjusted(-1, -1, 1, 1);
    // The frame minus its inset leaves a one-pixel ring. For a tracker at (0,0,100,50), the frame
    // spans -1..100 by -1..50, and only its border pixels remain.
    QRegion band = QRegion(frame) - QRegion(frame.adjusted(1, 1, -1, -1));
    // Handles join the band only for resizable tracker styles, matching what DrawTracker fills.
    if (m_tracker->style & (CGaugeTracker::kResizeInside | CGaugeTracker::kResizeOutside))
        for (int h = CGaugeTracker::kHitTopLeft; h <= CGaugeTracker::kHitBottomLeft; ++h)
            band += ToQRect(m_tracker->HandleRect(h));
    return band;
}

void CGaugeWnd::ReleaseFace() {
    m_face = QImage();
    m_faceValid = 0;
}

// An existing face is reused while it is valid, so a size change must call ReleaseFace first or
// the old-sized image stays. A zero or negative size, or a failed allocation, leaves the face
// invalid, and Draw then paints nothing.
bool CGaugeWnd::EnsureFace(int w, int h) {
    if (m_faceValid) return true;
    if (w <= 0 || h <= 0) return false;
    m_face = QImage(w, h, QImage::Format_RGB32);
    if (m_face.isNull()) return false;
    m_faceValid = 1;
    return true;
}

GRect CGaugeWnd::FollowWindowSize() {
    const GRect client{0, 0, width(), height()};
    // A dial keeps a square face in a window that rounding left a pixel off square: only a real change redraws it.
    if ((client.width() != m_clientRect.width() || client.height() != m_clientRect.height()) && !m_sizing &&
        RecalcGeometry(client))
        m_faceDirty = 1;
    return client;
}

void CGaugeWnd::paintEvent(QPaintEvent*) {
    const GRect client = FollowWindowSize();
    QPainter p(this);
    Draw(p, client);
}

QImage CGaugeWnd::Render() {
    // The off-screen image is at least 1x1 and starts black, then goes through the same drawing
    // path as the screen.
    QImage out(std::max(1, width()), std::max(1, height()), QImage::Format_RGB32);
    out.fill(Qt::black);
    QPainter p(&out);
    RenderTo(p, QPoint(0, 0));
    return out;
}

void CGaugeWnd::RenderTo(QPainter& p, const QPoint& at) {
    const GRect client = FollowWindowSize();
    p.save();
    p.translate(at);
    Draw(p, client);
    p.restore();
}

void CGaugeWnd::Draw(QPainter& screen, const GRect& rc) {
    // Toggling inactive forces a rebuild because the face is drawn in different colours when
    // inactive. Each rebuild is counted in DrawStats.
    if (m_inactive != m_faceInactive || m_faceDirty) {
        m_faceInactive = m_inactive;
        DrawFace(rc);
        ++DrawStats().faceBuilds;
        m_faceDirty = 0;
    }
    // Inactive draws arm m_resetMinMax. The first active draw that shows min/max in number mode
    // then restarts them once.
    if (m_faceInactive) {
        m_resetMinMax = 1;
    } else if (m_resetMinMax && m_showMinMax && m_displayMode == kModeNumber) {
        m_resetMinMax = 0;
        RestartMinMax();
    }
    // If no face could be allocated, nothing is drawn, not even the tracker frame.
    if (!m_faceValid) return;
    const QSize size = ComposedSize();
    // The work image is reallocated only when ComposedSize changes.
    if (m_work.size() != size) m_work = QImage(size, QImage::Format_RGB32);
    {
        QPainter wp(&m_work);
        wp.drawImage(0, 0, m_face);
        wp.setRenderHint(QPainter::Antialiasing);
        DrawMovingParts(wp);
    }
    ++DrawStats().composes;
    // Only the width is compared: an equal width blits the image unscaled, and any other width
    // scales it smoothly into rc.
    if (rc.width() == size.width()) {
        screen.drawImage(rc.left, rc.top, m_work);
    } else {
        screen.setRenderHint(QPainter::SmoothPixmapTransform);
        screen.drawImage(ToQRect(rc), m_work);
    }
    DrawTrackerFrame(screen);
}

void CGaugeWnd::DrawTrackerFrame(QPainter& p) {
    if (!m_tracker) return;
    // Yellow marks the primary gauge of a multiple selection. Otherwise the handles use the skin's
    // inactive or scale colour.
    QColor c = m_primarySelected && m_multiSelected ? QColor(255, 255, 0)
               : m_faceInactive                     ? Colour(Skin().inactive)
                                                    : Colour(Skin().scale);
    DrawTracker(p, *m_tracker, c);
}

void DrawTracker(QPainter& p, const CGaugeTracker& t, const QColor& handleColour) {
    p.save();
    // Antialiasing is turned off so the one-pixel frame and handles land on whole pixels.
    p.setRenderHint(QPainter::Antialiasing, false);
    const QRect r = ToQRect(t.rect).adjusted(-1, -1, 1, 1);
    if (t.style & (CGaugeTracker::kSolidLine | CGaugeTracker::kDottedLine)) {
        p.setBrush(Qt::NoBrush);
        p.setPen(QPen(Qt::black, 1, (t.style & CGaugeTracker::kDottedLine) ? Qt::DotLine : Qt::SolidLine));
        // A 1-pixel pen on the rectangle shrunk by one outlines exactly the pixels of r, one pixel
        // outside the tracker's rectangle.
        p.drawRect(r.adjusted(0, 0, -1, -1));
    }
    if (t.style & (CGaugeTracker::kResizeInside | CGaugeTracker::kResizeOutside)) {
        for (int h = CGaugeTracker::kHitTopLeft; h <= CGaugeTracker::kHitBottomLeft; ++h)
            p.fillRect(ToQRect(t.HandleRect(h)), handleColour);
    }
    p.restore();
}

void CGaugeWnd::DrawBackground(QPainter& p, const GRect* clip) {
    const SkinState& st = CurrentSkin();
    const QRect client = ToQRect(m_clientRect);
    // Without a clip rectangle or a panel picture, the background is a solid fill.
    if (!clip || !st.HasPicture()) {
        p.fillRect(client, SharedPens().background);
        return;
    }
    // The panel's picture continues behind the gauge: map the gauge's corner to panel coordinates.
    const GRect panel = m_panelRect.deflated(2);
    // The picture's origin sits 2 pixels inside the panel rectangle, so the offset is measured
    // from the deflated panel.
    const QPoint inPanel = QPoint(clip->left, clip->top) + pos() - QPoint(panel.left, panel.top);
    const QImage& pic = st.picture;
    const int bw = pic.width(), bh = pic.height();
    if (st.skin.pictureMode == 1) {
        // Stretch mode scales panel pixels to picture pixels. For a 400-pixel-wide panel and a
        // 200-pixel-wide picture, sx is 0.5, so a gauge 100 pixels in reads from picture x 50.
        const double sx = double(bw) / std::max(1, panel.width()), sy = double(bh) / std::max(1, panel.height());
        const QRect src(int(inPanel.x() * sx + 0.5), int(inPanel.y() * sy + 0.5), int(client.width() * sx + 0.5),
                        int(client.height() * sy + 0.5));
        p.drawImage(client, pic, src);
        return;
    }
    // Tiled mode wraps the offset into the picture. An offset of -5 with a 64-pixel tile gives -5
    // % 64 = -5, which the next line turns into 59.
    int x0 = inPanel.x() % bw, y0 = inPanel.y() % bh;
    if (x0 < 0) x0 += bw;
    if (y0 < 0) y0 += bh;
    // The first tile row and column start partway into the picture, and later ones start at 0.
    // With x0 at 59, the first strip is 5 pixels wide, and the next one begins at x 5 with source
    // x 0.
    for (int y = 0, sy = y0; y < client.height(); y += bh - sy, sy = 0)
        for (int x = 0, sx = x0; x < client.width(); x += bw - sx, sx = 0)
            p.drawImage(QPoint(x, y), pic, QRect(sx, sy, bw - sx, bh - sy));
}

namespace {

// Each row holds the polygon for one segment. Only the first kSegmentPoints[s] points of row s are
// used, and the coordinates are multiplied by the scale.
const int kSegments[7][7][2] = {
    {{1, 0}, {11, 0}, {9, 2}, {3, 2}, {1, 0}},
    {{12, 8}, {12, 1}, {10, 3}, {10, 7}, {12, 7}},
    {{12, 10}, {12, 17}, {10, 15}, {10, 11}, {12, 11}},
    {{3, 16}, {9, 16}, {11, 18}, {1, 18}, {3, 16}},
    {{0, 10}, {0, 17}, {2, 15}, {2, 11}, {0, 11}},
    {{0, 8}, {0, 1}, {2, 3}, {2, 7}, {0, 7}},
    {{1, 9}, {3, 8}, {9, 8}, {11, 9}, {9, 10}, {3, 10}, {1, 9}},
};
const int kSegmentPoints[7] = {5, 5, 5, 5, 5, 5, 7};
// Bit s of an entry selects segment s, so a zero entry draws nothing.
const uint8_t kDigitMasks[12] = {0x3F, 0x06, 0x5B, 0x4F, 0x66, 0x6D, 0x7D, 0x07, 0x7F, 0x6F, 0x40, 0x00};

} // namespace

void CGaugeWnd::DrawSegmentDigit(QPainter& p, int x, int y, int index, double scale) {
    if (index < 0 || index > 11) return;  // only digits, minus and blank have a pattern
    // A scale of 0 derives the scale from the face size. Faces larger than 130 pixels grow in
    // proportion (260 gives 2.0), and smaller faces keep 1.0.
    if (scale == 0) scale = m_faceSize > 130 ? m_faceSize / 130.0 : 1.0;
    const SkinPens& pens = SharedPens();
    p.save();
    p.setPen(m_faceInactive ? QPen(pens.inactive.color(), 1) : pens.digit);
    p.setBrush(m_faceInactive ? pens.inactiveBrush : pens.digitBrush);
    for (int s = 0; s < 7; ++s) {
        if (!(kDigitMasks[index] & (1 << s))) continue;
        QPolygon poly;
        for (int k = 0; k < kSegmentPoints[s]; ++k)
            poly << QPoint(int(x + kSegments[s][k][0] * scale), int(y + kSegments[s][k][1] * scale));
        p.drawPolygon(poly, Qt::OddEvenFill);
    }
    p.restore();
}

void CGaugeWnd::DrawValue(QPainter& p, float value) {
    // The value is printed with m_valueDecimals decimals; for example, 2 decimals and 3.14159 give
    // "3.14".
    DrawValueText(p, tq::FormatC("%.*f", m_valueDecimals, double(value)));
}

std::unique_ptr<GaugeWindowModel> GaugeWidgetFactory::Create(const GaugeWindowSpec& spec) {
    QWidget* parent = m_parent;
    GaugeChannel* ch = spec.channel;
    const GRect& panel = spec.panel;
    GaugeDefinition* d = spec.definition;
    const int id = spec.controlId;
    // Any kind not listed falls to a dial gauge. The second channel is used only by polar gauges,
    // as the horizontal channel, and by dial gauges, as their single bar channel.
    switch (spec.kind) {
    case kGaugeVertBar:
        return std::make_unique<CVertBarGauge>(parent, ch, panel, id, d);
    case kGaugeHorzBar:
        return std::make_unique<CHorzBarGauge>(parent, ch, panel, id, d);
    case kGaugeDigital:
        return std::make_unique<CDigitalGauge>(parent, ch, panel, id, d);
    case kGaugeLight:
        return std::make_unique<CLightGauge>(parent, ch, panel, id, d);
    case kGaugeMultiBar:
        return std::make_unique<CMultiBarGauge>(parent, ch, panel, id, d, spec.bars);
    case kGaugePolar: {
        auto w = std::make_unique<CPolarGauge>(parent, ch, panel, id, d);
        if (spec.second) w->SetHorizontalChannel(spec.second);
        return w;
    }
    default: {
        auto w = std::make_unique<CDialGauge>(parent, ch, panel, id, d);
        if (spec.second) w->SetBarChannels({spec.second});
        return w;
    }
    }
}

} // namespace tq::dash
