#pragma once
// The simulated device chain: which devices it has, the bytes of each frame
// it streams, and the values those frames carry, so a test can check what
// arrived against what was sent. Frame values depend only on the sequence
// number modulo 1024, which slot 1 carries as it is.

#include "znx/ChainStream.h"

#include <cstdint>
#include <string>
#include <vector>

namespace znxsim {

class SimChain {
public:
    // Default: a wideband meter (mixture + five inputs) and a five-input box.
    SimChain();
    // "type:readings[,type:readings...]"; false on bad text.
    bool Parse(const std::string& spec);
    // The last n readings of the last device become on/off inputs (n at most
    // eight and at most its readings); false when they cannot.
    bool SetOnOffInputs(int n);
    // The state on/off input k of the chain reports in frame `seq`: each
    // switches about once a second, input k a frame later than input k-1.
    // Input k (from 0) of device d (from 1) reports mode/range m (mode in the
    // high nibble), as a device set up that way does; false when there is no such input.
    bool SetInputMode(int d, int k, uint8_t m);
    // Device d (from 1) reports serial number s; by default device n has
    // 1001 * n. False when there is no such device.
    bool SetSerial(int d, uint32_t s);
    static uint16_t OnOffValue(uint32_t seq, int k) { return uint16_t(((seq + uint32_t(k)) / 12u) % 2u); }
    // A single meter without a chain: bare mixture readings.
    void SetDirect(bool direct) { m_direct = direct; }
    bool direct() const { return m_direct; }

    const std::vector<znx::ChainDevice>& devices() const { return m_devices; }
    int readings() const;
    bool hasMixture() const;

    znx::ChainDescription Description(const std::vector<uint16_t>& codes = {}) const;
    std::vector<uint8_t> ChainMessage() const;
    // The bytes of frame `seq`: one data packet, or one bare reading when direct.
    std::vector<uint8_t> FrameBytes(uint32_t seq) const;

    // The raw value slot `slot` carries in frame `seq`.
    static uint16_t Value(uint32_t seq, int slot, bool mixtureSlot);
    static constexpr uint8_t kAfrTimes10 = 147;

private:
    std::vector<znx::ChainDevice> m_devices;
    bool m_direct = false;
};

// The meter's log memory: `sessions` runs of `samples` samples each, of six
// 10-bit channels. Each run starts on a page of its own, and its sample
// numbers jump ahead of the previous run's, as after the meter was switched
// off and on again.
class MeterMemory {
public:
    explicit MeterMemory(int samples = 0, int sessions = 1) : m_samples(samples), m_sessions(sessions) {}
    void Clear() { m_samples = 0; }
    // Samples held in all (the status fill level).
    int samples() const { return m_samples * m_sessions; }
    std::vector<uint8_t> Page(int page) const; // 256 bytes
    // The number of the first sample of run `session`.
    int FirstNumber(int session) const { return session * (m_samples + kSessionJump); }
    static uint16_t Code(int sample, int channel) { return uint16_t((sample * 7 + channel * 150) % 1024); }
    static constexpr int kSessionJump = 100;

private:
    int m_samples;
    int m_sessions;
};

} // namespace znxsim
