/*
 * Tests the channel table that clients publish into and a host reads. Clients add channels with a
 * name, units, range and type, and set values that are scaled into 16-bit slots with a status. The
 * host reads a sample frame and per-channel description records as fixed byte layouts. The fixture
 * keeps one table in plain memory and gives each simulated process a ChannelTableAccess with its
 * own pid. A pid counts as alive until it is put in the dead set, so process death is simulated
 * without forking. The tests cover refusals while a host is attached or when the table is full,
 * clearing when the last instance goes without a host, and how dead hosts and clients are handled.
 */
#include "vdevbridge/SharedChannelTable.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <limits>
#include <memory>
#include <set>
#include <string>

using namespace vdev;

namespace {

using Frame = std::array<uint8_t, znx::kSampleFrameBytes>;

// One table in plain memory; processes are simulated by accesses with their
// own pids, and killed by putting the pid on the dead list.
class ChannelTable : public ::testing::Test {
protected:
    // Each test gets a new fixture, so each test starts with an empty table.
    std::unique_ptr<SharedChannelTable> table = std::make_unique<SharedChannelTable>();
    std::set<int32_t> dead;

    std::unique_ptr<ChannelTableAccess> Process(int32_t pid) {
        // The liveness check reads the dead set each time it is called. Inserting a pid later
        // therefore makes that process dead from then on.
        return std::make_unique<ChannelTableAccess>(table.get(), pid, [this](int32_t p) { return !dead.count(p); });
    }

    // Decodes whatever GetInputDescription wrote. If rc is given, it receives that call's return
    // code, so a failing call can be checked and its output decoded in one step.
    znx::InputDescription Description(ChannelTableAccess& p, int index, int* rc = nullptr) {
        std::array<uint8_t, znx::kInputDescriptionBytes> bytes;
        int r = p.GetInputDescription(index, bytes.data());
        if (rc) *rc = r;
        tq::ByteReader reader(bytes.data(), bytes.size());
        znx::InputDescription d;
        EXPECT_TRUE(znx::DecodeInputDescription(reader, d));
        return d;
    }

