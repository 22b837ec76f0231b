/*
 * Checks the expression kit end to end. Each test builds a Parser, compiles text and evaluates the
 * program, covering operator precedence, built-in functions, IEEE faults, the shared random
 * generator, constants, bound and object variables, a variable factory, user functions, constant
 * folding, and the kind, position and length carried by errors. Compile replaces the parser's
 * program only on success, and Evaluate runs the last program compiled, so one Parser is reused
 * across many texts. Tests that keep a raw pointer into an object passed in by unique_ptr rely on
 * the parser keeping that object alive.
 */
#include "exprkit/Parser.h"

#include <gtest/gtest.h>

#include <functional>

#include <cmath>
#include <limits>

using namespace exprkit;

namespace {

// Compiles and then evaluates. A ParseError from Compile reaches the caller, so every text in the
// value table must compile.
double Eval(Parser& p, const std::string& text) {
    p.Compile(text);
    return p.Evaluate();
}

// One row of the value table: the source text and the exact double its evaluation must return.
struct ValueCase {
    const char* text;
    double expected;
};

// Values are compared exactly: every case below has one correctly rounded result.
const ValueCase kValueCases[] = {
    // precedence and associativity
    {"1+2*3", 7},
    {"10-4-3", 3},
    {"2^3^2", 64},
    {"-2^2", 4},
    {"2*-3", -6},
    {"--1", 1},
    {"!-1", 0},
    {"!0*5", 5},
    {"!2^2", 0},
    {"2^-1", 0.5},
    {"(1+2)*3", 9},
    {"8/4/2", 1},
    {"1 - -2", 3},
    // comparisons and logic: & and | below the comparisons, on one level
    {"0.1*3==0.3", 0},
    {"5>3 & 2>1", 1},
    {"1<2<3", 1},
    {"3>2>1", 0},
    {"1 | 0 & 0", 0},
    {"0 & 0 | 1", 1},
    {"2 >= 2", 1},
    {"2 <= 1", 0},
    {"2 != 2", 0},
    {"3 == 3", 1},
    {"1 + 1 > 1", 1},
    // the kit's functions
    {"sin(0)", 0},
    {"cos(0)", 1},
    {"tan(0)", 0},
    {"asin(1)", std::asin(1.0)},
    {"acos(0)", std::acos(0.0)},
    {"atan(1)", std::atan(1.0)},
    {"sinh(1)", std::sinh(1.0)},
    {"cosh(1)", std::cosh(1.0)},
    {"tanh(1)", std::tanh(1.0)},
    {"sqrt(16)", 4},
    {"abs(-2.5)", 2.5},
    {"ceil(1.2)", 2},
    {"floor(-1.2)", -2},
    {"ln(100)", 4.605170185988092},
    {"log10(100)", 4.605170185988092},
    {"min(3;1)", 1},
    {"min(3;1;2)", 1},
    {"min(5;4;3;2;9)", 2},
    {"max(3;1)", 3},
    {"max(3;7;2)", 7},
    {"max(1;2;3;4;5;6)", 6},
    {"avg(1;2;3;6)", 3},
    {"avg(4)", 4},
    {"sum(1;2;3;4)", 10},
    {"fact(5)", 120},
    {"fact(5.9)", 120},
    {"fact(13)", 1932053504},
    {"fact(1)", 1},
    {"fact(0)", 0},
    {"fact(-3)", 0},
    {"fact(40)", 0},
    {"1.5 + .5", 2},
    {"  7  ", 7},
};

} // namespace

TEST(ExprKit, EvaluatesTheLanguage) {
    Parser p;
    // The same parser compiles every row in turn, so each Compile must replace the program before
    // it. Worked rows: 2^3^2 is (2^3)^2 = 64, -2^2 is (-2)^2 = 4 and !2^2 is (!2)^2 = 0, so the
    // unary operators bind tighter than ^. Also 3>2>1 is (3>2)>1 = 1>1 = 0, and 1 | 0 & 0 is
    // (1|0)&0 = 0.
    for (const ValueCase& c : kValueCases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(Eval(p, c.text), c.expected);
    }
}

// Division by zero and sqrt of a negative number are not errors; they give IEEE infinities and
// NaN. Because NaN is unequal to itself, 0/0==0/0 gives 0 and 0/0!=0/0 gives 1.
TEST(ExprKit, FloatingPointFaultsGiveWhatTheHardwareGives) {
    Parser p;
    EXPECT_EQ(Eval(p, "1/0"), std::numeric_limits<double>::infinity());
    EXPECT_EQ(Eval(p, "-1/0"), -std::numeric_limits<double>::infinity());
    EXPECT_TRUE(std::isnan(Eval(p, "0/0")));
    EXPECT_EQ(Eval(p, "0/0==0/0"), 0);
    EXPECT_EQ(Eval(p, "0/0!=0/0"), 1);
    EXPECT_TRUE(std::isnan(Eval(p, "sqrt(-1)")));
}

