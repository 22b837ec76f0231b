#include "app/DamagedSettings.h"

#include "files/LogContainer.h"
#include "files/TemplateStore.h"
#include "platform/RegistryKey.h"
#include "settings/Settings.h"

#include <filesystem>
#include <vector>

namespace tq {

namespace {

std::string Lines(const std::vector<std::string>& items) {
    std::string text;
    for (const std::string& item : items) text += "\n    " + item;
    return text;
}

// The settings key and its sub-keys; each damaged one is salvaged and what
// it lost goes into `lost` ("ZNX\LogChain_02" for a sub-key's value).
void SalvageSettingsKeys(std::vector<std::string>& lost, std::vector<std::string>& kept) {
    RegistryKey settings;
    if (!settings.Open(SettingsKeyName())) return;
    std::vector<std::string> subKeys{std::string()};
    for (const std::string& sub : settings.SubKeyNames()) subKeys.push_back(sub);
    for (const std::string& sub : subKeys) {
        RegistryKey key;
        if (!(sub.empty() ? key.Open(SettingsKeyName()) : settings.OpenSubKey(sub, &key))) continue;
        const std::optional<RegDamage> damage = key.Salvage();
        if (!damage || !damage->LostAnything()) continue;
        const std::string prefix = sub.empty() ? std::string() : sub + "\\";
        for (const std::string& value : damage->lost) lost.push_back(prefix + value);
        if (damage->lostUnnamed)
            lost.push_back(sub.empty() ? "further settings whose names could not be read"
                                       : "further " + sub + " settings whose names could not be read");
        if (!damage->keptAs.empty()) kept.push_back(damage->keptAs);
    }
}

} // namespace

std::string SalvageDamagedSettings(const std::string& dashTemplatesPath, bool* dashStoreDamaged) {
    std::vector<std::string> lost, kept;
    SalvageSettingsKeys(lost, kept);
    // The gauges of the last run and the saved gauge sets; the store is
    // rewritten with what can be read when the dashboard closes.
    const bool dashDamaged = !dashTemplatesPath.empty() && !TemplateStore(dashTemplatesPath, kTagFrpc).ReadsWhole();
    if (dashStoreDamaged) *dashStoreDamaged = dashDamaged;
    if (dashDamaged) {
        lost.push_back("the gauges and gauge sets (DashTemplates)");
        const std::string aside = KeptStorePath(dashTemplatesPath);
        std::error_code ec;
        if (std::filesystem::copy_file(dashTemplatesPath, aside, std::filesystem::copy_options::overwrite_existing,
                                       ec))
            kept.push_back(aside);
    }
    if (lost.empty()) return {};
    std::string text = "Some settings could not be read and are back at their defaults:" + Lines(lost);
    if (!kept.empty()) text += "\n\nThe damaged files are kept for you as:" + Lines(kept);
    return text;
}

} // namespace tq
