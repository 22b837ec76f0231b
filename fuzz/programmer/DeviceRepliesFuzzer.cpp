// What a device answers is outside data: a damaged cable, another device
// on the port or a device of a newer firmware can say anything. The bytes
// here are every reply in turn, whatever was asked: identification, the
// images of the type found, the stoichiometric ratio and the name.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "vqdevice/DeviceIdentity.h"
#include "vqdevice/DeviceTables.h"
#include "vqdevice/Identification.h"
#include "vqdevice/ImageStores.h"
#include "vqlink/DeviceCommand.h"
#include "vqlink/Link.h"

namespace {

class ReplyLink : public vq::LinkTransport {
public:
    ReplyLink(const uint8_t* data, size_t size) : m_data(data), m_size(size) {}
    vq::LinkKind Kind() const override { return vq::LinkKind::Usb; }
    // Once the replies are used up the device is gone: commands then fail at
    // once instead of each waiting out its pauses.
    bool Write(const uint8_t*, size_t length, size_t* written) override {
        *written = m_pos < m_size ? length : 0;
        return m_pos < m_size;
    }
    // A reply shorter than asked ends the link: waiting for the rest would
    // only cost its deadline.
    int Read(uint8_t* buffer, size_t max, vq::LinkClock::time_point) override {
        if (m_size - m_pos < max) {
            m_pos = m_size;
            return -1;
        }
        std::memcpy(buffer, m_data + m_pos, max);
        m_pos += max;
        return int(max);
    }
    // The device answers after it was asked; nothing arrives unasked here.
    void Purge() override {}

private:
    const uint8_t* m_data;
    size_t m_size;
    size_t m_pos = 0;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool setUp = [] {
        vq::SetIdentifyPauses(0, 0);
        return true;
    }();
    (void)setUp;
    vq::SetEchoMode(false);
    vq::SetCommandDeviceType(vq::kUnknownDeviceType);
    vq::CurrentIdentity() = vq::DeviceIdentity{};
    vq::Stores().ClearAll();
    vq::AdoptLink(std::make_unique<ReplyLink>(data, size), 7);
    if (vq::IdentifyDevice(7)) {
        const vq::DeviceIdentity& id = vq::CurrentIdentity();
        if (id.typeIndex >= vq::kDeviceTypeCount && id.typeIndex != vq::kUnknownDeviceType) std::abort();
        vq::DownloadDeviceConfig();
        vq::ReadDisplayImages();
        vq::ReadInputBoxImages();
        if (vq::ReadDeviceName().size() > 8) std::abort();
    }
    vq::ClosePort();
    return 0;
}
