/*
 * Chooses which template store a manager works on: the folder's generic store, or a readable .log
 * file, which then becomes current. UseGeneric switches between the two, and the list lookups find
 * names ignoring case.
 */
#include "files/TemplateManager.h"

#include "platform/AsciiText.h"

#include <unistd.h>

namespace tq {

std::string GenericTemplateStorePath(const std::string& folder, bool dashboard) {
    return folder + (dashboard ? "/DashTemplates" : "/TQTemplates");
}

TemplateManager::TemplateManager(uint32_t kind, const std::string& genericStore, const std::string& logPath)
    : m_genericStore(genericStore), m_current(genericStore, kind) {
    const bool isLog = EndsWithNoCase(logPath, ".log");
    // Only a log the process can read becomes the store; otherwise the generic one stays current.
    if (isLog && access(logPath.c_str(), R_OK) == 0) {
        m_fileStore = logPath;
        m_startedOnFile = true;
        UseGeneric(false);
    }
}

std::string LastLayoutStorePath(uint32_t kind, const std::string& genericStore, const std::string& logPath) {
    return TemplateManager(kind, genericStore, logPath).Current().Path();
}

void TemplateManager::UseGeneric(bool generic) {
    // Without a log path there is nothing to switch to, so the current store is left as it is.
    if (!generic && m_fileStore.empty()) return;
    m_usingGeneric = generic;
    m_current.SetPath(generic ? m_genericStore : m_fileStore);
}

int TemplateManager::FindListedName(const std::vector<std::string>& names, const std::string& name) {
    for (size_t i = 0; i < names.size(); ++i)
        if (EqualsNoCase(names[i], name)) return int(i);
    return -1;
}

// The first match wins: with names "Ab" and "abc", typing "a" gives 0.
int TemplateManager::FindListedPrefix(const std::vector<std::string>& names, const std::string& typed) {
    for (size_t i = 0; i < names.size(); ++i)
        if (StartsWithNoCase(names[i], typed)) return int(i);
    return -1;
}

} // namespace tq
