// The library's operations: one global link, the loaded chain image, the
// stored input set and the catalogue, behind C functions.

#include "znx/znx.h"

#include "Catalogue.h"
#include "ChannelOverride.h"
#include "ChainImage.h"
#include "ChainLink.h"
#include "InputStore.h"
#include "StoredMatch.h"

#include "platform/NetDiscovery.h"
#include "platform/SerialPort.h"
#include "platform/TcpStream.h"
#include "platform/UsbPipe.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <thread>

using namespace znx;

namespace {

// The link: the acquisition thread reads frames while a dialog on the user
// thread may poll for the chain's return, so every link operation is serialised.
std::mutex g_linkMutex;
std::unique_ptr<ChainLink> g_link;

std::mutex g_dataMutex; // chain image, stored set, pending set
bool g_imageLoaded = false;
std::vector<InputDescription> g_image;
bool g_storedLoaded = false;
std::vector<StoredRecord> g_stored;
std::vector<StoredInput> g_pending;
// Source 0 on a live chain: the chain's inputs and reports as they were when
// the walk started, and what each input comes back as. The walked chain is
// the one the logger's channels were built from, so a store takes its
// reports from it (a chain that changed since has not been handed out yet);
// it is forgotten when the link closes.
std::vector<InputDescription> g_walkChain;
std::vector<InputSource> g_walkSources;
std::vector<StoredInput> g_walk;

std::unique_ptr<tq::ByteChannel> OpenChannel(int id)
{
    if (auto stand_in = OpenChannelOverride(id)) return stand_in;
    if (id == ZNX_ID_USB) {
        std::unique_ptr<tq::UsbPipe> pipe = tq::CreateLibUsbPipe(tq::UsbPipeSettingsFromEnvironment());
        if (!pipe->Open()) return nullptr;
        pipe->ResetPipes();
        return pipe;
    }
    if (id == ZNX_ID_NETWORK) {
        tq::DiscoveredDevice dev;
        if (!tq::DiscoverNetworkDevice(&dev) || dev.inUse) return nullptr;
        auto tcp = std::make_unique<tq::TcpStream>();
        if (!tcp->Connect(dev.address, dev.port, 2000)) return nullptr;
        return tcp;
    }
    if (id < 1) return nullptr;
    auto port = std::make_unique<tq::SerialPort>();
    if (!port->OpenNumber(id)) return nullptr;
    return port;
}

void LoadStoredLocked()
{
    if (g_storedLoaded) return;
    g_stored = LoadStoredInputs();
    g_storedLoaded = true;
}

// The description list of a source, or nullptr; the caller holds g_dataMutex
// (and for source 0 on a live chain, also the link).
const std::vector<InputDescription>* LiveInputs()
{
    return g_link && g_link->ChainKnown() ? &g_link->ChainInputs() : nullptr;
}

template <class T>
bool SameBytes(const std::vector<T>& a, const std::vector<T>& b)
{
    return a.size() == b.size() && (a.empty() || std::memcmp(a.data(), b.data(), a.size() * sizeof a[0]) == 0);
}

// Two devices of one type that changed places describe the same inputs; only their serials tell.
bool SameWalkedChain(const ChainLink& link)
{
    return SameBytes(link.ChainInputs(), g_walkChain) && SameBytes(link.ChainSources(), g_walkSources);
}

void ForgetWalk()
{
    g_walkChain.clear();
    g_walkSources.clear();
    g_walk.clear();
}

// Starts a walk of the live chain's inputs: the stored set is read afresh
// and matched with them. The caller holds g_dataMutex and the link.
void StartLiveWalk(const ChainLink& link)
{
    g_storedLoaded = false;
    LoadStoredLocked();
    g_walkChain = link.ChainInputs();
    g_walkSources = link.ChainSources();
    g_walk = MatchStoredInputs(g_walkChain, g_walkSources, g_stored);
}

// Input i of the live chain as source 0 answers it, or nullptr. A chain that
// changed since the walk started (or a walk never started) starts one.
const StoredInput* LiveInput(int i)
{
    const auto* live = LiveInputs();
    if (!live || i < 0 || size_t(i) >= live->size()) return nullptr;
    if (!SameWalkedChain(*g_link)) StartLiveWalk(*g_link);
    return &g_walk[size_t(i)];
}

// Record i of the stored set, or nullptr when it is missing or damaged.
const StoredInput* StoredAt(int i)
{
    LoadStoredLocked();
    if (i < 0 || size_t(i) >= g_stored.size() || !g_stored[size_t(i)].valid) return nullptr;
    return &g_stored[size_t(i)].input;
}

// What travels with record i of a source: the stored set, or the live
// chain's restored inputs (a loaded chain image carries no tables or
// formulas). The caller holds g_dataMutex.
const StoredInput* TravellingWith(int src, int i)
{
    if (src == 1) return StoredAt(i);
    if (src != 0 || g_imageLoaded) return nullptr;
    std::lock_guard<std::mutex> linkLock(g_linkMutex);
    return LiveInput(i);
}

int CopyText(char* buf, const char* text)
{
    if (!buf) return 1;
    std::snprintf(buf, 64, "%s", text ? text : "");
    return text ? 0 : 1;
}

} // namespace

