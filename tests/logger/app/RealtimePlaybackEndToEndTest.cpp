// Trakmere3 against the chain simulator: Playback of the recorded realtime
// log, through the menus. The playback shows the log window's own copy of
// the gauges, made when the window opened: a gauge added on the dashboard
// later stays out of it, and clicks, drags, edits and deletes in the playback
// leave the dashboard's gauges as they were. An arrow move outlives closing
// and reopening Playback. The needles stand at the cursor's values as the
// window first shows, and its title carries the log's short path. A chain
// change while Playback is open leaves its gauges on the new channels (also
// run in the sanitizer build, where reading a replaced channel stops the
// program). File > Save writes those gauges, and the log reopened plays
// back through them.
#include <gtest/gtest.h>

#include <QApplication>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPointer>
#include <QTimer>

#include "acquisition/AcquisitionEvents.h"
#include "app/PlaybackWiring.h"
#include "dashboard/DashboardCommands.h"
#include "dashboard/DashboardDlg.h"
#include "dashboard/DashboardMenus.h"
#include "dashboard/DocumentGaugeSet.h"
#include "dashboard/GaugeSet.h"
#include "dashboard/GaugeSetupDlg.h"
#include "dashboard/GaugeWnd.h"
#include "dashboard/PlaybackDlg.h"
#include "document/LogDocument.h"
#include "logwindow/LogCommands.h"
#include "logwindow/LogGraphDlg.h"
#include "settings/Settings.h"
#include "testsupport/QtTestApp.h"
#include "testsupport/TempDir.h"
#include "MenuBarChoice.h"
#include "SimulatedChain.h"

#include <cstdlib>
#include <filesystem>
#include <set>

