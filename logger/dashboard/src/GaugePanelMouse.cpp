/*
 * Turns mouse presses, drags and releases over a gauge panel into moving, resizing and rubber-band
 * selection of the gauges in a CGaugeSet. Press stores the press point and a mode returned by the
 * set. Move applies offsets measured from that point to the selected gauges. Release stores their
 * layouts and clears the mode, so the calls must come in that order. A right click resets a
 * gauge's min and max, and SelectAlone serves a double click.
 */
#include "dashboard/GaugePanelMouse.h"

#include <QWidget>

#include "dashboard/GaugeSet.h"
#include "dashboard/GaugeTracker.h"

namespace tq::dash {

GaugeWindowModel* GaugePanelMouse::GaugeAt(const CGaugeSet& set, const QPoint& p) {
    // Scans from the last window to the first and returns the first one whose rectangle strictly
    // contains the point, so a click on the border hits nothing.
    for (int i = set.WindowCount() - 1; i >= 0; --i) {
        GaugeWindowModel* w = set.Window(i);
        if (w && w->WindowRect().strictlyContains(p.x(), p.y())) return w;
    }
    return nullptr;
}

void GaugePanelMouse::Press(CGaugeSet& set, const QPoint& p, Qt::MouseButton button, bool ctrl, bool resetNeedsCtrl) {
    if (button == Qt::LeftButton) {
        m_pressPoint = p;
        m_mode = set.OnButtonDown(p.x(), p.y(), ctrl);
        m_panel->update();
    } else if (button == Qt::RightButton && (ctrl || !resetNeedsCtrl)) {
        if (GaugeWindowModel* w = GaugeAt(set, p)) {
            w->m_resetMinMax = 1;
            w->Repaint();
        }
    }
}

void GaugePanelMouse::Move(CGaugeSet& set, const QPoint& p) {
    // The offsets are totals since the press, not since the previous move.
    const int dx = p.x() - m_pressPoint.x(), dy = p.y() - m_pressPoint.y();
    if (m_mode == 1) {
        for (int i = 0; i < set.WindowCount(); ++i)
            if (GaugeWindowModel* w = set.Window(i); w && w->m_selected) {
                w->Layout(true, nullptr, dx, dy, 0, 0);
                w->Repaint();
            }
    } else if (m_mode == 2) {
        for (int i = 0; i < set.WindowCount(); ++i) {
            GaugeWindowModel* w = set.Window(i);
            if (!w || !w->m_selected) continue;
            // The grabbed corner decides which way each offset grows the gauge.
            int gx = dx, gy = dy;
            switch (w->m_trackerHit) {
            // Dragging the top-left corner 10 right and 5 down gives gx = -10 and gy = -5.
            case CGaugeTracker::kHitTopLeft: gx = -dx, gy = -dy; break;
            case CGaugeTracker::kHitTopRight: gy = -dy; break;
            case CGaugeTracker::kHitBottomLeft: gx = -dx; break;
            default: break;
            }
            w->m_sizing = 1;
            w->Layout(true, nullptr, 0, 0, gx, gy);
            w->Repaint();
        }
    } else if (m_mode == 3) {
        set.TrackRubberBand(p.x(), p.y(), 1);
    } else {
        // No drag is in progress, so the panel is not repainted.
        return;
    }
    m_panel->update();
}

bool GaugePanelMouse::Release(CGaugeSet& set, const QPoint& p, bool ctrl) {
    // Returns false when no press started a drag.
    if (m_mode == 0) return false;
    for (int i = 0; i < set.WindowCount(); ++i) {
        GaugeWindowModel* w = set.Window(i);
        if (!w || !w->m_selected) continue;
        w->StoreLayout(w->WindowRect());
        w->m_sizing = 0;
        // Marking the face dirty makes it redraw at the stored size.
        w->m_faceDirty = 1;
        w->Repaint();
    }
    // A press and release in move mode also counts as a click for selection. Mode 3 ends the
    // rubber band with step 2.
    if (m_mode == 1) set.OnClickSelect(p.x(), p.y(), ctrl);
    if (m_mode == 3) set.TrackRubberBand(p.x(), p.y(), 2);
    m_mode = 0;
    m_panel->update();
    return true;
}

GaugeWindowModel* GaugePanelMouse::SelectAlone(CGaugeSet& set, const QPoint& p) {
    GaugeWindowModel* hit = GaugeAt(set, p);
    // A double click edits one gauge: it is selected alone, with or without Ctrl.
    for (int i = 0; i < set.WindowCount(); ++i) {
        GaugeWindowModel* w = set.Window(i);
        if (w && w != hit && w->m_selected) {
            w->SetTracker(0);
            w->Repaint();
        }
    }
    if (hit && !hit->m_selected) {
        hit->SetTracker(1);
        hit->m_primarySelected = 1;
        hit->Repaint();
    }
    m_panel->update();
    return hit;
}

} // namespace tq::dash
