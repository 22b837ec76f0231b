#pragma once
// The declaration of a math channel: MC(name;unit;min;max) or MB(name).

#include <string>

namespace tq {

struct MathChannelDeclaration {
    std::string name;
    std::string unit;
    float minimum = -3.4028235e38f;
    float maximum = 3.4028235e38f;
    bool minimumGiven = false;
    bool maximumGiven = false;
    bool isBit = false;
    std::string storedFormula;
};

// True for a name that declares a math channel ("MC"/"mc" analog, "MB"/"mb" bit).
bool IsAnalogDeclarationName(const std::string& name);
bool IsBitDeclarationName(const std::string& name);

// Parses the name side of a declaration. Returns 0, or the string-table
// number of the message that tells what is wrong.
int ParseMathChannelDeclaration(const std::string& nameText, MathChannelDeclaration* out);

// The program a math channel keeps: the formula text up to the end of the
// declaring statement (which begins at declarationBegin and ends at
// declarationEnd), without the earlier declaration statements, whole
// statements with their continued lines and line ends.
std::string BuildStoredFormula(const std::string& formula, int declarationBegin, int declarationEnd);

} // namespace tq