TEST(ExprKit, RandIsRepeatableAndNeverFolded) {
    Parser p;
    // rand() reports no variable use but is still not computed while compiling. Each Evaluate
    // advances the generator, so two runs of one program give its first and second values.
    p.Compile("rand()");
    EXPECT_FALSE(p.UsesVariables());
    // First three values of the 15-bit generator seeded with 1: 41, 18467, 6334.
    EXPECT_DOUBLE_EQ(p.Evaluate(), 41 / 32767.0);
    EXPECT_DOUBLE_EQ(p.Evaluate(), 18467 / 32767.0);
    // Both overloads share the generator.
    EXPECT_DOUBLE_EQ(Eval(p, "rand(10;20)"), 10 + 10 * (6334 / 32767.0));
}

TEST(ExprKit, NamesConstantsBoundAndObjectVariables) {
    struct Counter : Variable {
        int calls = 0;
        std::string Symbol() const override { return "n"; }
        double Evaluate() override { return ++calls; }
    };
    Parser p;
    // A constant is substituted while compiling, so pi * 2 uses no variables.
    p.DefineConstant("pi", 3.141592653589793);
    double rpm = 2000;
    // rpm is read through the pointer on each Evaluate, so changing it after compiling changes the
    // result. At 2000, 2000/2 = 1000 is not above 1500 and gives 0; at 4000, 2000 is above it and
    // gives 1.
    p.DefineVariable("rpm", &rpm);
    auto counter = std::make_unique<Counter>();
    Counter* c = counter.get();
    // Ownership passes to the parser; c stays usable only while p holds the object.
    p.DefineVariable(std::move(counter));

    p.Compile("pi * 2");
    EXPECT_FALSE(p.UsesVariables());
    EXPECT_DOUBLE_EQ(p.Evaluate(), 2 * 3.141592653589793);

    p.Compile("[rpm] / 2 > 1500");
    EXPECT_TRUE(p.UsesVariables());
    EXPECT_EQ(p.Evaluate(), 0);
    rpm = 4000;
    EXPECT_EQ(p.Evaluate(), 1);

    p.Compile("n + n");
    // Each occurrence of n calls Evaluate once. The calls return 1 and 2, summing to 3 and leaving
    // calls at 2.
    EXPECT_EQ(p.Evaluate(), 3);
    EXPECT_EQ(c->calls, 2);
    EXPECT_TRUE(p.IsDefined("n"));
    // FindVariable returns the object variable itself, and nullptr for a name that is defined as a
    // constant.
    EXPECT_EQ(p.FindVariable("n"), c);
    EXPECT_EQ(p.FindVariable("pi"), nullptr);

    // A copy of the compiled program keeps evaluating on its own.
    Program copy = p.program();
    // The copy still calls the same Counter, whose results continue with 3 and 4. It therefore
    // yields 7 even after p has compiled other text.
    p.Compile("1");
    EXPECT_EQ(copy.Evaluate(), 3 + 4);
}

TEST(ExprKit, CommaDecimalPointSyntax) {
    Syntax sx;
    sx.decimalPoint = ',';
    Parser p(sx);
    // With ',' as the decimal point, 1,5 is one and a half while ';' still separates arguments,
    // giving min(1.5;2) = 1.5 and 1.25*4 = 5.
    EXPECT_EQ(Eval(p, "min(1,5;2)"), 1.5);
    EXPECT_EQ(Eval(p, "1,25*4"), 5);
    Syntax clash;
    // A '.' argument separator equals the default decimal point, so constructing the parser throws
    // DefinitionError.
    clash.argumentSeparator = '.';
    EXPECT_THROW(Parser{clash}, DefinitionError);
}

