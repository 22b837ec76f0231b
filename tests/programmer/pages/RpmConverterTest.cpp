// The RPM converter's tones and the RPM input's frequency word.

#include <gtest/gtest.h>

#include "platform/ByteCodec.h"
#include "platform/PulseOutput.h"
#include "testsupport/TempDir.h"
#include "vqpages/RpmConverter.h"

namespace {

using namespace vq;

// The factory sends the tone to a WAV file in a temporary directory, and it is reset at the end so
// other tests get the default output again.
TEST(RpmConverter, FourCylindersPlayTheirPulsePatternIntoTheWav) {
    tqtest::TempDir dir("rpmwav");
    const std::string file = dir / "tone.wav";
    SetPulseOutputFactory([file] { return std::make_unique<tq::WavPulseOutput>(file); });
    // 4-stroke ignition pulses, 4 cylinders: index 2, 4 × 2000 / 120 = 66.7 Hz.
    const int index = CylinderRowToIndex(false, 2);
    ASSERT_EQ(index, 2);
    ASSERT_TRUE(OpenPulseOutput());
    ASSERT_TRUE(PlayPulseTrain(SetupFrequency(index, false)));
    StopPulseOutput();
    const std::vector<uint8_t> samples = tq::ReadPulseWav(file);
    // Period trunc(22050 / 66.67) = 330 samples, 26 of them in the 8820-byte buffer.
    ASSERT_EQ(samples.size(), 26u * 330u);
    // Each 330-sample period starts with 10 samples at 255 and is 0 for the rest.
    for (size_t i = 0; i < samples.size(); ++i) ASSERT_EQ(samples[i], i % 330 < 10 ? 255 : 0) << i;
    SetPulseOutputFactory(nullptr);
}

// Neither a sound device nor a server that cannot be opened lets Open or PlayLoop succeed, and
// Stop is still called on each output; the same failure reaches OpenPulseOutput and PlayPulseTrain
// through the factory.
TEST(RpmConverter, NoSoundDeviceOpensNothing) {
    auto alsa = tq::CreateAlsaPulseOutput("hw:97,0");
    EXPECT_FALSE(alsa->Open());
    EXPECT_FALSE(alsa->PlayLoop({255, 0}));
    alsa->Stop();
    auto server = tq::CreateServerPulseOutput("unix:/nonexistent/native");
    EXPECT_FALSE(server->Open());
    EXPECT_FALSE(server->PlayLoop({255, 0}));
    server->Stop();
    SetPulseOutputFactory([] { return tq::CreateAlsaPulseOutput("hw:97,0"); });
    EXPECT_FALSE(OpenPulseOutput());
    EXPECT_FALSE(PlayPulseTrain(66.7));
    SetPulseOutputFactory(nullptr);
}

TEST(RpmConverter, SettingsIndexRatesAndTheirLimits) {
    const int pulses[10] = {1, 2, 4, 5, 6, 8, 10, 12, 16, 24};
    for (int i = 0; i < 10; ++i) EXPECT_EQ(PulsesPerCamRotation[i], pulses[i]);
    // Rows of the cylinder list and back, both engine kinds.
    const int fourStroke[7] = {0, 1, 2, 3, 4, 5, 7}, twoStroke[7] = {1, 2, 5, 6, 7, 8, 9};
    for (int row = 0; row < 7; ++row) {
        EXPECT_EQ(CylinderRowToIndex(false, row), fourStroke[row]);
        EXPECT_EQ(CylinderRowToIndex(true, row), twoStroke[row]);
        EXPECT_EQ(IndexToCylinderRow(false, fourStroke[row]), row);
        EXPECT_EQ(IndexToCylinderRow(true, twoStroke[row]), row);
    }
    EXPECT_EQ(CylinderRowToIndex(false, 7), 7);  // "no row" counts as the last one
    EXPECT_EQ(IndexToCylinderRow(false, 6), -1);
    EXPECT_EQ(IndexToCylinderRow(true, 0), -1);

    EXPECT_FALSE(SetupRateTooHigh(7));  // 12 pulses: 1023 Hz at 10230 rpm
    EXPECT_TRUE(SetupRateTooHigh(8));   // 16 pulses: 1364 Hz
    // The same index gives twice the setup frequency for the two-stroke flag, and the test tone is
    // 2.2 times the four-stroke one.
    EXPECT_NEAR(SetupFrequency(1, false), 33.33, 0.01);
    EXPECT_NEAR(SetupFrequency(1, true), 66.67, 0.01);
    EXPECT_NEAR(TestFrequency(1), 73.33, 0.01);
    EXPECT_TRUE(PulseTrainSamples(0).empty());
    EXPECT_TRUE(PulseTrainSamples(3000).empty());  // 7 samples cannot hold a 10-sample pulse
    // At 1 Hz a period of 22050 samples exceeds the 8820-sample buffer, so nothing is produced.
    EXPECT_EQ(PulseTrainSamples(1.0).size(), 0u);  // a period longer than the buffer
}

// The word's offset depends on device type and input: 108 for type 2 with input 0, 110 for type 9
// with input 2 and 106 for type 12. A negative edge adds the top bit, 200 becoming 0x80C8, and a
// refused rate leaves the seeded 0x1234 untouched.
TEST(RpmSensing, TheFrequencyWordAndItsLimits) {
    struct Case {
        int type, input, maxRpm, row;
        bool positive;
        RpmSensingResult result;
        int offset, word;  // where the frequency word goes, and its value
    };
    const Case cases[] = {
        {2, 0, 6000, 3, true, RpmSensingResult::Ok, 108, 200},
        {2, 0, 6000, 3, false, RpmSensingResult::Ok, 108, 0x80C8},
        {9, 2, 6000, 3, true, RpmSensingResult::Ok, 110, 200},
        {12, 0, 6000, 3, true, RpmSensingResult::Ok, 106, 200},
        {2, 0, 1000, 0, true, RpmSensingResult::TooLow, 108, 0x1234},    // 8.3 Hz
        {2, 0, 160000, 8, true, RpmSensingResult::TooHigh, 108, 0x1234}, // 16 kHz
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.type) + "/" + std::to_string(c.maxRpm));
        std::vector<uint8_t> image(148, 0);
        // The seed shows whether a failing case wrote anything at offset 108.
        tq::StoreLE16(&image[108], 0x1234);
        RpmSensorRecord record;
        RpmSensingTarget target;
        target.input = c.input;
        target.deviceType = c.type;
        target.customRange = true;
        target.image = image.data();
        target.record = &record;
        EXPECT_EQ(StoreRpmSensing(target, c.maxRpm, c.row, c.positive), c.result);
        EXPECT_EQ(tq::LoadLE16(&image[size_t(c.offset)]), c.word);
        if (c.result == RpmSensingResult::Ok) {
            EXPECT_EQ(record.kind, 2);
            EXPECT_EQ(record.maxRpm, c.maxRpm);
            EXPECT_EQ(record.row, c.row);
            EXPECT_EQ(record.edge, c.positive ? 1 : 0);
        }
        // Apart from type 12, which keeps its word at 106, offset 106 holds the cylinder row plus
        // one, for every result.
        if (c.type != 12 && c.offset != 106) EXPECT_EQ(tq::LoadLE16(&image[106]), c.row + 1);
    }

    // Outside the custom range only the cylinder row and the edge are written.
    std::vector<uint8_t> image(148, 0);
    tq::StoreLE16(&image[108], 0x00C8);
    RpmSensingTarget target;
    target.image = image.data();
    EXPECT_EQ(StoreRpmSensing(target, 0, 5, false), RpmSensingResult::Ok);
    EXPECT_EQ(tq::LoadLE16(&image[106]), 6);
    EXPECT_EQ(tq::LoadLE16(&image[108]), 0x80C8);
}

} // namespace
