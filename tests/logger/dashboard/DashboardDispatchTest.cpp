// Every item of the dashboard's menu, its toolbar and its keys reaches the
// command it names: the dashboard's own commands are carried out here, the
// program's are handed on, and none is silently lost.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QMenu>
#include <QTimer>
#include <cstdio>
#include <cstdlib>
#include <fstream>

#include "DashboardFixture.h"
#include "dashboard/DashboardDialogs.h"
#include "dashboard/DashboardDlg.h"
#include "dashboard/DashboardMenus.h"
#include "dashboard/GaugeSetupDlg.h"
#include "platform/MessageSink.h"
#include "testsupport/QtTestApp.h"
#include "testsupport/TempDir.h"

using namespace tq::dash;
using namespace tq::dash::test;

namespace {

// The program side: records what it was handed.
class ProgramDashboard : public CDashboardDlg {
public:
    using CDashboardDlg::CDashboardDlg;
    // Every id passed to OnProgramCommand, in order; tests clear it before each command so a
    // comparison checks exactly what that one command handed on.
    std::vector<int> handed;
    // Returned from OnProgramCommand; setting it false makes the program refuse a command, which
    // is how CommandsWithoutTheirWindowSaySo reaches the "not available yet" message.
    bool programKnows = true;

protected:
    bool OnProgramCommand(int id) override {
        handed.push_back(id);
        return programKnows;
    }
};

// Where RouteOf expects a command id to end up: handed to the program, carried out by the
// dashboard, or taken by neither.
enum class Route { Program, Dashboard, Nothing };

// Replaces the gauge setup dialog and the colour picker with counters, so commands that would open
// them run without a user and can be counted.
struct DispatchFixture : DashboardFixture<ProgramDashboard> {
    int setupRuns = 0;
    int colourPicks = 0;

    void Prepare() override {
        // Setup is always cancelled, so Add and Edit Gauge are counted but change no definition.
        dash->runGaugeSetup = [this](CGaugeSetupDlg&) { ++setupRuns; return int(QDialog::Rejected); };
        // The picker always answers (10, 20, 30), so every colour command writes that colour; the
        // dispatch test reads it back from the needle colour.
        dash->runColourPick = [this](const QColor&, int) { ++colourPicks; return QColor(10, 20, 30); };
    }
};

// While it lives, closes whatever modal window a command opens, as soon as
// the window's own event loop runs (however late it comes up); a command
// that opens none leaves nothing behind to close a later one.
class ModalCloser {
public:
    // Polls rather than waiting on one dialog, so a modal window opened late or from a nested
    // event loop is still closed within about 5 ms.
    ModalCloser() {
        QObject::connect(&m_timer, &QTimer::timeout, [] {
            if (QWidget* w = QApplication::activeModalWidget()) w->close();
        });
        m_timer.start(5);
    }

private:
    // Destroyed with the closer, which stops the polling when the scope of a single command ends.
    QTimer m_timer;
};

// The expected route of each id: kCmdRealtimePlugins goes nowhere, the listed cases and the ring
// styles are the dashboard's own, and any other id belongs to the program.
Route RouteOf(int id) {
    switch (id) {
    case kCmdRealtimePlugins: return Route::Nothing;
    case kCmdExit:
    case kCmdEnableMinMax:
    case kCmdResetMinMax:
    case kCmdAddGauge:
    case kCmdEditGauge:
    case kCmdDeleteGauge:
    case kCmdSendToBack:
    case kCmdBringToFront:
    case kCmdAlignCentersHorizontal:
    case kCmdAlignCentersVertical:
    case kCmdAlignLeft:
    case kCmdAlignRight:
    case kCmdAlignTop:
    case kCmdAlignBottom:
    case kCmdEqualizeWidth:
    case kCmdEqualizeHeight:
    case kCmdDistributeAcross:
    case kCmdDistributeVertically:
    case kCmdSaveSkin:
    case kCmdLoadSkin:
    case kCmdDigitSevenSegment:
    case kCmdDigitText:
    case kCmdDigitBold:
    case kCmdDigitItalic:
    case kCmdRingAngledBackground:
    case kCmdRingRoundedBackground:
    case kCmdBackgroundPattern:
    case kCmdBackgroundTile:
    case kCmdBackgroundStretch:
    case kCmdBackgroundColor:
    case kCmdFaceColor:
    case kCmdRingColor:
    case kCmdScaleColor:
    case kCmdInactiveColor:
    case kCmdNeedleColor:
    case kCmdDigitColor:
    case kCmdRedlineColor:
    case kCmdMinMarkColor:
    case kCmdMaxMarkColor:
    case kCmdManual:
    case kCmdHomePage:
    case kCmdAbout: return Route::Dashboard;
    // The ring styles are five consecutive ids: kCmdRingNone + 2 is the dashboard's, while
    // kCmdRingNone + 5 falls to the program.
    default: return id >= kCmdRingNone && id <= kCmdRingNone + 4 ? Route::Dashboard : Route::Program;
    }
}

// Walks the menu tree depth first; an entry whose id is not positive is not collected, but its
// children are still walked.
void CollectItems(const std::vector<MenuEntry>& entries, std::vector<int>* ids) {
    for (const MenuEntry& e : entries) {
        if (e.id > 0) ids->push_back(e.id);
        CollectItems(e.children, ids);
    }
}

} // namespace

