#include "dashboard/GaugeChannel.h"

namespace tq::dash {

bool SameText(const char* a, const char* b) {
    for (;; ++a, ++b) {
        unsigned char x = static_cast<unsigned char>(*a), y = static_cast<unsigned char>(*b);
        if (x >= 'A' && x <= 'Z') x = x - 'A' + 'a';
        if (y >= 'A' && y <= 'Z') y = y - 'A' + 'a';
        if (x != y) return false;
        if (!x) return true;
    }
}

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
