/*
 * Exercises CLogChain as a fixed-capacity store of device records. The tests cover loading chain
 * files, the default chain built when the file is missing, byte-identical saving, per-device
 * settings files, refusal of damaged files, the device order, and moving devices into and out of
 * the numbered chain. Files are made with ChainFileBytes and MakeDevice and written into the
 * fixture's folder, and each test constructs its own CLogChain with a capacity. The fixture's
 * helpers turn a loaded chain back into file bytes, or into the list of in-chain names and
 * positions that the ordering tests compare.
 */
#include <algorithm>
#include <fstream>
#include <iterator>

#include <gtest/gtest.h>

#include "ChainFixtures.h"
#include "vqchain/LogChain.h"

namespace {

using namespace vq;
using vqtest::ChainEnv;
using vqtest::ChainFileBytes;
using vqtest::MakeDevice;
using vqtest::MakeTable;

class LogChainTest : public ChainEnv {
protected:
    // Drops free records and encodes the rest in store order with the default record and block
    // sizes, so the result equals an input file only when that file was already in store order and
    // used those sizes.
    std::vector<uint8_t> StoreBytes(const CLogChain& chain) {
        std::vector<ChainDevice> devices;
        for (int i = 0; i < chain.Capacity(); ++i) devices.push_back(chain.Record(i));
        devices.erase(std::remove_if(devices.begin(), devices.end(), [](const ChainDevice& d) { return d.IsFree(); }),
                      devices.end());
        return ChainFileBytes(devices);
    }
    std::vector<uint8_t> ReadAll(const std::filesystem::path& p) {
        std::ifstream in(p, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), {}};
    }
    // Names of the in-chain records in store order with their positions.
    std::vector<std::pair<std::string, int>> Chain(const CLogChain& chain) {
        std::vector<std::pair<std::string, int>> out;
        for (int i = 0; i < chain.Capacity(); ++i)
            if (chain.Record(i).rec.inChain) out.emplace_back(GetText(chain.Record(i).rec.name), chain.Record(i).rec.position);
        return out;
    }
};

TEST_F(LogChainTest, MissingChainFileBuildsTheDefaultChain) {
    CLogChain chain(64);
    // A missing file is not an error: Load returns 1 and builds three devices, namely the meter
    // VQ-1 at position 0, VQN_2 of type 1 outside the chain, and __Math at 254.
    ASSERT_EQ(chain.Load(Dir() / "Trakmere.tqc"), 1);
    EXPECT_EQ(chain.CountDevices(0), 3);

    // Lookup ignores case, so vq-1 finds VQ-1.
    ChainDevice* meter = chain.FindByName("vq-1");
    ASSERT_NE(meter, nullptr);
    EXPECT_EQ(meter->rec.type, 0);
    EXPECT_EQ(meter->rec.inChain, 1);
    EXPECT_EQ(meter->rec.position, 0);
    ASSERT_EQ(meter->channels.size(), 6u);
    for (int i = 0; i < 6; ++i) {
        const ChannelBlock& b = meter->channels[size_t(i)].block;
        // Channel indices start at 0 and sequence numbers at 1, and each channel takes its palette
        // colour by index.
        EXPECT_EQ(b.index, i);
        EXPECT_EQ(b.sequence, i + 1);
        EXPECT_EQ(b.red, ChannelPalette(i).red);
        EXPECT_EQ(b.blue, ChannelPalette(i).blue);
    }
    EXPECT_EQ(GetText(meter->channels[0].block.name), "VQ-1_air/fuel");
    EXPECT_EQ(meter->channels[0].block.kind, 1);
    EXPECT_EQ(GetText(meter->channels[3].block.name), "VQ-1_Input 3");

    ChainDevice* head = chain.FindByName("VQN_2");
    ASSERT_NE(head, nullptr);
    EXPECT_EQ(head->rec.type, 1);
    EXPECT_EQ(head->rec.inChain, 0);
    ChainDevice* math = chain.FindByName("__Math");
    ASSERT_NE(math, nullptr);
    EXPECT_EQ(math->rec.inChain, 0);
    EXPECT_EQ(math->rec.position, 254);
    // Only the in-chain meter's six channels count as logged.
    EXPECT_EQ(chain.CountLogChannels(), 6);

    CLogChain settings(1);
    // A chain with capacity 1 still returns 1 for a missing file, but builds no default devices.
    EXPECT_EQ(settings.Load(Dir() / "none.tqc"), 1);
    EXPECT_EQ(settings.CountDevices(0), 0);
}

