/*
 * Holds the gauge setup dialog's state: a working GaugeDefinition, the list of channels offered
 * for it, and for polar gauges a second list of analog channels that share the first channel's
 * unit. The constructor copies the selected definition when editing, or one the gauge set
 * initialises, then fills the lists. ChooseStyle, SelectItem and SetMarkType change the working
 * copy, and each ends by recomputing the shown marks. Accept checks the entered texts, deletes the
 * original gauge when editing, and adds one definition per bar or axis to the set under a fresh
 * id.
 */
#include "dashboard/GaugeSetup.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "dashboard/GaugeChannel.h"
#include "dashboard/GaugeSet.h"
#include "platform/AsciiText.h"
#include "platform/StringTable.h"
#include "settings/LayoutHelpers.h"

namespace tq::dash {

namespace {

// The index is the style shown in the dialog and the value is the gauge kind; KindOfStyle and
// StyleOfKind translate through this table.
constexpr int kStyleKinds[GaugeSetupModel::kStyles] = {kGaugeDial,  kGaugeVertBar,  kGaugeHorzBar, kGaugeDigital,
                                                       kGaugePolar, kGaugeMultiBar, kGaugeLight};

// Uses the decimal count that ComputeTickStep gives for the range, clamped to 0..6. Returns empty
// when v lies outside the range, whichever order its ends come in.
std::string Format(float v, float low, float high) {
    if (v < std::min(low, high) || v > std::max(low, high)) return {};
    float step = 0;
    const int decimals = ComputeTickStep(low, high, 1, &step);
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.*f", std::clamp(decimals, 0, 6), double(v));
    return buf;
}

// Accepts any prefix that strtod parses, so "12abc" gives 12. Returns false and leaves *v
// untouched when there are no digits or the value is not finite, such as "inf".
bool ReadNumber(const std::string& text, float* v) {
    const char* b = text.c_str();
    char* end = nullptr;
    const double d = std::strtod(b, &end);
    if (end == b || !std::isfinite(d)) return false;
    *v = float(d);
    return true;
}

// Both ends clamped into the channel's range (either order of its ends);
// false when they meet.
bool RedlineInRange(const GaugeChannel& c, const std::string& from, const std::string& to, float* a, float* b) {
    // Text that fails to parse leaves its end at 0 before clamping. Example: with range 0..100,
    // from "-5" clamps to 0 and to "abc" stays 0, so the result is false.
    const float lo = std::min(c.RangeMin(), c.RangeMax()), hi = std::max(c.RangeMin(), c.RangeMax());
    *a = *b = 0;
    ReadNumber(from, a);
    ReadNumber(to, b);
    *a = std::clamp(*a, lo, hi);
    *b = std::clamp(*b, lo, hi);
    return *a != *b;
}

// The middle of the range and its high end, for marks never set.
void DefaultMarks(float* mark, float* end, const GaugeChannel& c) {
    // Both ends at zero is taken as "never set", so a real mark of 0 with end 0 is also replaced.
    // Example: range 0..8000 gives mark 4000 and end 8000.
    if (*mark != 0.0f || *end != 0.0f) return;
    *mark = (c.RangeMin() + c.RangeMax()) / 2;
    *end = c.RangeMax();
}

} // namespace

// The clock returns seconds since the epoch, and Accept passes it to FreeId.
GaugeSetupModel::GaugeSetupModel(GaugeChannelSource* doc, CGaugeSet* set, bool edit, uint32_t lightColour)
    : clock([] { return int32_t(std::time(nullptr)); }), m_doc(doc), m_set(set), m_edit(false),
      m_newLightColour(lightColour) {
    // Both records start zeroed; m_orig stays zeroed for a new gauge.
    std::memset(&m_orig, 0, sizeof m_orig);
    std::memset(&m_work, 0, sizeof m_work);
    // Editing needs both a set and a selected definition; without either, the dialog sets up a new
    // gauge instead.
    if (edit && set)
        if (const GaugeDefinition* d = set->FirstSelectedDefinition()) {
            m_orig = m_work = *d;
            m_edit = true;
        }
    if (!m_edit) {
        if (set) set->InitDefinition(m_work);
        m_work.lightColour = lightColour;
    }
    // Scrolls the style strip to two places before the current style, never below 0. Example:
    // style 4 gives 2, while styles 0 and 1 give 0.
    m_scroll = std::max(0, StyleOfKind(m_work.kind) - 2);
    // Bit channels are listed only for lights.
    FillList(nullptr, m_work.kind == kGaugeLight);
    if (m_edit && m_work.kind == kGaugeMultiBar && set) {
        // The group's other bars are the definitions with its id.
        for (int i = 0; i < set->Count(); ++i) {
            const GaugeDefinition& d = set->Definitions()[i];
            if (d.kind != kGaugeMultiBar || d.id != m_work.id) continue;
            // A listed channel is checked when its name starts with a stored bar's channel name,
            // so a stored name also matches longer names it is a prefix of.
            for (SetupChannelItem& it : m_items)
                if (StartsWithNoCase(it.name, d.channel)) it.checked = true;
        }
    }
    if (m_work.kind == kGaugePolar) FillSecond();
    DefaultShownMarks();
}

// Styles outside the table map to a dial.
int GaugeSetupModel::KindOfStyle(int style) { return style >= 0 && style < kStyles ? kStyleKinds[style] : kGaugeDial; }

// Kinds missing from the table map to style 0.
int GaugeSetupModel::StyleOfKind(int kind) {
    for (int s = 0; s < kStyles; ++s)
        if (kStyleKinds[s] == kind) return s;
    return 0;
}

// Gives the width-to-height ratio that Accept uses to reshape an edited gauge whose kind changed:
// tall bars get 0.33 and digital readouts 3.6.
float GaugeSetupModel::Proportion(int kind) {
    switch (kind) {
    case kGaugeVertBar:
    case kGaugeMultiBar: return 0.33f;
    case kGaugeDigital: return 3.6f;
    case kGaugeHorzBar:
    case kGaugeLight: return 2.2f;
    default: return 1.0f;
    }
}

// The separator is whatever printf writes for 1.1 under the current C locale. The filter keeps
// digits, a minus only as the first character, and only the first separator. Example: "-12.3.4a"
// becomes "-12.34" and "4-2" becomes "42".
std::string GaugeSetupModel::FilterNumeric(const std::string& text) {
    char point[8];
    std::snprintf(point, sizeof point, "%.1f", 1.1);
    const char sep = point[1];
    std::string out;
    bool havePoint = false;
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if ((c >= '0' && c <= '9') || (c == '-' && i == 0) || (c == sep && !havePoint)) {
            havePoint = havePoint || c == sep;
            out += c;
        }
    }
    return out;
}

