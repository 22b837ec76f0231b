// Trakmere3 against the chain simulator, its gauges as the X server shows
// them: restacked through the dashboard's menus, selected, dragged off a
// stack and deleted while the chain's values change, and compared with each
// gauge drawn alone with the same values; every kind in every ring style,
// with and without a background picture; a dial dragged by its corner and a
// selected gauge through a window resize. Runs under a display, so the bezel renderer is installed and the
// screen's pixels can be read back. Screenshots go beside the tests.
#include <gtest/gtest.h>

#include <QApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <cstdlib>
#include <set>

#include "MenuBarChoice.h"
#include "SimulatedChain.h"
#include "acquisition/AcquisitionThread.h"
#include "dashboard/DashboardDlg.h"
#include "dashboard/GaugeKindWidgets.h"
#include "document/LogDocument.h"
#include "testsupport/QtTestApp.h"
#include "testsupport/TempDir.h"

using namespace tq::dash;

namespace {

GaugeDefinition Kind(GaugeKind kind, const std::string& channel, int id, int z, float cx, float cy, float size,
                     int member = 0) {
    GaugeDefinition d = EmptyDefinition();
    d.size = kDefinitionBytes;
    d.kind = kind;
    d.zOrder = z;
    d.id = id;
    d.width = d.height = size;
    d.centreX = cx, d.centreY = cy;
    d.member = member;
    SetName(d.channel, channel.c_str());
    return d;
}

std::vector<tq::CChannel*> LiveChannels() {
    std::vector<tq::CChannel*> ch;
    for (int i = 0; i < 64; ++i)
        if (tq::CChannel* c = tq::LiveDocument()->Analog(i)) ch.push_back(c);
    return ch;
}

// Six dials in two rows as Auto define lays them out, then a vertical bar,
// a digital gauge and a multi-bar added after them, each where a new gauge
// lands: in the middle, 0.5 of the panel. The multi-bar shows every channel
// that shares the last channel's unit.
enum : int32_t { kFirstDial = 100, kMiddleBar = 200, kMiddleDigital = 201, kMiddleMultiBar = 202 };
std::vector<uint8_t> SixDialsAndThreeInTheMiddle() {
    const std::vector<tq::CChannel*> ch = LiveChannels();
    if (ch.size() < 6) return {};
    std::vector<GaugeDefinition> d;
    for (int n = 0; n < 6; ++n)
        d.push_back(Kind(kGaugeDial, ch[size_t(n)]->name, kFirstDial + n, n, float((n % 3) * 0.666 - 0.666),
                         float((n / 3) - 0.5), 0.33f));
    d.push_back(Kind(kGaugeVertBar, ch[1]->name, kMiddleBar, 6, 0, 0, 0.5f));
    d.push_back(Kind(kGaugeDigital, ch[0]->name, kMiddleDigital, 7, 0, 0, 0.5f));
    const size_t head = ch.size() - 1;
    d.push_back(Kind(kGaugeMultiBar, ch[head]->name, kMiddleMultiBar, 8, 0, 0, 0.5f));
    for (size_t i = 0; i < head; ++i)
        if (ch[i]->unit == ch[head]->unit) d.push_back(Kind(kGaugeMultiBar, ch[i]->name, kMiddleMultiBar, 8, 0, 0, 0, 1));
    return EncodeGaugeBlock(d.data(), int(d.size()));
}

CGaugeWnd* GaugeById(int32_t id) {
    CGaugeSet* set = tqtest::DashboardGauges();
    for (int i = 0; set && i < set->WindowCount(); ++i)
        if (auto* w = dynamic_cast<CGaugeWnd*>(set->Window(i)); w && w->m_definition->id == id) return w;
    return nullptr;
}

// The middle of the largest piece of a gauge that no gauge above it hides.
QPoint UncoveredPoint(const CGaugeWnd* g) {
    CGaugeSet* set = TheDashboard()->Gauges();
    QRegion free(g->geometry().adjusted(2, 2, -2, -2));
    bool above = false;
    for (int i = 0; i < set->WindowCount(); ++i) {
        auto* w = dynamic_cast<CGaugeWnd*>(set->Window(i));
        if (!w) continue;
        if (above) free -= w->geometry();
        above = above || w == g;
    }
    QRect best;
    for (const QRect& r : free)
        if (r.width() * r.height() > best.width() * best.height()) best = r;
    return best.center();
}

CGaugeWnd* GaugeOfKind(int kind) {
    CGaugeSet* set = tqtest::DashboardGauges();
    for (int i = 0; set && i < set->WindowCount(); ++i)
        if (auto* w = dynamic_cast<CGaugeWnd*>(set->Window(i)); w && w->m_definition->kind == kind) return w;
    return nullptr;
}

// The dashboard's gauges made anew from a block of definitions; false until
// the block could be made (the live channels are there) and gave `windows`.
bool LoadGauges(const std::vector<uint8_t>& block, int windows) {
    CGaugeSet* set = TheDashboard()->Gauges();
    if (block.empty() || !set->LoadDefinitions(block.data(), block.size())) return false;
    TheDashboard()->CreateGauges();
    return set->WindowCount() == windows;
}

bool Command(int id) { return tqtest::Choose(TheDashboard()->Menus()->MenuBar(), id); }

// A press and release on the panel, with Ctrl held when asked.
void ClickPanel(const QPoint& at, bool ctrl) {
    QWidget* panel = TheDashboard()->Panel();
    const Qt::KeyboardModifiers mods = ctrl ? Qt::ControlModifier : Qt::NoModifier;
    QMouseEvent press(QEvent::MouseButtonPress, at, panel->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton, mods);
    QApplication::sendEvent(panel, &press);
    QMouseEvent release(QEvent::MouseButtonRelease, at, panel->mapToGlobal(at), Qt::LeftButton, Qt::NoButton, mods);
    QApplication::sendEvent(panel, &release);
}

void MousePanel(QEvent::Type type, const QPoint& at, Qt::MouseButtons buttons,
                Qt::KeyboardModifiers mods = Qt::NoModifier) {
    QWidget* panel = TheDashboard()->Panel();
    QMouseEvent e(type, at, panel->mapToGlobal(at), type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton,
                  buttons, mods);
    QApplication::sendEvent(panel, &e);
}

// The panel as the X server shows it now, after every paint asked for was done.
QImage PanelOnScreen() {
    QApplication::processEvents();
    QWidget* panel = TheDashboard()->Panel();
    const QPoint at = panel->mapTo(TheDashboard(), QPoint(0, 0));
    return TheDashboard()
        ->screen()
        ->grabWindow(TheDashboard()->winId(), at.x(), at.y(), panel->width(), panel->height())
        .toImage()
        .convertToFormat(QImage::Format_RGB32);
}

// What a gauge shows, as the values the frames left in it: a gauge drawn
// alone with them looks as it should on the panel.
void CopyShownValues(const CGaugeWnd& from, CGaugeWnd& to) {
    to.m_value = from.m_value;
    to.m_inactive = from.m_inactive;
    to.m_displayMode = from.m_displayMode;
    to.m_valueText = from.m_valueText;
    to.m_unitLine = from.m_unitLine;
    to.m_lastStatus = from.m_lastStatus;
    to.m_min = from.m_min, to.m_max = from.m_max;
    to.m_resetMinMax = from.m_resetMinMax;
    to.m_showMinMax = from.m_showMinMax;
    auto* fm = dynamic_cast<const CMultiBarGauge*>(&from);
    if (auto* tm = dynamic_cast<CMultiBarGauge*>(&to); fm && tm) {
        tm->m_barValue = fm->m_barValue, tm->m_barMode = fm->m_barMode, tm->m_barLastStatus = fm->m_barLastStatus;
        tm->m_barMin = fm->m_barMin, tm->m_barMax = fm->m_barMax;
    }
    auto* fp = dynamic_cast<const CPolarGauge*>(&from);
    if (auto* tp = dynamic_cast<CPolarGauge*>(&to); fp && tp) {
        tp->m_horzValue = fp->m_horzValue, tp->m_vertValue = fp->m_vertValue;
        tp->m_envelope = fp->m_envelope;
    }
}

// The pixels a gauge takes on the panel, from the gauge drawn alone: its
// outline, and while selected the frame along its edges and the handles.
QRegion ExpectedOutline(const CGaugeWnd& alone, const CGaugeWnd& onPanel) {
    const QRect r = alone.rect();
    QRegion own = alone.mask().isEmpty() ? QRegion(r) : alone.mask() & r;
    if (onPanel.m_tracker) {
        own += QRegion(r) - QRegion(r.adjusted(1, 1, -1, -1));
        for (int h = CGaugeTracker::kHitTopLeft; h <= CGaugeTracker::kHitBottomLeft; ++h)
            own += ToQRect(onPanel.m_tracker->HandleRect(h));
    }
    return own.translated(onPanel.pos());
}

// Where the panel's gauges differ from the same gauges drawn alone with the
// same values, by definition id: pixels of each gauge's outline that no
// gauge above it covers. A gauge drawn alone lies at the same place (else -1).
std::map<int, int> DifferencesFromGaugesAlone(const QImage& screen) {
    CGaugeSet* set = TheDashboard()->Gauges();
    CGaugeSet alone(set->Document());
    alone.CopyFrom(*set);
    QWidget scratch;
    scratch.resize(TheDashboard()->Panel()->size());
    GaugeWidgetFactory factory(&scratch);
    alone.CreateGaugeWindows(factory, TheDashboard()->PanelRect(), 5000);
    std::map<int, int> differing;
    QRegion above;
    for (int i = set->WindowCount() - 1; i >= 0; --i) {
        auto* g = dynamic_cast<CGaugeWnd*>(set->Window(i));
        if (!g) continue;
        CGaugeWnd* twin = nullptr;
        for (int k = 0; k < alone.WindowCount(); ++k)
            if (alone.Window(k) && alone.Window(k)->m_definition->id == g->m_definition->id)
                twin = dynamic_cast<CGaugeWnd*>(alone.Window(k));
        int& n = differing[g->m_definition->id];
        // Drawn alone where it is on the panel: a gauge being dragged has not
        // stored its place yet, and a light laid out again from what it stored
        // may come out a pixel off.
        const QRect a = twin ? twin->geometry() : QRect(), b = g->geometry();
        if (!twin || std::abs(a.width() - b.width()) > 1 || std::abs(a.height() - b.height()) > 1) {
            n = -1;
            continue;
        }
        if (a != b) {
            twin->setGeometry(b);
            twin->UpdateRegion(nullptr);
        }
        const QRegion outline = ExpectedOutline(*twin, *g);
        const QRegion shown = outline - above;
        above += outline;
        CopyShownValues(*g, *twin);
        // Selected as on the panel, its frame and handles drawn the same.
        (void)twin->Render();
        twin->SetTracker(g->m_selected);
        twin->m_primarySelected = g->m_primarySelected;
        twin->m_multiSelected = g->m_multiSelected;
        const QImage own = twin->Render();
        for (const QRect& part : shown)
            for (int y = part.top(); y <= part.bottom(); ++y)
                for (int x = part.left(); x <= part.right(); ++x)
                    if (screen.pixel(x, y) != own.pixel(x - g->x(), y - g->y())) ++n;
    }
    alone.DestroyGaugeWindows();
    return differing;
}

// Each gauge's differences are 0.
std::map<int, int> NoDifferences(const std::map<int, int>& found) {
    std::map<int, int> none;
    for (auto [id, n] : found) none[id] = 0;
    return none;
}

void Save(const QImage& image, const QString& name) {
    if (const char* dir = std::getenv("TRAKMERE_BINARY_DIR")) image.save(QString(dir) + "/" + name);
}

} // namespace

