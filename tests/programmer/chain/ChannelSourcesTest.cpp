/*
 * Checks where the chain's input slots and meter channels get their names, kinds, ranges and
 * conversion tables. The sources are built-in defaults when no logger settings exist, the logger's
 * stored descriptions under its registry subkey, first-generation meter records, lookup tables
 * expanded into 1024-entry conversions, and a Zelpod.ini that replaces the built-in unit table.
 * Each test first writes registry values or files into the store and folder ChainEnv provides. It
 * then loads a CLogChain from a path that does not exist, so only those sources feed it.
 * ZelpodUnits is a process-wide table, which the Zelpod test frees when it is done.
 */
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>

#include <gtest/gtest.h>

#include "ChainFixtures.h"
#include "platform/RegistryKey.h"
#include "vqchain/ChannelSources.h"
#include "vqchain/LogChain.h"
#include "vqchain/ZelpodIni.h"
#include "znx/znx.h"

namespace {

using namespace vq;
using vqtest::ChainEnv;
using vqtest::MakeTable;

// A recorded channel as the logger's library stores it: the record, its
// table when flagged, then its text when flagged.
std::vector<uint8_t> LoggedValue(const char* name, uint8_t deviceType, int kind, float low, float high,
                                 const LookupTable* table = nullptr, const char* text = nullptr) {
    // The has-flags follow the pointers, so a record never claims a table or text that is not
    // appended after it; the unreadable-value case breaks this on purpose by patching a byte
    // afterwards.
    znx::InputDescription d{};
    znx::SetFixedText(d.name, name);
    znx::SetFixedText(d.unit, "U");
    znx::SetFixedText(d.deviceName, "DEVICE123");
    d.deviceType = deviceType;
    d.kind = kind;
    d.deviceInput = 2;
    d.accessory = 99;
    d.rangeMin = low;
    d.rangeMax = high;
    d.steps = 1024;
    d.hasLookupTable = table ? 1 : 0;
    d.hasFormula = text ? 1 : 0;
    tq::ByteWriter w;
    znx::EncodeInputDescription(d, w);
    if (table) EncodeLookupTable(*table, w);
    if (text) {
        w.bytes(text, std::strlen(text));
        w.u8(0);
    }
    return w.buffer();
}

class ChannelSourcesTest : public ChainEnv {
protected:
    // ASSERT_TRUE cannot be used in a function that returns a value, so a failed Create is only
    // recorded and the unopened key is still returned.
    tq::RegistryKey ZnxKey() {
        tq::RegistryKey key;
        EXPECT_TRUE(key.Create(std::string(kLoggerSettingsKey) + "\\" + kLoggerStoreSubKey));
        return key;
    }
};

TEST_F(ChannelSourcesTest, WithoutLoggerSettingsTheSlotsAreTheSingleMeterDefaults) {
    // No chain file exists and no registry values were written, so every slot comes from the
    // built-in defaults.
    CLogChain chain(64);
    chain.Load(Dir() / "missing.tqc");
    // The defaults give slots 0 to 5; index 6 and a negative index both report kind 255 instead of
    // failing.
    for (int i = 0; i < 6; ++i) EXPECT_TRUE(chain.HasInputSlot(i));
    EXPECT_FALSE(chain.HasInputSlot(6));
    EXPECT_EQ(chain.GetInputKind(6), 255);
    EXPECT_EQ(chain.GetInputKind(-3), 255);

    EXPECT_EQ(chain.GetInputName(0), "VQ1_O2");
    EXPECT_EQ(chain.GetInputKind(0), 1);
    EXPECT_EQ(chain.GetInputAfrTimes10(0), 146);
    EXPECT_EQ(chain.IsInputAirFuel(0), 1);
    // The air/fuel slot's table follows 14.7 × (0.5 + 0.001 × code), giving 7.35 at code 0 and
    // 22.3881 at code 1023, while its raw table is the identity, so code 700 stays 700.
    EXPECT_FLOAT_EQ(chain.GetInputTable(0)[0], 7.35f);
    EXPECT_NEAR(chain.GetInputTable(0)[1023], 22.3881f, 1e-4);
    EXPECT_EQ(chain.GetInputRawTable(0)[700], 700);
    for (int i = 1; i < 6; ++i) {
        EXPECT_EQ(chain.GetInputName(i), "VQ1_" + std::to_string(i));
        EXPECT_EQ(chain.GetInputKind(i), 2);
        EXPECT_EQ(chain.GetInputUnit(i), "Volt");
        EXPECT_FLOAT_EQ(chain.GetInputTable(i)[1023], 5.0f);
    }
    // Only the first store of the process builds the slots.
    CLogChain later(1);
    later.Load(Dir() / "missing.tqc");
    EXPECT_FALSE(later.HasInputSlot(0));
}

TEST_F(ChannelSourcesTest, LoggerInputsComeFromTheZnxSubKey) {
    tq::RegistryKey key = ZnxKey();
    // Forty values are written under a count of 40, but only the first 32 become inputs, so the
    // reader stops on its own.
    ASSERT_EQ(key.WriteDword("LogChainCount", 40), tq::RegResult::Ok);
    const LookupTable table = MakeTable({{0.0f, 0.0f}, {100.0f, 5.0f}});
    for (int i = 0; i < 40; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "LogChain_%02d", i);
        std::vector<uint8_t> v;
        switch (i) {
        case 0: v = LoggedValue("Boost", 7, 2, -1.0f, 2.0f, &table, "x*2"); break;
        case 1: v = LoggedValue("Lambda", 3, 0, 0.5f, 1.5f); break;
        // Byte 168 is set to claim a table that was never appended; the reader keeps an empty
        // record in this place instead of dropping it, so later inputs keep their index.
        case 2: v = LoggedValue("Bad", 1, 2, 0, 1, nullptr, nullptr); v[168] = 1; break;  // flag without table
        default: v = LoggedValue("Ch", 10, 2, 0.0f, 10.0f); break;
        }
        ASSERT_EQ(key.WriteBinary(name, v.data(), uint32_t(v.size())), tq::RegResult::Ok);
    }
    tq::RegistryKey settings;
    ASSERT_TRUE(settings.Create(kLoggerSettingsKey));
    const float ratio = 14.0f;
    // The ratio is stored as a raw 4-byte float under fafrmult; 14.0 shows up as 140 on slots that
    // are not volts.
    ASSERT_EQ(settings.WriteBinary("fafrmult", &ratio, 4), tq::RegResult::Ok);

