#pragma once
// The mouse on a panel of gauges: a press selects or grabs, dragging moves
// or resizes the selected gauges or draws the rubber band, the release keeps
// their new places, a double click selects one gauge alone. Shared by the
// dashboard and the playback window.

#include <QPoint>
#include <Qt>

class QWidget;

namespace tq::dash {

class CGaugeSet;
class GaugeWindowModel;

class GaugePanelMouse {
public:
    explicit GaugePanelMouse(QWidget* panel) : m_panel(panel) {}

    // The topmost gauge under the point (strict rectangle test).
    static GaugeWindowModel* GaugeAt(const CGaugeSet& set, const QPoint& p);

    // resetNeedsCtrl: the right button resets a gauge's marks only with Ctrl.
    void Press(CGaugeSet& set, const QPoint& p, Qt::MouseButton button, bool ctrl, bool resetNeedsCtrl);
    // With the left button held.
    void Move(CGaugeSet& set, const QPoint& p);
    // True when the selected gauges' places were stored.
    bool Release(CGaugeSet& set, const QPoint& p, bool ctrl);
    // The gauge under the point selected alone; null when there is none.
    GaugeWindowModel* SelectAlone(CGaugeSet& set, const QPoint& p);
    int Mode() const { return m_mode; }

private:
    QWidget* m_panel;
    QPoint m_pressPoint;
    int m_mode = 0;  // 0 none, 1 move, 2 resize, 3 rubber band
};

} // namespace tq::dash
