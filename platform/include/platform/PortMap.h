#pragma once
// COM port numbers on Linux. $TRAKMERE_COMPORTS ("1=/dev/pts/3,7=/dev/ttyUSB0")
// replaces the map entirely; otherwise ttyS<k> is k+1 (real UARTs only),
// ttyUSB<k> is 101+k and ttyACM<k> is 201+k.

#include <string>
#include <vector>

namespace tq {

struct SerialPortInfo {
    int number = 0;          // the COM number
    std::string path;        // device node
    std::string description; // what the system tells about the port
};

// Paths of the sysfs tty class and of /dev, replaceable for tests.
struct PortMapRoots {
    std::string sysClassTty = "/sys/class/tty";
    std::string dev = "/dev";
};

// Parses a $TRAKMERE_COMPORTS value; malformed items are skipped.
std::vector<SerialPortInfo> ParsePortMapOverride(const std::string& text);

// Every serial port of the machine, ordered by COM number. Ports whose node is
// missing are left out; nothing is opened here.
std::vector<SerialPortInfo> EnumerateSerialPortDevices(const PortMapRoots& roots = PortMapRoots());

// The device node of a COM number, "" when the map has none.
std::string SerialPortPath(int number, const PortMapRoots& roots = PortMapRoots());

} // namespace tq
