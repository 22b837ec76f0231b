/*
 * Parses the '?' prompt statements of a formula ("?label = variable {unit} [default]", with an
 * optional "i" or "n" right after the '?') into FillOutItem records, and later writes the user's
 * answers back into the formula text. ParsePromptStatement runs on each statement before anything
 * is asked. RewritePromptAnswers runs afterwards on the answered items. Those items must be in
 * text order, because each rewrite moves the statements that follow.
 */
#include "formula/FillOutItem.h"

#include "formula/FormulaMessages.h"
#include "formula/FormulaText.h"

namespace tq {

namespace {
// Cuts "open ... close" and everything after it off text, keeping the
// trimmed inside; false when close is missing.
bool TakeBracketed(std::string* text, char open, char close, std::string* inside) {
    // A text with no open bracket is left as it is and still counts as success, so the bracket
    // part is optional and inside stays untouched.
    const size_t from = text->find(open);
    if (from == std::string::npos) return true;
    const size_t to = text->find(close, from + 1);
    if (to == std::string::npos) return false;
    *inside = TrimBlanks(text->substr(from + 1, to - from - 1));
    // Erasing from the open bracket to the end also drops the closing bracket and any trailing
    // text, which is why the caller takes the later bracket first.
    text->erase(from);
    return true;
}
} // namespace

int ParsePromptStatement(const std::string& statement, bool channelsAvailable, FillOutItem* out) {
    FillOutItem item;
    size_t i = 1; // past "?"
    bool askChannel = false;
    // Only "?i" or "?n" followed by a blank or the end is a marker; in "?iv = 3" the i stays part
    // of the label.
    if (statement.size() >= 2 && (statement[1] == 'i' || statement[1] == 'n' || statement[1] == 'I' || statement[1] == 'N') &&
        (statement.size() == 2 || static_cast<unsigned char>(statement[2]) <= ' ')) {
        askChannel = statement[1] == 'i' || statement[1] == 'I';
        i = 2;
    }
    const size_t eq = statement.find('=', i);
    if (eq == std::string::npos) return kStrNothingToAsk;
    item.label = TrimBlanks(statement.substr(i, eq - i));
    std::string rest = statement.substr(eq + 1);

    // The default comes last, the unit before it: cut them off from the end.
    if (!TakeBracketed(&rest, '[', ']', &item.defaultText)) return kStrMissingDefaultBracket;
    if (!TakeBracketed(&rest, '{', '}', &item.unit)) return kStrMissingUnitBracket;
    // Example: "?i Speed = v {km/h} [12]" gives label "Speed", default "12", unit "km/h" and
    // variable "v", and becomes a channel item only when channels are available.
    item.variable = TrimBlanks(rest);
    item.channelItem = askChannel && channelsAvailable;
    *out = std::move(item);
    return 0;
}

void RewritePromptAnswers(std::string* formula, std::vector<FillOutItem>* items) {
    int shift = 0;
    for (FillOutItem& item : *items) {
        item.statementStart += shift;
        // An answer equal to a non-empty default (ignoring case) leaves the statement as it is,
        // and the shift carries over unchanged.
        if (!item.defaultText.empty() && EqualsNoCase(item.answer, item.defaultText)) continue;
        const std::string statement = formula->substr(item.statementStart, item.statementLength);
        const std::string bracketed = "[" + item.answer + "]";
        std::string rewritten;
        const size_t open = statement.find('[');
        const size_t close = open == std::string::npos ? std::string::npos : statement.find(']', open + 1);
        if (close != std::string::npos)
            rewritten = statement.substr(0, open) + bracketed + statement.substr(close + 1);
        else
            rewritten = statement + bracketed;
        formula->replace(item.statementStart, item.statementLength, rewritten);
        // Example: "?x = a[1]" answered "25" becomes "?x = a[25]", so delta is +1 and every later
        // statement start moves one to the right.
        const int delta = static_cast<int>(rewritten.size()) - item.statementLength;
        item.statementLength = static_cast<int>(rewritten.size());
        shift += delta;
    }
}

} // namespace tq
