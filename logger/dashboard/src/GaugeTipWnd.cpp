/*
 * Shows a small tooltip over the gauge panel for the gauge under the pointer. FollowPointer asks
 * that gauge for text and either arms or cancels the tip through Track. A single-shot hover timer
 * delays the first appearance, and OnHover then sizes and places the tip at the cursor through
 * ShowAtPointer. m_tracking, m_visible and the timer always change together: Track(false) and
 * PointerLeft reset all three.
 */
#include "dashboard/GaugeTipWnd.h"

#include <QApplication>
#include <QCursor>
#include <QFontMetrics>
#include <QPainter>
#include <QStyle>

#include "dashboard/GaugePainting.h"
#include "dashboard/GaugePanelMouse.h"
#include "dashboard/GaugeSet.h"
#include "dashboard/GaugeTracker.h"

namespace tq::dash {

// Mouse events pass through the tip, so a tip shown under the cursor never takes the pointer away
// from the panel beneath.
CGaugeTipWnd::CGaugeTipWnd(QWidget* parent) : QWidget(parent) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    m_font = QFont(QStringLiteral("Tahoma"));
    // Converts 8.5 points to pixels at kLogicalDpi, rounded to the nearest pixel.
    m_font.setPixelSize(int(8.5 * kLogicalDpi / 72.0 + 0.5));
    m_hover.setSingleShot(true);
    connect(&m_hover, &QTimer::timeout, this, [this] { OnHover(); });
    hide();
}

void CGaugeTipWnd::Track(bool show) {
    if (show) {
        m_tracking = true;
        // The delay is the style's tooltip wake-up delay but never under 100 ms. While the tip is
        // hidden, each call restarts a running countdown, because QTimer::start restarts it. Once
        // the tip is shown, calls leave it where it is.
        if (!m_visible) m_hover.start(std::max(100, style()->styleHint(QStyle::SH_ToolTip_WakeUpDelay)));
        return;
    }
    hide();
    m_visible = false;
    m_tracking = false;
    m_hover.stop();
}

void CGaugeTipWnd::SetText(const std::string& text) {
    if (text == m_text) return;
    m_text = text;
    // A tip already on screen is resized and moved to the current pointer, since the new text
    // changes its width.
    if (m_visible) ShowAtPointer();
}

void CGaugeTipWnd::OnHover() {
    // Ignores a timeout that arrives after tracking ended or while there is no text to show.
    if (!m_tracking || m_text.empty()) return;
    m_visible = true;
    ShowAtPointer();
}

void CGaugeTipWnd::FollowPointer(const CGaugeSet& set, const QWidget* panel, const QPoint& p) {
    std::string text;
    const GaugeWindowModel* w = GaugePanelMouse::GaugeAt(set, p);
    const QPoint global = panel->mapToGlobal(p);
    // The gauge is found with panel coordinates, but it gets its tooltip text from the pointer's
    // global position.
    if (w && w->GetTooltipText(global.x(), global.y(), &text)) {
        SetText(text);
        Track(true);
    } else {
        Track(false);
    }
}

void CGaugeTipWnd::PointerLeft() {
    hide();
    m_visible = false;
    m_tracking = false;
    m_hover.stop();
}

void CGaugeTipWnd::ShowAtPointer() {
    QWidget* parent = parentWidget();
    if (!parent) return;
    const QFontMetrics fm(m_font);
    const QString t = QStringLiteral(" %1 ").arg(QString::fromLatin1(m_text.c_str()));
    const QPoint at = parent->mapFromGlobal(QCursor::pos());
    // The extra 2 pixels in each dimension leave a one-pixel margin, which paintEvent matches by
    // drawing the text offset by (1,1).
    const GRect r = PlaceTip(parent->width(), parent->height(), at.x(), at.y(), fm.horizontalAdvance(t) + 2,
                             fm.height() + 2);
    setGeometry(ToQRect(r));
    show();
    // Keeps the tip above the gauge windows that share its parent.
    raise();
    update();
}

void CGaugeTipWnd::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), palette().toolTipBase());
    p.setPen(palette().toolTipText().color());
    p.setFont(m_font);
    p.drawText(rect().adjusted(1, 1, 0, 0), Qt::AlignLeft | Qt::AlignTop,
               QStringLiteral(" %1 ").arg(QString::fromLatin1(m_text.c_str())));
}

} // namespace tq::dash
