/*
 * Collects a document's slots into groups that are shown together. Bit slots are those at or past
 * kAnalogChannelSlots, or whose channel is of bit kind, and together they form a single group.
 * Every other slot joins later slots whose unit and range SameUnitAndRange judges equal. A slot
 * joins at most one group, and only groups with two or more members are returned, ordered by their
 * first slot.
 */
#include "logwindow/panes/ChannelGroups.h"

#include "document/LogDocument.h"
#include "logwindow/panes/ScaleGroups.h"

#include <algorithm>

namespace tq {

std::vector<ChannelGroup> BuildChannelGroups(const CLogDocument& doc, int slotCount) {
    // Slot counts outside 0..kAllChannelSlots are clamped, so SlotAt is only asked about slots in
    // that range.
    slotCount = std::clamp(slotCount, 0, kAllChannelSlots);
    std::vector<ChannelGroup> groups;
    std::vector<bool> grouped(size_t(slotCount), false);
    // A slot counts as bit either by its position or by its channel's kind, so an empty slot past
    // kAnalogChannelSlots is still bit.
    auto isBit = [&](int slot) {
        const CChannel* c = doc.SlotAt(slot);
        return slot >= kAnalogChannelSlots || (c && c->kind == znx::kKindBit);
    };
    int bitChannels = 0;
    for (int i = 0; i < slotCount; ++i)
        if (doc.SlotAt(i) && isBit(i)) ++bitChannels;
    for (int i = 0; i < slotCount; ++i) {
        const CChannel* c = doc.SlotAt(i);
        if (!c || grouped[size_t(i)]) continue;
        ChannelGroup g;
        g.bits = isBit(i);
        // With fewer than two bit channels no bit group can form, so a lone bit channel is skipped
        // here.
        if (g.bits && bitChannels < 2) continue;
        g.members.push_back(i);
        for (int j = i + 1; j < slotCount; ++j) {
            const CChannel* o = doc.SlotAt(j);
            if (!o || grouped[size_t(j)] || isBit(j) != g.bits) continue;
            // Bit channels group regardless of unit, while analog ones need the first member's
            // unit and range; e.g. slots 0, 3 and 5 all in volts over 0..10 give one group led by
            // slot 0.
            if (g.bits || SameUnitAndRange(c->unit, c->rangeMin, c->rangeMax, o->unit, o->rangeMin, o->rangeMax))
                g.members.push_back(j);
        }
        // A slot with no partner produces no group and is left unmarked.
        if (g.members.size() < 2) continue;
        for (int m : g.members) grouped[size_t(m)] = true;
        groups.push_back(std::move(g));
    }
    return groups;
}

} // namespace tq
