// The chain's bytes on the link, as the library takes them: frames, chain
// descriptions asked for in between, and raw command replies. Any stream must
// leave the link with frames inside their slots and a chain of whole inputs.
#include "ChainLink.h"

#include "znx/records.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace {

// Hands out the bytes in pieces of varying size, then fails as a pulled
// cable does (a silent link would only make the reads wait their time).
class ReplayChannel : public tq::ByteChannel {
public:
    ReplayChannel(const uint8_t* data, size_t size) : m_data(data), m_size(size) {}
    bool IsOpen() const override { return true; }
    void Close() override {}
    int Write(const void*, size_t n, int) override { return int(n); }
    int Read(void* out, size_t n, int) override {
        if (m_pos >= m_size) return -1;
        size_t piece = std::min({n, m_size - m_pos, size_t(1 + m_data[m_pos] % 97)});
        std::memcpy(out, m_data + m_pos, piece);
        m_pos += piece;
        return int(piece);
    }
    void Purge() override {}
    bool Done() const { return m_pos >= m_size; }

private:
    const uint8_t* m_data;
    size_t m_size;
    size_t m_pos = 0;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    auto channel = std::make_unique<ReplayChannel>(data, size);
    ReplayChannel* replay = channel.get();
    znx::ChainLink link(std::move(channel));
    link.QueryChain(1);
    znx::SampleFrame frame;
    // Each call takes at least one piece, so this ends with the bytes.
    for (size_t calls = 0; calls <= size && !(replay->Done() && link.ReadFrame(&frame, 0) != 0); ++calls) {
        if (link.ReadFrame(&frame, 1) == 0)
            for (int s = znx::kAnalogSlots; s < znx::kFrameSlots; ++s)
                if (frame.slots[s].status || frame.slots[s].value || frame.slots[s].state) std::abort();
        if (calls % 7 == 3) link.QueryChain(1);
    }
    uint8_t reply[64];
    link.Transact('S', nullptr, 0, reply, int(sizeof reply));
    return 0;
}
