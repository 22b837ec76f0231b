#include "files/TemplateStore.h"
#include "files/TqFile.h"

#include "FileTestUtil.h"
#include "platform/ByteCodec.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace tq;
using tqtest::ReadAll;
using tqtest::ScratchDir;
using tqtest::Exists;
using tqtest::WriteAll;

namespace {

std::vector<TemplateChannelEntry> Entries(int n) {
    std::vector<TemplateChannelEntry> out;
    for (int i = 0; i < n; ++i) {
        TemplateChannelEntry e;
        e.SetName("chan" + std::to_string(i));
        e.order = i;
        e.hidden = i & 1;
        e.smoothingSeconds = i * 0.08192;
        e.displayWord1 = 100 + i;
        e.isBit = i == n - 1;
        out.push_back(e);
    }
    return out;
}

std::vector<uint8_t> XYRecord(int yCount) {
    std::vector<uint8_t> r(100 + 84 * yCount, 0);
    StoreLE32(r.data(), 100);
    StoreLE32(r.data() + 4, uint32_t(yCount));
    std::memcpy(r.data() + 32, "RPM", 3);
    StoreLE32(r.data() + 96, 0xdeadbeef);    // an address in memory: never stored as is
    for (int i = 0; i < yCount; ++i) std::memcpy(r.data() + 100 + 84 * i + 20, "AFR", 3);
    return r;
}

std::vector<uint8_t> ChartRecord() {
    std::vector<uint8_t> r(1456 + 40, 7);
    StoreLE32(r.data(), 1456);
    StoreLE32(r.data() + 1344, uint32_t(r.size()));
    return r;
}

} // namespace

TEST(TemplateStore, KindsShareOneStoreAndRoundTrip) {
    ScratchDir dir;
    std::string path = dir.file("TQTemplates");
    TemplateStore log(path, kTagFrpc);
    ASSERT_TRUE(log.SaveLogTemplate("Road", Entries(3), {1, 2, 3, 4}));
    EXPECT_EQ(log.FindTemplate("road"), 36u);   // first template of a new store
    ASSERT_TRUE(log.SaveLogTemplate("Track", Entries(96), {}));

    // A first X-Y template in a store that holds only layouts gets its own
    // directory entry and lands behind everything else.
    size_t before = ReadAll(path).size();
    TemplateStore xy(path, kTagFrpx);
    ASSERT_TRUE(xy.SaveXYPlotTemplate("rpm-afr", XYRecord(2)));
    uint32_t at = xy.FindTemplate("RPM-AFR");
    EXPECT_EQ(at, before + 16);
    TemplateStore chart(path, kTagRpc3);
    ASSERT_TRUE(chart.SaveChartTemplate("map", ChartRecord()));

    auto road = log.LoadTemplate("ROAD");
    ASSERT_TRUE(road);
    ASSERT_EQ(road->entries.size(), 3u);
    EXPECT_EQ(road->entries[2].Name(), "chan2");
    EXPECT_EQ(road->entries[1].hidden, 1u);
    EXPECT_DOUBLE_EQ(road->entries[2].smoothingSeconds, 2 * 0.08192);
    EXPECT_EQ(road->blob, (std::vector<uint8_t>{1, 2, 3, 4}));
    EXPECT_EQ(log.LoadTemplate("Track")->entries.size(), 96u);

    auto plot = xy.LoadTemplate("rpm-afr");
    ASSERT_TRUE(plot);
    ASSERT_EQ(plot->blob.size(), 100u + 2 * 84);
    EXPECT_EQ(LoadLE32(plot->blob.data() + 96), plot->header.blobOffset + 100);
    EXPECT_EQ(plot->header.blobOffset, at + 96);
    EXPECT_EQ(chart.LoadTemplate("map")->blob, ChartRecord());
    EXPECT_EQ(log.ListTemplates(), (std::vector<std::string>{"Road", "Track"}));
    EXPECT_FALSE(xy.LoadTemplate("Road"));   // kinds do not mix
}