TEST_F(DispatchFixture, EveryMenuItemReachesItsCommand) {
    std::vector<int> ids;
    CollectItems(DashboardMenu(), &ids);
    // Selects gauge 0 first, so Edit, Delete and the other commands that act on a selection have a
    // gauge to act on.
    set.Window(0)->SetTracker(1);
    for (int id : ids) {
        QAction* a = dash->Menus()->Action(id);
        ASSERT_TRUE(a) << id;
        EXPECT_EQ(a->data().toInt(), id);
        dash->handed.clear();
        {
            // The closer lives only for this one command, so a dialog the command leaves open is
            // closed before the next command runs.
            ModalCloser closer;
            dash->OnCommand(id);
        }
        const Route r = RouteOf(id);
        if (r == Route::Program) {
            EXPECT_EQ(dash->handed, std::vector<int>{id}) << id;
        } else if (id != kCmdFullScreenAllowed) {
            EXPECT_TRUE(dash->handed.empty()) << id;
        }
    }
    EXPECT_EQ(setupRuns, 2);  // add and edit
    // One pick for each of the ten colour commands in RouteOf, from background through max mark.
    EXPECT_EQ(colourPicks, 10);
    EXPECT_EQ(CurrentSkin().skin.needle, Rgb(10, 20, 30));
    // Lets the events the commands posted run before the fixture tears the dashboard down.
    QApplication::processEvents();
}

TEST_F(DispatchFixture, CommandsWithoutTheirWindowSaySo) {
    dash->programKnows = false;
    // Counted from here, because setup may already have shown messages.
    const size_t before = sink.ShownTexts().size();
    // The item is triggered as the user would trigger it, and the program refuses the command;
    // exactly one message must name the item's text.
    dash->Menus()->Action(kCmdConfigurationWizard)->trigger();
    ASSERT_EQ(sink.ShownTexts().size(), before + 1);
    EXPECT_EQ(sink.ShownTexts().back(), "Configuration Wizard...: this window is not available yet.");
}

