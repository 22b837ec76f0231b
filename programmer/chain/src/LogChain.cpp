/*
 * Keeps a fixed-capacity table of chain device records, loads it from and saves it to a binary
 * file, and keeps the devices in chain order. Load reads a size-bounded file into memory.
 * LoadBytes checks the header, then ReadDevices decodes each record with its channel blocks and
 * lookup tables. Refresh sorts the table and, once per process, fills the input slots from the
 * registry. Insert, Renumber and Remove change in-chain positions and then re-sort, which moves
 * records inside m_records, so code holding a pointer re-finds its record by the stable id through
 * FindById. The set-up helpers fill channel blocks with conversion tables for volt, sample and
 * air/fuel inputs.
 */
#include "vqchain/LogChain.h"
#include "platform/FilePath.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <strings.h>
#include <unistd.h>

#include "platform/MessageSink.h"
#include "platform/RegistryKey.h"
#include "platform/StringTable.h"
#include "vqchain/ChannelSources.h"
#include "vqchain/MainChain.h"

namespace vq {

namespace {

// Process-wide rather than per store: only the first Refresh in the process builds input slots,
// whichever CLogChain makes it, until ResetProcessStateForTest clears the flag.
std::atomic<bool> g_inputSlotsBuilt{false};
// Called by AddDevice for each channel of types 2, 9 and 10 after the raw set-up; while null,
// nothing is called.
InputBoxChannelHook g_inputBoxHook = nullptr;

constexpr PaletteColour kWhite{255, 255, 255};

// Membership goes by the flag alone; a record whose flag is nonzero counts as in the chain
// whatever its position.
bool InChain(const ChainDevice& d) { return d.rec.inChain != 0; }

// Case-insensitive, so a search for "vq-1" finds a record named "VQ-1".
bool SameName(const char* a, const std::string& b) { return strcasecmp(a, b.c_str()) == 0; }

// Types a loaded record may carry: rows of the device table, plus the math and free types.
// ReadDevices stops at the first record of any other type.
bool KnownRecordType(int32_t type) {
    return (type >= 0 && type < kChainDeviceTypes) || type == kTypeMath || type == kTypeFree;
}

// Gives the block its index and input, no link (-1) and a white colour; the caller then runs a
// set-up routine that fills in the rest.
void PrepareChannel(ChainChannel& c, int index, int input) {
    c.block.index = index;
    c.block.link = -1;
    c.block.input = uint8_t(input);
    SetBlockColour(c.block, kWhite);
}

// Writes bytes beside the target, flushes and renames over it; the old file
// stays as it was when anything fails.
SaveResult SaveBytesAtomically(const std::filesystem::path& path, const std::vector<uint8_t>& bytes) {
    const std::filesystem::path tmp = tq::SiblingTempPath(path.string(), ".tmp");
    FILE* f = std::fopen(tmp.c_str(), "wb");
    if (!f) return SaveResult::OpenFailed;
    // Each later step runs even when an earlier one failed, because the call comes before "&& ok".
    // The file is therefore always closed, and ok holds only if every step succeeded.
    bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    ok = std::fflush(f) == 0 && ok;
    // Flushing to disk before the rename means the target name never points at data that has not
    // been written yet.
    ok = fsync(fileno(f)) == 0 && ok;
    ok = std::fclose(f) == 0 && ok;
    if (ok) ok = std::rename(tmp.c_str(), path.c_str()) == 0;
    // The temporary file is also removed when only the rename failed.
    if (!ok) std::remove(tmp.c_str());
    return ok ? SaveResult::Saved : SaveResult::WriteFailed;
}

// The largest file a store of this capacity can read: anything beyond is never looked at.
size_t MaxChainFileBytes(int capacity) {
    // Assumes every device carries the most blocks, each with the largest lookup table, so a
    // well-formed file for this capacity never exceeds the bound.
    const size_t perDevice = size_t(kDeviceRecordSize) +
                             size_t(kMaxBlocksPerDevice) * (size_t(kChannelBlockSize) + kMaxLookupPoints * 8 + 16);
    return size_t(kChainHeaderSize) + size_t(capacity) * perDevice;
}

} // namespace

void SetInputBoxChannelHook(InputBoxChannelHook hook) { g_inputBoxHook = hook; }

// A function-local static, built at kMainCapacity on first use; every call returns the same store.
CLogChain& MainChain() {
    static CLogChain chain(CLogChain::kMainCapacity);
    return chain;
}

// Order: in-chain devices first, by position; then the rest by type, then by case-insensitive
// name. Example: in-chain positions 2 and 0 come out as 0, 2; among out-of-chain records, type 1
// "b" sorts before type 3 "a".
bool CompareDevices(const ChainDevice& a, const ChainDevice& b) {
    const bool ia = InChain(a), ib = InChain(b);
    if (ia && ib) return a.rec.position < b.rec.position;
    // Exactly one of the two is in the chain here, and a sorts first only when it is that one.
    if (ia != ib) return ia;
    if (a.rec.type != b.rec.type) return a.rec.type < b.rec.type;
    return strcasecmp(a.rec.name, b.rec.name) < 0;
}

// Each table row gives a chain icon, a palette icon and a name offset for one type; a type outside
// the table gets a fixed fallback row. The name offset is written only when a pointer is given.
int GetDeviceIcon(int type, bool chainStyle, int* nameOffset) {
    struct Icon { int chain, palette, offset; };
    static const Icon kIcons[kChainDeviceTypes] = {
        {220, 214, 11}, {222, 222, 15}, {216, 219, 9}, {217, 221, 13}, {-1, 232, 0}, {-1, -1, 0},
        {-1, 251, 0},   {-1, 252, 0},   {-1, -1, 0},   {-1, 245, 0},   {-1, 246, 0}, {-1, 247, 0},
        {-1, 248, 0},   {-1, 250, 0},   {-1, 250, 0},  {-1, 250, 0},   {-1, 252, 0}, {-1, 252, 0},
        {-1, 252, 0},   {-1, 252, 0},   {-1, 252, 0},  {-1, -1, 0},    {-1, -1, 0},  {-1, -1, 0},
        {-1, -1, 0},    {-1, -1, 0},    {-1, -1, 0},   {-1, -1, 0},    {-1, -1, 0},  {-1, -1, 0},
        {-1, -1, 0},    {-1, -1, 0},    {-1, -1, 0},
    };
    Icon icon = (type >= 0 && type < kChainDeviceTypes) ? kIcons[type] : Icon{218, 224, 0};
    if (nameOffset) *nameOffset = icon.offset;
    return chainStyle ? icon.chain : icon.palette;
}

std::vector<ChainChannel> CopyChannelBlocks(const std::vector<ChainChannel>& blocks) { return blocks; }

// Swapping with an empty vector releases the capacity too, which clear would keep.
void FreeChannelBlocks(std::vector<ChainChannel>& blocks) { std::vector<ChainChannel>().swap(blocks); }

// ------------------------------------------------------------------ store

void CLogChain::Init(int capacity) {
    // Clamps the capacity into 1..kMainCapacity; for example 0 becomes 1.
    if (capacity < 1) capacity = 1;
    if (capacity > kMainCapacity) capacity = kMainCapacity;
    m_records.assign(size_t(capacity), ChainDevice{});
    for (ChainDevice& d : m_records) {
        d.rec = FreeDeviceRecord();
        // m_nextId is not reset here, so a second Init hands out new ids instead of reusing the
        // earlier ones.
        d.id = m_nextId++;
    }
    for (auto& slot : m_inputs) slot.reset();
    m_found.clear();
    m_header = {kChainHeaderSize, 1, kDeviceRecordSize, capacity, kChannelBlockSize};
    m_path.clear();
}

void CLogChain::Free() {
    for (ChainDevice& d : m_records) FreeChannelBlocks(d.channels);
    m_records.clear();
    m_found.clear();
    for (auto& slot : m_inputs) slot.reset();
}

int CLogChain::Load(const std::filesystem::path& path) {
    std::error_code ec;
    // An empty path means kChainFileName in the current directory. If current_path fails, it
    // returns an empty path and the name stays relative.
    m_path = path.empty() ? std::filesystem::current_path(ec) / kChainFileName : path;
    std::ifstream in(m_path, std::ios::binary);
    // A missing or unopenable file is not an error: the result is still 1, with the default chain
    // when the capacity is above 1.
    if (!in) {
        if (Capacity() > 1) BuildDefaultChain();
        for (ChainDevice& d : m_records)
            if (InChain(d) && d.rec.position > 33) d.rec.inChain = 0;
        Refresh();
        return 1;
    }
    std::vector<uint8_t> bytes;
    const size_t cap = MaxChainFileBytes(Capacity());
    char chunk[65536];
    // Reads in 64 KiB chunks until end of file or the cap; gcount covers a short last read. Bytes
    // past the cap are never read.
    while (in && bytes.size() < cap) {
        in.read(chunk, std::streamsize(std::min(sizeof chunk, cap - bytes.size())));
        bytes.insert(bytes.end(), chunk, chunk + in.gcount());
    }
    return LoadBytes(bytes);
}

// Returns 1 on success. On a bad header it shows a message, returns 0 and leaves the records as
// they were.
int CLogChain::LoadBytes(const std::vector<uint8_t>& bytes) {
    tq::ByteReader r(bytes);
    LogChainFileHeader h{};
    // Records longer than ours or blocks of another size cannot be held.
    if (!DecodeHeader(r, h) || h.headerSize < kChainHeaderSize || size_t(h.headerSize) > bytes.size() ||
        h.recordSize < 1 || h.recordSize > kDeviceRecordSize || h.blockSize != kChannelBlockSize) {
        tq::ShowMessage(tq::kStrCantReadLogChain);
        return 0;
    }
    m_header = h;
    // Skips any extra header bytes a larger header carries.
    r.seek(size_t(h.headerSize));
    ReadDevices(r);
    if (m_header.deviceCount < Capacity()) m_header.deviceCount = Capacity();
    // The meter's first channels are rebuilt by the set-up code, and from the registry when its
    // key is present, replacing what the file held for them.
    if (ChainDevice* meter = FindByName("VQ-1")) SetupMeterChannels(*meter);
    for (ChainDevice& d : m_records)
        if (InChain(d) && d.rec.position > 33) d.rec.inChain = 0;
    Refresh();
    return 1;
}

// File layout per device: the record, then all its channel blocks, then one lookup table for each
// block whose lookupWord is nonzero, in block order. Each device is built in scratch and stored
// only once complete. On the first failure the rest of the slots, including the failing one, keep
// what they held.
void CLogChain::ReadDevices(tq::ByteReader& r) {
    for (int i = 0; i < Capacity(); ++i) {
        ChainDevice scratch;
        scratch.rec = FreeDeviceRecord();
        if (!DecodeDeviceRecord(r, size_t(m_header.recordSize), scratch.rec)) return;
        if (!KnownRecordType(scratch.rec.type)) return;
        // Blocks follow a record only when both blocksWord and blockCount are nonzero.
        if (scratch.rec.blocksWord != 0 && scratch.rec.blockCount != 0) {
            const int32_t count = scratch.rec.blockCount;
            if (count < 0 || count > kMaxBlocksPerDevice) return;
            // Checks the count against the remaining bytes before resizing, so a huge count cannot
            // allocate more than the data could fill. Dividing instead of multiplying avoids
            // overflow.
            if (r.remaining() / size_t(kChannelBlockSize) < size_t(count)) return;
            scratch.channels.resize(size_t(count));
            for (ChainChannel& c : scratch.channels)
                if (!DecodeChannelBlock(r, c.block)) return;
            for (ChainChannel& c : scratch.channels) {
                if (c.block.lookupWord == 0) continue;
                LookupTable t;
                if (!DecodeLookupTable(r, t)) return;
                c.lookup = std::move(t);
            }
        }
        // The slot keeps its own id, not the scratch one.
        scratch.id = m_records[size_t(i)].id;
        m_records[size_t(i)] = std::move(scratch);
    }
}

// Writes in the order ReadDevices reads, and keeps the flags consistent with what really follows.
// Example: a record with blockCount 4 but no channels is written with blocksWord 0, so a reader
// skips its blocks. A free record writes nothing.
void CLogChain::WriteDevice(const ChainDevice& device, tq::ByteWriter& w) {
    if (device.IsFree()) return;
    DeviceRecord rec = device.rec;
    const bool withBlocks = !device.channels.empty();
    if (withBlocks) {
        rec.blockCount = int32_t(device.channels.size());
        if (rec.blocksWord == 0) rec.blocksWord = 1;
    } else if (rec.blockCount != 0) {
        rec.blocksWord = 0;  // nothing follows, whatever the count says
    }
    EncodeDeviceRecord(rec, w);
    if (!withBlocks) return;
    for (const ChainChannel& c : device.channels) {
        ChannelBlock b = c.block;
        if (c.lookup) {
            if (b.lookupWord == 0) b.lookupWord = 1;
        } else {
            b.lookupWord = 0;
        }
        EncodeChannelBlock(b, w);
    }
    for (const ChainChannel& c : device.channels)
        if (c.lookup) EncodeLookupTable(*c.lookup, w);
}

// Builds a one-device file: a header with a device count of 1, and the device taken out of the
// chain with no accessory.
std::vector<uint8_t> CLogChain::DeviceSettingsBytes(const ChainDevice& device) {
    tq::ByteWriter w;
    EncodeHeader({kChainHeaderSize, 1, kDeviceRecordSize, 1, kChannelBlockSize}, w);
    ChainDevice copy = device;
    copy.rec.accessory = 0;
    copy.rec.inChain = 0;
    copy.rec.position = kPositionNone;
    // A device the table does not know keeps the free type: its file still
    // holds its record, so that Load finds what Save wrote.
    if (copy.IsFree()) EncodeDeviceRecord(copy.rec, w);
    else WriteDevice(copy, w);
    return std::move(w.buffer());
}

// Returns OpenFailed when the temporary file cannot be opened, WriteFailed on any later failure,
// and Saved otherwise.
SaveResult CLogChain::SaveDeviceSettings(const std::filesystem::path& path, const ChainDevice& device) {
    return SaveBytesAtomically(path, DeviceSettingsBytes(device));
}

// AddNewDevice fills the first free slot, so this expects slot 0 to be free for the meter. Meter
// channel i gets palette colour i and sequence i+1; for example channel 0 gets sequence 1. The
// math device joins the chain at kPositionMath through AddDevice.
void CLogChain::BuildDefaultChain() {
    AddNewDevice(0, "VQ-1", 1, 0);
    ChainDevice& meter = m_records[0];
    meter.rec.inChain = 1;
    meter.rec.position = 0;
    for (size_t i = 0; i < meter.channels.size(); ++i) {
        ChannelBlock& b = meter.channels[i].block;
        b.index = int32_t(i);
        SetBlockColour(b, ChannelPalette(int(i)));
        b.sequence = int32_t(i) + 1;
    }
    AddNewDevice(1, "VQN_2", 0, 1);
    AddNewDevice(kTypeMath, "__Math", 0, 0);
}

void CLogChain::Refresh() {
    Sort();
    // Sorts on every call, but builds the input slots only once per process.
    if (!g_inputSlotsBuilt.exchange(true)) BuildInputSlots();
}

void CLogChain::ResetProcessStateForTest() { g_inputSlotsBuilt = false; }

// Uses the registry inputs, or the defaults when there are none, up to kInputSlots. Slot i gets
// index i and palette colour i. Slots past the list keep what they held.
void CLogChain::BuildInputSlots() {
    LogChainRegistry reg = ReadLogChainRegistry();
    if (reg.inputs.empty()) reg.inputs = BuildDefaultInputs();
    for (size_t i = 0; i < reg.inputs.size() && i < size_t(kInputSlots); ++i) {
        ChainChannel c;
        InputDescriptionToChannel(c, reg.inputs[i], reg.ratio);
        c.block.index = int32_t(i);
        SetBlockColour(c.block, ChannelPalette(int(i)));
        m_inputs[i] = std::move(c);
    }
}

// A stable sort keeps records that compare equal, such as same type and name ignoring case, in
// their current order.
void CLogChain::Sort() { std::stable_sort(m_records.begin(), m_records.end(), CompareDevices); }

// Mode 1 keeps only out-of-chain records, mode 2 only in-chain ones, and any other mode keeps all
// of the type. The pointers in m_found go stale on the next sort.
int CLogChain::CollectDevicesOfType(int type, int mode) {
    m_found.clear();
    for (ChainDevice& d : m_records) {
        if (d.rec.type != type) continue;
        if ((mode == 1 && InChain(d)) || (mode == 2 && !InChain(d))) continue;
        m_found.push_back(&d);
    }
    return int(m_found.size());
}

// Free records are never counted; a mode outside 0..2 gives 0.
int CLogChain::CountDevices(int mode) const {
    if (mode < 0 || mode > 2) return 0;
    int n = 0;
    for (const ChainDevice& d : m_records) {
        if (d.IsFree()) continue;
        if ((mode == 1 && InChain(d)) || (mode == 2 && !InChain(d))) continue;
        ++n;
    }
    return n;
}

ChainDevice* CLogChain::FindByPosition(int position) {
    for (ChainDevice& d : m_records)
        if (InChain(d) && d.rec.position == position) return &d;
    return nullptr;
}

ChainDevice* CLogChain::FindByName(const std::string& name) {
    for (ChainDevice& d : m_records)
        if (!d.IsFree() && SameName(d.rec.name, name)) return &d;
    return nullptr;
}

// The slot's block names its device, and that name is then looked up.
ChainDevice* CLogChain::FindInputDevice(int slot) {
    const ChainChannel* c = InputSlot(slot);
    return c ? FindByName(GetText(c->block.device)) : nullptr;
}

ChainDevice* CLogChain::FindById(uint64_t id) {
    for (ChainDevice& d : m_records)
        if (d.id == id) return &d;
    return nullptr;
}

// Sums the channel counts of in-chain devices that have a non-negative position and a type inside
// the device table.
int CLogChain::CountLogChannels() const {
    int n = 0;
    for (const ChainDevice& d : m_records)
        if (InChain(d) && d.rec.position >= 0 && d.rec.type >= 0 && d.rec.type < kChainDeviceTypes)
            n += ChannelsPerDeviceType(d.rec.type);
    return n;
}

std::string CLogChain::MakeUniqueName(const std::string& name) {
    std::string out = name;
    // Every taken name belongs to a record, so the letters run out only past the capacity.
    for (int letter = 'B'; FindByName(out) && letter < 'B' + 2 * kMainCapacity; ++letter)
        out = name + "." + char(letter);
    return out;
}

// Renames the record and the device field of each of its channels; an unknown old name changes
// nothing.
void CLogChain::RenameDevice(const std::string& newName, const std::string& oldName) {
    ChainDevice* d = FindByName(oldName);
    if (!d) return;
    SetText(d->rec.name, newName.c_str(), 8);
    for (ChainChannel& c : d->channels) SetText(c.block.device, newName.c_str(), 8);
}

// Returns AddDevice's result: 1 when the record was added, 0 when every slot is taken.
int CLogChain::AddNewDevice(int type, const std::string& name, int chainCapable, int accessory) {
    DeviceRecord rec = FreeDeviceRecord();
    rec.type = type;
    SetText(rec.name, name.c_str(), 8);
    rec.chainCapable = chainCapable;
    rec.accessory = accessory;
    rec.inChain = 0;
    rec.position = kPositionNone;
    return AddDevice(rec);
}

// Takes the first free slot and forces it out of the chain. Only the math type joins the chain, at
// kPositionMath and with no blocks; other types get ChannelsPerDeviceType blocks.
int CLogChain::AddDevice(const DeviceRecord& record) {
    auto free = std::find_if(m_records.begin(), m_records.end(), [](const ChainDevice& d) { return d.IsFree(); });
    if (free == m_records.end()) return 0;
    ChainDevice& d = *free;
    d.rec = record;
    d.rec.inChain = 0;
    d.rec.position = kPositionNone;
    d.channels.clear();
    if (d.rec.type == kTypeMath) {
        d.rec.blockCount = 0;
        d.rec.inChain = 1;
        d.rec.position = kPositionMath;
    } else {
        d.rec.blockCount = ChannelsPerDeviceType(d.rec.type);
    }
    d.rec.blocksWord = d.rec.blockCount ? 1 : 0;
    if (d.rec.blockCount == 0) return 1;
    d.channels.resize(size_t(d.rec.blockCount));
    switch (d.rec.type) {
    // Type 0 gets the meter channels. Types 2, 9 and 10 get one volt input per channel, with block
    // indexes from 256. Type 3 gets one air/fuel channel on input 3. Every other type keeps
    // default blocks.
    case 0:
        SetupMeterChannels(d);
        break;
    case 2:
    case 9:
    case 10:
        for (size_t j = 0; j < d.channels.size(); ++j) {
            PrepareChannel(d.channels[j], 256 + int(j), int(j));
            SetupRawChannel(d.rec, d.channels[j], true);
            if (g_inputBoxHook) g_inputBoxHook(d.rec, d.channels[j], int(j));
        }
        break;
    case 3:
        PrepareChannel(d.channels[0], 256, 3);
        d.channels[0].block.name[0] = 0;
        SetupLambdaChannel(d.rec, d.channels[0], 147);
        break;
    default:
        break;
    }
    return 1;
}

// A type 1 record is never placed at a non-negative position. The head slot needs a type allowed
// there and a meter (type 0) in the chain.
void CLogChain::InsertDevice(ChainDevice* record, int position) {
    if (!record) return;
    const uint64_t id = record->id;
    if (record->rec.type == 1 && position >= 0) return;
    if (position == kHeadSlot) {
        bool meterInChain = std::any_of(m_records.begin(), m_records.end(),
                                        [](const ChainDevice& d) { return InChain(d) && d.rec.type == 0; });
        if (!MayTakeHeadSlot(record->rec.type) || !meterInChain) return;
        // Renumber sorts and so moves records; record is re-found by id before use.
        if (ChainDevice* head = FindByPosition(kHeadSlot); head && head->id != id) Renumber(head);
        record = FindById(id);
        record->rec.position = kHeadSlot;
        record->rec.inChain = 1;
    } else {
        // Position 0 takes the in-chain meter out first; its Renumber also empties the head slot.
        if (position == 0) {
            auto meter = std::find_if(m_records.begin(), m_records.end(),
                                      [](const ChainDevice& d) { return InChain(d) && d.rec.type == 0; });
            if (meter != m_records.end()) Renumber(&*meter);
            record = FindById(id);
        }
        int highest = -1;
        for (ChainDevice& d : m_records) {
            if (d.IsFree() || !InChain(d)) continue;
            // Shifts every in-chain record at or after the target up by one. Example: positions 0,
            // 1, 2 with an insert at 1 become 0, 2, 3, and the new record takes 1.
            if (d.rec.position >= position) ++d.rec.position;
            if (d.rec.type != kTypeMath) highest = std::max(highest, d.rec.position);
        }
        // 256 means append: one past the highest non-math position, for example 3 when the highest
        // is 2.
        record->rec.position = position == 256 ? highest + 1 : position;
        record->rec.inChain = 1;
    }
    Sort();
    Refresh();
}

// Marks the record as leaving; a leaving meter also clears the head slot. After the sort, in-chain
// records come first and get consecutive positions from 0, or from -1 when the head-slot record
// sorts first (head, A, B becomes -1, 0, 1).
ChainDevice* CLogChain::Renumber(ChainDevice* record) {
    if (record) {
        record->rec.position = kPositionLeaving;
        record->rec.inChain = 0;
        if (record->rec.type == 0) {
            if (ChainDevice* head = FindByPosition(kHeadSlot)) {
                head->rec.position = kPositionNone;
                head->rec.inChain = 0;
            }
        }
    }
    Sort();
    const bool headFirst = !m_records.empty() && InChain(m_records[0]) && m_records[0].rec.position == kHeadSlot;
    for (size_t i = 0; i < m_records.size() && InChain(m_records[i]); ++i)
        m_records[i].rec.position = headFirst ? int32_t(i) - 1 : int32_t(i);
    ChainDevice* leaving = nullptr;
    for (ChainDevice& d : m_records) {
        // Math records get kPositionMath back after the numbering pass.
        if (d.rec.type == kTypeMath) d.rec.position = kPositionMath;
        if (d.rec.position == kPositionLeaving) {
            d.rec.position = kPositionNone;
            leaving = &d;
        }
    }
    const uint64_t id = leaving ? leaving->id : 0;
    Refresh();
    // Refresh sorts again, so the leaving record is re-found by id; with a null record the result
    // is null.
    return leaving ? FindById(id) : nullptr;
}

void CLogChain::RemoveDevice(ChainDevice* record) {
    if (!record) return;
    // Renumber takes the record out of the chain and returns its new address; a null result means
    // nothing is freed.
    ChainDevice* d = Renumber(record);
    if (!d) return;
    d->rec.type = kTypeFree;
    d->rec.inChain = 0;
    d->rec.position = kPositionNone;
    FreeChannelBlocks(d->channels);
    d->rec.blocksWord = 0;
    d->rec.blockCount = 0;
    // Re-sorts so that the freed slot takes its place among the out-of-chain records.
    Renumber(nullptr);
}

std::string CLogChain::DescribeInputSource(const ChannelBlock* block) const {
    if (!block) return {};
    // Kinds 0 and 1 are described as a wideband sensor.
    if (block->kind == 0 || block->kind == 1) return tq::LoadString(tq::kStrWidebandSensor);
    int input = block->input;
    // Inputs of types 2, 9 and 10 are shown one-based, matching the names SetupRawChannel gives
    // them; for example, input 0 of a type 2 device reads as 1.
    if (block->deviceType == 2 || block->deviceType == 9 || block->deviceType == 10) ++input;
    char text[256];
    std::snprintf(text, sizeof text, tq::LoadString(tq::kStrInputNumber).c_str(), input);
    return text;
}

// ---------------------------------------------------------- channel set-up

void CLogChain::SetupRawChannel(const DeviceRecord& device, ChainChannel& channel, bool volts) {
    // Builds a linear table. In volts, code i maps to i*5/1023 over 0..5 (kind 2), so code 1023
    // gives 5.0. In samples, code i maps to i over 0..1023 (kind 3). Any lookup table is dropped.
    ChannelBlock& b = channel.block;
    SetText(b.unit, volts ? "Volt" : "Sample");
    SetText(b.device, device.name, 8);
    const bool meter = SameName(device.name, "VQ-1");
    char name[128];
    // The input number is zero-based for the "VQ-1" meter and one-based for every other device.
    std::snprintf(name, sizeof name, "%s_%s%d", GetText(device.name).c_str(), tq::LoadString(tq::kStrInputPrefix).c_str(),
                  int(b.input) + (meter ? 0 : 1));
    SetText(b.name, name);
    b.min = 0.0f;
    b.max = volts ? 5.0f : 1023.0f;
    b.kind = volts ? 2 : 3;
    b.deviceType = uint8_t(device.type);
    b.active = 1;
    b.rangeLow = 0.0f;
    b.rangeHigh = 0.0f;
    channel.lookup.reset();
    b.lookupWord = 0;
    for (int i = 0; i < kConversionSteps; ++i) {
        b.codes[i] = i;
        b.values[i] = volts ? float(i) * 5.0f / 1023.0f : float(i);
    }
}

// Starts from the sample set-up, then rescales. With 147, a = 14.7: code 0 gives 7.35, and code
// 1023 gives 14.7*1.523, about 22.39, which are the min and max set below. The block becomes kind
// 1.
void CLogChain::SetupLambdaChannel(const DeviceRecord& device, ChainChannel& channel, int ratioTimes10) {
    SetupRawChannel(device, channel, false);
    ChannelBlock& b = channel.block;
    // The name becomes "<device>_<air/fuel text>" when it is empty or when the device type is an
    // air/fuel type.
    if (b.name[0] == 0 || IsChainAirFuelType(device.type)) {
        char name[128];
        std::snprintf(name, sizeof name, "%s_%s", GetText(device.name).c_str(), tq::LoadString(tq::kStrAirFuel).c_str());
        SetText(b.name, name);
    }
    b.afrTimes10 = uint8_t(ratioTimes10);
    const float a = float(ratioTimes10) / 10.0f;
    b.min = a * 0.5f;
    b.max = a * 1.523f;
    for (int i = 0; i < kConversionSteps; ++i) {
        b.codes[i] = i;
        b.values[i] = a * (0.5f + 0.001f * float(i));
    }
    b.kind = 1;
    SetText(b.unit, tq::LoadString(tq::kStrAfr).c_str());
}

void CLogChain::SetupMeterChannels(ChainDevice& device) {
    if (device.channels.empty()) return;
    // Only the first six channels are set up. Channel 0 is air/fuel on input 0, named for "VQ-1";
    // the rest are volt inputs.
    for (size_t i = 0; i < device.channels.size() && i < 6; ++i) {
        ChainChannel& c = device.channels[i];
        PrepareChannel(c, 256 + int(i), int(i));
        if (i == 0) {
            SetupLambdaChannel(device.rec, c, 147);
            c.block.input = 0;
            SetText(c.block.device, "VQ-1");
        } else {
            SetupRawChannel(device.rec, c, true);
        }
    }
    // When the datalogger key holds "Input 0", each of these channels is then filled from the
    // registry.
    if (CheckDataloggerKey())
        for (size_t i = 0; i < device.channels.size() && i < 6; ++i)
            ReadLookupTable(device.rec, device.channels[i], int(i));
}

int CLogChain::CheckDataloggerKey() {
    tq::RegistryKey key;
    if (!key.Open(kMeterDataloggerKey)) return 0;
    uint32_t size = 0;
    // Queries only the size, with no buffer; 1 means the value exists.
    return key.Read("Input 0", nullptr, &size) == tq::RegResult::Ok ? 1 : 0;
}

void CLogChain::ReadLookupTable(const DeviceRecord& device, ChainChannel& channel, int input) {
    tq::RegistryKey key;
    if (!key.Open(kMeterDataloggerKey)) return;
    // afrmult comes from the first two little-endian bytes of "afrmult". 0 and 0xFFFF are ignored,
    // leaving the default of 147.
    int afrmult = 147;
    if (auto v = key.ReadBytes("afrmult"); v && v->size() >= 2) {
        uint16_t w = tq::LoadLE16(v->data());
        if (w != 0 && w != 0xFFFF) afrmult = w;
    }
    char name[32];
    std::snprintf(name, sizeof name, "Input %d", input);
    auto bytes = key.ReadBytes(name);
    MeterInputRecord record;
    // A missing or undecodable "Input N" leaves the channel unchanged.
    if (!bytes || !DecodeMeterInputRecord(bytes->data(), bytes->size(), &record)) return;
    std::optional<LookupTable> table;
    if (record.lookup != 0) {
        std::snprintf(name, sizeof name, "Looktab %d", input);
        auto raw = key.ReadBytes(name);
        if (raw && raw->size() <= 8200 && raw->size() >= 8) {
            // Held with the 8 spare bytes every other table has.
            std::vector<uint8_t> held = *raw;
            held.resize(held.size() + 8, 0);
            tq::ByteReader r(held);
            LookupTable t;
            const int32_t n = int32_t(tq::LoadLE32(raw->data()));
            // The table is kept only when its point count n lies in 1..kMaxLookupPoints and n*8+8
            // bytes fit in the value; for example, n = 3 needs at least 32 bytes.
            if (n >= 1 && n <= kMaxLookupPoints && size_t(n) * 8 + 8 <= raw->size() && DecodeLookupTable(r, t)) {
                t.spare.fill(0);
                table = std::move(t);
            }
        }
    }
    if (record.mixtureFlag) record.sensorByte = uint8_t(afrmult);
    FillChannelFromDatalogger(device, channel, record, std::move(table));
    // Only channel 0 carries afrmult as its ratio.
    if (input == 0) channel.block.afrTimes10 = uint8_t(afrmult);
}

// ------------------------------------------------------------ input slots

const ChainChannel* CLogChain::InputSlot(int slot) const {
    // An out-of-range or empty slot gives null; each getter below then returns its own fallback.
    if (slot < 0 || slot >= kInputSlots || !m_inputs[size_t(slot)]) return nullptr;
    return &*m_inputs[size_t(slot)];
}

bool CLogChain::HasInputSlot(int slot) const { return InputSlot(slot) != nullptr; }

const float* CLogChain::GetInputTable(int slot) const {
    const ChainChannel* c = InputSlot(slot);
    return c ? c->block.values : nullptr;
}

const int32_t* CLogChain::GetInputRawTable(int slot) const {
    const ChainChannel* c = InputSlot(slot);
    return c ? c->block.codes : nullptr;
}

// Either pointer may be null; both outputs stay untouched when the slot is empty.
void CLogChain::GetInputRange(int slot, float* min, float* max) const {
    const ChainChannel* c = InputSlot(slot);
    if (!c) return;
    if (min) *min = c->block.min;
    if (max) *max = c->block.max;
}

int CLogChain::GetInputKind(int slot) const {
    const ChainChannel* c = InputSlot(slot);
    // 255 is the empty-slot kind, which IsInputAirFuel reports as not air/fuel.
    return c ? c->block.kind : 255;
}

int CLogChain::GetInputAfrTimes10(int slot) const {
    const ChainChannel* c = InputSlot(slot);
    return c ? c->block.afrTimes10 : 0;
}

std::string CLogChain::GetInputUnit(int slot) const {
    const ChainChannel* c = InputSlot(slot);
    return c ? GetText(c->block.unit) : std::string();
}

int CLogChain::GetInputFunctionCode(int slot) const {
    const ChainChannel* c = InputSlot(slot);
    return c ? c->block.deviceType : 0;
}

std::string CLogChain::GetInputName(int slot) const {
    const ChainChannel* c = InputSlot(slot);
    return c ? GetText(c->block.name) : std::string();
}

int CLogChain::IsInputAirFuel(int slot) const {
    int kind = GetInputKind(slot);
    // Kinds 0 and 1 are the air/fuel kinds, as in DescribeInputSource and SetupLambdaChannel.
    return (kind == 0 || kind == 1) ? 1 : 0;
}

} // namespace vq
