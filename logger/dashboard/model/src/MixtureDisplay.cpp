#include "dashboard/MixtureDisplay.h"

#include <cmath>

namespace tq::dash {

bool TakeAfrMultiplier(float* ratio, float multiplier, bool autoAfr) {
    // Only a real ratio is taken: a damaged one would spread to every mixture channel.
    if (!std::isfinite(multiplier) || multiplier <= 0.0f) return false;
    if (*ratio != 0.0f && !(autoAfr && *ratio != multiplier)) return false;
    *ratio = multiplier;
    return true;
}

bool MixtureShownAsLambda(const tq::CLogDocument& doc) {
    for (int i = 0; i < tq::kAnalogChannelSlots; ++i)
        if (const tq::CChannel* c = doc.Analog(i); c && c->kind == znx::kKindAfr) return false;
    return true;
}

std::vector<int> SetMixtureChannels(tq::CLogDocument& doc, bool lambda) {
    // A ratio that is not set yet would turn the channels into AFR over the
    // lambda range: they show the usual petrol ratio until the device tells.
    const float afr = doc.stoichRatio > 1.0f ? doc.stoichRatio : tq::kDefaultStoichRatio;
    std::vector<int> slots;
    for (int i = 0; i < tq::kAnalogChannelSlots; ++i) {
        tq::CChannel* c = doc.Analog(i);
        if (!c || !c->IsMixture()) continue;
        c->SetStoichRatioValue(lambda ? 1.0f : afr);
        slots.push_back(i);
    }
    return slots;
}

int RebuildChannelTables(tq::CLogDocument& doc, int slot) {
    tq::CChannel* c = slot >= 0 && slot < tq::kAllChannelSlots ? doc.SlotAt(slot) : nullptr;
    if (!c) return -1;
    if (c->kind != znx::kKindBit) c->RebuildTables();
    return c->kind;
}

} // namespace tq::dash
