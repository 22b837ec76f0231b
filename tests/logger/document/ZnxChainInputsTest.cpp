#include "document/LogDocument.h"
#include "document/ZnxChainInputs.h"

#include "document/AcquisitionState.h"
#include "platform/RegistryKey.h"
#include "settings/Settings.h"
#include "znx/znx.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

using namespace tq;

namespace {

// A private registry, where the library keeps its stored input set, for one test.
struct LibraryStore {
    LibraryStore() {
        char tmpl[] = "/tmp/tq-doc-znx-XXXXXX";
        dir = mkdtemp(tmpl);
        setenv("TRAKMERE_REGISTRY_DIR", dir.c_str(), 1);
    }
    ~LibraryStore() {
        Services().chain = nullptr;
        unsetenv("TRAKMERE_REGISTRY_DIR");
        std::filesystem::remove_all(dir);
    }
    std::string dir;
};

} // namespace

// Channels handed to the library's stored input set come back at start-up
// with their lookup tables and formulas.
TEST(ZnxChainInputs, StoredSetRoundTripsThroughTheLibrary) {
    LibraryStore store;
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
}

// The old meter's key is stored as soon as it is read: a program that ends
// without its exit finds it at the next start. (A chain's channels are stored
// by the dashboard's chain-change handler, with the computed channels.)
TEST(ZnxChainInputs, OldMeterKeyIsStoredBeforeTheExit) {
    LibraryStore store;
    ZnxChainInputs chain;
    Services().chain = &chain;

    CLogDocument read;
    for (int i = 0; i < 6; ++i) {
        StoredChannelRecord r;
        r.inputNumber = i;
        r.name = "In" + std::to_string(i);
        r.unit = "V";
        r.rangeMax = 5.0f;
        const std::vector<uint8_t> bytes = r.Serialize();
        RegistryKey key;
        ASSERT_TRUE(key.Create(LegacyMeterKeyName()));
        ASSERT_EQ(key.WriteBinary("Input " + std::to_string(i), bytes.data(), uint32_t(bytes.size())), RegResult::Ok);
    }
    ASSERT_EQ(read.LoadLegacyRegistryChannels(), 1);

    // The next start reads the stored set, not the old key or the defaults.
    RegistryKey::DeleteKey(LegacyMeterKeyName());
    CLogDocument next;
    ASSERT_EQ(next.LoadStartupChannels(), 1);
    EXPECT_EQ(next.CountChannels(false), read.CountChannels(false));
    for (int i = 0; i < 6; ++i) {
        ASSERT_EQ(bool(next.Analog(i)), bool(read.Analog(i))) << i;
        if (read.Analog(i)) {
            EXPECT_EQ(next.Analog(i)->name, read.Analog(i)->name) << i;
        }
    }
}
