// Files given to the program: which are imported, opened or ignored, how a
// log already open comes forward instead of opening twice, what a reader's
// failure leaves behind, and the splash window's face.
#include <gtest/gtest.h>

#include <QImage>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <limits>
#include <map>
#include <optional>

#include "../files/DamagedLayouts.h"
#include "../files/LegacyLogFixture.h"
#include "../files/LogDocFixture.h"
#include "../files/LogFileBytes.h"
#include "app/FileOpening.h"
#include "app/LogWindowWiring.h"
#include "app/LoggerApp.h"
#include "files/DifLog.h"
#include "files/LegacyLog.h"
#include "files/LogFile.h"
#include "logwindow/LogCommands.h"
#include "logwindow/LogGraphDlg.h"
#include "platform/MessageSink.h"
#include "testsupport/QtTestApp.h"
#include "testsupport/TempDir.h"
#include "testsupport/WhenShown.h"
#include "fileswidgets/FileDialogs.h"

#include <QPushButton>

using namespace tq;

namespace {

int FileWindowCount() {
    int n = 0;
    for (CLogGraphDlg* w = LogWindows().fileHead; w; w = w->Next()) ++n;
    return n;
}

std::unique_ptr<CLogDocument> SmallLog() {
    auto doc = std::make_unique<CLogDocument>();
    doc->PlaceAnalog(0, tqtest::Voltage(0, "RPM", 0, 1023));
    doc->PlaceAnalog(1, tqtest::Voltage(1, "TPS", 0, 5));
    tqtest::AddSession(*doc, 40, 1);
    return doc;
}

class FileOpeningTest : public ::testing::Test {
protected:
    void SetUp() override {
        tqtest::TestApplication();
        auto doc = SmallLog();
        log = dir / "a.log";
        ASSERT_EQ(CLogFileWriter().WriteLog(*doc, nullptr, log, false), 0);
        dif = dir / "b.dif";
        ASSERT_EQ(ExportDifLog(*doc, dif, nullptr, nullptr), 0);
        broken = dir / "broken.log";
        std::ofstream(broken) << "not a log at all";
        text = dir / "notes.txt";
        std::ofstream(text) << "text";
    }
    void TearDown() override { DeleteLogWindows(); }

    tqtest::TempDir dir{"tqfileopen"};
    tqtest::BlockGaugeFactory gauges;
    ScriptedMessageSink sink;
    ScopedMessageSink scope{&sink};
    std::array<std::string, kRecentFiles> recent{};
    FileOpening files{nullptr, &recent};
    std::string log, dif, broken, text;
};

} // namespace

TEST(FileRules, SuffixesChooseImportOpenOrNothing) {
    using A = FileAction;
    using R = LogReaderKind;
    struct Case {
        const char* path;
        A commandLine, handedOver, dropped;
        R reader;
    };
    const Case cases[] = {
        {"/l/run.log", A::Open, A::Open, A::Open, R::Log},
        {"/l/RUN.LOG", A::Open, A::Open, A::Open, R::Log},
        {"/l/run.q32", A::Import, A::Import, A::Import, R::None},
        {"/l/RUN.Q32", A::Import, A::Import, A::Import, R::None},
        {"/l/run.Dif", A::Open, A::Open, A::Open, R::Dif},
        // Without the dot: a handed-over name only needs "q32" at its end.
        {"/l/runq32", A::Open, A::Import, A::Ignore, R::None},
        {"/l/catalog", A::Open, A::Open, A::Ignore, R::Log},
        {"/l/notes.txt", A::Open, A::Open, A::Ignore, R::None},
        {"/l/run.log.bak", A::Open, A::Open, A::Ignore, R::None},
        {"q32", A::Open, A::Import, A::Ignore, R::None},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(CommandLineFileAction(c.path), c.commandLine) << c.path;
        EXPECT_EQ(HandedOverFileAction(c.path), c.handedOver) << c.path;
        EXPECT_EQ(DroppedFileAction(c.path), c.dropped) << c.path;
        EXPECT_EQ(ReaderForLogFile(c.path), c.reader) << c.path;
    }
    EXPECT_EQ(TwinLogPath("/l/RUN.Q32"), "/l/RUN.log");
}

