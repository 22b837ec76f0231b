/*
 * Keeps a fixed-capacity list of attached devices, each an id and a display name. BuildDeviceList
 * clears the list, adds every serial port that opens, then probes the USB adapter and the network
 * device and appends an entry for each one that answers. The one shared serial port object, the
 * list and the probe hooks each have their own mutex, so readers of the list are not blocked while
 * a port is being probed. Tests can replace both probes through SetDeviceProbesForTest; otherwise
 * the real probes run.
 */
#include "acquisition/DeviceList.h"

#include "platform/NamedMarker.h"
#include "platform/NetDiscovery.h"
#include "platform/PortMap.h"
#include "platform/SerialPort.h"
#include "platform/UsbPipe.h"

#include <cstdio>
#include <cstring>
#include <mutex>

namespace tq {

namespace {

std::mutex g_listMutex;
DeviceListEntry g_entries[kMaxDeviceListEntries];
int g_count = 0;

std::mutex g_portMutex;
SerialPort g_port;

std::mutex g_probeMutex;
DeviceProbes g_testProbes;
bool g_useTestProbes = false;

// Callers hold g_listMutex. On a full list the entry is dropped silently; otherwise the name is
// cut to fit displayName and the rest of the entry is zeroed.
void AddEntry(int id, const char* name)
{
    if (g_count >= kMaxDeviceListEntries) return;
    DeviceListEntry& e = g_entries[g_count++];
    std::memset(&e, 0, sizeof e);
    e.deviceId = id;
    std::snprintf(e.displayName, sizeof e.displayName, "%s", name);
}

bool ProbeUsb()
{
    {
        std::lock_guard<std::mutex> lock(g_probeMutex);
        // With test probes set, a missing hook counts as no device.
        if (g_useTestProbes) return g_testProbes.usb && g_testProbes.usb();
    }
    std::unique_ptr<UsbPipe> pipe = CreateLibUsbPipe(UsbPipeSettingsFromEnvironment());
    bool ok = pipe->Open();
    pipe->Close();
    return ok;
}

bool ProbeNetwork()
{
    {
        std::lock_guard<std::mutex> lock(g_probeMutex);
        if (g_useTestProbes) return g_testProbes.network && g_testProbes.network();
    }
    return ProbeNetworkDevice() == 1;
}

} // namespace

void SetDeviceProbesForTest(const DeviceProbes* probes)
{
    std::lock_guard<std::mutex> lock(g_probeMutex);
    g_useTestProbes = probes != nullptr;
    g_testProbes = probes ? *probes : DeviceProbes();
}

// Whatever port was open is closed first, so at most one port is ever open through g_port.
int OpenSerialPort(int n)
{
    std::lock_guard<std::mutex> lock(g_portMutex);
    g_port.Close();
    return g_port.OpenNumber(n) ? 1 : 0;
}

void CloseSerialPort()
{
    std::lock_guard<std::mutex> lock(g_portMutex);
    g_port.Close();
}

int IsPortAvailable(int id)
{
    // The USB and network ids are not port numbers, so they never count as available.
    if (id == kDeviceIdUsb || id == kDeviceIdNetwork) return 0;
    int ok = OpenSerialPort(id);
    CloseSerialPort();
    return ok;
}

int EnumerateSerialPorts()
{
    int added = 0;
    for (const SerialPortInfo& p : EnumerateSerialPortDevices()) {
        if (!OpenSerialPort(p.number)) continue; // held by another program, or no UART behind it
        CloseSerialPort();
        char name[256];
        // The description is cut to 200 characters so the prefix still fits in 256. Port 3
        // described as "USB Serial" gives "COM3 - USB Serial".
        std::snprintf(name, sizeof name, "COM%d - %.200s", p.number, p.description.c_str());
        std::lock_guard<std::mutex> lock(g_listMutex);
        if (g_count >= kMaxDeviceListEntries) break;
        AddEntry(p.number, name);
        ++added;
    }
    return added;
}

int BuildDeviceList()
{
    {
        std::lock_guard<std::mutex> lock(g_listMutex);
        g_count = 0;
    }
    EnumerateSerialPorts();

    // The programmer holds this marker while it has the USB adapter open;
    // then neither adapter is probed.
    NamedMarker marker(kUsbMarkerName);
    // Creating the marker fails while another holder has it, and then the list keeps only the
    // serial ports.
    if (marker.Create() != NamedMarker::Result::Created) return GetDeviceListCount();
    bool usb = ProbeUsb();
    marker.Release();
    if (usb) {
        std::lock_guard<std::mutex> lock(g_listMutex);
        AddEntry(kDeviceIdUsb, "Quellarc USB Device");
    }
    if (ProbeNetwork()) {
        std::lock_guard<std::mutex> lock(g_listMutex);
        AddEntry(kDeviceIdNetwork, "Quellarc Network Device");
    }
    return GetDeviceListCount();
}

int DiscoverNetworkDevice(uint32_t* address, int* inUse, uint32_t* user)
{
    DiscoveredDevice d;
    if (!tq::DiscoverNetworkDevice(&d)) return 0;
    if (address) *address = d.address;
    if (inUse) *inUse = d.inUse ? 1 : 0;
    if (user) *user = d.user;
    return 1;
}

int ProbeNetworkDevice()
{
    uint32_t address = 0, user = 0;
    int inUse = 0;
    return DiscoverNetworkDevice(&address, &inUse, &user);
}

void GetDeviceListName(int i, char* buffer)
{
    if (!buffer) return;
    std::lock_guard<std::mutex> lock(g_listMutex);
    // An index outside the list yields an empty string. Otherwise the whole displayName field is
    // copied, so buffer must be at least that large.
    if (i < 0 || i >= g_count) {
        buffer[0] = 0;
        return;
    }
    std::memcpy(buffer, g_entries[i].displayName, sizeof g_entries[i].displayName);
}

int GetDeviceListId(int i)
{
    std::lock_guard<std::mutex> lock(g_listMutex);
    return i >= 0 && i < g_count ? g_entries[i].deviceId : -1;
}

int GetDeviceListCount()
{
    std::lock_guard<std::mutex> lock(g_listMutex);
    return g_count;
}

const DeviceListEntry* GetDeviceList() { return g_entries; }

// Null or empty text is not numeric. "12:5" gives 1 with allowColon set and 0 without it.
int IsNumericText(const char* text, int allowColon)
{
    if (!text || !*text) return 0;
    for (const char* p = text; *p; ++p) {
        if (*p >= '0' && *p <= '9') continue;
        if (allowColon && *p == ':') continue;
        return 0;
    }
    return 1;
}

} // namespace tq
