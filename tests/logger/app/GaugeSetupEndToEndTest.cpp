// Trakmere3 against the chain simulator, through the Gauges menu: a gauge
// changed into another kind with "Edit gauge..." takes the size the kind's
// proportion gives and looks and reads as a gauge of that kind made with
// "Add new gauge..."; a light made on an on/off input follows that input's
// own bit. Screenshots of the edited dashboards are written beside the tests.
#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QCheckBox>
#include <QLineEdit>
#include <QRadioButton>
#include <QTimer>
#include <cmath>
#include <cstdlib>
#include <map>

#include "SimulatedChain.h"
#include "acquisition/AcquisitionEvents.h"
#include "acquisition/AcquisitionThread.h"
#include "app/PlaybackWiring.h"
#include "dashboard/DashboardDlg.h"
#include "dashboard/GaugeKindWidgets.h"
#include "dashboard/GaugeSetupDlg.h"
#include "dashboard/PlaybackDlg.h"
#include "document/LogDocument.h"
#include "logwindow/LogGraphDlg.h"
#include "testsupport/QtTestApp.h"
#include "testsupport/TempDir.h"

namespace {

namespace dash = tq::dash;
using dash::TheDashboard;

// Runs f from the event loop once control returns to it, so the step that queued it returns first
// and a modal dialog it opens or accepts does not hold that step up.
void Later(std::function<void()> f) { QTimer::singleShot(0, std::move(f)); }

// The menu choice is posted rather than made here, so the step can return and a later step can
// find the dialog it opens as the active modal widget.
void Command(int id) {
    Later([id] { tqtest::Choose(TheDashboard()->Menus()->MenuBar(), id); });
}

// Returns null while no modal widget is open or when the open one is not the setup dialog, so
// steps can use it both to wait for the dialog to appear and to wait for it to have closed.
dash::CGaugeSetupDlg* SetupDialog() { return dynamic_cast<dash::CGaugeSetupDlg*>(QApplication::activeModalWidget()); }

// The gauge windows of a kind on a channel, oldest first.
std::vector<dash::CGaugeWnd*> GaugesOn(const std::string& channel, int kind) {
    std::vector<dash::CGaugeWnd*> out;
    dash::CGaugeSet* set = TheDashboard()->Gauges();
    // Windows that are not gauge windows fail the dynamic_cast and are skipped, as are gauge
    // windows with no definition yet.
    for (int i = 0; i < set->WindowCount(); ++i)
        if (auto* w = dynamic_cast<dash::CGaugeWnd*>(set->Window(i));
            w && w->m_definition && w->m_definition->kind == kind && w->m_name == channel)
            out.push_back(w);
    // The steps below rely on this order: index 0 is the gauge that was edited and the last entry
    // is the one added most recently.
    std::sort(out.begin(), out.end(), [](auto* a, auto* b) { return a->m_definition->id < b->m_definition->id; });
    return out;
}

// The style of the kind chosen, scrolled into view as the user would.
void ChooseKind(dash::CGaugeSetupDlg* dlg, int kind) {
    // The model is scrolled so the style's cell is visible, then the cell is clicked relative to
    // the scroll position the model actually took; for example a style of 7 with ScrollPos left at
    // 5 clicks visible cell 2.
    const int style = dash::GaugeSetupModel::StyleOfKind(kind);
    dlg->Model().Scroll(std::min(style, dash::GaugeSetupModel::kMaxScroll));
    dlg->ClickStyleCell(style - dlg->Model().ScrollPos());
}

// Picks the channel by its index in the model's list; false when the name is not listed yet, so
// the calling step is tried again.
bool ChooseChannel(dash::CGaugeSetupDlg* dlg, const std::string& name) {
    const auto& items = dlg->Model().Items();
    for (size_t i = 0; i < items.size(); ++i)
        if (items[i].name == name) {
            dlg->ChooseChannel(int(i));
            return true;
        }
    return false;
}

// A light on an analog channel lit whenever the value is at or above 0.
void LitFromZero(dash::CGaugeSetupDlg* dlg) {
    // The edited light and the added light are given exactly these settings, so SameLook can
    // expect the same lamp state and colour from both.
    dlg->LightRuleRadio(1)->click();
    dlg->ThresholdEdit()->setText("0.00");
    dlg->BlinkBox()->setChecked(false);
}

void Save(QWidget* w, const std::string& name) {
    // Screenshots are written only when TRAKMERE_BINARY_DIR is set; without it nothing is saved
    // and the tests still run.
    if (const char* dir = std::getenv("TRAKMERE_BINARY_DIR")) w->grab().save(QString::fromStdString(std::string(dir) + "/" + name));
}

// What the user sees of a gauge that the two gauges must share.
struct Look {
    int kind = 0;
    float low = 0, high = 0, markStart = 0, markEnd = 0, value = 0;
    // inactive starts at 1 so a Look that was never filled from a window can never pass SameLook,
    // which needs both to be 0.
    int inactive = 1, barFromZero = 0;
    float aspect = 0;  // of the window
    bool lampOn = false;
    QColor lamp;
    // Filled only for multi-bar gauges and compared element by element.
    std::vector<float> bars;
};

Look LookOf(dash::CGaugeWnd* w) {
    Look l;
    l.kind = w->m_definition->kind;
    l.low = w->m_low, l.high = w->m_high, l.markStart = w->m_markStart, l.markEnd = w->m_markEnd;
    l.value = w->m_value, l.inactive = w->m_inactive, l.barFromZero = w->m_barFromZero;
    // The height is clamped to 1 so a window that has not been laid out yet cannot divide by zero.
    l.aspect = float(w->width()) / float(std::max(1, w->height()));
    if (auto* light = dynamic_cast<dash::CLightGauge*>(w)) {
        l.lampOn = light->LampOn();
        // The pixel read is the centre of the window's leftmost height-by-height square of the
        // rendered face.
        l.lamp = light->Render().pixelColor(w->height() / 2, w->height() / 2);
    }
    if (auto* multi = dynamic_cast<dash::CMultiBarGauge*>(w))
        for (int i = 0; i <= w->m_barCount; ++i) l.bars.push_back(multi->m_barValue[size_t(i)]);
    return l;
}

// Used only for the failure message; bars and barFromZero are compared but not printed, and output
// longer than the buffer is cut short by snprintf.
std::string Describe(const Look& l) {
    char buf[256];
    std::snprintf(buf, sizeof buf, "kind %d range %g-%g marks %g-%g value %g inactive %d aspect %.2f lamp %d %s", l.kind,
                  l.low, l.high, l.markStart, l.markEnd, l.value, l.inactive, l.aspect, int(l.lampOn),
                  l.lamp.name().toStdString().c_str());
    return buf;
}

// Range, marks and value must match exactly because both gauges show the same channel and are fed
// the same frames. The aspect may differ by less than a tenth of the added gauge's: 1.85 against
// 2.0 passes (0.15 < 0.2), 1.75 fails.
bool SameLook(const Look& a, const Look& b) {
    return a.kind == b.kind && a.low == b.low && a.high == b.high && a.markStart == b.markStart &&
           a.markEnd == b.markEnd && a.value == b.value && a.inactive == 0 && b.inactive == 0 &&
           a.barFromZero == b.barFromZero && std::fabs(a.aspect - b.aspect) < 0.1f * b.aspect &&
           a.lampOn == b.lampOn && a.lamp == b.lamp && a.bars == b.bars;
}

} // namespace

