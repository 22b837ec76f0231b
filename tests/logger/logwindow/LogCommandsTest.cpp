// The log window's rules without a window: what greys and checks, the fuel
// table, the accelerators, the histogram's counting and the paste's matching.
#include "logwindow/HistogramModel.h"
#include "logwindow/LogCommands.h"
#include "logwindow/SessionPaste.h"
#include "logwindow/panes/ChannelGroups.h"

#include "GraphFixture.h"

#include <Qt>
#include <gtest/gtest.h>

using namespace tq;

namespace {

// The menu of a file log with samples, two sessions, nothing selected.
LogCommandState FileLog() {
    // A file window whose log has 200 samples overall and 100 in the current session. Three of its
    // four channels are not bit channels, so New Chart is enabled; the twoChannels case drops that
    // to two to grey it.
    LogCommandState s;
    s.fileWindow = true;
    s.totalSamples = 200;
    s.currentSamples = 100;
    s.sessions = 2;
    s.channels = 4;
    s.nonBitChannels = 3;
    return s;
}

// Built from FileLog as the realtime window while it records and shows the recording session. It
// keeps a selection edge and a computed channel, so the rows that use it show Copy-like and
// Recalculate commands greying because of the recording, not for lack of data.
LogCommandState RecordingView() {
    LogCommandState s = FileLog();
    s.fileWindow = false;
    s.realtimeWindow = true;
    s.recording = true;
    s.recordingView = true;
    s.selectionEdges = 1;
    s.computedChannels = 1;
    return s;
}

} // namespace

