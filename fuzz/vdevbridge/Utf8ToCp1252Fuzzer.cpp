// Client texts arrive as arbitrary bytes: the conversion must stay inside its
// buffer, always terminate it, and produce one byte per character at most.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "vdevbridge/Cp1252.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    const size_t outSize = data[0] % 80;  // small buffers reach the cutting paths
    std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
    char out[80];
    std::memset(out, 0x55, sizeof out);
    size_t n = vdev::Utf8ToCp1252(text.c_str(), out, outSize);
    if (outSize == 0) {
        if (n != 0 || out[0] != 0x55) std::abort();
        return 0;
    }
    if (n >= outSize || out[n] != 0 || std::strlen(out) != n || n > std::strlen(text.c_str())) std::abort();
    return 0;
}
