// The warning after a damaged settings store: what was lost, in the words of
// the program's menus and dialogs, and where the damaged files were kept.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>

#include "../files/DamagedLayouts.h"
#include "../files/FileTestUtil.h"
#include "app/DamagedSettings.h"
#include "files/TemplateStore.h"
#include "platform/ByteCodec.h"
#include "platform/RegistryKey.h"
#include "settings/Settings.h"
#include "testsupport/TempDir.h"

namespace {

// A stored channel description: 232 bytes with the name at offset 12.
std::vector<uint8_t> ChannelRecord(const std::string& name) {
    // The name is copied without a terminator into the zeroed record. A 64-character name fills
    // bytes 12 to 75 of the 232.
    std::vector<uint8_t> record(232, 0);
    std::copy(name.begin(), name.end(), record.begin() + 12);
    return record;
}

// Flips the byte at `at` inside the data of value `name` in a key's file.
void Damage(const std::string& keyName, const std::string& name, size_t at) {
    // Works on the key's file on disk, not through RegistryKey, so the reader meets the damaged
    // bytes at its next start.
    const std::string file = tq::RegistryKey::KeyFilePath(keyName);
    std::string bytes = tqtest::FileBytes(file);
    // The first occurrence of the name in the file is taken as the value's entry.
    const size_t found = bytes.find(name);
    ASSERT_NE(found, std::string::npos) << name;
    // For "mainWndPos" found at byte 100 with `at` 4, the byte changed is 100 + 10 + 8 + 4 = 122.
    bytes[found + name.size() + 8 + at] ^= 0x55; // past the name, its type and size
    // The whole file is rewritten with the one byte changed.
    std::ofstream(file, std::ios::binary | std::ios::trunc) << bytes;
}

} // namespace

TEST(DamagedSettings, LostValuesInTheProgramsWords) {
    struct Case {
        const char* subKey;
        const char* value;
        std::vector<uint8_t> bytes;
        const char* words;
    };
    // The words depend on the key as well as the name: mainWndPos under ZNX or Other, and
    // LogChainSource_2 without its two digits, give "other settings". The channel is named from
    // its record only when the name reads well. A control byte or a 64-byte name falls back to the
    // number in the value's name, which counts from zero: LogChain_03 is the 4th channel.
    const Case cases[] = {
        {"", "mainWndPos", {}, "the main window's position"},
        {"", "RTDLGPOS", {}, "the realtime log window's position"},
        {"", "lastlog3", {}, "the list of recent log files"},
        {"", "Colorface", {}, "the gauge face color"},
        {"", "Authorname", {}, "the author name for MDF files"},
        {"", "chart3D_2", {}, "the live log's chart 2"},
        {"", "lastlog5", {}, "other settings"},
        {"ZNX", "LogChain_03", ChannelRecord("Volts_3"), "the configuration of channel Volts_3"},
        {"ZNX", "LogChain_03", {}, "the configuration of the chain's 4th channel"},
        {"ZNX", "LogChain_00", ChannelRecord("Volts\x01"), "the configuration of the chain's 1st channel"},
        {"ZNX", "LogChain_01", ChannelRecord(std::string(64, 'A')), "the configuration of the chain's 2nd channel"},
        {"ZNX", "LogChain_12", {}, "the configuration of the chain's 13th channel"},
        {"ZNX", "LogChain_22", {}, "the configuration of the chain's 23rd channel"},
        {"ZNX", "LogChainCount", {}, "the number of the chain's channels"},
        {"ZNX", "LogChainSource_02", {}, "the device input of the chain's 3rd channel"},
        {"ZNX", "LogChainSource_2", {}, "other settings"},
        {"ZNX", "LogChain_120", {}, "the configuration of the chain's 121st channel"},
        {"ZNX", "mainWndPos", {}, "other settings"},
        {"Other", "mainWndPos", {}, "other settings"},
    };
    // A failure reports the key and value that gave the wrong words.
    for (const Case& c : cases)
        EXPECT_EQ(tq::LostSettingInWords(c.subKey, c.value, c.bytes), c.words) << c.subKey << "\\" << c.value;
}

