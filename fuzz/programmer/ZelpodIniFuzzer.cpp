// "Zelpod.ini" is any text a user or an installer left in the folder: the
// profile reader and the unit table built from it.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "vqchain/ZelpodIni.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    vq::IniFile ini;
    ini.Parse(std::string(reinterpret_cast<const char*>(data), size));
    const vq::ZelpodUnitTable t = vq::ZelpodTableFromIni(ini);
    for (size_t i = 0; i < t.entries.size(); ++i) {
        const vq::ZelpodEntry& e = t.entries[i];
        if (e.unitCount < 0 || e.unitCount > 4 || (e.present != 0 && e.present != i)) std::abort();
        if (t.inputNames[i].size() > 64 || e.text0.size() > 255 || e.text1.size() > 255) std::abort();
        for (const vq::ZelpodUnit& u : e.set0)
            if (u.name.size() > 63) std::abort();
    }
    return 0;
}
