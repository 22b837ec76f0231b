/*
 * Tests formatting and parsing helpers that use a point for decimals whatever LC_NUMERIC the
 * process is set to. ParseDoubleC accepts one whole number with surrounding blanks and nothing
 * else, and leaves its output untouched when it refuses. ParseLongC refuses fractions and values
 * too large for long. FormatC output is not cut to a fixed buffer.
 */
#include "platform/CNumber.h"

#include "testsupport/CommaLocale.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cstdlib>
#include <string>

using namespace tq;

namespace {

using tqtest::UseCommaLocale;

} // namespace

TEST(CNumber, FormatAndParseIgnoreTheUsersLocale) {
    // The test switches the process to a comma locale and is skipped where no such locale is
    // installed.
    if (!UseCommaLocale()) GTEST_SKIP() << "no locale with a decimal comma available";
    char probe[16];
    std::snprintf(probe, sizeof probe, "%.1f", 1.5);
    ASSERT_STREQ(probe, "1,5"); // the process really formats with a comma now

    EXPECT_EQ(FormatC("%d min %.02f sec", 1, 21.92), "1 min 21.92 sec");
    EXPECT_EQ(FormatC("%g;%.3e", 14.7, 0.000125), "14.7;1.250e-04");
    char buf[32];
    // The return is the character count, as with snprintf: 4 for 8.19.
    EXPECT_EQ(SnprintfC(buf, sizeof buf, "%.2f", 8.192), 4);
    EXPECT_STREQ(buf, "8.19");
    double v = 0;
    EXPECT_TRUE(ParseDoubleC("14.7", &v));
    EXPECT_DOUBLE_EQ(v, 14.7);
    EXPECT_FALSE(ParseDoubleC("14,7", &v));
    char* end = nullptr;
    EXPECT_DOUBLE_EQ(StrToDoubleC("0.5;rest", &end), 0.5);
    EXPECT_STREQ(end, ";rest");
    // LC_NUMERIC goes back to C so that later tests format with a point.
    std::setlocale(LC_NUMERIC, "C");
}

TEST(CNumber, ParseAcceptsOnlyOneWholeNumber) {
    struct Case { const char* text; bool ok; double value; };
    const Case cases[] = {
        {"  -2.5e3 ", true, -2500}, {"7", true, 7}, {".5", true, 0.5},
        {"", false, 0}, {"  ", false, 0}, {"1.2.3", false, 0}, {"12abc", false, 0},
        {"nan", false, 0}, {"inf", false, 0}, {"1e999", false, 0},
    };
    for (const Case& c : cases) {
        double v = -1;
        EXPECT_EQ(ParseDoubleC(c.text, &v), c.ok) << c.text;
        EXPECT_DOUBLE_EQ(v, c.ok ? c.value : -1) << c.text; // untouched on failure
    }
    long n = 0;
    EXPECT_TRUE(ParseLongC(" 42 ", &n));
    EXPECT_EQ(n, 42);
    EXPECT_FALSE(ParseLongC("4.2", &n));
    // A value past the range of long is refused rather than clamped.
    EXPECT_FALSE(ParseLongC("99999999999999999999999", &n));
    EXPECT_EQ(FormatC("%s", std::string(600, 'x').c_str()).size(), 600u); // longer than the stack buffer
}
