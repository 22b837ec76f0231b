// tqsettings: sets values of Trakmere3's settings key in the registry store
// ($TRAKMERE_REGISTRY_DIR), for scripts and end-to-end tests.
//   tqsettings NAME int VALUE | NAME byte VALUE | NAME text VALUE
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "app/Settings.h"
#include "platform/RegistryKey.h"

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: tqsettings NAME int|byte|text VALUE\n");
        return 2;
    }
    tq::RegistryKey key;
    if (!key.Create(tq::SettingsKeyName())) {
        std::fprintf(stderr, "tqsettings: cannot create the settings key\n");
        return 1;
    }
    const std::string type = argv[2];
    bool ok = false;
    if (type == "int") ok = tq::WriteSettingInt(argv[1], int32_t(std::strtol(argv[3], nullptr, 10)));
    else if (type == "byte") ok = tq::WriteSettingByte(argv[1], uint8_t(std::strtol(argv[3], nullptr, 10)));
    else if (type == "text") ok = tq::WriteSettingText(argv[1], argv[3]);
    if (!ok) std::fprintf(stderr, "tqsettings: %s not written\n", argv[1]);
    return ok ? 0 : 1;
}