namespace {

// The panel on screen compared with its gauges drawn alone, the live
// values held still meanwhile: a step that stops them, then a step (a tick
// later, every paint asked for done) that looks and lets them run again.
struct PanelChecks {
    std::map<std::string, std::map<int, int>> differing;
    // `moving`: a gauge being dragged, whose face (with the picture behind
    // it) is drawn anew only once it is let go; the others are looked at.
    // `action`, when given, is done while the values are held: what it
    // uncovers or covers is then redrawn by it alone, not by a next value.
    std::vector<tqtest::StepRunner::Step> Check(const std::string& what, int32_t moving = -1,
                                                std::function<bool()> action = {}) {
        std::vector<tqtest::StepRunner::Step> steps = {{"values held for: " + what, 3000, [] {
                                                             tq::Acquisition().displayHold = 1;
                                                             return true;
                                                         }}};
        if (action) steps.push_back({what + ", the values held", 3000, action});
        steps.push_back({"looked at: " + what, 3000, [this, what, moving] {
                     const QImage screen = PanelOnScreen();
                     Save(screen, QString::fromStdString("gauge-panel-" + what + ".png"));
                     differing[what] = DifferencesFromGaugesAlone(screen);
                     differing[what].erase(moving);
                     tq::Acquisition().displayHold = 0;
                     return true;
                 }});
        return steps;
    }
    // Values run for a while: a few frames at least.
    static tqtest::StepRunner::Step LiveFor(int ms) {
        auto clock = std::make_shared<QElapsedTimer>();
        return {"values change for " + std::to_string(ms) + " ms", ms + 3000, [clock, ms] {
                    if (!clock->isValid()) clock->start();
                    return clock->elapsed() >= ms;
                }};
    }
    void Expect() const {
        for (const auto& [what, found] : differing) EXPECT_EQ(found, NoDifferences(found)) << what;
    }
};

void Append(std::vector<tqtest::StepRunner::Step>& to, std::vector<tqtest::StepRunner::Step> more) {
    to.insert(to.end(), more.begin(), more.end());
}

// A press, moves and a release on the panel with Ctrl held: a rubber band.
void BandWithCtrl(const QPoint& from, const QPoint& to) {
    MousePanel(QEvent::MouseButtonPress, from, Qt::LeftButton, Qt::ControlModifier);
    MousePanel(QEvent::MouseMove, (from + to) / 2, Qt::LeftButton, Qt::ControlModifier);
    MousePanel(QEvent::MouseMove, to, Qt::LeftButton, Qt::ControlModifier);
    MousePanel(QEvent::MouseButtonRelease, to, Qt::NoButton, Qt::ControlModifier);
}

} // namespace