void GaugeSetupModel::Scroll(int pos) { m_scroll = std::clamp(pos, 0, kMaxScroll); }

// Returns null when there is no source or no valid selection. Bit items are looked up among the
// bit channels and the rest among the analog ones.
GaugeChannel* GaugeSetupModel::Channel() const {
    if (!m_doc || m_current < 0 || m_current >= int(m_items.size())) return nullptr;
    const SetupChannelItem& it = m_items[size_t(m_current)];
    return it.bit ? m_doc->FindBit(it.name.c_str()) : m_doc->FindAnalog(it.name.c_str());
}

GaugeChannel* GaugeSetupModel::SecondChannel() const {
    if (!m_doc || m_secondCurrent < 0 || m_secondCurrent >= int(m_second.size())) return nullptr;
    return m_doc->FindAnalog(m_second[size_t(m_secondCurrent)].name.c_str());
}

std::string GaugeSetupModel::ValueText(float v) const {
    const GaugeChannel* c = Channel();
    return c ? Format(v, c->RangeMin(), c->RangeMax()) : std::string();
}

std::vector<std::string> GaugeSetupModel::RangeEndTexts(bool second) const {
    const GaugeChannel* c = second ? SecondChannel() : Channel();
    if (!c) return {};
    // Both ends are formatted against the channel's own range, so neither text is empty.
    return {Format(c->RangeMin(), c->RangeMin(), c->RangeMax()), Format(c->RangeMax(), c->RangeMin(), c->RangeMax())};
}

