#pragma once
// The stored input set: the channel descriptions the logger hands back at
// exit, kept in the registry store under the settings key's "ZNX" sub-key so
// the programmer reads the same set. "LogChainCount" holds the count (4-byte
// int); "LogChain_%02d" holds the 232-byte description, then its lookup
// table when word 168 is 1, then its NUL-terminated formula when word 188 is 1.
// Beside each record, "LogChainSource_%02d" holds what the chain reported for
// its input when it was stored (8 bytes: serial, type, accessory, mode/range,
// flags); the programmer reads only the records and the count.

#include "InputSource.h"

#include "znx/records.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace znx {

extern const char kSettingsKeyName[];
extern const char kStoreSubKey[];

struct StoredInput {
    InputDescription description{};
    std::vector<uint8_t> table; // int32 count, int32 reserved, count pairs, 8 spare bytes
    std::string formula;
    // What the chain reported for the input; none for computed channels and
    // for records stored before the chain's report was kept.
    std::optional<InputSource> source;
};

// Largest lookup table a record may carry (pairs).
constexpr int32_t kMaxTablePoints = 4096;

std::vector<uint8_t> EncodeStoredInput(const StoredInput& in);
// False when the value is too short, its table count is impossible or its formula is unterminated.
bool DecodeStoredInput(const uint8_t* data, size_t n, StoredInput* out);
// Size of a lookup-table block from its first word, or 0 when impossible.
size_t LookupTableBytes(const uint8_t* block, size_t available);
std::vector<uint8_t> EncodeInputSource(const InputSource& s);
// Nothing when the value is not exactly one report.
std::optional<InputSource> DecodeInputSource(const uint8_t* data, size_t n);

// Reads the stored set. Records that cannot be decoded come back with
// valid = false. Without a readable count the records are read from
// "LogChain_00" up to the first one missing, so one damaged word does not
// lose the set; the next save writes the count again.
struct StoredRecord {
    bool valid = false;
    StoredInput input;
};
std::vector<StoredRecord> LoadStoredInputs();
// Replaces the stored set, records, reports and count, in one step: after
// any interruption the store holds the whole old set or the whole new one.
// Nothing is written when the store already holds this set.
bool SaveStoredInputs(const std::vector<StoredInput>& inputs);
constexpr int kMaxStoredInputs = 64 + 32 + 64; // device, bit and computed channels

} // namespace znx
