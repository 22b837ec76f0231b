#include "StoredMatch.h"

#include "ChainImage.h"

#include <cstring>
#include <string>
#include <strings.h>

namespace znx {

namespace {

enum class KindClass { Mixture, OnOff, Other, NotAnInput };

KindClass ClassOf(int32_t kind)
{
    switch (kind) {
    case kKindLambda:
    case kKindAfr: return KindClass::Mixture;
    case kKindBit: return KindClass::OnOff;
    // Computed channels and unused records describe no device input.
    case kKindMath:
    case kKindComputed:
    case kKindUnused: return KindClass::NotAnInput;
    default: return KindClass::Other;
    }
}

bool IsInput(const InputDescription& d) { return ClassOf(d.kind) != KindClass::NotAnInput; }

bool SameDevicePlace(const InputDescription& a, const InputDescription& b)
{
    return a.deviceType == b.deviceType && a.deviceInput == b.deviceInput &&
           std::strncmp(a.deviceName, b.deviceName, sizeof a.deviceName) == 0;
}

enum class MatchBy { Serial, Position };

// Whether a stored record serves a live input: the same device (by serial
// or by position, as `by` asks) and input, reported by the chain as when
// the record was stored.
bool Serves(const InputDescription& live, const InputSource& liveSource, const StoredInput& kept, MatchBy by)
{
    const InputDescription& d = kept.description;
    if (!IsInput(live) || !IsInput(d) || live.deviceType != d.deviceType || live.deviceInput != d.deviceInput)
        return false;
    const bool bySerial = SerialCounts(liveSource) && kept.source && SerialCounts(*kept.source);
    if (bySerial != (by == MatchBy::Serial)) return false;
    if (bySerial ? kept.source->serial != liveSource.serial
                 : std::strncmp(live.deviceName, d.deviceName, sizeof live.deviceName) != 0)
        return false;
    // No choice in the logger moves an input to another kind class; without
    // the chain's report the class is all there is to compare.
    return ClassOf(live.kind) == ClassOf(d.kind) && (!kept.source || SameReport(*kept.source, liveSource));
}

// The chain's place of the input, the stored record's configuration.
StoredInput Restored(const InputDescription& live, const InputSource& liveSource, const StoredInput& kept)
{
    StoredInput out = kept;
    InputDescription& d = out.description;
    d.configured = 1;
    d.id = live.id;
    d.sourceTag = live.sourceTag;
    std::memcpy(d.deviceName, live.deviceName, sizeof d.deviceName);
    d.deviceType = live.deviceType;
    d.deviceInput = live.deviceInput;
    d.order = live.order;
    d.hasLookupTable = out.table.empty() ? 0 : 1;
    d.hasFormula = out.formula.empty() ? 0 : 1;
    out.source = liveSource;
    return out;
}

} // namespace

std::vector<StoredInput> MatchStoredInputs(const std::vector<InputDescription>& chain,
                                           const std::vector<InputSource>& sources,
                                           const std::vector<StoredRecord>& stored)
{
    std::vector<StoredInput> out(chain.size());
    std::vector<bool> taken(stored.size(), false), restored(chain.size(), false);
    const InputSource unknown;
    auto sourceOf = [&](size_t i) -> const InputSource& { return i < sources.size() ? sources[i] : unknown; };
    // Devices found by their serial first, wherever they sit now; then by position.
    for (MatchBy by : {MatchBy::Serial, MatchBy::Position})
        for (size_t i = 0; i < chain.size(); ++i)
            for (size_t k = 0; k < stored.size() && !restored[i]; ++k) {
                if (taken[k] || !stored[k].valid || !Serves(chain[i], sourceOf(i), stored[k].input, by)) continue;
                out[i] = Restored(chain[i], sourceOf(i), stored[k].input);
                taken[k] = restored[i] = true;
            }
    for (size_t i = 0; i < chain.size(); ++i)
        if (!restored[i]) {
            out[i].description = chain[i];
            out[i].source = sourceOf(i);
        }
    // A chain name the user gave to a restored input: the other input takes
    // its device's name in front, as a second device of a kind does.
    for (size_t i = 0; i < chain.size(); ++i) {
        if (restored[i]) continue;
        InputDescription& d = out[i].description;
        for (size_t j = 0; j < chain.size(); ++j)
            if (restored[j] && strncasecmp(d.name, out[j].description.name, sizeof d.name) == 0) {
                const std::string name(d.name, FixedTextLength(d.name));
                const std::string device(d.deviceName, FixedTextLength(d.deviceName));
                SetFixedText(d.name, DevicePrefixedName(name, device).c_str());
                break;
            }
    }
    return out;
}

std::optional<InputSource> ReportToStore(const InputDescription& record, const std::vector<InputDescription>& chain,
                                         const std::vector<InputSource>& sources,
                                         const std::vector<StoredRecord>& stored)
{
    if (!IsInput(record)) return std::nullopt;
    for (size_t i = 0; i < chain.size() && i < sources.size(); ++i)
        if (IsInput(chain[i]) && SameDevicePlace(chain[i], record)) return sources[i];
    for (const StoredRecord& s : stored)
        if (s.valid && s.input.source && IsInput(s.input.description) && SameDevicePlace(s.input.description, record))
            return s.input.source;
    return std::nullopt;
}

} // namespace znx
