#include "files/LayoutTemplates.h"
#include "files/LogFile.h"
#include "files/SafeWrite.h"
#include "files/TableExport.h"
#include "files/TemplateStore.h"

#include "DamagedLayouts.h"
#include "FileTestUtil.h"
#include "LogDocFixture.h"
#include "LogFileBytes.h"
#include "platform/KeptCopy.h"
#include "platform/MessageSink.h"
#include "platform/StringTable.h"
#include "testsupport/ParentBound.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <csignal>
#include <cstring>
#include <functional>
#include <limits>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace tq;
using namespace tqtest;

namespace {

std::unique_ptr<SampleComment> Note(int32_t type, const std::string& text, uint32_t objectBody = 7) {
    auto c = SampleComment::Make(type, text);
    if (type == 2) {
        // An attached object: 32-byte head (body length at 4), 18-byte second head, body.
        std::vector<uint8_t> obj(50 + objectBody, 0x5a);
        StoreLE32(obj.data() + 4, objectBody);
        c->block.insert(c->block.end(), obj.begin(), obj.end());
    }
    return c;
}

// A log that uses every part of the format.
std::unique_ptr<CLogDocument> FullLog() {
    auto doc = std::make_unique<CLogDocument>();
    for (int i = 0; i < 64; ++i) {
        std::unique_ptr<CChannel> ch;
        if (i == 0) ch = std::make_unique<CChannel>(0, false, true, 14.7f);
        else if (i == 1) ch = CChannel::CreateComputed(1, {"Boost", "kPa", 0, 250, "[MAP]-100", false}, true);
        else if (i == 2) ch = CChannel::CreateComputed(2, {"Duty", "%", 0, 100, "[RPM]/60", false}, false);
        else ch = Voltage(i, "In" + std::to_string(i), 0, 5, i == 40 ? 4096 : 1024);
        if (i == 3) {
            ch->lookupTable = std::make_unique<LookupTable>();
            ch->lookupTable->points = {{-40, 0.2f}, {20, 2.5f}, {120, 4.6f}};
            ch->RebuildTables();
        }
        EXPECT_TRUE(doc->PlaceAnalog(i, std::move(ch))) << i;
    }
    for (int b = 0; b < 32; ++b) {
        std::unique_ptr<CChannel> ch = b == 5 ? CChannel::CreateComputed(b, {"Shift", "", 0, 1, "[RPM]>6000", true}, false)
                                              : BitChannel(b, "Bit" + std::to_string(b));
        EXPECT_TRUE(doc->PlaceBit(b, std::move(ch)));
    }
    const int lengths[] = {300, 50, 1000};
    for (int k = 0; k < 3; ++k) {
        SessionRecord* s = AddSession(*doc, lengths[k], k * 7);
        s->name = "Run " + std::to_string(k);
        s->startTime = 1700000000u + k;
        s->sampleOrigin = k * 10;
        s->viewStart = 1.5 * k;
        s->viewScale = 81920 / (k + 1);
        s->unused = 0x5u << k;
        s->reserved = -k;
        s->comment = k == 1 ? "" : "pull " + std::to_string(k);
        s->flags[3] = int16_t(0x8000);
        s->flags[4] = int16_t(0x8001);
        s->comments[1] = Note(0, "lean here");
        s->comments[2] = Note(1, "x");
        s->comments[5] = Note(2, "");
        s->comments[9] = Note(3, "");
        SetChannelSmoothing(s, 7, 3, false);
        SetChannelSmoothing(s, 40, 10, false);
    }
    for (int k = 0; k < 2; ++k)
        for (size_t j = 0; j < CLogDocument::kWindowInfoBytes; ++j) doc->windowInfo[size_t(k)][j] = uint8_t(j * 3 + k);
    auto chart = std::make_unique<ChartSettingsRecord>();
    std::memcpy(chart->head.table.horizontal.channelName, "In4", 3);
    chart->SetUserCharts({{"Trim", {{0, 1, 2.5f}, {3, 0, -1.0f}}}});
    doc->chartSettings[0] = std::move(chart);
    doc->ResetGaugeSet(nullptr);
    std::vector<uint8_t> gauges = GaugeBlockOf(3);
    if (doc->gaugeSet) doc->gaugeSet->LoadFromBlock(*doc, gauges);
    return doc;
}

// The bytes of a log of n samples whose every note offset names the first
// sample's note: a damaged file, as the program stores each note once.
// Empty when the log could not be made.
std::vector<uint8_t> SharedNoteLog(const std::string& path, int n, std::unique_ptr<SampleComment> note) {
    CLogDocument doc;
    doc.PlaceAnalog(0, Voltage(0, "V0", 0, 5));
    AddSession(doc, n, 0)->comments[0] = std::move(note);
    if (CLogFileWriter().WriteLog(doc, nullptr, path, false) != 0) return {};
    std::vector<uint8_t> b = ReadAll(path);
    const uint32_t notes = LoadLE32(b.data() + ChunkAt(path, kTagFses) + 92);
    const uint32_t first = LoadLE32(b.data() + notes);
    if (first == 0) return {};
    for (int k = 0; k < n; ++k) StoreLE32(b.data() + notes + 4 * k, first);
    return b;
}

// A log held in memory that counts the bytes a reader takes from it.
class CountingFile {
public:
    explicit CountingFile(std::vector<uint8_t> bytes) : m_bytes(std::move(bytes)) {
        cookie_io_functions_t io{};
        io.read = [](void* c, char* buf, size_t n) -> ssize_t {
            auto* self = static_cast<CountingFile*>(c);
            const size_t got = self->m_pos < self->m_bytes.size() ? std::min(n, self->m_bytes.size() - self->m_pos) : 0;
            std::memcpy(buf, self->m_bytes.data() + self->m_pos, got);
            self->m_pos += got;
            self->delivered += got;
            return ssize_t(got);
        };
        io.seek = [](void* c, off64_t* pos, int whence) -> int {
            auto* self = static_cast<CountingFile*>(c);
            const off64_t base = whence == SEEK_SET ? 0 : whence == SEEK_CUR ? off64_t(self->m_pos) : off64_t(self->m_bytes.size());
            if (base + *pos < 0) return -1;
            self->m_pos = size_t(base + *pos);
            *pos = off64_t(self->m_pos);
            return 0;
        };
        FILE* f = fopencookie(this, "rb", io);
        // Unbuffered: every byte counted is one the reader asked for.
        std::setvbuf(f, nullptr, _IONBF, 0);
        file = std::make_unique<TqFile>(f, true);
    }
    std::unique_ptr<TqFile> file;
    uint64_t delivered = 0;

private:
    std::vector<uint8_t> m_bytes;
    size_t m_pos = 0;
};

} // namespace

TEST(LogFile, SmallLogLayout) {
    Sink sink;
    BlockGaugeFactory gauges;
    ScratchDir dir;
    CLogDocument doc;
    for (int i = 0; i < 6; ++i) doc.PlaceAnalog(i, Voltage(i, "V" + std::to_string(i), 0, 5));
    AddSession(doc, 10, 0);
    doc.ResetGaugeSet(nullptr);
    doc.gaugeSet->LoadFromBlock(doc, GaugeBlockOf(2));
    const std::string path = dir.file("small.log");
    ASSERT_EQ(CLogFileWriter().WriteLog(doc, nullptr, path, false), 0);

    std::vector<uint8_t> b = ReadAll(path);
    uint32_t at = ChunkAt(path, kTagInpt);
    int records = 0;
    while (at) {
        ++records;
        EXPECT_EQ(LoadLE32(b.data() + at + 12), uint32_t(records - 1));   // slot index
        at = LoadLE32(b.data() + at);
    }
    EXPECT_EQ(records, 6);
    EXPECT_EQ(ChunkAt(path, kTagInpx), 0u);
    EXPECT_EQ(ChunkAt(path, kTagIbit), 0u);
    EXPECT_EQ(ChunkAt(path, kTagClct), 0u);
    uint32_t fses = ChunkAt(path, kTagFses);
    ASSERT_NE(fses, 0u);
    EXPECT_EQ(LoadLE32(b.data() + fses), 3264u);
    EXPECT_EQ(LoadLE32(b.data() + fses + 4), 0u);
    for (int i = 0; i < 64; ++i) EXPECT_EQ(LoadLE32(b.data() + fses + 192 + 48 * i), i < 6 ? 2u : 0u) << i;
    uint32_t sess = ChunkAt(path, kTagSess);
    ASSERT_NE(sess, 0u);
    EXPECT_EQ(LoadLE32(b.data() + sess), 0u);
    EXPECT_EQ(int32_t(LoadLE32(b.data() + sess + 24)), 10);
    EXPECT_NE(ChunkAt(path, kTagWndi), 0u);
    uint32_t metr = ChunkAt(path, kTagMetr);
    ASSERT_NE(metr, 0u);
    EXPECT_EQ(std::vector<uint8_t>(b.begin() + metr, b.end()), GaugeBlockOf(2));
}

