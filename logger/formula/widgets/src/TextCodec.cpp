/*
 * Converts between the edits' Unicode text with single newlines and the engine's CP1252 byte
 * strings with CR LF line ends. EditPositionOf maps byte offsets in such a string back to edit
 * positions.
 */
#include "formula/widgets/TextCodec.h"

#include "platform/Cp1252.h"

namespace tq {

std::string FormulaFromEdit(const QString& text) {
    std::string out;
    out.reserve(size_t(text.size()) + 16);
    for (QChar c : text) {
        if (c == QChar('\n') || c == QChar::ParagraphSeparator || c == QChar::LineSeparator) {
            out += "\r\n";
        } else if (c != QChar('\r')) {
            const int b = UnicodeToCp1252(c.unicode());
            // A character with no CP1252 byte becomes '?', so such characters do not survive a
            // round trip.
            out += b < 0 ? '?' : static_cast<char>(b);
        }
    }
    return out;
}

QString FormulaToEdit(const std::string& formula) {
    QString out;
    out.reserve(int(formula.size()));
    for (size_t i = 0; i < formula.size(); ++i) {
        const auto b = static_cast<uint8_t>(formula[i]);
        if (b == '\r') {
            // A CR followed by LF is dropped and the LF becomes the newline; a lone CR also
            // becomes a newline.
            if (i + 1 < formula.size() && formula[i + 1] == '\n') continue;
            out += QChar('\n');
        } else {
            out += QChar(Cp1252ToUnicode(b));
        }
    }
    return out;
}

// Example: for "a\r\nb", offset 3 gives 2, the position before 'b', because the CR is not counted.
// Offsets past the end stop at the string's length.
int EditPositionOf(const std::string& formula, int offset) {
    int pos = 0;
    for (int i = 0; i < offset && size_t(i) < formula.size(); ++i)
        if (!(formula[size_t(i)] == '\r' && size_t(i) + 1 < formula.size() && formula[size_t(i) + 1] == '\n')) ++pos;
    return pos;
}

} // namespace tq
