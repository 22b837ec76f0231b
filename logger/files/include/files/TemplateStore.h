#pragma once
// Template stores: named layouts kept in TQ2.0 containers ("TQTemplates",
// "DashTemplates" and every saved log). Each template kind has one
// directory entry pointing at its first template; further templates are
// appended at the end of the file and chained by their headers. A deleted
// template keeps its place with an empty name; the hidden last-layout
// template is named by a single carriage return.

#include "files/LogContainer.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

namespace tq {

constexpr const char* kHiddenTemplateName = "\r";
constexpr int kMaxListedTemplates = 16;
constexpr uint32_t kMaxTemplateEntries = 96;

struct TemplateHeader {
    uint32_t size = 96;
    uint32_t next = 0;
    char name[64] = {};
    uint32_t firstEntry = 0;
    uint32_t unused76 = 0;
    uint32_t entryCount = 0;
    uint32_t blobOffset = 0;
    uint32_t unused88 = 0;
    uint32_t blobSize = 0;

    static constexpr size_t kSize = 96;
    void Encode(uint8_t out[kSize]) const;
    // Decodes `have` bytes (at most 96); the rest reads as zero and the name
    // is always terminated.
    static TemplateHeader Decode(const uint8_t* in, size_t have);
    std::string Name() const;
    void SetName(const std::string& n);
};
static_assert(sizeof(TemplateHeader) == 96, "TemplateHeader is 96 bytes in files");

struct TemplateChannelEntry {
    uint32_t size = 112;
    uint32_t next = 0;
    uint32_t unused8 = 0;
    char name[64] = {};
    uint32_t hidden = 0;
    double smoothingSeconds = -1.0;   // -1.0: keep the log's own smoothing
    int32_t order = 0;
    uint32_t marker = 0;              // the log graph's min/max channel
    uint32_t displayWord1 = 0;
    uint32_t displayWord2 = 0;
    uint32_t isBit = 0;
    uint32_t unused108 = 0;

    static constexpr size_t kSize = 112;
    void Encode(uint8_t out[kSize]) const;
    static TemplateChannelEntry Decode(const uint8_t* in, size_t have);
    std::string Name() const;
    void SetName(const std::string& n);
};
static_assert(sizeof(TemplateChannelEntry) == 112, "TemplateChannelEntry is 112 bytes in files");

struct LoadedTemplate {
    TemplateHeader header;                 // entryCount = entries loaded, blobSize = blob.size()
    std::vector<TemplateChannelEntry> entries;
    std::vector<uint8_t> blob;
};

// The three channel names a user-chart record depends on, and the X and Y
// channel names of an X-Y plot record (for greying unusable templates).
std::vector<std::string> ChartRecordChannelNames(const std::vector<uint8_t>& chartRecord);
bool XYPlotRecordNames(const std::vector<uint8_t>& xyRecord, std::string& xName, std::vector<std::string>& yNames);

// Where a damaged store is kept for the user when it is rewritten or
// salvaged: "<store>.damaged".
std::string KeptStorePath(const std::string& path);

// The named entries of a skipped list as "\"A\", \"B\""; `unnamed` counts
// the entries that stand for templates whose names could not be read.
std::string QuotedTemplateNames(const std::vector<std::string>& skipped, int* unnamed);

class TemplateStore {
public:
    TemplateStore(std::string path, uint32_t kind) : m_path(std::move(path)), m_kind(kind) {}

    const std::string& Path() const { return m_path; }
    void SetPath(const std::string& p) { m_path = p; }
    uint32_t Kind() const { return m_kind; }
    void SetKind(uint32_t k) { m_kind = k; }

    // Offset of the first template of the kind whose name equals `name`
    // ignoring case (empty names never match), or of the first template of
    // the kind when name is null; 0 when none.
    uint32_t FindTemplate(TqFile& file, const char* name) const;
    uint32_t FindTemplate(const char* name) const;

    std::optional<LoadedTemplate> LoadTemplate(const std::string& name) const;
    std::optional<LoadedTemplate> LoadTemplateFromFile(const std::string& name, TqFile& file) const;