TEST_F(LogChainTest, ChainFileRoundTripIsByteIdentical) {
    // Already in store order, without a meter whose channels the load rebuilds.
    std::vector<ChainDevice> devices = {MakeDevice(2, "BOX", 1, 0, 5, true), MakeDevice(13, "OBD", 1, 1, 16, false),
                                        MakeDevice(9, "AUX9", 0, 255, 5, true), MakeDevice(254, "__Math", 0, 254, 0, false)};
    const std::vector<uint8_t> file = ChainFileBytes(devices);
    WriteFile(Dir() / "Trakmere.tqc", file);

    CLogChain chain(64);
    ASSERT_EQ(chain.Load(Dir() / "Trakmere.tqc"), 1);
    EXPECT_EQ(chain.CountDevices(0), 4);
    ChainDevice* box = chain.FindByName("BOX");
    ASSERT_NE(box, nullptr);
    // MakeDevice with tables gives channel 2 a three-point table and channel 1 none.
    ASSERT_TRUE(box->channels[2].lookup.has_value());
    EXPECT_EQ(box->channels[2].lookup->points.size(), 3u);
    EXPECT_FALSE(box->channels[1].lookup.has_value());
    // The load must not reorder or rewrite anything, so re-encoding the loaded records gives the
    // original bytes.
    EXPECT_EQ(StoreBytes(chain), file);
}

TEST_F(LogChainTest, SettingsFileKeepsBlocksAndTables) {
    ChainDevice device = MakeDevice(10, "INBOX", 1, 3, 5, true);
    device.rec.accessory = 1;
    const auto path = Dir() / "INBOX.tqc";
    // SaveDeviceSettings writes exactly the bytes that DeviceSettingsBytes gives for the device.
    ASSERT_EQ(CLogChain::SaveDeviceSettings(path, device), SaveResult::Saved);
    const std::vector<uint8_t> file = ReadAll(path);
    EXPECT_EQ(file, CLogChain::DeviceSettingsBytes(device));

    CLogChain settings(1);
    ASSERT_EQ(settings.Load(path), 1);
    const ChainDevice& loaded = settings.Record(0);
    // Loading a settings file resets accessory from 1 to 0 and leaves the device out of the chain
    // at position 255, while each channel block stays byte for byte.
    EXPECT_EQ(loaded.rec.accessory, 0);
    EXPECT_EQ(loaded.rec.inChain, 0);
    EXPECT_EQ(loaded.rec.position, 255);
    ASSERT_EQ(loaded.channels.size(), 5u);
    for (size_t i = 0; i < 5; ++i) {
        EXPECT_EQ(std::memcmp(&loaded.channels[i].block, &device.channels[i].block, sizeof(ChannelBlock)), 0);
        ASSERT_EQ(loaded.channels[i].lookup.has_value(), device.channels[i].lookup.has_value());
        if (loaded.channels[i].lookup) {
            EXPECT_EQ(loaded.channels[i].lookup->points.size(), device.channels[i].lookup->points.size());
            EXPECT_EQ(loaded.channels[i].lookup->points[1].value, device.channels[i].lookup->points[1].value);
            EXPECT_EQ(loaded.channels[i].lookup->spare, device.channels[i].lookup->spare);
        }
    }
    // A settings file is as long as a one-device chain file. Encoding the loaded device reproduces
    // it, even though accessory, inChain and position differ from the device that was saved.
    EXPECT_EQ(ChainFileBytes({loaded}).size(), file.size());
    EXPECT_EQ(CLogChain::DeviceSettingsBytes(loaded), file);
}

