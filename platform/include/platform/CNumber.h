#pragma once
// Number text in the C locale, whatever locale the user runs: files and
// records written on one machine must read back on any other.

#include <cstdarg>
#include <string>

namespace tq {

// printf-style formatting with '.' as the decimal point and no grouping.
std::string FormatC(const char* format, ...) __attribute__((format(printf, 1, 2)));
std::string VFormatC(const char* format, va_list args);
// snprintf into a caller's buffer, C locale; returns what snprintf returns.
int SnprintfC(char* buffer, size_t size, const char* format, ...) __attribute__((format(printf, 3, 4)));

// strtod with '.' as the decimal point, never dependent on LC_NUMERIC.
double StrToDoubleC(const char* text, char** end);
// The whole text (blanks around it allowed) as one number; false, and *out
// untouched, when anything else is in it or nothing is. A value that is not
// finite ("nan", "inf", 1e999) is refused: no caller can use one.
bool ParseDoubleC(const std::string& text, double* out);
bool ParseLongC(const std::string& text, long* out);

} // namespace tq
