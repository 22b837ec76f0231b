// Older single-meter logs, built byte by byte: channels, lookup tables, chart
// axes, sessions with flags and smoothing, and the files that must be refused.
#include "files/LegacyLog.h"
#include "files/LogFile.h"

#include "FileTestUtil.h"
#include "LegacyLogFixture.h"
#include "document/LogDocument.h"
#include "platform/ByteCodec.h"
#include "platform/StringTable.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>

using namespace tq;
using namespace tqtest;

namespace {

// Each test writes into its own scratch directory and checks the texts shown through messages, or
// through a local Sink, against exactly what the reader should report.
struct LegacyLogTest : ::testing::Test {
    ScratchDir dir;
    Sink messages;

    // Writes f's bytes over the same path on each call, then opens it with the full reader or,
    // with sessions false, the channel-only one; 0 means loaded and 1 refused in every test here.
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
    // Slot 0 is the mixture channel, so its afrTimes10 of 147 becomes 14.7.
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
    // The table's values run from -40 to 120, so its upper end replaces the channel's hi of 30.
    EXPECT_FLOAT_EQ(doc->Analog(3)->rangeMax, 120);  // the table's range
    // Value, horizontal and vertical roles were all found: the chart settings stay.
    ASSERT_TRUE(doc->chartSettings[0]);
    // Slots 1 and 2 carry axisRoles 2 and 4 in MeterLog; binCount 8 is the fixed word every record
    // holds.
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
    // Slot 4, sample 17: the default code 4*100 + 17.
    EXPECT_EQ((*a->raw[4])[17], 417);
    // MeterLog has six channels, so no slot 6 codes exist.
    EXPECT_FALSE(a->HasSlot(6));
    EXPECT_EQ(int32_t(b->count), 25);
    // Slot 2 alternates 100/900; the smoothing of input 2 evens it out, its copy keeps the codes.
    EXPECT_EQ(b->smoothing[2], 3);
    ASSERT_TRUE(b->unsmoothed && b->unsmoothed->HasSlot(2));
    // The unsmoothed copy keeps the raw code of even sample 10.
    EXPECT_EQ((*b->unsmoothed->raw[2])[10], 100);
    // Samples 7 to 13 hold four 900s and three 100s, so any evening of that window lands well
    // between the two codes; the bounds leave the exact averaging open.
    EXPECT_GT((*b->raw[2])[10], 300);
    EXPECT_LT((*b->raw[2])[10], 700);
    // Slot 5 has no smoothing, so its code 5*100 + 10 stays.
    EXPECT_EQ((*b->raw[5])[10], 510);
}

// The generic reader opens the legacy file only after InstallLegacyLogReader; the loaders are set
// back to null at the end so the installation does not reach later tests.
TEST_F(LegacyLogTest, TheLogReaderOpensItOnceInstalled) {
    const std::string path = dir.file("old.log");
    ASSERT_TRUE(WriteAll(path, MeterLog().Bytes()));
    InstallLegacyLogReader();
    std::unique_ptr<CLogDocument> doc;
    ASSERT_EQ(CLogFileReader().ReadLog(path, doc), 0);
    EXPECT_EQ(CountSessions(doc->sessions), 2);
    EXPECT_EQ(doc->origin, 2);
    std::unique_ptr<CLogDocument> channels;
    // The channel config read yields the channels and no session list.
    ASSERT_EQ(CLogFileReader().ReadChannelConfig(channels, path), 0);
    EXPECT_TRUE(channels->Analog(5));
    EXPECT_FALSE(channels->sessions);
    SetLegacyLogLoader(nullptr, nullptr);
}

// Setting skipped on slot 1 removes it from the document and shifts later slots down in order, so
// slot 2 becomes order 1.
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

// The mask at header offset 48 is used only when headerBytes covers it: bits 1 and 5 are clear in
// 0x1D, so slots 1 and 5 get visible 0.
TEST_F(LegacyLogTest, InputMaskHidesTheInputsItLeavesOut) {
    LegacyFile f = MeterLog();
    f.inputMask = 0x1D;  // inputs 0, 2, 3, 4
    std::unique_ptr<CLogDocument> doc;
    ASSERT_EQ(Load(f, doc), 0);
    for (int slot = 0; slot < 6; ++slot)
        EXPECT_EQ(doc->Analog(slot)->visible, slot == 1 || slot == 5 ? 0 : 1) << slot;
    // A header too short to hold the mask shows every input.
    f.headerBytes = 48;
    // Load rewrites the same file and replaces doc, so the 48-byte header case starts fresh.
    ASSERT_EQ(Load(f, doc), 0);
    for (int slot = 0; slot < 6; ++slot) EXPECT_EQ(doc->Analog(slot)->visible, 1) << slot;
}

// Session 1's link points back to session 0; the reader must stop at the revisit instead of
// looping, leaving two sessions.
TEST_F(LegacyLogTest, SessionChainEndsAtARevisitedSession) {
    LegacyFile f = MeterLog();
    f.nextOf = {1, 0};  // the second session links back to the first
    std::unique_ptr<CLogDocument> doc;
    ASSERT_EQ(Load(f, doc), 0);
    EXPECT_EQ(CountSessions(doc->sessions), 2);
}

// The cases show the limit: code 1023 in the last sample keeps all 40 samples, 1024 or 0xFFFF
// drops that sample, and two broken last samples drop both, leaving 38.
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
            // i >= 40 - last marks the final samples, e.g. samples 38 and 39 when last is 2;
            // session b keeps its 25.
            return uint16_t(slot == 4 && i >= 40 - k.last ? k.lastCode : slot * 100 + i);
        };
        std::unique_ptr<CLogDocument> doc;
        ASSERT_EQ(Load(f, doc), 0) << k.lastCode;
        EXPECT_EQ(int32_t(GetSessionAt(0, doc->sessions)->count), k.count) << k.lastCode;
        EXPECT_EQ(int32_t(GetSessionAt(1, doc->sessions)->count), 25) << k.lastCode;
        const std::string saved = dir.file("saved.log");
        // Written and read back through the generic reader, the count must not shrink any further.
        ASSERT_EQ(CLogFileWriter().WriteLog(*doc, nullptr, saved, false), 0);
        std::unique_ptr<CLogDocument> again;
        ASSERT_EQ(CLogFileReader().ReadLog(saved, again), 0);
        EXPECT_EQ(int32_t(GetSessionAt(0, again->sessions)->count), k.count) << k.lastCode;
    }
    SetLegacyLogLoader(nullptr, nullptr);
}

