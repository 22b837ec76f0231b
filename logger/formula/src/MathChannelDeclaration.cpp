/*
 * Parses a math channel declaration such as "MC(name; unit; min; max)" into a
 * MathChannelDeclaration, returning 0 or the string id of the message to show, and builds the
 * formula text stored with a channel. BuildStoredFormula walks the formula with StatementReader
 * and keeps everything up to the declaration's end except earlier "MC(" or "MB(" statements.
 */
#include "formula/MathChannelDeclaration.h"

#include "formula/FormulaMessages.h"
#include "formula/FormulaText.h"

#include <cmath>
#include <cstring>
#include <utility>

namespace tq {

bool IsAnalogDeclarationName(const std::string& name) {
    // Only the first two bytes count, all upper or all lower case; "Mc" matches neither test.
    return name.compare(0, 2, "MC") == 0 || name.compare(0, 2, "mc") == 0;
}

bool IsBitDeclarationName(const std::string& name) {
    return name.compare(0, 2, "MB") == 0 || name.compare(0, 2, "mb") == 0;
}

namespace {

bool IsLegalChannelName(const std::string& name) {
    // An empty name would make a channel nobody can refer to.
    if (name.empty() || (name[0] >= '0' && name[0] <= '9')) return false;
    for (char c : name) {
        if (static_cast<unsigned char>(c) <= ' ') return false;
        if (std::strchr("~`!@#$%^&*()-+={[}]|:;'<,>.?/", c) && c != '\0') return false;
    }
    return true;
}

} // namespace

int ParseMathChannelDeclaration(const std::string& nameText, MathChannelDeclaration* out) {
    const size_t open = nameText.find('(');
    if (open == std::string::npos) return kStrMissingOpeningBracket;
    const size_t close = nameText.find(')', open + 1);
    if (close == std::string::npos) return kStrMissingClosingBracket;
    // The parameter list is the text between the first '(' and the next ')'.
    const std::string list = nameText.substr(open + 1, close - open - 1);

    MathChannelDeclaration d;
    d.isBit = IsBitDeclarationName(nameText);
    const size_t semi = list.find(';');
    if (semi == std::string::npos) {
        // Without ';' the whole list is both name and unit.
        d.name = TrimBlanks(list);
        d.unit = d.name;
    } else {
        d.name = TrimBlanks(list.substr(0, semi));
        const std::string rest = list.substr(semi + 1);
        // A rest that is only a number means the unit was left out, as in "MC(X;5)".
        if (IsPlainNumber(rest)) return kStrUnitIsNumber;
        std::string fields[3];
        size_t from = 0;
        // At most three ';'-separated fields: unit, minimum, maximum; missing fields stay empty
        // and text after a third ';' is ignored.
        for (int f = 0; f < 3; ++f) {
            const size_t next = rest.find(';', from);
            fields[f] = rest.substr(from, next == std::string::npos ? std::string::npos : next - from);
            if (next == std::string::npos) {
                from = rest.size() + 1;
                for (int g = f + 1; g < 3; ++g) fields[g].clear();
                break;
            }
            from = next + 1;
        }
        d.unit = TrimBlanks(fields[0]);
        // A bound counts as given only when its field starts with a number: "MC(Boost; bar; 0;
        // 2.5)" gives unit "bar", 0 and 2.5, and an empty field leaves the bound unset.
        d.minimumGiven = ScanFloat(fields[1], &d.minimum);
        d.maximumGiven = ScanFloat(fields[2], &d.maximum);
        if (d.minimumGiven && d.maximumGiven && d.minimum > d.maximum) std::swap(d.minimum, d.maximum);
        // Codes are scaled over the range: an endless or undefined bound leaves none.
        if ((d.minimumGiven && !std::isfinite(d.minimum)) || (d.maximumGiven && !std::isfinite(d.maximum)))
            return kStrNoRange;
    }
    // Equal bounds are refused; every error returns before *out is written.
    if (d.minimumGiven && d.maximumGiven && d.minimum == d.maximum) return kStrMinEqualsMax;
    if (!IsLegalChannelName(d.name)) return kStrIllegalChannelName;
    *out = std::move(d);
    return 0;
}

std::string BuildStoredFormula(const std::string& formula, int declarationBegin, int declarationEnd) {
    std::string out;
    int copied = 0;
    StatementReader reader(formula);
    Statement s;
    // Only statements starting before the declaration are examined; each earlier "MC(" or "MB("
    // statement is cut out together with the line breaks after it.
    while (reader.Next(&s) && s.begin < declarationBegin) {
        if (!(StartsWithNoCase(s.text, "MC(") || StartsWithNoCase(s.text, "MB("))) continue;
        // Drop the statement with the line end that closed it.
        int cut = reader.position();
        if (cut > declarationBegin) cut = declarationBegin;
        while (cut < declarationBegin && formula[cut] == '\n') ++cut;
        out.append(formula, copied, s.begin - copied);
        copied = cut;
    }
    // The text from the last cut up to declarationEnd, the declaration included, is kept; later
    // statements are dropped.
    if (declarationEnd > copied) out.append(formula, copied, declarationEnd - copied);
    return out;
}

} // namespace tq
