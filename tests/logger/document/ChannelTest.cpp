/*
 * Checks CChannel's conversion between raw sample codes and values: its value and position tables,
 * search from value to code, display decimals and mixture (AFR and lambda) ranges. It also covers
 * conversion to and from input description records and older stored records, copying, comparison,
 * and recoding of samples taken from another log. The helpers encode a description record to
 * bytes, describe a channel into a fresh ChannelDescription, build a lookup table from points, and
 * switch on the global extended mixture range option for one scope.
 */
#include "document/Channel.h"

#include "document/Session.h"
#include "HexFixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace tq;

namespace {

std::vector<uint8_t> Encode(const znx::InputDescription& d) {
    ByteWriter w;
    znx::EncodeInputDescription(d, w);
    return w.buffer();
}

// configured is set before ToInputDescription fills in the rest. Tests that need configured 0
// build their records by hand instead.
ChannelDescription Describe(const CChannel& c, int32_t configured) {
    ChannelDescription d;
    d.record.configured = configured;
    c.ToInputDescription(d);
    return d;
}

std::unique_ptr<LookupTable> Table(std::vector<LookupPoint> pts) {
    auto t = std::make_unique<LookupTable>();
    t->points = std::move(pts);
    return t;
}

// The destructor always switches the option off rather than restoring the old value, so every test
// relies on it being off outside a guard.
struct ExtendedRangeGuard {
    explicit ExtendedRangeGuard(bool on) { SetExtendedMixtureRange(on); }
    ~ExtendedRangeGuard() { SetExtendedMixtureRange(false); }
};

} // namespace

// A default channel spreads 1024 codes over 0..5 V. Every table entry past the last step repeats
// the last value and position, so codes up to 8191 read the top end instead of going past the
// data.
TEST(ChannelTables, LinearTableEndsAndRepeatedTail) {
    CChannel c(3, false, false, 1.0f);
    EXPECT_EQ(c.name, "Input_3");
    EXPECT_EQ(c.unit, "Volt");
    ASSERT_EQ(c.steps, 1024);
    EXPECT_FLOAT_EQ(c.valueTable[0], 0.0f);
    EXPECT_FLOAT_EQ(c.valueTable[1023], 5.0f);
    for (int k : {1024, 4000, 8191}) {
        EXPECT_FLOAT_EQ(c.valueTable[size_t(k)], 5.0f) << k;
        EXPECT_EQ(c.positionTable[size_t(k)], 1023) << k;
    }
    EXPECT_NEAR(c.positionTable[512], 512, 1);
    // Quarter marks sit at the values of 1/4 and 3/4 of the range.
    EXPECT_NEAR(c.quarterLowCode, 256, 1);
    EXPECT_NEAR(c.quarterHighCode, 767, 1);

    // A descending range keeps positions measured from the lower end.
    c.BuildLinearTable(5.0f, 0.0f);
    // When the range is turned over, code 0 holds 5 and so sits at position 1023.
    EXPECT_FLOAT_EQ(c.valueTable[0], 5.0f);
    EXPECT_EQ(c.positionTable[0], 1023);
    EXPECT_EQ(c.positionTable[1023], 0);
}

// The points pair values with volts: 10 at 1 V and 40 at 4 V. 1 V is code 1023 / 5, about 204.6,
// so codes up to 204 hold 10. 4 V is about code 818.4, so codes from 819 hold 40.
TEST(ChannelTables, LookupTableHoldsEndValuesOutsideItsPoints) {
    CChannel c(0, false, false, 1.0f);
    c.lookupTable = Table({{10.0f, 1.0f}, {40.0f, 4.0f}});
    c.RebuildTables();
    for (int code : {0, 100, 204}) EXPECT_FLOAT_EQ(c.valueTable[size_t(code)], 10.0f) << code;
    for (int code : {819, 1000, 1023, 8191}) EXPECT_FLOAT_EQ(c.valueTable[size_t(code)], 40.0f) << code;
    // Between the points the line through them: 10 per volt.
    EXPECT_NEAR(c.valueTable[512], 10.0f + (512 * 5.0 / 1023 - 1.0) * 10.0, 1e-4);
    EXPECT_FLOAT_EQ(c.rangeMin, 10.0f);
    EXPECT_FLOAT_EQ(c.rangeMax, 40.0f);
    EXPECT_EQ(c.positionTable[0], 0);
    EXPECT_EQ(c.positionTable[1023], 1023);

    // Input voltages other than 0..5 V build a two-point table and keep no table.
    CChannel v(1, false, false, 1.0f);
    v.voltsLow = 1.0f;
    v.voltsHigh = 4.0f;
    v.BuildLinearTable(10.0f, 40.0f);
    EXPECT_FALSE(v.lookupTable);
    // With 1..4 V inputs, codes 204 and 819 are the ends of the line.
    EXPECT_FLOAT_EQ(v.valueTable[204], 10.0f);
    EXPECT_FLOAT_EQ(v.valueTable[819], 40.0f);
}

