/*
 * Moves text between Windows-1252 bytes and QString, one UTF-16 unit per byte, using the shared
 * code page table.
 */
#include "platform/Cp1252Qt.h"

namespace tq {

QString FromCp1252(const std::string& text) {
    QString out;
    out.reserve(int(text.size()));
    for (char c : text) out.append(QChar(Cp1252ToUnicode(uint8_t(c))));
    return out;
}

// A null pointer gives an empty string.
QString FromCp1252(const char* text) { return FromCp1252(std::string(text ? text : "")); }

std::string ToCp1252(const QString& text) {
    std::string out;
    out.reserve(size_t(text.size()));
    for (int i = 0; i < text.size(); ++i) {
        QChar c = text.at(i);
        // A surrogate pair is one character and becomes one '?'; a lone surrogate goes through
        // Cp1252ByteOrQuestion, which also returns '?'.
        if (c.isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) {
            ++i; // one character outside the code page: one '?'
            out += '?';
            continue;
        }
        out += Cp1252ByteOrQuestion(c.unicode());
    }
    return out;
}

} // namespace tq
