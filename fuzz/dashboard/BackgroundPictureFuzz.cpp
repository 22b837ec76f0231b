// Background pictures are picked by the user and may be anything, small
// files declaring huge pictures included: reading one as JPEG and as bitmap
// must fail cleanly or give a picture a dashboard can show.
#include <cstdio>
#include <string>
#include <unistd.h>

#include "dashboard/Skin.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool quiet = [] {
        tq::dash::SetSkinMessageHandler([](int, const std::string&) {});
        return true;
    }();
    (void)quiet;
    static const std::string base = "/tmp/tq-picture-fuzz-" + std::to_string(::getpid());
    tq::dash::CSkinFile skin;
    for (const char* ending : {".jpg", ".bmp"}) {
        const std::string path = base + ending;
        FILE* f = std::fopen(path.c_str(), "wb");
        if (!f) return 0;
        std::fwrite(data, 1, size, f);
        std::fclose(f);
        skin.LoadBackgroundImage(path);
        const tq::dash::SkinState& st = tq::dash::CurrentSkin();
        if (!st.picture.isNull() &&
            !tq::dash::PictureSizeAllowed(uint64_t(st.picture.width()), uint64_t(st.picture.height())))
            __builtin_trap();
        std::remove(path.c_str());
    }
    return 0;
}