// Each case alters one field or cuts the bytes; the reader must return 1, leave doc empty and show
// exactly one incompatible-file message naming the path.
TEST_F(LegacyLogTest, RefusesWhatItCannotTrust) {
    struct Case {
        const char* what;
        std::function<void(LegacyFile&)> change;
        std::function<void(std::vector<uint8_t>&)> cut;
    };
    // 65 channel records come from resizing six channels to 65 default ones; the 1025-point table
    // is all zero pairs.
    const Case cases[] = {
        {"magic VQ1V1.1", [](LegacyFile& f) { f.magic = "VQ1V1.1"; }, nullptr},
        {"header longer than 52", [](LegacyFile& f) { f.headerBytes = 53; }, nullptr},
        {"record size above 8416", [](LegacyFile& f) { f.recordSize = 8417; }, nullptr},
        {"65 channel records", [](LegacyFile& f) { f.channels.resize(65); }, nullptr},
        {"highest slot 64", [](LegacyFile& f) { f.highestSlot = 64; }, nullptr},
        {"device input 8", [](LegacyFile& f) { f.channels[2].inputNumber = 8; }, nullptr},
        {"lookup table of 1025 points", [](LegacyFile& f) { f.channels[3].table.resize(1025); }, nullptr},
        {"first session of 65537 samples", [](LegacyFile& f) { f.sessions[0].count = 65537; }, nullptr},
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
        // A Sink made inside the loop, so each case's shown texts are counted on their own.
        Sink local;
        std::unique_ptr<CLogDocument> doc;
        EXPECT_EQ(LoadLegacyLog(doc, path), 1);
        EXPECT_FALSE(doc);
        ASSERT_EQ(local.sink.ShownTexts().size(), 1u);
        EXPECT_EQ(local.sink.ShownTexts()[0], FileMessageText(LoadString(kStrIncompatibleFile), path));
    }
}

