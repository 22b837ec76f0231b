#include "znx/ChainStreamDecoder.h"

#include <cstring>

namespace znx {

namespace {
bool IsThreeWordMixture(uint8_t h) { return (h & 0xA2) == 0x80; }
bool IsMixtureStart(uint8_t h) { return IsThreeWordMixture(h) || (h & 0xE2) == 0x42; }
int16_t Word13(uint8_t h, uint8_t l) { return int16_t(((h & 0x3F) << 7) | (l & 0x7F)); }
} // namespace

void ChainStreamDecoder::Clear()
{
    m_state = 0;
    m_marks = 0;
    m_syncWord = 0;
    m_leadPackets = 0;
    m_dataPackets = 0;
    m_bytesLeft = 0;
}

void ChainStreamDecoder::ResetFrame()
{
    std::memset(&m_frame, 0, sizeof m_frame);
    for (int i = 0; i < 32; ++i) m_frame.slots[i].status = kStatusNoData;
    m_frame.afrTimes10 = -1;
    m_frame.auxReading = -1.0f;
    m_frame.channelCount = 0;
    m_slot = 0;
}

int ChainStreamDecoder::Resync()
{
    m_leadPackets = 0;
    m_dataPackets = 0;
    m_state = 0;
    return 0;
}

void ChainStreamDecoder::StoreReading(uint8_t status, int16_t value)
{
    // A chain may report more readings than a frame has analog slots; the rest are dropped.
    if (m_slot < kAnalogSlots) {
        SampleSlot& s = m_frame.slots[m_slot];
        s.status = status;
        s.spare = 0;
        s.value = value;
        s.state = 0;
    }
    if (m_slot <= kAnalogSlots) ++m_slot;
}

int ChainStreamDecoder::EndOfDataPacket()
{
    m_state = 0;
    m_lastWasData = true;
    int& counter = m_mixtureOnly ? m_leadPackets : m_dataPackets;
    if (counter < 3) {
        ++counter;
        return 0;
    }
    return 1;
}

// Counts a byte of a data packet or bare reading; at its end the unit is complete.
int ChainStreamDecoder::AfterDataByte()
{
    if (--m_bytesLeft <= 0) return EndOfDataPacket();
    return 0;
}

int ChainStreamDecoder::FeedByte(uint8_t b)
{
    // The byte before this one, whatever state read it: a bare mixture reading
    // starts only after a data byte.
    const bool afterDataByte = (m_syncWord & 0x80) == 0;
    m_syncWord = uint16_t((m_syncWord << 8) | b);

    switch (m_state) {
    case 0:
        m_packetFlags = 0;
        if ((b & 0xA2) == 0xA2) {
            ResetFrame();
            m_mixtureOnly = false;
            m_marks = 0;
            m_lengthHigh = (b & 1) != 0;
            m_dataPacket = (b & 0x10) != 0;
            m_header = b;
            m_state = 1;
        } else if (IsThreeWordMixture(b) && afterDataByte) {
            ResetFrame();
            m_header = b;
            m_bytesLeft = 15;
            m_byteIndex = 1; // the start byte was the first of its word
            m_mixtureOnly = true;
            m_marks = 6;
            m_state = 4;
        }
        return 0;

    case 1: {
        if (!(b & 0x80)) return Resync();
        int words = (m_lengthHigh ? 128 : 0) + (b & 0x7F);
        m_bytesLeft = 2 * words;
        m_byteIndex = 0;
        if (m_bytesLeft == 0) {
            // An empty packet carries nothing: no sample, and it does not
            // count towards the packets dropped after a start.
            m_state = 0;
        } else if (m_dataPacket) {
            m_state = 3;
            m_byteIndex = 0;
        } else {
            m_rawSize = 0;
            m_state = 9;
        }
        return 0;
    }

    case 9:
    case 10:
    case 2:
        // The flag word is two 7-bit bytes. A byte with bit 7 there starts a
        // packet: what looked like a header was line noise, and taking its
        // length as a body would swallow hundreds of real bytes.
        if (m_state != 2 && (b & 0x80)) return Resync();
        if (m_state == 9) {
            m_packetFlags = (b & 1) ? 0x80 : 0;
            m_state = 10;
        } else if (m_state == 10) {
            m_packetFlags |= b & 0x7F;
            m_state = 2;
        } else if (m_rawSize < kRawBufferSize) {
            m_raw[m_rawSize++] = b;
        }
        ++m_byteIndex;
        if (--m_bytesLeft <= 0) {
            m_state = 0;
            m_lastWasData = false;
            return 1;
        }
        return 0;

    case 3:
        if ((m_byteIndex & 1) == 0) {
            m_header = b;
            if (IsMixtureStart(b)) {
                m_state = 4;
            } else if (b & 0x80) {
                return Resync();
            } else {
                m_word = b;
            }
        } else {
            if (b & 0x80) return Resync();
            StoreReading(kStatusPlain, Word13(m_word, b));
            if (m_marks > 0) --m_marks;
        }
        ++m_byteIndex;
        return AfterDataByte();

    case 4:
    case 5:
    case 6:
    case 7:
    case 8:
        if (b & 0x80) return Resync();
        switch (m_state) {
        case 4:
            m_mixStatus = uint8_t((m_header >> 2) & 7);
            if (m_frame.afrTimes10 == -1) m_frame.afrTimes10 = (b & 0x7F) | ((m_header & 1) << 7);
            m_marks = IsThreeWordMixture(m_header) ? 6 : 0;
            m_state = 5;
            break;
        case 5:
            m_word = b;
            m_state = 6;
            break;
        case 6:
            StoreReading(m_mixStatus, Word13(m_word, b));
            if (!m_mixtureOnly && m_marks == 0) {
                m_state = 3;
            } else {
                if (m_marks > 0) --m_marks;
                m_state = 7;
            }
            break;
        case 7:
            m_word = b;
            m_state = 8;
            break;
        case 8:
            m_frame.auxReading = float(((m_word & 7) * 128 + (b & 0x7F)) * ((m_word >> 3) & 7) * 5) / 1023.0f;
            m_state = 3;
            break;
        }
        ++m_byteIndex;
        return AfterDataByte();
    }
    return Resync();
}

} // namespace znx