TEST(LogFile, FullLogRoundTripIsByteIdentical) {
    Sink sink;
    BlockGaugeFactory gauges;
    ScratchDir dir;
    std::unique_ptr<CLogDocument> doc = FullLog();
    const std::string a = dir.file("a.log"), b = dir.file("b.log");
    ASSERT_EQ(CLogFileWriter().WriteLog(*doc, nullptr, a, false), 0);
    std::unique_ptr<CLogDocument> back;
    ASSERT_EQ(CLogFileReader().ReadLog(a, back), 0);
    ASSERT_EQ(CLogFileWriter().WriteLog(*back, nullptr, b, false), 0);
    EXPECT_EQ(ReadAll(a), ReadAll(b));
    EXPECT_TRUE(sink.sink.ShownTexts().empty());

    // What a user sees comes back: samples as recorded, smoothing, notes, formulas.
    ASSERT_EQ(CountSessions(back->sessions), 3);
    SessionRecord* s0 = doc->sessions;
    SessionRecord* r0 = back->sessions;
    EXPECT_EQ(r0->count, 300);
    EXPECT_EQ(r0->smoothing[40], 10);
    EXPECT_EQ(*r0->raw[40], *s0->raw[40]);                        // smoothed view is the same
    EXPECT_EQ(*r0->unsmoothed->raw[40], *s0->unsmoothed->raw[40]); // and the recorded samples survive
    EXPECT_EQ(r0->comments[1]->Text(), "lean here");
    EXPECT_EQ(r0->comments[5]->block.size(), 128u + 57);          // type-2 object kept
    EXPECT_EQ(r0->flags[3], int16_t(0x8000));
    EXPECT_EQ(r0->bitMasks[7], s0->bitMasks[7]);
    EXPECT_EQ(r0->comment, "pull 0");
    EXPECT_EQ(back->Analog(1)->formula, "[MAP]-100");
    EXPECT_EQ(back->Bit(5)->formula, "[RPM]>6000");
    EXPECT_EQ(back->Bit(5)->stoichRatio, CChannel::kComputedBitMarker);
    ASSERT_TRUE(back->Analog(3)->lookupTable);
    EXPECT_EQ(back->Analog(3)->lookupTable->points.size(), 3u);
    EXPECT_EQ(back->Analog(40)->steps, 4096);
    ASSERT_TRUE(back->chartSettings[0]);
    EXPECT_EQ(back->chartSettings[0]->ToBytes(), doc->chartSettings[0]->ToBytes());
    EXPECT_EQ(back->windowInfo, doc->windowInfo);
    EXPECT_EQ(back->gaugeSet->Serialize(), GaugeBlockOf(3));
}

TEST(LogFile, ChannelConfigurationRoundTrip) {
    Sink sink;
    BlockGaugeFactory gauges;
    ScratchDir dir;
    std::unique_ptr<CLogDocument> doc = FullLog();
    const std::string a = dir.file("a.inp"), b = dir.file("b.inp");
    ASSERT_EQ(CLogFileWriter().WriteChannelConfig(*doc, a), 0);
    EXPECT_EQ(ChunkAt(a, kTagFses), 0u);
    sink.sink.Answer(MsgResult::Yes);
    std::unique_ptr<CLogDocument> back;
    ASSERT_EQ(CLogFileReader().ReadChannelConfig(back, a), 0);
    EXPECT_EQ(sink.sink.ShownTexts(), std::vector<std::string>{LoadString(37062)});
    EXPECT_EQ(back->sessions, nullptr);
    ASSERT_EQ(CLogFileWriter().WriteChannelConfig(*back, b), 0);
    EXPECT_EQ(ReadAll(a), ReadAll(b));

    // No: the stored assignments are not used.
    sink.sink.Answer(MsgResult::No);
    ASSERT_EQ(CLogFileReader().ReadChannelConfig(back, a), 0);
    EXPECT_EQ(back->gaugeSet, nullptr);
}

// Without a window, the document's gauge set decides where each channel's
// gauge is stored, not the placement the channel kept from its last read.
TEST(LogFile, ChannelConfigurationTakesGaugesFromTheDocumentsSet) {
    struct PlacingSet : BlockGaugeSet {
        void StorePlacement(const std::string& name, znx::GaugeBlock& g) const override {
            g.kind = name == "RPM" ? 4 : 0;
            g.centreX = name == "RPM" ? 0.25f : 0.0f;
        }
    };
    Sink sink;
    ScratchDir dir;
    CLogDocument doc;
    for (int slot : {0, 1}) {
        doc.PlaceAnalog(slot, Voltage(slot, slot ? "TPS" : "RPM", 0, 5));
        doc.Analog(slot)->gauge.kind = 1;
        doc.Analog(slot)->gauge.centreX = 0.9f;
    }
    doc.gaugeSet = std::make_unique<PlacingSet>();
    const std::string path = dir.file("set.inp");
    ASSERT_EQ(CLogFileWriter().WriteChannelConfig(doc, path), 0);
    sink.sink.Answer(MsgResult::No);
    std::unique_ptr<CLogDocument> back;
    ASSERT_EQ(CLogFileReader().ReadChannelConfig(back, path), 0);
    EXPECT_EQ(back->Analog(0)->gauge.kind, 4);
    EXPECT_EQ(back->Analog(0)->gauge.centreX, 0.25f);
    EXPECT_EQ(back->Analog(1)->gauge.kind, 0);
}

TEST(LogFile, RecordRules) {
    Sink sink;
    ScratchDir dir;
    CLogDocument doc;
    doc.PlaceAnalog(0, CChannel::CreateComputed(0, {"M", "u", 0, 10, "[A]*2", false}, true));
    doc.PlaceAnalog(1, Voltage(1, "A", 0, 5));
    doc.PlaceAnalog(2, Voltage(2, "B", 0, 5));
    SessionRecord* s = AddSession(doc, 20, 0);
    SetChannelSmoothing(s, 1, 10, false);
    (*s->raw[0])[19] = 1024;   // a broken last sample
    (*s->raw[1])[19] = -5;     // a second bad channel removes nothing more
    const std::string path = dir.file("r.log");
    ASSERT_EQ(CLogFileWriter().WriteLog(doc, nullptr, path, false), 0);
    std::vector<uint8_t> bytes = ReadAll(path);

    // The formula text follows the math channel's record; the next link points behind it.
    uint32_t inpt = ChunkAt(path, kTagInpt);
    uint32_t formula = LoadLE32(bytes.data() + inpt + 192);
    EXPECT_EQ(formula, inpt + 236);
    EXPECT_STREQ(reinterpret_cast<const char*>(bytes.data() + formula), "[A]*2");
    EXPECT_EQ(LoadLE32(bytes.data() + inpt), formula + 6);
    // The older session header carries the smoothing in samples.
    uint32_t sess = ChunkAt(path, kTagSess);
    EXPECT_EQ(bytes[sess + 40 + 1], 10);

    std::unique_ptr<CLogDocument> back;
    ASSERT_EQ(CLogFileReader().ReadLog(path, back), 0);
    EXPECT_EQ(back->sessions->count, 19);
    EXPECT_EQ(back->sessions->displayed, 19);

    struct Case {
        const char* name;
        std::function<void(std::vector<uint8_t>&)> patch;
        std::function<void(const CLogDocument&)> check;
    };
    const uint32_t second = LoadLE32(bytes.data() + inpt);
    const uint32_t wndi = ChunkAt(path, kTagWndi);
    uint64_t fsesEntry = 0;
    {
        TqFile f;
        f.open(path, "rb");
        fsesEntry = WalkDirectory(f, kTagFses).entryPos;
    }
    const Case cases[] = {
        {"kind 255 ends the channel list", [&](auto& b) { StoreLE32(b.data() + second + 140, 255); },
         [](const CLogDocument& d) {
             EXPECT_TRUE(d.Analog(0));
             EXPECT_FALSE(d.Analog(1));
         }},
        {"a file with only the older session headers", [&](auto& b) { SkipEntry(b, fsesEntry); },
         [](const CLogDocument& d) {
             ASSERT_TRUE(d.sessions);
             EXPECT_EQ(d.sessions->count, 19);   // trimmed as in the current layout
             EXPECT_EQ(d.sessions->smoothing[1], 10);
             EXPECT_EQ((*d.sessions->unsmoothed->raw[1])[5], 10);   // the samples as recorded
         }},
        {"window count 5 reads two", [&](auto& b) { StoreLE32(b.data() + wndi, 5); },
         [](const CLogDocument& d) { EXPECT_EQ(d.windowInfo[1][0], 0); }},
        {"negative window count reads none", [&](auto& b) {
             StoreLE32(b.data() + wndi, uint32_t(-1));
             b[wndi + 4] = 77;
         },
         [](const CLogDocument& d) { EXPECT_EQ(d.windowInfo[0][0], 0); }},
    };
    for (const Case& k : cases) {
        std::vector<uint8_t> b = bytes;
        k.patch(b);
        ASSERT_TRUE(WriteAll(path, b));
        std::unique_ptr<CLogDocument> d;
        ASSERT_EQ(CLogFileReader().ReadLog(path, d), 0) << k.name;
        k.check(*d);
    }
}

TEST(LogFile, AnUnusedChannelInTheMiddleCutsOffNoLaterChannel) {
    Sink sink;
    ScratchDir dir;
    CLogDocument doc;
    for (int slot : {0, 1, 2, 3, 4, 5, 40}) doc.PlaceAnalog(slot, Voltage(slot, "V" + std::to_string(slot), 0, 5));
    doc.Analog(2)->kind = znx::kKindUnused;
    AddSession(doc, 10, 0);
    const std::string path = dir.file("u.log");
    ASSERT_EQ(CLogFileWriter().WriteLog(doc, nullptr, path, false), 0);
    std::unique_ptr<CLogDocument> back;
    ASSERT_EQ(CLogFileReader().ReadLog(path, back), 0);
    for (int slot : {0, 1, 3, 4, 5, 40}) {
        ASSERT_TRUE(back->Analog(slot)) << "slot " << slot;
        EXPECT_TRUE(back->sessions->HasSlot(slot)) << "slot " << slot;
    }
    EXPECT_FALSE(back->Analog(2));
    // Nor are its samples written: no reader could place them.
    const std::vector<uint8_t> b = ReadAll(path);
    const uint32_t fses = ChunkAt(path, kTagFses);
    for (int slot : {0, 1, 2, 3})
        EXPECT_EQ(LoadLE32(b.data() + fses + 192 + 48 * slot), slot == 2 ? 0u : 2u) << "slot " << slot;
    const uint32_t sess = ChunkAt(path, kTagSess);
    EXPECT_EQ(LoadLE32(b.data() + sess + 72 + 4 * 2), 0u);
}

