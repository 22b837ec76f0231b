// Which templates of a store its chains reach, and which of those are
// damaged. A store written by the program holds each template's header,
// entries and blob once, one behind the other, and every link points at a
// header of its own kind that nothing else covers.
//
// A link that went wrong points somewhere else: past the end, back into a
// chain, at another kind's header or into another template's bytes. What
// it points at is no template, and reading it as one would make the
// template it lies in look damaged; the chain ends at that link instead.
//
// A size or offset word that went wrong makes a template load only in part,
// or reach into the bytes of another; copying such a template would carry
// the other's bytes under its name and drop the intact one.
#include "files/TemplateStore.h"

#include "platform/ByteCodec.h"

#include <algorithm>
#include <array>
#include <unordered_map>

namespace tq {

namespace {

constexpr std::array<uint32_t, 3> kTemplateKinds{kTagFrpc, kTagFrpx, kTagRpc3};

struct Part {
    uint64_t begin, end;
    size_t owner;
};

// One header a chain reached, with where its parts lie.
struct Node {
    size_t chain;
    uint32_t at;
    bool whole;     // header, entries and blob read in full
    bool inPlace;   // entries and blob straight behind the header, as the program writes them
    bool sound;     // whole and in place, its header saying the size the program writes
    std::vector<Part> parts;   // header first, then entries and blob
};

// Point queries over parts sorted by their begin: whether a position lies
// inside a part of another owner than the one asking.
class PartIndex {
public:
    explicit PartIndex(std::vector<Part> parts) : m_parts(std::move(parts)) {
        std::sort(m_parts.begin(), m_parts.end(), [](const Part& a, const Part& b) { return a.begin < b.begin; });
        // The part reaching furthest so far, and the furthest one of another owner.
        Reach best, other;
        for (const Part& p : m_parts) {
            if (p.end > best.end) {
                if (p.owner != best.owner) other = best;
                best = {p.end, p.owner};
            } else if (p.owner != best.owner && p.end > other.end) {
                other = {p.end, p.owner};
            }
            m_reach.push_back({best, other});
        }
    }

    bool Covers(uint64_t at, size_t notOwner) const {
        const auto after = std::upper_bound(m_parts.begin(), m_parts.end(), at,
                                            [](uint64_t v, const Part& p) { return v < p.begin; });
        if (after == m_parts.begin()) return false;
        const auto& [best, other] = m_reach[size_t(after - m_parts.begin()) - 1];
        return best.owner != notOwner ? best.end > at : other.end > at;
    }

private:
    struct Reach {
        uint64_t end = 0;
        size_t owner = SIZE_MAX;
    };
    std::vector<Part> m_parts;
    std::vector<std::pair<Reach, Reach>> m_reach;
};

class TemplateLayoutCheck {
public:
    explicit TemplateLayoutCheck(TqFile& file) : m_file(file), m_size(file.size()) {}

