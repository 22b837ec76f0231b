/*
 * Drives the device library's C interface end to end over a fake link: FakeChain installs the fake
 * under kFakeId and opens it in stream mode, Push hands it bytes as if the chain sent them, and
 * Written drains what the library sent back. Source 0 of the input queries is the chain, live
 * after ZnxQueryChain or loaded by ZnxLoadChainImage, and source 1 is the stored set, which ADD
 * calls build and COMMIT writes. StoredSet points the registry at a per-process directory, and
 * LiveChainOverStoredSet joins both to check how stored records overlay live inputs.
 */
#include "znx/ChainStream.h"
#include "znx/znx.h"
#include "znx/znx_fake.h"

#include "platform/RegistryKey.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>

using namespace znx;

namespace {

// Link number the fake is installed under; ZnxOpen reaches the fake only through this number.
constexpr int kFakeId = 77;
// Registry key the stored set is written under; tests open it with tq::RegistryKey to check the
// layout directly.
const char kStoreKey[] = "Software\\quellarczivizididev\\Trakmere2.0 0\\ZNX";

// A meter (mixture + five inputs) and an input box with an RPM input.
ChainDescription SampleChain()
{
    // Meter type 0 with 6 readings and box type 9 with 2 give the 8 inputs the later tests expect;
    // the box's RPM input is input 6 overall.
    ChainDevice meter;
    meter.type = 0;
    meter.readings = 6;
    ChainDevice box;
    box.type = 9;
    box.readings = 2;
    box.modeRange[0] = 0x11; // RPM, second range
    return MakeChainDescription({meter, box});
}

std::vector<uint8_t> DataPackets(int count, uint16_t base)
{
    // Eight readings per packet: reading 0 is the mixture at 500 and readings 1 to 7 carry base +
    // i, so base 100 puts 107 in slot 7.
    std::vector<ChainReading> r(8);
    r[0] = {ChainReading::MixtureAux, 0, 500, 147, 1, 10};
    for (int i = 1; i < 8; ++i) r[size_t(i)].value = uint16_t(base + i);
    std::vector<uint8_t> out;
    for (int i = 0; i < count; ++i) AppendDataPacket(out, r);
    return out;
}

std::vector<uint8_t> ChainMessage(const ChainDescription& d)
{
    tq::ByteWriter w;
    EncodeChainDescription(d, w);
    std::vector<uint8_t> out;
    // The description goes out wrapped as an other packet with kChainMessageFlags, the form the
    // chain query picks out from among the data packets.
    AppendOtherPacket(out, kChainMessageFlags, w.buffer().data(), w.size());
    return out;
}

// A rejected push fails the test, but the ASSERT returns only from this helper, so the caller
// carries on.
void Push(const std::vector<uint8_t>& b) { ASSERT_EQ(ZnxFakePush(b.data(), int(b.size())), 0); }

std::vector<uint8_t> Written()
{
    uint8_t buf[4096];
    // Takes at most 4096 bytes: what the library wrote since the last take.
    int n = ZnxFakeTakeWritten(buf, sizeof buf);
    return std::vector<uint8_t>(buf, buf + n);
}

class FakeChain : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Every FakeChain test starts with the fake open in stream mode and ends with it closed
        // and removed, so no link state crosses tests.
        ZnxFakeInstall(kFakeId);
        ASSERT_EQ(ZnxOpen(kFakeId, ZNX_MODE_STREAM), 0);
    }
    void TearDown() override
    {
        ZnxClose();
        ZnxFakeRemove();
    }
};

} // namespace

TEST_F(FakeChain, FramesArriveAndSilenceTimesOut)
{
    Push(DataPackets(5, 100));
    ZnxSampleFrame f;
    ASSERT_EQ(ZnxReadFrame(&f), 0);
    EXPECT_EQ(f.slots[0].value, 500);
    EXPECT_EQ(f.slots[7].value, 107);
    EXPECT_EQ(ZnxReadFrame(&f), 0);
    auto t0 = std::chrono::steady_clock::now();
    // Five packets were pushed but only two frames are read; the third read must fail, and only
    // after waiting at least 200 ms for data.
    EXPECT_NE(ZnxReadFrame(&f), 0);
    EXPECT_GE(std::chrono::steady_clock::now() - t0, std::chrono::milliseconds(200));

    // A frame split across two arrivals is still one frame.
    auto more = DataPackets(1, 200);
    // The reader blocks across the 50 ms gap between the first 7 bytes and the rest and still
    // returns one whole frame, 200 + 7 in slot 7.
    std::thread chain([&] {
        Push(std::vector<uint8_t>(more.begin(), more.begin() + 7));
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        Push(std::vector<uint8_t>(more.begin() + 7, more.end()));
    });
    EXPECT_EQ(ZnxReadFrame(&f), 0);
    EXPECT_EQ(f.slots[7].value, 207);
    chain.join();
}

