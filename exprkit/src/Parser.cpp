// Turns formula text into a stack program held by a Parser. Compiler first tokenizes the whole
// text with the parser's Syntax characters, then parses it by precedence climbing into a Node
// tree. It folds constant subtrees and emits instructions, tracking the stack's greatest height
// and whether any instruction leaves the leaf set. Names resolve against the Parser's shared
// tables of constants, bound doubles, Variable objects and overloaded functions, which the Define
// methods fill and check. Compile runs one Compiler and stores its result only when no error is
// thrown.
#define EXPRKIT_POW(a, b) std::pow(a, b)
#include "Internal.h"

#include <cmath>
#include <cstring>

namespace exprkit {

namespace {

// Bytes from 0x80 up count as name bytes, so multi-byte UTF-8 characters stay inside one name.
bool IsNameByte(unsigned char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c >= 0x80;
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// strchr finds the string's terminator when asked for '\0', so that byte is excluded explicitly.
bool IsOperatorChar(char c) { return std::strchr("+-*/^!&|<>=", c) != nullptr && c != '\0'; }

bool IsIdentifier(const std::string& name) {
    // A leading digit is refused because the tokenizer would read it as the start of a number.
    if (name.empty() || IsDigit(name[0])) return false;
    for (unsigned char c : name)
        if (!IsNameByte(c)) return false;
    return true;
}

enum class Tok { Number, Name, Open, Close, Separator, Operator, End };

// Operator tokens; Not exists only as a prefix.
enum class OpTok { Or, And, Gt, Lt, Ge, Le, Ne, Eq, Add, Sub, Mul, Div, Pow, Not };

// pos and len are byte offsets into the source and are what a ParseError reports.
struct Token {
    Tok type = Tok::End;
    int pos = 0;
    int len = 0;
    double value = 0;
    std::string text; // a name without its delimiters
    bool delimited = false;
    OpTok op = OpTok::Add;
};

// Higher numbers bind tighter. Not has no infix precedence, so a "!" in operator position is
// rejected by the caller.
int Precedence(OpTok op) {
    switch (op) {
    case OpTok::Or:
    case OpTok::And: return 0;
    case OpTok::Gt: case OpTok::Lt: case OpTok::Ge: case OpTok::Le: case OpTok::Ne: case OpTok::Eq: return 1;
    case OpTok::Add: case OpTok::Sub: return 2;
    case OpTok::Mul: case OpTok::Div: return 3;
    case OpTok::Pow: return 4;
    case OpTok::Not: break;
    }
    return -1;
}

constexpr int kNotOperandPrecedence = 4;  // "!" binds like "*": its operand takes "^" and tighter
constexpr int kMaxNesting = 256;          // bounds recursion on hostile text

// Not never gets here because ParseBinary rejects it first; Pow is mapped by the caller.
BinaryOp ToBinary(OpTok op) {
    switch (op) {
    case OpTok::Or: return BinaryOp::Or;
    case OpTok::And: return BinaryOp::And;
    case OpTok::Gt: return BinaryOp::Gt;
    case OpTok::Lt: return BinaryOp::Lt;
    case OpTok::Ge: return BinaryOp::Ge;
    case OpTok::Le: return BinaryOp::Le;
    case OpTok::Ne: return BinaryOp::Ne;
    case OpTok::Eq: return BinaryOp::Eq;
    case OpTok::Add: return BinaryOp::Add;
    case OpTok::Sub: return BinaryOp::Sub;
    case OpTok::Mul: return BinaryOp::Mul;
    case OpTok::Div: return BinaryOp::Div;
    case OpTok::Pow: case OpTok::Not: break;
    }
    return BinaryOp::Pow;
}

// Which fields count depends on kind: value for Const, pointer for Pointer, variable for Variable,
// op and two kids for Binary, function and its arguments for Call, and one kid for Neg and Not.
struct Node {
    enum class Kind { Const, Pointer, Variable, Neg, Not, Binary, Call } kind;
    double value = 0;
    const double* pointer = nullptr;
    std::shared_ptr<Variable> variable;
    BinaryOp op = BinaryOp::Add;
    std::shared_ptr<Function> function;
    std::vector<std::unique_ptr<Node>> kids;

    explicit Node(Kind k) : kind(k) {}
};

using NodePtr = std::unique_ptr<Node>;

NodePtr MakeConst(double v) {
    auto n = std::make_unique<Node>(Node::Kind::Const);
    n->value = v;
    return n;
}

} // namespace

// Used for a single Run; it refers to the parser and the text, which must outlive it, and
// accumulates its counters across that run.
class Compiler {
public:
    Compiler(Parser& parser, const std::string& text) : m_parser(parser), m_text(text) {}

