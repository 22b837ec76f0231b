/*
 * Converts between Windows-1252 bytes and Unicode. Bytes 0x80–0x9F go through a 32-entry table,
 * and every other byte maps to the code point of the same value. The reverse direction searches
 * that table and gives '?' for characters the code page lacks. The UTF-8 decoder replaces each
 * malformed, overlong, surrogate or out-of-range sequence with one '?'.
 */
#include "platform/Cp1252.h"

namespace tq {

namespace {

// 0x80..0x9F; the rest of the code page equals Latin-1.
const char16_t kHigh[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

// Writes at most three bytes, which covers any char16_t from Cp1252ToUnicode; for example, U+20AC
// gives E2 82 AC.
void AppendUtf8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out += char(c);
    } else if (c < 0x800) {
        out += char(0xC0 | (c >> 6));
        out += char(0x80 | (c & 0x3F));
    } else {
        out += char(0xE0 | (c >> 12));
        out += char(0x80 | ((c >> 6) & 0x3F));
        out += char(0x80 | (c & 0x3F));
    }
}

} // namespace

char16_t Cp1252ToUnicode(uint8_t b) { return (b >= 0x80 && b < 0xA0) ? kHigh[b - 0x80] : char16_t(b); }

char Cp1252ByteOrQuestion(char32_t c) {
    int b = UnicodeToCp1252(c);
    return b < 0 ? '?' : char(b);
}

int UnicodeToCp1252(char32_t c) {
    // ASCII and 0xA0–0xFF map to themselves; code points 0x80–0x9F are found only where the table
    // holds them unchanged (0x81, 0x8D, 0x8F, 0x90, 0x9D).
    if (c < 0x80 || (c >= 0xA0 && c <= 0xFF)) return int(c);
    for (int i = 0; i < 32; ++i)
        if (kHigh[i] == c) return 0x80 + i;
    return -1;
}

std::string Cp1252ToUtf8(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    for (char c : text) AppendUtf8(out, Cp1252ToUnicode(uint8_t(c)));
    return out;
}

std::string Utf8ToCp1252(const std::string& text) {
    std::string out;
    const size_t n = text.size();
    size_t i = 0;
    while (i < n) {
        uint8_t b = uint8_t(text[i]);
        int extra;
        char32_t c;
        if (b < 0x80) { out += char(b); ++i; continue; }
        // 0xC0 and 0xC1 are not accepted as leads, since they only start overlong two-byte forms;
        // leads from 0xF5 up fall to '?' as well.
        if (b >= 0xC2 && b <= 0xDF) { extra = 1; c = b & 0x1F; }
        else if (b >= 0xE0 && b <= 0xEF) { extra = 2; c = b & 0x0F; }
        else if (b >= 0xF0 && b <= 0xF4) { extra = 3; c = b & 0x07; }
        else { out += '?'; ++i; continue; }
        size_t j = 1;
        for (; j <= size_t(extra) && i + j < n; ++j) {
            uint8_t cont = uint8_t(text[i + j]);
            if ((cont & 0xC0) != 0x80) break;
            c = (c << 6) | (cont & 0x3F);
        }
        // A stop at a non-continuation byte leaves j on that byte, so it is read next as a new
        // start; one '?' covers the bytes consumed.
        if (j != size_t(extra) + 1) { out += '?'; i += j; continue; } // truncated sequence
        bool overlong = (extra == 2 && c < 0x800) || (extra == 3 && c < 0x10000);
        bool invalid = overlong || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF);
        // Four-byte sequences pass these checks but are never in the code page, so they also give
        // '?'.
        out += invalid ? '?' : Cp1252ByteOrQuestion(c);
        i += j;
    }
    return out;
}

} // namespace tq