TEST_F(FakeChain, LineNoiseIsNoLostConnection)
{
    // A chain sending at its own pace, with two bytes of noise every 25
    // packets: each burst costs the decoder a few packets, never a frame
    // reported missing.
    Push(DataPackets(4, 0));
    std::atomic<bool> sending{true};
    // 60 packets about 82 ms apart, roughly 4.9 s in all, with two noise bytes before packets 24
    // and 49 (i % 25 == 24).
    std::thread chain([&] {
        for (int i = 0; i < 60; ++i) {
            if (i % 25 == 24) Push({0xFF, 0xFF});
            Push(DataPackets(1, uint16_t(i)));
            std::this_thread::sleep_for(std::chrono::microseconds(81920));
        }
        sending = false;
    });
    int frames = 0, missing = 0;
    ZnxSampleFrame f;
    // A failed read counts as missing only while the chain still sends, so the read that times out
    // after the last packet is not counted.
    while (sending) {
        if (ZnxReadFrame(&f) == 0) ++frames;
        else if (sending) ++missing;
    }
    chain.join();
    EXPECT_EQ(missing, 0);
    // 60 packets plus the 4 pushed first; more than 40 frames leaves room for the packets each
    // noise burst costs.
    EXPECT_GT(frames, 40);
}

TEST_F(FakeChain, BrokenLinkWaitsInsteadOfSpinning)
{
    // A broken link must still take at least 200 ms per failed read, so a caller looping on
    // ZnxReadFrame does not spin.
    ZnxFakeSetBroken(1);
    ZnxSampleFrame f;
    auto t0 = std::chrono::steady_clock::now();
    EXPECT_NE(ZnxReadFrame(&f), 0);
    EXPECT_GE(std::chrono::steady_clock::now() - t0, std::chrono::milliseconds(200));
    // Reset so the broken state does not outlast this test.
    ZnxFakeSetBroken(0);
}

TEST_F(FakeChain, QueryChainDescribesTheDevicesAndKeepsTheFrame)
{
    int n = -1;
    // Before any query, source 0 has no inputs to count.
    EXPECT_NE(ZnxGetInputCount(0, &n), 0); // not known before the query
    Push(DataPackets(4, 300));
    Push(ChainMessage(SampleChain()));
    // The query sends only kChainQueryCommand and finds the chain message in the stream, past the
    // data packets pushed before it.
    ASSERT_EQ(ZnxQueryChain(1, 0), 0);
    EXPECT_EQ(Written(), std::vector<uint8_t>{kChainQueryCommand});
    EXPECT_EQ(ZnxIsDirectDevice(), 0);
    ZnxSampleFrame f;
    ASSERT_EQ(ZnxReadFrame(&f), 0); // the frame that came during the query
    // 301 is base 300 + 1 in slot 1.
    EXPECT_EQ(f.slots[1].value, 301);

    ASSERT_EQ(ZnxGetInputCount(0, &n), 0);
    // 6 meter readings plus 2 box readings.
    ASSERT_EQ(n, 8);
    ZnxInputDescription d;
    ASSERT_EQ(ZnxGetInputDescription(0, 0, &d), 0);
    EXPECT_STREQ(d.name, "Lambda");
    EXPECT_EQ(d.kind, kKindLambda);
    EXPECT_EQ(d.deviceType, 0);
    EXPECT_STREQ(d.deviceName, "VQ1-1");
    // Input 6 is the box's first input: its id is its place in the whole chain, while its device
    // input counts from 0 within the box.
    ASSERT_EQ(ZnxGetInputDescription(0, 6, &d), 0);
    EXPECT_STREQ(d.name, "RPM2_1");
    EXPECT_STREQ(d.deviceName, "JX12-2");
    EXPECT_EQ(d.id, 6);
    EXPECT_EQ(d.deviceInput, 0);
    EXPECT_FLOAT_EQ(d.rangeMax, 20460.0f);
    // Index 8 is one past the last input.
    EXPECT_NE(ZnxGetInputDescription(0, 8, &d), 0);
}

TEST_F(FakeChain, SingleMeterHasNoChain)
{
    // Six mixture-only readings and no chain message: the query fails and the link counts as a
    // single meter wired directly.
    ChainReading m{ChainReading::MixtureAux, 0, 600, 147, 0, 0};
    const uint16_t aux[5] = {1, 2, 3, 4, 5};
    std::vector<uint8_t> bytes;
    for (int i = 0; i < 6; ++i) AppendMixtureOnlyReading(bytes, m, aux);
    Push(bytes);
    EXPECT_NE(ZnxQueryChain(1, 0), 0);
    EXPECT_EQ(ZnxIsDirectDevice(), 1);
}