TEST_F(FileOpeningTest, LogOpensOnceAndHeadsTheRecentFiles) {
    CLogGraphDlg* w = files.OpenLogFile(log);
    ASSERT_NE(w, nullptr);
    EXPECT_TRUE(w->isVisible());
    EXPECT_EQ(w->Mode(), LogWindowList::File);
    EXPECT_EQ(w->Document()->filePath, log);
    ASSERT_NE(w->Document()->sessions, nullptr);
    EXPECT_EQ(w->Document()->sessions->count, 40);
    EXPECT_EQ(recent[0], log);

    // Open already (also under another spelling of the path): it only comes forward.
    EXPECT_EQ(files.OpenLogFile(log), nullptr);
    EXPECT_EQ(files.OpenLogFile(dir.path() + "/./a.log"), nullptr);
    EXPECT_EQ(FileWindowCount(), 1);

    // A DIF log opens too but is no recent log file.
    ASSERT_NE(files.OpenLogFile(dif), nullptr);
    EXPECT_EQ(FileWindowCount(), 2);
    EXPECT_EQ(recent, (std::array<std::string, kRecentFiles>{log, "", "", ""}));
    EXPECT_TRUE(sink.ShownTexts().empty());
}

// A DIF log shows its progress while it is read; Cancel opens nothing and
// says nothing.
TEST_F(FileOpeningTest, DifImportShowsProgressAndCanBeStopped) {
    bool shown = false;
    tqtest::WhenShown<CLoadingLogDlg>([&shown](CLoadingLogDlg& d) {
        shown = !d.saving && d.CancelButton()->isVisible();
        d.CancelButton()->click();
    });
    EXPECT_EQ(files.OpenLogFile(dif), nullptr);
    EXPECT_TRUE(shown);
    EXPECT_EQ(FileWindowCount(), 0);
    EXPECT_TRUE(sink.ShownTexts().empty());
    EXPECT_EQ(recent[0], "");
    ASSERT_NE(files.OpenLogFile(dif), nullptr);
}

TEST_F(FileOpeningTest, UnreadableFilesAreReportedAndChangeNothing) {
    recent = {log, "", "", ""};
    for (const std::string& path : {broken, text, dir / "missing.log"}) {
        const size_t before = sink.ShownTexts().size();
        EXPECT_EQ(files.OpenLogFile(path), nullptr) << path;
        EXPECT_EQ(sink.ShownTexts().size(), before + 1) << path;
    }
    EXPECT_EQ(sink.ShownTexts()[1], "Error: Incompatible File\n" + text);
    EXPECT_EQ(FileWindowCount(), 0);
    EXPECT_EQ(recent, (std::array<std::string, kRecentFiles>{log, "", "", ""}));
}