TEST(ChannelConversions, ValueToCodeAtAndBeyondEnds) {
    CChannel up(0, false, false, 1.0f);  // 0 .. 5 V
    CChannel down(1, false, false, 1.0f);
    down.BuildLinearTable(5.0f, 0.0f);
    struct Case { CChannel* c; float v; int code; };
    // ValueToCode clamps values outside the range to the nearer end code, whichever way the range
    // runs.
    const Case cases[] = {
        {&up, -1.0f, 0},   {&up, 0.0f, 0},     {&up, 5.0f, 1023},  {&up, 99.0f, 1023},
        {&down, 6.0f, 0},  {&down, 5.0f, 0},   {&down, 0.0f, 1023}, {&down, -3.0f, 1023},
    };
    for (const Case& k : cases) EXPECT_EQ(k.c->ValueToCode(k.v), k.code) << k.v;
    // Inside the range the search lands on or next to the nearest code.
    for (int code : {1, 37, 511, 512, 700, 1022}) {
        EXPECT_NEAR(up.ValueToCode(up.valueTable[size_t(code)]), code, 1) << code;
        EXPECT_NEAR(down.ValueToCode(down.valueTable[size_t(code)]), code, 1) << code;
    }
}

TEST(ChannelConversions, DisplayDecimalsEndForEverySpan) {
    struct Case { float lo, hi; int decimals; };
    // Fewer decimals are shown as the span grows. A turned-over span counts by its size, and an
    // empty, NaN or infinite span falls back to 0.
    const Case cases[] = {
        {0.0f, 5.0f, 2}, {0.0f, 1.023f, 3}, {0.0f, 500.0f, 0}, {100.0f, 0.0f, 1}, {0.0f, 0.05f, 4},
        {3.0f, 3.0f, 0}, {0.0f, std::numeric_limits<float>::quiet_NaN(), 0},
        {0.0f, std::numeric_limits<float>::infinity(), 0},
    };
    for (const Case& k : cases) {
        CChannel c(0, false, false, 1.0f);
        c.rangeMin = k.lo;
        c.rangeMax = k.hi;
        EXPECT_EQ(c.GetDisplayDecimals(), k.decimals) << k.lo << ".." << k.hi;
    }
}