TEST_F(FakeChain, TransactSendsCommandAndDataAndCountsTheReply)
{
    // Drops anything left in the fake's input so only the meter's reply is counted.
    ZnxPurgeInput();
    const uint8_t page[2] = {0x00, 0x05};
    // The reply comes 30 ms after the command, so ZnxTransact has to wait for it; it returns the
    // 256 bytes received.
    std::thread meter([] {
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
        std::vector<uint8_t> reply(256, 0x5A);
        ZnxFakePush(reply.data(), int(reply.size()));
    });
    std::vector<uint8_t> in(256);
    EXPECT_EQ(ZnxTransact('d', page, 2, in.data(), 256), 256);
    meter.join();
    EXPECT_EQ(Written(), (std::vector<uint8_t>{'d', 0x00, 0x05}));
    EXPECT_EQ(in[255], 0x5A);

    Push({'\r'});
    // Fifteen bytes asked for and one '\r' available: the count is what arrived.
    EXPECT_EQ(ZnxTransact('P', nullptr, 0, in.data(), 15), 1); // short reply: what came
    EXPECT_EQ(ZnxTransact('X', nullptr, -1, in.data(), 1), 0);  // refused arguments
    EXPECT_EQ(ZnxSendByte('S'), 0);
    // The refused 'X' wrote nothing, so only 'P' and 'S' reached the link.
    EXPECT_EQ(Written(), (std::vector<uint8_t>{'P', 'S'}));
}

TEST(ZnxLink, OpenRefusesUnknownLinksAndModes)
{
    // Link 5 mapped to a device path that does not exist, link 0, and mode 12 on the fake are each
    // refused.
    setenv("TRAKMERE_COMPORTS", "5=/nonexistent/tty", 1);
    EXPECT_NE(ZnxOpen(5, ZNX_MODE_STREAM), 0);
    EXPECT_NE(ZnxOpen(0, ZNX_MODE_STREAM), 0);
    ZnxFakeInstall(kFakeId);
    EXPECT_NE(ZnxOpen(kFakeId, 12), 0);
    ZnxFakeRemove();
    unsetenv("TRAKMERE_COMPORTS");
    ZnxSampleFrame f;
    // With nothing open, reads fail and a transaction returns 0 bytes.
    EXPECT_NE(ZnxReadFrame(&f), 0);
    EXPECT_EQ(ZnxTransact('S', nullptr, 0, nullptr, 0), 0);
}

// ------------------------------------------------------------ stored set

namespace {
class StoredSet : public ::testing::Test {
protected:
    void SetUp() override
    {
        // One directory per process id keeps concurrent runs apart, and leftovers from an earlier
        // run are removed first.
        dir = std::filesystem::temp_directory_path() / ("tq_znx_store_" + std::to_string(::getpid()));
        std::filesystem::remove_all(dir);
        setenv("TRAKMERE_REGISTRY_DIR", dir.c_str(), 1);
    }
    void TearDown() override { std::filesystem::remove_all(dir); }

    static ZnxInputDescription Record(const char* name, int id)
    {
        ZnxInputDescription d;
        // Zeroed whole, so every field the test does not set encodes as zero.
        std::memset(&d, 0, sizeof d);
        SetFixedText(d.name, name);
        d.id = id;
        d.kind = kKindVoltage;
        d.steps = 1024;
        d.rangeMax = 5.0f;
        return d;
    }
    std::filesystem::path dir;
};

// Table layout: point count, a zero word, count pairs of floats (i*10, i), then 8 zero bytes;
// Table(3) is 8 + 24 + 8 = 40 bytes.
std::vector<uint8_t> Table(int points)
{
    tq::ByteWriter w;
    w.i32le(points);
    w.i32le(0);
    for (int i = 0; i < points; ++i) {
        w.f32le(float(i * 10));
        w.f32le(float(i));
    }
    w.zeros(8);
    return w.buffer();
}
} // namespace

