#include "vqlink/Link.h"

namespace vq {

PortProvider RealPortProvider() {
    PortProvider provider;
    provider.isPresent = [](int) { return false; };
    provider.open = [](int) -> std::unique_ptr<LinkTransport> { return nullptr; };
    return provider;
}

} // namespace vq
