#pragma once
// Windows-1252 text, as kept in every record and file, to and from Unicode.
// The five bytes that Windows-1252 leaves unassigned (0x81, 0x8D, 0x8F, 0x90,
// 0x9D) map to the C1 controls of the same number, so every byte survives a
// round trip. Characters with no Windows-1252 byte become '?'.
// The QString forms are in Cp1252Qt.h.

#include <cstdint>
#include <string>

namespace tq {

char16_t Cp1252ToUnicode(uint8_t byte);
// The byte for a Unicode character, or -1 when Windows-1252 has none.
int UnicodeToCp1252(char32_t ch);
// The byte for a Unicode character, '?' when there is none.
char Cp1252ByteOrQuestion(char32_t ch);

std::string Cp1252ToUtf8(const std::string& text);
// Malformed UTF-8 sequences become '?' as well.
std::string Utf8ToCp1252(const std::string& text);

} // namespace tq
