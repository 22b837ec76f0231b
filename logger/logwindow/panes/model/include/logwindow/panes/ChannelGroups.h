#pragma once
// Groups of like channels that the show/hide list switches together: analog
// channels of the same unit (any letter case) and exactly the same range, in
// slot order, and all bit channels when a log has more than one.

#include <vector>

namespace tq {

class CLogDocument;

struct ChannelGroup {
    bool bits = false;
    std::vector<int> members;  // slots (bit channels 64 upward), first member first
};

// Groups over the first `slotCount` slots (96 for a log window, 64 for an X-Y plot).
std::vector<ChannelGroup> BuildChannelGroups(const CLogDocument& doc, int slotCount);

} // namespace tq
