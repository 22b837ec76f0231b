/*
 * Tests the text helpers that formula handling relies on. StatementReader splits text into
 * statements while keeping offsets into the source. Further helpers scan numbers and assignments,
 * parse "MC(...)" declarations, build a stored formula, and parse and rewrite "?" prompt lines.
 * The file also checks how expression-kit error kinds map to string ids, and the transform length,
 * magnitude spectrum and slope helpers. Every test is self-contained, and most are driven by a
 * table of cases.
 */
#include "formula/FillOutItem.h"
#include "formula/FormulaMessages.h"
#include "formula/FormulaText.h"
#include "formula/MathChannelDeclaration.h"
#include "formula/Spectrum.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace tq;

namespace {
// One Statement is reused and copied into the vector on each successful Next. Statements with
// empty text, such as comment-only lines, are kept too.
std::vector<Statement> ReadAll(const std::string& text) {
    StatementReader r(text);
    std::vector<Statement> out;
    Statement s;
    while (r.Next(&s)) out.push_back(s);
    return out;
}
} // namespace

// A backslash before a line end joins the next line. In "2 \\\r\n+ 3" the space, the backslash,
// the CR and the LF each become a space, which gives "a = 2    + 3".
TEST(StatementReader, ContinuationsCommentsAndShortStatements) {
    const std::string text =
        "# heading comment\r\n"
        "a = 2 \\\r\n"
        "+ 3\r\n"
        "x\r\n"
        "b = 4 # trailing \\\r\n"
        "still comment\r\n"
        "\tc\t=\t5  \r\n";
    // st[0] is the empty statement from the heading comment, so the assignment to a is st[1].
    const auto st = ReadAll(text);
    std::vector<std::string> texts;
    for (const auto& s : st)
        if (!s.text.empty()) texts.push_back(s.text);
    // The lone "x" and the comment lines produce empty texts. A backslash inside a trailing
    // comment still pulls "still comment" into that comment.
    EXPECT_EQ(texts, (std::vector<std::string>{"a = 2    + 3", "b = 4", "c = 5"}));
    // Positions are offsets in the text the reader was given.
    const Statement& a = st[1];
    // begin and end index the original text: a runs from its first character to the end of "+ 3"
    // on the continued line.
    EXPECT_EQ(text.substr(a.begin, 5), "a = 2");
    EXPECT_EQ(text.substr(a.end - 3, 3), "+ 3");
    const Statement& c = st.back();
    // The span excludes the surrounding tabs and trailing spaces but keeps the inner tabs that the
    // statement's text turns into spaces.
    EXPECT_EQ(text.substr(c.begin, c.end - c.begin), "c\t=\t5");
}

TEST(FormulaText, PlainNumbersAndAssignments) {
    // IsPlainNumber checks the characters only: digits, a point and an exponent, with surrounding
    // spaces allowed but no sign or comma. "e" passes it and then fails to convert.
    EXPECT_TRUE(IsPlainNumber("12.5"));
    EXPECT_TRUE(IsPlainNumber(" 2e3 "));
    EXPECT_TRUE(IsPlainNumber("e")); // looks plain, but does not convert
    EXPECT_FALSE(IsPlainNumber("1,5"));
    EXPECT_FALSE(IsPlainNumber("-1"));
    EXPECT_FALSE(IsPlainNumber(""));
    float f = 0;
    // ScanWholeFloat needs the whole string, spaces aside, to convert, whereas ScanFloat stops
    // after the leading number and ignores "abc".
    EXPECT_FALSE(ScanWholeFloat("e", &f));
    EXPECT_TRUE(ScanWholeFloat(" 2.5e3 ", &f));
    EXPECT_EQ(f, 2500.0f);
    EXPECT_TRUE(ScanFloat("7abc", &f));
    EXPECT_EQ(f, 7.0f);

    std::string l, r;
    // The split happens at the first "=", both sides are trimmed, and the "==" further on stays in
    // the right side.
    ASSERT_TRUE(SplitAssignment("  MC(x;u) = a == b ", &l, &r));
    EXPECT_EQ(l, "MC(x;u)");
    EXPECT_EQ(r, "a == b");
    EXPECT_FALSE(SplitAssignment("a + b", &l, &r));
}

