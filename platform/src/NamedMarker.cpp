#include "platform/NamedMarker.h"
#include "platform/RuntimeFolder.h"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tq {

NamedMarker::NamedMarker(std::string name) : m_name(std::move(name)) {}

NamedMarker::~NamedMarker() { Release(); }

std::string NamedMarker::LockPath(const std::string& name)
{
    const std::string dir = RuntimeFolder();
    if (dir.empty()) return {};
    std::string file;
    for (char c : name) file += (c == '/' ? '_' : c);
    return dir + "/" + file + ".lock";
}

NamedMarker::Result NamedMarker::Create()
{
    if (m_fd >= 0) return Result::Created;
    const std::string path = LockPath(m_name);
    if (path.empty()) return Result::Failed;
    // O_NOFOLLOW and the owner check: a file planted by someone else must
    // neither redirect us nor stand for a holder.
    int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) return Result::Failed;
    struct stat st;
    if (::fstat(fd, &st) != 0 || st.st_uid != ::geteuid() || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return Result::Failed;
    }
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        int err = errno;
        ::close(fd);
        return err == EWOULDBLOCK ? Result::AlreadyExists : Result::Failed;
    }
    m_fd = fd;
    return Result::Created;
}

void NamedMarker::Release()
{
    if (m_fd < 0) return;
    // The file stays: removing it would race with a process that has just
    // opened it and is about to lock the old inode.
    ::flock(m_fd, LOCK_UN);
    ::close(m_fd);
    m_fd = -1;
}

bool NamedMarker::Exists(const std::string& name)
{
    NamedMarker probe(name);
    return probe.Create() == Result::AlreadyExists;
}

} // namespace tq
