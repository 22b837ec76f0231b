/*
 * Finds a per-user folder for runtime files. The session's runtime folder from the environment is
 * used whenever it names an absolute path. Otherwise a folder under /tmp named with the effective
 * user id is made, or accepted if it already exists, but only after checks that it is a real
 * folder owned by that user and shut to everyone else.
 */
#include "platform/RuntimeFolder.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

namespace tq {

namespace {

// Fills the optional error text and returns false, so each check can fail in one statement.
bool Refuse(std::string* error, const std::string& why)
{
    if (error) *error = why;
    return false;
}

} // namespace

bool EnsurePrivateFolder(const std::string& path, std::string* error)
{
    if (path.empty() || path[0] != '/') return Refuse(error, "not an absolute folder: " + path);
    if (::mkdir(path.c_str(), 0700) != 0 && errno != EEXIST)
        return Refuse(error, "cannot make " + path + ": " + std::strerror(errno));
    struct stat st;
    // lstat does not follow links, so a symbolic link at this path fails the folder test below
    // instead of being trusted as its target.
    if (::lstat(path.c_str(), &st) != 0) return Refuse(error, path + ": " + std::strerror(errno));
    if (!S_ISDIR(st.st_mode)) return Refuse(error, path + " is not a folder");
    if (st.st_uid != ::geteuid()) return Refuse(error, path + " belongs to another user");
    if ((st.st_mode & 077) != 0) return Refuse(error, path + " is open to other users");
    return true;
}

std::string RuntimeFolder(std::string* error)
{
    // The session's own folder is made private by the system for each user.
    if (const char* env = std::getenv("XDG_RUNTIME_DIR"); env && *env == '/') return env;
    // For effective user id 1000 this gives "/tmp/quellarczivizididev-1000"; on any failed check
    // the result is empty and the reason is in *error.
    const std::string own = "/tmp/quellarczivizididev-" + std::to_string(::geteuid());
    return EnsurePrivateFolder(own, error) ? own : std::string();
}

} // namespace tq
