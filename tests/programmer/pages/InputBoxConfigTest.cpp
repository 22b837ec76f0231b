// The input-box configuration: sensor entries and their scaled pulses, the
// type-12 form both ways, the reads and writes against the simulated boxes,
// and the logger channel each function describes.

#include <cstring>
#include <gtest/gtest.h>

#include "platform/ByteCodec.h"
#include "vqdevice/DeviceIdentity.h"
#include "vqdevice/Identification.h"
#include "vqdevice/ImageStores.h"
#include "vqlink/Link.h"
#include "vqpages/InputBoxConfig.h"
#include "vqsim/SimLink.h"

namespace {

using namespace vq;
using Bytes = std::vector<uint8_t>;

class InputBoxConfigTest : public ::testing::Test {
protected:
    // Identification pauses are set to zero so that connecting to the simulated box does not wait
    // between steps.
    void SetUp() override { SetIdentifyPauses(0, 0); }
    // Undoes what SetUp and Connect changed: it closes the port, drops the reader hook and puts
    // the identification pauses back to 100 and 250, so the next test starts from that state.
    void TearDown() override {
        ClosePort();
        SetInputBoxConfigReader(nullptr);
        SetIdentifyPauses(100, 250);
    }
    // Connects a simulated box of the given type on port 3 and identifies it, then downloads its
    // configuration into the stores. The log is cleared last, so a test sees only its own
    // commands.
    std::shared_ptr<vqsim::SimDevice> Connect(int type) {
        auto device = std::make_shared<vqsim::SimDevice>(type);
        AdoptLink(std::make_unique<vqsim::SimLink>(device), 3);
        EXPECT_EQ(IdentifyDevice(3), 1);
        // The reader must be installed before DownloadDeviceConfig, because the download fills the
        // input-box store through this hook.
        SetInputBoxConfigReader(&ReadInputBoxConfig);
        DownloadDeviceConfig();
        device->ClearCommandLog();
        return device;
    }
    static std::vector<vqsim::SimCommand> Commands(const vqsim::SimDevice& d) { return d.CommandLog(); }
};

// A scaled word keeps a 14-bit mantissa below bit 14 and a shift count above it, where 8 in the
// shift field marks doubling. For example, 806.726 doubled four times is 12907.616, which is
// stored as 12907, so it decodes to 12907/16 = 806.6875.
TEST(ScaledValue, MantissaAndShiftBothWays) {
    struct Case {
        float x;
        uint32_t word;
        float back;
    };
    const Case cases[] = {
        {806.726f, ((4u | 8u) << 14) | 12907u, 806.6875f},  // doubled four times
        {20000.0f, (1u << 14) | 10000u, 20000.0f},          // halved once
        {8191.0f, 8191u, 8191.0f},                          // taken as it is
        {16383.0f, 16383u, 16383.0f},
        {1.0f, ((7u | 8u) << 14) | 128u, 1.0f},             // at most seven doublings
        {5e6f, (7u << 14) | 16383u, 16383.0f * 128},        // at most seven halvings, mantissa kept in 14 bits
    };
    for (const Case& c : cases) {
        EXPECT_EQ(EncodeScaledValue(c.x), c.word) << c.x;
        EXPECT_FLOAT_EQ(DecodeScaledValue(c.word), c.back) << c.x;
    }
}

// Five records fill three bytes each of the extension, so 15 bytes are written. Decoding turns
// some fields into single bits: option 7 comes back as 1 and 0xFFFF comes back as 0x7FFF.
TEST(SensorEntries, EveryKindEncodesAndDecodesItsBits) {
    SensorRecords records{};
    records[0].SetKind(0);
    records[0].SetWord(0x1234);
    records[0].SetFlag8(1);
    records[0].SetFlag12(7);  // any nonzero option
    records[1].SetKind(1);
    records[1].SetPulses(806.726f);
    records[1].SetStep(3);
    records[1].SetFlag12(1);
    records[2].SetKind(2);
    records[2].SetWord(9000);
    records[2].SetRow(6);
    records[2].SetFlag8(0);
    records[3].SetKind(5);  // unknown kind: 1000 with its kind
    records[4].SetKind(0);
    records[4].SetWord(0xFFFF);  // value keeps 15 bits

    // The 0xAA fill shows which bytes the encoder touched; byte 15 must still hold it afterwards.
    uint8_t ext[64];
    std::memset(ext, 0xAA, sizeof ext);
    EncodeSensorEntries(records, ext);
    const Bytes expected = {0x01, 0x92, 0x34,  0x3F, 0x32, 0x6B,  0x46, 0x23, 0x28,
                            0xA0, 0x03, 0xE8,  0x00, 0x7F, 0xFF};
    EXPECT_EQ(Bytes(ext, ext + 15), expected);
    EXPECT_EQ(ext[15], 0xAA);  // the rest stays

    // Record 3 is preset so the test can show that decoding an entry of an unknown kind leaves the
    // record's earlier word in place.
    SensorRecords back{};
    back[3].SetKind(5);
    back[3].SetWord(77);
    // An index of -1 decodes every entry.
    DecodeSensorEntries(ext, -1, back);
    EXPECT_EQ(back[0].Kind(), 0);
    EXPECT_EQ(back[0].Word(), 0x1234);
    EXPECT_EQ(back[0].Flag8(), 1);
    EXPECT_EQ(back[0].Flag12(), 1);
    EXPECT_EQ(back[1].Kind(), 1);
    EXPECT_FLOAT_EQ(back[1].Pulses(), 806.6875f);
    EXPECT_EQ(back[1].Step(), 3);
    EXPECT_EQ(back[1].Flag12(), 1);
    EXPECT_EQ(back[2].Kind(), 2);
    EXPECT_EQ(back[2].Word(), 9000);
    EXPECT_EQ(back[2].Row(), 6);
    EXPECT_EQ(back[2].Flag8(), 0);
    EXPECT_EQ(back[3].Word(), 77);  // another kind is left as it was
    EXPECT_EQ(back[4].Word(), 0x7FFF);

    // With index 2, only that entry is decoded, and records 0, 1, 3 and 4 keep their default
    // values.
    SensorRecords one{};
    DecodeSensorEntries(ext, 2, one);
    EXPECT_EQ(one[2].Kind(), 2);
    EXPECT_EQ(one[1].Kind(), 0);
    EXPECT_FLOAT_EQ(one[1].Pulses(), 0.0f);
}

// A function code of 0 means there is no entry, for an input past the box's count as well as for a
// device byte out of range. InputFunctionEntry returns -1 when the code is not found. Frequency
// words sit at byte offsets in the image, and their base depends on the box type.
TEST(InputFunctions, RowsAndBoundedIndexes) {
    EXPECT_EQ(InputFunctionCode(2, 0, 0), 1);
    EXPECT_EQ(InputFunctionCode(9, 1, 0), 14);
    EXPECT_EQ(InputFunctionCode(12, 1, 1), 12);
    EXPECT_EQ(InputFunctionCode(12, 4, 0), 0);    // the interface has four inputs
    EXPECT_EQ(InputFunctionCode(2, 0, 8), 0);     // device bytes out of range: no entry
    EXPECT_EQ(InputFunctionCode(2, 0, 255), 0);
    EXPECT_EQ(InputFunctionEntry(2, 4, 3), 4);
    EXPECT_EQ(InputFunctionEntry(2, 1, 3), -1);
    EXPECT_EQ(FrequencyWordOffset(2, 0), 108u);   // the five-input boxes' first input
    EXPECT_EQ(FrequencyWordOffset(12, 0), 106u);
    EXPECT_EQ(FrequencyWordOffset(10, 4), 114u);
    // A count with no row of its own, such as 200, gives row 8. An unknown row, such as 15, gives
    // a count of 0.
    EXPECT_EQ(CylinderCountToRow(4), 3);
    EXPECT_EQ(CylinderCountToRow(200), 8);
    EXPECT_EQ(CylinderRowToCount(6), 8);
    EXPECT_EQ(CylinderRowToCount(15), 0);
}

// In the 69-byte form, four 7-byte mode blocks start at byte 4 and four 32-bit periods start at
// byte 32, and bytes 64 to 68 hold the flags. Translating fills the 148-byte image and the sensor
// records, and building turns them back into the form.
TEST(SensorInterface, TheFormTranslatesBothWays) {
    uint8_t form[69] = {};
    const uint8_t modes[4][7] = {{2, 0x40, 0x1F, 4, 0, 0, 0}, {0, 0xF4, 0x01, 1, 0, 0, 0},
                                 {4, 36, 0, 1, 0, 0xF6, 0xFF}, {9, 0, 0, 0, 0, 0, 0}};
    for (int i = 0; i < 4; ++i) std::memcpy(form + 4 + 7 * i, modes[i], 7);
    // The period 2000 reads as 1000 Hz. A period of 1 would be 2 MHz, so its word is held at
    // 0x7FFF instead of growing into the edge bit.
    tq::StoreLE32(form + 32 + 4, 2000);  // input 2: 1000 Hz
    tq::StoreLE32(form + 32 + 8, 1);     // 2 MHz would reach the edge bit
    form[64] = 1;
    form[65] = 1;
    form[66] = 0;  // input 2's negative edge
    form[67] = 1;
    form[68] = 1;

    uint8_t image[148] = {};
    SensorRecords records{};
    // Mode 2 becomes a kind-2 record with 8000 and row 3 (4 cylinders). Mode 0 becomes kind 0 with
    // word 500. Mode 4 fills the trigger words at 116 to 120, where 0xFFF6 is -10.
    TranslateSensorInterface(form, image, records);
    EXPECT_EQ(image[131], 1);
    EXPECT_EQ(Bytes(image + 122, image + 126), (Bytes{0x81, 0x83, 0x85, 0x81}));
    EXPECT_EQ(tq::LoadLE16(image + 106), 0);
    // Input 2's frequency word sits at 108, and its negative edge from form[66] sets bit 15 above
    // 1000.
    EXPECT_EQ(tq::LoadLE16(image + 108), 1000 | 0x8000);
    EXPECT_EQ(tq::LoadLE16(image + 110), 0x7FFF);
    EXPECT_EQ(Bytes(image + 60, image + 64), (Bytes{0, 0, 2, 7}));
    EXPECT_EQ(records[0].Kind(), 2);
    EXPECT_EQ(records[0].Word(), 8000);
    EXPECT_EQ(records[0].Row(), 3);
    EXPECT_EQ(records[1].Kind(), 0);
    EXPECT_EQ(records[1].Word(), 500);
    EXPECT_EQ(records[1].Flag8(), 0);
    EXPECT_EQ(records[1].Flag12(), 1);
    EXPECT_EQ(tq::LoadLE16(image + 116), 36);
    EXPECT_EQ(int16_t(tq::LoadLE16(image + 118)), 1);
    EXPECT_EQ(int16_t(tq::LoadLE16(image + 120)), -10);

    // `out` starts as a copy of the form, so whatever the build does not write still holds the
    // form's bytes.
    uint8_t out[69];
    std::memcpy(out, form, sizeof out);
    BuildSensorInterface(image, records, out);
    EXPECT_EQ(tq::LoadLE32(out + 36), 2000u);          // 1000 Hz back to its period
    // The flag words start at byte 48, four bytes after each period, and -1 marks the input that
    // measures frequency.
    EXPECT_EQ(int32_t(tq::LoadLE32(out + 36 + 16)), -1);  // input 2 measures frequency
    EXPECT_EQ(out[66], 0);                              // its record's edge
    EXPECT_EQ(Bytes(out + 4, out + 11), (Bytes{2, 0x40, 0x1F, 4, 0, 0, 0}));
    EXPECT_EQ(Bytes(out + 11, out + 15), (Bytes{0, 0xE8, 0x03, 1}));  // the frequency word, not the carried value
    EXPECT_EQ(Bytes(out + 18, out + 25), (Bytes{4, 36, 0, 1, 0, 0xF6, 0xFF}));
    EXPECT_EQ(out[25], 3);  // an unknown mode goes back as 0..5 V
    EXPECT_EQ(out[64], 1);
}

// Connect reads both images during the download. A write then sends 'C' with the 148-byte image,
// followed by 'E' with the extension, both unchanged. With the box silent, the write returns 0.
TEST_F(InputBoxConfigTest, AFiveInputBoxReadsAndWritesItsImagesUnchanged) {
    auto device = Connect(2);
    const Bytes image = device->ConfigImage(), ext = device->Extension();
    EXPECT_EQ(Bytes(Stores().inputBox.data(), Stores().inputBox.data() + 148), image);
    const SensorRecords& r = InputBoxWorking().records;
    EXPECT_EQ(r[4].Kind(), 1);
    EXPECT_FLOAT_EQ(r[4].Pulses(), 806.6875f);
    EXPECT_EQ(r[0].Word(), 1000);
    EXPECT_EQ(DeviceName(), device->Name());

    EXPECT_EQ(WriteInputBoxConfig(), 1);
    const auto log = Commands(*device);
    ASSERT_EQ(log.size(), 2u);
    EXPECT_EQ(log[0].command, 'C');
    EXPECT_EQ(log[0].data, image);
    EXPECT_EQ(log[1].command, 'E');
    EXPECT_EQ(log[1].data, ext);

    device->Switches().silent = true;
    EXPECT_EQ(WriteInputBoxConfig(), 0);
}

// For the type-12 interface, the write sends the rebuilt form. The only change from what was read
// is the flag word of the frequency input at byte 52.
TEST_F(InputBoxConfigTest, TheSensorInterfaceWritesItsFormBack) {
    auto device = Connect(12);
    const Bytes form = device->ConfigImage();
    EXPECT_EQ(InputBoxWorking().records[0].Row(), 3);  // 4 cylinders
    EXPECT_EQ(tq::LoadLE16(Stores().inputBox.data() + 108), 500);
    EXPECT_EQ(WriteInputBoxConfig(), 1);
    Bytes expected = form;
    tq::StoreLE32(&expected[48 + 4], 0xFFFFFFFFu);  // the frequency input is flagged
    EXPECT_EQ(device->ConfigImage(), expected);
}

// When the form reply is short, the store is filled with defaults. No 'C' write follows, even
// after replies are whole again.
TEST_F(InputBoxConfigTest, AShortSensorInterfaceReadGivesTheDefaultsAndNoWrite) {
    auto device = std::make_shared<vqsim::SimDevice>(12);
    AdoptLink(std::make_unique<vqsim::SimLink>(device), 3);
    ASSERT_EQ(IdentifyDevice(3), 1);
    device->Switches().shortReply = true;
    ReadInputBoxConfig();
    const uint8_t* image = Stores().inputBox.data();
    EXPECT_EQ(tq::LoadLE16(image + 106), 0x8001);
    EXPECT_EQ(Bytes(image + 122, image + 127), (Bytes{0xF3, 0x8F, 0xE3, 0xF3, 0xF7}));
    EXPECT_EQ(tq::LoadLE16(image + 120), 40);
    device->Switches().shortReply = false;
    device->ClearCommandLog();
    EXPECT_EQ(WriteInputBoxConfig(), 0);
    for (const auto& c : device->CommandLog()) EXPECT_NE(c.command, 'C');
}

// Each case sets the function byte at image[60 + input] and checks the 1024-point table. Its first
// and last values give the channel's range, and code 512 maps to itself.
TEST(InputBoxChannel, EachFunctionSetsUpItsChannel) {
    struct Case {
        int input, entry, kind;
        const char* unit;
        float min, max;
    };
    const Case cases[] = {
        {0, 0, 24, "RPM", 0, 10230},        {0, 1, 24, "RPM", 0, 20460},   {1, 0, 4, "\xB0" "C", 0, 1093},
        {1, 1, 4, "\xB0" "C", 0, 300},      {1, 2, 12, "g", -2, 2},        {4, 2, 12, "g", -0.25f, 0.25f},
        {3, 0, 9, "kPa", 0, 101},           {3, 2, 9, "kPa", -101.325f, 0}, {3, 3, 9, "kPa", -101.325f, 202.65f},
        {2, 0, 17, "%", 0, 100},
    };
    for (const Case& c : cases) {
        InputBoxConfig config;
        config.image[60 + c.input] = uint8_t(c.entry);
        ChainChannel ch;
        SetupInputBoxChannel(ch, c.input, config);
        EXPECT_EQ(ch.block.kind, c.kind) << c.input << "/" << c.entry;
        EXPECT_STREQ(ch.block.unit, c.unit);
        EXPECT_FLOAT_EQ(ch.block.values[0], c.min);
        EXPECT_NEAR(ch.block.values[1023], c.max, 1e-3);
        EXPECT_EQ(ch.block.codes[512], 512);
        EXPECT_EQ(ch.block.input, c.input);
    }

    // Code 3 by its record: speed (metric, step 2), custom RPM, frequency.
    InputBoxConfig config;
    // Entry 4 on input 4 is resolved by the record's kind. Kind 1 gives a speed channel whose unit
    // and maximum follow the step. Kind 2 gives an RPM channel whose maximum is the record's word.
    config.image[60 + 4] = 4;
    config.records[4].SetKind(1);
    config.records[4].SetStep(2);
    config.records[4].SetFlag12(1);
    ChainChannel ch;
    SetupInputBoxChannel(ch, 4, config);
    EXPECT_EQ(ch.block.kind, 15);
    EXPECT_STREQ(ch.block.unit, "km/h");
    EXPECT_FLOAT_EQ(ch.block.max, 480);
    // The record is reset first so that no field left over from the speed setup reaches the RPM
    // case.
    config.records[4] = SensorRecord{};
    config.records[4].SetKind(2);
    config.records[4].SetWord(7000);
    SetupInputBoxChannel(ch, 4, config);
    EXPECT_EQ(ch.block.kind, 24);
    EXPECT_FLOAT_EQ(ch.block.max, 7000);

    // External 0..5 V and entries out of range leave the block alone.
    for (uint8_t entry : {uint8_t(7), uint8_t(200)}) {
        // Entry 7 (external 0..5 V) and entry 200 both return without touching the block, so its
        // preset kind 2 survives.
        InputBoxConfig other;
        other.image[60] = entry;
        ChainChannel untouched;
        untouched.block.kind = 2;
        SetupInputBoxChannel(untouched, 0, other);
        EXPECT_EQ(untouched.block.kind, 2);
    }
}

} // namespace
