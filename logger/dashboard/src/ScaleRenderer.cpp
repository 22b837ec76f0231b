#include <QFontMetrics>

#include "dashboard/GaugeKindWidgets.h"
#include "platform/CNumber.h"

namespace tq::dash {

void CScaleRenderer::SetRangeFromChannel(const GaugeChannel& channel) {
    m_low = std::min(channel.RangeMin(), channel.RangeMax());
    m_high = std::max(channel.RangeMin(), channel.RangeMax());
    m_tickDecimals = ComputeTickStep(m_low, m_high, 0, &m_step);
    m_valueDecimals = ComputeTickStep(m_low, m_high, 1, nullptr);
}

void CScaleRenderer::DrawValueLabelPrec(QPainter& p, int decimals, float value, int x, int y) {
    m_valueDecimals = decimals;
    DrawValueLabel(p, nullptr, value, x, y);
}

void CScaleRenderer::DrawValueLabel(QPainter& p, const GaugeChannel* channel, float value, int x, int y) {
    if (channel) SetRangeFromChannel(*channel);
    const QString text = QString::fromLatin1(tq::FormatC("%.*f", m_valueDecimals, double(value)).c_str());
    const QFontMetrics fm(p.font());
    const int w = fm.horizontalAdvance(text), h = fm.height();
    m_box = {x + 6, y - h / 2, x + 6 + w + 1, y - h / 2 + h - 1};
    p.drawText(QRect(m_box.left, m_box.top, w + 1, h), Qt::AlignLeft | Qt::AlignTop, text);
    p.save();
    p.setPen(QPen(Qt::black, 1));
    const QPoint pts[6] = {{x, y}, {m_box.left, m_box.top}, {m_box.right, m_box.top}, {m_box.right, m_box.bottom},
                           {m_box.left, m_box.bottom}, {x, y}};
    p.drawPolyline(pts, 6);
    p.restore();
}

} // namespace tq::dash