// Six dials and three gauges added in the middle, rearranged through the
// menus while the chain's values change, in the default flat look and with
// a raised ring: after each command, and again once the values moved on,
// every gauge on screen is the gauge drawn alone with its current value.
TEST(GaugePanelEndToEnd, RestackingRepaintsEveryGaugeItUncoversOrCovers) {
    QApplication* app = tqtest::TestApplication();
    tqtest::TempDir registry("tqgpreg"), settings("tqgpset");
    QProcess sim;
    ASSERT_NO_FATAL_FAILURE(tqtest::StartSimulatedChain(sim, registry.path(), settings.path()));

    std::vector<float> live;
    PanelChecks checks;
    std::vector<std::set<int32_t>> selected;
    tqtest::StepRunner script;
    script.steps = {
        {"live values arrive", 15000, [&] { return tqtest::LiveGaugeValues(&live); }},
        {"min/max off", 3000, [&] { return Command(kCmdEnableMinMax) && TheDashboard()->Gauges()->MinMax() == 0; }},
    };
    for (int ring : {0, 2}) {
        const std::string look = ring ? "-raised" : "-flat";
        Append(script.steps, {
            {"six dials, a bar, a digital gauge and a multi-bar" + look, 3000,
             [] { return LoadGauges(SixDialsAndThreeInTheMiddle(), 9); }},
            {"Gauge Ring style" + look, 3000, [ring] { return Command(kCmdRingNone + ring); }},
            {"the first dial, bar and digital gauge selected" + look, 3000,
             [&] {
                 // The bar lies under the multi-bar: a band with Ctrl takes the three in the middle
                 // (and the dial above them), Ctrl+clicks put back the dial and the multi-bar.
                 ClickPanel(UncoveredPoint(GaugeById(kFirstDial)), false);
                 const QRect upper = GaugeById(kFirstDial + 1)->geometry();
                 BandWithCtrl(QPoint(upper.left(), 2), QPoint(upper.right(), TheDashboard()->Panel()->height() / 2 + 20));
                 ClickPanel(UncoveredPoint(GaugeById(kFirstDial + 1)), true);
                 ClickPanel(UncoveredPoint(GaugeById(kMiddleMultiBar)), true);
                 std::set<int32_t> ids;
                 CGaugeSet* set = TheDashboard()->Gauges();
                 for (int i = 0; i < set->WindowCount(); ++i)
                     if (set->Window(i) && set->Window(i)->m_selected) ids.insert(set->Window(i)->m_definition->id);
                 selected.push_back(ids);
                 return GaugeById(kFirstDial)->m_primarySelected != 0;
             }},
            {"Align > top edge" + look, 3000, [&] { return Command(kCmdAlignTop); }},
        });
        Append(script.steps, checks.Check("aligned" + look));
        script.steps.push_back({"Distribute evenly > across" + look, 3000, [&] { return Command(kCmdDistributeAcross); }});
        Append(script.steps, checks.Check("distributed" + look));
        script.steps.push_back({"Bring to front" + look, 3000, [&] { return Command(kCmdBringToFront); }});
        Append(script.steps, checks.Check("front" + look));
        script.steps.push_back({"multi-bar selected alone" + look, 3000, [&] {
                                    ClickPanel(UncoveredPoint(GaugeById(kMiddleMultiBar)), false);
                                    return TheDashboard()->Gauges()->SelectedCount() == 1;
                                }});
        Append(script.steps, checks.Check("multi-bar selected" + look));
        script.steps.push_back({"Send to back" + look, 3000, [&] { return Command(kCmdSendToBack); }});
        Append(script.steps, checks.Check("back" + look));
        Append(script.steps, checks.Check("deselected" + look, -1, [] {
                   ClickPanel(QPoint(2, TheDashboard()->Panel()->height() - 3), false);
                   return TheDashboard()->Gauges()->SelectedCount() == 0;
               }));
        script.steps.push_back(PanelChecks::LiveFor(2000));
        Append(script.steps, checks.Check("deselected-later" + look));
        script.steps.push_back({"digital gauge selected and deleted" + look, 3000, [&] {
                                    ClickPanel(UncoveredPoint(GaugeById(kMiddleDigital)), false);
                                    return GaugeById(kMiddleDigital)->m_selected && Command(kCmdDeleteGauge) &&
                                           !GaugeById(kMiddleDigital);
                                }});
        Append(script.steps, checks.Check("deleted" + look));
    }
    const int rc = tqtest::RunTrakmere3(*app, script, sim, 10000);
    tq::Acquisition().displayHold = 0;
    EXPECT_EQ(script.failed, "");
    EXPECT_EQ(rc, 0);
    const std::set<int32_t> three = {kFirstDial, kMiddleBar, kMiddleDigital};
    EXPECT_EQ(selected, (std::vector<std::set<int32_t>>{three, three}));
    EXPECT_EQ(checks.differing.size(), 16u);
    checks.Expect();
}