    // Order matters: every token exists before parsing so Peek can look ahead, and tokens left
    // over after a complete expression are an error. Folding precedes emission so constant
    // subtrees become one PushConst and the fused forms see Const children. The runner is chosen
    // last because it depends on the finished code, the leaf flag and the maximum depth.
    Program Run() {
        Tokenize();
        NodePtr root = ParseBinary(0);
        const Token& t = Peek();
        if (t.type != Tok::End) UnexpectedAfterOperand(t);
        Fold(root);
        Program program;
        m_program = &program;
        Emit(*root);
        program.m_run = PickRunner(m_leaf, program.m_maxDepth, program.m_code);
        return program;
    }

private:
    [[noreturn]] void Fail(ParseErrorKind kind, const Token& t) {
        // Name tokens report the name without delimiters; other tokens report their slice of the
        // source.
        std::string item = t.type == Tok::Name ? t.text : m_text.substr(t.pos, t.len);
        throw ParseError(kind, item, t.pos, t.len);
    }
    [[noreturn]] void Fail(ParseErrorKind kind, int pos, int len) {
        throw ParseError(kind, m_text.substr(pos, len), pos, len);
    }

    // Every byte at or below space is skipped as whitespace. Numbers are digits with at most one
    // decimal point and no exponent, so "1e5" yields the number 1 and the name e5, which the
    // parser then reports as a missing operator.
    void Tokenize() {
        const Syntax& sx = m_parser.syntax();
        const int n = static_cast<int>(m_text.size());
        int i = 0;
        while (i < n) {
            const char c = m_text[i];
            if (static_cast<unsigned char>(c) <= ' ') { ++i; continue; }
            Token t;
            t.pos = i;
            t.len = 1;
            // A number may begin with the decimal point only when a digit follows: with '.' as the
            // decimal point, ".5" reads as 0.5.
            if (IsDigit(c) || (c == sx.decimalPoint && i + 1 < n && IsDigit(m_text[i + 1]))) {
                int j = i;
                std::string digits;
                while (j < n && IsDigit(m_text[j])) digits += m_text[j++];
                if (j < n && m_text[j] == sx.decimalPoint) {
                    digits += '.';
                    ++j;
                    while (j < n && IsDigit(m_text[j])) digits += m_text[j++];
                }
                t.type = Tok::Number;
                t.len = j - i;
                t.value = ToDouble(digits);
                i = j;
            } else if (c == sx.nameBegin) {
                // A delimited name runs to the next end delimiter; a second begin delimiter inside
                // is blamed at its own position, and a missing end is blamed on the opening one.
                int j = i + 1;
                while (j < n && m_text[j] != sx.nameEnd) {
                    if (m_text[j] == sx.nameBegin) Fail(ParseErrorKind::UnexpectedVariableBegin, j, 1);
                    ++j;
                }
                if (j >= n) Fail(ParseErrorKind::UnexpectedVariableBegin, i, 1);
                t.type = Tok::Name;
                t.delimited = true;
                t.text = m_text.substr(i + 1, j - i - 1);
                t.len = j + 1 - i;
                if (t.text.empty()) Fail(ParseErrorKind::InvalidSyntax, t);
                i = j + 1;
            } else if (c == sx.nameEnd) {
                Fail(ParseErrorKind::UnexpectedVariableEnd, i, 1);
            } else if (IsNameByte(static_cast<unsigned char>(c))) {
                // Digits are allowed after the first byte because a leading digit was already
                // taken by the number branch.
                int j = i;
                while (j < n && IsNameByte(static_cast<unsigned char>(m_text[j]))) ++j;
                t.type = Tok::Name;
                t.text = m_text.substr(i, j - i);
                t.len = j - i;
                i = j;
            } else if (c == '(') {
                t.type = Tok::Open;
                ++i;
            } else if (c == ')') {
                t.type = Tok::Close;
                ++i;
            } else if (c == sx.argumentSeparator) {
                t.type = Tok::Separator;
                ++i;
            } else if (IsOperatorChar(c)) {
                // At the end of the text next is '\0', which matches none of the second
                // characters.
                const char next = i + 1 < n ? m_text[i + 1] : '\0';
                t.type = Tok::Operator;
                auto two = [&](OpTok op) { t.op = op; t.len = 2; };
                switch (c) {
                case '+': t.op = OpTok::Add; break;
                case '-': t.op = OpTok::Sub; break;
                case '*': t.op = OpTok::Mul; break;
                case '/': t.op = OpTok::Div; break;
                case '^': t.op = OpTok::Pow; break;
                case '&': t.op = OpTok::And; break;
                case '|': t.op = OpTok::Or; break;
                case '>': if (next == '=') two(OpTok::Ge); else t.op = OpTok::Gt; break;
                case '<':
                    if (next == '=') two(OpTok::Le);
                    else if (next == '>') Fail(ParseErrorKind::InvalidOperatorSyntax, i, 2);
                    else t.op = OpTok::Lt;
                    break;
                case '!': if (next == '=') two(OpTok::Ne); else t.op = OpTok::Not; break;
                case '=':
                    if (next != '=') Fail(ParseErrorKind::InvalidOperatorSyntax, i, 1);
                    two(OpTok::Eq);
                    break;
                }
                i += t.len;
            } else {
                Fail(ParseErrorKind::InvalidSyntax, i, 1);
            }
            m_tokens.push_back(t);
        }
        // A final End token at the text's length lets Peek always return something; no branch
        // takes it, so the cursor never runs past it.
        Token end;
        end.pos = n;
        m_tokens.push_back(end);
    }

