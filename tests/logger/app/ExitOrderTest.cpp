#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <sys/stat.h>
#include <unistd.h>

#include "app/DamagedSettings.h"
#include "app/LoggerApp.h"
#include "app/LogWindowWiring.h"
#include "document/LogDocument.h"
#include "files/TemplateStore.h"
#include "platform/ByteCodec.h"
#include "platform/FilePath.h"
#include "settings/Settings.h"

#include <fstream>
#include <iterator>

namespace {

std::vector<std::pair<int, int>> Order(const tq::CLogDocument& doc) {
    std::vector<std::pair<int, int>> out;
    for (const tq::StoredSlot& s : tq::ExitStoreOrder(doc)) out.emplace_back(s.index, s.slot);
    return out;
}

} // namespace

TEST(ExitStoreOrderTest, ComputedChannelsFollowTheHighestDeviceSlot) {
    struct Case { std::vector<int> device; std::vector<int> computed; std::vector<std::pair<int, int>> expect; };
    const Case cases[] = {
        // Device channels 0-5, computed in 20-23: slots 0-5, then 6-9.
        {{0, 1, 2, 3, 4, 5}, {20, 21, 22, 23}, {{0, 0}, {1, 1}, {2, 2}, {3, 3}, {4, 4}, {5, 5}, {20, 6}, {21, 7}, {22, 8}, {23, 9}}},
        // A gap among the device channels: numbering from their count would reuse slot 5.
        {{0, 1, 5}, {9, 10}, {{0, 0}, {1, 1}, {5, 5}, {9, 6}, {10, 7}}},
        {{}, {3}, {{3, 0}}},
    };
    for (const Case& c : cases) {
        tq::CLogDocument doc;
        doc.ClearChannels();
        for (int s : c.device) ASSERT_TRUE(doc.PlaceAnalog(s, std::make_unique<tq::CChannel>(s, false, false, 1.0f)));
        for (int s : c.computed) {
            tq::ComputedChannelSpec spec;
            spec.name = "calc" + std::to_string(s);
            spec.formula = "1";
            spec.max = 1;
            ASSERT_TRUE(doc.PlaceAnalog(s, tq::CChannel::CreateComputed(s, spec, true)));
        }
        EXPECT_EQ(Order(doc), c.expect);
    }
}

TEST(StorageProblemTest, NamesEachFolderThatCannotBeUsed) {
    char tmpl[] = "/tmp/tqstoreXXXXXX";
    const std::string dir = ::mkdtemp(tmpl);
    { FILE* f = std::fopen((dir + "/file").c_str(), "w"); ASSERT_NE(f, nullptr); std::fclose(f); }
    setenv("TRAKMERE_REGISTRY_DIR", (dir + "/store").c_str(), 1);
    EXPECT_EQ(tq::StorageProblemText(dir), "");
    setenv("TRAKMERE_SETTINGS_DIR", (dir + "/file/settings").c_str(), 1);
    EXPECT_EQ(tq::StorageProblemText(""),
              "Settings cannot be kept: this folder cannot be created or written:\n" + dir + "/file/settings");
    // A settings folder that is there but read-only loses the skin and the
    // gauge sets at exit just the same (root writes anywhere: not for root).
    if (::geteuid() != 0) {
        const std::string readOnly = dir + "/ro";
        ASSERT_EQ(::mkdir(readOnly.c_str(), 0555), 0);
        EXPECT_EQ(tq::StorageProblemText(readOnly),
                  "Settings cannot be kept: this folder cannot be created or written:\n" + readOnly);
    }
    setenv("TRAKMERE_REGISTRY_DIR", (dir + "/file/store").c_str(), 1);
    EXPECT_EQ(tq::StorageProblemText(""), "Settings cannot be kept: these folders cannot be created or written:\n" +
                                               dir + "/file/settings\n" + dir + "/file/store");
    unsetenv("TRAKMERE_SETTINGS_DIR");
    unsetenv("TRAKMERE_REGISTRY_DIR");
    std::system(("rm -rf '" + dir + "'").c_str());
}

