#pragma once
// Firmware files (".dld"): a 16-byte header with the magic "quellarc-dld",
// then entries, each a 16-byte header in the identify reply's layout and its
// image. The reader picks the entry that fits the connected device and
// returns its image, unscrambled.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "vqdevice/DeviceIdentity.h"

namespace vq {

// Message numbers of the firmware reader and the upload. Their texts come
// from FirmwareText: the logger's string table uses some of the same numbers.
enum FirmwareMessage : int {
    kMsgCantOpenFile = 1153,
    kMsgCantReadFile = 1154,
    kMsgIncompatibleFile = 1155,
    kMsgFirmwareNotInFile = 1156,
    kMsgNotEnoughMemory = 1157,
    kMsgPercentComplete = 1163,
    kMsgErrorCaption = 1171,
    kMsgCantAccessDevice = 1175,
    kMsgVerifying = 1176,
    kMsgProgrammingFailed = 1177,
    kMsgUploadWarning = 1279,
    kMsgUploadWarningDisplay = 1280,
    kMsgUploadWarningBootMode = 1288,
    kMsgNoUploadOverNetwork = 1292,
};
// The text (Windows-1252) of one of the numbers above; empty for another.
const char* FirmwareText(int id);

constexpr size_t kFirmwareHeaderLength = 16;
constexpr size_t kFirmwareEntryHeaderLength = 16;
constexpr char kFirmwareMagic[] = "quellarc-dld";

// Keyless chained XOR over 16-bit little-endian words, undone in place: each
// word is XORed with the previous word's result; an odd last byte with the
// low byte of the last result.
void Unscramble(uint8_t* image, size_t length);

// Picks the device's image from the bytes of a firmware file. Returns 0 and
// fills image, or one of 1154, 1155, 1156, 1157. subVariant is the low nibble
// of the device's identify byte 10.
int ParseFirmwareFile(const uint8_t* file, size_t size, const DeviceIdentity& device, uint8_t subVariant,
                      std::vector<uint8_t>* image);

// The same from a file on disk; 1153 when it cannot be opened.
int LoadFirmwareFile(const std::filesystem::path& path, const DeviceIdentity& device, uint8_t subVariant,
                     std::vector<uint8_t>* image);

// Splits "folder/name" at its last separator (not the first character).
// False (and nothing filled) for a path of one character or without one.
bool SplitFolderFromPath(const std::string& path, std::string* folder, std::string* fileName);

} // namespace vq
