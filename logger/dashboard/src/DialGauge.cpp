/*
 * Draws a round dial gauge. A square face image holds the background, bezel, scale arc, redline or
 * mark, tick lines and labels, caption and multiplier text. The needle, the min/max marks or a
 * status text are painted over that image by DrawMovingParts. RecalcGeometry must run before
 * DrawFace, because it sets the face size, ring rectangle, centre and arc end points that both
 * drawing paths read. UpdateRegion clips the window to a circle the size of the face, and
 * SetTracker applies that clip again whenever the selection changes. Tick labels are printed as
 * value divided by Multiplier(), and that multiplier with the unit is written above the centre.
 */
#include "dashboard/DialGauge.h"

#include <QFontMetrics>
#include <QPainterPath>
#include <cmath>

#include "platform/CNumber.h"
#include "platform/Cp1252Qt.h"

namespace tq::dash {

namespace {

QPointF At(const GPoint& g) { return QPointF(g.x, g.y); }

// Formats one tick label with `decimals` digits after the point; for example, Label(1, 2.5) gives
// "2.5".
QString Label(int decimals, double v) { return QString::fromStdString(tq::FormatC("%.*f", decimals, v)); }

} // namespace

CDialGauge::CDialGauge(QWidget* parent, GaugeChannel* channel, const GRect& panel, int controlId,
                       GaugeDefinition* definition)
    : CGaugeWnd(parent, 1.0f) {
    Construct(channel, panel, controlId, definition);
    // Applied right after Construct so the window is round from the start, using its current size.
    UpdateRegion(nullptr);
}

void CDialGauge::SetTracker(int selected) {
    m_selected = selected;
    UpdateRegion(nullptr);
    CGaugeWnd::SetTracker(selected);
}

void CDialGauge::UpdateRegion(const GRect* r) {
    // The circle of the face the window shows now: the face of an earlier size may not have been drawn anew yet.
    const int a = r ? std::min(r->width(), r->height()) : std::min(width(), height());
    // The ellipse is one pixel wider than the face. A 120-pixel face gets a 121 by 121 ellipse at
    // the origin, covering pixels 0 to 120 each way.
    ApplyOutline(QRegion(0, 0, a + 1, a + 1, QRegion::Ellipse));
}

std::string CDialGauge::MultiplierText() const { return MultiplierCaption(Multiplier(), m_unit); }

// Returns 0 and keeps everything when the face side is unchanged and the old rectangle is not
// empty. Otherwise it rebuilds the geometry and returns 1. The face is square with side min(width,
// height), so a 200 by 150 client gives a 150-pixel face.
int CDialGauge::RecalcGeometry(const GRect& client) {
    const int a = std::min(client.width(), client.height());
    if (m_clientRect.width() == a && !m_clientRect.empty()) return 0;
    // Releasing the face and clearing m_work below makes the next draw rebuild both images at the
    // new size.
    ReleaseFace();
    m_faceSize = a;
    m_clientRect = {0, 0, a, a};
    m_ringRect = m_clientRect.deflated(1);
    // A non-zero ring style shrinks the scale rectangle further, leaving room for the bezel.
    if (RingStyle() != 0) m_ringRect = m_ringRect.deflated(a / kRingDivisor);
    m_centreX = (m_ringRect.left + m_ringRect.right) / 2;
    m_centreY = (m_ringRect.top + m_ringRect.bottom) / 2;
    // Only the directions of the arc's end points matter.
    const double d = m_ringRect.width() * 0.707106781186595;
    // The start point lies down and to the right of the centre and the end point down and to the
    // left. ArcByEndPoints turns that into a start at 315 degrees and a 270-degree
    // counter-clockwise sweep over the top.
    m_arcEndX = int(m_centreX - d), m_arcEndY = int(m_centreY + d);
    m_arcStartX = int(m_centreX + d), m_arcStartY = int(m_centreY + d);
    m_work = QImage();
    return 1;
}

void CDialGauge::DrawFace(const GRect&) {
    // m_ringRect is rebuilt here from m_clientRect and the bezel inset before its width is taken
    // as the face diameter.
    m_ringRect = m_clientRect;
    if (RingStyle() != 0) m_ringRect = m_ringRect.deflated(m_faceSize / kRingDivisor);
    const int faceDiam = m_ringRect.width();
    // Nothing is drawn when the face image cannot be provided.
    if (!EnsureFace(m_faceSize, m_faceSize)) return;

    const SkinPens& pens = SharedPens();
    const SkinRecord& skin = Skin();
    QPainter p(&m_face);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    // GaugeFont takes tenths of a point, and 0.6923077 is 9/13. A 130-pixel face therefore gets a
    // 9-point label font; the factors 0.5384615 and 1.4615384 below are 7/13 and 19/13.
    m_labelFont = GaugeFont(faceDiam * 0.6923077);
    p.setFont(m_labelFont);
    const QPen scalePen = m_faceInactive ? pens.inactive : pens.scale;
    const int m = Multiplier();
    const DialGeometry g = Geometry();
    const int R = ScaleRadius();

    DrawBackground(p, &m_clientRect);
    DrawBezel(p, true);
    // With a bezel the face is what lies inside it.
    const QRectF faceArea = ToQRectF(RingStyle() != 0 ? m_ringRect : m_clientRect);
    p.setPen(Qt::NoPen);
    p.setBrush(pens.face);
    p.drawEllipse(faceArea);

    p.setBrush(Qt::NoBrush);
    p.setPen(scalePen);
    DrawArcByEndPoints(p, ToQRectF(m_ringRect), QPointF(m_arcStartX, m_arcStartY), QPointF(m_arcEndX, m_arcEndY));

    // A shaded sector is drawn only for a range, where the start differs from the end, and only on
    // an active face.
    if (m_markStart != m_markEnd && !m_faceInactive) {
        p.setPen(Qt::NoPen);
        p.setBrush(ToQColor(skin.redline));
        const QRectF pie(m_ringRect.left + 1, m_ringRect.top + 1, m_ringRect.width() - 1, m_ringRect.height() - 1);
        // ArcByEndPoints sweeps counter-clockwise from its first point, so the pie gets the
        // markEnd point first and the markStart point second.
        DrawPieByEndPoints(p, pie, At(g.PointOnArc(m_markEnd, R)), At(g.PointOnArc(m_markStart, R)));
    }

    const QFontMetrics fm(m_labelFont);
    int largestHalf = 0;
    p.setPen(scalePen);
    // First pass: each tick is a line from its scale point to the centre. The pass also records
    // half of the larger side of the biggest label box, which the label pass needs.
    ForEachTick(m_low, m_high, m_tickStep, [&](double v) {
        p.drawLine(At(g.PointOnArc(float(v), R)), QPointF(m_centreX, m_centreY));
        const QRect tr = fm.boundingRect(Label(m_tickDecimals, v / m));
        largestHalf = std::max(largestHalf, std::max(tr.width(), tr.height()) / 2);
    });
    // A single mark line is drawn only when the mark lies strictly between m_low and m_high.
    if (m_markStart == m_markEnd && m_low < m_markStart && m_markEnd < m_high) {
        p.setPen(pens.redline);
        p.drawLine(At(g.PointOnArc(m_markStart, R)), QPointF(m_centreX, m_centreY));
    }
    // What remains of tick lines, redline and mark is a band along the rim.
    p.setPen(Qt::NoPen);
    p.setBrush(pens.face);
    // Deflating by 8 pixels makes the band left at the rim 8 pixels deep.
    p.drawEllipse(ToQRectF(m_ringRect.deflated(8)));

    const QColor textColour = ToQColor(m_faceInactive ? skin.inactive : skin.scale);
    p.setPen(textColour);
    // Each label centre sits largestHalf + 10 pixels inside the scale radius. With a widest label
    // box of 24 by 14, largestHalf is 12 and the centres lie at R - 22.
    const int inset = largestHalf + 10;
    ForEachTick(m_low, m_high, m_tickStep, [&](double v) {
        const QString label = Label(m_tickDecimals, v / m);
        const GPoint c = g.PointOnArc(float(v), R - inset);
        const QRect tr = fm.boundingRect(label);
        // The box is centred on the arc point, with one spare pixel on either side so antialiased
        // glyph edges are not cut.
        p.drawText(QRect(c.x - tr.width() / 2 - 1, c.y - fm.height() / 2, tr.width() + 2, fm.height()),
                   Qt::AlignCenter, label);
    });

    // Caption, clipped to the face.
    const QString name = FromCp1252(m_name);
    const int w = fm.horizontalAdvance(name), h = fm.height();
    p.save();
    QPainterPath clip;
    clip.addEllipse(faceArea);
    p.setClipPath(clip);
    // The caption sits two line heights above the bottom, centred on the dial's x centre. The clip
    // set above cuts it off at the face edge.
    m_captionRect = QRect(m_centreX - w / 2, m_clientRect.bottom - 2 * h, w, h);
    p.drawText(m_captionRect, Qt::AlignLeft | Qt::AlignTop, name);
    // A placeholder channel gets its name struck through at half the line height.
    if (m_channel && m_channel->IsPlaceholder()) {
        p.setPen(QPen(pens.inactive.color(), 2));
        const int y = m_clientRect.bottom - 2 * h + h / 2;
        p.drawLine(m_centreX - w / 2, y, m_centreX + w / 2, y);
    }
    p.restore();

    // The multiplier caption appears only when there is a unit or the multiplier is above 1.
    if (!m_unit.empty() || m > 1) {
        const QFont small = GaugeFont(faceDiam * 0.5384615, false, true);
        p.setFont(small);
        const QFontMetrics sm(small);
        const QString text = QString::fromLatin1(MultiplierText().c_str());
        const int tw = sm.horizontalAdvance(text), th = sm.height();
        p.setPen(textColour);
        // The top of the text is (R - th) / 2 above the centre; with R = 50 and th = 12 that is 19
        // pixels.
        p.drawText(QRect(m_centreX - tw / 2, m_centreY - (R - th) / 2, tw + 1, th), Qt::AlignLeft | Qt::AlignTop,
                   text);
    }
}

// Caches the value font under a key of diameter * 4 plus the two low flag bits, so each diameter
// and flag pair gets its own key. For example, 130 with flags 2 gives 522. Bit 0 asks for bold and
// bit 1 for italic, and the font is rebuilt only when the key changes.
const QFont& CDialGauge::ValueFont() {
    const int faceDiam = m_ringRect.width();
    const int key = faceDiam * 4 + int(Skin().digitFontFlags & 3);
    if (key != m_valueFontKey) {
        m_valueFont = GaugeFont(faceDiam * 1.4615384, Skin().digitFontFlags & 1, Skin().digitFontFlags & 2);
        m_valueFontKey = key;
    }
    return m_valueFont;
}

void CDialGauge::DrawValueText(QPainter& p, const std::string& text) {
    const int faceDiam = m_ringRect.width();
    const int R = ScaleRadius();
    int sum = 0;
    // Estimates the text width in units of 15 per character and 2 per point or comma. "12.5" gives
    // 47, so x starts 23 * s left of the centre, and s grows only for faces wider than 130 pixels.
    for (char c : text) sum += (c == '.' || c == ',') ? 2 : 15;
    int y = int(R * 0.16 + m_centreY);
    const double s = faceDiam > 130 ? faceDiam / 130.0 : 1.0;
    double x = int(m_centreX - (sum / 2) * s);
    const bool oxygen = m_displayMode == kModeOxygen;
    // Oxygen mode raises the text to 9 * s above the centre. The font branch instead centres one
    // font line on the centre.
    if (oxygen) y = int(m_centreY - 9 * s);
    const SkinRecord& skin = Skin();
    const QColor colour = ToQColor(m_faceInactive ? skin.inactive : skin.digit);
    p.save();
    // A non-zero digit style draws the text with a font; style 0 draws segment digits.
    if (skin.digitStyle != 0) {
        const QFont& f = ValueFont();
        p.setFont(f);
        p.setPen(colour);
        const QFontMetrics fm(f);
        if (oxygen) y = m_centreY - fm.height() / 2;
        const QString t = QString::fromLatin1(text.c_str());
        const int tw = fm.horizontalAdvance(t);
        p.drawText(QRect(m_centreX - tw / 2 - 1, y, tw + 2, fm.height()), Qt::AlignCenter, t);
    } else {
        for (char c : text) {
            if (c == '.' || c == ',') {
                // A separator is a square about 2 * s on a side whose bottom is at y + 19 * s,
                // kept at least one pixel each way.
                const int left = int(x - s), right = int(left + 2 * s);
                const int bottom = int(y + 19 * s), top = int(bottom - 2 * s);
                p.fillRect(QRect(left, top, std::max(1, right - left), std::max(1, bottom - top)), colour);
                x = int(x + 2 * s);
            } else if (c == '-' || (c >= '0' && c <= '9')) {
                // Segment index 10 draws the minus sign. Characters other than digits, '-' and
                // separators draw nothing and do not move x.
                DrawSegmentDigit(p, int(x), y, c == '-' ? 10 : c - '0', 0);
                x = int(15 * s + x);
            }
        }
    }
    p.restore();
}

void CDialGauge::DrawMovingParts(QPainter& p) {
    const SkinRecord& skin = Skin();
    const int faceDiam = m_ringRect.width();
    switch (m_displayMode) {
    // Status mode prints the value text and the unit line as up to two centred lines.
    case kModeStatus: {
        p.setFont(m_labelFont);
        p.setPen(ToQColor(skin.scale));
        const QFontMetrics fm(m_labelFont);
        const int h = fm.height();
        int y = m_centreY;
        // Each non-empty line moves the start up by half a line. With h = 14 and both lines
        // present, they start at centre - 15 and centre + 1.
        if (!m_valueText.empty()) y -= h / 2;
        if (!m_unitLine.empty()) y -= 1 + h / 2;
        const QString a = QString::fromLatin1(m_valueText.c_str()), b = QString::fromLatin1(m_unitLine.c_str());
        p.drawText(QRect(0, y, m_faceSize, h), Qt::AlignHCenter | Qt::AlignTop, a);
        y += h + 2;
        p.drawText(QRect(0, y, m_faceSize, h), Qt::AlignHCenter | Qt::AlignTop, b);
        break;
    }
    case kModeOxygen: {
        DrawValueText(p, m_valueText);
        if (!m_unitLine.empty()) {
            // f is the segment digit height of 19, scaled for faces over 130 pixels; the unit line
            // starts just below it.
            const int f = m_faceSize > 130 ? int(faceDiam * 19) / 130 : 19;
            p.setFont(m_labelFont);
            p.setPen(ToQColor(skin.scale));
            const QFontMetrics fm(m_labelFont);
            p.drawText(QRect(0, m_centreY + f / 2 + 2, m_faceSize, fm.height()), Qt::AlignHCenter | Qt::AlignTop,
                       QString::fromLatin1(m_unitLine.c_str()));
        }
        break;
    }
    case kModeNumber:
        // The running minimum and maximum are extended even when the face is inactive and nothing
        // is drawn.
        if (m_value < m_min) m_min = m_value;
        if (m_value > m_max) m_max = m_value;
        if (!m_faceInactive) {
            DrawValue(p, m_value);
            if (m_showMinMax) {
                // Marks are drawn before the needle so the needle covers them.
                DrawMark(p, m_min, ToQColor(skin.minMark));
                DrawMark(p, m_max, ToQColor(skin.maxMark));
            }
            DrawNeedle(p);
        }
        break;
    default:
        break;
    }
}

// Draws a filled triangle pointing outward along the value's direction, with its tip at R - 8 and
// its base at l, half as wide as gg (about 6% of R). With R = 60, gg is 4.1, the base runs from
// (47, 4) to (47, -4) and the tip is at 52.
void CDialGauge::DrawMark(QPainter& p, float value, const QColor& colour) {
    const DialGeometry g = Geometry();
    const double R = ScaleRadius();
    const double gg = R * 0.06 + 0.5;
    const int l = int(R - gg * 1.2 - 8);
    const double phi = g.Phi(value);
    QPolygon tri;
    for (const GPoint& c : {g.RotatePoint(l, int(gg), phi), g.RotatePoint(R - 8, 0, phi), g.RotatePoint(l, -int(gg), phi)})
        tri << QPoint(c.x, c.y);
    p.setPen(QPen(colour, 1));
    p.setBrush(colour);
    p.drawPolygon(tri);
}

void CDialGauge::DrawNeedle(QPainter& p) {
    const DialGeometry g = Geometry();
    const SkinPens& pens = SharedPens();
    const QColor colour = ToQColor(Skin().needle);
    // The needle reaches 0.9 of the scale radius; its base half-width a is 5% of that, rounded.
    const float L = 0.9f * float(ScaleRadius());
    const int a = int(L * 0.05f + 0.5f);
    const double phi = g.Phi(m_value);
    // The repeated points reduce the outline to a triangle from the hub edge to the tip. With R =
    // 100, L is 90 and a is 5.
    const double pts[6][2] = {{0, double(a)}, {0, double(a)}, {L, 0}, {0, -double(a)}, {0, -double(a)}, {0, double(a)}};
    QPolygon poly;
    for (const auto& pt : pts) {
        const GPoint r = g.RotatePoint(pt[0], pt[1], phi);
        poly << QPoint(r.x, r.y);
    }
    p.setPen(QPen(colour, 1));
    p.setBrush(colour);
    p.drawPolygon(poly, Qt::OddEvenFill);
    // The hub disc has a radius of 8% of L plus 0.5 (7.7 for L = 90) and a 2-pixel outline in the
    // inactive colour.
    const double r = L * 0.08 + 0.5;
    p.setPen(QPen(pens.inactive.color(), 2));
    p.setBrush(colour);
    p.drawEllipse(QRect(QPoint(int(m_centreX - r), int(m_centreY - r)), QPoint(int(m_centreX + r), int(m_centreY + r))));
}

} // namespace tq::dash
