#pragma once
// A private registry store and folder per test, and builders of chain files.

#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/MessageSink.h"
#include "testsupport/TempDir.h"
#include "vqchain/LogChain.h"

namespace vqtest {

class ChainEnv : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;
    std::filesystem::path Dir() const { return m_dir; }
    void WriteFile(const std::filesystem::path& path, const std::vector<uint8_t>& bytes);

    tqtest::TempDir m_temp{"vqchain"};
    std::filesystem::path m_dir = m_temp.path();
    tq::ScriptedMessageSink m_sink;
    tq::MessageSink* m_previousSink = nullptr;
};

vq::LookupTable MakeTable(std::vector<vq::LookupPoint> points);
// A device with n channels whose values, names and tables differ.
vq::ChainDevice MakeDevice(int type, const char* name, int inChain, int position, int channels, bool tables);
std::vector<uint8_t> ChainFileBytes(const std::vector<vq::ChainDevice>& devices, int recordSize = 2088,
                                    int blockSize = 8628);

} // namespace vqtest
