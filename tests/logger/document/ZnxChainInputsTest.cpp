#include "document/LogDocument.h"
#include "document/ZnxChainInputs.h"

#include "znx/znx.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

using namespace tq;

// Channels handed to the library's stored input set come back at start-up
// with their lookup tables and formulas.
TEST(ZnxChainInputs, StoredSetRoundTripsThroughTheLibrary) {
    char tmpl[] = "/tmp/tq-doc-znx-XXXXXX";
    const std::string dir = mkdtemp(tmpl);
    setenv("TRAKMERE_REGISTRY_DIR", dir.c_str(), 1);
    ZnxChainInputs chain;
    Services().chain = &chain;

    CLogDocument before;
    auto oil = std::make_unique<CChannel>(2, false, false, 1.0f);
    oil->name = "OilT";
    oil->lookupTable = std::make_unique<LookupTable>();
    oil->lookupTable->points = {{-40.0f, 0.5f}, {150.0f, 4.5f}};
    oil->RebuildTables();
    before.PlaceAnalog(2, std::move(oil));
    before.PlaceAnalog(5, CChannel::CreateComputed(5, {"Duty", "%", 0, 100, "[OilT]*2", false}, true));
    before.PlaceBit(1, CChannel::CreateComputed(1, {"Hot", "", 0, 1, "[OilT]>120", true}, true));
    for (int i : {2, 5}) EXPECT_EQ(before.Analog(i)->StoreDescriptionAt(i), 0);
    EXPECT_EQ(before.Bit(1)->StoreDescriptionAt(1), 0);
    EXPECT_EQ(chain.StoreInputDescription(ZNX_STORE_COMMIT, nullptr), 0);

    CLogDocument after;
    EXPECT_EQ(after.LoadStartupChannels(), 1);
    ASSERT_TRUE(after.Analog(2));
    ASSERT_TRUE(after.Analog(5));
    ASSERT_TRUE(after.Bit(1));
    EXPECT_TRUE(after.Analog(2)->Equals(*before.Analog(2)));
    ASSERT_TRUE(after.Analog(2)->lookupTable);
    EXPECT_FLOAT_EQ(after.Analog(2)->valueTable[1023], 150.0f);
    EXPECT_EQ(after.Analog(5)->formula, "[OilT]*2");
    EXPECT_TRUE(after.Analog(5)->Equals(*before.Analog(5)));
    EXPECT_EQ(after.Bit(1)->formula, "[OilT]>120");
    EXPECT_EQ(after.CountChannels(false), 3);

    Services().chain = nullptr;
    unsetenv("TRAKMERE_REGISTRY_DIR");
    std::filesystem::remove_all(dir);
}
