// Skin files are picked by the user and may be anything: reading one must
// fail cleanly or give a skin whose styles are in range.
#include <cstdio>
#include <string>
#include <unistd.h>

#include "dashboard/Skin.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const std::string path = "/tmp/tq-skin-fuzz-" + std::to_string(::getpid()) + ".skn";
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return 0;
    std::fwrite(data, 1, size, f);
    std::fclose(f);
    tq::dash::CSkinFile skin;
    if (skin.LoadSkin(path)) {
        const tq::dash::SkinRecord& s = tq::dash::CurrentSkin().skin;
        if (s.ringStyle < 0 || s.ringStyle > 6 || s.digitStyle < 0 || s.digitStyle > 1) __builtin_trap();
    }
    std::remove(path.c_str());
    return 0;
}
