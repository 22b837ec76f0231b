#include "app/DamagedSettings.h"

#include "files/LogContainer.h"
#include "files/TemplateStore.h"
#include "platform/Cp1252.h"
#include "platform/FilePath.h"
#include "platform/AsciiText.h"
#include "platform/KeptCopy.h"
#include "platform/RegistryKey.h"
#include "settings/Settings.h"

#include <algorithm>
#include <cctype>
#include <filesystem>

namespace tq {

namespace {

const char kOtherSettings[] = "other settings";
const char kChainSubKey[] = "ZNX";

// The values of the settings key, in the words of the program's menus and dialogs.
struct ValueWords {
    const char* value;
    const char* words;
};
const ValueWords kSettingsKeyWords[] = {
    {"default_ser_port", "the device to connect to"},
    {"autoconnect", "the option to connect at start"},
    {"fafrmult", "the fuel's stoichiometric ratio"},
    {"autoafr", "the option to take the fuel ratio from the device"},
    {"PreferenceCalc", "the choice of international or US units"},
    {"extendedLambda", "the extended mixture range option"},
    {"Nofullscreen", "the option to go to full screen when maximized"},
    {"chart3D_1", "the live log's chart 1"},
    {"chart3D_2", "the live log's chart 2"},
    {"chart3D_3", "the live log's chart 3"},
    {"chart3D_4", "the live log's chart 4"},
    {"gk32dir", "the folder of VQ-2 / GK-32 logs"},
    {"logfiledir", "the log folder"},
    {"lastlog1", "the list of recent log files"},
    {"lastlog2", "the list of recent log files"},
    {"lastlog3", "the list of recent log files"},
    {"lastlog4", "the list of recent log files"},
    {"mainWndPos", "the main window's position"},
    {"rtdlgPos", "the realtime log window's position"},
    {"vq1logPos", "the VQ-1 log window's position"},
    {"defaultsmooth", "the default smoothing of channels"},
    {"AutoTrigger", "the log trigger's settings"},
    {"AutoTrigStrt", "the log trigger's start condition"},
    {"AutoTrigEnd", "the log trigger's stop condition"},
    {"chandlwizard", "the choice not to show the channel wizard again"},
    {"VQ1dlwizard", "the choice not to show the VQ-1 download wizard again"},
    {"GaugeHandleSize", "the size of the gauges' handles"},
    {"DigitStyle", "the digit style"},
    {"currentskin.digitTstyle", "the digits' bold and italic style"},
    {"BezelStyle", "the gauge ring style"},
    {"Colormtrbezel", "the gauge ring color"},
    {"Colormtrscale", "the scale color"},
    {"Colorredline", "the redline color"},
    {"Colorneedle", "the needle color"},
    {"Colorinactive", "the color of inactive gauges"},
    {"Colordigit", "the digit color"},
    {"Colorbackgnd", "the background color"},
    {"Colorface", "the gauge face color"},
    {"Vehiclename", "the vehicle name for MDF files"},
    {"Projectname", "the project name for MDF files"},
    {"Departmntname", "the department name for MDF files"},
    {"Authorname", "the author name for MDF files"},
};

std::string Ordinal(int n) {
    const char* suffix = "th";
    if (n % 100 < 11 || n % 100 > 13) {
        if (n % 10 == 1) suffix = "st";
        else if (n % 10 == 2) suffix = "nd";
        else if (n % 10 == 3) suffix = "rd";
    }
    return std::to_string(n) + suffix;
}

// The channel's name from a damaged "LogChain_%02d" record: the 64-byte name
// field at offset 12, believed only when it is terminated and printable.
std::string ChannelNameIn(const std::vector<uint8_t>& bytes) {
    constexpr size_t kNameAt = 12, kNameSize = 64;
    if (bytes.size() < kNameAt + kNameSize) return {};
    std::string name;
    for (size_t i = kNameAt; i < kNameAt + kNameSize; ++i) {
        const uint8_t c = bytes[i];
        if (c == 0) return name;
        if (c < 0x20 || c == 0x7F) return {};
        name += char(c);
    }
    return {};
}

// The number of "<prefix>nn" (two digits, three from the 101st channel on), or -1.
int NumberAfter(const std::string& value, const char* prefix) {
    const std::string p(prefix);
    if (value.size() < p.size() + 2 || value.size() > p.size() + 3 || !StartsWithNoCase(value, p)) return -1;
    int n = 0;
    for (size_t i = p.size(); i < value.size(); ++i) {
        if (!std::isdigit(uint8_t(value[i]))) return -1;
        n = n * 10 + (value[i] - '0');
    }
    return n;
}

std::string ChainValueInWords(const std::string& value, const std::vector<uint8_t>& bytes) {
    if (EqualsNoCase(value, "LogChainCount")) return "the number of the chain's channels";
    if (const int index = NumberAfter(value, "LogChain_"); index >= 0) {
        const std::string name = ChannelNameIn(bytes);
        return name.empty() ? "the configuration of the chain's " + Ordinal(index + 1) + " channel"
                            : "the configuration of channel " + name;
    }
    // What the chain reported for a channel's input when it was stored.
    if (const int index = NumberAfter(value, "LogChainSource_"); index >= 0)
        return "the device input of the chain's " + Ordinal(index + 1) + " channel";
    return kOtherSettings;
}

void AddOnce(std::vector<std::string>& list, const std::string& item) {
    if (std::find(list.begin(), list.end(), item) == list.end()) list.push_back(item);
}

// The kept copy of a damaged key gets a name the user can tell apart; the
// store's own file names are escaped key paths.
std::string KeptCopyName(const std::string& sub) {
    if (sub.empty()) return "Trakmere3 settings.damaged";
    if (EqualsNoCase(sub, kChainSubKey)) return "Trakmere3 chain channels.damaged";
    return "Trakmere3 settings " + sub + ".damaged";
}

// An earlier copy under that name stays: the new one takes the next number.
std::string KeepAs(const std::string& kept, const std::string& name) {
    const std::string to = MoveToKeptName(kept, (std::filesystem::path(kept).parent_path() / name).string());
    return to.empty() ? kept : to;
}

// The settings key and its sub-keys; each damaged one is salvaged and what
// it lost goes into `lost`.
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
        for (size_t i = 0; i < damage->lost.size(); ++i)
            AddOnce(lost, LostSettingInWords(sub, damage->lost[i],
                                             i < damage->lostBytes.size() ? damage->lostBytes[i]
                                                                          : std::vector<uint8_t>{}));
        if (damage->lostUnnamed)
            AddOnce(lost, EqualsNoCase(sub, kChainSubKey) ? "the configuration of further channels of the chain"
                                                        : kOtherSettings);
        if (!damage->keptAs.empty()) kept.push_back(KeepAs(damage->keptAs, KeptCopyName(sub)));
    }
}

