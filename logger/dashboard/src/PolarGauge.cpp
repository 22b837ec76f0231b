/*
 * Shows two channels as one vector on a square polar face: the bound channel is the vertical
 * component, and the one set by SetHorizontalChannel is the horizontal one. OnSample stores both
 * values. DrawFace draws rings, axes, marks and labels scaled to m_axisRange, the largest absolute
 * range bound of either channel, and recomputes the centre and cached envelope points.
 * DrawMovingParts then uses that geometry to draw the magnitude, the arrow and, when min/max is
 * shown, the envelope of the largest magnitude seen in each angular sector, so DrawFace has to run
 * first.
 */
#include <QFontMetrics>
#include <cmath>

#include "dashboard/GaugeKindWidgets.h"
#include "platform/Cp1252Qt.h"
#include "platform/CNumber.h"

namespace tq::dash {

namespace {

// Gauge texts come from the logs and settings: Windows-1252.
QString Latin(const std::string& s) { return tq::FromCp1252(s); }

} // namespace

CPolarGauge::CPolarGauge(QWidget* parent, GaugeChannel* channel, const GRect& panel, int controlId,
                         GaugeDefinition* definition)
    : CGaugeWnd(parent, 1.0f) {
    Construct(channel, panel, controlId, definition);
    SetRegion(height(), width());
}

// The horizontal channel is kept as the gauge's only bar channel, and the face is marked for
// redraw so its name and scale labels follow.
void CPolarGauge::SetHorizontalChannel(GaugeChannel* channel) {
    SetBarChannels({channel});
    m_faceDirty = 1;
}

void CPolarGauge::SetTracker(int selected) {
    m_selected = selected;
    UpdateRegion(nullptr);
    CGaugeWnd::SetTracker(selected);
}

// The region is clipped to a square whose side is the smaller dimension of r, or of the widget
// when r is null.
void CPolarGauge::UpdateRegion(const GRect* r) {
    const int a = r ? std::min(r->width(), r->height()) : std::min(width(), height());
    SetRegion(a, a);
}

void CPolarGauge::OnSample(const znx::SampleFrame* frame) {
    GaugeChannel* vc = m_channel;
    GaugeChannel* hc = Horizontal();
    // Both channels are needed. Without either of them, or without a frame, the gauge goes
    // inactive and repaints unconditionally.
    if (!frame || !vc || !hc) {
        m_displayMode = kModeNumber;
        m_inactive = 1;
        Repaint();
        return;
    }
    auto slotOf = [&](const GaugeChannel* c) -> const znx::SampleSlot* {
        return c->IsPlaceholder() || c->Id() < 0 || c->Id() >= znx::kFrameSlots ? nullptr : &frame->slots[c->Id()];
    };
    const znx::SampleSlot* vs = slotOf(vc);
    const znx::SampleSlot* hs = slotOf(hc);
    // Only plain values can be drawn as a vector: any other status leaves the gauge inactive.
    auto noData = [](const znx::SampleSlot* s) { return s && s->status != znx::kStatusPlain && s->status != 0; };
    // The gauge is also inactive when neither channel has a usable slot, and the last status is
    // reset to -1.
    if (noData(vs) || noData(hs) || (!vs && !hs)) {
        if (!m_inactive) {
            m_inactive = 1;
            Repaint();
        }
        m_lastStatus = -1;
        return;
    }
    bool changed = false;
    if (m_inactive) m_inactive = 0, changed = true;
    auto take = [&](const GaugeChannel* c, const znx::SampleSlot* s, float& into) {
        // A channel without a slot sits at the middle of its range: a range of -2 to 2 gives 0.
        const float v = s ? c->ValueOf(s->value) : (c->RangeMin() + c->RangeMax()) * 0.5f;
        if (v != into) into = v, changed = true;
    };
    take(vc, vs, m_vertValue);
    take(hc, hs, m_horzValue);
    if (changed) Repaint();
}

// The face is a square whose side is the smaller client dimension. Nothing is rebuilt, and 0 is
// returned, when that side is unchanged.
int CPolarGauge::RecalcGeometry(const GRect& client) {
    const int a = std::min(client.width(), client.height());
    if (m_clientRect.width() == a && !m_clientRect.empty()) return 0;
    ReleaseFace();
    m_faceSize = a;
    m_clientRect = {0, 0, a, a};
    m_ringRect = m_clientRect.deflated(1);
    if (RingStyle() != 0) m_ringRect = m_ringRect.deflated(a / kRingDivisor);
    m_centerX = m_ringRect.centreX();
    m_centerY = m_ringRect.centreY();
    m_work = QImage();
    return 1;
}

// Ranges of -3 to 1.5 and -0.5 to 2 give 3. A result of zero or a non-finite one falls back to 1,
// so later divisions by the range stay defined.
float CPolarGauge::AxisRange() const {
    float r = 0.0f;
    for (const GaugeChannel* c : {static_cast<const GaugeChannel*>(m_channel), static_cast<const GaugeChannel*>(Horizontal())})
        if (c) r = std::max({r, std::fabs(c->RangeMax()), std::fabs(c->RangeMin())});
    return std::isfinite(r) && r > 0 ? r : 1.0f;
}

// Each sector covers 2 degrees, counted anticlockwise from the right. The sine is subtracted
// because screen y grows downward, so sector 45 lands straight above the centre.
QPoint CPolarGauge::EnvelopeAt(int sector, float length) const {
    const double r = PolarEnvelopeRadius(length, m_ringRect.width(), m_axisRange);
    const double a = 2.0 * sector * M_PI / 180.0;
    return QPoint(int(std::cos(a) * r + m_centerX), int(m_centerY - std::sin(a) * r));
}

void CPolarGauge::DrawFace(const GRect&) {
    m_ringRect = m_clientRect;
    if (RingStyle() != 0) m_ringRect = m_ringRect.deflated(m_clientRect.width() / kRingDivisor);
    m_centerX = m_ringRect.centreX();
    m_centerY = m_ringRect.centreY();
    const int faceW = m_ringRect.width();
    // m_axisRange is refreshed on each face draw and is what ArrowTip and EnvelopeAt scale by.
    m_axisRange = AxisRange();
    const float R = m_axisRange;
    if (!EnsureFace(m_faceSize, m_faceSize)) return;
    const SkinPens& pens = SharedPens();
    const SkinRecord& skin = Skin();
    QPainter p(&m_face);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    const QPen scalePen = m_faceInactive ? pens.inactive : pens.scale;
    const QColor scaleColour = ToQColor(m_faceInactive ? skin.inactive : skin.scale);
    const int m = Multiplier();

    DrawBackground(p, &m_clientRect);
    if (RingStyle() == 0) {
        p.fillRect(ToQRect(m_clientRect), pens.face);
    } else {
        DrawBezel(p, false);
        p.fillRect(ToQRect(m_ringRect), pens.face);
    }
    p.setPen(scalePen);
    p.setBrush(pens.face);
    p.drawEllipse(ToQRectF(m_ringRect));
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(scaleColour, 1));
    // Inner rings have radii of 3/8, 2/8 and 1/8 of the face width; a 160-pixel face gives 60, 40
    // and 20.
    for (int k = 3; k >= 1; --k) {
        const int r = (k * faceW) / 8;
        p.drawEllipse(QPoint(m_centerX, m_centerY), r, r);
    }
    p.setPen(scalePen);
    p.drawLine(m_centerX, m_ringRect.top, m_centerX, m_ringRect.bottom);
    p.drawLine(m_ringRect.left, m_centerY, m_ringRect.right, m_centerY);

