/*
 * Tests drive a CLogDocument through path naming, slot placement and lookup, display order, the
 * mixture ratio, chunk copying from a file, chart settings and startup channel loading. Registry
 * values are written into a private store that RegistryDir creates through an environment variable
 * and deletes when it goes out of scope, so a test must create it before its first write.
 * Services().chain and the Acquisition() values are process-wide, so tests that set them put them
 * back before returning, or later tests would see them.
 */
#include "document/AcquisitionState.h"
#include "document/LogDocument.h"

#include "settings/Settings.h"
#include "platform/ByteCodec.h"
#include "platform/RegistryKey.h"

#include <gtest/gtest.h>
#include <cstring>
#include <cmath>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>

using namespace tq;
namespace fs = std::filesystem;

namespace {

// Builds a named channel with the same constructor arguments the other tests use for plain inputs;
// the id is passed separately so a test can make it match the slot or not.
std::unique_ptr<CChannel> Input(int id, const std::string& name) {
    auto c = std::make_unique<CChannel>(id, false, false, 1.0f);
    c->name = name;
    return c;
}

// A private registry store for one test.
struct RegistryDir {
    // mkdtemp replaces the XXXXXX in tmpl with a unique name and creates that folder; setenv with
    // overwrite 1 replaces any value left by an earlier test.
    RegistryDir() {
        char tmpl[] = "/tmp/tq-doc-reg-XXXXXX";
        dir = mkdtemp(tmpl);
        setenv("TRAKMERE_REGISTRY_DIR", dir.c_str(), 1);
    }
    // The variable is unset before the folder is removed, so nothing later is pointed at a deleted
    // store.
    ~RegistryDir() {
        unsetenv("TRAKMERE_REGISTRY_DIR");
        fs::remove_all(dir);
    }
    // ASSERT_* in a void helper only returns from this helper on failure; the calling test records
    // the failure and keeps running.
    static void Put(const std::string& key, const std::string& value, const std::vector<uint8_t>& bytes) {
        RegistryKey k;
        ASSERT_TRUE(k.Create(key));
        ASSERT_EQ(k.WriteBinary(value, bytes.data(), uint32_t(bytes.size())), RegResult::Ok);
    }
    std::string dir;
};

// Little-endian: 220 becomes {220, 0} and 501 becomes {245, 1}.
std::vector<uint8_t> U16(uint16_t v) { return {uint8_t(v), uint8_t(v >> 8)}; }

// Writes "Input 0" to "Input count-1" under the legacy key; only input 0 is marked as mixture,
// which is what the startup test expects to come back as the AFR kind in slot 0.
void PutLegacyInputs(int count) {
    for (int i = 0; i < count; ++i) {
        StoredChannelRecord r;
        r.inputNumber = i;
        r.mixture = i == 0;
        r.showAsAfr = 1;
        r.name = "In" + std::to_string(i);
        r.unit = "V";
        r.rangeMax = 5.0f;
        RegistryDir::Put(LegacyMeterKeyName(), "Input " + std::to_string(i), r.Serialize());
    }
}

// GetInputCount writes the count and returns 1 when there are no records, 0 otherwise.
// GetInputDescription indexes records unchecked, so callers must stay below that count.
// StoreInputDescription only records each op so tests can check that nothing was written back.
struct ScriptedChain : IChainInputs {
    std::vector<znx::InputDescription> records;
    std::vector<int> storedOps;
    int GetInputCount(int, int* n) override {
        *n = int(records.size());
        return records.empty() ? 1 : 0;
    }
    int GetInputDescription(int, int i, ChannelDescription* out) override {
        out->record = records[size_t(i)];
        return 0;
    }
    int StoreInputDescription(int op, const ChannelDescription*) override {
        storedOps.push_back(op);
        return 0;
    }
};

// Bit inputs always get one step whatever steps is passed, so the steps argument only matters for
// analog records such as the 9000-step one.
znx::InputDescription Reported(int id, int32_t kind, const char* name, int32_t steps = 1024) {
    znx::InputDescription d{};
    d.id = id;
    d.kind = kind;
    d.steps = kind == znx::kKindBit ? 1 : steps;
    d.rangeMax = 5.0f;
    d.voltsHigh = 5.0f;
    znx::SetFixedText(d.name, name);
    return d;
}

} // namespace

