#include "platform/Cp1252Qt.h"

#include <gtest/gtest.h>

using namespace tq;

TEST(Cp1252, EveryByteRoundTripsThroughQStringAndUtf8) {
    std::string all;
    for (int b = 1; b < 256; ++b) all += char(b);
    EXPECT_EQ(ToCp1252(FromCp1252(all)), all);
    EXPECT_EQ(Utf8ToCp1252(Cp1252ToUtf8(all)), all);
    EXPECT_EQ(FromCp1252(all).toUtf8().toStdString(), Cp1252ToUtf8(all));
}

TEST(Cp1252, MapsTheCodePageCharacters) {
    struct Case { uint8_t byte; char16_t unicode; };
    const Case cases[] = {
        {0x80, 0x20AC}, // euro
        {0x8A, 0x0160}, {0x92, 0x2019}, {0x96, 0x2013}, {0x99, 0x2122}, {0x9F, 0x0178},
        {0xB0, 0x00B0}, // degree, as in "degC" units typed with the sign
        {0xE9, 0x00E9}, {0x41, 0x0041},
        {0x81, 0x0081}, // unassigned bytes keep their C1 control
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Cp1252ToUnicode(c.byte), c.unicode) << int(c.byte);
        EXPECT_EQ(UnicodeToCp1252(c.unicode), c.byte) << int(c.byte);
    }
}

TEST(Cp1252, UnmappableAndMalformedBecomeQuestionMarks) {
    struct Case { std::string utf8; std::string expect; };
    const Case cases[] = {
        {"\xE2\x82\xAC 5", "\x80 5"},      // euro sign
        {"\xCE\xBB", "?"},                 // Greek lambda has no byte
        {"\xF0\x9F\x98\x80x", "?x"},       // outside the BMP: one '?'
        {"a\xC3", "a?"},                   // truncated sequence
        {"\xC0\xAF", "??"},                // overlong '/'
        {"\xED\xA0\x80", "?"},             // encoded surrogate
        {"\xFF", "?"},
    };
    for (const Case& c : cases) EXPECT_EQ(Utf8ToCp1252(c.utf8), c.expect) << c.utf8;
    EXPECT_EQ(ToCp1252(QString::fromUtf8("\xCE\xBB=1 \xF0\x9F\x98\x80")), "?=1 ?");
}