TEST(LogFile, OlderLayoutSessionsAreReadByTheSameRulesAndKeepTheirLengthThroughASave) {
    Sink sink;
    ScratchDir dir;
    CLogDocument doc;
    for (int slot = 0; slot < 3; ++slot) doc.PlaceAnalog(slot, Voltage(slot, "V" + std::to_string(slot), 0, 5));
    AddSession(doc, 20, 0);
    const std::string path = dir.file("old.log"), saved = dir.file("saved.log");
    ASSERT_EQ(CLogFileWriter().WriteLog(doc, nullptr, path, false), 0);
    const std::vector<uint8_t> older = OlderLayoutOf(path);
    const uint32_t sess = ChunkAt(path, kTagSess);
    const uint32_t slot1 = LoadLE32(older.data() + sess + 72 + 4);
    auto i32 = [](std::vector<uint8_t>& b, size_t at, int64_t v) { StoreLE32(b.data() + at, uint32_t(v)); };
    struct Case {
        const char* name;
        std::function<void(std::vector<uint8_t>&)> patch;
        int count;   // -1: refused
        int32_t origin;
    };
    const Case cases[] = {
        {"as written", [](auto&) {}, 20, 0},
        {"first sample at the limit", [&](auto& b) { i32(b, sess + 20, kMaxSessionOrigin); }, 20, kMaxSessionOrigin},
        {"first sample past the limit", [&](auto& b) { i32(b, sess + 20, kMaxSessionOrigin + 1LL); }, -1, 0},
        // The shown length is only a view: the whole session is shown.
        {"displayed below zero", [&](auto& b) { i32(b, sess + 28, -1); }, 20, 0},
        {"broken last code", [&](auto& b) { StoreLE16(b.data() + slot1 + 2 * 19, 1024); }, 19, 0},
    };
    for (const Case& k : cases) {
        std::vector<uint8_t> b = older;
        k.patch(b);
        ASSERT_TRUE(WriteAll(path, b));
        std::unique_ptr<CLogDocument> d;
        const size_t shown = sink.sink.ShownTexts().size();
        if (k.count < 0) {
            EXPECT_EQ(CLogFileReader().ReadLog(path, d), 1) << k.name;
            ASSERT_EQ(sink.sink.ShownTexts().size(), shown + 1) << k.name;
            EXPECT_EQ(sink.sink.ShownTexts().back(), FileMessageText(LoadString(1135), path)) << k.name;
            continue;
        }
        ASSERT_EQ(CLogFileReader().ReadLog(path, d), 0) << k.name;
        EXPECT_EQ(d->sessions->count, k.count) << k.name;
        EXPECT_EQ(d->sessions->sampleOrigin, k.origin) << k.name;
        // What opened saves, and the saved file opens alike.
        ASSERT_EQ(CLogFileWriter().WriteLog(*d, nullptr, saved, false), 0) << k.name;
        std::unique_ptr<CLogDocument> again;
        ASSERT_EQ(CLogFileReader().ReadLog(saved, again), 0) << k.name;
        EXPECT_EQ(again->sessions->count, k.count) << k.name;
        EXPECT_EQ(again->sessions->sampleOrigin, k.origin) << k.name;
        EXPECT_EQ(sink.sink.ShownTexts().size(), shown) << k.name;
    }
}

// A shown length or view position stored past a session's samples is a view
// only, whichever header layout holds it: the log opens with the view brought
// inside its session, and a save and a reopen keep what opened.
TEST(LogFile, ViewsPastTheSamplesAreBroughtInsideAtOpen) {
    Sink sink;
    ScratchDir dir;
    constexpr double kFar = 1e13;   // samples: beyond any count
    constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
    constexpr double kInf = std::numeric_limits<double>::infinity();
    struct Case {
        const char* name;
        bool older;         // the sessions only in the older headers (which hold no view position)
        int count;
        double shown, view; // as stored, in samples
        int shownAt, viewAt;
    };
    const Case cases[] = {
        {"view 40 samples into a session of 26", false, 26, 26, 40, 26, 25},
        {"view at the count", false, 26, 26, 26, 26, 25},
        {"view on the last sample", false, 26, 26, 25, 26, 25},
        {"shown 40 of 26", false, 26, 40, 0, 26, 0},
        {"both far past", false, 26, kFar, kFar, 26, 25},
        {"empty session", false, 0, 5, 3, 0, 0},
        {"older: shown 40 of 26", true, 26, 40, 0, 26, 0},
        {"older: shown far past", true, 26, INT32_MAX, 0, 26, 0},
        {"older: empty session", true, 0, 5, 0, 0, 0},
        // Negative or not finite: the whole session, seen from its first sample.
        {"view before the first sample", false, 26, 26, -3, 26, 0},
        {"view not a number", false, 26, 10, kNaN, 10, 0},
        {"view at minus infinity", false, 26, 10, -kInf, 10, 0},
        {"view at infinity", false, 26, 10, kInf, 10, 0},
        {"shown -5 of 26", false, 26, -5, 7, 26, 7},
        {"shown not a number", false, 26, kNaN, 7, 26, 7},
        {"shown infinite", false, 26, kInf, 7, 26, 7},
        {"shown minus infinity, view not a number", false, 26, -kInf, kNaN, 26, 0},
        {"older: shown -5 of 26", true, 26, -5, 0, 26, 0},
        {"older: shown the most negative", true, 26, INT32_MIN, 0, 26, 0},
    };
    const std::string path = dir.file("view.log");
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        CLogDocument doc;
        doc.PlaceAnalog(0, Voltage(0, "RPM", 0, 1023));
        AddSession(doc, k.count, 3);
        AddSession(doc, 12, 4);   // an intact session behind it
        ASSERT_EQ(CLogFileWriter().WriteLog(doc, nullptr, path, false), 0);
        std::vector<uint8_t> b = ReadAll(path);
        if (k.older) {
            b = OlderLayoutOf(path);
            StoreLE32(b.data() + ChunkAt(path, kTagSess) + 28, uint32_t(int32_t(k.shown)));
        } else {
            const uint32_t fses = ChunkAt(path, kTagFses);
            StoreF64(b, fses + 48, k.shown * 0.08192);
            StoreF64(b, fses + 56, k.view * 0.08192);
        }
        ASSERT_TRUE(WriteAll(path, b));

        std::unique_ptr<CLogDocument> opened, again;
        ASSERT_EQ(CLogFileReader().ReadLog(path, opened), 0);
        const SessionRecord& a = *opened->sessions;
        EXPECT_EQ(a.count, k.count);
        EXPECT_EQ(a.displayed, k.shownAt);
        EXPECT_EQ(SecondsToSamples(a.viewStart), k.viewAt);
        ASSERT_TRUE(a.next);
        EXPECT_EQ(a.next->count, 12);
        // Saved over itself and opened again, it is what opened, and a second save writes the same bytes.
        ASSERT_EQ(SaveLogFile(*opened, nullptr, path, false, {}), 0);
        const std::vector<uint8_t> saved = ReadAll(path);
        ASSERT_EQ(CLogFileReader().ReadLog(path, again), 0);
        EXPECT_EQ(again->sessions->count, a.count);
        EXPECT_EQ(again->sessions->displayed, a.displayed);
        EXPECT_EQ(again->sessions->viewStart, a.viewStart);
        EXPECT_EQ(*again->sessions->raw[0], *a.raw[0]);
        ASSERT_EQ(SaveLogFile(*again, nullptr, path, false, {}), 0);
        EXPECT_EQ(ReadAll(path), saved);
        EXPECT_EQ(sink.sink.ShownTexts(), std::vector<std::string>{});
    }
}

TEST(LogFile, TheWriterNeverStoresAFirstSampleTheReadersRefuse) {
    Sink sink;
    ScratchDir dir;
    const std::string path = dir.file("o.log");
    for (int64_t origin : {int64_t(kMaxSessionOrigin), int64_t(kMaxSessionOrigin) + 1}) {
        const bool fits = origin <= kMaxSessionOrigin;
        CLogDocument doc;
        doc.PlaceAnalog(0, Voltage(0, "V0", 0, 5));
        AddSession(doc, 5, 0);
        SessionRecord* late = AddSession(doc, 5, 0);
        late->sampleOrigin = int32_t(origin);
        late->name = "Pull 3";
        ASSERT_TRUE(WriteAll(path, {'o', 'l', 'd'}));
        const size_t shown = sink.sink.ShownTexts().size();
        EXPECT_EQ(SaveLogFile(doc, nullptr, path, false, {}), fits ? 0 : 1) << origin;
        if (!fits) {
            EXPECT_EQ(ReadAll(path), (std::vector<uint8_t>{'o', 'l', 'd'}));
            // The user learns which session of which file, and why.
            ASSERT_EQ(sink.sink.ShownTexts().size(), shown + 1);
            EXPECT_EQ(sink.sink.ShownTexts().back(),
                      FileMessageText("The log was not saved: session \"Pull 3\" starts at sample 1073741824, and a "
                                      "log file holds only sessions that start between sample 0 and sample 1073741823.",
                                      path));
            continue;
        }
        std::unique_ptr<CLogDocument> back;
        ASSERT_EQ(CLogFileReader().ReadLog(path, back), 0);
        EXPECT_EQ(back->sessions->next->sampleOrigin, origin);
        EXPECT_EQ(sink.sink.ShownTexts().size(), shown);
    }
}

TEST(LogFile, ABrokenLastCodeInAnyChannelDropsTheLastSampleOnce) {
    Sink sink;
    ScratchDir dir;
    for (int broken : {0, 2}) {
        CLogDocument doc;
        for (int slot = 0; slot < 3; ++slot) doc.PlaceAnalog(slot, Voltage(slot, "V" + std::to_string(slot), 0, 5));
        SessionRecord* s = AddSession(doc, 20, 0);
        (*s->raw[size_t(broken)])[19] = 1024;
        const std::string path = dir.file("b" + std::to_string(broken) + ".log");
        ASSERT_EQ(CLogFileWriter().WriteLog(doc, nullptr, path, false), 0);
        std::unique_ptr<CLogDocument> back;
        ASSERT_EQ(CLogFileReader().ReadLog(path, back), 0);
        EXPECT_EQ(back->sessions->count, 19) << "broken slot " << broken;
    }
}

