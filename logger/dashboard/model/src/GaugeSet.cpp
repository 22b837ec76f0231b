/*
 * Keeps the dashboard's fixed table of gauge definitions and the windows built from it. A
 * definition either heads a gauge or, with member set, belongs to the head of the same kind and
 * id, as in polar pairs and multi-bar groups. Loading, removal and rebinding keep the table in
 * step with the document's channels. CreateGaugeWindows normalises the table and builds one window
 * per head through a factory; each window points into the table. Selection, alignment, z order and
 * sample delivery then work on the window array, and StorePlacement writes a gauge's placement
 * back into its channel's block.
 */
#include "dashboard/GaugeSet.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

namespace tq::dash {

CGaugeSet::CGaugeSet(GaugeChannelSource* document)
    : m_doc(document), m_clock([] { return int32_t(std::time(nullptr)); }) {
    m_defs.fill(EmptyDefinition());
}

CGaugeSet::~CGaugeSet() { DestroyGaugeWindows(); }

// ------------------------------------------------------------------ table

void CGaugeSet::Normalise() {
    // Empties later duplicates of each in-use record (same kind, id and channel name), keeping the
    // first.
    for (int i = 0; i < kMaxDefinitions; ++i) {
        if (!InUse(i)) continue;
        const GaugeDefinition& a = m_defs[size_t(i)];
        for (int j = i + 1; j < kMaxDefinitions; ++j) {
            const GaugeDefinition& b = m_defs[size_t(j)];
            if (b.kind == a.kind && b.id == a.id && SameText(b.channel, a.channel)) Empty(j);
        }
    }
    // Sorts heads by z order first, then members, then empty records; only the first m_count
    // records are sorted, and equal keys keep their order.
    auto key = [](const GaugeDefinition& d) {
        if (d.kind == kGaugeEmpty) return std::make_pair(2, 0);
        if (d.member) return std::make_pair(1, 0);
        return std::make_pair(0, d.zOrder);
    };
    std::stable_sort(m_defs.begin(), m_defs.begin() + m_count,
                     [&](const GaugeDefinition& a, const GaugeDefinition& b) { return key(a) < key(b); });
    int n = 0;
    while (n < kMaxDefinitions && InUse(n)) ++n;
    m_count = n;
    // Heads are renumbered 0, 1, 2… in sorted order, closing gaps; heads at 3, 7 and 9 become 0, 1
    // and 2.
    int z = 0;
    for (int i = 0; i < m_count; ++i)
        if (!m_defs[size_t(i)].member) m_defs[size_t(i)].zOrder = z++;
    // Each member copies its head's z order so the group stacks as one.
    for (int i = 0; i < m_count; ++i) {
        GaugeDefinition& m = m_defs[size_t(i)];
        if (!m.member) continue;
        for (int j = 0; j < m_count; ++j) {
            const GaugeDefinition& h = m_defs[size_t(j)];
            if (!h.member && h.kind == m.kind && h.id == m.id) {
                m.zOrder = h.zOrder;
                break;
            }
        }
    }
}

void CGaugeSet::BuildFromChannels() {
    // Replaces the whole table with one record per analog channel, each taken from that channel's
    // own placement block.
    m_defs.fill(EmptyDefinition());
    m_count = 0;
    if (!m_doc) return;
    for (int i = 0; i < znx::kAnalogSlots; ++i) {
        GaugeChannel* c = m_doc->Analog(i);
        if (!c || m_count >= kMaxDefinitions) continue;
        znx::GaugeBlock* block = c->Gauge();
        // A channel without a block gets a zeroed one. A kind beyond digital becomes a dial both
        // in the copy and in the channel's own block.
        znx::GaugeBlock b = block ? *block : znx::GaugeBlock{};
        if (block && block->kind > kGaugeDigital) block->kind = kGaugeDial, b.kind = kGaugeDial;
        GaugeDefinition& d = m_defs[size_t(m_count++)];
        d.size = kDefinitionBytes;
        SetBlock(d, b);
        SetName(d.channel, c->Name().c_str());
        SetName(d.unit, c->Unit().c_str());
        d.channelSlot = i;
    }
    const int32_t now = m_clock();
    // Ids run consecutively and end at the current time: 3 records at time 1000 get 998, 999 and
    // 1000.
    for (int k = 0; k < m_count; ++k) m_defs[size_t(k)].id = now + 1 - m_count + k;
}

bool CGaugeSet::LoadDefinitions(const uint8_t* block, size_t size, MissingChannelGauges missing) {
    // A decode failure leaves an empty table and returns false. Keep leaves records whose channel
    // is missing, and CreateGaugeWindows later shows them on placeholders.
    int n = DecodeGaugeBlock(block, size, m_defs.data());
    m_count = n < 0 ? 0 : n;
    if (missing == MissingChannelGauges::Remove) RemoveMissingChannels();
    return n >= 0;
}

void CGaugeSet::CopyFrom(const CGaugeSet& other) {
    // The copied table is filtered against this set's document, not the other set's.
    m_defs = other.m_defs;
    m_count = other.m_count;
    RemoveMissingChannels();
}

bool CGaugeSet::HasChannel(const GaugeDefinition& d) {
    if (!m_doc) return false;
    if (m_doc->FindAnalog(d.channel)) return true;
    // Bit channels count only for lights; with no document every channel counts as missing.
    return d.kind == kGaugeLight && m_doc->FindBit(d.channel);
}

void CGaugeSet::RemoveMissingChannels() {
    // Each removal empties at least the record found, so this ends.
    for (int guard = 0; guard <= kMaxDefinitions; ++guard) {
        // Finds the first in-use record whose channel is missing and removes it with dissolve set,
        // so a missing head's group goes with it.
        int missing = -1;
        for (int i = 0; i < kMaxDefinitions && missing < 0; ++i)
            if (InUse(i) && !HasChannel(m_defs[size_t(i)])) missing = i;
        if (missing < 0) return;
        char name[64];
        // The name is copied first because the removal empties the record it is read from.
        std::memcpy(name, m_defs[size_t(missing)].channel, sizeof name);
        RemoveChannelByName(name, 1);
        // If the record still shows the name, it is emptied directly so the next pass moves on.
        if (InUse(missing) && SameText(m_defs[size_t(missing)].channel, name)) Empty(missing);
    }
}

int CGaugeSet::SlotOf(const GaugeChannel* channel) const {
    // Placeholders have no slot; analog channels give their slot and bit channels give
    // kBitSlotBase plus their index.
    if (!m_doc || !channel || channel->IsPlaceholder()) return -1;
    for (int s = 0; s < znx::kAnalogSlots; ++s)
        if (m_doc->Analog(s) == channel) return s;
    for (int s = 0; s < znx::kBitSlots; ++s)
        if (m_doc->Bit(s) == channel) return znx::kBitSlotBase + s;
    return -1;
}

std::vector<std::pair<int, std::string>> CGaugeSet::ChannelsShownBy(const GaugeWindowModel& window) const {
    std::vector<const GaugeChannel*> held;
    auto hold = [&held](const GaugeChannel* c) {
        if (c && std::find(held.begin(), held.end(), c) == held.end()) held.push_back(c);
    };
    // Collects the main channel and then the bars, each channel once, in first-seen order.
    hold(window.m_channel);
    // Only the first m_barCount bars count, bounded by the vector's size.
    for (int i = 0; i < window.m_barCount && i < int(window.m_barChannels.size()); ++i)
        hold(window.m_barChannels[size_t(i)]);
    std::vector<std::pair<int, std::string>> shown;
    for (const GaugeChannel* c : held)
        if (const int slot = SlotOf(c); slot >= 0) shown.emplace_back(slot, c->Name());
    return shown;
}

// Only the first m_count records are written.
std::vector<uint8_t> CGaugeSet::Serialize() const { return EncodeGaugeBlock(m_defs.data(), m_count); }

void CGaugeSet::AddDefinition(GaugeDefinition& record) {
    int used = 0;
    for (int i = 0; i < kMaxDefinitions; ++i) used += InUse(i);
    // When every record is in use, the new record is dropped.
    if (used >= kMaxDefinitions) return;
    auto firstEmptyBelowCount = [&](bool sameZ) {
        for (int i = 0; i < m_count; ++i)
            if (!InUse(i) && (!sameZ || m_defs[size_t(i)].zOrder == record.zOrder)) return i;
        return -1;
    };
    auto append = [&] {
        // Records past the count are empty; the first free one takes the record.
        for (int i = m_count; i < kMaxDefinitions; ++i)
            if (!InUse(i)) {
                m_defs[size_t(i)] = record;
                m_count = i + 1;
                return;
            }
    };
    // A member fills the first hole below the count; CreateGaugeWindows gives it its head's z
    // order.
    if (record.member) {
        int i = firstEmptyBelowCount(false);
        if (i >= 0) m_defs[size_t(i)] = record;
        else append();
        return;
    }
    // A head with a real z order first looks for a hole left by DeleteGauge, which keeps the z
    // order and resets size. A non-zero size marks such a hole, so an edited gauge returns to its
    // place in the stack.
    if (record.zOrder != -1) {
        for (int i = 0; i < m_count; ++i) {
            // An edited gauge's old records were emptied but keep their z order.
            const GaugeDefinition& d = m_defs[size_t(i)];
            if (!InUse(i) && d.zOrder == record.zOrder && d.size != 0) {
                m_defs[size_t(i)] = record;
                return;
            }
        }
    }
    // Otherwise the head goes on top, one above the highest z in use: 5 when the highest is 4, and
    // 0 in an empty table.
    int high = -1;
    for (int i = 0; i < kMaxDefinitions; ++i)
        if (InUse(i)) high = std::max(high, m_defs[size_t(i)].zOrder);
    record.zOrder = high + 1;
    append();
}

void CGaugeSet::InitDefinition(GaugeDefinition& d) {
    // Resets the placement fields only; channel name, id and the rest keep their values.
    d.size = kDefinitionBytes;
    d.kind = kGaugeEmpty;
    d.zOrder = 0;
    d.width = d.height = 0.5f;
    d.centreX = d.centreY = 0.0f;
    d.markType = kMarkNone;
    d.member = 0;
    // With no document, or no analog channel, the kind stays empty; otherwise d becomes a dial on
    // the lowest analog slot present.
    if (!m_doc) return;
    for (int i = 0; i < znx::kAnalogSlots; ++i) {
        if (GaugeChannel* c = m_doc->Analog(i)) {
            d.channelSlot = i;
            d.kind = kGaugeDial;
            SetName(d.channel, c->Name().c_str());
            return;
        }
    }
}

int CGaugeSet::AutoDefine() {
    if (!m_doc) return 0;
    const int32_t now = m_clock();
    int n = 0;
    // Offers up to six dials for non-bit analog channels on a 3×2 grid. Centre x runs -0.666, 0,
    // 0.666 and centre y runs -0.5 then 0.5.
    for (int i = 0; i < znx::kAnalogSlots && n < 6; ++i) {
        GaugeChannel* c = m_doc->Analog(i);
        if (!c || c->Kind() == znx::kKindBit) continue;
        GaugeDefinition d = EmptyDefinition();
        d.size = kDefinitionBytes;
        d.kind = kGaugeDial;
        d.width = d.height = 0.33f;
        // A z order of -1 makes AddDefinition put each dial on top.
        d.zOrder = -1;
        d.centreX = float((n % 3) * 0.666 - 0.666);
        d.centreY = float((n / 3) - 0.5);
        SetName(d.channel, c->Name().c_str());
        d.channelSlot = i;
        // Ids run from now - 6 to now - 1, so time 1000 gives 994 to 999.
        d.id = now - 6 + n;
        AddDefinition(d);
        ++n;
    }
    return n;
}

void CGaugeSet::GetZRange(int* low, int* high) const {
    // Counts records whose kind isn't empty, remembering the last one's index.
    int used = 0, only = 0;
    for (int i = 0; i < kMaxDefinitions; ++i)
        if (m_defs[size_t(i)].kind != kGaugeEmpty) ++used, only = i;
    // An empty table reports low 1 and high -1, an empty range.
    if (used == 0) {
        *low = 1, *high = -1;
        return;
    }
    // A single record reports its own z order even if it is a member.
    if (used == 1) {
        *low = *high = m_defs[size_t(only)].zOrder;
        return;
    }
    *low = 1000, *high = -1;
    for (int i = 0; i < kMaxDefinitions; ++i) {
        const GaugeDefinition& d = m_defs[size_t(i)];
        if (d.kind == kGaugeEmpty || d.member) continue;
        *low = std::min(*low, d.zOrder);
        *high = std::max(*high, d.zOrder);
    }
}

// ------------------------------------------------------------- channels

void CGaugeSet::RemoveChannel(int slot) {
    if (!m_doc) return;
    // Slots from 64 on are the bit channels (lamps).
    GaugeChannel* c = slot >= znx::kBitSlotBase ? m_doc->Bit(slot - znx::kBitSlotBase) : m_doc->Analog(slot);
    // Removing by slot never dissolves a multi-bar group; the group keeps its other bars.
    if (c) RemoveChannelByName(c->Name().c_str(), 0);
}

void CGaugeSet::RemoveChannel(GaugeChannel* channel) {
    if (channel) RemoveChannelByName(channel->Name().c_str(), 0);
}

// Removes gauges showing name, trying polar records, then multi-bar records, then any others. Each
// stage runs only while nothing has changed, and finally every member still showing the name is
// dropped.
void CGaugeSet::RemoveChannelByName(const char* name, int dissolve) {
    bool changed = false;
    auto shows = [&](int i) { return InUse(i) && SameText(m_defs[size_t(i)].channel, name); };
    auto emptyGroup = [&](int kind, int32_t id) {
        for (int j = 0; j < kMaxDefinitions; ++j)
            if (InUse(j) && m_defs[size_t(j)].kind == kind && m_defs[size_t(j)].id == id) Empty(j), changed = true;
    };
    // Polar pairs.
    int head = -1;
    // A polar head showing the name empties its whole pair; otherwise only polar members with that
    // name go.
    for (int i = 0; i < kMaxDefinitions && head < 0; ++i)
        if (shows(i) && m_defs[size_t(i)].kind == kGaugePolar && !m_defs[size_t(i)].member) head = i;
    if (head >= 0) {
        emptyGroup(kGaugePolar, m_defs[size_t(head)].id);
    } else {
        for (int i = 0; i < kMaxDefinitions; ++i)
            if (shows(i) && m_defs[size_t(i)].kind == kGaugePolar && m_defs[size_t(i)].member) Empty(i), changed = true;
    }
    // Multi-bar groups.
    if (!changed) {
        head = -1;
        for (int i = 0; i < kMaxDefinitions && head < 0; ++i)
            if (shows(i) && m_defs[size_t(i)].kind == kGaugeMultiBar && !m_defs[size_t(i)].member) head = i;
        if (head >= 0) {
            const int32_t id = m_defs[size_t(head)].id;
            // Dissolve empties the whole group; otherwise the first member found becomes the head
            // and only the old head is emptied, so the remaining bars stay together.
            if (dissolve) {
                emptyGroup(kGaugeMultiBar, id);
            } else {
                for (int j = 0; j < kMaxDefinitions; ++j) {
                    GaugeDefinition& m = m_defs[size_t(j)];
                    if (InUse(j) && m.kind == kGaugeMultiBar && m.id == id && m.member) {
                        m.member = 0;
                        break;
                    }
                }
                Empty(head);
                changed = true;
            }
        } else {
            // No head shows the name, so only matching members leave their groups.
            for (int i = 0; i < kMaxDefinitions; ++i)
                if (shows(i) && m_defs[size_t(i)].kind == kGaugeMultiBar && m_defs[size_t(i)].member)
                    Empty(i), changed = true;
        }
    }
    // Plain gauges showing the name are removed only when no group changed.
    if (!changed)
        for (int i = 0; i < kMaxDefinitions; ++i)
            if (shows(i)) Empty(i);
    // Any member still showing the name is dropped whatever happened above.
    for (int i = 0; i < kMaxDefinitions; ++i)
        if (shows(i) && m_defs[size_t(i)].member) Empty(i);
}

void CGaugeSet::RebindChannel(int slot) {
    // After the channel at slot changes, gives each record bound to that slot the channel's
    // current name and drops group members that no longer fit their head.
    if (!m_doc) return;
    // Slots from 64 on are the bit channels (lamps).
    const bool bitSlot = slot >= znx::kBitSlotBase;
    GaugeChannel* changedChannel = bitSlot ? m_doc->Bit(slot - znx::kBitSlotBase) : m_doc->Analog(slot);
    if (!changedChannel) return;
    const std::string unit = changedChannel->Unit();
    // True when a record's channel is not found among analog channels or its unit differs from the
    // changed channel's unit.
    auto missingOrOtherUnit = [&](const GaugeDefinition& d) {
        GaugeChannel* c = m_doc->FindAnalog(d.channel);
        return !c || !SameText(c->Unit().c_str(), unit.c_str());
    };
    for (int i = 0; i < kMaxDefinitions; ++i) {
        GaugeDefinition& d = m_defs[size_t(i)];
        if (!InUse(i) || d.channelSlot != slot) continue;
        // Older lamps on bit channels were stored with slot 0: an analog
        // channel's change leaves them on their bit.
        if (!bitSlot && d.kind == kGaugeLight && m_doc->FindBit(d.channel) && !m_doc->FindAnalog(d.channel)) continue;
        // A member takes the new name and is emptied if its head, on another channel, is missing
        // or in another unit; CreateGaugeWindows likewise shows only bars in the head's unit.
        if (d.member) {
            SetName(d.channel, changedChannel->Name().c_str());
            for (int j = 0; j < kMaxDefinitions; ++j) {
                const GaugeDefinition& h = m_defs[size_t(j)];
                if (j != i && InUse(j) && !h.member && h.kind == d.kind && h.id == d.id &&
                    !SameText(h.channel, d.channel) && missingOrOtherUnit(h)) {
                    Empty(i);
                    break;
                }
            }
        } else {
            // A head first drops each member with its id whose channel is missing or in another
            // unit, then takes the new name.
            for (int j = 0; j < kMaxDefinitions; ++j) {
                const GaugeDefinition& m = m_defs[size_t(j)];
                if (j != i && InUse(j) && m.member && m.id == d.id && missingOrOtherUnit(m)) Empty(j);
            }
            SetName(d.channel, changedChannel->Name().c_str());
        }
    }
}

void CGaugeSet::StoreToChannel(GaugeChannel* channel) {
    if (channel && channel->Gauge()) StorePlacement(channel->Name(), *channel->Gauge());
}

void CGaugeSet::StorePlacement(const std::string& channelName, znx::GaugeBlock& block) const {
    // Copies the first head showing channelName into block; with no such head the block's kind
    // becomes empty.
    for (int i = 0; i < kMaxDefinitions; ++i) {
        const GaugeDefinition& d = m_defs[size_t(i)];
        if (InUse(i) && !d.member && SameText(d.channel, channelName.c_str())) {
            block = BlockOf(d);
            // A light's box is stored 4.7 times its panel fraction; the dial the
            // channel's block falls back to gets the plain fraction.
            if (d.kind == kGaugeLight) block.width /= kLightSizeFactor, block.height /= kLightSizeFactor;
            // Kinds beyond digital are stored as a dial.
            if (block.kind > kGaugeDigital) block.kind = kGaugeDial;
            return;
        }
    }
    block.kind = kGaugeEmpty;
}

void CGaugeSet::StoreToAllChannels() {
    if (!m_doc) return;
    for (int i = 0; i < znx::kAnalogSlots; ++i)
        if (GaugeChannel* c = m_doc->Analog(i)) StoreToChannel(c);
}

// Without partner, returns the first head showing name; with one, returns that head's member
// showing partner, or null. Only the first matching head is searched.
GaugeDefinition* CGaugeSet::FindDefinition(const char* name, const char* partner) {
    for (int i = 0; i < kMaxDefinitions; ++i) {
        GaugeDefinition& d = m_defs[size_t(i)];
        if (!InUse(i) || d.member || !SameText(d.channel, name)) continue;
        if (!partner) return &d;
        for (int j = 0; j < kMaxDefinitions; ++j) {
            GaugeDefinition& m = m_defs[size_t(j)];
            if (InUse(j) && m.member && m.id == d.id && SameText(m.channel, partner)) return &m;
        }
        return nullptr;
    }
    return nullptr;
}

GaugeDefinition* CGaugeSet::FirstSelectedDefinition() {
    // Returns the first selected window's definition in array order, or null.
    for (auto& w : m_windows)
        if (w && w->m_selected) return w->m_definition;
    return nullptr;
}

// --------------------------------------------------------------- windows

int CGaugeSet::CreateGaugeWindows(GaugeWindowFactory& factory, const GRect& panel, int firstId) {
    // Normalising gives members their heads' z order and makes the count exact before windows take
    // pointers into the table.
    Normalise();
    DestroyGaugeWindows();
    m_panel = panel;
    m_matched = 0;
    int controlId = firstId;
    for (int i = 0; i < m_count; ++i) {
        GaugeDefinition& d = m_defs[size_t(i)];
        if (d.kind == kGaugeEmpty) continue;
        std::unique_ptr<GaugeChannel> placeholder;
        GaugeChannel* ch = m_doc ? m_doc->FindAnalog(d.channel) : nullptr;
        if (ch) {
            // A found channel refreshes the stored unit and range, so Serialize writes what was
            // last seen.
            SetName(d.unit, ch->Unit().c_str());
            d.rangeLow = ch->RangeMin();
            d.rangeHigh = ch->RangeMax();
            ++m_matched;
        } else if (d.kind == kGaugeLight && m_doc && (ch = m_doc->FindBit(d.channel))) {
            ++m_matched;
        } else if (d.member) {
            ++m_matched;
            continue;
        } else {
            // A head with a missing channel is still shown, on a placeholder built from its stored
            // name, unit and range, which the window adopts below.
            placeholder = std::make_unique<PlaceholderChannel>(0, d.channel, d.unit, d.rangeLow, d.rangeHigh);
            ch = placeholder.get();
        }
        if (d.member) continue;
        // The window table holds 32; further gauges stay in the table without a window.
        if (m_windowCount >= kMaxGaugeWindows) continue;
        GaugeWindowSpec spec;
        spec.kind = d.kind;
        spec.channel = ch;
        spec.panel = panel;
        // Control ids rise by one per spec from firstId, even when the factory declines one.
        spec.controlId = controlId++;
        spec.definition = &d;
        std::vector<std::unique_ptr<GaugeChannel>> extra;
        // A polar gauge takes its first member as the second axis. When that channel is missing, a
        // placeholder with the head channel's id, unit and range stands in.
        if (d.kind == kGaugePolar) {
            for (int j = 0; j < m_count; ++j) {
                GaugeDefinition& m = m_defs[size_t(j)];
                if (m.kind != kGaugePolar || m.id != d.id || !m.member) continue;
                m.zOrder = d.zOrder;
                GaugeChannel* second = m_doc ? m_doc->FindAnalog(m.channel) : nullptr;
                if (!second) {
                    extra.push_back(std::make_unique<PlaceholderChannel>(ch->Id(), m.channel, ch->Unit(),
                                                                         ch->RangeMin(), ch->RangeMax()));
                    second = extra.back().get();
                }
                spec.second = second;
                break;
            }
        } else if (d.kind == kGaugeMultiBar) {
            // Multi-bar members join only when their channel is found and shares the head's unit,
            // up to 63 bars.
            for (int j = 0; j < m_count; ++j) {
                GaugeDefinition& m = m_defs[size_t(j)];
                if (m.kind != kGaugeMultiBar || m.id != d.id || !m.member) continue;
                m.zOrder = d.zOrder;
                GaugeChannel* c = m_doc ? m_doc->FindAnalog(m.channel) : nullptr;
                if (c && SameText(c->Unit().c_str(), ch->Unit().c_str()) && spec.bars.size() < 63)
                    spec.bars.push_back(c);
            }
        }
        // Min/max display applies to kinds numbered from kGaugeDial to kGaugeMultiBar.
        spec.applyMinMax = d.kind >= kGaugeDial && d.kind <= kGaugeMultiBar;
        spec.minMax = m_minMax;
        std::unique_ptr<GaugeWindowModel> w = factory.Create(spec);
        // When the factory declines, the placeholder is freed at the end of this pass.
        if (!w) continue;
        w->AdoptChannel(std::move(placeholder));
        for (auto& e : extra) w->AdoptChannel(std::move(e));
        if (spec.applyMinMax) w->m_showMinMax = m_minMax;
        w->m_owner = this;
        m_windows[size_t(m_windowCount++)] = std::move(w);
    }
    // Raising windows in z order leaves the highest z order on top.
    SortWindowsByZ();
    for (int i = 0; i < m_windowCount; ++i) {
        m_windows[size_t(i)]->RaiseToTop();
        m_windows[size_t(i)]->ShowInPanel();
    }
    return m_windowCount;
}

void CGaugeSet::SortWindowsByZ() {
    std::stable_sort(m_windows.begin(), m_windows.begin() + m_windowCount,
                     [](const std::unique_ptr<GaugeWindowModel>& a, const std::unique_ptr<GaugeWindowModel>& b) {
                         // Null slots sort after all windows.
                         if (!a || !b) return bool(a) && !b;
                         return a->m_definition->zOrder < b->m_definition->zOrder;
                     });
}

void CGaugeSet::DestroyGaugeWindows() {
    // Frames arrive through the event loop on this thread; the flag keeps a
    // frame handled while windows are being destroyed away from them.
    m_busy = true;
    for (auto& w : m_windows) {
        // The window is moved out of its slot before it is destroyed, so the slot is already empty
        // while its destructor runs.
        std::unique_ptr<GaugeWindowModel> gone = std::move(w);
        gone.reset();
    }
    m_windowCount = 0;
    m_busy = false;
}

void CGaugeSet::ForgetWindow(GaugeWindowModel* window) {
    // Clears the slot without deleting the window; m_windowCount is left unchanged.
    for (auto& w : m_windows)
        if (w.get() == window) (void)w.release();
}

void CGaugeSet::DeleteSelected() {
    for (int i = 0; i < kMaxGaugeWindows; ++i) {
        const auto& w = m_windows[size_t(i)];
        // DeleteGauge resets the matching slots, and each slot is checked again as the loop
        // reaches it.
        if (w && w->m_selected) DeleteGauge(w->m_definition->id, w->m_definition->kind);
    }
}

int32_t CGaugeSet::FreeId(int32_t seconds) const {
    auto taken = [this](int32_t id) {
        for (int i = 0; i < kMaxDefinitions; ++i)
            if (InUse(i) && m_defs[size_t(i)].id == id) return true;
        return false;
    };
    int32_t id = seconds;
    // At most 128 records hold an id, so a free one lies within 128 steps.
    while (taken(id) && id < INT32_MAX) ++id;
    return id;
}

void CGaugeSet::DeleteGauge(int32_t id, int32_t kind) {
    // Hides and destroys every window of the gauge, leaving null slots that the window loops skip;
    // m_windowCount is not reduced.
    for (auto& w : m_windows)
        if (w && w->m_definition->id == id && w->m_definition->kind == kind) {
            w->HideFromPanel();
            w.reset();
        }
    for (int j = 0; j < kMaxDefinitions; ++j)
        if (InUse(j) && m_defs[size_t(j)].id == id && m_defs[size_t(j)].kind == kind) {
            // Keep the z order so an edit that adds the gauge back keeps its place.
            int32_t z = m_defs[size_t(j)].zOrder;
            Empty(j);
            m_defs[size_t(j)].zOrder = z;
            // The non-zero size is how AddDefinition tells this hole from a never-used record.
            m_defs[size_t(j)].size = kDefinitionBytes;
        }
}

// Windows selected, or unselected when raiseSelected is 0, are raised and numbered above the
// highest z in use, and the others drop by one. Everything is then renumbered 0..n-1 in stack
// order. With z 0, 1 and 2 and the middle one raised, the values become -1, 3 and 1, and then 0, 2
// and 1.
void CGaugeSet::ChangeZOrder(int raiseSelected) {
    int high = -1;
    for (int i = 0; i < kMaxDefinitions; ++i)
        if (InUse(i)) high = std::max(high, m_defs[size_t(i)].zOrder);
    int next = high;
    for (int i = 0; i < m_windowCount; ++i) {
        GaugeWindowModel* w = m_windows[size_t(i)].get();
        if (!w) continue;
        if ((w->m_selected != 0) == (raiseSelected != 0)) {
            w->RaiseToTop();
            w->m_definition->zOrder = ++next;
        } else {
            w->m_definition->zOrder -= 1;
        }
    }
    SortWindowsByZ();
    for (int i = 0; i < m_windowCount; ++i)
        if (m_windows[size_t(i)]) m_windows[size_t(i)]->m_definition->zOrder = i;
}

void CGaugeSet::Align(int type) {
    // Types 8 and 9 spread the selection evenly instead of aligning it.
    if (type == 8 || type == 9) {
        Distribute(type);
        return;
    }
    // The primary selection is the reference whose value the other selected windows take.
    GaugeWindowModel* ref = nullptr;
    for (auto& w : m_windows)
        if (w && w->m_selected && w->m_primarySelected) {
            ref = w.get();
            break;
        }
    float value = 0.0f;
    if (ref) {
        const GRect r = ref->WindowRect();
        const GaugeDefinition& d = *ref->m_definition;
        // 0 and 1 match centre y or x, 2 to 5 match the top, bottom, left or right edge, and 6
        // matches height. 7 sets width to the reference height over its aspect. Any other type
        // returns with nothing changed, and without a primary the value stays 0.
        switch (type) {
        case 0: value = d.centreY; break;
        case 1: value = d.centreX; break;
        case 2: value = float(r.top); break;
        case 3: value = float(r.bottom); break;
        case 4: value = float(r.left); break;
        case 5: value = float(r.right); break;
        case 6: value = d.height; break;
        case 7: value = d.height / (ref->m_aspect > 0 ? ref->m_aspect : 1.0f); break;
        default: return;
        }
    }
    for (auto& up : m_windows) {
        GaugeWindowModel* w = up.get();
        if (!w || !w->m_selected || w->m_primarySelected) continue;
        GaugeDefinition& d = *w->m_definition;
        const GRect r = w->WindowRect();
        // Each window keeps its own on-screen aspect when its size is matched: height 0.4 on a
        // 200×100 window gives width 0.8.
        const float ratio = r.height() > 0 ? float(r.width()) / float(r.height()) : 1.0f;
        switch (type) {
        case 0: d.centreY = value; w->Layout(true, nullptr, 0, 0, 0, 0); break;
        case 1: d.centreX = value; w->Layout(true, nullptr, 0, 0, 0, 0); break;
        // Edge moves shift the window in pixels and then hand the new rectangle to StoreLayout.
        case 2: w->MoveBy(0, int(value) - r.top); w->StoreLayout(w->WindowRect()); break;
        case 3: w->MoveBy(0, int(value) - r.bottom); w->StoreLayout(w->WindowRect()); break;
        case 4: w->MoveBy(int(value) - r.left, 0); w->StoreLayout(w->WindowRect()); break;
        case 5: w->MoveBy(int(value) - r.right, 0); w->StoreLayout(w->WindowRect()); break;
        case 6:
            d.height = value;
            d.width = value * ratio;
            w->Layout(true, nullptr, 0, 0, 0, 0);
            break;
        case 7:
            d.width = value;
            d.height = value / ratio;
            w->Layout(true, nullptr, 0, 0, 0, 0);
            break;
        default: break;
        }
    }
    InvalidateAll(0);
}

void CGaugeSet::Distribute(int type) {
    std::vector<GaugeWindowModel*> sel;
    for (auto& w : m_windows)
        if (w && w->m_selected) sel.push_back(w.get());
    // Type 8 spreads along x and 9 along y.
    auto centre = [type](GaugeWindowModel* w) -> float& {
        return type == 8 ? w->m_definition->centreX : w->m_definition->centreY;
    };
    // Bubble-sorts the selection by that centre.
    for (bool swapped = true; swapped;) {
        swapped = false;
        for (size_t i = 0; i + 1 < sel.size(); ++i)
            if (centre(sel[i]) > centre(sel[i + 1])) {
                std::swap(sel[i], sel[i + 1]);
                swapped = true;
            }
    }
    const int n = int(sel.size());
    for (int k = 0; k < n; ++k) {
        // Centres fall at the middles of n equal slices of -1..1: 4 windows get -0.75, -0.25, 0.25
        // and 0.75.
        centre(sel[size_t(k)]) = float(2 * k + 1) / float(n) - 1.0f;
        sel[size_t(k)]->Layout(true, nullptr, 0, 0, 0, 0);
        // A dirty face holds sample frames back until it is painted.
        sel[size_t(k)]->m_faceDirty = 1;
    }
}

bool CGaugeSet::FramesHeldBack() const {
    // A face waiting for its paint holds the frames back; a gauge wholly
    // covered by others is never painted and holds nothing.
    for (const auto& w : m_windows)
        if (w && w->m_faceDirty && !w->m_sizing && w->FaceCanBePainted()) return true;
    return false;
}

void CGaugeSet::PushSample(const znx::SampleFrame* frame) {
    // Frames are dropped, not queued, while windows are being destroyed or a face waits for its
    // paint.
    if (m_busy || FramesHeldBack()) return;
    for (auto& w : m_windows)
        if (w) w->OnSample(frame);
}

void CGaugeSet::InvalidateAll(int keepFaces) {
    for (auto& w : m_windows) {
        if (!w) continue;
        // With keepFaces 0, every face is also redrawn, not just repainted.
        if (!keepFaces) w->m_faceDirty = 1;
        w->Repaint();
    }
}

void CGaugeSet::SetPanelRect(const GRect& panel) {
    m_panel = panel;
    for (auto& w : m_windows)
        if (w) w->SetPanelRect(panel);
}

void CGaugeSet::SetMinMaxEnabled(int on) {
    m_minMax = on;
    for (auto& w : m_windows)
        if (w) w->m_showMinMax = on;
}

void CGaugeSet::SetSizing(int on) {
    for (auto& w : m_windows) {
        if (!w) continue;
        w->m_sizing = on;
        // Leaving sizing mode repaints each window; while sizing, dirty faces don't hold frames
        // back.
        if (!on) w->Repaint();
    }
}

// ----------------------------------------------------------------- mouse

int CGaugeSet::SelectedCount() const {
    int n = 0;
    for (auto& w : m_windows) n += w && w->m_selected;
    return n;
}

GaugeWindowModel* CGaugeSet::Primary() const {
    for (auto& w : m_windows)
        if (w && w->m_selected && w->m_primarySelected) return w.get();
    return nullptr;
}

void CGaugeSet::UpdateMultiMarker() {
    if (GaugeWindowModel* p = Primary()) {
        int multi = SelectedCount() > 1;
        if (p->m_multiSelected != multi) {
            p->m_multiSelected = multi;
            p->Repaint();
        }
    }
}

void CGaugeSet::Deselect(GaugeWindowModel* w) {
    w->SetTracker(0);
    w->RepaintPanelArea();
    w->Repaint();
}

int CGaugeSet::OnButtonDown(int x, int y, bool ctrl) {
    m_pressX = x, m_pressY = y;
    m_ctrlClickIndex = -1;
    int hit = -1;
    // Hit-tests from the last window, the one on top, downwards.
    for (int i = m_windowCount - 1; i >= 0; --i) {
        GaugeWindowModel* w = m_windows[size_t(i)].get();
        if (w && w->WindowRect().strictlyContains(x, y)) {
            hit = i;
            break;
        }
    }
    // On empty panel a rubber band starts, the selection is cleared unless ctrl is held, and 3 is
    // returned.
    if (hit < 0) {
        TrackRubberBand(x, y, 0);
        if (!ctrl)
            for (auto& w : m_windows)
                if (w && w->m_selected) Deselect(w.get());
        return 3;
    }
    GaugeWindowModel* w = m_windows[size_t(hit)].get();
    int result = 1;
    w->m_handleHit = 0;
    if (w->m_tracker) {
        const GRect r = w->WindowRect();
        int h = w->m_tracker->HitTest(x - r.left, y - r.top);
        w->m_trackerHit = h;
        // A tracker handle other than the middle returns 2 and marks a handle hit; a body hit
        // returns 1.
        if (h != CGaugeTracker::kHitNothing && h != CGaugeTracker::kHitMiddle) {
            result = 2;
            w->m_handleHit = 1;
        }
    }
    const bool wasSelected = w->m_selected != 0;
    // Other windows stay selected when ctrl is held or this window was already selected, but never
    // after a handle hit.
    const bool keep = (ctrl && result == 1) || (result == 1 && wasSelected);
    if (!keep)
        for (auto& o : m_windows)
            if (o && o.get() != w && o->m_selected) Deselect(o.get());
    if (!wasSelected) {
        GaugeWindowModel* primary = Primary();
        w->SetTracker(1);
        // The first window selected becomes primary.
        if (!primary) w->m_primarySelected = 1;
        UpdateMultiMarker();
        w->Repaint();
    } else if (ctrl) {
        // Ctrl on a selected window is only noted here; OnClickSelect deselects it if the button
        // comes up within 2 pixels.
        m_ctrlClickIndex = hit;
    }
    return result;
}

void CGaugeSet::TrackRubberBand(int x, int y, int phase) {
    // Phase 0 starts the band, 1 tracks it, and any other value ends it and selects.
    if (phase == 0) {
        m_bandStartX = x, m_bandStartY = y;
        m_band = {x, y, x, y};
        m_banding = true;
        return;
    }
    if (!m_banding) return;
    const GRect p = m_panel;
    // The moving corner is clamped inside the panel.
    int cx = std::clamp(x, p.left, std::max(p.left, p.right - 1));
    int cy = std::clamp(y, p.top, std::max(p.top, p.bottom - 1));
    m_band = GRect::normalised(m_bandStartX, m_bandStartY, cx, cy);
    if (phase == 1) return;
    m_banding = false;
    const bool hadPrimary = Primary() != nullptr;
    GaugeWindowModel* nearest = nullptr;
    long best = 0;
    for (auto& up : m_windows) {
        GaugeWindowModel* w = up.get();
        if (!w) continue;
        const GRect r = w->WindowRect();
        const int mx = r.centreX(), my = r.centreY();
        // Windows whose centre lies strictly inside the band join the selection.
        if (!m_band.strictlyContains(mx, my)) continue;
        if (!w->m_selected) w->SetTracker(1);
        const long dx = mx - m_bandStartX, dy = my - m_bandStartY;
        const long dist = long(std::sqrt(double(dx * dx + dy * dy)));
        if (!nearest || dist < best) nearest = w, best = dist;
        w->Repaint();
    }
    // The selected window nearest the band's start becomes primary if none was; centres at
    // distances 30 and 50 pick the first.
    if (!hadPrimary && nearest) nearest->m_primarySelected = 1;
    UpdateMultiMarker();
}

void CGaugeSet::OnClickSelect(int x, int y, bool ctrl) {
    const int index = m_ctrlClickIndex;
    m_ctrlClickIndex = -1;
    // Acts only on a ctrl-click of an already selected window, released within 2 pixels of the
    // press.
    if (!ctrl || index < 0 || std::abs(x - m_pressX) > 2 || std::abs(y - m_pressY) > 2) return;
    GaugeWindowModel* w = m_windows[size_t(index)].get();
    if (!w) return;
    const bool wasPrimary = w->m_primarySelected != 0;
    Deselect(w);
    if (wasPrimary) {
        // A deselected primary hands the role to the selected window latest in the array.
        for (int i = kMaxGaugeWindows - 1; i >= 0; --i) {
            GaugeWindowModel* o = m_windows[size_t(i)].get();
            if (o && o->m_selected) {
                o->m_primarySelected = 1;
                break;
            }
        }
    }
    UpdateMultiMarker();
}

} // namespace tq::dash
