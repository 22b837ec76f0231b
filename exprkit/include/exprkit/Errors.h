#pragma once
// Errors of the expression kit. Two families: parse errors (the text cannot be
// compiled; they carry where) and definition errors (a name cannot be defined).

#include <stdexcept>
#include <string>

namespace exprkit {

enum class ParseErrorKind {
    InvalidOperatorSyntax,        // "=", "<>", "===": no operator of ours
    UnexpectedVariableBegin,      // "[" inside a delimited name or never closed
    UnexpectedVariableEnd,        // "]" without "["
    UnexpectedOperator,           // an operator where an operand belongs
    MissingOpeningBracket,        // ")" without "(", or a function name without "("
    ArgumentSeparatorOutsideFunction,
    MissingClosingBracket,
    WrongArgumentCount,           // no overload of the function takes that many arguments
    InvalidSyntax,                // a character or construct the kit cannot read
    MissingOperator,              // two operands side by side
    UndefinedFunction,
    UndefinedVariable,
    EmptyArgument,                // "f(;2)", "f(1;)", "f(1;;2)"
    Internal,
};

// Numbered in this order (0 to 22); callers map the number to their own texts.
enum class DefinitionErrorKind {
    ArgumentSeparatorIsDecimalPoint,
    ArgumentSeparatorIsNameDelimiter,
    DecimalPointIsNameDelimiter,
    OperatorAlreadyDefined,
    OperatorNameEmpty,
    OperatorNameHasSyntaxCharacter,
    InvalidPrecedence,
    FunctionAlreadyDefined,
    FunctionNameEmpty,
    FunctionNameHasSyntaxCharacter,
    FunctionNameHasOperator,
    VariableAlreadyDefined,
    VariableNameEmpty,
    InvalidVariableName,
    VariableNameIsConstant,
    VariableNameHasDelimiter,
    VariableNotFound,
    ConstantAlreadyDefined,
    ConstantNameEmpty,
    InvalidConstantName,
    ConstantNameHasSyntaxCharacter,
    ConstantNameHasOperator,
    ConstantNameIsVariable,
};

class Error : public std::runtime_error {
public:
    Error(const std::string& what, std::string item) : std::runtime_error(what), m_item(std::move(item)) {}
    // The name or token the error is about (may be empty).
    const std::string& item() const { return m_item; }

private:
    std::string m_item;
};

class ParseError : public Error {
public:
    ParseError(ParseErrorKind kind, std::string item, int position, int length);
    ParseErrorKind kind() const { return m_kind; }
    // Offset of the offending item in the compiled text and its length there
    // (a delimited name counts its brackets).
    int position() const { return m_position; }
    int length() const { return m_length; }

private:
    ParseErrorKind m_kind;
    int m_position;
    int m_length;
};

class DefinitionError : public Error {
public:
    DefinitionError(DefinitionErrorKind kind, std::string item);
    DefinitionErrorKind kind() const { return m_kind; }

private:
    DefinitionErrorKind m_kind;
};

const char* ParseErrorText(ParseErrorKind kind);
const char* DefinitionErrorText(DefinitionErrorKind kind);

} // namespace exprkit