    znx::SampleFrame Data(ChannelTableAccess& p) {
        Frame bytes;
        // The zero fill makes the slots GetData does not write decode as zero.
        bytes.fill(0);
        p.GetData(bytes.data());
        tq::ByteReader reader(bytes.data(), bytes.size());
        znx::SampleFrame f;
        EXPECT_TRUE(znx::DecodeSampleFrame(reader, f));
        return f;
    }
};

TEST_F(ChannelTable, AddStoresNameUnitsKindAndRangeCutToTheirFields) {
    auto client = Process(100);
    client->AttachSharedTable();
    // 70 and 60 characters are longer than the fields. The expected stored texts are cut to 63 and
    // 47 characters.
    const std::string longName(70, 'n'), longUnits(60, 'u');
    struct Case { const char* name; const char* units; int type; std::string storedName; std::string storedUnits; int32_t kind; };
    // Spaces and the punctuation shown here all become underscores in the name, while units are
    // kept as given. Type 0 gives kKindVoltage and type 7 gives kKindAfr. Null name and units are
    // stored as empty strings.
    const Case cases[] = {
        {"Boost/Temp 1.5", "psi", 0, "Boost_Temp_1_5", "psi", znx::kKindVoltage},
        {"a%b&c*d+e-f.g/h|i j", "", 7, "a_b_c_d_e_f_g_h_i_j", "", znx::kKindAfr},
        {longName.c_str(), longUnits.c_str(), 0, longName.substr(0, 63), longUnits.substr(0, 47), znx::kKindVoltage},
        {nullptr, nullptr, 0, "", "", znx::kKindVoltage},
    };
    for (const Case& c : cases) {
        // Every case uses the range -1.5..20.25. The returned index picks the record to read back.
        int index = client->AddSharedChannel(c.name, c.units, -1.5, 20.25, c.type);
        ASSERT_GE(index, 0);
        znx::InputDescription d = Description(*client, index);
        EXPECT_EQ(std::string(d.name), c.storedName);
        EXPECT_EQ(std::string(d.unit), c.storedUnits);
        EXPECT_EQ(d.kind, c.kind);
        EXPECT_FLOAT_EQ(d.rangeMin, -1.5f);
        EXPECT_FLOAT_EQ(d.rangeMax, 20.25f);
        // The process's tag: "V" and the tick count, at most 8 characters.
        EXPECT_STREQ(d.deviceName, client->DeviceTag());
        EXPECT_EQ(d.deviceName[0], 'V');
        EXPECT_EQ(d.deviceInput, 0);
        EXPECT_EQ(d.accessory, 0);
        EXPECT_EQ(d.modeRange, 0);
    }
    // The tag is the same for each channel of this process, so its length is checked once.
    EXPECT_LE(std::string(client->DeviceTag()).size(), 8u);
    // Four cases were added, including the null one, so the count is 4.
    EXPECT_EQ(client->InputCount(), 4);
}

TEST_F(ChannelTable, AddExStoresDeviceNameCutToEightAndLowBytes) {
    auto client = Process(100);
    client->AttachSharedTable();
    // The device name is cut to its first 8 characters. The three integer arguments keep only
    // their low byte: 0x1FF becomes 0xFF, 0x123 becomes 0x23, and -1 becomes 0xFF.
    int index = client->AddSharedChannelEx("EGT", "C", 0, 1000, 0, "ABCDEFGHIJKL", 0x1FF, 0x123, -1);
    znx::InputDescription d = Description(*client, index);
    EXPECT_STREQ(d.deviceName, "ABCDEFGH");
    EXPECT_EQ(d.deviceInput, 0xFF);
    EXPECT_EQ(d.accessory, 0x23);   // device type code
    EXPECT_EQ(d.modeRange, 0xFF);   // device function code
}

TEST_F(ChannelTable, AddIsRefusedWhenFullAndWhileAHostIsAttached) {
    auto client = Process(100);
    auto host = Process(200);
    client->AttachSharedTable();
    host->OpenHost();
    // While a host is open, Add returns kHostAttached instead of an index.
    EXPECT_EQ(client->AddSharedChannel("a", "", 0, 1, 0), kHostAttached);
    EXPECT_EQ(client->IsHostAttached(), 1);
    host->CloseHost();
    EXPECT_EQ(client->IsHostAttached(), 0);
    // After the host closes, 31 adds get indices 0..30, and the 32nd gets kTableFull, so 31
    // channels fit.
    for (int i = 0; i < 31; ++i) ASSERT_EQ(client->AddSharedChannel("a", "", 0, 1, 0), i);
    EXPECT_EQ(client->AddSharedChannel("a", "", 0, 1, 0), kTableFull);
    EXPECT_EQ(client->InputCount(), 31);
    host->OpenHost();
    // The table is full and a host is attached at the same time, yet the result is kHostAttached.
    // This shows the host check is made before the capacity check.
    EXPECT_EQ(client->AddSharedChannelEx("a", "", 0, 1, 0, "d", 0, 0, 0), kHostAttached);  // tested first
}

TEST_F(ChannelTable, SetValueConvertsRangeAndLambdaValues) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    // min and max are the channel range, type selects the conversion, value is what is set, and
    // stored and status are the slot contents expected afterwards.
    struct Case { float min, max; int type; double value; int16_t stored; uint8_t status; };
    // Type 0 scales min..max onto 0..1023 with rounding and clamping. For 0..5, 2.5 gives 511.5,
    // which rounds to 512; -1 clamps to 0 and 7 clamps to 1023. For -40..150, 55 is (55+40)/190 =
    // 0.5 of the range, which gives 512. The type 1 cases fit (value − 0.5) × 1000 wrapped to 16
    // bits: 1.0 gives 500, 0.3 gives -200, and 33.2685 gives 32768, which wraps to -32768.
    const Case cases[] = {
        {0, 5, 0, 2.5, 512, 9},       {0, 5, 0, -1, 0, 9},          {0, 5, 0, 7, 1023, 9},
        {0, 5, 0, nan, 0, 9},         {0, 5, 0, inf, 1023, 9},      {5, 0, 0, 2.5, 1023, 9},
        {5, 0, 0, nan, 1023, 9},      {3, 3, 0, 3, 0, 9},           {-40, 150, 0, 55, 512, 9},
        {0, 0, 1, 1.0, 500, 0},       {0, 0, 1, 0.3, -200, 0},      {0, 0, 1, 33.2685, -32768, 0},
        // Beyond 32 bits the value is what INT32_MIN leaves in 16 bits.
        {0, 0, 1, nan, 0, 0},         {0, 0, 1, 1e12, 0, 0},        {0, 0, 1, -inf, 0, 0},
    };
    auto client = Process(100);
    client->AttachSharedTable();
    for (const Case& c : cases) {
        int index = client->AddSharedChannel("c", "", c.min, c.max, c.type);
        ASSERT_GE(index, 0);
        client->SetSharedValue(index, c.value);
        const znx::SampleSlot& s = Data(*client).slots[index];
        // Each case adds a new channel. The 15 cases stay below the 31-channel limit, and earlier
        // slots are left alone.
        EXPECT_EQ(s.value, c.stored) << c.min << ".." << c.max << " type " << c.type << " value " << c.value;
        EXPECT_EQ(s.status, c.status);
    }
}