namespace {

// A picture with detail everywhere, so what covers it and what lets it
// through both show; its path in `folder`, empty when it could not be saved.
std::string StripedPicture(const std::string& folder) {
    const std::string picture = folder + "/stripes.jpg";
    QImage img(97, 61, QImage::Format_RGB32);
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x) img.setPixel(x, y, qRgb(40 + (x * 2) % 120, 60, 40 + (y * 3) % 150));
    return img.save(QString::fromStdString(picture), "JPEG", 95) ? picture : std::string();
}

// Every kind on one panel, none overlapping.
std::vector<uint8_t> EveryKind() {
    const std::vector<tq::CChannel*> ch = LiveChannels();
    if (ch.size() < 2) return {};
    auto at = [&](size_t i) { return std::string(ch[i % ch.size()]->name); };
    std::vector<GaugeDefinition> d = {
        Kind(kGaugeDial, at(0), 1, 0, -0.75f, -0.5f, 0.24f),
        Kind(kGaugeVertBar, at(1), 2, 1, -0.45f, -0.5f, 0.45f),
        Kind(kGaugeHorzBar, at(2), 3, 2, 0.15f, -0.7f, 0.4f),
        Kind(kGaugeDigital, at(0), 4, 3, 0.15f, -0.2f, 0.25f),
        Kind(kGaugePolar, at(0), 5, 4, -0.75f, 0.5f, 0.24f),
        Kind(kGaugePolar, at(1), 5, 4, 0, 0, 0, 1),
        Kind(kGaugeLight, at(1), 7, 5, 0.15f, 0.35f, 0.5f),
    };
    const size_t head = ch.size() - 1;
    d.push_back(Kind(kGaugeMultiBar, at(head), 6, 6, 0.75f, 0.45f, 0.5f));
    for (size_t i = 0; i < head; ++i)
        if (ch[i]->unit == ch[head]->unit) d.push_back(Kind(kGaugeMultiBar, at(i), 6, 6, 0, 0, 0, 1));
    return EncodeGaugeBlock(d.data(), int(d.size()));
}

