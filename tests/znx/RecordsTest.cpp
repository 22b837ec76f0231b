/*
 * Pins the byte layout of two fixed-size records: each test fills a record, encodes it through
 * tq::ByteWriter, checks chosen bytes at their offsets, then decodes with tq::ByteReader and
 * compares the result with what went in. Decoding refuses input shorter than a whole record. For
 * input descriptions it cuts unterminated texts to their field width and reads the lookup-table
 * word back as 1.
 */
#include "znx/records.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace znx;

namespace {

// Returns the writer's bytes so tests can compare whole encodings as vectors; the overload chosen
// picks the record type.
std::vector<uint8_t> Encode(const SampleFrame& f) {
    tq::ByteWriter w;
    EncodeSampleFrame(f, w);
    return w.buffer();
}

std::vector<uint8_t> Encode(const InputDescription& d) {
    tq::ByteWriter w;
    EncodeInputDescription(d, w);
    return w.buffer();
}

} // namespace

TEST(SampleFrameRecord, BytesAtTheirOffsets) {
    SampleFrame f{};
    f.afrTimes10 = 147;
    f.auxReading = -1.0f;
    f.channelCount = 3;
    f.reserved = 0;
    // Slots are 8 bytes each from offset 16: status byte, spare byte, 16-bit value at +2 and state
    // word at +4, so slot 2 starts at 16 + 8*2 = 32.
    f.slots[0] = {kStatusLambda, 0, 500, 0};
    f.slots[2] = {uint8_t(kStatusPlain | kStatusRepeatedMark), 0, -2, 0};
    // The check below reads this as slot 65, so bit slots follow the same 8-byte layout straight
    // after the plain ones.
    f.slots[kBitSlotBase + 1] = {kStatusPlain, 0, 0, 1};
    const std::vector<uint8_t> b = Encode(f);
    ASSERT_EQ(b.size(), kSampleFrameBytes);
    // head: 147, -1.0f (0xBF800000), 3, 0
    const std::vector<uint8_t> head = {0x93, 0, 0, 0, 0x00, 0x00, 0x80, 0xBF, 3, 0, 0, 0, 0, 0, 0, 0};
    // Little-endian head: 147 is 0x93 at byte 0, the float fills bytes 4 to 7, the count sits at 8
    // and reserved at 12.
    EXPECT_EQ(std::vector<uint8_t>(b.begin(), b.begin() + 16), head);
    // slot 0 at 16: status 0, spare, value 500 (0x01F4), state 0
    EXPECT_EQ(std::vector<uint8_t>(b.begin() + 16, b.begin() + 24), (std::vector<uint8_t>{0, 0, 0xF4, 0x01, 0, 0, 0, 0}));
    // slot 2 at 32: status 0x89, value -2
    EXPECT_EQ(std::vector<uint8_t>(b.begin() + 32, b.begin() + 36), (std::vector<uint8_t>{0x89, 0, 0xFE, 0xFF}));
    // bit slot 65 at 16 + 8*65 = 536: state 1
    EXPECT_EQ(b[536], kStatusPlain);
    // The state word starts 4 bytes into the slot, at 536 + 4.
    EXPECT_EQ(b[540], 1);

    tq::ByteReader r(b);
    SampleFrame back;
    ASSERT_TRUE(DecodeSampleFrame(r, back));
    // The round trip is checked as raw memory over the whole struct, not field by field.
    EXPECT_EQ(std::memcmp(&back, &f, sizeof f), 0);
}

TEST(SampleFrameRecord, ShortInputIsRefused) {
    std::vector<uint8_t> b(kSampleFrameBytes - 1, 0xAA);
    tq::ByteReader r(b);
    SampleFrame f;
    EXPECT_FALSE(DecodeSampleFrame(r, f));
    // f starts uninitialised, so a refused decode must still leave afrTimes10 at zero rather than
    // leave it untouched.
    EXPECT_EQ(f.afrTimes10, 0);
}