    if (m_markType != kMarkNone && -R <= m_markStart && m_markEnd <= R && !m_faceInactive) {
        p.setPen(QPen(ToQColor(skin.redline), 1));
        const double k = faceW * 0.5 / R;
        if (m_markStart == m_markEnd) {
            // A single-value mark becomes a circle whose radius scales the value by half the face
            // width over R, so the value R reaches the rim.
            const double r = faceW * m_markStart * 0.5 / R + 0.5;
            p.drawEllipse(QPointF(m_centerX, m_centerY), r, r);
        } else if (Horizontal() && Horizontal()->Gauge()) {
            const znx::GaugeBlock& hb = *Horizontal()->Gauge();
            const float vLow = std::min(m_markStart, m_markEnd), vHigh = std::max(m_markStart, m_markEnd);
            const float hLow = std::min(hb.limit1, hb.limit2), hHigh = std::max(hb.limit1, hb.limit2);
            // Each quarter pairs a vertical mark bound with a horizontal limit as its semi-axes,
            // giving a possibly elliptical outline.
            const std::pair<float, float> quarters[4] = {{vHigh, hHigh}, {vLow, hHigh}, {vLow, hLow}, {vHigh, hLow}};
            for (const auto& [a, b] : quarters) {
                if (a == 0 && b == 0) continue;
                const double ry = std::fabs(a) * k, rx = std::fabs(b) * k;
                const QRectF box(m_centerX - rx, m_centerY - ry, 2 * rx, 2 * ry);
                // Qt arcs start at three o'clock and run anticlockwise in sixteenths of a degree,
                // so the signs choose the quadrant: a > 0 with b < 0 starts at 90, the upper-left
                // quarter.
                const int start = a > 0 ? (b > 0 ? 0 : 90) : (b > 0 ? 270 : 180);
                p.drawArc(box, start * 16, 90 * 16);
            }
        }
    }

