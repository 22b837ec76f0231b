#pragma once
// A numeric locale with a decimal comma, built on the fly when the machine
// has none installed; false when none can be had (the caller skips).

#include <clocale>
#include <cstdlib>
#include <string>

#include "testsupport/TempDir.h"

namespace tqtest {

inline bool UseCommaLocale() {
    if (std::setlocale(LC_NUMERIC, "de_DE.UTF-8")) return true;
    static TempDir dir("tqloc");
    const std::string cmd = "localedef -i de_DE -f UTF-8 " + (dir / "de_DE.UTF-8") + " >/dev/null 2>&1";
    if (std::system(cmd.c_str()) != 0) return false;
    setenv("LOCPATH", dir.path().c_str(), 1);
    return std::setlocale(LC_NUMERIC, "de_DE.UTF-8") != nullptr;
}

} // namespace tqtest
