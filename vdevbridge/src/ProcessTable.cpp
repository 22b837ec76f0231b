// The one table of this process, mapped on first use and let go when the
// library is unloaded.

#include <cstdio>
#include <memory>

#include <unistd.h>

#include "vdevbridge/SharedChannelTable.h"
#include "vdevbridge/SharedTableMapping.h"

namespace vdev {

namespace {

struct ProcessState {
    SharedTableMapping mapping;
    std::unique_ptr<ChannelTableAccess> access;
};

// Not destroyed by the C++ runtime: callers' own static objects may still
// release controls while the process exits. The mapping is let go by the
// library's destructor, which runs after those.
ProcessState* g_state = nullptr;

// Used when no shared memory can be had: the process still works, it just
// meets nobody.
SharedChannelTable g_privateTable;

__attribute__((destructor)) void ReleaseProcessTable() {
    if (g_state) g_state->mapping.Close();
}

} // namespace

ChannelTableAccess& ProcessTable() {
    static ChannelTableAccess* access = [] {
        g_state = new ProcessState;
        SharedChannelTable* table = &g_privateTable;
        if (g_state->mapping.Open(DefaultTableName()))
            table = g_state->mapping.Table();
        else
            // Silently meeting nobody would look like a host that lost its clients.
            std::fprintf(stderr, "aetherhub: cannot share the channel table (%s); this program uses a private one\n",
                         g_state->mapping.Error().c_str());
        g_state->access = std::make_unique<ChannelTableAccess>(table, int32_t(getpid()));
        return g_state->access.get();
    }();
    return *access;
}

} // namespace vdev
