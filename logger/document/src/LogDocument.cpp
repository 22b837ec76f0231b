/*
 * Holds a log document's channel slots, sessions, chart settings and gauge set, together with the
 * routines that fill, search and reorder them. Analog channels occupy the first
 * kAnalogChannelSlots entries of one slot array and bit channels follow, so SlotAt, Analog and Bit
 * are three views of the same storage. At start-up, channels come from the chain library's input
 * descriptions, else from the legacy meter key, else a fixed default set. Stored settings then
 * seed the shared acquisition state and the dashboard gauges. Display order is kept as per-channel
 * numbers that GetDisplayOrder sorts and compacts.
 */
#include "document/LogDocument.h"

#include "settings/Settings.h"
#include "document/AcquisitionState.h"
#include "platform/AsciiText.h"
#include "platform/ByteCodec.h"
#include "platform/RegistryKey.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <strings.h>

namespace tq {

namespace {

// Both separators are accepted, so backslash and slash paths split the same way.
bool IsSeparator(char c) { return c == '\\' || c == '/'; }

// A value of exactly `size` bytes, from the settings key or the legacy meter key.
bool ReadExact(bool legacy, const char* name, void* out, uint32_t size) {
    auto v = legacy ? ReadLegacyMeterBytes(name, size) : ReadSettingBytes(name, size);
    // A value read back with any other length than requested is refused, so `out` is never partly
    // filled.
    if (!v || v->size() != size) return false;
    std::memcpy(out, v->data(), size);
    return true;
}

} // namespace

// Scans from the end for the last separator: C:\logs\a.log gives the folder C:\logs and the name
// a.log. With no separator, the folder is empty and the whole path is the name.
void SplitPath(const std::string& path, std::string* folder, std::string* fileName) {
    size_t cut = std::string::npos;
    for (size_t i = path.size(); i-- > 0;)
        if (IsSeparator(path[i])) {
            cut = i;
            break;
        }
    if (folder) *folder = cut == std::string::npos ? std::string() : path.substr(0, cut);
    if (fileName) *fileName = cut == std::string::npos ? path : path.substr(cut + 1);
}

// ------------------------------------------------------------- life cycle

CLogDocument::CLogDocument() {
    // Every entry starts unused (order 255), pointing at its own slot, until GetDisplayOrder ranks
    // the channels.
    for (int i = 0; i < kAnalogChannelSlots; ++i) displayOrder[size_t(i)] = {255, i};
    // Without a gauge factory the document has no gauge set, and later code checks gaugeSet before
    // each use.
    if (IGaugeSetFactory* f = Services().gauges) {
        gaugeSet = f->Create();
        if (gaugeSet) gaugeSet->BuildFromChannels(*this);
    }
}

CLogDocument::~CLogDocument() {
    FreeSessionList(sessions);
    sessions = nullptr;
}

// Deep-copies channels, valid window infos, chart settings and the gauge set into a fresh
// document. Sessions and the file path are not taken, and flag bits start empty.
std::unique_ptr<CLogDocument> CLogDocument::CopyConstruct(const CLogDocument& other) {
    auto doc = std::make_unique<CLogDocument>();
    doc->stoichRatio = kDefaultStoichRatio;  // the other's ratio is not taken
    for (int i = 0; i < kAllChannelSlots; ++i)
        if (other.m_slots[size_t(i)]) doc->m_slots[size_t(i)] = std::make_unique<CChannel>(*other.m_slots[size_t(i)]);
    for (int k = 0; k < 2; ++k)
        if (other.WindowInfoValid(k)) doc->windowInfo[size_t(k)] = other.windowInfo[size_t(k)];
    // Chart records are packed to the front, so a gap in the other document's array closes up.
    size_t free = 0;
    for (const auto& rec : other.chartSettings)
        if (rec) doc->chartSettings[free++] = std::make_unique<ChartSettingsRecord>(*rec);
    doc->flagBits = 0;
    if (other.gaugeSet) doc->gaugeSet = other.gaugeSet->Clone();
    return doc;
}

// Only indices 0 and 1 exist. A block whose word at byte offset 44 is zero counts as unset.
bool CLogDocument::WindowInfoValid(int k) const {
    if (k < 0 || k > 1) return false;
    return LoadLE32(windowInfo[size_t(k)].data() + 44) != 0;  // its 12th word
}

// ---------------------------------------------------------------- channels

CChannel* CLogDocument::SlotAt(int index) const {
    return index >= 0 && index < kAllChannelSlots ? m_slots[size_t(index)].get() : nullptr;
}
CChannel* CLogDocument::Analog(int slot) const {
    return slot >= 0 && slot < kAnalogChannelSlots ? m_slots[size_t(slot)].get() : nullptr;
}
CChannel* CLogDocument::Bit(int slot) const {
    // Bit slot j lives at index kAnalogChannelSlots + j of the shared array.
    return slot >= 0 && slot < kBitChannelSlots ? m_slots[size_t(kAnalogChannelSlots + slot)].get() : nullptr;
}

bool CLogDocument::PlaceAnalog(int slot, std::unique_ptr<CChannel> channel) {
    // Refuses an occupied slot instead of replacing it, and refuses a bit-kind channel in an
    // analog slot. On refusal, the channel passed in is destroyed with the argument.
    if (!channel || slot < 0 || slot >= kAnalogChannelSlots || m_slots[size_t(slot)] || channel->kind == znx::kKindBit)
        return false;
    m_slots[size_t(slot)] = std::move(channel);
    return true;
}

bool CLogDocument::PlaceBit(int slot, std::unique_ptr<CChannel> channel) {
    // Unlike PlaceAnalog, the channel's kind is not checked here.
    if (!channel || slot < 0 || slot >= kBitChannelSlots || m_slots[size_t(kAnalogChannelSlots + slot)])
        return false;
    m_slots[size_t(kAnalogChannelSlots + slot)] = std::move(channel);
    return true;
}

std::unique_ptr<CChannel> CLogDocument::ReplaceSlot(int index, std::unique_ptr<CChannel> channel) {
    // Hands back the previous occupant, which is null when the slot was empty. An out-of-range
    // index returns the argument unchanged, so the caller keeps ownership.
    if (index < 0 || index >= kAllChannelSlots) return channel;
    std::swap(m_slots[size_t(index)], channel);
    return channel;
}

void CLogDocument::ClearChannels() {
    for (auto& s : m_slots) s.reset();
}

AnalogChannelSlots CLogDocument::AnalogSlots() const {
    AnalogChannelSlots a{};
    for (int i = 0; i < kAnalogChannelSlots; ++i) a[size_t(i)] = m_slots[size_t(i)].get();
    return a;
}

int CLogDocument::FindChannelIndexByName(const std::string& name, int which) const {
    if (which == kAnalogChannels || which == kAnalogThenBit)
        for (int i = 0; i < kAnalogChannelSlots; ++i)
            if (m_slots[size_t(i)] && EqualsNoCase(m_slots[size_t(i)]->name, name)) return i;
    if (which == kBitChannels || which == kAnalogThenBit)
        for (int j = 0; j < kBitChannelSlots; ++j)
            if (Bit(j) && EqualsNoCase(Bit(j)->name, name)) return which == kAnalogThenBit ? j + 64 : j;
    return -1;
}

CChannel* CLogDocument::FindChannelByName(const std::string& name, int which) const {
    const int i = FindChannelIndexByName(name, which);
    if (i < 0) return nullptr;
    // A kBitChannels index is relative to the bit block, so it goes through Bit. Other results are
    // passed to SlotAt as they are.
    return which == kBitChannels ? Bit(i) : SlotAt(i);
}

void CLogDocument::CopyChannelsFrom(const CLogDocument& other) {
    for (int i = 0; i < kAllChannelSlots; ++i)
        m_slots[size_t(i)] = other.m_slots[size_t(i)] ? std::make_unique<CChannel>(*other.m_slots[size_t(i)]) : nullptr;
    bitExportMask = other.bitExportMask;
}

void CLogDocument::RemoveChannelData(int index) {
    if (index < 0 || index >= kAllChannelSlots) return;
    // The same recursive lock guards IngestFrame's reads of the slots on the acquisition thread.
    std::lock_guard<std::recursive_mutex> guard(lock);
    if (index < kAnalogChannelSlots) {
        // Only analog slots have per-session sample arrays and can be chart channels. Any chart
        // naming this index as horizontal, vertical or value is dropped along with the data.
        FreeSessionChannelData(sessions, index);
        for (auto& rec : chartSettings) {
            if (!rec) continue;
            const ChartMainTable& t = rec->head.table;
            if (t.horizontal.channelIndex == index || t.vertical.channelIndex == index || t.value.channelIndex == index)
                rec.reset();
        }
    }
    if (gaugeSet) gaugeSet->DropChannel(index);
    // The slot is emptied last, after the gauge set has dropped the channel.
    m_slots[size_t(index)].reset();
}

int CLogDocument::CountBitChannels(bool visibleOnly) const {
    int n = 0;
    for (int j = 0; j < kBitChannelSlots; ++j)
        if (Bit(j) && (!visibleOnly || Bit(j)->visible)) ++n;
    return n;
}

int CLogDocument::CountChannels(bool withoutBit) const {
    int n = 0;
    for (const auto& c : m_slots)
        if (c && !(withoutBit && c->kind == znx::kKindBit)) ++n;
    return n;
}

int CLogDocument::CountComputedChannels() const {
    int n = 0;
    for (const auto& c : m_slots)
        if (c && c->IsComputed()) ++n;
    return n;
}

std::vector<SourceDevice> CLogDocument::ListSourceDevices() const {
    std::vector<SourceDevice> out;
    for (int i = 0; i < kAnalogChannelSlots; ++i) {
        const CChannel* c = Analog(i);
        if (!c || c->IsComputed()) continue;
        // Devices are compared on type plus the first 15 characters of the name, so names
        // differing only after that count as one device. Computed channels are not listed.
        const std::string name = c->deviceName.substr(0, 15);
        const bool seen = std::any_of(out.begin(), out.end(),
                                      [&](const SourceDevice& d) { return d.type == c->deviceType && d.name == name; });
        if (!seen) out.push_back({c->deviceType, name});
    }
    return out;
}

void CLogDocument::RecalculateMathChannel(int index, double parameter) {
    CChannel* c = SlotAt(index);
    if (!c) return;
    // A bit channel counts as math only when its stoichRatio field holds kMathBitMarker. Without a
    // formula engine nothing is recomputed.
    const bool math = c->kind == znx::kKindMath || (c->kind == znx::kKindBit && c->stoichRatio == CChannel::kMathBitMarker);
    if (!math || !Services().formulas) return;
    Services().formulas->EvaluateSessions(*this, index, c->formula, parameter);
}

// ------------------------------------------------------------ stoich ratio

float CLogDocument::GetStoichRatio() {
    // Zero means not yet chosen. The first analog slot supplies the ratio when it is an AFR
    // channel, otherwise the default is used, and the result is copied into every mixture channel.
    if (stoichRatio != 0.0f) return stoichRatio;
    const CChannel* first = Analog(0);
    stoichRatio = first && first->kind == znx::kKindAfr ? first->stoichRatio : kDefaultStoichRatio;
    for (int i = 0; i < kAnalogChannelSlots; ++i)
        if (CChannel* c = Analog(i); c && c->IsMixture()) c->stoichRatio = stoichRatio;
    return stoichRatio;
}

void CLogDocument::SetStoichRatio(float x) {
    // A value at or below 1 keeps the stored ratio and puts mixture channels in mode 0 with it. A
    // larger x becomes the ratio and puts them in mode 1.
    if (x > 1.0f) stoichRatio = x;
    for (int i = 0; i < kAnalogChannelSlots; ++i) {
        CChannel* c = Analog(i);
        if (!c || !c->IsMixture()) continue;
        if (x > 1.0f)
            c->SetMixtureMode(1, x);
        else
            c->SetMixtureMode(0, stoichRatio);
    }
}

// ----------------------------------------------------------- display order

void CLogDocument::GetDisplayOrder() {
    // Empty slots get 255, so the stable sort puts them last, and channels with equal order keep
    // slot order.
    for (int i = 0; i < kAnalogChannelSlots; ++i) {
        const CChannel* c = Analog(i);
        displayOrder[size_t(i)] = {c ? c->order : 255, i};
    }
    std::stable_sort(displayOrder.begin(), displayOrder.end(),
                     [](const DisplayOrderEntry& a, const DisplayOrderEntry& b) { return a.order < b.order; });
    int next = 0;
    for (DisplayOrderEntry& e : displayOrder) {
        CChannel* c = Analog(e.slot);
        if (!c) {
            e.order = 255;
            continue;
        }
        // Orders are compacted in sorted sequence and written back into the channels. For example,
        // orders 3, 7, 7 on slots 0, 1, 2 become 0, 1, 2.
        e.order = next++;
        c->order = e.order;
    }
}

void CLogDocument::InsertDisplayOrder(int slot, int n) {
    CChannel* target = Analog(slot);
    if (!target) return;
    // Every channel at n or above moves down one before the target takes n, and renumbering closes
    // the gap. Moving E (order 4) to 1 among A..E numbered 0..4 gives A0 E1 B2 C3 D4.
    n = std::clamp(n, 0, 254);
    for (int i = 0; i < kAnalogChannelSlots; ++i)
        if (CChannel* c = Analog(i); c && c->order >= n) ++c->order;
    target->order = n;
    GetDisplayOrder();
}

int CLogDocument::MoveChannelUp(int slot) {
    CChannel* c = Analog(slot);
    if (!c) return 255;
    // A channel already first returns 0 unchanged. An empty slot answers 255.
    if (c->order <= 0) return 0;
    InsertDisplayOrder(slot, c->order - 1);
    return c->order;
}

int CLogDocument::MoveChannelDown(int slot) {
    CChannel* c = Analog(slot);
    if (!c) return 255;
    int at = -1;
    // Position is looked up in displayOrder as sorted by the last GetDisplayOrder call.
    for (int k = 0; k < kAnalogChannelSlots; ++k)
        if (displayOrder[size_t(k)].slot == slot) at = k;
    if (at < 0 || at + 1 >= kAnalogChannelSlots) return c->order;
    const DisplayOrderEntry& nextEntry = displayOrder[size_t(at + 1)];
    CChannel* other = Analog(nextEntry.slot);
    // A last position, or a next entry that is empty, leaves the order as it is. Otherwise the two
    // channels swap order numbers.
    if (nextEntry.order == 255 || !other) return c->order;
    std::swap(c->order, other->order);
    GetDisplayOrder();
    return c->order;
}

// ---------------------------------------------------------- file and names

void CLogDocument::SetFilePath(const std::string& path) {
    filePath = path;
    // Path, folder, file name and short name are kept in step from this one call.
    SplitPath(path, &folder, &fileName);
    BuildShortName();
}

void CLogDocument::BuildShortName() {
    std::vector<size_t> seps;
    for (size_t i = 0; i < filePath.size(); ++i)
        if (IsSeparator(filePath[i])) seps.push_back(i);
    // Paths with three separators or fewer stay whole. C:\a\b\c\d.log has four and becomes
    // C:\...\c\d.log.
    if (seps.size() <= 3) {
        shortName = filePath;
        return;
    }
    // First component with its separator, "...", then from the second-to-last separator on.
    shortName = filePath.substr(0, seps.front() + 1) + "..." + filePath.substr(seps[seps.size() - 2]);
}

namespace {

constexpr size_t kChunkHeadBytes = 32;
constexpr size_t kChunkSecondHeadBytes = 18;
// A chunk's full length is its body length plus these 50 fixed bytes.
constexpr uint32_t kChunkExtraBytes = kChunkHeadBytes + kChunkSecondHeadBytes;

// The body length of the chunk header at offset; false when it cannot be read.
bool ReadChunkBodyLength(std::FILE* f, int64_t offset, uint32_t* body) {
    uint8_t head[kChunkHeadBytes];
    if (offset < 0 || fseeko(f, off_t(offset), SEEK_SET) != 0) return false;
    if (std::fread(head, 1, sizeof head, f) != sizeof head) return false;
    *body = LoadLE32(head + 4);
    // Bodies that would push the total above INT32_MAX are refused, so callers' int results cannot
    // overflow.
    return *body <= uint32_t(INT32_MAX) - kChunkExtraBytes;
}

} // namespace

int CLogDocument::GetChunkLength(int64_t offset) const {
    // The file is reopened on every call. A result of 0 means failure, since a readable chunk is
    // at least 50 bytes.
    std::FILE* f = std::fopen(filePath.c_str(), "rb");
    if (!f) return 0;
    uint32_t body = 0;
    const bool ok = ReadChunkBodyLength(f, offset, &body);
    std::fclose(f);
    return ok ? int(body + kChunkExtraBytes) : 0;
}

int CLogDocument::CopyChunkTo(int64_t offset, std::FILE* out) const {
    if (!out) return 0;
    std::FILE* f = std::fopen(filePath.c_str(), "rb");
    if (!f) return 0;
    uint32_t body = 0;
    // Seeks back to the chunk start, so the head is copied along with the body.
    bool ok = ReadChunkBodyLength(f, offset, &body) && fseeko(f, off_t(offset), SEEK_SET) == 0;
    uint64_t left = uint64_t(body) + kChunkExtraBytes;
    std::vector<uint8_t> buf(4096);
    // Copies in 4096-byte blocks. A short read or write ends the loop and yields 0, but bytes
    // already written to `out` remain there.
    while (ok && left > 0) {
        const size_t n = size_t(std::min<uint64_t>(left, buf.size()));
        ok = std::fread(buf.data(), 1, n, f) == n && std::fwrite(buf.data(), 1, n, out) == n;
        left -= n;
    }
    std::fclose(f);
    return ok ? int(body + kChunkExtraBytes) : 0;
}

// ---------------------------------------------------------- chart settings

void CLogDocument::LoadChartSettings() {
    for (auto& rec : chartSettings) rec.reset();
    size_t next = 0;
    for (int k = 1; k <= kDocumentChartSlots; ++k) {
        char name[32];
        std::snprintf(name, sizeof name, "chart3D_%d", k);
        // Reads keys chart3D_1 up to chart3D_kDocumentChartSlots. A record naming any axis or
        // value channel this document lacks is skipped, and the kept records are packed to the
        // front.
        auto bytes = ReadSettingBytes(name, uint32_t(ChartSettingsRecord::kMaxTotalSize));
        if (!bytes) continue;
        auto rec = ChartSettingsRecord::FromBytes(bytes->data(), bytes->size());
        if (!rec) continue;
        const bool known = FindChannelByName(rec->HorizontalName(), kAnalogChannels) &&
                           FindChannelByName(rec->VerticalName(), kAnalogChannels) &&
                           FindChannelByName(rec->ValueName(), kAnalogChannels);
        if (known) chartSettings[next++] = std::move(rec);
    }
}

void CLogDocument::SetChartSettings(const ChartSettingsRecord& record) {
    const ChartMainTable& t = record.head.table;
    // A record with any channel index of -1 is ignored. Otherwise only slot 0 is replaced.
    if (t.horizontal.channelIndex == -1 || t.vertical.channelIndex == -1 || t.value.channelIndex == -1) return;
    auto copy = std::make_unique<ChartSettingsRecord>();
    copy->head = record.head;  // the head alone: 1456 bytes
    copy->head.totalSize = ChartSettingsRecord::kHeadSize;
    copy->head.userChartCount = 0;  // the head alone holds no user charts
    chartSettings[0] = std::move(copy);
}

void CLogDocument::MergeChartAxis(const uint8_t axis[32], const std::string& channelName,
                                  ChartSettingsRecord& chart) const {
    // The 32-byte block holds a role mask at offset 4, then the step and start floats, and a bin
    // count at offset 28. The count is clamped to 0..kChartMaxBins.
    ByteReader r(axis, 32);
    r.seek(4);
    const int32_t roles = r.i32le();
    const float step = r.f32le();
    const float start = r.f32le();
    r.seek(28);
    const int32_t count = std::clamp(r.i32le(), 0, kChartMaxBins);
    const int index = FindChannelIndexByName(channelName, kAnalogChannels);
    // An unknown channel name leaves the chart's axes untouched, but the camera is reset either
    // way.
    if (index >= 0) {
        const CChannel* c = Analog(index);
        auto setAxis = [&](ChartAxisSettings& a) {
            a.channelIndex = index;
            znx::SetFixedText(a.channelName, c->name.c_str());
            a.decimals = c->GetDisplayDecimals();
            a.binCount = count;
            // Centres are evenly spaced: start 10, step 5 and count 3 give 10, 15 and 20.
            for (int i = 0; i < count; ++i) a.centres[i] = float(i) * step + start;
        };
        // Role bit 2 fills the horizontal axis, 4 the vertical axis and 1 the value, so one block
        // may fill several.
        if (roles & 2) setAxis(chart.head.table.horizontal);
        if (roles & 4) setAxis(chart.head.table.vertical);
        if (roles & 1) {
            ChartValueSettings& v = chart.head.table.value;
            v.channelIndex = index;
            znx::SetFixedText(v.channelName, c->name.c_str());
            v.decimals = c->GetDisplayDecimals();
        }
    }
    InitDefaultChartCamera(&chart.head.camera);
}

std::string CLogDocument::FormatChartChannels(int k) const {
    if (k < 0 || k >= kDocumentChartSlots || !chartSettings[size_t(k)]) return {};
    return chartSettings[size_t(k)]->FormatChannels();
}

// Hands out the lowest free bit and marks it used. Once all 32 are taken it returns 0.
uint32_t CLogDocument::AllocateFlagBit() {
    for (int b = 0; b < 32; ++b) {
        const uint32_t bit = 1u << b;
        if (!(flagBits & bit)) {
            flagBits |= bit;
            return bit;
        }
    }
    return 0;
}

// --------------------------------------------------------- start-up, chain

void CLogDocument::PlaceDescribed(std::unique_ptr<CChannel> c, int& analogCount, int& bitCount) {
    // An unused record describes no channel; placed, it would end the
    // channel list of every log saved from this document.
    if (!c || c->kind == znx::kKindUnused) return;
    // Each channel goes to the slot its id names and gets the next order number of its kind. A
    // taken or out-of-range slot drops it without advancing the count.
    if (c->kind == znx::kKindBit) {
        if (bitCount >= kBitChannelSlots) return;
        const int slot = c->id;
        c->order = bitCount;
        if (PlaceBit(slot, std::move(c))) ++bitCount;
    } else {
        const int slot = c->id;
        c->order = analogCount;
        if (PlaceAnalog(slot, std::move(c))) ++analogCount;
    }
}

void CLogDocument::PutDefaultChannelSet() {
    // The fallback set: slot 0 is a mixture channel with a linear table, and slots 1 to 5 are
    // plain inputs 1 to 5 of the same device, ordered by slot.
    ClearChannels();
    auto afr = std::make_unique<CChannel>(0, false, true, kDefaultStoichRatio);
    afr->name = "VQ1_O2";
    afr->deviceName = "VQ-1";
    afr->deviceType = 0;
    afr->deviceInput = 0;
    afr->accessory = 255;
    afr->sourceTag = 65536;
    afr->steps = 1024;
    afr->BuildLinearTable(7.35f, 22.3881f);
    afr->order = 0;
    m_slots[0] = std::move(afr);
    for (int i = 1; i <= 5; ++i) {
        auto v = std::make_unique<CChannel>(i, false, false, 1.0f);
        char name[16];
        std::snprintf(name, sizeof name, "VQ1_%d", i);
        v->name = name;
        v->deviceName = "VQ-1";
        v->deviceInput = uint8_t(i);
        v->order = i;
        m_slots[size_t(i)] = std::move(v);
    }
    stoichRatio = kDefaultStoichRatio;
    // The shared multiplier is reset with the document ratio, so both agree.
    Acquisition().afrMultiplier.store(kDefaultStoichRatio);
}

int CLogDocument::LoadStartupChannels() {
    IChainInputs* chain = Services().chain;
    int n = 0;
    // Tries chain input set 1 first. If the chain is missing, fails or reports no inputs, the
    // legacy key is tried, and the default set is used when that fails too.
    if (chain && chain->GetInputCount(1, &n) == 0 && n > 0) {
        int analogCount = 0, bitCount = 0;
        for (int i = 0; i < n; ++i) {
            ChannelDescription d;
            if (chain->GetInputDescription(1, i, &d) == 0)
                PlaceDescribed(CChannel::FromInputDescription(d, MixtureStepsFrom::Setting, stoichRatio), analogCount, bitCount);
        }
    } else if (LoadLegacyRegistryChannels() != 1) {
        PutDefaultChannelSet();
    }
    AcquisitionState& acq = Acquisition();
    // Either ratio still at zero counts as unset and gets the default.
    if (acq.afrMultiplier.load() == 0.0f) acq.afrMultiplier.store(kDefaultStoichRatio);
    if (stoichRatio == 0.0f) stoichRatio = kDefaultStoichRatio;

    if (!gaugeSet && Services().gauges) gaugeSet = Services().gauges->Create();
    // Without a settings key, only the gauges are built from the placed channels. The stored port,
    // autoconnect, ratio and dashboard are skipped.
    if (!RegistryKey::KeyExists(SettingsKeyName())) {
        if (gaugeSet) gaugeSet->BuildFromChannels(*this);
        return 1;
    }
    uint8_t port[4];
    // The stored port number is one-based and the shared state keeps it zero-based: a stored 3
    // becomes 2.
    if (ReadExact(false, "default_ser_port", port, 4)) acq.selectedDevice.store(int32_t(LoadLE32(port)) - 1);
    uint8_t autoconnect = 0;
    if (ReadExact(false, "autoconnect", &autoconnect, 1)) acq.autoconnect.store(autoconnect);
    uint8_t mult[4];
    if (ReadExact(false, "fafrmult", mult, 4)) {
        // A damaged ratio would become the live ratio and be stored again at exit.
        const float ratio = ByteReader(mult, 4).f32le();
        if (std::isfinite(ratio) && ratio > 0.0f) acq.afrMultiplier.store(ratio);
    }
    if (gaugeSet) {
        std::optional<std::vector<uint8_t>> tmpl;
        // Without a template service, tmpl stays empty and the gauges are built from the channels.
        if (Services().dashTemplates) tmpl = Services().dashTemplates->Find("\r");
        LoadDashboardGauges(tmpl ? &*tmpl : nullptr);
    }
    return 1;
}

int CLogDocument::LoadLegacyRegistryChannels() {
    // Returns 0 when the legacy key is absent, which makes the caller put the default set.
    if (!RegistryKey::KeyExists(LegacyMeterKeyName())) return 0;
    AcquisitionState& acq = Acquisition();
    uint8_t port[4];
    if (ReadExact(true, "default_ser_port", port, 4)) acq.selectedDevice.store(int32_t(LoadLE32(port)) - 1);
    uint8_t autoconnect = 0;
    if (ReadExact(true, "autoconnect", &autoconnect, 1)) acq.autoconnect.store(autoconnect);
    float ratio = kDefaultStoichRatio;
    uint8_t tenths[2];
    if (ReadExact(true, "afrmult", tenths, 2)) {
        const int v = LoadLE16(tenths);
        // The value is in tenths, so 147 gives 14.7. Values outside 10..500 keep the default.
        if (v >= 10 && v <= 500) ratio = float(v) * 0.1f;
    }
    acq.afrMultiplier.store(ratio);
    stoichRatio = ratio;
    // Exactly six inputs are read. A missing or unparsable record returns 0 with earlier slots
    // already filled, and the caller's default set then clears them.
    for (int i = 0; i < 6; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "Input %d", i);
        auto bytes = ReadLegacyMeterBytes(name, StoredChannelRecord::kSize);
        if (!bytes) return 0;
        auto rec = StoredChannelRecord::Parse(bytes->data(), bytes->size());
        if (!rec) return 0;
        std::unique_ptr<LookupTable> table;
        if (rec->lookupWord != 0) {
            std::snprintf(name, sizeof name, "Looktab %d", i);
            // A table is read only when the record's lookup word is non-zero. If reading fails,
            // table stays null.
            if (auto tb = ReadLegacyMeterBytes(name, 8200)) table = LookupTable::FromBytes(tb->data(), tb->size());
        }
        auto c = CChannel::FromStoredRecord(*rec, table.get(), ratio);
        if (c->IsMixture()) c->stoichRatio = ratio;
        c->order = i;
        c->StoreDescriptionAt(i);
        m_slots[size_t(i)] = std::move(c);
    }
    // Runs only after all six inputs were placed.
    CommitStoredSet();
    return 1;
}

