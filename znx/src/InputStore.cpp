#include "InputStore.h"

#include "platform/ByteCodec.h"
#include "platform/RegistryKey.h"

#include <cstdio>
#include <cstring>
#include <strings.h>

namespace znx {

const char kSettingsKeyName[] = "Software\\quellarczivizididev\\Trakmere2.0 0";
const char kStoreSubKey[] = "ZNX";

namespace {

const char kRecordPrefix[] = "LogChain_";
const char kSourcePrefix[] = "LogChainSource_";

std::string Numbered(const char* prefix, int i)
{
    char name[32];
    std::snprintf(name, sizeof name, "%s%02d", prefix, i);
    return name;
}

std::string RecordName(int i) { return Numbered(kRecordPrefix, i); }
std::string SourceName(int i) { return Numbered(kSourcePrefix, i); }

// The number of a "LogChain_nn" or "LogChainSource_nn" value, or -1.
int NumberOf(const std::string& name)
{
    for (const char* prefix : {kRecordPrefix, kSourcePrefix}) {
        const size_t n = std::strlen(prefix);
        if (name.size() <= n || name.size() > n + 3 || strncasecmp(name.c_str(), prefix, n) != 0) continue;
        int v = 0;
        for (size_t i = n; i < name.size(); ++i) {
            if (name[i] < '0' || name[i] > '9') return -1;
            v = v * 10 + (name[i] - '0');
        }
        return v;
    }
    return -1;
}

std::string StoreKeyName() { return std::string(kSettingsKeyName) + "\\" + kStoreSubKey; }

// How many records the set holds: the count when it reads as one, else the
// records there are, from the first up to the first missing. A set is never
// stored empty, so a count of 0 is as damaged as a negative one.
int StoredCount(const tq::RegistryKey& key)
{
    const auto count = key.ReadDword("LogChainCount");
    if (count && int32_t(*count) > 0 && int32_t(*count) <= kMaxStoredInputs) return int(*count);
    int n = 0;
    while (n < kMaxStoredInputs && key.ReadBytes(RecordName(n))) ++n;
    return n;
}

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

std::vector<uint8_t> EncodeInputSource(const InputSource& s)
{
    tq::ByteWriter w;
    w.u32le(s.serial);
    w.u8(s.type);
    w.u8(s.accessory);
    w.u8(s.mode);
    w.u8(s.flags);
    return w.buffer();
}

std::optional<InputSource> DecodeInputSource(const uint8_t* data, size_t n)
{
    if (!data || n != kInputSourceBytes) return std::nullopt;
    tq::ByteReader r(data, n);
    InputSource s;
    s.serial = r.u32le();
    s.type = r.u8();
    s.accessory = r.u8();
    s.mode = r.u8();
    s.flags = r.u8();
    return s;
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
    const int n = StoredCount(key);
    for (int i = 0; i < n; ++i) {
        StoredRecord rec;
        if (auto bytes = key.ReadBytes(RecordName(i)))
            rec.valid = DecodeStoredInput(bytes->data(), bytes->size(), &rec.input);
        if (auto bytes = key.ReadBytes(SourceName(i)); bytes && rec.valid)
            rec.input.source = DecodeInputSource(bytes->data(), bytes->size());
        records.push_back(std::move(rec));
    }
    return records;
}

bool SaveStoredInputs(const std::vector<StoredInput>& inputs)
{
    tq::RegistryKey key;
    if (!key.Create(StoreKeyName())) return false;
    // The whole set in one replacement of the key's file: records move to
    // other numbers when devices swap or one comes or goes in front, so any
    // state between the old set and the new one could hold a configuration in
    // no record, or a record beside another record's report.
    tq::RegBatch set;
    for (size_t i = 0; i < inputs.size(); ++i) {
        set.WriteBinary(RecordName(int(i)), EncodeStoredInput(inputs[i]));
        if (inputs[i].source) set.WriteBinary(SourceName(int(i)), EncodeInputSource(*inputs[i].source));
    }
    set.WriteDword("LogChainCount", uint32_t(inputs.size()));
    // Every other record and report goes: those past the count (also what a
    // damaged count hid) and the reports of records that have none now.
    set.DeleteMatching([](const std::string& name) { return NumberOf(name) >= 0; });
    return key.Apply(set) == tq::RegResult::Ok;
}

} // namespace znx
