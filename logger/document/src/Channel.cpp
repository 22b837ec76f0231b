/*
 * Describes one input channel of a log and the tables that turn its sample codes into values. Each
 * channel keeps a step count, a range and two tables: `valueTable` gives the value of each code,
 * and `positionTable` gives where that value lies across the range. A channel is built in one of
 * four ways: with defaults for a slot, as a computed channel, from a legacy stored record, or from
 * a chain input description. Each path finishes in `RebuildTables`, which fills the tables either
 * linearly or from a lookup table. Mixture channels (lambda or AFR) take their range from the step
 * count and the stoichiometric ratio. The step count follows a process-wide extended-range flag
 * unless the channel keeps the count it was recorded with.
 */
#include "document/Channel.h"

#include "document/Session.h"
#include "platform/AsciiText.h"
#include "platform/ByteCodec.h"
#include "znx/Palette.h"
#include "Texts.h"

#include <algorithm>
#include <climits>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <strings.h>

namespace tq {

namespace {

// Process-wide switch read by every call to `MixtureSteps`; it is atomic so any thread may flip or
// read it.
std::atomic<bool> g_extendedMixture{false};

// Truncation toward zero that stays defined for the NaN and infinite values
// a damaged record can carry: those become the nearest representable code.
int32_t Truncate(double x) {
    if (std::isnan(x)) return 0;
    // Clamping comes before the cast because converting a double outside the int32 range is
    // undefined behaviour.
    return int32_t(std::clamp(x, double(INT32_MIN), double(INT32_MAX)));
}

// Lambda of a mixture channel's last code: code i reads 0.5 + i / 1000.
float MixtureTop(int steps) { return float(steps - 1) * 0.001f + 0.5f; }

} // namespace

void SetExtendedMixtureRange(bool on) { g_extendedMixture.store(on); }
bool ExtendedMixtureRange() { return g_extendedMixture.load(); }
// 1024 codes cover lambda 0.5 to 1.523; 5500 codes cover 0.5 to 5.999.
int MixtureSteps() { return ExtendedMixtureRange() ? 5500 : 1024; }

ChannelDescription::ChannelDescription() = default;
ChannelDescription::ChannelDescription(ChannelDescription&&) noexcept = default;
ChannelDescription& ChannelDescription::operator=(ChannelDescription&&) noexcept = default;
ChannelDescription::~ChannelDescription() = default;

// ------------------------------------------------------------ construction

CChannel::CChannel() : valueTable(kTableSize, 0.0f), positionTable(kTableSize, 0) {
    ApplyDefaultGaugeTail();
}

void CChannel::ApplyDefaultGaugeTail() {
    if (gauge.kind != 0) return;
    gauge.zOrder = -1;
    gauge.width = 0.5f;
    gauge.height = 0.5f;
    gauge.centreX = 0.0f;
    gauge.centreY = 0.0f;
}

// Fresh channel for slot `id_`. A mixture channel with ratio 14.7 and 1024 steps becomes AFR over
// 7.35 to about 22.39; with ratio 1 it reads lambda 0.5 to 1.523. Any other channel is a 0 to 5 V
// input with 4096 or 1024 codes.
CChannel::CChannel(int id_, bool wide, bool mixture, float ratio) : CChannel() {
    id = id_;
    DefaultColor(id, color);
    deviceType = 255;
    modeRange = 255;
    sourceTag = -1;
    stoichRatio = ratio;
    if (mixture) {
        steps = MixtureSteps();
        if (ratio != 1.0f) {
            kind = znx::kKindAfr;
            name = unit = doctext::AfrUnit();
        } else {
            kind = znx::kKindLambda;
            name = unit = doctext::kLambda;
        }
        rangeMin = ratio * 0.5f;
        rangeMax = ratio * MixtureTop(steps);
    } else {
        steps = wide ? 4096 : 1024;
        kind = znx::kKindVoltage;
        char buf[80];
        // Name is the input word, an underscore and the id, so slot 3 gets the suffix "_3".
        std::snprintf(buf, sizeof buf, "%s_%d", doctext::InputWord().c_str(), id);
        name = buf;
        unit = doctext::VoltUnit();
        rangeMin = 0.0f;
        rangeMax = 5.0f;
    }
    // The tables must be filled before `ValueToCode` or `CodeToValue` is used on this channel.
    RebuildTables();
}

// The lookup table is deep-copied, so the copy owns its own table. A bit channel keeps the zeroed
// tables from the default constructor and gets an empty gauge.
CChannel::CChannel(const CChannel& o) : CChannel() {
    sourceTag = o.sourceTag;
    id = o.id;
    name = o.name;
    unit = o.unit;
    deviceName = o.deviceName;
    deviceType = o.deviceType;
    kind = o.kind;
    deviceInput = o.deviceInput;
    stoichRatio = o.stoichRatio;
    accessory = o.accessory;
    modeRange = o.modeRange;
    std::copy(o.color, o.color + 3, color);
    rangeMin = o.rangeMin;
    rangeMax = o.rangeMax;
    steps = o.steps;
    if (o.lookupTable) lookupTable = std::make_unique<LookupTable>(*o.lookupTable);
    tableParam1 = o.tableParam1;
    tableParam2 = o.tableParam2;
    voltsLow = o.voltsLow;
    voltsHigh = o.voltsHigh;
    hasFormula = o.hasFormula;
    formula = o.formula;
    // Set as `SetFormulaText` does, whatever the source's flag says.
    formulaDirty = 1;
    order = o.order;
    if (kind != znx::kKindBit) {
        valueTable = o.valueTable;
        positionTable = o.positionTable;
        gauge = o.gauge;
    } else {
        gauge = znx::GaugeBlock{};
    }
    if (gauge.kind == 0) gauge.zOrder = -1;
    quarterLowCode = o.quarterLowCode;
    quarterHighCode = o.quarterHighCode;
    quarterMarksSet = o.quarterMarksSet;
    visible = o.visible;
    keepsRecordedSteps = o.keepsRecordedSteps;
}

CChannel::~CChannel() = default;

// A bit channel has one step and a 0 to 1 range. Its `stoichRatio` holds a marker that
// `IsComputed` reads as nonzero, and the marker's value separates math channels from computed
// ones. Other computed channels get a linear 1024-code table over the spec's range.
std::unique_ptr<CChannel> CChannel::CreateComputed(int id, const ComputedChannelSpec& spec, bool math) {
    std::unique_ptr<CChannel> c(new CChannel());
    c->id = id;
    DefaultColor(id, c->color);
    c->name = spec.name;
    c->unit = spec.unit;
    c->SetFormulaText(spec.formula);
    // `SetFormulaText` has just set this to 1; it is cleared here.
    c->formulaDirty = 0;
    if (spec.isBit) {
        c->kind = znx::kKindBit;
        c->steps = 1;
        c->stoichRatio = math ? kMathBitMarker : kComputedBitMarker;
        c->rangeMin = 0.0f;
        c->rangeMax = 1.0f;
    } else {
        c->kind = math ? znx::kKindMath : znx::kKindComputed;
        c->steps = 1024;
        c->BuildLinearTable(spec.min, spec.max);
        c->InitQuarterMarks();
        c->quarterMarksSet = 1;
    }
    return c;
}

// Six dials in three columns and two rows. Id 0 sits at (-0.667, -0.5) and id 4 at (0, 0.5). Ids
// above 5 land outside that grid.
znx::GaugeBlock CChannel::DefaultDial(int id) {
    znx::GaugeBlock g{};
    g.kind = 1;
    g.zOrder = id;
    g.width = 0.29907f;
    g.height = 0.47059f;
    // Three columns by two rows across the dashboard.
    g.centreX = float(id % 3 - 1) * 0.6666667f;
    g.centreY = float(id / 3 * 2 - 1) * 0.5f;
    return g;
}

// A legacy mixture record ignores the stored name, unit and range; the range comes from the step
// count and, for AFR, from `ratio`. Any other record becomes a 1024-code voltage channel with its
// stored range.
std::unique_ptr<CChannel> CChannel::FromStoredRecord(const StoredChannelRecord& rec, const LookupTable* table,
                                                     float ratio) {
    std::unique_ptr<CChannel> c(new CChannel());
    c->id = rec.inputNumber;
    DefaultColor(c->id, c->color);
    c->deviceName = "VQ-1";
    c->deviceType = 0;
    c->accessory = 255;
    c->modeRange = 0;
    // Only the low byte survives: an input number of 0x103 gives device input 3.
    c->deviceInput = uint8_t(rec.inputNumber & 0xFF);
    c->stoichRatio = ratio;
    c->gauge = DefaultDial(c->id);
    c->gauge.markType = rec.gaugeMarkType;
    c->gauge.limit1 = rec.gaugeLimit1;
    c->gauge.limit2 = rec.gaugeLimit2;
    if (rec.mixture != 0) {
        c->name = "VQ1_O2";
        c->steps = MixtureSteps();
        float lo = 0.5f;
        float hi = float(c->steps - 1) * 0.001f + 0.5f;
        if (rec.showAsAfr) {
            c->kind = znx::kKindAfr;
            c->unit = doctext::AfrUnit();
            lo *= ratio;
            hi *= ratio;
        } else {
            c->kind = znx::kKindLambda;
            c->unit = doctext::kLambda;
        }
        c->BuildLinearTable(lo, hi);  // a mixture channel is always linear
        c->InitQuarterMarks();
        c->quarterMarksSet = 1;
        return c;
    }
    c->kind = znx::kKindVoltage;
    c->steps = 1024;
    c->name = rec.name;
    c->unit = rec.unit;
    // Temperature units are normalised: "deg C" in any letter case, or exactly "C", becomes
    // "degC", and likewise for F.
    if (EqualsNoCase(c->unit, "deg C") || c->unit == "C")
        c->unit = "degC";
    else if (EqualsNoCase(c->unit, "deg F") || c->unit == "F")
        c->unit = "degF";
    c->rangeMin = rec.rangeMin;
    c->rangeMax = rec.rangeMax;
    c->tableParam1 = rec.tableParam1;
    c->tableParam2 = rec.tableParam2;
    // The table is taken only when the record says one exists and it has points. `RebuildTables`
    // then forces the step count to `kLookupCodes`.
    if (rec.lookupWord != 0 && table && !table->points.empty())
        c->lookupTable = std::make_unique<LookupTable>(*table);
    c->RebuildTables();
    return c;
}

// Returns null when the step count is outside `kMinSteps..kMaxSteps`; a bit channel may have 1
// step.
std::unique_ptr<CChannel> CChannel::FromInputDescription(const ChannelDescription& desc, MixtureStepsFrom stepsFrom,
                                                         float afrRatio) {
    const znx::InputDescription& r = desc.record;
    const int32_t minSteps = r.kind == znx::kKindBit ? 1 : znx::kMinSteps;
    if (r.steps < minSteps || r.steps > znx::kMaxSteps) return nullptr;

    std::unique_ptr<CChannel> c(new CChannel());
    c->sourceTag = r.sourceTag;
    c->id = r.id;
    c->name = FixedFieldText(r.name, sizeof r.name);
    c->unit = FixedFieldText(r.unit, sizeof r.unit);
    c->deviceName = FixedFieldText(r.deviceName, sizeof r.deviceName);
    c->deviceType = r.deviceType;
    c->kind = r.kind;
    c->deviceInput = r.deviceInput;
    c->stoichRatio = r.stoichRatio;
    c->accessory = r.accessory;
    c->modeRange = r.modeRange;
    std::copy(r.color, r.color + 3, c->color);
    c->rangeMin = r.rangeMin;
    c->rangeMax = r.rangeMax;
    c->steps = r.steps;
    if (r.hasLookupTable && desc.lookupTable) c->lookupTable = std::make_unique<LookupTable>(*desc.lookupTable);
    c->tableParam1 = r.tableParam1;
    c->tableParam2 = r.tableParam2;
    c->voltsLow = r.voltsLow;
    c->voltsHigh = r.voltsHigh;
    // Both ends at 0 V is no conversion but a record that never set them
    // (earlier chain descriptions, stored sets and logs made from them):
    // read as the plain 0..5 V input, as the input page does.
    if (c->voltsLow == 0.0f && c->voltsHigh == 0.0f) c->voltsHigh = 5.0f;
    if (r.hasFormula) c->SetFormulaText(desc.formula);
    c->gauge = r.gauge;
    c->order = r.order;
    // Quarter marks start at the full code span. With `quarterMarksSet` at 0, `RebuildTables`
    // recomputes them from the range. Bit channels skip the rebuild and keep 0 to steps-1.
    c->quarterLowCode = 0;
    c->quarterHighCode = c->steps - 1;
    c->quarterMarksSet = 0;

    // For a record never configured: default colour, and slots 0 to 5 without a gauge get the
    // default dial. Its two limits are set to the stoichiometric point, 1.0 for lambda and the
    // ratio for AFR.
    if (r.configured == 0) {
        DefaultColor(c->id, c->color);
        if (c->id >= 0 && c->id < 6 && c->gauge.kind == 0) {
            c->gauge = DefaultDial(c->id);
            if (c->kind == znx::kKindLambda) {
                c->gauge.markType = 1;
                c->gauge.limit1 = c->gauge.limit2 = 1.0f;
            } else if (c->kind == znx::kKindAfr) {
                c->gauge.markType = 1;
                c->gauge.limit1 = c->gauge.limit2 = c->stoichRatio;
            } else {
                c->gauge.markType = 0;
                c->gauge.limit1 = c->gauge.limit2 = 0.0f;
            }
        }
    }
    c->ApplyDefaultGaugeTail();
    if (c->IsMixture()) {
        // The unit is what the user sees and chose: a record whose kind says
        // otherwise (stored by earlier versions) would read AFR over the
        // lambda range, its minimum above its maximum.
        const int mode = MixtureModeOfUnit(c->unit);
        if (mode == 1) {
            c->kind = znx::kKindAfr;
            // The check is written as `!(x > 1)` so a NaN ratio also falls back, first to
            // `afrRatio`, then to the default.
            if (!(c->stoichRatio > 1.0f)) c->stoichRatio = afrRatio > 1.0f ? afrRatio : kDefaultStoichRatio;
        } else if (mode == 0) {
            c->kind = znx::kKindLambda;
        }
        // Setting uses the current extended-range step count. Otherwise the recorded count is
        // kept, and `MixtureStepCount` will keep using it.
        if (stepsFrom == MixtureStepsFrom::Setting) c->steps = MixtureSteps();
        else c->keepsRecordedSteps = true;
        // Kind, ratio and steps decide the whole range: an end stored from
        // a rounded text would shift every value.
        c->SetMixtureRangeFromSteps();
        // The step count may have changed above, so the upper quarter mark moves to the new last
        // code.
        c->quarterHighCode = c->steps - 1;
    }
    // Bit channels keep the zeroed tables.
    if (c->kind != znx::kKindBit) c->RebuildTables();
    return c;
}

void CChannel::SetFormulaText(const std::string& text) {
    hasFormula = true;
    formula = text;
    formulaDirty = 1;
}

// The double modulo keeps negative ids inside the palette: with P colours, id -1 takes colour P-1.
void CChannel::DefaultColor(int id, uint8_t rgb[3]) {
    const int k = ((id % znx::kPaletteColours) + znx::kPaletteColours) % znx::kPaletteColours;
    std::copy(znx::kChannelPalette[k], znx::kChannelPalette[k] + 3, rgb);
}

// ------------------------------------------------------------------ tables

void CChannel::RepeatTail(int from) {
    // The start is clamped to 1..kTableSize so that index `from - 1` always exists. Codes from
    // `from` on repeat the last filled entry, so a code past the step count reads the top value.
    from = std::clamp(from, 1, kTableSize);
    std::fill(valueTable.begin() + from, valueTable.end(), valueTable[size_t(from - 1)]);
    std::fill(positionTable.begin() + from, positionTable.end(), positionTable[size_t(from - 1)]);
}

// Drops any lookup table. For 1024 steps over 0 to 5, code i reads i*5/1023. Positions run 0 to
// n-1 along an ascending range; when min exceeds max they run from n-1 down to 0.
void CChannel::BuildLinearTable(float min, float max) {
    lookupTable.reset();
    rangeMin = min;
    rangeMax = max;
    // For example, 1 to 4 V puts `min` at the code for 1 V and `max` at the code for 4 V; the
    // codes outside take the end values.
    if (voltsLow != 0.0f || voltsHigh != 5.0f) {
        // Input voltages other than 0..5 V map the range onto part of the
        // codes. The range stays the values at those voltages, as the input
        // page stores them: taking the values of the first and last code
        // instead would move it (and every value) again on each rebuild
        // whenever a voltage lies outside 0..5 V.
        FillLookup({LookupPoint{min, voltsLow}, LookupPoint{max, voltsHigh}}, false);
        return;
    }
    const int n = std::clamp(int(steps), 1, kTableSize);
    const double span = std::fabs(double(max) - double(min));
    const double lower = std::min(min, max);
    for (int i = 0; i < n; ++i) {
        const double v = n > 1 ? double(min) + double(i) * (double(max) - double(min)) / double(n - 1) : double(min);
        valueTable[size_t(i)] = float(v);
        positionTable[size_t(i)] =
            span > 0.0 ? Truncate((double(valueTable[size_t(i)]) - lower) * double(n - 1) / span) : 0;
    }
    RepeatTail(n);
}

// `given` holds (value, volts) points in ascending voltage, and code k reads k*5/1023 V. Codes
// below the first point take its value, and the appended point holds the last value up to 5 V. For
// points (0, 1 V) and (100, 4 V), code 409 (1.999 V) reads about 33.3.
void CChannel::FillLookup(const std::vector<LookupPoint>& given, bool takeRange) {
    std::vector<LookupPoint> pts = given;
    pts.push_back(LookupPoint{given.back().value, 5.0f});
    int filled = 0;
    for (size_t k = 0; k + 1 < pts.size(); ++k) {
        const LookupPoint& p0 = pts[k];
        const LookupPoint& p1 = pts[k + 1];
        while (filled < kLookupCodes) {
            const double volts = double(filled) * 5.0 / 1023.0;
            if (volts > double(p1.volts)) break;
            double v = p0.value;
            if (volts >= double(p0.volts) && p1.volts != p0.volts)
                v = double(p0.value) +
                    (volts - double(p0.volts)) * (double(p1.value) - double(p0.value)) / (double(p1.volts) - double(p0.volts));
            valueTable[size_t(filled)] = float(v);
            ++filled;
        }
    }
    // Points beyond 5 V or out of order leave codes unfilled: they take the last value.
    for (; filled < kLookupCodes; ++filled) valueTable[size_t(filled)] = given.back().value;

    const double first = given.front().value;
    const double last = given.back().value;
    const double lower = std::min(first, last);
    const double span = std::fabs(last - first);
    // Positions are measured between the first and last given values, not the table's minimum and
    // maximum, on a 0 to 1023 scale.
    for (int i = 0; i < kLookupCodes; ++i)
        positionTable[size_t(i)] =
            span > 0.0 ? Truncate((double(valueTable[size_t(i)]) - lower) * 1023.0 / span) : 0;
    if (takeRange) {
        rangeMin = valueTable[0];
        rangeMax = valueTable[kLookupCodes - 1];
    }
    // Codes past the step count, capped at `kLookupCodes`, repeat the last entry.
    RepeatTail(std::min(std::max(int(steps), 1), kLookupCodes));
}

void CChannel::BuildLookupTable() {
    // A missing or empty table falls back to a linear table over the current range.
    if (!lookupTable || lookupTable->points.empty()) {
        lookupTable.reset();
        BuildLinearTable(rangeMin, rangeMax);
        return;
    }
    FillLookup(lookupTable->points, true);
}

void CChannel::RebuildTables() {
    if (lookupTable) {
        // A lookup table always uses the full lookup code count, whatever step count was stored.
        steps = kLookupCodes;
        BuildLookupTable();
    } else {
        BuildLinearTable(rangeMin, rangeMax);
    }
    // Quarter marks are derived only once; later rebuilds keep marks the user or a copy set.
    if (!quarterMarksSet) {
        InitQuarterMarks();
        quarterMarksSet = 1;
    }
}

void CChannel::InitQuarterMarks() {
    // At a quarter and three quarters of the range: for 0 to 100, the codes of 25 and 75.
    quarterLowCode = ValueToCode((3.0f * rangeMin + rangeMax) / 4.0f);
    quarterHighCode = ValueToCode((3.0f * rangeMax + rangeMin) / 4.0f);
}

// The value tables must be monotonic along the range. Values at or past either end return that
// end's code.
int CChannel::ValueToCode(float v) const {
    const int n = std::clamp(int(steps), 1, kTableSize);
    if (n <= 1) return 0;
    const bool ascending = rangeMin < rangeMax;
    if (ascending) {
        if (v <= rangeMin) return 0;
        if (v >= rangeMax) return n - 1;
    } else if (rangeMin > rangeMax) {
        if (v >= rangeMin) return 0;
        if (v <= rangeMax) return n - 1;
    } else {
        return 0;  // no span: every value is code 0
    }
    // A NaN fails every comparison above and so reaches this line; it is sent to code 0.
    if (std::isnan(v)) return 0;
    // Halving search from the middle. With n = 1024 it moves by 256, 128 and so on down to 1, then
    // stops. The result is therefore within about one code of the nearest match, and an exact
    // match stops the search early.
    int code = n / 2;
    int step = n / 4;
    for (;;) {
        const float e = valueTable[size_t(std::clamp(code, 0, n - 1))];
        if (v == e) break;
        const bool up = ascending ? v > e : v < e;
        code += up ? step : -step;
        if (step < 2) break;
        step /= 2;
    }
    return std::clamp(code, 0, n - 1);
}

float CChannel::CodeToValue(int code) const {
    // Any int is accepted. Codes past the step count read the repeated tail.
    return valueTable[size_t(std::clamp(code, 0, kTableSize - 1))];
}

float CChannel::GetRangeSpan() const { return std::fabs(rangeMax - rangeMin); }

// The span is multiplied by 10 until it reaches 500: a span of 5 gives 2 decimals, and 1000 or
// more gives 0. A zero or infinite span would never end the loop, so it returns 0.
int CChannel::GetDisplayDecimals() const {
    double span = std::fabs(double(rangeMax) - double(rangeMin));
    if (!std::isfinite(span) || span <= 0.0) return 0;
    int k = 0;
    while (span < 500.0) {
        span *= 10.0;
        ++k;
    }
    return k;
}

uint32_t CChannel::GetColor() const {
    // `color[0]` is the low byte; `SetColor` splits a value the same way, so the two round-trip.
    return uint32_t(color[0]) | (uint32_t(color[1]) << 8) | (uint32_t(color[2]) << 16);
}

void CChannel::SetColor(uint32_t bgr) {
    color[0] = uint8_t(bgr);
    color[1] = uint8_t(bgr >> 8);
    color[2] = uint8_t(bgr >> 16);
}

bool CChannel::IsComputed() const {
    // A bit channel counts as computed only when its `stoichRatio` holds a nonzero marker, as
    // `CreateComputed` sets.
    return kind == znx::kKindMath || kind == znx::kKindComputed || (kind == znx::kKindBit && stoichRatio != 0.0f);
}

// ---------------------------------------------------------------- mixture

int CChannel::MixtureModeOfUnit(const std::string& text) {
    if (EqualsNoCase(text, doctext::AfrUnit())) return 1;
    if (EqualsNoCase(text, doctext::kLambda)) return 0;
    return -1;
}

int CChannel::MixtureStepCount() const { return keepsRecordedSteps ? int(steps) : MixtureSteps(); }

// Lambda uses factor 1; AFR scales both ends by the ratio.
void CChannel::SetMixtureRangeFromSteps() {
    const float r = kind == znx::kKindAfr ? stoichRatio : 1.0f;
    rangeMin = 0.5f * r;
    rangeMax = MixtureTop(steps) * r;
}

void CChannel::SetMixtureMode(int mode, float ratio) {
    // Ignored for non-mixture channels and for modes other than 0 and 1. Lambda forces the ratio
    // to 1, so the range is 0.5 to the top lambda.
    if (!IsMixture() || (mode != 0 && mode != 1)) return;
    if (mode == 1) {
        kind = znx::kKindAfr;
        stoichRatio = ratio;
        unit = doctext::AfrUnit();
    } else {
        kind = znx::kKindLambda;
        stoichRatio = 1.0f;
        unit = doctext::kLambda;
    }
    steps = MixtureStepCount();
    BuildLinearTable(stoichRatio * 0.5f, stoichRatio * MixtureTop(steps));
}

// Limits stored in AFR are first brought back to lambda, then scaled by the new ratio when it
// exceeds 1. A limit of 14.7 at ratio 14.7 becomes 1, then 14.6 at ratio 14.6.
void CChannel::SetStoichRatioValue(float x) {
    if (kind == znx::kKindAfr && stoichRatio != 0.0f) {
        gauge.limit1 /= stoichRatio;
        gauge.limit2 /= stoichRatio;
    }
    stoichRatio = x;
    kind = x != 1.0f ? znx::kKindAfr : znx::kKindLambda;
    steps = MixtureStepCount();
    float lo = 0.5f;
    // Equal to `MixtureTop(steps)`: 1024 steps give 1.523.
    float hi = float(steps + 499) * 0.001f;
    if (x > 1.0f) {
        lo *= x;
        hi *= x;
        gauge.limit1 *= x;
        gauge.limit2 *= x;
    }
    BuildLinearTable(lo, hi);
    if (!quarterMarksSet) {
        InitQuarterMarks();
        quarterMarksSet = 1;
    }
    unit = x != 1.0f ? doctext::AfrUnit() : doctext::kLambda;
}

// ------------------------------------------------------------- copy/compare

void CChannel::CopyFrom(const CChannel& o) {
    // `CopySettingsFrom` leaves id, name, device, kind and order alone; they are copied here.
    id = o.id;
    name = o.name;
    deviceName = o.deviceName;
    deviceType = o.deviceType;
    kind = o.kind;
    order = o.order;
    CopySettingsFrom(o);
    // Copied after the rebuild so the source's marks replace any marks the rebuild derived.
    quarterLowCode = o.quarterLowCode;
    quarterHighCode = o.quarterHighCode;
}

void CChannel::CopySettingsFrom(const CChannel& o) {
    // Copying onto itself changes nothing.
    if (&o == this) return;
    sourceTag = o.sourceTag;
    unit = o.unit;
    deviceInput = o.deviceInput;
    modeRange = o.modeRange;
    stoichRatio = o.stoichRatio;
    accessory = o.accessory;
    std::copy(o.color, o.color + 3, color);
    rangeMin = o.rangeMin;
    rangeMax = o.rangeMax;
    steps = o.steps;
    lookupTable = o.lookupTable ? std::make_unique<LookupTable>(*o.lookupTable) : nullptr;
    tableParam1 = o.tableParam1;
    tableParam2 = o.tableParam2;
    voltsLow = o.voltsLow;
    voltsHigh = o.voltsHigh;
    hasFormula = o.hasFormula;
    formula = o.formula;
    formulaDirty = 1;
    gauge = o.gauge;
    RebuildTables();
}

// Id, device, gauge, order and voltages are not compared. `tableParam1` counts only when a lookup
// table is present, and formulas compare without regard to letter case.
bool CChannel::Equals(const CChannel& o) const {
    if (sourceTag != o.sourceTag || name != o.name || unit != o.unit || kind != o.kind ||
        stoichRatio != o.stoichRatio || !std::equal(color, color + 3, o.color) || rangeMin != o.rangeMin ||
        rangeMax != o.rangeMax || steps != o.steps)
        return false;
    if (bool(lookupTable) != bool(o.lookupTable)) return false;
    if (lookupTable && (!lookupTable->SameAs(*o.lookupTable) || tableParam1 != o.tableParam1)) return false;
    if (hasFormula != o.hasFormula) return false;
    return !hasFormula || EqualsNoCase(formula, o.formula);
}

// ------------------------------------------------------------ descriptions

void CChannel::ToInputDescription(ChannelDescription& desc) const {
    znx::InputDescription& r = desc.record;
    // Only the `configured` word of the target survives; every other field is rewritten. The
    // lookup table and formula are copied into `desc`.
    const int32_t configured = r.configured;
    r = znx::InputDescription{};
    r.configured = configured;
    r.sourceTag = sourceTag;
    r.id = id;
    znx::SetFixedText(r.name, name.c_str());
    znx::SetFixedText(r.unit, unit.c_str());
    znx::SetFixedText(r.deviceName, deviceName.c_str());
    r.deviceType = deviceType;
    r.kind = kind;
    r.deviceInput = deviceInput;
    r.stoichRatio = stoichRatio;
    r.accessory = accessory;
    r.modeRange = modeRange;
    std::copy(color, color + 3, r.color);
    r.rangeMin = rangeMin;
    r.rangeMax = rangeMax;
    r.steps = steps;
    r.hasLookupTable = lookupTable ? 1u : 0u;
    desc.lookupTable = lookupTable ? std::make_unique<LookupTable>(*lookupTable) : nullptr;
    r.tableParam1 = tableParam1;
    r.tableParam2 = tableParam2;
    r.voltsLow = voltsLow;
    r.voltsHigh = voltsHigh;
    r.hasFormula = hasFormula ? 1u : 0u;
    desc.formula = hasFormula ? formula : std::string();
    r.gauge = gauge;
    r.order = order;
}

// Returns -1 without a chain service; otherwise returns the chain's result for operation 1 with
// the record marked not configured.
int CChannel::StoreDescription() const {
    IChainInputs* chain = Services().chain;
    if (!chain) return -1;
    ChannelDescription d;
    d.record.configured = 0;
    ToInputDescription(d);
    return chain->StoreInputDescription(1, &d);
}

int CChannel::StoreDescriptionAt(int slot) {
    // The channel itself is renumbered, not only the stored record.
    id = slot;
    return StoreDescription();
}

// ------------------------------------------------------------ conversion

int CChannel::ConvertUnitsFrom(CChannel& other, int slot, SessionRecord* sessions, IUnitConverter* units) {
    if (IsMixture() && other.IsMixture()) {
        // A code reads the same mixture whatever the step count: the larger
        // count holds the samples of both logs.
        if (other.steps > steps) {
            // Only the larger count is taken, so this channel's range widens and never shrinks.
            steps = other.steps;
            keepsRecordedSteps = true;
            SetMixtureRangeFromSteps();
            RebuildTables();
        }
        return 1;
    }
    if (IsMixture() != other.IsMixture() || kind != other.kind) return 0;
    // Units are one whatever the letter case ("volt" is "Volt").
    const int cmp = units ? units->Compare(other.unit, unit, other.name) : (EqualsNoCase(other.unit, unit) ? 1 : 0);
    if (cmp == 0) return 0;
    if (cmp == 2) {
        if (other.lookupTable) {
            for (LookupPoint& p : other.lookupTable->points)
                p.value = float(units->Convert(p.value, other.unit, unit));
        } else {
            other.rangeMin = float(units->Convert(other.rangeMin, other.unit, unit));
            other.rangeMax = float(units->Convert(other.rangeMax, other.unit, unit));
        }
        other.RebuildTables();
    }
    if (!sessions || slot < 0 || slot >= kSessionSlots) return 1;
    const int n = std::clamp(int(other.steps), 1, kTableSize);
    std::vector<int16_t> map(size_t(n), 0);
    // Each code of `other` is mapped through its value to this channel's nearest code. Stored
    // codes outside `other`'s range are clamped to its ends first.
    for (int code = 0; code < n; ++code) map[size_t(code)] = int16_t(ValueToCode(other.valueTable[size_t(code)]));
    auto rewrite = [&](SessionRecord* s) {
        if (!s || !s->HasSlot(slot)) return;
        for (int16_t& v : *s->raw[size_t(slot)]) v = map[size_t(std::clamp(int(v), 0, n - 1))];
    };
    for (SessionRecord* s = sessions; s; s = s->next) {
        // Empty sessions and sessions without the slot are skipped. The unsmoothed copy is
        // rewritten alongside, so both hold codes of the same channel.
        if (s->count <= 0 || !s->HasSlot(slot)) continue;
        rewrite(s);
        rewrite(s->unsmoothed.get());
    }
    return 1;
}

} // namespace tq
