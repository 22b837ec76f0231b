#include "platform/KeptCopy.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <functional>
#include <sys/stat.h>
#include <unistd.h>

namespace tq {

namespace {

// Far more copies than anyone keeps; past them something else is wrong.
constexpr int kMostCopies = 9999;

bool WriteAll(int fd, const uint8_t* data, size_t n) {
    while (n > 0) {
        const ssize_t w = ::write(fd, data, n);
        if (w < 0 && errno == EINTR) continue;
        if (w <= 0) return false;
        data += w;
        n -= size_t(w);
    }
    return true;
}

// Creates the first free name exclusively (so two savers never share one)
// and lets `fill` write it; a copy that fails is removed again.
std::string CreateKept(const std::string& name, mode_t mode, const std::function<bool(int)>& fill) {
    for (int n = 1; n <= kMostCopies; ++n) {
        const std::string path = NumberedCopyName(name, n);
        const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
        if (fd < 0) {
            if (errno == EEXIST) continue;
            return {};
        }
        bool ok = fill(fd);
        ok = ::close(fd) == 0 && ok;
        if (ok) return path;
        const int why = errno;
        ::unlink(path.c_str());
        errno = why;
        return {};
    }
    errno = EEXIST;
    return {};
}

} // namespace

std::string NumberedCopyName(const std::string& name, int n) { return n <= 1 ? name : name + "." + std::to_string(n); }

std::string KeepCopyOf(const std::string& from, const std::string& name) {
    const int in = ::open(from.c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0) return {};
    struct stat st;
    const mode_t mode = ::fstat(in, &st) == 0 ? (st.st_mode & 0777) : 0644;
    const std::string kept = CreateKept(name, mode, [in](int out) {
        std::vector<uint8_t> buf(1 << 20);
        for (;;) {
            const ssize_t n = ::read(in, buf.data(), buf.size());
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) return false;
            if (n == 0) return true;
            if (!WriteAll(out, buf.data(), size_t(n))) return false;
        }
    });
    const int why = errno;
    ::close(in);
    errno = why;
    return kept;
}

std::string KeepBytesAs(const std::vector<uint8_t>& bytes, const std::string& name) {
    return CreateKept(name, 0600, [&](int out) { return WriteAll(out, bytes.data(), bytes.size()) && ::fsync(out) == 0; });
}

std::string MoveToKeptName(const std::string& from, const std::string& name) {
    for (int n = 1; n <= kMostCopies; ++n) {
        const std::string path = NumberedCopyName(name, n);
        if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, path.c_str(), RENAME_NOREPLACE) == 0) return path;
        if (errno == EEXIST) continue;
        if (errno != EINVAL && errno != ENOSYS) return {};
        // A file system that cannot rename without replacing: a second
        // name, taken only when free, then the first one goes.
        if (::link(from.c_str(), path.c_str()) == 0) {
            ::unlink(from.c_str());
            return path;
        }
        if (errno != EEXIST) return {};
    }
    return {};
}

} // namespace tq
