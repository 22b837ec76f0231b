#pragma once
// The child widget every gauge on a panel is: the gauge state of
// GaugeWindowModel plus the drawing frame shared by the gauge kinds. The
// static face is drawn once into a face image; each repaint copies it into a
// work image, draws the moving parts and puts the result on the screen in one
// drawImage. The widget is transparent to the mouse: the panel's owner does
// all hit-testing through the gauge set.

#include <QImage>
#include <QWidget>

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
    void RaiseToTop() override { raise(); }
    void ShowInPanel() override { show(); }
    void UpdateRegion(const GRect* r) override;
    void RepaintPanelArea() override;
    bool FaceCanBePainted() const override;

    void UpdateRegionFromWindow();
    void SetRegion(int height, int width);

    // The whole gauge as it is on screen, composed now (tests, screenshots).
    QImage Render();
    // The same onto another surface at the gauge's place there.
    void RenderTo(QPainter& p, const QPoint& at);
    const QImage& Face() const { return m_face; }

    // Ring style the kinds draw with: the 3-D rings are not drawn yet, so every style draws as 0.
    static int RingStyle() { return 0; }

protected:
    CGaugeWnd(QWidget* parent, float aspect);
    // The construction sequence every kind runs at the end of its constructor.
    void Construct(GaugeChannel* channel, const GRect& panel, int controlId, GaugeDefinition* definition);

    void paintEvent(QPaintEvent*) override;

    virtual void DrawFace(const GRect& rc) = 0;
    virtual int RecalcGeometry(const GRect& client) = 0;
    virtual void DrawValueText(QPainter& p, const std::string& text) { (void)p, (void)text; }
    virtual void DrawMovingParts(QPainter& p) = 0;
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
    bool EnsureFace(int w, int h);

    QColor Colour(uint32_t colorref) const { return ToQColor(colorref); }
    const SkinRecord& Skin() const { return CurrentSkin().skin; }

    QImage m_face;
    QImage m_work;
};

// Makes a dial for every gauge kind until the other kinds exist.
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
