/*
 * Draws a vertical colour legend for one chart channel: captions above and below, a colour bar,
 * tick labels and two draggable limit labels, with all colour and limit state held in m_model.
 * paintEvent renders into the off-screen image m_back and then copies it to the widget. Draw
 * stores the bar rectangle in m_bar and, on screen only, the two label rectangles that the mouse
 * handlers use for hit-testing and for turning a y position back into a value. PrintLegend reuses
 * Draw with a layout scaled by a caller-given width. A drag updates the model, repaints at once
 * and then calls the owner's redraw callback so the chart follows.
 */
#include "charts/window/ChartLegendWnd.h"
#include "charts/window/ChartPaint.h"

#include "dashboard/ScaleRenderer.h"
#include "platform/Cp1252Qt.h"
#include "widgetlayout/WidgetLayout.h"

#include <QApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QPalette>

#include <algorithm>

namespace tq {

CChartLegendWnd::CChartLegendWnd(const LegendChannel& channel, std::function<void()> redrawOwner, QWidget* parent)
    : QWidget(parent), m_model(channel), m_redrawOwner(std::move(redrawOwner)) {
    setFont(ChartFont());
    // Mouse tracking delivers move events with no button held; mouseMoveEvent uses those to end
    // any drag.
    setMouseTracking(true);
    // Every pixel is covered by the full-size back-buffer image drawn in paintEvent, so Qt need
    // not erase first.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void CChartLegendWnd::SetChannel(const LegendChannel& channel) {
    m_model.SetChannel(channel);
    update();
}

void CChartLegendWnd::SetColorStatistic(int statistic) {
    m_model.SetColorStatistic(statistic);
    update();
}

void CChartLegendWnd::SetColorScheme(int scheme) {
    // Repaints only when the model reports that the scheme actually changed.
    if (m_model.SetColorScheme(scheme)) update();
}

// No update() here, so the new range shows at the next repaint.
void CChartLegendWnd::SetRange(float a, float b) { m_model.SetRange(a, b); }

// Returns the font's line height, which Draw uses as the unit for the bar's margins. Top captions
// stack down from r.top(). Bottom captions are laid so the last one ends 2 px above r.bottom():
// with bottom() 199, height 14 and two lines, yb = 199 - 2 - 28 + 1 = 170, so the lines start at
// 170 and 184.
int CChartLegendWnd::DrawCaptions(QPainter& p, const QRect& r, bool printing) {
    // A negative colour statistic means the legend is inactive and is drawn in the disabled text
    // colour.
    const bool colored = m_model.ColorStatistic() >= 0;
    const QPalette pal = QApplication::palette();
    p.setPen(colored ? ChartColor(m_model.Channel().color) : pal.color(QPalette::Disabled, QPalette::Text));
    const int a = p.fontMetrics().height();
    const int flags = (printing ? Qt::AlignLeft : Qt::AlignHCenter) | Qt::AlignTop;
    int y = r.top();
    for (const std::string& line : m_model.TopCaptions()) {
        p.drawText(QRect(r.left(), y, r.width(), a), flags, FromCp1252(line));
        y += a;
    }
    const auto bottom = m_model.BottomCaptions();
    int yb = r.bottom() - 2 - a * int(bottom.size()) + 1;
    for (const std::string& line : bottom) {
        p.drawText(QRect(r.left(), yb, r.width(), a), flags, FromCp1252(line));
        yb += a;
    }
    return a;
}

void CChartLegendWnd::DrawBar(QPainter& p, const QRect& bar) {
    // An inactive legend is one solid grey bar.
    if (m_model.ColorStatistic() < 0) {
        p.fillRect(bar, QApplication::palette().color(QPalette::Disabled, QPalette::Text));
        return;
    }
    const int top = bar.top(), bottom = bar.bottom();
    const int lowY = m_model.HeightOf(m_model.LowLimit(), top, bottom);
    const int highY = m_model.HeightOf(m_model.HighLimit(), top, bottom);
    // The stretch between the low limit's y and the bar bottom is filled flat in the low limit's
    // colour, but only when that limit sits above the range minimum. The same applies to the high
    // limit toward the top.
    if (m_model.LowLimit() > m_model.RangeMin())
        p.fillRect(QRect(QPoint(bar.left(), lowY), QPoint(bar.right(), bottom)), ChartColor(m_model.GetColor(m_model.LowLimit())));
    if (m_model.HighLimit() < m_model.RangeMax())
        p.fillRect(QRect(QPoint(bar.left(), top), QPoint(bar.right(), highY)), ChartColor(m_model.GetColor(m_model.HighLimit())));
    // One colour per pixel row: the rows of a row share one value.
    for (int y = std::max(top, highY); y <= std::min(bottom, lowY); ++y) {
        // ValueAt turns the pixel row back into a value, so each row gets the colour of its own
        // value.
        p.setPen(ChartColor(m_model.GetColor(m_model.ValueAt(y, top, bottom))));
        p.drawLine(bar.left(), y, bar.right(), y);
    }
}

void CChartLegendWnd::DrawTicks(QPainter& p, const QRect& bar, int rightX) {
    const QFontMetrics fm = p.fontMetrics();
    // Labels are placed only if they do not run below limit. The limit starts 10 px under the bar
    // and, after each drawn label, moves to that label's top plus 4. A label whose top is 100
    // forces the next one to end at or above 104. Skipped labels leave the limit where it was.
    int limit = bar.bottom() + 10;
    for (const LegendTick& t : m_model.Ticks()) {
        const QString text = QString::fromStdString(t.text);
        const int y = m_model.HeightOf(t.value, bar.top(), bar.bottom());
        // Each label is right-aligned to rightX and vertically centred on its tick's y.
        const QRect r(rightX - fm.horizontalAdvance(text), y - fm.height() / 2, fm.horizontalAdvance(text), fm.height());
        if (r.bottom() > limit) continue;
        p.drawText(r, Qt::AlignRight | Qt::AlignVCenter, text);
        limit = r.top() + 4;
    }
}

void CChartLegendWnd::DrawHandles(QPainter& p, const QRect& bar, bool keepHitAreas) {
    const LegendChannel& c = m_model.Channel();
    // The callout renderer works on a dash::CalloutChannel, so the legend channel's range,
    // decimals and colour are copied into one.
    dash::CalloutChannel channel;
    channel.rangeMin = c.rangeMin;
    channel.rangeMax = c.rangeMax;
    channel.displayDecimals = m_model.ChannelDecimals();
    channel.color = c.color;
    // Each label's box is its handle.
    auto handle = [&](float limit) {
        dash::CScaleRenderer callout;
        // Each label is drawn just right of the bar at its limit's height. The renderer's m_box
        // then holds the drawn box.
        callout.DrawValueLabel(p, &channel, limit, bar.right() + 1, m_model.HeightOf(limit, bar.top(), bar.bottom()));
        return QRect(QPoint(callout.m_box.left, callout.m_box.top), QPoint(callout.m_box.right, callout.m_box.bottom));
    };
    const QRect low = handle(m_model.LowLimit());
    const QRect high = handle(m_model.HighLimit());
    // The stored hit areas come from screen painting only, so a print leaves them as they were.
    if (keepHitAreas) {
        m_lowHandle = low;
        m_highHandle = high;
    }
}

// Returns the bar rectangle. Draws captions, then the bar, then the ticks, then the handles. The
// handles must come last so their labels lie over the ticks.
QRect CChartLegendWnd::Draw(QPainter& p, const QRect& client, bool printing, int w) {
    const bool colored = m_model.ColorStatistic() >= 0;
    const int a = DrawCaptions(p, client, printing);
    QRect bar;
    if (!printing) {
        // On screen the bar is 10 px wide and leaves 40 px on its right for the handle labels.
        // With client.right() 99 the bar spans x 50 to 59. Its top is 3 lines below the client top
        // and its bottom 3 lines above the client bottom.
        bar = QRect(QPoint(client.right() - 40 - 10 + 1, client.top() + 3 * a), QPoint(client.right() - 40, client.bottom() - 3 * a + 1));
    } else {
        const QFontMetrics fm = p.fontMetrics();
        int widest = 0;
        for (const LegendTick& t : m_model.Ticks()) widest = std::max(widest, fm.horizontalAdvance(QString::fromStdString(t.text)));
        // When printing, sizes are percentages of w. The bar starts after a 5% margin plus the
        // widest tick text, is 12% of w wide, and ends 2 lines above the bottom.
        const int left = client.left() + 5 * w / 100 + widest;
        bar = QRect(QPoint(left, client.top() + 3 * a), QPoint(left + 12 * w / 100 - 1, client.bottom() - 2 * a + 1));
    }
    DrawBar(p, bar);
    p.setPen(colored ? QColor(Qt::black) : QApplication::palette().color(QPalette::Disabled, QPalette::Text));
    // Tick text ends 4 px left of the bar on screen. When printing it ends a further 5% of w to
    // the left.
    DrawTicks(p, bar, printing ? bar.left() - 5 * w / 100 - 4 : bar.left() - 4);
    if (colored) DrawHandles(p, bar, !printing);
    return bar;
}

void CChartLegendWnd::paintEvent(QPaintEvent*) {
    // m_back is remade through RecreateMemoryDC whenever its size differs from the widget size
    // times the device pixel ratio.
    if (m_back.size() != size() * devicePixelRatioF()) RecreateMemoryDC(this, &m_back);
    {
        // The inner scope ends this painter on m_back before the image is copied to the screen.
        QPainter p(&m_back);
        p.setFont(font());
        const QRect client = rect();
        p.fillRect(client, m_model.ColorStatistic() < 0 ? QApplication::palette().color(QPalette::Button) : QColor(Qt::white));
        // The bar is kept for the mouse handlers, which convert between y and value with it.
        m_bar = Draw(p, client, false, 0);
    }
    QPainter screen(this);
    screen.drawImage(0, 0, m_back);
}

void CChartLegendWnd::PrintLegend(QPainter& p, const QRect& rect, int w, int h) {
    // The printed block is 2.5 h tall and right-aligned in rect, and is centred vertically in
    // rect. With h 40 and a rect 300 tall, the block is 100 tall and starts 100 below rect.top().
    const int blockHeight = 5 * h / 2;
    const QRect block(rect.right() - w + 1, rect.top() + (rect.height() - blockHeight) / 2, w, blockHeight);
    // save/restore keeps the pens set by Draw from leaking into the caller's painter.
    p.save();
    Draw(p, block, true, w);
    p.restore();
}

void CChartLegendWnd::mousePressEvent(QMouseEvent* e) {
    // Only a left click on an active legend can start a drag.
    if (e->button() != Qt::LeftButton || m_model.ColorStatistic() < 0) return;
    const QPoint pt = e->pos();
    // Points on a handle's edge do not count as hits.
    auto strictlyIn = [&](const QRect& r) { return pt.x() > r.left() && pt.x() < r.right() && pt.y() > r.top() && pt.y() < r.bottom(); };
    // The high handle wins where both contain the point.
    if (strictlyIn(m_highHandle)) {
        // The offset between the click and the limit's y keeps the grab point under the pointer
        // during the drag. BeginDrag receives 2 for the high limit and 1 for the low one.
        m_dragOffset = pt.y() - m_model.HeightOf(m_model.HighLimit(), m_bar.top(), m_bar.bottom());
        m_model.BeginDrag(2);
    } else if (strictlyIn(m_lowHandle)) {
        m_dragOffset = pt.y() - m_model.HeightOf(m_model.LowLimit(), m_bar.top(), m_bar.bottom());
        m_model.BeginDrag(1);
    }
}

void CChartLegendWnd::mouseMoveEvent(QMouseEvent* e) {
    // A move with the left button up means any drag has ended.
    if (!(e->buttons() & Qt::LeftButton)) {
        m_model.EndDrag();
        return;
    }
    if (m_model.DragState() == 0) return;
    // Moving left of the bar's right edge or past the window's right edge cancels the drag.
    // Otherwise the limit follows the pointer's y minus the grab offset.
    if (e->pos().x() < m_bar.right() || e->pos().x() > rect().right()) m_model.CancelDrag();
    else m_model.DragTo(m_model.ValueAt(e->pos().y() - m_dragOffset, m_bar.top(), m_bar.bottom()));
    // repaint() draws at once, so the legend is current before the owner redraws.
    repaint();
    if (m_redrawOwner) m_redrawOwner();
}

} // namespace tq