TEST(TemplateStore, RenameDeleteHiddenAndListingLimit) {
    ScratchDir dir;
    TemplateStore s(dir.file("DashTemplates"), kTagFrpc);
    for (int i = 0; i < 20; ++i) ASSERT_TRUE(s.SaveLogTemplate("t" + std::to_string(i), Entries(1), {}));
    ASSERT_TRUE(s.SaveLogTemplate(kHiddenTemplateName, Entries(2), {9}));
    EXPECT_EQ(s.ListTemplates().size(), 16u);
    EXPECT_EQ(s.ListTemplates().front(), "t0");

    EXPECT_TRUE(s.RenameTemplate("T1", "renamed"));
    EXPECT_FALSE(s.RenameTemplate("missing", "x"));
    EXPECT_TRUE(s.DeleteTemplate("t0"));
    EXPECT_FALSE(s.LoadTemplate("t0"));
    EXPECT_FALSE(s.LoadTemplate(""));         // a deleted record is never found by its empty name
    std::vector<std::string> names = s.ListTemplates();
    EXPECT_EQ(names.front(), "renamed");
    EXPECT_EQ(std::count(names.begin(), names.end(), kHiddenTemplateName), 0);
    EXPECT_EQ(s.CountTemplates(false), 16);

    // Replacing the hidden layout deletes every earlier one.
    ASSERT_TRUE(s.SaveLogTemplate(kHiddenTemplateName, Entries(1), {8}));
    EXPECT_EQ(s.DeleteAllNamed(kHiddenTemplateName), 2);
    ASSERT_TRUE(s.SaveLogTemplate(kHiddenTemplateName, Entries(4), {7}));
    auto hidden = s.LoadTemplate(kHiddenTemplateName);
    ASSERT_TRUE(hidden);
    EXPECT_EQ(hidden->entries.size(), 4u);
    EXPECT_EQ(hidden->blob, std::vector<uint8_t>{7});
}

TEST(TemplateStore, CopyAndRewriteDropDeletedAndOldHidden) {
    ScratchDir dir;
    std::string src = dir.file("src.log"), dst = dir.file("dst.log");
    TemplateStore s(src, kTagFrpc);
    s.SaveLogTemplate("keep", Entries(2), {1});
    s.SaveLogTemplate("gone", Entries(1), {});
    s.SaveLogTemplate(kHiddenTemplateName, Entries(1), {});
    s.DeleteTemplate("gone");
    TemplateStore(src, kTagFrpx).SaveXYPlotTemplate("plot", XYRecord(1));

    TemplateStore d(dst, kTagFrpc);
    ASSERT_TRUE(d.SaveLogTemplate("mine", Entries(1), {}));
    ASSERT_TRUE(d.CopyTemplates(src, false, kTagFrpc));
    ASSERT_TRUE(d.CopyTemplates(src, false, kTagFrpx));
    EXPECT_EQ(d.Kind(), kTagFrpc);
    EXPECT_EQ(d.ListTemplates(true), (std::vector<std::string>{"mine", "keep"}));
    EXPECT_EQ(d.LoadTemplate("keep")->entries.size(), 2u);
    auto plot = TemplateStore(dst, kTagFrpx).LoadTemplate("plot");
    ASSERT_TRUE(plot);
    EXPECT_EQ(LoadLE32(plot->blob.data() + 96), plot->header.blobOffset + 100);

    ASSERT_TRUE(TemplateStore::RewriteStore(src, Entries(3), {5, 5}));
    EXPECT_EQ(s.ListTemplates(true), (std::vector<std::string>{kHiddenTemplateName, "keep"}));
    EXPECT_EQ(s.LoadTemplate(kHiddenTemplateName)->entries.size(), 3u);
    EXPECT_TRUE(TemplateStore(src, kTagFrpx).LoadTemplate("plot"));
    EXPECT_EQ(dir.list().size(), 2u);   // no temporary file left behind
}

