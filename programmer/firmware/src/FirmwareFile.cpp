/*
 * Reads firmware files in memory: checks the 16-byte header, walks the entries until one matches
 * the connected device, and copies that entry's image out. Each entry is headed by 16 bytes laid
 * out like an identify reply. The scramble is undone when the header's last byte is nonzero.
 * LoadFirmwareFile reads a file from disk and hands its bytes to ParseFirmwareFile. Both report
 * failures as message numbers whose texts FirmwareText takes from the table here. A few device
 * types follow special rules for matching and for the image's extent.
 */
#include "vqfirmware/FirmwareFile.h"

#include <cstring>
#include <fstream>
#include <iterator>
#include <new>

#include "platform/ByteCodec.h"
#include "vqdevice/DeviceTables.h"

namespace vq {
namespace {

struct Text {
    int id;
    const char* text;
};

const Text kTexts[] = {
    {kMsgCantOpenFile, "Can't open file"},
    {kMsgCantReadFile, "Can't read file"},
    {kMsgIncompatibleFile, "Incompatible file"},
    {kMsgFirmwareNotInFile, "Could not find required firmware in file"},
    {kMsgNotEnoughMemory, "Not enough memory"},
    {kMsgPercentComplete, "%d%c complete"},
    {kMsgErrorCaption, "Error"},
    {kMsgCantAccessDevice, "Can't access device"},
    {kMsgVerifying, "Verifying program..."},
    {kMsgProgrammingFailed, "programming failed!"},
    {kMsgUploadWarning,
     "You are about to upload firmware to the device.  It is VERY IMPORTANT that you do not power down or "
     "disconnect the device until this operation is complete."},
    {kMsgUploadWarningDisplay,
     "You are about to upload firmware to the YJ-1.  During this operation the display will be BLANK.  It is "
     "VERY IMPORTANT that you do not power down or disconnect the device until this operation is complete."},
    {kMsgUploadWarningBootMode,
     "You are about to upload firmware to the VQ-2.  In order to do this the unit must be in 'Boot Mode'.  Turn "
     "off the power to the unit, press and hold the 'Mode' button, and turn power back on.  You may release the "
     "'Mode' button when the words \"Boot Mode\" appear on the LCD display.  Once in boot mode, select OK to "
     "continue."},
    {kMsgNoUploadOverNetwork,
     "Firmware updates cannot be done over a network connection. Please connect to the device using either USB "
     "or a serial port and try again. "},
};

// The types whose files carry one entry and an image from offset 32 to the
// end of the file.
bool ImageRunsToFileEnd(int type) { return type == 6 || type == 14 || type == 15 || (type >= 21 && type <= 26); }
// For these types an entry's own variant and size are ignored: only type and processor are
// compared, and a mismatch steps by the device's value.
bool MatchesOnTypeAndProcessorOnly(int type) { return type == 6 || type == 14 || type == 15; }

constexpr size_t kWholeFileImageOffset = 32;
constexpr uintmax_t kMaxFirmwareFileLength = 64u << 20;
constexpr size_t kFamilyCImageLength = 0x1E000;
constexpr size_t kSecondMemoryExtra = 0xFE00;

} // namespace

// Linear scan; a number not in the table gives an empty text.
const char* FirmwareText(int id) {
    for (const Text& t : kTexts)
        if (t.id == id) return t.text;
    return "";
}

void Unscramble(uint8_t* image, size_t length) {
    uint16_t previous = 0;
    size_t i = 0;
    // Example: bytes 01 00 03 00 05 are words 0x0001 and 0x0003. The first stays 0x0001, the
    // second becomes 0x0003 ^ 0x0001 = 0x0002, and the odd byte becomes 05 ^ 01 = 04, giving 01 00
    // 02 00 04.
    for (; i + 1 < length; i += 2) {
        previous = uint16_t(tq::LoadLE16(image + i) ^ previous);
        tq::StoreLE16(image + i, previous);
    }
    if (i < length) image[i] ^= uint8_t(previous & 0xFF);
}

int ParseFirmwareFile(const uint8_t* file, size_t size, const DeviceIdentity& device, uint8_t subVariant,
                      std::vector<uint8_t>* image) {
    image->clear();
    if (size < kFirmwareHeaderLength) return kMsgCantReadFile;
    // The magic is a zero-terminated text: its terminator must be there too.
    if (std::memcmp(file, kFirmwareMagic, sizeof kFirmwareMagic) != 0) return kMsgIncompatibleFile;
    const bool scrambled = file[15] != 0;
    // A scrambled file has two more header bytes, so its first entry starts at 18, not 16.
    const size_t first = scrambled ? kFirmwareHeaderLength + 2 : kFirmwareHeaderLength;
    if (size < first) return kMsgCantReadFile;
    if (device.typeIndex == kUnknownDeviceType) return kMsgFirmwareNotInFile;

    const int type = device.typeIndex;
    // Every step moves on by at least the entry header, so the walk ends.
    for (size_t entry = first;; ) {
        // Running out of bytes at the first entry means a truncated file; later it means that no
        // entry matched.
        if (entry > size || size - entry < kFirmwareEntryHeaderLength)
            return entry == first ? kMsgCantReadFile : kMsgFirmwareNotInFile;
        DeviceIdentity candidate;
        ParseIdentifyReply(file + entry, &candidate);
        // The entry's image size is the big-endian word at header offset 8, where the identify
        // reply keeps its value.
        size_t entrySize = tq::LoadBE16(file + entry + 8);
        uint8_t variant = candidate.variant;
        if (MatchesOnTypeAndProcessorOnly(type)) {
            variant = device.variant;
            entrySize = size_t(uint16_t(device.value));
        }
        const bool match = candidate.typeIndex == type && candidate.processor == device.processor &&
                           variant == device.variant && entrySize == size_t(uint16_t(device.value)) &&
                           (type != 0 || file[entry + 10] == (subVariant & 0x0F));
        if (!match) {
            entry += kFirmwareEntryHeaderLength + entrySize;
            continue;
        }

        size_t length = entrySize;
        size_t offset = entry + kFirmwareEntryHeaderLength;
        // Example: a type-10 entry of size 0x3C00 takes 0x3C00 + 0xFE00 = 0x13A00 bytes from its
        // data onwards. A processor-12 image always takes 0x1E000 bytes, whatever the entry's
        // size.
        if (device.processor == 12) length = kFamilyCImageLength;
        // The second memory of type 10 is written only by the paged plan; a
        // processor-12 device takes its two halves and nothing more.
        else if (type == 10) length += kSecondMemoryExtra;
        if (ImageRunsToFileEnd(type)) {
            // The entry header was read whole, so the file reaches offset 32.
            length = size - kWholeFileImageOffset;
            offset = kWholeFileImageOffset;
        }
        // The check subtracts from size instead of adding to offset, so a large length cannot wrap
        // around.
        if (offset > size || size - offset < length) return kMsgCantReadFile;
        try {
            image->assign(file + offset, file + offset + length);
        } catch (const std::bad_alloc&) {
            return kMsgNotEnoughMemory;
        }
        if (scrambled) Unscramble(image->data(), image->size());
        return 0;
    }
}

int LoadFirmwareFile(const std::filesystem::path& path, const DeviceIdentity& device, uint8_t subVariant,
                     std::vector<uint8_t>* image) {
    image->clear();
    std::ifstream in(path, std::ios::binary);
    if (!in) return kMsgCantOpenFile;
    // Far more than any file of images for one device family holds.
    std::error_code ec;
    // When the size cannot be queried, the check is skipped and the read goes ahead.
    if (std::filesystem::file_size(path, ec) > kMaxFirmwareFileLength && !ec) return kMsgNotEnoughMemory;
    std::vector<uint8_t> bytes;
    try {
        bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    } catch (const std::bad_alloc&) {
        return kMsgNotEnoughMemory;
    }
    // Reading stops at end of file; only a hard stream error counts as unreadable, so a short file
    // reaches the parser, which reports it.
    if (in.bad()) return kMsgCantReadFile;
    return ParseFirmwareFile(bytes.data(), bytes.size(), device, subVariant, image);
}

bool SplitFolderFromPath(const std::string& path, std::string* folder, std::string* fileName) {
    // Only '/' separates. Example: "fw/a.dld" gives "fw" and "a.dld", "/a.dld" fails because the
    // separator is first, and "a/" gives folder "a" with an empty name.
    const size_t at = path.find_last_of('/');
    if (path.size() < 2 || at == std::string::npos || at == 0) return false;
    if (folder) *folder = path.substr(0, at);
    if (fileName) *fileName = path.substr(at + 1);
    return true;
}

} // namespace vq