TEST_F(LogChainTest, DevicesBeyondPosition33LeaveTheChain) {
    // FAR sits at position 40 and the load takes it out of the chain, so only NEAR's five channels
    // are logged.
    WriteFile(Dir() / "c.tqc", ChainFileBytes({MakeDevice(2, "FAR", 1, 40, 5, false), MakeDevice(9, "NEAR", 1, 0, 5, false)}));
    CLogChain chain(64);
    ASSERT_EQ(chain.Load(Dir() / "c.tqc"), 1);
    EXPECT_EQ(chain.FindByName("FAR")->rec.inChain, 0);
    EXPECT_EQ(chain.FindByName("NEAR")->rec.inChain, 1);
    EXPECT_EQ(chain.CountLogChannels(), 5);
}

// Each case builds its file on demand, together with the expected Load result and the number of
// devices that remain.
struct DamageCase {
    const char* what;
    std::function<std::vector<uint8_t>()> file;
    int result;
    int devicesLoaded;
};

TEST_F(LogChainTest, DamagedFilesAreRefused) {
    auto good = [] { return ChainFileBytes({MakeDevice(2, "ONE", 0, 255, 5, true), MakeDevice(9, "TWO", 0, 255, 5, true)}); };
    // The second record starts after a 20-byte header, the first record of 2088 bytes, its five
    // blocks of 8628 bytes, and three tables of three 8-byte points plus 16 bytes each.
    const size_t secondRecord = 20 + 2088 + 5 * 8628 + 3 * (3 * 8 + 16);
    auto patch32 = [](std::vector<uint8_t> f, size_t at, uint32_t v) {
        tq::StoreLE32(f.data() + at, v);
        return f;
    };
    // Damage to the header at offsets 0, 8 and 16 fails the load with 0. Damage to the second
    // record keeps the first device. A bad count in the first device's first table keeps neither
    // device.
    const DamageCase cases[] = {
        {"short header", [&] { auto f = good(); f.resize(19); return f; }, 0, 0},
        {"record too large", [&] { return patch32(good(), 8, 3000); }, 0, 0},
        {"foreign block size", [&] { return patch32(good(), 16, 8000); }, 0, 0},
        {"header size past the end", [&] { return patch32(good(), 0, 1u << 30); }, 0, 0},
        {"unknown device type", [&] { return patch32(good(), secondRecord, 77); }, 1, 1},
        {"too many blocks", [&] { return patch32(good(), secondRecord + 36, 65); }, 1, 1},
        {"negative block count", [&] { return patch32(good(), secondRecord + 36, 0xFFFFFFFFu); }, 1, 1},
        {"table count zero", [&] { return patch32(good(), 20 + 2088 + 5 * 8628, 0); }, 1, 0},
        {"table count huge", [&] { return patch32(good(), 20 + 2088 + 5 * 8628, 5000); }, 1, 0},
        {"truncated blocks", [&] { auto f = good(); f.resize(secondRecord + 2088 + 100); return f; }, 1, 1},
    };
    for (const DamageCase& c : cases) {
        SCOPED_TRACE(c.what);
        WriteFile(Dir() / "bad.tqc", c.file());
        CLogChain chain(64);
        // The sink is shared by all cases, so counting its messages before this load isolates the
        // load's own: exactly one on refusal.
        const size_t shownBefore = m_sink.Shown().size();
        EXPECT_EQ(chain.Load(Dir() / "bad.tqc"), c.result);
        EXPECT_EQ(chain.CountDevices(0), c.devicesLoaded);
        if (c.result == 0) {
            ASSERT_EQ(m_sink.Shown().size(), shownBefore + 1);
            EXPECT_EQ(m_sink.Shown().back().text, "Could not read Log Chain file");
        }
    }
}

TEST_F(LogChainTest, ShortRecordsKeepTheirInitialTail) {
    // A record size of 40, with the file cut at the header plus 40 bytes, gives a record shorter
    // than the chain's own, so the fields past byte 40 keep their initial zero.
    std::vector<uint8_t> file = ChainFileBytes({MakeDevice(7, "GAUGE", 0, 255, 0, false)}, 40);
    file.resize(20 + 40);
    WriteFile(Dir() / "s.tqc", file);
    CLogChain chain(64);
    ASSERT_EQ(chain.Load(Dir() / "s.tqc"), 1);
    ChainDevice* g = chain.FindByName("GAUGE");
    ASSERT_NE(g, nullptr);
    EXPECT_EQ(g->rec.deviceConfig[0], 0);
}

