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
    const float afr = doc.AfrRatio();
    std::vector<int> slots;
    for (int i = 0; i < tq::kAnalogChannelSlots; ++i) {
        tq::CChannel* c = doc.Analog(i);
        if (!c || !c->IsMixture()) continue;
        c->SetStoichRatioValue(lambda ? 1.0f : afr);
        slots.push_back(i);
    }
    return slots;
}

std::optional<bool> MixtureDisplayToFollow(const tq::CLogDocument& doc, const std::vector<int>& slots,
                                           bool shownLambda) {
    int kind = -1;
    for (int slot : slots)
        if (const tq::CChannel* c = slot >= 0 && slot < tq::kAnalogChannelSlots ? doc.Analog(slot) : nullptr;
            c && c->IsMixture())
            kind = c->kind;
    if (kind < 0) return std::nullopt;
    const bool lambda = kind == znx::kKindLambda;
    bool follows = lambda == shownLambda;
    for (int i = 0; i < tq::kAnalogChannelSlots && follows; ++i)
        if (const tq::CChannel* c = doc.Analog(i); c && c->IsMixture() && c->kind != kind) follows = false;
    if (follows) return std::nullopt;
    return lambda;
}

int RebuildChannelTables(tq::CLogDocument& doc, int slot) {
    tq::CChannel* c = slot >= 0 && slot < tq::kAllChannelSlots ? doc.SlotAt(slot) : nullptr;
    if (!c) return -1;
    if (c->kind != znx::kKindBit) c->RebuildTables();
    return c->kind;
}

} // namespace tq::dash