// Paths with more than two parts keep the root and the last two, joined by "...", for either
// separator; two-part paths are unchanged, and a bare name has an empty folder.
TEST(LogDocumentNames, ShortNamesAndPathParts) {
    struct Case { const char* path; const char* shortName; const char* folder; const char* file; };
    const Case cases[] = {
        {"C:\\a\\b\\c\\d.log", "C:\\...\\c\\d.log", "C:\\a\\b\\c", "d.log"},
        {"C:\\a\\d.log", "C:\\a\\d.log", "C:\\a", "d.log"},
        {"/home/u/logs/x/run.log", "/.../x/run.log", "/home/u/logs/x", "run.log"},
        {"run.log", "run.log", "", "run.log"},
        {"", "", "", ""},
    };
    CLogDocument doc;
    for (const Case& k : cases) {
        doc.SetFilePath(k.path);
        EXPECT_EQ(doc.shortName, k.shortName) << k.path;
        EXPECT_EQ(doc.folder, k.folder) << k.path;
        EXPECT_EQ(doc.fileName, k.file) << k.path;
    }
}

// Analog slots run 0 to 63 and bit slots 0 to 31; a taken slot, an out-of-range slot or a channel
// described like the bit channels below is refused as analog.
TEST(LogDocumentSlots, PlacingFindingCountingAndFlagBits) {
    CLogDocument doc;
    EXPECT_TRUE(doc.PlaceAnalog(2, Input(2, "RPM")));
    EXPECT_FALSE(doc.PlaceAnalog(2, Input(2, "Other")));  // taken
    EXPECT_FALSE(doc.PlaceAnalog(64, Input(64, "Far")));
    EXPECT_FALSE(doc.PlaceAnalog(-1, Input(0, "Neg")));
    EXPECT_FALSE(doc.PlaceAnalog(3, CChannel::CreateComputed(3, {"b", "", 0, 1, "", true}, false)));
    EXPECT_TRUE(doc.PlaceBit(4, CChannel::CreateComputed(4, {"Launch", "", 0, 1, "x", true}, true)));
    EXPECT_FALSE(doc.PlaceBit(32, CChannel::CreateComputed(4, {"b", "", 0, 1, "", true}, false)));
    EXPECT_EQ(doc.Analog(2)->name, "RPM");

    EXPECT_EQ(doc.FindChannelIndexByName("rpm", kAnalogChannels), 2);
    EXPECT_EQ(doc.FindChannelIndexByName("LAUNCH", kBitChannels), 4);
    // kAnalogThenBit numbers bit slots after the 64 analog ones, so bit slot 4 is index 64 + 4 =
    // 68.
    EXPECT_EQ(doc.FindChannelIndexByName("launch", kAnalogThenBit), 68);
    EXPECT_EQ(doc.FindChannelIndexByName("launch", kAnalogChannels), -1);
    EXPECT_EQ(doc.FindChannelByName("launch", kAnalogThenBit), doc.Bit(4));
    EXPECT_EQ(doc.CountChannels(false), 2);
    EXPECT_EQ(doc.CountChannels(true), 1);
    EXPECT_EQ(doc.CountComputedChannels(), 1);
    // Hiding the bit channel removes it only from the count of visible ones.
    doc.Bit(4)->visible = 0;
    EXPECT_EQ(doc.CountBitChannels(true), 0);
    EXPECT_EQ(doc.CountBitChannels(false), 1);

    // Each of the 32 flag bits is handed out once, lowest first; a 33rd request gets 0.
    for (int i = 0; i < 32; ++i) EXPECT_EQ(doc.AllocateFlagBit(), 1u << i);
    EXPECT_EQ(doc.AllocateFlagBit(), 0u);
}