    LogChainRegistry reg = ReadLogChainRegistry();
    ASSERT_EQ(reg.inputs.size(), 32u);
    EXPECT_FLOAT_EQ(reg.ratio, 14.0f);
    ASSERT_TRUE(reg.inputs[0].table.has_value());
    EXPECT_EQ(reg.inputs[0].text, "x*2");
    EXPECT_EQ(std::string(reg.inputs[2].desc.name), "");  // unreadable value: an empty record

    CLogChain chain(64);
    chain.Load(Dir() / "missing.tqc");
    // There is one slot per registry input, so slots 0 to 31 exist.
    EXPECT_TRUE(chain.HasInputSlot(31));
    EXPECT_FALSE(chain.HasInputSlot(32));
    // Device code 7 is the chain's type 9, 3 has no chain type, 10 stays 10.
    EXPECT_EQ(chain.GetInputFunctionCode(0), 9);
    EXPECT_EQ(chain.GetInputFunctionCode(1), 0);
    EXPECT_EQ(chain.GetInputFunctionCode(5), 10);
    // 99 is the accessory byte that LoggedValue writes, and this kind-2 slot keeps it, while slot
    // 1 of kind 0 takes 14.0 × 10.
    EXPECT_EQ(chain.GetInputAfrTimes10(0), 99);   // volts keep the record's figure
    EXPECT_EQ(chain.GetInputAfrTimes10(1), 140);  // others take the logger's ratio
    // The device field holds eight characters, so DEVICE123 is cut to DEVICE12.
    EXPECT_EQ(GetText(chain.InputSlot(0)->block.device), "DEVICE12");
    // With a table, the codes span the table's values, so the point at 5 V gives 100 at code 1023;
    // slot 5 has no table and spans its range, 0 to 10.
    EXPECT_FLOAT_EQ(chain.GetInputTable(0)[1023], 100.0f);
    EXPECT_EQ(chain.GetInputRawTable(0)[1023], 1023);
    EXPECT_FLOAT_EQ(chain.GetInputTable(5)[1023], 10.0f);
    float min = 0, max = 0;
    chain.GetInputRange(1, &min, &max);
    EXPECT_FLOAT_EQ(min, 0.5f);
    EXPECT_FLOAT_EQ(max, 1.5f);
    // Inputs read from the registry are not tied to any device in the chain.
    EXPECT_EQ(chain.FindInputDevice(0), nullptr);
}

