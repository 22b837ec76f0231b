#include "vdevbridge/Cp1252.h"

#include <gtest/gtest.h>

#include <string>

using vdev::Utf8ToCp1252;

namespace {

std::string Convert(const char* utf8, size_t size = 64) {
    char out[600];
    size_t n = Utf8ToCp1252(utf8, out, size);
    EXPECT_EQ(n, std::char_traits<char>::length(out));
    return std::string(out, n);
}

TEST(Cp1252, ConvertsMapsComposesAndReplaces) {
    struct Case { const char* utf8; std::string cp1252; };
    const Case cases[] = {
        {"Boost 1.5", "Boost 1.5"},
        {"\xC3\x96l \xC2\xB0" "C", "\xD6l \xB0" "C"},                  // Latin-1 range
        {"\xE2\x82\xAC \xE2\x80\x9Cx\xE2\x80\x9D \xC5\xBD", "\x80 \x93x\x94 \x8E"},  // the 0x80-0x9F letters
        {"e\xCC\x81 Y\xCC\x88 s\xCC\x8C", "\xE9 \x9F \x9A"},           // marks composed
        {"x\xCC\x81 \xCC\x81" "a", "x a"},                             // no composed form: mark dropped
        {"\xE4\xB8\xAD \xF0\x9F\x98\x80", "? ?"},                     // not in the code page
        {"a\xFF" "b\xC3", "a?b?"},                                    // stray and cut-off bytes
        {"\xED\xA0\x80 \xC0\xAF", "??? ??"},                          // surrogate and overlong forms
        {"\xC2\x81\xC2\x85", "??"},                                   // C1 controls have no place
        {nullptr, ""},
    };
    for (const Case& c : cases) EXPECT_EQ(Convert(c.utf8), c.cp1252) << (c.utf8 ? c.utf8 : "(null)");
}

TEST(Cp1252, CutsToTheBuffer) {
    EXPECT_EQ(Convert("\xC3\xA4\xC3\xB6\xC3\xBC", 3), "\xE4\xF6");
    EXPECT_EQ(Convert("abc", 1), "");
    EXPECT_EQ(Convert(std::string(700, 'x').c_str(), 512), std::string(511, 'x'));
}

} // namespace
