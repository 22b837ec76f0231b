// Channel configuration without widgets: names, ranges, the calculator,
// applying a working copy with its accessory, the catalogue's input types
// and the wizard's choice of devices and pages.
#include "chanconfig/InputRules.h"
#include "chanconfig/InputTypes.h"
#include "chanconfig/WizardModel.h"
#include "platform/RegistryKey.h"
#include "settings/Settings.h"
#include "testsupport/TempDir.h"

#include <gtest/gtest.h>

#include <cstdlib>

using namespace tq;

namespace {

constexpr uint8_t kMeter = 0;
constexpr uint8_t kBox = 9;        // five-input box, accessories None, thermocouple amplifier, pressure sensor
constexpr uint8_t kThermoAmp = 65; // the catalogue's thermocouple amplifier
constexpr uint8_t kNone = 255;

std::unique_ptr<CChannel> Input(int id, const std::string& name, uint8_t type, const std::string& device, int input,
                                bool mixture = false) {
    auto c = std::make_unique<CChannel>(id, false, mixture, mixture ? 14.7f : 0.0f);
    c->name = name;
    c->deviceType = type;
    c->deviceName = device;
    c->deviceInput = uint8_t(input);
    c->accessory = kNone;
    c->modeRange = 0;
    return c;
}

// A meter (mixture and one input) in slots 0-1, a box "JX12-2" in slots 2-6,
// a second box "JX12-3" in slots 7-8 and a bit channel "Boost".
struct ChainDoc {
    CLogDocument doc;
    ChainDoc() {
        doc.PlaceAnalog(0, Input(0, "AFR", kMeter, "VQ1-1", 0, true));
        doc.PlaceAnalog(1, Input(1, "Aux", kMeter, "VQ1-1", 1));
        for (int k = 0; k < 5; ++k) doc.PlaceAnalog(2 + k, Input(2 + k, "Box" + std::to_string(k), kBox, "JX12-2", k));
        doc.PlaceAnalog(7, Input(7, "Other0", kBox, "JX12-3", 0));
        doc.PlaceAnalog(8, Input(8, "Other1", kBox, "JX12-3", 1));
        auto bit = std::make_unique<CChannel>(0, false, false, 0.0f);
        bit->kind = znx::kKindBit;
        bit->stoichRatio = 0.0f;
        bit->name = "Boost";
        doc.PlaceBit(0, std::move(bit));
    }
};

} // namespace

TEST(InputRules, ChannelNames) {
    ChainDoc d;
    const std::string longName = "Box1" + std::string(59, 'x');
    d.doc.Analog(3)->name = longName;
    struct Case {
        std::string name;
        int index;
        int expected;
    } cases[] = {
        {"", 1, kMsgNeedName},
        {"2nd", 1, kMsgIllegalName},
        {"Map sensor", 1, kMsgIllegalName},
        {"Map-2", 1, kMsgIllegalName},
        {"Temp.", 1, kMsgIllegalName},
        {"T\xe9mp", 1, kMsgIllegalName}, // bytes from 128 on count as control bytes
        {"Tab\tIn", 1, kMsgIllegalName},
        {"_x", 1, kMsgNoProblem},
        {"Map_2", 1, kMsgNoProblem},
        {"Aux", 1, kMsgNoProblem},         // its own name
        {"aux", 2, kMsgNameInUse},         // another channel's, in another case
        {"BOOST", 1, kMsgNameInUse},       // a bit channel's
        {"afr", 1, kMsgNameInUse},         // a mixture channel's
        {longName + "yyy", 1, kMsgNameInUse}, // only the kept 63 characters count
    };
    for (const Case& c : cases) EXPECT_EQ(CheckChannelName(c.name, d.doc, c.index), c.expected) << c.name;
}