// Share (in percent) of the band of a gauge's ring width along its left,
// top and right edges, at their middles, that a light ring lights: where a
// face drawn over the ring hides it, the share drops.
int LitRingShare(const QImage& screen, const CGaugeWnd* g) {
    const QRect r = g->geometry();
    const int band = std::max(r.width(), r.height()) / kRingDivisor;
    int lit = 0, all = 0;
    for (int k = 1; k < band - 1; ++k) {
        for (const QPoint& p : {QPoint(r.left() + k, r.center().y()), QPoint(r.right() - k, r.center().y()),
                                QPoint(r.center().x(), r.top() + k)}) {
            lit += qGray(screen.pixel(p)) > 40;
            ++all;
        }
    }
    return all ? lit * 100 / all : 0;
}

// Pixels between a gauge's face and its window's left and right edges, at
// mid-height, that are not grey: with a grey ring on a black face, the
// panel's picture showing through a gap in the ring.
int PictureBesideFace(const QImage& screen, const CGaugeWnd* g) {
    const QRect r = g->geometry();
    const int y = r.center().y();
    int n = 0;
    for (int x = r.left() + 1; x < r.right(); ++x) {
        const int inGauge = x - r.left();
        if (inGauge >= g->m_ringRect.left && inGauge < g->m_ringRect.right) continue;
        const QRgb c = screen.pixel(x, y);
        n += !(qRed(c) == qGreen(c) && qGreen(c) == qBlue(c));
    }
    return n;
}

// Pixels of a bar gauge's ring band (its window outside the face) in the
// bezel's key green: over a picture the key must be gone, edges included.
int KeyGreenInRing(const QImage& screen, const CGaugeWnd* g) {
    const QRect r = g->geometry();
    const QRegion band = (g->mask().isEmpty() ? QRegion(r) : g->mask().translated(r.topLeft())) -
                         ToQRect(g->m_ringRect).translated(r.topLeft());
    int n = 0;
    for (const QRect& part : band)
        for (int y = part.top(); y <= part.bottom(); ++y)
            for (int x = part.left(); x <= part.right(); ++x) {
                const QRgb c = screen.pixel(x, y);
                n += qGreen(c) > qRed(c) + 100 && qGreen(c) > qBlue(c) + 100;
            }
    return n;
}

int RingCommand(int style) { return style <= 4 ? kCmdRingNone + style : kCmdRingAngledBackground + (style - 5); }

} // namespace

