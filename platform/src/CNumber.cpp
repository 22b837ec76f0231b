/*
 * Formats and parses numbers in the C locale whatever the process or thread locale is, so the
 * decimal point is always '.'. Formatting uses CLocaleScope to switch the calling thread to a
 * shared C locale object for the call. Parsing passes that object straight to strtod_l and
 * strtol_l.
 */
#include "platform/CNumber.h"

#include <cerrno>
#include <cmath>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <locale.h>

namespace tq {

namespace {

locale_t CLocale() {
    // Created once, on first use, and kept for the process; every call shares it.
    static locale_t c = newlocale(LC_ALL_MASK, "C", locale_t(0));
    return c;
}

// Switches only the calling thread to the C locale for the scope.
class CLocaleScope {
public:
    // uselocale returns the thread's previous locale, which the destructor restores.
    CLocaleScope() : m_old(uselocale(CLocale())) {}
    ~CLocaleScope() { uselocale(m_old); }
    CLocaleScope(const CLocaleScope&) = delete;
    CLocaleScope& operator=(const CLocaleScope&) = delete;

private:
    locale_t m_old;
};

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f'; }

// Also true for an empty rest, so trailing blanks are allowed but nothing else is.
bool OnlyBlanks(const char* p) {
    while (*p && IsBlank(*p)) ++p;
    return *p == 0;
}

} // namespace

std::string VFormatC(const char* format, va_list args) {
    CLocaleScope scope;
    va_list copy;
    // The first pass uses up a copy, which leaves args usable for the second pass.
    va_copy(copy, args);
    char small[256];
    int n = std::vsnprintf(small, sizeof small, format, copy);
    va_end(copy);
    if (n < 0) return {};
    // Up to 255 characters fit the stack buffer with its terminator; for n = 300, 301 bytes are
    // allocated, the text is formatted again and the terminator is dropped.
    if (size_t(n) < sizeof small) return std::string(small, size_t(n));
    std::string out(size_t(n) + 1, '\0');
    std::vsnprintf(&out[0], out.size(), format, args);
    out.resize(size_t(n));
    return out;
}

std::string FormatC(const char* format, ...) {
    va_list args;
    va_start(args, format);
    std::string s = VFormatC(format, args);
    va_end(args);
    return s;
}

int SnprintfC(char* buffer, size_t size, const char* format, ...) {
    CLocaleScope scope;
    va_list args;
    va_start(args, format);
    int n = std::vsnprintf(buffer, size, format, args);
    va_end(args);
    return n;
}

double StrToDoubleC(const char* text, char** end) { return strtod_l(text, end, CLocale()); }

// Rejects empty or unparsed text, trailing non-blank characters, embedded NULs (c_str would stop
// at them), and infinity or NaN; *out is left unchanged on failure.
bool ParseDoubleC(const std::string& text, double* out) {
    const char* s = text.c_str();
    char* end = nullptr;
    double v = StrToDoubleC(s, &end);
    if (end == s || !OnlyBlanks(end) || text.find('\0') != std::string::npos || !std::isfinite(v))
        return false;
    *out = v;
    return true;
}

bool ParseLongC(const std::string& text, long* out) {
    const char* s = text.c_str();
    char* end = nullptr;
    // errno is cleared so that ERANGE reflects only this call.
    errno = 0;
    long v = strtol_l(s, &end, 10, CLocale());
    if (end == s || errno == ERANGE || !OnlyBlanks(end) || text.find('\0') != std::string::npos) return false;
    *out = v;
    return true;
}

} // namespace tq
