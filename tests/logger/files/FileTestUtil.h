#pragma once
// Helpers for the file tests: a scratch folder that lists its files, whole
// files as byte vectors, and a scripted message sink for a test's lifetime.

#include "platform/MessageSink.h"
#include "testsupport/TempDir.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tqtest {

// A test folder (removed afterwards) that names its files and lists them.
class ScratchDir : public TempDir {
public:
    ScratchDir() : TempDir("tqfiles-") {}
    std::string file(const std::string& name) const { return *this / name; }
    std::vector<std::string> list() const {
        std::vector<std::string> out;
        if (DIR* dir = opendir(path().c_str())) {
            while (dirent* e = readdir(dir)) {
                std::string n = e->d_name;
                if (n != "." && n != "..") out.push_back(n);
            }
            closedir(dir);
        }
        return out;
    }
};

// Messages go to a scripted sink (nothing waits for a user) while it lives.
struct Sink {
    tq::ScriptedMessageSink sink;
    tq::ScopedMessageSink scope{&sink};
};

inline std::vector<uint8_t> ReadAll(const std::string& path) {
    std::vector<uint8_t> out;
    if (FILE* f = std::fopen(path.c_str(), "rb")) {
        uint8_t buf[65536];
        size_t n;
        while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) out.insert(out.end(), buf, buf + n);
        std::fclose(f);
    }
    return out;
}

inline bool WriteAll(const std::string& path, const std::vector<uint8_t>& bytes) {
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    return std::fclose(f) == 0 && ok;
}

inline bool Exists(const std::string& path) { return access(path.c_str(), F_OK) == 0; }

} // namespace tqtest