    // Kind `frpc`: channel entries and the gauge block (may be empty).
    bool SaveLogTemplate(const std::string& name, const std::vector<TemplateChannelEntry>& entries,
                         const std::vector<uint8_t>& gaugeBlock);
    bool SaveXYPlotTemplate(const std::string& name, const std::vector<uint8_t>& xyRecord);
    bool SaveChartTemplate(const std::string& name, const std::vector<uint8_t>& chartRecord);

    bool RenameTemplate(const std::string& oldName, const std::string& newName);
    bool DeleteTemplate(const std::string& name) { return RenameTemplate(name, ""); }
    // Deletes every template of that name; returns how many.
    int DeleteAllNamed(const std::string& name);

    // False when the store exists but its directory breaks off before its
    // end entry or a template of any kind (the hidden layout included)
    // cannot be read in full: a missing or empty store is whole.
    bool ReadsWhole() const;

    int CountTemplates(bool includeHidden) const;
    // Names in file order, at most 16, deleted and (unless asked) hidden ones
    // skipped; `complete` is false when a header could not be read.
    std::vector<std::string> ListTemplates(bool includeHidden = false, bool* complete = nullptr) const;

    // Appends the named templates of `kind` from the source store to this
    // store (created when missing). A template that cannot be read, or whose
    // bytes were already copied for another (a damaged store whose templates
    // overlap), is left behind and its name (or "" when a broken chain or
    // directory hides the names) added to `skipped`; false only when this
    // store could not be written.
    bool CopyTemplates(const std::string& sourcePath, bool includeHidden, uint32_t kind,
                       std::vector<std::string>* skipped = nullptr);

    // Rebuilds the store without deleted records or earlier hidden layouts:
    // the new hidden layout first, then the named templates of all three
    // kinds. The old file is replaced only once the new one is complete.
    // Templates that could not be carried over go into `skipped` (as for
    // CopyTemplates), and the old store is then kept as KeptStorePath.
    static bool RewriteStore(const std::string& path, const std::vector<TemplateChannelEntry>& hiddenEntries,
                             const std::vector<uint8_t>& hiddenGaugeBlock,
                             std::vector<std::string>* skipped = nullptr);

private:
    // Opens the store positioned where a new template of the kind goes;
    // `pos` receives that position. `create` allows creating a missing store.
    bool AppendTemplateRecord(TqFile& file, uint32_t& pos) const;
    bool WriteTemplate(const std::string& name, const std::vector<TemplateChannelEntry>& entries,
                       const std::vector<uint8_t>& blob, uint32_t blobFixOffset);
    bool WriteTemplateTo(TqFile& file, const std::string& name, const std::vector<TemplateChannelEntry>& entries,
                         const std::vector<uint8_t>& blob, uint32_t blobFixOffset) const;
    bool CopyTemplatesInto(TqFile& dest, const std::string& sourcePath, bool includeHidden,
                           std::vector<std::string>* skipped = nullptr) const;

    std::string m_path;
    uint32_t m_kind;
};

// Walks a kind's chain of template headers from its first one. The visitor
// gets each header's offset and header; returning false stops the walk.
// Returns false when a header could not be read or the chain is damaged.
bool WalkTemplateChain(TqFile& file, uint32_t kind, const std::function<bool(uint32_t, const TemplateHeader&)>& visit);
bool ReadTemplateHeader(TemplateHeader& out, uint32_t offset, TqFile& file);
bool ReadTemplateEntry(TemplateChannelEntry& out, uint32_t offset, TqFile& file);

// The template whose header lies at `at`, with as many entries and as much
// of its blob as can be read (header counts then say what was loaded);
// `entryOffsets` receives where each loaded entry lies.
std::optional<LoadedTemplate> LoadTemplateAt(TqFile& file, uint32_t at, std::vector<uint32_t>* entryOffsets = nullptr);

// The templates of a store, of any kind, that cannot be carried over whole
// (by header offset): those that load only in part, and those whose bytes
// reach into another template. Of two templates whose parts overlap, the one
// whose entries or blob do not lie where the program writes them (straight
// behind its header) is the damaged one; when neither or both do, both are.
std::unordered_set<uint32_t> DamagedTemplates(TqFile& store);

} // namespace tq
