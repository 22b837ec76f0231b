#pragma once
// Settings that cannot be read fall back to their defaults where they are
// read. At start the stores are checked once: damaged files are kept beside
// them for the user ("<file>.damaged"), damaged keys are rewritten with what
// survived, and the user is told which settings were lost.

#include <string>

namespace tq {

// The message naming the settings that could not be read and where the
// damaged files were kept; empty when everything read whole. Checks the
// settings key with its sub-keys and the gauge-set store at dashTemplatesPath
// (none when empty); `dashStoreDamaged` (may be null) tells whether the
// message covers that store.
std::string SalvageDamagedSettings(const std::string& dashTemplatesPath, bool* dashStoreDamaged = nullptr);

} // namespace tq
