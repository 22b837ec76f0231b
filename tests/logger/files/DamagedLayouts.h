#pragma once
// Five intact layout templates, "Layout 01" to "Layout 05", and the ways one
// word of theirs goes wrong: which templates a copy must leave out and name,
// and which it must carry over.

#include "files/TemplateStore.h"
#include "platform/ByteCodec.h"

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

namespace tqtest {

constexpr int kLayouts = 5;

inline std::string LayoutName(int i) { return "Layout 0" + std::to_string(i + 1); }

// Two channel entries and a 40-byte blob each, appended to the store (a log
// file or a template store, created when missing).
inline bool SaveFiveLayouts(const std::string& store) {
    tq::TemplateStore s(store, tq::kTagFrpc);
    for (int i = 0; i < kLayouts; ++i) {
        std::vector<tq::TemplateChannelEntry> entries(2);
        entries[0].SetName("RPM");
        entries[1].SetName("AFR");
        if (!s.SaveLogTemplate(LayoutName(i), entries, std::vector<uint8_t>(40, uint8_t(i + 1)))) return false;
    }
    return true;
}

// Where each layout's header lies in the store.
inline std::vector<uint32_t> LayoutOffsets(const std::string& store) {
    std::vector<uint32_t> at;
    tq::TemplateStore s(store, tq::kTagFrpc);
    for (int i = 0; i < kLayouts; ++i) at.push_back(s.FindTemplate(LayoutName(i).c_str()));
    return at;
}

struct LayoutDamage {
    const char* name;
    // Changes the store's bytes; at[i] is the header of layout i.
    std::function<void(std::vector<uint8_t>&, const std::vector<uint32_t>& at)> patch;
    std::vector<int> left;   // the damaged layouts, named
};

inline std::vector<LayoutDamage> LayoutDamages() {
    using Bytes = std::vector<uint8_t>;
    using At = std::vector<uint32_t>;
    constexpr uint32_t kBlobAt = 96 + 2 * 112;   // behind the header and two entries
    auto word = [](Bytes& b, size_t at, uint32_t v) { tq::StoreLE32(b.data() + at, v); };
    return {
        {"a blob size over the templates behind it",
         [=](Bytes& b, const At& at) { word(b, at[0] + 92, uint32_t(b.size() - (at[0] + kBlobAt))); }, {0}},
        {"two blobs that reach into the next template",
         [=](Bytes& b, const At& at) {
             word(b, at[0] + 92, 40 + 100);
             word(b, at[2] + 92, uint32_t(b.size() - (at[2] + kBlobAt)));
         },
         {0, 2}},
        {"a blob that lies in another's", [=](Bytes& b, const At& at) { word(b, at[2] + 84, at[3] + kBlobAt); }, {2}},
        {"an entry chain cut", [=](Bytes& b, const At& at) { word(b, at[1] + 96 + 4, 0); }, {1}},
        {"a blob past the file's end", [=](Bytes& b, const At& at) { word(b, at[4] + 92, 0x7fffffff); }, {4}},
        {"an entry count far beyond any", [=](Bytes& b, const At& at) { word(b, at[3] + 80, 100000); }, {3}},
    };
}

inline std::vector<std::string> LayoutNames(const std::vector<int>& which) {
    std::vector<std::string> names;
    for (int i : which) names.push_back(LayoutName(i));
    return names;
}

// The layouts a copy carries over: all but the damaged ones, in file order.
inline std::vector<std::string> IntactLayouts(const LayoutDamage& d) {
    std::vector<std::string> names;
    for (int i = 0; i < kLayouts; ++i)
        if (std::find(d.left.begin(), d.left.end(), i) == d.left.end()) names.push_back(LayoutName(i));
    return names;
}

} // namespace tqtest