TEST(TemplateStore, CopyingTemplatesThatShareOneBlobWritesNoMoreThanTheSourceHolds) {
    ScratchDir dir;
    std::string src = dir.file("src.log"), dst = dir.file("dst.log");
    TemplateStore s(src, kTagFrpc);
    ASSERT_TRUE(s.SaveLogTemplate("big", {}, std::vector<uint8_t>(4000, 3)));
    for (int i = 0; i < 100; ++i) ASSERT_TRUE(s.SaveLogTemplate("t" + std::to_string(i), {}, {1}));
    std::vector<uint8_t> b = ReadAll(src);
    const uint32_t big = s.FindTemplate("big");
    for (int i = 0; i < 100; ++i) {
        const uint32_t at = s.FindTemplate(("t" + std::to_string(i)).c_str());
        StoreLE32(b.data() + at + 84, LoadLE32(b.data() + big + 84));
        StoreLE32(b.data() + at + 92, 4000);
    }
    ASSERT_TRUE(WriteAll(src, b));

    TemplateStore d(dst, kTagFrpc);
    TemplatesLeftBehind left;
    ASSERT_TRUE(d.CopyTemplates(src, false, kTagFrpc, &left));
    const std::vector<std::string>& skipped = left.skipped;
    EXPECT_EQ(left.cutLinks, std::vector<std::string>{});
    EXPECT_LE(ReadAll(dst).size(), b.size() + LogFileHeader::kSize + 16);
    auto copied = d.LoadTemplate("big");
    ASSERT_TRUE(copied);
    EXPECT_EQ(copied->blob, std::vector<uint8_t>(4000, 3));
    // Every template left out is named, none is lost without a word.
    std::vector<std::string> carried;
    TqFile f;
    ASSERT_TRUE(f.open(dst, "rb"));
    WalkTemplateChain(f, kTagFrpc, [&](uint32_t, const TemplateHeader& h) {
        carried.push_back(h.Name());
        return true;
    });
    EXPECT_EQ(carried.size() + skipped.size(), 101u);
    EXPECT_GT(skipped.size(), 90u);
    EXPECT_EQ(std::count(skipped.begin(), skipped.end(), "t99"), 1);
}

TEST(TemplateStore, DamagedStoresAreReadSafely) {
    ScratchDir dir;
    std::string path = dir.file("TQTemplates");
    TemplateStore s(path, kTagFrpc);
    EXPECT_TRUE(s.ReadsWhole()) << "no store yet";
    s.SaveLogTemplate("a", Entries(2), {1, 2});
    // A chart template behind: its directory entry makes the one at 28 a continuation.
    ASSERT_TRUE(TemplateStore(path, kTagRpc3).SaveChartTemplate("c", ChartRecord()));
    const std::vector<uint8_t> good = ReadAll(path);
    ASSERT_EQ(LoadLE32(good.data() + 28), kTagCont);
    EXPECT_TRUE(s.ReadsWhole());

    struct Case {
        const char* name;
        size_t at;       // byte offset of the patched word
        uint32_t value;
        bool loads;
    };
    const Case cases[] = {
        {"chain points at itself", 36 + 4, 36, true},
        {"entry count 100000", 36 + 80, 100000, false},
        {"blob beyond the end", 36 + 92, 0x7fffffff, true},
        {"entry chain loops", 36 + 96 + 4, 36 + 96, true},
        {"header size 0", 36, 0, false},
        // A directory that breaks off hides what lies behind: damage, not an empty store.
        {"directory entry past the end", 24, 0x7fffffff, false},
        {"continuation past the end", 28 + 4, 0x7fffffff, true},
        {"continuation into the header", 28 + 4, 4, true},
    };
    for (const Case& k : cases) {
        std::vector<uint8_t> b = good;
        StoreLE32(b.data() + k.at, k.value);
        ASSERT_TRUE(WriteAll(path, b));
        auto t = s.LoadTemplate("a");
        EXPECT_EQ(bool(t), k.loads) << k.name;
        EXPECT_FALSE(s.ReadsWhole()) << k.name;
        if (t) {
            EXPECT_LE(t->entries.size(), 2u) << k.name;
        }
        s.ListTemplates();
        // Appending to a damaged chain is refused and leaves the file alone.
        if (std::string(k.name) == "chain points at itself") {
            EXPECT_FALSE(s.SaveLogTemplate("b", Entries(1), {}));
            EXPECT_EQ(ReadAll(path), b);
        }
    }
    ASSERT_TRUE(WriteAll(path, {'n', 'o', 't', ' ', 'a', ' ', 's', 't', 'o', 'r', 'e'}));
    EXPECT_FALSE(s.ReadsWhole());
    EXPECT_FALSE(s.SaveLogTemplate("b", Entries(1), {}));
    EXPECT_EQ(ReadAll(path).size(), 11u);
}

