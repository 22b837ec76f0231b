// Command-line check of the data core, until the dashboard program exists:
// shows where the settings live and what the next start would read from them.
#include "settings/LayoutHelpers.h"
#include "settings/Settings.h"
#include "document/Channel.h"
#include "document/LogDocument.h"
#include "platform/RegistryKey.h"
#include "platform/SettingsFolder.h"

#include <clocale>
#include <cstdio>

int main() {
    std::setlocale(LC_NUMERIC, "C");
    std::printf("Trakmere3 data core check: build is working.\n");
    std::printf("settings store:  %s\n", tq::RegistryKey::StoreRoot().c_str());
    std::printf("settings key:    %s (%s)\n", tq::SettingsKeyName().c_str(),
                tq::RegistryKey::KeyExists(tq::SettingsKeyName()) ? "present" : "absent: defaults");
    tq::StartupSettings s = tq::LoadStartupSettings();
    std::printf("start-up values: default_ser_port %d, autoconnect %d, fafrmult %.1f, autoafr %d, "
                "PreferenceCalc %d, extendedLambda %d, Nofullscreen %d\n",
                s.defaultSerPort, s.autoconnect, double(s.fafrmult), s.autoafr, s.preferenceCalc,
                s.extendedLambda, s.noFullscreen);
    auto recent = tq::LoadRecentFiles();
    for (size_t i = 0; i < recent.size() && !recent[i].empty(); ++i)
        std::printf("recent log %zu:    %s\n", i + 1, recent[i].c_str());
    // The channel set a start would begin with: stored chain inputs are not
    // reachable here, so the old meter key or the single-meter defaults.
    tq::SetExtendedMixtureRange(s.extendedLambda != 0);
    tq::CLogDocument doc;
    doc.LoadStartupChannels();
    std::printf("start-up channels (%d):\n", doc.CountChannels(false));
    for (int slot = 0; slot < tq::kAllChannelSlots; ++slot) {
        const tq::CChannel* c = doc.SlotAt(slot);
        if (!c) continue;
        std::printf("  slot %2d  %-16s %-8s %8.3f .. %-8.3f %d steps\n", slot, c->name.c_str(), c->unit.c_str(),
                    double(c->rangeMin), double(c->rangeMax), c->GetStepCount());
    }
    std::printf("a full session:  65536 samples = %s\n", tq::FormatSampleTime(0, 65536).c_str());
    return 0;
}
