/*
 * Tests the dashboard's menu model with no window involved. The menu tree from DashboardMenu is
 * walked for ids, and DashboardMenuStates maps a DashboardState to an enabled and checked pair per
 * id; each enabling rule starts from the same running state with one change applied. The custom
 * mixture ratio is tested as a parse-and-format pair, the recent-file list through its add and
 * pruning steps, and the Logs menu through a model that hands out ids, orders items by where the
 * log is and frees ids on removal.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <set>

#include "dashboard/DashboardCommands.h"
#include "testsupport/TempDir.h"

using namespace tq::dash;

namespace {

// Walks the tree depth-first, including the children of every entry, and skips entries whose id is
// 0.
void CollectIds(const std::vector<MenuEntry>& entries, std::vector<int>* ids) {
    for (const MenuEntry& e : entries) {
        if (e.id != 0) ids->push_back(e.id);
        CollectIds(e.children, ids);
    }
}

// The starting state for every rule: running, chain online, data shown, six gauge windows, with
// the other fields at their defaults.
DashboardState Running() {
    DashboardState s;
    s.runState = 1;
    s.chainOnline = true;
    s.dataShown = true;
    s.gaugeWindows = 6;
    return s;
}

} // namespace

TEST(DashboardMenu, EveryIdIsUniqueAndTheSystemsOwn) {
    std::vector<int> ids;
    CollectIds(DashboardMenu(), &ids);
    // The set is smaller than the vector whenever some id appears twice.
    EXPECT_EQ(std::set<int>(ids.begin(), ids.end()).size(), ids.size());
    // A sample of the numbers other programs and files know.
    for (int id : {32883, 32888, 37737, 57600, 36965, 36966, 37005, 32830, 57601, 32833, 35901, 32834, 32776, 37190,
                   36991, 36235, 36236, 36238, 36239, 36244, 36245, 37742, 36231, 36233, 37139, 37140, 32799, 36249,
                   32800, 32825, 32826, 32827, 37221, 37155, 37032, 37142, 37023, 37154, 35958, 37152, 37138, 36974,
                   36975, 37192, 36996, 36997, 16})
        EXPECT_NE(std::find(ids.begin(), ids.end(), id), ids.end()) << id;
    EXPECT_EQ(MenuItemText(kCmdConnect), "Connect...");
    EXPECT_EQ(MenuItemText(kCmdExit), "Exit");
}

// One row per rule: the state it starts from, what it changes, the id and
// the expected enabled and checked states.
TEST(DashboardMenu, EnablingRules) {
    struct Row {
        const char* what;
        std::function<void(DashboardState&)> change;
        int id;
        bool enabled, checked;
    };
    const std::vector<Row> rows = {
        {"connect greyed while running", [](auto&) {}, kCmdConnect, false, false},
        {"connect offered when idle", [](auto& s) { s.runState = 0; }, kCmdConnect, true, false},
        {"toolbar connect shows the connection", [](auto&) {}, kBtnConnect, true, true},
        {"input import greyed while running", [](auto&) {}, kCmdImportInputDescription, false, false},
        {"input import greyed with a realtime window",
         [](auto& s) { s.runState = 0, s.realtimeWindow = true; }, kCmdImportInputDescription, false, false},
        {"input import when idle", [](auto& s) { s.runState = 0; }, kCmdImportInputDescription, true, false},
        {"logger import greyed while recording", [](auto& s) { s.recording = true; }, kCmdImportLoggerLog, false,
         false},
        {"download greyed while recording", [](auto& s) { s.recording = true; }, kCmdDownloadMeterLog, false, false},
        {"new log when data is shown", [](auto&) {}, kCmdNewRealtimeLog, true, false},
        {"new log needs data shown", [](auto& s) { s.dataShown = false; }, kCmdNewRealtimeLog, false, false},
        {"new log needs the chain", [](auto& s) { s.chainOnline = false; }, kCmdNewTriggeredLog, false, false},
        {"no new log while recording", [](auto& s) { s.recording = true; }, kCmdNewTriggeredLog, false, false},
        {"reset needs a running link", [](auto& s) { s.runState = 0; }, kCmdResetMeterLog, false, false},
        {"reset while running", [](auto&) {}, kCmdResetMeterLog, true, false},
        {"autoconnect checked", [](auto& s) { s.autoconnect = true; }, kCmdAutoconnect, true, true},
        {"channels locked while the realtime window records",
         [](auto& s) { s.recording = s.realtimeWindow = s.realtimeRecordingSession = true; }, kPopupChannels, false,
         false},
        {"wizard button locked while recording",
         [](auto& s) { s.recording = s.realtimeWindow = s.realtimeRecordingSession = true; }, kBtnWizard, false,
         false},
        {"32 gauges grey add", [](auto& s) { s.gaugeWindows = 32; }, kCmdAddGauge, false, false},
        {"31 gauges allow add", [](auto& s) { s.gaugeWindows = 31; }, kCmdAddGauge, true, false},
        {"32 gauges grey the add button", [](auto& s) { s.gaugeWindows = 32; }, kBtnAddGauge, false, false},
        {"edit needs one selected", [](auto& s) { s.selectedGauges = 1; }, kCmdEditGauge, true, false},
        {"two selected grey edit", [](auto& s) { s.selectedGauges = 2; }, kCmdEditGauge, false, false},
        {"delete needs a selection", [](auto&) {}, kCmdDeleteGauge, false, false},
        {"to front with one selected", [](auto& s) { s.selectedGauges = 1; }, kCmdBringToFront, true, false},
        {"align needs two", [](auto& s) { s.selectedGauges = 1; }, kPopupAlign, false, false},
        {"distribute with two", [](auto& s) { s.selectedGauges = 2; }, kPopupDistribute, true, false},
        {"fuel type greyed for lambda", [](auto&) {}, kPopupFuelType, false, false},
        {"fuel type for AFR", [](auto& s) { s.mixtureLambda = false; }, kPopupFuelType, true, false},
        {"gasoline checked at 14.7", [](auto&) {}, kCmdFuelGasoline, true, true},
        {"custom unchecked at 14.7", [](auto&) {}, kCmdFuelCustom, true, false},
        {"LPG at 15.5", [](auto& s) { s.ratio = 15.5f; }, kCmdFuelLpg, true, true},
        {"custom at 15.6", [](auto& s) { s.ratio = 15.6f; }, kCmdFuelCustom, true, true},
        // A ratio read back as a float32 must still match its item.
        {"diesel from a float32", [](auto& s) { s.ratio = float(double(14.6f)); }, kCmdFuelDiesel, true, true},
        {"device ratio checked by autoafr", [](auto&) {}, kCmdFuelFromDevice, true, true},
        {"lambda checked", [](auto&) {}, kCmdMixtureLambda, true, true},
        {"AFR checked", [](auto& s) { s.mixtureLambda = false; }, kCmdMixtureAfr, true, true},
        {"ring colour greyed for background rings", [](auto& s) { s.ringStyle = 5; }, kCmdRingColor, false, false},
        {"ring style checked", [](auto& s) { s.ringStyle = 6; }, kCmdRingRoundedBackground, true, true},
        {"logs greyed when none", [](auto&) {}, kPopupLogs, false, false},
        {"logs with a window", [](auto& s) { s.anyLogs = true; }, kPopupLogs, true, false},
        {"recent greyed when empty", [](auto&) {}, kPopupRecentFiles, false, false},
        {"US units checked", [](auto& s) { s.units = 1; }, kCmdUnitsUs, true, true},
        {"full screen allowed", [](auto& s) { s.fullScreenAllowed = true; }, kCmdFullScreenAllowed, true, true},
    };
    // Each row starts from a fresh copy of the running state, so the changes made by earlier rows
    // do not carry over.
    for (const Row& r : rows) {
        DashboardState s = Running();
        r.change(s);
        const auto states = DashboardMenuStates(s);
        const auto it = states.find(r.id);
        // An id absent from the map counts as a default ItemState.
        const ItemState st = it == states.end() ? ItemState{} : it->second;
        EXPECT_EQ(st.enabled, r.enabled) << r.what;
        EXPECT_EQ(st.checked, r.checked) << r.what;
    }
}

TEST(DashboardMenu, CustomRatio) {
    struct Case {
        const char* text;
        bool ok;
        float ratio;
    };
    // Accepted texts are rounded to one decimal, 15.55 to 15.6 and "6.44 " with its trailing space
    // to 6.4; "1", "0.9", letters, an empty string and "12x" are rejected.
    const Case cases[] = {{"15.55", true, 15.6f}, {"14.7", true, 14.7f}, {"1", false, 0},   {"0.9", false, 0},
                          {"abc", false, 0},      {"", false, 0},        {"12x", false, 0}, {"6.44 ", true, 6.4f}};
    for (const Case& c : cases) {
        float r = 0;
        EXPECT_EQ(ParseCustomRatio(c.text, &r), c.ok) << c.text;
        if (c.ok) {
            EXPECT_FLOAT_EQ(r, c.ratio) << c.text;
        }
    }
    // A ratio of 0 is formatted as "14.7".
    EXPECT_EQ(CustomRatioText(0), "14.7");
    EXPECT_EQ(CustomRatioText(15.55f), "15.6");
}

TEST(DashboardMenu, RecentFilesKeepFourNewestFirstAndDropDeletedOnes) {
    tqtest::TempDir dir("tqrecent");
    std::array<std::string, tq::kRecentFiles> files;
    std::vector<std::string> paths;
    // Six files are created and added in turn, so run6 is the newest.
    for (int i = 1; i <= 6; ++i) {
        paths.push_back(dir.path() + "/run" + std::to_string(i) + ".LOG");
        std::ofstream(paths.back()) << "x";
        tq::AddRecentFile(files, &paths.back());
    }
    auto items = RecentFileItems(files);
    // Only four are kept, newest first: run6 down to run3, the first carrying kCmdRecentFileFirst.
    ASSERT_EQ(items.size(), 4u);
    EXPECT_EQ(items[0].id, kCmdRecentFileFirst);
    EXPECT_EQ(items[0].text, ".../run6.LOG");
    EXPECT_EQ(items[3].text, ".../run3.LOG");
    // paths[4] is run5; adding null removes the deleted file, so run6, run4 and run3 remain, and
    // run4 moves to index 1 with id first + 1.
    std::remove(paths[4].c_str());  // run5
    tq::AddRecentFile(files, nullptr);
    items = RecentFileItems(files);
    ASSERT_EQ(items.size(), 3u);
    EXPECT_EQ(items[1].text, ".../run4.LOG");
    EXPECT_EQ(items[1].id, kCmdRecentFileFirst + 1);
}

TEST(DashboardMenu, LogsItemsTakeTheLowestFreeIdAndTheirPlace) {
    LogsMenuModel logs;
    // Each Add returns the lowest free id, starting at kCmdLogsFirst.
    EXPECT_EQ(logs.Add("/logs/a.log", LogsPlace::File, false), kCmdLogsFirst);
    EXPECT_EQ(logs.Add("Realtime Log", LogsPlace::Realtime, true), kCmdLogsFirst + 1);
    EXPECT_EQ(logs.Add("Device Memory Log", LogsPlace::DeviceMemory, true), kCmdLogsFirst + 2);
    // Realtime first, the meter's log after it, then the files.
    EXPECT_EQ(logs.Order(), (std::vector<int>{kCmdLogsFirst + 1, kCmdLogsFirst + 2, kCmdLogsFirst}));
    // Removal matches the path regardless of case; a second removal of the same log finds nothing
    // and returns false.
    EXPECT_TRUE(logs.Remove("/LOGS/A.LOG"));
    EXPECT_FALSE(logs.Remove("/logs/a.log"));
    // The id freed by the removal is handed out again.
    EXPECT_EQ(logs.Add("/logs/b.log", LogsPlace::File, true), kCmdLogsFirst);
    // Three items are already in place, so this loop fills the remaining slots up to kLogsItems.
    for (int i = 3; i < kLogsItems; ++i) EXPECT_NE(logs.Add("f" + std::to_string(i), LogsPlace::File, true), 0);
    // Once every slot is taken, Add returns 0 and the mask has all 32 bits set.
    EXPECT_EQ(logs.Add("the 33rd", LogsPlace::File, true), 0);
    EXPECT_EQ(logs.Mask(), 0xFFFFFFFFu);
    EXPECT_EQ(logs.Text(kCmdLogsFirst), "/logs/b.log");
}