// Each case expands a table of (value, volts) points into a block's 1024 values and codes, then
// checks both ends, that every value is finite and that every code lies in 0 to 1023.
TEST_F(ChannelSourcesTest, LookupConversions) {
    struct Case {
        const char* what;
        std::vector<LookupPoint> points;
        float first, last;
        int32_t firstCode, lastCode;
    };
    const Case cases[] = {
        {"rising", {{0, 0}, {100, 5}}, 0, 100, 0, 1023},
        {"falling", {{100, 0}, {0, 5}}, 100, 0, 1023, 0},
        {"starts above 0 V, ends below 5 V", {{20, 1}, {60, 3}}, 20, 60, 0, 1023},
        {"flat", {{7, 0}, {7, 5}}, 7, 7, 0, 1023},
        {"zero-width step", {{0, 0}, {10, 2}, {50, 2}, {50, 5}}, 0, 50, 0, 1023},
        {"one point", {{42, 2.5f}}, 42, 42, 0, 1023},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ChannelBlock b{};
        BuildLookupConversion(b, MakeTable(c.points));
        EXPECT_FLOAT_EQ(b.values[0], c.first);
        EXPECT_FLOAT_EQ(b.values[1023], c.last);
        // Codes run the other way for a falling table: codes[0] is 1023 and codes[1023] is 0.
        EXPECT_EQ(b.codes[0], c.firstCode);
        EXPECT_EQ(b.codes[1023], c.lastCode);
        // min and max take the values at codes 0 and 1023, not the smaller and the larger value,
        // so the falling table ends with min 100 and max 0.
        EXPECT_FLOAT_EQ(b.min, c.first);
        EXPECT_FLOAT_EQ(b.max, c.last);
        for (int j = 0; j < 1024; ++j) {
            ASSERT_TRUE(std::isfinite(b.values[j])) << j;
            ASSERT_GE(b.codes[j], 0);
            ASSERT_LE(b.codes[j], 1023);
        }
    }
    ChannelBlock b{};
    BuildLookupConversion(b, MakeTable({{20, 1}, {60, 3}}));
    EXPECT_FLOAT_EQ(b.values[100], 20.0f);  // below the first point's volts
    // Code 400 is 400 × 5 / 1023 ≈ 1.955 V. Between (20, 1 V) and (60, 3 V) the slope is 20 per
    // volt, so the value is about 20 + 20 × 0.955 ≈ 39.1.
    EXPECT_NEAR(b.values[400], 20.0f + 20.0f * (400 * 5.0f / 1023.0f - 1.0f), 1e-3);
    EXPECT_FLOAT_EQ(b.values[700], 60.0f);  // beyond the last point's volts
}