TEST_F(DispatchFixture, ToolbarButtonsAndKeys) {
    struct Row {
        int button, command;
    };
    const Row rows[] = {{kBtnConnect, kCmdConnect},       {kBtnOpen, kCmdOpenFileLog},
                        {kBtnDownload, kCmdDownloadMeterLog}, {kBtnNewLog, kCmdNewRealtimeLog},
                        {kBtnWizard, kCmdConfigurationWizard}};
    // Each toolbar button must hand exactly its own command to the program, and nothing more.
    for (const Row& r : rows) {
        dash->handed.clear();
        ASSERT_TRUE(dash->Menus()->Button(r.button)) << r.button;
        dash->Menus()->Button(r.button)->trigger();
        EXPECT_EQ(dash->handed, std::vector<int>{r.command}) << r.button;
    }
    EXPECT_EQ(DashboardMenus::ToolTip(kBtnResetMinMax), "Reset Min Max Indicators");

    // Reset with nothing selected resets every gauge; with a selection only those.
    for (int i = 0; i < set.WindowCount(); ++i) set.Window(i)->m_resetMinMax = 0;
    // No gauge is selected at this point, so every window's reset count goes from 0 to 1.
    dash->Menus()->Button(kBtnResetMinMax)->trigger();
    for (int i = 0; i < set.WindowCount(); ++i) EXPECT_EQ(set.Window(i)->m_resetMinMax, 1) << i;
    for (int i = 0; i < set.WindowCount(); ++i) set.Window(i)->m_resetMinMax = 0;
    // Only window 2 is selected, so the second reset must leave window 1 at 0.
    set.Window(2)->SetTracker(1);
    dash->Menus()->Button(kBtnResetMinMax)->trigger();
    EXPECT_EQ(set.Window(2)->m_resetMinMax, 1);
    EXPECT_EQ(set.Window(1)->m_resetMinMax, 0);

    struct Key {
        int command;
        const char* keys;
    };
    for (const Key& k : {Key{kCmdDownloadMeterLog, "Ctrl+D"}, Key{kCmdConnect, "Ctrl+L"},
                         Key{kCmdNewRealtimeLog, "Ctrl+N"}, Key{kCmdOpenFileLog, "Ctrl+O"},
                         Key{kCmdResetMinMax, "Ctrl+R"}, Key{kCmdDeleteGauge, "Del"}, Key{kCmdNudgeLeft, "Left"},
                         Key{kCmdNudgeUp, "Up"}, Key{kCmdNudgeRight, "Right"}, Key{kCmdNudgeDown, "Down"}}) {
        ASSERT_TRUE(dash->Menus()->Key(k.command)) << k.keys;
        // The expected sequence is parsed from its portable text, so "Del" and "Ctrl+D" compare as
        // key sequences rather than as strings.
        EXPECT_EQ(dash->Menus()->Key(k.command)->shortcut(), QKeySequence(QString::fromLatin1(k.keys)));
    }
    // The arrows nudge the selection by a pixel and keep it in its definition.
    const GRect r = set.Window(2)->WindowRect();
    const float x = set.Window(2)->m_definition->centreX;
    dash->Menus()->Key(kCmdNudgeRight)->trigger();
    dash->Menus()->Key(kCmdNudgeDown)->trigger();
    EXPECT_EQ(set.Window(2)->WindowRect().left, r.left + 1);
    EXPECT_EQ(set.Window(2)->WindowRect().top, r.top + 1);
    // The move is written into the stored definition, not only into the window rectangle.
    EXPECT_GT(set.Window(2)->m_definition->centreX, x);
    // Del removes the one selected gauge, which takes the six windows down to five.
    dash->Menus()->Key(kCmdDeleteGauge)->trigger();
    EXPECT_EQ(set.WindowCount(), 5);
}

// Edit needs exactly one selected gauge and Align needs at least two: with none, Edit is off; with
// one, Edit is on and Align off; with two, Edit is off and Align on.
TEST_F(DispatchFixture, MenuStatesFollowTheSelection) {
    auto* gauges = dash->Menus()->Popup(kPopupGauges);
    auto show = [&] {
        // Item states are worked out when the Gauges popup is about to show, so emitting the
        // signal updates them without opening the menu.
        Q_EMIT gauges->aboutToShow();
    };
    show();
    EXPECT_FALSE(dash->Menus()->Action(kCmdEditGauge)->isEnabled());
    set.Window(0)->SetTracker(1);
    show();
    EXPECT_TRUE(dash->Menus()->Action(kCmdEditGauge)->isEnabled());
    EXPECT_FALSE(dash->Menus()->Popup(kPopupAlign)->menuAction()->isEnabled());
    set.Window(1)->SetTracker(1);
    show();
    EXPECT_FALSE(dash->Menus()->Action(kCmdEditGauge)->isEnabled());
    EXPECT_TRUE(dash->Menus()->Popup(kPopupAlign)->menuAction()->isEnabled());
}

