#include "files/TemplateStore.h"

#include "files/SafeWrite.h"
#include "platform/AsciiText.h"
#include "platform/ByteCodec.h"
#include "platform/FilePath.h"
#include "platform/KeptCopy.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>
#include <unordered_set>

namespace tq {

namespace {

constexpr uint32_t kChartHeadSize = 1456;
constexpr uint32_t kChartTotalSizeAt = 1344;
constexpr uint32_t kXYHeadSize = 100;
constexpr uint32_t kXYChannelSize = 84;
constexpr uint32_t kMaxXYChannels = 64;

void SetFixedName(char* field, size_t n, const std::string& s) {
    std::memset(field, 0, n);
    std::memcpy(field, s.data(), std::min(s.size(), n - 1));
}

bool HasTq20Magic(TqFile& f) {
    uint8_t magic[8];
    return f.readAt(0, magic, 8) && IsTq20Magic(magic);
}

} // namespace

void TemplateHeader::Encode(uint8_t out[kSize]) const {
    StoreLE32(out, size);
    StoreLE32(out + 4, next);
    std::memcpy(out + 8, name, 64);
    StoreLE32(out + 72, firstEntry);
    StoreLE32(out + 76, 0);
    StoreLE32(out + 80, entryCount);
    StoreLE32(out + 84, blobOffset);
    StoreLE32(out + 88, 0);
    StoreLE32(out + 92, blobSize);
}

TemplateHeader TemplateHeader::Decode(const uint8_t* in, size_t have) {
    uint8_t b[kSize] = {};
    std::memcpy(b, in, std::min(have, kSize));
    TemplateHeader h;
    h.size = LoadLE32(b);
    h.next = LoadLE32(b + 4);
    std::memcpy(h.name, b + 8, 64);
    h.name[63] = 0;
    h.firstEntry = LoadLE32(b + 72);
    h.unused76 = LoadLE32(b + 76);
    h.entryCount = LoadLE32(b + 80);
    h.blobOffset = LoadLE32(b + 84);
    h.unused88 = LoadLE32(b + 88);
    h.blobSize = LoadLE32(b + 92);
    return h;
}

std::string TemplateHeader::Name() const { return FixedFieldText(name, sizeof name); }
void TemplateHeader::SetName(const std::string& n) { SetFixedName(name, sizeof name, n); }

void TemplateChannelEntry::Encode(uint8_t out[kSize]) const {
    ByteWriter w;
    w.u32le(size);
    w.u32le(next);
    w.u32le(0);
    w.bytes(name, 64);
    w.u32le(hidden);
    w.f64le(smoothingSeconds);
    w.i32le(order);
    w.u32le(marker);
    w.u32le(displayWord1);
    w.u32le(displayWord2);
    w.u32le(isBit);
    w.u32le(0);
    std::memcpy(out, w.buffer().data(), kSize);
}

TemplateChannelEntry TemplateChannelEntry::Decode(const uint8_t* in, size_t have) {
    uint8_t b[kSize] = {};
    std::memcpy(b, in, std::min(have, kSize));
    ByteReader r(b, kSize);
    TemplateChannelEntry e;
    e.size = r.u32le();
    e.next = r.u32le();
    e.unused8 = r.u32le();
    r.bytes(e.name, 64);
    e.name[63] = 0;
    e.hidden = r.u32le();
    e.smoothingSeconds = r.f64le();
    e.order = r.i32le();
    e.marker = r.u32le();
    e.displayWord1 = r.u32le();
    e.displayWord2 = r.u32le();
    e.isBit = r.u32le();
    e.unused108 = r.u32le();
    return e;
}

std::string TemplateChannelEntry::Name() const { return FixedFieldText(name, sizeof name); }
void TemplateChannelEntry::SetName(const std::string& n) { SetFixedName(name, sizeof name, n); }

std::vector<std::string> ChartRecordChannelNames(const std::vector<uint8_t>& rec) {
    std::vector<std::string> names;
    if (rec.size() < kChartHeadSize) return names;
    for (size_t at : {size_t(56), size_t(664), size_t(1268)})
        names.push_back(FixedFieldText(reinterpret_cast<const char*>(rec.data() + at), 64));
    return names;
}

bool XYPlotRecordNames(const std::vector<uint8_t>& rec, std::string& xName, std::vector<std::string>& yNames) {
    yNames.clear();
    if (rec.size() < kXYHeadSize) return false;
    // The entries start at the offset the record gives, as readers of the record find them.
    const uint32_t at = LoadLE32(rec.data());
    uint32_t n = LoadLE32(rec.data() + 4);
    if (at < kXYHeadSize || at > rec.size() || n > kMaxXYChannels || (rec.size() - at) / kXYChannelSize < n)
        return false;
    xName = FixedFieldText(reinterpret_cast<const char*>(rec.data() + 32), 64);
    for (uint32_t i = 0; i < n; ++i)
        yNames.push_back(FixedFieldText(reinterpret_cast<const char*>(rec.data() + at + i * kXYChannelSize + 20), 64));
    return true;
}

namespace {
// Reads a record whose first word is its own size, at most the record's
// size; the capped size becomes the record's first word.
template <typename Record>
bool ReadSizedRecord(Record& out, uint32_t offset, TqFile& file) {
    uint8_t b[Record::kSize];
    if (!file.readAt(offset, b, 4)) return false;
    uint32_t size = std::min<uint32_t>(LoadLE32(b), Record::kSize);
    if (size > 4 && !file.readExact(b + 4, size - 4)) return false;
    out = Record::Decode(b, std::max<uint32_t>(size, 4));
    out.size = size;
    return true;
}
} // namespace

bool ReadTemplateHeader(TemplateHeader& out, uint32_t offset, TqFile& file) { return ReadSizedRecord(out, offset, file); }
bool ReadTemplateEntry(TemplateChannelEntry& out, uint32_t offset, TqFile& file) { return ReadSizedRecord(out, offset, file); }

bool WalkTemplateChain(TqFile& file, uint32_t kind,
                       const std::function<bool(uint32_t, const TemplateHeader&)>& visit) {
    const StoreTemplates store = ReadStoreTemplates(file);
    const TemplateChain& chain = store.Of(kind);
    for (uint32_t at : chain.at) {
        TemplateHeader h;
        if (!ReadTemplateHeader(h, at, file)) return false;
        if (!visit(at, h)) return true;
    }
    return !chain.unreadable && !chain.linkCut && !chain.maybeHidden;
}

uint32_t TemplateStore::FindTemplate(TqFile& file, const char* name) const {
    uint32_t found = 0;
    WalkTemplateChain(file, m_kind, [&](uint32_t at, const TemplateHeader& h) {
        if (!name) {
            found = at;
            return false;
        }
        std::string n = h.Name();
        if (!n.empty() && EqualsNoCase(n, name)) {
            found = at;
            return false;
        }
        return true;
    });
    return found;
}

uint32_t TemplateStore::FindTemplate(const char* name) const {
    TqFile f;
    if (!f.open(m_path, "rb") || !HasTq20Magic(f)) return 0;
    return FindTemplate(f, name);
}

std::optional<LoadedTemplate> LoadTemplateAt(TqFile& file, uint32_t at, std::vector<uint32_t>* entryOffsets) {
    LoadedTemplate t;
    if (!ReadTemplateHeader(t.header, at, file)) return std::nullopt;
    if (t.header.entryCount > kMaxTemplateEntries) return std::nullopt;
    const uint64_t size = file.size();
    uint32_t e = t.header.firstEntry;
    std::unordered_set<uint32_t> seen;
    if (entryOffsets) entryOffsets->clear();
    while (e != 0 && t.entries.size() < t.header.entryCount) {
        TemplateChannelEntry entry;
        if (e >= size || !seen.insert(e).second || !ReadTemplateEntry(entry, e, file)) break;
        t.entries.push_back(entry);
        if (entryOffsets) entryOffsets->push_back(e);
        e = entry.size >= 8 ? entry.next : 0;
    }
    t.header.entryCount = uint32_t(t.entries.size());
    uint64_t blobEnd = uint64_t(t.header.blobOffset) + t.header.blobSize;
    if (t.header.blobOffset != 0 && t.header.blobSize != 0 && blobEnd <= size) {
        t.blob.resize(t.header.blobSize);
        if (!file.readAt(t.header.blobOffset, t.blob.data(), t.blob.size())) t.blob.clear();
    }
    t.header.blobSize = uint32_t(t.blob.size());
    if (t.blob.empty()) t.header.blobOffset = 0;
    return t;
}

namespace {

// Where the next template of a kind goes in an open store, and which header
// (if any) must be linked to it once it is written.
bool PrepareAppend(TqFile& file, uint32_t kind, uint32_t& pos, uint32_t& linkFrom) {
    linkFrom = 0;
    if (!HasTq20Magic(file)) return false;
    // A chain that may lie behind an entry of an unknown tag is not there to
    // extend: the template starts a new one, and the old stays where it is.
    const StoreTemplates store = ReadStoreTemplates(file);
    const TemplateChain& chain = store.Of(kind);
    if (chain.unreadable || chain.linkCut) return false;
    uint64_t end = file.size();
    if (end > UINT32_MAX) return false;
    if (!chain.at.empty()) {
        const uint32_t last = chain.at.back();
        TemplateHeader h;
        if (!ReadTemplateHeader(h, last, file) || h.size < 8) return false;
        linkFrom = last;
        pos = uint32_t(end);
        return true;
    }
    ContainerWriter writer(&file);
    writer.SetEndPosition(uint32_t(end));
    if (writer.BeginChunk(kind) != 0) return false;
    pos = writer.EndPosition();
    return true;
}

std::vector<uint8_t> BuildTemplateBytes(uint32_t pos, const std::string& name,
                                        const std::vector<TemplateChannelEntry>& entries,
                                        const std::vector<uint8_t>& blob, uint32_t blobFixOffset) {
    TemplateHeader h;
    h.SetName(name);
    const uint32_t n = uint32_t(entries.size());
    h.entryCount = n;
    h.firstEntry = n ? pos + 96 : 0;
    if (!blob.empty()) {
        // Behind the entries, or straight behind the header when there are none.
        h.blobOffset = pos + 96 + 112 * n;
        h.blobSize = uint32_t(blob.size());
    }
    std::vector<uint8_t> out(96 + 112 * size_t(n) + blob.size());
    h.Encode(out.data());
    for (uint32_t i = 0; i < n; ++i) {
        TemplateChannelEntry e = entries[i];
        e.size = 112;
        e.next = i + 1 < n ? pos + 96 + 112 * (i + 1) : 0;
        e.Encode(out.data() + 96 + 112 * size_t(i));
    }
    if (!blob.empty()) {
        uint8_t* b = out.data() + 96 + 112 * size_t(n);
        std::memcpy(b, blob.data(), blob.size());
        if (blobFixOffset && blobFixOffset + 4 <= blob.size())
            StoreLE32(b + blobFixOffset, h.blobOffset + kXYHeadSize);
    }
    return out;
}

bool AppendTemplate(TqFile& file, uint32_t kind, const std::string& name,
                    const std::vector<TemplateChannelEntry>& entries, const std::vector<uint8_t>& blob,
                    uint32_t blobFixOffset) {
    if (entries.size() > kMaxTemplateEntries) return false;
    // What a failed append must put back: the store's length and the end
    // entry of its directory, which a new kind's chunk overwrites.
    const uint64_t oldSize = file.size();
    const DirectoryWalk dir = WalkDirectory(file, 0);
    uint8_t endEntry[8];
    const bool haveEnd = dir.ok && file.readAt(dir.entryPos, endEntry, sizeof endEntry);
    uint32_t pos = 0, linkFrom = 0;
    bool ok = PrepareAppend(file, kind, pos, linkFrom);
    if (ok) {
        std::vector<uint8_t> bytes = BuildTemplateBytes(pos, name, entries, blob, blobFixOffset);
        // The template is complete before anything points at it.
        ok = uint64_t(pos) + bytes.size() <= UINT32_MAX && file.writeAt(pos, bytes.data(), bytes.size()) &&
             file.flush();
        if (ok && linkFrom) {
            uint8_t link[4];
            StoreLE32(link, pos);
            ok = file.writeAt(linkFrom + 4, link, 4);
        }
        ok = ok && file.flush();
    }
    if (ok) return true;
    // Bytes nothing points at would stay in the store for good. A write cut
    // short can also have changed bytes in place without growing the file
    // (the end entry), so everything is put back whatever the size says.
    const int why = errno;
    const uint8_t lastLink[4] = {};
    file.cutBack(oldSize);
    if (haveEnd) file.putBack(dir.entryPos, endEntry, sizeof endEntry);
    if (linkFrom) file.putBack(linkFrom + 4, lastLink, sizeof lastLink);
    errno = why;   // the caller reports why the append failed
    return false;
}

// Opens a store for appending. A missing store is created with a fresh
// header, and `created` tells the caller to remove it again when nothing
// could be put into it. An empty file (what a first save cut short by a full
// disk left in earlier versions) takes a fresh header too.
bool OpenStoreForAppend(TqFile& file, const std::string& path, bool& created) {
    created = false;
    if (file.open(path, "r+b")) {
        if (file.size() != 0) return true;
    } else {
        if (errno != ENOENT || !file.open(path, "wb+")) return false;
        created = true;
    }
    ContainerWriter w(&file);
    return w.WriteHeader() == 0 && file.flush();
}

// Closes a store opened by OpenStoreForAppend; a store the call created
// goes again when the append failed, so a later save starts afresh.
bool CloseStoreAfterAppend(TqFile& file, const std::string& path, bool created, bool ok) {
    const int why = errno;
    ok = file.close() && ok;
    if (!ok && created) std::remove(path.c_str());
    errno = why;
    return ok;
}

} // namespace

std::optional<LoadedTemplate> TemplateStore::LoadTemplateFromFile(const std::string& name, TqFile& file) const {
    if (!HasTq20Magic(file)) return std::nullopt;
    uint32_t at = FindTemplate(file, name.c_str());
    if (!at) return std::nullopt;
    return LoadTemplateAt(file, at);
}

bool TemplateStore::ReadsWhole() const {
    std::vector<std::string> cutLinks;
    return ReadsWholeButLinks(&cutLinks) && cutLinks.empty();
}

std::optional<LostKinds> TemplateStore::KindsNotReadWhole(uint32_t alwaysThere) const {
    LostKinds kinds;
    TqFile f;
    if (!f.open(m_path, "rb") || f.size() == 0) return kinds;
    if (!HasTq20Magic(f)) return std::nullopt;
    // A kind is lost when its chain lies behind a break in the directory or
    // may be the one an entry with a damaged tag stood for, or when one of
    // its templates does not load in full; the kinds reached whole are kept.
    const StoreTemplates store = ReadStoreTemplates(f);
    // Each entry with a damaged tag stood for one kind: a kind always there
    // took one of them, the others share what is left.
    int damagedEntries = WalkDirectory(f, 0).unknownEntries, maybe = 0;
    for (uint32_t kind : {kTagFrpc, kTagFrpx, kTagRpc3})
        if (store.Of(kind).maybeHidden) {
            if (kind == alwaysThere) --damagedEntries;
            else ++maybe;
        }
    for (uint32_t kind : {kTagFrpc, kTagFrpx, kTagRpc3}) {
        const TemplateChain& chain = store.Of(kind);
        const bool maybeHidden = chain.maybeHidden && kind != alwaysThere;
        if (maybeHidden && damagedEntries <= 0) continue;   // it was never there
        bool lost = chain.unreadable || chain.maybeHidden;
        for (size_t i = 0; i < chain.at.size() && !lost; ++i) {
            TemplateHeader h;
            const std::optional<LoadedTemplate> t =
                ReadTemplateHeader(h, chain.at[i], f) && h.size >= 72 ? LoadTemplateAt(f, chain.at[i]) : std::nullopt;
            lost = !t || t->header.entryCount != h.entryCount || t->blob.size() != h.blobSize;
        }
        if (lost) kinds.Add(kind, maybeHidden && maybe > damagedEntries);
    }
    return kinds;
}

bool TemplateStore::ReadsWholeButLinks(std::vector<std::string>* cutLinks) const {
    cutLinks->clear();
    TqFile f;
    if (!f.open(m_path, "rb")) return true;
    // An empty file holds nothing to lose and takes a header on the next save.
    if (f.size() == 0) return true;
    if (!HasTq20Magic(f)) return false;
    // Every chunk entry up to the end entry: a break anywhere, or an entry
    // whose tag the format does not have, may hide templates.
    const DirectoryWalk dir = WalkDirectory(f, 0);
    if (!dir.ok || dir.unknownEntries) return false;
    const StoreTemplates store = ReadStoreTemplates(f);
    for (uint32_t kind : {kTagFrpc, kTagFrpx, kTagRpc3}) {
        const TemplateChain& chain = store.Of(kind);
        if (chain.unreadable || chain.maybeHidden) return false;
        std::string lastName;
        for (uint32_t at : chain.at) {
            TemplateHeader h;
            // A header too short to hold its name has lost the template's name.
            if (!ReadTemplateHeader(h, at, f) || h.size < 72) return false;
            const std::optional<LoadedTemplate> t = LoadTemplateAt(f, at);
            if (!t || t->header.entryCount != h.entryCount || t->blob.size() != h.blobSize) return false;
            lastName = h.Name() == kHiddenTemplateName ? std::string() : h.Name();
        }
        if (chain.linkCut) cutLinks->push_back(lastName);
    }
    return true;
}

std::optional<LoadedTemplate> TemplateStore::LoadTemplate(const std::string& name) const {
    TqFile f;
    if (!f.open(m_path, "rb")) return std::nullopt;
    return LoadTemplateFromFile(name, f);
}

bool TemplateStore::WriteTemplate(const std::string& name, const std::vector<TemplateChannelEntry>& entries,
                                  const std::vector<uint8_t>& blob, uint32_t blobFixOffset) {
    TqFile f;
    bool created = false;
    const bool ok =
        OpenStoreForAppend(f, m_path, created) && AppendTemplate(f, m_kind, name, entries, blob, blobFixOffset);
    return CloseStoreAfterAppend(f, m_path, created, ok);
}

bool TemplateStore::SaveLogTemplate(const std::string& name, const std::vector<TemplateChannelEntry>& entries,
                                    const std::vector<uint8_t>& gaugeBlock) {
    return WriteTemplate(name, entries, gaugeBlock, 0);
}

bool TemplateStore::SaveXYPlotTemplate(const std::string& name, const std::vector<uint8_t>& xyRecord) {
    std::string x;
    std::vector<std::string> ys;
    if (!XYPlotRecordNames(xyRecord, x, ys)) return false;
    const size_t end = LoadLE32(xyRecord.data()) + ys.size() * kXYChannelSize;
    std::vector<uint8_t> blob(xyRecord.begin(), xyRecord.begin() + ptrdiff_t(end));
    return WriteTemplate(name, {}, blob, 96);
}

bool TemplateStore::SaveChartTemplate(const std::string& name, const std::vector<uint8_t>& chartRecord) {
    if (chartRecord.size() < kChartHeadSize) return false;
    uint32_t total = LoadLE32(chartRecord.data() + kChartTotalSizeAt);
    if (total < kChartHeadSize || total > chartRecord.size()) return false;
    std::vector<uint8_t> blob(chartRecord.begin(), chartRecord.begin() + total);
    return WriteTemplate(name, {}, blob, 0);
}

bool TemplateStore::RenameTemplate(const std::string& oldName, const std::string& newName) {
    TqFile f;
    if (!f.open(m_path, "r+b") || !HasTq20Magic(f)) return false;
    uint32_t at = FindTemplate(f, oldName.c_str());
    TemplateHeader h;
    // Only the name field is rewritten; a short header has no room for it.
    if (!at || !ReadTemplateHeader(h, at, f) || h.size < 72) return false;
    char name[64];
    SetFixedName(name, sizeof name, newName);
    bool ok = f.writeAt(at + 8, name, sizeof name);
    return f.close() && ok;
}

int TemplateStore::DeleteAllNamed(const std::string& name) {
    int n = 0;
    while (!name.empty() && FindTemplate(name.c_str()) && DeleteTemplate(name)) ++n;
    return n;
}

std::vector<std::string> TemplateStore::ListTemplates(bool includeHidden, bool* complete) const {
    std::vector<std::string> names;
    TqFile f;
    bool ok = f.open(m_path, "rb") && HasTq20Magic(f);
    if (ok) {
        ok = WalkTemplateChain(f, m_kind, [&](uint32_t, const TemplateHeader& h) {
            std::string n = h.Name();
            if (!n.empty() && (includeHidden || n != kHiddenTemplateName)) names.push_back(n);
            return names.size() < size_t(kMaxListedTemplates);
        });
    }
    if (complete) *complete = ok;
    return names;
}

int TemplateStore::CountTemplates(bool includeHidden) const { return int(ListTemplates(includeHidden).size()); }

bool TemplateStore::CopyTemplatesInto(TqFile& dest, const std::string& sourcePath, bool includeHidden,
                                      TemplatesLeftBehind* left) const {
    TqFile src;
    if (!src.open(sourcePath, "rb") || !HasTq20Magic(src)) return true;   // nothing to copy
    // The templates carried over share no bytes, so a copy never holds more
    // than its source; one damaged template must not cost the others, nor
    // the save they travel with.
    const StoreTemplates store = ReadStoreTemplates(src);
    const TemplateChain& chain = store.Of(m_kind);
    // A chain cut by a damaged header keeps the templates before it.
    // So does a kind whose entry may be one whose tag is damaged.
    if ((chain.unreadable || chain.maybeHidden) && left)
        left->kindsLost.Add(m_kind, chain.maybeHidden && store.hiddenOneOf);
    bool lastIntact = false;
    std::string lastName;
    for (uint32_t at : chain.at) {
        TemplateHeader h;
        lastIntact = false;
        lastName.clear();
        if (!ReadTemplateHeader(h, at, src)) continue;
        const std::string name = h.Name();
        const bool hidden = name == kHiddenTemplateName;
        // Deleted and hidden templates have no name to tell.
        if (!hidden) lastName = name;
        if (name.empty() || (hidden && !includeHidden)) {
            lastIntact = !store.damaged.count(at);
            continue;
        }
        std::optional<LoadedTemplate> t = store.damaged.count(at) ? std::nullopt : LoadTemplateAt(src, at);
        if (!t) {
            // A damaged last layout is no loss to name: the next close stores it again.
            if (left && !hidden) left->skipped.push_back(name);
            continue;
        }
        uint32_t fix = m_kind == kTagFrpx ? 96 : 0;
        if (!AppendTemplate(dest, m_kind, t->header.Name(), t->entries, t->blob, fix)) return false;
        lastIntact = true;
    }
    // The template before a wrong link is kept; a damaged one is named as such.
    if (chain.linkCut && lastIntact && left) left->cutLinks.push_back(lastName);
    return true;
}

bool TemplateStore::CopyTemplates(const std::string& sourcePath, bool includeHidden, uint32_t kind,
                                  TemplatesLeftBehind* left) {
    TemplateStore source(sourcePath, kind);
    bool listed = true;
    if (source.ListTemplates(includeHidden, &listed).empty() && listed) return true;
    uint32_t saved = m_kind;
    m_kind = kind;
    TqFile dest;
    bool created = false;
    bool ok = OpenStoreForAppend(dest, m_path, created) && CopyTemplatesInto(dest, sourcePath, includeHidden, left);
    ok = CloseStoreAfterAppend(dest, m_path, created, ok);
    m_kind = saved;
    return ok;
}

// A log whose own name fits keeps its copy too: a long name is shortened for it.
std::string KeptStorePath(const std::string& path) { return SiblingTempPath(path, ".damaged"); }

std::string CutLinksText(const std::vector<std::string>& cutLinks, const std::string& noun) {
    if (cutLinks.empty()) return {};
    int unnamed = 0;
    const std::string names = QuotedTemplateNames(cutLinks, &unnamed);
    if (names.empty()) return "A link between " + noun + "s is damaged: what it points at was left out.";
    if (cutLinks.size() == 1)
        return "The " + noun + " " + names + " was kept, but its link to the next " + noun +
               " is damaged: what it points at was left out.";
    return "The " + noun + "s " + names + (unnamed ? " and others" : "") + " were kept, but their links to the next " +
           noun + " are damaged: what they point at was left out.";
}

void LostKinds::Add(uint32_t kind, bool onlyOneOf) {
    std::vector<uint32_t>& list = onlyOneOf ? oneOf : kinds;
    if (std::find(list.begin(), list.end(), kind) == list.end()) list.push_back(kind);
}

std::string TemplateKindWords(uint32_t kind, const char* layouts) {
    return kind == kTagFrpx ? "the X-Y plot templates" : kind == kTagRpc3 ? "the chart templates" : layouts;
}

std::string TemplateKindsWords(const LostKinds& lost, const char* layouts, const char* where) {
    auto join = [&](const std::vector<uint32_t>& kinds, const char* last) {
        std::string text;
        for (size_t i = 0; i < kinds.size(); ++i)
            text += (i == 0 ? "" : i + 1 < kinds.size() ? ", " : last) + TemplateKindWords(kinds[i], layouts);
        return text;
    };
    std::string text = join(lost.kinds, " and ");
    if (!text.empty()) text += where;
    if (!lost.oneOf.empty())
        text += (text.empty() ? "" : " and ") + join(lost.oneOf, " or ") + where + " (whichever were there)";
    return text;
}

std::string QuotedTemplateNames(const std::vector<std::string>& skipped, int* unnamed) {
    std::string names;
    *unnamed = 0;
    for (const std::string& n : skipped) {
        if (n.empty()) {
            ++*unnamed;
            continue;
        }
        if (!names.empty()) names += ", ";
        names += "\"" + n + "\"";
    }
    return names;
}

bool TemplateStore::RewriteStore(const std::string& path, const std::vector<TemplateChannelEntry>& hiddenEntries,
                                 const std::vector<uint8_t>& hiddenGaugeBlock, TemplatesLeftBehind* leftOut,
                                 std::string* keptAs, bool keepOld) {
    TemplatesLeftBehind left;
    std::string kept;
    // The old store stays in place (and is read from) until the new one is complete.
    const SafeWriteResult r = WriteReplacing(path, [&](TqFile& out) {
        left = {};
        ContainerWriter w(&out);
        bool ok = w.WriteHeader() == 0 && out.flush();
        ok = ok && AppendTemplate(out, kTagFrpc, kHiddenTemplateName, hiddenEntries, hiddenGaugeBlock, 0);
        for (uint32_t kind : {kTagFrpc, kTagFrpx, kTagRpc3}) {
            TemplateStore copier(std::string(), kind);
            ok = ok && copier.CopyTemplatesInto(out, path, false, &left);
        }
        return ok;
    }, [&](const std::string&) {
        // What the new store leaves out stays in the old one, kept beside it.
        if (!left.Any() || !keepOld) return true;
        kept = KeepCopyOf(path, KeptStorePath(path));
        return !kept.empty();
    });
    // A copy of a store that is not replaced after all is no copy to keep.
    if (r != SafeWriteResult::Ok && !kept.empty()) std::remove(kept.c_str());
    if (leftOut) *leftOut = r == SafeWriteResult::Ok ? left : TemplatesLeftBehind();
    if (keptAs) *keptAs = r == SafeWriteResult::Ok ? kept : std::string();
    return r == SafeWriteResult::Ok;
}

} // namespace tq