TEST(ChannelMixture, ConstructorsAndStoichRatio) {
    // An AFR channel's range is 0.5 to 1.523 times the ratio: 7.35 to about 22.388 at 14.7.
    CChannel afr(0, false, true, 14.7f);
    EXPECT_EQ(afr.kind, znx::kKindAfr);
    EXPECT_EQ(afr.name, "AFR");
    EXPECT_NEAR(afr.rangeMin, 7.35f, 1e-4);
    EXPECT_NEAR(afr.rangeMax, 22.3881f, 1e-3);

    CChannel lambda(1, false, true, 1.0f);
    EXPECT_EQ(lambda.kind, znx::kKindLambda);
    EXPECT_EQ(lambda.unit, "Lambda");
    lambda.gauge.limit1 = 0.9f;
    lambda.gauge.limit2 = 1.1f;
    // Switching to a ratio rescales the limits too: 0.9 and 1.1 become 13.23 and 16.17 at 14.7.
    lambda.SetStoichRatioValue(14.7f);
    EXPECT_EQ(lambda.kind, znx::kKindAfr);
    EXPECT_EQ(lambda.unit, "AFR");
    EXPECT_NEAR(lambda.rangeMin, 7.35f, 1e-4);
    EXPECT_NEAR(lambda.rangeMax, 22.3881f, 1e-3);
    EXPECT_NEAR(lambda.gauge.limit1, 13.23f, 1e-4);
    EXPECT_NEAR(lambda.gauge.limit2, 16.17f, 1e-4);
    // And back: limits return to lambda.
    lambda.SetStoichRatioValue(1.0f);
    EXPECT_EQ(lambda.kind, znx::kKindLambda);
    EXPECT_NEAR(lambda.gauge.limit1, 0.9f, 1e-5);
    EXPECT_NEAR(lambda.rangeMax, 1.523f, 1e-5);

    // With the extended option on, a mixture channel gets 5500 steps, so the top is 0.5 + 5499 /
    // 1000 = 5.999, and 88.19 at a ratio of 14.7.
    ExtendedRangeGuard extended(true);
    CChannel wide(2, false, true, 1.0f);
    EXPECT_EQ(wide.steps, 5500);
    EXPECT_NEAR(wide.rangeMax, 5.999f, 1e-5);
    wide.SetMixtureMode(1, 14.7f);
    EXPECT_EQ(wide.kind, znx::kKindAfr);
    EXPECT_NEAR(wide.rangeMax, 14.7f * 5.999f, 1e-3);
    CChannel plain(3, true, false, 1.0f);
    // A channel built without the mixture flag keeps its voltage kind and 4096 steps.
    plain.SetMixtureMode(1, 14.7f);  // not a mixture channel: unchanged
    EXPECT_EQ(plain.kind, znx::kKindVoltage);
    EXPECT_EQ(plain.steps, 4096);
}

TEST(ChannelDescriptions, GoldenBytesAndRoundTrip) {
    CChannel c(5, false, false, 1.0f);
    c.sourceTag = 65536;
    c.name = "Boost";
    c.unit = "kPa";
    c.deviceName = "SB-12";
    c.deviceType = 7;
    c.deviceInput = 2;
    c.accessory = 3;
    c.modeRange = 0x21;
    c.tableParam1 = 0.5f;
    c.tableParam2 = 7;
    c.gauge = {2, 3, 0.5f, 0.25f, -1.0f, 0.75f, 1, 100.0f, 200.0f};
    c.order = 9;
    c.BuildLinearTable(0.0f, 250.0f);
    const ChannelDescription d = Describe(c, 1);
    // The encoded record must match the stored hex fixture byte for byte, then decode to a channel
    // that Equals the original.
    EXPECT_EQ(Encode(d.record), LoadHexFixture("input_description_boost.hex"));

    auto back = CChannel::FromInputDescription(d);
    ASSERT_TRUE(back);
    EXPECT_TRUE(back->Equals(c));
    EXPECT_EQ(back->gauge.zOrder, 3);
    EXPECT_EQ(back->order, 9);
    EXPECT_FLOAT_EQ(back->valueTable[1023], 250.0f);

    // Table and formula travel beside the record.
    auto m = CChannel::CreateComputed(7, {"Duty", "%", 0.0f, 100.0f, "[Input_1]*20", false}, true);
    m->lookupTable = Table({{0.0f, 0.0f}, {100.0f, 5.0f}});
    const ChannelDescription md = Describe(*m, 1);
    EXPECT_EQ(md.record.hasLookupTable, 1u);
    EXPECT_EQ(md.record.hasFormula, 1u);
    auto mback = CChannel::FromInputDescription(md);
    ASSERT_TRUE(mback);
    EXPECT_EQ(mback->formula, "[Input_1]*20");
    EXPECT_EQ(mback->formulaDirty, 1);
    ASSERT_TRUE(mback->lookupTable);
    EXPECT_EQ(mback->lookupTable->pointCount(), 2);
}

