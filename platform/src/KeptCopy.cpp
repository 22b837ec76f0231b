#include "platform/KeptCopy.h"

#include "platform/FilePath.h"

#include <atomic>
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

std::atomic<KeepCopyHook> g_keepCopyHook{nullptr};

void Step(KeepCopyStep step) {
    if (KeepCopyHook h = g_keepCopyHook.load()) h(step);
}

std::string FolderOf(const std::string& path) {
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

// A new name in a folder lasts over a power loss once the folder is flushed.
bool SyncFolderOf(const std::string& path) {
    const int fd = ::open(FolderOf(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return false;
    const bool ok = ::fsync(fd) == 0;
    ::close(fd);
    return ok;
}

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

bool CopyAll(int in, int out) {
    std::vector<uint8_t> buf(1 << 20);
    for (;;) {
        const ssize_t n = ::read(in, buf.data(), buf.size());
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return false;
        if (n == 0) return true;
        if (!WriteAll(out, buf.data(), size_t(n))) return false;
    }
}

// Lets `fill` write a temporary file beside `name`, flushes it and only then
// gives it the first free kept name (never replacing a file), and flushes
// the folder: a copy cut short by a kill stays a temporary file, which
// nobody takes for the kept one, and a named copy is whole on the disk
// before the save it is kept for replaces anything.
std::string WriteThenName(const std::string& name, mode_t mode, const std::function<bool(int)>& fill) {
    // Told apart from a numbered copy by its ending.
    std::string tmp = SiblingTempPath(name, ".part-XXXXXX");
    const int out = ::mkstemp(tmp.data());
    if (out < 0) return {};
    Step(KeepCopyStep::TempCreated);
    bool ok = ::fchmod(out, mode) == 0 && fill(out);
    if (ok) Step(KeepCopyStep::BytesWritten);
    ok = ok && ::fsync(out) == 0;
    ok = ::close(out) == 0 && ok;
    std::string kept;
    if (ok) {
        Step(KeepCopyStep::Flushed);
        kept = MoveToKeptName(tmp, name);
    }
    if (kept.empty()) {
        const int why = errno;
        ::unlink(tmp.c_str());
        errno = why;
        return {};
    }
    Step(KeepCopyStep::Named);
    if (!SyncFolderOf(kept)) {
        const int why = errno;
        ::unlink(kept.c_str());
        errno = why;
        return {};
    }
    return kept;
}

} // namespace

std::string NumberedCopyName(const std::string& name, int n) {
    return n <= 1 ? name : SiblingTempPath(name, "." + std::to_string(n));
}

std::string KeepCopyOf(const std::string& from, const std::string& name) {
    const int in = ::open(from.c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0) return {};
    struct stat st;
    const mode_t mode = ::fstat(in, &st) == 0 ? (st.st_mode & 0777) : 0644;
    const std::string kept = WriteThenName(name, mode, [in](int out) { return CopyAll(in, out); });
    const int why = errno;
    ::close(in);
    errno = why;
    return kept;
}

void SetKeepCopyHookForTest(KeepCopyHook hook) { g_keepCopyHook.store(hook); }

std::string KeepBytesAs(const std::vector<uint8_t>& bytes, const std::string& name) {
    return WriteThenName(name, 0600, [&](int out) { return WriteAll(out, bytes.data(), bytes.size()); });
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