namespace {

struct ExtendedMixture {
    explicit ExtendedMixture(bool on) { SetExtendedMixtureRange(on); }
    ~ExtendedMixture() { SetExtendedMixtureRange(false); }
};

// A log of one AFR channel (ratio 14.7) with `steps` codes and the given samples.
std::string MixtureLog(ScratchDir& dir, const std::string& name, int steps, const std::vector<int>& codes) {
    CLogDocument doc;
    auto c = std::make_unique<CChannel>(0, false, true, 14.7f);
    c->steps = steps;
    c->BuildLinearTable(0.5f * 14.7f, (float(steps - 1) * 0.001f + 0.5f) * 14.7f);
    doc.PlaceAnalog(0, std::move(c));
    SessionRecord* s = AddSession(doc, int(codes.size()), 0);
    for (size_t k = 0; k < codes.size(); ++k) (*s->raw[0])[k] = int16_t(codes[k]);
    const std::string path = dir.file(name);
    EXPECT_EQ(CLogFileWriter().WriteLog(doc, nullptr, path, false), 0);
    return path;
}

// Every sample reads (0.5 + code / 1000) x ratio, whatever the steps.
void ExpectMixtureValues(const CLogDocument& doc, const std::vector<int>& codes, float ratio, const std::string& row) {
    const CChannel& c = *doc.Analog(0);
    const RawArray& raw = *doc.sessions->raw[0];
    ASSERT_EQ(size_t(doc.sessions->count), codes.size()) << row;
    for (size_t k = 0; k < codes.size(); ++k) {
        ASSERT_EQ(raw[k], codes[k]) << row << " sample " << k;
        EXPECT_NEAR(c.CodeToValue(raw[k]), (0.5 + codes[k] / 1000.0) * ratio, 2e-3 * ratio) << row << " sample " << k;
    }
}

} // namespace

// The codes of a log were recorded against its mixture channel's own step
// count: today's extended-range setting neither changes a value nor cuts a
// lean sample, in the window or through a save.
TEST(LogFile, MixtureSamplesReadAgainstTheLogsOwnSteps) {
    Sink sink;
    ScratchDir dir;
    std::vector<int> extended;  // lean samples past the normal range, the last three at the end
    for (int k = 0; k < 25; ++k) extended.push_back(k * 40);
    extended[10] = 2000;
    extended[22] = 2500;
    extended[23] = 2800;
    extended[24] = 3000;
    std::vector<int> normal(extended.begin(), extended.begin() + 10);
    normal.push_back(1023);
    struct Row {
        const char* name;
        int steps;
        bool optionOn;
        const std::vector<int>& codes;
    } rows[] = {
        {"5500 steps, option off", 5500, false, extended},
        {"5500 steps, option on", 5500, true, extended},
        {"1024 steps, option on", 1024, true, normal},
    };
    for (const Row& r : rows) {
        const std::string path = MixtureLog(dir, std::string(r.name) + ".log", r.steps, r.codes);
        ExtendedMixture option(r.optionOn);
        std::unique_ptr<CLogDocument> back;
        ASSERT_EQ(CLogFileReader().ReadLog(path, back), 0) << r.name;
        EXPECT_EQ(back->Analog(0)->steps, r.steps) << r.name;
        ExpectMixtureValues(*back, r.codes, 14.7f, r.name);
        const std::string saved = dir.file(std::string(r.name) + " saved.log");
        ASSERT_EQ(CLogFileWriter().WriteLog(*back, nullptr, saved, false), 0);
        ExtendedMixture flipped(!r.optionOn);
        std::unique_ptr<CLogDocument> again;
        ASSERT_EQ(CLogFileReader().ReadLog(saved, again), 0) << r.name;
        ExpectMixtureValues(*again, r.codes, 14.7f, std::string(r.name) + ", saved");
    }

    // Lambda, AFR, another fuel and the option switched on the way: the
    // steps stay the log's, and so does every sample through a save.
    const std::string path = MixtureLog(dir, "through.log", 5500, extended);
    std::unique_ptr<CLogDocument> doc;
    ASSERT_EQ(CLogFileReader().ReadLog(path, doc), 0);
    doc->SetStoichRatio(1.0f);
    EXPECT_EQ(doc->Analog(0)->kind, znx::kKindLambda);
    ExpectMixtureValues(*doc, extended, 1.0f, "lambda");
    {
        ExtendedMixture option(true);
        doc->Analog(0)->SetStoichRatioValue(14.7f);
        ExpectMixtureValues(*doc, extended, 14.7f, "AFR, option on");
    }
    doc->stoichRatio = 15.5f;
    doc->SetStoichRatio(15.5f);
    ExpectMixtureValues(*doc, extended, 15.5f, "LPG");
    const std::string saved = dir.file("through saved.log");
    ASSERT_EQ(CLogFileWriter().WriteLog(*doc, nullptr, saved, false), 0);
    std::unique_ptr<CLogDocument> again;
    ASSERT_EQ(CLogFileReader().ReadLog(saved, again), 0);
    EXPECT_EQ(again->Analog(0)->steps, 5500);
    ExpectMixtureValues(*again, extended, 15.5f, "LPG, saved");

    // Only a code past the record's own steps is a broken sample.
    std::vector<int> broken = normal;
    broken.push_back(1024);
    ExtendedMixture option(true);
    std::unique_ptr<CLogDocument> cut;
    ASSERT_EQ(CLogFileReader().ReadLog(MixtureLog(dir, "broken.log", 1024, broken), cut), 0);
    ExpectMixtureValues(*cut, normal, 14.7f, "broken last sample");
    EXPECT_TRUE(sink.sink.ShownTexts().empty());
}

// A log opened from a file saves into one that opens alike, and its first
// save changes nothing: every broken sample at the end goes at open, the
// view stays inside what is left, and smoothing neither carries a broken
// neighbour into the last sample nor hides a broken one.
TEST(LogFile, WhatOpensSavesAndReopensUnchanged) {
    Sink sink;
    ScratchDir dir;
    const int n = 566;
    struct Case {
        const char* name;
        int brokenAtEnd;   // recorded samples at the end with a code past the channel's
        int brokenBefore;  // a broken code this many samples before the end of the smoothed slot (0: none)
        bool viewAtCount;  // the stored view position converts to the sample count
        bool older;        // the sessions only in the older headers
        int count;         // samples of the first session as it opens
    };
    const Case cases[] = {
        {"one broken", 1, 0, false, false, n - 1},
        {"two broken", 2, 0, false, false, n - 2},
        {"two broken, older headers", 2, 0, false, true, n - 2},
        {"one broken, view at the count", 1, 0, true, false, n - 1},
        {"two broken, view at the count", 2, 0, true, false, n - 2},
        {"a broken neighbour of the smoothed last sample", 0, 2, false, false, n},
        {"a broken last sample under smoothing", 0, 1, false, false, n - 1},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        CLogDocument doc;
        for (int slot = 0; slot < 3; ++slot) doc.PlaceAnalog(slot, Voltage(slot, "V" + std::to_string(slot), 0, 5));
        SessionRecord* s = AddSession(doc, n, 0);
        for (int j = 0; j < k.brokenAtEnd; ++j) (*s->raw[2])[size_t(n - 1 - j)] = 1024;
        if (k.brokenBefore) (*s->raw[1])[size_t(n - k.brokenBefore)] = -30000;
        SetChannelSmoothing(s, 1, 3, false);
        if (k.viewAtCount) s->viewStart = SamplesToSeconds(n);
        AddSession(doc, 30, 5)->viewStart = SamplesToSeconds(30);   // intact, its view at its count
        const std::string path = dir.file("run.log");
        ASSERT_EQ(CLogFileWriter().WriteLog(doc, nullptr, path, false), 0);
        if (k.older) {
            ASSERT_TRUE(WriteAll(path, OlderLayoutOf(path)));
        }

        std::unique_ptr<CLogDocument> opened, again;
        ASSERT_EQ(CLogFileReader().ReadLog(path, opened), 0);
        EXPECT_EQ(opened->sessions->count, k.count);
        EXPECT_EQ(opened->sessions->displayed, k.count);
        if (k.viewAtCount) {
            EXPECT_EQ(SecondsToSamples(opened->sessions->viewStart), k.count - 1);
        }
        // File > Save over the log, then open it again.
        ASSERT_EQ(SaveLogFile(*opened, nullptr, path, false, {}), 0);
        const std::vector<uint8_t> saved = ReadAll(path);
        ASSERT_EQ(CLogFileReader().ReadLog(path, again), 0);
        const SessionRecord& a = *opened->sessions;
        const SessionRecord& b = *again->sessions;
        EXPECT_EQ(b.count, a.count);
        EXPECT_EQ(b.displayed, a.displayed);
        EXPECT_EQ(b.viewStart, a.viewStart);
        EXPECT_EQ(*b.raw[1], *a.raw[1]);   // the smoothed view too
        EXPECT_EQ(b.next->count, 30);
        // A second save writes the same bytes.
        ASSERT_EQ(SaveLogFile(*again, nullptr, path, false, {}), 0);
        EXPECT_EQ(ReadAll(path), saved);
        EXPECT_EQ(sink.sink.ShownTexts(), std::vector<std::string>{});
    }
}

