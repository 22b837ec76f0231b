#pragma once
// The device pages against an in-process simulated device, with a scripted
// message sink so nothing waits for a user.

#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

#include "platform/MessageSink.h"
#include "vqsim/SimDevice.h"

namespace pagetest {

class PageTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;
    // Connects a device of the type, identifies it and reads its images;
    // the command log starts empty.
    std::shared_ptr<vqsim::SimDevice> Connect(int type, uint16_t firmware = 0x1100, uint8_t variant = 0);
    // The data of the last command with this letter, empty when none was sent.
    static std::vector<uint8_t> LastData(const vqsim::SimDevice& device, uint8_t command);
    static int Count(const vqsim::SimDevice& device, uint8_t command);

    tq::ScriptedMessageSink m_sink;
    tq::MessageSink* m_previous = nullptr;
};

} // namespace pagetest
