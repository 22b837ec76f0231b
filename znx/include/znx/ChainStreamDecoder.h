#pragma once
// Rebuilds sample frames from the device-chain byte stream, one byte at a
// time. The same decoder serves the live link and the bytes a datalogger
// stored in its ".q32" files.
//
// The stream: bytes with bit 7 set are header bytes, data bytes have bit 7
// clear; a value word is two data bytes H, L giving ((H & 0x3F) << 7) | (L & 0x7F).
//  - Packet header P0 P1: (P0 & 0xA2) == 0xA2, P1 has bit 7 set; the length in
//    words is ((P0 & 1) << 7) | (P1 & 0x7F). P0 bit 4 set = data packet.
//  - Data packet words: a word whose H has (H & 0xA2) == 0x80 (three words) or
//    (H & 0xE2) == 0x42 (two words) is a mixture reading: its L carries the
//    air/fuel multiplier, its next word the mixture value, and the three-word
//    form a third word with the auxiliary reading. Every other word is a plain
//    value. Each reading fills the next slot.
//  - Other packets carry two flag bytes and a body (chain messages).
//  - A single mixture device without a chain sends bare 16-byte readings.
// The first three packets after the start or a resynchronisation give no
// frame: a frame is only trusted once the stream has been followed a while.

#include "znx/records.h"

#include <cstddef>
#include <cstdint>

namespace znx {

class ChainStreamDecoder {
public:
    static constexpr size_t kRawBufferSize = 512;

    ChainStreamDecoder() { Clear(); ResetFrame(); }

    // Back to hunting for a packet; the drop-three counters restart.
    void Clear();
    // Empties the frame being filled: slots 0-31 "no data", no multiplier yet.
    void ResetFrame();
    // Returns 1 when a frame (or an other packet) is complete, else 0.
    int FeedByte(uint8_t byte);

    const SampleFrame& frame() const { return m_frame; }
    // 0 for data frames; the flags of an other packet (0x80 | low bits of its second byte).
    uint8_t packetFlags() const { return m_packetFlags; }
    // True when the last completed unit was a data packet or a bare mixture reading.
    bool lastWasData() const { return m_lastWasData; }
    // True when the last completed unit was a bare mixture reading (no chain).
    bool lastWasMixtureOnly() const { return m_lastWasData && m_mixtureOnly; }
    // Body of the last other packet (after its two flag bytes).
    const uint8_t* rawData() const { return m_raw; }
    size_t rawSize() const { return m_rawSize; }

private:
    int Resync();
    int EndOfDataPacket();
    void StoreReading(uint8_t status, int16_t value);
    int AfterDataByte();

    SampleFrame m_frame;
    uint8_t m_packetFlags = 0;
    size_t m_byteIndex = 0;
    uint8_t m_raw[kRawBufferSize];
    size_t m_rawSize = 0;
    uint8_t m_header = 0;
    int m_leadPackets = 0;
    int m_dataPackets = 0;
    bool m_mixtureOnly = false;
    bool m_lastWasData = false;
    int m_bytesLeft = 0;
    int m_state = 0;
    int m_marks = 0;
    uint16_t m_syncWord = 0;
    bool m_lengthHigh = false;
    bool m_dataPacket = false;
    int m_slot = 0;
    uint8_t m_word = 0;      // first byte of a word
    uint8_t m_mixStatus = 0;
};

} // namespace znx
