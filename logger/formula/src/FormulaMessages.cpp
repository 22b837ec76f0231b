/*
 * Maps errors from the exprkit parser to the logger's string ids for user messages. ErrorStringId
 * picks the parse or definition mapping by the error's dynamic type, and any other error, or any
 * kind without its own message, gives kStrUnknownMathError.
 */
#include "formula/FormulaMessages.h"

namespace tq {

int ParseErrorStringId(exprkit::ParseErrorKind kind) {
    using K = exprkit::ParseErrorKind;
    // Each named parse kind has its own string; Internal and any value outside the enum fall
    // through to kStrUnknownMathError.
    switch (kind) {
    case K::InvalidOperatorSyntax: return kStrIllegalOperator;
    case K::UnexpectedVariableBegin: return kStrIllegalVariableBegin;
    case K::UnexpectedVariableEnd: return kStrIllegalVariableEnd;
    case K::UnexpectedOperator: return kStrUnexpectedOperator;
    case K::MissingOpeningBracket: return kStrMissingOpeningBracket;
    case K::ArgumentSeparatorOutsideFunction: return kStrMisplacedSeparator;
    case K::MissingClosingBracket: return kStrMissingClosingBracket;
    case K::WrongArgumentCount: return kStrWrongArgumentCount;
    case K::InvalidSyntax: return kStrInvalidSyntax;
    case K::MissingOperator: return kStrMissingOperator;
    case K::UndefinedFunction: return kStrUnknownFunction;
    case K::UndefinedVariable: return kStrUnknownVariable;
    case K::EmptyArgument: return kStrEmptyArgument;
    case K::Internal: break;
    }
    return kStrUnknownMathError;
}

int DefinitionErrorStringId(exprkit::DefinitionErrorKind kind) {
    // 24 entries; the kit's kind n reads entry n + 1.
    static const int table[24] = {
        0,
        kStrIllegalVariableName, kStrIllegalVariableName, kStrIllegalVariableName, // 1-3
        kStrUnknownMathError, kStrUnknownMathError, kStrUnknownMathError,          // 4-6
        kStrUnknownMathError, kStrUnknownMathError, kStrUnknownMathError,          // 7-9
        kStrIllegalVariableName,                                                   // 10
        kStrUnknownMathError,                                                      // 11
        kStrAlreadyDefined,                                                        // 12
        kStrUnknownMathError, kStrUnknownMathError,                                // 13-14
        kStrAlreadyDefined,                                                        // 15
        kStrIllegalVariableName,                                                   // 16
        kStrUnknownVariable,                                                       // 17
        kStrAlreadyDefined,                                                        // 18
        kStrUnknownMathError,                                                      // 19
        kStrIllegalVariableName, kStrIllegalVariableName, kStrIllegalVariableName, // 20-22
        kStrAlreadyDefined,                                                        // 23
    };
    // Kind 0 gives n = 1 and so kStrIllegalVariableName; a kind of 23 or more gives n of 24 or
    // more, outside the table, and so kStrUnknownMathError.
    const int n = static_cast<int>(kind) + 1;
    return n >= 0 && n < 24 ? table[n] : kStrUnknownMathError;
}

int ErrorStringId(const exprkit::Error& error) {
    // dynamic_cast on a pointer yields null for another type, so each test either matches or
    // passes on to the next.
    if (auto* p = dynamic_cast<const exprkit::ParseError*>(&error)) return ParseErrorStringId(p->kind());
    if (auto* d = dynamic_cast<const exprkit::DefinitionError*>(&error)) return DefinitionErrorStringId(d->kind());
    return kStrUnknownMathError;
}

} // namespace tq
