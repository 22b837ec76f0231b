#pragma once
// Helpers for the file tests: a scratch folder removed afterwards, and whole
// files as byte vectors.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tqtest {

class ScratchDir {
public:
    ScratchDir() {
        char tmpl[] = "/tmp/tqfiles-XXXXXX";
        const char* d = mkdtemp(tmpl);
        m_path = d ? d : "/tmp";
    }
    ~ScratchDir() {
        if (DIR* dir = opendir(m_path.c_str())) {
            while (dirent* e = readdir(dir)) {
                std::string n = e->d_name;
                if (n == "." || n == "..") continue;
                std::string p = m_path + "/" + n;
                chmod(p.c_str(), 0600);
                unlink(p.c_str());
            }
            closedir(dir);
        }
        chmod(m_path.c_str(), 0700);
        rmdir(m_path.c_str());
    }
    std::string file(const std::string& name) const { return m_path + "/" + name; }
    const std::string& path() const { return m_path; }
    std::vector<std::string> list() const {
        std::vector<std::string> out;
        if (DIR* dir = opendir(m_path.c_str())) {
            while (dirent* e = readdir(dir)) {
                std::string n = e->d_name;
                if (n != "." && n != "..") out.push_back(n);
            }
            closedir(dir);
        }
        return out;
    }

private:
    std::string m_path;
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
