/*
 * Tests ByteWriter and ByteReader, which write and read little- and big-endian integers, floats,
 * doubles and fixed-width text fields in a byte buffer. A reader that would run past its end
 * refuses the read, returns 0 and stays failed from then on. Fixed fields are never read beyond
 * their width, and a text written into a field that is too short is cut so the field still ends in
 * NUL.
 */
#include "platform/ByteCodec.h"

#include <gtest/gtest.h>

using namespace tq;

TEST(ByteCodec, RoundTripsBothByteOrders) {
    ByteWriter w;
    w.u8(0x01); w.u16le(0x0302); w.u32le(0x07060504); w.u16be(0x0809); w.u32be(0x0A0B0C0D);
    w.f32le(14.7f); w.f64le(-2.5); w.fixedString("abc", 6);
    // Each value is chosen so that little-endian writes put the low byte first and big-endian
    // writes the high byte first, giving 0x01 to 0x0D in order.
    const std::vector<uint8_t> expectHead = {0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0x09, 0x0A, 0x0B, 0x0C, 0x0D};
    // 13 bytes of integers, 4 for the float, 8 for the double and 6 for the field, which is padded
    // past abc.
    ASSERT_EQ(w.size(), 13u + 4 + 8 + 6);
    EXPECT_TRUE(std::equal(expectHead.begin(), expectHead.end(), w.buffer().begin()));

    ByteReader r(w.buffer());
    EXPECT_EQ(r.u8(), 0x01);
    EXPECT_EQ(r.u16le(), 0x0302);
    EXPECT_EQ(r.u32le(), 0x07060504u);
    EXPECT_EQ(r.u16be(), 0x0809);
    EXPECT_EQ(r.u32be(), 0x0A0B0C0Du);
    EXPECT_FLOAT_EQ(r.f32le(), 14.7f);
    EXPECT_DOUBLE_EQ(r.f64le(), -2.5);
    EXPECT_EQ(r.fixedString(6), "abc");
    EXPECT_TRUE(r.ok());
    EXPECT_EQ(r.remaining(), 0u);
}

TEST(ByteCodec, ReadPastEndFailsAndStaysFailed) {
    const uint8_t b[3] = {1, 2, 3};
    ByteReader r(b, sizeof b);
    EXPECT_EQ(r.u16le(), 0x0201);
    EXPECT_EQ(r.u16le(), 0);  // one byte left: refused, not half-read
    EXPECT_FALSE(r.ok());
    EXPECT_EQ(r.u8(), 0);     // a failed reader never resumes
    // Seeking to 4 in a three-byte buffer is refused.
    EXPECT_FALSE(r.seek(4));
}

TEST(ByteCodec, FixedStringNeverReadsBeyondField) {
    const uint8_t b[4] = {'a', 'b', 'c', 'd'};  // no terminator inside the field
    ByteReader r(b, sizeof b);
    EXPECT_EQ(r.fixedString(4), "abcd");
    const char field[4] = {'x', 'y', 'z', 'w'};  // an unterminated record field
    EXPECT_EQ(FixedFieldText(field), "xyzw");
    EXPECT_EQ(FixedFieldText("ab\0cd", 5), "ab");
    ByteWriter w;
    w.fixedString("toolong", 4);  // cut so the field still ends in NUL
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(w.buffer().data())), "too");
}

TEST(ByteCodec, EmptyCopiesAcceptNull) {
    const uint8_t b[1] = {7};
    ByteReader r(b, sizeof b);
    EXPECT_TRUE(r.bytes(nullptr, 0));
    EXPECT_EQ(r.u8(), 7);
    ByteWriter w;
    w.bytes(nullptr, 0);
    EXPECT_EQ(w.size(), 0u);
}
