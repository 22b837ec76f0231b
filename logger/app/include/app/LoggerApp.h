#pragma once
// Trakmere3's application: start-up (single instance, colour depth, skin,
// settings, device list, start-up channels, autoconnect, dashboard) and exit
// (acquisition stopped, channel set handed to the device-chain library, skin
// and settings written).

#include <memory>
#include <string>
#include <vector>

class QApplication;
class QImage;

namespace tq {

// Runs the program; the process's exit code.
int RunLogger(QApplication& app, const std::vector<std::string>& args);

// The splash window's face: a black frame two pixels round the picture and
// a four-pixel dark-grey shadow along the right and bottom edges.
QImage DrawSplash(const QImage& picture);
// The picture shown in it.
QImage SplashPicture();

// The order in which exit hands channels to the library: device channels keep
// their slots, computed channels follow from the highest device slot + 1.
struct StoredSlot {
    int index;  // 0-63 analog, 64-95 bit
    int slot;   // the slot number stored
};
class CLogDocument;
std::vector<StoredSlot> ExitStoreOrder(const CLogDocument& doc);
// Hands the document's channels to the library as the stored input set, in
// that order, and has it stored: at exit, and before a chain change rebuilds
// the channels, so what was configured in this run is what the chain's
// inputs come back with. The caller holds the document's lock. False when
// the set could not be stored, with why in errno.
bool StoreChannelSet(CLogDocument& doc);
// One of the program's stored settings that could not be written: `what`
// in the program's words, `why` an errno value (0 when unknown).
struct NotStored {
    std::string what;
    int why = 0;
};
// "Trakmere3 could not store A and B: <why>; C: <why>." in UTF-8, the
// settings with the same reason together, in order; empty when none.
std::string NotStoredText(const std::vector<NotStored>& items);
// Tells the user that text in one message. Nothing when `items` is empty.
void TellNotStored(const std::vector<NotStored>& items);
// After an exit nobody watched, that text is kept for the next start (see
// NextStartNote), which shows it with this.
bool KeepNotStoredForNextStart(const std::string& text, const std::string& settingsFolder);
std::string TakeNotStoredNotice(const std::string& settingsFolder);

// What the user is told once at start when settings cannot be kept: the
// folders that cannot be created or written (the settings folder found, empty
// when none could be used; the settings store), in UTF-8. Empty text: all is well.
std::string StorageProblemText(const std::string& settingsFolder);

} // namespace tq