    m_labelFont = GaugeFont(faceW * 0.5);
    p.setFont(m_labelFont);
    p.setPen(scaleColour);
    const QFontMetrics lm(m_labelFont);
    // The axis ends are labelled ±R divided by the multiplier, with one more decimal than the tick
    // labels, at the top, right, bottom and left.
    const QString hi = Latin(tq::FormatC("%.*f", m_tickDecimals + 1, double(R / m)));
    const QString lo = Latin(tq::FormatC("%.*f", m_tickDecimals + 1, double(-R / m)));
    const int h = lm.height();
    DrawTextAt(p, m_centerX + 2, m_ringRect.top + 3, hi);
    DrawTextAt(p, m_ringRect.right - lm.horizontalAdvance(hi) - 2, m_centerY - h, hi);
    DrawTextAt(p, m_centerX - lm.horizontalAdvance(lo) - 2, m_ringRect.bottom - h - 3, lo);
    DrawTextAt(p, m_ringRect.left + 2, m_centerY, lo);

    const QFont italic = GaugeFont(faceW * 0.5384615, false, true);
    const QFontMetrics im(italic);
    p.setPen(ToQColor(skin.inactive));
    const QString mult = Latin(MultiplierCaption(m, m_channel ? m_channel->Unit() : std::string()));
    const int mt = m_ringRect.bottom - h - im.height();
    p.setFont(italic);
    DrawTextAt(p, m_centerX - im.horizontalAdvance(mult) / 2, mt, mult);
    const QFont regular = GaugeFont(faceW * 0.6153846);
    const QFontMetrics rm(regular);
    p.setFont(regular);
    std::string names = m_channel ? m_channel->Name() : std::string();
    if (Horizontal()) names += "/" + Horizontal()->Name();
    const QString name = Latin(names);
    const int nw = rm.horizontalAdvance(name), nt = mt - rm.height() + 1;
    DrawTextAt(p, m_centerX - nw / 2, nt, name);
    if (m_channel && m_channel->IsPlaceholder()) {
        p.setPen(pens.inactive);
        p.drawLine(m_centerX - nw / 2, nt + rm.height() / 2, m_centerX + nw / 2, nt + rm.height() / 2);
    }
    m_valueFont = GaugeFont(faceW * 0.6923077, skin.digitFontFlags & 1, skin.digitFontFlags & 2);
    // Envelope points are recomputed because the face's size or range may have changed since they
    // were stored.
    for (int g = 0; g <= kSectors; ++g)
        if (m_envelope[size_t(g)] != 0) m_envelopePoints[size_t(g)] = EnvelopeAt(g, m_envelope[size_t(g)]);
}

QPoint CPolarGauge::ArrowTip() const {
    const float R = m_axisRange;
    // Values are clamped to ±R so the tip stays inside the ring. With R = 2 and a horizontal value
    // of 3, the tip sits on the right edge of the ring.
    const double hc = std::clamp(double(m_horzValue), double(-R), double(R));
    const double vc = std::clamp(double(m_vertValue), double(-R), double(R));
    const int half = m_ringRect.width() / 2;
    return QPoint(int(m_centerX + half * hc / R), int(m_centerY - half * vc / R));
}

void CPolarGauge::DrawMovingParts(QPainter& p) {
    const SkinRecord& skin = Skin();
    if (m_displayMode != kModeNumber) return;  // statuses keep the gauge inactive
    const float M = std::hypot(m_horzValue, m_vertValue);
    // An inactive face shows no magnitude, arrow or envelope.
    if (m_faceInactive) return;
    p.setFont(m_valueFont);
    p.setPen(ToQColor(skin.digit));
    const QString text = Latin(tq::FormatC("%.*f", m_valueDecimals, double(M)));
    DrawTextAt(p, m_ringRect.right - QFontMetrics(m_valueFont).horizontalAdvance(text) - 2, m_ringRect.top, text);
    if (m_showMinMax) DrawEnvelope(p);
    DrawArrow(p, M);
}