TEST_F(StoredSet, CommitWritesTheRegistryLayoutAndReadsBack)
{
    // Committing an empty set succeeds but creates no key.
    EXPECT_EQ(ZnxStoreInputDescription(ZNX_STORE_COMMIT, nullptr, nullptr, 0, nullptr), 0);
    EXPECT_FALSE(tq::RegistryKey::KeyExists(kStoreKey)); // an empty set writes nothing

    auto table = Table(3);
    auto a = Record("RPM", 0), b = Record("Boost", 1), c = Record("Power", 2);
    c.kind = kKindMath;
    // Records are added in order and COMMIT writes them as LogChain_00 to _02: a with no table, b
    // with the 40-byte table, c with a formula.
    ASSERT_EQ(ZnxStoreInputDescription(ZNX_STORE_ADD, &a, nullptr, 0, nullptr), 0);
    ASSERT_EQ(ZnxStoreInputDescription(ZNX_STORE_ADD, &b, table.data(), int(table.size()), nullptr), 0);
    ASSERT_EQ(ZnxStoreInputDescription(ZNX_STORE_ADD, &c, nullptr, 0, "[RPM]*2"), 0);
    ASSERT_EQ(ZnxStoreInputDescription(ZNX_STORE_COMMIT, nullptr, nullptr, 0, nullptr), 0);

    tq::RegistryKey key;
    ASSERT_TRUE(key.Open(kStoreKey));
    EXPECT_EQ(key.ReadDword("LogChainCount"), 3u);
    auto v1 = key.ReadBytes("LogChain_01");
    ASSERT_TRUE(v1);
    // Record b is 232 record bytes followed by the table, 232 + 40 = 272, with the word at 168 set
    // because a table follows.
    ASSERT_EQ(v1->size(), 232u + table.size());
    EXPECT_EQ(tq::LoadLE32(v1->data() + 168), 1u);
    EXPECT_EQ(0, memcmp(v1->data() + 232, table.data(), table.size()));
    auto v2 = key.ReadBytes("LogChain_02");
    // Record c carries "[RPM]*2", 7 characters plus its terminating zero, so 232 + 8 bytes, and
    // the word at 188 is set for it.
    ASSERT_EQ(v2->size(), 232u + 8u);
    EXPECT_EQ(tq::LoadLE32(v2->data() + 188), 1u);
    EXPECT_EQ(v2->back(), 0);

    int n = 0;
    ASSERT_EQ(ZnxGetInputCount(1, &n), 0);
    ASSERT_EQ(n, 3);
    ZnxInputDescription d;
    ASSERT_EQ(ZnxGetInputDescription(1, 1, &d), 0);
    EXPECT_STREQ(d.name, "Boost");
    EXPECT_EQ(d.hasLookupTable, 1u);
    std::vector<uint8_t> back(64);
    // An 8-byte buffer is too small for 40 bytes: the call still returns the table's size.
    EXPECT_EQ(ZnxGetInputLookupTable(1, 1, back.data(), 8), int(table.size())); // too small: size only
    ASSERT_EQ(ZnxGetInputLookupTable(1, 1, back.data(), int(back.size())), int(table.size()));
    EXPECT_EQ(0, memcmp(back.data(), table.data(), table.size()));
    char formula[32];
    // The formula's length without its terminator is 7; an input without a formula gives 0.
    EXPECT_EQ(ZnxGetInputFormula(1, 2, formula, sizeof formula), 7);
    EXPECT_STREQ(formula, "[RPM]*2");
    EXPECT_EQ(ZnxGetInputFormula(1, 0, formula, sizeof formula), 0);

    // A smaller set replaces the old one completely.
    ASSERT_EQ(ZnxStoreInputDescription(ZNX_STORE_ADD, &a, nullptr, 0, nullptr), 0);
    // COMMIT replaces the whole set: the count drops to 1 and values past it are deleted.
    ASSERT_EQ(ZnxStoreInputDescription(ZNX_STORE_COMMIT, nullptr, nullptr, 0, nullptr), 0);
    ASSERT_TRUE(key.Open(kStoreKey));
    EXPECT_EQ(key.ReadDword("LogChainCount"), 1u);
    EXPECT_FALSE(key.ReadBytes("LogChain_01"));
    EXPECT_FALSE(key.ReadBytes("LogChain_02"));

    // A table whose count does not fit what was handed over is refused.
    auto bad = Table(3);
    // 20 bytes cannot hold the 40 that a count of 3 needs; a null record and operation 5 are
    // refused as well.
    EXPECT_NE(ZnxStoreInputDescription(ZNX_STORE_ADD, &a, bad.data(), 20, nullptr), 0);
    EXPECT_NE(ZnxStoreInputDescription(ZNX_STORE_ADD, nullptr, nullptr, 0, nullptr), 0);
    EXPECT_NE(ZnxStoreInputDescription(5, &a, nullptr, 0, nullptr), 0);
}

