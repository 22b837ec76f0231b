/*
 * Draws several channels as side-by-side vertical bars on one gauge face, sharing a single scale,
 * name and unit. The constructor gathers the member channels with the head channel last.
 * BindChannel sorts them by group label and widens the shared low/high range to cover each
 * member's finite range. OnSample reads each bar's slot from a sample frame: plain values are
 * converted directly, and other statuses go through the base decoding in FormatBar, which swaps
 * the bar's state into the gauge's own fields. DrawFace paints the static face and sets m_barRect
 * and m_valueFont, which BarRect and DrawMovingParts depend on.
 */
#include <QFontMetrics>
#include <cmath>

#include "dashboard/GaugeKindWidgets.h"
#include "platform/Cp1252Qt.h"
#include "logwindow/panes/ScaleGroups.h"
#include "platform/CNumber.h"

namespace tq::dash {

namespace {

// Gauge texts come from the logs and settings: Windows-1252.
QString Latin(const std::string& s) { return tq::FromCp1252(s); }

} // namespace

// Members are copied in order, skipping null entries and the head, and the copy stops at kMaxBars
// - 1 so the head always takes the last slot. The face is drawn once at a forced 66 by 200 size so
// that m_valueFont and m_barRect exist for the aspect ratio. That ratio is width over a height of
// 200: one value-font line plus 4 pixels per bar, plus the scale's left margin and 2. With 3 bars,
// a 14-pixel font and a 30-pixel margin it is (3*18 + 30 + 2) / 200 = 0.43.
CMultiBarGauge::CMultiBarGauge(QWidget* parent, GaugeChannel* head, const GRect& panel, int controlId,
                               GaugeDefinition* definition, const std::vector<GaugeChannel*>& members)
    : CBarGaugeBase(parent, 0.33f) {
    // -1 is the value OnSample also stores for a bar whose slot has no data, and FormatBar hands
    // it to the base decoding as the previous status.
    m_barLastStatus.fill(-1);
    m_barCount = 0;
    for (GaugeChannel* c : members)
        if (c && c != head && m_barCount < kMaxBars - 1) m_barChannels[size_t(m_barCount++)] = c;
    if (head) m_barChannels[size_t(m_barCount++)] = head;
    Construct(head, panel, controlId, definition);
    // The width follows from the content: one value-font line per bar beside the scale.
    Recalc({0, 0, 66, 200}, true);
    DrawFace(m_clientRect);
    const int t = QFontMetrics(m_valueFont).height();
    m_aspect = float(m_barCount * (t + 4) + (m_barRect.left - m_clientRect.left) + 2) / 200.0f;
    GRect r;
    Layout(true, &r, 0, 0, 0, 0);
    m_faceDirty = 1;
    raise();
    UpdateRegionFromWindow();
}

// After the base binding, a gauge with several bars gets a combined name built from its channel
// names, cut to 255 characters. It takes the head's unit, which is dropped when it matches that
// name. The shared scale only ever widens here: it starts from the current m_low and m_high, and a
// channel with a non-finite range bound is ignored.
void CMultiBarGauge::BindChannel(GaugeChannel* head, int slot, GaugeDefinition* definition) {
    CGaugeWnd::BindChannel(head, slot, definition);
    if (!head) return;
    if (m_barCount > 1) {
        std::vector<std::string> names;
        for (int i = 0; i < m_barCount; ++i) names.push_back(m_barChannels[size_t(i)]->Name());
        // order holds indices into names, which follow the order of m_barChannels, so each index
        // picks the channel for that position.
        const std::vector<size_t> order = tq::GroupLabelOrder(names);
        std::array<GaugeChannel*, kMaxBars> sorted{};
        for (size_t i = 0; i < order.size(); ++i) sorted[i] = m_barChannels[order[i]];
        std::copy(sorted.begin(), sorted.begin() + m_barCount, m_barChannels.begin());
        m_name = tq::BuildGroupLabel(names).substr(0, 255);
        m_unit = head->Unit();
        if (SameText(m_unit.c_str(), m_name.c_str())) m_unit.clear();
    }
    float lo = m_low, hi = m_high;
    for (int i = 0; i < m_barCount; ++i) {
        const GaugeChannel* c = m_barChannels[size_t(i)];
        if (!std::isfinite(c->RangeMin()) || !std::isfinite(c->RangeMax())) continue;
        lo = std::min({lo, c->RangeMin(), c->RangeMax()});
        hi = std::max({hi, c->RangeMin(), c->RangeMax()});
    }
    if (lo != m_low || hi != m_high) {
        // Marks equal to m_low - 1 mean no mark is set. This is tested against the old low before
        // it changes, and the marks are then put back below the new low: low 0 with marks at -1,
        // widened to low -20, gives marks at -21.
        const bool noMarks = m_markStart == m_markEnd && m_markStart == m_low - 1.0f;
        m_low = lo, m_high = hi;
        ComputeScaleSteps();
        if (noMarks) m_markStart = m_markEnd = m_low - 1.0f;
        m_value = m_low - 1.0f;
    }
    m_faceDirty = 1;
}

// Works in two passes. The first finds whether any bar has data and resets the last status of bars
// whose slot has none. The second updates each bar. Placeholder channels and ids outside the frame
// are skipped in the first pass, and in the second they show their range minimum as a number. A
// repaint happens only when some bar changed or the gauge changes activity.
void CMultiBarGauge::OnSample(const znx::SampleFrame* frame) {
    if (!frame || !m_channel) {
        // Without a frame or a bound channel, every bar goes back to number mode and the gauge
        // repaints even if it was already inactive.
        m_barMode.fill(kModeNumber);
        m_inactive = 1;
        Repaint();
        return;
    }
    // goInactive repaints only on the change from active to inactive.
    auto goInactive = [&] {
        if (!m_inactive) {
            m_inactive = 1;
            Repaint();
        }
    };
    if (m_barCount == 0) return goInactive();
    bool changed = false, anyData = false;
    for (int j = 0; j < m_barCount; ++j) {
        const GaugeChannel* c = m_barChannels[size_t(j)];
        if (c->IsPlaceholder() || c->Id() < 0 || c->Id() >= znx::kFrameSlots) continue;
        if (frame->slots[c->Id()].status == znx::kStatusNoData) {
            m_barLastStatus[size_t(j)] = -1;
            changed = true;
        } else {
            anyData = true;
        }
    }
    if (!anyData) return goInactive();
    for (int j = 0; j < m_barCount; ++j) {
        const GaugeChannel* c = m_barChannels[size_t(j)];
        if (c->IsPlaceholder() || c->Id() < 0 || c->Id() >= znx::kFrameSlots) {
            m_barMode[size_t(j)] = kModeNumber;
            m_barValue[size_t(j)] = c->RangeMin();
            continue;
        }
        const znx::SampleSlot& slot = frame->slots[c->Id()];
        // A bar whose slot has no data keeps showing its previous value.
        if (slot.status == znx::kStatusNoData) continue;
        // Only the low seven status bits are compared, so a plain status with the high bit set is
        // still converted as a number. Within this method, only this branch clears the inactive
        // flag.
        if ((slot.status & 0x7f) == znx::kStatusPlain) {
            if (m_inactive) m_inactive = 0, changed = true;
            const float v = c->ValueOf(slot.value);
            if (v != m_barValue[size_t(j)] || m_barMode[size_t(j)] != kModeNumber) {
                m_barValue[size_t(j)] = v;
                m_barMode[size_t(j)] = kModeNumber;
                changed = true;
            }
        } else {
            // FormatBar is written first so that it runs for every such bar, even when changed is
            // already true.
            changed = FormatBar(slot, j) || changed;
        }
    }
    if (changed) Repaint();
}

// The base FormatValue works on m_value, m_displayMode, m_lastStatus and m_channel. These are
// exchanged with the bar's entries, the slot is decoded, and they are exchanged back, which
// restores the gauge's fields and stores the bar's new state in its arrays. Any further gauge
// field that FormatValue reads or writes would need the same swap here.
int CMultiBarGauge::FormatBar(const znx::SampleSlot& slot, int j) {
    // The base decoding works on the gauge's own value and mode: run it with the bar's.
    std::swap(m_value, m_barValue[size_t(j)]);
    std::swap(m_displayMode, m_barMode[size_t(j)]);
    std::swap(m_lastStatus, m_barLastStatus[size_t(j)]);
    GaugeChannel* own = m_channel;
    m_channel = m_barChannels[size_t(j)];
    const int changed = FormatValue(slot, j);
    m_channel = own;
    std::swap(m_value, m_barValue[size_t(j)]);
    std::swap(m_displayMode, m_barMode[size_t(j)]);
    std::swap(m_lastStatus, m_barLastStatus[size_t(j)]);
    return changed;
}

int CMultiBarGauge::RecalcGeometry(const GRect& client) { return Recalc(client, false); }

// Returns 0 without work when not forced and the size is unchanged and non-empty. Otherwise it
// drops the cached face and work image so the next draw rebuilds them at the new size, and returns
// 1.
int CMultiBarGauge::Recalc(const GRect& client, bool force) {
    const int w = client.width(), h = client.height();
    if (!force && m_clientRect.width() == w && m_clientRect.height() == h && !m_clientRect.empty()) return 0;
    ReleaseFace();
    m_clientRect = {0, 0, w, h};
    m_faceSize = h;
    m_ringRect = m_clientRect;
    if (RingStyle() != 0) m_ringRect = m_ringRect.deflated(RingInset());
    m_work = QImage();
    return 1;
}

// The bar area less 2 pixels is split evenly by the bar count, taken as at least 1 so an empty
// gauge does not divide by zero. Bar i starts 4 pixels in and is 2 pixels narrower than its share.
// With m_barRect left 30, width 102 and 2 bars, the share is 50: bar 0 spans 34 to 82 and bar 1
// spans 84 to 132.
GRect CMultiBarGauge::BarRect(int i) const {
    const double w = double(m_barRect.width() - 2) / std::max(1, m_barCount);
    const int left = int(w * i + m_barRect.left + 4);
    return {left, m_barRect.top, int(w + left - 2), m_barRect.bottom};
}

void CMultiBarGauge::DrawFace(const GRect&) {
    UpdateRegionFromWindow();
    m_ringRect = m_clientRect;
    if (RingStyle() != 0) m_ringRect = m_ringRect.deflated(RingInset());
    const double H = m_ringRect.height();
    if (!EnsureFace(m_clientRect.width(), m_clientRect.height())) return;
    const SkinPens& pens = SharedPens();
    const SkinRecord& skin = Skin();
    QPainter p(&m_face);
    p.setRenderHint(QPainter::TextAntialiasing);
    const QFont label = GaugeFont(H * 0.4615384), italic = GaugeFont(H * 0.4615384, false, true);
    const QPen scalePen = m_faceInactive ? pens.inactive : pens.scale;
    const QColor text = ToQColor(m_faceInactive ? skin.inactive : skin.scale);
    DrawBackground(p, &m_clientRect);
    DrawBezel(p, false);
    p.fillRect(ToQRect(m_ringRect), pens.face);

    const int m = Multiplier();
    const QFontMetrics fm(label), im(italic);
    const int t = im.height(), n = fm.height();
    p.setPen(text);
    // The caption and name are clipped to the ring so a long name does not spill onto the bezel.
    p.setClipRect(ToQRect(m_ringRect));
    if (!m_unit.empty() || m > 1) {
        p.setFont(italic);
        DrawTextAt(p, m_ringRect.left + 5, m_ringRect.bottom - t, Latin(MultiplierCaption(m, m_unit)));
    }
    p.setFont(label);
    const QString name = Latin(m_name);
    DrawTextAt(p, m_ringRect.left + 5, m_ringRect.bottom - t - n, name);
    if (Placeholder()) {
        p.setPen(pens.inactive);
        const int y = m_ringRect.bottom - t - n / 2;
        p.drawLine(m_ringRect.left + 5, y, m_ringRect.left + 5 + fm.horizontalAdvance(name), y);
    }
    p.setClipping(false);

    // The bar area leaves room on the left for the widest scale label plus 7 pixels. It also
    // leaves one label line at the top and two and a half lines at the bottom for the name and
    // caption, so with 12-pixel lines the bottom moves up by 30.
    m_barRect = m_ringRect;
    m_barRect.left += WidestLabel(fm, m) + 7;
    m_barRect.top += n;
    m_barRect.right -= 5;
    m_barRect.bottom -= 2 * n + n / 2;
    // Grid lines stay across the bars while the face is inactive too.
    DrawVerticalScale(p, fm, m, QPen(ToQColor(skin.inactive), 1));
    auto yOf = [&](float v) { return BarValueToY(m_barRect, m_low, m_high, v); };
    // Only a single-value mark strictly inside the scale is drawn. The short tick is always drawn;
    // the line across the bars only while the face is active.
    if (m_markStart == m_markEnd && m_low < m_markStart && m_markStart < m_high) {
        const int y = yOf(m_markStart);
        p.setPen(pens.redline);
        p.drawLine(m_barRect.left, y, m_barRect.left - 3, y);
        if (!m_faceInactive) p.drawLine(m_barRect.left, y, m_barRect.right, y);
    }
    // Set last because both the constructor's aspect calculation and DrawMovingParts read it.
    m_valueFont = GaugeFont(H * 0.5384615, skin.digitFontFlags & 1, skin.digitFontFlags & 2);
}

// A bar not in number mode shows the gauge's m_valueText in a framed box, coloured by its mode,
// and is skipped if that text is empty. Number bars are skipped while the face is inactive.
// Otherwise the fill runs from the zero line, or from the bar bottom, to the value, and the
// value's text is placed along the bar.
void CMultiBarGauge::DrawMovingParts(QPainter& p) {
    p.setRenderHint(QPainter::Antialiasing, false);
    const SkinRecord& skin = Skin();
    const SkinPens& pens = SharedPens();
    p.setFont(m_valueFont);
    const QFontMetrics fm(m_valueFont);
    const int h = fm.height();
    auto yOf = [&](float v) { return BarValueToY(m_barRect, m_low, m_high, v); };
    const int zero = yOf(0.0f);
    for (int i = 0; i < m_barCount; ++i) {
        const GRect r = BarRect(i);
        const size_t k = size_t(i);
        if (m_barMode[k] != kModeNumber) {
            if (m_valueText.empty()) continue;
            p.setPen(ToQColor(m_barMode[k] == kModeOxygen ? skin.digit : skin.scale));
            DrawTextAt(p, r.left + (r.width() - h) / 2, r.bottom - 2, Latin(m_valueText), true);
            p.setPen(QPen(ToQColor(skin.inactive), 1));
            p.setBrush(Qt::NoBrush);
            p.drawRect(ToQRect(r).adjusted(0, 0, -1, -1));
            continue;
        }
        if (m_faceInactive) continue;
        const float v = m_barValue[k];
        // The running min and max move only here, so they follow values only while a number bar is
        // drawn on an active face.
        m_barMin[k] = std::min(m_barMin[k], v);
        m_barMax[k] = std::max(m_barMax[k], v);
        const int y = yOf(v);
        const BarSpan s = BarFill(y, m_barFromZero ? zero : r.bottom);
        p.fillRect(QRect(r.left, s.first, r.width(), s.second - s.first), BarColour(v));
        if (m_showMinMax) {
            p.fillRect(QRect(r.left, yOf(m_barMin[k]) - 2, r.width(), 3), ToQColor(skin.minMark));
            p.fillRect(QRect(r.left, yOf(m_barMax[k]) - 1, r.width(), 3), ToQColor(skin.maxMark));
        }
        const QString text = Latin(tq::FormatC("%.*f ", m_valueDecimals, double(v)));
        const int w = fm.horizontalAdvance(text);
        int start;
        // From zero, a positive value's text starts its own width below the zero line but no lower
        // than 2 pixels above the bar bottom. A negative one starts at the zero line, kept at
        // least its width below the ring top, as is the value's y when bars rise from the bottom.
        if (m_barFromZero) start = v > 0 ? std::min(zero + w, m_barRect.bottom - 2) : std::max(zero, m_ringRect.top + w);
        else start = std::max(y, m_ringRect.top + w);
        p.setPen(ToQColor(skin.digit));
        DrawTextAt(p, r.left + (r.width() - h) / 2, start, text, true);
    }
    p.setPen(m_faceInactive ? pens.inactive : pens.scale);
    p.drawLine(m_barRect.left, m_barRect.bottom, m_barRect.right, m_barRect.bottom);
}

// Tips appear only when min/max is shown on an active face. The first bar under the pointer
// supplies its channel name and running min and max; a bar in another mode gives no tip.
bool CMultiBarGauge::GetTooltipText(int screenX, int screenY, std::string* out) const {
    if (!out || m_faceInactive || !m_showMinMax) return false;
    const QPoint c = mapFromGlobal(QPoint(screenX, screenY));
    for (int i = 0; i < m_barCount; ++i) {
        if (!BarRect(i).contains(c.x(), c.y())) continue;
        if (m_barMode[size_t(i)] != kModeNumber) return false;
        *out = tq::FormatC("%s min %.*f, max %.*f", m_barChannels[size_t(i)]->Name().c_str(), m_valueDecimals,
                           double(m_barMin[size_t(i)]), m_valueDecimals, double(m_barMax[size_t(i)]));
        return true;
    }
    return false;
}

} // namespace tq::dash