// Lays out a stored meter input record at fixed byte offsets: the index, name and unit texts, the
// selector, sensor flag, sensor byte and kind, the mixture, a range of 1.0 to 9.0, value and code
// arrays, and the lookup table number at the end.
std::vector<uint8_t> MeterRecord(int index, int sensorFlag, uint8_t sensorByte, uint8_t sensorKind, int mixture,
                                 int8_t selector, int lookup) {
    std::vector<uint8_t> r(kMeterInputRecordSize, 0);
    tq::StoreLE32(r.data(), uint32_t(index));
    std::snprintf(reinterpret_cast<char*>(r.data() + 8), 64, "Stored%d", index);
    std::snprintf(reinterpret_cast<char*>(r.data() + 72), 64, "myunit");
    tq::StoreLE32(r.data() + 136, 1);
    r[144] = uint8_t(selector);
    tq::StoreLE32(r.data() + 148, uint32_t(sensorFlag));
    r[152] = sensorByte;
    r[153] = sensorKind;
    tq::StoreLE32(r.data() + 156, uint32_t(mixture));
    const float low = 1.0f, high = 9.0f;
    std::memcpy(r.data() + 160, &low, 4);
    std::memcpy(r.data() + 164, &high, 4);
    // Values hold i / 2 as floats and codes hold i / 2 as integers, so entry 1023 reads 511.5 and
    // 511 once copied into a channel.
    for (int i = 0; i < 1024; ++i) {
        float v = float(i) / 2;
        std::memcpy(r.data() + 168 + 4 * i, &v, 4);
        tq::StoreLE32(r.data() + 4264 + 4 * i, uint32_t(i / 2));
    }
    tq::StoreLE32(r.data() + 8372, uint32_t(lookup));
    return r;
}

TEST_F(ChannelSourcesTest, FirstGenerationMeterKeyFillsTheMeterChannels) {
    tq::RegistryKey key;
    ASSERT_TRUE(key.Create(kMeterDataloggerKey));
    // afrmult is written as a 2-byte value, and 155 reaches the mixture channel's afrTimes10
    // unchanged.
    const uint16_t afrmult = 155;
    key.WriteBinary("afrmult", &afrmult, 2);
    // Each record goes under the name Input n, where n is the meter channel it fills.
    auto put = [&](int i, const std::vector<uint8_t>& r) {
        key.WriteBinary("Input " + std::to_string(i), r.data(), uint32_t(r.size()));
    };
    put(0, MeterRecord(0, 0, 0, 0, 1, 0, 0));
    put(1, MeterRecord(2, 1, 1, 2, 0, 0, 1));     // temperature, Celsius
    put(2, MeterRecord(2, 1, 0x7F, 4, 0, 0, 0));  // unit index out of range
    put(3, MeterRecord(3, 0, 0, 0, 0, 1, 0));     // samples
    put(4, MeterRecord(40, 0, 0, 0, 0, 7, 0));    // custom unit, palette index out of range
    // Looktab 1 is the table that the record's lookup number 1 selects: a count of 2 at offset 0
    // and two (value, volts) float pairs from offset 8.
    std::vector<uint8_t> table(2 * 8 + 8, 0);
    tq::StoreLE32(table.data(), 2);
    const float pts[4] = {0.0f, 0.0f, 300.0f, 5.0f};
    std::memcpy(table.data() + 8, pts, 16);
    key.WriteBinary("Looktab 1", table.data(), uint32_t(table.size()));

    CLogChain chain(64);
    chain.Load(Dir() / "missing.tqc");
    const ChainDevice* meter = chain.FindByName("VQ-1");
    ASSERT_NE(meter, nullptr);
    const auto& ch = meter->channels;
    EXPECT_EQ(ch[0].block.kind, 1);
    EXPECT_EQ(ch[0].block.afrTimes10, 155);
    EXPECT_EQ(GetText(ch[1].block.name), "TEMP");
    EXPECT_EQ(ch[1].block.kind, 4);
    std::string unit;
    MeterInputRecord rec;
    auto r1 = MeterRecord(2, 1, 1, 2, 0, 0, 1);
    ASSERT_TRUE(DecodeMeterInputRecord(r1.data(), r1.size(), &rec));
    // Decoding the same bytes directly shows the kind the loader chose: 4, with the unit degree
    // Celsius.
    EXPECT_EQ(GetDataloggerInputKind(&unit, true, 0, rec), 4);
    // \xB0 and C are separate literals so that the hex escape does not swallow the C as another
    // digit.
    EXPECT_EQ(unit, "\xB0" "C");
    ASSERT_TRUE(ch[1].lookup.has_value());
    EXPECT_EQ(ch[1].lookup->points.size(), 2u);
    EXPECT_EQ(ch[1].lookup->spare, (std::array<uint8_t, 8>{}));
    // Inputs 2 and 4 both fall back to kind 21, while input 3's selector 1 gives kind 3.
    EXPECT_EQ(ch[2].block.kind, 21);
    EXPECT_EQ(ch[3].block.kind, 3);
    EXPECT_EQ(ch[4].block.kind, 21);
    ChainChannel outside;
    auto r4 = MeterRecord(40, 0, 0, 0, 0, 7, 0);
    ASSERT_TRUE(DecodeMeterInputRecord(r4.data(), r4.size(), &rec));
    // Filling a fresh channel from record 40 shows its fallbacks: the colour of palette entry 0,
    // and the stored text Stored40 as the name.
    FillChannelFromDatalogger(meter->rec, outside, rec, std::nullopt);
    EXPECT_EQ(outside.block.red, ChannelPalette(0).red);
    EXPECT_EQ(GetText(outside.block.name), "Stored40");
    EXPECT_FLOAT_EQ(ch[3].block.values[1023], 511.5f);
    EXPECT_EQ(ch[3].block.codes[1023], 511);
    // Input 5 has no stored record: the plain volts set-up stays.
    EXPECT_EQ(GetText(ch[5].block.name), "VQ-1_Input 5");
}