namespace {

namespace dash = tq::dash;
using dash::TheDashboard;
using tqtest::Choose;

void Later(std::function<void()> f) { QTimer::singleShot(0, std::move(f)); }

// The gauges a set defines (groups count once).
int Gauges(const dash::CGaugeSet& set) {
    int n = 0;
    for (int i = 0; i < set.Count(); ++i)
        if (set.Definitions()[i].kind != dash::kGaugeEmpty && !set.Definitions()[i].member) ++n;
    return n;
}

// The gauges the playback panel shows: the set that holds its gauge windows.
dash::CGaugeSet* ShownGauges(dash::CPlaybackDlg* pb) {
    for (QObject* o : pb->Panel()->children())
        if (auto* g = dynamic_cast<dash::CGaugeWnd*>(o); g && g->m_owner) return g->m_owner;
    return nullptr;
}

QMenuBar* MenuOf(QWidget* w) { return w->findChild<QMenuBar*>(); }

// A gauge pressed, dragged by dx to the right and let go in the playback
// panel; with dx 0 a click that selects it alone.
void DragGauge(dash::CPlaybackDlg* pb, dash::GaugeWindowModel* g, int dx) {
    const dash::GRect r = g->WindowRect();
    const QPoint from((r.left + r.right) / 2, (r.top + r.bottom) / 2), to = from + QPoint(dx, 0);
    QWidget* panel = pb->Panel();
    QMouseEvent press(QEvent::MouseButtonPress, from, panel->mapToGlobal(from), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QApplication::sendEvent(panel, &press);
    QMouseEvent move(QEvent::MouseMove, to, panel->mapToGlobal(to), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(panel, &move);
    QMouseEvent release(QEvent::MouseButtonRelease, to, panel->mapToGlobal(to), Qt::LeftButton, Qt::NoButton,
                        Qt::NoModifier);
    QApplication::sendEvent(panel, &release);
}
void ClickGauge(dash::CPlaybackDlg* pb, dash::GaugeWindowModel* g) { DragGauge(pb, g, 0); }

// Every gauge on a channel of the log shows a value: none greyed.
bool NeedlesShown(dash::CGaugeSet* shown) {
    if (!shown) return false;
    const dash::CGaugeSet& set = *shown;
    if (set.WindowCount() == 0 || set.FramesHeldBack()) return false;
    for (int i = 0; i < set.WindowCount(); ++i)
        if (auto* g = set.Window(i); g && !g->m_channel->IsPlaceholder() && g->m_inactive) return false;
    return true;
}

// Every gauge reads the channel its set finds now under that name.
bool OnCurrentChannels(dash::CGaugeSet& set) {
    for (int i = 0; i < set.WindowCount(); ++i) {
        dash::GaugeWindowModel* g = set.Window(i);
        if (!g) return false;
        dash::GaugeChannel* now = set.Document()->FindAnalog(g->m_definition->channel);
        if (now && g->m_channel != now) return false;
    }
    return set.WindowCount() > 0;
}

// The ids of the gauges a set defines.
std::set<int32_t> GaugeIds(const dash::CGaugeSet& set) {
    std::set<int32_t> ids;
    for (int i = 0; i < set.Count(); ++i)
        if (set.Definitions()[i].kind != dash::kGaugeEmpty) ids.insert(set.Definitions()[i].id);
    return ids;
}

std::string ShotPath(const char* name) { return std::string(std::getenv("TRAKMERE_BINARY_DIR")) + "/" + name; }

} // namespace

TEST(RealtimePlaybackEndToEnd, PlaybackKeepsItsOwnGaugesThroughEditsAndAChainChange) {
    QApplication* app = tqtest::TestApplication();
    tqtest::TempDir registry("tqrpbreg"), settings("tqrpbset"), logs("tqrpblog");
    QProcess sim;
    ASSERT_NO_FATAL_FAILURE(tqtest::StartSimulatedChain(sim, registry.path(), settings.path()));
    tq::WriteSettingText("logfiledir", logs.path());

    tq::CLogGraphDlg* w = nullptr;
    dash::CPlaybackDlg* pb = nullptr;
    int recorded = 0;
    int dashboardBefore = 0, dashboardAfterAdd = 0, playbackAtOpen = 0, playbackAfterDelete = 0;
    std::vector<uint8_t> dashboardBlock;
    bool sameAfterClick = false, sameAfterDrag = false, sameAfterEdit = false, sameAfterDelete = false;
    bool draggedInPlayback = false, needlesAtFirstShow = false;
    std::string title, shortTitle;
    int32_t movedId = 0, addedId = 0;
    std::set<int32_t> idsBefore;
    bool addedInPlayback = true;
    float centreBefore = 0, centreMoved = 0, centreReopened = 0;
    QPointer<QWidget> dashboardGauge, playbackGauge;
    bool rebuilt = false, steppedForward = false, boundAfterChainChange = false;
    std::set<int32_t> savedIds, reopenedIds;
    float centreReloaded = 0;
    int barsReloaded = 0, barsSaved = 0, gaugesReloaded = 0;
    auto dashboardSame = [&] { return TheDashboard()->Gauges()->Serialize() == dashboardBlock; };

    tqtest::StepRunner run;
    run.steps.push_back({"the dashboard's gauges on the live channels", 15000, [] {
                             std::vector<float> values;
                             return tq::Acquisition().chainOnline.load() != 0 && tqtest::LiveGaugeValues(&values);
                         }});
    tqtest::AppendRecordingSteps(run, w, recorded, 1500, 10);
    run.steps.insert(run.steps.end(), {
        {"the log saved deep enough for a short path", 3000,
         [&] {
             std::filesystem::create_directories(logs.path() + "/trips/2026");
             w->Document()->SetFilePath(logs.path() + "/trips/2026/run.log");
             return tq::LogWindowEnv().save(*w);
         }},
        {"Add new gauge... on the dashboard", 3000,
         [&] {
             dashboardBefore = Gauges(*TheDashboard()->Gauges());
             idsBefore = GaugeIds(*TheDashboard()->Gauges());
             Later([] { Choose(TheDashboard()->Menus()->MenuBar(), dash::kCmdAddGauge); });
             return true;
         }},
        {"the gauge set up", 5000,
         [] {
             auto* dlg = dynamic_cast<dash::CGaugeSetupDlg*>(QApplication::activeModalWidget());
             if (!dlg) return false;
             Later([dlg] { dlg->accept(); });
             return true;
         }},
        {"Playback... from the log window's File menu", 5000,
         [&] {
             if (!tqtest::NoDialogRunning()) return false;
             dashboardAfterAdd = Gauges(*TheDashboard()->Gauges());
             for (int32_t id : GaugeIds(*TheDashboard()->Gauges()))
                 if (!idsBefore.count(id)) addedId = id;
             dashboardBlock = TheDashboard()->Gauges()->Serialize();
             if (!tq::PlaybackOf(w) && !Choose(w->MenuBar(), tq::kCmdPlaybackMenu)) return false;
             pb = dynamic_cast<dash::CPlaybackDlg*>(tq::PlaybackOf(w));
             return pb != nullptr;
         }},
        {"its needles at the cursor's values as it first shows", 5000,
         [&] {
             title = pb->windowTitle().toStdString();
             shortTitle = w->Document()->shortName + "-1";
             if (!ShownGauges(pb)) return false;
             playbackAtOpen = Gauges(*ShownGauges(pb));
             addedInPlayback = GaugeIds(*ShownGauges(pb)).count(addedId) > 0;
             needlesAtFirstShow = NeedlesShown(ShownGauges(pb));
             return needlesAtFirstShow && pb->grab().save(QString::fromStdString(ShotPath("realtime-playback-e2e.png")));
         }},
        {"a click on a playback gauge, then a drag", 3000,
         [&] {
             dash::CGaugeSet* set = ShownGauges(pb);
             dash::GaugeWindowModel* g = set ? set->Window(0) : nullptr;
             if (!g) return false;
             ClickGauge(pb, g);
             sameAfterClick = dashboardSame();
             const float centre = g->m_definition->centreX;
             DragGauge(pb, g, 8);
             draggedInPlayback = g->m_definition->centreX != centre;
             sameAfterDrag = dashboardSame();
             return ShownGauges(pb)->SelectedCount() == 1;
         }},
        {"Edit gauge... in the playback", 3000,
         [&] {
             Later([&] { Choose(MenuOf(pb), dash::kCmdEditGauge); });
             return true;
         }},
        {"edited into a horizontal bar", 5000,
         [] {
             auto* dlg = dynamic_cast<dash::CGaugeSetupDlg*>(QApplication::activeModalWidget());
             if (!dlg) return false;
             dlg->ClickStyleCell(2);
             Later([dlg] { dlg->accept(); });
             return true;
         }},
        {"Delete gauge in the playback", 5000,
         [&] {
             // The edit empties the edited gauge's slot as the dialog accepts;
             // the playback builds its gauges again once the dialog has returned.
             dash::CGaugeSet* set = ShownGauges(pb);
             if (!tqtest::NoDialogRunning() || !tqtest::GaugeWindowsBuilt(set)) return false;
             // Another gauge than the one edited: the bar stays.
             dash::GaugeWindowModel* g = nullptr;
             bool bar = false;
             for (int i = 0; i < set->WindowCount(); ++i)
                 if (set->Window(i)->m_definition->kind != dash::kGaugeHorzBar) g = set->Window(i);
                 else bar = true;
             if (!g || !bar) return false;
             sameAfterEdit = dashboardSame();
             ClickGauge(pb, g);
             if (!Choose(MenuOf(pb), dash::kCmdDeleteGauge)) return false;
             playbackAfterDelete = Gauges(*set);
             sameAfterDelete = dashboardSame();
             return true;
         }},
        {"a gauge moved with the arrow key", 3000,
         [&] {
             dash::CGaugeSet* set = ShownGauges(pb);
             dash::GaugeWindowModel* g = set ? set->Window(0) : nullptr;
             if (!g) return false;
             ClickGauge(pb, g);
             movedId = g->m_definition->id;
             centreBefore = g->m_definition->centreX;
             for (QAction* a : pb->actions())
                 if (a->data().toInt() == dash::kCmdNudgeLeft) a->trigger();
             centreMoved = g->m_definition->centreX;
             return true;
         }},
        {"Playback closed", 3000,
         [&] {
             if (tq::PlaybackOf(w)) pb->close();
             return tq::PlaybackOf(w) == nullptr;
         }},
        {"Playback opened again", 3000,
         [&] {
             if (!Choose(w->MenuBar(), tq::kCmdPlaybackMenu)) return false;
             pb = dynamic_cast<dash::CPlaybackDlg*>(tq::PlaybackOf(w));
             if (!pb || !ShownGauges(pb)) return false;
             dash::CGaugeSet& set = *ShownGauges(pb);
             for (int i = 0; i < set.Count(); ++i)
                 if (set.Definitions()[i].id == movedId && !set.Definitions()[i].member)
                     centreReopened = set.Definitions()[i].centreX;
             return pb != nullptr;
         }},
        {"a chain change while Playback is open", 3000,
         [&] {
             dash::CGaugeSet* shown = ShownGauges(pb);
             if (!shown || !TheDashboard()->Gauges()) return false;
             dashboardGauge = dynamic_cast<dash::CGaugeWnd*>(TheDashboard()->Gauges()->Window(0));
             playbackGauge = dynamic_cast<dash::CGaugeWnd*>(shown->Window(0));
             if (!dashboardGauge || !playbackGauge) return false;
             QCoreApplication::postEvent(TheDashboard(), new tq::RtChainChangedEvent);
             return true;
         }},
        {"the dashboard's gauges built again on the new channels", 10000,
         [&] {
             rebuilt = dashboardGauge.isNull() && TheDashboard()->Gauges()->WindowCount() > 0;
             return rebuilt;
         }},
        {"a step forward in the playback", 3000,
         [&] {
             if (!steppedForward) pb->ToolButton(dash::CPlaybackDlg::kCmdStepForward)->trigger();
             steppedForward = true;
             // None of its gauges from before the change is left to read an old channel.
             boundAfterChainChange = playbackGauge.isNull() && ShownGauges(pb) && OnCurrentChannels(*ShownGauges(pb));
             return boundAfterChainChange;
         }},
        {"its gauges shown again", 5000, [&] { return NeedlesShown(ShownGauges(pb)); }},
        {"Playback closed for good", 3000,
         [&] {
             if (tq::PlaybackOf(w)) pb->close();
             return tq::PlaybackOf(w) == nullptr;
         }},
        {"File > Save from the log window's menu, then closed", 5000,
         [&] {
             if (tq::LogWindows().realtime == w) {
                 const dash::CGaugeSet& set = *dash::GaugeSetOf(w->GaugeMap(), *w->Document());
                 savedIds = GaugeIds(set);
                 for (int i = 0; i < set.Count(); ++i) barsSaved += set.Definitions()[i].kind == dash::kGaugeHorzBar;
                 if (!Choose(w->MenuBar(), tq::kCmdSave) || w->Modified()) return false;
                 w->close();
             }
             return tq::LogWindows().realtime == nullptr;
         }},
        {"the log reopened from the recent files", 5000,
         [&] {
             w = tqtest::ReopenedFromRecentFiles(logs.path() + "/trips/2026/run.log");
             return w != nullptr;
         }},
        {"its Playback plays through the gauges saved", 5000,
         [&] {
             if (!tq::PlaybackOf(w) && !Choose(w->MenuBar(), tq::kCmdPlaybackMenu)) return false;
             pb = dynamic_cast<dash::CPlaybackDlg*>(tq::PlaybackOf(w));
             if (!pb || !NeedlesShown(ShownGauges(pb))) return false;
             const dash::CGaugeSet& set = *ShownGauges(pb);
             reopenedIds = GaugeIds(set);
             gaugesReloaded = Gauges(set);
             for (int i = 0; i < set.Count(); ++i) {
                 const dash::GaugeDefinition& d = set.Definitions()[i];
                 if (d.id == movedId && !d.member) centreReloaded = d.centreX;
                 if (d.kind == dash::kGaugeHorzBar) ++barsReloaded;
             }
             return true;
         }},
        {"its Playback closed", 3000,
         [&] {
             if (tq::PlaybackOf(w)) pb->close();
             return tq::PlaybackOf(w) == nullptr;
         }},
        tqtest::SaveAndCloseLogStep(w, logs.path() + "/trips/2026/run.log"),
    });
    const int rc = tqtest::RunTrakmere3(*app, run, sim);
    ASSERT_EQ(run.failed, "");
    EXPECT_EQ(rc, 0);

    // Dashboard edits made after the log window opened stay out of its playback.
    EXPECT_EQ(dashboardAfterAdd, dashboardBefore + 1);
    EXPECT_NE(addedId, 0);
    EXPECT_FALSE(addedInPlayback);
    // Playback edits stay in the playback.
    EXPECT_TRUE(sameAfterClick);
    EXPECT_TRUE(draggedInPlayback);
    EXPECT_TRUE(sameAfterDrag);
    EXPECT_TRUE(sameAfterEdit);
    EXPECT_TRUE(sameAfterDelete);
    EXPECT_EQ(playbackAfterDelete, playbackAtOpen - 1);

    EXPECT_NE(centreMoved, centreBefore);
    EXPECT_EQ(centreReopened, centreMoved);

    EXPECT_TRUE(needlesAtFirstShow);
    // "%s-%d": the short path, not the folder path it was saved under.
    EXPECT_EQ(title, shortTitle);
    EXPECT_EQ(title.find(logs.path()), std::string::npos) << title;

    EXPECT_TRUE(rebuilt);
    EXPECT_TRUE(boundAfterChainChange);

    // File > Save wrote the playback's gauges, not the dashboard's (which
    // kept the deleted gauge and has the new one): reopened, the log plays
    // back through them, with the bar and the moved gauge as the playback
    // left them. (Ids are the set's own: an edit in the playback may take the
    // id the dashboard gave its new gauge.)
    EXPECT_EQ(reopenedIds, savedIds);
    EXPECT_EQ(gaugesReloaded, playbackAfterDelete);
    EXPECT_EQ(barsSaved, 1);
    EXPECT_EQ(barsReloaded, barsSaved);
    EXPECT_EQ(centreReloaded, centreMoved);
}