TEST(GaugeSetupEndToEnd, EditGaugeChangesTheKindAsAddNewGaugeMakesIt) {
    QApplication* app = tqtest::TestApplication();
    tqtest::TempDir registry("tqgse2ereg"), settings("tqgse2eset");
    QProcess sim;
    // ASSERT_NO_FATAL_FAILURE ends the test here if the simulator could not be started.
    ASSERT_NO_FATAL_FAILURE(tqtest::StartSimulatedChain(sim, registry.path(), settings.path()));

    // from and to are gauge kinds; an empty shot means no screenshot is taken for that row.
    struct Row {
        int from, to;
        std::string channel, shot;
    };
    // Rows run in this order against one dashboard. The last row needs the light that the first
    // row made on Volts_6, and it needs the gauge added in that row to have been deleted again.
    const std::vector<Row> rows = {
        {dash::kGaugeDial, dash::kGaugeLight, "Volts_6", "gauge-edit-dial-to-light-e2e.png"},
        {dash::kGaugeDial, dash::kGaugeHorzBar, "Volts_5", "gauge-edit-dial-to-hbar-e2e.png"},
        {dash::kGaugeDial, dash::kGaugeVertBar, "Volts_4", ""},
        {dash::kGaugeDial, dash::kGaugeDigital, "Volts_3", ""},
        {dash::kGaugeDial, dash::kGaugePolar, "Volts_2", ""},
        {dash::kGaugeDial, dash::kGaugeMultiBar, "Lambda", ""},
        {dash::kGaugeLight, dash::kGaugeDial, "Volts_6", ""},
    };
    // Size faults are collected instead of failing a step, so the remaining rows still run and
    // every difference is reported at the end.
    std::map<std::string, std::string> faults;  // row -> what differed
    std::string lastLook;
    tqtest::StepRunner run;
    // On failure any open dialog is closed and then the dashboard, so the run can finish instead
    // of hanging.
    run.onFail = [] {
        if (QWidget* m = QApplication::activeModalWidget()) m->close();
        if (auto* d = TheDashboard()) d->close();
    };
    run.steps.push_back({"live values", 15000, [] {
                             std::vector<float> v;
                             return tqtest::LiveGaugeValues(&v);
                         }});
    for (const Row& row : rows) {
        const std::string name = std::to_string(row.from) + "->" + std::to_string(row.to) + " " + row.channel;
        // The step lambdas capture by value, so this shared object lets the dialog step store the
        // old definition and the size step read it.
        auto before = std::make_shared<dash::GaugeDefinition>();
        run.steps.push_back({name + ": click the gauge, Gauges > Edit gauge...", 5000, [=] {
                                 const auto on = GaugesOn(row.channel, row.from);
                                 if (on.empty()) return false;
                                 tqtest::Click(TheDashboard()->Panel(), on.front()->geometry().center());
                                 // A click that did not select the gauge returns false, so the
                                 // step clicks again.
                                 if (!on.front()->m_selected) return false;
                                 Command(dash::kCmdEditGauge);
                                 return true;
                             }});
        run.steps.push_back({name + ": the new style, OK", 5000, [=] {
                                 auto* dlg = SetupDialog();
                                 if (!dlg) return false;
                                 *before = dlg->Model().Working();
                                 ChooseKind(dlg, row.to);
                                 if (row.to == dash::kGaugeLight) LitFromZero(dlg);
                                 Later([dlg] { dlg->accept(); });
                                 return true;
                             }});
        run.steps.push_back({name + ": re-proportioned from the old size", 5000, [=, &faults] {
                                 // The check waits until the dialog has closed and the gauge of
                                 // the new kind exists.
                                 if (SetupDialog()) return false;
                                 const auto on = GaugesOn(row.channel, row.to);
                                 if (on.empty()) return false;
                                 const dash::GaugeDefinition& d = *on.back()->m_definition;
                                 // The longest old side is kept and the other side follows from
                                 // the proportion. An old 2 x 1 gauge with a proportion of 4
                                 // becomes 2 x 0.5; with a proportion of 0.5 it becomes 1 x 2.
                                 const float a = dash::GaugeSetupModel::Proportion(row.to);
                                 const float w = a >= 1 ? std::max(before->width, before->height)
                                                        : std::max(before->width, before->height) * a;
                                 const float h = a >= 1 ? w / a : std::max(before->width, before->height);
                                 // The centre must not move; it is compared exactly because
                                 // re-proportioning alone should leave it untouched.
                                 if (std::fabs(d.width - w) > 1e-5f || std::fabs(d.height - h) > 1e-5f ||
                                     d.centreX != before->centreX || d.centreY != before->centreY)
                                     faults[name] += "size " + std::to_string(d.width) + " x " +
                                                     std::to_string(d.height) + ", expected " + std::to_string(w) +
                                                     " x " + std::to_string(h) + "; ";
                                 if (!row.shot.empty()) Save(TheDashboard(), row.shot);
                                 return true;
                             }});
        run.steps.push_back({name + ": Gauges > Add new gauge... of that kind", 5000, [=] {
                                 Command(dash::kCmdAddGauge);
                                 return true;
                             }});
        run.steps.push_back({name + ": set up on the same channel", 5000, [=] {
                                 auto* dlg = SetupDialog();
                                 if (!dlg) return false;
                                 // The channel first: a polar gauge needs a partner of its unit.
                                 if (!ChooseChannel(dlg, row.channel)) return false;
                                 ChooseKind(dlg, row.to);
                                 // The channel is chosen again after the style, so the final
                                 // selection is the row's channel whatever choosing the style did
                                 // to the list.
                                 if (!ChooseChannel(dlg, row.channel)) return false;
                                 if (row.to == dash::kGaugeLight) LitFromZero(dlg);
                                 if (!row.shot.empty()) {
                                     // The chain's long channel names drop down whole.
                                     dlg->ChannelList()->showPopup();
                                     // The popup's own window is grabbed because the dropped-down
                                     // list is not drawn inside the dialog.
                                     Save(dlg->ChannelList()->view()->window(), "gauge-setup-popup-e2e.png");
                                     dlg->ChannelList()->hidePopup();
                                 }
                                 Later([dlg] { dlg->accept(); });
                                 return true;
                             }});
        // Both gauges get each frame: they agree once both show a number.
        run.steps.push_back({name + ": the same face and value", 15000, [=, &lastLook] {
                                 if (SetupDialog()) return false;
                                 const auto on = GaugesOn(row.channel, row.to);
                                 // Both the edited gauge and the added gauge must be present
                                 // before their faces can be compared.
                                 if (on.size() != 2) return false;
                                 const Look edited = LookOf(on[0]), added = LookOf(on[1]);
                                 if (SameLook(edited, added)) return true;
                                 // Told if the step runs out of time.
                                 lastLook = name + ": edited " + Describe(edited) + "; added " + Describe(added);
                                 return false;
                             }});
        run.steps.push_back({name + ": the added gauge deleted", 5000, [=] {
                                 const auto on = GaugesOn(row.channel, row.to);
                                 // When only one gauge is left, an earlier try of this step has
                                 // already deleted the added one, so the step passes.
                                 if (on.size() != 2) return on.size() == 1;
                                 dash::CGaugeSet* set = tqtest::DashboardGauges();
                                 if (!tqtest::GaugeWindowsBuilt(set)) return false;
                                 // Every window's tracker is cleared and then set on the added
                                 // gauge alone, before Delete gauge is chosen.
                                 for (int i = 0; i < set->WindowCount(); ++i) set->Window(i)->SetTracker(0);
                                 on[1]->SetTracker(1);
                                 if (row.to == dash::kGaugeLight) Save(TheDashboard(), "gauge-light-selected-e2e.png");
                                 // The step passes only if the menu choice was made and the edited
                                 // gauge is the only one left on the channel.
                                 return tqtest::Choose(TheDashboard()->Menus()->MenuBar(), dash::kCmdDeleteGauge) &&
                                        GaugesOn(row.channel, row.to).size() == 1;
                             }});
    }
    const int rc = tqtest::RunTrakmere3(*app, run, sim, 10000);
    EXPECT_EQ(run.failed, "");
    EXPECT_EQ(rc, 0);
    // The last differing looks are printed only when a step failed, which is when they explain the
    // timeout.
    if (!run.failed.empty()) ADD_FAILURE() << lastLook;
    // Each row's size fault becomes its own failure, naming the row.
    for (const auto& [row, fault] : faults) ADD_FAILURE() << row << ": " << fault;
}

