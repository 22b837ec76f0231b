/*
 * Draws a numeric callout: the value as text just right of an anchor point, outlined by a line
 * from the anchor around the text box. Passing a channel first copies its ordered range, tick step
 * and display decimals into the renderer; those settings then persist for later calls.
 * DrawValueLabelPrec only replaces the decimals, keeping the earlier range and drawing in colour
 * 0.
 */
#include "dashboard/ScaleRenderer.h"

#include <QFontMetrics>
#include <algorithm>

#include "dashboard/Skin.h"
#include "document/Channel.h"
#include "platform/CNumber.h"

namespace tq::dash {

CalloutChannel CalloutChannel::Of(const tq::CChannel& channel) {
    CalloutChannel c;
    c.rangeMin = channel.rangeMin;
    c.rangeMax = channel.rangeMax;
    c.displayDecimals = channel.GetDisplayDecimals();
    c.color = channel.GetColor();
    return c;
}

void CScaleRenderer::SetRangeFromChannel(const CalloutChannel& channel) {
    // min/max keeps low <= high even when a channel's range is stored reversed.
    m_low = std::min(channel.rangeMin, channel.rangeMax);
    m_high = std::max(channel.rangeMin, channel.rangeMax);
    m_tickDecimals = ComputeTickStep(m_low, m_high, 0, &m_step);
    m_valueDecimals = channel.displayDecimals;
}

void CScaleRenderer::DrawValueLabelPrec(QPainter& p, int decimals, float value, int x, int y) {
    m_valueDecimals = decimals;
    DrawValueLabel(p, nullptr, value, x, y);
}

void CScaleRenderer::DrawValueLabel(QPainter& p, const CalloutChannel* channel, float value, int x, int y) {
    if (channel) SetRangeFromChannel(*channel);
    const QString text = QString::fromLatin1(tq::FormatC("%.*f", m_valueDecimals, double(value)).c_str());
    const QFontMetrics fm(p.font());
    const int w = fm.horizontalAdvance(text), h = fm.height();
    // For x=100, y=50, h=14, w=30 the box spans left 106, top 43, right 137, bottom 56, vertically
    // centred on y.
    m_box = {x + 6, y - h / 2, x + 6 + w + 1, y - h / 2 + h - 1};
    p.drawText(QRect(m_box.left, m_box.top, w + 1, h), Qt::AlignLeft | Qt::AlignTop, text);
    // save/restore keeps the outline pen from leaking into the caller's painter.
    p.save();
    p.setPen(QPen(ToQColor(channel ? channel->color : 0), 1));
    // The anchor is both the first and last point, so the outline runs from the anchor to the
    // box's top-left corner, around the box and back.
    const QPoint pts[6] = {{x, y}, {m_box.left, m_box.top}, {m_box.right, m_box.top}, {m_box.right, m_box.bottom},
                           {m_box.left, m_box.bottom}, {x, y}};
    p.drawPolyline(pts, 6);
    p.restore();
}

} // namespace tq::dash