// A file that ends inside its last session, or whose later session has a
// damaged header, opens the complete sessions before it and says so; one that
// ends inside its first session has none to show.
TEST_F(LegacyLogTest, AFileCutInsideItsLastSessionOpensTheSessionsBeforeIt) {
    InstallLegacyLogReader();
    LegacyFile three = MeterLog();
    LegacySession c;
    // A third session with default generators and 30 samples, so whole3 ends with it.
    c.count = 30;
    three.sessions.push_back(c);
    const std::vector<uint8_t> whole3 = three.Bytes(), whole2 = MeterLog().Bytes();
    std::vector<uint8_t> damaged2 = whole3, damaged3 = whole3;
    // Session header offsets read back from the links, used to place the cuts and the damage.
    const std::vector<size_t> at3 = SessionStarts(whole3), at2 = SessionStarts(whole2);
    ASSERT_EQ(at3.size(), 3u);
    StoreLE32(&damaged2[at3[1] + 16], 65537);   // session 2: more samples than a session holds
    // Count -1 in the third header; where a first session with count -1 refuses the whole file,
    // here the two sessions before it must still open.
    StoreLE32(&damaged3[at3[2] + 16], uint32_t(-1));
    // The cut text takes the number of sessions shown; the damaged text takes the damaged
    // session's zero-based index, which also counts the complete sessions before it.
    const std::string plural = LegacyCutSessionText(2), singular = LegacyCutSessionText(1);
    EXPECT_EQ(plural, "The last session of this log was cut short and is left out. The 2 complete sessions before it "
                      "are shown.");
    EXPECT_EQ(singular,
              "The last session of this log was cut short and is left out. The complete session before it is shown.");
    EXPECT_EQ(LegacyDamagedSessionText(1), "Session 2 of this log is damaged and is left out with any sessions after "
                                           "it. The complete session before it is shown.");
    struct Case {
        const char* where;
        const std::vector<uint8_t>* file;
        size_t length;      // bytes kept
        int sessions;       // that open; 0: the file is refused
        std::string told;   // the one message, without the file's name
    };
    // A session header is 56 bytes, so +20 lands inside it and +56+11 splits a flag word;
    // whole2.size()-30 cuts into session b's codes. Cuts inside session a leave nothing, so the
    // file is refused with the no-sessions text.
    const Case cases[] = {
        {"at the last session's start", &whole3, at3[2], 2, plural},
        {"inside the last session's header", &whole3, at3[2] + 20, 2, plural},
        {"inside its flag words", &whole3, at3[2] + 56 + 11, 2, plural},
        {"inside its codes", &whole3, whole3.size() - 1, 2, plural},
        {"inside the last of two", &whole2, whole2.size() - 30, 1, singular},
        {"a damaged second header", &damaged2, damaged2.size(), 1, LegacyDamagedSessionText(1)},
        {"a damaged third header", &damaged3, damaged3.size(), 2, LegacyDamagedSessionText(2)},
        {"inside the first session's header", &whole3, at3[0] + 10, 0, LoadString(kStrNoSessionsInFile)},
        {"inside the first session's codes", &whole3, at3[1] - 2, 0, LoadString(kStrNoSessionsInFile)},
    };
    // Reference loaded from the whole three-session file, against which each opened session's
    // count and slot 5 codes are compared.
    std::unique_ptr<CLogDocument> uncut;
    ASSERT_EQ(Load(three, uncut), 0);
    const std::string path = dir.file("cut.log");
    for (const Case& k : cases) {
        SCOPED_TRACE(k.where);
        ASSERT_TRUE(WriteAll(path, std::vector<uint8_t>(k.file->begin(), k.file->begin() + ptrdiff_t(k.length))));
        Sink local;
        std::unique_ptr<CLogDocument> doc;
        EXPECT_EQ(CLogFileReader().ReadLog(path, doc), k.sessions ? 0 : 1);
        // Exactly one message: the case's text joined with the path.
        EXPECT_EQ(local.sink.ShownTexts(), std::vector<std::string>{FileMessageText(k.told, path)});
        if (!k.sessions) {
            EXPECT_FALSE(doc);
            continue;
        }
        // Guards the dereferences below when the reader refused despite the expectation.
        if (!doc) {
            ADD_FAILURE() << "refused";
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
        // The saved file holds only the complete sessions, so reopening it must give the same last
        // count with nothing cut.
        ASSERT_EQ(SaveLogFile(*doc, nullptr, saved, false, {}), 0);
        std::unique_ptr<CLogDocument> again;
        ASSERT_EQ(CLogFileReader().ReadLog(saved, again), 0);
        ASSERT_EQ(CountSessions(again->sessions), k.sessions);
        EXPECT_EQ(GetSessionAt(k.sessions - 1, again->sessions)->count,
                  GetSessionAt(k.sessions - 1, doc->sessions)->count);
        // Still only the message from the first open: the save and the reopen show none.
        EXPECT_EQ(local.sink.ShownTexts().size(), 1u);
    }
    SetLegacyLogLoader(nullptr, nullptr);
}

// With no sessions Bytes leaves offset 40 at 0; the full reader refuses, and the no-sessions text
// is found by substring because the path is added to it.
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
