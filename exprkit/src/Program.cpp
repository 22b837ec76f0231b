#include "Internal.h"

#include <array>
#include <cmath>

namespace exprkit {

// A stack machine that keeps the top of the stack in a local (acc): most
// instructions then work on a register and touch memory only for deeper
// operands. Dispatch jumps straight from one instruction's code to the next
// (labels as values), which is what makes short formulas cheap.
//
// Programs that call nothing (no variable objects, functions or powers) run
// in a copy of the interpreter in which those instructions cannot occur: it
// needs no registers saved across calls, which matters for short formulas.
constexpr int kLocalDepth = 64;

template <bool kLeaf>
static double Run(const Program::Instr* in, const Program::Instr* const end, int depth) {
    using Op = Program::Op;
    double local[kLocalDepth];
    double* stack = local;
    std::unique_ptr<double[]> heap;
    if constexpr (!kLeaf) {
        if (depth >= kLocalDepth) {
            heap.reset(new double[size_t(depth) + 1]);
            stack = heap.get();
        }
    }
    double acc = 0;
    // sp points one past the values held below acc.
    double* sp = stack;

#define EXPRKIT_POW(a, b) (kLeaf ? (__builtin_unreachable(), 0.0) : std::pow(a, b))
    static const void* const labels[] = {
        &&PushConst, &&PushPointer, &&PushVariable, &&Neg, &&Not, &&Square, &&Unary,
        &&Min, &&Max, &&Sum, &&Avg, &&Call,
#define EXPRKIT_LABELS(name, expr) &&name, &&name##C, &&name##P, &&name##PC,
        EXPRKIT_BINARY_OPS(EXPRKIT_LABELS)
#undef EXPRKIT_LABELS
#define EXPRKIT_AFFINE_LABELS(a, opa, b, opb) &&a##b##Affine,
        EXPRKIT_AFFINE_OPS(EXPRKIT_AFFINE_LABELS)
#undef EXPRKIT_AFFINE_LABELS
    };
#define NEXT                                              \
    do {                                                  \
        if (++in == end) return acc;                      \
        goto* labels[static_cast<uint32_t>(in->op)];      \
    } while (0)

    goto* labels[static_cast<uint32_t>(in->op)];

PushConst: *sp++ = acc; acc = in->value; NEXT;
PushPointer: *sp++ = acc; acc = *in->pointer; NEXT;
PushVariable:
    if constexpr (kLeaf) __builtin_unreachable();
    *sp++ = acc;
    acc = in->variable->Evaluate();
    NEXT;
Neg: acc = -acc; NEXT;
Not: acc = acc == 0 ? 1.0 : 0.0; NEXT;
Square: acc = acc * acc; NEXT;
Unary:
    if constexpr (kLeaf) __builtin_unreachable();
    acc = in->unary(acc);
    NEXT;
Min:
Max:
Sum:
Avg:
Call: {
    // Arguments: the count - 1 values below acc, then acc.
    *sp = acc;
    const int n = in->count;
    double* a = sp - (n > 0 ? n - 1 : 0);
    double r;
    if (in->op == Op::Call) {
        if constexpr (kLeaf) __builtin_unreachable();
        if (n == 0) {
            ++sp;
            a = sp;
        }
        r = in->function->Evaluate(a, n);
    } else if (in->op == Op::Min) {
        r = a[0];
        for (int i = 1; i < n; ++i) r = a[i] < r ? a[i] : r;
    } else if (in->op == Op::Max) {
        r = a[0];
        for (int i = 1; i < n; ++i) r = a[i] > r ? a[i] : r;
    } else {
        r = 0;
        for (int i = 0; i < n; ++i) r += a[i];
        if (in->op == Op::Avg) r /= n;
    }
    sp = a;
    acc = r;
    NEXT;
}
#define EXPRKIT_EVAL(name, expr)                                                   \
    name : { const double a = *--sp, b = acc; acc = expr; NEXT; }                  \
    name##C : { const double a = acc, b = in->value; acc = expr; NEXT; }           \
    name##P : { const double a = acc, b = *in->pointer; acc = expr; NEXT; }        \
    name##PC : { *sp++ = acc; const double a = *in->pointer, b = in->value; acc = expr; NEXT; }
    EXPRKIT_BINARY_OPS(EXPRKIT_EVAL)
#undef EXPRKIT_EVAL
#define EXPRKIT_AFFINE_EVAL(a, opa, b, opb)                                                \
    a##b##Affine : {                                                                       \
        *sp++ = acc;                                                                       \
        acc = (*in->pointer opa in->value) opb in[1].value;                                \
        ++in;                                                                              \
        NEXT;                                                                              \
    }
    EXPRKIT_AFFINE_OPS(EXPRKIT_AFFINE_EVAL)
#undef EXPRKIT_AFFINE_EVAL
#undef NEXT
#undef EXPRKIT_POW
}

double Program::RunEmpty(const Instr*, const Instr*, int) { return 0; }

namespace {

template <int A>
inline double Arith(double a, double b) {
    if constexpr (A == 0) return a + b;
    else if constexpr (A == 1) return a - b;
    else if constexpr (A == 2) return a * b;
    else return a / b;
}

// A whole program that is one offset-and-gain step needs no interpreter.
template <int A, int B>
double RunAffine(const Program::Instr* in, const Program::Instr*, int) {
    return Arith<B>(Arith<A>(*in->pointer, in->value), in[1].value);
}

template <int A>
constexpr std::array<Program::Runner, 4> AffineRow() {
    return {&RunAffine<A, 0>, &RunAffine<A, 1>, &RunAffine<A, 2>, &RunAffine<A, 3>};
}

} // namespace

Program::Runner PickRunner(bool leaf, int depth, const std::vector<Program::Instr>& code) {
    const auto first = static_cast<uint32_t>(Program::Op::AddAddAffine);
    if (code.size() == 2 && static_cast<uint32_t>(code[0].op) >= first &&
        static_cast<uint32_t>(code[0].op) < first + 16) {
        static constexpr std::array<std::array<Program::Runner, 4>, 4> table = {
            AffineRow<0>(), AffineRow<1>(), AffineRow<2>(), AffineRow<3>()};
        const uint32_t k = static_cast<uint32_t>(code[0].op) - first;
        return table[k / 4][k % 4];
    }
    return leaf && depth < kLocalDepth ? &Run<true> : &Run<false>;
}

} // namespace exprkit
