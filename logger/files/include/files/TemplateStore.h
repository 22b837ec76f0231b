#pragma once
// Template stores: named layouts kept in TQ2.0 containers ("TQTemplates",
// "DashTemplates" and every saved log). Each template kind has one
// directory entry pointing at its first template; further templates are
// appended at the end of the file and chained by their headers. A deleted
// template keeps its place with an empty name; the hidden last-layout
// template is named by a single carriage return.

#include "files/LogContainer.h"

#include <array>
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
// salvaged: "<store>.damaged", or the next free number behind it when an
// earlier copy is there (see KeepCopyOf).
std::string KeptStorePath(const std::string& path);

// The kinds (frpc, frpx, rpc3) of a store whose chains could not be read:
// behind a break in the directory, or possibly what an entry with a damaged
// tag stood for. With fewer such entries than kinds that may be hidden
// behind them, only some of the kinds were there: `oneOf`.
struct LostKinds {
    std::vector<uint32_t> kinds;   // lost for certain
    std::vector<uint32_t> oneOf;   // of these, only some were there
    bool Any() const { return !kinds.empty() || !oneOf.empty(); }
    void Add(uint32_t kind, bool onlyOneOf);
};

// The kinds in the words of the menus ("the X-Y plot templates", "the chart
// templates"; `layouts` for frpc): those lost for certain joined by "and",
// the others by "or", as "whichever were there"; `where` follows each group.
std::string TemplateKindWords(uint32_t kind, const char* layouts);
std::string TemplateKindsWords(const LostKinds& lost, const char* layouts, const char* where = "");

// What carrying a store's templates over could not take as they stood.
struct TemplatesLeftBehind {
    // Left out, by name.
    std::vector<std::string> skipped;
    // Carried over, but the link behind each points where no template of
    // its chain can be, and was not followed; "" for one without a name.
    std::vector<std::string> cutLinks;
    // The kinds whose whole chain could not be read.
    LostKinds kindsLost;
    bool Any() const { return !skipped.empty() || !cutLinks.empty() || kindsLost.Any(); }
};

// The named entries of a list as "\"A\", \"B\""; `unnamed` counts the
// entries that stand for templates whose names could not be read.
std::string QuotedTemplateNames(const std::vector<std::string>& skipped, int* unnamed);

// The sentence about templates kept whose link to the next one is damaged,
// `noun` naming them ("template", "gauge set"); empty when there are none.
std::string CutLinksText(const std::vector<std::string>& cutLinks, const std::string& noun);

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
    // The same, except that links to a next template that go wrong are
    // allowed: `cutLinks` names the template before each ("" for the hidden
    // layout or a deleted one), as all that the store has lost.
    bool ReadsWholeButLinks(std::vector<std::string>* cutLinks) const;
    // The kinds (frpc, frpx, rpc3) whose templates could not all be read: a
    // chain behind a break in the directory, one an entry with a damaged tag
    // may have stood for, or a template that does not load in full. None
    // for a missing or empty store; nullopt for a file that is no store at
    // all (nothing in it can be told apart). `alwaysThere` names a kind every
    // store of its use holds (the gauge sets of "DashTemplates"): when it is
    // missing, a damaged entry stood for it.
    std::optional<LostKinds> KindsNotReadWhole(uint32_t alwaysThere = 0) const;

    int CountTemplates(bool includeHidden) const;
    // Names in file order, at most 16, deleted and (unless asked) hidden ones
    // skipped; `complete` is false when a header could not be read.
    std::vector<std::string> ListTemplates(bool includeHidden = false, bool* complete = nullptr) const;

    // Appends the named templates of `kind` from the source store to this
    // store (created when missing). A template that cannot be read, or whose
    // bytes were already copied for another (a damaged store whose templates
    // overlap), is left behind and named in `left` (see DamagedTemplates);
    // a chain that ends at a wrong link is copied up to it and the template
    // before the link named. False only when this store could not be written.
    bool CopyTemplates(const std::string& sourcePath, bool includeHidden, uint32_t kind,
                       TemplatesLeftBehind* left = nullptr);

    // Rebuilds the store without deleted records or earlier hidden layouts:
    // the new hidden layout first, then the named templates of all three
    // kinds. The old file is replaced only once the new one is complete.
    // What could not be carried over as it stood goes into `left` (as for
    // CopyTemplates); the old store is then kept beside the new one (at a
    // free name, given in `keptAs`) unless `keepOld` is false because a copy
    // of it was kept already.
    static bool RewriteStore(const std::string& path, const std::vector<TemplateChannelEntry>& hiddenEntries,
                             const std::vector<uint8_t>& hiddenGaugeBlock, TemplatesLeftBehind* left = nullptr,
                             std::string* keptAs = nullptr, bool keepOld = true);

