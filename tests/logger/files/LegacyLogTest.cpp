// Older single-meter logs, built byte by byte: channels, lookup tables, chart
// axes, sessions with flags and smoothing, and the files that must be refused.
#include "files/LegacyLog.h"
#include "files/LogFile.h"

#include "FileTestUtil.h"
#include "document/LogDocument.h"
#include "platform/ByteCodec.h"
#include "platform/StringTable.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>

using namespace tq;
using namespace tqtest;

namespace {

constexpr size_t kRecord = 8416;

struct LegacyChannel {
    int32_t inputNumber = 0;
    std::string name;
    bool inUse = true;
    bool skipped = false;  // offset 140 set: the reader leaves the slot empty
    bool mixture = false;
    uint8_t afrTimes10 = 0;
    float lo = 0, hi = 5;
    std::vector<std::pair<float, float>> table;  // {value, volts}
    int32_t axisRoles = 0;
};

struct LegacySession {
    uint32_t startTime = 0;
    int32_t count = 0;
    uint8_t smoothing[8] = {};
    std::function<uint16_t(int slot, int k)> code = [](int slot, int k) { return uint16_t(slot * 100 + k); };
    std::function<uint16_t(int k)> flag = [](int) { return uint16_t(0); };
};

struct LegacyFile {
    std::string magic = "VQ1V1.0";
    uint32_t headerBytes = 52;
    uint32_t recordSize = kRecord;
    uint32_t highestSlot = 5;
    uint32_t inputMask = 0xFF;
    std::vector<LegacyChannel> channels;
    std::vector<LegacySession> sessions;
    // Which session each session's next link points at (-1: last); default: the following one.
    std::vector<int> nextOf;

    std::vector<uint8_t> Bytes() const {
        std::vector<uint8_t> f(52, 0);
        std::memcpy(f.data(), magic.data(), std::min<size_t>(magic.size(), 8));
        StoreLE32(&f[8], headerBytes);
        StoreLE32(&f[16], uint32_t(channels.size()));
        StoreLE32(&f[24], 52);
        StoreLE32(&f[28], recordSize);
        StoreLE32(&f[32], highestSlot);
        StoreLE32(&f[48], inputMask);
        f.resize(52 + channels.size() * recordSize, 0);
        for (size_t i = 0; i < channels.size(); ++i) {
            const LegacyChannel& c = channels[i];
            std::vector<uint8_t> r(kRecord, 0);
            StoreLE32(&r[0], uint32_t(c.inputNumber));
            std::memcpy(&r[8], c.name.data(), c.name.size());
            StoreLE32(&r[136], c.inUse);
            StoreLE32(&r[140], c.skipped);
            r[152] = 1;
            r[153] = c.afrTimes10;
            StoreLE32(&r[156], c.mixture);
            std::memcpy(&r[160], &c.lo, 4);
            std::memcpy(&r[164], &c.hi, 4);
            if (!c.table.empty()) {
                StoreLE32(&r[8372], uint32_t(f.size()));
                std::vector<uint8_t> t(8 + c.table.size() * 8, 0);
                StoreLE32(&t[0], uint32_t(c.table.size()));
                for (size_t p = 0; p < c.table.size(); ++p) {
                    std::memcpy(&t[8 + p * 8], &c.table[p].first, 4);
                    std::memcpy(&t[12 + p * 8], &c.table[p].second, 4);
                }
                f.insert(f.end(), t.begin(), t.end());
            }
            StoreLE32(&r[8384 + 4], uint32_t(c.axisRoles));
            const float step = 500, first = 1000;
            std::memcpy(&r[8384 + 8], &step, 4);
            std::memcpy(&r[8384 + 12], &first, 4);
            StoreLE32(&r[8384 + 28], 8);
            std::memcpy(&f[52 + i * recordSize], r.data(), std::min<size_t>(recordSize, kRecord));
        }
        std::vector<size_t> at;
        for (const LegacySession& s : sessions) {
            at.push_back(f.size());
            std::vector<uint8_t> h(56, 0);
            StoreLE32(&h[12], s.startTime);
            StoreLE32(&h[16], uint32_t(s.count));
            std::memcpy(&h[24], s.smoothing, 8);
            f.insert(f.end(), h.begin(), h.end());
            const int n = std::max(0, std::min(s.count, 70000));
            for (int k = 0; k < n; ++k) f.push_back(0), f.push_back(0), StoreLE16(&f[f.size() - 2], s.flag(k));
            for (uint32_t slot = 0; slot <= highestSlot; ++slot) {
                if (!Holds(int(slot))) continue;
                for (int k = 0; k < n; ++k)
                    f.push_back(0), f.push_back(0), StoreLE16(&f[f.size() - 2], s.code(int(slot), k));
            }
        }
        if (!at.empty()) StoreLE32(&f[40], uint32_t(at[0]));
        for (size_t i = 0; i < at.size(); ++i) {
            int next = i < nextOf.size() ? nextOf[i] : (i + 1 < at.size() ? int(i + 1) : -1);
            StoreLE32(&f[at[i] + 8], next < 0 ? 0 : uint32_t(at[size_t(next)]));
        }
        return f;
    }

