#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <unistd.h>

#include "app/DamagedSettings.h"
#include "app/LoggerApp.h"
#include "app/LogWindowWiring.h"
#include "document/LogDocument.h"
#include "files/TemplateStore.h"
#include "platform/ByteCodec.h"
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
    unsetenv("TRAKMERE_REGISTRY_DIR");
    std::system(("rm -rf '" + dir + "'").c_str());
}