private:
    // Opens the store positioned where a new template of the kind goes;
    // `pos` receives that position. `create` allows creating a missing store.
    bool AppendTemplateRecord(TqFile& file, uint32_t& pos) const;
    bool WriteTemplate(const std::string& name, const std::vector<TemplateChannelEntry>& entries,
                       const std::vector<uint8_t>& blob, uint32_t blobFixOffset);
    bool WriteTemplateTo(TqFile& file, const std::string& name, const std::vector<TemplateChannelEntry>& entries,
                         const std::vector<uint8_t>& blob, uint32_t blobFixOffset) const;
    bool CopyTemplatesInto(TqFile& dest, const std::string& sourcePath, bool includeHidden,
                           TemplatesLeftBehind* left = nullptr) const;

    std::string m_path;
    uint32_t m_kind;
};

// Walks a kind's chain of template headers from its first one, up to a link
// that goes wrong (see ReadStoreTemplates). The visitor gets each header's
// offset and header; returning false stops the walk. Returns false when a
// header could not be read or the chain is damaged.
bool WalkTemplateChain(TqFile& file, uint32_t kind, const std::function<bool(uint32_t, const TemplateHeader&)>& visit);
bool ReadTemplateHeader(TemplateHeader& out, uint32_t offset, TqFile& file);
bool ReadTemplateEntry(TemplateChannelEntry& out, uint32_t offset, TqFile& file);

// The template whose header lies at `at`, with as many entries and as much
// of its blob as can be read (header counts then say what was loaded);
// `entryOffsets` receives where each loaded entry lies.
std::optional<LoadedTemplate> LoadTemplateAt(TqFile& file, uint32_t at, std::vector<uint32_t>* entryOffsets = nullptr);

// One kind's chain of templates as a store holds it.
struct TemplateChain {
    std::vector<uint32_t> at;   // the headers reached, in chain order
    // The directory or a header breaks off: templates may lie behind it.
    bool unreadable = false;
    // The link behind the last header points past the end, back into a
    // chain, at another header reached already or into another template's
    // bytes: what it points at is no template and was not read as one.
    bool linkCut = false;
    // The kind has no entry, but the directory has entries of tags the
    // format does not have: one of them may have been the kind's.
    bool maybeHidden = false;
};

struct StoreTemplates {
    std::array<TemplateChain, 3> chains;   // frpc, frpx, rpc3
    // More kinds may be hidden than the directory has entries with damaged
    // tags: only some of them were there.
    bool hiddenOneOf = false;
    // Those that cannot be carried over whole (by header offset): those that
    // load only in part, and those whose bytes reach into another template.
    // Of two templates whose parts overlap, the one whose entries or blob do
    // not lie where the program writes them (straight behind its header) is
    // the damaged one; when neither or both do, both are.
    std::unordered_set<uint32_t> damaged;
    const TemplateChain& Of(uint32_t kind) const;
};

// Every kind's chain from its directory entry. A header that lies inside the
// bytes of a template the store can be trusted with (a chain's first, or one
// reached only through sound headers), and does not itself read whole and
// laid out as the program writes templates, was reached by a wrong link: the
// chain ends before it.
StoreTemplates ReadStoreTemplates(TqFile& store);
std::unordered_set<uint32_t> DamagedTemplates(TqFile& store);

} // namespace tq
