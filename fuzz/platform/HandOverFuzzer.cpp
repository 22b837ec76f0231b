// The hand-over message comes from whatever connects to the running
// program's socket, in pieces of any size: one path at most, never longer
// than a line may be, and nothing after its line.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "platform/HandOverMessage.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    // The first byte cuts the rest into the pieces the socket delivers.
    const size_t piece = size_t(data[0]) * 37 + 1;
    const char* text = reinterpret_cast<const char*>(data + 1);
    const size_t n = size - 1;
    tq::HandOverMessage message;
    for (size_t at = 0; at < n && message.state() == tq::HandOverMessage::State::Reading; at += piece)
        message.Add(text + at, std::min(piece, n - at));
    const void* nl = std::memchr(text, '\n', n);
    const size_t line = nl ? size_t(static_cast<const char*>(nl) - text) : n;
    switch (message.state()) {
    case tq::HandOverMessage::State::Reading:
        if (nl || n >= tq::HandOverMessage::kMaxLineBytes) std::abort();
        break;
    case tq::HandOverMessage::State::Complete:
        if (!nl || message.Path().size() > line || message.Path().find('\n') != std::string::npos) std::abort();
        break;
    case tq::HandOverMessage::State::Refused:
        if (line < tq::HandOverMessage::kMaxLineBytes || !message.Path().empty()) std::abort();
        break;
    }
    return 0;
}
