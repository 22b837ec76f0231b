#pragma once
// Comparisons that ignore the case of ASCII letters only: names, units and
// file endings compare the same whatever locale the program runs in.

#include <string>
#include <string_view>

namespace tq {

char LowerAscii(char c);
std::string LowerAscii(std::string text);
bool EqualsNoCase(std::string_view a, std::string_view b);
bool StartsWithNoCase(std::string_view text, std::string_view prefix);
bool EndsWithNoCase(std::string_view text, std::string_view tail);
// -1, 0 or 1; a text sorts before the longer texts it begins.
int CompareNoCase(std::string_view a, std::string_view b);

} // namespace tq
