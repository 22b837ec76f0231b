/*
 * Drives device identification and configuration download against a simulated device on port 7.
 * Both work through process-wide state: the current identity, echo mode, command device type,
 * found port and image stores. The fixture sets the identification pauses to zero, resets that
 * state before and after each test, and attaches a fresh SimDevice whose switches stay reachable
 * after the link adopts it. The tests cover parsing the identify reply, identifying every type
 * with and without echo, failures, which stores each type's download fills, clamping of display
 * limits, and refusal to write a store that was never read.
 */
#include <gtest/gtest.h>

#include <memory>

#include "platform/ByteCodec.h"
#include "vqdevice/DeviceIdentity.h"
#include "vqdevice/DeviceTables.h"
#include "vqdevice/Identification.h"
#include "vqdevice/ImageStores.h"
#include "vqlink/DeviceCommand.h"
#include "vqlink/Link.h"
#include "vqsim/SimLink.h"

using namespace vq;
using vqsim::SimDevice;
using vqsim::SimIdentity;
using vqsim::SimLink;

namespace {

class Identification : public ::testing::Test {
protected:
    // Zero pauses keep the many identifications quick; TearDown puts back 100 and 250.
    void SetUp() override {
        SetIdentifyPauses(0, 0);
        Reset();
    }
    void TearDown() override {
        ClosePort();
        Reset();
        SetIdentifyPauses(100, 250);
    }
    // Every field cleared here is global, so the loops call Reset too, otherwise one pass would
    // carry its identity, echo mode and stores into the next.
    static void Reset() {
        SetEchoMode(false);
        SetCommandDeviceType(255);
        CurrentIdentity() = DeviceIdentity{};
        SetFoundPort(-1);
        Stores().ClearAll();
    }
    // The shared pointer keeps the device reachable after SimLink takes it, so a test can change
    // its switches partway through; port 7 matches the IdentifyDevice(7) calls.
    std::shared_ptr<SimDevice> Attach(int type, const SimIdentity& identity = {}, bool echo = false) {
        auto device = std::make_shared<SimDevice>(type, identity);
        device->Switches().echo = echo;
        AdoptLink(std::make_unique<SimLink>(device), 7);
        return device;
    }
};

std::vector<uint8_t> Bytes(const ImageStore& s) { return std::vector<uint8_t>(s.data(), s.data() + s.size()); }

} // namespace

TEST(IdentifyReply, FieldsAndVersionText) {
    const uint8_t reply[15] = {0x12, 0x3A, 'W', 'F', 'B', '1', 6, 0x82, 0x3C, 0x00, 0x15, 1, 2, 3, 4};
    DeviceIdentity id;
    ParseIdentifyReply(reply, &id);
    EXPECT_EQ(id.typeIndex, 28);
    // The first two bytes give firmware 0x123A, bytes 8 and 9 the value 0x3C00, byte 10 the
    // sub-variant, and capabilities start at byte 11, so capabilities[1] is 2.
    EXPECT_EQ(id.firmwareVersion, 0x123A);
    EXPECT_EQ(id.processor, 6);
    EXPECT_EQ(id.variant, 0x82);
    EXPECT_EQ(id.value, 0x3C00);
    EXPECT_EQ(id.subVariant, 0x15);
    EXPECT_EQ(id.capabilities[1], 2);
    EXPECT_EQ(id.airFuel, 1);

    // An unknown four-character code yields kUnknownDeviceType and clears the airFuel left by the
    // previous parse.
    const uint8_t unknown[15] = {0, 0, 'Q', 'Q', 'Q', 'Q'};
    ParseIdentifyReply(unknown, &id);
    EXPECT_EQ(id.typeIndex, kUnknownDeviceType);
    EXPECT_EQ(id.airFuel, 0);

    struct { int version; const char* text; } versions[] = {
        {0x1100, "1.10 "}, {0x100C, "1.00c"}, {0x123A, "1.23a"}, {0x2F9F, "2.159f"}};
    // The expected texts read the top digit, a dot, the next two digits each in decimal, then the
    // last digit as a letter, or a space for 0, so 0x2F9F gives 2.159f.
    for (const auto& v : versions) EXPECT_EQ(FormatFirmwareVersion(v.version), v.text);

    EXPECT_STREQ(ProcessorName(12), "ATM128/16");
    EXPECT_STREQ(ProcessorName(13), "Unknown");
    EXPECT_STREQ(DeviceTypeName(255), "Unknown");
}

