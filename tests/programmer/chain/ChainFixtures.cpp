/*
 * Builds the inputs for the chain tests: ChainEnv gives each test its own registry directory and
 * message sink and resets the chain's process-wide state, MakeDevice and MakeTable fill a device
 * record with channels and optional lookup tables, and ChainFileBytes encodes a header followed by
 * each device into the bytes WriteFile stores. SetUp must run before the fixtures are used, and
 * TearDown puts back the sink SetUp replaced.
 */
#include "ChainFixtures.h"

#include <cstdlib>
#include <fstream>
#include <unistd.h>

#include "vqchain/ZelpodIni.h"

namespace vqtest {

void ChainEnv::SetUp() {
    std::filesystem::create_directories(m_dir / "registry");
    setenv("TRAKMERE_REGISTRY_DIR", (m_dir / "registry").c_str(), 1);
    // The sink in place before is kept so TearDown can restore it; without TearDown, later code
    // would keep writing to this test's sink.
    m_previousSink = tq::SetMessageSink(&m_sink);
    vq::CLogChain::ResetProcessStateForTest();
    vq::FreeZelpodTable();
}

void ChainEnv::TearDown() {
    tq::SetMessageSink(m_previousSink);
}

void ChainEnv::WriteFile(const std::filesystem::path& path, const std::vector<uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

vq::LookupTable MakeTable(std::vector<vq::LookupPoint> points) {
    vq::LookupTable t;
    t.reserved = 7;
    t.points = std::move(points);
    t.spare = {1, 2, 3, 4, 5, 6, 7, 8};
    return t;
}

vq::ChainDevice MakeDevice(int type, const char* name, int inChain, int position, int channels, bool tables) {
    vq::ChainDevice d;
    d.rec = vq::FreeDeviceRecord();
    d.rec.type = type;
    vq::SetText(d.rec.name, name, 8);
    d.rec.inChain = inChain;
    d.rec.position = position;
    d.rec.chainCapable = 1;
    d.rec.deviceConfig[0] = 0x5A;
    d.rec.deviceConfig[2047] = 0xA5;
    for (int i = 0; i < channels; ++i) {
        vq::ChainChannel c;
        c.block.index = 256 + i;
        c.block.link = -1;
        std::string channelName = std::string(name) + "_" + std::to_string(i);
        vq::SetText(c.block.name, channelName.c_str());
        vq::SetText(c.block.device, name, 8);
        c.block.deviceType = uint8_t(type);
        c.block.kind = 2;
        c.block.input = uint8_t(i);
        c.block.tail[259] = uint8_t(i + 1);
        for (int k = 0; k < vq::kConversionSteps; ++k) {
            c.block.values[k] = float(k * (i + 1)) / 7.0f;
            c.block.codes[k] = 1023 - k;
        }
        // Only even-indexed channels get a table: with channels = 3 and tables on, channels 0 and
        // 2 do, and channel 2's middle point sits at 12.0.
        if (tables && i % 2 == 0)
        {
            c.lookup = MakeTable({{0.0f, 0.5f}, {float(i) + 10.0f, 2.5f}, {50.0f, 4.5f}});
            c.block.lookupWord = 1;
        }
        d.channels.push_back(std::move(c));
    }
    d.rec.blockCount = channels;
    // With zero channels both the block count and this word stay 0.
    d.rec.blocksWord = channels ? 1 : 0;
    return d;
}

std::vector<uint8_t> ChainFileBytes(const std::vector<vq::ChainDevice>& devices, int recordSize, int blockSize) {
    tq::ByteWriter w;
    // The header's device count comes from the vector's size, so it always matches the number of
    // devices written after it.
    vq::EncodeHeader({20, 1, recordSize, int32_t(devices.size()), blockSize}, w);
    for (const vq::ChainDevice& d : devices) vq::CLogChain::WriteDevice(d, w);
    return w.buffer();
}

} // namespace vqtest
