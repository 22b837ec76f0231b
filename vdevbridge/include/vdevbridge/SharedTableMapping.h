#pragma once
// POSIX shared memory holding the channel table, with the lifetime of a
// library's shared data section: zero when the first process maps it, gone
// when the last one lets it go, even if mappers were killed.
//
// Every mapper holds a shared flock on "<name>.lock" while mapped. An opener
// that can take that lock exclusively is alone, so it clears the table. Opens
// and closes are serialised by a second lock file, "<name>.guard", so that
// nobody slips in between the test for being alone and the clearing. Both
// files live in the user's runtime folder (platform/RuntimeFolder.h); the
// shared object and the lock files must belong to this user. Should a lock
// file be deleted, the table's own list of its mappers still tells who uses
// it, so that no one clears or removes a table that another process maps,
// whether that process is a host, holds controls or just maps it. The table is
// cleared by content, never truncated, so a process that still maps it (its
// lock file deleted under it) cannot be killed by a vanished page.

#include <string>

#include "vdevbridge/SharedChannelTable.h"

namespace vdev {

// "aetherhub-<uid>", or $AETHERHUB_TABLE when set (tests give each run its own).
std::string DefaultTableName();

class SharedTableMapping {
public:
    SharedTableMapping() = default;
    ~SharedTableMapping() { Close(); }
    SharedTableMapping(const SharedTableMapping&) = delete;
    SharedTableMapping& operator=(const SharedTableMapping&) = delete;

    // Maps the table; false with errno-based text in Error() when it cannot.
    bool Open(const std::string& name);
    // Unmaps; the last mapper removes the shared memory object.
    void Close();

    SharedChannelTable* Table() const { return m_table; }
    bool WasFirst() const { return m_first; }
    const std::string& Error() const { return m_error; }

private:
    bool Fail(const char* what);

    std::string m_name;
    std::string m_base;  // the lock files' path without their endings
    SharedChannelTable* m_table = nullptr;
    int m_lockFd = -1;
    int m_mapperEntry = -1;
    bool m_first = false;
    std::string m_error;
};

} // namespace vdev