// The input volts of a channel as the input page stores them ("Limit to
// programmed range" keeps any pair of voltages) come back exactly through a
// log and a channel-configuration file, and so do the channel's values.
TEST(LogFile, InputVoltsAndRangeComeBackExactly) {
    Sink sink;
    BlockGaugeFactory gauges;
    ScratchDir dir;
    struct Case {
        float voltsLow, voltsHigh, min, max;
    };
    const Case cases[] = {
        {0, 5, 0, 100},     {-15, 5, 0, 5},    {0, 10, 0, 5},   {-15, 10, 10, 90}, {0.5f, 4.5f, 100, 0},
        {-2, 7, 50, -50},   {-10, -5, 0, 1},   {6, 8, 0, 1},    {1, 4, -20, 20},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(std::to_string(k.voltsLow) + " .. " + std::to_string(k.voltsHigh) + " V");
        CLogDocument doc;
        std::unique_ptr<CChannel> ch = Voltage(0, "Boost", 0, 5);
        ch->voltsLow = k.voltsLow;
        ch->voltsHigh = k.voltsHigh;
        ch->rangeMin = k.min;
        ch->rangeMax = k.max;
        ch->RebuildTables();   // as the page applies its working copy
        const std::vector<float> values(ch->valueTable.begin(), ch->valueTable.begin() + 1024);
        doc.PlaceAnalog(0, std::move(ch));
        doc.PlaceAnalog(1, Voltage(1, "Plain", 0, 5));
        AddSession(doc, 20, 0);
        auto same = [&](const CLogDocument& d, const char* how) {
            const CChannel& c = *d.Analog(0);
            EXPECT_EQ(c.voltsLow, k.voltsLow) << how;
            EXPECT_EQ(c.voltsHigh, k.voltsHigh) << how;
            EXPECT_EQ(c.rangeMin, k.min) << how;
            EXPECT_EQ(c.rangeMax, k.max) << how;
            EXPECT_EQ(std::vector<float>(c.valueTable.begin(), c.valueTable.begin() + 1024), values) << how;
        };
        same(doc, "as applied");

        // Saved, opened and saved again (File > Save As), three times over.
        const std::string first = dir.file("a.log");
        ASSERT_EQ(SaveLogFile(doc, nullptr, first, false, {}), 0);
        for (int round = 0; round < 3; ++round) {
            std::unique_ptr<CLogDocument> back;
            ASSERT_EQ(CLogFileReader().ReadLog(first, back), 0);
            same(*back, "after opening the log");
            const std::string next = dir.file("b.log");
            ASSERT_EQ(SaveLogFile(*back, nullptr, next, false, {}), 0);
            EXPECT_EQ(ReadAll(next), ReadAll(first)) << "round " << round;
        }

        // The dashboard's channel configuration: written, read back and written again.
        const std::string inp = dir.file("a.inp"), again = dir.file("b.inp");
        ASSERT_EQ(CLogFileWriter().WriteChannelConfig(doc, inp), 0);
        for (int round = 0; round < 3; ++round) {
            sink.sink.Answer(MsgResult::No);
            std::unique_ptr<CLogDocument> back;
            ASSERT_EQ(CLogFileReader().ReadChannelConfig(back, round ? again : inp), 0);
            same(*back, "after reading the channel configuration");
            ASSERT_EQ(CLogFileWriter().WriteChannelConfig(*back, again), 0);
            EXPECT_EQ(ReadAll(again), ReadAll(inp)) << "round " << round;
        }
    }
}

// A directory that breaks off before its end entry hides every chunk behind
// the break: the log opens with what could be read, and the user is told.
TEST(LogFile, ABrokenDirectoryIsToldWhenTheLogOpens) {
    Sink sink;
    BlockGaugeFactory gauges;
    ScratchDir dir;
    std::unique_ptr<CLogDocument> doc = FullLog();
    const std::string path = dir.file("d.log"), inp = dir.file("d.inp");
    ASSERT_EQ(CLogFileWriter().WriteLog(*doc, nullptr, path, false), 0);
    ASSERT_EQ(CLogFileWriter().WriteChannelConfig(*doc, inp), 0);
    auto entryOf = [](const std::string& file, uint32_t tag) {
        TqFile f;
        f.open(file, "rb");
        return WalkDirectory(f, tag).entryPos;
    };
    struct Case {
        const char* name;
        const std::string* file;
        uint64_t at;   // a directory word set past the end of the file
        bool told;
    };
    const Case cases[] = {
        {"as written", &path, 0, false},
        {"gauge entry past the end", &path, entryOf(path, kTagMetr) + 4, true},
        {"continuation to the gauge entry past the end", &path, entryOf(path, kTagWndi) + 8 + 4, true},
        {"channel file: gauge entry past the end", &inp, entryOf(inp, kTagMetr) + 4, true},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        std::vector<uint8_t> b = ReadAll(*k.file);
        const std::vector<uint8_t> good = b;
        if (k.at) StoreLE32(b.data() + k.at, uint32_t(b.size() + 100));
        ASSERT_TRUE(WriteAll(*k.file, b));
        Sink local;
        local.sink.Answer(MsgResult::No);
        std::unique_ptr<CLogDocument> d;
        const int rc = k.file == &path ? CLogFileReader().ReadLog(path, d) : CLogFileReader().ReadChannelConfig(d, inp);
        ASSERT_EQ(rc, 0);
        std::vector<std::string> told;
        for (const std::string& t : local.sink.ShownTexts())
            if (t.find("damaged") != std::string::npos) told.push_back(t);
        ASSERT_EQ(told.size(), k.told ? 1u : 0u);
        if (k.told) {
            EXPECT_EQ(told[0].substr(told[0].size() - k.file->size()), *k.file);
            EXPECT_NE(told[0].find("gauge assignments"), std::string::npos);
        }
        ASSERT_TRUE(WriteAll(*k.file, good));
    }
}

TEST(LogFile, DamagedFilesAreRefusedOrReadSafely) {
    Sink sink;
    BlockGaugeFactory gauges;
    ScratchDir dir;
    std::unique_ptr<CLogDocument> doc = FullLog();
    const std::string path = dir.file("d.log");
    ASSERT_EQ(CLogFileWriter().WriteLog(*doc, nullptr, path, false), 0);
    const std::vector<uint8_t> good = ReadAll(path);
    const uint32_t inpt = ChunkAt(path, kTagInpt), fses = ChunkAt(path, kTagFses), chrt = ChunkAt(path, kTagChrt);
    const uint32_t metr = ChunkAt(path, kTagMetr);
    const uint32_t lookup = LoadLE32(good.data() + LoadLE32(good.data() + LoadLE32(good.data() + LoadLE32(good.data() + inpt))) + 172);
    auto f32 = [](std::vector<uint8_t>& b, size_t at, float v) { uint32_t u; std::memcpy(&u, &v, 4); StoreLE32(b.data() + at, u); };
    auto f64 = [](std::vector<uint8_t>& b, size_t at, double v) {
        uint64_t u; std::memcpy(&u, &v, 8);
        StoreLE32(b.data() + at, uint32_t(u)); StoreLE32(b.data() + at + 4, uint32_t(u >> 32));
    };
    struct Case {
        const char* name;
        std::function<void(std::vector<uint8_t>&)> patch;
        bool reads;
    };
    const Case cases[] = {
        {"wrong magic", [](auto& b) { b[2] = '3'; }, false},
        {"header only", [](auto& b) { b.resize(28); }, false},
        {"cut in the middle", [](auto& b) { b.resize(b.size() / 2); }, false},
        {"channel list cycle", [&](auto& b) { StoreLE32(b.data() + inpt, inpt); }, false},
        {"steps 100000", [&](auto& b) { StoreLE32(b.data() + inpt + 168, 100000); }, false},
        {"NaN range", [&](auto& b) { f32(b, inpt + 160, std::nanf("")); }, false},
        {"lookup count 100000", [&](auto& b) { StoreLE32(b.data() + lookup, 100000); }, false},
        {"session chain cycle", [&](auto& b) { StoreLE32(b.data() + fses + 4, fses); }, false},
        {"session length 1e9 s", [&](auto& b) { f64(b, fses + 40, 1e9); }, false},
        {"session length NaN", [&](auto& b) { f64(b, fses + 40, std::nan("")); }, false},
        {"first sample past the limit", [&](auto& b) { f64(b, fses + 32, SamplesToSeconds(kMaxSessionOrigin + 1LL)); }, false},
        {"displayed length NaN", [&](auto& b) { f64(b, fses + 48, std::nan("")); }, true},
        {"view position NaN", [&](auto& b) { f64(b, fses + 56, std::nan("")); }, true},
        {"view position before the session", [&](auto& b) { f64(b, fses + 56, -1.0); }, true},
        {"AFR ratio past a float's range", [&](auto& b) { f32(b, inpt + 148, 3e38f); }, false},
        {"smoothing 30 s", [&](auto& b) { f64(b, fses + 192 + 48 * 7 + 16, 30.0); }, true},
        {"data beyond the end", [&](auto& b) { StoreLE32(b.data() + fses + 192 + 40, uint32_t(b.size() - 10)); }, false},
        {"chart count 4 billion", [&](auto& b) { StoreLE32(b.data() + chrt, 0xffffffffu); }, true},
        {"chart size huge", [&](auto& b) { StoreLE32(b.data() + chrt + 4 + 1344, 0x7fffffffu); }, true},
        {"gauge count huge", [&](auto& b) { StoreLE32(b.data() + metr, 0x10000000u); }, true},
        {"gauge stride 0", [&](auto& b) { StoreLE32(b.data() + metr + 4, 0); }, true},
    };
    for (const Case& k : cases) {
        std::vector<uint8_t> b = good;
        k.patch(b);
        ASSERT_TRUE(WriteAll(path, b));
        std::unique_ptr<CLogDocument> d;
        EXPECT_EQ(CLogFileReader().ReadLog(path, d) == 0, k.reads) << k.name;
        EXPECT_EQ(bool(d), k.reads) << k.name;
        EXPECT_EQ(ReadAll(path), b) << k.name;   // reading never changes a file
    }
    EXPECT_GE(sink.sink.ShownTexts().size(), 11u);

    // A stored smoothing wider than the session keeps opens at the widest it keeps.
    for (double seconds : {20.9, 30.0, 32.0}) {
        std::vector<uint8_t> b = good;
        f64(b, fses + 192 + 48 * 7 + 16, seconds);
        ASSERT_TRUE(WriteAll(path, b));
        std::unique_ptr<CLogDocument> d;
        ASSERT_EQ(CLogFileReader().ReadLog(path, d), 0) << seconds;
        EXPECT_EQ(d->sessions->smoothing[7], 255) << seconds;
    }
}

TEST(LogFile, NotesSharingOneRecordClaimNoMoreThanTheFileHolds) {
    // Note offsets that all point at one long note must not copy it once per
    // sample: a small file would claim gigabytes.
    Sink sink;
    ScratchDir dir;
    const std::string text(20000, 'n');
    const std::string path = dir.file("notes.log");
    const std::vector<uint8_t> b = SharedNoteLog(path, 400, Note(0, text));
    ASSERT_FALSE(b.empty());
    ASSERT_TRUE(WriteAll(path, b));

    std::unique_ptr<CLogDocument> d;
    ASSERT_EQ(CLogFileReader().ReadLog(path, d), 0);
    const SessionRecord& r = *d->sessions;
    ASSERT_TRUE(r.comments[0]);
    EXPECT_EQ(r.comments[0]->block.size(), SampleComment::kHeadBytes + text.size() + 1);
    size_t held = 0;
    for (const auto& c : r.comments) held += c ? c->block.size() : 0;
    EXPECT_LE(held, b.size());
}

