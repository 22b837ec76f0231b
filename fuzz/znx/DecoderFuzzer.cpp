// Any byte stream: the decoder must stay inside its frame and buffer.
#include "znx/ChainStreamDecoder.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    znx::ChainStreamDecoder dec;
    for (size_t i = 0; i < size; ++i) {
        if (dec.FeedByte(data[i])) {
            const znx::SampleFrame& f = dec.frame();
            // Slots past the analog ones are never written by the stream.
            for (int s = znx::kAnalogSlots; s < znx::kFrameSlots; ++s)
                if (f.slots[s].status || f.slots[s].value || f.slots[s].state) std::abort();
            if (dec.rawSize() > znx::ChainStreamDecoder::kRawBufferSize) std::abort();
        }
    }
    return 0;
}
