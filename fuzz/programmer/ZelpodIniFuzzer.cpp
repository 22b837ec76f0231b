// "Zelpod.ini" is any text a user or an installer left in the folder: the
// unit table read from it, and everything that names units through it.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "vqchain/ChannelSources.h"
#include "vqchain/ZelpodIni.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const std::filesystem::path folder = [] {
        char name[] = "/tmp/zelpod-fuzz-XXXXXX";
        const char* made = mkdtemp(name);
        if (!made) std::abort();
        return std::filesystem::path(made);
    }();
    {
        FILE* f = std::fopen((folder / "Zelpod.ini").c_str(), "wb");
        if (!f) std::abort();
        if (size && std::fwrite(data, 1, size, f) != size) std::abort();
        std::fclose(f);
    }
    vq::ReadZelpodIni(folder);
    const vq::ZelpodUnitTable& units = vq::ZelpodUnits();
    for (const vq::ZelpodEntry& e : units.entries)
        if (e.unitCount < 0 || e.unitCount > 4) std::abort();
    // Every input, unit index and sensor kind a meter record can name.
    for (int32_t index = -1; index <= 6; ++index) {
        for (int unit = 0; unit < 6; ++unit) {
            for (int kind = 0; kind <= 5; ++kind) {
                vq::MeterInputRecord record;
                record.index = index;
                record.name = "In";
                record.unit = "V";
                record.sensorFlag = 1;
                record.sensorByte = uint8_t(unit | (kind == 3 ? 0x80 : 0));
                record.sensorKind = uint8_t(kind);
                record.values.assign(1024, 0.0f);
                record.codes.assign(1024, 0);
                std::string text;
                (void)vq::GetInputDisplayName(record);
                (void)vq::GetDataloggerInputKind(&text, unit % 2 == 0, kind % 2, record);
                vq::ChainChannel channel;
                vq::FillChannelFromDatalogger(vq::FreeDeviceRecord(), channel, record, std::nullopt);
            }
        }
    }
    vq::FreeZelpodTable();
    return 0;
}