TEST(LogDocumentOrder, InsertMoveUpAndDown) {
    CLogDocument doc;
    for (int slot : {0, 1, 5, 9}) {
        doc.PlaceAnalog(slot, Input(slot, "c" + std::to_string(slot)));
        doc.Analog(slot)->order = 10 * slot;
    }
    // Orders 0, 10, 50, 90 for slots 0, 1, 5, 9 are compacted to 0 to 3; the entry after the last
    // channel carries 255.
    doc.GetDisplayOrder();
    EXPECT_EQ(doc.Analog(9)->order, 3);
    EXPECT_EQ(doc.displayOrder[4].order, 255);

    // Slot 0 goes last (3) and the others close up: slot 1 is 0, slot 5 is 1, slot 9 is 2.
    doc.InsertDisplayOrder(0, 300);  // beyond the end: last
    EXPECT_EQ(doc.Analog(0)->order, 3);
    EXPECT_EQ(doc.Analog(1)->order, 0);

    EXPECT_EQ(doc.MoveChannelDown(0), 3);  // already last: nothing changes
    EXPECT_EQ(doc.Analog(9)->order, 2);
    // Slot 1 swaps with slot 5, so slot 5 becomes first; moving the first channel up, or the last
    // down, returns its unchanged order, and an empty slot gets 255.
    EXPECT_EQ(doc.MoveChannelDown(1), 1);
    EXPECT_EQ(doc.Analog(5)->order, 0);
    EXPECT_EQ(doc.MoveChannelUp(5), 0);
    EXPECT_EQ(doc.MoveChannelUp(9), 1);
    EXPECT_EQ(doc.Analog(1)->order, 2);
    EXPECT_EQ(doc.MoveChannelUp(30), 255);
    EXPECT_EQ(doc.MoveChannelDown(30), 255);
}

// With stoichRatio at 0, GetStoichRatio falls back to the 14.6 of the mixture channel. A ratio of
// 1.0 switches that channel to lambda without storing 1.0; 6.4 switches it to AFR with a lower
// range of 3.2, and the plain channel stays a voltage.
TEST(LogDocumentRatio, MixtureChannelsFollowTheRatio) {
    CLogDocument doc;
    doc.PlaceAnalog(0, std::make_unique<CChannel>(0, false, true, 14.6f));
    doc.PlaceAnalog(1, Input(1, "V"));
    doc.stoichRatio = 0.0f;
    EXPECT_FLOAT_EQ(doc.GetStoichRatio(), 14.6f);
    doc.SetStoichRatio(1.0f);  // lambda; the ratio stays
    EXPECT_EQ(doc.Analog(0)->kind, znx::kKindLambda);
    EXPECT_FLOAT_EQ(doc.stoichRatio, 14.6f);
    doc.SetStoichRatio(6.4f);
    EXPECT_EQ(doc.Analog(0)->kind, znx::kKindAfr);
    EXPECT_NEAR(doc.Analog(0)->rangeMin, 3.2f, 1e-5);
    EXPECT_EQ(doc.Analog(1)->kind, znx::kKindVoltage);
}

TEST(LogDocumentChunks, LengthAndCopyOfAStoredChunk) {
    const fs::path dir = fs::temp_directory_path() / ("tq-chunk-" + std::to_string(getpid()));
    fs::create_directories(dir);
    const std::string src = (dir / "in.log").string();
    // Layout: 10 filler bytes, a 32-byte head whose bytes 4 to 7 hold 100, then 118 body bytes;
    // the expected length 150 is 32 + 18 + 100, the whole rest of the file.
    std::vector<uint8_t> bytes(10, 0xEE);  // chunk at offset 10
    std::vector<uint8_t> head(32, 0);
    StoreLE32(head.data() + 4, 100);
    bytes.insert(bytes.end(), head.begin(), head.end());
    for (int i = 0; i < 18 + 100; ++i) bytes.push_back(uint8_t(i));
    std::FILE* f = std::fopen(src.c_str(), "wb");
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);

    CLogDocument doc;
    doc.SetFilePath(src);
    EXPECT_EQ(doc.GetChunkLength(10), 150);
    std::FILE* out = std::tmpfile();
    EXPECT_EQ(doc.CopyChunkTo(10, out), 150);
    std::rewind(out);
    std::vector<uint8_t> copied(200);
    copied.resize(std::fread(copied.data(), 1, copied.size(), out));
    std::fclose(out);
    EXPECT_EQ(copied, std::vector<uint8_t>(bytes.begin() + 10, bytes.end()));

    // A body that runs past the end of the file: 0.
    fs::resize_file(src, bytes.size() - 1);
    std::FILE* out2 = std::tmpfile();
    EXPECT_EQ(doc.CopyChunkTo(10, out2), 0);
    std::fclose(out2);
    EXPECT_EQ(doc.GetChunkLength(int64_t(bytes.size())), 0);
    doc.SetFilePath((dir / "missing.log").string());
    EXPECT_EQ(doc.GetChunkLength(10), 0);
    fs::remove_all(dir);
}