TEST_F(DispatchFixture, LogsItemsFollowTheirWindows) {
    // The third argument is true only for the realtime item, and that item is listed first even
    // though it was added second.
    EXPECT_TRUE(dash->AddLogsMenuItem("/tmp/a.log", LogsPlace::File, false));
    EXPECT_TRUE(dash->AddLogsMenuItem("Realtime Log", LogsPlace::Realtime, true));
    const auto items = dash->Menus()->Popup(kPopupLogs)->actions();
    ASSERT_EQ(items.size(), 2);
    EXPECT_EQ(items[0]->text(), "Realtime Log");
    // Ids follow the order of adding: the file item got kCmdLogsFirst and the realtime item got
    // the next id.
    EXPECT_EQ(items[0]->data().toInt(), kCmdLogsFirst + 1);
    dash->handed.clear();
    items[1]->trigger();
    EXPECT_EQ(dash->handed, std::vector<int>{kCmdLogsFirst});
    // Names are matched without regard to case, so an upper-case path and a lower-case title each
    // remove their item.
    dash->RemoveLogsMenuItem("/TMP/A.LOG");
    dash->RemoveLogsMenuItem("realtime log");
    QApplication::processEvents();
    EXPECT_TRUE(dash->Menus()->Popup(kPopupLogs)->actions().isEmpty());
    // A Logs popup left empty is disabled as well as cleared.
    EXPECT_FALSE(dash->Menus()->Popup(kPopupLogs)->menuAction()->isEnabled());
}

TEST_F(DispatchFixture, RecentFilesOpenFromTheirItemsAndADeletedOneLeaves) {
    tqtest::TempDir logs("tqrecentlogs");
    std::array<std::string, tq::kRecentFiles> recent;
    const std::string kept = logs.path() + "/kept.log", gone = logs.path() + "/gone.LOG";
    // The file named gone is added first, so kept, added last, heads the list.
    for (const std::string& p : {gone, kept}) {
        std::ofstream(p) << "x";
        tq::AddRecentFile(recent, &p);
    }
    dash->SetRecentFiles(&recent);
    // The recent files submenu is rebuilt each time the File popup is about to show.
    Q_EMIT dash->Menus()->Popup(kPopupFile)->aboutToShow();
    auto items = dash->Menus()->Popup(kPopupRecentFiles)->actions();
    ASSERT_EQ(items.size(), 2);
    // A shown path is shortened to ".../" plus the file name.
    EXPECT_EQ(items[0]->text(), ".../kept.log");
    // items[1] is the older file; triggering it opens that path through the link.
    items[1]->trigger();
    EXPECT_EQ(link.opened, std::vector<std::string>{gone});

    // With the file removed, the next showing of the menu drops its item, renumbers the one that
    // remains from kCmdRecentFileFirst, and clears its stored slot.
    std::remove(gone.c_str());
    Q_EMIT dash->Menus()->Popup(kPopupFile)->aboutToShow();
    QApplication::processEvents();
    items = dash->Menus()->Popup(kPopupRecentFiles)->actions();
    ASSERT_EQ(items.size(), 1);
    EXPECT_EQ(items[0]->data().toInt(), kCmdRecentFileFirst);
    EXPECT_EQ(recent[1], "");
}

