#pragma once
// The fuzz input as a read-only stream, and a message sink that drops
// every message, so the readers run as they do for a user's file.

#include "files/TqFile.h"
#include "platform/MessageSink.h"

#include <cstdio>
#include <vector>

namespace tqfuzz {

class SilentSink : public tq::MessageSink {
public:
    tq::MsgResult ShowMessage(const tq::MessageRequest& r) override { return tq::DefaultAnswer(r.buttons); }
    std::optional<std::string> Prompt(const tq::PromptRequest&) override { return std::nullopt; }
};

inline void Silence() {
    static SilentSink sink;
    tq::SetMessageSink(&sink);
}

// A stream over a copy of the data; null for empty input.
inline FILE* OpenMemory(std::vector<uint8_t>& copy, const uint8_t* data, size_t size) {
    if (size == 0) return nullptr;
    copy.assign(data, data + size);
    return fmemopen(copy.data(), copy.size(), "rb");
}

// Runs the reader over the input as an open file, messages silenced.
template <typename Fn>
void WithInputFile(const uint8_t* data, size_t size, Fn fn) {
    Silence();
    std::vector<uint8_t> copy;
    FILE* fp = OpenMemory(copy, data, size);
    if (!fp) return;
    tq::TqFile file(fp, true);
    fn(file);
}

} // namespace tqfuzz
