// Where each device type keeps its analog outputs, read from and programmed
// into an in-process simulated device, byte for byte.

#include <cstring>
#include <gtest/gtest.h>

#include "platform/ByteCodec.h"
#include "vqdevice/DeviceIdentity.h"
#include "vqdevice/Identification.h"
#include "vqdevice/ImageStores.h"
#include "vqlink/Link.h"
#include "vqpages/AnalogOutputs.h"
#include "vqsim/SimLink.h"

namespace {

using namespace vq;
using Bytes = std::vector<uint8_t>;

AnalogOutSetting Setting(uint8_t speed, int lo, int hi, int vlo, int vhi, uint16_t warm, uint16_t err) {
    AnalogOutSetting s;
    s.speed = speed;
    s.lambdaLow = int16_t(lo);
    s.lambdaHigh = int16_t(hi);
    s.voltLow = int16_t(vlo);
    s.voltHigh = int16_t(vhi);
    s.warmup = warm;
    s.error = err;
    return s;
}

Bytes operator+(Bytes a, const Bytes& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// Packs each word little-endian, low byte first, so 1523 (0x05F3) becomes F3 05. Only the low 16
// bits of each int are kept.
Bytes LE(std::initializer_list<int> words) {
    Bytes b;
    for (int w : words) b.insert(b.end(), {uint8_t(w & 0xFF), uint8_t((w >> 8) & 0xFF)});
    return b;
}

class AnalogOutputsTest : public ::testing::Test {
protected:
    // The identification pauses are set to zero so the simulated link answers at once. TearDown
    // puts back 100 and 250 and closes the port, so the next test starts unconnected.
    void SetUp() override { SetIdentifyPauses(0, 0); }
    void TearDown() override {
        ClosePort();
        SetIdentifyPauses(100, 250);
    }
    // Identifies the simulated device on port 3 and downloads its configuration before clearing
    // the command log, so LastData only sees the commands the test itself causes.
    std::shared_ptr<vqsim::SimDevice> Connect(int type, uint16_t firmware = 0x1100) {
        vqsim::SimIdentity identity;
        identity.firmwareVersion = firmware;
        auto device = std::make_shared<vqsim::SimDevice>(type, identity);
        AdoptLink(std::make_unique<vqsim::SimLink>(device), 3);
        EXPECT_EQ(IdentifyDevice(3), 1);
        DownloadDeviceConfig();
        device->ClearCommandLog();
        return device;
    }
    // Walks a reversed copy of the log, so the first match is the most recent command with that
    // letter. If the command was never sent, the result is an empty vector.
    static Bytes LastData(const vqsim::SimDevice& d, uint8_t command) {
        for (const auto& c : [&] { auto log = d.CommandLog(); std::reverse(log.begin(), log.end()); return log; }())
            if (c.command == command) return c.data;
        return {};
    }
};

TEST_F(AnalogOutputsTest, TheTypeAndFirmwareChooseWhereTheSettingsLive) {
    struct Case {
        int type, firmware;
        AnalogStorage storage;
    };
    const Case cases[] = {
        {0, 0x14FF, AnalogStorage::Early},    {0, 0x1500, AnalogStorage::Reply28}, {3, 0x1000, AnalogStorage::Reply28},
        {6, 0x1200, AnalogStorage::Image49},  {7, 0x100C, AnalogStorage::Image40}, {21, 0, AnalogStorage::Image40},
        {27, 0, AnalogStorage::Image40},      {28, 0, AnalogStorage::Image42},     {31, 0, AnalogStorage::Image42},
        {32, 0, AnalogStorage::Image139},     {5, 0, AnalogStorage::Reply28},
    };
    // Type 0 switches at firmware 0x1500: 0x14FF still uses the early storage. The type is
    // streamed on failure to tell the rows apart.
    for (const Case& c : cases) EXPECT_EQ(AnalogStorageFor(c.type, c.firmware), c.storage) << c.type;
}

// Each storage: device bytes in, settings out; settings in, the bytes the
// device receives out. The images' other bytes are left as they were.
TEST_F(AnalogOutputsTest, EveryStorageReadsAndProgramsItsBytes) {
    // The two outputs differ in every field, so a word landing in the wrong output or slot shows
    // up in the comparison.
    const AnalogOutputs edited = {{Setting(2, 600, 1400, 400, 3600, 0x8100, 0x0200),
                                   Setting(3, 700, 1300, 3000, 100, 0x0300, 0x8400)}};
    struct Case {
        int type;
        uint16_t firmware;
        size_t at;        // where the output words start in the image
        Bytes device;     // the output bytes as the device holds them
        AnalogOutputs read;
        Bytes written;    // the output bytes the device holds after programming `edited`
    };
    const Case cases[] = {
        // 49-byte image: speeds in byte 22 as speed - 1, outputs from 25.
        {6, 0x1200, 22,
         Bytes{0x10, 0x00, 0x00} + LE({500, 1523, 0, 4095, 958, 1022, 900, 84, 0x8171, 0x8171, 0x84B4, 0x84B4}),
         {{Setting(2, 500, 1523, 0, 4095, 0x8171, 0x8171), Setting(1, 958, 1022, 900, 84, 0x84B4, 0x84B4)}},
         Bytes{0x12, 0x00, 0x00} + LE({600, 1400, 400, 3600, 700, 1300, 3000, 100, 0x8100, 0x0200, 0x0300, 0x8400})},
        // 40-byte image: speeds in byte 3, outputs from 16.
        {27, 0x1100, 16, LE({500, 1523, 0, 4095, 958, 1022, 900, 84, 0x10, 0x20, 0x30, 0x40}),
         {{Setting(1, 500, 1523, 0, 4095, 0x10, 0x20), Setting(1, 958, 1022, 900, 84, 0x30, 0x40)}},
         LE({600, 1400, 400, 3600, 700, 1300, 3000, 100, 0x8100, 0x0200, 0x0300, 0x8400})},
        // 42-byte image: output 1 only, voltages in units of 4.0625 codes.
        {28, 0x1100, 8, LE({500, 1523, 0, 1008, 0x8074, 0x0100}),
         {{AnalogOutSetting{}, Setting(1, 500, 1523, 0, 4095, 0x81D7, 0x0410)}},
         LE({700, 1300, 738, 24, 0x00BD, 0x80FC})},
        // 139-byte image: the same from byte 12.
        {32, 0x1100, 12, LE({680, 1360, 201, 403, 0, 0}),
         {{AnalogOutSetting{}, Setting(1, 680, 1360, 816, 1637, 0, 0)}},
         LE({700, 1300, 738, 24, 0x00BD, 0x80FC})},
    };
    // Each row gets a fresh simulated device. The ClosePort at the end of the loop releases the
    // link before the next Connect adopts another.
    for (const Case& c : cases) {
        SCOPED_TRACE("type " + std::to_string(c.type));
        auto device = Connect(c.type, c.firmware);
        Bytes image = device->ConfigImage();
        // Only the output region starting at `at` is overwritten. ReadConfigImage then loads the
        // whole image into the store, so the read sees these bytes with the device's other bytes
        // around them.
        std::copy(c.device.begin(), c.device.end(), image.begin() + long(c.at));
        device->SetConfigImage(image);
        ReadConfigImage(image.size());
        const AnalogStorage storage = AnalogStorageFor(c.type, c.firmware);
        AnalogOutputs read;
        ASSERT_EQ(ReadAnalogOutputs(storage, read), AnalogIo::Ok);
        // For types 28 and 32, output 0 reads as a default setting and voltages come back
        // truncated: 1008 × 4.0625 = 4095, and 201 × 4.0625 = 816.6 gives 816.
        for (int i = 0; i < 2; ++i) EXPECT_EQ(read.out[i], c.read.out[i]) << "output " << i;

        // The conversion back truncates too: 3000 / 4.0625 = 738.5 gives 738, and 100 / 4.0625 =
        // 24.6 gives 24. These are the words written for types 28 and 32.
        ASSERT_EQ(ProgramAnalogOutputs(storage, edited), AnalogIo::Ok);
        const Bytes sent = LastData(*device, 'C');
        // The whole image is sent, so matching it also proves every byte outside the outputs was
        // carried over unchanged.
        ASSERT_EQ(sent.size(), image.size());
        Bytes expected = image;
        std::copy(c.written.begin(), c.written.end(), expected.begin() + long(c.at));
        // The speed byte holds speed − 1 per output, with output 0 in the high nibble, as type 6
        // reading 0x10 as speeds 2 and 1 shows. Type 27 gets 0x12 from speeds 2 and 3. Types 28
        // and 32 keep only output 1's speed 3, as 2 in both nibbles.
        if (c.type == 28) expected[3] = 0x22;   // speed − 1 in both nibbles
        if (c.type == 32) expected[10] = 0x22;
        if (c.type == 27) expected[3] = 0x12;
        EXPECT_EQ(sent, expected);
        // The cached image of that length must hold the same bytes, so a successful program also
        // updates the store.
        EXPECT_EQ(Bytes(Stores().ForLength(image.size())->data(), Stores().ForLength(image.size())->data() + image.size()),
                  expected);
        ClosePort();
    }
}

TEST_F(AnalogOutputsTest, TheRepliedRecordsAndTheEarlyWordsRoundTrip) {
    // 28 bytes: both records little-endian.
    auto device = Connect(3);
    // Each 14-byte record is a little-endian speed word followed by the six setting words, with
    // output 0 first.
    const Bytes reply = Bytes{1, 0} + LE({600, 1400, 400, 3600, 0x8100, 0x0200}) + Bytes{3, 0} +
                        LE({700, 1300, 3000, 100, 0x0300, 0x8400});
    device->SetAnalogOut(reply);
    AnalogOutputs read;
    ASSERT_EQ(ReadAnalogOutputs(AnalogStorage::Reply28, read), AnalogIo::Ok);
    EXPECT_EQ(read.out[1], Setting(3, 700, 1300, 3000, 100, 0x0300, 0x8400));
    ASSERT_EQ(ProgramAnalogOutputs(AnalogStorage::Reply28, read), AnalogIo::Ok);
    // Programming the settings just read sends back the identical 28 bytes.
    EXPECT_EQ(LastData(*device, 'O'), reply);
    ClosePort();

    // The early meter: big-endian words, voltages in quarters, the 'q' bits
    // shared by both outputs; lambda codes clamped to 500..1523 on the way out.
    device = Connect(0, 0x1400);
    // Words are big-endian and voltages are in quarters: 0x03FF = 1023 reads as voltHigh 4092, and
    // 0x00E1 = 225 reads as 900.
    const Bytes o = {0x01, 0xF4, 0x05, 0xF3, 0x00, 0x00, 0x03, 0xFF,
                     0x03, 0xBE, 0x03, 0xFE, 0x00, 0xE1, 0x00, 0x15};
    const Bytes q = {0xD4, 0x5C, 0x00, 0x10, 0x00, 0x20, 0x00, 0x30};
    device->SetAnalogOut(o);
    device->SetAdvancedOut(q);
    ASSERT_EQ(ReadAnalogOutputs(AnalogStorage::Early, read), AnalogIo::Ok);
    EXPECT_EQ(read.out[0], Setting(1, 500, 1523, 0, 4092, 0x8170, 0x8080));
    EXPECT_EQ(read.out[1], Setting(1, 958, 1022, 900, 84, 0x8040, 0x80C0));
    // 2000 is above 1523, so output 0's upper limit goes out clamped to 0x05F3 as before. Output
    // 1's changed warm-up bit is not what the device keeps, so both replies go out byte for byte
    // as they came in.
    read.out[0].lambdaHigh = 2000;
    read.out[1].warmup = 0x0040;  // output 1's own bit is not what the device keeps
    ASSERT_EQ(ProgramAnalogOutputs(AnalogStorage::Early, read), AnalogIo::Ok);
    EXPECT_EQ(LastData(*device, 'O'), o);
    EXPECT_EQ(LastData(*device, 'Q'), q);
}

TEST_F(AnalogOutputsTest, AFailedWriteLeavesTheStoreAndAnUnreadImageIsNeverWritten) {
    auto device = Connect(21);
    const Bytes before(Stores().image40.data(), Stores().image40.data() + 40);
    AnalogOutputs s;
    ASSERT_EQ(ReadAnalogOutputs(AnalogStorage::Image40, s), AnalogIo::Ok);
    s.out[0].voltHigh = 2000;
    device->Switches().silent = true;
    // A silent device makes the write fail, and the store keeps its previous 40 bytes.
    EXPECT_EQ(ProgramAnalogOutputs(AnalogStorage::Image40, s), AnalogIo::Failed);
    EXPECT_EQ(Bytes(Stores().image40.data(), Stores().image40.data() + 40), before);

    device->Switches().silent = false;
    device->Switches().wrongAck = true;
    // With a wrong acknowledgement the result is BadAck, yet the store already holds the new
    // value. Output 0's voltHigh is the fourth word from byte 16, at byte 22.
    EXPECT_EQ(ProgramAnalogOutputs(AnalogStorage::Image40, s), AnalogIo::BadAck);
    EXPECT_EQ(tq::LoadLE16(Stores().image40.data() + 22), 2000);  // the device took it

    // Once the store is cleared, both the read and the program fail before any command reaches the
    // device.
    Stores().image40.Clear();
    device->ClearCommandLog();
    EXPECT_EQ(ReadAnalogOutputs(AnalogStorage::Image40, s), AnalogIo::Failed);
    EXPECT_EQ(ProgramAnalogOutputs(AnalogStorage::Image40, s), AnalogIo::Failed);
    EXPECT_TRUE(device->CommandLog().empty());
}

TEST(AnalogOutputs, FactoryCurvesAndSmallConversions) {
    struct Case {
        int type;
        bool twoSensors;
        FactoryCurve out0, out1;
    };
    const FactoryCurve narrow = {958, 1022, 900, 84}, wide = {500, 1523, 0, 4095}, mid = {680, 1360, 819, 1638};
    // Type 6 depends on the sensor count: with one sensor output 1 gets the narrow curve, with two
    // sensors both outputs get the wide one.
    const Case cases[] = {{3, false, narrow, wide}, {6, false, wide, narrow}, {6, true, wide, wide},
                          {21, false, wide, narrow}, {29, false, wide, wide}, {32, false, narrow, mid},
                          {0, false, narrow, mid}};
    auto same = [](FactoryCurve a, FactoryCurve b) {
        return a.lambdaLow == b.lambdaLow && a.lambdaHigh == b.lambdaHigh && a.voltLow == b.voltLow &&
               a.voltHigh == b.voltHigh;
    };
    for (const Case& c : cases) {
        EXPECT_TRUE(same(FactoryCurveFor(c.type, c.twoSensors, 0), c.out0)) << c.type;
        EXPECT_TRUE(same(FactoryCurveFor(c.type, c.twoSensors, 1), c.out1)) << c.type;
    }

    struct Text {
        const char* text;
        char separator;
        double value;
    };
    // The separator argument decides the decimal point: with '.', "1,25" drops the comma and gives
    // 125. A minus is skipped, an empty text gives 0, a trailing "V" is ignored, and a second
    // separator is dropped, so "1.2.3" gives 1.23.
    const Text texts[] = {{"1.25", '.', 1.25}, {"1,25", ',', 1.25}, {"1,25", '.', 125}, {"-0.7", '.', 0.7},
                          {"", '.', 0},        {"4.5V", '.', 4.5},   {"1.2.3", '.', 1.23}};
    for (const Text& t : texts) EXPECT_DOUBLE_EQ(ParseLocaleNumber(t.text, t.separator), t.value) << t.text;

    // Volts map onto 0..4095 over 0..5 V with rounding: 2.5 × 4095 / 5 = 2047.5 gives 2048. A
    // device unit is 4.0625 codes, so 1008 and 4095 convert into each other.
    EXPECT_EQ(VoltsToCode(2.5), 2048);
    EXPECT_EQ(VoltsToCode(5.0), 4095);
    EXPECT_EQ(DeviceVoltToCode(1008), 4095);
    EXPECT_EQ(CodeToDeviceVolt(4095), 1008);
}

} // namespace