TEST_F(StoredSet, DamagedRecordsAreNotDelivered)
{
    tq::RegistryKey key;
    ASSERT_TRUE(key.Create(kStoreKey));
    auto good = Record("Good", 0);
    tq::ByteWriter w;
    EncodeInputDescription(good, w);
    auto bytes = w.buffer();
    auto withTable = bytes;
    // Sets the lookup-table word with no table after it.
    tq::StoreLE32(withTable.data() + 168, 1);
    auto hugeTable = withTable;
    auto t = Table(2);
    // Count word 0x7FFFFFFF, the largest int32, claims far more points than the 32 bytes of
    // Table(2) hold.
    t[0] = 0xFF; t[1] = 0xFF; t[2] = 0xFF; t[3] = 0x7F;
    hugeTable.insert(hugeTable.end(), t.begin(), t.end());
    auto unterminated = bytes;
    // Sets the word at 188, the one the commit test finds set for its formula record, then adds
    // 'x' with no terminating zero.
    tq::StoreLE32(unterminated.data() + 188, 1);
    unterminated.push_back('x');
    struct Case {
        std::vector<uint8_t> value;
        bool delivered;
    } cases[] = {
        {bytes, true},
        {std::vector<uint8_t>(bytes.begin(), bytes.begin() + 100), false},
        {withTable, false},
        {hugeTable, false},
        {unterminated, false},
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        char name[16];
        std::snprintf(name, sizeof name, "LogChain_%02zu", i);
        key.WriteBinary(name, cases[i].value.data(), uint32_t(cases[i].value.size()));
    }
    // The count says 6 while only LogChain_00 to _04 exist: the count is reported as stored, and
    // the missing last record is refused.
    key.WriteDword("LogChainCount", uint32_t(std::size(cases) + 1)); // one more than there are
    int n = 0;
    ASSERT_EQ(ZnxGetInputCount(1, &n), 0);
    ASSERT_EQ(n, int(std::size(cases)) + 1);
    for (size_t i = 0; i < std::size(cases); ++i) {
        ZnxInputDescription d;
        EXPECT_EQ(ZnxGetInputDescription(1, int(i), &d) == 0, cases[i].delivered) << i;
    }
    ZnxInputDescription d;
    EXPECT_NE(ZnxGetInputDescription(1, n - 1, &d), 0);

}

// ------------------------------------------------------------- catalogue

TEST(ZnxCatalogue, EveryListedModeAndRangeConverts)
{
    int inputsSeen = 0;
    // Types 0 to 32 must each have a text, a name and an icon that starts with the PNG signature.
    for (int type = 0; type <= 32; ++type) {
        char text[64], name[64];
        ASSERT_EQ(ZnxGetDeviceTypeText(uint8_t(type), text), 0) << type;
        ASSERT_EQ(ZnxGetDeviceTypeName(uint8_t(type), name), 0) << type;
        EXPECT_GT(strlen(text), 0u);
        int png = 0;
        const uint8_t* icon = ZnxGetTypeIcon(uint8_t(type), &png);
        ASSERT_NE(icon, nullptr) << type;
        EXPECT_EQ(0, memcmp(icon, "\x89PNG\r\n\x1a\n", 8));
        std::vector<uint8_t> codes = {uint8_t(type)};
        for (int a = 0; a < ZnxGetAccessoryCount(uint8_t(type)); ++a) {
            uint8_t id = 0;
            ASSERT_EQ(ZnxGetAccessory(uint8_t(type), a, &id, name), 0);
            // An accessory with inputs of its own shows its icon and replaces the
            // device's modes; "None" (255) has neither, so the device's own stay.
            const bool hasModes = ZnxGetModeCount(id, 1) > 0;
            EXPECT_EQ(ZnxGetTypeIcon(id, &png) != nullptr, hasModes) << int(id);
            EXPECT_EQ(id == 255, !hasModes) << int(id);
            // An accessory's code is walked like the device's own: every mode and range it lists
            // must convert.
            codes.push_back(id);
        }
        for (uint8_t code : codes) {
            for (int input = 0; input < 16; ++input) {
                int modes = ZnxGetModeCount(code, input);
                // Counts device types whose input 0 lists any mode.
                if (code == type && input == 0 && modes) ++inputsSeen;
                for (int m = 0; m < modes; ++m) {
                    uint8_t modeId = 0;
                    ASSERT_EQ(ZnxGetMode(code, input, m, &modeId, name), 0);
                    // Mode ids keep the low four bits clear for the range, and a conversion takes
                    // mode | range in one byte.
                    EXPECT_EQ(modeId & 0x0F, 0);
                    int ranges = ZnxGetRangeCount(code, input, modeId);
                    EXPECT_GT(ranges, 0);
                    for (int r = 0; r < ranges; ++r) {
                        uint8_t rangeId = 0;
                        ASSERT_EQ(ZnxGetRange(code, input, modeId, r, &rangeId, name), 0);
                        ZnxInputDescription d{};
                        ASSERT_EQ(ZnxGetInputConversion(code, input, uint8_t(modeId | rangeId), &d), 0);
                        EXPECT_LT(d.rangeMin, d.rangeMax);
                        // The input page takes the voltage span from the record.
                        EXPECT_EQ(d.voltsLow, 0.0f);
                        EXPECT_EQ(d.voltsHigh, 5.0f);
                        EXPECT_GE(d.steps, kMinSteps);
                        EXPECT_LE(d.steps, kMaxSteps);
                    }
                    // Asking for one past the last range fails, even with a null id pointer.
                    EXPECT_NE(ZnxGetRange(code, input, modeId, ranges, nullptr, name), 0);
                }
            }
        }
    }
    EXPECT_GT(inputsSeen, 10);
    char text[64];
    // Type 200 is outside the catalogue: no text, a null icon and a size of 0.
    EXPECT_NE(ZnxGetDeviceTypeText(200, text), 0);
    int png = 0;
    EXPECT_EQ(ZnxGetTypeIcon(200, &png), nullptr);
    EXPECT_EQ(png, 0);
    ZnxInputDescription d{};
    EXPECT_NE(ZnxGetInputConversion(9, 0, 0x0F, &d), 0); // no such range
    EXPECT_NE(ZnxGetInputConversion(9, 7, 0x00, &d), 0); // no such input
    EXPECT_EQ(ZnxGetRangeCount(9, 0, 0x11), 0);          // a mode has no low bits
}