// Chart 2 names an unknown channel and chart 4 is one byte short, so both are dropped; chart 3
// matches "afr" without regard to case yet keeps its own spelling. Loaded charts are packed, so
// chart3D_3 ends up at index 1.
TEST(LogDocumentCharts, SettingsValuesNeedKnownChannels) {
    RegistryDir reg;
    auto chart = [](const char* h, const char* v, const char* val) {
        ChartSettingsRecord r;
        znx::SetFixedText(r.head.table.horizontal.channelName, h);
        znx::SetFixedText(r.head.table.vertical.channelName, v);
        znx::SetFixedText(r.head.table.value.channelName, val);
        return r.ToBytes();
    };
    RegistryDir::Put(SettingsKeyName(), "chart3D_1", chart("RPM", "MAP", "AFR"));
    RegistryDir::Put(SettingsKeyName(), "chart3D_2", chart("RPM", "EGT", "AFR"));  // EGT unknown
    RegistryDir::Put(SettingsKeyName(), "chart3D_3", chart("MAP", "RPM", "afr"));
    std::vector<uint8_t> shortRec = chart("RPM", "MAP", "AFR");
    shortRec.pop_back();
    RegistryDir::Put(SettingsKeyName(), "chart3D_4", shortRec);

    CLogDocument doc;
    doc.PlaceAnalog(0, Input(0, "AFR"));
    doc.PlaceAnalog(1, Input(1, "RPM"));
    doc.PlaceAnalog(2, Input(2, "MAP"));
    doc.LoadChartSettings();
    EXPECT_EQ(doc.FormatChartChannels(0), "RPM,MAP,AFR");
    EXPECT_EQ(doc.FormatChartChannels(1), "MAP,RPM,afr");
    EXPECT_FALSE(doc.chartSettings[2]);
    EXPECT_FALSE(doc.chartSettings[3]);

    // Removing a channel drops the charts that use it and its sample arrays.
    doc.chartSettings[1]->head.table.vertical.channelIndex = 1;
    doc.sessions = CreateSession(nullptr, doc.AnalogSlots());
    doc.RemoveChannelData(1);
    EXPECT_FALSE(doc.Analog(1));
    EXPECT_TRUE(doc.chartSettings[0]);
    EXPECT_FALSE(doc.chartSettings[1]);
    EXPECT_FALSE(doc.sessions->HasSlot(1));
    EXPECT_TRUE(doc.sessions->HasSlot(2));

    // The older log's axis record places a channel on the axes it names.
    ChartSettingsRecord merged;
    // Bytes 4 to 7 carry the axis flags, 8 and 12 the step 500 and start 1000, 28 the bin count 3;
    // the centres are 1000, 1500 and 2000. "map" matches slot 2, and the stored name takes that
    // channel's spelling.
    uint8_t axis[32] = {};
    StoreLE32(axis + 4, 2 | 1);           // horizontal and value
    float step = 500.0f, start = 1000.0f;
    std::memcpy(axis + 8, &step, 4);
    std::memcpy(axis + 12, &start, 4);
    StoreLE32(axis + 28, 3);
    doc.MergeChartAxis(axis, "map", merged);
    EXPECT_EQ(merged.head.table.horizontal.channelIndex, 2);
    EXPECT_EQ(merged.HorizontalName(), "MAP");
    EXPECT_EQ(merged.head.table.horizontal.decimals, 2);
    EXPECT_EQ(merged.head.table.horizontal.binCount, 3);
    EXPECT_FLOAT_EQ(merged.head.table.horizontal.centres[2], 2000.0f);
    EXPECT_EQ(merged.head.table.value.channelIndex, 2);
    EXPECT_EQ(merged.head.table.vertical.channelIndex, -1);

    // SetChartSettings keeps the head only, when all three channels are set.
    doc.chartSettings[0].reset();
    // The merged record still has vertical index -1, so it is not stored; with all three set it
    // is, and its byte size does not grow with the three user charts.
    doc.SetChartSettings(merged);
    EXPECT_FALSE(doc.chartSettings[0]);
    merged.head.table.vertical.channelIndex = 0;
    merged.userCharts = {1, 2, 3};
    doc.SetChartSettings(merged);
    ASSERT_TRUE(doc.chartSettings[0]);
    EXPECT_EQ(doc.chartSettings[0]->ToBytes().size(), 1456u);

    // The copy gets its own channel objects and the chart settings, but no sessions.
    auto copy = CLogDocument::CopyConstruct(doc);
    EXPECT_EQ(copy->FormatChartChannels(0), doc.FormatChartChannels(0));
    EXPECT_FLOAT_EQ(copy->stoichRatio, 14.7f);
    EXPECT_EQ(copy->sessions, nullptr);
    EXPECT_EQ(copy->Analog(2)->name, "MAP");
    EXPECT_NE(copy->Analog(2), doc.Analog(2));
}

