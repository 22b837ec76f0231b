#include "platform/AsciiText.h"

#include <gtest/gtest.h>

using namespace tq;

TEST(AsciiText, ComparesIgnoringOnlyAsciiCase) {
    EXPECT_TRUE(EqualsNoCase("DegC", "degc"));
    EXPECT_FALSE(EqualsNoCase("deg", "degC"));
    // Windows-1252 letters beyond ASCII keep their case: É (0xC9) is not é (0xE9).
    EXPECT_FALSE(EqualsNoCase("\xC9", "\xE9"));
    EXPECT_EQ(LowerAscii("RUN.Q32 \xC9"), "run.q32 \xC9");

    EXPECT_EQ(CompareNoCase("abc", "ABC"), 0);
    EXPECT_EQ(CompareNoCase("Input_2", "input_10"), 1);
    EXPECT_EQ(CompareNoCase("Volt", "volts"), -1);  // a text sorts before the longer texts it begins
    EXPECT_EQ(CompareNoCase("b", "A"), 1);
    // Bytes above 0x7F sort after every ASCII letter, as unsigned bytes.
    EXPECT_EQ(CompareNoCase("\xE9", "z"), 1);

    EXPECT_TRUE(StartsWithNoCase("Mixture 1", "mixture"));
    EXPECT_FALSE(StartsWithNoCase("Mix", "mixture"));
    EXPECT_TRUE(EndsWithNoCase("/tmp/RUN.LOG", ".log"));
    EXPECT_FALSE(EndsWithNoCase("og", ".log"));
    EXPECT_TRUE(EndsWithNoCase("anything", ""));
}