    // Digits are accumulated into one integer mantissa and a count of fraction digits; "12.34"
    // gives 1234 and scale 2, then 1234 / 100.
    static double ToDouble(const std::string& digits) {
        // Digits and one "." only: a hand conversion keeps the result independent
        // of the C library's locale.
        double mantissa = 0;
        int scale = 0;
        bool fraction = false;
        for (char c : digits) {
            if (c == '.') { fraction = true; continue; }
            mantissa = mantissa * 10 + (c - '0');
            if (fraction) ++scale;
        }
        if (scale == 0) return mantissa;
        // Below 2^53 the mantissa is exact, and powers of ten up to 1e22 are exact doubles, so one
        // correctly rounded division gives the nearest double; outside those limits strtod
        // converts the text.
        if (mantissa < 9007199254740992.0 && scale <= 22) {
            static const double p10[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                                         1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
            return mantissa / p10[scale];
        }
        return std::strtod(digits.c_str(), nullptr);
    }

    const Token& Peek() const { return m_tokens[m_pos]; }
    const Token& Take() { return m_tokens[m_pos++]; }

    // Consulted only when an operand position holds a separator, to tell "f(1,,2)" (an empty
    // argument) from "(,1)" (a separator outside any function).
    bool InFunctionArguments() const { return !m_context.empty() && m_context.back(); }

    // A token stands where an operator or the end of a sub-expression belongs.
    [[noreturn]] void UnexpectedAfterOperand(const Token& t) {
        switch (t.type) {
        case Tok::Close: Fail(ParseErrorKind::MissingOpeningBracket, t);
        case Tok::Separator: Fail(ParseErrorKind::ArgumentSeparatorOutsideFunction, t);
        case Tok::Operator: Fail(ParseErrorKind::UnexpectedOperator, t);
        default: Fail(ParseErrorKind::MissingOperator, t);
        }
    }

    // Precedence climbing: the right operand is parsed at p + 1, so operators of equal precedence
    // group to the left, powers included: "2^3^2" is (2^3)^2, which is 64. A lower-precedence
    // operator ends the loop and is left for an outer call.
    NodePtr ParseBinary(int minPrecedence) {
        // Both this and the prefix operators raise m_depth; errors throw out of the whole compile,
        // so only normal returns lower it.
        if (++m_depth > kMaxNesting) Fail(ParseErrorKind::InvalidSyntax, Peek());
        NodePtr lhs = ParseOperand();
        for (;;) {
            const Token& t = Peek();
            if (t.type != Tok::Operator) {
                // An operand directly followed by another operand is a missing operator; a closing
                // bracket, separator or end is left for the caller to judge.
                if (t.type == Tok::Number || t.type == Tok::Name || t.type == Tok::Open)
                    Fail(ParseErrorKind::MissingOperator, t);
                break;
            }
            const int p = Precedence(t.op);
            if (p < 0) Fail(ParseErrorKind::UnexpectedOperator, t);
            if (p < minPrecedence) break;
            Take();
            NodePtr rhs = ParseBinary(p + 1);
            auto n = std::make_unique<Node>(Node::Kind::Binary);
            // ToBinary has no explicit Pow case, so Pow is mapped here.
            n->op = t.op == OpTok::Pow ? BinaryOp::Pow : ToBinary(t.op);
            n->kids.push_back(std::move(lhs));
            n->kids.push_back(std::move(rhs));
            lhs = std::move(n);
        }
        --m_depth;
        return lhs;
    }

    NodePtr ParseOperand() {
        const Token& t = Peek();
        switch (t.type) {
        case Tok::Number:
            Take();
            return MakeConst(t.value);
        case Tok::Name:
            return ParseName();
        case Tok::Open: {
            Take();
            // false marks a plain bracket, so a separator found in an operand position here is not
            // taken as an empty argument.
            m_context.push_back(false);
            NodePtr inner = ParseBinary(0);
            m_context.pop_back();
            // At the end of the text the opening bracket is blamed; any other token is judged as
            // something standing after a complete operand.
            if (Peek().type != Tok::Close) {
                if (Peek().type != Tok::End) UnexpectedAfterOperand(Peek());
                Fail(ParseErrorKind::MissingClosingBracket, t);
            }
            Take();
            return inner;
        }
        case Tok::Operator:
            // Minus takes only one operand, so it binds tighter than every binary operator: "-2^2"
            // is (-2)^2, which is 4. "!" takes an expression at power precedence, so "!a^b" is
            // !(a^b) while "!a*b" is (!a)*b. A prefix plus is rejected.
            if (t.op == OpTok::Sub || t.op == OpTok::Not) {
                Take();
                if (++m_depth > kMaxNesting) Fail(ParseErrorKind::InvalidSyntax, t);
                auto n = std::make_unique<Node>(t.op == OpTok::Sub ? Node::Kind::Neg : Node::Kind::Not);
                n->kids.push_back(t.op == OpTok::Sub ? ParseOperand() : ParseBinary(kNotOperandPrecedence));
                --m_depth;
                return n;
            }
            Fail(ParseErrorKind::UnexpectedOperator, t);
        case Tok::Separator:
            Fail(InFunctionArguments() ? ParseErrorKind::EmptyArgument : ParseErrorKind::ArgumentSeparatorOutsideFunction, t);
        case Tok::Close:
        case Tok::End:
            MissingOperand(t);
        }
        // Reached only for a token type the switch does not list.
        Fail(ParseErrorKind::Internal, t);
    }

    // An operand was due but the text ends or a bracket closes: blame the
    // operator or bracket that asked for it.
    [[noreturn]] void MissingOperand(const Token& t) {
        // Position 0 means the text is empty or blank, or opens with a closing bracket.
        if (m_pos == 0) Fail(ParseErrorKind::InvalidSyntax, t);
        const Token& before = m_tokens[m_pos - 1];
        // For example, "1+" blames the plus, "f(1," the separator and "(" the open bracket; "()"
        // falls to invalid syntax at the closing bracket.
        if (before.type == Tok::Operator) Fail(ParseErrorKind::UnexpectedOperator, before);
        if (before.type == Tok::Separator) Fail(ParseErrorKind::EmptyArgument, before);
        if (before.type == Tok::Open && t.type == Tok::End) Fail(ParseErrorKind::MissingClosingBracket, before);
        Fail(ParseErrorKind::InvalidSyntax, t);
    }

    NodePtr ParseName() {
        const Token& t = Take();
        // Only an undelimited name followed by an opening bracket is a call; a delimited name is
        // always looked up as a value.
        const bool call = !t.delimited && Peek().type == Tok::Open;
        if (call) return ParseCall(t);

        auto it = m_parser.m_names.find(t.text);
        if (it == m_parser.m_names.end()) {
            // A bare function name used without brackets is reported as a missing bracket rather
            // than an undefined variable.
            if (!t.delimited && m_parser.HasFunction(t.text)) Fail(ParseErrorKind::MissingOpeningBracket, t);
            // Auto-definition needs both the flag and a factory; a factory returning null leaves
            // the name undefined. A created variable is stored in the parser, so later compiles
            // find it without the factory.
            if (m_parser.m_autoDefine && m_parser.m_factory) {
                if (std::unique_ptr<Variable> v = m_parser.m_factory->Create(t.text)) {
                    Parser::Entry e;
                    e.variable = std::move(v);
                    it = m_parser.m_names.emplace(t.text, std::move(e)).first;
                }
            }
            if (it == m_parser.m_names.end()) Fail(ParseErrorKind::UndefinedVariable, t);
        }
        const Parser::Entry& e = it->second;
        // A constant is inlined as a value, so folding can combine it with other constants.
        if (e.isConstant) return MakeConst(e.constant);
        // A bound double becomes a Pointer node so that emission can fuse it into the PC and
        // affine forms.
        if (e.bound) {
            auto n = std::make_unique<Node>(Node::Kind::Pointer);
            n->pointer = e.bound;
            return n;
        }
        auto n = std::make_unique<Node>(Node::Kind::Variable);
        n->variable = e.variable;
        return n;
    }

    NodePtr ParseCall(const Token& name) {
        const Token& open = Take();
        auto found = m_parser.m_functions.find(name.text);
        if (found == m_parser.m_functions.end()) Fail(ParseErrorKind::UndefinedFunction, name);

        auto n = std::make_unique<Node>(Node::Kind::Call);
        // "f()" yields a call with no arguments.
        if (Peek().type == Tok::Close) {
            Take();
        } else {
            m_context.push_back(true);
            for (;;) {
                n->kids.push_back(ParseBinary(0));
                const Token& t = Peek();
                if (t.type == Tok::Separator) { Take(); continue; }
                if (t.type == Tok::Close) { Take(); break; }
                // A call left open at the end of the text is blamed on its opening bracket.
                if (t.type == Tok::End) Fail(ParseErrorKind::MissingClosingBracket, open);
                UnexpectedAfterOperand(t);
            }
            m_context.pop_back();
        }
        const int count = static_cast<int>(n->kids.size());
        // An overload with the exact argument count wins over a variadic one; DefineFunction
        // allows one overload per count, so at most one matches. A variadic overload needs at
        // least one argument, so "min()" fails, and "rand(1)" fails while only the built-in 0 and
        // 2 counts exist.
        for (const auto& f : found->second)
            if (f->ArgumentCount() == count) n->function = f;
        if (!n->function)
            for (const auto& f : found->second)
                if (f->ArgumentCount() == kAnyArgumentCount && count >= 1) n->function = f;
        if (!n->function) Fail(ParseErrorKind::WrongArgumentCount, name);
        return n;
    }

    static bool AllConst(const Node& n) {
        for (const auto& k : n.kids)
            if (k->kind != Node::Kind::Const) return false;
        return true;
    }

    // Folds children first, so nested constants collapse bottom-up: "2*3+x" becomes 6 + x.
    // Pointers and variables never fold, and a call folds only when its function reports
    // IsConstant, so rand calls stay; folding a call runs the function's Evaluate at compile time.
    void Fold(NodePtr& n) {
        for (auto& k : n->kids) Fold(k);
        if (n->kids.empty() || !AllConst(*n)) return;
        double v;
        switch (n->kind) {
        case Node::Kind::Neg: v = -n->kids[0]->value; break;
        case Node::Kind::Not: v = n->kids[0]->value == 0 ? 1.0 : 0.0; break;
        case Node::Kind::Binary: v = ApplyBinary(n->op, n->kids[0]->value, n->kids[1]->value); break;
        case Node::Kind::Call: {
            if (!n->function->IsConstant()) return;
            std::vector<double> args;
            for (const auto& k : n->kids) args.push_back(k->value);
            v = n->function->Evaluate(args.data(), static_cast<int>(args.size()));
            break;
        }
        default: return;
        }
        n = MakeConst(v);
    }

    // delta is the net change in stack height: +1 for a push, 0 when the top is replaced, and -1
    // when two values become one. The highest height reached becomes the program's maximum depth.
    void Push(Program::Instr in, int delta) {
        using Op = Program::Op;
        const auto code = static_cast<uint32_t>(in.op);
        const auto pow = static_cast<uint32_t>(Op::Pow);
        // Any of these instructions, including the four consecutive Pow forms, makes the program
        // non-leaf.
        if (in.op == Op::PushVariable || in.op == Op::Unary || in.op == Op::Call || (code >= pow && code < pow + 4))
            m_leaf = false;
        m_program->m_code.push_back(in);
        m_stack += delta;
        if (m_stack > m_program->m_maxDepth) m_program->m_maxDepth = m_stack;
    }

    // "x op c" with one of + - * / and a constant right side.
    static bool IsAffineStep(const Node& n) {
        // The right side must be a constant, so "x*2" qualifies and "x*y" does not.
        return n.kind == Node::Kind::Binary && n.kids[1]->kind == Node::Kind::Const &&
               (n.op == BinaryOp::Add || n.op == BinaryOp::Sub || n.op == BinaryOp::Mul || n.op == BinaryOp::Div);
    }

    static Program::Op BinaryCode(BinaryOp op, int form) {
        // Each BinaryOp owns four consecutive codes starting at Add, in the same order as
        // BinaryOp. Form 0 takes two stack operands, 1 a constant, 2 a bound double, and 3 a bound
        // double with a constant. Sub with form 1 gives Add + 4 + 1, which is SubC.
        return static_cast<Program::Op>(static_cast<uint32_t>(Program::Op::Add) + 4 * static_cast<uint32_t>(op) + form);
    }

    void Emit(const Node& n) {
        using Op = Program::Op;
        Program::Instr in{};
        switch (n.kind) {
        case Node::Kind::Const:
            in.op = Op::PushConst;
            in.value = n.value;
            Push(in, 1);
            return;
        case Node::Kind::Pointer:
            in.op = Op::PushPointer;
            in.pointer = n.pointer;
            m_program->m_usesVariables = true;
            Push(in, 1);
            return;
        case Node::Kind::Variable:
            in.op = Op::PushVariable;
            in.variable = n.variable.get();
            m_program->m_keepAlive.push_back(n.variable);
            m_program->m_usesVariables = true;
            Push(in, 1);
            return;
        case Node::Kind::Neg:
        case Node::Kind::Not:
            Emit(*n.kids[0]);
            in.op = n.kind == Node::Kind::Neg ? Op::Neg : Op::Not;
            Push(in, 0);
            return;
        case Node::Kind::Binary: {
            const Node& lhs = *n.kids[0];
            const Node& rhs = *n.kids[1];
            // Fuses "(x op1 c1) op2 c2" for a bound double x. The code is AddAddAffine + 4 * op1 +
            // op2, which works because Add through Div are 0 to 3 and the affine list is ordered
            // by first operation. "(x*2)+3" gives index 8, MulAddAffine.
            if (IsAffineStep(n) && lhs.kind == Node::Kind::Binary && IsAffineStep(lhs) &&
                lhs.kids[0]->kind == Node::Kind::Pointer) {
                in.op = static_cast<Program::Op>(static_cast<uint32_t>(Op::AddAddAffine) +
                                                 4 * static_cast<uint32_t>(lhs.op) + static_cast<uint32_t>(n.op));
                in.pointer = lhs.kids[0]->pointer;
                in.value = lhs.kids[1]->value;
                m_program->m_usesVariables = true;
                // Counted as one push; the following data slot goes straight into the code, so it
                // changes neither the stack height nor the leaf flag.
                Push(in, 1);
                Program::Instr second{};
                second.op = Op::PushConst; // data only: never dispatched
                second.value = rhs.value;
                m_program->m_code.push_back(second);
                return;
            }
            // x^2 is left out so it reaches the Square instruction below instead of a Pow form,
            // which would make the program non-leaf.
            if (lhs.kind == Node::Kind::Pointer && rhs.kind == Node::Kind::Const &&
                !(n.op == BinaryOp::Pow && rhs.value == 2)) {
                in.op = BinaryCode(n.op, 3);
                in.pointer = lhs.pointer;
                in.value = rhs.value;
                m_program->m_usesVariables = true;
                Push(in, 1);
                return;
            }
            // The left operand goes first, so the right one is either folded into this instruction
            // or pushed above it.
            Emit(lhs);
            if (n.op == BinaryOp::Pow && rhs.kind == Node::Kind::Const && rhs.value == 2) {
                in.op = Op::Square;
                Push(in, 0);
            } else if (rhs.kind == Node::Kind::Const) {
                in.op = BinaryCode(n.op, 1);
                in.value = rhs.value;
                Push(in, 0);
            } else if (rhs.kind == Node::Kind::Pointer) {
                in.op = BinaryCode(n.op, 2);
                in.pointer = rhs.pointer;
                m_program->m_usesVariables = true;
                Push(in, 0);
            } else {
                Emit(rhs);
                in.op = BinaryCode(n.op, 0);
                Push(in, -1);
            }
            return;
        }
        case Node::Kind::Call: {
            // Arguments are pushed left to right. Built-in unary, min, max, sum and avg calls get
            // dedicated instructions. fact, rand and user functions stay calls through the
            // interface, and only those are added to the program's keep-alive list.
            for (const auto& k : n.kids) Emit(*k);
            const int count = static_cast<int>(n.kids.size());
            in.count = count;
            in.function = n.function.get();
            in.op = Op::Call;
            if (auto* b = dynamic_cast<BuiltinFunction*>(n.function.get())) {
                switch (b->kind()) {
                case BuiltinFunction::Kind::Unary: in.op = Op::Unary; in.unary = b->unary(); break;
                case BuiltinFunction::Kind::Min: in.op = Op::Min; break;
                case BuiltinFunction::Kind::Max: in.op = Op::Max; break;
                case BuiltinFunction::Kind::Sum: in.op = Op::Sum; break;
                case BuiltinFunction::Kind::Avg: in.op = Op::Avg; break;
                default: break;
                }
            }
            if (in.op == Op::Call) m_program->m_keepAlive.push_back(n.function);
            // A call pops its count arguments and pushes one result; with no arguments that is a
            // net push of one.
            if (count == 0) Push(in, 1);
            else Push(in, 1 - count);
            return;
        }
        }
    }

    // Refers to the caller's string, which Compile keeps alive for the whole run.
    Parser& m_parser;
    const std::string& m_text;
    std::vector<Token> m_tokens;
    size_t m_pos = 0;
    std::vector<bool> m_context; // true: inside a function's argument list
    // Current recursion depth, checked against kMaxNesting.
    int m_depth = 0;
    Program* m_program = nullptr;
    // Simulated stack height while emitting.
    int m_stack = 0;
    // Stays true only if no emitted instruction is one of those Push marks as non-leaf.
    bool m_leaf = true;
};

// The three checks keep the tokenizer's branches unambiguous: separator, decimal point and name
// delimiters must differ. Built-ins are grouped by symbol, so rand gets its two overloads under
// one key.
Parser::Parser(const Syntax& syntax) : m_syntax(syntax) {
    const auto delimiter = [&](char c) { return c == syntax.nameBegin || c == syntax.nameEnd; };
    if (syntax.argumentSeparator == syntax.decimalPoint)
        throw DefinitionError(DefinitionErrorKind::ArgumentSeparatorIsDecimalPoint, std::string(1, syntax.argumentSeparator));
    if (delimiter(syntax.argumentSeparator))
        throw DefinitionError(DefinitionErrorKind::ArgumentSeparatorIsNameDelimiter, std::string(1, syntax.argumentSeparator));
    if (delimiter(syntax.decimalPoint))
        throw DefinitionError(DefinitionErrorKind::DecimalPointIsNameDelimiter, std::string(1, syntax.decimalPoint));
    for (auto& f : MakeBuiltinFunctions()) m_functions[f->Symbol()].push_back(std::move(f));
}

Parser::~Parser() = default;

namespace {
enum class NameFault { None, Empty, Syntax, Operator, Delimiter, Invalid };

// The checks run in a fixed order and the first fault wins. A delimiter byte beats syntax
// characters, and those beat operator characters; only then is the identifier shape tested. So
// "a+b" is Operator and "2x" is Invalid.
NameFault ClassifyName(const std::string& name, const Syntax& sx) {
    if (name.empty()) return NameFault::Empty;
    for (char c : name)
        if (c == sx.nameBegin || c == sx.nameEnd) return NameFault::Delimiter;
    for (char c : name)
        if (c == sx.decimalPoint || c == sx.argumentSeparator || c == '(' || c == ')') return NameFault::Syntax;
    for (char c : name)
        if (IsOperatorChar(c)) return NameFault::Operator;
    return IsIdentifier(name) ? NameFault::None : NameFault::Invalid;
}
} // namespace

// Constants and variables share one name table, so an existing variable blocks the name; constants
// cannot be redefined.
void Parser::DefineConstant(const std::string& name, double value) {
    using K = DefinitionErrorKind;
    switch (ClassifyName(name, m_syntax)) {
    case NameFault::Empty: throw DefinitionError(K::ConstantNameEmpty, name);
    case NameFault::Delimiter:
    case NameFault::Syntax: throw DefinitionError(K::ConstantNameHasSyntaxCharacter, name);
    case NameFault::Operator: throw DefinitionError(K::ConstantNameHasOperator, name);
    case NameFault::Invalid: throw DefinitionError(K::InvalidConstantName, name);
    case NameFault::None: break;
    }
    auto it = m_names.find(name);
    if (it != m_names.end())
        throw DefinitionError(it->second.isConstant ? K::ConstantAlreadyDefined : K::ConstantNameIsVariable, name);
    Entry e;
    e.isConstant = true;
    e.constant = value;
    m_names.emplace(name, std::move(e));
}

// Syntax, operator and shape faults all map to InvalidVariableName; only empty and
// delimiter-bearing names get their own kinds.
void Parser::CheckName(const std::string& name) const {
    using K = DefinitionErrorKind;
    switch (ClassifyName(name, m_syntax)) {
    case NameFault::Empty: throw DefinitionError(K::VariableNameEmpty, name);
    case NameFault::Delimiter: throw DefinitionError(K::VariableNameHasDelimiter, name);
    case NameFault::Syntax:
    case NameFault::Operator:
    case NameFault::Invalid: throw DefinitionError(K::InvalidVariableName, name);
    case NameFault::None: break;
    }
    auto it = m_names.find(name);
    if (it != m_names.end())
        throw DefinitionError(it->second.isConstant ? K::VariableNameIsConstant : K::VariableAlreadyDefined, name);
}

// Only the pointer is stored; programs read the double through it, so it must stay valid while
// they run.
void Parser::DefineVariable(const std::string& name, const double* bound) {
    CheckName(name);
    Entry e;
    e.bound = bound;
    m_names.emplace(name, std::move(e));
}

// The entry shares ownership with compiled programs, which keep the object in m_keepAlive.
void Parser::DefineVariable(const std::string& name, std::unique_ptr<Variable> variable) {
    CheckName(name);
    Entry e;
    e.variable = std::move(variable);
    m_names.emplace(name, std::move(e));
}

// Overloads differ only by argument count, one per count, and may extend a built-in symbol: a
// two-argument min would win over the variadic one for two-argument calls. No check against
// variable names is made, since a call is told apart by its bracket.
void Parser::DefineFunction(std::unique_ptr<Function> function) {
    using K = DefinitionErrorKind;
    const std::string symbol = function->Symbol();
    switch (ClassifyName(symbol, m_syntax)) {
    case NameFault::Empty: throw DefinitionError(K::FunctionNameEmpty, symbol);
    case NameFault::Delimiter:
    case NameFault::Syntax:
    case NameFault::Invalid: throw DefinitionError(K::FunctionNameHasSyntaxCharacter, symbol);
    case NameFault::Operator: throw DefinitionError(K::FunctionNameHasOperator, symbol);
    case NameFault::None: break;
    }
    auto& overloads = m_functions[symbol];
    for (const auto& f : overloads)
        if (f->ArgumentCount() == function->ArgumentCount()) throw DefinitionError(K::FunctionAlreadyDefined, symbol);
    overloads.push_back(std::move(function));
}

void Parser::SetVariableFactory(std::unique_ptr<VariableFactory> factory) { m_factory = std::move(factory); }

bool Parser::IsDefined(const std::string& name) const { return m_names.count(name) != 0; }

// Constants and bound doubles have no Variable object, so they yield null just like an unknown
// name.
Variable* Parser::FindVariable(const std::string& name) const {
    auto it = m_names.find(name);
    return it == m_names.end() ? nullptr : it->second.variable.get();
}

bool Parser::HasFunction(const std::string& symbol) const { return m_functions.count(symbol) != 0; }

// m_program is assigned only after Run returns, so a failed compile leaves the earlier program in
// place.
void Parser::Compile(const std::string& text) {
    Compiler compiler(*this, text);
    m_program = compiler.Run();
}

} // namespace exprkit
