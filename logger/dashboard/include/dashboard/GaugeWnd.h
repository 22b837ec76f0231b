#pragma once
// The child widget every gauge on a panel is: the gauge state of
// GaugeWindowModel plus the drawing frame shared by the gauge kinds. The
// static face is drawn once into a face image; each repaint copies it into a
// work image, draws the moving parts and puts the result on the screen in one
// drawImage. The widget is transparent to the mouse: the panel's owner does
// all hit-testing through the gauge set.

#include <QImage>
#include <QWidget>

#include "dashboard/BezelRenderer.h"
#include "dashboard/GaugeKinds.h"
#include "dashboard/GaugePainting.h"
#include "dashboard/GaugeSet.h"
#include "dashboard/GaugeWindowModel.h"
#include "dashboard/Skin.h"

namespace tq::dash {

class CGaugeWnd : public QWidget, public GaugeWindowModel {
public:
    ~CGaugeWnd() override;

    // GaugeWindowModel hooks.
    void Repaint() override { update(); }
    void ApplyWindowRect(const GRect& r) override;
    void RaiseToTop() override;
    void ShowInPanel() override { show(); }
    void HideFromPanel() override { hide(); }
    void UpdateRegion(const GRect* r) override;
    void SetTracker(int selected) override;
    void RepaintPanelArea() override;
    bool FaceCanBePainted() const override;

    void UpdateRegionFromWindow();
    void SetRegion(int height, int width);
    // The window's outline; while selected, the selection frame and its
    // handles as well (they sit in the corners a round outline cuts off).
    // Kept within the window: Qt takes the outline as what the window hides
    // of the gauges under it, and a pixel past its edge would stay unpainted there.
    void ApplyOutline(const QRegion& outline);
    // The pixels the selection frame and handles take, none while not selected.
    QRegion SelectionBand() const;

    // The whole gauge as it is on screen, composed now (tests, screenshots).
    QImage Render();
    // The same onto another surface at the gauge's place there.
    void RenderTo(QPainter& p, const QPoint& at);
    const QImage& Face() const { return m_face; }

    // Ring style the kinds draw with: the skin's, kept in 0..6, or 0 (flat)
    // while no bezel renderer is installed.
    static int RingStyle();
    // Labels show value / Multiplier().
    int Multiplier() const { return ScaleMultiplier(m_low, m_high, m_tickStep); }

protected:
    CGaugeWnd(QWidget* parent, float aspect);
    // The construction sequence every kind runs at the end of its constructor.
    void Construct(GaugeChannel* channel, const GRect& panel, int controlId, GaugeDefinition* definition);

    void paintEvent(QPaintEvent*) override;
    void moveEvent(QMoveEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;
    void hideEvent(QHideEvent*) override;

    virtual void DrawFace(const GRect& rc) = 0;
    virtual int RecalcGeometry(const GRect& client) = 0;
    virtual void DrawValueText(QPainter& p, const std::string& text) { (void)p, (void)text; }
    virtual void DrawMovingParts(QPainter& p) = 0;
    // The extremes start again from the current value (after inactivity, on "Reset Min Max").
    virtual void RestartMinMax() { m_min = m_max = m_value; }
    virtual QSize ComposedSize() const { return QSize(m_clientRect.width(), m_clientRect.height()); }

    // The client rectangle; the geometry is made anew when the window's size changed.
    GRect FollowWindowSize();
    // Drawing frame: face refresh, min/max restart, composition and one blit.
    void Draw(QPainter& screen, const GRect& rc);
    void DrawTrackerFrame(QPainter& p);
    void DrawBackground(QPainter& p, const GRect* clip);
    void DrawSegmentDigit(QPainter& p, int x, int y, int index, double scale);
    void DrawValue(QPainter& p, float value);
    void ReleaseFace();
    // The 3-D bezel over the client rectangle (round for the dial, else a rounded square).
    void DrawBezel(QPainter& p, bool circular);
    // Text with its top-left corner at (x, y), reading upwards when `upwards`.
    static void DrawTextAt(QPainter& p, int x, int y, const QString& text, bool upwards = false);
    bool EnsureFace(int w, int h);
    // Width of the bezel's ring on a face of the client size: the bezel is
    // made from a square of the long side, whatever the gauge's shape.
    int RingInset() const { return std::max(m_clientRect.width(), m_clientRect.height()) / kRingDivisor; }

    QColor Colour(uint32_t colorref) const { return ToQColor(colorref); }
    const SkinRecord& Skin() const { return CurrentSkin().skin; }

    QImage m_face;
    QImage m_work;

private:
    // Every gauge with a part in `area` (this one too) draws itself whole
    // again, and the panel its background there. A move, a restack, a
    // selection or a changed outline uncovers or covers gauges there, and Qt
    // alone would repaint only pieces of them: it counts on the pixels of an
    // opaque gauge under the area being its own, which they are not where
    // another gauge was drawn over them.
    void RepaintGaugesIn(const QRect& area);
    QRegion m_outline;
};

// Makes the window of a definition's kind; an unknown kind is shown as a dial.
class GaugeWidgetFactory : public GaugeWindowFactory {
public:
    explicit GaugeWidgetFactory(QWidget* parent) : m_parent(parent) {}
    std::unique_ptr<GaugeWindowModel> Create(const GaugeWindowSpec& spec) override;

private:
    QWidget* m_parent;
};

// Tracker outline (black dotted) and corner handles in the given colour.
void DrawTracker(QPainter& p, const CGaugeTracker& t, const QColor& handleColour);

} // namespace tq::dash