    StoreTemplates Read() {
        WalkChains();
        int maybe = 0;
        for (const TemplateChain& c : m_out.chains) maybe += c.maybeHidden;
        m_out.hiddenOneOf = maybe > WalkDirectory(m_file, 0).unknownEntries;
        DropWhatWrongLinksReach();
        for (const Node& n : m_nodes) m_out.chains[n.chain].at.push_back(n.at);
        MarkLoadedInPart();
        MarkThoseOverAnotherHeader();
        MarkOverlapsOutOfPlace();
        return std::move(m_out);
    }

private:
    // Every chain from its directory entry, each header read once: a link
    // to a header some chain reached already (its own included) is wrong.
    void WalkChains() {
        std::array<uint32_t, kTemplateKinds.size()> heads{};
        for (size_t c = 0; c < kTemplateKinds.size(); ++c) {
            const DirectoryWalk dir = WalkDirectory(m_file, kTemplateKinds[c]);
            TemplateChain& chain = m_out.chains[c];
            // A directory that breaks off before the kind's entry or its end
            // hides whatever lies behind the break: that is damage, not an empty store.
            if (!dir.ok) chain.unreadable = true;
            else if (dir.foundWanted && (!Inside(dir.found.offset) || !m_reached.emplace(dir.found.offset, 0).second))
                chain.unreadable = true;
            else if (dir.foundWanted) heads[c] = dir.found.offset;
            else if (dir.unknownEntries) chain.maybeHidden = true;
        }
        for (size_t c = 0; c < kTemplateKinds.size(); ++c) {
            TemplateChain& chain = m_out.chains[c];
            for (uint32_t at = heads[c]; at != 0;) {
                TemplateHeader h;
                if (!ReadTemplateHeader(h, at, m_file)) {
                    chain.unreadable = true;   // cut by the end of the file
                    break;
                }
                m_reached[at] = m_nodes.size();
                AddNode(c, at, h);
                const uint32_t next = h.size >= 8 ? h.next : 0;
                if (next != 0 && (!Inside(next) || m_reached.count(next))) {
                    chain.linkCut = true;
                    break;
                }
                at = next;
            }
        }
    }

    bool Inside(uint32_t at) const { return at >= LogFileHeader::kSize && at < m_size; }

    void AddNode(size_t chain, uint32_t at, const TemplateHeader& h) {
        Node n{chain, at, false, h.size == TemplateHeader::kSize, false, {}};
        const size_t owner = m_nodes.size();
        n.parts.push_back({at, uint64_t(at) + std::max<uint32_t>(h.size, 4), owner});
        // The entries as LoadTemplateAt follows them; the blob only by where it lies.
        if (h.entryCount <= kMaxTemplateEntries) {
            uint32_t loaded = 0;
            uint64_t next = uint64_t(at) + TemplateHeader::kSize;
            std::unordered_set<uint32_t> seen;
            for (uint32_t e = h.firstEntry; e != 0 && loaded < h.entryCount; ++loaded) {
                TemplateChannelEntry entry;
                if (e >= m_size || !seen.insert(e).second || !ReadTemplateEntry(entry, e, m_file)) break;
                n.parts.push_back({e, uint64_t(e) + std::max<uint32_t>(entry.size, 4), owner});
                n.inPlace = n.inPlace && e == next && entry.size == TemplateChannelEntry::kSize;
                next += TemplateChannelEntry::kSize;
                e = entry.size >= 8 ? entry.next : 0;
            }
            const uint64_t blobEnd = uint64_t(h.blobOffset) + h.blobSize;
            const bool blob = h.blobOffset != 0 && h.blobSize != 0 && blobEnd <= m_size;
            if (blob) {
                n.parts.push_back({h.blobOffset, blobEnd, owner});
                n.inPlace = n.inPlace && h.blobOffset == next;
            }
            n.whole = loaded == h.entryCount && (h.blobSize == 0 || blob);
        }
        // The header's own size word as stored: a read takes at most 96 bytes of any.
        uint8_t size[4];
        n.sound = n.whole && n.inPlace && m_file.readAt(at, size, sizeof size) && LoadLE32(size) == TemplateHeader::kSize;
        m_nodes.push_back(std::move(n));
    }

