// Which templates of a store are damaged: a store written by the program
// holds each template's header, entries and blob once, one behind the other.
// A size or offset word that went wrong makes a template load only in part,
// or reach into the bytes of another; copying such a template would carry
// the other's bytes under its name and drop the intact one.
#include "files/TemplateStore.h"

#include <algorithm>

namespace tq {

namespace {

class TemplateLayoutCheck {
public:
    explicit TemplateLayoutCheck(TqFile& file) : m_file(file) {}

    std::unordered_set<uint32_t> Damaged() {
        std::unordered_set<uint32_t> seen;
        for (uint32_t kind : {kTagFrpc, kTagFrpx, kTagRpc3}) {
            WalkTemplateChain(m_file, kind, [&](uint32_t at, const TemplateHeader& h) {
                if (seen.insert(at).second) Add(at, h);
                return true;
            });
        }
        MarkThoseOverAnotherHeader();
        MarkOverlapsOutOfPlace();
        std::unordered_set<uint32_t> out;
        for (const Placed& t : m_templates)
            if (t.damaged) out.insert(t.at);
        return out;
    }

private:
    struct Part {
        uint64_t begin, end;
        size_t owner;
    };
    struct Placed {
        uint32_t at;
        bool inPlace;   // entries and blob straight behind the header, as the program writes them
        bool damaged;
    };

    void Add(uint32_t at, const TemplateHeader& h) {
        const size_t owner = m_templates.size();
        std::vector<uint32_t> entryAt;
        const std::optional<LoadedTemplate> t = LoadTemplateAt(m_file, at, &entryAt);
        // Loading only in part (an entry chain cut, a blob beyond the file) is damage.
        const bool whole = t && t->header.entryCount == h.entryCount && t->blob.size() == h.blobSize;
        bool inPlace = h.size == TemplateHeader::kSize;
        m_headers.push_back({at, uint64_t(at) + std::max<uint32_t>(h.size, 4), owner});
        uint64_t next = uint64_t(at) + TemplateHeader::kSize;
        if (t) {
            for (size_t i = 0; i < entryAt.size(); ++i) {
                const uint32_t size = t->entries[i].size;
                m_parts.push_back({entryAt[i], uint64_t(entryAt[i]) + std::max<uint32_t>(size, 4), owner});
                inPlace = inPlace && entryAt[i] == next && size == TemplateChannelEntry::kSize;
                next += TemplateChannelEntry::kSize;
            }
            if (!t->blob.empty()) {
                m_parts.push_back({h.blobOffset, uint64_t(h.blobOffset) + t->blob.size(), owner});
                inPlace = inPlace && h.blobOffset == next;
            }
        }
        m_templates.push_back({at, inPlace, !whole});
    }

    // A header is where the chain found a template: entries or a blob (or
    // another header) over it belong to a template whose words went wrong.
    void MarkThoseOverAnotherHeader() {
        std::sort(m_headers.begin(), m_headers.end(), [](const Part& a, const Part& b) { return a.begin < b.begin; });
        auto overHeader = [&](const Part& p) {
            // Headers are at most 96 bytes: none that begins earlier reaches p.
            auto h = std::lower_bound(m_headers.begin(), m_headers.end(), p.begin,
                                      [](const Part& x, uint64_t v) { return x.begin + TemplateHeader::kSize <= v; });
            for (; h != m_headers.end() && h->begin < p.end; ++h)
                if (h->owner != p.owner && h->end > p.begin) return true;
            return false;
        };
        for (const Part& p : m_parts)
            if (overHeader(p)) m_templates[p.owner].damaged = true;
        for (const Part& p : m_headers)
            if (overHeader(p)) m_templates[p.owner].damaged = true;
    }

    // Parts that overlap without covering a header: the template whose
    // parts are not where the program puts them is the damaged one.
    void MarkOverlapsOutOfPlace() {
        std::vector<Part> parts;
        for (const std::vector<Part>* list : {&m_parts, &m_headers})
            for (const Part& p : *list)
                if (!m_templates[p.owner].damaged && p.end > p.begin) parts.push_back(p);
        std::sort(parts.begin(), parts.end(), [](const Part& a, const Part& b) { return a.begin < b.begin; });
        // Against the part reaching furthest so far: any part that overlaps
        // an earlier one overlaps it, so every overlapping pair is judged.
        const Part* furthest = nullptr;
        for (const Part& p : parts) {
            if (furthest && p.begin < furthest->end) Judge(p.owner, furthest->owner);
            if (!furthest || p.end > furthest->end) furthest = &p;
        }
    }

    void Judge(size_t a, size_t b) {
        Placed& x = m_templates[a];
        Placed& y = m_templates[b];
        if (a == b || x.inPlace == y.inPlace) {
            x.damaged = y.damaged = true;
            return;
        }
        (x.inPlace ? y : x).damaged = true;
    }

    TqFile& m_file;
    std::vector<Placed> m_templates;
    std::vector<Part> m_headers;   // one per template
    std::vector<Part> m_parts;     // entries and blobs
};

} // namespace

std::unordered_set<uint32_t> DamagedTemplates(TqFile& store) { return TemplateLayoutCheck(store).Damaged(); }

} // namespace tq
