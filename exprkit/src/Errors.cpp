/*
 * Builds the messages of the kit's two exception types from their error kinds. Each message is the
 * kind's fixed text, followed by a colon and the offending item when one is given. Parse errors
 * also keep the item's position and length in the source text, so callers can point at it.
 */
#include "exprkit/Errors.h"

namespace exprkit {

// For UndefinedVariable with item x the message is "undefined variable: x"; the item is also
// handed to the base separately.
ParseError::ParseError(ParseErrorKind kind, std::string item, int position, int length)
    : Error(std::string(ParseErrorText(kind)) + (item.empty() ? "" : ": " + item), item),
      m_kind(kind), m_position(position), m_length(length) {}

DefinitionError::DefinitionError(DefinitionErrorKind kind, std::string item)
    : Error(std::string(DefinitionErrorText(kind)) + (item.empty() ? "" : ": " + item), item), m_kind(kind) {}

// Internal falls through to the shared "internal error" text, which also covers any value outside
// the listed kinds.
const char* ParseErrorText(ParseErrorKind kind) {
    switch (kind) {
    case ParseErrorKind::InvalidOperatorSyntax: return "invalid operator syntax";
    case ParseErrorKind::UnexpectedVariableBegin: return "unexpected begin of a delimited name";
    case ParseErrorKind::UnexpectedVariableEnd: return "unexpected end of a delimited name";
    case ParseErrorKind::UnexpectedOperator: return "unexpected operator";
    case ParseErrorKind::MissingOpeningBracket: return "missing opening bracket";
    case ParseErrorKind::ArgumentSeparatorOutsideFunction: return "argument separator outside a function";
    case ParseErrorKind::MissingClosingBracket: return "missing closing bracket";
    case ParseErrorKind::WrongArgumentCount: return "no overload takes that many arguments";
    case ParseErrorKind::InvalidSyntax: return "invalid syntax";
    case ParseErrorKind::MissingOperator: return "missing operator";
    case ParseErrorKind::UndefinedFunction: return "undefined function";
    case ParseErrorKind::UndefinedVariable: return "undefined variable";
    case ParseErrorKind::EmptyArgument: return "argument separator without a value";
    case ParseErrorKind::Internal: break;
    }
    return "internal error";
}

const char* DefinitionErrorText(DefinitionErrorKind kind) {
    // Indexed by the kind's numeric value, so an entry's position is what ties it to a
    // DefinitionErrorKind; a text inserted out of step with the enum's order shifts every later
    // message.
    static const char* const texts[] = {
        "argument separator equals the decimal point",
        "argument separator equals a name delimiter",
        "decimal point equals a name delimiter",
        "operator already defined",
        "operator name empty",
        "operator name conflicts with a syntax character",
        "invalid precedence",
        "function already defined",
        "function name empty",
        "function name conflicts with a syntax character",
        "function name conflicts with an operator",
        "variable already defined",
        "variable name empty",
        "invalid variable name",
        "variable name conflicts with a constant",
        "variable name contains a delimiter",
        "variable not found",
        "constant already defined",
        "constant name empty",
        "invalid constant name",
        "constant name conflicts with a syntax character",
        "constant name conflicts with an operator",
        "constant name conflicts with a variable",
    };
    const auto i = static_cast<size_t>(kind);
    // Kinds past the end of the table get the generic text instead of reading outside it.
    return i < sizeof texts / sizeof texts[0] ? texts[i] : "definition error";
}

} // namespace exprkit