TEST_F(ChannelTable, DeclaredChannelsReadNoDataUntilSetAndUnknownIndicesAreIgnored) {
    auto client = Process(100);
    client->AttachSharedTable();
    client->AddSharedChannel("a", "", 0, 5, 0);
    client->AddSharedChannel("b", "", 0, 5, 0);
    client->SetSharedValue(1, 5);
    // The indices -1, 2, 31 and 1000 are all outside the two declared channels and are ignored
    // without any effect.
    for (int bad : {-1, 2, 31, 1000}) client->SetSharedValue(bad, 5);
    znx::SampleFrame f = Data(*client);
    // Channel 0 was declared but never set. Channel 1 was set to the top of its 0..5 range, which
    // gives 1023.
    EXPECT_EQ(f.slots[0].status, znx::kStatusNoData);
    EXPECT_EQ(f.slots[1].status, znx::kStatusPlain);
    EXPECT_EQ(f.slots[1].value, 1023);
    // Slot 2 keeps the helper's zero fill because GetData copies only declared slots.
    EXPECT_EQ(f.slots[2].status, 0);
    EXPECT_EQ(table->data.slots[2].status.load(), znx::kStatusNoData);  // nothing written past the count
}

TEST_F(ChannelTable, GetDataFillsHeadAndDeclaredSlotsOnly) {
    auto client = Process(100);
    client->AttachSharedTable();
    // With the range 0..1023, values map to themselves, so slot i holds 100 + i.
    for (int i = 0; i < 3; ++i) client->SetSharedValue(client->AddSharedChannel("c", "", 0, 1023, 0), 100 + i);
    Frame bytes;
    // The 0xAA fill shows exactly which bytes GetData writes.
    bytes.fill(0xAA);
    client->GetData(bytes.data());
    EXPECT_EQ(tq::LoadLE32(&bytes[0]), 147u);
    EXPECT_EQ(tq::LoadLE32(&bytes[4]), 0u);
    // The third LE32 word of the head is the channel count, 3.
    EXPECT_EQ(tq::LoadLE32(&bytes[8]), 3u);
    EXPECT_EQ(tq::LoadLE32(&bytes[12]), 0u);
    for (int i = 0; i < 3; ++i) {
        // Slots are 8 bytes each, starting at offset 16: a status byte, an LE16 value at +2, and
        // an LE32 at +4 that is zero here.
        EXPECT_EQ(bytes[16 + 8 * i], znx::kStatusPlain);
        EXPECT_EQ(tq::LoadLE16(&bytes[18 + 8 * i]), 100 + i);
        EXPECT_EQ(tq::LoadLE32(&bytes[20 + 8 * i]), 0u);
    }
    // GetData writes the first 268 bytes. Slots past the declared three are zeroed, and bytes from
    // 268 to the end of the buffer keep the fill.
    for (size_t b = 16 + 8 * 3; b < 268; ++b) ASSERT_EQ(bytes[b], 0) << "byte " << b;
    for (size_t b = 268; b < bytes.size(); ++b) ASSERT_EQ(bytes[b], 0xAA) << "byte " << b;
}