std::string GaugeSetupModel::Unit() const {
    const GaugeChannel* c = Channel();
    return c ? c->Unit() : std::string();
}

std::string GaugeSetupModel::SecondUnit() const {
    const GaugeChannel* c = SecondChannel();
    return c ? c->Unit() : std::string();
}

std::string GaugeSetupModel::SecondName() const {
    const GaugeChannel* c = SecondChannel();
    return c ? c->Name() : std::string();
}

std::string GaugeSetupModel::SecondMarkText() const {
    GaugeChannel* c = SecondChannel();
    // Returns empty when the second channel has no gauge block, because its marks live in that
    // block.
    if (!c || !c->Gauge()) return {};
    return Format(m_secondMark, c->RangeMin(), c->RangeMax());
}

std::string GaugeSetupModel::SecondRedlineText() const {
    GaugeChannel* c = SecondChannel();
    if (!c || !c->Gauge()) return {};
    return Format(m_secondEnd, c->RangeMin(), c->RangeMax());
}

int GaugeSetupModel::CheckedCount() const {
    return int(std::count_if(m_items.begin(), m_items.end(), [](const SetupChannelItem& i) { return i.checked; }));
}

bool GaugeSetupModel::OkEnabled() const { return CheckedCount() > 0; }

// Rebuilds m_items from every analog slot, then from the bit slots when withBits is set. Items
// whose unit differs from the given one stay in the list but are marked unavailable, so SelectItem
// refuses them. When editing, the item whose name equals the working channel starts checked.
void GaugeSetupModel::FillList(const std::string* unit, bool withBits) {
    m_items.clear();
    if (!m_doc) return;
    for (int slot = 0; slot < znx::kAnalogSlots; ++slot) {
        const GaugeChannel* c = m_doc->Analog(slot);
        if (!c) continue;
        SetupChannelItem it;
        it.name = c->Name();
        it.slot = slot;
        it.checked = m_edit && EqualsNoCase(it.name, m_work.channel);
        it.unavailable = unit && !EqualsNoCase(c->Unit(), *unit);
        m_items.push_back(it);
    }
    if (withBits)
        for (int slot = 0; slot < znx::kBitSlots; ++slot)
            if (const GaugeChannel* c = m_doc->Bit(slot)) {
                SetupChannelItem it;
                it.name = c->Name();
                // Numbered after the analog slots, as the frame and the
                // channel commands number them: an analog channel's change
                // then never rebinds a lamp.
                it.slot = znx::kBitSlotBase + slot;
                it.bit = true;
                m_items.push_back(it);
            }
    // The current item is the first whose name starts with the working channel's name, or item 0
    // when none does.
    m_current = 0;
    for (size_t i = 0; i < m_items.size(); ++i)
        if (StartsWithNoCase(m_items[i].name, m_work.channel)) {
            m_current = int(i);
            break;
        }
    // For every kind except multi-bar, the current item is checked as well.
    if (m_work.kind != kGaugeMultiBar && !m_items.empty()) m_items[size_t(m_current)].checked = true;
}

// Lists the analog channels other than the current one that share its unit, leaving out bit-kind
// channels, and selects the first. The list stays empty with index -1 when there is no current
// channel.
void GaugeSetupModel::FillSecond() {
    m_second.clear();
    m_secondCurrent = -1;
    const GaugeChannel* first = Channel();
    if (!first || !m_doc) return;
    for (int slot = 0; slot < znx::kAnalogSlots; ++slot) {
        const GaugeChannel* c = m_doc->Analog(slot);
        if (!c || c == first || c->Kind() == znx::kKindBit || !EqualsNoCase(c->Unit(), first->Unit())) continue;
        SetupChannelItem it;
        it.name = c->Name();
        it.slot = slot;
        m_second.push_back(it);
    }
    if (!m_second.empty()) m_secondCurrent = 0;
}

void GaugeSetupModel::SelectSecond(int index) {
    // An index out of range keeps the current choice, but the marks are still refreshed.
    if (index >= 0 && index < int(m_second.size())) m_secondCurrent = index;
    DefaultShownMarks();
}

