#pragma once
// One input of a log: where it comes from, what it measures, how a raw code
// becomes a value (code->value and code->position tables built from a linear
// range or a voltage lookup table), how it is shown and, for computed
// channels, its formula.

#include "document/LookupTable.h"
#include "document/Services.h"
#include "document/StoredChannelRecord.h"
#include "znx/records.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace tq {

struct SessionRecord;

// The ratio of petrol: mixture channels shown as AFR take it until a fuel or
// the device tells another.
constexpr float kDefaultStoichRatio = 14.7f;

// Where a mixture channel read from a record takes its step count from: the
// current mixture setting (channels of the chain and of imports), or the
// record (channels of a recorded log, whose codes were written against it).
enum class MixtureStepsFrom { Setting, Record };

// Whether mixture channels use the extended range (5500 steps); the
// "extendedLambda" setting, read at start-up.
void SetExtendedMixtureRange(bool on);
bool ExtendedMixtureRange();

struct ComputedChannelSpec {
    std::string name;
    std::string unit;
    float min = 0.0f;
    float max = 0.0f;
    std::string formula;
    bool isBit = false;
};

// Units the unit library can compare; supplied by the unit-conversion library.
class IUnitConverter {
public:
    virtual ~IUnitConverter() = default;
    // 0 = not convertible, 1 = same unit, 2 = convertible with Convert().
    // channelName only names the channel when the user is asked for a formula.
    virtual int Compare(const std::string& fromUnit, const std::string& toUnit, const std::string& channelName) = 0;
    virtual double Convert(double value, const std::string& fromUnit, const std::string& toUnit) = 0;
};

class CChannel {
public:
    static constexpr int kTableSize = 8192;
    static constexpr int kLookupCodes = 1024;
    static constexpr float kMathBitMarker = 253.0f;
    static constexpr float kComputedBitMarker = 254.0f;

    // An input channel: 1024 steps, 4096 when wide, a mixture channel (AFR
    // unless ratio is 1.0) or a 0..5 V input named Input_<id>.
    CChannel(int id, bool wide, bool mixture, float ratio);
    // Deep copy of every field (lookup table and formula included, formulaDirty set).
    CChannel(const CChannel& other);
    CChannel& operator=(const CChannel&) = delete;
    virtual ~CChannel();

    static std::unique_ptr<CChannel> CreateComputed(int id, const ComputedChannelSpec& spec, bool math);
    // table: the record's lookup table when it has one ("Looktab %d"), else null.
    static std::unique_ptr<CChannel> FromStoredRecord(const StoredChannelRecord& record,
                                                      const LookupTable* table, float ratio);
    // None when the record cannot be trusted (steps outside 2..8192, or 1 for a bit channel).
    // A mixture record whose kind and unit disagree takes the kind of its
    // unit; an AFR unit without a ratio of its own takes `afrRatio`.
    static std::unique_ptr<CChannel> FromInputDescription(const ChannelDescription& desc,
                                                          MixtureStepsFrom stepsFrom = MixtureStepsFrom::Setting,
                                                          float afrRatio = kDefaultStoichRatio);

    // Tables and conversions.
    void BuildLinearTable(float min, float max);
    void RebuildLinearTable() { BuildLinearTable(rangeMin, rangeMax); }
    void BuildLookupTable();
    void RebuildTables();
    void InitQuarterMarks();
    int ValueToCode(float v) const;
    const float* GetValueTable() const { return valueTable.data(); }
    int GetStepCount() const { return steps; }
    float GetRangeSpan() const;
    int GetDisplayDecimals() const;
    uint32_t GetColor() const;  // 0x00BBGGRR
    void SetColor(uint32_t bgr);
    bool IsMixture() const { return kind == znx::kKindLambda || kind == znx::kKindAfr; }
    bool IsComputed() const;
    // The value of a raw code, clamped into the table.
    float CodeToValue(int code) const;

    void SetMixtureMode(int mode, float ratio);
    // The mixture mode a unit names: 1 for the AFR unit, 0 for "Lambda", -1 for others.
    static int MixtureModeOfUnit(const std::string& unit);
    // The range a mixture channel's kind, ratio and steps give it: code i
    // reads (0.5 + i / 1000) x the ratio (1 for lambda). Tables are not rebuilt.
    void SetMixtureRangeFromSteps();
    void SetStoichRatioValue(float x);
    void CopyFrom(const CChannel& other);
    void CopySettingsFrom(const CChannel& other);
    bool Equals(const CChannel& other) const;
    bool Differs(const CChannel& other) const { return !Equals(other); }

    // Fills bytes 4-231 of the record (and the carried table and formula);
    // `configured` stays as the caller set it.
    void ToInputDescription(ChannelDescription& desc) const;
    // Hands the channel to the library's stored input set (configured 0).
    int StoreDescription() const;
    int StoreDescriptionAt(int slot);

    // Makes other's samples of `slot` in the session list fit this channel.
    int ConvertUnitsFrom(CChannel& other, int slot, SessionRecord* sessions, IUnitConverter* units);

    // Default colour of an id (index id mod 32), as R, G, B.
    static void DefaultColor(int id, uint8_t rgb[3]);
    // The default dial of the first six inputs.
    static znx::GaugeBlock DefaultDial(int id);

    int32_t sourceTag = -1;
    int32_t id = 0;
    std::string name;        // at most 63 characters in records
    std::string unit;        // at most 47
    std::string deviceName;  // at most 8
    uint8_t deviceType = 255;
    int32_t kind = znx::kKindVoltage;
    uint8_t deviceInput = 0;
    float stoichRatio = 1.0f;
    uint8_t accessory = 255;
    uint8_t modeRange = 255;
    uint8_t color[3] = {0, 0, 0};
    float rangeMin = 0.0f;
    float rangeMax = 5.0f;
    int32_t steps = 1024;
    std::unique_ptr<LookupTable> lookupTable;
    float tableParam1 = 0.0f;
    uint32_t tableParam2 = 0;
    float voltsLow = 0.0f;
    float voltsHigh = 5.0f;
    bool hasFormula = false;
    std::string formula;
    znx::GaugeBlock gauge{};
    int32_t order = 0;
    std::vector<float> valueTable;       // kTableSize entries
    std::vector<int32_t> positionTable;  // kTableSize entries
    int32_t quarterLowCode = 0;
    int32_t quarterHighCode = 0;
    int32_t visible = 1;
    int32_t edited = 0;
    std::unique_ptr<IFrameCalculator> calculator;
    int32_t formulaDirty = 0;
    int32_t quarterMarksSet = 0;
    int32_t lastFreshSample = -1;
    // Index of the last sample the recorder wrote; a write anywhere else ends gap filling.
    int32_t lastWrittenSample = -1;
    // A mixture channel of a recorded log keeps its step count through
    // display, fuel and ratio changes: its codes were recorded against it.
    bool keepsRecordedSteps = false;

private:
    CChannel();  // the common tail only; factories fill the rest
    void SetFormulaText(const std::string& text);
    // Codes 0..1023 from the points; with `takeRange` the range becomes the
    // values of the first and last code.
    void FillLookup(const std::vector<LookupPoint>& points, bool takeRange);
    void RepeatTail(int from);
    // The step count a mixture display or ratio change gives this channel.
    int MixtureStepCount() const;
    void ApplyDefaultGaugeTail();
};

// Mixture channel range for the current mixture setting.
int MixtureSteps();

} // namespace tq