std::string Lines(const std::vector<std::string>& items) {
    std::string text;
    for (const std::string& item : items) text += "\n    " + item;
    return text;
}

// "in <folder>: <name>", one a line.
std::string KeptLines(const std::vector<std::string>& kept) {
    std::vector<std::string> lines;
    for (const std::string& file : kept) {
        const std::filesystem::path p(file);
        lines.push_back("in " + PathText(p.parent_path().string()) + ": " + PathText(p.filename().string()));
    }
    return Lines(lines);
}

} // namespace

std::string LostSettingInWords(const std::string& subKey, const std::string& value,
                               const std::vector<uint8_t>& bytes) {
    if (EqualsNoCase(subKey, kChainSubKey)) return ChainValueInWords(value, bytes);
    if (!subKey.empty()) return kOtherSettings;
    for (const ValueWords& w : kSettingsKeyWords)
        if (EqualsNoCase(value, w.value)) return w.words;
    return kOtherSettings;
}

std::string SalvageDamagedSettings(const std::string& dashTemplatesPath, bool* dashStoreDamaged) {
    std::vector<std::string> lost, kept;
    SalvageSettingsKeys(lost, kept);
    // The gauges of the last run and the saved gauge sets; the store is
    // rewritten with what can be read when the dashboard closes.
    std::vector<std::string> cutLinks;
    const bool dashReadable =
        dashTemplatesPath.empty() || TemplateStore(dashTemplatesPath, kTagFrpc).ReadsWholeButLinks(&cutLinks);
    const bool dashDamaged = !dashReadable || !cutLinks.empty();
    if (dashStoreDamaged) *dashStoreDamaged = dashDamaged;
    if (dashDamaged) {
        // Only the kinds that could not be read are lost: a damaged entry of
        // the X-Y plot or chart templates leaves the gauges and gauge sets
        // as they were. A wrong link loses only what lies behind it: the
        // last gauges and the sets before it were loaded.
        if (!dashReadable) {
            // The program's store always holds the gauges of the last run.
            const std::optional<LostKinds> kinds =
                TemplateStore(dashTemplatesPath, kTagFrpc).KindsNotReadWhole(kTagFrpc);
            if (!kinds) AddOnce(lost, "the gauges and gauge sets");
            for (uint32_t kind : kinds ? kinds->kinds : std::vector<uint32_t>{})
                AddOnce(lost, kind == kTagFrpc ? "the gauges and gauge sets"
                                               : TemplateKindWords(kind, "") + " stored with the gauge sets");
            // An entry with a damaged tag may have stood for either.
            if (kinds && !kinds->oneOf.empty())
                AddOnce(lost, TemplateKindsWords({{}, kinds->oneOf}, "", " stored with the gauge sets"));
        }
        for (const std::string& name : cutLinks)
            AddOnce(lost, name.empty() ? "the gauge sets stored behind a damaged link"
                                       : "the gauge sets stored after \"" + name + "\"");
        const std::string aside = KeepCopyOf(dashTemplatesPath, KeptStorePath(dashTemplatesPath));
        if (!aside.empty()) kept.push_back(aside);
    }
    if (lost.empty()) return {};
    // What the user does not know is said last, once.
    const auto other = std::find(lost.begin(), lost.end(), kOtherSettings);
    if (other != lost.end()) std::rotate(other, other + 1, lost.end());
    // UTF-8, as every message that names a file: channel names are record text.
    std::string text = Cp1252ToUtf8("Some settings could not be read and are back at their defaults:" + Lines(lost));
    if (!kept.empty()) text += "\n\nThe damaged files are kept for you:" + KeptLines(kept);
    return text;
}

} // namespace tq
