/*
 * Remaps a pasted session from the source document's channel layout to the target's. For each
 * non-bit analog channel of the target, it finds the source channel of the same name, converts
 * that data in a one-slot scratch session through ConvertUnitsFrom, and keeps the result only if
 * conversion succeeds. The count kept is returned; there is 0 without a source, and 1 with the
 * session untouched when source and target are the same document.
 */
#include "logwindow/SessionPaste.h"

#include "document/Channel.h"
#include "document/LogDocument.h"
#include "document/Session.h"
#include "settings/LayoutHelpers.h"

#include <array>
#include <cstdio>
#include <memory>
#include <optional>

namespace tq {

int AdaptPastedSession(const CLogDocument& target, const CLogDocument* source, SessionRecord& session,
                       IUnitConverter* units) {
    if (!source) return 0;
    if (source == &target) return 1;
    // These replace all of the session's raw arrays at the end, so a slot with no match or a
    // failed conversion ends up empty.
    std::array<std::optional<RawArray>, kSessionSlots> moved;
    std::array<std::optional<RawArray>, kSessionSlots> movedUnsmoothed;
    int kept = 0;
    for (int slot = 0; slot < kSessionSlots; ++slot) {
        CChannel* mine = target.Analog(slot);
        if (!mine || mine->kind == znx::kKindBit) continue;
        const int from = source->FindChannelIndexByName(mine->name, kAnalogChannels);
        const CChannel* theirs = from >= 0 ? source->Analog(from) : nullptr;
        if (!theirs || !session.HasSlot(from)) continue;
        // Conversion works on a copy: the source log's channel stays as it is.
        CChannel converted(*theirs);
        SessionRecord single;
        // The scratch session points to itself as head and holds the source data at the target's
        // slot.
        single.head = &single;
        single.count = session.count;
        single.raw[size_t(slot)] = session.raw[size_t(from)];
        if (session.unsmoothed && session.unsmoothed->HasSlot(from)) {
            single.unsmoothed = std::make_unique<SessionRecord>();
            single.unsmoothed->count = session.count;
            single.unsmoothed->raw[size_t(slot)] = session.unsmoothed->raw[size_t(from)];
        }
        // Mixture channels fit each other (the receiving one takes the larger step count).
        const bool fits = mine->ConvertUnitsFrom(converted, slot, &single, units) != 0;
        if (!fits) continue;
        moved[size_t(slot)] = std::move(single.raw[size_t(slot)]);
        if (single.unsmoothed) movedUnsmoothed[size_t(slot)] = std::move(single.unsmoothed->raw[size_t(slot)]);
        ++kept;
    }
    session.raw = std::move(moved);
    // Unsmoothed data is remapped the same way whenever the session has any.
    if (session.unsmoothed) session.unsmoothed->raw = std::move(movedUnsmoothed);
    return kept;
}

} // namespace tq