int CLogDocument::RebuildFromChain() {
    IChainInputs* chain = Services().chain;
    int n = 0;
    // Works only while the chain is online and reports inputs in set 0. Otherwise it returns 0 and
    // the current channels stay.
    if (!Acquisition().chainOnline.load() || !chain || chain->GetInputCount(0, &n) != 0 || n <= 0) return 0;
    // Nothing is handed to the library here: the caller stores the whole set
    // once the computed channels are back beside the chain's.
    int analogCount = 0, bitCount = 0;
    // Slots still occupied keep their channel, because PlaceDescribed refuses them.
    for (int i = 0; i < n; ++i) {
        ChannelDescription d;
        if (chain->GetInputDescription(0, i, &d) == 0)
            PlaceDescribed(CChannel::FromInputDescription(d, MixtureStepsFrom::Setting, stoichRatio), analogCount, bitCount);
    }
    return 1;
}

void CLogDocument::CommitStoredSet() {
    // The set handed over is stored now: a crash before the exit, which
    // stores the live set again, must not lose it.
    if (IChainInputs* chain = Services().chain) chain->StoreInputDescription(0, nullptr);
}

void CLogDocument::ResetGaugeSet(const std::vector<uint8_t>* block) {
    IGaugeSetFactory* f = Services().gauges;
    // The old set is replaced even when no factory exists, which leaves none.
    gaugeSet = f ? f->Create() : nullptr;
    if (!gaugeSet) return;
    // An absent block, or one that fails to load, falls back to gauges built from the channels.
    if (!(block && gaugeSet->LoadFromBlock(*this, *block))) gaugeSet->BuildFromChannels(*this);
}

void CLogDocument::ResetDashboardGauges(const std::vector<uint8_t>* hiddenTemplate) {
    IGaugeSetFactory* f = Services().gauges;
    gaugeSet = f ? f->Create() : nullptr;
    if (gaugeSet) LoadDashboardGauges(hiddenTemplate);
}

void CLogDocument::LoadDashboardGauges(const std::vector<uint8_t>* hiddenTemplate) {
    // The gauges the user left on the dashboard: one whose channel did not
    // come back (a damaged stored record, a device left unplugged) waits on a
    // placeholder for the chain to bring it, until the user deletes it.
    const bool loaded = hiddenTemplate && !hiddenTemplate->empty() &&
                        gaugeSet->LoadFromBlockKeepingMissing(*this, *hiddenTemplate);
    // gaugeSet must be non-null here, and every caller checks it first.
    if (!loaded) gaugeSet->BuildFromChannels(*this);
}

} // namespace tq
