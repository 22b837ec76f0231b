/*
 * Text helpers for formulas: comma-to-point conversion, blank trimming, number checks and
 * scanning, splitting "left = right", and cutting a formula into statements. StatementReader::Next
 * rewrites its stored text in place, turning continuations, comments and control bytes into spaces
 * without changing the text's length, so every begin and end it reports is also an offset into the
 * formula it was given. SplitResultsForPrint cuts calculator output into runs so result lines can
 * be printed apart from the rest.
 */
#include "formula/FormulaText.h"

#include "platform/CNumber.h"

#include <cctype>
#include <cstring>

namespace tq {

void NormalizeDecimalPoint(std::string& text) {
    // Every comma becomes a point, including commas that are not inside numbers.
    for (char& c : text)
        if (c == ',') c = '.';
}

void NormalizeDecimalPointText(char* text) {
    for (; *text; ++text)
        if (*text == ',') *text = '.';
}

namespace {
bool IsBlank(char c) { return static_cast<unsigned char>(c) <= ' '; }
} // namespace

std::string TrimBlanks(const std::string& text) {
    size_t b = 0, e = text.size();
    while (b < e && IsBlank(text[b])) ++b;
    while (e > b && IsBlank(text[e - 1])) --e;
    return text.substr(b, e - b);
}

char* TrimBlanks(char* text) {
    while (*text && IsBlank(*text)) ++text;
    size_t n = std::strlen(text);
    while (n > 0 && IsBlank(text[n - 1])) text[--n] = '\0';
    return text;
}

bool IsPlainNumber(const std::string& text) {
    // Only digits, '.', lower-case 'e' and blanks are accepted: "12.5" and "1e3" pass, "-1" and
    // "bar" fail, and a string of blanks passes.
    if (text.empty()) return false;
    for (char c : text)
        if (!((c >= '0' && c <= '9') || c == '.' || c == 'e' || IsBlank(c))) return false;
    return true;
}

bool SplitAssignment(const std::string& statement, std::string* left, std::string* right) {
    // Splits at the first '='; on false, left and right are untouched.
    const size_t eq = statement.find('=');
    if (eq == std::string::npos) return false;
    *left = TrimBlanks(statement.substr(0, eq));
    *right = TrimBlanks(statement.substr(eq + 1));
    return true;
}

bool ScanFloat(const std::string& text, float* out) {
    const char* begin = text.c_str();
    char* end = nullptr;
    const double v = StrToDoubleC(begin, &end);
    // Only a number at the start is needed, and text after it is ignored, so "2.5 bar" gives 2.5.
    if (end == begin) return false;
    *out = static_cast<float>(v);
    return true;
}

bool ScanWholeFloat(const std::string& text, float* out) {
    const std::string t = TrimBlanks(text);
    const char* begin = t.c_str();
    char* end = nullptr;
    const double v = StrToDoubleC(begin, &end);
    // Unlike ScanFloat, the whole trimmed text must be read: "2.5" passes, while "2.5 bar" and ""
    // fail.
    if (t.empty() || end != begin + t.size()) return false;
    *out = static_cast<float>(v);
    return true;
}

bool StatementReader::Next(Statement* out) {
    const int n = static_cast<int>(m_text.size());
    while (m_pos < n && static_cast<unsigned char>(m_text[m_pos]) < '!') ++m_pos;
    // Returns false only when nothing but blanks and control bytes is left.
    if (m_pos >= n) return false;

    const int start = m_pos;
    int i = m_pos;
    bool continued = false;
    int stop = n;  // where the statement's text ends
    int resume = n; // where the next statement is looked for
    while (i < n) {
        char& c = m_text[i];
        // A NUL ends both the statement and the whole scan.
        if (c == '\0') {
            stop = i;
            resume = n;
            break;
        }
        if (c == '\\') {
            // The backslash becomes a space and lets the next CR join lines: "a=1\\\r\n+2\r" reads
            // as the single statement "a=1   +2".
            c = ' ';
            continued = true;
        } else if (c == '\r') {
            if (!continued) {
                // "a=1\r\nb=2" gives [0,3) "a=1" with resume 4; the next call skips the LF and
                // gives "b=2".
                stop = i;
                resume = i + 1;
                break;
            }
            c = ' ';
            continued = false;
        } else if (c == '#') {
            // The comment runs to the first carriage return that no backslash
            // precedes, so a continued comment line stays a comment.
            int j = i;
            while (j < n && m_text[j] != '\0' && !(m_text[j] == '\r' && (j == 0 || m_text[j - 1] != '\\'))) ++j;
            for (int k = i; k < j; ++k) m_text[k] = ' ';
            i = j;
            continue;
        } else if (static_cast<unsigned char>(c) < ' ') {
            c = ' ';
        }
        ++i;
    }
    m_pos = resume;

    int e = stop;
    while (e > start && static_cast<unsigned char>(m_text[e - 1]) <= ' ') --e;
    out->begin = start;
    out->end = e;
    // A statement of one byte yields empty text, though begin and end still mark it and true is
    // returned.
    out->text = e - start >= 2 ? m_text.substr(start, e - start) : std::string();
    return true;
}

} // namespace tq

namespace tq {

std::vector<PrintRun> SplitResultsForPrint(const std::string& results) {
    std::vector<PrintRun> runs;
    size_t at = 0;
    while (at < results.size()) {
        // Runs alternate between text up to and including a line break and the following " ="
        // result line without its break, flagged true: "x=2\n = 2\nmore" gives "x=2\n", " = 2"
        // (true), "\nmore".
        const size_t mark = results.find("\n =", at);
        if (mark == std::string::npos) {
            runs.push_back({results.substr(at), false});
            break;
        }
        runs.push_back({results.substr(at, mark + 1 - at), false});
        const size_t end = results.find('\n', mark + 1);
        const size_t stop = end == std::string::npos ? results.size() : end;
        runs.push_back({results.substr(mark + 1, stop - mark - 1), true});
        at = stop;
    }
    return runs;
}

} // namespace tq