TEST(ChannelDescriptions, ReportedRecordsTakeDefaultsAndBadStepsAreRefused) {
    // configured 0 stands for a record reported rather than set up. Reading it fills in defaults,
    // and zOrder takes the id.
    ChannelDescription d;
    d.record.configured = 0;
    d.record.id = 4;
    d.record.kind = znx::kKindVoltage;
    d.record.steps = 1024;
    d.record.rangeMax = 5.0f;
    d.record.voltsHigh = 5.0f;
    auto c = CChannel::FromInputDescription(d);
    ASSERT_TRUE(c);
    EXPECT_EQ(c->color[0], 0);
    EXPECT_EQ(c->color[1], 0);
    EXPECT_EQ(c->color[2], 255);
    EXPECT_EQ(c->gauge.kind, 1);
    EXPECT_EQ(c->gauge.zOrder, 4);
    // Dials fill three columns by two rows: id 4 is the middle of the second row.
    EXPECT_FLOAT_EQ(c->gauge.centreX, 0.0f);
    EXPECT_FLOAT_EQ(c->gauge.centreY, 0.5f);
    EXPECT_EQ(c->gauge.markType, 0);
    EXPECT_EQ(c->lastFreshSample, -1);

    // A reported AFR channel gets the mixture steps and range, its marks at the ratio.
    d.record.id = 0;
    d.record.kind = znx::kKindAfr;
    d.record.stoichRatio = 14.7f;
    d.record.rangeMin = 7.35f;
    // A step count of 77 is replaced by the mixture count of 1024. limit1 is put at the ratio, and
    // id 0 takes the first column at x -2/3.
    d.record.steps = 77;
    auto afr = CChannel::FromInputDescription(d);
    ASSERT_TRUE(afr);
    EXPECT_EQ(afr->steps, 1024);
    EXPECT_NEAR(afr->rangeMax, 22.3881f, 1e-3);
    EXPECT_FLOAT_EQ(afr->gauge.limit1, 14.7f);
    EXPECT_FLOAT_EQ(afr->gauge.centreX, -0.6666667f);

    // For a voltage channel these step counts are refused. A count of 1 is accepted only for the
    // bit kind below.
    for (int32_t steps : {9000, 0, 1, -5, 8193}) {
        d.record.kind = znx::kKindVoltage;
        d.record.steps = steps;
        EXPECT_FALSE(CChannel::FromInputDescription(d)) << steps;
    }
    d.record.kind = znx::kKindBit;
    d.record.steps = 1;
    EXPECT_TRUE(CChannel::FromInputDescription(d));

    // Damaged ranges still give a channel whose codes stay in bounds.
    d.record.kind = znx::kKindVoltage;
    d.record.steps = 1024;
    // A NaN minimum with an infinite maximum, with either volt range, still gives a channel whose
    // ValueToCode stays within 0..1023 for any value, including NaN and plus or minus 1e30.
    for (float lowVolts : {0.0f, 1.0f}) {
        d.record.rangeMin = std::numeric_limits<float>::quiet_NaN();
        d.record.rangeMax = std::numeric_limits<float>::infinity();
        d.record.voltsLow = lowVolts;
        auto damaged = CChannel::FromInputDescription(d);
        ASSERT_TRUE(damaged);
        for (float v : {0.0f, 1e30f, -1e30f, std::numeric_limits<float>::quiet_NaN()}) {
            const int code = damaged->ValueToCode(v);
            EXPECT_TRUE(code >= 0 && code < 1024) << code;
        }
    }
}

TEST(ChannelCompare, FormulaCaseIgnoredNameCaseNot) {
    // Formulas compare without regard to case, but names do not. A lookup table present on one
    // side only, or a changed tableParam1, also makes two channels differ.
    auto a = CChannel::CreateComputed(1, {"Speed", "km/h", 0.0f, 300.0f, "[Input_1]*60", false}, true);
    auto b = std::make_unique<CChannel>(*a);
    b->formula = "[INPUT_1]*60";
    EXPECT_TRUE(a->Equals(*b));
    b->name = "SPEED";
    EXPECT_TRUE(a->Differs(*b));

    auto c = std::make_unique<CChannel>(*a);
    c->lookupTable = Table({{0.0f, 0.0f}, {300.0f, 5.0f}});
    EXPECT_FALSE(a->Equals(*c));
    auto d = std::make_unique<CChannel>(*c);
    EXPECT_TRUE(c->Equals(*d));
    d->tableParam1 = 2.0f;
    EXPECT_FALSE(c->Equals(*d));
}

