#pragma once
// Settings that cannot be read fall back to their defaults where they are
// read. At start the stores are checked once: damaged files are kept beside
// them for the user, damaged keys are rewritten with what survived, and the
// user is told, in the program's words, which settings were lost.

#include <cstdint>
#include <string>
#include <vector>

namespace tq {

// The message naming the settings that could not be read and where the
// damaged files were kept; empty when everything read whole. Checks the
// settings key with its sub-keys and the gauge-set store at dashTemplatesPath
// (none when empty); `dashStoreDamaged` (may be null) tells whether the
// message covers that store. UTF-8, as it names files.
std::string SalvageDamagedSettings(const std::string& dashTemplatesPath, bool* dashStoreDamaged = nullptr);

// What a lost value of the settings key (subKey empty) or of one of its
// sub-keys meant to the user ("the main window's position"); "other
// settings" for a value the program does not know. `bytes` are what the
// damaged record still held, used only for a channel's name.
std::string LostSettingInWords(const std::string& subKey, const std::string& value,
                               const std::vector<uint8_t>& bytes);

} // namespace tq
