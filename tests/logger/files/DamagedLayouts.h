#pragma once
// Five intact layout templates, "Layout 01" to "Layout 05", and the ways one
// word of theirs goes wrong: which templates a copy must leave out and name,
// and which it must carry over.

#include "files/TemplateStore.h"
#include "platform/ByteCodec.h"

#include <algorithm>
#include <cstring>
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

// One template of each kind, as another program may have written them:
// "Layout A" (two channel entries and a 40-byte blob), "XY view" (an X-Y
// plot of AFR over RPM) and "AFR map" (a chart over RPM, TPS and AFR).
inline bool SaveOneOfEachKind(const std::string& store) {
    std::vector<tq::TemplateChannelEntry> entries(2);
    entries[0].SetName("RPM");
    entries[1].SetName("AFR");
    std::vector<uint8_t> xy(100 + 84, 0);
    tq::StoreLE32(xy.data(), 100);
    tq::StoreLE32(xy.data() + 4, 1);
    std::memcpy(xy.data() + 32, "RPM", 3);
    std::memcpy(xy.data() + 100 + 20, "AFR", 3);
    std::vector<uint8_t> chart(1456 + 40, 0);
    tq::StoreLE32(chart.data(), 1456);
    tq::StoreLE32(chart.data() + 1344, uint32_t(chart.size()));
    std::memcpy(chart.data() + 56, "RPM", 3);
    std::memcpy(chart.data() + 664, "TPS", 3);
    std::memcpy(chart.data() + 1268, "AFR", 3);
    return tq::TemplateStore(store, tq::kTagFrpc).SaveLogTemplate("Layout A", entries, std::vector<uint8_t>(40, 1)) &&
           tq::TemplateStore(store, tq::kTagFrpx).SaveXYPlotTemplate("XY view", xy) &&
           tq::TemplateStore(store, tq::kTagRpc3).SaveChartTemplate("AFR map", chart);
}

// The names of the templates of every kind a store lists: layouts, X-Y plots, charts.
inline std::vector<std::string> AllTemplateNames(const std::string& store) {
    std::vector<std::string> names;
    for (uint32_t kind : {tq::kTagFrpc, tq::kTagFrpx, tq::kTagRpc3})
        for (const std::string& n : tq::TemplateStore(store, kind).ListTemplates()) names.push_back(n);
    return names;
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
    std::vector<int> cut = {};   // the layout whose link to the next one went wrong, named as kept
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
        // What a wrong link points at is no template: the chain ends there.
        {"a link into the first template's blob", [=](Bytes& b, const At& at) { word(b, at[1] + 4, at[0] + kBlobAt + 8); },
         {}, {1}},
        {"a link into an earlier template's entries",
         [=](Bytes& b, const At& at) { word(b, at[2] + 4, at[1] + 96 + 112 + 20); }, {}, {2}},
        {"a link back to the first template", [=](Bytes& b, const At& at) { word(b, at[3] + 4, at[0]); }, {}, {3}},
    };
}

inline std::vector<std::string> LayoutNames(const std::vector<int>& which) {
    std::vector<std::string> names;
    for (int i : which) names.push_back(LayoutName(i));
    return names;
}

// The layouts a copy carries over: all but the damaged ones and those behind
// a wrong link, in file order.
inline std::vector<std::string> IntactLayouts(const LayoutDamage& d) {
    std::vector<std::string> names;
    const int last = d.cut.empty() ? kLayouts - 1 : d.cut.front();
    for (int i = 0; i <= last; ++i)
        if (std::find(d.left.begin(), d.left.end(), i) == d.left.end()) names.push_back(LayoutName(i));
    return names;
}

} // namespace tqtest