    // A link reached a header that lies inside another template's bytes.
    // Either that template's sizes went wrong and reach over an intact
    // template (which then reads sound: whole, laid out as the program
    // writes it), or the link went wrong and what it reached reads as no
    // such template.
    // In the second case, when the template it lies in is one to trust (a
    // chain's first, or one reached only through headers that are no such
    // case), the chain ends at the link: what it reached, and all behind
    // it, goes.
    void DropWhatWrongLinksReach() {
        std::vector<Part> all;
        for (const Node& n : m_nodes) all.insert(all.end(), n.parts.begin(), n.parts.end());
        const PartIndex anyPart(std::move(all));
        std::vector<bool> suspect(m_nodes.size(), false);
        std::vector<Part> trustedParts;
        std::vector<bool> chainClean(kTemplateKinds.size(), true);
        for (size_t i = 0; i < m_nodes.size(); ++i) {
            const Node& n = m_nodes[i];
            const bool first = i == 0 || m_nodes[i - 1].chain != n.chain;
            suspect[i] = !first && !n.sound && anyPart.Covers(n.at, i);
            chainClean[n.chain] = chainClean[n.chain] && !suspect[i];
            if (chainClean[n.chain]) trustedParts.insert(trustedParts.end(), n.parts.begin(), n.parts.end());
        }
        const PartIndex trusted(std::move(trustedParts));
        std::vector<Node> kept;
        std::vector<size_t> renumber(m_nodes.size(), SIZE_MAX);
        std::vector<bool> cut(kTemplateKinds.size(), false);
        for (size_t i = 0; i < m_nodes.size(); ++i) {
            const size_t c = m_nodes[i].chain;
            if (!cut[c] && suspect[i] && trusted.Covers(m_nodes[i].at, i)) {
                cut[c] = true;
                m_out.chains[c].linkCut = true;
                m_out.chains[c].unreadable = false;   // what lay behind the link was no template
            }
            if (cut[c]) continue;
            renumber[i] = kept.size();
            kept.push_back(std::move(m_nodes[i]));
        }
        for (Node& n : kept)
            for (Part& p : n.parts) p.owner = renumber[p.owner];
        m_nodes = std::move(kept);
    }

    // Loading only in part (an entry chain cut, a blob beyond the file) is damage.
    void MarkLoadedInPart() {
        m_damaged.assign(m_nodes.size(), false);
        for (size_t i = 0; i < m_nodes.size(); ++i) {
            if (!m_nodes[i].whole) Mark(i);
            m_headers.push_back(m_nodes[i].parts.front());
            m_parts.insert(m_parts.end(), m_nodes[i].parts.begin() + 1, m_nodes[i].parts.end());
        }
    }

    void Mark(size_t node) {
        m_damaged[node] = true;
        m_out.damaged.insert(m_nodes[node].at);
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
        for (const std::vector<Part>* list : {&m_parts, &m_headers})
            for (const Part& p : *list)
                if (overHeader(p)) Mark(p.owner);
    }

    // Parts that overlap without covering a header: the template whose
    // parts are not where the program puts them is the damaged one.
    void MarkOverlapsOutOfPlace() {
        std::vector<Part> parts;
        for (const std::vector<Part>* list : {&m_parts, &m_headers})
            for (const Part& p : *list)
                if (!m_damaged[p.owner] && p.end > p.begin) parts.push_back(p);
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
        const bool x = m_nodes[a].inPlace, y = m_nodes[b].inPlace;
        if (a == b || x == y) {
            Mark(a);
            Mark(b);
            return;
        }
        Mark(x ? b : a);
    }

    TqFile& m_file;
    const uint64_t m_size;
    StoreTemplates m_out;
    std::unordered_map<uint32_t, size_t> m_reached;   // header offsets reached, first ones included
    std::vector<Node> m_nodes;                         // chain by chain, each in chain order
    std::vector<bool> m_damaged;
    std::vector<Part> m_headers;   // one per template
    std::vector<Part> m_parts;     // entries and blobs
};

} // namespace

const TemplateChain& StoreTemplates::Of(uint32_t kind) const {
    for (size_t c = 0; c < kTemplateKinds.size(); ++c)
        if (kTemplateKinds[c] == kind) return chains[c];
    static const TemplateChain none;
    return none;
}

StoreTemplates ReadStoreTemplates(TqFile& store) { return TemplateLayoutCheck(store).Read(); }

std::unordered_set<uint32_t> DamagedTemplates(TqFile& store) { return ReadStoreTemplates(store).damaged; }

} // namespace tq