// Each row runs one command id against one state through EvaluateCommand and checks both enabled
// and checked. The what text is streamed into both expectations so a failure names its row.
TEST(LogCommands, EnablingRulesAsOneTable) {
    struct Case {
        const char* what;
        int id;
        LogCommandState state;
        bool enabled;
        bool checked;
    };
    // Clearing recording and recordingView leaves an idle realtime window: Record New becomes
    // enabled and Stop greys.
    LogCommandState idleRealtime = RecordingView();
    idleRealtime.recording = idleRealtime.recordingView = false;
    // Both sample counts at zero grey Save and Select Session, while Save Session, the exports and
    // Cascade stay enabled.
    LogCommandState empty = FileLog();
    empty.totalSamples = empty.currentSamples = 0;
    // Five selection edges, a clipboard session, an overlay and graphTool 1 together enable Copy,
    // Paste New Session, Remove Overlay and Delete Selection, and check Scroll Overlay.
    LogCommandState selected = FileLog();
    selected.selectionEdges = 5;
    selected.clipboardSession = true;
    selected.overlay = true;
    selected.graphTool = 1;
    LogCommandState oneSession = FileLog();
    oneSession.sessions = 1;
    // A mixture channel at 14.7 shown as lambda checks the lambda item, while the fuel items grey
    // yet gasoline stays checked.
    LogCommandState lambda = FileLog();
    lambda.mixtureChannel = true;
    lambda.stoichRatio = 14.7f;
    // Showing AFR at 14.7 enables the fuel items and checks only the first one; the entry five
    // after it stays unchecked.
    LogCommandState afr = lambda;
    afr.mixtureShowsAfr = true;
    // At 12.3 the custom fuel item is the checked one.
    LogCommandState custom = afr;
    custom.stoichRatio = 12.3f;
    // With no free X-Y plot slot left, New X-Y Plot greys.
    LogCommandState xyFull = FileLog();
    xyFull.freeXYPlotSlot = false;
    LogCommandState twoChannels = FileLog();
    twoChannels.nonBitChannels = 2;
    // A min/max channel and secondsOnly enable Hide Marker Lines and check Seconds Only; FileLog
    // alone greys Hide Marker Lines.
    LogCommandState marker = FileLog();
    marker.minMaxChannel = 3;
    marker.secondsOnly = true;

    const Case cases[] = {
        {"record in a file window", kCmdRecordNew, FileLog(), false, false},
        {"record in the idle realtime window", kCmdRecordNew, idleRealtime, true, false},
        {"triggered record while recording", kCmdRecordTriggered, RecordingView(), false, false},
        {"stop while recording", kCmdStopRecording, RecordingView(), true, false},
        {"stop when idle", kCmdStopRecording, idleRealtime, false, false},
        {"playback while recording", kCmdPlaybackMenu, RecordingView(), false, false},
        {"save with samples", kCmdSave, FileLog(), true, false},
        {"save without samples", kCmdSave, empty, false, false},
        {"save as while recording", kCmdSaveAs, RecordingView(), false, false},
        {"print while recording", kCmdPrint, RecordingView(), false, false},
        {"save session always", kCmdSaveSession, empty, true, false},
        {"exports always", kCmdExportSessionText, empty, true, false},
        {"copy without selection", kCmdCopy, FileLog(), false, false},
        {"copy with selection", kCmdCopy, selected, true, false},
        {"paste without clipboard", kCmdPasteOverlay, FileLog(), false, false},
        {"paste new session with clipboard", kCmdPasteNewSession, selected, true, false},
        {"remove overlay", kCmdRemoveOverlay, selected, true, false},
        {"select whole empty session", kCmdSelectSession, empty, false, false},
        {"delete selection", kCmdDeleteSelection, selected, true, false},
        {"delete selection in recording view", kCmdDeleteSelection, RecordingView(), false, false},
        {"delete the only session", kCmdDeleteSession, oneSession, false, false},
        {"delete session while recording into it", kCmdDeleteSession, RecordingView(), false, false},
        {"delete one of two sessions", kCmdDeleteSession, FileLog(), true, false},
        {"recalculate without math", kCmdRecalculateMath, FileLog(), false, false},
        {"recalculate in recording view", kCmdRecalculateMath, RecordingView(), false, false},
        {"AFR item on a lambda log", kCmdMixtureAfr, lambda, true, false},
        {"lambda item on a lambda log", kCmdMixtureLambda, lambda, true, true},
        {"lambda item without mixture", kCmdMixtureLambda, FileLog(), false, false},
        {"gasoline at 14.7", kCmdFuelFirst, afr, true, true},
        {"diesel at 14.7", kCmdFuelFirst + 5, afr, true, false},
        {"custom at 12.3", kCmdFuelCustom, custom, true, true},
        {"fuel while lambda", kCmdFuelFirst, lambda, false, true},
        {"hand tool", kCmdHandMenu, FileLog(), true, true},
        {"selection tool in recording view", kCmdSelectionTool, RecordingView(), false, false},
        {"scroll overlay", kCmdScrollOverlay, selected, true, true},
        {"scroll overlay without one", kCmdScrollOverlay, FileLog(), false, false},
        {"hide marker lines", kCmdHideMarkerLines, marker, true, false},
        {"hide marker lines without", kCmdHideMarkerLines, FileLog(), false, false},
        {"seconds only", kCmdSecondsOnly, marker, true, true},
        {"new X-Y plot", kCmdNewXYPlotMenu, FileLog(), true, false},
        {"33rd X-Y plot", kCmdNewXYPlotMenu, xyFull, false, false},
        {"X-Y in recording view", kCmdNewXYPlotMenu, RecordingView(), false, false},
        {"chart with two channels", kCmdNewChart, twoChannels, false, false},
        {"chart with three", kCmdNewChart, FileLog(), true, false},
        {"cascade always", kCmdCascade, empty, true, false},
    };
    for (const Case& c : cases) {
        const CommandUi ui = EvaluateCommand(c.id, c.state);
        EXPECT_EQ(ui.enabled, c.enabled) << c.what;
        EXPECT_EQ(ui.checked, c.checked) << c.what;
    }

    // The realtime window greys the Delete and Configure popups. A file log with four channels
    // allows Delete, but one with a single channel does not.
    LogCommandState realtime = idleRealtime;
    EXPECT_FALSE(PopupEnabled(LogPopup::Delete, realtime));
    EXPECT_FALSE(PopupEnabled(LogPopup::Configure, realtime));
    EXPECT_TRUE(PopupEnabled(LogPopup::Delete, FileLog()));
    LogCommandState oneChannel = FileLog();
    oneChannel.channels = 1;
    EXPECT_FALSE(PopupEnabled(LogPopup::Delete, oneChannel));
    EXPECT_FALSE(PopupEnabled(LogPopup::Smooth, RecordingView()));
    // With templatesUsable cleared and nothing recording, the file window greys its Templates
    // popup.
    LogCommandState dif = FileLog();
    dif.templatesUsable = false;
    EXPECT_FALSE(PopupEnabled(LogPopup::Templates, dif));
    // While a recording runs only the realtime window greys its templates.
    LogCommandState fileDuringRecording = dif;
    fileDuringRecording.recording = true;
    EXPECT_TRUE(PopupEnabled(LogPopup::Templates, fileDuringRecording));
    EXPECT_FALSE(PopupEnabled(LogPopup::Templates, RecordingView()));
}

