/*
 * Serialises the chain store's pieces (file header, device record, channel block and lookup table)
 * as little-endian fields in declaration order, and holds small per-type facts: channel count,
 * head-slot and air-fuel tests, and palette colours. Each Decode routine reads fields in the same
 * order its Encode writes them, then reports the reader's state, so one short read fails the whole
 * item. The device and channel decoders also cut text fields that carry no NUL. A device record
 * may be shorter than the full size, and then only its leading fields change.
 */
#include "vqchain/ChainRecords.h"

#include "znx/Palette.h"

namespace vq {

namespace {

// Indexed by device type; ChannelsPerDeviceType returns 0 for any type outside the table, the same
// as the listed zero entries.
const int kChannelsPerType[kChainDeviceTypes] = {
    6, 0, 5, 1, 0, 0, 9, 1, 9, 5, 5, 4, 4, 16, 16, 16,  // 0..15
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,                    // 16..26
    1, 4, 1, 4, 4, 4,                                   // 27..32
};

// Ends a text field that carries no NUL, leaving a terminated one untouched.
template <size_t N>
void Terminate(char (&field)[N], size_t maxLen = N - 1) {
    // Looks for a NUL in the first maxLen+1 bytes and never past the array. For a name with maxLen
    // 8, a NUL anywhere in bytes 0..8 keeps the text; otherwise byte 8 is overwritten so at most
    // eight characters remain.
    for (size_t i = 0; i <= maxLen && i < N; ++i)
        if (field[i] == 0) return;
    field[maxLen] = 0;
}

} // namespace

PaletteColour ChannelPalette(int index) {
    // An index outside 0..kPaletteColours-1 falls back to colour 0 instead of reading past the
    // palette.
    const uint8_t* c = znx::kChannelPalette[(index >= 0 && index < znx::kPaletteColours) ? index : 0];
    return {c[0], c[1], c[2]};
}

void SetBlockColour(ChannelBlock& block, PaletteColour colour) {
    block.red = colour.red;
    block.green = colour.green;
    block.blue = colour.blue;
}

int ChannelsPerDeviceType(int type) { return (type >= 0 && type < kChainDeviceTypes) ? kChannelsPerType[type] : 0; }

bool MayTakeHeadSlot(int type) { return type == 1 || type == 2 || type == 8; }

bool IsChainAirFuelType(int type) {
    if (type < 0 || type >= kChainDeviceTypes) return false;
    // Bit `type % 32` of the constant mask gives the answer, so a type of 32 or more reads bit
    // type−32.
    return (0xF82100F9u >> (type % 32)) & 1u;
}

DeviceRecord FreeDeviceRecord() {
    DeviceRecord d;
    // The memset also clears padding and every text and config byte, so only the two fields set
    // below differ from zero.
    std::memset(&d, 0, sizeof d);
    d.type = kTypeFree;
    d.position = kPositionNone;
    return d;
}

// Five little-endian int32 fields, in the order DecodeHeader reads them back.
void EncodeHeader(const LogChainFileHeader& h, tq::ByteWriter& w) {
    w.i32le(h.headerSize);
    w.i32le(h.version);
    w.i32le(h.recordSize);
    w.i32le(h.deviceCount);
    w.i32le(h.blockSize);
}

bool DecodeHeader(tq::ByteReader& r, LogChainFileHeader& h) {
    h.headerSize = r.i32le();
    h.version = r.i32le();
    h.recordSize = r.i32le();
    h.deviceCount = r.i32le();
    h.blockSize = r.i32le();
    // Every field is read unconditionally and one check of the reader at the end decides, so a
    // truncated header fails as a whole.
    return r.ok();
}

void EncodeDeviceRecord(const DeviceRecord& d, tq::ByteWriter& w) {
    w.i32le(d.type);
    w.bytes(d.name, sizeof d.name);
    w.i32le(d.accessory);
    w.i32le(d.inChain);
    w.i32le(d.position);
    w.i32le(d.chainCapable);
    w.u32le(d.blocksWord);
    w.i32le(d.blockCount);
    w.bytes(d.deviceConfig, sizeof d.deviceConfig);
}

bool DecodeDeviceRecord(tq::ByteReader& r, size_t size, DeviceRecord& d) {
    // A size larger than the full record, or larger than what is left, is refused: the reader is
    // moved past its end and false is returned.
    if (size > size_t(kDeviceRecordSize) || r.remaining() < size) {
        r.skip(r.remaining() + 1);
        return false;
    }
    // Shorter records fill what they carry; the rest keeps its values.
    uint8_t raw[kDeviceRecordSize];
    // Encodes the record's current values into a full-size buffer first, so the incoming bytes
    // overwrite only a prefix. For example, a 4-byte record replaces type and leaves name,
    // position and config as they were. This needs EncodeDeviceRecord to produce at least
    // kDeviceRecordSize bytes.
    tq::ByteWriter current;
    EncodeDeviceRecord(d, current);
    std::memcpy(raw, current.buffer().data(), kDeviceRecordSize);
    r.bytes(raw, size);
    tq::ByteReader f(raw, sizeof raw);
    d.type = f.i32le();
    f.bytes(d.name, sizeof d.name);
    d.accessory = f.i32le();
    d.inChain = f.i32le();
    d.position = f.i32le();
    d.chainCapable = f.i32le();
    d.blocksWord = f.u32le();
    d.blockCount = f.i32le();
    f.bytes(d.deviceConfig, sizeof d.deviceConfig);
    // The name is cut to eight characters when the stored bytes carry no NUL among the first nine.
    Terminate(d.name, 8);
    return r.ok();
}

void EncodeChannelBlock(const ChannelBlock& b, tq::ByteWriter& w) {
    w.i32le(b.index);
    w.i32le(b.link);
    w.bytes(b.name, sizeof b.name);
    w.bytes(b.unit, sizeof b.unit);
    w.bytes(b.device, sizeof b.device);
    w.u8(b.deviceType);
    // Padding bytes are carried through like any field, keeping every later field at its fixed
    // offset.
    w.bytes(b.pad130, sizeof b.pad130);
    w.i32le(b.active);
    w.u8(b.red);
    w.bytes(b.pad137, sizeof b.pad137);
    w.i32le(b.kind);
    w.u8(b.input);
    w.u8(b.afrTimes10);
    w.u8(b.green);
    w.u8(b.blue);
    w.f32le(b.min);
    w.f32le(b.max);
    for (float v : b.values) w.f32le(v);
    for (int32_t c : b.codes) w.i32le(c);
    w.i32le(b.sequence);
    w.i32le(b.reserved);
    w.u32le(b.lookupWord);
    w.f32le(b.rangeLow);
    w.f32le(b.rangeHigh);
    w.bytes(b.tail, sizeof b.tail);
}

bool DecodeChannelBlock(tq::ByteReader& r, ChannelBlock& b) {
    // The whole block size is checked up front, so a block that is too short changes no field of
    // b.
    if (r.remaining() < size_t(kChannelBlockSize)) {
        r.skip(r.remaining() + 1);
        return false;
    }
    b.index = r.i32le();
    b.link = r.i32le();
    r.bytes(b.name, sizeof b.name);
    r.bytes(b.unit, sizeof b.unit);
    r.bytes(b.device, sizeof b.device);
    b.deviceType = r.u8();
    r.bytes(b.pad130, sizeof b.pad130);
    b.active = r.i32le();
    b.red = r.u8();
    r.bytes(b.pad137, sizeof b.pad137);
    b.kind = r.i32le();
    b.input = r.u8();
    b.afrTimes10 = r.u8();
    b.green = r.u8();
    b.blue = r.u8();
    b.min = r.f32le();
    b.max = r.f32le();
    for (float& v : b.values) v = r.f32le();
    for (int32_t& c : b.codes) c = r.i32le();
    b.sequence = r.i32le();
    b.reserved = r.i32le();
    b.lookupWord = r.u32le();
    b.rangeLow = r.f32le();
    b.rangeHigh = r.f32le();
    r.bytes(b.tail, sizeof b.tail);
    // Each text field without a NUL gets its last byte cleared.
    Terminate(b.name);
    Terminate(b.unit);
    Terminate(b.device);
    return r.ok();
}

void EncodeLookupTable(const LookupTable& t, tq::ByteWriter& w) {
    // The count comes from the vector. DecodeLookupTable accepts only 1..kMaxLookupPoints points,
    // so a table outside that range cannot be read back.
    w.i32le(int32_t(t.points.size()));
    w.i32le(t.reserved);
    for (const LookupPoint& p : t.points) {
        w.f32le(p.value);
        w.f32le(p.volts);
    }
    w.bytes(t.spare.data(), t.spare.size());
}

bool DecodeLookupTable(tq::ByteReader& r, LookupTable& t) {
    int32_t n = r.i32le();
    // The count is checked before anything is resized: it must be 1..kMaxLookupPoints, and the
    // reader must still hold n eight-byte points plus 12 more bytes.
    if (!r.ok() || n < 1 || n > kMaxLookupPoints || r.remaining() < size_t(n) * 8 + 12) {
        r.skip(r.remaining() + 1);
        return false;
    }
    t.reserved = r.i32le();
    t.points.resize(size_t(n));
    for (LookupPoint& p : t.points) {
        p.value = r.f32le();
        p.volts = r.f32le();
    }
    r.bytes(t.spare.data(), t.spare.size());
    return r.ok();
}

} // namespace vq