// A stored unit index beyond the unit table changes the kind only where the
// kind depends on the unit: pressure.
TEST_F(ChannelSourcesTest, UnitIndexBeyondTheTableKeepsRpmTemperatureAndDwell) {
    struct Case {
        uint8_t sensorKind, sensorByte;
        int kind;
    };
    // Each row pairs a sensor kind and unit byte with the expected kind. Sensor kinds 1 and 3 keep
    // a non-21 kind for both bytes, sensor kind 4 turns to 21 at byte 4, and sensor kind 9 gives
    // 21.
    const Case cases[] = {
        {1, 4, 24},  {1, 0x7F, 24}, {2, 5, 4},  {2, 0, 6}, {3, 4, 17},
        {3, 0x80, 18}, {4, 2, 7},   {4, 4, 21}, {9, 1, 21},
    };
    for (const Case& c : cases) {
        MeterInputRecord rec;
        const auto bytes = MeterRecord(2, 1, c.sensorByte, c.sensorKind, 0, 0, 0);
        ASSERT_TRUE(DecodeMeterInputRecord(bytes.data(), bytes.size(), &rec));
        std::string unit;
        EXPECT_EQ(GetDataloggerInputKind(&unit, true, 1, rec), c.kind)
            << "sensor kind " << int(c.sensorKind) << ", byte " << int(c.sensorByte);
    }
}