TEST(InputDescriptionRecord, BytesAtTheirOffsets) {
    InputDescription d{};
    d.configured = 1;
    d.sourceTag = 65536;
    d.id = 5;
    SetFixedText(d.name, "Boost");
    SetFixedText(d.unit, "PSI");
    SetFixedText(d.deviceName, "SB-12ABCDEFG");  // cut to 8 characters
    d.deviceType = 7;
    d.kind = kKindVoltage;
    d.deviceInput = 2;
    d.stoichRatio = 1.0f;
    d.accessory = 255;
    d.modeRange = 0x21;
    d.color[0] = 1; d.color[1] = 2; d.color[2] = 3;
    d.rangeMin = 0.0f;
    d.rangeMax = 5.0f;
    d.steps = 1024;
    d.hasLookupTable = 1;
    d.voltsHigh = 5.0f;
    d.gauge.kind = 1;
    d.gauge.zOrder = -1;
    d.order = 9;
    const std::vector<uint8_t> b = Encode(d);
    ASSERT_EQ(b.size(), kInputDescriptionBytes);
    // Field starts follow from these offsets: name at 12 (64 bytes), unit at 76 (48 bytes), device
    // name at 124, whose 8 kept characters end with the zero at 132.
    EXPECT_EQ(b[0], 1);
    EXPECT_EQ(tq::LoadLE32(&b[4]), 65536u);
    EXPECT_EQ(b[8], 5);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&b[12])), "Boost");
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&b[76])), "PSI");
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&b[124])), "SB-12ABC");
    EXPECT_EQ(b[132], 0);
    EXPECT_EQ(b[133], 7);
    EXPECT_EQ(b[136], 2);
    EXPECT_EQ(b[140], 2);
    // 0x3F800000 is 1.0f and 0x40A00000 is 5.0f as IEEE single floats.
    EXPECT_EQ(tq::LoadLE32(&b[144]), 0x3F800000u);
    EXPECT_EQ(b[148], 255);
    EXPECT_EQ(b[149], 0x21);
    EXPECT_EQ(b[150], 1); EXPECT_EQ(b[151], 2); EXPECT_EQ(b[152], 3); EXPECT_EQ(b[153], 0);
    EXPECT_EQ(tq::LoadLE32(&b[160]), 0x40A00000u);
    EXPECT_EQ(tq::LoadLE32(&b[164]), 1024u);
    EXPECT_EQ(tq::LoadLE32(&b[168]), 1u);
    EXPECT_EQ(tq::LoadLE32(&b[184]), 0x40A00000u);
    EXPECT_EQ(tq::LoadLE32(&b[188]), 0u);
    EXPECT_EQ(tq::LoadLE32(&b[192]), 1u);
    // zOrder -1 is stored as the 32-bit pattern 0xFFFFFFFF.
    EXPECT_EQ(tq::LoadLE32(&b[196]), 0xFFFFFFFFu);
    EXPECT_EQ(tq::LoadLE32(&b[228]), 9u);

    tq::ByteReader r(b);
    InputDescription back;
    ASSERT_TRUE(DecodeInputDescription(r, back));
    EXPECT_EQ(Encode(back), b);
}

TEST(InputDescriptionRecord, UnterminatedTextsAndAddressWordsAreTamed) {
    // Every byte is 'x', so no text field has a terminator; each comes back one short of its
    // width: 64 gives 63, 48 gives 47, and the 9-byte device name gives 8.
    std::vector<uint8_t> b(kInputDescriptionBytes, 'x');
    tq::StoreLE32(&b[168], 0x12345678u);  // an old in-memory address, not a flag
    tq::ByteReader r(b);
    InputDescription d;
    ASSERT_TRUE(DecodeInputDescription(r, d));
    EXPECT_EQ(FixedTextLength(d.name), 63u);
    EXPECT_EQ(FixedTextLength(d.unit), 47u);
    EXPECT_EQ(FixedTextLength(d.deviceName), 8u);
    // The nonzero word is read back as 1.
    EXPECT_EQ(d.hasLookupTable, 1u);
}