// A template that cannot be written whole (a full disk, a lost device) leaves
// the store exactly as it was: no bytes that nothing points at, and a
// directory that still reads.
TEST(TemplateStore, AFailedAppendCutsTheStoreBackToWhatItWas) {
    ScratchDir dir;
    const std::string path = dir.file("TQTemplates");
    ASSERT_TRUE(TemplateStore(path, kTagFrpc).SaveLogTemplate("Street", Entries(3), {1, 2, 3}));
    ASSERT_TRUE(TemplateStore(path, kTagFrpc).SaveLogTemplate("Track", Entries(2), {}));
    const std::vector<uint8_t> before = ReadAll(path);
    struct Case {
        uint32_t kind;   // frpc has a chain to extend; rpc3 needs its directory entry first
        int64_t room;    // bytes the disk still takes
    };
    // 4 bytes overwrite part of the end entry in place without growing the store.
    const Case cases[] = {{kTagFrpc, 0}, {kTagFrpc, 100}, {kTagFrpc, 400}, {kTagRpc3, 0},
                          {kTagRpc3, 4}, {kTagRpc3, 12}, {kTagRpc3, 200}};
    for (const Case& k : cases) {
        SCOPED_TRACE(std::to_string(k.kind) + " with room for " + std::to_string(k.room));
        TemplateStore store(path, k.kind);
        faults::FailWritesAfter(k.room);
        const bool saved = k.kind == kTagRpc3 ? store.SaveChartTemplate("Big", ChartRecord())
                                              : store.SaveLogTemplate("Big", Entries(8), std::vector<uint8_t>(600, 9));
        faults::FailWritesAfter(-1);
        EXPECT_FALSE(saved);
        EXPECT_EQ(ReadAll(path), before);
        // The store still takes templates of both kinds afterwards.
        TemplateStore again(path, kTagFrpc);
        EXPECT_EQ(again.ListTemplates(), (std::vector<std::string>{"Street", "Track"}));
    }
    ASSERT_TRUE(TemplateStore(path, kTagRpc3).SaveChartTemplate("Big", ChartRecord()));
    EXPECT_EQ(TemplateStore(path, kTagRpc3).ListTemplates(), std::vector<std::string>{"Big"});
    EXPECT_EQ(TemplateStore(path, kTagFrpc).LoadTemplate("Street")->blob, (std::vector<uint8_t>{1, 2, 3}));
}

