/*
 * Draws the dashboard's vertical and horizontal bar gauges in two stages. The first stage paints a
 * cached face with the background, bezel, name, multiplier caption, scale and axis. The second
 * paints the moving parts over it on every repaint: the fill, the min/max marks and the value
 * text. RecalcGeometry drops the face whenever the client size changes. DrawFace sets m_barRect
 * and m_valueFont, which DrawMovingParts reads, so the face must be drawn before the moving parts.
 * The shared base lays out tick labels, draws the vertical scale and picks the redline or scale
 * colour for a value.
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
// Formats a tick value with the given number of decimals through the C-style formatter, then
// converts it from Windows-1252. For example, 1 decimal and 2.5 give "2.5".
QString Label(int decimals, double v) { return Latin(tq::FormatC("%.*f", decimals, v)); }
// A flat cap makes a line stop exactly at its endpoints instead of running past them.
QPen Pen(const QColor& c, int w) { return QPen(c, w, Qt::SolidLine, Qt::FlatCap); }

} // namespace

CBarGaugeBase::CBarGaugeBase(QWidget* parent, float aspect) : CGaugeWnd(parent, aspect) { m_twoLineStatus = 0; }

// Stores the selection and recomputes the window's region from the window before the base class
// handles the tracker change.
void CBarGaugeBase::SetTracker(int selected) {
    m_selected = selected;
    UpdateRegionFromWindow();
    CGaugeWnd::SetTracker(selected);
}

// Walks the same ticks that DrawVerticalScale labels and returns the widest label in pixels, so
// the vertical face can leave that room left of the bar. Values are divided by the multiplier m
// first: with m 1000 and 0 decimals, tick 2000 is measured as "2".
int CBarGaugeBase::WidestLabel(const QFontMetrics& fm, int m) const {
    int widest = 0;
    ForEachTick(m_low, m_high, m_tickStep,
                [&](double v) { widest = std::max(widest, fm.horizontalAdvance(Label(m_tickDecimals, v / m))); });
    return widest;
}

// Draws the redline range, then for each tick a 3 px mark left of the axis, a grid line across the
// bar and a label right-aligned to the mark. The axis line is drawn last so it lies over the marks
// and grid starts. The caller passes NoPen as the grid pen to hide the grid.
void CBarGaugeBase::DrawVerticalScale(QPainter& p, const QFontMetrics& fm, int m, const QPen& grid) {
    const SkinPens& pens = SharedPens();
    const QPen scalePen = m_faceInactive ? pens.inactive : pens.scale;
    const QColor text = ToQColor(m_faceInactive ? Skin().inactive : Skin().scale);
    auto yOf = [&](float v) { return BarValueToY(m_barRect, m_low, m_high, v); };
    // Only a range (start different from end) is drawn here as a line along the axis. A
    // single-point mark is drawn by the caller as a short tick.
    if (m_markStart != m_markEnd) {
        p.setPen(m_faceInactive ? pens.inactive : pens.redline);
        p.drawLine(m_barRect.left, yOf(m_markStart), m_barRect.left, yOf(m_markEnd));
    }
    const int n = fm.height();
    ForEachTick(m_low, m_high, m_tickStep, [&](double v) {
        const int x = m_barRect.left, y = yOf(float(v));
        p.setPen(scalePen);
        p.drawLine(x, y, x - 3, y);
        p.setPen(grid);
        p.drawLine(x + 1, y, m_barRect.right, y);
        const QString l = Label(m_tickDecimals, v / m);
        p.setPen(text);
        // The label ends 3 px left of the tick mark and is centred on it vertically by half the
        // font height.
        DrawTextAt(p, x - fm.horizontalAdvance(l) - 3, y - n / 2, l);
    });
    p.setPen(scalePen);
    p.drawLine(m_barRect.left, m_barRect.bottom, m_barRect.left, m_barRect.top);
}

// The bar takes the redline colour while InRedline says the value lies in the mark range, and the
// scale colour otherwise.
QColor CBarGaugeBase::BarColour(float value) const {
    return ToQColor(InRedline(m_markStart, m_markEnd, value) ? Skin().redline : Skin().scale);
}

// ---- vertical bar ----

CVertBarGauge::CVertBarGauge(QWidget* parent, GaugeChannel* channel, const GRect& panel, int controlId,
                             GaugeDefinition* definition)
    : CBarGaugeBase(parent, 0.33f) {
    // The channel, panel and definition are bound before the region is taken from the window. The
    // 0.33 aspect is passed to the base class.
    Construct(channel, panel, controlId, definition);
    UpdateRegionFromWindow();
}

// Returns 0 and keeps the face when the non-empty client size is unchanged. Otherwise it releases
// the face and clears the work image, so the next paint rebuilds both, and returns 1.
int CVertBarGauge::RecalcGeometry(const GRect& client) {
    const int w = client.width(), h = client.height();
    // Both sides count: a bar laid out anew can change its height alone.
    if (m_clientRect.width() == w && m_clientRect.height() == h && !m_clientRect.empty()) return 0;
    ReleaseFace();
    m_faceSize = h;
    m_clientRect = {0, 0, w, h};
    // The ring is inset 1 px from the client edge, plus RingInset() more when a ring style is set.
    m_ringRect = m_clientRect.deflated(1);
    if (RingStyle() != 0) m_ringRect = m_ringRect.deflated(RingInset());
    m_work = QImage();
    return 1;
}

// Recomputes the ring rectangle as RecalcGeometry does, then sizes every font from the ring height
// H. It returns without touching m_barRect when EnsureFace fails.
void CVertBarGauge::DrawFace(const GRect&) {
    m_ringRect = m_clientRect;
    if (RingStyle() != 0) m_ringRect = m_ringRect.deflated(1).deflated(RingInset());
    const double H = m_ringRect.height();
    if (!EnsureFace(m_clientRect.width(), m_clientRect.height())) return;
    const SkinPens& pens = SharedPens();
    const SkinRecord& skin = Skin();
    QPainter p(&m_face);
    p.setRenderHint(QPainter::TextAntialiasing);
    const QFont label = GaugeFont(H * 0.5384615);
    const QFont italic = GaugeFont(H * 0.4615384, false, true);
    const QPen scalePen = m_faceInactive ? pens.inactive : pens.scale;
    const QColor text = ToQColor(m_faceInactive ? skin.inactive : skin.scale);

    DrawBackground(p, &m_clientRect);
    DrawBezel(p, false);
    p.fillRect(ToQRect(m_ringRect), pens.face);

    const int m = Multiplier();
    const QString mult = Latin(MultiplierCaption(m, m_unit));
    p.setPen(text);
    // The name and caption are clipped to the ring so that long text cannot paint over the bezel.
    // Clipping is turned off again before the scale is drawn.
    p.setClipRect(ToQRect(m_ringRect));
    // t is the space kept below the name: 2 px without a multiplier caption, or the italic line
    // height when the caption sits at the very bottom.
    int t = 2;
    if (!mult.isEmpty()) {
        p.setFont(italic);
        t = QFontMetrics(italic).height();
        DrawTextAt(p, m_ringRect.left + 5, m_ringRect.bottom - t, mult);
    }
    p.setFont(label);
    const QFontMetrics fm(label);
    const int n = fm.height();
    const QString name = Latin(m_name);
    DrawTextAt(p, m_ringRect.left + 5, m_ringRect.bottom - n - t, name);
    // A placeholder gauge has its name struck through at mid-height in the inactive pen.
    if (Placeholder()) {
        p.setPen(pens.inactive);
        const int y = m_ringRect.bottom - n - t + n / 2;
        p.drawLine(m_ringRect.left + 5, y, m_ringRect.left + 5 + fm.horizontalAdvance(name), y);
    }
    p.setClipping(false);

    // The bar starts right of the widest label plus 7 px and keeps one label height free at the
    // top. At the bottom it leaves the name, the caption and half a line. For example, with n 12
    // and t 2 the bottom moves up by 12 + 2 + 6 = 20 px.
    m_barRect = m_ringRect;
    m_barRect.left += WidestLabel(fm, m) + 7;
    m_barRect.top += n;
    m_barRect.right -= 5;
    m_barRect.bottom -= n + t + n / 2;
    DrawVerticalScale(p, fm, m, m_faceInactive ? QPen(Qt::NoPen) : pens.inactive);
    p.setPen(scalePen);
    // The base line sits at value zero when the bar grows from zero, otherwise at the bar's
    // bottom.
    const int base = m_barFromZero ? ValueToY(0.0f) : m_barRect.bottom;
    p.drawLine(m_barRect.left, base, m_barRect.right, base);
    // A single-point mark strictly inside the scale range is drawn as a 3 px redline tick left of
    // the axis.
    if (m_markStart == m_markEnd && m_low < m_markStart && m_markStart < m_high) {
        p.setPen(pens.redline);
        const int y = ValueToY(m_markStart);
        p.drawLine(m_barRect.left, y, m_barRect.left - 3, y);
    }
    // Bit 0 of digitFontFlags (toggled by the bold command) and bit 1 (italic) style the value
    // font.
    m_valueFont = GaugeFont(H * 0.6153846, skin.digitFontFlags & 1, skin.digitFontFlags & 2);
}

// In a text display mode, draws m_valueText upward and outlines the bar. In number mode it draws
// nothing on an inactive face; otherwise it widens the running min/max, fills the bar, draws the
// min/max marks and draws the value upward.
void CVertBarGauge::DrawMovingParts(QPainter& p) {
    p.setRenderHint(QPainter::Antialiasing, false);
    const SkinRecord& skin = Skin();
    GRect r = m_barRect;
    // The fill starts 4 px right of the axis so it clears the axis and the tick marks.
    r.left += 4;
    p.setFont(m_valueFont);
    const QFontMetrics fm(m_valueFont);
    if (m_displayMode != kModeNumber) {
        if (!m_valueText.empty()) {
            // Oxygen mode shows its text in the digit colour; the other text modes use the scale
            // colour.
            p.setPen(ToQColor(m_displayMode == kModeOxygen ? skin.digit : skin.scale));
            DrawTextAt(p, r.left, r.bottom - 2, Latin(m_valueText), true);
        }
        p.setPen(Pen(ToQColor(skin.inactive), 1));
        p.setBrush(Qt::NoBrush);
        p.drawRect(ToQRect(r).adjusted(0, 0, -1, -1));
        return;
    }
    if (m_faceInactive) return;
    // The running extremes only widen here, from the value being painted.
    if (m_value < m_min) m_min = m_value;
    if (m_value > m_max) m_max = m_value;
    const int y = ValueToY(m_value);
    const int zero = ValueToY(0.0f);
    // BarFill gives the vertical span between the value's y and the base: the zero line or the
    // bar's bottom. s.first is used as the top edge of the fill.
    const BarSpan s = BarFill(y, m_barFromZero ? zero : r.bottom);
    p.fillRect(QRect(r.left, s.first, r.width(), s.second - s.first), BarColour(m_value));
    if (m_showMinMax) {
        const int ymin = ValueToY(m_min), ymax = ValueToY(m_max);
        // Each mark is a 3 px band across the bar. The min band covers ymin-2..ymin and the max
        // band covers ymax-1..ymax+1.
        p.fillRect(QRect(m_barRect.left, ymin - 2, m_barRect.width(), 3), ToQColor(skin.minMark));
        p.fillRect(QRect(m_barRect.left, ymax - 1, m_barRect.width(), 3), ToQColor(skin.maxMark));
    }
    // The spaces around the number keep the text off the ends of the fill.
    const QString text = Latin(tq::FormatC(" %.*f ", m_valueDecimals, double(m_value)));
    const int w = fm.horizontalAdvance(text), h = fm.height();
    // The text runs upward, so its line height lies across the bar; x centres that height in the
    // bar's width.
    const int x = r.left + (r.width() - h) / 2;
    int start;  // lower end of the upward text
    if (m_barFromZero) {
        // From zero, a positive value's text sits just below the zero line, opposite the fill, and
        // ends no lower than 2 px above the bar bottom. For example, zero 100 and w 30 give start
        // 130. A non-positive value's text sits just above zero, kept w below the ring top.
        // Otherwise the text rests on top of the fill at y.
        start = m_value > 0 ? std::min(zero + w, m_barRect.bottom - 2) : std::max(zero, m_ringRect.top + w);
    } else {
        start = std::max(y, m_ringRect.top + w);
    }
    p.setPen(ToQColor(skin.digit));
    DrawTextAt(p, x, start, text, true);
}

// ---- horizontal bar ----

CHorzBarGauge::CHorzBarGauge(QWidget* parent, GaugeChannel* channel, const GRect& panel, int controlId,
                             GaugeDefinition* definition)
    : CBarGaugeBase(parent, 3.1f) {
    // The 3.1 aspect is passed to the base class, and the channel is bound before the region is
    // taken.
    Construct(channel, panel, controlId, definition);
    UpdateRegionFromWindow();
}

// Returns 0 for an unchanged non-empty size. Otherwise it releases the face and the work image and
// returns 1.
int CHorzBarGauge::RecalcGeometry(const GRect& client) {
    const int w = client.width(), h = client.height();
    if (m_clientRect.width() == w && m_clientRect.height() == h && !m_clientRect.empty()) return 0;
    ReleaseFace();
    m_faceSize = h;
    m_clientRect = {0, 0, w, h};
    m_ringRect = m_clientRect.deflated(1);
    if (RingStyle() != 0) {
        m_ringRect = m_ringRect.deflated(RingInset());
        // With a ring, the ring rectangle computed here reaches one pixel lower than the inset
        // alone gives.
        m_ringRect.bottom += 1;
    }
    m_work = QImage();
    return 1;
}

void CHorzBarGauge::DrawFace(const GRect&) {
    m_ringRect = m_clientRect;
    // The face lies inside the ring: a thinner inset would paint the face over it.
    if (RingStyle() != 0) m_ringRect = m_ringRect.deflated(1).deflated(RingInset());
    const double W = m_ringRect.width();
    if (!EnsureFace(m_clientRect.width(), m_clientRect.height())) return;
    const SkinPens& pens = SharedPens();
    const SkinRecord& skin = Skin();
    QPainter p(&m_face);
    p.setRenderHint(QPainter::TextAntialiasing);
    // Fonts follow the face's height as well: W x 0.46 tenths of a point only fits the expected 3.1 aspect.
    const double size = std::min(W, m_ringRect.height() * 3.1) * 0.4615384;
    const QFont label = GaugeFont(size);
    const QFont italic = GaugeFont(size, false, true);
    const QPen scalePen = m_faceInactive ? pens.inactive : pens.scale;
    const QColor text = ToQColor(m_faceInactive ? skin.inactive : skin.scale);

    DrawBackground(p, &m_clientRect);
    DrawBezel(p, false);
    p.fillRect(ToQRect(m_ringRect), pens.face);

    const int m = Multiplier();
    const QString mult = Latin(MultiplierCaption(m, m_unit, "  "));
    const QString name = Latin(m_name);
    const QFontMetrics fm(label), im(italic);
    const int nw = fm.horizontalAdvance(name), mw = mult.isEmpty() ? 0 : im.horizontalAdvance(mult);
    const int n = fm.height();
    // Centres the name and its caption together on the ring. Each edge is halved before adding.
    // For example, ring 10..210, nw 60 and mw 20 give 110 - 40 = 70.
    const int left = (m_ringRect.left / 2 + m_ringRect.right / 2) - (nw + mw) / 2;
    const int top = m_ringRect.bottom - n;
    p.setPen(text);
    p.setFont(label);
    DrawTextAt(p, left, top, name);
    p.setFont(italic);
    // The caption follows the name on the same baseline, in italic.
    if (!mult.isEmpty()) DrawTextAt(p, left + nw, top, mult);
    if (Placeholder()) {
        p.setPen(pens.inactive);
        p.drawLine(left, top + n / 2, left + nw + mw, top + n / 2);
    }
    p.setFont(label);

    // The bar keeps 7 px on each side and 5 px at the top, and leaves two label heights below it
    // for the tick labels and the name.
    m_barRect = m_ringRect;
    m_barRect.left += 7;
    m_barRect.top += 5;
    m_barRect.right -= 7;
    m_barRect.bottom -= 2 * n;
    const int b = m_barRect.bottom;
    if (m_markStart != m_markEnd) {
        p.setPen(m_faceInactive ? pens.inactive : pens.redline);
        p.drawLine(ValueToX(m_markStart), b, ValueToX(m_markEnd), b);
    }
    std::vector<ScaleLabel> labels;
    std::vector<LabelSpan> spans;
    // Each tick gets a 3 px mark below the axis and a grid line up the bar. Its label is centred
    // under it and then pushed back inside the ring. For example, x 205, lw 20 and right 210 give
    // lx 195, which is moved to 190. A label still too wide for the ring is skipped.
    ForEachTick(m_low, m_high, m_tickStep, [&](double v) {
        const int x = ValueToX(float(v));
        p.setPen(scalePen);
        p.drawLine(x, b, x, b + 3);
        p.setPen(pens.inactive);
        p.drawLine(x, b, x, m_barRect.top);
        const QString l = Label(m_tickDecimals, v / m);
        const int lw = fm.horizontalAdvance(l);
        int lx = x - lw / 2;
        if (lx + lw > m_ringRect.right) lx = m_ringRect.right - lw;
        if (lx < m_ringRect.left) lx = m_ringRect.left;
        if (lx >= m_ringRect.right || lx + lw > m_ringRect.right) return;
        // labels and spans are pushed together, so index i in kept refers to the same label in
        // both.
        labels.push_back({l, {lx, lx + lw}});
        spans.push_back({lx, lx + lw});
    });
    // The font follows the face's size, so on a long scale the labels would
    // run into each other: those that would touch a neighbour are left out.
    const std::vector<bool> kept = SeparatedLabels(spans, fm.horizontalAdvance(QLatin1Char(' ')));
    p.setPen(text);
    // m_labels holds only the labels drawn on the current face.
    m_labels.clear();
    for (size_t i = 0; i < labels.size(); ++i)
        if (kept[i]) {
            DrawTextAt(p, labels[i].span.left, b + 3, labels[i].text);
            m_labels.push_back(labels[i]);
        }
    p.setPen(scalePen);
    // The vertical axis stands at value zero when the bar grows from zero, otherwise at the bar's
    // left end.
    const int x0 = m_barFromZero ? ValueToX(0.0f) : m_barRect.left;
    p.drawLine(x0, b, x0, m_barRect.top);
    p.drawLine(m_barRect.left, b, m_barRect.right, b);
    // A single-point mark inside the range is drawn as a 3 px redline tick below the axis.
    if (m_markStart == m_markEnd && m_low < m_markStart && m_markStart < m_high) {
        p.setPen(pens.redline);
        const int x = ValueToX(m_markStart);
        p.drawLine(x, b, x, b + 3);
    }
    // The value font has the same size as the labels and takes bold and italic from
    // digitFontFlags.
    m_valueFont = GaugeFont(size, skin.digitFontFlags & 1, skin.digitFontFlags & 2);
}

// Unlike the vertical bar, an inactive face still gets the axis redrawn at the end. In number mode
// the fill is one text line high, just above the axis, while the min/max marks span the bar's full
// height.
void CHorzBarGauge::DrawMovingParts(QPainter& p) {
    p.setRenderHint(QPainter::Antialiasing, false);
    const SkinRecord& skin = Skin();
    const SkinPens& pens = SharedPens();
    p.setFont(m_valueFont);
    const QFontMetrics fm(m_valueFont);
    const int h = fm.height(), b = m_barRect.bottom;
    if (m_displayMode != kModeNumber) {
        // Inside the bar: above it would leave the face.
        p.setPen(ToQColor(m_displayMode == kModeOxygen ? skin.digit : skin.scale));
        // The text is placed one line above the axis and 2 px in from the bar's left end.
        DrawTextAt(p, m_barRect.left + 2, b - h - 2, Latin(m_valueText));
        p.setPen(Pen(ToQColor(skin.inactive), 1));
        p.setBrush(Qt::NoBrush);
        p.drawRect(ToQRect(m_barRect).adjusted(0, 0, -1, -1));
        return;
    }
    if (!m_faceInactive) {
        if (m_value < m_min) m_min = m_value;
        if (m_value > m_max) m_max = m_value;
        const int x = ValueToX(m_value), zero = ValueToX(0.0f);
        const BarSpan s = BarFill(x, m_barFromZero ? zero : m_barRect.left);
        // The fill's height is the value font's line height, ending 2 px above the axis, so the
        // value text fits on it.
        p.fillRect(QRect(s.first, b - h - 2, s.second - s.first, h), BarColour(m_value));
        if (m_showMinMax) {
            p.fillRect(QRect(ValueToX(m_min) - 1, m_barRect.top, 3, m_barRect.height()), ToQColor(skin.minMark));
            p.fillRect(QRect(ValueToX(m_max) - 1, m_barRect.top, 3, m_barRect.height()), ToQColor(skin.maxMark));
        }
        const QString text = Latin(tq::FormatC(" %.*f ", m_valueDecimals, double(m_value)));
        const int w = fm.horizontalAdvance(text);
        int left;
        // From zero, a positive value's text ends at the zero point, on the side opposite the
        // fill, and starts no further left than 2 px inside the bar. For example, zero 100 and w
        // 40 give 60. A non-positive value's text starts at zero and ends at most 2 px inside the
        // right end. Otherwise the text is right-aligned to the bar's end.
        if (m_barFromZero) left = m_value > 0 ? std::max(zero - w, m_barRect.left + 2) : std::min(zero, m_barRect.right - 2 - w);
        else left = m_barRect.right - w;
        p.setPen(ToQColor(skin.digit));
        DrawTextAt(p, left, b - h - 2, text);
    }
    // The axis is drawn last so that the fill cannot cover it.
    p.setPen(m_faceInactive ? pens.inactive : pens.scale);
    p.drawLine(m_barRect.left, b, m_barRect.right, b);
}

} // namespace tq::dash
