// tqsettings: sets values of Trakmere3's settings key in the registry store
// ($TRAKMERE_REGISTRY_DIR), for scripts and end-to-end tests.
//   tqsettings NAME int VALUE | NAME byte VALUE | NAME text VALUE
#include <cstdint>
#include <cstdio>
#include <string>

#include "settings/Settings.h"
#include "platform/CNumber.h"
#include "platform/RegistryKey.h"

int main(int argc, char** argv) {
    const std::string type = argc == 4 ? argv[2] : std::string();
    if (type != "int" && type != "byte" && type != "text") {
        std::fprintf(stderr, "usage: tqsettings NAME int|byte|text VALUE\n");
        return 2;
    }
    // A number that does not fit its type is refused before anything is written.
    long value = 0;
    if (type != "text") {
        const long low = type == "int" ? INT32_MIN : 0, high = type == "int" ? INT32_MAX : UINT8_MAX;
        if (!tq::ParseLongC(argv[3], &value) || value < low || value > high) {
            std::fprintf(stderr, "tqsettings: %s is not a whole number from %ld to %ld\n", argv[3], low, high);
            return 2;
        }
    }
    tq::RegistryKey key;
    if (!key.Create(tq::SettingsKeyName())) {
        std::fprintf(stderr, "tqsettings: cannot create the settings key\n");
        return 1;
    }
    bool ok = false;
    if (type == "int") ok = tq::WriteSettingInt(argv[1], int32_t(value));
    else if (type == "byte") ok = tq::WriteSettingByte(argv[1], uint8_t(value));
    else ok = tq::WriteSettingText(argv[1], argv[3]);
    if (!ok) std::fprintf(stderr, "tqsettings: %s not written\n", argv[1]);
    return ok ? 0 : 1;
}
