/*
 * Draws a rectangular digital readout with rounded corners. A cached face image holds the
 * background and a caption line, made of the name and an optional italic unit, along the bottom.
 * DrawMovingParts paints the value or a status text into the area above that caption each time,
 * then an optional bevel. RecalcGeometry must run before DrawFace, which shrinks m_ringRect to the
 * band above the caption that the value drawing centres in. Sizes follow the face width: segment
 * digits use one ninetieth of it as their unit, and fonts take fractions of it in tenths of a
 * point.
 */
#include <QFontMetrics>
#include <QPainterPath>
#include <cmath>

#include "dashboard/ColourSpace.h"
#include "dashboard/GaugeKindWidgets.h"
#include "platform/Cp1252Qt.h"
#include "platform/CNumber.h"

namespace tq::dash {

namespace {

// Gauge texts come from the logs and settings: Windows-1252.
QString Latin(const std::string& s) { return tq::FromCp1252(s); }

} // namespace

CDigitalGauge::CDigitalGauge(QWidget* parent, GaugeChannel* channel, const GRect& panel, int controlId,
                             GaugeDefinition* definition)
    : CGaugeWnd(parent, 2.2f) {
    // Cleared before Construct runs.
    m_twoLineStatus = 0;
    Construct(channel, panel, controlId, definition);
    ApplyRoundRegion();
}

void CDigitalGauge::ApplyRoundRegion() {
    const int w = width(), h = height();
    // Corner diameter is 2 * max(w, h) / kRingDivisor, rounded, and the rounded rectangle uses
    // half of it as its radius. DrawRing uses the same diameter for its corner arcs.
    const int c = int(2.0 * std::max(w, h) / kRingDivisor + 0.5);
    QPainterPath path;
    path.addRoundedRect(QRectF(0, 0, w + 1, h + 1), c / 2.0, c / 2.0);
    // The path is flattened to a polygon because the region is built from one.
    ApplyOutline(QRegion(path.toFillPolygon().toPolygon()));
}

void CDigitalGauge::SetTracker(int selected) {
    m_selected = selected;
    ApplyRoundRegion();
    CGaugeWnd::SetTracker(selected);
}

void CDigitalGauge::UpdateRegion(const GRect*) { ApplyRoundRegion(); }

int CDigitalGauge::RecalcGeometry(const GRect& client) {
    // Returns 0 for an empty client or an unchanged size. Otherwise it drops the face and work
    // images and returns 1. m_faceSize is the width alone, not the smaller side.
    if (client.empty() || (client.width() == m_clientRect.width() && client.height() == m_clientRect.height()))
        return 0;
    ReleaseFace();
    m_clientRect = {0, 0, client.width(), client.height()};
    m_faceSize = client.width();
    m_ringRect = m_clientRect;
    m_work = QImage();
    return 1;
}

void CDigitalGauge::DrawFace(const GRect&) {
    if (!EnsureFace(m_clientRect.width(), m_clientRect.height())) return;
    const SkinPens& pens = SharedPens();
    const SkinRecord& skin = Skin();
    QPainter p(&m_face);
    p.setRenderHint(QPainter::TextAntialiasing);
    // In tenths of a point: a 130-pixel-wide gauge gets an 11-point caption and a 10-point italic
    // unit.
    const QFont caption = GaugeFont(m_faceSize * 11.0 / 13.0);
    const QFont unitFont = GaugeFont(m_faceSize * 10.0 / 13.0, false, true);
    const QFontMetrics cm(caption), um(unitFont);
    const QString name = Latin(" " + m_name + " ");
    // The unit is shown only when it is not empty and SameText does not match it to the name.
    const bool showUnit = !m_unit.empty() && !SameText(m_unit.c_str(), m_name.c_str());
    const QString unit = showUnit ? Latin(m_unit + " ") : QString();
    const int cx = cm.horizontalAdvance(name), cy = cm.height();
    const int total = cx + (showUnit ? um.horizontalAdvance(unit) : 0);
    p.fillRect(ToQRect(m_clientRect), pens.face);
    // Name and unit are centred together as one run, their top cy + 4 pixels above the bottom.
    const int x = (m_clientRect.left + m_clientRect.right - total) / 2;
    const int y = m_clientRect.bottom - cy - 4;
    p.setPen(ToQColor(m_faceInactive ? skin.inactive : skin.scale));
    p.setFont(caption);
    DrawTextAt(p, x, y, name);
    if (m_channel && m_channel->IsPlaceholder()) {
        p.save();
        p.setPen(pens.inactive);
        p.drawLine(x, y + cy / 2, x + cx, y + cy / 2);
        p.restore();
    }
    if (showUnit) {
        p.setFont(unitFont);
        DrawTextAt(p, x + cx, m_clientRect.bottom - um.height() - 4, unit);
    }
    m_ringRect = m_clientRect;
    // Raising the bottom by the caption height plus 4 keeps the value band clear of the caption.
    m_ringRect.bottom -= cy + 4;
}

int CDigitalGauge::TextLeft(const std::string& text) const {
    const double u = m_faceSize / 90.0;
    // With a 180-pixel face, u is 2, and the text starts half its DigitalTextUnits times 2 left of
    // the middle.
    return int(m_clientRect.width() / 2 - (DigitalTextUnits(text) / 2) * u);
}

void CDigitalGauge::DrawValueText(QPainter& p, const std::string& text) {
    const double u = m_faceSize / 90.0;
    const SkinRecord& skin = Skin();
    // Centres a 19u-tall digit row in the value band. For a band 60 high with u = 2, the row
    // starts 11 pixels below its top.
    const int y0 = int((m_ringRect.height() - 19 * u) * 0.5 + m_ringRect.top);
    p.save();
    if (skin.digitStyle == 0) {
        double x = TextLeft(text);
        const QBrush& brush = m_faceInactive ? SharedPens().inactiveBrush : SharedPens().digitBrush;
        for (char c : text) {
            if (c == '.' || c == ',') {
                const int left = int(x - u), right = int(left + 2 * u);
                const int bottom = int(y0 + 19 * u), top = int(bottom - 2 * u);
                p.fillRect(QRect(left, top, std::max(1, right - left), std::max(1, bottom - top)), brush);
                x = int(x + 2 * u);
            } else {
                // Unlike separators, every other character moves x by 15u, including ones that
                // draw nothing.
                if (c == '-') DrawSegmentDigit(p, int(x), y0, 10, u);
                else if (c >= '0' && c <= '9') DrawSegmentDigit(p, int(x), y0, c - '0', u);
                x = int(x + 15 * u);
            }
        }
    } else {
        // 24/13 of the width in tenths of a point; a 130-wide gauge gets 24 points.
        const QFont f = GaugeFont(m_faceSize * 24.0 / 13.0, skin.digitFontFlags & 1, skin.digitFontFlags & 2);
        p.setFont(f);
        p.setPen(ToQColor(m_faceInactive ? skin.inactive : skin.digit));
        const QFontMetrics fm(f);
        const QString t = Latin(text);
        const int cx = fm.horizontalAdvance(t);
        DrawTextAt(p, (m_clientRect.left + m_clientRect.right) / 2 - cx / 2,
                   m_ringRect.top + (m_ringRect.height() - fm.height()) / 2, t);
    }
    p.restore();
}

void CDigitalGauge::DrawMovingParts(QPainter& p) {
    const SkinRecord& skin = Skin();
    GRect area = m_ringRect;
    if (RingStyle() != 0) area = area.deflated(1);
    // Refilling the value area erases the previous value. With a ring it stays one pixel inside
    // the bevel.
    p.fillRect(ToQRect(area), SharedPens().face);
    if (m_displayMode == kModeNumber) {
        // An inactive gauge shows "-.-.-.-" instead of a number.
        DrawValueText(p, m_faceInactive ? std::string("-.-.-.-") : tq::FormatC("%.*f", m_valueDecimals, double(m_value)));
        if (m_min > m_value) m_min = m_value;
        // The negated test also replaces m_max when either value is NaN.
        if (!(m_max >= m_value)) m_max = m_value;
    } else {
        const QFont f = GaugeFont(m_faceSize * 9.0 / 13.0);
        const QFontMetrics fm(f);
        const QString t = Latin(m_valueText);
        p.setFont(f);
        p.setPen(ToQColor(skin.digit));
        DrawTextAt(p, (area.left + area.right - fm.horizontalAdvance(t)) / 2, (area.top + area.bottom - fm.height()) / 2, t);
    }
    if (RingStyle() != 0) DrawRing(p);
}

void CDigitalGauge::DrawRing(QPainter& p) {
    const SkinRecord& skin = Skin();
    const GRect& c = m_clientRect;
    // Dark lines and the upper-left corner arc on the top and left, light ones and the lower-right
    // arc on the bottom and right, give a raised bevel. Styles 5 and 6 shade the face colour;
    // other styles shade the ring colour.
    const double D = 2.0 * std::max(c.width(), c.height()) / kRingDivisor + 0.5;
    const int style = RingStyle();
    const uint32_t base = (style == 5 || style == 6) ? skin.face : skin.ring;
    const Hsv hsv = RgbToHsv(base);
    // Dark halves the brightness. Light is 1.3 times brighter, capped at 1 and at least 0.25, with
    // saturation scaled by 1 - l once l passes 0.5. A base brightness of 0.8 gives l = 1 and a
    // white light edge.
    const uint32_t dark = HsvToRgb({hsv.h, hsv.s, hsv.v * 0.5f});
    const float l = std::min(1.0f, hsv.v * 1.3f);
    const uint32_t light = HsvToRgb({hsv.h, l > 0.5f ? (1.0f - l) * hsv.s : hsv.s, std::max(l, 0.25f)});
    p.save();
    // Without antialiasing the one-pixel lines stay on whole pixels.
    p.setRenderHint(QPainter::Antialiasing, false);
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(ToQColor(dark), 1));
    p.drawPolyline(QPolygon({QPoint(c.left, c.bottom - 1), QPoint(c.left, c.top), QPoint(c.right - 1, c.top)}));
    // Qt arc angles are in sixteenths of a degree: this quarter runs from 90 to 180 degrees, the
    // upper left.
    p.drawArc(QRectF(c.left, c.top, D, D), 90 * 16, 90 * 16);
    p.setPen(QPen(ToQColor(light), 1));
    p.drawPolyline(QPolygon({QPoint(c.right - 1, c.top), QPoint(c.right - 1, c.bottom - 1), QPoint(c.left, c.bottom - 1)}));
    p.drawArc(QRectF(c.right - D, c.bottom - D, D, D), 270 * 16, 90 * 16);
    p.restore();
}

} // namespace tq::dash
