#include "platform/NamedMarker.h"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace tq {

NamedMarker::NamedMarker(std::string name) : m_name(std::move(name)) {}

NamedMarker::~NamedMarker() { Release(); }

std::string NamedMarker::LockPath(const std::string& name)
{
    std::string dir = "/tmp";
    if (const char* env = std::getenv("XDG_RUNTIME_DIR"); env && *env) dir = env;
    std::string file;
    for (char c : name) file += (c == '/' ? '_' : c);
    return dir + "/" + file + ".lock";
}

NamedMarker::Result NamedMarker::Create()
{
    if (m_fd >= 0) return Result::Created;
    // O_NOFOLLOW: in a shared /tmp a planted symlink must not redirect us.
    int fd = ::open(LockPath(m_name).c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) return Result::Failed;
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