TEST(ExprKit, UnknownNamesGoToTheFactoryOnce) {
    struct Fixed : Variable {
        std::string name;
        explicit Fixed(std::string n) : name(std::move(n)) {}
        std::string Symbol() const override { return name; }
        double Evaluate() override { return 10; }
    };
    struct Factory : VariableFactory {
        std::vector<std::string> asked;
        std::unique_ptr<Variable> Create(const std::string& name) override {
            asked.push_back(name);
            if (name == "nothing") return nullptr;
            // Named without the unit part, yet found under the text as written.
            return std::make_unique<Fixed>(name.substr(0, name.find('{')));
        }
    };
    Parser p;
    auto factory = std::make_unique<Factory>();
    Factory* f = factory.get();
    p.SetVariableFactory(std::move(factory));
    EXPECT_THROW(p.Compile("speed"), ParseError); // automatic definition still off
    p.EnableAutomaticDefinition(true);
    // The factory is asked once for each distinct name as written, without brackets. [Oil
    // Temp{degF}] twice plus speed is 10+10+10 = 30, and later texts reuse the variables already
    // created.
    EXPECT_EQ(Eval(p, "[Oil Temp{degF}] + [Oil Temp{degF}] + speed"), 30);
    EXPECT_EQ(Eval(p, "[Engine RPM] * 2"), 20);
    EXPECT_EQ(f->asked, (std::vector<std::string>{"Oil Temp{degF}", "speed", "Engine RPM"}));
    EXPECT_EQ(p.FindVariable("Oil Temp{degF}")->Symbol(), "Oil Temp");
    try {
        // The factory returns nullptr for this name, so compiling fails with UndefinedVariable at
        // the name's offset, 4.
        p.Compile("1 + nothing");
        FAIL();
    } catch (const ParseError& e) {
        EXPECT_EQ(e.kind(), ParseErrorKind::UndefinedVariable);
        EXPECT_EQ(e.item(), "nothing");
        EXPECT_EQ(e.position(), 4);
    }
    EXPECT_EQ(p.Evaluate(), 20); // a failed compile keeps the previous program
}

TEST(ExprKit, UserFunctionsOverloadsAndFolding) {
    struct Twice : Function {
        int count;
        bool constant;
        int calls = 0;
        Twice(int n, bool c) : count(n), constant(c) {}
        std::string Symbol() const override { return "area"; }
        int ArgumentCount() const override { return count; }
        bool IsConstant() const override { return constant; }
        double Evaluate(const double* a, int n) override {
            ++calls;
            double s = 0;
            for (int i = 0; i < n; ++i) s += a[i];
            return 2 * s;
        }
    };
    Parser p;
    auto one = std::make_unique<Twice>(1, true);
    auto three = std::make_unique<Twice>(3, false);
    Twice* f1 = one.get();
    Twice* f3 = three.get();
    // Both functions share the symbol area and differ only by argument count. A second
    // one-argument area collides with the first and throws DefinitionError.
    p.DefineFunction(std::move(one));
    p.DefineFunction(std::move(three));
    EXPECT_THROW(p.DefineFunction(std::make_unique<Twice>(1, true)), DefinitionError);

    p.Compile("area(2)");
    EXPECT_EQ(f1->calls, 1); // constant function of constants: computed while compiling
    EXPECT_EQ(p.Evaluate(), 4);
    // Evaluating the folded program does not call the function again.
    EXPECT_EQ(f1->calls, 1);

    double x = 1;
    p.DefineVariable("x", &x);
    // The three-argument overload is not constant, so it runs at Evaluate: 2*(1+2+3) = 12.
    p.Compile("area(x;2;3)");
    EXPECT_EQ(p.Evaluate(), 12);
    EXPECT_EQ(f3->calls, 1);
    try {
        // No two-argument overload exists, so the error is WrongArgumentCount, reported at the
        // function name's position 0.
        p.Compile("area(1;2)");
        FAIL();
    } catch (const ParseError& e) {
        EXPECT_EQ(e.kind(), ParseErrorKind::WrongArgumentCount);
        EXPECT_EQ(e.position(), 0);
    }
}

TEST(ExprKit, DefinitionErrors) {
    using K = DefinitionErrorKind;
    Parser p;
    double v = 0;
    p.DefineConstant("k", 1);
    p.DefineVariable("v", &v);
    struct Case {
        std::function<void()> define;
        K kind;
    };
    // Every lambda must throw a DefinitionError of the listed kind. k and v are defined first so
    // the duplicate and cross-kind cases have a name to collide with.
    const Case cases[] = {
        {[&] { p.DefineConstant("k", 2); }, K::ConstantAlreadyDefined},
        {[&] { p.DefineConstant("v", 2); }, K::ConstantNameIsVariable},
        {[&] { p.DefineConstant("", 2); }, K::ConstantNameEmpty},
        {[&] { p.DefineConstant("123", 2); }, K::InvalidConstantName},
        {[&] { p.DefineConstant("a;b", 2); }, K::ConstantNameHasSyntaxCharacter},
        {[&] { p.DefineConstant("a+b", 2); }, K::ConstantNameHasOperator},
        {[&] { p.DefineVariable("v", &v); }, K::VariableAlreadyDefined},
        {[&] { p.DefineVariable("k", &v); }, K::VariableNameIsConstant},
        {[&] { p.DefineVariable("", &v); }, K::VariableNameEmpty},
        {[&] { p.DefineVariable("a[b", &v); }, K::VariableNameHasDelimiter},
        {[&] { p.DefineVariable("two words", &v); }, K::InvalidVariableName},
    };
    for (const Case& c : cases) {
        try {
            c.define();
            ADD_FAILURE() << "no error for kind " << static_cast<int>(c.kind);
        } catch (const DefinitionError& e) {
            EXPECT_EQ(e.kind(), c.kind);
        }
    }
}

