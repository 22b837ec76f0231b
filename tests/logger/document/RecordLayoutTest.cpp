/*
 * Checks the fixed byte layouts of a stored channel record and a lookup-table block against their
 * parsers. The channel record is parsed from a hex fixture, its fields are compared, and it is
 * serialized back to the same bytes. The lookup table is round-tripped, then given headers whose
 * point count must fit the byte length passed.
 */
#include "document/LookupTable.h"
#include "document/StoredChannelRecord.h"

#include "HexFixture.h"
#include "platform/ByteCodec.h"

#include <gtest/gtest.h>

using namespace tq;

TEST(StoredChannelRecordLayout, GoldenBytes) {
    const std::vector<uint8_t> golden = LoadHexFixture("stored_channel_egt.hex");
    ASSERT_EQ(golden.size(), StoredChannelRecord::kSize);
    auto rec = StoredChannelRecord::Parse(golden.data(), golden.size());
    ASSERT_TRUE(rec);
    EXPECT_EQ(rec->inputNumber, 2);
    EXPECT_EQ(rec->name, "EGT");
    EXPECT_EQ(rec->unit, "deg C");
    EXPECT_EQ(rec->inUse, 1);
    EXPECT_EQ(rec->showAsAfr, 1);
    EXPECT_EQ(rec->afrTimes10, 147);
    EXPECT_EQ(rec->mixture, 0);
    EXPECT_FLOAT_EQ(rec->rangeMax, 1000.0f);
    EXPECT_EQ(rec->gaugeMarkType, 2);
    EXPECT_FLOAT_EQ(rec->gaugeLimit2, 900.0f);
    EXPECT_EQ(rec->lookupWord, 1u);
    EXPECT_FLOAT_EQ(rec->tableParam1, 1.5f);
    EXPECT_EQ(rec->tableParam2, 3u);
    EXPECT_EQ(rec->chartAxis[0], 7);
    EXPECT_EQ(rec->chartAxis[31], 0xff);
    // Serialize must reproduce the fixture byte for byte, so no field is lost on a round trip.
    EXPECT_EQ(rec->Serialize(), golden);

    // Names fill their whole field without a NUL: cut at the field's end.
    std::vector<uint8_t> unterminated = golden;
    // Bytes 8 to 135 cover the name and unit fields, 64 bytes each, so each comes back as 64 'A's.
    std::fill(unterminated.begin() + 8, unterminated.begin() + 72 + 64, uint8_t('A'));
    auto cut = StoredChannelRecord::Parse(unterminated.data(), unterminated.size());
    ASSERT_TRUE(cut);
    EXPECT_EQ(cut->name, std::string(64, 'A'));
    EXPECT_EQ(cut->unit, std::string(64, 'A'));

    // A buffer one byte short of kSize is rejected.
    EXPECT_FALSE(StoredChannelRecord::Parse(golden.data(), golden.size() - 1));
}

TEST(LookupTableBlock, CountsMustFitTheBytes) {
    LookupTable t;
    t.channelId = 4;
    t.points = {{1.0f, 0.5f}, {2.0f, 4.5f}};
    const std::vector<uint8_t> block = t.ToBytes();
    // Two 8-byte points plus 16 more bytes; the parser needs only 8 of those 16, as the next check
    // shows.
    ASSERT_EQ(block.size(), 2u * 8 + 16);
    auto back = LookupTable::FromBytes(block.data(), block.size());
    ASSERT_TRUE(back);
    EXPECT_TRUE(back->SameAs(t));
    EXPECT_TRUE(LookupTable::FromBytes(block.data(), block.size() - 8));  // spare bytes may be missing

    struct Case { int32_t count; size_t bytes; bool ok; };
    // The first LE32 word is the point count, and a block needs 8 + count*8 bytes: {2, 23} is one
    // byte short; negative counts and counts above 1024 fail; {1, 4} lacks even the 8-byte header.
    const Case cases[] = {
        {2, 24, true}, {2, 23, false}, {0, 8, true}, {-1, 64, false}, {1024, 8 + 1024 * 8, true},
        {1025, 8 + 1025 * 8, false}, {0x7fffffff, 64, false}, {1, 4, false},
    };
    for (const Case& k : cases) {
        // At least 8 bytes are allocated so the count can be written even when the length passed
        // is only 4.
        std::vector<uint8_t> b(std::max<size_t>(k.bytes, 8), 0);
        StoreLE32(b.data(), uint32_t(k.count));
        EXPECT_EQ(bool(LookupTable::FromBytes(b.data(), k.bytes)), k.ok) << k.count << "/" << k.bytes;
    }
}