    // The slots the reader fills: channels in use without offset 140.
    bool Holds(int slot) const {
        return slot < int(channels.size()) && channels[size_t(slot)].inUse && !channels[size_t(slot)].skipped;
    }
};

LegacyFile MeterLog() {
    LegacyFile f;
    LegacyChannel afr;
    afr.mixture = true;
    afr.afrTimes10 = 147;
    afr.axisRoles = 1;  // the chart's value
    f.channels.push_back(afr);
    for (int i = 1; i < 6; ++i) {
        LegacyChannel in;
        in.inputNumber = i;
        in.name = "In" + std::to_string(i);
        in.lo = 0;
        in.hi = float(i) * 10;
        if (i == 1) in.axisRoles = 2;
        if (i == 2) in.axisRoles = 4;
        if (i == 3) in.table = {{-40, 0.5f}, {20, 2.5f}, {120, 4.5f}};
        f.channels.push_back(in);
    }
    LegacySession a;
    a.startTime = 1600000000;
    a.count = 40;
    a.flag = [](int k) { return uint16_t(k == 3 ? 0x8001 : k == 4 ? 0x8000 : 0); };
    LegacySession b;
    b.startTime = 1600000100;
    b.count = 25;
    b.smoothing[2] = 3;  // input 2 smoothed over +-3 samples
    b.code = [](int slot, int k) { return uint16_t(slot == 2 ? (k % 2 ? 900 : 100) : slot * 100 + k); };
    f.sessions = {a, b};
    return f;
}

struct LegacyLogTest : ::testing::Test {
    ScratchDir dir;
    Sink messages;