TEST(GaugePanelEndToEnd, EveryKindInEveryRingStyle) {
    QApplication* app = tqtest::TestApplication();
    tqtest::TempDir registry("tqgrreg"), settings("tqgrset"), pictures("tqgrpic");
    QProcess sim;
    ASSERT_NO_FATAL_FAILURE(tqtest::StartSimulatedChain(sim, registry.path(), settings.path()));
    const std::string picture = StripedPicture(pictures.path());
    ASSERT_FALSE(picture.empty());
    std::vector<float> live;
    std::map<int, std::map<int, int>> ringLit;  // by style and kind
    std::map<int, int> pictureInRing = {{kGaugeVertBar, 0}, {kGaugeMultiBar, 0}}, keyInRing = pictureInRing;
    tqtest::StepRunner script;
    script.steps = {
        {"live values arrive", 15000, [&] { return tqtest::LiveGaugeValues(&live); }},
        {"every kind", 3000,
         [] { return LoadGauges(EveryKind(), 7); }},
        // The skin's black ring shows only its highlights: a light one shows where it is drawn.
        {"Ring Color... light grey", 3000,
         [&] {
             TheDashboard()->runColourPick = [](const QColor&, int) { return QColor(200, 200, 200); };
             return Command(kCmdRingColor);
         }},
    };
    for (bool withPicture : {false, true}) {
        if (withPicture)
            script.steps.push_back({"background picture", 3000, [&] {
                                        CSkinFile f;
                                        return f.LoadBackgroundImage(picture) > 0 && Command(kCmdBackgroundTile);
                                    }});
        for (int style = 0; style <= 6; ++style) {
            const QString name = QString("gauge-rings-style%1%2.png").arg(style).arg(withPicture ? "-picture" : "");
            script.steps.push_back({"ring style " + std::to_string(style), 3000, [&, style] {
                                        return Command(RingCommand(style));
                                    }});
            script.steps.push_back({"shown", 8000, [&, name, style, withPicture] {
                                        if (!tqtest::LiveGaugeValues(&live)) return false;
                                        const QImage screen = PanelOnScreen();
                                        Save(screen, name);
                                        if (withPicture && style >= 1 && style <= 4)
                                            for (int kind : {kGaugeVertBar, kGaugeMultiBar}) {
                                                pictureInRing[kind] += PictureBesideFace(screen, GaugeOfKind(kind));
                                                keyInRing[kind] += KeyGreenInRing(screen, GaugeOfKind(kind));
                                            }
                                        if (!withPicture && style >= 1 && style <= 4)
                                            for (int kind : {kGaugeVertBar, kGaugeHorzBar, kGaugeMultiBar})
                                                ringLit[style][kind] = LitRingShare(screen, GaugeOfKind(kind));
                                        return true;
                                    }});
        }
    }
    const int rc = tqtest::RunTrakmere3(*app, script, sim, 10000);
    EXPECT_EQ(script.failed, "");
    EXPECT_EQ(rc, 0);
    // With the skin's black ring only the round styles catch the light (the
    // angled ones show their highlights on a dial's curve alone): on those the
    // horizontal bar's ring shows as the vertical bar's does.
    EXPECT_EQ(pictureInRing, (std::map<int, int>{{kGaugeVertBar, 0}, {kGaugeMultiBar, 0}}));
    EXPECT_EQ(keyInRing, (std::map<int, int>{{kGaugeVertBar, 0}, {kGaugeMultiBar, 0}}));
    for (auto& [style, kinds] : ringLit)
        for (auto [kind, share] : kinds) EXPECT_GE(share, 60) << "style " << style << " kind " << kind;
}

namespace {


// Pixels of a handle of `gauge` on the screen image that show the handle's colour.
int HandleShown(const QImage& screen, const CGaugeWnd* gauge, int hit) {
    const QRect h = ToQRect(gauge->m_tracker->HandleRect(hit)).translated(gauge->pos());
    const QRgb colour = ToQColor(CurrentSkin().skin.scale).rgb();
    int n = 0;
    for (int y = h.top(); y <= h.bottom(); ++y)
        for (int x = h.left(); x <= h.right(); ++x) n += screen.pixel(x, y) == colour;
    return n;
}

} // namespace

