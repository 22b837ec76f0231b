/*
 * Looks up a document's analog or bit channel by name, case-insensitively, returning the lowest
 * slot that matches or null when none does.
 */
#include "dashboard/GaugeChannel.h"

#include "platform/AsciiText.h"

namespace tq::dash {

// The case-insensitive match used for every channel-name comparison in the gauge model.
bool SameText(const char* a, const char* b) { return tq::EqualsNoCase(a, b); }

GaugeChannel* GaugeChannelSource::FindAnalog(const char* name) {
    for (int i = 0; i < znx::kAnalogSlots; ++i)
        if (GaugeChannel* c = Analog(i); c && SameText(c->Name().c_str(), name)) return c;
    return nullptr;
}

GaugeChannel* GaugeChannelSource::FindBit(const char* name) {
    for (int i = 0; i < znx::kBitSlots; ++i)
        if (GaugeChannel* c = Bit(i); c && SameText(c->Name().c_str(), name)) return c;
    return nullptr;
}

} // namespace tq::dash
