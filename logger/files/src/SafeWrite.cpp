#include "files/SafeWrite.h"
#include "platform/FilePath.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "platform/MessageSink.h"
#include "platform/StringTable.h"

namespace tq {

void ShowFileMessage(int stringId, const std::string& path) { ShowFileMessage(LoadString(stringId), path); }

void ShowFileError(int fallbackString, const std::string& path) {
    const int e = errno;
    ShowFileMessage(e ? std::string(std::strerror(e)) : LoadString(fallbackString), path);
}

void ShowWriteFailure(const std::string& path) {
    // A full disk or a lost device says why; anything else is "Can't open file".
    ShowFileError(kStrCantOpenFileSave, path);
}

void ShowCreateFailure(const std::string& path) {
    const int e = errno;
    const std::string text = LoadString(kStrCantOpenFileSave);
    ShowFileMessage(e ? text + ": " + std::strerror(e) : text, path);
}

void ShowSaveFailure(SafeWriteResult r, const std::string& path) {
    if (r == SafeWriteResult::CannotCreate) ShowCreateFailure(path);
    else ShowWriteFailure(path);
}

SafeWriteResult WriteReplacing(const std::string& path, const std::function<bool(TqFile&)>& body,
                               const std::function<bool(const std::string&)>& finish) {
    // A name that fits the file system fits it still as a temporary name.
    std::string tmpl = SiblingTempPath(path, ".XXXXXX");
    std::vector<char> name(tmpl.begin(), tmpl.end());
    name.push_back(0);
    int fd = mkstemp(name.data());
    if (fd < 0) return SafeWriteResult::CannotCreate;
    const std::string tmpPath(name.data());
    // The new file keeps the old one's permissions.
    struct stat st;
    fchmod(fd, stat(path.c_str(), &st) == 0 ? (st.st_mode & 0777) : 0644);
    FILE* fp = fdopen(fd, "wb+");
    if (!fp) {
        close(fd);
        unlink(tmpPath.c_str());
        return SafeWriteResult::CannotCreate;
    }
    std::setvbuf(fp, nullptr, _IOFBF, 1 << 20);
    // From here errno tells why the write failed: the look for an old file
    // above finds none when the name is new.
    errno = 0;
    bool ok;
    {
        TqFile file(fp, true);
        ok = body(file);
        ok = file.sync() && ok;
        ok = file.close() && ok;
    }
    if (ok && finish) ok = finish(tmpPath);
    // Replacing a file frees the old one's blocks when its last name goes,
    // which for a large log costs as much as writing a third of it again.
    // Holding the old file open over the rename leaves that to the close,
    // done by a helper thread after the save has finished.
    const int oldFd = ok ? open(path.c_str(), O_RDONLY | O_CLOEXEC) : -1;
    if (ok) faults::Step();
    if (ok && std::rename(tmpPath.c_str(), path.c_str()) == 0) {
        if (oldFd >= 0) std::thread([oldFd] { close(oldFd); }).detach();
        return SafeWriteResult::Ok;
    }
    if (oldFd >= 0) close(oldFd);
    int e = errno;
    unlink(tmpPath.c_str());
    errno = e;
    return SafeWriteResult::Failed;
}

} // namespace tq