TEST_F(ChannelSourcesTest, ZelpodIniReplacesBuiltInUnits) {
    // The built-in table is checked first, so the values after the read are known to come from the
    // ini.
    ZelpodUnitTable builtIn = BuiltInZelpodTable();
    EXPECT_EQ(builtIn.inputNames[2], "TEMP");
    EXPECT_EQ(builtIn.entries[4].unitCount, 3);
    EXPECT_FLOAT_EQ(builtIn.entries[4].set1[0].max, 202.65f);
    EXPECT_EQ(builtIn.entries[5].present, 0);

    // The ini uses CRLF endings and a ; comment line, and mixes the upper-case [INPUT1] and NAME
    // with lower-case keys; the units come from [boost], the name given under [Input5].
    std::ofstream(Dir() / "Zelpod.ini") << "; sensors\r\n[Input5]\r\nname=BOOST\r\naux0txt=Boost sensor\r\n"
                                          "aux1txt=\r\nnumunits=9\r\n[boost]\r\nunit0=psi\r\nMin0_0=-14.7\r\n"
                                          "Max0_0=30\r\nunit3=bar\r\nMax0_3=2.5x\r\nMax0_2=junk\r\n"
                                          "[INPUT1]\r\nNAME=\r\n";
    ReadZelpodIni(Dir());
    const ZelpodUnitTable& t = ZelpodUnits();
    EXPECT_EQ(t.inputNames[5], "BOOST");
    // present takes the input's number, 5, and a unitCount of 4 is what numunits=9 with unit0 and
    // unit3 yields.
    EXPECT_EQ(t.entries[5].present, 5);
    EXPECT_EQ(t.entries[5].unitCount, 4);
    EXPECT_EQ(t.entries[5].text0, "Boost sensor");
    EXPECT_EQ(t.entries[5].set0[0].name, "psi");
    EXPECT_FLOAT_EQ(t.entries[5].set0[0].min, -14.7f);
    // Numbers are read from their leading digits, so 2.5x gives 2.5 and junk gives 0.
    EXPECT_FLOAT_EQ(t.entries[5].set0[3].max, 2.5f);
    EXPECT_FLOAT_EQ(t.entries[5].set0[2].max, 0.0f);
    EXPECT_EQ(t.inputNames[1], "RPM");  // an empty name leaves the entry as built
    // ZelpodUnits outlives the test, so it is freed here; afterwards input 5 has no name at all.
    FreeZelpodTable();
    EXPECT_EQ(ZelpodUnits().inputNames[5], "");
}

TEST_F(ChannelSourcesTest, ReadsWhatTheLoggersLibraryStored) {
    // The logger hands its channels back to the library at exit; the programmer reads them.
    const LookupTable table = MakeTable({{10.0f, 1.0f}, {90.0f, 4.0f}});
    tq::ByteWriter tableBytes;
    EncodeLookupTable(table, tableBytes);
    for (int i = 0; i < 3; ++i) {
        znx::InputDescription d{};
        znx::SetFixedText(d.name, ("Logged" + std::to_string(i)).c_str());
        znx::SetFixedText(d.unit, "kPa");
        znx::SetFixedText(d.deviceName, "BOX");
        d.deviceType = 7;
        d.kind = 2;
        d.deviceInput = uint8_t(i);
        d.rangeMin = 0.0f;
        d.rangeMax = 250.0f;
        d.steps = 1024;
        const bool withTable = i == 1;
        // Three descriptions are stored with first argument 1: input 1 with the encoded table
        // bytes and their length, and input 2 with the text a+b.
        ASSERT_EQ(ZnxStoreInputDescription(1, &d, withTable ? tableBytes.buffer().data() : nullptr,
                                           withTable ? int(tableBytes.size()) : 0, i == 2 ? "a+b" : nullptr), 0);
    }
    // The call with 0 and no data follows the three stores, and the registry then holds exactly
    // those three inputs.
    ASSERT_EQ(ZnxStoreInputDescription(0, nullptr, nullptr, 0, nullptr), 0);

    LogChainRegistry reg = ReadLogChainRegistry();
    ASSERT_EQ(reg.inputs.size(), 3u);
    EXPECT_EQ(std::string(reg.inputs[0].desc.name), "Logged0");
    ASSERT_TRUE(reg.inputs[1].table.has_value());
    EXPECT_EQ(reg.inputs[1].table->points.size(), 2u);
    EXPECT_EQ(reg.inputs[2].text, "a+b");

    CLogChain chain(64);
    chain.Load(Dir() / "missing.tqc");
    EXPECT_EQ(chain.GetInputName(2), "Logged2");
    // Device type 7 becomes function code 9, as it does for registry values; input 0 has no table,
    // so code 1023 reaches its range top of 250.
    EXPECT_EQ(chain.GetInputFunctionCode(0), 9);
    EXPECT_FLOAT_EQ(chain.GetInputTable(0)[1023], 250.0f);
    EXPECT_FLOAT_EQ(chain.GetInputTable(1)[0], 10.0f);
    EXPECT_FLOAT_EQ(chain.GetInputTable(1)[1023], 90.0f);
}

} // namespace
