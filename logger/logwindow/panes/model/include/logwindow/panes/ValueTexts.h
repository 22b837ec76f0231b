#pragma once
// The texts of channel values in the value list, the label boxes and the
// marker boxes. Numbers in the C locale.

#include <string>

namespace tq {

enum class ValueTextKind {
    Plain,    // " %.*f %s  ": a value line, a label box line
    MinMax,   // "[%.*f %s] ": the value list line of the min/max channel
    Overlay,  // " (%.*f %s) ": the overlay's value
    Marker,   // " %.*f %s ": marker values and their difference
};

std::string FormatChannelValue(ValueTextKind kind, int decimals, double value, const std::string& unit);

} // namespace tq