TEST(ChannelCopy, DeepCopyAndBitChannelsWithoutTables) {
    auto bit = CChannel::CreateComputed(2, {"Launch", "", 0, 1, "[RPM]>4000", true}, true);
    EXPECT_EQ(bit->kind, znx::kKindBit);
    EXPECT_EQ(bit->steps, 1);
    // 253 is the stoich ratio a computed bit channel gets; it is only checked here, not used.
    EXPECT_FLOAT_EQ(bit->stoichRatio, 253.0f);
    EXPECT_TRUE(bit->IsComputed());
    bit->gauge.kind = 3;
    // Copying keeps the formula and marks it dirty, but the copy's gauge gets kind 0 and zOrder
    // -1.
    CChannel copy(*bit);
    EXPECT_EQ(copy.gauge.kind, 0);
    EXPECT_EQ(copy.gauge.zOrder, -1);
    EXPECT_EQ(copy.formulaDirty, 1);
    EXPECT_EQ(copy.formula, "[RPM]>4000");

    CChannel src(0, false, false, 1.0f);
    src.lookupTable = Table({{1.0f, 0.0f}, {2.0f, 5.0f}});
    src.RebuildTables();
    // The copy owns its own lookup table, so changing the source's points leaves dup's values as
    // they were.
    CChannel dup(src);
    src.lookupTable->points[0].value = 9.0f;
    EXPECT_FLOAT_EQ(dup.lookupTable->points[0].value, 1.0f);

    CChannel target(6, false, false, 1.0f);
    // CopySettingsFrom keeps the target's own default name while taking the source's table and the
    // values built from it.
    target.CopySettingsFrom(dup);
    EXPECT_EQ(target.name, "Input_6");
    EXPECT_TRUE(target.lookupTable);
    EXPECT_FLOAT_EQ(target.valueTable[1023], 2.0f);
}

TEST(ChannelStoredRecord, LegacyRecordsBecomeChannels) {
    StoredChannelRecord mix;
    // An older stored mixture record with showAsAfr becomes an AFR channel. Its range is 1.523 x
    // 14.7 at the top, and input 0 takes the first column and top row.
    mix.inputNumber = 0;
    mix.mixture = 1;
    mix.showAsAfr = 1;
    mix.gaugeMarkType = 1;
    mix.gaugeLimit1 = 14.0f;
    auto afr = CChannel::FromStoredRecord(mix, nullptr, 14.7f);
    EXPECT_EQ(afr->name, "VQ1_O2");
    EXPECT_EQ(afr->kind, znx::kKindAfr);
    EXPECT_EQ(afr->deviceName, "VQ-1");
    EXPECT_NEAR(afr->rangeMax, 1.523f * 14.7f, 1e-3);
    EXPECT_FLOAT_EQ(afr->gauge.centreX, -0.6666667f);
    EXPECT_FLOAT_EQ(afr->gauge.centreY, -0.5f);
    EXPECT_FLOAT_EQ(afr->gauge.limit1, 14.0f);

    struct UnitCase { const char* in; const char* out; };
    // Temperature units are rewritten to one spelling regardless of case or the short form. Other
    // units pass through unchanged, and the range builds a linear table up to 150.
    for (const UnitCase& u : {UnitCase{"deg C", "degC"}, {"DEG c", "degC"}, {"C", "degC"}, {"deg F", "degF"},
                              {"F", "degF"}, {"kPa", "kPa"}}) {
        StoredChannelRecord t;
        t.inputNumber = 0x102;  // input 2 on the second device: the low byte is the input
        t.name = "Temp";
        t.unit = u.in;
        t.rangeMin = -40.0f;
        t.rangeMax = 150.0f;
        auto c = CChannel::FromStoredRecord(t, nullptr, 14.7f);
        EXPECT_EQ(c->unit, u.out) << u.in;
        EXPECT_EQ(c->deviceInput, 2);
        EXPECT_FLOAT_EQ(c->valueTable[1023], 150.0f);
    }

    StoredChannelRecord withTable;
    withTable.inputNumber = 1;
    // With lookupWord set, the given table is copied in and sets the range, so the top is the
    // table's highest value, 100.
    withTable.lookupWord = 1;
    LookupTable table;
    table.points = {{0.0f, 0.0f}, {100.0f, 5.0f}};
    auto t = CChannel::FromStoredRecord(withTable, &table, 14.7f);
    ASSERT_TRUE(t->lookupTable);
    EXPECT_FLOAT_EQ(t->rangeMax, 100.0f);
}