TEST(GaugePanelEndToEnd, ResizingKeepsRoundGaugesRoundAndHandlesWhole) {
    QApplication* app = tqtest::TestApplication();
    tqtest::TempDir registry("tqgsreg"), settings("tqgsset");
    QProcess sim;
    ASSERT_NO_FATAL_FAILURE(tqtest::StartSimulatedChain(sim, registry.path(), settings.path()));
    std::vector<float> live;
    std::vector<QSize> dialWhileDragged;
    QSize dialLetGo;
    int handleArea = 0;
    std::vector<int> handlesAfterResize;
    QPoint grip;
    tqtest::StepRunner script;
    script.steps = {
        {"live values arrive", 15000, [&] { return tqtest::LiveGaugeValues(&live); }},
        {"every kind", 3000,
         [] { return LoadGauges(EveryKind(), 7); }},
        {"Gauge Ring style > raised round", 3000, [&] { return Command(kCmdRingNone + 2); }},
        {"digital gauge selected", 3000,
         [&] {
             ClickPanel(GaugeOfKind(kGaugeDigital)->geometry().center(), false);
             return GaugeOfKind(kGaugeDigital)->m_tracker != nullptr;
         }},
        {"window resized", 3000,
         [&] {
             TheDashboard()->resize(TheDashboard()->width() + 60, TheDashboard()->height() + 40);
             return true;
         }},
        {"resize ended, handles shown", 5000,
         [&] {
             const CGaugeWnd* g = GaugeOfKind(kGaugeDigital);
             if (g->m_sizing) return false;
             const QImage screen = PanelOnScreen();
             Save(screen, "gauge-handles-after-resize.png");
             handleArea = ToQRect(g->m_tracker->HandleRect(CGaugeTracker::kHitTopLeft)).width() *
                          ToQRect(g->m_tracker->HandleRect(CGaugeTracker::kHitTopLeft)).height();
             handlesAfterResize.clear();
             for (int hit = CGaugeTracker::kHitTopLeft; hit <= CGaugeTracker::kHitBottomLeft; ++hit)
                 handlesAfterResize.push_back(HandleShown(screen, g, hit));
             return true;
         }},
        {"dial selected, its corner handle pressed", 3000,
         [&] {
             CGaugeWnd* dial = GaugeOfKind(kGaugeDial);
             ClickPanel(dial->geometry().center(), false);
             if (!dial->m_tracker) return false;
             grip = ToQRect(dial->m_tracker->HandleRect(CGaugeTracker::kHitBottomRight)).center() + dial->pos();
             MousePanel(QEvent::MouseButtonPress, grip, Qt::LeftButton);
             return dial->m_handleHit != 0;
         }},
        {"dragged past the panel's corner", 3000,
         [&] {
             const QPoint corner(TheDashboard()->Panel()->width(), TheDashboard()->Panel()->height());
             for (int k = 1; k <= 4; ++k) {
                 MousePanel(QEvent::MouseMove, grip + (corner + QPoint(300, 300) - grip) * k / 4, Qt::LeftButton);
                 dialWhileDragged.push_back(GaugeOfKind(kGaugeDial)->size());
             }
             MousePanel(QEvent::MouseButtonRelease, corner + QPoint(300, 300), Qt::NoButton);
             return true;
         }},
        {"dial let go", 3000,
         [&] {
             QApplication::processEvents();
             dialLetGo = GaugeOfKind(kGaugeDial)->size();
             Save(PanelOnScreen(), "gauge-dial-dragged.png");
             return true;
         }},
    };
    const int rc = tqtest::RunTrakmere3(*app, script, sim, 10000);
    EXPECT_EQ(script.failed, "");
    EXPECT_EQ(rc, 0);
    // The multi-bar lies over the bottom right one.
    ASSERT_EQ(handlesAfterResize.size(), 4u);
    for (int hit : {CGaugeTracker::kHitTopLeft, CGaugeTracker::kHitTopRight, CGaugeTracker::kHitBottomLeft})
        EXPECT_EQ(handlesAfterResize[size_t(hit)], handleArea) << "handle " << hit;
    ASSERT_EQ(dialWhileDragged.size(), 4u);
    for (const QSize& s : dialWhileDragged) EXPECT_EQ(s.width(), s.height());
    EXPECT_EQ(dialLetGo.width(), dialLetGo.height());
    // It grew as far as the panel lets it.
    EXPECT_GT(dialLetGo.height(), 400);
}