TEST(LogDocumentStartup, LegacyMeterKeyAndDefaultSet) {
    RegistryDir reg;
    Services().chain = nullptr;
    struct Case { int tenths; float ratio; };
    // afrmult is read in tenths: 220 gives 22.0 and 147 gives 14.7, while 9 and 501 fall back to
    // 14.7.
    for (const Case& k : {Case{9, 14.7f}, {501, 14.7f}, {147, 14.7f}, {220, 22.0f}}) {
        RegistryDir::Put(LegacyMeterKeyName(), "afrmult", U16(uint16_t(k.tenths)));
        PutLegacyInputs(6);
        CLogDocument doc;
        EXPECT_EQ(doc.LoadLegacyRegistryChannels(), 1);
        EXPECT_NEAR(Acquisition().afrMultiplier.load(), k.ratio, 1e-5) << k.tenths;
        EXPECT_EQ(doc.Analog(0)->kind, znx::kKindAfr);
        EXPECT_NEAR(doc.Analog(0)->stoichRatio, k.ratio, 1e-5);
        EXPECT_EQ(doc.Analog(5)->name, "In5");
        EXPECT_EQ(doc.Analog(5)->order, 5);
    }

    // Without "Input 3" the legacy key does not answer, and the single-meter set replaces slots 0-5.
    RegistryKey legacy;
    // Without "Input 3" the legacy load returns 0 yet slot 2 is still filled. With no chain,
    // LoadStartupChannels places the default set in slots 0 to 5 only.
    ASSERT_TRUE(legacy.Open(LegacyMeterKeyName()));
    legacy.DeleteValue("Input 3");
    CLogDocument doc;
    EXPECT_EQ(doc.LoadLegacyRegistryChannels(), 0);
    EXPECT_EQ(doc.Analog(2)->name, "In2");
    CLogDocument live;
    EXPECT_EQ(live.LoadStartupChannels(), 1);
    EXPECT_EQ(live.Analog(0)->name, "VQ1_O2");
    EXPECT_EQ(live.Analog(0)->sourceTag, 65536);
    EXPECT_NEAR(live.Analog(0)->rangeMax, 22.3881f, 1e-4);
    for (int i = 1; i <= 5; ++i) {
        EXPECT_EQ(live.Analog(i)->name, "VQ1_" + std::to_string(i));
        EXPECT_EQ(live.Analog(i)->unit, "Volt");
        EXPECT_EQ(live.Analog(i)->order, i);
    }
    EXPECT_FALSE(live.Analog(6));
    EXPECT_FLOAT_EQ(live.stoichRatio, 14.7f);
}