TEST(ChannelConvert, SamplesOfAnotherLogAreRecoded) {
    // Code 256 in other's 0..10 range is about 2.502, which is about code 512 in mine. Code 1023
    // is 10, above mine's top, so it clamps to 1023.
    CChannel mine(0, false, false, 1.0f);  // 0..5 over 1024 codes
    CChannel other(0, false, false, 1.0f);
    other.BuildLinearTable(0.0f, 10.0f);
    std::array<bool, kSessionSlots> slots{};
    slots[0] = true;
    SessionRecord* s = CreateSessionLike(nullptr, slots);
    s->count = 3;
    (*s->raw[0])[0] = 0;
    (*s->raw[0])[1] = 256;   // 2.5 in other's range
    (*s->raw[0])[2] = 1023;  // 10: beyond mine
    EXPECT_EQ(mine.ConvertUnitsFrom(other, 0, s, nullptr), 1);
    EXPECT_EQ((*s->raw[0])[0], 0);
    EXPECT_NEAR((*s->raw[0])[1], 512, 1);
    EXPECT_EQ((*s->raw[0])[2], 1023);

    CChannel afr(1, false, true, 14.7f);
    // Mixture and voltage units do not convert, so the call returns 0. Equal units convert even
    // with no session to recode.
    EXPECT_EQ(afr.ConvertUnitsFrom(other, 0, s, nullptr), 0);
    other.unit = "VOLT";
    EXPECT_EQ(mine.ConvertUnitsFrom(other, 0, nullptr, nullptr), 1);  // one unit whatever the letter case
    other.unit = "bar";
    EXPECT_EQ(mine.ConvertUnitsFrom(other, 0, s, nullptr), 0);  // no unit library: not convertible
    FreeSessionList(s);
}

namespace {

// Code i of a mixture channel reads (0.5 + i / 1000) x ratio (1 for lambda).
void ExpectMixtureCodes(const CChannel& c, float ratio, int steps, const std::string& row) {
    // The range ends are checked within 2e-3 times the ratio, which lets ends that were stored
    // rounded still pass.
    EXPECT_EQ(c.steps, steps) << row;
    EXPECT_LT(c.rangeMin, c.rangeMax) << row;
    EXPECT_NEAR(c.rangeMin, 0.5 * ratio, 1e-4) << row;
    EXPECT_NEAR(c.rangeMax, (0.5 + (steps - 1) / 1000.0) * ratio, 2e-3 * ratio) << row;
    for (int code : {0, 500, 1023, steps - 1})
        EXPECT_NEAR(c.CodeToValue(code), (0.5 + code / 1000.0) * ratio, 2e-3 * ratio) << row << " code " << code;
}

} // namespace

