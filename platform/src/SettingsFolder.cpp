/*
 * Decides where the program keeps its data and settings folders and creates them when they are
 * missing. A copy of the program whose own folder is writable and already holds its data
 * subfolders keeps everything beside itself. Any other copy uses a folder under the user's data
 * home. An environment override takes precedence for settings. Each resolver returns an empty
 * string when no usable folder can be made.
 */
#include "platform/SettingsFolder.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

namespace tq {

namespace {

bool IsDir(const std::string& path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Creating entries in a folder needs both write and search permission, so both are required.
bool Writable(const std::string& path) { return ::access(path.c_str(), W_OK | X_OK) == 0; }

std::string Env(const char* name) {
    const char* v = std::getenv(name);
    return v ? std::string(v) : std::string();
}

} // namespace

// Makes each prefix ending before a '/', then the whole path. For "/a/b" the search starts past
// the leading slash and yields "/a", then "/a/b". Folders that already exist are accepted, and the
// final IsDir check rejects a file standing at the path.
bool MakeFolders(const std::string& path, unsigned mode) {
    if (path.empty()) return false;
    size_t pos = 0;
    while (pos != std::string::npos) {
        pos = path.find('/', pos + 1);
        std::string partial = path.substr(0, pos);
        if (!partial.empty() && ::mkdir(partial.c_str(), mode_t(mode)) != 0 && errno != EEXIST) return false;
    }
    if (IsDir(path)) return true;
    // A file in the folder's place: that is what the user is told, not that it exists.
    errno = ENOTDIR;
    return false;
}

// readlink does not add a terminator, so exactly n bytes are used. "/usr/bin/app" gives
// "/usr/bin", "/app" gives "/", and a failed lookup gives ".".
std::string ProgramFolder() {
    char buf[4096];
    ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
    if (n <= 0) return ".";
    std::string exe(buf, size_t(n));
    size_t slash = exe.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : exe.substr(0, slash);
}

namespace {

// $XDG_DATA_HOME, else ~/.local/share; empty without a home.
std::string DataHome() {
    std::string data = Env("XDG_DATA_HOME");
    if (!data.empty() && data[0] == '/') return data;
    std::string home = Env("HOME");
    return home.empty() ? std::string() : home + "/.local/share";
}

// What a copy of the programs keeps beside itself when it is used that way.
bool HoldsProgramFiles(const std::string& folder) {
    for (const char* name : {"TQSettings", "Log Files", "VQ1 Log Files", "Device Settings"})
        if (IsDir(folder + "/" + name)) return true;
    return false;
}

} // namespace

std::string UserDataFolder() {
    const std::string home = DataHome();
    return home.empty() ? std::string() : home + "/quellarczivizididev";
}

std::string DataFolder() { return DataFolder(ProgramFolder()); }

std::string DataFolder(const std::string& programFolder) {
    // Only a writable program folder that already holds one of the known subfolders counts as
    // self-contained; otherwise the per-user folder is created and used.
    if (Writable(programFolder) && HoldsProgramFiles(programFolder)) return programFolder;
    const std::string user = UserDataFolder();
    return !user.empty() && MakeFolders(user) && Writable(user) ? user : std::string();
}

std::string ResolveSettingsFolder() { return ResolveSettingsFolder(ProgramFolder()); }

std::string ResolveSettingsFolder(const std::string& programFolder) {
    std::string overridden = Env("TRAKMERE_SETTINGS_DIR");
    // A set override is used as given and created if needed; it is never combined with the data
    // folder search below.
    if (!overridden.empty()) return MakeFolders(overridden) ? overridden : std::string();

    const std::string data = DataFolder(programFolder);
    if (data.empty()) return {};
    const std::string settings = data + "/TQSettings";
    // An older settings folder under the data home is preferred only while the new one does not
    // exist yet and the older one is writable.
    if (!IsDir(settings)) {
        // Settings an earlier version kept in the user's data folder stay in use.
        const std::string home = DataHome();
        const std::string earlier = home.empty() ? std::string() : home + "/Trakmere3/TQSettings";
        if (!earlier.empty() && IsDir(earlier) && Writable(earlier)) return earlier;
    }
    return MakeFolders(settings) && Writable(settings) ? settings : std::string();
}

} // namespace tq
