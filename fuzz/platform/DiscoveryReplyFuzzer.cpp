// Discovery answers come from anyone on the network: a reply is taken only
// when it is whole, and what is taken from it is what it says.
#include "platform/NetDiscovery.h"

#include <cstdlib>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    tq::DiscoveredDevice dev;
    if (!tq::ParseDiscoveryReply(data, size, &dev)) return 0;
    if (size < tq::kDiscoveryReplySize) std::abort();
    // Built again from what was read, the reply reads the same.
    std::vector<uint8_t> again = tq::BuildDiscoveryReply(dev.port, dev.inUse, dev.user);
    tq::DiscoveredDevice back;
    if (!tq::ParseDiscoveryReply(again.data(), again.size(), &back) || back.port != dev.port ||
        back.inUse != dev.inUse || back.user != dev.user)
        std::abort();
    return 0;
}