TEST(ZnxChainImage, LoggerChainBecomesSourceZeroUntilReleased)
{
    ChainDevice box;
    box.type = 10;
    box.readings = 5;
    box.modeRange[2] = 0x40; // thermocouple, EGT
    ChainDevice many;
    many.type = 13;
    many.readings = 70; // more than a frame holds
    // {1, 2, 3} is passed as the block; 5 + 70 = 75 readings are cut to the 64 inputs a frame
    // holds, so the last has id 63.
    ChainDescription d = MakeChainDescription({box, many}, {1, 2, 3});
    ASSERT_EQ(ZnxLoadChainImage(2, d.table.data(), d.block.data(), int(d.block.size())), 0);
    int n = 0;
    ASSERT_EQ(ZnxGetInputCount(0, &n), 0);
    EXPECT_EQ(n, 64);
    ZnxInputDescription rec;
    ASSERT_EQ(ZnxGetInputDescription(0, 2, &rec), 0);
    EXPECT_STREQ(rec.name, "EGT_3");
    EXPECT_STREQ(rec.unit, "degC");
    EXPECT_STREQ(rec.deviceName, "GK32-1");
    ASSERT_EQ(ZnxGetInputDescription(0, 63, &rec), 0);
    EXPECT_EQ(rec.id, 63);
    // Releasing the image leaves source 0 without inputs again.
    EXPECT_EQ(ZnxReleaseChainImage(), 0);
    EXPECT_NE(ZnxGetInputCount(0, &n), 0);

    // Unknown device types still give plain inputs; a short block gives defaults.
    ChainDevice odd;
    odd.type = 99;
    odd.readings = 2;
    ChainDescription o = MakeChainDescription({odd});
    // Type 99 is not in the catalogue and no block is given: inputs get generic names and default
    // steps.
    ASSERT_EQ(ZnxLoadChainImage(1, o.table.data(), nullptr, 0), 0);
    ASSERT_EQ(ZnxGetInputDescription(0, 1, &rec), 0);
    EXPECT_STREQ(rec.name, "Input_2");
    EXPECT_EQ(rec.steps, 1024);
    ZnxReleaseChainImage();

    // Two devices of one kind: the second's names carry its device, so every
    // channel of the chain has a name of its own that the input page accepts.
    ChainDescription twice = MakeChainDescription({odd, odd});
    // The first device keeps plain names; the second device's input 2, input 3 overall, gets a
    // prefix naming its device.
    ASSERT_EQ(ZnxLoadChainImage(2, twice.table.data(), nullptr, 0), 0);
    ASSERT_EQ(ZnxGetInputDescription(0, 0, &rec), 0);
    EXPECT_STREQ(rec.name, "Input_1");
    ASSERT_EQ(ZnxGetInputDescription(0, 3, &rec), 0);
    EXPECT_STREQ(rec.name, "DEV_2_Input_2");
    ZnxReleaseChainImage();
    // A negative device count, or a null table for one device, is refused.
    EXPECT_NE(ZnxLoadChainImage(-1, nullptr, nullptr, 0), 0);
    EXPECT_NE(ZnxLoadChainImage(1, nullptr, nullptr, 0), 0);
}