TEST(InputRules, RangeFromTwoPoints) {
    // 0 and 100 at 1 V and 4 V.
    RangeOutcome r = CheckRange({0, 100, 1, 4}, true);
    EXPECT_EQ(r.error, 0);
    EXPECT_NEAR(r.rangeMin, -33.333f, 1e-3);
    EXPECT_NEAR(r.rangeMax, 133.333f, 1e-3);
    EXPECT_EQ(r.voltsLow, 0.0f);
    EXPECT_EQ(r.voltsHigh, 5.0f);
    r = CheckRange({0, 100, 1, 4}, false);
    EXPECT_EQ(r.rangeMin, 0.0f);
    EXPECT_EQ(r.rangeMax, 100.0f);
    EXPECT_EQ(r.voltsLow, 1.0f);
    EXPECT_EQ(r.voltsHigh, 4.0f);
    // Entered in falling order: stored rising, each value with its voltage.
    r = CheckRange({100, 0, 4, 1}, false);
    EXPECT_EQ(r.rangeMin, 0.0f);
    EXPECT_EQ(r.rangeMax, 100.0f);
    EXPECT_EQ(r.voltsLow, 1.0f);
    EXPECT_EQ(r.voltsHigh, 4.0f);
    r = CheckRange({100, 0, 4, 1}, true);
    EXPECT_NEAR(r.rangeMin, -33.333f, 1e-3);
    EXPECT_NEAR(r.rangeMax, 133.333f, 1e-3);

    EXPECT_EQ(CheckRange({0, 100, 2, 2}, true).error, kMsgVoltageRangeTooSmall);
    EXPECT_EQ(CheckRange({50, 50, 1, 4}, false).error, kMsgRangeTooSmall);
    // Both voltages on one side of 0..5 V warn and pass.
    EXPECT_TRUE(CheckRange({0, 1, -2, -1}, false).outsideFiveVolts);
    EXPECT_TRUE(CheckRange({0, 1, 6, 7}, false).outsideFiveVolts);
    EXPECT_FALSE(CheckRange({0, 1, -1, 6}, false).outsideFiveVolts);
    EXPECT_EQ(CheckRange({0, 1, 6, 7}, false).error, 0);
}

TEST(InputRules, ConversionCalculatorBothWaysAndFlatLines) {
    const InputPoints p{0, 100, 1, 4};
    int error = -1;
    EXPECT_NEAR(ValueToVoltage(p, 50, &error), 2.5, 1e-9);
    EXPECT_EQ(error, 0);
    EXPECT_NEAR(VoltageToValue(p, 0, &error), -33.3333, 1e-3);
    // No line through the points: a message, never inf or NaN.
    EXPECT_EQ(ValueToVoltage({7, 7, 1, 4}, 7, &error), 0.0);
    EXPECT_EQ(error, kMsgRangeTooSmall);
    EXPECT_EQ(VoltageToValue({0, 100, 3, 3}, 3, &error), 0.0);
    EXPECT_EQ(error, kMsgVoltageRangeTooSmall);
}

TEST(InputRules, ApplyTakesTheCopyAndSharesTheAccessoryWithTheDevice) {
    ChainDoc d;
    d.doc.Analog(7)->deviceInput = 5; // not where its input number puts it
    CChannel work(*d.doc.Analog(3));  // JX12-2, input 1
    const std::string unit = work.unit;
    EXPECT_FALSE(ApplyInputChanges(d.doc, 3, work, false));

    work.accessory = kThermoAmp;
    work.rangeMax = 1093.0f;
    work.unit = "degC";
    ASSERT_TRUE(ApplyInputChanges(d.doc, 3, work, true));
    EXPECT_EQ(d.doc.Analog(3)->unit, "degC");
    EXPECT_EQ(d.doc.Analog(3)->edited, 1);
    for (int slot : {2, 4, 5, 6}) {
        EXPECT_EQ(d.doc.Analog(slot)->accessory, kThermoAmp) << slot;
        EXPECT_EQ(d.doc.Analog(slot)->modeRange, 0) << slot;
        EXPECT_EQ(d.doc.Analog(slot)->unit, unit) << slot; // only the accessory travels
    }
    for (int slot : {1, 7, 8}) EXPECT_EQ(d.doc.Analog(slot)->accessory, kNone) << slot;

    // What only the page edits counts as a change too.
    CChannel volts(*d.doc.Analog(4));
    volts.voltsLow = 1.0f;
    EXPECT_TRUE(ApplyInputChanges(d.doc, 4, volts, false));
    EXPECT_EQ(d.doc.Analog(4)->voltsLow, 1.0f);
    EXPECT_EQ(d.doc.Analog(4)->edited, 0);
}

