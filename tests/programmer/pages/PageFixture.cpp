/*
 * Gives each page test a scripted message sink in place of the current one and zero identify
 * pauses, and restores both on teardown after closing the port. Connect attaches a simulated
 * device of the given type and identity on link 3, identifies and reads it, then clears its
 * command log. LastData and Count then see only the commands the test itself causes.
 */
#include "PageFixture.h"

#include "testsupport/QtTestApp.h"
#include "vqdevice/DeviceIdentity.h"
#include "vqdevice/Identification.h"
#include "vqlink/Link.h"
#include "vqsim/SimLink.h"

namespace pagetest {

void PageTest::SetUp() {
    tqtest::TestApplication();
    m_previous = tq::SetMessageSink(&m_sink);
    vq::SetIdentifyPauses(0, 0);
}

void PageTest::TearDown() {
    vq::ClosePort();
    tq::SetMessageSink(m_previous);
    vq::SetIdentifyPauses(100, 250);
}

std::shared_ptr<vqsim::SimDevice> PageTest::Connect(int type, uint16_t firmware, uint8_t variant) {
    vqsim::SimIdentity identity;
    identity.firmwareVersion = firmware;
    identity.variant = variant;
    auto device = std::make_shared<vqsim::SimDevice>(type, identity);
    vq::AdoptLink(std::make_unique<vqsim::SimLink>(device), 3);
    EXPECT_EQ(vq::IdentifyDevice(3), 1);
    vq::DownloadDeviceConfig();
    device->ClearCommandLog();
    return device;
}

// Later matches overwrite earlier ones, so the data of the last matching command is kept.
std::vector<uint8_t> PageTest::LastData(const vqsim::SimDevice& device, uint8_t command) {
    std::vector<uint8_t> data;
    for (const vqsim::SimCommand& c : device.CommandLog())
        if (c.command == command) data = c.data;
    return data;
}

int PageTest::Count(const vqsim::SimDevice& device, uint8_t command) {
    int n = 0;
    for (const vqsim::SimCommand& c : device.CommandLog()) n += c.command == command;
    return n;
}

} // namespace pagetest
