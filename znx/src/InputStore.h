#pragma once
// The stored input set: the channel descriptions the logger hands back at
// exit, kept in the registry store under the settings key's "ZNX" sub-key so
// the programmer reads the same set. "LogChainCount" holds the count (4-byte
// int); "LogChain_%02d" holds the 232-byte description, then its lookup
// table when word 168 is 1, then its NUL-terminated formula when word 188 is 1.

#include "znx/records.h"

#include <cstdint>
#include <string>
#include <vector>

namespace znx {

extern const char kSettingsKeyName[];
extern const char kStoreSubKey[];

struct StoredInput {
    InputDescription description{};
    std::vector<uint8_t> table; // int32 count, int32 reserved, count pairs, 8 spare bytes
    std::string formula;
};

// Largest lookup table a record may carry (pairs).
constexpr int32_t kMaxTablePoints = 4096;

std::vector<uint8_t> EncodeStoredInput(const StoredInput& in);
// False when the value is too short, its table count is impossible or its formula is unterminated.
bool DecodeStoredInput(const uint8_t* data, size_t n, StoredInput* out);
// Size of a lookup-table block from its first word, or 0 when impossible.
size_t LookupTableBytes(const uint8_t* block, size_t available);

// Reads the stored set. Records that cannot be decoded come back with valid = false.
struct StoredRecord {
    bool valid = false;
    StoredInput input;
};
std::vector<StoredRecord> LoadStoredInputs();
bool SaveStoredInputs(const std::vector<StoredInput>& inputs);

} // namespace znx
