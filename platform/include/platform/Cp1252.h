#pragma once
// Windows-1252 text, as kept in every record and file, to and from Unicode.
// The five bytes that Windows-1252 leaves unassigned (0x81, 0x8D, 0x8F, 0x90,
// 0x9D) map to the C1 controls of the same number, so every byte survives a
// round trip. Characters with no Windows-1252 byte become '?'.

#include <QString>

#include <cstdint>
#include <string>

namespace tq {

char16_t Cp1252ToUnicode(uint8_t byte);
// The byte for a Unicode character, or -1 when Windows-1252 has none.
int UnicodeToCp1252(char32_t ch);

QString FromCp1252(const std::string& text);
QString FromCp1252(const char* text); // up to the first NUL
std::string ToCp1252(const QString& text);

std::string Cp1252ToUtf8(const std::string& text);
// Malformed UTF-8 sequences become '?' as well.
std::string Utf8ToCp1252(const std::string& text);

} // namespace tq
