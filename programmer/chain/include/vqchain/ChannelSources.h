#pragma once
// Where the channel blocks of the chain store get their conversions: the
// inputs the logger recorded last (the settings key's "ZNX" sub-key, read
// only), a built-in set for a single first-generation meter, that meter's
// own datalogger key, and the units file "Zelpod.ini".

#include <optional>
#include <string>
#include <vector>

#include "vqchain/ChainRecords.h"
#include "znx/records.h"

namespace vq {

extern const char kLoggerSettingsKey[];   // "Software\quellarczivizididev\Trakmere2.0 0"
extern const char kLoggerStoreSubKey[];   // "ZNX"
extern const char kMeterDataloggerKey[];  // "Software\quellarczivizididev\VQ-1\Datalogger 0"

constexpr int kMaxLoggedInputs = 32;
constexpr size_t kMaxLogChainValue = 10000;
constexpr float kDefaultStoichRatio = 14.7f;

// One recorded channel with what travels beside it.
struct LoggedInput {
    znx::InputDescription desc{};
    std::optional<LookupTable> table;
    std::string text;
};

struct LogChainRegistry {
    std::vector<LoggedInput> inputs;  // "LogChainCount" entries (at most 32); unreadable ones zeroed
    float ratio = kDefaultStoichRatio;
};

LogChainRegistry ReadLogChainRegistry();
// One "LogChain_%02d" value; false when it does not hold a whole record, a
// table of 1..1024 points or a terminated text where its flags say so.
bool CopyInputDescription(const uint8_t* value, size_t size, LoggedInput* out);
std::vector<LoggedInput> BuildDefaultInputs();
// The stoichiometric ratio × 10, truncated as the devices expect (14.7 → 146),
// held within 0..255.
int RatioTimes10(float ratio);

void InputDescriptionToChannel(ChainChannel& channel, const LoggedInput& input, float ratio);
// Piecewise-linear conversion of the 1024 codes through a table (at least one point).
void BuildLookupConversion(ChannelBlock& block, const LookupTable& table);
void BuildLinearConversion(ChannelBlock& block, float low, float high);

// The fields of a stored meter input ("Input %d" of the datalogger key, 8416 bytes).
struct MeterInputRecord {
    int32_t index = 0;
    std::string name;
    std::string unit;
    int32_t active = 0;
    int8_t selector = 0;      // 0 volts, 1 samples, other custom unit
    int32_t sensorFlag = 0;
    uint8_t sensorByte = 0;   // ratio × 10 on mixture inputs; unit index (bits 0-6) and a flag on sensors
    uint8_t sensorKind = 0;   // 1 RPM, 2 temperature, 3 dwell, 4 pressure
    int32_t mixtureFlag = 0;
    float low = 0, high = 0;
    std::vector<float> values;     // 1024
    std::vector<int32_t> codes;    // 1024
    int32_t lookup = 0;
};
constexpr size_t kMeterInputRecordSize = 8416;
bool DecodeMeterInputRecord(const uint8_t* data, size_t size, MeterInputRecord* out);

std::string GetInputDisplayName(const MeterInputRecord& record);
int GetDataloggerInputKind(std::string* unit, bool shortText, int unitsFlag, const MeterInputRecord& record);
void FillChannelFromDatalogger(const DeviceRecord& device, ChainChannel& channel, const MeterInputRecord& record,
                               std::optional<LookupTable> table);

} // namespace vq
