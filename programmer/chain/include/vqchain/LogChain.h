#pragma once
// The programmer's store of the devices that can sit on the logging bus: a
// fixed number of device records (free ones have type 255), the order in
// which some of them are chained, each device's channel blocks, and the 32
// logger input slots describing what the logger last recorded.
//
// One layout serves the log-chain file "Trakmere.tqc" (read once at start-up
// into the main store, never written here) and device settings files (one
// record, read and written through a store of capacity 1).
//
// Records live in fixed slots: sorting moves records between slots, so a
// ChainDevice pointer names a slot. Operations that sort find their record
// again by its identity, never by the slot it was in.

#include <array>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "vqchain/ChainRecords.h"

namespace vq {

// Strict weak order of records: in-chain first by position, then by type, then
// by name without regard to case.
bool CompareDevices(const ChainDevice& a, const ChainDevice& b);

// Icon resource of a device type: chain or palette style, -1 for none.
int GetDeviceIcon(int type, bool chainStyle, int* nameOffset);

// Deep copies of channel lists (tables included); FreeChannelBlocks empties one.
std::vector<ChainChannel> CopyChannelBlocks(const std::vector<ChainChannel>& blocks);
void FreeChannelBlocks(std::vector<ChainChannel>& blocks);

enum class SaveResult { Saved, OpenFailed, WriteFailed };

class CLogChain {
public:
    static constexpr int kMainCapacity = 64;
    static constexpr int kInputSlots = 32;
    static constexpr const char* kChainFileName = "Trakmere.tqc";

    explicit CLogChain(int capacity = kMainCapacity) { Init(capacity); }

    void Init(int capacity);
    void Free();

    // 1 loaded (or the default chain built), 0 when the header cannot be read
    // or describes records this store cannot hold (message 1253). An empty
    // path reads "Trakmere.tqc" in the current folder.
    int Load(const std::filesystem::path& path = {});
    // Loads from bytes already read (the file's contents).
    int LoadBytes(const std::vector<uint8_t>& bytes);

    // One record with its blocks and tables; a free record writes nothing.
    static void WriteDevice(const ChainDevice& device, tq::ByteWriter& w);
    // A device settings file: header with count 1, then a copy of the device
    // taken out of any chain. Written to a temporary file and renamed.
    static SaveResult SaveDeviceSettings(const std::filesystem::path& path, const ChainDevice& device);
    static std::vector<uint8_t> DeviceSettingsBytes(const ChainDevice& device);

    void Refresh();
    void Sort();
    int CollectDevicesOfType(int type, int mode);
    const std::vector<ChainDevice*>& Found() const { return m_found; }
    int CountDevices(int mode) const;
    ChainDevice* FindByPosition(int position);
    ChainDevice* FindByName(const std::string& name);
    ChainDevice* FindInputDevice(int slot);
    int CountLogChannels() const;
    std::string MakeUniqueName(const std::string& name);
    void RenameDevice(const std::string& newName, const std::string& oldName);
    int AddNewDevice(int type, const std::string& name, int chainCapable, int accessory);
    int AddDevice(const DeviceRecord& record);
    void InsertDevice(ChainDevice* record, int position);
    ChainDevice* Renumber(ChainDevice* record);
    void RemoveDevice(ChainDevice* record);
    std::string DescribeInputSource(const ChannelBlock* block) const;

    // Channel set-up of device records (conversions of 1024 raw codes).
    static void SetupRawChannel(const DeviceRecord& device, ChainChannel& channel, bool volts);
    static void SetupLambdaChannel(const DeviceRecord& device, ChainChannel& channel, int ratioTimes10);
    static void SetupMeterChannels(ChainDevice& device);
    static int CheckDataloggerKey();
    static void ReadLookupTable(const DeviceRecord& device, ChainChannel& channel, int input);

    // Logger input slots; only HasInputSlot and GetInputKind take an empty slot.
    bool HasInputSlot(int slot) const;
    const float* GetInputTable(int slot) const;
    const int32_t* GetInputRawTable(int slot) const;
    void GetInputRange(int slot, float* min, float* max) const;
    int GetInputKind(int slot) const;
    int GetInputAfrTimes10(int slot) const;
    std::string GetInputUnit(int slot) const;
    int GetInputFunctionCode(int slot) const;
    std::string GetInputName(int slot) const;
    int IsInputAirFuel(int slot) const;
    const ChainChannel* InputSlot(int slot) const;

    int Capacity() const { return int(m_records.size()); }
    ChainDevice& Record(int i) { return m_records.at(size_t(i)); }
    const ChainDevice& Record(int i) const { return m_records.at(size_t(i)); }
    const LogChainFileHeader& Header() const { return m_header; }
    const std::filesystem::path& Path() const { return m_path; }

    // The input slots are built once per process, by the first store that
    // refreshes; tests start over with this.
    static void ResetProcessStateForTest();

private:
    void ReadDevices(tq::ByteReader& r);
    void BuildInputSlots();
    void BuildDefaultChain();
    ChainDevice* FindById(uint64_t id);

    std::filesystem::path m_path;
    std::vector<ChainDevice> m_records;
    std::vector<ChainDevice*> m_found;
    std::array<std::optional<ChainChannel>, kInputSlots> m_inputs;
    LogChainFileHeader m_header{};
    uint64_t m_nextId = 1;
};

// Input-box channels take their configuration from the record's device
// bytes; the input pages install the decoder (none: the raw set-up stays).
using InputBoxChannelHook = void (*)(const DeviceRecord& device, ChainChannel& channel, int input);
void SetInputBoxChannelHook(InputBoxChannelHook hook);

} // namespace vq
