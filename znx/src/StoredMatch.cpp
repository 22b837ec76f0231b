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

bool SameInput(const InputDescription& live, const InputDescription& kept)
{
    const KindClass cls = ClassOf(live.kind);
    return cls != KindClass::NotAnInput && cls == ClassOf(kept.kind) && live.deviceType == kept.deviceType &&
           std::strncmp(live.deviceName, kept.deviceName, sizeof live.deviceName) == 0 &&
           live.deviceInput == kept.deviceInput && live.modeRange == kept.modeRange &&
           live.accessory == kept.accessory;
}

// The chain's place of the input, the stored record's configuration.
StoredInput Restored(const InputDescription& live, const StoredInput& kept)
{
    StoredInput out = kept;
    InputDescription& d = out.description;
    d.configured = 1;
    d.id = live.id;
    d.sourceTag = live.sourceTag;
    std::memcpy(d.deviceName, live.deviceName, sizeof d.deviceName);
    d.deviceType = live.deviceType;
    d.deviceInput = live.deviceInput;
    d.accessory = live.accessory;
    d.modeRange = live.modeRange;
    d.order = live.order;
    d.hasLookupTable = out.table.empty() ? 0 : 1;
    d.hasFormula = out.formula.empty() ? 0 : 1;
    return out;
}

} // namespace

std::vector<StoredInput> MatchStoredInputs(const std::vector<InputDescription>& chain,
                                           const std::vector<StoredRecord>& stored)
{
    std::vector<StoredInput> out(chain.size());
    std::vector<bool> taken(stored.size(), false), restored(chain.size(), false);
    for (size_t i = 0; i < chain.size(); ++i) {
        for (size_t k = 0; k < stored.size() && !restored[i]; ++k) {
            if (taken[k] || !stored[k].valid || !SameInput(chain[i], stored[k].input.description)) continue;
            out[i] = Restored(chain[i], stored[k].input);
            taken[k] = restored[i] = true;
        }
        if (!restored[i]) out[i].description = chain[i];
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

} // namespace znx
