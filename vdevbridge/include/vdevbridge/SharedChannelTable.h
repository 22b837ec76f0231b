#pragma once
// The channel table that every process using the virtual device shares.
// Clients declare channels and set values; the host reads descriptions and
// frames. The first fields keep the layout the host side has always seen;
// what we need for crash recovery comes after them.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>

#include "znx/records.h"

namespace vdev {

constexpr int kMaxChannels = 31;   // indices 0 to 30
constexpr int kDataSlots = 32;     // the data area has one slot more than channels
constexpr int kProcessEntries = 64;
constexpr int kMapperEntries = 128;
constexpr size_t kDataAreaBytes = 392;
constexpr size_t kNameChars = 63;
constexpr size_t kUnitChars = 47;
constexpr size_t kDeviceNameChars = 8;
constexpr int32_t kDescriptionTag = 65536;
constexpr int32_t kRangeSteps = 1024;
constexpr int32_t kAfrTimes10 = 147;

// Result codes of the add operations.
constexpr int kHostAttached = -1;
constexpr int kTableFull = -2;

// Values and status codes are stored natively; the table is only shared
// between processes of one machine, and ours are little-endian like the
// frames the host receives.
static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "shared table assumes a little-endian host");
static_assert(std::atomic<int32_t>::is_always_lock_free && std::atomic<int16_t>::is_always_lock_free &&
              std::atomic<uint8_t>::is_always_lock_free,
              "counters in shared memory must be lock-free");

struct DataSlot {
    std::atomic<uint8_t> status;
    uint8_t spare;
    std::atomic<int16_t> value;
    uint8_t reserved[4];
};
static_assert(sizeof(DataSlot) == 8, "data slot is 8 bytes");

struct DataArea {
    uint8_t head[16];
    DataSlot slots[kDataSlots];
    uint8_t tail[120];
};
static_assert(sizeof(DataArea) == kDataAreaBytes, "data area is 392 bytes");

// Live control instances of one process, so that the instances of a process
// that died can be taken back out of the live count.
struct ProcessEntry {
    std::atomic<int32_t> pid;        // 0 free, -1 being released
    std::atomic<int32_t> instances;
};

struct SharedChannelTable {
    DataArea data;
    std::atomic<int32_t> hostAttached;
    std::atomic<int32_t> liveInstances;
    std::atomic<int32_t> channelCount;
    uint8_t records[kMaxChannels][znx::kInputDescriptionBytes];
    // Process id of the host that set hostAttached, so that a host that died
    // without closing does not lock clients out.
    std::atomic<int32_t> hostPid;
    ProcessEntry processes[kProcessEntries];
    // Process id of the client that declared each channel (0 unknown), so
    // that the channels of a client that died read as no data.
    std::atomic<int32_t> channelOwner[kMaxChannels];
    // Process id of every mapping of the table (0 free), attached or not: a
    // process that only maps the table (a host between vdevClose and its next
    // vdevOpen) still uses it, and no one may clear or remove it meanwhile.
    std::atomic<int32_t> mappers[kMapperEntries];
};
static_assert(offsetof(SharedChannelTable, hostAttached) == 392 &&
              offsetof(SharedChannelTable, liveInstances) == 396 &&
              offsetof(SharedChannelTable, channelCount) == 400 &&
              offsetof(SharedChannelTable, records) == 404 &&
              offsetof(SharedChannelTable, hostPid) == 404 + 31 * 232 &&
              offsetof(SharedChannelTable, channelOwner) == 404 + 31 * 232 + 4 + kProcessEntries * 8 &&
              offsetof(SharedChannelTable, mappers) == 404 + 31 * 232 + 4 + kProcessEntries * 8 + kMaxChannels * 4,
              "shared table layout");

// Whether a process still exists (a zombie counts as existing).
bool ProcessExists(int32_t pid);

// Whether the table's own records name a live process other than `self`: a
// mapping, an open host, or a process with control instances. The lock file
// tells the same unless someone deleted it; these records cannot be deleted.
bool HasOtherLiveProcess(const SharedChannelTable& t, int32_t self,
                         const std::function<bool(int32_t)>& alive = &ProcessExists);

// Enters one mapping of process `pid` into the table's list of mappers and
// returns its entry (-1 when every entry belongs to a live process); an entry
// left by a process that died is taken over.
int RegisterMapper(SharedChannelTable& t, int32_t pid, const std::function<bool(int32_t)>& alive = &ProcessExists);
// Takes the entry that RegisterMapper gave back out of the list.
void UnregisterMapper(SharedChannelTable& t, int entry, int32_t pid);

// One process's view of the table: the operations the control and the
// exports call, plus the state that belongs to the process alone.
class ChannelTableAccess {
public:
    using AliveCheck = std::function<bool(int32_t pid)>;

    ChannelTableAccess(SharedChannelTable* table, int32_t pid, AliveCheck alive = &ProcessExists);

    // Control side. Texts are Windows-1252 bytes, NUL-terminated; null = empty.
    void AttachSharedTable();
    void DetachSharedTable();
    int ClearSharedTable();
    int IsHostAttached();
    int AddSharedChannel(const char* name, const char* units, double min, double max, int type);
    int AddSharedChannelEx(const char* name, const char* units, double min, double max, int type,
                           const char* devname, int devinput, int devtype, int devfunc);
    void SetSharedValue(int index, double value);

    // Host side.
    void OpenHost();
    void CloseHost();
    int32_t InputCount() const;
    // Fills 232 bytes; -1 (record all zero) for an index that does not exist.
    int GetInputDescription(int32_t index, uint8_t* record) const;
    // Fills the head and the first 31 slots of a 1040-byte frame. Channels of
    // a client that no longer exists read as no data, as a silent device's do.
    void GetData(uint8_t* frame) const;

    // The tag that AddSharedChannel stores as the device name.
    const char* DeviceTag() const { return m_tag; }
    SharedChannelTable* Table() const { return m_table; }

private:
    bool HostAttachedNow();
    void ResetDataArea(uint8_t status);
    void ReleaseDeadProcesses();
    void ChangeOwnInstances(int delta);
    static int32_t DecrementNotBelowZero(std::atomic<int32_t>& counter, int32_t by);
    int AddChannel(const char* name, const char* units, double min, double max, int type,
                   const char* devname, int devinput, int devtype, int devfunc, bool extended);

    SharedChannelTable* m_table;
    int32_t m_pid;
    AliveCheck m_alive;
    std::mutex m_tagLock;
    char m_tag[kDeviceNameChars + 1] = {};
};

// The 16-bit value stored for a channel: range channels in 1024 steps over
// [min, max], mixture channels as (lambda - 0.5) x 1000.
int16_t RangeValue(double value, float min, float max);
int16_t LambdaValue(double value);

// The process's own table: mapped on first use, shared with every other
// process that uses the virtual device under the same table name.
ChannelTableAccess& ProcessTable();

} // namespace vdev