namespace {

// A polar gauge, a dial, a vertical bar, a digital gauge, a horizontal bar
// and a light on top, all added in the middle of the panel.
enum : int32_t { kStackPolar = 300, kStackDial, kStackBar, kStackDigital, kStackHorzBar, kStackLight };
std::vector<uint8_t> StackedInTheMiddle() {
    const std::vector<tq::CChannel*> ch = LiveChannels();
    if (ch.size() < 3) return {};
    auto at = [&](size_t i) { return std::string(ch[i % ch.size()]->name); };
    std::vector<GaugeDefinition> d = {
        Kind(kGaugePolar, at(1), kStackPolar, 0, 0, 0, 0.5f),
        Kind(kGaugePolar, at(2), kStackPolar, 0, 0, 0, 0, 1),
        Kind(kGaugeDial, at(3), kStackDial, 1, 0, 0, 0.5f),
        Kind(kGaugeVertBar, at(4), kStackBar, 2, 0, 0, 0.5f),
        Kind(kGaugeDigital, at(0), kStackDigital, 3, 0, 0, 0.5f),
        Kind(kGaugeHorzBar, at(5), kStackHorzBar, 4, 0, 0, 0.5f),
        Kind(kGaugeLight, at(1), kStackLight, 5, 0, 0, 0.5f),
    };
    return EncodeGaugeBlock(d.data(), int(d.size()));
}

// Steps that drag the gauge `id` by its middle, `by` in small moves.
std::vector<tqtest::StepRunner::Step> DragSteps(int32_t id, QPoint by, PanelChecks& checks, const std::string& what) {
    auto grip = std::make_shared<QPoint>();
    auto moved = std::make_shared<int>(0);
    std::vector<tqtest::StepRunner::Step> steps = {
        {what + ": pressed", 3000,
         [id, grip] {
             *grip = UncoveredPoint(GaugeById(id));
             MousePanel(QEvent::MouseButtonPress, *grip, Qt::LeftButton);
             return GaugeById(id)->m_selected != 0 && TheDashboard()->Gauges()->SelectedCount() == 1;
         }},
    };
    Append(steps, checks.Check(what + "-pressed"));
    steps.push_back({what + ": half way", 3000, [grip, moved, by] {
                         MousePanel(QEvent::MouseMove, *grip + by * ++*moved / 8, Qt::LeftButton);
                         return *moved == 4;
                     }});
    Append(steps, checks.Check(what + "-half-way", id));
    steps.push_back({what + ": let go", 3000, [grip, moved, by] {
                         MousePanel(QEvent::MouseMove, *grip + by * ++*moved / 8, Qt::LeftButton);
                         if (*moved < 8) return false;
                         MousePanel(QEvent::MouseButtonRelease, *grip + by, Qt::NoButton);
                         return true;
                     }});
    Append(steps, checks.Check(what + "-let-go"));
    steps.push_back(PanelChecks::LiveFor(1500));
    Append(steps, checks.Check(what + "-later"));
    return steps;
}

} // namespace

// Gauges stacked in the middle over a tiled picture, the light on top
// selected, then dragged off the others, then the horizontal bar the same,
// while the values change: each gauge shows whole on screen, the picture
// only where no gauge is (not in the corners of the selected light's lamp).
TEST(GaugePanelEndToEnd, DraggingGaugesOffAStackShowsTheOthersWhole) {
    QApplication* app = tqtest::TestApplication();
    tqtest::TempDir registry("tqgdreg"), settings("tqgdset"), pictures("tqgdpic");
    QProcess sim;
    ASSERT_NO_FATAL_FAILURE(tqtest::StartSimulatedChain(sim, registry.path(), settings.path()));
    const std::string picture = StripedPicture(pictures.path());
    ASSERT_FALSE(picture.empty());
    std::vector<float> live;
    PanelChecks checks;
    tqtest::StepRunner script;
    script.steps = {
        {"live values arrive", 15000, [&] { return tqtest::LiveGaugeValues(&live); }},
        {"min/max off", 3000, [&] { return Command(kCmdEnableMinMax) && TheDashboard()->Gauges()->MinMax() == 0; }},
        {"tiled background picture", 3000,
         [&] {
             CSkinFile f;
             return f.LoadBackgroundImage(picture) > 0 && Command(kCmdBackgroundTile);
         }},
        {"six gauges stacked in the middle", 3000, [] { return LoadGauges(StackedInTheMiddle(), 6); }},
        {"Gauge Ring style > none", 3000, [] { return Command(kCmdRingNone); }},
    };
    Append(script.steps, checks.Check("stacked"));
    Append(script.steps, DragSteps(kStackLight, QPoint(-300, 200), checks, "light"));
    Append(script.steps, DragSteps(kStackHorzBar, QPoint(250, -180), checks, "horizontal-bar"));
    Append(script.steps, checks.Check("stack-deselected", -1, [] {
               ClickPanel(QPoint(2, 2), false);
               return TheDashboard()->Gauges()->SelectedCount() == 0;
           }));
    Append(script.steps, checks.Check("digital-dragged", -1, [] {
               const QPoint grip = UncoveredPoint(GaugeById(kStackDigital));
               MousePanel(QEvent::MouseButtonPress, grip, Qt::LeftButton);
               MousePanel(QEvent::MouseMove, grip + QPoint(0, 120), Qt::LeftButton);
               MousePanel(QEvent::MouseButtonRelease, grip + QPoint(0, 120), Qt::NoButton);
               return GaugeById(kStackDigital)->m_selected != 0;
           }));
    Append(script.steps, checks.Check("digital-deselected", -1, [] {
               ClickPanel(QPoint(2, 2), false);
               return TheDashboard()->Gauges()->SelectedCount() == 0;
           }));
    const int rc = tqtest::RunTrakmere3(*app, script, sim, 10000);
    tq::Acquisition().displayHold = 0;
    EXPECT_EQ(script.failed, "");
    EXPECT_EQ(rc, 0);
    EXPECT_EQ(checks.differing.size(), 12u);
    checks.Expect();
}
