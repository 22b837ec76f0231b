/*
 * Formats one channel value with its unit for the value list; the kind picks plain, bracketed
 * min-max, parenthesized overlay or marker spacing.
 */
#include "logwindow/panes/ValueTexts.h"

#include <cstdio>

namespace tq {

std::string FormatChannelValue(ValueTextKind kind, int decimals, double value, const std::string& unit) {
    const char* fmt = " %.*f %s  ";
    switch (kind) {
    case ValueTextKind::Plain: break;
    case ValueTextKind::MinMax: fmt = "[%.*f %s] "; break;
    case ValueTextKind::Overlay: fmt = " (%.*f %s) "; break;
    case ValueTextKind::Marker: fmt = " %.*f %s "; break;
    }
    // Decimals are clamped to 0..9, and the whole text is cut at 127 characters.
    if (decimals < 0) decimals = 0;
    if (decimals > 9) decimals = 9;
    char buf[128];
    std::snprintf(buf, sizeof buf, fmt, decimals, value, unit.c_str());
    return buf;
}

} // namespace tq