TEST(DamagedSettings, MessageNamesWhatWasLostAndWhereTheCopyIs) {
    tqtest::TempDir store("tqdamaged");
    // Sends the registry store to the temporary folder; it is unset at the end of the test.
    setenv("TRAKMERE_REGISTRY_DIR", store.path().c_str(), 1);
    const std::string chainKey = tq::SettingsKeyName() + "\\ZNX";
    // A 44-byte value, used for the window positions and, cut to 4 bytes, for "Foo".
    const uint8_t placement[44] = {44};
    const char folder[] = "/home/user/logs";

    struct Case {
        const char* what;
        std::vector<std::pair<std::string, size_t>> settings, chain; // damaged values, byte within
        std::string told;
    };
    const std::string heading = "Some settings could not be read and are back at their defaults:";
    const std::string keptMain = "\n    in " + store.path() + ": Trakmere3 settings.damaged";
    const std::string keptChain = "\n    in " + store.path() + ": Trakmere3 chain channels.damaged";
    const std::string kept = "\n\nThe damaged files are kept for you:";
    // Unknown names come last as one "other settings", and lastlog1 and lastlog3 give one line
    // between them. LogChain_01 damaged at byte 12, inside its name, is named by number.
    // LogChain_03, damaged at 100, keeps its name Volts_3.
    const Case cases[] = {
        {"nothing damaged", {}, {}, ""},
        {"window positions",
         {{"mainWndPos", 4}, {"rtdlgPos", 4}},
         {},
         heading + "\n    the main window's position\n    the realtime log window's position" + kept + keptMain},
        {"unknown value said last, two recent files said once",
         {{"Foo", 0}, {"lastlog1", 1}, {"lastlog3", 1}},
         {},
         heading + "\n    the list of recent log files\n    other settings" + kept + keptMain},
        {"channel configurations, with and without their names",
         {},
         {{"LogChain_03", 100}, {"LogChain_01", 12}},
         heading + "\n    the configuration of the chain's 2nd channel\n    the configuration of channel Volts_3" +
             kept + keptChain},
        {"both keys",
         {{"logfiledir", 0}},
         {{"LogChainCount", 0}},
         heading + "\n    the log folder\n    the number of the chain's channels" + kept + keptMain + keptChain},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Wiping the store between cases stops keys and kept copies from one case reaching the
        // next.
        std::filesystem::remove_all(store.path());
        tq::RegistryKey settings, chain;
        ASSERT_TRUE(settings.Create(tq::SettingsKeyName()));
        ASSERT_TRUE(chain.Create(chainKey));
        settings.WriteBinary("mainWndPos", placement, sizeof placement);
        settings.WriteBinary("rtdlgPos", placement, sizeof placement);
        settings.WriteBinary("Foo", placement, 4);
        settings.WriteBinary("logfiledir", folder, sizeof folder);
        for (const char* recent : {"lastlog1", "lastlog2", "lastlog3"}) settings.WriteBinary(recent, folder, sizeof folder);
        chain.WriteDword("LogChainCount", 4);
        for (int i = 0; i < 4; ++i) {
            const std::vector<uint8_t> record = ChannelRecord("Volts_" + std::to_string(i));
            // Writes LogChain_00 to LogChain_03, holding records named Volts_0 to Volts_3.
            chain.WriteBinary("LogChain_0" + std::to_string(i), record.data(), uint32_t(record.size()));
        }
        for (const auto& [name, at] : c.settings) ASSERT_NO_FATAL_FAILURE(Damage(tq::SettingsKeyName(), name, at));
        for (const auto& [name, at] : c.chain) ASSERT_NO_FATAL_FAILURE(Damage(chainKey, name, at));

        // The second call must find nothing to report, because the damage is reported only once.
        EXPECT_EQ(tq::SalvageDamagedSettings(""), c.told);
        EXPECT_EQ(tq::SalvageDamagedSettings(""), "") << "told once";
        // A copy is kept only for a key that had damage.
        EXPECT_EQ(std::filesystem::exists(store / "Trakmere3 settings.damaged"), !c.settings.empty());
        EXPECT_EQ(std::filesystem::exists(store / "Trakmere3 chain channels.damaged"), !c.chain.empty());
    }

    // Damaged again at later starts: the copies kept before stay, each new
    // one takes the lowest number free and the message names it.
    const std::string first = tqtest::FileBytes(store / "Trakmere3 settings.damaged");
    // With the chain's unnumbered copy removed and ".2" taken, the first round keeps the chain
    // copy unnumbered and the settings copy as ".2". The second round finds both plain names and
    // ".2" taken, so both copies become ".3".
    std::filesystem::remove(store / "Trakmere3 chain channels.damaged");
    std::ofstream(store / "Trakmere3 chain channels.damaged.2") << "kept earlier";
    for (const char* n : {".2", ".3"}) {
        SCOPED_TRACE(n);
        tq::RegistryKey settings, chain;
        // Open, not Create: the keys already exist from the cases above.
        ASSERT_TRUE(settings.Open(tq::SettingsKeyName()));
        ASSERT_TRUE(chain.Open(chainKey));
        settings.WriteBinary("logfiledir", folder, sizeof folder);
        chain.WriteDword("LogChainCount", 4);
        ASSERT_NO_FATAL_FAILURE(Damage(tq::SettingsKeyName(), "logfiledir", 0));
        ASSERT_NO_FATAL_FAILURE(Damage(chainKey, "LogChainCount", 0));
        // The damaged file is read before salvage, so the kept copy can be compared with it byte
        // for byte.
        const std::string damagedKey = tqtest::FileBytes(tq::RegistryKey::KeyFilePath(tq::SettingsKeyName()));
        const std::string chainFirst = std::string(n) == ".2" ? "" : ".3";
        EXPECT_EQ(tq::SalvageDamagedSettings(""),
                  heading + "\n    the log folder\n    the number of the chain's channels" + kept + keptMain + n +
                      keptChain + chainFirst);
        EXPECT_EQ(tqtest::FileBytes(store / ("Trakmere3 settings.damaged" + std::string(n))), damagedKey);
    }
    // The first copy kept is untouched by the later salvages.
    EXPECT_EQ(tqtest::FileBytes(store / "Trakmere3 settings.damaged"), first);
    EXPECT_EQ(tqtest::FileBytes(store / "Trakmere3 chain channels.damaged.2"), "kept earlier");
    EXPECT_TRUE(std::filesystem::exists(store / "Trakmere3 chain channels.damaged"));
    EXPECT_TRUE(std::filesystem::exists(store / "Trakmere3 chain channels.damaged.3"));
    unsetenv("TRAKMERE_REGISTRY_DIR");
}

