#pragma once
// The live document's mixture channels as the dashboard switches them
// between lambda and air/fuel ratio, and the device's air/fuel multiplier
// taking over the document's ratio. Callers hold the document's lock.

#include <optional>
#include <vector>

#include "document/LogDocument.h"

namespace tq::dash {

// The multiplier the device reports replaces the ratio when the ratio is not
// set yet (0), or when "autoafr" is on and they differ; a multiplier of 0
// (none reported) changes nothing. True when the ratio changed.
bool TakeAfrMultiplier(float* ratio, float multiplier, bool autoAfr);

// The starting display: lambda, unless a present analog mixture channel
// already shows AFR.
bool MixtureShownAsLambda(const tq::CLogDocument& doc);

// Every present analog mixture channel gets ratio 1.0 (lambda) or the
// document's ratio (AFR), which also sets its kind, unit and value tables.
// Returns their slots.
std::vector<int> SetMixtureChannels(tq::CLogDocument& doc, bool lambda);

// After the user changed channels (`slots`): the display a changed mixture
// channel's kind asks for (true lambda) when the display or another mixture
// channel shows otherwise; none when nothing has to follow.
std::optional<bool> MixtureDisplayToFollow(const tq::CLogDocument& doc, const std::vector<int>& slots,
                                           bool shownLambda);

// Rebuilds the value tables of the channel in a slot (0-95; bit channels
// have none). Returns its kind, -1 when the slot is empty.
int RebuildChannelTables(tq::CLogDocument& doc, int slot);

} // namespace tq::dash
