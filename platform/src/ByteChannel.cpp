/*
 * Calls a channel's Read in a loop until n bytes arrive, one shared deadline passes, or an error
 * occurs.
 */
#include "platform/ByteChannel.h"

#include <chrono>

namespace tq {

int ReadExactly(ByteChannel& ch, void* data, size_t n, int timeoutMs)
{
    using Clock = std::chrono::steady_clock;
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    auto* p = static_cast<uint8_t*>(data);
    size_t got = 0;
    while (got < n) {
        const int left = RemainingMs(deadline);
        int r = ch.Read(p + got, n - got, left);
        // An error after some bytes returns the partial count; -1 comes back only when nothing was
        // read.
        if (r < 0) return got ? int(got) : -1;
        got += size_t(r);
        // A zero-byte read keeps looping while time remains; it ends the loop only once the
        // remaining time is 0.
        if (r == 0 && left == 0) break;
    }
    return int(got);
}

} // namespace tq