// Damaged logs through the program's own commands: open the file, File >
// Save (or Save As onto the same file) over it, open it again. A log opens
// what it holds, the user is told in full what was left out, and the saved
// file opens alike with nothing to tell. What the save cannot carry over
// stays in the old file, kept beside the new one under a name no earlier
// copy has, and the message names it.
TEST_F(FileOpeningTest, DamagedLogsOpenWhatTheyHoldAndSaveIt) {
    InstallLegacyLogReader();
    const std::string path = dir / "damaged.log";
    // A log of one 26-sample session written by the program, with templates, then changed.
    // With `everyChunk` it also has channels past 32, a bit channel, a user
    // chart, a formula collection and gauge assignments (the last two as a
    // window writes them), so that each kind of chunk is in its directory.
    // Its session's view starts at sample 5, at a quarter of the zoom (scale 20480).
    // Without `templates` the gauge assignments are its last chunk.
    auto written = [&](const std::function<void(std::vector<uint8_t>&)>& change, bool older = false,
                       bool oneOfEachKind = false, bool everyChunk = false, bool templates = true) {
        return [=] {
            CLogDocument doc;
            doc.PlaceAnalog(0, tqtest::Voltage(0, "RPM", 0, 1023));
            if (everyChunk) {
                doc.PlaceAnalog(40, tqtest::Voltage(40, "MAP", 0, 1023));
                doc.PlaceBit(0, tqtest::BitChannel(0, "Launch"));
            }
            SessionRecord* session = tqtest::AddSession(doc, 26, 3);
            if (everyChunk) {
                session->viewStart = SamplesToSeconds(5);
                session->viewScale = 20480;
                doc.chartSettings[0] = std::make_unique<ChartSettingsRecord>();
                std::memcpy(doc.chartSettings[0]->head.table.horizontal.channelName, "RPM", 3);
            }
            EXPECT_EQ(CLogFileWriter().WriteLog(doc, nullptr, path, false), 0);
            if (everyChunk) {
                TqFile f;
                EXPECT_TRUE(f.open(path, "r+b"));
                ContainerWriter w(&f);
                w.SetEndPosition(uint32_t(f.size()));
                const char formulas[] = "Boost=[RPM]*2";
                EXPECT_EQ(w.BeginChunk(kTagClct), 0);
                EXPECT_TRUE(f.write(formulas, sizeof formulas) && w.MarkEnd());
                const std::vector<uint8_t> gauges = tqtest::GaugeBlockOf(3);
                EXPECT_EQ(w.BeginChunk(kTagMetr), 0);
                EXPECT_TRUE(f.write(gauges.data(), gauges.size()) && f.close());
            }
            if (templates)
                EXPECT_TRUE(oneOfEachKind ? tqtest::SaveOneOfEachKind(path) : tqtest::SaveFiveLayouts(path));
            std::vector<uint8_t> b = older ? tqtest::OlderLayoutOf(path) : tqtest::ReadAll(path);
            change(b);
            return b;
        };
    };
    const uint32_t fses = [&] {
        written([](std::vector<uint8_t>&) {})();
        return tqtest::ChunkAt(path, kTagFses);
    }();
    const uint32_t sess = tqtest::ChunkAt(path, kTagSess);
    const std::vector<uint32_t> layouts = tqtest::LayoutOffsets(path);
    written([](std::vector<uint8_t>&) {}, false, true)();
    const uint32_t layoutA = TemplateStore(path, kTagFrpc).FindTemplate("Layout A");
    const uint32_t afrMap = TemplateStore(path, kTagRpc3).FindTemplate("AFR map");
    // Where each chunk's directory entry lies in a log that has every kind.
    std::map<uint32_t, uint64_t> entryOf;
    written([](std::vector<uint8_t>&) {}, false, false, true)();
    for (uint32_t tag : {kTagFrpc, kTagChrt, kTagInpx, kTagIbit, kTagFses, kTagMetr, kTagClct, kTagWndi}) {
        TqFile f;
        ASSERT_TRUE(f.open(path, "rb"));
        const DirectoryWalk w = WalkDirectory(f, tag);
        ASSERT_TRUE(w.foundWanted) << std::hex << tag;
        entryOf[tag] = w.entryPos;
    }
    const uint32_t charts = tqtest::ChunkAt(path, kTagChrt);
    // The directory's end entry, and the continuation entry that leads on to
    // the gauge assignments (behind the formula collection's entry).
    const uint64_t endEntry = [&] {
        TqFile f;
        EXPECT_TRUE(f.open(path, "rb"));
        return WalkDirectory(f, 0).entryPos;
    }();
    const uint64_t contToGauges = entryOf.at(kTagClct) + 8;
    ASSERT_EQ(tqtest::ReadAll(path)[contToGauges], 't') << "the continuation entry's tag, stored \"tnoc\"";
    // Without templates: cut inside the gauge assignments, its last chunk.
    written([](std::vector<uint8_t>&) {}, false, false, true, false)();
    const uint32_t gaugesLast = tqtest::ChunkAt(path, kTagMetr);
    ASSERT_EQ(tqtest::ReadAll(path).size(), gaugesLast + tqtest::GaugeBlockOf(3).size());
    // That log with one entry's tag damaged (every bit flipped).
    auto tagDamaged = [&](uint32_t tag) {
        const uint64_t at = entryOf.at(tag);
        return written([=](std::vector<uint8_t>& b) { StoreLE32(b.data() + at, ~tag); }, false, false, true);
    };
    // What the user is told at open: the chunks the directory lacks. A log
    // of ours without a window has no search text and no X-Y or chart template.
    auto leftOutAtOpen = [&](std::vector<std::string> lacking) {
        std::string text = "The directory of this file has an entry with a damaged tag: what it points at could not "
                           "be read and was left out. It may have held:";
        for (const std::string& l : lacking) text += "\n    " + l;
        return std::vector<std::string>{text + "\n" + path};
    };
    const std::string partlyKept = "The log was saved without what could not be read when it was opened.";
    tqtest::LegacyFile three = tqtest::MeterLog();
    three.sessions.push_back(three.sessions[0]);
    const std::vector<uint8_t> legacy = three.Bytes();
    const std::vector<size_t> starts = tqtest::SessionStarts(legacy);
    auto cut = [&](size_t length) {
        return [=] { return std::vector<uint8_t>(legacy.begin(), legacy.begin() + ptrdiff_t(length)); };
    };
    auto legacyWith = [&](const std::function<void(std::vector<uint8_t>&)>& change) {
        return [=] {
            std::vector<uint8_t> b = legacy;
            change(b);
            return b;
        };
    };
    constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
    constexpr double kInf = std::numeric_limits<double>::infinity();
    auto keptOld = [&](const char* suffix) { return "\n\nThe old log is kept for you as:\n    " + path + suffix; };
    const std::string sessionsKept = "The log was saved without the sessions left out when it was opened.";
    const std::string damagedSession2 =
        "Session 2 of this log is damaged and is left out with any sessions after it. The complete session before it "
        "is shown.\n" + path;
    const std::string cutInLast =
        "The last session of this log was cut short and is left out. The 2 complete sessions before it are shown.\n" +
        path;
    const std::vector<std::string> fourLayouts = tqtest::LayoutNames({1, 2, 3, 4});
    const std::vector<std::string> fiveLayouts = tqtest::LayoutNames({0, 1, 2, 3, 4});
    enum class Save { Save, SaveAsItself };
    // What a log with every kind of chunk opens with. Written: channel 40's
    // samples (code (k x 41 + 3) mod 1024 at sample k), the bit channel's (set
    // at every even sample: (k x 2654435761 + 3) is odd then), the view
    // (sample 5, scale 20480), one user chart and three gauge definitions.
    struct Kept {
        bool channel40 = true, bits = true, view = true;
        int charts = 1, gauges = 3;
    };
    struct Case {
        const char* name;
        std::function<std::vector<uint8_t>()> file;
        std::vector<int> counts;           // the sessions that open; none: refused
        std::vector<std::string> atOpen;   // what the user is told, whole
        std::vector<std::string> atSave;
        std::vector<std::string> templates;   // what the saved file lists, of every kind
        Save save = Save::Save;
        std::vector<std::string> earlier = {};   // copies kept before, by their ends
        const char* keptEnd = "";                 // the end of the copy this save keeps
        std::optional<Kept> kept = {};            // for a log with every kind of chunk
    };
    auto leftOutWhole = [&](std::vector<std::string> parts) {
        std::string text = "Part of this file could not be read whole and was left out:";
        for (const std::string& p : parts) text += "\n    " + p;
        return std::vector<std::string>{text + "\n" + path};
    };
    const Case cases[] = {
        {"a view and shown length past the samples", written([&](std::vector<uint8_t>& b) {
             tqtest::StoreF64(b, fses + 48, SamplesToSeconds(40));
             tqtest::StoreF64(b, fses + 56, SamplesToSeconds(40));
         }),
         {26}, {}, {}, fiveLayouts},
        {"a view start and shown length below zero", written([&](std::vector<uint8_t>& b) {
             tqtest::StoreF64(b, fses + 48, -1.0);
             tqtest::StoreF64(b, fses + 56, -2.5);
         }),
         {26}, {}, {}, fiveLayouts},
        {"a view start and shown length not finite", written([&](std::vector<uint8_t>& b) {
             tqtest::StoreF64(b, fses + 48, kNaN);
             tqtest::StoreF64(b, fses + 56, kInf);
         }),
         {26}, {}, {}, fiveLayouts},
        {"a view start at minus infinity, a shown length at infinity", written([&](std::vector<uint8_t>& b) {
             tqtest::StoreF64(b, fses + 48, kInf);
             tqtest::StoreF64(b, fses + 56, -kInf);
         }),
         {26}, {}, {}, fiveLayouts},
        {"older headers, shown length past the samples",
         written([&](std::vector<uint8_t>& b) { StoreLE32(b.data() + sess + 28, 40); }, true), {26}, {}, {},
         fiveLayouts},
        {"older headers, shown length below zero",
         written([&](std::vector<uint8_t>& b) { StoreLE32(b.data() + sess + 28, uint32_t(-3)); }, true), {26}, {}, {},
         fiveLayouts},
        {"a VQ1V1.0 log cut inside its last session", cut(starts[2] + 56 + 30), {40, 25}, {cutInLast},
         {sessionsKept + keptOld(".damaged")}, {}},
        {"a VQ1V1.0 log cut inside its last session, saved as itself", cut(starts[2] + 56 + 30), {40, 25}, {cutInLast},
         {sessionsKept + keptOld(".damaged")}, {}, Save::SaveAsItself},
        {"a VQ1V1.0 log whose second session header is damaged",
         legacyWith([&](std::vector<uint8_t>& b) { StoreLE32(b.data() + starts[1] + 16, 70000); }), {40},
         {damagedSession2}, {sessionsKept + keptOld(".damaged.3")}, {}, Save::Save, {".damaged", ".damaged.2"},
         ".damaged.3"},
        {"a VQ1V1.0 log whose second session header is damaged, saved as itself",
         legacyWith([&](std::vector<uint8_t>& b) { StoreLE32(b.data() + starts[1] + 16, 70000); }), {40},
         {damagedSession2}, {sessionsKept + keptOld(".damaged.2")}, {}, Save::SaveAsItself,
         {".damaged", ".damaged.3"}, ".damaged.2"},
        {"a VQ1V1.0 log cut inside its first session", cut(starts[1] - 2), {},
         {"Error: No Sessions in file or incompatible file\n" + path}, {}, {}},
        {"a template whose blob reaches over the others", written([&](std::vector<uint8_t>& b) {
             StoreLE32(b.data() + layouts[0] + 92, uint32_t(b.size() - (layouts[0] + 96 + 2 * 112)));
         }),
         {26}, {},
         {"The log was saved, but the damaged template \"Layout 01\" was not copied into it." + keptOld(".damaged.2")},
         fourLayouts, Save::Save, {".damaged"}, ".damaged.2"},
        // An entry whose tag the format does not have hides one chunk: the
        // log opens without it and says what it may have held; its save
        // keeps the old file.
        {"the layouts' entry with a damaged tag", tagDamaged(kTagFrpc), {26},
         leftOutAtOpen({"the search criteria", "the layout templates", "the X-Y plot templates", "the chart templates"}),
         {partlyKept + keptOld(".damaged")}, {}},
        {"the user charts' entry with a damaged tag", tagDamaged(kTagChrt), {26},
         leftOutAtOpen({"the search criteria", "the user charts", "the X-Y plot templates", "the chart templates"}),
         {partlyKept + keptOld(".damaged")}, fiveLayouts, Save::Save, {}, "", Kept{true, true, true, 0, 3}},
        {"the channels 33 to 64's entry with a damaged tag", tagDamaged(kTagInpx), {26},
         leftOutAtOpen({"the channels 33 to 64 and their samples", "the search criteria", "the X-Y plot templates",
                        "the chart templates"}),
         {partlyKept + keptOld(".damaged")}, fiveLayouts, Save::Save, {}, "", Kept{false, true, true, 1, 3}},
        {"the bit channels' entry with a damaged tag", tagDamaged(kTagIbit), {26},
         leftOutAtOpen({"the bit channels and their recorded values", "the search criteria", "the X-Y plot templates",
                        "the chart templates"}),
         {partlyKept + keptOld(".damaged")}, fiveLayouts, Save::Save, {}, "", Kept{true, false, true, 1, 3}},
        // Never silently the older headers instead: they hold neither the
        // channels from 33 on, nor the bit channels' values, nor the views.
        {"the session headers' entry with a damaged tag", tagDamaged(kTagFses), {26},
         leftOutAtOpen({"the samples of channels 33 to 64, the bit channels' recorded values and the views' positions "
                        "and scales (the sessions were read from their older headers)",
                        "the search criteria", "the X-Y plot templates", "the chart templates"}),
         {partlyKept + keptOld(".damaged.2")}, fiveLayouts, Save::SaveAsItself, {".damaged"}, ".damaged.2",
         Kept{false, false, false, 1, 3}},
        {"the gauge assignments' entry with a damaged tag", tagDamaged(kTagMetr), {26},
         leftOutAtOpen({"the search criteria", "the gauge assignments", "the X-Y plot templates",
                        "the chart templates"}),
         {partlyKept + keptOld(".damaged")}, fiveLayouts, Save::Save, {}, "", Kept{true, true, true, 1, 0}},
        {"the formula collection's entry with a damaged tag", tagDamaged(kTagClct), {26},
         leftOutAtOpen({"the formula collection", "the search criteria", "the X-Y plot templates",
                        "the chart templates"}),
         {partlyKept + keptOld(".damaged")}, fiveLayouts, Save::Save, {}, "", Kept{}},
        // The end entry is known by its place: nothing lies behind it.
        {"the end entry with a damaged tag",
         written([&](std::vector<uint8_t>& b) { StoreLE32(b.data() + endEntry, ~kTagEnd); }, false, false, true), {26},
         {}, {}, fiveLayouts, Save::Save, {}, "", Kept{}},
        // Behind the break lie only the chunks written after the window information.
        {"the continuation entry before the gauge assignments with a damaged tag",
         written([&](std::vector<uint8_t>& b) { StoreLE32(b.data() + contToGauges, ~kTagCont); }, false, false, true),
         {26},
         {"The directory of this file is damaged: what lies behind the damage could not be read and was left out. It "
          "may have held:\n    the gauge assignments\n    the layout templates\n    the X-Y plot templates\n    the "
          "chart templates\n" + path},
         {partlyKept + keptOld(".damaged")}, {}, Save::Save, {}, "", Kept{true, true, true, 1, 0}},
        // Chunks found whose content does not read whole.
        {"cut inside the gauge assignments",
         written([&](std::vector<uint8_t>& b) { b.resize(gaugesLast + 4 + 200 + 100); }, false, false, true, false),
         {26}, leftOutWhole({"the gauge assignments"}), {partlyKept + keptOld(".damaged")}, {}, Save::Save, {}, "",
         Kept{true, true, true, 1, 0}},
        {"the window information's entry at the file's last two bytes",
         written([&](std::vector<uint8_t>& b) { StoreLE32(b.data() + entryOf.at(kTagWndi) + 4, uint32_t(b.size() - 2)); },
                 false, false, true),
         {26}, leftOutWhole({"the window placement, the session shown and which channels are shown"}),
         {partlyKept + keptOld(".damaged")}, fiveLayouts, Save::Save, {}, "", Kept{}},
        {"a user chart whose size runs past the file",
         written([&](std::vector<uint8_t>& b) { StoreLE32(b.data() + charts + 4 + 1344, uint32_t(b.size())); }, false,
                 false, true),
         {26}, leftOutWhole({"the user charts"}), {partlyKept + keptOld(".damaged")}, fiveLayouts, Save::Save, {}, "",
         Kept{true, true, true, 0, 3}},
        // Each of the three reads whole; the link makes no template of the chart's bytes.
        {"a layout's link into a chart template's bytes",
         written([&](std::vector<uint8_t>& b) { StoreLE32(b.data() + layoutA + 4, afrMap + 96 + 200); }, false,
                 true),
         {26}, {},
         {"The log was saved. The template \"Layout A\" was kept, but its link to the next template is damaged: what "
          "it points at was left out." + keptOld(".damaged")},
         {"Layout A", "XY view", "AFR map"}},
    };
    size_t told = 0;
    auto newlyTold = [&] {
        const std::vector<std::string> all = sink.ShownTexts();
        std::vector<std::string> out(all.begin() + ptrdiff_t(told), all.end());
        told = all.size();
        return out;
    };
    auto sessionsOf = [](const CLogDocument& d) {
        std::vector<const SessionRecord*> out;
        for (const SessionRecord* s = d.sessions; s; s = s->next) out.push_back(s);
        return out;
    };
    // What the reader makes of the file (the window shows it and keeps its
    // own view); after a save the view is the window's.
    auto expectKept = [](const Case& k, const CLogDocument& d, bool view) {
        if (!k.kept || !d.sessions) return;
        const SessionRecord& s = *d.sessions;
        EXPECT_EQ(d.Analog(40) && s.HasSlot(40), k.kept->channel40);
        if (d.Analog(40) && s.HasSlot(40))
            for (int i = 0; i < s.count; ++i) EXPECT_EQ((*s.raw[40])[size_t(i)], (i * 41 + 3) % 1024) << i;
        int set = 0;
        for (int i = 0; i < s.count; ++i) {
            const bool on = d.Bit(0) && (s.bitMasks[size_t(i)] & 1u);
            set += on;
            if (k.kept->bits) EXPECT_EQ(on, i % 2 == 0) << i;
        }
        if (!k.kept->bits) EXPECT_EQ(set, 0);
        if (view) {
            EXPECT_EQ(SecondsToSamples(s.viewStart), k.kept->view ? 5 : 0);
            EXPECT_EQ(s.viewScale, k.kept->view ? 20480 : 0);
        }
        EXPECT_EQ(std::count_if(d.chartSettings.begin(), d.chartSettings.end(), [](auto& c) { return bool(c); }),
                  k.kept->charts);
        const auto* gauges = dynamic_cast<const tqtest::BlockGaugeSet*>(d.gaugeSet.get());
        ASSERT_NE(gauges, nullptr);
        EXPECT_EQ(gauges->block.size(), k.kept->gauges ? tqtest::GaugeBlockOf(k.kept->gauges).size() : 0u);
    };
    const std::vector<std::string> copyEnds = {".damaged", ".damaged.2", ".damaged.3", ".damaged.4"};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        for (const std::string& end : copyEnds) std::remove((path + end).c_str());
        for (const std::string& end : k.earlier) std::ofstream(path + end) << "kept earlier";
        const std::vector<uint8_t> bytes = k.file();
        {
            std::ofstream out(path, std::ios::binary | std::ios::trunc);
            out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
        }
        if (k.kept) {
            std::unique_ptr<CLogDocument> read;
            ASSERT_EQ(CLogFileReader().ReadLog(path, read), 0);
            expectKept(k, *read, true);
        }
        newlyTold();
        CLogGraphDlg* w = files.OpenLogFile(path);
        EXPECT_EQ(newlyTold(), k.atOpen);
        if (k.counts.empty()) {
            EXPECT_EQ(w, nullptr);
            EXPECT_EQ(FileWindowCount(), 0);
            continue;
        }
        EXPECT_NE(w, nullptr);
        if (!w) continue;
        std::vector<int> counts;
        std::vector<RawArray> codes;
        for (const SessionRecord* s : sessionsOf(*w->Document())) {
            counts.push_back(s->count);
            EXPECT_LE(s->displayed, s->count);
            EXPECT_GE(s->displayed, 0);
            EXPECT_TRUE(std::isfinite(s->viewStart) && s->viewStart >= 0);
            codes.push_back(*s->raw[0]);
        }
        EXPECT_EQ(counts, k.counts);

        if (k.save == Save::SaveAsItself) {
            LogWindowEnv().chooseSavePath = [&](CLogGraphDlg&, const std::string&) { return path; };
            w->OnCommand(kCmdSaveAs);
            LogWindowEnv().chooseSavePath = nullptr;
        } else {
            w->OnCommand(kCmdSave);
        }
        EXPECT_EQ(newlyTold(), k.atSave);
        EXPECT_EQ(tqtest::AllTemplateNames(path), k.templates);
        // The copy holds the old file; those kept earlier are as they were.
        for (const std::string& end : copyEnds) {
            const bool earlier = std::find(k.earlier.begin(), k.earlier.end(), end) != k.earlier.end();
            const bool keptNow = !k.atSave.empty() && end == (*k.keptEnd ? k.keptEnd : ".damaged");
            EXPECT_EQ(std::filesystem::exists(path + end), earlier || keptNow) << end;
            if (earlier) EXPECT_EQ(tqtest::FileBytes(path + end), "kept earlier") << end;
            if (keptNow) EXPECT_EQ(tqtest::ReadAll(path + end), bytes) << end;
        }
        // A second save has nothing more to keep.
        w->OnCommand(kCmdSave);
        EXPECT_EQ(newlyTold(), std::vector<std::string>{});
        DeleteLogWindows();

        // Opened again: the same sessions and samples, a view inside them, nothing to tell.
        w = files.OpenLogFile(path);
        EXPECT_NE(w, nullptr);
        if (!w) continue;
        EXPECT_EQ(newlyTold(), std::vector<std::string>{});
        std::vector<int> again;
        size_t i = 0;
        for (const SessionRecord* s : sessionsOf(*w->Document())) {
            again.push_back(s->count);
            EXPECT_LE(s->displayed, s->count);
            if (i < codes.size()) EXPECT_EQ(*s->raw[0], codes[i]);
            ++i;
        }
        EXPECT_EQ(again, k.counts);
        std::unique_ptr<CLogDocument> saved;
        ASSERT_EQ(CLogFileReader().ReadLog(path, saved), 0);
        expectKept(k, *saved, false);
        for (const SessionRecord* s : sessionsOf(*saved)) EXPECT_LT(SecondsToSamples(s->viewStart), std::max(1, int(s->count)));
        DeleteLogWindows();
    }
    for (const std::string& end : copyEnds) std::remove((path + end).c_str());
    SetLegacyLogLoader(nullptr, nullptr);
}

