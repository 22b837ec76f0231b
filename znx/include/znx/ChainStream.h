#pragma once
// Writing the device-chain byte stream (the simulator and tests speak it),
// the chain description that travels in chain messages and logger files, and
// the ".q32" logger file around them.

#include "platform/ByteCodec.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace znx {

// ------------------------------------------------------------ packets

struct ChainReading {
    enum Kind { Plain, Mixture, MixtureAux } kind = Plain;
    uint8_t status = 0;       // mixture readings: function code 0-7
    uint16_t value = 0;       // 13 bits
    uint8_t afrTimes10 = 147; // mixture readings: 8 bits
    uint8_t auxGain = 0;      // MixtureAux: 0-7
    uint16_t auxCode = 0;     // MixtureAux: 10 bits
};

constexpr int kMaxPacketWords = 255;

// Appends one data packet; false (nothing appended) when the readings need
// more than 255 words.
bool AppendDataPacket(std::vector<uint8_t>& out, const std::vector<ChainReading>& readings);
// Appends an other packet: two flag bytes giving `flags` (bit 7 and the low
// seven bits), then the body, padded to whole words. False when too long.
bool AppendOtherPacket(std::vector<uint8_t>& out, uint8_t flags, const uint8_t* body, size_t n);
// Appends a bare 16-byte reading of a single mixture device (no chain).
void AppendMixtureOnlyReading(std::vector<uint8_t>& out, const ChainReading& mixture, const uint16_t plain[5]);

// ------------------------------------------------------ chain description

// Flags of the chain message: the chain's answer to the query command.
constexpr uint8_t kChainMessageFlags = 0xC3;
constexpr uint8_t kChainQueryCommand = 'C';
constexpr int kChainEntryBytes = 8;
constexpr int kChainInputsPerEntry = 8;
// The mode byte of an input that only reports on (nonzero) or off: it
// becomes a bit input of the frame, not an analog one.
constexpr uint8_t kModeOnOff = 0xFE;

// One device of a chain: entry bytes 0 type, 1 accessory (255 none), 2 readings
// it puts into each data packet, 3 reserved, 4-7 serial number; its block
// entry holds the mode/range byte of inputs 0-7 (255 = default).
struct ChainDevice {
    uint8_t type = 255;
    uint8_t accessory = 255;
    uint8_t readings = 0;
    uint32_t serial = 0;
    uint8_t modeRange[kChainInputsPerEntry] = {255, 255, 255, 255, 255, 255, 255, 255};
};

struct ChainDescription {
    std::vector<uint8_t> table;  // L1 - 2 bytes of device entries
    std::vector<uint8_t> block;  // L2 - 2 bytes
    std::vector<uint16_t> codes; // channel codes of a datalogger's own inputs (K)
    int deviceCount() const { return int(table.size() / kChainEntryBytes); }
};

enum class ChainParse { Ok, Short, Invalid };

// Reads "L1, table, L2, block" (lengths little-endian, each counting its own
// two bytes). Lengths below 2 and a code count beyond the block are invalid.
ChainParse ParseChainDescription(tq::ByteReader& r, ChainDescription* out);
// Writes the same layout; the code list goes after the device block entries.
void EncodeChainDescription(const ChainDescription& d, tq::ByteWriter& w);
ChainDescription MakeChainDescription(const std::vector<ChainDevice>& devices,
                                      const std::vector<uint16_t>& codes = {});
std::vector<ChainDevice> ChainDevices(const ChainDescription& d);

// ------------------------------------------------------------ .q32 files

struct Q32Date {
    uint8_t month = 1, day = 1, year = 0, hour = 0, minute = 0, second = 0; // year - 2000
};

struct Q32Session {
    Q32Date date;
    size_t offset = 0; // first bus byte in the file
    size_t size = 0;   // bus bytes up to the next session or the end
};

struct Q32File {
    ChainDescription chain;
    std::vector<Q32Session> sessions;
};

enum class Q32Error {
    None,
    BadMagic, // not "GK32LOG"
    Invalid,  // impossible lengths or counts
    Short,    // the file ends inside its header
};

Q32Error ParseQ32(const uint8_t* data, size_t n, Q32File* out);

struct Q32SessionData {
    Q32Date date;
    std::vector<uint8_t> bytes;
};
std::vector<uint8_t> BuildQ32(const ChainDescription& chain, const std::vector<Q32SessionData>& sessions);

} // namespace znx
