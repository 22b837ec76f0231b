#pragma once
// An in-process link to a simulated device: what the programmer writes goes
// straight into the device, and its answer comes back with the device's
// timing. Tests install it in place of a serial port, the USB adapter or the
// network link.

#include <memory>

#include "vqlink/LinkTransport.h"
#include "vqsim/SimDevice.h"
#include "vqsim/TimedOutput.h"

namespace vqsim {

class SimLink : public vq::LinkTransport {
public:
    SimLink(std::shared_ptr<SimDevice> device, vq::LinkKind kind = vq::LinkKind::Usb);

    vq::LinkKind Kind() const override { return m_kind; }
    bool Write(const uint8_t* data, size_t length, size_t* written) override;
    int Read(uint8_t* buffer, size_t max, vq::LinkClock::time_point deadline) override;
    void Purge() override { m_output.DropReady(); }

    // Bytes that arrive from the device's side without being asked for,
    // delayMs from now.
    void Inject(const std::vector<uint8_t>& bytes, int delayMs = 0);

    SimDevice& Device() { return *m_device; }
    // Whether bytes of the device's answers have not reached the reader yet.
    bool OutputWaiting() const { return !m_output.Empty(); }

private:
    std::shared_ptr<SimDevice> m_device;
    vq::LinkKind m_kind;
    TimedOutput m_output;
};

} // namespace vqsim