// The envelope grows only as it is drawn, so maxima are collected only while min/max is shown on
// an active face. Sectors with a zero entry break the outline into separate runs.
void CPolarGauge::DrawEnvelope(QPainter& p) {
    const float M = std::hypot(m_horzValue, m_vertValue);
    const int g = PolarSector(m_horzValue, m_vertValue);
    if (g >= 0 && M > m_envelope[size_t(g)]) {
        m_envelope[size_t(g)] = M;
        m_envelopePoints[size_t(g)] = EnvelopeAt(g, M);
        // Sector 0 is copied into the extra last slot so that the run through the last sectors
        // joins back to the first one.
        if (g == 0) {
            m_envelope[kSectors] = M;
            m_envelopePoints[kSectors] = m_envelopePoints[0];
        }
    }
    p.setPen(QPen(ToQColor(Skin().maxMark), 1));
    QPolygon run;
    // A lone point is drawn as a small cross, with shorter arms on the final flush; longer runs
    // are drawn as a polyline.
    auto flush = [&](bool last) {
        if (run.size() == 1) {
            const QPoint c = run[0];
            const int e = last ? 1 : 2;
            p.drawLine(c.x() - 1, c.y(), c.x() + e, c.y());
            p.drawLine(c.x(), c.y() - 1, c.x(), c.y() + e);
        } else if (run.size() > 1) {
            p.drawPolyline(run);
        }
        run.clear();
    };
    for (int i = 0; i <= kSectors; ++i) {
        if (m_envelope[size_t(i)] != 0) run << m_envelopePoints[size_t(i)];
        else flush(false);
    }
    flush(true);
}

// Draws the arrow from the centre to the vector's tip, with short ticks marking the tip's position
// on each axis.
void CPolarGauge::DrawArrow(QPainter& p, float M) {
    if (!(M > 0)) return;  // a zero vector has no direction
    const SkinRecord& skin = Skin();
    const QPoint P = ArrowTip();
    p.setPen(QPen(ToQColor(skin.digit), 2));
    p.drawLine(P.x(), m_centerY - 4, P.x(), m_centerY + 4);
    p.drawLine(m_centerX - 4, P.y(), m_centerX + 4, P.y());
    const double W = m_ringRect.width();
    // (dx, dy) is the unit direction in screen coordinates, and (nx, ny) is the perpendicular to
    // it, used to offset the head's barbs sideways.
    const double dx = m_horzValue / M, dy = -m_vertValue / M;
    const double nx = m_vertValue / M, ny = m_horzValue / M;
    auto at = [&](double a, double b) { return QPoint(int(P.x() + a * W * dx + b * W * nx), int(P.y() + a * W * dy + b * W * ny)); };
    const QPoint notch = at(-0.037037, 0);
    const QColor needle = ToQColor(skin.needle);
    // The shaft width grows with the face: a 260-pixel face gives 4 pixels, and small faces keep
    // at least 1.
    p.setPen(QPen(needle, std::max(1, m_faceSize * 2 / 130)));
    p.drawLine(QPoint(m_centerX, m_centerY), notch);
    QPolygon head;
    head << P << at(-0.0555556, 0.0277778) << notch << at(-0.0555556, -0.0277778) << P;
    p.setPen(QPen(needle, 1));
    p.setBrush(needle);
    p.drawPolygon(head, Qt::OddEvenFill);
}

bool CPolarGauge::GetTooltipText(int screenX, int screenY, std::string* out) const {
    if (!out || m_displayMode != kModeNumber || m_faceInactive || !m_showMinMax) return false;
    const QPoint c = mapFromGlobal(QPoint(screenX, screenY));
    // Screen y is flipped to match the sector angles used for the envelope.
    const int g = PolarSector(c.x() - m_centerX, m_centerY - c.y());
    if (g < 0) return false;  // the exact centre has no direction
    // The modulo folds the duplicated last sector onto sector 0, and a zero entry means no maximum
    // has been recorded there.
    const float L = m_envelope[size_t(g % kSectors)];
    if (L == 0) return false;
    *out = tq::FormatC("max = %.*f @ %d deg", m_valueDecimals, double(L), PolarCompassDeg(g));
    return true;
}

} // namespace tq::dash