// The chain's last two box inputs switched to on/off: Switch_4 and Switch_5,
// toggling about once a second a frame apart. A light on each follows its own
// bit of every frame, on and off, live and when the recorded log plays back.
TEST(GaugeSetupEndToEnd, LightsOnOnOffInputsFollowTheirOwnBits) {
    QApplication* app = tqtest::TestApplication();
    tqtest::TempDir registry("tqgsbitreg"), settings("tqgsbitset"), logs("tqgsbitlog");
    QProcess sim;
    ASSERT_NO_FATAL_FAILURE(tqtest::StartSimulatedChain(sim, registry.path(), settings.path(), {"--bits", "2"}));

    // The frame the dashboard was last given, taken as it arrives.
    struct FrameTap : QObject {
        znx::SampleFrame last{};
        bool seen = false;
        // The event is only read and false is returned, so the dashboard still receives every
        // frame.
        bool eventFilter(QObject*, QEvent* e) override {
            if (e->type() == tq::kRtFrameEvent) {
                last = static_cast<tq::RtFrameEvent*>(e)->Frame();
                seen = true;
            }
            return false;
        }
    } tap;
    const std::vector<std::string> rows = {"Switch_4", "Switch_5"};
    std::map<std::string, int> seenOn, seenOff;
    tqtest::StepRunner run;
    run.onFail = [] {
        if (QWidget* m = QApplication::activeModalWidget()) m->close();
        if (auto* d = TheDashboard()) d->close();
    };
    run.steps.push_back({"live values", 15000, [&] {
                             std::vector<float> v;
                             if (!tqtest::LiveGaugeValues(&v)) return false;
                             // The tap is installed only once live values arrive, so tap.seen
                             // stays false until a real frame has reached the dashboard.
                             TheDashboard()->installEventFilter(&tap);
                             return true;
                         }});
    for (const std::string& channel : rows) {
        run.steps.push_back({channel + ": Gauges > Add new gauge...", 5000, [] {
                                 Command(dash::kCmdAddGauge);
                                 return true;
                             }});
        run.steps.push_back({channel + ": a light on it", 5000, [=] {
                                 auto* dlg = SetupDialog();
                                 if (!dlg) return false;
                                 ChooseKind(dlg, dash::kGaugeLight);
                                 if (!ChooseChannel(dlg, channel)) return false;
                                 Later([dlg] { dlg->accept(); });
                                 return true;
                             }});
        run.steps.push_back({channel + ": the lamp follows the bit, on and off", 15000, [&, channel] {
                                 const auto on = GaugesOn(channel, dash::kGaugeLight);
                                 int bit = -1;
                                 // Looks for the bit slot whose channel carries this name; if
                                 // several did, the last one would win, and -1 means not found.
                                 for (int j = 0; j < znx::kBitSlots; ++j)
                                     if (tq::CChannel* c = tq::LiveDocument()->Bit(j); c && c->name == channel) bit = j;
                                 // The step retries while the dialog is open, the light does not
                                 // exist yet, the bit is unknown or no frame has been tapped.
                                 if (SetupDialog() || on.size() != 1 || bit < 0 || !tap.seen) return false;
                                 auto* light = static_cast<dash::CLightGauge*>(on[0]);
                                 // Bit slots start at kBitSlotBase in the frame, so the channel's
                                 // bit j is read from slot kBitSlotBase + j.
                                 const bool set = tap.last.slots[znx::kBitSlotBase + bit].state != 0;
                                 if (light->m_inactive) return false;
                                 // A frame the gauges let pass (a face being redrawn) may leave the lamp one behind.
                                 if (light->LampOn() == set) ++(set ? seenOn : seenOff)[channel];
                                 return seenOn[channel] >= 3 && seenOff[channel] >= 3;
                             }});
    }
    // Recorded and played back: the lamps of the log window's gauges show
    // the recorded bits at the play cursor.
    tq::CLogGraphDlg* window = nullptr;
    dash::CPlaybackDlg* playback = nullptr;
    int recorded = 0;
    std::map<std::string, int> playedOn, playedOff;
    tqtest::AppendRecordingSteps(run, window, recorded, 4000, 36);
    run.steps.push_back({"Playback, Play", 5000, [&] {
                             window->Action(tq::CLogGraphDlg::kCmdPlayback)->trigger();
                             playback = dynamic_cast<dash::CPlaybackDlg*>(tq::PlaybackOf(window));
                             if (!playback || !playback->isVisible()) return false;
                             playback->ToolButton(dash::CPlaybackDlg::kCmdPlay)->trigger();
                             return playback->Playing();
                         }});
    run.steps.push_back({"the played lamps follow the recorded bits", 20000, [&] {
                             const tq::SessionRecord* session = window->CurrentSession();
                             // The play cursor indexes the session's bit masks; until it falls
                             // inside them the step waits.
                             const int at = playback->Cursor().Cursor();
                             if (!session || at < 0 || size_t(at) >= session->bitMasks.size()) return false;
                             // Only the lights on the playback panel are checked, and those not
                             // yet showing data are skipped.
                             for (QObject* o : playback->Panel()->children()) {
                                 auto* light = dynamic_cast<dash::CLightGauge*>(o);
                                 if (!light || light->m_inactive) continue;
                                 int bit = -1;
                                 for (int j = 0; j < znx::kBitSlots; ++j)
                                     if (tq::CChannel* c = window->Document()->Bit(j); c && c->name == light->m_name) bit = j;
                                 // The light's bit is taken from the mask at the cursor; for
                                 // example bit 1 of a mask of binary 10 is set. A light whose bit
                                 // is not found is never counted.
                                 const bool set = bit >= 0 && (session->bitMasks[size_t(at)] >> bit) & 1u;
                                 if (bit >= 0 && light->LampOn() == set) ++(set ? playedOn : playedOff)[light->m_name];
                             }
                             bool done = true;
                             // Each switch channel needs at least two agreeing samples both on and
                             // off.
                             for (const std::string& channel : rows)
                                 done = done && playedOn[channel] >= 2 && playedOff[channel] >= 2;
                             // Played to the end without enough: once more from the start.
                             if (!done && !playback->Playing()) playback->ToolButton(dash::CPlaybackDlg::kCmdPlay)->trigger();
                             return done;
                         }});
    run.steps.push_back({"playback closed, log saved and closed", 5000, [&] {
                             // Playback is closed before the log is saved and closed by the next
                             // step.
                             playback->close();
                             return true;
                         }});
    run.steps.push_back(tqtest::SaveAndCloseLogStep(window, logs.path() + "/bits.log"));
    const int rc = tqtest::RunTrakmere3(*app, run, sim, 10000);
    EXPECT_EQ(run.failed, "");
    EXPECT_EQ(rc, 0);
}
