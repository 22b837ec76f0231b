#pragma once
// Pieces shared by the compiler and the evaluator of the kit.

#include "exprkit/Parser.h"

namespace exprkit {

// Each binary operation comes in four forms: both operands on the stack (Op),
// right operand a constant (OpC) or a bound double (OpP), and a bound double
// pushed and combined with a constant in one step (OpPC).
#define EXPRKIT_BINARY_OPS(X) \
    X(Add, a + b)             \
    X(Sub, a - b)             \
    X(Mul, a * b)             \
    X(Div, a / b)             \
    X(Pow, EXPRKIT_POW(a, b)) \
    X(Gt, a > b ? 1.0 : 0.0)  \
    X(Lt, a < b ? 1.0 : 0.0)  \
    X(Ge, a >= b ? 1.0 : 0.0) \
    X(Le, a <= b ? 1.0 : 0.0) \
    X(Ne, a != b ? 1.0 : 0.0) \
    X(Eq, a == b ? 1.0 : 0.0) \
    X(And, (a != 0 && b != 0) ? 1.0 : 0.0) \
    X(Or, (a != 0 || b != 0) ? 1.0 : 0.0)

// "(x op1 c1) op2 c2" for a bound double x and the four arithmetic
// operations: the offset-and-gain shape of most sensor formulas, in one
// instruction (its second constant sits in the following slot). The order
// of operations is kept, so results do not change.
#define EXPRKIT_AFFINE_OPS(X) \
    X(Add, +, Add, +) X(Add, +, Sub, -) X(Add, +, Mul, *) X(Add, +, Div, /) \
    X(Sub, -, Add, +) X(Sub, -, Sub, -) X(Sub, -, Mul, *) X(Sub, -, Div, /) \
    X(Mul, *, Add, +) X(Mul, *, Sub, -) X(Mul, *, Mul, *) X(Mul, *, Div, /) \
    X(Div, /, Add, +) X(Div, /, Sub, -) X(Div, /, Mul, *) X(Div, /, Div, /)

enum class Program::Op : uint32_t {
    PushConst,
    PushPointer,
    PushVariable,
    Neg,
    Not,
    Square,
    Unary,
    Min,
    Max,
    Sum,
    Avg,
    Call,
#define EXPRKIT_DECLARE(name, expr) name, name##C, name##P, name##PC,
    EXPRKIT_BINARY_OPS(EXPRKIT_DECLARE)
#undef EXPRKIT_DECLARE
#define EXPRKIT_DECLARE_AFFINE(a, opa, b, opb) a##b##Affine,
    EXPRKIT_AFFINE_OPS(EXPRKIT_DECLARE_AFFINE)
#undef EXPRKIT_DECLARE_AFFINE
};

enum class BinaryOp { Add, Sub, Mul, Div, Pow, Gt, Lt, Ge, Le, Ne, Eq, And, Or };

double ApplyBinary(BinaryOp op, double a, double b);

// The kit's own functions; the compiler turns most of them into single
// instructions instead of calls through the interface.
class BuiltinFunction : public Function {
public:
    enum class Kind { Unary, Min, Max, Sum, Avg, Fact, Rand };
    BuiltinFunction(std::string symbol, int count, Kind kind, double (*unary)(double) = nullptr,
                    std::shared_ptr<uint32_t> randState = nullptr)
        : m_symbol(std::move(symbol)), m_count(count), m_kind(kind), m_unary(unary),
          m_randState(std::move(randState)) {}

    std::string Symbol() const override { return m_symbol; }
    int ArgumentCount() const override { return m_count; }
    bool IsConstant() const override { return m_kind != Kind::Rand; }
    double Evaluate(const double* args, int count) override;

    Kind kind() const { return m_kind; }
    double (*unary() const)(double) { return m_unary; }

private:
    std::string m_symbol;
    int m_count;
    Kind m_kind;
    double (*m_unary)(double);
    std::shared_ptr<uint32_t> m_randState;
};

std::vector<std::shared_ptr<Function>> MakeBuiltinFunctions();

// The interpreter for a program: leaf programs call nothing while evaluating.
Program::Runner PickRunner(bool leaf, int depth, const std::vector<Program::Instr>& code);

} // namespace exprkit
