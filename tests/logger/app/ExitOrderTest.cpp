#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <unistd.h>

#include "app/LoggerApp.h"
#include "document/LogDocument.h"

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
