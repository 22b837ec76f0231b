// The shared channel table as another process may leave it: any bytes in
// every field. The host's reads and a client's whole round (attach, declare,
// set, detach) must stay inside the table and the caller's buffers.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>

#include "vdevbridge/SharedChannelTable.h"

namespace {

// Which process ids count as alive comes from the input too, without asking
// the system about ids a file made up.
bool Alive(int32_t pid) { return pid > 0 && pid % 3 != 0; }

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    alignas(vdev::SharedChannelTable) static uint8_t memory[sizeof(vdev::SharedChannelTable)];
    std::memset(memory, 0, sizeof memory);
    std::memcpy(memory, data, std::min(size, sizeof memory));
    // As mapped memory is: the bytes are taken as the table they lie in.
    auto* table = std::launder(reinterpret_cast<vdev::SharedChannelTable*>(memory));
    const int32_t self = 4;   // alive by the rule above, like the process itself

    (void)vdev::HasOtherLiveProcess(*table, self, Alive);
    vdev::ChannelTableAccess host(table, self, Alive);
    uint8_t record[znx::kInputDescriptionBytes];
    const int32_t count = host.InputCount();
    if (count < 0 || count > vdev::kMaxChannels) std::abort();
    for (int32_t i = -1; i <= vdev::kMaxChannels; ++i) host.GetInputDescription(i, record);
    uint8_t frame[1040];
    std::memset(frame, 0xAA, sizeof frame);
    host.GetData(frame);
    // vdevGetData owns the head and the channel slots, nothing behind them.
    for (size_t k = 268; k < sizeof frame; ++k)
        if (frame[k] != 0xAA) std::abort();

    vdev::ChannelTableAccess client(table, 5, Alive);
    client.AttachSharedTable();
    (void)client.IsHostAttached();
    const int index = client.AddSharedChannel("Boost", "psi", -1.0, 30.0, size > 0 ? data[0] & 1 : 0);
    const int extended = client.AddSharedChannelEx("Oil", "C", 0, 150, 0, "DEVICE", 1, 2, 3);
    for (int i : {index, extended, -1, 0, 30, 31}) client.SetSharedValue(i, 12.5);
    client.DetachSharedTable();
    (void)client.ClearSharedTable();
    host.OpenHost();
    host.GetData(frame);
    host.CloseHost();
    return 0;
}
