#pragma once
// Which template store a window works on: the generic store ("TQTemplates",
// or "DashTemplates" for the dashboard) in the settings folder, or the log's
// own ".log" file when it has a readable one.

#include "files/TemplateStore.h"

#include <string>

namespace tq {

// "<folder>/TQTemplates" or "<folder>/DashTemplates".
std::string GenericTemplateStorePath(const std::string& settingsFolder, bool dashboard);

// Where a log's last X-Y plot and chart layouts (its hidden templates of those
// kinds) are kept, for the windows' buttons to bring back: the log's own
// ".log" file when it has one, else the generic store; the same rule for
// every window that shows the log.
std::string LastLayoutStorePath(uint32_t kind, const std::string& genericStore, const std::string& logPath);

class TemplateManager {
public:
    // logPath: the log's file (empty for the dashboard and for unsaved logs).
    TemplateManager(uint32_t kind, const std::string& genericStore, const std::string& logPath);

    TemplateStore& Current() { return m_current; }
    const TemplateStore& Current() const { return m_current; }
    bool UsingGeneric() const { return m_usingGeneric; }
    // The log has a ".log" file of its own to keep templates in.
    bool HasFileStore() const { return !m_fileStore.empty(); }
    // The manager started on the log's own file.
    bool StartedOnFile() const { return m_startedOnFile; }
    const std::string& GenericStore() const { return m_genericStore; }
    const std::string& FileStore() const { return m_fileStore; }
    void UseGeneric(bool generic);

    // Exact name search among the listed names, ignoring case (the template
    // that Save replaces); -1 when none matches.
    static int FindListedName(const std::vector<std::string>& names, const std::string& name);
    // The first listed name that begins with the typed one, ignoring case, as
    // the list box's own search finds it (the Save question and the Rename
    // refusal); -1 when none does.
    static int FindListedPrefix(const std::vector<std::string>& names, const std::string& typed);

private:
    std::string m_genericStore;
    std::string m_fileStore;
    bool m_usingGeneric = true;
    bool m_startedOnFile = false;
    TemplateStore m_current;
};

} // namespace tq
