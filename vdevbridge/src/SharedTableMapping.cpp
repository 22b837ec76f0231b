#include "vdevbridge/SharedTableMapping.h"

#include "platform/RuntimeFolder.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vdev {

namespace {

int LockFully(int fd, int how) {
    int rc;
    do rc = flock(fd, how); while (rc != 0 && errno == EINTR);
    return rc;
}

// A lock file of ours: never followed through a link, and refused when
// another user made it (it could then be used to keep us from clearing).
int OpenLockFile(const std::string& path) {
    int fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) return -1;
    struct stat st;
    if (fstat(fd, &st) != 0 || st.st_uid != geteuid() || !S_ISREG(st.st_mode)) {
        close(fd);
        errno = EACCES;
        return -1;
    }
    return fd;
}

// Holds the guard for the duration of an open or close.
class Guard {
public:
    explicit Guard(const std::string& path) : m_fd(OpenLockFile(path)) {
        if (m_fd >= 0 && LockFully(m_fd, LOCK_EX) != 0) {
            close(m_fd);
            m_fd = -1;
        }
    }
    ~Guard() { if (m_fd >= 0) close(m_fd); }
    bool Held() const { return m_fd >= 0; }

private:
    int m_fd;
};

} // namespace

std::string DefaultTableName() {
    const char* name = std::getenv("AETHERHUB_TABLE");
    if (name && *name) return name;
    return "aetherhub-" + std::to_string(geteuid());
}

bool SharedTableMapping::Fail(const char* what) {
    m_error = std::string(what) + ": " + std::strerror(errno);
    if (m_lockFd >= 0) close(m_lockFd);
    m_lockFd = -1;
    return false;
}

bool SharedTableMapping::Open(const std::string& name) {
    Close();
    m_error.clear();
    if (name.empty() || name.find('/') != std::string::npos || name.size() > 200) {
        errno = EINVAL;
        return Fail("table name");
    }
    m_name = name;
    std::string why;
    const std::string folder = tq::RuntimeFolder(&why);
    if (folder.empty()) {
        m_error = "runtime folder: " + why;
        return false;
    }
    const std::string base = folder + "/" + name;
    m_base = base;
    Guard guard(base + ".guard");
    if (!guard.Held()) return Fail("guard file");
    m_lockFd = OpenLockFile(base + ".lock");
    if (m_lockFd < 0) return Fail("lock file");
    m_first = LockFully(m_lockFd, LOCK_EX | LOCK_NB) == 0;

    const std::string shmName = "/" + name;
    int fd = shm_open(shmName.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) return Fail("shared memory");
    struct stat st;
    if (fstat(fd, &st) != 0 || st.st_uid != geteuid()) {
        close(fd);
        errno = EACCES;
        return Fail("shared memory owner");
    }
    // Never shrunk: a process that maps the table while its lock file was
    // deleted would die on its next access to a truncated page.
    const off_t size = off_t(sizeof(SharedChannelTable));
    if (st.st_size < size && ftruncate(fd, size) != 0) {
        int err = errno;
        close(fd);
        errno = err;
        return Fail("shared memory size");
    }
    void* p = mmap(nullptr, sizeof(SharedChannelTable), PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    int err = errno;
    close(fd);
    if (p == MAP_FAILED) {
        errno = err;
        return Fail("shared memory map");
    }
    // Under the guard nobody else asks for the exclusive lock, so turning it
    // into a shared one (which flock does not do atomically) is safe.
    if (LockFully(m_lockFd, LOCK_SH) != 0) {
        err = errno;
        munmap(p, sizeof(SharedChannelTable));
        errno = err;
        return Fail("lock file");
    }
    // Alone: whatever an earlier (perhaps killed) mapper left goes, cleared
    // by content under the guard. A deleted lock file makes a newcomer think
    // it is alone, so the table's own list of live processes has the last word.
    m_table = static_cast<SharedChannelTable*>(p);
    const int32_t self = int32_t(getpid());
    if (m_first && HasOtherLiveProcess(*m_table, self)) m_first = false;
    if (m_first) std::memset(p, 0, sizeof(SharedChannelTable));
    m_mapperEntry = RegisterMapper(*m_table, self);
    return true;
}

void SharedTableMapping::Close() {
    if (!m_table) return;
    Guard guard(m_base + ".guard");
    // The last mapper removes the object; the lock files stay, since removing
    // a lock file while someone may have it open splits the lockers in two.
    // Should one be deleted all the same, the live processes the table names
    // keep it.
    const int32_t self = int32_t(getpid());
    UnregisterMapper(*m_table, m_mapperEntry, self);
    m_mapperEntry = -1;
    const bool last = guard.Held() && LockFully(m_lockFd, LOCK_EX | LOCK_NB) == 0 &&
                      !HasOtherLiveProcess(*m_table, self);
    munmap(m_table, sizeof(SharedChannelTable));
    m_table = nullptr;
    if (last) shm_unlink(("/" + m_name).c_str());
    close(m_lockFd);
    m_lockFd = -1;
    m_first = false;
}

} // namespace vdev