// The extension is matched without regard to case, another extension is refused, and a name that
// is only the extension is refused as well.
TEST(LogCommands, TemplatesServeOnlyLogPaths) {
    EXPECT_TRUE(TemplatesUsableForPath(""));
    EXPECT_TRUE(TemplatesUsableForPath("/x/run.LOG"));
    EXPECT_FALSE(TemplatesUsableForPath("/x/run.dif"));
    EXPECT_FALSE(TemplatesUsableForPath(".log"));
}

// Parsed ratios are rounded to tenths: 12.34 gives 12.3, and 14.66 gives 14.7 despite its leading
// space. The values 1 and 0.5 are refused, as is text that is not a number. Formatting 0.0 yields
// 14.7, and 9.0 keeps one decimal. FuelIndexOfRatio finds 17.2 at index 4, but 14.70001 finds
// nothing, so the lookup does not round.
TEST(LogCommands, CustomFuelIsBroughtToTenths) {
    EXPECT_EQ(ParseCustomFuel("12.34"), 12.3f);
    EXPECT_EQ(ParseCustomFuel(" 14.66"), 14.7f);
    EXPECT_EQ(ParseCustomFuel("1"), std::nullopt);
    EXPECT_EQ(ParseCustomFuel("0.5"), std::nullopt);
    EXPECT_EQ(ParseCustomFuel("abc"), std::nullopt);
    EXPECT_EQ(CustomFuelText(0.0f), "14.7");
    EXPECT_EQ(CustomFuelText(9.0f), "9.0");
    EXPECT_EQ(FuelIndexOfRatio(17.2f), 4);
    EXPECT_EQ(FuelIndexOfRatio(14.70001f), -1);
}

// The table holds 36 entries, and a key resolves to the command of its first entry. Delete and
// Shift+Delete map to different commands, and Ctrl+Q has no entry, so it gives 0.
TEST(LogCommands, FirstAcceleratorOfAKeyWins) {
    ASSERT_EQ(kAcceleratorEntries, 36);
    // Ctrl+N starts nothing: its first entry names a command nobody handles.
    EXPECT_EQ(AcceleratorCommand(Qt::CTRL | Qt::Key_N), 57600);
    EXPECT_EQ(AcceleratorCommand(Qt::Key_Delete), kCmdDeleteSelection);
    EXPECT_EQ(AcceleratorCommand(Qt::SHIFT | Qt::Key_Delete), kCmdDeleteSession);
    EXPECT_EQ(AcceleratorCommand(Qt::CTRL | Qt::Key_Space), kCmdStopRecording);
    EXPECT_EQ(AcceleratorCommand(Qt::CTRL | Qt::Key_Up), 1057);
    EXPECT_EQ(AcceleratorCommand(Qt::Key_Pause), 32835);
    EXPECT_EQ(AcceleratorCommand(Qt::CTRL | Qt::Key_Q), 0);
}

// ------------------------------------------------------------------ histogram

