// Stored gauge blocks come from log files and templates: loading one into a
// gauge set must never read outside the block or leave an unterminated name.
#include <cstring>

#include "dashboard/GaugeSet.h"

namespace {
class Doc : public tq::dash::GaugeChannelSource {
public:
    tq::dash::GaugeChannel* Analog(int slot) override { return slot < 4 ? &ch[slot] : nullptr; }
    tq::dash::GaugeChannel* Bit(int) override { return nullptr; }
    tq::dash::PlaceholderChannel ch[4] = {{0, "ch0", "V", 0, 5}, {1, "ch1", "V", 0, 5},
                                          {2, "ch2", "psi", 0, 5}, {3, "ch3", "V", 0, 5}};
};
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Doc doc;
    tq::dash::CGaugeSet set(&doc);
    set.LoadDefinitions(data, size);
    set.Normalise();
    for (int i = 0; i < set.Count(); ++i)
        if (std::memchr(set.Definitions()[i].channel, 0, 64) == nullptr) __builtin_trap();
    auto out = set.Serialize();
    if (out.size() != 4 + size_t(set.Count()) * 200) __builtin_trap();
    return 0;
}
