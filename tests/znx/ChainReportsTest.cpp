// What the logger stored for a chain's inputs against what the chain reports
// across reconnects and starts: accessories, modes and ranges chosen in the
// logger stay with their input; a device-side change brings the chain's
// defaults; identical devices are told apart by their serials; a damaged
// count loses nothing; the programmer reads what is written.
#include "znx/ChainStream.h"
#include "znx/znx.h"
#include "znx/znx_fake.h"

#include "platform/RegistryKey.h"
#include "vqchain/ChannelSources.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

using namespace znx;

namespace {

constexpr int kFakeId = 78;
const char kStoreKey[] = "Software\\quellarczivizididev\\Trakmere2.0 0\\ZNX";
constexpr uint8_t kThermoAmp = 65; // the meter's "Thermocouple Amplifier"
constexpr uint8_t kRpmMode = 0x10, kRpmSecondRange = 0x11, kThermocoupleMode = 0x40, kPressureMode = 0x70;

ChainDevice Device(uint8_t type, uint8_t readings, uint32_t serial)
{
    ChainDevice d;
    d.type = type;
    d.readings = readings;
    d.serial = serial;
    return d;
}

// The simulator's chain: a meter (mixture + five inputs) and a five-input box.
std::vector<ChainDevice> MeterAndBox() { return {Device(0, 6, 1001), Device(9, 5, 2002)}; }

std::vector<uint8_t> ChainMessage(const std::vector<ChainDevice>& devices)
{
    tq::ByteWriter w;
    EncodeChainDescription(MakeChainDescription(devices), w);
    std::vector<uint8_t> out;
    AppendOtherPacket(out, kChainMessageFlags, w.buffer().data(), w.size());
    return out;
}

using Set = std::vector<ZnxInputDescription>;

class ChainReports : public ::testing::Test {
protected:
    void SetUp() override
    {
        dir = std::filesystem::temp_directory_path() / ("tq_znx_reports_" + std::to_string(::getpid()));
        std::filesystem::remove_all(dir);
        setenv("TRAKMERE_REGISTRY_DIR", dir.c_str(), 1);
    }
    void TearDown() override
    {
        Disconnect();
        std::filesystem::remove_all(dir);
    }

    // A link to a chain of these devices, which has described itself.
    static void Connect(const std::vector<ChainDevice>& devices)
    {
        Disconnect();
        ZnxFakeInstall(kFakeId);
        ASSERT_EQ(ZnxOpen(kFakeId, ZNX_MODE_STREAM), 0);
        ASSERT_NO_FATAL_FAILURE(ChainChanges(devices));
    }
    // The chain on the open link describes itself anew, as after a device was plugged in.
    static void ChainChanges(const std::vector<ChainDevice>& devices)
    {
        const auto bytes = ChainMessage(devices);
        ASSERT_EQ(ZnxFakePush(bytes.data(), int(bytes.size())), 0);
        ASSERT_EQ(ZnxQueryChain(1, 0), 0);
    }
    static void Disconnect()
    {
        ZnxClose();
        ZnxFakeRemove();
    }
    // The live chain's inputs as the logger builds its channels from them.
    static Set Walk()
    {
        int n = 0;
        EXPECT_EQ(ZnxGetInputCount(0, &n), 0);
        Set out(size_t(n > 0 ? n : 0));
        for (int i = 0; i < n; ++i) EXPECT_EQ(ZnxGetInputDescription(0, i, &out[size_t(i)]), 0);
        return out;
    }
    // The logger's store: the channels handed over, then committed.
    static void Store(const Set& set)
    {
        for (const auto& d : set) ASSERT_EQ(ZnxStoreInputDescription(ZNX_STORE_ADD, &d, nullptr, 0, nullptr), 0);
        ASSERT_EQ(ZnxStoreInputDescription(ZNX_STORE_COMMIT, nullptr, nullptr, 0, nullptr), 0);
    }
    static std::optional<std::vector<uint8_t>> Value(const std::string& name)
    {
        tq::RegistryKey key;
        if (!key.Open(kStoreKey)) return std::nullopt;
        return key.ReadBytes(name);
    }
    // The input of a device (type, serial-free chain position from 1) and input number.
    static const ZnxInputDescription* Find(const Set& set, int type, int position, int input)
    {
        char device[16];
        std::snprintf(device, sizeof device, "%s-%d", type == 0 ? "VQ1" : "JX12", position);
        for (const auto& d : set)
            if (d.deviceType == type && d.deviceInput == input && std::strcmp(d.deviceName, device) == 0) return &d;
        return nullptr;
    }
    static ZnxInputDescription* Find(Set& set, int type, int position, int input)
    {
        return const_cast<ZnxInputDescription*>(Find(static_cast<const Set&>(set), type, position, input));
    }

