#pragma once
// Which channels share one value scale, and the compact label of a shared
// scale ("EGT1..3,5", "PressA..C", "Oil,Water"). Channels of the same unit
// (any letter case) and exactly the same range may share a scale; they do
// when their views also have equal zoom and offset. Pure data: the scale
// pane of the log window and of the X-Y plot, and the multi-bar gauge, use it.

#include <array>
#include <string>
#include <vector>

namespace tq {

// The decimal value of the digits at the end of a text; -1 when it ends in none.
int TrailingNumber(const char* text);

// One label for a group of channel names, in any order (they are sorted by
// stem, then number). A single name is returned as it is.
std::string BuildGroupLabel(const std::vector<std::string>& names);
// The order the label lists the names in, as indices into `names`.
std::vector<size_t> GroupLabelOrder(const std::vector<std::string>& names);

// Whether two channels could share a scale: same unit ignoring case, equal range.
bool SameUnitAndRange(const std::string& unitA, float minA, float maxA,
                      const std::string& unitB, float minB, float maxB);

// What grouping needs to know of one analog slot.
struct ScaleSlotInfo {
    bool present = false;
    std::string name;
    std::string unit;
    float rangeMin = 0.0f;
    float rangeMax = 0.0f;
    float zoom = 1.0f;
    float offset = 0.0f;
};

class ScaleGroups {
public:
    static constexpr int kSlots = 64;

    ScaleGroups() { Reset(); }

    // Every slot alone, no partners, no labels.
    void Reset();
    // Rebuilds the chains over the slots in `order` (slots outside 0..63 are
    // skipped), then each head's label.
    void Regroup(const std::array<ScaleSlotInfo, kSlots>& info, const std::vector<int>& order);
    // 0..63 in order.
    static std::vector<int> AllSlots();

    bool IsHead(int slot) const { return Valid(slot) && prev[size_t(slot)] == slot; }
    bool IsGrouped(int slot) const;
    // The slot's group from its head along the chain (the slot alone when ungrouped).
    std::vector<int> Members(int slot) const;
    int HeadOf(int slot) const;
    // Members after `slot` in its chain.
    std::vector<int> Followers(int slot) const;
    const std::string& Label(int slot) const;

    std::array<int, kSlots> prev{};
    std::array<int, kSlots> next{};
    std::array<bool, kSlots> hasPartner{};
    std::array<std::string, kSlots> labels;

private:
    static bool Valid(int slot) { return slot >= 0 && slot < kSlots; }
};

} // namespace tq