TEST(LogFile, NotesSharingOneRecordAreNotReadOncePerReference) {
    // A text note and a note with an attached object, each referred to by
    // every sample of a damaged file: reading the record again for each
    // reference would take minutes over a file of a few megabytes.
    struct Case {
        const char* name;
        std::unique_ptr<SampleComment> (*note)();
        size_t kept;
    };
    const Case cases[] = {
        {"text", [] { return Note(0, std::string(100000, 'n')); }, SampleComment::kHeadBytes + 100000 + 1},
        {"object", [] { return Note(2, "", 100000); }, SampleComment::kHeadBytes + 50 + 100000},
    };
    for (const Case& k : cases) {
        Sink sink;
        ScratchDir dir;
        const int n = 2000;
        const std::vector<uint8_t> b = SharedNoteLog(dir.file("notes.log"), n, k.note());
        ASSERT_FALSE(b.empty()) << k.name;

        CountingFile f(b);
        std::unique_ptr<CLogDocument> d;
        ASSERT_EQ(CLogFileReader().ReadLogFrom(*f.file, d), 0) << k.name;
        ASSERT_TRUE(d->sessions->comments[0]) << k.name;
        EXPECT_EQ(d->sessions->comments[0]->block.size(), k.kept) << k.name;
        // The note heads are read per reference; the long record about once
        // (a text is looked through for its end, then read).
        EXPECT_LT(f.delivered, 3 * b.size() + n * SampleComment::kHeadBytes) << k.name;
    }
}

TEST(LogFile, SafeSave) {
    Sink sink;
    BlockGaugeFactory gauges;
    ScratchDir dir;
    std::unique_ptr<CLogDocument> doc = FullLog();
    const std::string path = dir.file("run.log"), backupName = dir.file("tmp0.log");
    ASSERT_EQ(CLogFileWriter().WriteLog(*doc, nullptr, path, false), 0);
    TemplateStore(path, kTagFrpc).SaveLogTemplate("mine", {}, {1, 2});
    ASSERT_TRUE(WriteAll(backupName, {'k', 'e', 'e', 'p'}));
    std::unique_ptr<CLogDocument> opened;
    ASSERT_EQ(CLogFileReader().ReadLog(path, opened), 0);

    // Saving onto its own path keeps the log's templates and writes the hidden layout.
    SaveLogOptions opt;
    opt.layout.resize(2);
    ASSERT_EQ(SaveLogFile(*opened, nullptr, path, false, opt), 0);
    EXPECT_EQ(ReadAll(backupName), (std::vector<uint8_t>{'k', 'e', 'e', 'p'}));
    EXPECT_EQ(TemplateStore(path, kTagFrpc).ListTemplates(true), (std::vector<std::string>{"mine", kHiddenTemplateName}));
    EXPECT_EQ(dir.list().size(), 2u);
    const std::vector<uint8_t> saved = ReadAll(path);

    // A write that fails half way leaves the old file byte for byte and adds nothing to it.
    faults::FailWritesAfter(5000);
    const size_t shown = sink.sink.ShownTexts().size();
    EXPECT_EQ(SaveLogFile(*opened, nullptr, path, false, opt), 1);
    faults::FailWritesAfter(-1);
    EXPECT_EQ(sink.sink.ShownTexts().size(), shown + 1);   // the user is told
    EXPECT_EQ(ReadAll(path), saved);
    EXPECT_EQ(dir.list().size(), 2u);

    // A write that fails for no reason of the system's (a damaged source of
    // templates) says it could not write, not what looking for the new
    // file's name before it found.
    EXPECT_EQ(WriteReplacing(dir.file("new.log"), [](TqFile&) { return false; }), SafeWriteResult::Failed);
    ShowWriteFailure(dir.file("new.log"));
    EXPECT_EQ(sink.sink.ShownTexts().back(), FileMessageText(LoadString(32927), dir.file("new.log")));
    EXPECT_EQ(dir.list().size(), 2u);

    // Only ".log" and ".dif" are written.
    EXPECT_EQ(SaveLogFile(*opened, nullptr, dir.file("run.txt"), false, opt), 1);
    EXPECT_FALSE(Exists(dir.file("run.txt")));

    // A write-protected log opens.
    chmod(path.c_str(), 0444);
    std::unique_ptr<CLogDocument> ro;
    EXPECT_EQ(CLogFileReader().ReadLog(path, ro), 0);

    // The window records are rewritten in place; nothing else changes.
    chmod(path.c_str(), 0644);
    ro->windowInfo[0][0] = 0xee;
    CLogFileWriter::UpdateWindowInfo(*ro);
    std::vector<uint8_t> after = ReadAll(path);
    ASSERT_EQ(after.size(), saved.size());
    EXPECT_EQ(after[ChunkAt(path, kTagWndi) + 4], 0xee);

    // A name that differs only in case is another file here: the log names
    // the one it was saved to, and its next save goes there.
    ASSERT_EQ(SaveLogFile(*opened, nullptr, dir.file("RUN.log"), false, opt), 0);
    EXPECT_EQ(opened->filePath, dir.file("RUN.log"));
}