// Returns 0 or a string id to show. A polar gauge needs a second channel with the same unit;
// without one, the style falls back to a dial, the scroll resets and kStrNoSameUnitChannel is
// returned.
int GaugeSetupModel::ChooseStyle(int style) {
    int kind = KindOfStyle(style);
    const int old = m_work.kind;
    if (kind == old) return 0;
    int message = 0;
    if (kind == kGaugePolar) {
        FillSecond();
        if (m_second.empty()) {
            message = kStrNoSameUnitChannel;
            kind = kGaugeDial;
            m_scroll = 0;
        }
    } else {
        m_second.clear();
        m_secondCurrent = -1;
    }
    // After the fallback the kind may equal the old one: dial to polar with no partner gives dial
    // again, and then only the message is returned.
    if (kind == old) return message;
    // A light stores its blink flag in barFromZero and its threshold as an At mark, as ResetLight
    // and Accept show, so leaving a light clears both.
    if (old == kGaugeLight) {
        m_work.barFromZero = 0;
        m_work.markType = kMarkNone;
    }
    m_work.kind = kind;
    if (old == kGaugeMultiBar || old == kGaugeLight || kind == kGaugeLight) {
        // Saves the current choice as the working channel, because the rebuild finds its current
        // item by that name.
        if (m_current >= 0 && m_current < int(m_items.size())) SetName(m_work.channel, m_items[size_t(m_current)].name.c_str());
        FillList(nullptr, kind == kGaugeLight);
    }
    if (kind == kGaugeLight) {
        ResetLight();
        // A gauge of another kind holds no light colour of its own (the
        // records made from channels carry black): it lights as a new light
        // does, unless it was a light when the dialog opened.
        if (old != kGaugeLight) m_work.lightColour = m_orig.kind == kGaugeLight ? m_orig.lightColour : m_newLightColour;
    }
    // An edited multi-bar keeps only bars in the current channel's unit. A new one starts
    // unfiltered, and its first checked bar fixes the unit in SelectItem.
    if (kind == kGaugeMultiBar) {
        const std::string unit = Unit();
        if (m_edit) FillList(&unit, false);
        else FillList(nullptr, false);
    }
    DefaultShownMarks();
    return message;
}

// Refuses indexes out of range and greyed items. A multi-bar toggles the item; every other kind
// makes it the only checked item.
bool GaugeSetupModel::SelectItem(int index) {
    if (index < 0 || index >= int(m_items.size()) || m_items[size_t(index)].unavailable) return false;
    SetupChannelItem& it = m_items[size_t(index)];
    if (m_work.kind == kGaugeMultiBar) {
        if (it.checked) {
            it.checked = false;
            // Unchecking the last bar drops the unit filter. The refill re-checks the working
            // channel when editing, hence the clearing loop.
            if (CheckedCount() == 0) {
                FillList(nullptr, false);
                for (SetupChannelItem& i : m_items) i.checked = false;
            }
            m_current = index;
            DefaultShownMarks();
            return true;
        }
        const std::string name = it.name;
        if (CheckedCount() == 0) {
            // The first bar decides the group's unit: other units are greyed.
            const GaugeChannel* c = m_doc ? m_doc->FindAnalog(name.c_str()) : nullptr;
            const std::string unit = c ? c->Unit() : std::string();
            // Clears the marks so DefaultShownMarks sets them from the new first bar's range.
            m_work.mark = m_work.redlineEnd = 0;
            SetName(m_work.channel, name.c_str());
            FillList(&unit, false);
            for (SetupChannelItem& i : m_items) i.checked = false;
        }
        m_items[size_t(index)].checked = true;
        m_current = index;
        DefaultShownMarks();
        return true;
    }
    // Choosing the same channel again keeps the marks. A real change clears them, so they default
    // to the new channel's range.
    const bool changed = !EqualsNoCase(it.name, m_work.channel);
    m_current = index;
    if (changed) {
        if (m_work.kind == kGaugeLight) {
            SetName(m_work.channel, it.name.c_str());
            ResetLight();
        } else {
            m_work.markType = kMarkNone;
            m_work.mark = m_work.redlineEnd = 0;
        }
    }
    SetName(m_work.channel, it.name.c_str());
    for (SetupChannelItem& i : m_items) i.checked = false;
    m_items[size_t(index)].checked = true;
    // The second list depends on the current channel's unit, so it is rebuilt.
    if (m_work.kind == kGaugePolar) FillSecond();
    DefaultShownMarks();
    return true;
}