// A rewrite (the dashboard store as the program closes) that cannot carry a
// template over names it, and keeps the old store beside the new one; an
// earlier copy stays and the new one takes the lowest number free. A link
// that goes wrong ends its chain: the template before it is carried over and
// named, and what it points at is no template, nor does it make one look damaged.
TEST(TemplateStore, ARewriteThatLeavesTemplatesOutKeepsTheOldStore) {
    ScratchDir dir;
    const std::string path = dir.file("DashTemplates");
    struct Case {
        const char* name;
        size_t at;        // 0: as written
        uint32_t value;
        std::vector<std::string> skipped, cutLinks;
        std::vector<std::string> kept;
        size_t charts;    // chart templates carried over
        // Kinds whose chain could not be read: for certain, and those of which
        // only some were there (an entry with a damaged tag stood for one).
        std::vector<uint32_t> kinds = {}, oneOf = {};
    };
    // The gauge sets: "Track", "Long", "Street"; a chart template ends the file.
    TemplateStore store(path, kTagFrpc);
    ASSERT_TRUE(store.SaveLogTemplate("Track", Entries(1), {1}));
    const uint32_t longAt = uint32_t(ReadAll(path).size());
    ASSERT_TRUE(store.SaveLogTemplate("Long", {}, {2}));
    const uint32_t streetAt = uint32_t(ReadAll(path).size());
    ASSERT_TRUE(store.SaveLogTemplate("Street", {}, {3}));
    ASSERT_TRUE(TemplateStore(path, kTagRpc3).SaveChartTemplate("c", ChartRecord()));
    const std::vector<uint8_t> good = ReadAll(path);
    const uint32_t trackAt = store.FindTemplate("Track");
    const uint32_t chartAt = TemplateStore(path, kTagRpc3).FindTemplate("c");
    const uint32_t longBlob = LoadLE32(good.data() + longAt + 84);
    uint32_t chartEntry = 0;
    {
        TqFile f;
        ASSERT_TRUE(f.open(path, "rb"));
        chartEntry = uint32_t(WalkDirectory(f, kTagRpc3).entryPos);
    }
    const Case cases[] = {
        {"as written", 0, 0, {}, {}, {"Track", "Long", "Street"}, 1},
        // Listed and loading, but its blob runs over the templates behind it:
        // it is the damaged one, they are intact.
        {"a blob size over the rest of the store", longAt + 92, uint32_t(good.size() - longBlob), {"Long"}, {},
         {"Track", "Street"}, 1},
        {"directory entry past the end", 24, 0x7fffffff, {}, {}, {}, 0, {kTagFrpc, kTagFrpx, kTagRpc3}},
        {"a link into the chart template's record", trackAt + 4, chartAt + 96 + 200, {}, {"Track"}, {"Track"}, 1},
        {"a link into a gauge set's entry", longAt + 4, trackAt + 96 + 30, {}, {"Long"}, {"Track", "Long"}, 1},
        {"a link to the chart template's header", streetAt + 4, chartAt, {}, {"Street"}, {"Track", "Long", "Street"},
         1},
        {"a link back to the first gauge set", streetAt + 4, trackAt, {}, {"Street"}, {"Track", "Long", "Street"}, 1},
        {"a link past the end", longAt + 4, 0x7fffffff, {}, {"Long"}, {"Track", "Long"}, 1},
        // A tag the format does not have hides its chain; the others are carried.
        {"the gauge sets' entry with a damaged tag", 20, ~kTagFrpc, {}, {}, {}, 1, {}, {kTagFrpc, kTagFrpx}},
        {"the chart templates' entry with a damaged tag", chartEntry, ~kTagRpc3, {}, {}, {"Track", "Long", "Street"},
         0, {}, {kTagFrpx, kTagRpc3}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        std::vector<uint8_t> b = good;
        if (k.at) StoreLE32(b.data() + k.at, k.value);
        ASSERT_TRUE(WriteAll(path, b));
        for (const char* n : {"", ".2", ".3"}) std::remove((KeptStorePath(path) + n).c_str());
        // Two earlier copies, one number free between them.
        ASSERT_TRUE(WriteAll(KeptStorePath(path), {1}));
        ASSERT_TRUE(WriteAll(KeptStorePath(path) + ".3", {3}));
        TemplatesLeftBehind left;
        std::string keptAs;
        ASSERT_TRUE(TemplateStore::RewriteStore(path, {}, {9}, &left, &keptAs));
        EXPECT_EQ(left.skipped, k.skipped);
        EXPECT_EQ(left.kindsLost.kinds, k.kinds);
        EXPECT_EQ(left.kindsLost.oneOf, k.oneOf);
        EXPECT_EQ(left.cutLinks, k.cutLinks);
        std::vector<std::string> kept = store.ListTemplates();
        EXPECT_EQ(kept, k.kept);
        EXPECT_EQ(TemplateStore(path, kTagRpc3).ListTemplates().size(), k.charts);
        EXPECT_TRUE(store.ReadsWhole());
        EXPECT_EQ(ReadAll(KeptStorePath(path)), std::vector<uint8_t>{1});
        EXPECT_EQ(ReadAll(KeptStorePath(path) + ".3"), std::vector<uint8_t>{3});
        if (k.skipped.empty() && k.cutLinks.empty() && k.kinds.empty() && k.oneOf.empty()) {
            EXPECT_EQ(keptAs, "");
            EXPECT_FALSE(Exists(KeptStorePath(path) + ".2"));
        } else {
            EXPECT_EQ(keptAs, KeptStorePath(path) + ".2");
            EXPECT_EQ(ReadAll(KeptStorePath(path) + ".2"), b);
        }
        // Without a copy of its own when one was kept already.
        ASSERT_TRUE(WriteAll(path, b));
        std::remove((KeptStorePath(path) + ".2").c_str());
        ASSERT_TRUE(TemplateStore::RewriteStore(path, {}, {9}, &left, &keptAs, false));
        EXPECT_EQ(keptAs, "");
        EXPECT_FALSE(Exists(KeptStorePath(path) + ".2"));
    }
}

// The damage check itself, template by template: a wrong link reaches no
// template, so the one whose bytes it points into stays intact.
TEST(TemplateStore, WhatAWrongLinkPointsAtIsNoTemplate) {
    ScratchDir dir;
    const std::string path = dir.file("TQTemplates");
    ASSERT_TRUE(TemplateStore(path, kTagFrpc).SaveLogTemplate("Layout A", Entries(2), {1, 2, 3}));
    ASSERT_TRUE(TemplateStore(path, kTagFrpx).SaveXYPlotTemplate("XY view", XYRecord(2)));
    ASSERT_TRUE(TemplateStore(path, kTagRpc3).SaveChartTemplate("AFR map", ChartRecord()));
    const uint32_t layout = TemplateStore(path, kTagFrpc).FindTemplate("Layout A");
    const uint32_t map = TemplateStore(path, kTagRpc3).FindTemplate("AFR map");
    std::vector<uint8_t> b = ReadAll(path);
    StoreLE32(b.data() + layout + 4, map + 96 + 300);
    ASSERT_TRUE(WriteAll(path, b));
    TqFile f;
    ASSERT_TRUE(f.open(path, "rb"));
    const StoreTemplates t = ReadStoreTemplates(f);
    EXPECT_EQ(t.Of(kTagFrpc).at, std::vector<uint32_t>{layout});
    EXPECT_TRUE(t.Of(kTagFrpc).linkCut);
    EXPECT_FALSE(t.Of(kTagFrpc).unreadable);
    EXPECT_EQ(t.Of(kTagRpc3).at, std::vector<uint32_t>{map});
    EXPECT_FALSE(t.Of(kTagRpc3).linkCut);
    EXPECT_EQ(t.Of(kTagFrpx).at.size(), 1u);
    EXPECT_TRUE(t.damaged.empty());
    // Lists and loads stop at the link too.
    EXPECT_EQ(TemplateStore(path, kTagFrpc).ListTemplates(), std::vector<std::string>{"Layout A"});
    EXPECT_EQ(TemplateStore(path, kTagRpc3).LoadTemplate("AFR map")->blob, ChartRecord());
}

// A first save into a store that does not exist yet, on a disk that fills up
// while it writes, leaves no file behind, and the next save works.
TEST(TemplateStore, AFailedFirstSaveLeavesNoStoreBehind) {
    struct Case {
        uint32_t kind;
        int64_t room;   // bytes the disk still takes
    };
    const Case cases[] = {{kTagFrpc, 0}, {kTagFrpc, 20}, {kTagFrpc, 60}, {kTagFrpx, 0}, {kTagFrpx, 30},
                          {kTagRpc3, 0}, {kTagRpc3, 100}};
    for (const Case& k : cases) {
        SCOPED_TRACE(std::to_string(k.kind) + " with room for " + std::to_string(k.room));
        ScratchDir dir;
        const std::string path = dir.file("TQTemplates");
        TemplateStore store(path, k.kind);
        auto save = [&] {
            if (k.kind == kTagFrpx) return store.SaveXYPlotTemplate("One", XYRecord(2));
            if (k.kind == kTagRpc3) return store.SaveChartTemplate("One", ChartRecord());
            return store.SaveLogTemplate("One", Entries(3), {1, 2, 3});
        };
        faults::FailWritesAfter(k.room);
        const bool saved = save();
        faults::FailWritesAfter(-1);
        EXPECT_FALSE(saved);
        EXPECT_FALSE(Exists(path));
        EXPECT_TRUE(save());
        EXPECT_EQ(store.ListTemplates(), std::vector<std::string>{"One"});
    }
    // A store an earlier version left empty takes the next save.
    ScratchDir dir;
    const std::string path = dir.file("DashTemplates");
    ASSERT_TRUE(WriteAll(path, {}));
    TemplateStore store(path, kTagFrpc);
    EXPECT_TRUE(store.ReadsWhole());
    EXPECT_TRUE(store.SaveLogTemplate("One", Entries(1), {}));
    EXPECT_EQ(store.ListTemplates(), std::vector<std::string>{"One"});
}

// Whether a store reads whole: an entry of a tag the format does not have
// may hide any kind's templates, while a wrong link loses only what lies
// behind it. A template saved into such a store leaves the old bytes alone.
TEST(TemplateStore, ADamagedTagMakesTheStoreReadInPart) {
    ScratchDir dir;
    const std::string path = dir.file("TQTemplates");
    ASSERT_TRUE(TemplateStore(path, kTagFrpc).SaveLogTemplate("Track", Entries(1), {1}));
    ASSERT_TRUE(TemplateStore(path, kTagFrpc).SaveLogTemplate("Long", {}, {2}));
    ASSERT_TRUE(TemplateStore(path, kTagRpc3).SaveChartTemplate("c", ChartRecord()));
    const std::vector<uint8_t> good = ReadAll(path);
    const uint32_t trackAt = TemplateStore(path, kTagFrpc).FindTemplate("Track");
    struct Case {
        const char* name;
        size_t at;
        uint32_t value;
        bool whole, wholeButLinks;
        std::vector<std::string> cutLinks;
        std::vector<std::string> listed;   // gauge sets, then chart templates
    };
    const Case cases[] = {
        {"as written", 0, 0, true, true, {}, {"Track", "Long", "c"}},
        {"the first entry's tag flipped", 20, ~kTagFrpc, false, false, {}, {"c"}},
        {"the first entry's tag one letter off", 20, MakeTag('c', 'p', 'r', 'g'), false, false, {}, {"c"}},
        {"a wrong link behind the first set", trackAt + 4, 0x7fffffff, false, true, {"Track"}, {"Track", "c"}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        std::vector<uint8_t> b = good;
        if (k.at) StoreLE32(b.data() + k.at, k.value);
        ASSERT_TRUE(WriteAll(path, b));
        EXPECT_EQ(TemplateStore(path, kTagFrpc).ReadsWhole(), k.whole);
        std::vector<std::string> cut = {"stale"};
        EXPECT_EQ(TemplateStore(path, kTagFrpc).ReadsWholeButLinks(&cut), k.wholeButLinks);
        if (k.wholeButLinks) EXPECT_EQ(cut, k.cutLinks);
        std::vector<std::string> listed = TemplateStore(path, kTagFrpc).ListTemplates();
        for (const std::string& n : TemplateStore(path, kTagRpc3).ListTemplates()) listed.push_back(n);
        EXPECT_EQ(listed, k.listed);
        bool complete = true;
        TemplateStore(path, kTagFrpc).ListTemplates(false, &complete);
        EXPECT_EQ(complete, k.wholeButLinks && k.cutLinks.empty());
        if (k.whole || k.wholeButLinks) continue;
        // Saved afresh behind what is there (the end entry goes on to it);
        // the hidden sets stay in the file for a copy.
        uint64_t endEntry = 0;
        {
            TqFile f;
            ASSERT_TRUE(f.open(path, "rb"));
            endEntry = WalkDirectory(f, 0).entryPos;
        }
        ASSERT_TRUE(TemplateStore(path, kTagFrpc).SaveLogTemplate("New", {}, {4}));
        std::vector<uint8_t> after = ReadAll(path);
        ASSERT_GT(after.size(), b.size());
        std::copy_n(b.begin() + ptrdiff_t(endEntry), 8, after.begin() + ptrdiff_t(endEntry));
        after.resize(b.size());
        EXPECT_EQ(after, b);
        EXPECT_EQ(TemplateStore(path, kTagFrpc).LoadTemplate("New")->blob, std::vector<uint8_t>{4});
    }
}