TEST_F(ChannelTable, DescriptionIsTheExchangeRecordTheLoggerReads) {
    auto client = Process(100);
    client->AttachSharedTable();
    client->AddSharedChannelEx("Oil Temp", "degC", -40, 150, 0, "OILBOX", 3, 17, 2);
    std::array<uint8_t, 232> bytes;
    bytes.fill(0xAA);
    ASSERT_EQ(client->GetInputDescription(0, bytes.data()), 0);
    // Offsets of the record as the logger's reader takes them.
    EXPECT_EQ(tq::LoadLE32(&bytes[0]), 0u);
    EXPECT_EQ(tq::LoadLE32(&bytes[4]), 65536u);
    EXPECT_EQ(tq::LoadLE32(&bytes[8]), 0u);
    // The name's space became an underscore. The unit and the device name come back unchanged.
    EXPECT_EQ(std::string(reinterpret_cast<char*>(&bytes[12])), "Oil_Temp");
    EXPECT_EQ(std::string(reinterpret_cast<char*>(&bytes[76])), "degC");
    EXPECT_EQ(std::string(reinterpret_cast<char*>(&bytes[124])), "OILBOX");
    EXPECT_EQ(tq::LoadLE32(&bytes[136]), 2u);
    // The device input (3), type code (17) and function code (2) land in single bytes at 140, 148
    // and 149.
    EXPECT_EQ(bytes[140], 3);
    EXPECT_EQ(bytes[148], 17);
    EXPECT_EQ(bytes[149], 2);
    EXPECT_EQ(tq::LoadLE32(&bytes[164]), 1024u);
    znx::InputDescription d = Description(*client, 0);
    EXPECT_FLOAT_EQ(d.rangeMin, -40.0f);
    EXPECT_FLOAT_EQ(d.rangeMax, 150.0f);
    // The volts 0..5 are filled in even though the call did not pass them.
    EXPECT_FLOAT_EQ(d.voltsLow, 0.0f);
    EXPECT_FLOAT_EQ(d.voltsHigh, 5.0f);
    EXPECT_EQ(d.tableParam1, 0.0f);
    EXPECT_EQ(d.tableParam2, 0u);
    // Everything the record does not name is zero.
    size_t nonZero = 0;
    for (size_t b = 188; b < 232; ++b) nonZero += bytes[b] != 0;
    EXPECT_EQ(nonZero, 0u);

    int rc = 0;
    // Index 1 was never added, so the call returns -1. The record still decodes, with sourceTag 0.
    znx::InputDescription none = Description(*client, 1, &rc);
    EXPECT_EQ(rc, -1);
    bytes.fill(0xAA);
    // A negative index also returns -1 and zeroes all 232 bytes over the 0xAA fill.
    EXPECT_EQ(client->GetInputDescription(-1, bytes.data()), -1);
    for (uint8_t b : bytes) ASSERT_EQ(b, 0);
    EXPECT_EQ(none.sourceTag, 0);
}

TEST_F(ChannelTable, TableIsClearedOnlyWhenTheLastInstanceGoesWithoutAHost) {
    auto a = Process(100);
    auto b = Process(101);
    a->AttachSharedTable();
    // The same pid attaching twice counts as two instances. The table therefore holds three
    // instances and survives until all three detach.
    a->AttachSharedTable();  // two instances in one process
    b->AttachSharedTable();
    a->AddSharedChannel("x", "", 0, 5, 0);
    a->DetachSharedTable();
    b->DetachSharedTable();
    EXPECT_EQ(a->InputCount(), 1);
    a->DetachSharedTable();
    // The last detach, with no host open, clears the count and the instance counter.
    EXPECT_EQ(a->InputCount(), 0);
    EXPECT_EQ(table->liveInstances.load(), 0);
    EXPECT_EQ(table->data.slots[0].status.load(), 0);  // cleared, not "no data"
}