TEST(ExprKit, ParseErrorsCarryKindItemAndPosition) {
    using K = ParseErrorKind;
    struct Case {
        const char* text;
        K kind;
        int position;
        int length;
    };
    // Position and length locate the offending text. In "1 <> 2" the two-character operator starts
    // at 2. In "1 + [Boost kPa]" the whole bracketed name, 11 characters, starts at 4. The empty
    // text gives InvalidSyntax at 0 with length 0.
    const Case cases[] = {
        {"a = 2", K::InvalidOperatorSyntax, 2, 1},
        {"1 <> 2", K::InvalidOperatorSyntax, 2, 2},
        {"[a[b]", K::UnexpectedVariableBegin, 2, 1},
        {"1 + [abc", K::UnexpectedVariableBegin, 4, 1},
        {"1 + b]", K::UnexpectedVariableEnd, 5, 1},
        {"1 + * 2", K::UnexpectedOperator, 4, 1},
        {"2 *", K::UnexpectedOperator, 2, 1},
        {"(1 + )", K::UnexpectedOperator, 3, 1},
        {"1 + 2)", K::MissingOpeningBracket, 5, 1},
        {"sin + 1", K::MissingOpeningBracket, 0, 3},
        {"1 ; 2", K::ArgumentSeparatorOutsideFunction, 2, 1},
        {"(1;2)", K::ArgumentSeparatorOutsideFunction, 2, 1},
        {"2 * (1 + 2", K::MissingClosingBracket, 4, 1},
        {"max(1;2", K::MissingClosingBracket, 3, 1},
        {"sin(1;2)", K::WrongArgumentCount, 0, 3},
        {"max()", K::WrongArgumentCount, 0, 3},
        {"", K::InvalidSyntax, 0, 0},
        {"1 $ 2", K::InvalidSyntax, 2, 1},
        {"1 + []", K::InvalidSyntax, 4, 2},
        {"2 3", K::MissingOperator, 2, 1},
        {"x y", K::UndefinedVariable, 0, 1},
        {"2x", K::MissingOperator, 1, 1},
        {"(1)(2)", K::MissingOperator, 3, 1},
        {"foo(1)", K::UndefinedFunction, 0, 3},
        {"1 + [Boost kPa]", K::UndefinedVariable, 4, 11},
        {"max(;1)", K::EmptyArgument, 4, 1},
        {"max(1;;2)", K::EmptyArgument, 6, 1},
        {"max(1;)", K::EmptyArgument, 5, 1},
    };
    Parser p;
    // One parser serves every row, and every row must fail to compile.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        try {
            p.Compile(c.text);
            ADD_FAILURE() << "compiled";
        } catch (const ParseError& e) {
            EXPECT_EQ(e.kind(), c.kind) << e.what();
            EXPECT_EQ(e.position(), c.position);
            EXPECT_EQ(e.length(), c.length);
        }
    }
}

TEST(ExprKit, DeepNestingIsRefusedNotCrashed) {
    Parser p;
    // 100000 opening brackets or unary minuses must end in ParseError rather than exhausting the
    // stack, while 100 balanced levels still evaluate to 1.
    EXPECT_THROW(p.Compile(std::string(100000, '(') + "1"), ParseError);
    EXPECT_THROW(p.Compile(std::string(100000, '-') + "1"), ParseError);
    EXPECT_EQ(Eval(p, std::string(100, '(') + "1" + std::string(100, ')')), 1);
}

TEST(ExprKit, FusedOffsetAndGainKeepTheOrderOfOperations) {
    Parser p;
    double x = 5.3;
    p.DefineVariable("x", &x);
    const char ops[] = "+-*/";
    auto apply = [](char op, double a, double b) {
        return op == '+' ? a + b : op == '-' ? a - b : op == '*' ? a * b : a / b;
    };
    // All 16 operator pairs over (x a 101.3) b 0.145 are compared exactly with the same two steps
    // done in C++. The evaluator must therefore round as those two operations in that order. The 1
    // + (...) form checks the same inside a larger expression.
    for (char a : std::string(ops))
        for (char b : std::string(ops)) {
            const std::string text = std::string("(x ") + a + " 101.3) " + b + " 0.145";
            SCOPED_TRACE(text);
            EXPECT_EQ(Eval(p, text), apply(b, apply(a, x, 101.3), 0.145));
            EXPECT_EQ(Eval(p, "1 + (" + text + ")"), 1 + apply(b, apply(a, x, 101.3), 0.145));
        }
}
