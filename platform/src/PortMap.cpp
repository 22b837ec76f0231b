/*
 * Maps numbered serial ports to tty device nodes. Numbers are assigned as ttySk to k+1 (1–100),
 * ttyUSBk to 101+k and ttyACMk to 201+k. EnumerateSerialPortDevices scans the sysfs tty directory,
 * skips ttyS entries whose UART type is 0 or missing, and keeps only entries whose node exists
 * under roots.dev. SerialPortPath maps a number back to a path. Both give way entirely to the
 * TRAKMERE_COMPORTS list read by ParsePortMapOverride.
 */
#include "platform/PortMap.h"

#include <algorithm>
#include <cstdlib>
#include <dirent.h>
#include <fstream>
#include <limits.h>
#include <stdlib.h>
#include <sys/stat.h>

namespace tq {

namespace {

bool Exists(const std::string& path)
{
    struct stat st;
    // Any successful stat counts, whatever the file type.
    return ::stat(path.c_str(), &st) == 0;
}

std::string ReadLine(const std::string& path)
{
    std::ifstream in(path);
    std::string line;
    // A missing file reads as an empty line. getline drops the newline, and the loop trims any
    // trailing carriage returns or spaces.
    std::getline(in, line);
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r' || line.back() == ' '))
        line.pop_back();
    return line;
}

// Parses decimal digits only; -1 for anything else (empty, sign, letters, overflow).
int ParseNumber(const std::string& s)
{
    // Six digits at most, so 999999 is the largest value and int cannot overflow.
    if (s.empty() || s.size() > 6) return -1;
    int n = 0;
    for (char c : s) {
        if (c < '0' || c > '9') return -1;
        n = n * 10 + (c - '0');
    }
    return n;
}

// The product name of a USB serial adapter, found a few levels above the tty's device.
std::string UsbProduct(const std::string& ttyDir)
{
    char real[PATH_MAX];
    // realpath resolves the device symlink, so walking up by '/' follows the real sysfs tree. The
    // loop checks the device directory and its two parents.
    if (!::realpath((ttyDir + "/device").c_str(), real)) return {};
    std::string dir = real;
    for (int up = 0; up < 3 && !dir.empty(); ++up) {
        std::string product = ReadLine(dir + "/product");
        if (!product.empty()) return product;
        dir = dir.substr(0, dir.find_last_of('/'));
    }
    return {};
}

} // namespace

std::vector<SerialPortInfo> ParsePortMapOverride(const std::string& text)
{
    std::vector<SerialPortInfo> ports;
    size_t pos = 0;
    // The `<=` also lets an empty last item after a trailing comma be visited. It is then dropped
    // because it has no '='.
    while (pos <= text.size()) {
        size_t comma = text.find(',', pos);
        std::string item = text.substr(pos, comma == std::string::npos ? std::string::npos : comma - pos);
        size_t eq = item.find('=');
        if (eq != std::string::npos) {
            // Only the first '=' splits, e.g. "3=/dev/ttyX" gives 3 and "/dev/ttyX". The path may
            // itself contain '='.
            int number = ParseNumber(item.substr(0, eq));
            std::string path = item.substr(eq + 1);
            // The first entry for a number wins, and later duplicates are ignored. Bad numbers
            // parse to -1 and fail the `number > 0` check.
            bool taken = std::any_of(ports.begin(), ports.end(), [&](const SerialPortInfo& p) { return p.number == number; });
            if (number > 0 && !path.empty() && !taken)
                ports.push_back({number, path, "Serial Port (" + path + ")"});
        }
        if (comma == std::string::npos) break;
        pos = comma + 1;
    }
    std::sort(ports.begin(), ports.end(), [](const SerialPortInfo& a, const SerialPortInfo& b) { return a.number < b.number; });
    return ports;
}

std::vector<SerialPortInfo> EnumerateSerialPortDevices(const PortMapRoots& roots)
{
    // A set override replaces the scan completely, even if it lists no valid ports.
    if (const char* env = std::getenv("TRAKMERE_COMPORTS"); env && *env)
        return ParsePortMapOverride(env);

    std::vector<SerialPortInfo> ports;
    DIR* dir = ::opendir(roots.sysClassTty.c_str());
    if (!dir) return ports;
    while (dirent* e = ::readdir(dir)) {
        std::string name = e->d_name;
        std::string sysDir = roots.sysClassTty + "/" + name;
        SerialPortInfo info;
        if (name.rfind("ttyUSB", 0) == 0) {
            // The suffix must be digits only, e.g. ttyUSB12 gives 113. A name like ttyUSB0.1 is
            // skipped.
            int k = ParseNumber(name.substr(6));
            if (k < 0) continue;
            info.number = 101 + k;
            info.description = UsbProduct(sysDir);
            if (info.description.empty()) info.description = "USB Serial Port";
        } else if (name.rfind("ttyACM", 0) == 0) {
            int k = ParseNumber(name.substr(6));
            if (k < 0) continue;
            info.number = 201 + k;
            info.description = UsbProduct(sysDir);
            if (info.description.empty()) info.description = "USB Communications Port";
        } else if (name.rfind("ttyS", 0) == 0) {
            int k = ParseNumber(name.substr(4));
            if (k < 0) continue;
            // The kernel creates ttyS nodes for every possible legacy port;
            // only those with a UART type other than 0 (unknown) exist.
            std::string type = ReadLine(sysDir + "/type");
            if (type.empty() || type == "0") continue;
            info.number = k + 1;
            info.description = "Communications Port";
        } else {
            continue;
        }
        info.path = roots.dev + "/" + name;
        // A sysfs entry alone is not enough: the node must also exist under roots.dev.
        if (!Exists(info.path)) continue;
        ports.push_back(info);
    }
    ::closedir(dir);
    // readdir order is arbitrary, so the result is sorted by number.
    std::sort(ports.begin(), ports.end(), [](const SerialPortInfo& a, const SerialPortInfo& b) { return a.number < b.number; });
    return ports;
}

std::string SerialPortPath(int number, const PortMapRoots& roots)
{
    // With an override, only numbers it lists resolve. All others give an empty path.
    if (const char* env = std::getenv("TRAKMERE_COMPORTS"); env && *env) {
        for (const auto& p : ParsePortMapOverride(env))
            if (p.number == number) return p.path;
        return {};
    }
    std::string name;
    // For example, 205 gives ttyACM4 and 1 gives ttyS0.
    if (number >= 1 && number <= 100) name = "ttyS" + std::to_string(number - 1);
    else if (number >= 101 && number <= 200) name = "ttyUSB" + std::to_string(number - 101);
    else if (number >= 201 && number <= 300) name = "ttyACM" + std::to_string(number - 201);
    else return {};
    // Only legacy ttyS ports are checked for a real UART. USB and ACM paths are returned without
    // checking that the node exists.
    if (number <= 100) {
        std::string type = ReadLine(roots.sysClassTty + "/" + name + "/type");
        if (type.empty() || type == "0") return {};
    }
    return roots.dev + "/" + name;
}

} // namespace tq
