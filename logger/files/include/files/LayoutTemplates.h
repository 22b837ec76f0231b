#pragma once
// Layout templates made from a document alone (the dashboard's layouts and
// its store), and the dashboard template store as the document's service.

#include "document/Services.h"
#include "files/TemplateStore.h"

#include <optional>
#include <string>
#include <vector>

namespace tq {

class CLogDocument;

// Entries of a layout without a log window: every analog channel shown,
// its own smoothing kept, its two quarter marks; bit channels with their
// order and visibility.
std::vector<TemplateChannelEntry> LayoutTemplateEntries(const CLogDocument& doc);

// A `frpc` template of the document's channels and the gauge set's block.
bool SaveLayoutTemplate(TemplateStore& store, const std::string& name, const CLogDocument& doc,
                        const IGaugeSet* gauges);

// The dashboard's store on close: the live layout becomes the hidden
// template, deleted and earlier hidden records are dropped.
bool RewriteDashboardStore(const std::string& path, const CLogDocument& live);

// What the user is told (UTF-8: it names a file) when a rewrite of
// "DashTemplates" could not carry saved gauge sets over as they stood (what
// RewriteStore gives) and kept the old store as `keptAs`.
std::string GaugeSetsLeftOutText(const TemplatesLeftBehind& left, const std::string& keptAs);

// "DashTemplates" as the document's service: the gauge block of a layout.
class DashTemplateStore : public IDashTemplateStore {
public:
    explicit DashTemplateStore(std::string path) : m_path(std::move(path)) {}
    std::optional<std::vector<uint8_t>> Find(const std::string& name) override;

private:
    std::string m_path;
};

} // namespace tq
