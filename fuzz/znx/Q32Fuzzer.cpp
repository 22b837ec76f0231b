// Any ".q32" file: header, chain description, sessions and their bytes, as
// the import walks them.
#include "znx/ChainStream.h"
#include "znx/ChainStreamDecoder.h"
#include "znx/znx.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    znx::Q32File file;
    // Files that ParseQ32 refuses end the run here.
    if (znx::ParseQ32(data, size, &file) != znx::Q32Error::None) return 0;
    const auto& chain = file.chain;
    // The inputs of device 0 are read only when the chain image loads with 0, and the image is
    // released afterwards.
    if (ZnxLoadChainImage(chain.deviceCount(), chain.table.data(), chain.block.data(), int(chain.block.size())) == 0) {
        int n = 0;
        ZnxGetInputCount(0, &n);
        for (int i = 0; i < n; ++i) {
            ZnxInputDescription d;
            ZnxGetInputDescription(0, i, &d);
        }
        ZnxReleaseChainImage();
    }
    for (const auto& s : file.sessions) {
        // A session reaching past the input's end traps before any of its bytes are read from
        // data.
        if (s.offset + s.size > size) __builtin_trap();
        // A fresh decoder per session, so no decoding state carries from one session into the
        // next.
        znx::ChainStreamDecoder dec;
        for (size_t i = 0; i < s.size; ++i) dec.FeedByte(data[s.offset + i]);
    }
    return 0;
}
