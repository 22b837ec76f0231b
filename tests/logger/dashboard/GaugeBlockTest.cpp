/*
 * Checks the binary gauge block: a little-endian 32-bit record count followed by records that each
 * begin with their own byte length. The tests check field offsets and a full encode/decode round
 * trip. They also check how DecodeGaugeBlock handles records shorter or longer than 200 bytes,
 * counts beyond the table or the data, and names without terminators. It returns the number of
 * definitions decoded, or -1 for input it refuses.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "dashboard/GaugeDefinition.h"
#include "platform/ByteCodec.h"

using namespace tq::dash;

namespace {

// The count header may differ from the number of records actually written, which lets tests
// exercise counts beyond the data.
std::vector<uint8_t> BlockWithStride(uint32_t count, uint32_t stride, uint32_t records) {
    std::vector<uint8_t> b(4 + size_t(records) * stride, 0);
    tq::StoreLE32(b.data(), count);
    for (uint32_t i = 0; i < records; ++i) {
        uint8_t* r = b.data() + 4 + size_t(i) * stride;
        tq::StoreLE32(r, stride);
        tq::StoreLE32(r + 4, 1);           // kind
        // Records shorter than 124 bytes cannot hold the id at 120..123, so only the length and
        // kind are written.
        if (stride < 124) continue;
        tq::StoreLE32(r + 120, i + 1);  // id
        std::snprintf(reinterpret_cast<char*>(r + 40), 64, "ch%u", i);
        // With stride 180 nothing is filled here. With longer strides, bytes from 180 onward are
        // nonzero, so a decoder that reads past its record would show it.
        for (uint32_t k = 180; k < stride; ++k) r[k] = 0xEE;  // tail beyond a short record
    }
    return b;
}

} // namespace

TEST(GaugeBlock, RecordBytesAtTheirOffsets) {
    GaugeDefinition d = EmptyDefinition();
    d.size = 200;
    d.kind = kGaugePolar;
    d.zOrder = 3;
    d.centreX = -0.5f;
    SetName(d.channel, "RPM");
    d.member = 1;
    d.lightColour = 0x0000FF;
    d.id = 0x01020304;
    SetName(d.unit, "rpm");
    d.rangeHigh = 8000.0f;
    std::vector<uint8_t> block = EncodeGaugeBlock(&d, 1);
    // One 200-byte record after the 4-byte count gives 204 bytes.
    ASSERT_EQ(block.size(), 204u);
    const uint8_t* r = block.data() + 4;
    EXPECT_EQ(tq::LoadLE32(block.data()), 1u);
    EXPECT_EQ(tq::LoadLE32(r), 200u);
    EXPECT_EQ(tq::LoadLE32(r + 4), 5u);
    EXPECT_EQ(tq::LoadLE32(r + 8), 3u);
    EXPECT_EQ(tq::LoadLE32(r + 20), 0xBF000000u);  // -0.5f
    EXPECT_STREQ(reinterpret_cast<const char*>(r + 40), "RPM");
    EXPECT_EQ(tq::LoadLE32(r + 104), 1u);
    EXPECT_EQ(tq::LoadLE32(r + 108), 0xFFu);
    EXPECT_EQ(tq::LoadLE32(r + 120), 0x01020304u);
    EXPECT_STREQ(reinterpret_cast<const char*>(r + 128), "rpm");
    EXPECT_EQ(tq::LoadLE32(r + 196), 0x45FA0000u);  // 8000.0f

    GaugeDefinition table[kMaxDefinitions];
    ASSERT_EQ(DecodeGaugeBlock(block.data(), block.size(), table), 1);
    // The comparison is byte for byte over the whole struct, so decoding must reproduce every byte
    // of the encoded definition.
    EXPECT_EQ(std::memcmp(&table[0], &d, sizeof d), 0);
}

TEST(GaugeBlock, ShortStrideReadsEachRecordWithTheTailZeroed) {
    auto b = BlockWithStride(3, 180, 3);
    GaugeDefinition table[kMaxDefinitions];
    ASSERT_EQ(DecodeGaugeBlock(b.data(), b.size(), table), 3);
    for (int i = 0; i < 3; ++i) {
        // The records were stored as 180 bytes long, yet each decodes with a size of 200.
        EXPECT_EQ(table[i].size, 200u);
        EXPECT_EQ(table[i].id, i + 1);
        EXPECT_EQ(std::string(table[i].channel), "ch" + std::to_string(i));
        EXPECT_EQ(table[i].rangeLow, 0.0f);  // bytes 180-199 were not in the record
        EXPECT_EQ(table[i].rangeHigh, 0.0f);
    }
}

TEST(GaugeBlock, CountsAreLimitedAndDamagedStridesRefused) {
    GaugeDefinition table[kMaxDefinitions];
    struct Case { uint32_t count, stride, records; int expect; } cases[] = {
        {200, 200, 200, 128},  // more than a set can hold
        {10, 200, 4, 4},       // count beyond the bytes
        {2, 220, 2, 2},        // a longer record: its first 200 bytes are read
        {3, 20, 3, -1},        // stride too small to be a record
        {0, 200, 0, 0},
    };
    for (const Case& c : cases) {
        auto b = BlockWithStride(c.count, c.stride, c.records);
        // With zero records, BlockWithStride already returns just the 4-byte header.
        if (c.records == 0) b.resize(4);
        EXPECT_EQ(DecodeGaugeBlock(b.data(), b.size(), table), c.expect) << c.count << "/" << c.stride;
    }
    EXPECT_EQ(DecodeGaugeBlock(nullptr, 0, table), -1);
    uint8_t three[3] = {1, 0, 0};
    // Three bytes cannot hold the count header.
    EXPECT_EQ(DecodeGaugeBlock(three, 3, table), -1);
}

TEST(GaugeBlock, NamesAreTerminated) {
    auto b = BlockWithStride(1, 200, 1);
    // Both 64-byte name fields are filled with no terminator. Decoding keeps 63 characters and
    // ends each name with a NUL.
    std::memset(b.data() + 4 + 40, 'A', 64);
    std::memset(b.data() + 4 + 128, 'B', 64);
    GaugeDefinition table[kMaxDefinitions];
    ASSERT_EQ(DecodeGaugeBlock(b.data(), b.size(), table), 1);
    EXPECT_EQ(std::strlen(table[0].channel), 63u);
    EXPECT_EQ(std::strlen(table[0].unit), 63u);
}
