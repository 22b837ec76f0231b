/*
 * Models a chain of simulated devices and builds the bytes sent for it: a chain-description
 * message and numbered data frames. The device list starts as a default two-device chain, can be
 * replaced from a text spec, and is adjusted by per-input setters before frames are built. Value
 * derives readings from the sequence number and slot alone, and MeterMemory builds 256-byte memory
 * pages of bit-packed codes.
 */
#include "SimChain.h"

#include <algorithm>

#include <cstdlib>

namespace znxsim {

SimChain::SimChain()
{
    znx::ChainDevice meter;
    meter.type = 0;
    meter.readings = 6;
    meter.serial = 1001;
    znx::ChainDevice box;
    box.type = 9;
    box.readings = 5;
    box.serial = 2002;
    m_devices = {meter, box};
}

// The spec is comma-separated type:readings items such as 0:6,9:5; any bad item returns false and
// leaves the chain unchanged.
bool SimChain::Parse(const std::string& spec)
{
    std::vector<znx::ChainDevice> devices;
    size_t pos = 0;
    while (pos < spec.size()) {
        size_t comma = spec.find(',', pos);
        std::string item = spec.substr(pos, comma == std::string::npos ? std::string::npos : comma - pos);
        size_t colon = item.find(':');
        if (colon == std::string::npos) return false;
        char* end = nullptr;
        long type = std::strtol(item.c_str(), &end, 10);
        // The type's digits must run exactly up to the colon, and the readings must fill the rest
        // of the item.
        if (end != item.c_str() + colon || type < 0 || type > 255) return false;
        long readings = std::strtol(item.c_str() + colon + 1, &end, 10);
        if (*end || readings < 0 || readings > 64) return false;
        znx::ChainDevice d;
        d.type = uint8_t(type);
        d.readings = uint8_t(readings);
        // Serials follow position, as the default chain's do.
        d.serial = uint32_t(1001 * (devices.size() + 1));
        devices.push_back(d);
        if (comma == std::string::npos) break;
        pos = comma + 1;
    }
    if (devices.empty()) return false;
    m_devices = devices;
    return true;
}

bool SimChain::SetOnOffInputs(int n)
{
    // Marks the last n readings of the last device as on/off; with 5 readings and n of 2, inputs 3
    // and 4 change.
    if (m_devices.empty() || n < 0 || n > znx::kChainInputsPerEntry) return false;
    znx::ChainDevice& d = m_devices.back();
    if (n > d.readings || d.readings > znx::kChainInputsPerEntry) return false;
    for (int k = d.readings - n; k < d.readings; ++k) d.modeRange[k] = znx::kModeOnOff;
    return true;
}

bool SimChain::SetInputMode(int d, int k, uint8_t m)
{
    if (d < 1 || d > int(m_devices.size())) return false;
    znx::ChainDevice& dev = m_devices[size_t(d - 1)];
    if (k < 0 || k >= dev.readings || k >= znx::kChainInputsPerEntry) return false;
    dev.modeRange[k] = m;
    return true;
}

bool SimChain::SetSerial(int d, uint32_t serial)
{
    if (d < 1 || d > int(m_devices.size())) return false;
    m_devices[size_t(d - 1)].serial = serial;
    return true;
}

int SimChain::readings() const
{
    int n = 0;
    for (const auto& d : m_devices) n += d.readings;
    return n;
}

namespace {
bool MixtureType(uint8_t t)
{
    switch (t) {
    case 0: case 3: case 6: case 7: case 8: case 27: case 28: case 29: case 30: case 31: case 32: return true;
    default: return false;
    }
}
} // namespace

bool SimChain::hasMixture() const
{
    // Only the first device counts, and only when its type is a mixture type with at least one
    // reading.
    return !m_devices.empty() && MixtureType(m_devices[0].type) && m_devices[0].readings > 0;
}

uint16_t SimChain::Value(uint32_t seq, int slot, bool mixtureSlot)
{
    // seq wraps at 1024; a mixture slot gives 500 plus half of that, and plain slot k adds 97
    // times k-1, so seq 10 in slot 3 gives 204.
    uint32_t s = seq % 1024;
    if (mixtureSlot) return uint16_t(500 + s / 2);
    return uint16_t((s + 97u * uint32_t(slot > 0 ? slot - 1 : 0)) % 1024);
}

znx::ChainDescription SimChain::Description(const std::vector<uint16_t>& codes) const
{
    return znx::MakeChainDescription(m_devices, codes);
}

std::vector<uint8_t> SimChain::ChainMessage() const
{
    tq::ByteWriter w;
    znx::EncodeChainDescription(Description(), w);
    std::vector<uint8_t> out;
    znx::AppendOtherPacket(out, znx::kChainMessageFlags, w.buffer().data(), w.size());
    return out;
}

std::vector<uint8_t> SimChain::FrameBytes(uint32_t seq) const
{
    std::vector<uint8_t> out;
    // Direct mode ignores the chain and always sends one mixture reading and five plain ones in
    // slots 1 to 5.
    if (m_direct) {
        znx::ChainReading m{znx::ChainReading::MixtureAux, 0, Value(seq, 0, true), kAfrTimes10, 1,
                            uint16_t(seq % 1024)};
        uint16_t plain[5];
        for (int i = 0; i < 5; ++i) plain[i] = Value(seq, i + 1, false);
        znx::AppendMixtureOnlyReading(out, m, plain);
        return out;
    }
    std::vector<znx::ChainReading> readings;
    int slot = 0, onOff = 0;
    for (const auto& d : m_devices) {
        for (int k = 0; k < d.readings; ++k) {
            znx::ChainReading r;
            // On/off inputs use their own counter and do not advance slot, so plain slots count
            // only the other readings.
            if (k < znx::kChainInputsPerEntry && d.modeRange[k] == znx::kModeOnOff) {
                r.value = OnOffValue(seq, onOff++);
                readings.push_back(r);
                continue;
            }
            if (k == 0 && MixtureType(d.type)) {
                r.kind = znx::ChainReading::MixtureAux;
                r.value = Value(seq, slot, true);
                r.afrTimes10 = kAfrTimes10;
                r.auxGain = 1;
                r.auxCode = uint16_t(seq % 1024);
            } else {
                r.value = Value(seq, slot, false);
            }
            ++slot;
            readings.push_back(r);
        }
    }
    znx::AppendDataPacket(out, readings);
    return out;
}

std::vector<uint8_t> MeterMemory::Page(int page) const
{
    std::vector<uint8_t> p(256, 0);
    // Sessions span whole pages of 32 samples; 70 samples give 3 pages per session, with the last
    // page holding 6 valid samples.
    const int pagesPerSession = (m_samples + 31) / 32;
    if (pagesPerSession == 0 || page >= pagesPerSession * m_sessions) return p; // byte 0 = 0: no more data
    const int session = page / pagesPerSession;
    const int offset = (page % pagesPerSession) * 32;
    const int valid = std::min(32, m_samples - offset);
    const int first = FirstNumber(session) + offset;
    // The header holds the valid count, then the first sample number as 24 bits, high byte first.
    p[0] = uint8_t(valid);
    p[1] = uint8_t(first >> 16);
    p[2] = uint8_t(first >> 8);
    p[3] = uint8_t(first);
    // Sixteen records of 15 bytes fill bytes 16 to 255, each holding two samples of six codes, so
    // every page encodes 32 samples even when fewer are valid.
    for (int rec = 0; rec < 16; ++rec) {
        // Twelve 10-bit values packed as a little-endian bit stream.
        uint8_t* r = &p[size_t(16 + rec * 15)];
        for (int j = 0; j < 12; ++j) {
            int sample = first + rec * 2 + j / 6;
            uint32_t v = Code(sample, j % 6);
            // Bit j*10+bit of the record goes to that byte and bit, so value 1's lowest bit lands
            // in byte 1, bit 2; only the low 10 bits of each code are kept.
            for (int bit = 0; bit < 10; ++bit)
                if (v & (1u << bit)) r[(j * 10 + bit) / 8] |= uint8_t(1u << ((j * 10 + bit) % 8));
        }
    }
    return p;
}

} // namespace znxsim
