#include "Internal.h"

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
__attribute__((noinline)) static double Run(const Program::Instr* in, const Program::Instr* const end, double* heap) {
    using Op = Program::Op;
    double local[kLocalDepth];
    double* const stack = heap ? heap : local;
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
#undef NEXT
#undef EXPRKIT_POW
}

double Program::Evaluate() const {
    if (m_code.empty()) return 0;
    if (m_maxDepth < kLocalDepth) {
        if (m_leaf) return Run<true>(m_code.data(), m_code.data() + m_code.size(), nullptr);
        return Run<false>(m_code.data(), m_code.data() + m_code.size(), nullptr);
    }
    std::unique_ptr<double[]> heap(new double[m_maxDepth + 1]);
    return Run<false>(m_code.data(), m_code.data() + m_code.size(), heap.get());
}

} // namespace exprkit