TEST(LogDocumentStartup, OnlyARealStoredRatioBecomesTheMultiplier) {
    RegistryDir reg;
    Services().chain = nullptr;
    auto f32 = [](float v) {
        uint32_t u;
        std::memcpy(&u, &v, 4);
        return std::vector<uint8_t>{uint8_t(u), uint8_t(u >> 8), uint8_t(u >> 16), uint8_t(u >> 24)};
    };
    struct Case { float stored, used; };
    // Only a finite positive stored ratio is used; -1, NaN, infinity and 0 all leave the
    // multiplier at 14.7. It is reset to 0 afterwards because the value is shared.
    for (const Case& k : {Case{13.5f, 13.5f}, {-1.0f, 14.7f}, {std::nanf(""), 14.7f}, {INFINITY, 14.7f}, {0.0f, 14.7f}}) {
        RegistryDir::Put(SettingsKeyName(), "fafrmult", f32(k.stored));
        Acquisition().afrMultiplier.store(0.0f);
        CLogDocument live;
        live.LoadStartupChannels();
        EXPECT_FLOAT_EQ(Acquisition().afrMultiplier.load(), k.used) << k.stored;
    }
    Acquisition().afrMultiplier.store(0.0f);
}

TEST(LogDocumentStartup, AnUnusedRecordOfTheChainIsNotPlaced) {
    RegistryDir reg;
    ScriptedChain chain;
    chain.records = {
        Reported(0, znx::kKindVoltage, "A"), Reported(1, znx::kKindVoltage, "B"),
        Reported(2, znx::kKindUnused, "Gap"), Reported(3, znx::kKindVoltage, "C"),
    };
    // The unused record leaves slot 2 empty, and orders count only the placed channels, so "C"
    // gets order 2.
    Services().chain = &chain;
    CLogDocument live;
    live.LoadStartupChannels();
    EXPECT_FALSE(live.Analog(2));
    EXPECT_EQ(live.CountChannels(false), 3);
    EXPECT_EQ(live.Analog(3)->order, 2);
    Services().chain = nullptr;
}

TEST(LogDocumentStartup, StoredSetAndChainRebuildPlaceByIdOnce) {
    RegistryDir reg;
    ScriptedChain chain;
    // Out of these records only Boost, Launch and Oil are placed: id 70 is beyond the slots, the
    // second id 2 loses to the first, and 9000 steps is refused. Boost and Oil take orders 0 and 1
    // in record order.
    chain.records = {
        Reported(2, znx::kKindVoltage, "Boost"), Reported(1, znx::kKindBit, "Launch"),
        Reported(70, znx::kKindVoltage, "Far"),  Reported(2, znx::kKindVoltage, "Dup"),
        Reported(4, znx::kKindVoltage, "Bad", 9000), Reported(0, znx::kKindVoltage, "Oil"),
    };
    Services().chain = &chain;
    RegistryDir::Put(SettingsKeyName(), "default_ser_port", {3, 0, 0, 0});
    RegistryDir::Put(SettingsKeyName(), "autoconnect", {1});

    CLogDocument live;
    EXPECT_EQ(live.LoadStartupChannels(), 1);
    EXPECT_EQ(live.Analog(2)->name, "Boost");
    EXPECT_EQ(live.Analog(2)->order, 0);
    EXPECT_EQ(live.Analog(0)->name, "Oil");
    EXPECT_EQ(live.Analog(0)->order, 1);
    EXPECT_EQ(live.Bit(1)->name, "Launch");
    EXPECT_FALSE(live.Analog(4));
    EXPECT_EQ(live.CountChannels(false), 3);
    EXPECT_TRUE(chain.storedOps.empty());
    EXPECT_EQ(Acquisition().selectedDevice.load(), 2);
    EXPECT_EQ(Acquisition().autoconnect.load(), 1);

    CLogDocument rebuilt;
    // RebuildFromChain returns 0 while the chain is offline and 1 once it is online, placing the
    // same three channels.
    Acquisition().chainOnline.store(0);
    EXPECT_EQ(rebuilt.RebuildFromChain(), 0);
    Acquisition().chainOnline.store(1);
    EXPECT_EQ(rebuilt.RebuildFromChain(), 1);
    EXPECT_EQ(rebuilt.CountChannels(false), 3);
    // Stored by the chain-change handler, once its computed channels are back.
    EXPECT_TRUE(chain.storedOps.empty());
    Acquisition().chainOnline.store(0);
    Services().chain = nullptr;
}