// A stored mixture record whose kind and unit disagree (or whose ends were
// stored rounded) loads with kind, ratio and range agreeing, by its unit.
TEST(ChannelMixture, StoredRecordsLoadConsistentByTheirUnit) {
    // Each row stores a mixture record whose kind, unit or ends disagree. The loaded channel takes
    // its kind from the unit. An AFR record stored with ratio 1 takes the 15.5 passed in. The step
    // count follows the extended option.
    struct Row {
        const char* name;
        int32_t kind;
        const char* unit;
        float ratio, min, max;
        bool extended;
        int32_t wantKind;
        float wantRatio;  // of the range (1 for lambda)
    } rows[] = {
        {"AFR unit, lambda kind", znx::kKindLambda, "AFR", 14.7f, 7.35f, 22.39f, false, znx::kKindAfr, 14.7f},
        {"AFR unit without a ratio", znx::kKindLambda, "AFR", 1.0f, 7.35f, 22.39f, false, znx::kKindAfr, 15.5f},
        {"lambda unit, AFR kind", znx::kKindAfr, "Lambda", 14.7f, 7.35f, 22.39f, false, znx::kKindLambda, 1.0f},
        {"rounded ends, extended", znx::kKindAfr, "AFR", 15.5f, 7.8f, 93.0f, true, znx::kKindAfr, 15.5f},
        {"consistent lambda", znx::kKindLambda, "Lambda", 1.0f, 0.5f, 1.523f, false, znx::kKindLambda, 1.0f},
    };
    for (const Row& r : rows) {
        ExtendedRangeGuard option(r.extended);
        CChannel src(0, false, true, 14.7f);
        ChannelDescription d = Describe(src, 1);
        d.record.kind = r.kind;
        znx::SetFixedText(d.record.unit, r.unit);
        d.record.stoichRatio = r.ratio;
        d.record.rangeMin = r.min;
        d.record.rangeMax = r.max;
        // MixtureStepsFrom::Setting takes the step count from the option, so keepsRecordedSteps
        // stays false for every row.
        auto c = CChannel::FromInputDescription(d, MixtureStepsFrom::Setting, 15.5f);
        ASSERT_TRUE(c) << r.name;
        EXPECT_EQ(c->kind, r.wantKind) << r.name;
        EXPECT_EQ(c->unit, r.unit) << r.name;
        if (r.wantKind == znx::kKindAfr) EXPECT_EQ(c->stoichRatio, r.wantRatio) << r.name;
        ExpectMixtureCodes(*c, r.wantRatio, r.extended ? 5500 : 1024, r.name);
        EXPECT_FALSE(c->keepsRecordedSteps) << r.name;
    }
}

// A recorded log's mixture channel keeps its steps through display and
// ratio changes; a session pasted into it gives it the larger step count.
TEST(ChannelMixture, RecordedStepsStayThroughDisplayChangesAndPastes) {
    CChannel src(0, false, true, 14.7f);
    ChannelDescription d = Describe(src, 1);
    d.record.steps = 5500;
    // Reading with MixtureStepsFrom::Record keeps the record's 5500 steps. Switching to lambda or
    // to a ratio of 15.5 rescales values but not the steps, and a copy keeps the flag.
    auto recorded = CChannel::FromInputDescription(d, MixtureStepsFrom::Record);
    ASSERT_TRUE(recorded);
    EXPECT_TRUE(recorded->keepsRecordedSteps);
    ExpectMixtureCodes(*recorded, 14.7f, 5500, "as read");
    recorded->SetMixtureMode(0, 14.7f);
    ExpectMixtureCodes(*recorded, 1.0f, 5500, "lambda");
    recorded->SetStoichRatioValue(15.5f);
    ExpectMixtureCodes(*recorded, 15.5f, 5500, "LPG");
    CChannel copy(*recorded);
    EXPECT_TRUE(copy.keepsRecordedSteps);
    // The live rule stays: the setting decides.
    auto live = CChannel::FromInputDescription(d);
    ExpectMixtureCodes(*live, 14.7f, 1024, "setting");

    // Pasting a 5500-step session into a 1024-step channel widens it; the
    // other way round keeps the wider count. Codes keep their samples.
    std::array<bool, kSessionSlots> slots{};
    slots[0] = true;
    SessionRecord* s = CreateSessionLike(nullptr, slots);
    s->count = 1;
    (*s->raw[0])[0] = 3000;
    CChannel narrow(0, false, true, 14.7f);
    CChannel wide(*recorded);
    // The 5500-step session widens the 1024-step channel to 5500, and code 3000 keeps its value.
    // Setting the mode afterwards keeps the wider count.
    EXPECT_EQ(narrow.ConvertUnitsFrom(wide, 0, s, nullptr), 1);
    EXPECT_EQ((*s->raw[0])[0], 3000);
    ExpectMixtureCodes(narrow, 14.7f, 5500, "pasted into 1024 steps");
    narrow.SetMixtureMode(1, 14.7f);
    EXPECT_EQ(narrow.steps, 5500);
    CChannel other(1, false, true, 14.7f);
    // wide was copied after recorded's ratio became 15.5, so it keeps 5500 steps and that ratio
    // when a 1024-step channel is pasted into it.
    EXPECT_EQ(wide.ConvertUnitsFrom(other, 0, s, nullptr), 1);
    ExpectMixtureCodes(wide, 15.5f, 5500, "1024 steps pasted into 5500");
    FreeSessionList(s);
}
