#pragma once
// Where a test puts the screenshots it takes: $TRAKMERE_SCREENSHOTS when it is
// set, else the build folder's "screenshots". Never a shared temporary
// folder: another user's run would meet the same names there, and every run
// would leave its pictures behind.

#include <cstdlib>
#include <filesystem>
#include <string>

namespace tqtest {

inline std::string ScreenshotFolder() {
    const char* shots = std::getenv("TRAKMERE_SCREENSHOTS");
    if (shots && *shots) return shots;
    const char* bin = std::getenv("TRAKMERE_BINARY_DIR");
    const std::string folder = std::string(bin && *bin ? bin : ".") + "/screenshots";
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    return folder;
}

} // namespace tqtest