extern "C" {

int ZnxOpen(int id, int mode)
{
    if (mode != ZNX_MODE_STREAM && mode != ZNX_MODE_METER) return 1;
    {
        std::lock_guard<std::mutex> dataLock(g_dataMutex);
        std::lock_guard<std::mutex> lock(g_linkMutex);
        g_link.reset();
        ForgetWalk();
    }
    std::lock_guard<std::mutex> lock(g_linkMutex);
    std::unique_ptr<tq::ByteChannel> channel = OpenChannel(id);
    if (!channel) return 1;
    g_link = std::make_unique<ChainLink>(std::move(channel));
    if (mode == ZNX_MODE_STREAM) g_link->Prime();
    return 0;
}

int ZnxClose(void)
{
    std::lock_guard<std::mutex> dataLock(g_dataMutex);
    std::lock_guard<std::mutex> lock(g_linkMutex);
    g_link.reset();
    // Stores from now on keep the reports already stored: the walked chain
    // may be unplugged, and the next link may bring another.
    ForgetWalk();
    return 0;
}

int ZnxGetInputCount(int src, int* n)
{
    if (!n) return 1;
    *n = 0;
    if (src == 1) {
        // Counting starts a walk of the stored set: read it afresh, another
        // program may have changed it.
        std::lock_guard<std::mutex> lock(g_dataMutex);
        g_storedLoaded = false;
        LoadStoredLocked();
        *n = int(g_stored.size());
        return g_stored.empty() ? 1 : 0;
    }
    if (src != 0) return 1;
    std::lock_guard<std::mutex> dataLock(g_dataMutex);
    if (g_imageLoaded) {
        *n = int(g_image.size());
        return 0;
    }
    std::lock_guard<std::mutex> linkLock(g_linkMutex);
    const auto* live = LiveInputs();
    if (!live) return 1;
    StartLiveWalk(*g_link);
    *n = int(live->size());
    return 0;
}

int ZnxGetInputDescription(int src, int i, ZnxInputDescription* record)
{
    if (!record || i < 0) return 1;
    std::lock_guard<std::mutex> dataLock(g_dataMutex);
    if (src == 0 && g_imageLoaded) {
        // A logger file's chain answers with the file's own descriptions.
        if (size_t(i) >= g_image.size()) return 1;
        *record = g_image[size_t(i)];
        return 0;
    }
    const StoredInput* in = TravellingWith(src, i);
    if (!in) return 1;
    *record = in->description;
    // What the logger stored it configured: its colour and gauge stay.
    if (src == 1) record->configured = 1;
    return 0;
}

int ZnxGetInputLookupTable(int src, int i, void* buf, int bufBytes)
{
    std::lock_guard<std::mutex> lock(g_dataMutex);
    const StoredInput* in = TravellingWith(src, i);
    if (!in) return 0;
    const auto& table = in->table;
    if (buf && !table.empty() && bufBytes >= int(table.size())) std::memcpy(buf, table.data(), table.size());
    return int(table.size());
}

int ZnxGetInputFormula(int src, int i, char* buf, int bufBytes)
{
    std::lock_guard<std::mutex> lock(g_dataMutex);
    const StoredInput* in = TravellingWith(src, i);
    if (!in) return 0;
    const auto& f = in->formula;
    if (buf && bufBytes > int(f.size())) std::memcpy(buf, f.c_str(), f.size() + 1);
    return int(f.size());
}

int ZnxStoreInputDescription(int op, const ZnxInputDescription* record, const void* lookupTable, int tableBytes,
                             const char* formula)
{
    std::lock_guard<std::mutex> lock(g_dataMutex);
    if (op == ZNX_STORE_ADD) {
        if (!record) return 1;
        StoredInput in;
        in.description = *record;
        if (lookupTable && tableBytes > 0) {
            const auto* t = static_cast<const uint8_t*>(lookupTable);
            size_t bytes = LookupTableBytes(t, size_t(tableBytes));
            if (bytes == 0) return 1;
            in.table.assign(t, t + bytes);
        }
        if (formula) in.formula = formula;
        g_pending.push_back(std::move(in));
        return 0;
    }
    if (op != ZNX_STORE_COMMIT) return 1;
    if (g_pending.empty()) return 0;
    // Each record keeps the chain's report of its input: from the chain
    // walked on this link, else as stored before.
    const std::vector<StoredRecord> before = LoadStoredInputs();
    for (StoredInput& in : g_pending) in.source = ReportToStore(in.description, g_walkChain, g_walkSources, before);
    bool ok = SaveStoredInputs(g_pending);
    g_pending.clear();
    g_storedLoaded = false; // read back what the store now holds
    return ok ? 0 : 1;
}

int ZnxReadFrame(ZnxSampleFrame* frame)
{
    if (!frame) return 1;
    std::unique_lock<std::mutex> lock(g_linkMutex);
    if (!g_link) {
        // Nothing to read from: still honour the wait, so a poller does not spin.
        lock.unlock();
        std::this_thread::sleep_for(std::chrono::milliseconds(ChainLink::kFrameTimeoutMs));
        return 1;
    }
    return g_link->ReadFrame(frame);
}

int ZnxQueryChain(int a, int b)
{
    (void)a;
    (void)b;
    std::lock_guard<std::mutex> lock(g_linkMutex);
    if (!g_link) return 1;
    return g_link->QueryChain();
}

int ZnxPurgeInput(void)
{
    std::lock_guard<std::mutex> lock(g_linkMutex);
    if (!g_link) return 1;
    g_link->Purge();
    return 0;
}

int ZnxSendByte(int byte)
{
    std::lock_guard<std::mutex> lock(g_linkMutex);
    if (!g_link) return 1;
    return g_link->SendByte(byte);
}

int ZnxTransact(int cmd, const void* out, int outLen, void* in, int inLen)
{
    std::lock_guard<std::mutex> lock(g_linkMutex);
    if (!g_link) return 0;
    return g_link->Transact(cmd, out, outLen, in, inLen);
}

int ZnxIsDirectDevice(void)
{
    std::lock_guard<std::mutex> lock(g_linkMutex);
    return g_link && g_link->IsDirect() ? 1 : 0;
}

// ----------------------------------------------------------- catalogue

const uint8_t* ZnxGetTypeIcon(uint8_t code, int* pngBytes)
{
    int icon = -1;
    if (const AccessoryInfo* a = FindAccessory(code)) icon = a->icon;
    else if (const DeviceTypeInfo* t = FindDeviceType(code)) icon = t->icon;
    return IconPng(icon, pngBytes);
}

int ZnxGetDeviceTypeText(uint8_t type, char* buf)
{
    const DeviceTypeInfo* t = FindDeviceType(type);
    if (!t) {
        CopyText(buf, "Unknown Device");
        return 1;
    }
    return CopyText(buf, t->text);
}

int ZnxGetDeviceTypeName(uint8_t type, char* buf)
{
    const DeviceTypeInfo* t = FindDeviceType(type);
    if (!t) {
        CopyText(buf, "Unknown");
        return 1;
    }
    return CopyText(buf, t->name);
}

int ZnxGetAccessoryCount(uint8_t type)
{
    const DeviceTypeInfo* t = FindDeviceType(type);
    return t ? t->accessoryCount : 0;
}

int ZnxGetAccessory(uint8_t type, int i, uint8_t* id, char* name)
{
    const DeviceTypeInfo* t = FindDeviceType(type);
    if (!t || i < 0 || i >= t->accessoryCount) return 1;
    const AccessoryInfo* a = FindAccessory(t->accessories[i]);
    if (!a) return 1;
    if (id) *id = a->id;
    return CopyText(name, a->name);
}

int ZnxGetModeCount(uint8_t code, int input)
{
    const InputSet* set = InputModes(code, input);
    return set ? set->modeCount : 0;
}

int ZnxGetMode(uint8_t code, int input, int i, uint8_t* id, char* name)
{
    const InputSet* set = InputModes(code, input);
    if (!set || i < 0 || i >= set->modeCount) return 1;
    if (id) *id = uint8_t(i << 4);
    return CopyText(name, set->modes[i]->name);
}

int ZnxGetRangeCount(uint8_t code, int input, uint8_t mode)
{
    const ModeInfo* m = FindMode(code, input, mode);
    return m ? m->rangeCount : 0;
}

int ZnxGetRange(uint8_t code, int input, uint8_t mode, int i, uint8_t* id, char* name)
{
    const ModeInfo* m = FindMode(code, input, mode);
    if (!m || i < 0 || i >= m->rangeCount) return 1;
    if (id) *id = uint8_t(i);
    return CopyText(name, m->ranges[i].name);
}

int ZnxGetInputConversion(uint8_t code, int input, uint8_t modeRange, ZnxInputDescription* record)
{
    if (!record) return 1;
    const ModeInfo* m = FindMode(code, input, uint8_t(modeRange & 0xF0));
    const RangeInfo* r = FindRange(code, input, modeRange);
    if (!m || !r) return 1;
    record->kind = m->kind;
    record->modeRange = modeRange;
    record->rangeMin = r->min;
    record->rangeMax = r->max;
    record->steps = r->steps;
    // The catalogue's conversions are straight lines over the whole 0-5 V input.
    record->voltsLow = 0.0f;
    record->voltsHigh = 5.0f;
    record->hasLookupTable = 0;
    record->tableParam1 = 0.0f;
    record->tableParam2 = 0;
    SetFixedText(record->unit, r->unit);
    if (m->kind <= kKindAfr) record->stoichRatio = 14.7f;
    return 0;
}

int ZnxLoadChainImage(int n, const void* table, const void* block, int blockBytes)
{
    if (n < 0 || n > 255 || (n > 0 && !table) || blockBytes < 0 || (blockBytes > 0 && !block)) return 1;
    ChainDescription d;
    const auto* t = static_cast<const uint8_t*>(table);
    const auto* b = static_cast<const uint8_t*>(block);
    d.table.assign(t, t + size_t(n) * kChainEntryBytes);
    if (blockBytes > 0) d.block.assign(b, b + blockBytes);
    std::lock_guard<std::mutex> lock(g_dataMutex);
    g_image = DescribeChain(ChainDevices(d));
    g_imageLoaded = true;
    return 0;
}

int ZnxReleaseChainImage(void)
{
    std::lock_guard<std::mutex> lock(g_dataMutex);
    g_image.clear();
    g_imageLoaded = false;
    return 0;
}

} // extern "C"