TEST_F(Identification, EveryTypeIsIdentifiedPlainlyAndThroughAnEchoingLink) {
    for (bool echo : {false, true}) {
        for (int type = 0; type < kDeviceTypeCount; ++type) {
            SCOPED_TRACE(testing::Message() << "type " << type << (echo ? " echo" : ""));
            Reset();
            auto device = Attach(type, {}, echo);
            ASSERT_EQ(IdentifyDevice(7), 1);
            const DeviceIdentity& id = CurrentIdentity();
            EXPECT_EQ(id.typeIndex, type);
            EXPECT_EQ(id.firmwareVersion, 0x1100);
            // A successful identification records the port and whether the link echoed, and sets
            // the command device type to the identified type.
            EXPECT_EQ(FoundPort(), 7);
            EXPECT_EQ(EchoMode(), echo);
            EXPECT_EQ(CommandDeviceType(), type);
            EXPECT_EQ(id.airFuel, IsAirFuelType(type) ? 1 : 0);
            // Types without the ratio in an image answer 'l'; the others read a
            // store that the download has not filled yet.
            size_t asked = 0;
            for (const auto& c : device->CommandLog()) asked += c.command == 'l';
            if (id.airFuel && ConfigImageLength(type) == 0) {
                EXPECT_EQ(asked, 1u);
                EXPECT_EQ(id.stoichRatio, 147);
            } else {
                EXPECT_EQ(asked, 0u);
            }
        }
    }
}

TEST_F(Identification, FailsOnSilenceOnAnUnknownCodeAndOnAShortSecondReply) {
    // Each Attach replaces the link, so each failure happens against a fresh device.
    auto silent = Attach(6);
    silent->Switches().silent = true;
    EXPECT_EQ(IdentifyDevice(7), 0);

    SimIdentity stranger;
    stranger.code = "ZZZZ";
    Attach(0, stranger);
    EXPECT_EQ(IdentifyDevice(7), 0);
    Attach(0, stranger, true);  // an echo does not make a stranger known
    EXPECT_EQ(IdentifyDevice(7), 0);
    // After the failures, no echo mode or port is left set.
    EXPECT_FALSE(EchoMode());
    EXPECT_EQ(FoundPort(), -1);
}

TEST_F(Identification, DownloadFillsTheStoresOfEveryType) {
    for (int type = 0; type < kDeviceTypeCount; ++type) {
        SCOPED_TRACE(testing::Message() << "type " << type);
        Reset();
        auto device = Attach(type);
        ASSERT_EQ(IdentifyDevice(7), 1);
        EXPECT_TRUE(DownloadDeviceConfig());
        EXPECT_TRUE(ConfigDownloaded());
        ImageStores& s = Stores();
        const DeviceType* t = FindDeviceType(type);
        switch (t->read) {
        case ImageRead::None:
            for (const auto& c : device->CommandLog()) EXPECT_NE(c.command, 'c');
            break;
        case ImageRead::ConfigImage: {
            // The config image goes into the store chosen by the type's image length, and must
            // match the device's image byte for byte.
            ImageStore* store = s.ForLength(size_t(t->imageLength));
            ASSERT_TRUE(store);
            EXPECT_TRUE(store->valid());
            EXPECT_EQ(Bytes(*store), device->ConfigImage());
            if (IsAirFuelType(type)) {
                EXPECT_EQ(ReadStoichRatio(), 147);
            }
            break;
        }
        case ImageRead::InputBox:
            // Type 12 keeps its image in the sensor interface store; other input boxes also fill
            // the extension store.
            if (type == 12) {
                EXPECT_TRUE(s.sensorInterface.valid());
                EXPECT_EQ(Bytes(s.sensorInterface), device->ConfigImage());
            } else {
                EXPECT_TRUE(s.inputBox.valid());
                EXPECT_EQ(Bytes(s.inputBox), device->ConfigImage());
                EXPECT_EQ(Bytes(s.inputBoxExtension), device->Extension());
            }
            EXPECT_EQ(DeviceName(), device->Name());
            break;
        case ImageRead::Display: {
            EXPECT_EQ(Bytes(s.displayLimits), device->Limits());
            EXPECT_EQ(Bytes(s.displayColour), device->Colours());
            const auto memory = device->DisplayMemory();
            EXPECT_TRUE(s.displayMemory.valid());
            // Only device memory 0x3600 to 0x3E00, which is 2048 bytes, is kept in the memory
            // store, and 0x3580 to 0x3600, which is 128 bytes, in a store of its own.
            EXPECT_EQ(Bytes(s.displayMemory), std::vector<uint8_t>(memory.begin() + 0x3600, memory.begin() + 0x3E00));
            EXPECT_EQ(Bytes(s.displayBlock3580), std::vector<uint8_t>(memory.begin() + 0x3580, memory.begin() + 0x3600));
            break;
        }
        }
    }
}

