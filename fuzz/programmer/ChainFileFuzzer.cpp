// Device-chain and settings files, and recorded logger inputs, from any bytes.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "platform/MessageSink.h"
#include "vqchain/ChannelSources.h"
#include "vqchain/LogChain.h"

namespace {
// Answers every message with Ok and every prompt with no text, so a load that reports or asks
// something never waits for a user.
class QuietSink : public tq::MessageSink {
public:
    tq::MsgResult ShowMessage(const tq::MessageRequest&) override { return tq::MsgResult::Ok; }
    std::optional<std::string> Prompt(const tq::PromptRequest&) override { return std::nullopt; }
};
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static QuietSink sink;
    // Runs on the first input only: the settings store points at a directory that does not exist,
    // and messages go to the quiet sink for the rest of the run.
    static bool once = [] {
        setenv("TRAKMERE_REGISTRY_DIR", "/nonexistent/vq-chain-fuzz", 1);
        tq::SetMessageSink(&sink);
        return true;
    }();
    (void)once;
    std::vector<uint8_t> bytes(data, data + size);
    // The parity of the input's size picks the constructor argument, 1 for odd sizes and 8 for
    // even ones.
    vq::CLogChain chain(size % 2 ? 1 : 8);
    // Only a load that returns 1 goes on to write each record back, then remove the device at
    // position 0 and insert a copy of record 0.
    if (chain.LoadBytes(bytes) == 1) {
        for (int i = 0; i < chain.Capacity(); ++i) {
            tq::ByteWriter w;
            vq::CLogChain::WriteDevice(chain.Record(i), w);
        }
        chain.RemoveDevice(chain.FindByPosition(0));
        chain.InsertDevice(&chain.Record(0), 256);
    }
    vq::LoggedInput input;
    // The same bytes are also tried as a logged-input description and as a meter input record;
    // each becomes a channel only when its decoder accepts it.
    if (vq::CopyInputDescription(data, size, &input)) {
        vq::ChainChannel channel;
        vq::InputDescriptionToChannel(channel, input, 14.7f);
    }
    vq::MeterInputRecord record;
    if (vq::DecodeMeterInputRecord(data, size, &record)) {
        vq::ChainChannel channel;
        vq::DeviceRecord device = vq::FreeDeviceRecord();
        vq::FillChannelFromDatalogger(device, channel, record, std::nullopt);
    }
    return 0;
}