TEST(InputTypes, ListsFollowTheAccessoryAndTheConversionApplies) {
    ChainDoc d;
    CChannel box(*d.doc.Analog(3));
    InputTypeLists lists = FillInputTypeLists(box);
    ASSERT_EQ(lists.accessories.size(), 3u);
    EXPECT_EQ(lists.accessories[0].name, "None");
    EXPECT_EQ(lists.accessory, 0);
    EXPECT_FALSE(lists.accessoryHasIcon);
    EXPECT_EQ(InputTypeCode(box), kBox);
    EXPECT_GT(lists.modes.size(), 5u); // the box's own modes
    EXPECT_EQ(lists.mode, 0);

    ChooseAccessory(box, kThermoAmp);
    lists = FillInputTypeLists(box);
    EXPECT_TRUE(lists.accessoryHasIcon);
    EXPECT_EQ(InputTypeCode(box), kThermoAmp);
    ASSERT_EQ(lists.modes.size(), 1u);
    ASSERT_EQ(lists.ranges.size(), 2u);
    ChooseRange(box, lists.ranges[1].id);
    std::string unit;
    ASSERT_EQ(ApplyInputConversion(box, &unit), 0);
    EXPECT_EQ(unit, "degC");
    EXPECT_EQ(box.rangeMin, 0.0f);
    EXPECT_EQ(box.rangeMax, 300.0f);
    EXPECT_EQ(box.voltsHigh, 5.0f);

    // A mode or range the catalogue lacks: the first is taken.
    box.modeRange = 0x5F;
    lists = FillInputTypeLists(box);
    EXPECT_EQ(box.modeRange, 0x00);
    box.modeRange = 0x0F;
    EXPECT_NE(ApplyInputConversion(box, &unit), 0);
    EXPECT_EQ(box.rangeMax, 300.0f); // left as it was

    // The mixture input keeps its modes whatever the meter's accessory.
    CChannel afr(*d.doc.Analog(0));
    afr.accessory = 64;
    lists = FillInputTypeLists(afr);
    EXPECT_EQ(InputTypeCode(afr), kMeter);
    ASSERT_EQ(lists.modes.size(), 2u);
    EXPECT_EQ(lists.modes[0].name, "Lambda");
}

TEST(InputRules, LiveVoltageOfASlot) {
    ChainDoc d;
    const CChannel& aux = *d.doc.Analog(1);
    znx::SampleFrame frame{};
    frame.slots[1].value = 1023;
    float volts = 0;
    for (uint8_t status : {uint8_t(0), uint8_t(9), uint8_t(0x89)}) {
        frame.slots[1].status = status;
        EXPECT_TRUE(LiveInputVolts(frame, aux, &volts)) << int(status);
        EXPECT_FLOAT_EQ(volts, 5.0f);
    }
    frame.slots[1].status = 3;
    EXPECT_FALSE(LiveInputVolts(frame, aux, &volts));
}

// ------------------------------------------------------------------ wizard

TEST(WizardModel, PresetListsAndSingleDevices) {
    ChainDoc d;
    ChainDevicesModel all(d.doc, "");
    ASSERT_EQ(all.devices().size(), 3u);
    EXPECT_EQ(all.DevicesToConfigure(), 3);
    EXPECT_EQ(all.Selected(), -1); // several: the user picks one

    ChainDevicesModel preset(d.doc, "JX12-9,jx12-3");
    EXPECT_TRUE(preset.preset());
    EXPECT_EQ(preset.DevicesToConfigure(), 1);
    EXPECT_EQ(preset.Selected(), 2);
    EXPECT_EQ(preset.ChannelSlots(d.doc), (std::vector<int>{7, 8}));
    EXPECT_FALSE(preset.Click(2 * 48 + 30)); // the picture cannot be clicked

    EXPECT_EQ(ChainDevicesModel(d.doc, "nothing").DevicesToConfigure(), 0);

    CLogDocument one;
    one.PlaceAnalog(0, Input(0, "A", kBox, "JX12-1", 0));
    ChainDevicesModel single(one, "");
    EXPECT_EQ(single.Selected(), 0);
}