void GaugeSetupModel::SetMarkType(int type) {
    m_work.markType = type;
    DefaultShownMarks();
}

// Loads the second channel's stored limits for display. For At or Redline marks on gauges other
// than lights, unset marks are then filled from the range, and a polar redline fills the second
// channel's marks the same way.
void GaugeSetupModel::DefaultShownMarks() {
    // The horizontal channel's own block is shown as it is stored, until OK
    // writes the edits back into it.
    m_secondMark = m_secondEnd = 0;
    GaugeChannel* second = SecondChannel();
    if (second && second->Gauge()) {
        m_secondMark = second->Gauge()->limit1;
        m_secondEnd = second->Gauge()->limit2;
    }
    const int type = m_work.markType;
    if (m_work.kind == kGaugeLight || (type != kMarkAt && type != kMarkRedline)) return;
    // Marks never set (both 0, as a channel's block comes from the chain)
    // show the middle of the range and its high end.
    if (const GaugeChannel* c = Channel(); c && !LightOnBitChannel()) DefaultMarks(&m_work.mark, &m_work.redlineEnd, *c);
    if (type == kMarkRedline && m_work.kind == kGaugePolar && second)
        DefaultMarks(&m_secondMark, &m_secondEnd, *second);
}

// True when the current item is a bit channel, which has no range to place marks on.
bool GaugeSetupModel::LightOnBitChannel() const {
    return m_current >= 0 && m_current < int(m_items.size()) && m_items[size_t(m_current)].bit;
}

// A light starts with no blink and an At threshold in the middle of the range, or 0 on a bit
// channel. Example: range -10..30 gives 10.
void GaugeSetupModel::ResetLight() {
    m_work.barFromZero = 0;
    m_work.markType = kMarkAt;
    const GaugeChannel* c = Channel();
    m_work.mark = c && !LightOnBitChannel() ? (c->RangeMin() + c->RangeMax()) / 2 : 0.0f;
}

bool GaugeSetupModel::BarFromZeroOffered() const {
    if (m_work.kind != kGaugeVertBar && m_work.kind != kGaugeHorzBar && m_work.kind != kGaugeMultiBar) return false;
    const GaugeChannel* c = Channel();
    if (!c || LightOnBitChannel()) return false;
    const float lo = c->RangeMin(), hi = c->RangeMax();
    return lo != 0 && hi != 0 && (lo < 0) != (hi < 0);
}

