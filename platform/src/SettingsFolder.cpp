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

bool Writable(const std::string& path) { return ::access(path.c_str(), W_OK | X_OK) == 0; }

std::string Env(const char* name) {
    const char* v = std::getenv(name);
    return v ? std::string(v) : std::string();
}

} // namespace

bool MakeFolders(const std::string& path, unsigned mode) {
    if (path.empty()) return false;
    size_t pos = 0;
    while (pos != std::string::npos) {
        pos = path.find('/', pos + 1);
        std::string partial = path.substr(0, pos);
        if (!partial.empty() && ::mkdir(partial.c_str(), mode_t(mode)) != 0 && errno != EEXIST) return false;
    }
    return IsDir(path);
}

std::string ProgramFolder() {
    char buf[4096];
    ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
    if (n <= 0) return ".";
    std::string exe(buf, size_t(n));
    size_t slash = exe.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : exe.substr(0, slash);
}

std::string ResolveSettingsFolder() { return ResolveSettingsFolder(ProgramFolder()); }

std::string ResolveSettingsFolder(const std::string& programFolder) {
    std::string overridden = Env("TRAKMERE_SETTINGS_DIR");
    if (!overridden.empty()) return MakeFolders(overridden) ? overridden : std::string();

    std::string beside = programFolder + "/TQSettings";
    if (IsDir(beside) ? Writable(beside) : (Writable(programFolder) && MakeFolders(beside)))
        return beside;

    std::string data = Env("XDG_DATA_HOME");
    if (data.empty() || data[0] != '/') {
        std::string home = Env("HOME");
        if (home.empty()) return {};
        data = home + "/.local/share";
    }
    std::string user = data + "/Trakmere3/TQSettings";
    return MakeFolders(user) && Writable(user) ? user : std::string();
}

} // namespace tq