TEST(WizardModel, ClicksAndScrolling) {
    CLogDocument doc;
    for (int i = 0; i < 8; ++i) doc.PlaceAnalog(i, Input(i, "In" + std::to_string(i), kBox, "JX12-" + std::to_string(i), 0));
    ChainDevicesModel m(doc, "");
    EXPECT_EQ(m.ScrollMax(), 2);
    // Cell j spans (16 + 48 j, 64 + 48 j), bounds excluded.
    EXPECT_EQ(m.DeviceAt(16), -1);
    EXPECT_EQ(m.DeviceAt(17), 0);
    EXPECT_EQ(m.DeviceAt(63), 0);
    EXPECT_EQ(m.DeviceAt(64), -1);
    EXPECT_EQ(m.DeviceAt(65), 1);
    EXPECT_TRUE(m.Click(70));
    EXPECT_EQ(m.Selected(), 1);
    EXPECT_FALSE(m.Click(70)); // the device already selected: nothing to rebuild
    EXPECT_EQ(m.ChannelSlots(doc), std::vector<int>{1});

    m.ScrollBy(1);
    EXPECT_EQ(m.firstVisible(), 1);
    EXPECT_EQ(m.DeviceAt(17), 1);
    m.ScrollBy(5);
    EXPECT_EQ(m.firstVisible(), 2);
    m.ScrollBy(-9);
    EXPECT_EQ(m.firstVisible(), 0);

    // Fewer devices than cells: the range never goes below 0.
    CLogDocument few;
    few.PlaceAnalog(0, Input(0, "A", kBox, "JX12-1", 0));
    ChainDevicesModel small(few, "");
    EXPECT_EQ(small.ScrollMax(), 0);
    small.ScrollBy(1);
    EXPECT_EQ(small.firstVisible(), 0);
}

TEST(WizardModel, ModesAndMeterChannels) {
    ChainDoc chain;
    EXPECT_TRUE(HasChainChannels(chain.doc));

    CLogDocument meter;
    meter.PlaceAnalog(0, Input(0, "AFR", kMeter, "VQ1", 0, true));
    for (int i = 1; i < 8; ++i) meter.PlaceAnalog(i, Input(i, "In" + std::to_string(i), kMeter, "VQ1", i));
    EXPECT_FALSE(HasChainChannels(meter));
    EXPECT_EQ(MeterChannelSlots(meter), (std::vector<int>{0, 1, 2, 3, 4, 5}));
    EXPECT_EQ(MeterChannelSlot(meter), 1); // the first that is not the mixture input

    CLogDocument mixtureOnly;
    mixtureOnly.PlaceAnalog(0, Input(0, "AFR", kMeter, "VQ1", 0, true));
    mixtureOnly.PlaceAnalog(3, Input(3, "Lambda", kMeter, "VQ1", 0, true));
    EXPECT_EQ(MeterChannelSlot(mixtureOnly), 3);
    EXPECT_EQ(MeterChannelSlot(CLogDocument()), -1);
}

TEST(WizardModel, DontShowFlagsAreDwords) {
    tqtest::TempDir dir("tqwizreg");
    setenv("TRAKMERE_REGISTRY_DIR", dir.path().c_str(), 1);
    EXPECT_FALSE(ReadWizardDontShow(kChainWizardSetting)); // no key yet
    WriteWizardDontShow(kChainWizardSetting, true);        // creates it
    EXPECT_TRUE(ReadWizardDontShow(kChainWizardSetting));
    EXPECT_FALSE(ReadWizardDontShow(kMeterWizardSetting));
    RegistryKey key;
    ASSERT_TRUE(key.Open(SettingsKeyName()));
    uint32_t size = 0;
    RegType type = RegType::Binary;
    ASSERT_EQ(key.Read(kChainWizardSetting, nullptr, &size, &type), RegResult::Ok);
    EXPECT_EQ(type, RegType::Dword);
    WriteWizardDontShow(kChainWizardSetting, false);
    EXPECT_FALSE(ReadWizardDontShow(kChainWizardSetting));
    unsetenv("TRAKMERE_REGISTRY_DIR");
}
