#include "vdevbridge/Cp1252.h"

#include "platform/Cp1252.h"

#include <cstdint>
#include <cstring>

namespace vdev {

namespace {

// Letters that Windows-1252 has composed: base letters and the result bytes,
// one row per combining mark.
struct Composition {
    uint32_t mark;
    const char* bases;
    const uint8_t* results;
};
constexpr uint8_t kGrave[] = {0xC0, 0xC8, 0xCC, 0xD2, 0xD9, 0xE0, 0xE8, 0xEC, 0xF2, 0xF9};
constexpr uint8_t kAcute[] = {0xC1, 0xC9, 0xCD, 0xD3, 0xDA, 0xDD, 0xE1, 0xE9, 0xED, 0xF3, 0xFA, 0xFD};
constexpr uint8_t kCircumflex[] = {0xC2, 0xCA, 0xCE, 0xD4, 0xDB, 0xE2, 0xEA, 0xEE, 0xF4, 0xFB};
constexpr uint8_t kTilde[] = {0xC3, 0xD1, 0xD5, 0xE3, 0xF1, 0xF5};
constexpr uint8_t kDiaeresis[] = {0xC4, 0xCB, 0xCF, 0xD6, 0xDC, 0x9F, 0xE4, 0xEB, 0xEF, 0xF6, 0xFC, 0xFF};
constexpr uint8_t kRing[] = {0xC5, 0xE5};
constexpr uint8_t kCedilla[] = {0xC7, 0xE7};
constexpr uint8_t kCaron[] = {0x8A, 0x8E, 0x9A, 0x9E};
constexpr Composition kCompositions[] = {
    {0x0300, "AEIOUaeiou", kGrave},      {0x0301, "AEIOUYaeiouy", kAcute},
    {0x0302, "AEIOUaeiou", kCircumflex}, {0x0303, "ANOano", kTilde},
    {0x0308, "AEIOUYaeiouy", kDiaeresis}, {0x030A, "Aa", kRing},
    {0x0327, "Cc", kCedilla},            {0x030C, "SZsz", kCaron},
};

bool IsCombiningMark(uint32_t cp) {
    return (cp >= 0x0300 && cp <= 0x036F) || (cp >= 0x1AB0 && cp <= 0x1AFF) || (cp >= 0x1DC0 && cp <= 0x1DFF) ||
           (cp >= 0x20D0 && cp <= 0x20FF) || (cp >= 0xFE20 && cp <= 0xFE2F);
}

// Reads one code point; malformed input gives 0xFFFD and consumes one byte.
uint32_t NextCodePoint(const unsigned char*& p) {
    unsigned char c = *p++;
    if (c < 0x80) return c;
    int extra;
    uint32_t cp, min;
    if (c >= 0xC2 && c <= 0xDF) { extra = 1; cp = c & 0x1F; min = 0x80; }
    else if (c >= 0xE0 && c <= 0xEF) { extra = 2; cp = c & 0x0F; min = 0x800; }
    else if (c >= 0xF0 && c <= 0xF4) { extra = 3; cp = c & 0x07; min = 0x10000; }
    else return 0xFFFD;
    const unsigned char* q = p;
    for (int i = 0; i < extra; ++i, ++q) {
        if ((*q & 0xC0) != 0x80) return 0xFFFD;  // also stops at the terminator
        cp = (cp << 6) | (*q & 0x3F);
    }
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0xFFFD;
    p = q;
    return cp;
}

// The five bytes Windows-1252 leaves unassigned carry nothing here: their
// C1 controls, like every other character outside the code page, become '?'.
char ToCp1252(uint32_t cp) {
    if (cp >= 0x80 && cp < 0xA0) return '?';
    return tq::Cp1252ByteOrQuestion(char32_t(cp));
}

bool Compose(char& letter, uint32_t mark) {
    for (const Composition& c : kCompositions) {
        if (c.mark != mark) continue;
        const char* at = std::strchr(c.bases, letter);
        if (!at || letter == 0) return false;
        letter = char(c.results[at - c.bases]);
        return true;
    }
    return false;
}

} // namespace

size_t Utf8ToCp1252(const char* utf8, char* out, size_t outSize) {
    if (outSize == 0) return 0;
    size_t n = 0;
    bool composable = false;  // the last byte written is a plain letter
    const unsigned char* p = reinterpret_cast<const unsigned char*>(utf8 ? utf8 : "");
    while (*p) {
        uint32_t cp = NextCodePoint(p);
        if (IsCombiningMark(cp)) {
            if (composable && Compose(out[n - 1], cp)) composable = false;
            continue;
        }
        if (n + 1 >= outSize) break;
        out[n++] = ToCp1252(cp);
        composable = cp < 0x80;
    }
    out[n] = 0;
    return n;
}

} // namespace vdev