    std::filesystem::path dir;
};

// What the Configure Input page makes of a channel when a mode/range is chosen.
void ChooseMode(ZnxInputDescription& d, uint8_t code, uint8_t modeRange, const char* name)
{
    ASSERT_EQ(ZnxGetInputConversion(code, d.deviceInput, modeRange, &d), 0);
    SetFixedText(d.name, name);
}

// The page's accessory choice: the device's other inputs share the accessory
// with mode/range 0; the chosen input takes its conversion and a name.
void ChooseAccessory(Set& set, int type, int input, uint8_t accessory, const char* name)
{
    for (auto& d : set)
        if (d.deviceType == type && d.deviceInput != 0 && d.kind != kKindLambda && d.kind != kKindAfr) {
            d.accessory = accessory;
            d.modeRange = 0;
            if (d.deviceInput == input) ChooseMode(d, accessory, 0, name);
        }
}

} // namespace

// Modes, ranges and accessories chosen in the logger come back with their
// inputs at the next connect; when the chain itself reports an input
// otherwise than when it was stored, the input gets the chain's description.
TEST_F(ChainReports, ChosenModesRangesAndAccessoriesStayWithTheirInputs)
{
    struct Case {
        const char* what;
        std::function<void(Set&)> configure;                  // what the user did, online
        std::function<void(std::vector<ChainDevice>&)> device; // what changed on the devices since
        std::function<void(const Set&)> check;                 // the next connect's channels
    };
    auto named = [](const Set& s, int type, int input) {
        const ZnxInputDescription* d = Find(s, type, type == 0 ? 1 : 2, input);
        return d ? std::string(d->name) : std::string("(none)");
    };
    const Case cases[] = {
        {"mode chosen (box input 1: RPM)",
         [](Set& s) { ChooseMode(*Find(s, 9, 2, 0), 9, kRpmMode, "EngRPM"); }, {},
         [&](const Set& s) {
             const ZnxInputDescription* d = Find(s, 9, 2, 0);
             EXPECT_STREQ(d->name, "EngRPM");
             EXPECT_EQ(d->modeRange, kRpmMode);
             EXPECT_STREQ(d->unit, "RPM");
             EXPECT_EQ(d->rangeMax, 10230.0f);
             EXPECT_EQ(d->configured, 1u);
         }},
        {"range chosen (box input 2: RPM, second range)",
         [](Set& s) { ChooseMode(*Find(s, 9, 2, 1), 9, kRpmSecondRange, "Rpm2"); }, {},
         [&](const Set& s) {
             const ZnxInputDescription* d = Find(s, 9, 2, 1);
             EXPECT_STREQ(d->name, "Rpm2");
             EXPECT_EQ(d->modeRange, kRpmSecondRange);
             EXPECT_EQ(d->rangeMax, 20460.0f);
         }},
        {"accessory chosen on the meter's input 2, spread to its others",
         [](Set& s) {
             ChooseAccessory(s, 0, 1, kThermoAmp, "EGT2");
             SetFixedText(Find(s, 0, 1, 3)->name, "Typed4");
         },
         {},
         [&](const Set& s) {
             EXPECT_EQ(named(s, 0, 1), "EGT2");
             EXPECT_STREQ(Find(s, 0, 1, 1)->unit, "degC");
             EXPECT_EQ(Find(s, 0, 1, 1)->rangeMax, 1093.0f);
             EXPECT_EQ(named(s, 0, 3), "Typed4");
             for (int input = 1; input <= 5; ++input) {
                 EXPECT_EQ(Find(s, 0, 1, input)->accessory, kThermoAmp) << input;
                 EXPECT_EQ(Find(s, 0, 1, input)->modeRange, 0) << input;
             }
             EXPECT_EQ(Find(s, 0, 1, 0)->accessory, 255) << "the mixture input keeps the chain's";
         }},
        {"the device's own mode of box input 1 changed: the chain's description",
         [](Set& s) {
             ChooseMode(*Find(s, 9, 2, 0), 9, kRpmMode, "EngRPM");
             SetFixedText(Find(s, 9, 2, 1)->name, "Other");
         },
         [](std::vector<ChainDevice>& d) { d[1].modeRange[0] = kThermocoupleMode; },
         [&](const Set& s) {
             const ZnxInputDescription* d = Find(s, 9, 2, 0);
             EXPECT_STREQ(d->name, "EGT_1");
             EXPECT_EQ(d->modeRange, kThermocoupleMode);
             EXPECT_STREQ(d->unit, "degC");
             EXPECT_EQ(named(s, 9, 1), "Other") << "the device's other inputs stay";
         }},
        {"an accessory fitted on the device: the chain's descriptions of its inputs",
         [](Set& s) { ChooseAccessory(s, 0, 1, kThermoAmp, "EGT2"); },
         [](std::vector<ChainDevice>& d) { d[0].accessory = kThermoAmp; },
         [&](const Set& s) {
             EXPECT_EQ(named(s, 0, 1), "EGT_2");
             EXPECT_EQ(Find(s, 0, 1, 1)->modeRange, 0);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::filesystem::remove_all(dir);
        std::vector<ChainDevice> devices = MeterAndBox();
        ASSERT_NO_FATAL_FAILURE(Connect(devices));
        Set set = Walk();
        ASSERT_EQ(set.size(), 11u);
        c.configure(set);
        ASSERT_NO_FATAL_FAILURE(Store(set));
        if (c.device) c.device(devices);
        // Disconnect, Connect; then as at the next start, whose first store
        // hands over the channels of the stored set before the chain's are built.
        for (int round = 0; round < 2; ++round) {
            SCOPED_TRACE(round == 0 ? "reconnected" : "next start");
            ASSERT_NO_FATAL_FAILURE(Connect(devices));
            if (round == 1) {
                Set kept;
                int n = 0;
                ASSERT_EQ(ZnxGetInputCount(1, &n), 0);
                for (int i = 0; i < n; ++i) {
                    ZnxInputDescription d{};
                    if (ZnxGetInputDescription(1, i, &d) == 0) kept.push_back(d);
                }
                ASSERT_NO_FATAL_FAILURE(Store(kept));
            }
            const Set back = Walk();
            ASSERT_EQ(back.size(), 11u);
            c.check(back);
            ASSERT_NO_FATAL_FAILURE(Store(back));
        }
    }
}

// A record stored before the chain's report was kept matches on the device
// input and kind class, keeps its own accessory and mode, and gets a report
// at the next store. A report stays across a run that ends offline.
TEST_F(ChainReports, RecordsWithoutAReportAndStoresOffline)
{
    ASSERT_NO_FATAL_FAILURE(Connect(MeterAndBox()));
    Set set = Walk();
    ASSERT_NO_FATAL_FAILURE(ChooseMode(*Find(set, 9, 2, 0), 9, kRpmMode, "EngRPM"));
    ChooseAccessory(set, 0, 1, kThermoAmp, "EGT2");
    Disconnect();
    // Offline with nothing stored: no report to keep.
    ASSERT_NO_FATAL_FAILURE(Store(set));
    for (int i = 0; i < 11; ++i) EXPECT_FALSE(Value("LogChainSource_" + std::string(i < 10 ? "0" : "") + std::to_string(i))) << i;

    ASSERT_NO_FATAL_FAILURE(Connect(MeterAndBox()));
    Set back = Walk();
    EXPECT_STREQ(Find(back, 9, 2, 0)->name, "EngRPM");
    EXPECT_EQ(Find(back, 9, 2, 0)->modeRange, kRpmMode);
    EXPECT_STREQ(Find(back, 0, 1, 1)->name, "EGT2");
    EXPECT_EQ(Find(back, 0, 1, 5)->accessory, kThermoAmp);
    ASSERT_NO_FATAL_FAILURE(Store(back));
    // Record 6 is the box's first input: serial 2002, type 9, no accessory,
    // mode byte 255, its serial telling it apart.
    const auto report = Value("LogChainSource_06");
    ASSERT_TRUE(report);
    EXPECT_EQ(*report, (std::vector<uint8_t>{0xD2, 0x07, 0, 0, 9, 255, 255, 1}));

    // Online start, offline exit, online start.
    Disconnect();
    ASSERT_NO_FATAL_FAILURE(Store(back));
    EXPECT_EQ(Value("LogChainSource_06"), report);
    ASSERT_NO_FATAL_FAILURE(Connect(MeterAndBox()));
    back = Walk();
    EXPECT_STREQ(Find(back, 9, 2, 0)->name, "EngRPM");
    EXPECT_STREQ(Find(back, 0, 1, 1)->name, "EGT2");

    // Computed channels have no report; a damaged report is as none.
    ZnxInputDescription math = back[0];
    math.kind = kKindMath;
    SetFixedText(math.name, "Sum");
    back.push_back(math);
    ASSERT_NO_FATAL_FAILURE(Store(back));
    EXPECT_FALSE(Value("LogChainSource_11"));
    {
        tq::RegistryKey key;
        ASSERT_TRUE(key.Open(kStoreKey));
        const uint8_t shortValue[3] = {1, 2, 3};
        key.WriteBinary("LogChainSource_06", shortValue, 3);
    }
    ASSERT_NO_FATAL_FAILURE(Connect(MeterAndBox()));
    EXPECT_STREQ(Find(Walk(), 9, 2, 0)->name, "EngRPM");
}

// Two input boxes of one type: each keeps its own configuration wherever it
// sits, by its serial; a box not seen before brings the chain's defaults; a
// serial that does not tell the boxes apart leaves them matched by position.
TEST_F(ChainReports, IdenticalDevicesAreToldApartBySerial)
{
    const std::vector<ChainDevice> first = {Device(0, 6, 1001), Device(9, 5, 11), Device(9, 5, 22)};
    ASSERT_NO_FATAL_FAILURE(Connect(first));
    Set set = Walk();
    ASSERT_EQ(set.size(), 16u);
    ASSERT_NO_FATAL_FAILURE(ChooseMode(*Find(set, 9, 2, 0), 9, kThermocoupleMode, "EGT"));
    ASSERT_NO_FATAL_FAILURE(ChooseMode(*Find(set, 9, 3, 0), 9, kPressureMode, "Boost"));
    ASSERT_NO_FATAL_FAILURE(Store(set));

    struct Case {
        const char* what;
        uint32_t second, third; // serials of the boxes at positions 2 and 3
        const char *atSecond, *atThird;
    };
    const Case cases[] = {
        {"as they were", 11, 22, "EGT", "Boost"},
        {"swapped", 22, 11, "Boost", "EGT"},
        {"a box not seen before at position 2", 33, 22, nullptr, "Boost"},
        {"serials of zero: by position", 0, 0, "EGT", "Boost"},
        {"one serial for both: by position", 11, 11, "EGT", "Boost"},
    };
    auto check = [](const Set& s, const Case& c) {
        for (auto [position, name] : {std::pair{2, c.atSecond}, std::pair{3, c.atThird}}) {
            const ZnxInputDescription* d = Find(s, 9, position, 0);
            ASSERT_TRUE(d);
            if (name) {
                EXPECT_STREQ(d->name, name) << position;
            } else {
                EXPECT_EQ(d->configured, 0u) << position;
                EXPECT_EQ(d->modeRange, 0) << position;
            }
        }
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::vector<ChainDevice> now = {Device(0, 6, 1001), Device(9, 5, c.second), Device(9, 5, c.third)};
        // At a start: the stored set handed back before the chain's channels are built.
        ASSERT_NO_FATAL_FAILURE(Connect(now));
        ASSERT_NO_FATAL_FAILURE(Store(set));
        check(Walk(), c);
        // The chain changes under an open link: the channels built from the
        // chain before are stored with that chain's reports.
        ASSERT_NO_FATAL_FAILURE(Connect(first));
        EXPECT_STREQ(Find(Walk(), 9, 2, 0)->name, "EGT");
        ASSERT_NO_FATAL_FAILURE(ChainChanges(now));
        ASSERT_NO_FATAL_FAILURE(Store(set));
        check(Walk(), c);
    }
}

// A missing or damaged count: the records are read up to the first one
// missing, and the next store writes the count again and removes what lay
// past it. The programmer reads the set the library wrote.
TEST_F(ChainReports, DamagedCountKeepsTheSet)
{
    ASSERT_NO_FATAL_FAILURE(Connect(MeterAndBox()));
    Set set = Walk();
    SetFixedText(set[2].name, "Oil");
    ASSERT_NO_FATAL_FAILURE(Store(set));

    struct Case {
        const char* what;
        std::function<void(tq::RegistryKey&)> damage;
        int read; // records the stored set then has
    };
    const Case cases[] = {
        {"count intact", [](tq::RegistryKey&) {}, 11},
        {"count missing", [](tq::RegistryKey& k) { k.DeleteValue("LogChainCount"); }, 11},
        {"count of two bytes", [](tq::RegistryKey& k) { k.WriteBinary("LogChainCount", "\x0b\x00", 2); }, 11},
        {"count negative", [](tq::RegistryKey& k) { k.WriteDword("LogChainCount", uint32_t(-3)); }, 11},
        {"count zeroed", [](tq::RegistryKey& k) { k.WriteDword("LogChainCount", 0); }, 11},
        {"count beyond any set", [](tq::RegistryKey& k) { k.WriteDword("LogChainCount", 0x55555555u); }, 11},
        {"count missing, a record missing half-way",
         [](tq::RegistryKey& k) {
             k.DeleteValue("LogChainCount");
             k.DeleteValue("LogChain_07");
         },
         7},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_NO_FATAL_FAILURE(Connect(MeterAndBox()));
        ASSERT_NO_FATAL_FAILURE(Store(set));
        {
            tq::RegistryKey key;
            ASSERT_TRUE(key.Open(kStoreKey));
            c.damage(key);
        }
        int n = 0;
        ASSERT_EQ(ZnxGetInputCount(1, &n), 0);
        ASSERT_EQ(n, c.read);
        ZnxInputDescription d{};
        ASSERT_EQ(ZnxGetInputDescription(1, 2, &d), 0);
        EXPECT_STREQ(d.name, "Oil");
        EXPECT_STREQ(Find(Walk(), 0, 1, 2)->name, "Oil");
        // The next store: the count again, and nothing left past it.
        ASSERT_NO_FATAL_FAILURE(Store(Set(set.begin(), set.begin() + 5)));
        tq::RegistryKey key;
        ASSERT_TRUE(key.Open(kStoreKey));
        EXPECT_EQ(key.ReadDword("LogChainCount"), 5u);
        for (const tq::RegValueInfo& v : key.Values())
            EXPECT_TRUE(v.name == "LogChainCount" || (v.name.back() < '5' && v.name[v.name.size() - 2] == '0'))
                << v.name;
    }

    // The programmer's reader, unchanged, reads what the library writes.
    ASSERT_NO_FATAL_FAILURE(Store(set));
    ASSERT_TRUE(Value("LogChainSource_02"));
    const vq::LogChainRegistry reg = vq::ReadLogChainRegistry();
    ASSERT_EQ(reg.inputs.size(), 11u);
    EXPECT_STREQ(reg.inputs[2].desc.name, "Oil");
    EXPECT_EQ(0, std::memcmp(&reg.inputs[6].desc, &set[6], sizeof set[6]));
}