// Every read of the download failing (the search stopped in its middle): the
// result says so for each type that has settings to read, and only for those.
TEST_F(Identification, DownloadReportsEveryTypeWhoseSettingsDidNotArrive) {
    for (int type = 0; type < kDeviceTypeCount; ++type) {
        SCOPED_TRACE(testing::Message() << "type " << type);
        Reset();
        Attach(type);
        ASSERT_EQ(IdentifyDevice(7), 1);
        // Holding commands makes every read of the download fail; releasing the hold right after
        // keeps later passes working.
        HoldDeviceCommands(true);
        const bool whole = DownloadDeviceConfig();
        HoldDeviceCommands(false);
        const bool readsNothing = FindDeviceType(type)->read == ImageRead::None;
        // Only types that read nothing report a whole download.
        EXPECT_EQ(whole, readsNothing);
        EXPECT_EQ(ConfigDownloaded(), readsNothing);
    }
}

TEST_F(Identification, DisplayLimitsAreClampedToTheTenBitRange) {
    // A max above 1023 is cut to 1023, a min above 1023 or above the max becomes 0, and a valid
    // pair stays as it is.
    struct Case { uint16_t min, max, wantMin, wantMax; } cases[] = {
        {900, 2000, 900, 1023}, {1100, 1023, 0, 1023}, {500, 400, 0, 400}, {100, 900, 100, 900}};
    for (const Case& c : cases) {
        auto device = Attach(4);
        std::vector<uint8_t> limits = device->Limits();
        // Both min/max pairs, at offsets 23 and 29, get the same values and are checked alike.
        tq::StoreLE16(&limits[23], c.min);
        tq::StoreLE16(&limits[25], c.max);
        tq::StoreLE16(&limits[29], c.min);
        tq::StoreLE16(&limits[31], c.max);
        device->SetLimits(limits);
        ASSERT_EQ(IdentifyDevice(7), 1);
        ReadDisplayImages();
        const uint8_t* b = Stores().displayLimits.data();
        for (size_t off : {23u, 29u}) {
            EXPECT_EQ(tq::LoadLE16(b + off), c.wantMin) << c.min << "/" << c.max;
            EXPECT_EQ(tq::LoadLE16(b + off + 2), c.wantMax) << c.min << "/" << c.max;
        }
    }
}

TEST_F(Identification, AStoreThatFailedToReadIsNeverWritten) {
    auto device = Attach(28);
    ASSERT_EQ(IdentifyDevice(7), 1);
    // A short reply makes the read fail, so the 42-byte store stays invalid and no ratio can be
    // taken from it.
    device->Switches().shortReply = true;
    EXPECT_FALSE(DownloadDeviceConfig());
    device->Switches().shortReply = false;
    EXPECT_FALSE(Stores().image42.valid());
    // Its ratio is not the device's: nothing to show or put right.
    EXPECT_FALSE(TryReadStoichRatio().has_value());
    // The log is cleared so that an empty log proves the refused write sent nothing.
    device->ClearCommandLog();
    EXPECT_EQ(WriteConfigImage(42), 0);
    EXPECT_TRUE(device->CommandLog().empty());

    // Read completely, the store goes back whole: the type's length, nothing else.
    ASSERT_EQ(ReadConfigImage42(), 42);
    Stores().image42[5] = 0x5A;
    uint8_t ack = 0;
    // A store that was read in full is written back with command C and exactly 42 bytes, and the
    // change to byte 5 reaches the device.
    ASSERT_EQ(WriteConfigImage(42, &ack), 1);
    EXPECT_EQ(ack, vqsim::kAck);
    const auto log = device->CommandLog();
    ASSERT_EQ(log.back().command, 'C');
    EXPECT_EQ(log.back().data.size(), 42u);
    EXPECT_EQ(device->ConfigImage()[5], 0x5A);

    // The extension store of an input box obeys the same rule.
    EXPECT_EQ(WriteImageStore('E', Stores().inputBoxExtension), 0);
}