TEST(Histogram, CountsTheSelectionOnlyAndKeepsARangeOf128) {
    test::GraphLog log;
    CChannel* c = log.AddChannel(0, 0.0f, 1023.0f);
    c->name = "Boost";
    c->unit = "kPa";
    // Codes 100..199, one each; samples 10..19 selected.
    SessionRecord* s = log.AddSession(100, [](int, int i) { return 100 + i; });
    for (int i = 10; i < 20; ++i) s->flags[size_t(i)] = int16_t(kSampleSelected);

    // The same session is counted twice, once over every sample and once over the flagged samples
    // only. The selection covers codes 110..119, whose average is (110 + 119) / 2 = 114.5.
    HistogramStats all, sel;
    ComputeHistogram(*c, 0, *s, false, all);
    ComputeHistogram(*c, 0, *s, true, sel);
    EXPECT_EQ(all.count, 100);
    EXPECT_EQ(all.firstBin, 100);
    EXPECT_EQ(all.lastBin, 199);
    EXPECT_EQ(sel.count, 10);
    EXPECT_EQ(sel.firstBin, 110);
    EXPECT_EQ(sel.lastBin, 119);
    EXPECT_EQ(sel.averageText, "114.50 kPa");
    EXPECT_EQ(sel.maxText, "119.00 kPa");
    EXPECT_EQ(sel.minText, "110.00 kPa");
    EXPECT_EQ(sel.spreadText, "9.00 kPa");
    EXPECT_EQ(sel.timeText, FormatSampleTime(0, 10));
    // Ten codes wide: drawn over 128.
    EXPECT_EQ(sel.minBin, 110);
    // The drawn range starts at the first counted bin and runs 128 further: 110 + 128 = 238.
    EXPECT_EQ(sel.maxBin, 238);

    // One code only, near the top: the range ends at 1023.
    SessionRecord* flat = log.AddSession(50, [](int, int) { return 1000; });
    HistogramStats one;
    ComputeHistogram(*c, 0, *flat, false, one);
    // 1000 + 128 would pass 1023, so the range slides down to 895..1023 instead.
    EXPECT_EQ(one.minBin, 1023 - 128);
    EXPECT_EQ(one.maxBin, 1023);
    EXPECT_EQ(one.averageText, "1000.000 kPa");  // equal ends: three decimals
    // All 50 samples fall in one bin. The call returns 50 and leaves one entry in columns for each
    // of the 300 requested.
    std::vector<int32_t> columns;
    EXPECT_EQ(LayoutHistogramColumns(one, 300, columns), 50);
    EXPECT_EQ(columns.size(), 300u);
}

TEST(Histogram, UnitAndNameAndEmptySelection) {
    // Codes 300..319 average 309.5. At 10 rpm per code (10230 over 1023) that is 3095. The unit is
    // dropped because it equals the name when case is ignored.
    test::GraphLog log;
    CChannel* rpm = log.AddChannel(0, 0.0f, 10230.0f);
    rpm->name = "RPM";
    rpm->unit = "rpm";
    SessionRecord* s = log.AddSession(20, [](int, int i) { return 300 + i; });
    HistogramStats st;
    ComputeHistogram(*rpm, 0, *s, false, st);
    // A unit that repeats the name is left out; a tick step of 100 divides the labels.
    EXPECT_EQ(st.averageText, "3095");
    EXPECT_EQ(st.labelFactor, 100.0f);
    EXPECT_EQ(st.unitCaption, "x 100 rpm");

    // Nothing is flagged as selected, so the count is zero and the text fields fall back to "-".
    HistogramStats none;
    ComputeHistogram(*rpm, 0, *s, true, none);
    EXPECT_EQ(none.count, 0);
    EXPECT_EQ(none.averageText, "-");
    EXPECT_EQ(none.timeText, "-");
}

TEST(Histogram, TheDrawnRangeSpans128CodesWhateverTheSteps) {
    // One code only, a value per code: the drawn range runs 128 values up from it.
    for (int steps : {256, 1024, 4096}) {
        test::GraphLog log;
        // A range of 0..steps-1 gives one value per code, so the expected values equal codes 100
        // and 228 at every step count.
        CChannel* c = log.AddChannel(0, 0.0f, float(steps - 1), steps);
        SessionRecord* s = log.AddSession(10, [](int, int) { return 100; });
        HistogramStats st;
        ComputeHistogram(*c, 0, *s, false, st);
        EXPECT_FLOAT_EQ(st.rangeLowValue, 100.0f) << steps;
        EXPECT_FLOAT_EQ(st.rangeHighValue, 228.0f) << steps;
    }
}

// 5500 steps are scaled onto bins 0..1023. Code 0 lands in the first bin, 5499 in the last, and
// 2750, half the range, in bin 512.
TEST(Histogram, ChannelsOfManyStepsFitTheBins) {
    test::GraphLog log;
    CChannel* wide = log.AddChannel(0, 0.0f, 5499.0f, 5500);
    SessionRecord* s = log.AddSession(3, [](int, int i) { return i == 0 ? 0 : i == 1 ? 2750 : 5499; });
    HistogramStats st;
    ComputeHistogram(*wide, 0, *s, false, st);
    EXPECT_EQ(st.firstBin, 0);
    EXPECT_EQ(st.lastBin, 1023);
    EXPECT_EQ(st.bins[512], 1);
    EXPECT_EQ(st.count, 3);
}