// Channel and gauge-set names are Windows-1252 like the logs that hold them;
// recent files are paths in the file system's own spelling.
TEST(DashboardTexts, StoredNamesShowAsWindows1252AndComeBackUnchanged) {
    tqtest::TestApplication();
    // The stored bytes are Windows-1252, and the expected text holds the same three characters
    // written in UTF-8.
    const std::string name = "O2 \x80\x89\x99";
    const QString shown = QString::fromUtf8("O2 \u20ac\u2030\u2122");
    QWidget host;
    // A bare menu set with a no-op command handler and a default state, so only the text
    // conversion is exercised.
    DashboardMenus menus(&host, [](int) {}, [] { return DashboardState{}; });
    menus.SetConfigureChannels({{kCmdConfigureChannelFirst + 3, name}});
    menus.SetDeleteMathChannels({{kCmdDeleteMathFirst + 3, name}});
    menus.SetGaugeSets({name});
    // A recent file path is already UTF-8: the two bytes show as one é and are not read as
    // Windows-1252.
    menus.SetRecentFiles({{kCmdRecentFileFirst, ".../caf\xc3\xa9.log"}});
    for (int id : {kCmdConfigureChannelFirst + 3, kCmdDeleteMathFirst + 3, int(kCmdSelectGaugeSetFirst)}) {
        ASSERT_TRUE(menus.Action(id)) << id;
        EXPECT_EQ(menus.Action(id)->text(), shown) << id;
    }
    EXPECT_EQ(menus.Action(kCmdRecentFileFirst)->text(), QString::fromUtf8(".../caf\u00e9.log"));

    CNoGaugesDlg dlg(nullptr, {"Street", name});
    auto* combo = dlg.findChild<QComboBox*>();
    ASSERT_TRUE(combo);
    EXPECT_EQ(combo->itemText(1), shown);
    combo->setCurrentIndex(1);
    Q_EMIT combo->activated(1);
    // The round trip ends where it began: the dialog hands back the original stored bytes, not the
    // converted text.
    EXPECT_EQ(dlg.ChosenName(), name);
}

// A gauge set is found by its place among the stored names, whatever its
// name holds: a character above 127 (shown from Windows-1252) or an '&'.
TEST_F(DispatchFixture, SelectGaugeSetLoadsTheSetOfTheChosenItem) {
    struct Case {
        std::string stored;
        QString seen;  // as the item reads to the user
        std::string channel;
    };
    // One name carries a byte above 127, one an ampersand, and one is plain ASCII.
    const std::vector<Case> cases = {
        {"D\xfcse", QString::fromUtf8("D\u00fcse"), "In3"},
        {"Tom & Jerry", QStringLiteral("Tom & Jerry"), "In5"},
        {"Street", QStringLiteral("Street"), "In6"},
    };
    // Each stored name gets a template holding one dial, keyed by the stored bytes, and each dial
    // is on a different channel, so the loaded set shows which template was taken.
    for (const Case& c : cases) {
        GaugeDefinition d = EmptyDefinition();
        d.size = kDefinitionBytes;
        d.kind = kGaugeDial;
        d.width = d.height = 0.5f;
        d.id = 7;
        SetName(d.channel, c.channel.c_str());
        link.templates[c.stored] = EncodeGaugeBlock(&d, 1);
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored);
        link.templatesAsked.clear();
        // Showing the Gauges popup fills the Select Gauge Set submenu.
        Q_EMIT dash->Menus()->Popup(kPopupGauges)->aboutToShow();
        QAction* item = nullptr;
        for (QAction* a : dash->Menus()->Popup(kPopupSelectGaugeSet)->actions())
            if (a->iconText() == c.seen) item = a;
        ASSERT_TRUE(item);
        ASSERT_TRUE(item->isEnabled());
        item->trigger();
        // The link must be asked for exactly the stored bytes, not for the shown text.
        EXPECT_EQ(link.templatesAsked, std::vector<std::string>{c.stored});
        // The chosen set replaces the current windows with its single dial.
        ASSERT_EQ(set.WindowCount(), 1);
        EXPECT_EQ(set.Window(0)->m_channel->Name(), c.channel);
    }
}