// The parser returns 0 or a string id. The unit defaults to the name, and a range given high first
// is swapped. A numeric unit is refused only when no range follows it. An equal minimum and
// maximum, an overflowing value, inf or nan all count as no range. Names starting with a digit, or
// containing a space or a dot, are refused, as is an empty name.
TEST(MathChannelDeclaration, ParsesAndRefuses) {
    struct Case {
        const char* text;
        int error;
        const char* name;
        const char* unit;
        bool minGiven, maxGiven;
        float min, max;
    };
    const Case cases[] = {
        {"MC(Boost;kPa)", 0, "Boost", "kPa", false, false, 0, 0},
        {"MC(Boost)", 0, "Boost", "Boost", false, false, 0, 0},
        {"MC( Boost ; kPa ; 200 ; 0 )", 0, "Boost", "kPa", true, true, 0, 200}, // swapped
        {"MC(x;5;0;10)", 0, "x", "5", true, true, 0, 10},
        {"MC(x;5)", kStrUnitIsNumber, "", "", false, false, 0, 0},
        {"MC(Flow;l/h;7;7)", kStrMinEqualsMax, "", "", false, false, 0, 0},
        {"MC(Flow;l/h;0;1e39)", kStrNoRange, "", "", false, false, 0, 0},
        {"MC(Flow;l/h;inf;0)", kStrNoRange, "", "", false, false, 0, 0},
        {"MC(Flow;l/h;nan)", kStrNoRange, "", "", false, false, 0, 0},
        {"MC(2nd;u)", kStrIllegalChannelName, "", "", false, false, 0, 0},
        {"MC(my chan;u)", kStrIllegalChannelName, "", "", false, false, 0, 0},
        {"MC(a.b)", kStrIllegalChannelName, "", "", false, false, 0, 0},
        {"MC(;u)", kStrIllegalChannelName, "", "", false, false, 0, 0},
        {"MC Boost", kStrMissingOpeningBracket, "", "", false, false, 0, 0},
        {"MC(Boost;kPa", kStrMissingClosingBracket, "", "", false, false, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        MathChannelDeclaration d;
        EXPECT_EQ(ParseMathChannelDeclaration(c.text, &d), c.error);
        // On an error only the returned id is checked; the fields of d are not compared.
        if (c.error) continue;
        EXPECT_EQ(d.name, c.name);
        EXPECT_EQ(d.unit, c.unit);
        EXPECT_EQ(d.minimumGiven, c.minGiven);
        EXPECT_EQ(d.maximumGiven, c.maxGiven);
        // The minimum and maximum are compared only when the declaration gave them.
        if (c.minGiven) EXPECT_EQ(d.minimum, c.min);
        if (c.maxGiven) EXPECT_EQ(d.maximum, c.max);
    }
    // Lowercase "mb(" counts as a bit declaration, while the mixed-case "Mc(" is not taken as an
    // analog one.
    EXPECT_TRUE(IsBitDeclarationName("mb(x)"));
    EXPECT_FALSE(IsAnalogDeclarationName("Mc(x)"));
}

// The stored formula keeps the plain statements before the chosen declaration ("k = 2") and drops
// every other declaration, earlier or later, lowercase or continued. The lines are joined with
// CRLF and there is no final line end.
TEST(MathChannelDeclaration, StoredFormulaDropsEarlierDeclarations) {
    const std::string text =
        "k = 2\r\n"
        "MC(a;u;0;1) = 1 \\\r\n"
        " + 0\r\n"
        "mc(z;u;0;1) = 3\r\n"
        "MC(b;u;0;1) = k * 2\r\n"
        "MC(c;u;0;1) = 9\r\n";
    // b..bEnd spans the b declaration's line without its CRLF.
    const size_t b = text.find("MC(b");
    const size_t bEnd = text.find("\r\n", b);
    EXPECT_EQ(BuildStoredFormula(text, int(b), int(bEnd)), "k = 2\r\nMC(b;u;0;1) = k * 2");
    const size_t a = text.find("MC(a");
    // The range for a ends after " + 0", so the backslash and CRLF continuation are copied
    // verbatim.
    EXPECT_EQ(BuildStoredFormula(text, int(a), int(text.find(" + 0") + 4)), "k = 2\r\nMC(a;u;0;1) = 1 \\\r\n + 0");
}

TEST(FillOutItem, PromptLinesAndTheirRewrite) {
    FillOutItem i;
    // The second argument decides whether "?i" becomes a channel item. The label comes before "=",
    // the variable after it, with "{unit}" and "[default]" following.
    ASSERT_EQ(ParsePromptStatement("?i Speed channel = spd {km/h} [Speed]", true, &i), 0);
    EXPECT_TRUE(i.channelItem);
    EXPECT_EQ(i.label, "Speed channel");
    EXPECT_EQ(i.variable, "spd");
    EXPECT_EQ(i.unit, "km/h");
    EXPECT_EQ(i.defaultText, "Speed");
    ASSERT_EQ(ParsePromptStatement("?i Speed channel = spd [Speed]", false, &i), 0);
    EXPECT_FALSE(i.channelItem); // no document: a value is asked instead
    ASSERT_EQ(ParsePromptStatement("?Ratio = r", true, &i), 0);
    EXPECT_EQ(i.label, "Ratio");
    EXPECT_EQ(i.variable, "r");
    // Without "=" there is nothing to ask; an unclosed "[" or "{" gives its own id.
    EXPECT_EQ(ParsePromptStatement("?n Ratio", true, &i), kStrNothingToAsk);
    EXPECT_EQ(ParsePromptStatement("?n Ratio = r [14.7", true, &i), kStrMissingDefaultBracket);
    EXPECT_EQ(ParsePromptStatement("?i Ch = c {kPa [MAP]", true, &i), kStrMissingUnitBracket);

    // Each item records where its statement lies in text and what was answered. The rewrite then
    // puts each answer into that statement's default brackets.
    std::string text = "?n A = a [1]\r\n?n B = b\r\n?n C = c [x]\r\n";
    std::vector<FillOutItem> items(3);
    const char* answers[] = {"2.5", "7", "X"};
    size_t from = 0;
    for (int k = 0; k < 3; ++k) {
        // from advances past each CRLF, which is two bytes, to the start of the next line.
        ParsePromptStatement(text.substr(from, text.find("\r\n", from) - from), true, &items[k]);
        items[k].statementStart = int(from);
        items[k].statementLength = int(text.find("\r\n", from) - from);
        items[k].answer = answers[k];
        from = text.find("\r\n", from) + 2;
    }
    RewritePromptAnswers(&text, &items);
    // Answers equal to their default (ignoring case) leave the line as it was.
    EXPECT_EQ(text, "?n A = a [2.5]\r\n?n B = b[7]\r\n?n C = c [x]\r\n");
}

TEST(FormulaMessages, KitErrorsMapToTheProgramsTexts) {
    using P = exprkit::ParseErrorKind;
    using D = exprkit::DefinitionErrorKind;
    const std::pair<P, int> parse[] = {
        {P::InvalidOperatorSyntax, 36971}, {P::UnexpectedVariableBegin, 36970},
        {P::UnexpectedVariableEnd, 36972}, {P::UnexpectedOperator, 36973},
        {P::MissingOpeningBracket, 36974}, {P::ArgumentSeparatorOutsideFunction, 36975},
        {P::MissingClosingBracket, 36976}, {P::WrongArgumentCount, 36977},
        {P::InvalidSyntax, 36978},         {P::MissingOperator, 36979},
        {P::UndefinedFunction, 36980},     {P::UndefinedVariable, 36981},
        {P::EmptyArgument, 36982},         {P::Internal, 36983},
    };
    // On a failure the kind is printed as its integer value.
    for (const auto& [kind, id] : parse) EXPECT_EQ(ParseErrorStringId(kind), id) << int(kind);
    // Definition kinds read the table one entry on.
    EXPECT_EQ(DefinitionErrorStringId(D::ArgumentSeparatorIsDecimalPoint), 36254);
    EXPECT_EQ(DefinitionErrorStringId(D::VariableAlreadyDefined), 36968);
    EXPECT_EQ(DefinitionErrorStringId(D::VariableNotFound), 36981);
    EXPECT_EQ(DefinitionErrorStringId(D::ConstantAlreadyDefined), 36968);
    EXPECT_EQ(DefinitionErrorStringId(D::ConstantNameIsVariable), 36968);
    EXPECT_EQ(DefinitionErrorStringId(D::InvalidConstantName), 36254);
    EXPECT_EQ(DefinitionErrorStringId(D::InvalidVariableName), 36983);
}

TEST(Spectrum, LengthsAndKnownSignals) {
    // TransformLength rounds up to a power of two: 1000 gives 1024 and 1025 gives 2048.
    EXPECT_EQ(TransformLength(1000), 1024);
    EXPECT_EQ(TransformLength(1024), 1024);
    EXPECT_EQ(TransformLength(1025), 2048);
    // A single sample gives no spectrum, and no samples give no slope.
    EXPECT_TRUE(ChannelSpectrum({1.0}).empty());
    EXPECT_TRUE(ChannelSlope({}).empty());

    // A cosine of 8 periods over 1024 samples: all energy in element 8 (and 1016).
    std::vector<double> wave(1024);
    // The small ramp 0.001 * i mostly shows up in element 0, so the peak search starts at 1 and
    // covers only the lower half, whose mirror is the upper half.
    for (int i = 0; i < 1024; ++i) wave[size_t(i)] = std::cos(2 * M_PI * 8 * i / 1024.0) + 0.001 * i;
    const auto mag = ChannelSpectrum(wave);
    ASSERT_EQ(mag.size(), 1024u);
    int peak = 1;
    for (int k = 1; k < 512; ++k)
        if (mag[size_t(k)] > mag[size_t(peak)]) peak = k;
    EXPECT_EQ(peak, 8);
    // The check asks only that the peak at 8 exceed 400.
    EXPECT_GT(mag[8], 400.0);

    // 1000 samples use 1024 points.
    EXPECT_EQ(ChannelSpectrum(std::vector<double>(1000, 2.0)).size(), 1024u);

    // A straight line rising 3 units per sample rises about 3 / 0.08192 per
    // second (the one-sided smoothing bends its ends a little); a flat line 0.
    std::vector<double> ramp(300);
    // The expected slope is 3 / 0.08192, about 36.62 per second. Checks every 37 samples from 20
    // to 279 stay clear of the bent ends and allow 2% error.
    for (int i = 0; i < 300; ++i) ramp[size_t(i)] = 3.0 * i;
    const auto slope = ChannelSlope(ramp);
    ASSERT_EQ(slope.size(), 300u);
    for (int i = 20; i < 280; i += 37) EXPECT_NEAR(slope[size_t(i)], 3.0 / 0.08192, 0.02 * 3.0 / 0.08192) << i;
    // A constant input must give a slope of zero within 1e-9.
    for (double v : ChannelSlope(std::vector<double>(300, 4.0))) EXPECT_NEAR(v, 0.0, 1e-9);
}