    int Load(const LegacyFile& f, std::unique_ptr<CLogDocument>& doc, bool sessions = true) {
        const std::string path = dir.file("old.log");
        EXPECT_TRUE(WriteAll(path, f.Bytes()));
        return sessions ? LoadLegacyLog(doc, path) : LoadLegacyLogChannels(doc, path);
    }
};

TEST_F(LegacyLogTest, ReadsChannelsSessionsFlagsAndSmoothing) {
    std::unique_ptr<CLogDocument> doc;
    ASSERT_EQ(Load(MeterLog(), doc), 0);
    EXPECT_TRUE(messages.sink.ShownTexts().empty());
    EXPECT_EQ(doc->origin, 2);
    ASSERT_TRUE(doc->Analog(0) && doc->Analog(0)->IsMixture());
    EXPECT_FLOAT_EQ(doc->Analog(0)->stoichRatio, 14.7f);
    for (int i = 1; i < 6; ++i) {
        ASSERT_TRUE(doc->Analog(i)) << i;
        EXPECT_EQ(doc->Analog(i)->name, "In" + std::to_string(i));
        EXPECT_EQ(doc->Analog(i)->order, i);
        if (i != 3) {
            EXPECT_FLOAT_EQ(doc->Analog(i)->rangeMax, float(i) * 10);
        }
    }
    EXPECT_FALSE(doc->Analog(6));
    ASSERT_TRUE(doc->Analog(3)->lookupTable);
    EXPECT_EQ(doc->Analog(3)->lookupTable->pointCount(), 3);
    EXPECT_FLOAT_EQ(doc->Analog(3)->rangeMax, 120);  // the table's range
    // Value, horizontal and vertical roles were all found: the chart settings stay.
    ASSERT_TRUE(doc->chartSettings[0]);
    EXPECT_EQ(doc->chartSettings[0]->head.table.horizontal.channelIndex, 1);
    EXPECT_EQ(doc->chartSettings[0]->head.table.vertical.channelIndex, 2);
    EXPECT_EQ(doc->chartSettings[0]->head.table.horizontal.binCount, 8);

    ASSERT_EQ(CountSessions(doc->sessions), 2);
    const SessionRecord* a = GetSessionAt(0, doc->sessions);
    const SessionRecord* b = GetSessionAt(1, doc->sessions);
    EXPECT_EQ(int32_t(a->count), 40);
    EXPECT_EQ(a->startTime, 1600000000u);
    EXPECT_EQ(a->flags[3], 1);  // the selection bit is gone, the rest kept
    EXPECT_EQ(a->flags[4], 0);
    EXPECT_EQ((*a->raw[4])[17], 417);
    EXPECT_FALSE(a->HasSlot(6));
    EXPECT_EQ(int32_t(b->count), 25);
    // Slot 2 alternates 100/900; the smoothing of input 2 evens it out, its copy keeps the codes.
    EXPECT_EQ(b->smoothing[2], 3);
    ASSERT_TRUE(b->unsmoothed && b->unsmoothed->HasSlot(2));
    EXPECT_EQ((*b->unsmoothed->raw[2])[10], 100);
    EXPECT_GT((*b->raw[2])[10], 300);
    EXPECT_LT((*b->raw[2])[10], 700);
    EXPECT_EQ((*b->raw[5])[10], 510);
}

TEST_F(LegacyLogTest, TheLogReaderOpensItOnceInstalled) {
    const std::string path = dir.file("old.log");
    ASSERT_TRUE(WriteAll(path, MeterLog().Bytes()));
    InstallLegacyLogReader();
    std::unique_ptr<CLogDocument> doc;
    ASSERT_EQ(CLogFileReader().ReadLog(path, doc), 0);
    EXPECT_EQ(CountSessions(doc->sessions), 2);
    EXPECT_EQ(doc->origin, 2);
    std::unique_ptr<CLogDocument> channels;
    ASSERT_EQ(CLogFileReader().ReadChannelConfig(channels, path), 0);
    EXPECT_TRUE(channels->Analog(5));
    EXPECT_FALSE(channels->sessions);
    SetLegacyLogLoader(nullptr, nullptr);
}

TEST_F(LegacyLogTest, SkippedSlotStaysEmptyAndOutOfTheOrder) {
    LegacyFile f = MeterLog();
    f.channels[1].skipped = true;
    std::unique_ptr<CLogDocument> doc;
    ASSERT_EQ(Load(f, doc), 0);
    EXPECT_FALSE(doc->Analog(1));
    EXPECT_EQ(doc->Analog(2)->order, 1);
    // The file holds no codes for the empty slot: slot 2's codes follow the flags.
    EXPECT_EQ((*GetSessionAt(0, doc->sessions)->raw[2])[7], 207);
}

TEST_F(LegacyLogTest, InputMaskHidesTheInputsItLeavesOut) {
    LegacyFile f = MeterLog();
    f.inputMask = 0x1D;  // inputs 0, 2, 3, 4
    std::unique_ptr<CLogDocument> doc;
    ASSERT_EQ(Load(f, doc), 0);
    for (int slot = 0; slot < 6; ++slot)
        EXPECT_EQ(doc->Analog(slot)->visible, slot == 1 || slot == 5 ? 0 : 1) << slot;
    // A header too short to hold the mask shows every input.
    f.headerBytes = 48;
    ASSERT_EQ(Load(f, doc), 0);
    for (int slot = 0; slot < 6; ++slot) EXPECT_EQ(doc->Analog(slot)->visible, 1) << slot;
}

TEST_F(LegacyLogTest, SessionChainEndsAtARevisitedSession) {
    LegacyFile f = MeterLog();
    f.nextOf = {1, 0};  // the second session links back to the first
    std::unique_ptr<CLogDocument> doc;
    ASSERT_EQ(Load(f, doc), 0);
    EXPECT_EQ(CountSessions(doc->sessions), 2);
}

TEST_F(LegacyLogTest, ABrokenLastSampleIsDroppedAndTheCountSurvivesASave) {
    InstallLegacyLogReader();
    struct Case {
        uint16_t lastCode;   // slot 4's code in the first session's last samples
        int last;            // how many samples at the end carry it
        int count;
    };
    // Every broken sample at the end goes at open, so a save drops none more.
    for (const Case& k : {Case{1023, 1, 40}, Case{1024, 1, 39}, Case{0xFFFF, 1, 39}, Case{1024, 2, 38}}) {
        LegacyFile f = MeterLog();
        f.sessions[0].code = [&](int slot, int i) {
            return uint16_t(slot == 4 && i >= 40 - k.last ? k.lastCode : slot * 100 + i);
        };
        std::unique_ptr<CLogDocument> doc;
        ASSERT_EQ(Load(f, doc), 0) << k.lastCode;
        EXPECT_EQ(int32_t(GetSessionAt(0, doc->sessions)->count), k.count) << k.lastCode;
        EXPECT_EQ(int32_t(GetSessionAt(1, doc->sessions)->count), 25) << k.lastCode;
        const std::string saved = dir.file("saved.log");
        ASSERT_EQ(CLogFileWriter().WriteLog(*doc, nullptr, saved, false), 0);
        std::unique_ptr<CLogDocument> again;
        ASSERT_EQ(CLogFileReader().ReadLog(saved, again), 0);
        EXPECT_EQ(int32_t(GetSessionAt(0, again->sessions)->count), k.count) << k.lastCode;
    }
    SetLegacyLogLoader(nullptr, nullptr);
}

TEST_F(LegacyLogTest, RefusesWhatItCannotTrust) {
    struct Case {
        const char* what;
        std::function<void(LegacyFile&)> change;
        std::function<void(std::vector<uint8_t>&)> cut;
    };
    const Case cases[] = {
        {"magic VQ1V1.1", [](LegacyFile& f) { f.magic = "VQ1V1.1"; }, nullptr},
        {"header longer than 52", [](LegacyFile& f) { f.headerBytes = 53; }, nullptr},
        {"record size above 8416", [](LegacyFile& f) { f.recordSize = 8417; }, nullptr},
        {"65 channel records", [](LegacyFile& f) { f.channels.resize(65); }, nullptr},
        {"highest slot 64", [](LegacyFile& f) { f.highestSlot = 64; }, nullptr},
        {"device input 8", [](LegacyFile& f) { f.channels[2].inputNumber = 8; }, nullptr},
        {"lookup table of 1025 points", [](LegacyFile& f) { f.channels[3].table.resize(1025); }, nullptr},
        {"session of 65537 samples", [](LegacyFile& f) { f.sessions[1].count = 65537; }, nullptr},
        {"negative sample count", [](LegacyFile& f) { f.sessions[0].count = -1; }, nullptr},
        {"header cut short", nullptr, [](std::vector<uint8_t>& b) { b.resize(10); }},
        {"channel record cut short", nullptr, [](std::vector<uint8_t>& b) { b.resize(52 + 3 * kRecord); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        LegacyFile f = MeterLog();
        if (c.change) c.change(f);
        std::vector<uint8_t> bytes = f.Bytes();
        if (c.cut) c.cut(bytes);
        const std::string path = dir.file("bad.log");
        ASSERT_TRUE(WriteAll(path, bytes));
        Sink local;
        std::unique_ptr<CLogDocument> doc;
        EXPECT_EQ(LoadLegacyLog(doc, path), 1);
        EXPECT_FALSE(doc);
        ASSERT_EQ(local.sink.ShownTexts().size(), 1u);
        EXPECT_EQ(local.sink.ShownTexts()[0], FileMessageText(LoadString(kStrIncompatibleFile), path));
    }
}

// Where each session of the file begins, along the chain.
std::vector<size_t> SessionStarts(const std::vector<uint8_t>& b) {
    std::vector<size_t> at;
    for (uint32_t s = LoadLE32(&b[40]); s != 0; s = LoadLE32(&b[s + 8])) at.push_back(s);
    return at;
}

// A file that ends inside its last session opens the complete sessions before
// it and says so; one that ends inside its first session has none to show.
TEST_F(LegacyLogTest, AFileCutInsideItsLastSessionOpensTheSessionsBeforeIt) {
    InstallLegacyLogReader();
    LegacyFile three = MeterLog();
    LegacySession c;
    c.count = 30;
    three.sessions.push_back(c);
    const std::vector<uint8_t> whole3 = three.Bytes(), whole2 = MeterLog().Bytes();
    const std::vector<size_t> at3 = SessionStarts(whole3), at2 = SessionStarts(whole2);
    ASSERT_EQ(at3.size(), 3u);
    const std::string plural = LegacyCutSessionText(2), singular = LegacyCutSessionText(1);
    EXPECT_EQ(plural, "The last session of this log was cut short and is left out. The 2 complete sessions before it "
                      "are shown.");
    EXPECT_EQ(singular,
              "The last session of this log was cut short and is left out. The complete session before it is shown.");
    struct Case {
        const char* where;
        const std::vector<uint8_t>* file;
        size_t length;      // bytes kept
        int sessions;       // that open; 0: the file is refused
        std::string told;   // the one message, without the file's name
    };
    const Case cases[] = {
        {"at the last session's start", &whole3, at3[2], 2, plural},
        {"inside the last session's header", &whole3, at3[2] + 20, 2, plural},
        {"inside its flag words", &whole3, at3[2] + 56 + 11, 2, plural},
        {"inside its codes", &whole3, whole3.size() - 1, 2, plural},
        {"inside the last of two", &whole2, whole2.size() - 30, 1, singular},
        {"inside the first session's header", &whole3, at3[0] + 10, 0, LoadString(kStrNoSessionsInFile)},
        {"inside the first session's codes", &whole3, at3[1] - 2, 0, LoadString(kStrNoSessionsInFile)},
    };
    std::unique_ptr<CLogDocument> uncut;
    ASSERT_EQ(Load(three, uncut), 0);
    const std::string path = dir.file("cut.log");
    for (const Case& k : cases) {
        SCOPED_TRACE(k.where);
        ASSERT_TRUE(WriteAll(path, std::vector<uint8_t>(k.file->begin(), k.file->begin() + ptrdiff_t(k.length))));
        Sink local;
        std::unique_ptr<CLogDocument> doc;
        EXPECT_EQ(CLogFileReader().ReadLog(path, doc), k.sessions ? 0 : 1);
        EXPECT_EQ(local.sink.ShownTexts(), std::vector<std::string>{FileMessageText(k.told, path)});
        if (!k.sessions) {
            EXPECT_FALSE(doc);
            continue;
        }
        ASSERT_EQ(CountSessions(doc->sessions), k.sessions);
        for (int i = 0; i < k.sessions; ++i) {
            const SessionRecord* s = GetSessionAt(i, doc->sessions);
            const SessionRecord* u = GetSessionAt(i, uncut->sessions);
            EXPECT_EQ(s->count, u->count) << i;
            EXPECT_EQ(*s->raw[5], *u->raw[5]) << i;
        }
        // Saved and opened again: the same sessions, and nothing more to say.
        const std::string saved = dir.file("saved.log");
        ASSERT_EQ(SaveLogFile(*doc, nullptr, saved, false, {}), 0);
        std::unique_ptr<CLogDocument> again;
        ASSERT_EQ(CLogFileReader().ReadLog(saved, again), 0);
        ASSERT_EQ(CountSessions(again->sessions), k.sessions);
        EXPECT_EQ(GetSessionAt(k.sessions - 1, again->sessions)->count,
                  GetSessionAt(k.sessions - 1, doc->sessions)->count);
        EXPECT_EQ(local.sink.ShownTexts().size(), 1u);
    }
    SetLegacyLogLoader(nullptr, nullptr);
}

TEST_F(LegacyLogTest, NoSessionsIsAnError) {
    LegacyFile f = MeterLog();
    f.sessions.clear();
    std::unique_ptr<CLogDocument> doc;
    EXPECT_EQ(Load(f, doc), 1);
    EXPECT_FALSE(doc);
    ASSERT_EQ(messages.sink.ShownTexts().size(), 1u);
    EXPECT_NE(messages.sink.ShownTexts()[0].find(LoadString(kStrNoSessionsInFile)), std::string::npos);
    // The channel set alone needs none.
    EXPECT_EQ(Load(f, doc, false), 0);
    EXPECT_TRUE(doc && doc->Analog(0));
}

} // namespace
