/*
 * Holds the state of one dashboard gauge window: the channel it shows, its scale range and marks,
 * the current value or status text, and its place on the panel. BindChannel comes first. It reads
 * name, unit and range from the channel and sets up tick steps and marks. OnSample then takes each
 * frame, picks this gauge's slot, and either turns a plain code into a value or hands a status
 * word to FormatValue; it repaints only when something shown changed. Layout turns the
 * definition's fractional size and centre into a pixel rectangle inside the panel, and StoreLayout
 * writes a rectangle back as those fractions.
 */
#include "dashboard/GaugeWindowModel.h"

#include <cmath>

#include "dashboard/GaugeSet.h"
#include "dashboard/GaugeStrings.h"
#include "platform/CNumber.h"

namespace tq::dash {

// A plain code is usable only as an index into the channel's steps, from 0 up to Steps() minus
// one.
bool PlainCodeValid(const GaugeChannel& channel, int code) { return code >= 0 && code < channel.Steps(); }

GaugeWindowModel::GaugeWindowModel() = default;
GaugeWindowModel::~GaugeWindowModel() {
    // With no owner there is nothing to tell.
    if (m_owner) m_owner->ForgetWindow(this);
}

// A null definition keeps the bar and mark settings already held; only the pointer is cleared.
void GaugeWindowModel::AttachDefinition(GaugeDefinition* definition) {
    m_definition = definition;
    if (definition) {
        m_barFromZero = definition->barFromZero;
        m_markType = definition->markType;
    }
}

void GaugeWindowModel::AdoptChannel(std::unique_ptr<GaugeChannel> channel) {
    // Null channels are dropped; adopted ones live as long as the window.
    if (channel) m_owned.push_back(std::move(channel));
}

void GaugeWindowModel::SetBarChannels(const std::vector<GaugeChannel*>& channels) {
    m_barChannels.fill(nullptr);
    m_barCount = 0;
    for (GaugeChannel* c : channels) {
        // At most 63 bar channels are kept; the rest of the list is ignored, and slots past the
        // count stay null.
        if (m_barCount >= 63) break;
        m_barChannels[size_t(m_barCount++)] = c;
    }
}

void GaugeWindowModel::BindChannel(GaugeChannel* channel, int slot, GaugeDefinition* definition) {
    // The definition is attached even when the channel is null, so a null call still changes bar
    // and mark settings.
    AttachDefinition(definition);
    if (!channel) return;
    // Slot -1 keeps the slot already set.
    if (slot != -1) m_slot = slot;
    m_channel = channel;
    m_name = channel->Name();
    m_unit = channel->Unit();
    m_unitLine = m_unit;
    // The unit is cleared for the one-line form when it repeats the name, but m_unitLine keeps it
    // for the two-line form.
    if (SameText(m_name.c_str(), m_unit.c_str())) m_unit.clear();
    m_low = channel->RangeMin();
    m_high = channel->RangeMax();
    if (m_high < m_low) std::swap(m_low, m_high);
    // A range the scale cannot divide is drawn around its low end.
    if (!std::isfinite(m_low)) m_low = 0.0f;
    // For example, a channel with range 5..5 is shown as 4..6, and one with an infinite high end
    // and low 0 becomes -1..1.
    if (!std::isfinite(m_high) || m_high == m_low) {
        float low = m_low;
        m_low = low - 1.0f;
        m_high = low + 1.0f;
    }
    // Tick steps need the final range, so they are computed only after the range repairs above.
    ComputeScaleSteps();
    // Both mark ends start one below the scale, off the dial, unless the definition asks for a
    // single mark or a redline band.
    m_markStart = m_markEnd = m_low - 1.0f;
    if (m_definition) {
        if (m_markType == kMarkAt) {
            m_markStart = m_markEnd = m_definition->mark;
        } else if (m_markType == kMarkRedline) {
            m_markStart = m_definition->mark;
            m_markEnd = m_definition->redlineEnd;
        }
    }
    // The value starts just below the scale, so the first real sample differs from it and counts
    // as a change.
    m_value = m_low < m_high ? m_low - 1.0f : m_low + 1.0f;
}

void GaugeWindowModel::ComputeScaleSteps() {
    // Argument 0 gives the tick spacing and its decimals; argument 1 gives only the decimals used
    // for numbers such as the min/max tooltip.
    m_tickDecimals = ComputeTickStep(m_low, m_high, 0, &m_tickStep);
    m_valueDecimals = ComputeTickStep(m_low, m_high, 1, nullptr);
}

void GaugeWindowModel::SetValue(float v) {
    // The display goes back to number mode only on a real change; repeating the same value leaves
    // a status display as it is.
    if (v != m_value) {
        m_displayMode = kModeNumber;
        m_value = v;
    }
}

void GaugeWindowModel::OnSample(const znx::SampleFrame* frame) {
    // Without a frame or a channel the gauge goes inactive and repaints on every call.
    if (!frame || !m_channel) {
        m_displayMode = kModeNumber;
        m_inactive = 1;
        Repaint();
        return;
    }
    if (m_channel->IsPlaceholder()) return;
    // A slot outside the frame is ignored silently, keeping whatever is shown.
    if (m_slot < 0 || m_slot >= znx::kFrameSlots) return;
    const znx::SampleSlot& slot = frame->slots[m_slot];
    // A bit input is on or off in its state word; its value word carries nothing.
    const bool bit = m_slot >= znx::kBitSlotBase;
    // Only the low seven bits of the status are compared, so the top bit does not stop a code from
    // counting as plain.
    bool plain = (slot.status & 0x7f) == znx::kStatusPlain;
    // A sample is unusable when it has no data, when a bit input has no plain status, or when a
    // plain code is outside the channel's steps.
    if (slot.status == znx::kStatusNoData || (bit && !plain) ||
        (plain && !bit && !PlainCodeValid(*m_channel, slot.value))) {
        // Going inactive repaints once; further unusable samples change nothing.
        if (!m_inactive) {
            m_inactive = 1;
            Repaint();
        }
        // Resetting the last status makes the next status sample count as a change.
        m_lastStatus = -1;
        return;
    }
    int changed = 0;
    if (plain) {
        // Bit inputs read their state word as 1 or 0; other plain codes go through the channel's
        // own code-to-value table.
        const float v = bit ? (slot.state != 0 ? 1.0f : 0.0f) : m_channel->ValueOf(slot.value);
        if (m_inactive) {
            m_inactive = 0;
            changed = 1;
        }
        if (v != m_value) {
            SetValue(v);
            changed = 1;
        }
    } else {
        // Any other status is a wideband sensor state, formatted as text or as a lambda value.
        changed = FormatValue(slot, 0);
    }
    if (changed) Repaint();
}

// Returns 1 when anything shown changed. The status is read as a signed byte, and the previous
// status is kept so each case can tell a repeat from a new state.
int GaugeWindowModel::FormatValue(const znx::SampleSlot& slot, int) {
    const int status = int8_t(slot.status);
    const int v = slot.value;
    const int previous = m_lastStatus;
    int changed = status != m_lastStatus ? 1 : 0;
    m_lastStatus = status;
    // Any nonzero status first marks the gauge inactive; the lambda case below makes it active
    // again.
    if (status != 0 && m_inactive == 0) {
        m_inactive = 1;
        changed = 1;
    }
    if (status > 1 && m_displayMode != kModeStatus) changed = 1;
    auto unchanged = [&](float number, int mode) {
        return number == m_value && m_displayMode == mode && previous == status;
    };
    switch (status) {
    case znx::kStatusLambda: {
        // Lambda is shown as a number, so coming from inactive, from another mode or from another
        // status always counts as a change.
        if (m_inactive == 1 || m_displayMode != kModeNumber || previous != 0) changed = 1;
        m_inactive = 0;
        // The raw value is in thousandths, offset by 500: a raw 320 gives (320 + 500) * 0.001 =
        // 0.82 lambda.
        float lambda = float((v + 500) * 0.001);
        float number = lambda;
        if (m_channel && m_channel->Kind() == znx::kKindAfr) {
            // An AFR channel shows lambda times its stoichiometric ratio: 0.82 with a ratio of
            // 14.7 shows 12.054.
            number = lambda * m_channel->StoichRatio();
            m_unitLine = GaugeString(kStrAfrUnit);
        } else {
            m_unitLine = "Lambda";
        }
        if (number != m_value) {
            m_value = number;
            changed = 1;
        }
        break;
    }
    case znx::kStatusOxygen: {
        // Oxygen arrives in tenths of a percent: raw 209 gives 20.9.
        float p = float(v * 0.1);
        if (!unchanged(p, kModeOxygen)) {
            // In the two-line layout the number and unit go on separate lines; otherwise both go
            // on the value line and the unit line is emptied.
            if (m_twoLineStatus) {
                m_valueText = tq::FormatC("%.1f", p);
                m_unitLine = "% O2";
            } else {
                m_valueText = tq::FormatC("%.1f %%O2", p);
                m_unitLine.clear();
            }
            m_value = p;
            changed = 1;
        }
        break;
    }
    case znx::kStatusCalibrating:
    case znx::kStatusCalRequest:
        // Both calibration states carry no number; the value is set to -1 and the text is rebuilt
        // only when the mode or status differs from before.
        m_value = -1.0f;
        if (!(m_displayMode == kModeStatus && previous == status)) {
            m_valueText = GaugeString(status == znx::kStatusCalibrating ? kStrCalibrating : kStrCalRequest);
            m_unitLine.clear();
            changed = 1;
        }
        break;
    case znx::kStatusWarmup: {
        float p = float(v * 0.1);
        if (!unchanged(p, kModeStatus)) {
            m_displayMode = kModeStatus;
            if (m_twoLineStatus) {
                m_valueText = GaugeString(kStrWarmup);
                m_unitLine = tq::FormatC("%.1f %%", p);
            } else {
                m_valueText = GaugeString(kStrWarmup) + tq::FormatC(" %.1f%%", p);
                m_unitLine.clear();
            }
            m_value = p;
            changed = 1;
        }
        break;
    }
    case znx::kStatusHeaterCal:
        if (!unchanged(float(v), kModeStatus)) {
            m_valueText = GaugeString(kStrHeaterCal) + " " + std::to_string(v);
            m_unitLine.clear();
            m_value = float(v);
            changed = 1;
        }
        break;
    case znx::kStatusError:
        if (!unchanged(float(v), kModeStatus)) {
            m_valueText = "Error " + std::to_string(v);
            // Error codes 1 to 10 pick a string by adding the code to kStrErrorFormat; any other
            // code gets the unknown-error string. The name is shown only in the two-line layout.
            std::string name = GaugeString(v >= 1 && v <= 10 ? kStrErrorFormat + v : kStrUnknownError);
            m_unitLine = m_twoLineStatus ? name : std::string();
            m_value = float(v);
            changed = 1;
        }
        break;
    default:
        break;
    }
    m_lastStatus = status;
    // Statuses up to 2 become the display mode as they are; every higher status shows as status
    // text.
    m_displayMode = status <= 2 ? status : kModeStatus;
    return changed;
}

// move applies the result to the window and its tracker; dx and dy shift the rectangle, and gx and
// gy grow each side in pixels. Returns the rectangle either way.
GRect GaugeWindowModel::Layout(bool move, GRect* out, int dx, int dy, int gx, int gy) {
    const int minimum = GetMinSize();
    const GRect p = m_panelRect.deflated(2);
    const double W = std::max(1, p.width()), H = std::max(1, p.height());
    // A copy is taken so that a missing definition lays out from the empty one.
    const GaugeDefinition d = m_definition ? *m_definition : EmptyDefinition();
    const double aspect = m_aspect > 0 ? m_aspect : 1.0;
    // Each side grows by the given amount.
    int growX = 2 * gx, growY = 2 * gy;
    GRect r;
    for (int pass = 0;; ++pass) {
        double w = W * d.width + growX;
        double h = H * d.height + growY;
        if (w < minimum) {
            w = minimum;
            h = minimum / aspect;
        }
        // The box is fitted to the aspect ratio by cutting the longer side. With aspect 1, a 200
        // by 150 box becomes 150 by 150.
        if (h * aspect < w) w = h * aspect;
        else if (h * aspect > w) h = w / aspect;
        // A gauge larger than the panel shrinks to it whole: cut at the
        // panel's edge it would lose its shape (a dial its roundness).
        if (w > W) w = W, h = w / aspect;
        if (h > H) h = H, w = h * aspect;
        double fw = w / W, fh = h / H;
        int width = int(W * fw + 0.5);
        // centreX runs from -1 to 1 across the panel. With W 400, fw 0.5 and centreX 0, left is (0
        // - 0.5 + 1) * 0.5 * 400 = 100, so the gauge spans 100 to 300.
        r.left = int((d.centreX - fw + 1) * 0.5 * W + 0.5) + p.left + dx;
        r.left = std::max(r.left, p.left);
        r.right = r.left + width;
        // A gauge pushed past the right edge slides back left to keep its width, rather than being
        // cut.
        if (r.right > p.right) {
            r.right = p.right;
            r.left = r.right - width;
        }
        int height = int(H * fh + 0.5);
        r.top = int((d.centreY - fh + 1) * 0.5 * H + 0.5) + p.top + dy;
        r.top = std::max(r.top, p.top);
        r.bottom = r.top + height;
        if (r.bottom > p.bottom) {
            r.bottom = p.bottom;
            r.top = r.bottom - height;
        }
        r.top = std::max(r.top, p.top);
        // A shrinking gauge that hits its minimum width gives back height first.
        if (r.width() < minimum) growY += growY > 0 ? -2 : growY < 0 ? 2 : 0;
        // Only a moving layout retries, and only while it is below the minimum width, for at most
        // 100 passes.
        if (!(move && r.width() < minimum && pass + 1 < 100)) break;
    }
    if (out) *out = r;
    if (move) {
        m_windowRect = r;
        // The tracker first: the window's outline, made as it is placed, keeps the frame and handles.
        if (m_tracker) m_tracker->rect = {1, 1, r.width() - 1, r.height() - 1};
        ApplyWindowRect(r);
    }
    return r;
}

void GaugeWindowModel::StoreLayout(const GRect& r) {
    if (!m_definition) return;
    // The inverse of Layout: left 100 on a 400-pixel panel with width 0.5 gives centreX 2 * 100 /
    // 400 - 1 + 0.5 = 0.
    const GRect p = m_panelRect.deflated(2);
    const float pw = float(std::max(1, p.width())), ph = float(std::max(1, p.height()));
    m_definition->width = r.width() / pw;
    m_definition->height = r.height() / ph;
    m_definition->centreX = 2.0f * (r.left - p.left) / pw - 1.0f + m_definition->width;
    m_definition->centreY = 2.0f * (r.top - p.top) / ph - 1.0f + m_definition->height;
}

void GaugeWindowModel::SetPanelRect(const GRect& panel) {
    // An unchanged panel does not relayout.
    if (panel == m_panelRect) return;
    m_panelRect = panel;
    GRect r;
    Layout(true, &r, 0, 0, 0, 0);
    UpdateRegion(&r);
}

void GaugeWindowModel::SetTracker(int selected) {
    m_selected = selected;
    if (selected) {
        m_primarySelected = 0;
        // The tracker frames the client area, or the whole window when no client rect is set, one
        // pixel inside the edge.
        m_tracker = std::make_unique<CGaugeTracker>(m_clientRect.empty() ? GRect{0, 0, m_windowRect.width(),
                                                                                   m_windowRect.height()}
                                                                                 .deflated(1)
                                                                           : m_clientRect.deflated(1),
                                                    CGaugeTracker::kDottedLine | CGaugeTracker::kResizeInside);
    } else {
        m_tracker.reset();
    }
    // Both selection flags are cleared whether selecting or deselecting.
    m_primarySelected = 0;
    m_multiSelected = 0;
}

bool GaugeWindowModel::GetTooltipText(int, int, std::string* out) const {
    // The min/max tooltip exists only in number mode, on an active face, when min/max showing is
    // on; it uses the value decimals from ComputeScaleSteps.
    if (!out || m_displayMode != kModeNumber || m_faceInactive || !m_showMinMax) return false;
    *out = tq::FormatC("min %.*f, max %.*f", m_valueDecimals, double(m_min), m_valueDecimals, double(m_max));
    return true;
}

} // namespace tq::dash
