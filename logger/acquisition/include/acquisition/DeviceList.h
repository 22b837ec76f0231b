#pragma once
// The list of ways to reach a device chain: serial ports that exist and
// open, the USB adapter, and a network adapter that answers discovery. The
// chosen entry's id is what ZnxOpen receives.

#include <cstdint>
#include <functional>

namespace tq {

constexpr int kDeviceIdUsb = -55;
constexpr int kDeviceIdNetwork = -99;
constexpr int kMaxDeviceListEntries = 100;
constexpr char kUsbMarkerName[] = "VQ-2 USB Semaphore";

struct DeviceListEntry {
    int32_t deviceId;       // COM number, -55 USB adapter, -99 network adapter
    char displayName[256];
};
static_assert(sizeof(DeviceListEntry) == 260, "DeviceListEntry is 260 bytes");

// Number of entries; fills the program-wide table.
int BuildDeviceList();
// Adds the serial ports that open; their count (negative codes are not used here).
int EnumerateSerialPorts();
// 1 opened (kept in the program-wide port slot), 0 not.
int OpenSerialPort(int n);
void CloseSerialPort();
// 1 when the port opens (it is closed again at once); never for -55 or -99.
int IsPortAvailable(int id);
// 1 found. address and user in network order; inUse 1 when another host holds it.
int DiscoverNetworkDevice(uint32_t* address, int* inUse, uint32_t* user);
int ProbeNetworkDevice();

// The entry's name into buffer (256 bytes); "" past the end.
void GetDeviceListName(int i, char* buffer);
// The entry's id; -1 past the end.
int GetDeviceListId(int i);
int GetDeviceListCount();
const DeviceListEntry* GetDeviceList();

// 1 when the text is not empty and is all digits (and ':' when allowed).
int IsNumericText(const char* text, int allowColon);

// Tests replace how the adapters are probed (true = present).
struct DeviceProbes {
    std::function<bool()> usb;
    std::function<bool()> network;
};
void SetDeviceProbesForTest(const DeviceProbes* probes);

} // namespace tq
