#pragma once
// The USB adapter: bulk endpoints of one device, found by VID/PID. The
// libusb-1.0 pipe talks to the hardware; MockUsbPipe serves tests.

#include "platform/ByteChannel.h"

#include <cstdint>
#include <deque>
#include <memory>
#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

namespace tq {

struct UsbPipeSettings {
    uint16_t vendorId = 0x04B4;
    uint16_t productId = 0x1004;
    uint8_t inEndpoint = 0x82;   // bulk in, read in 64-byte pieces
    uint8_t outEndpoint = 0x03;  // bulk out
    int interfaceNumber = 0;
};

// Settings with $TRAKMERE_USB ("vid:pid[:in:out]", hexadecimal) applied over defaults.
UsbPipeSettings UsbPipeSettingsFromEnvironment(UsbPipeSettings defaults = UsbPipeSettings());
// Parses "vid:pid[:in:out]" in hexadecimal; false (and *out unchanged) on bad text.
bool ParseUsbPipeSettings(const std::string& text, UsbPipeSettings* out);

class UsbPipe : public ByteChannel {
public:
    // Opens the device and claims its interface.
    virtual bool Open() = 0;
    // Aborts and resets both pipes (clears halts, drops queued input).
    virtual void ResetPipes() = 0;
    void Purge() override { ResetPipes(); }
};

std::unique_ptr<UsbPipe> CreateLibUsbPipe(const UsbPipeSettings& settings);

// Scripted pipe: tests push what the device "sends" and read what was written.
class MockUsbPipe : public UsbPipe {
public:
    bool present = true;      // Open fails when false
    bool failWrites = false;

    bool Open() override;
    bool IsOpen() const override;
    void Close() override;
    void ResetPipes() override;
    int Write(const void* data, size_t n, int timeoutMs) override;
    int Read(void* data, size_t n, int timeoutMs) override;

    void PushIncoming(const std::vector<uint8_t>& bytes);
    std::vector<uint8_t> TakeWritten();
    int resets() const { return m_resets; }

private:
    mutable std::mutex m_mutex;
    std::condition_variable m_arrived;
    bool m_open = false;
    int m_resets = 0;
    std::deque<uint8_t> m_in;
    std::vector<uint8_t> m_out;
};

} // namespace tq
