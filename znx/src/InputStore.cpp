#include "InputStore.h"

#include "platform/ByteCodec.h"
#include "platform/RegistryKey.h"

#include <cstdio>
#include <cstring>

namespace znx {

const char kSettingsKeyName[] = "Software\\quellarczivizididev\\Trakmere2.0 0";
const char kStoreSubKey[] = "ZNX";

namespace {

std::string RecordName(int i)
{
    char name[32];
    std::snprintf(name, sizeof name, "LogChain_%02d", i);
    return name;
}

std::string StoreKeyName() { return std::string(kSettingsKeyName) + "\\" + kStoreSubKey; }

constexpr int kMaxStoredInputs = 64 + 32 + 64; // device, bit and computed channels

} // namespace

size_t LookupTableBytes(const uint8_t* block, size_t available)
{
    if (!block || available < 8) return 0;
    int32_t count = int32_t(tq::LoadLE32(block));
    if (count < 0 || count > kMaxTablePoints) return 0;
    size_t bytes = size_t(count) * 8 + 16;
    return bytes <= available ? bytes : 0;
}

std::vector<uint8_t> EncodeStoredInput(const StoredInput& in)
{
    tq::ByteWriter w;
    InputDescription d = in.description;
    d.hasLookupTable = in.table.empty() ? 0 : 1;
    d.hasFormula = in.formula.empty() ? 0 : 1;
    EncodeInputDescription(d, w);
    if (d.hasLookupTable) w.bytes(in.table.data(), in.table.size());
    if (d.hasFormula) {
        w.bytes(in.formula.data(), in.formula.size());
        w.u8(0);
    }
    return w.buffer();
}

bool DecodeStoredInput(const uint8_t* data, size_t n, StoredInput* out)
{
    tq::ByteReader r(data, n);
    StoredInput in;
    if (!DecodeInputDescription(r, in.description)) return false;
    if (in.description.hasLookupTable) {
        size_t bytes = LookupTableBytes(data + r.pos(), r.remaining());
        if (bytes == 0) return false;
        in.table.assign(data + r.pos(), data + r.pos() + bytes);
        r.skip(bytes);
    }
    if (in.description.hasFormula) {
        const uint8_t* p = data + r.pos();
        const void* nul = std::memchr(p, 0, r.remaining());
        if (!nul) return false;
        in.formula.assign(reinterpret_cast<const char*>(p), size_t(static_cast<const uint8_t*>(nul) - p));
    }
    *out = std::move(in);
    return true;
}

std::vector<StoredRecord> LoadStoredInputs()
{
    std::vector<StoredRecord> records;
    tq::RegistryKey key;
    if (!key.Open(StoreKeyName())) return records;
    auto count = key.ReadDword("LogChainCount");
    if (!count) return records;
    int n = int(int32_t(*count));
    if (n <= 0) return records;
    if (n > kMaxStoredInputs) n = kMaxStoredInputs;
    for (int i = 0; i < n; ++i) {
        StoredRecord rec;
        if (auto bytes = key.ReadBytes(RecordName(i)))
            rec.valid = DecodeStoredInput(bytes->data(), bytes->size(), &rec.input);
        records.push_back(std::move(rec));
    }
    return records;
}

bool SaveStoredInputs(const std::vector<StoredInput>& inputs)
{
    tq::RegistryKey key;
    if (!key.Create(StoreKeyName())) return false;
    uint32_t old = key.ReadDword("LogChainCount").value_or(0);
    // Records first, the count last: a crash half-way never leaves a count
    // that names missing records.
    for (size_t i = 0; i < inputs.size(); ++i) {
        auto bytes = EncodeStoredInput(inputs[i]);
        if (key.WriteBinary(RecordName(int(i)), bytes.data(), uint32_t(bytes.size())) != tq::RegResult::Ok) return false;
    }
    if (key.WriteDword("LogChainCount", uint32_t(inputs.size())) != tq::RegResult::Ok) return false;
    for (uint32_t i = uint32_t(inputs.size()); i < old && i < uint32_t(kMaxStoredInputs); ++i)
        key.DeleteValue(RecordName(int(i)));
    return true;
}

} // namespace znx
