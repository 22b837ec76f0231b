#pragma once
// Text helpers of the formula language: statements, assignments, numbers.

#include <string>

#include "platform/AsciiText.h"
#include <vector>

namespace tq {

// Formulas accept "," as the decimal point: every "," becomes ".".
void NormalizeDecimalPoint(std::string& text);
void NormalizeDecimalPointText(char* text);

// Drops characters up to the blank (code 32) at both ends.
std::string TrimBlanks(const std::string& text);
// The same in place; returns the first kept character.
char* TrimBlanks(char* text);

// Non-empty text of digits, ".", "e" and characters below "!" only.
bool IsPlainNumber(const std::string& text);

// Cuts at the first "=" into trimmed left and right; false when there is none.
bool SplitAssignment(const std::string& statement, std::string* left, std::string* right);

// Reads a number the way "%f" does (leading blanks, then the longest number
// prefix), C locale. False when nothing converts.
bool ScanFloat(const std::string& text, float* out);
// True only when the whole text (blanks around it allowed) is one number.
bool ScanWholeFloat(const std::string& text, float* out);

// One statement of a formula text.
struct Statement {
    std::string text; // control characters blanked, comments removed, trimmed
    int begin = 0;    // offset of its first character in the formula text
    int end = 0;      // offset just past its last character
};

// Reads a formula text statement by statement: a carriage return ends a
// statement unless a backslash continued the line; "#" starts a comment that
// runs to the end of the line (continued lines included).
class StatementReader {
public:
    explicit StatementReader(std::string text) : m_text(std::move(text)) {}
    // False at the end of the text. Statements of fewer than two characters
    // come back with an empty text; callers skip them.
    bool Next(Statement* out);
    int position() const { return m_pos; }

private:
    std::string m_text; // private copy, blanked as it is read
    int m_pos = 0;
};

} // namespace tq

namespace tq {

// The results text cut for printing: each line's part from " =" on is
// emphasised, the rest printed plain.
struct PrintRun {
    std::string text;
    bool emphasised = false;
};
std::vector<PrintRun> SplitResultsForPrint(const std::string& results);

} // namespace tq
