// Computes the kit's binary operations and built-in functions, both while programs run and during
// constant folding. ApplyBinary expands one switch case per entry of the shared EXPRKIT_BINARY_OPS
// table. EXPRKIT_POW is defined before the include so that the table's power entry becomes
// std::pow. MakeBuiltinFunctions builds the BuiltinFunction objects a Parser registers.
// BuiltinFunction::Evaluate dispatches on each object's kind, and the two rand overloads share one
// generator state.
#define EXPRKIT_POW(a, b) std::pow(a, b)
#include "Internal.h"

#include <cmath>
#include <cstdint>

namespace exprkit {

// Each case returns the table's expression for a and b, so comparisons and logic yield 1.0 or 0.0:
// Gt with 3 and 2 gives 1.0, and And with 0 and 5 gives 0.0.
double ApplyBinary(BinaryOp op, double a, double b) {
    switch (op) {
#define EXPRKIT_CASE(name, expr) \
    case BinaryOp::name: return expr;
        EXPRKIT_BINARY_OPS(EXPRKIT_CASE)
#undef EXPRKIT_CASE
    }
    // Reached only for a value outside the enumerators.
    return 0;
}

namespace {

// n! in 32 bits, wrapping as stored formulas expect; 0 for n <= 0. From 34 on
// the product holds 2^32 and wraps to 0, which also covers huge arguments.
double Factorial(double x) {
    // The negated test also sends NaN to 0, along with any value below 1 such as 0.5.
    if (!(x >= 1)) return 0;
    if (x >= 34) return 0;
    // The fraction is dropped: 3.7 becomes 3 and gives 6.
    const auto n = static_cast<uint32_t>(x);
    uint32_t product = 1;
    for (uint32_t k = 2; k <= n; ++k) product *= k;
    // Read back as signed, so a wrapped product at or above 2^31 comes out negative.
    return static_cast<int32_t>(product);
}

double Ln(double x) { return std::log(x); }
double Sin(double x) { return std::sin(x); }
double Cos(double x) { return std::cos(x); }
double Tan(double x) { return std::tan(x); }
double Asin(double x) { return std::asin(x); }
double Acos(double x) { return std::acos(x); }
double Atan(double x) { return std::atan(x); }
double Sinh(double x) { return std::sinh(x); }
double Cosh(double x) { return std::cosh(x); }
double Tanh(double x) { return std::tanh(x); }
double Sqrt(double x) { return std::sqrt(x); }
double Abs(double x) { return std::fabs(x); }
double Ceil(double x) { return std::ceil(x); }
double Floor(double x) { return std::floor(x); }

} // namespace

double BuiltinFunction::Evaluate(const double* args, int count) {
    switch (m_kind) {
    case Kind::Unary: return m_unary(args[0]);
    case Kind::Min: {
        // A NaN first argument sticks because every comparison with it is false, while a later NaN
        // is skipped: min(NaN, 1) is NaN but min(1, NaN) is 1.
        double m = args[0];
        for (int i = 1; i < count; ++i) m = args[i] < m ? args[i] : m;
        return m;
    }
    case Kind::Max: {
        double m = args[0];
        for (int i = 1; i < count; ++i) m = args[i] > m ? args[i] : m;
        return m;
    }
    case Kind::Sum:
    case Kind::Avg: {
        double s = 0;
        for (int i = 0; i < count; ++i) s += args[i];
        // Calls compiled by the parser bind avg only with at least one argument, so count is not
        // zero there.
        return m_kind == Kind::Avg ? s / count : s;
    }
    case Kind::Fact: return Factorial(args[0]);
    case Kind::Rand: {
        // The classic 15-bit linear congruential generator, seeded with 1, so
        // that formulas using rand give the same results on every run.
        uint32_t& x = *m_randState;
        x = x * 214013u + 2531011u;
        // Bits 16 to 30 give 0 to 32767, so r spans 0 to 1 with both ends reachable.
        const double r = static_cast<double>((x >> 16) & 0x7FFF) * (1.0 / 32767.0);
        // With two arguments r is mapped onto their range: rand(10, 20) with r at 0.5 gives 15.
        return count == 2 ? args[0] + (args[1] - args[0]) * r : r;
    }
    }
    return 0;
}

// Each Parser calls this in its constructor, so every parser gets its own rand state starting at
// 1.
std::vector<std::shared_ptr<Function>> MakeBuiltinFunctions() {
    using K = BuiltinFunction::Kind;
    struct Unary { const char* name; double (*f)(double); };
    static const Unary unaries[] = {
        {"sin", Sin},   {"cos", Cos},   {"tan", Tan},     {"asin", Asin}, {"acos", Acos},
        {"atan", Atan}, {"sinh", Sinh}, {"cosh", Cosh},   {"tanh", Tanh}, {"sqrt", Sqrt},
        {"abs", Abs},   {"ceil", Ceil}, {"floor", Floor}, {"ln", Ln},
        // Stored formulas rely on log10 giving the natural logarithm.
        {"log10", Ln},
    };
    std::vector<std::shared_ptr<Function>> out;
    for (const Unary& u : unaries) out.push_back(std::make_shared<BuiltinFunction>(u.name, 1, K::Unary, u.f));
    out.push_back(std::make_shared<BuiltinFunction>("min", kAnyArgumentCount, K::Min));
    out.push_back(std::make_shared<BuiltinFunction>("max", kAnyArgumentCount, K::Max));
    out.push_back(std::make_shared<BuiltinFunction>("avg", kAnyArgumentCount, K::Avg));
    out.push_back(std::make_shared<BuiltinFunction>("sum", kAnyArgumentCount, K::Sum));
    out.push_back(std::make_shared<BuiltinFunction>("fact", 1, K::Fact));
    // Both rand overloads draw from one generator.
    auto state = std::make_shared<uint32_t>(1);
    out.push_back(std::make_shared<BuiltinFunction>("rand", 0, K::Rand, nullptr, state));
    out.push_back(std::make_shared<BuiltinFunction>("rand", 2, K::Rand, nullptr, state));
    return out;
}

} // namespace exprkit