// Returns Refused without a valid selection, a set or a checked item. Returns Message, with a
// string id in *message, when an At mark is out of range or a redline collapses to nothing.
// Otherwise it writes the definitions and returns Done. A polar redline writes the second
// channel's limits straight into that channel's gauge block.
GaugeSetupModel::OkResult GaugeSetupModel::Accept(const Entries& e, int* message) {
    *message = 0;
    GaugeDefinition& w = m_work;
    if (m_current < 0 || m_current >= int(m_items.size()) || !m_set || CheckedCount() == 0) return OkResult::Refused;
    if (w.kind == kGaugeLight) {
        w.barFromZero = e.blink ? 1 : 0;
        if (!LightOnBitChannel()) {
            float t = 0;
            // Threshold text that does not parse stores 0.
            w.mark = ReadNumber(e.threshold, &t) ? t : 0.0f;
        }
    } else {
        const GaugeChannel* c = m_doc ? m_doc->FindAnalog(m_items[size_t(m_current)].name.c_str()) : nullptr;
        if (!c) return OkResult::Refused;
        const float lo = std::min(c->RangeMin(), c->RangeMax()), hi = std::max(c->RangeMin(), c->RangeMax());
        if (w.markType == kMarkAt) {
            float v = 0;
            // The At mark must parse and lie within the range, inclusive at both ends.
            if (!ReadNumber(e.mark, &v) || v < lo || v > hi) {
                *message = kStrMarkOutOfRange;
                return OkResult::Message;
            }
            w.mark = v;
        } else if (w.markType == kMarkRedline) {
            float a = 0, b = 0, ha = 0, hb = 0;
            GaugeChannel* h = w.kind == kGaugePolar ? SecondChannel() : nullptr;
            // When the second channel has no gauge block, its limits are neither checked nor
            // written.
            if (h && !h->Gauge()) h = nullptr;
            if (!RedlineInRange(*c, e.mark, e.redline, &a, &b) ||
                (h && !RedlineInRange(*h, e.secondMark, e.secondRedline, &ha, &hb))) {
                *message = kStrRedlineTooSmall;
                return OkResult::Message;
            }
            if (h) {
                h->Gauge()->limit1 = ha;
                h->Gauge()->limit2 = hb;
            }
            w.mark = a;
            w.redlineEnd = b;
        }
    }
    // The gauge the dialog was opened on is replaced, whatever is selected
    // now: the gauge windows may have been built anew meanwhile (a channel or
    // ratio change while the dialog was open), and with them the selection.
    if (m_edit) m_set->DeleteGauge(m_orig.id, m_orig.kind);
    else w.zOrder = -1;
    // Every definition added below shares this id, which is how the constructor finds the other
    // bars of a multi-bar group.
    w.id = m_set->FreeId(clock());
    w.size = kDefinitionBytes;
    // A kind change keeps the longer side. Example: a 100x50 gauge turned digital (3.6) becomes
    // 100 wide and about 27.8 high; turned multi-bar (0.33) it becomes 100 high and 33 wide.
    if (m_edit && w.kind != m_orig.kind) {
        const float a = Proportion(w.kind);
        if (a >= 1.0f) {
            w.width = std::max(w.width, w.height);
            w.height = w.width / a;
        } else {
            w.height = std::max(w.width, w.height);
            w.width = w.height * a;
        }
    }
    if (w.kind == kGaugeMultiBar) {
        // The head bar is the last checked item named as the working channel, or else the first
        // checked item. It gets member 0 and every other bar member 1.
        int head = -1;
        for (size_t i = 0; i < m_items.size(); ++i)
            if (m_items[i].checked && EqualsNoCase(m_items[i].name, w.channel)) head = int(i);
        for (size_t i = 0; head < 0 && i < m_items.size(); ++i)
            if (m_items[i].checked) head = int(i);
        if (head < 0) return OkResult::Refused;
        SetName(w.channel, m_items[size_t(head)].name.c_str());
        w.channelSlot = m_items[size_t(head)].slot;
        w.member = 0;
        m_set->AddDefinition(w);
        for (size_t i = 0; i < m_items.size(); ++i) {
            // Checked bars whose channel can no longer be found are dropped.
            if (int(i) == head || !m_items[i].checked || !m_doc->FindAnalog(m_items[i].name.c_str())) continue;
            GaugeDefinition m = w;
            m.member = 1;
            SetName(m.channel, m_items[i].name.c_str());
            m.channelSlot = m_items[i].slot;
            m_set->AddDefinition(m);
        }
        return OkResult::Done;
    }
    SetName(w.channel, m_items[size_t(m_current)].name.c_str());
    w.channelSlot = m_items[size_t(m_current)].slot;
    w.member = 0;
    m_set->AddDefinition(w);
    // A polar gauge is stored as a pair: the first channel as member 0 and the second channel as
    // member 1.
    if (w.kind == kGaugePolar)
        if (const GaugeChannel* h = SecondChannel()) {
            GaugeDefinition m = w;
            m.member = 1;
            SetName(m.channel, h->Name().c_str());
            m.channelSlot = m_second[size_t(m_secondCurrent)].slot;
            m_set->AddDefinition(m);
        }
    return OkResult::Done;
}

} // namespace tq::dash