// ------------------------------------------------------------------ groups

TEST(ChannelGroupsTest, LikeChannelsGroupAndOneBitChannelStaysAlone) {
    // Slots 0, 1 and 3 are Volt 0..5, slot 4 is VOLT 0..5, and slot 2 is volt 0..12. The group
    // that forms takes 0, 1, 3 and 4, so unit case is ignored but a different range keeps slot 2
    // out. A lone bit channel forms no group.
    test::GraphLog log;
    for (int slot : {0, 1, 3}) log.AddChannel(slot, 0.0f, 5.0f)->unit = "Volt";
    log.AddChannel(2, 0.0f, 12.0f)->unit = "volt";
    log.AddChannel(4, 0.0f, 5.0f)->unit = "VOLT";
    auto bit = std::make_unique<CChannel>(70, false, false, 1.0f);
    bit->kind = znx::kKindBit;
    log.doc.PlaceBit(0, std::move(bit));
    // A limit of 96 lets bit channels in; bit slots are numbered from 64, so bits 0 and 5 appear
    // as 64 and 69 once a second bit joins.
    std::vector<ChannelGroup> g = BuildChannelGroups(log.doc, 96);
    ASSERT_EQ(g.size(), 1u);
    EXPECT_EQ(g[0].members, (std::vector<int>{0, 1, 3, 4}));

    auto bit2 = std::make_unique<CChannel>(71, false, false, 1.0f);
    bit2->kind = znx::kKindBit;
    log.doc.PlaceBit(5, std::move(bit2));
    g = BuildChannelGroups(log.doc, 96);
    ASSERT_EQ(g.size(), 2u);
    EXPECT_TRUE(g[1].bits);
    EXPECT_EQ(g[1].members, (std::vector<int>{64, 69}));
    // An X-Y plot lists the analog slots only.
    EXPECT_EQ(BuildChannelGroups(log.doc, 64).size(), 1u);
}

// ------------------------------------------------------------------ paste

TEST(SessionPasteTest, ChannelsMatchByNameAndUnlikeOnesLoseTheirData) {
    // Target names differ only in case and order from the source. "Other" matches by name but
    // lands on a mixture channel, so only two channels match.
    test::GraphLog from, to;
    from.AddChannel(0, 0.0f, 1023.0f)->name = "Boost";
    from.AddChannel(1, 0.0f, 1023.0f)->name = "EGT";
    from.AddChannel(2, 0.0f, 1023.0f)->name = "Other";
    to.AddChannel(0, 0.0f, 1023.0f)->name = "egt";
    to.AddChannel(1, 0.0f, 1023.0f)->name = "BOOST";
    CChannel* afr = to.AddChannel(2, 0.0f, 1023.0f);
    afr->name = "Other";
    afr->kind = znx::kKindAfr;  // a mixture channel takes only a mixture channel
    // Each raw value is slot * 100 + sample index, so sample 2 of source slot 1 (EGT) reads 102.
    SessionRecord* s = from.AddSession(4, [](int slot, int i) { return slot * 100 + i; });

    // AdaptPastedSession rearranges the cloned session in place to the target's slots and drops
    // the data of slots that found no partner.
    std::unique_ptr<SessionRecord> copy(CloneSession(nullptr, s));
    EXPECT_EQ(AdaptPastedSession(to.doc, &from.doc, *copy, nullptr), 2);
    ASSERT_TRUE(copy->HasSlot(0) && copy->HasSlot(1));
    EXPECT_EQ((*copy->raw[0])[2], 102);  // EGT moved to slot 0
    EXPECT_EQ((*copy->raw[1])[2], 2);    // Boost to slot 1
    EXPECT_FALSE(copy->HasSlot(2));

    test::GraphLog stranger;
    stranger.AddChannel(0, 0.0f, 1023.0f)->name = "Lambda2";
    std::unique_ptr<SessionRecord> other(CloneSession(nullptr, s));
    // A target with no matching name returns 0. With the source document itself as target the call
    // returns 1, and with no source document it returns 0.
    EXPECT_EQ(AdaptPastedSession(stranger.doc, &from.doc, *other, nullptr), 0);
    EXPECT_EQ(AdaptPastedSession(from.doc, &from.doc, *other, nullptr), 1);
    EXPECT_EQ(AdaptPastedSession(from.doc, nullptr, *other, nullptr), 0);
}