// One changed byte in a chunk offset of the gauge-set store's directory hides
// every saved set: the start says so once and keeps the store for the user.
TEST(DamagedSettingsTest, AGaugeStoreWhoseDirectoryBreaksOffIsKeptAndNamed) {
    char tmpl[] = "/tmp/tqsalvageXXXXXX";
    const std::string dir = ::mkdtemp(tmpl);
    setenv("TRAKMERE_REGISTRY_DIR", (dir + "/store").c_str(), 1);
    const std::string path = dir + "/DashTemplates";
    auto bytes = [](const std::string& p) {
        std::ifstream in(p, std::ios::binary);
        return std::vector<uint8_t>{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    };
    ASSERT_TRUE(tq::TemplateStore(path, tq::kTagFrpc).SaveLogTemplate("Track", {}, {1, 2}));
    bool damaged = true;
    EXPECT_EQ(tq::SalvageDamagedSettings(path, &damaged), "");
    EXPECT_FALSE(damaged);

    std::vector<uint8_t> b = bytes(path);
    tq::StoreLE32(b.data() + 24, uint32_t(b.size() + 40));   // the first entry's offset, past the end
    std::ofstream(path, std::ios::binary | std::ios::trunc).write(reinterpret_cast<const char*>(b.data()), long(b.size()));
    const std::string told = tq::SalvageDamagedSettings(path, &damaged);
    EXPECT_TRUE(damaged);
    EXPECT_NE(told.find("the gauges and gauge sets\n"), std::string::npos) << told;
    EXPECT_NE(told.find("in " + dir + ": DashTemplates.damaged"), std::string::npos) << told;
    EXPECT_EQ(bytes(path + ".damaged"), b);
    // Found again at the next start (the program did not get to rewrite it):
    // the first copy stays and the second is named.
    const std::string again = tq::SalvageDamagedSettings(path, &damaged);
    EXPECT_NE(again.find("in " + dir + ": DashTemplates.damaged.2"), std::string::npos) << again;
    EXPECT_EQ(bytes(path + ".damaged"), b);
    EXPECT_EQ(bytes(path + ".damaged.2"), b);
    unsetenv("TRAKMERE_REGISTRY_DIR");
    std::system(("rm -rf '" + dir + "'").c_str());
}

// The notice at start names the logs saved while nobody was there as the
// user reads them, one saved by an older version under Windows-1252 bytes too.
TEST(StartNoticesTest, UnattendedSavesAreNamedAsTheUserReadsThem) {
    char tmpl[] = "/tmp/tqnoticeXXXXXX";
    const std::string dir = ::mkdtemp(tmpl);
    setenv("TRAKMERE_REGISTRY_DIR", (dir + "/store").c_str(), 1);
    const std::string juergen = dir + "/j\xC3\xBCrgen";
    const std::string kept = juergen + "/L\xC3\xA4ufe/\xD0\xA2\xD0\xB5\xD1\x81\xD1\x82 unsaved.log";
    ASSERT_TRUE(tq::WriteSettingText("unattendedlogs", kept + "\n" + dir + "/Pr\xFC" "fstand 1 unsaved.log"));
    EXPECT_EQ(tq::TakeUnattendedSavesNotice(),
              "Trakmere3 was ended while logs were not saved. They were saved as:\n" + kept + "\n" + dir +
                  "/Pr\xC3\xBC" "fstand 1 unsaved.log");
    EXPECT_EQ(tq::TakeUnattendedSavesNotice(), "");

    // Logs that could be saved nowhere are named as lost, after those saved.
    const std::string lost = juergen + "/L\xC3\xA4ufe/sig/\xD0\xA2\xD0\xB5\xD1\x81\xD1\x82.log";
    ASSERT_TRUE(tq::WriteSettingText("unattendedlogs", kept));
    ASSERT_TRUE(tq::WriteSettingText("unattendedlost", lost + "\nRealtime Log"));
    EXPECT_EQ(tq::TakeUnattendedSavesNotice(),
              "Trakmere3 was ended while logs were not saved. They were saved as:\n" + kept +
                  "\n\nThese could not be saved anywhere, and their changes are lost:\n" + lost + "\nRealtime Log");
    ASSERT_TRUE(tq::WriteSettingText("unattendedlost", lost));
    EXPECT_EQ(tq::TakeUnattendedSavesNotice(),
              "Trakmere3 was ended while logs were not saved. These could not be saved anywhere, and their changes "
              "are lost:\n" + lost);
    EXPECT_EQ(tq::TakeUnattendedSavesNotice(), "");
    unsetenv("TRAKMERE_REGISTRY_DIR");
    std::system(("rm -rf '" + dir + "'").c_str());
}

// The name of a log saved while nobody was there fits the file system's
// limit on one name (255 bytes), its stem cut between characters.
TEST(StartNoticesTest, UnattendedSaveNamesFitOneFileName) {
    const std::string stamp = "2026-12-14 02-30-00";
    const std::string cyr = "\xD0\xA2", han = "\xE6\x97\xA5";  // two and three bytes
    auto times = [](const std::string& s, int n) {
        std::string out;
        for (int i = 0; i < n; ++i) out += s;
        return out;
    };
    struct Case {
        const char* what;
        std::string stem;
        int n;
        std::string expected;  // empty: only checked against the rules below
    };
    const Case cases[] = {
        {"as named", "\xD0\xA2\xD0\xB5\xD1\x81\xD1\x82", 1,
         "\xD0\xA2\xD0\xB5\xD1\x81\xD1\x82 unsaved 2026-12-14 02-30-00.log"},
        {"second try", "run", 2, "run unsaved 2026-12-14 02-30-00 (2).log"},
        {"no stem", "", 1, "Log unsaved 2026-12-14 02-30-00.log"},
        {"ASCII too long", std::string(300, 'a'), 1, std::string(255 - 32, 'a') + " unsaved " + stamp + ".log"},
        {"two-byte characters cut between", times(cyr, 120), 1, times(cyr, 111) + " unsaved " + stamp + ".log"},
        {"three-byte characters cut between", times(han, 80), 12, ""},
        {"fits exactly", std::string(255 - 32, 'b'), 1, std::string(255 - 32, 'b') + " unsaved " + stamp + ".log"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string name = tq::UnattendedSaveName(c.stem, stamp, c.n);
        if (!c.expected.empty()) {
            EXPECT_EQ(name, c.expected);
        }
        EXPECT_LE(name.size(), 255u);
        EXPECT_TRUE(tq::IsUtf8(name));
        const size_t stemBytes = name.find(" unsaved ");
        ASSERT_NE(stemBytes, std::string::npos);
        if (!c.stem.empty()) {
            EXPECT_EQ(c.stem.compare(0, stemBytes, name, 0, stemBytes), 0) << "a prefix of the stem";
        }
        // Nothing more of the stem would have fitted.
        if (stemBytes < c.stem.size()) {
            const uint8_t lead = uint8_t(c.stem[stemBytes]);
            const size_t next = lead < 0x80 ? 1 : lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : 2;
            EXPECT_GT(name.size() + next, 255u);
        }
    }
}