TEST_F(FileOpeningTest, HandedOverLoggerFileRaisesItsOpenTwinAndDropsOpenEach) {
    const std::string q32 = dir / "RUN.Q32";
    const std::string cmd = std::string(ZNXSIM_PATH) + " --write-q32 '" + q32 + "' --frames 30";
    ASSERT_EQ(std::system(cmd.c_str()), 0);

    files.OnOpenFileAtom(q32);
    ASSERT_EQ(FileWindowCount(), 1);
    EXPECT_EQ(LogWindows().fileHead->Document()->filePath, dir / "RUN.log");
    files.OnOpenFileAtom(q32);
    EXPECT_EQ(FileWindowCount(), 1);

    // Each dropped log opens in turn; other files are passed over without a word.
    files.OnDropFiles({log, text, dif});
    EXPECT_EQ(FileWindowCount(), 3);
    EXPECT_TRUE(sink.ShownTexts().empty());
}

TEST(Splash, BlackFrameShadowAndPicture) {
    tqtest::TestApplication();
    QImage picture(20, 10, QImage::Format_RGB32);
    picture.fill(Qt::red);
    const QImage s = DrawSplash(picture);
    ASSERT_EQ(s.size(), QSize(28, 18));
    struct Point {
        int x, y;
        QColor colour;
    };
    const Point points[] = {
        {0, 0, Qt::black},       {1, 1, Qt::black},       {2, 2, Qt::red},          {21, 11, Qt::red},
        {22, 5, Qt::black},      {23, 13, Qt::black},     {24, 5, Qt::darkGray},    {27, 17, Qt::darkGray},
        {10, 14, Qt::darkGray},  {27, 1, Qt::transparent}, {1, 17, Qt::transparent},
    };
    for (const Point& p : points)
        EXPECT_EQ(s.pixelColor(p.x, p.y).rgba(), p.colour.rgba()) << p.x << "," << p.y;
}