// A gauge store that also holds an X-Y plot and a chart template, each kind
// in its own chunk, with one directory entry damaged: only the kinds that
// could not be read are named, the others are read and kept as they were.
TEST(DamagedSettings, AGaugeStoreNamesOnlyTheKindsItCouldNotRead) {
    tqtest::TempDir store("tqdamageddash");
    setenv("TRAKMERE_REGISTRY_DIR", store.path().c_str(), 1);
    const std::string dash = store / "DashTemplates";
    {
        tq::TemplateStore sets(dash, tq::kTagFrpc);
        // The entry named "\r" is the one read back below as the last gauges.
        ASSERT_TRUE(sets.SaveLogTemplate("\r", {}, std::vector<uint8_t>{2, 2}));
        ASSERT_TRUE(sets.SaveLogTemplate("Street", {}, std::vector<uint8_t>{1}));
        ASSERT_TRUE(tqtest::SaveOneOfEachKind(dash));   // "Layout A", "XY view", "AFR map"
    }
    // The intact store is kept so each case starts from the same bytes.
    const std::vector<uint8_t> good = tqtest::ReadAll(dash);
    // The entries: gauge sets at 20, then each later kind behind a
    // continuation entry that stands right behind the entry before it.
    auto entryOf = [&](uint32_t tag) {
        tq::TqFile f;
        EXPECT_TRUE(f.open(dash, "rb"));
        return tq::WalkDirectory(f, tag).entryPos;
    };
    const uint64_t xyEntry = entryOf(tq::kTagFrpx), chartEntry = entryOf(tq::kTagRpc3), endEntry = entryOf(0);
    // The continuation entry at 28 in the cases below stands right behind this one.
    ASSERT_EQ(entryOf(tq::kTagFrpc), 20u);
    const std::string heading = "Some settings could not be read and are back at their defaults:";
    const std::string kept = "\n\nThe damaged files are kept for you:\n    in " + store.path() + ": DashTemplates.damaged";
    const std::string xy = "\n    the X-Y plot templates stored with the gauge sets";
    const std::string chart = "\n    the chart templates stored with the gauge sets";
    struct Case {
        const char* what;
        uint64_t at;   // the word changed: the tag of an entry
        uint32_t value;
        std::string told;
        std::vector<std::string> sets, xys, charts;   // what the store still gives
    };
    // Each case writes the complement of an entry's tag, so that entry no longer carries its own
    // tag. A case with `at` 0 zeroes the first 16 bytes instead, standing for no store at all.
    const Case cases[] = {
        {"the X-Y plot templates' entry", xyEntry, ~tq::kTagFrpx, heading + xy + kept, {"Street", "Layout A"}, {},
         {"AFR map"}},
        {"the chart templates' entry", chartEntry, ~tq::kTagRpc3, heading + chart + kept, {"Street", "Layout A"},
         {"XY view"}, {}},
        // Everything behind the continuation to the X-Y plots is out of reach.
        {"the continuation entry to the X-Y plots", 28, ~tq::kTagCont, heading + xy + chart + kept,
         {"Street", "Layout A"}, {}, {}},
        {"the gauge sets' entry", 20, ~tq::kTagFrpc, heading + "\n    the gauges and gauge sets" + kept, {}, {"XY view"},
         {"AFR map"}},
        // The end entry is known by its place: the store reads whole.
        {"the end entry", endEntry, ~tq::kTagEnd, "", {"Street", "Layout A"}, {"XY view"}, {"AFR map"}},
        {"no store at all", 0, 0, heading + "\n    the gauges and gauge sets" + kept, {}, {}, {}},
    };
    // The same store without its chart template: the X-Y plots' damaged
    // entry may have stood for either kind. And one of gauge sets alone,
    // whose entry stood for them, as the program's store always has them.
    std::vector<uint8_t> noCharts, setsAlone;
    {
        // The store is rebuilt: `setsAlone` is taken before the X-Y plot is added, and `noCharts`
        // after it.
        std::filesystem::remove(dash);
        tq::TemplateStore sets(dash, tq::kTagFrpc);
        ASSERT_TRUE(sets.SaveLogTemplate("\r", {}, {2, 2}));
        ASSERT_TRUE(sets.SaveLogTemplate("Street", {}, {1}));
        setsAlone = tqtest::ReadAll(dash);
        // The plot is built byte by byte as 184 bytes: two little-endian words at its start, "RPM"
        // at 32 and "AFR" at 120.
        std::vector<uint8_t> xyPlot(100 + 84, 0);   // AFR over RPM
        tq::StoreLE32(xyPlot.data(), 100);
        tq::StoreLE32(xyPlot.data() + 4, 1);
        std::copy_n("RPM", 3, xyPlot.begin() + 32);
        std::copy_n("AFR", 3, xyPlot.begin() + 100 + 20);
        ASSERT_TRUE(tq::TemplateStore(dash, tq::kTagFrpx).SaveXYPlotTemplate("XY view", xyPlot));
        noCharts = tqtest::ReadAll(dash);
    }
    // Read from the file as it now stands, which is the store without charts.
    const uint64_t xyEntryAlone = entryOf(tq::kTagFrpx);
    struct Other {
        const char* what;
        const std::vector<uint8_t>* store;
        uint64_t at;
        uint32_t value;
        std::string told;
    };
    const Other others[] = {
        {"the X-Y plots' entry of a store without charts", &noCharts, xyEntryAlone, ~tq::kTagFrpx,
         heading + "\n    the X-Y plot templates or the chart templates stored with the gauge sets (whichever were "
                   "there)" + kept},
        {"the entry of a store of gauge sets alone", &setsAlone, 20, ~tq::kTagFrpc,
         heading + "\n    the gauges and gauge sets" + kept},
    };
    for (const Other& o : others) {
        SCOPED_TRACE(o.what);
        // The copy from the last run is removed, so the unnumbered ".damaged" name is free again.
        std::filesystem::remove(dash + ".damaged");
        std::vector<uint8_t> b = *o.store;
        // Puts the complement of the tag into the 4 bytes of the entry's tag word.
        tq::StoreLE32(b.data() + o.at, o.value);
        ASSERT_TRUE(tqtest::WriteAll(dash, b));
        EXPECT_EQ(tq::SalvageDamagedSettings(dash), o.told);
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::filesystem::remove(dash + ".damaged");
        std::vector<uint8_t> b = good;
        if (c.at) tq::StoreLE32(b.data() + c.at, c.value);
        else std::fill(b.begin(), b.begin() + 16, uint8_t(0));
        ASSERT_TRUE(tqtest::WriteAll(dash, b));
        bool damaged = false;
        // The out flag must agree with the message: set exactly when something is reported.
        EXPECT_EQ(tq::SalvageDamagedSettings(dash, &damaged), c.told);
        EXPECT_EQ(damaged, !c.told.empty());
        EXPECT_EQ(std::filesystem::exists(dash + ".damaged"), !c.told.empty());
        // The kept copy holds the store as it was damaged, before salvage read it.
        if (!c.told.empty()) EXPECT_EQ(tqtest::ReadAll(dash + ".damaged"), b);
        // After salvage, each kind lists only the templates it could still read.
        EXPECT_EQ(tq::TemplateStore(dash, tq::kTagFrpc).ListTemplates(), c.sets);
        EXPECT_EQ(tq::TemplateStore(dash, tq::kTagFrpx).ListTemplates(), c.xys);
        EXPECT_EQ(tq::TemplateStore(dash, tq::kTagRpc3).ListTemplates(), c.charts);
        // The last gauges come back whenever the gauge sets' chain was read.
        const auto last = tq::TemplateStore(dash, tq::kTagFrpc).LoadTemplate("\r");
        // When the gauge sets' chain was lost, "\r" must load nothing at all.
        const std::vector<uint8_t> lastGauges = c.sets.empty() ? std::vector<uint8_t>{} : std::vector<uint8_t>{2, 2};
        EXPECT_EQ(last ? last->blob : std::vector<uint8_t>{}, lastGauges);
    }
    // Keeps later tests from using this test's store folder.
    unsetenv("TRAKMERE_REGISTRY_DIR");
}
