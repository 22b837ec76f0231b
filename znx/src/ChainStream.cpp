/*
 * Writes and reads the chain's byte formats: data packets of readings, other packets with a flag
 * word and raw body, bare mixture-only readings, the two-section chain description with its
 * optional code list, and the logger file of a magic, a chain description and dated sessions. Each
 * writer has a matching reader: AppendDataPacket and AppendMixtureOnlyReading feed the stream
 * decoder, EncodeChainDescription pairs with ParseChainDescription, MakeChainDescription with
 * ChainDevices, and BuildQ32 with ParseQ32. In both packet kinds, bit 7 is set only in header and
 * length bytes, and the flag and data words below keep it clear.
 */
#include "znx/ChainStream.h"

#include <algorithm>
#include <cstring>

namespace znx {

namespace {

void PushWord(std::vector<uint8_t>& out, uint16_t v)
{
    // Only bits 0-12 of the value travel, high six bits first, so neither byte has bit 7 set; 1000
    // goes out as 0x07, 0x68.
    out.push_back(uint8_t((v >> 7) & 0x3F));
    out.push_back(uint8_t(v & 0x7F));
}

// The words a reading adds to a packet's length: a mixture reading is a header/AFR word plus its
// value word, and the aux form adds a gain/code word.
int ReadingWords(const ChainReading& r)
{
    switch (r.kind) {
    case ChainReading::Mixture: return 2;
    case ChainReading::MixtureAux: return 3;
    default: return 1;
    }
}

void PushReading(std::vector<uint8_t>& out, const ChainReading& r)
{
    if (r.kind == ChainReading::Plain) {
        PushWord(out, r.value);
        return;
    }
    // The status goes in bits 2-4 and bit 7 of the AFR tenths in bit 0, leaving bits 1 and 5 to
    // the 0x80 or 0x42 marker that tells the three-word form from the two-word one.
    uint8_t h = uint8_t(((r.status & 7) << 2) | ((r.afrTimes10 >> 7) & 1));
    h |= r.kind == ChainReading::MixtureAux ? 0x80 : 0x42;
    out.push_back(h);
    out.push_back(uint8_t(r.afrTimes10 & 0x7F));
    PushWord(out, r.value);
    if (r.kind == ChainReading::MixtureAux) {
        // Gain in bits 3-5, the top three bits of the aux code in bits 0-2, its low seven bits in
        // the next byte.
        out.push_back(uint8_t(((r.auxGain & 7) << 3) | ((r.auxCode >> 7) & 7)));
        out.push_back(uint8_t(r.auxCode & 0x7F));
    }
}

const char kQ32Magic[7] = {'G', 'K', '3', '2', 'L', 'O', 'G'};
const char kSessionMagic[7] = {'S', 'E', 'S', 'S', 'I', 'O', 'N'};

} // namespace

bool AppendDataPacket(std::vector<uint8_t>& out, const std::vector<ChainReading>& readings)
{
    int words = 0;
    for (const auto& r : readings) words += ReadingWords(r);
    // The count travels as one bit in the header byte and seven in the length byte.
    if (words > kMaxPacketWords) return false;
    // 0xB2 marks a data packet and 0xA2 another kind; bit 0x10 is the difference.
    out.push_back(uint8_t(0xB2 | ((words >> 7) & 1)));
    out.push_back(uint8_t(0x80 | (words & 0x7F)));
    for (const auto& r : readings) PushReading(out, r);
    return true;
}

bool AppendOtherPacket(std::vector<uint8_t>& out, uint8_t flags, const uint8_t* body, size_t n)
{
    // The length counts the flag word and the body padded to whole words: a 5-byte body gives 2 +
    // 5 + 1 = 8 bytes, 4 words.
    size_t bytes = 2 + n + (n & 1);
    size_t words = bytes / 2;
    if (words > size_t(kMaxPacketWords)) return false;
    out.push_back(uint8_t(0xA2 | ((words >> 7) & 1)));
    out.push_back(uint8_t(0x80 | (words & 0x7F)));
    // Bit 7 of the flags moves to a byte of its own, as the reader takes a flag byte with bit 7
    // for a new packet.
    out.push_back(uint8_t((flags & 0x80) ? 1 : 0));
    out.push_back(uint8_t(flags & 0x7F));
    out.insert(out.end(), body, body + n);
    if (n & 1) out.push_back(0);
    return true;
}

// A reading outside any packet: the three-word mixture reading then five plain words, 16 bytes in
// all.
void AppendMixtureOnlyReading(std::vector<uint8_t>& out, const ChainReading& mixture, const uint16_t plain[5])
{
    ChainReading r = mixture;
    r.kind = ChainReading::MixtureAux;
    PushReading(out, r);
    for (int i = 0; i < 5; ++i) PushWord(out, plain[i]);
}

ChainParse ParseChainDescription(tq::ByteReader& r, ChainDescription* out)
{
    ChainDescription d;
    // Each section length counts its own two length bytes, so a table of two 8-byte entries is
    // stored as 18; under 2 cannot occur.
    uint16_t l1 = r.u16le();
    if (!r.ok()) return ChainParse::Short;
    if (l1 < 2) return ChainParse::Invalid;
    d.table.resize(l1 - 2u);
    if (!d.table.empty() && !r.bytes(d.table.data(), d.table.size())) return ChainParse::Short;
    uint16_t l2 = r.u16le();
    if (!r.ok()) return ChainParse::Short;
    if (l2 < 2) return ChainParse::Invalid;
    d.block.resize(l2 - 2u);
    if (!d.block.empty() && !r.bytes(d.block.data(), d.block.size())) return ChainParse::Short;
    // A code list exists only when the block is longer than the table; it is looked for at the
    // table's size into the block, behind the 0xBE 0xEF marker and a 16-bit count.
    if (l1 < l2) {
        // The code list sits right after the device entries of the block.
        size_t at = l1 - 2u;
        // A block too short to hold the marker and its count has no list.
        if (at + 4 <= d.block.size() && d.block[at] == 0xBE && d.block[at + 1] == 0xEF) {
            size_t k = tq::LoadLE16(&d.block[at + 2]);
            // A count claiming more codes than the block holds fails the whole description instead
            // of cutting the list short.
            if (at + 4 + 2 * k > d.block.size()) return ChainParse::Invalid;
            for (size_t i = 0; i < k; ++i) d.codes.push_back(tq::LoadLE16(&d.block[at + 4 + 2 * i]));
        }
    }
    *out = std::move(d);
    return ChainParse::Ok;
}

void EncodeChainDescription(const ChainDescription& d, tq::ByteWriter& w)
{
    w.u16le(uint16_t(d.table.size() + 2));
    if (!d.table.empty()) w.bytes(d.table.data(), d.table.size());
    w.u16le(uint16_t(d.block.size() + 2));
    if (!d.block.empty()) w.bytes(d.block.data(), d.block.size());
}

ChainDescription MakeChainDescription(const std::vector<ChainDevice>& devices, const std::vector<uint16_t>& codes)
{
    ChainDescription d;
    for (const auto& dev : devices) {
        d.table.push_back(dev.type);
        d.table.push_back(dev.accessory);
        d.table.push_back(dev.readings);
        // Byte 3 of each entry is written as zero and ChainDevices does not read it; the serial
        // fills bytes 4-7.
        d.table.push_back(0);
        uint8_t serial[4];
        tq::StoreLE32(serial, dev.serial);
        d.table.insert(d.table.end(), serial, serial + 4);
        d.block.insert(d.block.end(), dev.modeRange, dev.modeRange + kChainInputsPerEntry);
    }
    if (!codes.empty()) {
        d.block.push_back(0xBE);
        d.block.push_back(0xEF);
        uint8_t b[2];
        tq::StoreLE16(b, uint16_t(codes.size()));
        d.block.insert(d.block.end(), b, b + 2);
        for (uint16_t c : codes) {
            tq::StoreLE16(b, c);
            d.block.insert(d.block.end(), b, b + 2);
        }
        d.codes = codes;
    }
    return d;
}

std::vector<ChainDevice> ChainDevices(const ChainDescription& d)
{
    std::vector<ChainDevice> devices;
    for (int i = 0; i < d.deviceCount(); ++i) {
        const uint8_t* e = &d.table[size_t(i) * kChainEntryBytes];
        ChainDevice dev;
        dev.type = e[0];
        dev.accessory = e[1];
        dev.readings = e[2];
        dev.serial = tq::LoadLE32(e + 4);
        size_t at = size_t(i) * kChainInputsPerEntry;
        // A block too short for this device's whole entry leaves its modeRange as the ChainDevice
        // default.
        if (at + kChainInputsPerEntry <= d.block.size())
            std::memcpy(dev.modeRange, &d.block[at], kChainInputsPerEntry);
        devices.push_back(dev);
    }
    return devices;
}

Q32Error ParseQ32(const uint8_t* data, size_t n, Q32File* out)
{
    if (n < sizeof kQ32Magic || std::memcmp(data, kQ32Magic, sizeof kQ32Magic) != 0) return Q32Error::BadMagic;
    tq::ByteReader r(data, n);
    // Skips the seven-byte magic and the six zero bytes BuildQ32 writes after it.
    r.skip(13);
    Q32File f;
    switch (ParseChainDescription(r, &f.chain)) {
    case ChainParse::Short: return Q32Error::Short;
    case ChainParse::Invalid: return Q32Error::Invalid;
    case ChainParse::Ok: break;
    }
    const uint8_t* end = data + n;
    // Sessions are found by their magic alone; a head is the magic plus six date bytes, and a body
    // runs to the next magic or the end of the file.
    const uint8_t* p = std::search(data + r.pos(), end, kSessionMagic, kSessionMagic + 7);
    while (p != end) {
        if (size_t(end - p) < 13) break; // a session head cut off by the end of the file
        Q32Session s;
        s.date = {p[7], p[8], p[9], p[10], p[11], p[12]};
        const uint8_t* body = p + 13;
        const uint8_t* next = std::search(body, end, kSessionMagic, kSessionMagic + 7);
        s.offset = size_t(body - data);
        s.size = size_t(next - body);
        f.sessions.push_back(s);
        p = next;
    }
    *out = std::move(f);
    return Q32Error::None;
}

std::vector<uint8_t> BuildQ32(const ChainDescription& chain, const std::vector<Q32SessionData>& sessions)
{
    tq::ByteWriter w;
    w.bytes(kQ32Magic, sizeof kQ32Magic);
    w.zeros(6);
    EncodeChainDescription(chain, w);
    for (const auto& s : sessions) {
        w.bytes(kSessionMagic, sizeof kSessionMagic);
        const Q32Date& d = s.date;
        w.u8(d.month); w.u8(d.day); w.u8(d.year); w.u8(d.hour); w.u8(d.minute); w.u8(d.second);
        w.bytes(s.bytes.data(), s.bytes.size());
    }
    return w.buffer();
}

} // namespace znx
