/*
 * Builds the shared-scale groups of a graph's analog channel slots and the short labels their
 * scales show. Regroup walks the present slots in the given order. Each slot that is still a head
 * collects later unlinked slots with the same unit and range (unit compared without case), but
 * links one only when its zoom and offset also match; hasPartner records a unit and range match
 * either way. The chains live in the prev and next arrays, where a slot linked to itself ends the
 * chain, and HeadOf, Members and Followers walk them. Each head's label comes from
 * BuildGroupLabel, which sorts names by stem and trailing number and folds runs into ranges.
 */
#include "logwindow/panes/ScaleGroups.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>

#include "platform/AsciiText.h"

namespace tq {

// Returns the value of the digits that end the text, or -1 for null text or text with no trailing
// digit; "EGT12" gives 12 and "EGT" gives -1.
int TrailingNumber(const char* text) {
    if (!text) return -1;
    size_t end = std::strlen(text);
    size_t begin = end;
    while (begin > 0 && std::isdigit(static_cast<unsigned char>(text[begin - 1]))) --begin;
    if (begin == end) return -1;
    // Long digit runs would overflow: the value saturates, which still sorts sensibly.
    long long v = 0;
    for (size_t i = begin; i < end; ++i) {
        v = v * 10 + (text[i] - '0');
        if (v > 0x7FFFFFFF) return 0x7FFFFFFF;
    }
    return int(v);
}

namespace {

// Counts the decimal digits of a non-negative value, so 0 gives 1 and 120 gives 3.
int DecimalDigits(int n) {
    int d = 1;
    while (n >= 10) {
        n /= 10;
        ++d;
    }
    return d;
}

// A name split into the stem before its trailing number and that number, which is -1 when there is
// none; the stem is then the whole name.
struct NamedMember {
    std::string name;
    std::string stem;
    int number;
};

NamedMember Split(const std::string& name) {
    NamedMember m{name, name, TrailingNumber(name.c_str())};
    if (m.number >= 0) {
        // The digits the number really has: leading zeros ("EGT01") stay in the stem.
        const size_t cut = std::min(name.size(), size_t(DecimalDigits(m.number)));
        m.stem = name.substr(0, name.size() - cut);
    }
    return m;
}

// Orders by stem without letter case, then by number, so a name with no number (-1) comes before
// numbered names of the same stem.
bool StemThenNumber(const NamedMember& a, const NamedMember& b) {
    int c = CompareNoCase(a.stem, b.stem);
    if (c != 0) return c < 0;
    return a.number < b.number;
}

} // namespace

// Returns the input indices in label order rather than sorted names. The stable sort keeps equal
// names in input order, so {"EGT10","EGT2"} gives {1,0}.
std::vector<size_t> GroupLabelOrder(const std::vector<std::string>& names) {
    std::vector<NamedMember> members;
    members.reserve(names.size());
    for (const std::string& n : names) members.push_back(Split(n));
    std::vector<size_t> order(names.size());
    for (size_t i = 0; i < order.size(); ++i) order[i] = i;
    std::stable_sort(order.begin(), order.end(),
                     [&](size_t a, size_t b) { return StemThenNumber(members[a], members[b]); });
    return order;
}

// Folds the names into one label. Runs of consecutive numbers on one stem become "first..last",
// and equal-length names whose last letter is one above the one before become "first..lastletter".
// For EGT1, EGT2, EGT3, EGT5 the label starts as "EGT1", 2 and 3 open a number range, then 5
// breaks it, so flush adds "..3" and ",5" follows: "EGT1..3,5". TempA, TempB, TempC give
// "TempA..C".
std::string BuildGroupLabel(const std::vector<std::string>& names) {
    if (names.empty()) return {};
    if (names.size() == 1) return names.front();

    std::vector<NamedMember> members;
    members.reserve(names.size());
    for (const std::string& n : names) members.push_back(Split(n));
    std::stable_sort(members.begin(), members.end(), StemThenNumber);

    std::string label = members[0].name;
    std::string baseStem = members[0].stem;
    std::string baseName = members[0].name;
    // prevNumber and prevLast track the last name folded in, while baseStem and baseName stay on
    // the name that opened the current run.
    int prevNumber = members[0].number;
    char prevLast = members[0].name.empty() ? '\0' : members[0].name.back();
    bool numberRange = false;  // "..%d" pending
    bool letterRange = false;  // "..%c" pending
    char buf[32];

    // Closes any pending range with the last number or letter seen; it runs before anything else
    // is appended, and once at the end.
    auto flush = [&] {
        if (numberRange) {
            std::snprintf(buf, sizeof buf, "..%d", prevNumber);
            label += buf;
        }
        if (letterRange) {
            label += "..";
            label += prevLast;
        }
        numberRange = letterRange = false;
    };

    for (size_t i = 1; i < members.size(); ++i) {
        const NamedMember& m = members[i];
        // Names without a number that equal the base but for letter case would
        // read ",-1" by the number rule: they are listed by their full name.
        if (CompareNoCase(m.stem, baseStem) == 0 && m.number >= 0) {
            if (m.number == prevNumber + 1 && !letterRange) {
                numberRange = true;
            } else {
                flush();
                std::snprintf(buf, sizeof buf, ",%d", m.number);
                label += buf;
            }
            prevNumber = m.number;
            prevLast = m.name.empty() ? '\0' : m.name.back();
            continue;
        }
        // A letter step needs the name to match baseName in every character but the last (compared
        // with case) and its last character to be one above the previous one; a pending number
        // range rules it out.
        const bool letterStep = !m.name.empty() && m.name.size() == baseName.size() &&
                                m.name.compare(0, m.name.size() - 1, baseName, 0, baseName.size() - 1) == 0 &&
                                static_cast<unsigned char>(m.name.back()) ==
                                    static_cast<unsigned char>(prevLast) + 1 &&
                                !numberRange;
        if (letterStep) {
            letterRange = true;
            prevLast = m.name.back();
            continue;
        }
        // Any other name starts a new run and becomes the base for the names after it.
        flush();
        label += ",";
        label += m.name;
        baseStem = m.stem;
        baseName = m.name;
        prevNumber = m.number;
        prevLast = m.name.empty() ? '\0' : m.name.back();
    }
    flush();
    return label;
}

// Units compare without letter case, limits by exact float equality, so 0.1 and a nearly equal
// computed value do not match.
bool SameUnitAndRange(const std::string& unitA, float minA, float maxA,
                      const std::string& unitB, float minB, float maxB) {
    return CompareNoCase(unitA, unitB) == 0 && minA == minB && maxA == maxB;
}

// Unlinks every slot and drops all partner flags and labels.
void ScaleGroups::Reset() {
    for (int i = 0; i < kSlots; ++i) {
        prev[size_t(i)] = next[size_t(i)] = i;
        hasPartner[size_t(i)] = false;
        labels[size_t(i)].clear();
    }
}

std::vector<int> ScaleGroups::AllSlots() {
    std::vector<int> v(kSlots);
    for (int i = 0; i < kSlots; ++i) v[size_t(i)] = i;
    return v;
}

void ScaleGroups::Regroup(const std::array<ScaleSlotInfo, kSlots>& info, const std::vector<int>& order) {
    // Links are rebuilt from scratch on each call, but hasPartner is only set here and only Reset
    // clears it.
    for (int i = 0; i < kSlots; ++i) prev[size_t(i)] = next[size_t(i)] = i;
    std::vector<int> slots;
    for (int s : order)
        if (Valid(s) && info[size_t(s)].present) slots.push_back(s);

    // A slot opens a chain only if IsHead still holds for it after the earlier passes; later slots
    // are taken only when they are heads with no successor yet.
    for (size_t a = 0; a < slots.size(); ++a) {
        const int i = slots[a];
        if (!IsHead(i)) continue;
        const ScaleSlotInfo& ci = info[size_t(i)];
        int last = i;
        for (size_t b = a + 1; b < slots.size(); ++b) {
            const int k = slots[b];
            if (k == i || !IsHead(k) || next[size_t(k)] != k) continue;  // already in a chain
            const ScaleSlotInfo& ck = info[size_t(k)];
            if (!SameUnitAndRange(ci.unit, ci.rangeMin, ci.rangeMax, ck.unit, ck.rangeMin, ck.rangeMax)) continue;
            hasPartner[size_t(i)] = hasPartner[size_t(k)] = true;
            // A matching unit and range alone marks both slots as partners; only equal zoom and
            // offset link k after the chain's current end.
            if (ci.zoom == ck.zoom && ci.offset == ck.offset) {
                next[size_t(last)] = k;
                prev[size_t(k)] = last;
                last = k;
            }
        }
    }
    // Only present heads get a label; linked members and absent slots keep an empty one.
    for (int s = 0; s < kSlots; ++s) {
        if (!IsHead(s) || !info[size_t(s)].present) {
            labels[size_t(s)].clear();
            continue;
        }
        std::vector<std::string> names;
        for (int m : Members(s)) names.push_back(info[size_t(m)].name);
        labels[size_t(s)] = BuildGroupLabel(names);
    }
}

// True when the slot is linked on either side; a lone slot is linked to itself both ways.
bool ScaleGroups::IsGrouped(int slot) const {
    return Valid(slot) && (prev[size_t(slot)] != slot || next[size_t(slot)] != slot);
}

// Walks prev links to the slot that links to itself; the guard caps the walk at kSlots steps.
// Invalid slots give -1.
int ScaleGroups::HeadOf(int slot) const {
    if (!Valid(slot)) return -1;
    int s = slot;
    for (int guard = 0; guard < kSlots && prev[size_t(s)] != s; ++guard) s = prev[size_t(s)];
    return s;
}

// Returns the whole chain from its head, whichever member is asked for.
std::vector<int> ScaleGroups::Members(int slot) const {
    std::vector<int> out;
    int s = HeadOf(slot);
    if (s < 0) return out;
    out.push_back(s);
    // Bounded walk: a chain never holds more than every slot.
    for (int guard = 0; guard < kSlots && next[size_t(s)] != s; ++guard) {
        s = next[size_t(s)];
        out.push_back(s);
    }
    return out;
}

// Returns only the slots after this one in its chain, not the slot itself nor those before it.
std::vector<int> ScaleGroups::Followers(int slot) const {
    std::vector<int> out;
    if (!Valid(slot)) return out;
    int s = slot;
    for (int guard = 0; guard < kSlots && next[size_t(s)] != s; ++guard) {
        s = next[size_t(s)];
        out.push_back(s);
    }
    return out;
}

// The static empty string lets an invalid slot still get a reference that outlives the call.
const std::string& ScaleGroups::Label(int slot) const {
    static const std::string empty;
    return Valid(slot) ? labels[size_t(slot)] : empty;
}

} // namespace tq