TEST_F(LogChainTest, CompareDevicesIsAStrictWeakOrder) {
    ChainDevice a = MakeDevice(2, "A", 1, 3, 0, false), b = MakeDevice(9, "B", 1, 3, 0, false);
    // Two in-chain devices at the same position are equivalent, since neither sorts before the
    // other, and no device sorts before itself.
    EXPECT_FALSE(CompareDevices(a, b));
    EXPECT_FALSE(CompareDevices(b, a));
    EXPECT_FALSE(CompareDevices(a, a));
    ChainDevice out1 = MakeDevice(9, "zed", 0, 255, 0, false), out2 = MakeDevice(9, "Alpha", 0, 255, 0, false);
    // Out-of-chain devices sort by name, so Alpha comes before zed, and they come after any
    // in-chain device; a free record comes after __Math.
    EXPECT_TRUE(CompareDevices(out2, out1));
    EXPECT_TRUE(CompareDevices(a, out2));
    ChainDevice freeRec;
    freeRec.rec = FreeDeviceRecord();
    EXPECT_TRUE(CompareDevices(MakeDevice(254, "__Math", 0, 254, 0, false), freeRec));
}

TEST_F(LogChainTest, InsertRenumberAndRemove) {
    CLogChain chain(8);
    chain.Load(Dir() / "missing.tqc");
    // Removing the default meter leaves VQN_2 and __Math, neither of which is in the chain.
    chain.RemoveDevice(chain.FindByName("VQ-1"));
    EXPECT_EQ(chain.CountDevices(0), 2);
    EXPECT_TRUE(Chain(chain).empty());

    // After the last of an empty chain is position 0; of 0, 1, 2 it is 3.
    ASSERT_EQ(chain.AddNewDevice(2, "BOX1", 1, 1), 1);
    // Position 256 appends after the last in-chain device: 0 in the empty chain here, then 1, 2
    // and 3 for the next three.
    chain.InsertDevice(chain.FindByName("BOX1"), 256);
    EXPECT_EQ(chain.FindByName("BOX1")->rec.position, 0);
    chain.AddNewDevice(9, "BOX2", 1, 1);
    chain.AddNewDevice(10, "BOX3", 1, 1);
    chain.AddNewDevice(13, "OBD", 1, 0);
    chain.InsertDevice(chain.FindByName("BOX2"), 256);
    chain.InsertDevice(chain.FindByName("BOX3"), 256);
    chain.InsertDevice(chain.FindByName("OBD"), 256);
    EXPECT_EQ(chain.FindByName("OBD")->rec.position, 3);

    // The head slot needs a first-generation meter in the chain.
    chain.AddNewDevice(2, "HEADBOX", 0, 1);
    // Position -1 is refused while no type-0 meter is in the chain.
    chain.InsertDevice(chain.FindByName("HEADBOX"), -1);
    EXPECT_EQ(chain.FindByName("HEADBOX")->rec.inChain, 0);

    // A meter at 0 pushes the rest up; a head device then takes -1.
    chain.AddNewDevice(0, "VQ-1", 1, 0);
    // Inserting the meter at 0 moves BOX1 through OBD up by one, after which HEADBOX can take -1.
    chain.InsertDevice(chain.FindByName("VQ-1"), 0);
    chain.InsertDevice(chain.FindByName("HEADBOX"), -1);
    using Row = std::pair<std::string, int>;
    EXPECT_EQ(Chain(chain), (std::vector<Row>{{"HEADBOX", -1}, {"VQ-1", 0}, {"BOX1", 1}, {"BOX2", 2}, {"BOX3", 3}, {"OBD", 4}}));
    EXPECT_EQ(chain.FindByPosition(2)->rec.type, 9);

    // Taking the meter out takes its head device too; the rest close up from 0.
    ChainDevice* out = chain.Renumber(chain.FindByName("VQ-1"));
    ASSERT_NE(out, nullptr);
    EXPECT_EQ(GetText(out->rec.name), "VQ-1");
    EXPECT_EQ(out->rec.position, 255);
    EXPECT_EQ(chain.FindByName("HEADBOX")->rec.inChain, 0);
    EXPECT_EQ(Chain(chain), (std::vector<Row>{{"BOX1", 0}, {"BOX2", 1}, {"BOX3", 2}, {"OBD", 3}}));

    // Removal frees the record and closes the gap, so BOX3 moves from 2 to 1 and OBD from 3 to 2.
    chain.RemoveDevice(chain.FindByName("BOX2"));
    EXPECT_EQ(chain.FindByName("BOX2"), nullptr);
    EXPECT_EQ(Chain(chain), (std::vector<Row>{{"BOX1", 0}, {"BOX3", 1}, {"OBD", 2}}));

    // Type 1 never takes a numbered place.
    chain.InsertDevice(chain.FindByName("VQN_2"), 0);
    EXPECT_EQ(chain.FindByName("VQN_2")->rec.inChain, 0);

    // A full store refuses more.
    while (chain.AddNewDevice(7, "G", 1, 0)) {}
    // AddNewDevice returns 0 once all eight records are used, which ends the loop with the count
    // equal to the capacity.
    EXPECT_EQ(chain.CountDevices(0), chain.Capacity());
}