// The last X-Y plot and chart a log's windows stored in its own file (the
// hidden templates) stay with the log through a save over it and a save
// under another name, beside its named ones; a new recording's save takes
// the named ones of the generic store, and its window's last ones there only
// while they are still the ones it wrote.
TEST(LogFile, ASaveKeepsTheLogsLastXYPlotAndChart) {
    Sink sink;
    BlockGaugeFactory gauges;
    ScratchDir dir;
    // A chart record (its total size at 1344) and an X-Y record (its Y list
    // at 100, one Y channel), each filled with its own byte.
    auto chartRecord = [](uint8_t fill) {
        std::vector<uint8_t> r(1456, fill);
        StoreLE32(r.data() + 1344, 1456);
        return r;
    };
    std::vector<uint8_t> plot(100 + 84, 4);
    StoreLE32(plot.data(), 100);
    StoreLE32(plot.data() + 4, 1);
    const std::vector<uint8_t> chart = chartRecord(3), named = chartRecord(5);
    auto fill = [&](const std::string& store) {
        TemplateStore(store, kTagRpc3).SaveChartTemplate("Lambda map", named);
        TemplateStore(store, kTagRpc3).SaveChartTemplate(kHiddenTemplateName, chart);
        TemplateStore(store, kTagFrpx).SaveXYPlotTemplate(kHiddenTemplateName, plot);
    };
    const std::string generic = dir.file("TQTemplates"), own = dir.file("own.log");
    fill(generic);
    ASSERT_EQ(CLogFileWriter().WriteLog(*FullLog(), nullptr, own, false), 0);
    fill(own);
    // What the generic store holds of them: what a window there wrote last.
    const auto genericChart = TemplateStore(generic, kTagRpc3).LoadTemplate(kHiddenTemplateName);
    const auto genericPlot = TemplateStore(generic, kTagFrpx).LoadTemplate(kHiddenTemplateName);
    ASSERT_TRUE(genericChart && genericPlot);

    // Which of them the saving window remembers writing into the generic store.
    enum class Wrote { Nothing, TheseLast, OthersSince };
    struct Case {
        const char* what;
        bool fromOwnFile;  // the log opened from own.log; else a new recording
        const char* saveAs;
        Wrote wrote;
        bool keepsLast;
    };
    const Case cases[] = {
        {"saved over its own file", true, "own.log", Wrote::Nothing, true},
        {"saved under another name", true, "other.log", Wrote::Nothing, true},
        {"a new recording saved", false, "new.log", Wrote::Nothing, false},
        {"a new recording whose window left them there", false, "left.log", Wrote::TheseLast, true},
        {"a new recording whose window's were replaced there since", false, "replaced.log", Wrote::OthersSince,
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SaveLogOptions opt;
        opt.genericStore = generic;
        if (c.wrote == Wrote::TheseLast) opt.genericLayouts = {{kTagRpc3, genericChart->blob}, {kTagFrpx, genericPlot->blob}};
        if (c.wrote == Wrote::OthersSince) opt.genericLayouts = {{kTagRpc3, named}, {kTagFrpx, std::vector<uint8_t>(plot.size(), 9)}};
        std::unique_ptr<CLogDocument> doc;
        if (c.fromOwnFile) ASSERT_EQ(CLogFileReader().ReadLog(own, doc), 0);
        else doc = FullLog();
        const std::string path = dir.file(c.saveAs);
        ASSERT_EQ(SaveLogFile(*doc, nullptr, path, false, opt), 0);
        const std::vector<std::string> charts = TemplateStore(path, kTagRpc3).ListTemplates(true);
        std::vector<std::string> expected{"Lambda map"};
        if (c.keepsLast) expected.push_back(kHiddenTemplateName);
        EXPECT_EQ(charts, expected);
        const auto lastChart = TemplateStore(path, kTagRpc3).LoadTemplate(kHiddenTemplateName);
        const auto lastPlot = TemplateStore(path, kTagFrpx).LoadTemplate(kHiddenTemplateName);
        ASSERT_EQ(bool(lastChart), c.keepsLast);
        ASSERT_EQ(bool(lastPlot), c.keepsLast);
        if (c.keepsLast) {
            EXPECT_EQ(lastChart->blob, chart);
            // The head's last word is where its Y list lies in the file.
            std::vector<uint8_t> stored = lastPlot->blob;
            ASSERT_EQ(stored.size(), plot.size());
            std::copy(plot.begin() + 96, plot.begin() + 100, stored.begin() + 96);
            EXPECT_EQ(stored, plot);
        }
    }
    EXPECT_TRUE(sink.sink.ShownTexts().empty());
}

// A damaged template never blocks a save: it is left behind and named, the
// intact ones are copied, whether they come from the generic store (a new
// recording) or from the log's own file, which a save over it keeps beside.
TEST(LogFile, DamagedTemplatesAreLeftBehindAndNamedWhenALogIsSaved) {
    Sink sink;
    BlockGaugeFactory gauges;
    ScratchDir dir;
    const std::string generic = dir.file("TQTemplates");
    ASSERT_TRUE(SaveFiveLayouts(generic));
    const std::vector<uint8_t> good = ReadAll(generic);
    const std::vector<uint32_t> at = LayoutOffsets(generic);
    auto since = [&](size_t first) {
        const std::vector<std::string> all = sink.sink.ShownTexts();
        return std::vector<std::string>(all.begin() + ptrdiff_t(first), all.end());
    };
    for (const LayoutDamage& k : LayoutDamages()) {
        SCOPED_TRACE(k.name);
        std::vector<uint8_t> bytes = good;
        k.patch(bytes, at);
        ASSERT_TRUE(WriteAll(generic, bytes));
        SaveLogOptions opt;
        opt.genericStore = generic;
        const std::vector<std::string> left = LayoutNames(k.left);
        std::string told;
        if (left.size() == 1) told = "The log was saved, but the damaged template \"" + left[0] + "\" was not copied into it.";
        else if (left.size() == 2)
            told = "The log was saved, but the damaged templates \"" + left[0] + "\", \"" + left[1] +
                   "\" were not copied into it.";
        else
            told = "The log was saved. The template \"" + LayoutName(k.cut.at(0)) +
                   "\" was kept, but its link to the next template is damaged: what it points at was left out.";

        // A new recording (no file yet) saved as ".log" takes the intact ones of the generic store.
        std::unique_ptr<CLogDocument> doc = FullLog();
        const std::string path = dir.file("new.log");
        std::remove(path.c_str());
        const size_t shown = sink.sink.ShownTexts().size();
        ASSERT_EQ(SaveLogFile(*doc, nullptr, path, false, opt), 0);
        EXPECT_EQ(TemplateStore(path, kTagFrpc).ListTemplates(), IntactLayouts(k));
        EXPECT_EQ(since(shown), std::vector<std::string>{told});
        EXPECT_EQ(ReadAll(generic), bytes);

        // The same damage in the log's own file, saved over itself and opened again.
        const std::string own = dir.file("own.log");
        ASSERT_TRUE(WriteAll(generic, good));
        ASSERT_EQ(SaveLogFile(*FullLog(), nullptr, own, false, opt), 0);
        std::vector<uint8_t> ownBytes = ReadAll(own);
        k.patch(ownBytes, LayoutOffsets(own));
        ASSERT_TRUE(WriteAll(own, ownBytes));
        std::unique_ptr<CLogDocument> opened;
        ASSERT_EQ(CLogFileReader().ReadLog(own, opened), 0);
        std::remove(KeptStorePath(own).c_str());
        const size_t before = sink.sink.ShownTexts().size();
        ASSERT_EQ(SaveLogFile(*opened, nullptr, own, false, opt), 0);
        EXPECT_EQ(since(before),
                  std::vector<std::string>{told + "\n\nThe old log is kept for you as:\n    " + KeptStorePath(own)});
        EXPECT_EQ(ReadAll(KeptStorePath(own)), ownBytes);
        TemplateStore saved(own, kTagFrpc);
        EXPECT_EQ(saved.ListTemplates(), IntactLayouts(k));
        for (const std::string& name : IntactLayouts(k))
            EXPECT_EQ(saved.LoadTemplate(name)->blob, std::vector<uint8_t>(40, uint8_t(name.back() - '0'))) << name;
        EXPECT_TRUE(saved.ReadsWhole());
        std::unique_ptr<CLogDocument> back;
        EXPECT_EQ(CLogFileReader().ReadLog(own, back), 0);
        ASSERT_TRUE(WriteAll(generic, good));
    }
}

TEST(LayoutTemplates, DashboardStoreKeepsTheLiveLayout) {
    Sink sink;
    BlockGaugeFactory gauges;
    ScratchDir dir;
    std::unique_ptr<CLogDocument> live = FullLog();
    live->Bit(3)->visible = 0;
    const std::string path = dir.file("DashTemplates");
    TemplateStore store(path, kTagFrpc);
    ASSERT_TRUE(SaveLayoutTemplate(store, "Track", *live, live->gaugeSet.get()));
    ASSERT_TRUE(store.SaveLogTemplate(kHiddenTemplateName, {}, {}));
    ASSERT_TRUE(RewriteDashboardStore(path, *live));
    EXPECT_EQ(store.ListTemplates(true), (std::vector<std::string>{kHiddenTemplateName, "Track"}));
    auto hidden = store.LoadTemplate(kHiddenTemplateName);
    ASSERT_TRUE(hidden);
    ASSERT_EQ(hidden->entries.size(), 96u);
    EXPECT_EQ(hidden->entries[0].Name(), live->Analog(0)->name);
    EXPECT_EQ(hidden->entries[0].smoothingSeconds, -1.0);
    EXPECT_EQ(hidden->entries[64 + 3].hidden, 1u);
    EXPECT_EQ(hidden->entries[64 + 3].isBit, 1u);
    DashTemplateStore service(path);
    EXPECT_EQ(service.Find(kHiddenTemplateName), GaugeBlockOf(3));
    EXPECT_FALSE(service.Find("nothing"));
}

namespace {

// A log of one session with a channel past 32, and its bytes with the
// directory entry of `tag` damaged (every bit flipped).
std::vector<uint8_t> LogWithDamagedTag(const std::string& path, uint32_t tag) {
    CLogDocument doc;
    doc.PlaceAnalog(0, Voltage(0, "RPM", 0, 5));
    doc.PlaceAnalog(40, Voltage(40, "MAP", 0, 5));
    AddSession(doc, 30, 1);
    if (CLogFileWriter().WriteLog(doc, nullptr, path, false) != 0) return {};
    std::vector<uint8_t> b = ReadAll(path);
    TqFile f;
    if (!f.open(path, "rb")) return {};
    const DirectoryWalk w = WalkDirectory(f, tag);
    if (!w.foundWanted) return {};
    StoreLE32(b.data() + w.entryPos, ~tag);
    return b;
}

} // namespace

// File names up to the file system's 255 bytes save and export: the
// temporary file and the kept copy of a damaged log get names that fit.
TEST(LogFile, NamesUpToTheLimitSaveExportAndKeepTheirCopy) {
    Sink sink;
    ScratchDir dir;
    for (size_t length : {size_t(248), size_t(249), size_t(252), size_t(255)}) {
        SCOPED_TRACE(length);
        // "Läufe" names in two-byte letters: the limit counts bytes.
        std::string stem;
        while (stem.size() + 2 <= length - 4) stem += "\xC3\xA4";
        while (stem.size() < length - 4) stem += "x";
        const std::string log = dir.file(stem + ".log"), dif = dir.file(stem + ".dif"), csv = dir.file(stem + ".csv"),
                          txt = dir.file(stem + ".txt");
        ASSERT_TRUE(WriteAll(log, LogWithDamagedTag(log, kTagInpx)));
        std::unique_ptr<CLogDocument> doc;
        ASSERT_EQ(CLogFileReader().ReadLog(log, doc), 0);
        EXPECT_EQ(doc->partlyReadFrom, log);
        const std::vector<uint8_t> old = ReadAll(log);
        const size_t told = sink.sink.ShownTexts().size();
        EXPECT_EQ(SaveLogFile(*doc, nullptr, log, false, {}), 0);
        EXPECT_EQ(SaveLogFile(*doc, nullptr, dif, false, {}), 0);
        EXPECT_EQ(ExportCsv(*doc, csv, nullptr), 0);
        EXPECT_EQ(WriteTextTable(*doc, *doc->sessions, txt, false, true), 0);
        // The copy's name fits: the whole name with ".damaged" when it does, else cut.
        const std::string kept = length + 8 <= 255 ? log + ".damaged" : KeptStorePath(log);
        EXPECT_LE(kept.size() - dir.path().size() - 1, 255u);
        EXPECT_EQ(ReadAll(kept), old);
        const std::vector<std::string> texts = sink.sink.ShownTexts();
        ASSERT_EQ(texts.size(), told + 1);
        EXPECT_EQ(texts.back(), "The log was saved without what could not be read when it was opened.\n\nThe old log "
                                "is kept for you as:\n    " + kept);
        std::unique_ptr<CLogDocument> back;
        ASSERT_EQ(CLogFileReader().ReadLog(log, back), 0);
        EXPECT_EQ(back->sessions->count, 30);
        EXPECT_EQ(sink.sink.ShownTexts().size(), told + 1);
        for (const std::string& p : {log, dif, csv, txt, kept}) std::remove(p.c_str());
        EXPECT_EQ(dir.list(), std::vector<std::string>{}) << "no temporary file stays";
    }
}

// A save or an export that cannot create its file says why, as a full disk does.
TEST(LogFile, RefusedSavesAndExportsSayWhy) {
    Sink sink;
    ScratchDir dir;
    ASSERT_TRUE(WriteAll(dir.file("plain"), {1}));
    CLogDocument doc;
    doc.PlaceAnalog(0, Voltage(0, "RPM", 0, 5));
    AddSession(doc, 10, 1);
    const std::string under = dir.file("plain") + "/run";   // a folder that is a file
    struct Case {
        const char* ending;
        std::function<int(const std::string&)> save;
    };
    const Case cases[] = {
        {".log", [&](const std::string& p) { return SaveLogFile(doc, nullptr, p, false, {}); }},
        {".dif", [&](const std::string& p) { return SaveLogFile(doc, nullptr, p, false, {}); }},
        {".csv", [&](const std::string& p) { return ExportCsv(doc, p, nullptr); }},
        {".txt", [&](const std::string& p) { return WriteTextTable(doc, *doc.sessions, p, false, true); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.ending);
        const size_t told = sink.sink.ShownTexts().size();
        EXPECT_EQ(c.save(under + c.ending), 1);
        const std::vector<std::string> texts = sink.sink.ShownTexts();
        ASSERT_EQ(texts.size(), told + 1);
        EXPECT_EQ(texts.back(), "Can't open file: " + std::string(std::strerror(ENOTDIR)) + "\n" + under + c.ending);
    }
}

namespace {

KeepCopyStep g_killAt = KeepCopyStep::TempCreated;

} // namespace

// A save that keeps a copy of the log it replaces, killed at each step of
// the copy: the old log is whole, and a copy is there under its kept name
// only when it is whole. The next save keeps its copy at the next free name.
TEST(LogFile, ASaveKilledWhileItKeepsACopyLosesNothing) {
    ScratchDir dir;
    const std::string log = dir.file("Тест.log");
    const std::vector<uint8_t> damaged = LogWithDamagedTag(log, kTagInpx);
    ASSERT_FALSE(damaged.empty());
    for (KeepCopyStep step :
         {KeepCopyStep::TempCreated, KeepCopyStep::BytesWritten, KeepCopyStep::Flushed, KeepCopyStep::Named}) {
        SCOPED_TRACE(int(step));
        for (const std::string& n : dir.list()) std::remove(dir.file(n).c_str());
        ASSERT_TRUE(WriteAll(log, damaged));
        g_killAt = step;
        const pid_t pid = tqtest::ForkEndingWithParent();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            Sink sink;
            SetKeepCopyHookForTest([](KeepCopyStep s) {
                if (s == g_killAt) raise(SIGKILL);
            });
            std::unique_ptr<CLogDocument> doc;
            if (CLogFileReader().ReadLog(log, doc) == 0) SaveLogFile(*doc, nullptr, log, false, {});
            _exit(0);
        }
        int status = 0;
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        ASSERT_TRUE(WIFSIGNALED(status));
        EXPECT_EQ(ReadAll(log), damaged);
        const bool named = step == KeepCopyStep::Named;
        EXPECT_EQ(Exists(log + ".damaged"), named);
        if (named) EXPECT_EQ(ReadAll(log + ".damaged"), damaged);

        Sink sink;
        std::unique_ptr<CLogDocument> doc;
        ASSERT_EQ(CLogFileReader().ReadLog(log, doc), 0);
        ASSERT_EQ(SaveLogFile(*doc, nullptr, log, false, {}), 0);
        const std::string next = log + (named ? ".damaged.2" : ".damaged");
        EXPECT_EQ(ReadAll(next), damaged);
        EXPECT_EQ(sink.sink.ShownTexts().back(),
                  "The log was saved without what could not be read when it was opened.\n\nThe old log is kept for "
                  "you as:\n    " + next);
    }
}

namespace {

int g_step = 0;
int g_killAtStep = 0;

void CountOrKill() {
    if (++g_step == g_killAtStep) raise(SIGKILL);
}

// A window layout of the given channels, its gauge block filled with `fill`.
SaveLogOptions LayoutOf(const std::vector<std::string>& channels, uint8_t fill) {
    SaveLogOptions opt;
    for (const std::string& name : channels) {
        TemplateChannelEntry e;
        e.SetName(name);
        e.order = int32_t(opt.layout.size());
        opt.layout.push_back(e);
    }
    opt.layoutGauges.assign(24, fill);
    return opt;
}

// The channel names and gauge block of the hidden layout a store holds;
// "none" when it holds none.
std::string StoredLayout(const std::string& store) {
    const std::optional<LoadedTemplate> t = TemplateStore(store, kTagFrpc).LoadTemplate(kHiddenTemplateName);
    if (!t) return "none";
    std::string text;
    for (const TemplateChannelEntry& e : t->entries) text += e.Name() + ",";
    return text + std::to_string(t->blob.size()) + "x" + (t->blob.empty() ? "" : std::to_string(t->blob[0]));
}

} // namespace

// A save killed at each step of its store (every write, flush and close, and
// the rename): over itself or under a new name, the file the save writes is
// either the whole old one with its layout (or not there at all) or the whole
// new log, byte for byte as a save that ran through writes it, with the
// window's new layout. The old log under another name is never touched.
TEST(LogFile, ASaveKilledAtAnyStepLeavesAWholeLogWithItsLayout) {
    Sink sink;
    BlockGaugeFactory gauges;
    ScratchDir dir;
    const std::string log = dir.file("Läufe.log");
    {
        CLogDocument doc;
        doc.PlaceAnalog(0, Voltage(0, "RPM", 0, 5));
        doc.PlaceAnalog(1, Voltage(1, "AFR", 0, 5));
        AddSession(doc, 40, 3)->name = "Run 1";
        ASSERT_TRUE(SaveOneOfEachKind(log + ".templates"));
        SaveLogOptions first = LayoutOf({"RPM"}, 1);
        first.genericStore = log + ".templates";
        ASSERT_EQ(SaveLogFile(doc, nullptr, log, false, first), 0);
        std::remove((log + ".templates").c_str());
    }
    const std::vector<uint8_t> old = ReadAll(log);
    ASSERT_EQ(StoredLayout(log), "RPM,24x1");
    const SaveLogOptions next = LayoutOf({"RPM", "AFR"}, 2);
    // The new content: a second session recorded since the log was opened.
    auto save = [&](const std::string& to) {
        std::unique_ptr<CLogDocument> doc;
        if (CLogFileReader().ReadLog(log, doc) != 0) return -1;
        AddSession(*doc, 25, 9)->name = "Run 2";
        return SaveLogFile(*doc, nullptr, to, false, next);
    };
    struct Case {
        const char* what;
        const char* to;
    };
    const Case cases[] = {{"saved over itself", "Läufe.log"}, {"saved as a new name", "Тест.log"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string to = dir.file(c.to);
        auto reset = [&] {
            for (const std::string& n : dir.list()) std::remove(dir.file(n).c_str());
            ASSERT_TRUE(WriteAll(log, old));
        };
        // The whole save, its steps counted.
        reset();
        g_step = 0;
        g_killAtStep = 0;
        faults::SetStepHook(CountOrKill);
        const int rc = save(to);
        faults::SetStepHook(nullptr);
        ASSERT_EQ(rc, 0);
        const int steps = g_step;
        const std::vector<uint8_t> saved = ReadAll(to);
        ASSERT_EQ(StoredLayout(to), "RPM,AFR,24x2");
        std::unique_ptr<CLogDocument> back;
        ASSERT_EQ(CLogFileReader().ReadLog(to, back), 0);
        ASSERT_EQ(CountSessions(back->sessions), 2);
        // Those of the log's own templates go with it.
        EXPECT_EQ(TemplateStore(to, kTagFrpx).ListTemplates(), std::vector<std::string>{"XY view"});
        EXPECT_EQ(TemplateStore(to, kTagRpc3).ListTemplates(), std::vector<std::string>{"AFR map"});
        ASSERT_GT(steps, 10);

        for (int k = 1; k <= steps; ++k) {
            SCOPED_TRACE(k);
            reset();
            g_step = 0;
            g_killAtStep = k;
            const pid_t pid = tqtest::ForkEndingWithParent();
            ASSERT_GE(pid, 0);
            if (pid == 0) {
                faults::SetStepHook(CountOrKill);
                save(to);
                _exit(0);
            }
            int status = 0;
            ASSERT_EQ(waitpid(pid, &status, 0), pid);
            ASSERT_TRUE(WIFSIGNALED(status));
            const std::vector<uint8_t> now = ReadAll(to);
            if (now == saved) {
                EXPECT_EQ(StoredLayout(to), "RPM,AFR,24x2");
            } else if (to == log) {
                ASSERT_EQ(now, old);
                EXPECT_EQ(StoredLayout(to), "RPM,24x1");
            } else {
                EXPECT_FALSE(Exists(to));
            }
            if (to != log) {
                EXPECT_EQ(ReadAll(log), old);
            }
        }
    }
}

// A generic store whose directory entry has a tag the format does not have:
// a new log's first save takes what it can and says that templates were
// left behind; the store itself is left as it is.
TEST(LogFile, ANewLogSaysWhenTheGenericStoreHidesTemplates) {
    Sink sink;
    ScratchDir dir;
    const std::string generic = dir.file("TQTemplates");
    ASSERT_TRUE(SaveFiveLayouts(generic));
    std::vector<uint8_t> bytes = ReadAll(generic);
    StoreLE32(bytes.data() + 20, ~kTagFrpc);
    ASSERT_TRUE(WriteAll(generic, bytes));
    SaveLogOptions opt;
    opt.genericStore = generic;
    const std::string path = dir.file("new.log");
    ASSERT_EQ(SaveLogFile(*FullLog(), nullptr, path, false, opt), 0);
    EXPECT_EQ(sink.sink.ShownTexts(),
              std::vector<std::string>{
                  "The log was saved, but the layout templates, the X-Y plot templates or the chart templates "
                  "(whichever were there) could not be read and were not copied into it."});
    EXPECT_EQ(TemplateStore(path, kTagFrpc).ListTemplates(), std::vector<std::string>{});
    EXPECT_EQ(ReadAll(generic), bytes);
    EXPECT_FALSE(Exists(KeptStorePath(generic)));
}

// A channel-configuration file whose extra channels' entry has a damaged tag
// opens with the channels it can read and names what such a file may have
// held, nothing a log alone has.
TEST(LogFile, AChannelFileWithADamagedTagSaysWhatItMayHaveHeld) {
    Sink sink;
    ScratchDir dir;
    CLogDocument doc;
    doc.PlaceAnalog(0, Voltage(0, "RPM", 0, 5));
    doc.PlaceAnalog(40, Voltage(40, "MAP", 0, 5));
    const std::string inp = dir.file("set.inp");
    ASSERT_EQ(CLogFileWriter().WriteChannelConfig(doc, inp), 0);
    std::vector<uint8_t> b = ReadAll(inp);
    {
        TqFile f;
        ASSERT_TRUE(f.open(inp, "rb"));
        StoreLE32(b.data() + WalkDirectory(f, kTagInpx).entryPos, ~kTagInpx);
    }
    ASSERT_TRUE(WriteAll(inp, b));
    sink.sink.Answer(MsgResult::No);
    std::unique_ptr<CLogDocument> back;
    ASSERT_EQ(CLogFileReader().ReadChannelConfig(back, inp), 0);
    EXPECT_TRUE(back->Analog(0));
    EXPECT_FALSE(back->Analog(40));
    const std::vector<std::string> texts = sink.sink.ShownTexts();
    ASSERT_FALSE(texts.empty());
    EXPECT_EQ(texts[0], "The directory of this file has an entry with a damaged tag: what it points at could not be "
                        "read and was left out. It may have held:\n    the channels 33 to 64\n    the bit channels\n"
                        "    the gauge assignments\n" + inp);
}
