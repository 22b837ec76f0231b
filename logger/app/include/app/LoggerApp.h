#pragma once
// Trakmere3's application: start-up (single instance, colour depth, skin,
// settings, device list, start-up channels, autoconnect, dashboard) and exit
// (acquisition stopped, channel set handed to the device-chain library, skin
// and settings written).

#include <memory>
#include <string>
#include <vector>

class QApplication;

namespace tq {

// Runs the program; the process's exit code.
int RunLogger(QApplication& app, const std::vector<std::string>& args);

// The order in which exit hands channels to the library: device channels keep
// their slots, computed channels follow from the highest device slot + 1.
struct StoredSlot {
    int index;  // 0-63 analog, 64-95 bit
    int slot;   // the slot number stored
};
class CLogDocument;
std::vector<StoredSlot> ExitStoreOrder(const CLogDocument& doc);

} // namespace tq