TEST_F(LogChainTest, NamesAndLookups) {
    CLogChain chain(8);
    chain.Load(Dir() / "missing.tqc");
    chain.AddNewDevice(2, "VQ-1.B", 1, 0);
    // VQ-1 and VQ-1.B both exist, so the next free suffix is .C; a name not in use comes back
    // unchanged.
    EXPECT_EQ(chain.MakeUniqueName("VQ-1"), "VQ-1.C");
    EXPECT_EQ(chain.MakeUniqueName("NEW"), "NEW");

    chain.AddNewDevice(3, "LONGNAMEXYZ", 1, 0);
    // Names are cut to eight characters, and lookup ignores case.
    ChainDevice* gauge = chain.FindByName("longname");
    ASSERT_NE(gauge, nullptr);
    ASSERT_EQ(gauge->channels.size(), 1u);
    EXPECT_EQ(GetText(gauge->channels[0].block.name), "LONGNAME_air/fuel");
    // A type-3 device gets one air/fuel channel at 147, with values 14.7 × (0.5 + 0.001 × code),
    // which is 22.3881 at code 1023.
    EXPECT_EQ(gauge->channels[0].block.afrTimes10, 147);
    EXPECT_FLOAT_EQ(gauge->channels[0].block.values[1023], 14.7f * (0.5f + 0.001f * 1023));
    // The new name comes first and is cut to eight characters, and the channels' device field
    // follows the rename.
    chain.RenameDevice("RENAMED12", "LONGNAME");
    gauge = chain.FindByName("RENAMED1");
    ASSERT_NE(gauge, nullptr);
    EXPECT_EQ(GetText(gauge->channels[0].block.device), "RENAMED1");

    EXPECT_EQ(chain.CollectDevicesOfType(2, 0), 1);
    EXPECT_EQ(chain.CollectDevicesOfType(0, 2), 1);
    EXPECT_EQ(chain.CollectDevicesOfType(0, 1), 0);
    EXPECT_EQ(chain.CountDevices(1), 4);
    EXPECT_EQ(chain.CountDevices(7), 0);

    ChainDevice* box = chain.FindByName("VQ-1.B");
    ASSERT_EQ(box->channels.size(), 5u);
    // Channel index 2 of an input box is described one-based as Input 3, the meter's channel 0 has
    // its own text, and a null block gives an empty string.
    EXPECT_EQ(chain.DescribeInputSource(&box->channels[2].block), "Input 3");
    EXPECT_EQ(chain.DescribeInputSource(&chain.FindByName("VQ-1")->channels[0].block), "WB-O2 Sensor");
    EXPECT_EQ(chain.DescribeInputSource(nullptr), "");

    int offset = -1;
    // GetDeviceIcon returns an icon number and writes an offset through the pointer; type 8 gets
    // -1, while types -1 and 40 still get icon numbers.
    EXPECT_EQ(GetDeviceIcon(2, true, &offset), 216);
    EXPECT_EQ(offset, 9);
    EXPECT_EQ(GetDeviceIcon(12, false, &offset), 248);
    EXPECT_EQ(GetDeviceIcon(8, false, &offset), -1);
    EXPECT_EQ(GetDeviceIcon(-1, true, &offset), 218);
    EXPECT_EQ(GetDeviceIcon(40, false, &offset), 224);
}

} // namespace