TEST_F(ChannelTable, AHostAttachedAtTheLastDetachKeepsChannelsAndValues) {
    auto client = Process(100);
    auto host = Process(200);
    client->AttachSharedTable();
    client->AddSharedChannel("old", "", 0, 5, 0);
    client->SetSharedValue(0, 2.5);
    host->OpenHost();
    // The host is open at the last detach, so the channel and its value, 512 for 2.5 of 0..5, are
    // kept.
    client->DetachSharedTable();
    EXPECT_EQ(host->InputCount(), 1);
    EXPECT_EQ(Data(*host).slots[0].value, 512);
    // ClearSharedTable is refused with -1 while the host is open.
    EXPECT_EQ(client->ClearSharedTable(), -1);

    // A new first instance gets "no data" but keeps the count and can set values.
    client->AttachSharedTable();
    // Attaching again as the first instance marks slots as no data but keeps the count, so index 0
    // can still be set.
    EXPECT_EQ(Data(*host).slots[0].status, znx::kStatusNoData);
    client->SetSharedValue(0, 5);
    EXPECT_EQ(Data(*host).slots[0].value, 1023);
    host->CloseHost();
    // Once the host has closed, adds are allowed again and continue from the kept count, giving
    // index 1.
    EXPECT_EQ(client->AddSharedChannel("new", "", 0, 5, 0), 1);
}

TEST_F(ChannelTable, ADeadHostOrClientLocksNobodyOut) {
    auto client = Process(100);
    auto host = Process(200);
    client->AttachSharedTable();
    host->OpenHost();
    ASSERT_EQ(client->AddSharedChannel("a", "", 0, 5, 0), kHostAttached);
    // Marking the host's pid dead makes IsHostAttached report 0 and lets Add succeed without
    // CloseHost.
    dead.insert(200);
    EXPECT_EQ(client->IsHostAttached(), 0);
    EXPECT_EQ(client->AddSharedChannel("a", "", 0, 5, 0), 0);

    // The client dies holding its instance; the next one to attach finds the
    // table cleared as if it had detached.
    dead.insert(100);
    // Pid 100 still holds an instance when it dies. Attaching as 300 treats it as detached, so the
    // table is cleared and liveInstances counts only the new instance.
    auto next = Process(300);
    next->AttachSharedTable();
    EXPECT_EQ(next->InputCount(), 0);
    EXPECT_EQ(table->liveInstances.load(), 1);
    EXPECT_EQ(next->AddSharedChannel("b", "", 0, 5, 0), 0);
    // A channel that was just added reads no data until a value is set.
    EXPECT_EQ(Data(*next).slots[0].status, znx::kStatusNoData);
}

// A client killed while the host reads: its channels go offline, the other
// client's stay live.
TEST_F(ChannelTable, AKilledClientsChannelsReadNoData) {
    // first owns channels 0 and 2, and second owns channel 1. The range 0..1023 makes the stored
    // values equal the values set.
    auto first = Process(100), second = Process(101), host = Process(200);
    first->AttachSharedTable();
    second->AttachSharedTable();
    ASSERT_EQ(first->AddSharedChannel("a", "", 0, 1023, 0), 0);
    ASSERT_EQ(second->AddSharedChannel("b", "", 0, 1023, 0), 1);
    ASSERT_EQ(first->AddSharedChannel("c", "", 0, 1023, 0), 2);
    first->SetSharedValue(0, 10);
    second->SetSharedValue(1, 20);
    first->SetSharedValue(2, 30);
    host->OpenHost();
    EXPECT_EQ(Data(*host).slots[0].status, znx::kStatusPlain);

    // After pid 100 dies, the host's next read shows both of its slots as no data with value 0.
    // The other client's slot keeps 20.
    dead.insert(100);
    const znx::SampleFrame f = Data(*host);
    EXPECT_EQ(f.slots[0].status, znx::kStatusNoData);
    EXPECT_EQ(f.slots[0].value, 0);
    EXPECT_EQ(f.slots[1].status, znx::kStatusPlain);
    EXPECT_EQ(f.slots[1].value, 20);
    EXPECT_EQ(f.slots[2].status, znx::kStatusNoData);
    EXPECT_EQ(host->InputCount(), 3);  // still declared: the host keeps its channel list
}

} // namespace
