/*
 * Implements the table operations declared with SharedChannelTable: process liveness checks,
 * mapper registration, value scaling and the ChannelTableAccess methods that clients and the host
 * call. Clients attach (counted in liveInstances and in per-process entries), claim channel
 * indices by compare-and-swap, write encoded records and push values into data slots. The host
 * sets its pid and mark, then reads counts, descriptions and frames. Processes coordinate through
 * atomics and release stores rather than locks, and check stored process ids so that processes
 * that died are taken out of the counts, the host mark and channel ownership. A detach or release
 * that leaves no live instances clears the table, unless a host is attached.
 */
#include "vdevbridge/SharedChannelTable.h"

#include <cerrno>
#include <climits>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <ctime>

#include "platform/ByteCodec.h"

namespace vdev {

namespace {

constexpr size_t kKindOffset = offsetof(znx::InputDescription, kind);
constexpr size_t kMinOffset = offsetof(znx::InputDescription, rangeMin);
constexpr size_t kMaxOffset = offsetof(znx::InputDescription, rangeMax);
constexpr size_t kHeadBytes = 16;
// Slot i of a frame starts at 16 + 8 x i, so head and slots 0-30 take 264 bytes, and the status,
// pad and value of slot 31 add 4, giving 268.
constexpr size_t kSlotBytes = 8;
// The host frame's part that vdevGetData owns: head, slots 0-30 and the
// status, pad and value of slot 31.
constexpr size_t kFrameBytesFilled = 268;

float LoadFloat(const uint8_t* p) {
    // The record holds each limit as little-endian IEEE bits, which are copied into a float rather
    // than converted.
    uint32_t u = tq::LoadLE32(p);
    float f;
    std::memcpy(&f, &u, sizeof f);
    return f;
}

// Milliseconds since the system started, as a signed 32-bit number that
// wraps like the tick counter the tags have always been made from.
int32_t TickCount() {
    timespec ts{};
    clock_gettime(CLOCK_BOOTTIME, &ts);
    // Example: 4000.25 s since start gives 4000250; past 2^31 ms (about 24.8 days) the result
    // turns negative, because only the low 32 bits are kept.
    uint64_t ms = uint64_t(ts.tv_sec) * 1000u + uint64_t(ts.tv_nsec) / 1000000u;
    return int32_t(uint32_t(ms));
}

// Names become identifiers the host can use in formulas and file names.
bool IsReplacedInName(char c) {
    switch (c) {
    case ' ': case '%': case '&': case '*': case '+': case '-': case '.': case '/': case '|':
        return true;
    default:
        return false;
    }
}

// The conversion of the original arithmetic, without its undefined cases:
// anything that does not fit an int32 (NaN included) gives INT32_MIN, as the
// processor's own conversion does.
int32_t TruncateToInt32(double v) {
    // Example: 12.9 gives 12, -12.9 gives -12 (truncation towards zero), and 3e9 gives INT32_MIN.
    if (!(v > -2147483649.0 && v < 2147483648.0)) return INT32_MIN;
    return int32_t(v);
}

} // namespace

bool ProcessExists(int32_t pid) {
    if (pid <= 0) return false;
    // EPERM means the process exists under another user; any other failure counts as gone, and
    // pids of 0 or below never exist.
    return kill(pid_t(pid), 0) == 0 || errno == EPERM;
}

bool HasOtherLiveProcess(const SharedChannelTable& t, int32_t self, const std::function<bool(int32_t)>& alive) {
    // Free entries (0), release marks (-1) and the caller itself never count.
    auto other = [&](int32_t pid) { return pid > 0 && pid != self && alive(pid); };
    // A host counts only while its mark is set, a process entry only while it has instances, and a
    // mapper entry whenever it holds a pid.
    if (t.hostAttached.load() == 1 && other(t.hostPid.load())) return true;
    for (const ProcessEntry& e : t.processes)
        if (e.instances.load() > 0 && other(e.pid.load())) return true;
    for (const auto& m : t.mappers)
        if (other(m.load())) return true;
    return false;
}

int RegisterMapper(SharedChannelTable& t, int32_t pid, const std::function<bool(int32_t)>& alive) {
    for (int pass = 0; pass < 2; ++pass) {
        for (int i = 0; i < kMapperEntries; ++i) {
            int32_t held = t.mappers[i].load();
            // First pass: free entries; second: entries of processes gone.
            if (pass == 0 ? held != 0 : (held <= 0 || held == pid || alive(held))) continue;
            // A failed exchange means another process took the entry first; the scan moves on.
            if (t.mappers[i].compare_exchange_strong(held, pid)) return i;
        }
    }
    return -1;
}

void UnregisterMapper(SharedChannelTable& t, int entry, int32_t pid) {
    if (entry < 0 || entry >= kMapperEntries) return;
    // Clears the entry only while it still holds pid, so an entry another process has taken is
    // left alone; the -1 of a failed registration is ignored above.
    t.mappers[entry].compare_exchange_strong(pid, 0);
}

int16_t RangeValue(double value, float min, float max) {
    double lo = min, hi = max;
    // A zero-width range would divide by zero; such a channel stores 0.
    if (lo == hi) return 0;
    double v = value;
    if (!(v >= lo)) v = lo;  // NaN counts as below the minimum
    if (v > hi) v = hi;
    // Example: min 0, max 5 and value 2.5 give 2.5 x 1023 / 5 + 0.5 = 512.0, so 512; a value of 7
    // is clamped to 5 and gives 1023.
    int32_t steps = TruncateToInt32((v - lo) * 1023.0 / (hi - lo) + 0.5);
    return int16_t(uint16_t(uint32_t(steps) & 0xFFFFu));
}

int16_t LambdaValue(double value) {
    // Example: lambda 1.0 gives 500 and 0.5 gives 0; values too large for int32, and NaN, give
    // INT32_MIN, whose low 16 bits are 0.
    int32_t v = TruncateToInt32((value - 0.5) * 1000.0);
    return int16_t(uint16_t(uint32_t(v) & 0xFFFFu));
}

ChannelTableAccess::ChannelTableAccess(SharedChannelTable* table, int32_t pid, AliveCheck alive)
    : m_table(table), m_pid(pid), m_alive(std::move(alive)) {}

bool ChannelTableAccess::HostAttachedNow() {
    SharedChannelTable& t = *m_table;
    if (t.hostAttached.load() != 1) return false;
    int32_t host = t.hostPid.load();
    // An unknown host pid (0 or below) and this process's own host count as attached without a
    // liveness check.
    if (host <= 0 || host == m_pid || m_alive(host)) return true;
    // The host died without closing: the virtual device is free again.
    if (t.hostPid.compare_exchange_strong(host, 0)) {
        int32_t attached = 1;
        t.hostAttached.compare_exchange_strong(attached, 0);
    }
    // Read again, so a host that opened meanwhile still reads as attached.
    return t.hostAttached.load() == 1;
}

void ChannelTableAccess::ResetDataArea(uint8_t status) {
    DataArea& d = m_table->data;
    std::memset(d.head, 0, sizeof d.head);
    std::memset(d.tail, 0, sizeof d.tail);
    for (DataSlot& s : d.slots) {
        s.value.store(0, std::memory_order_relaxed);
        s.spare = 0;
        std::memset(s.reserved, 0, sizeof s.reserved);
        // Status is stored last with release, so a reader that acquires it sees the zeroed value.
        s.status.store(status, std::memory_order_release);
    }
}

int32_t ChannelTableAccess::DecrementNotBelowZero(std::atomic<int32_t>& counter, int32_t by) {
    int32_t now = counter.load();
    int32_t next;
    // Example: a counter of 2 decremented by 5 stops at 0; a failed exchange reloads now and the
    // next value is worked out again.
    do next = now > by ? now - by : 0;
    while (!counter.compare_exchange_weak(now, next));
    return next;
}

// Takes the instances of processes that no longer exist out of the live
// count, doing for them the detach they never did.
void ChannelTableAccess::ReleaseDeadProcesses() {
    SharedChannelTable& t = *m_table;
    for (ProcessEntry& e : t.processes) {
        int32_t pid = e.pid.load();
        if (pid <= 0 || pid == m_pid || m_alive(pid)) continue;
        // The -1 mark keeps other releasers away and stops ChangeOwnInstances from claiming the
        // entry as free until it is set back to 0.
        if (!e.pid.compare_exchange_strong(pid, -1)) continue;  // another process took it
        int32_t lost = e.instances.exchange(0);
        e.pid.store(0);
        // When the dead process held the last instances, the table is cleared as its own detach
        // would have done; the clear is refused while a host is attached.
        if (lost > 0 && DecrementNotBelowZero(t.liveInstances, lost) == 0) ClearSharedTable();
    }
}

void ChannelTableAccess::ChangeOwnInstances(int delta) {
    SharedChannelTable& t = *m_table;
    ProcessEntry* own = nullptr;
    for (ProcessEntry& e : t.processes)
        if (e.pid.load() == m_pid) { own = &e; break; }
    if (!own && delta > 0) {
        for (ProcessEntry& e : t.processes) {
            int32_t free = 0;
            if (e.pid.compare_exchange_strong(free, m_pid)) {
                e.instances.store(0);
                own = &e;
                break;
            }
        }
    }
    // With every entry taken the process still counts, it just cannot be
    // taken back out should it die.
    if (!own) return;
    if (delta > 0) {
        own->instances.fetch_add(delta);
    } else if (DecrementNotBelowZero(own->instances, -delta) == 0) {
        int32_t self = m_pid;
        own->pid.compare_exchange_strong(self, 0);
    }
}

void ChannelTableAccess::AttachSharedTable() {
    {
        std::lock_guard<std::mutex> lock(m_tagLock);
        // Each attach makes a new tag, cut to 8 characters: tick 1234567890 gives V1234567. The
        // mutex keeps AddChannel from reading a half-written tag.
        std::snprintf(m_tag, sizeof m_tag, "V%d", TickCount());
    }
    // Dead processes are released first, so their instances cannot hold the count above zero and
    // skip the reset below.
    ReleaseDeadProcesses();
    // The first user after an empty count starts with every slot marked no data.
    if (m_table->liveInstances.load() == 0) ResetDataArea(znx::kStatusNoData);
    m_table->liveInstances.fetch_add(1);
    ChangeOwnInstances(+1);
}

void ChannelTableAccess::DetachSharedTable() {
    ReleaseDeadProcesses();
    ChangeOwnInstances(-1);
    if (DecrementNotBelowZero(m_table->liveInstances, 1) == 0) ClearSharedTable();
}

int ChannelTableAccess::ClearSharedTable() {
    // Channels cannot be removed under an attached host; the stored records stay and are hidden by
    // a count of 0.
    if (HostAttachedNow()) return -1;
    m_table->channelCount.store(0);
    for (auto& owner : m_table->channelOwner) owner.store(0, std::memory_order_relaxed);
    ResetDataArea(0);
    return 0;
}

int ChannelTableAccess::IsHostAttached() { return HostAttachedNow() ? 1 : 0; }

int ChannelTableAccess::AddSharedChannel(const char* name, const char* units, double min, double max, int type) {
    return AddChannel(name, units, min, max, type, nullptr, 0, 0, 0, false);
}

int ChannelTableAccess::AddSharedChannelEx(const char* name, const char* units, double min, double max, int type,
                                           const char* devname, int devinput, int devtype, int devfunc) {
    return AddChannel(name, units, min, max, type, devname, devinput, devtype, devfunc, true);
}

int ChannelTableAccess::AddChannel(const char* name, const char* units, double min, double max, int type,
                                   const char* devname, int devinput, int devtype, int devfunc, bool extended) {
    SharedChannelTable& t = *m_table;
    if (HostAttachedNow()) return kHostAttached;
    // Indices are handed out by compare-and-swap, so two clients adding at
    // once never get the same one. The count rises before the record is
    // filled; a host only reads records after it opened, and adding stops then.
    int32_t index = t.channelCount.load();
    do {
        // Example: with 30 channels the caller gets index 30 and the count becomes 31; the next
        // caller sees 31 and gets kTableFull.
        if (index < 0 || index >= kMaxChannels) return kTableFull;
    } while (!t.channelCount.compare_exchange_weak(index, index + 1));

    znx::InputDescription d;
    std::memset(&d, 0, sizeof d);
    znx::SetFixedText(d.name, name);
    // A name given as Oil Temp. is stored as Oil_Temp_.
    for (char* c = d.name; *c; ++c)
        if (IsReplacedInName(*c)) *c = '_';
    znx::SetFixedText(d.unit, units);
    if (extended) {
        znx::SetFixedText(d.deviceName, devname);
        // Only the low byte is kept: a devinput of 260 is stored as 4.
        d.deviceInput = uint8_t(devinput);
        d.accessory = uint8_t(devtype);   // device type code
        d.modeRange = uint8_t(devfunc);   // device function code
    } else {
        std::lock_guard<std::mutex> lock(m_tagLock);
        // Without a device name, the channel carries the tag of this process's last attach.
        znx::SetFixedText(d.deviceName, m_tag);
    }
    d.rangeMin = float(min);
    d.rangeMax = float(max);
    // Any nonzero type declares a mixture channel; SetSharedValue chooses its conversion from this
    // kind.
    d.kind = type != 0 ? znx::kKindAfr : znx::kKindVoltage;

    tq::ByteWriter w;
    w.buffer().reserve(znx::kInputDescriptionBytes);
    znx::EncodeInputDescription(d, w);
    // The shared record is the 232 encoded bytes, which GetInputDescription decodes.
    std::memcpy(t.records[index], w.buffer().data(), znx::kInputDescriptionBytes);
    // Stored after the record, so GetData can read the channels of a process that died as no data.
    t.channelOwner[index].store(m_pid);
    return index;
}

void ChannelTableAccess::SetSharedValue(int index, double value) {
    SharedChannelTable& t = *m_table;
    // Indices not yet handed out are ignored.
    if (index < 0 || index >= kMaxChannels || index >= t.channelCount.load()) return;
    const uint8_t* record = t.records[index];
    int16_t v;
    uint8_t status;
    // The kind and limits are read from the shared record, so a channel that another process
    // declared is converted by its own kind and limits.
    if (int32_t(tq::LoadLE32(record + kKindOffset)) == znx::kKindVoltage) {
        v = RangeValue(value, LoadFloat(record + kMinOffset), LoadFloat(record + kMaxOffset));
        status = znx::kStatusPlain;
    } else {
        v = LambdaValue(value);
        status = znx::kStatusLambda;
    }
    // Value first, then status: a reader never sees a new status with an old value.
    DataSlot& slot = t.data.slots[index];
    slot.value.store(v, std::memory_order_relaxed);
    slot.status.store(status, std::memory_order_release);
}

void ChannelTableAccess::OpenHost() {
    // The pid is set before the mark, so a process that sees the mark can check that pid's
    // liveness.
    m_table->hostPid.store(m_pid);
    m_table->hostAttached.store(1);
}

void ChannelTableAccess::CloseHost() {
    // The mark goes first, so the host reads as detached before its pid is cleared.
    m_table->hostAttached.store(0);
    m_table->hostPid.store(0);
}

int32_t ChannelTableAccess::InputCount() const {
    int32_t n = m_table->channelCount.load();
    // Clamped to 0 to 31, so every index below it lies inside records and slots.
    return n < 0 ? 0 : n > kMaxChannels ? kMaxChannels : n;
}

int ChannelTableAccess::GetInputDescription(int32_t index, uint8_t* record) const {
    // Zeroed first, so a refused index leaves an all-zero record.
    std::memset(record, 0, znx::kInputDescriptionBytes);
    if (index < 0 || index >= InputCount()) return -1;
    tq::ByteReader r(m_table->records[index], znx::kInputDescriptionBytes);
    znx::InputDescription stored;
    znx::DecodeInputDescription(r, stored);

    znx::InputDescription d;
    std::memset(&d, 0, sizeof d);
    // Fields that are not copied stay zero; the tag, the 1024 steps and the 0 to 5 V range are the
    // same for every channel.
    d.sourceTag = kDescriptionTag;
    std::memcpy(d.name, stored.name, sizeof d.name);
    std::memcpy(d.unit, stored.unit, sizeof d.unit);
    std::memcpy(d.deviceName, stored.deviceName, sizeof d.deviceName);
    d.deviceInput = stored.deviceInput;
    d.accessory = stored.accessory;
    d.modeRange = stored.modeRange;
    d.kind = stored.kind;
    d.rangeMin = stored.rangeMin;
    d.rangeMax = stored.rangeMax;
    d.steps = kRangeSteps;
    d.voltsLow = 0.0f;
    d.voltsHigh = 5.0f;

    tq::ByteWriter w;
    w.buffer().reserve(znx::kInputDescriptionBytes);
    znx::EncodeInputDescription(d, w);
    std::memcpy(record, w.buffer().data(), znx::kInputDescriptionBytes);
    return 0;
}

void ChannelTableAccess::GetData(uint8_t* frame) const {
    // Slot 31 and the slots at or above count are zeroed here too, so they read as status 0, value
    // 0.
    std::memset(frame, 0, kFrameBytesFilled);
    const int32_t count = InputCount();
    // Head: the multiplier at byte 0 and the channel count at byte 8, both little-endian.
    tq::StoreLE32(frame + 0, uint32_t(kAfrTimes10));
    tq::StoreLE32(frame + 8, uint32_t(count));
    // Each owner is looked up once a frame; clients usually own several channels.
    int32_t lastOwner = 0;
    bool lastAlive = true;
    for (int32_t i = 0; i < count; ++i) {
        const DataSlot& s = m_table->data.slots[i];
        uint8_t* out = frame + kHeadBytes + kSlotBytes * size_t(i);
        const int32_t owner = m_table->channelOwner[i].load(std::memory_order_relaxed);
        // Unknown owners (0) and this process's own channels are read as stored.
        if (owner > 0 && owner != m_pid && owner != lastOwner) {
            lastOwner = owner;
            lastAlive = m_alive(owner);
        }
        if (owner > 0 && owner != m_pid && !lastAlive) {
            out[0] = znx::kStatusNoData;  // value stays 0
            continue;
        }
        // Acquire pairs with the release in SetSharedValue, so the value read is the one stored
        // with this status or a newer one.
        out[0] = s.status.load(std::memory_order_acquire);
        tq::StoreLE16(out + 2, uint16_t(s.value.load(std::memory_order_relaxed)));
    }
}

} // namespace vdev