// --------------------------------------------- live chain with a stored set

namespace {

// The fake chain of SampleChain, connected, and a private stored set.
class LiveChainOverStoredSet : public StoredSet {
protected:
    void SetUp() override
    {
        // Base SetUp runs first so the registry directory is set before the chain is queried;
        // TearDown undoes the steps in reverse order.
        StoredSet::SetUp();
        ZnxFakeInstall(kFakeId);
        ASSERT_EQ(ZnxOpen(kFakeId, ZNX_MODE_STREAM), 0);
        Push(ChainMessage(SampleChain()));
        ASSERT_EQ(ZnxQueryChain(1, 0), 0);
    }
    void TearDown() override
    {
        ZnxClose();
        ZnxFakeRemove();
        StoredSet::TearDown();
    }
    // Source 0's input i as the walk that `Walk` starts gives it.
    static ZnxInputDescription Live(int i)
    {
        // EXPECT rather than ASSERT, so a failed query still hands back a zeroed description the
        // test can compare.
        ZnxInputDescription d{};
        EXPECT_EQ(ZnxGetInputDescription(0, i, &d), 0);
        return d;
    }
    static int Walk()
    {
        int n = 0;
        EXPECT_EQ(ZnxGetInputCount(0, &n), 0);
        return n;
    }
    static void Store(const std::vector<ZnxInputDescription>& set, const std::vector<uint8_t>& table = {},
                      const char* formula = nullptr)
    {
        // Every record gets the same table and formula; COMMIT then replaces the whole stored set.
        for (const auto& d : set)
            ASSERT_EQ(ZnxStoreInputDescription(ZNX_STORE_ADD, &d, table.empty() ? nullptr : table.data(),
                                               int(table.size()), formula),
                      0);
        ASSERT_EQ(ZnxStoreInputDescription(ZNX_STORE_COMMIT, nullptr, nullptr, 0, nullptr), 0);
    }
};

} // namespace

// An input of the live chain comes back as the logger stored it when its
// device, input and kind class are those of the record (stored here without
// the chain's report); otherwise it is the chain's own. The accessory and
// mode/range are the logger's own choices: they come back as stored. Inputs
// 0 (the meter's mixture) and 2 (its "Volts_3") of the sample chain.
TEST_F(LiveChainOverStoredSet, InputsComeBackAsStoredOnlyForTheSameDeviceInput)
{
    // The 8 inputs of SampleChain.
    ASSERT_EQ(Walk(), 8);
    const ZnxInputDescription mixture = Live(0), volts = Live(2), next = Live(3);
    ASSERT_STREQ(volts.name, "Volts_3");
    ASSERT_STREQ(next.name, "Volts_4");

    // What the user made of Volts_3 and of the mixture input.
    ZnxInputDescription rpm = volts;
    SetFixedText(rpm.name, "RPM");
    SetFixedText(rpm.unit, "rpm");
    rpm.rangeMax = 8000.0f;
    rpm.color[0] = 1, rpm.color[1] = 2, rpm.color[2] = 3;
    rpm.gauge = {5, 2, 0.3f, 0.4f, 0.1f, -0.2f, 2, 2.0f, 3.0f};
    rpm.tableParam1 = 7.0f;
    rpm.id = 40;              // the slot it had: the chain's place wins
    rpm.sourceTag = 99;
    ZnxInputDescription afr = mixture;
    // The mixture input shown as AFR, with its own stoich ratio.
    afr.kind = kKindAfr;
    afr.stoichRatio = 15.6f;
    SetFixedText(afr.unit, "AFR");

    struct Case {
        const char* what;
        std::function<void(ZnxInputDescription&)> change; // to the stored record of Volts_3
        const char* name2;                                // input 2's name then
    };
    // Device type, chain position (device name), device input and kind class must match the
    // record, while mode/range and accessory may differ; bit, lambda and math kinds do not count
    // as a voltage input.
    const Case cases[] = {
        {"same device input", [](ZnxInputDescription&) {}, "RPM"},
        {"another device type", [](ZnxInputDescription& d) { d.deviceType = 2; }, "Volts_3"},
        {"another chain position", [](ZnxInputDescription& d) { SetFixedText(d.deviceName, "VQ1-2"); }, "Volts_3"},
        {"another input", [](ZnxInputDescription& d) { d.deviceInput = 9; }, "Volts_3"},
        {"now an on/off input", [](ZnxInputDescription& d) { d.kind = kKindBit; }, "Volts_3"},
        {"a mixture record", [](ZnxInputDescription& d) { d.kind = kKindLambda; }, "Volts_3"},
        {"a mode/range chosen", [](ZnxInputDescription& d) { d.modeRange = 0x10; }, "RPM"},
        {"an accessory chosen", [](ZnxInputDescription& d) { d.accessory = 65; }, "RPM"},
        {"a computed channel", [](ZnxInputDescription& d) { d.kind = kKindMath; }, "Volts_3"},
    };
    const auto table = Table(3);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ZnxInputDescription stored = rpm;
        c.change(stored);
        // Stored set first after the input (the order does not matter).
        ASSERT_NO_FATAL_FAILURE(Store({afr, stored}, table, "[Lambda]*2"));
        // Each Store replaces the whole set, so no case leaks into the next.
        ASSERT_EQ(Walk(), 8);
        const ZnxInputDescription got = Live(2);
        EXPECT_STREQ(got.name, c.name2);
        EXPECT_STREQ(Live(3).name, "Volts_4");
        std::vector<uint8_t> back(64);
        char formula[32] = {};
        const int tableBytes = ZnxGetInputLookupTable(0, 2, back.data(), int(back.size()));
        const int formulaBytes = ZnxGetInputFormula(0, 2, formula, sizeof formula);
        // On a match everything the user set comes back, together with the stored record's table
        // and formula, while id and source tag stay the chain's.
        if (std::string(c.name2) == "RPM") {
            EXPECT_EQ(got.configured, 1);
            EXPECT_STREQ(got.unit, "rpm");
            EXPECT_EQ(got.rangeMax, 8000.0f);
            EXPECT_EQ(got.color[2], 3);
            EXPECT_EQ(got.gauge.kind, 5);
            EXPECT_EQ(got.gauge.limit2, 3.0f);
            EXPECT_EQ(got.tableParam1, 7.0f);
            EXPECT_EQ(got.id, volts.id);
            EXPECT_EQ(got.sourceTag, volts.sourceTag);
            ASSERT_EQ(tableBytes, int(table.size()));
            EXPECT_EQ(0, memcmp(back.data(), table.data(), table.size()));
            EXPECT_EQ(got.hasLookupTable, 1u);
            EXPECT_STREQ(formula, "[Lambda]*2");
            EXPECT_EQ(got.modeRange, stored.modeRange);
            EXPECT_EQ(got.accessory, stored.accessory);
        } else {
            // Without a match the description equals the chain's own byte for byte, with no table
            // or formula attached.
            EXPECT_EQ(0, memcmp(&got, &volts, sizeof got)) << "the chain's own description";
            EXPECT_EQ(tableBytes, 0);
            EXPECT_EQ(formulaBytes, 0);
        }
        // The mixture shown as AFR stays AFR, whatever the chain's mode says.
        const ZnxInputDescription m = Live(0);
        EXPECT_EQ(m.kind, kKindAfr);
        EXPECT_EQ(m.stoichRatio, 15.6f);
    }

    // A stored record serves one input; a chain name the user gave to a
    // restored input goes to the other input with its device in front.
    ZnxInputDescription renamed = rpm;
    SetFixedText(renamed.name, "volts_4");
    // Two identical records named volts_4, yet only input 2 takes one; input 3's chain name
    // differs from it only in case and still gets its device name in front.
    ASSERT_NO_FATAL_FAILURE(Store({renamed, renamed}));
    ASSERT_EQ(Walk(), 8);
    EXPECT_STREQ(Live(2).name, "volts_4");
    EXPECT_STREQ(Live(3).name, "VQ1_1_Volts_4");
    EXPECT_STREQ(Live(0).name, mixture.name);

    // The stored set itself answers as configured, so colours stay offline too.
    ZnxInputDescription d{};
    // Record 0 of source 1, the stored set itself, reads back as configured.
    ASSERT_EQ(ZnxGetInputDescription(1, 0, &d), 0);
    EXPECT_EQ(d.configured, 1);

    // A logger file's chain answers with the file's own descriptions.
    ChainDescription image = SampleChain();
    // Loading an image replaces the live chain as source 0; the stored set does not overlay its
    // descriptions, so no table comes back.
    ASSERT_EQ(ZnxLoadChainImage(2, image.table.data(), image.block.data(), int(image.block.size())), 0);
    ASSERT_EQ(Walk(), 8);
    EXPECT_STREQ(Live(2).name, "Volts_3");
    EXPECT_STREQ(Live(3).name, "Volts_4");
    EXPECT_EQ(ZnxGetInputLookupTable(0, 2, nullptr, 0), 0);
    ZnxReleaseChainImage();
}
