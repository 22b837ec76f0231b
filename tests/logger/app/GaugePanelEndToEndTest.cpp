// Trakmere3 against the chain simulator, its gauges as the X server shows
// them: restacked through the dashboard's menus and compared with each gauge
// drawn alone; every kind in every ring style, with and without a background
// picture; a dial dragged by its corner and a selected gauge through a window
// resize. Runs under a display, so the bezel renderer is installed and the
// screen's pixels can be read back. Screenshots go beside the tests.
#include <gtest/gtest.h>

#include <QApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <cstdlib>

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

// A dial, a vertical bar and a digital gauge spread over the panel, and above
// them a multi-bar of every channel that shares the last channel's unit, in
// the middle where the bar comes to lie once the three are aligned at their
// tops and distributed across.
std::vector<uint8_t> RestackDashboard() {
    const std::vector<tq::CChannel*> ch = LiveChannels();
    if (ch.size() < 2) return {};
    const size_t head = ch.size() - 1;
    std::vector<GaugeDefinition> d = {
        Kind(kGaugeDial, ch[0]->name, 1, 0, -0.7f, -0.3f, 0.4f),
        Kind(kGaugeVertBar, ch[1]->name, 2, 1, -0.2f, 0.45f, 0.5f),
        Kind(kGaugeDigital, ch[0]->name, 3, 2, 0.6f, 0.6f, 0.3f),
        Kind(kGaugeMultiBar, ch[head]->name, 4, 3, 0.0f, -0.2f, 0.6f),
    };
    for (size_t i = 0; i < head; ++i)
        if (ch[i]->unit == ch[head]->unit) d.push_back(Kind(kGaugeMultiBar, ch[i]->name, 4, 3, 0, 0, 0, 1));
    return EncodeGaugeBlock(d.data(), int(d.size()));
}

CGaugeWnd* GaugeOfKind(int kind) {
    CGaugeSet* set = TheDashboard()->Gauges();
    for (int i = 0; i < set->WindowCount(); ++i)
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

// One frame of fixed codes for every channel slot, so that gauges on the
// panel and gauges drawn alone show the same values.
znx::SampleFrame FixedFrame() {
    znx::SampleFrame f{};
    for (int i = 0; i < 64; ++i) {
        f.slots[i].status = znx::kStatusPlain;
        f.slots[i].value = int16_t(150 + 37 * i);
    }
    return f;
}

// Straight to every gauge: the set holds frames back while a face waits to be drawn.
void FeedFrame(CGaugeSet& set, const znx::SampleFrame& frame) {
    for (int i = 0; i < set.WindowCount(); ++i) set.Window(i)->OnSample(&frame);
}

// Where the panel's gauges differ from the same gauges drawn alone, by kind:
// pixels of each gauge's outline that no gauge above it covers.
std::map<int, int> DifferencesFromGaugesAlone(const QImage& screen, const znx::SampleFrame& frame) {
    CGaugeSet* set = TheDashboard()->Gauges();
    CGaugeSet alone(set->Document());
    alone.CopyFrom(*set);
    QWidget scratch;
    scratch.resize(TheDashboard()->Panel()->size());
    GaugeWidgetFactory factory(&scratch);
    alone.CreateGaugeWindows(factory, TheDashboard()->PanelRect(), 5000);
    FeedFrame(alone, frame);
    auto outline = [](const CGaugeWnd* g) {
        const QRect r = g->geometry();
        return g->mask().isEmpty() ? QRegion(r) : g->mask().translated(r.topLeft()) & r;
    };
    std::map<int, int> differing;
    QRegion above;
    for (int i = set->WindowCount() - 1; i >= 0; --i) {
        auto* g = dynamic_cast<CGaugeWnd*>(set->Window(i));
        CGaugeWnd* twin = nullptr;
        for (int k = 0; k < alone.WindowCount(); ++k)
            if (alone.Window(k)->m_definition->id == g->m_definition->id)
                twin = dynamic_cast<CGaugeWnd*>(alone.Window(k));
        const QRegion shown = outline(g) - above;
        above += outline(g);
        int& n = differing[g->m_definition->kind];
        if (!twin || twin->geometry() != g->geometry()) {
            n = -1;
            continue;
        }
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

void Save(const QImage& image, const QString& name) {
    if (const char* dir = std::getenv("TRAKMERE_BINARY_DIR")) image.save(QString(dir) + "/" + name);
}

} // namespace

TEST(GaugePanelEndToEnd, RestackingRepaintsEveryGaugeItUncoversOrCovers) {
    QApplication* app = tqtest::TestApplication();
    tqtest::TempDir registry("tqgpreg"), settings("tqgpset");
    QProcess sim;
    ASSERT_NO_FATAL_FAILURE(tqtest::StartSimulatedChain(sim, registry.path(), settings.path()));

    std::vector<float> live;
    const znx::SampleFrame frame = FixedFrame();
    std::map<std::string, std::map<int, int>> differing;
    auto check = [&](const char* what) {
        return [&, what] {
            const QImage screen = PanelOnScreen();
            Save(screen, QString("gauge-restack-%1.png").arg(what));
            differing[what] = DifferencesFromGaugesAlone(screen, frame);
            return true;
        };
    };
    auto centreOf = [](int kind) { return GaugeOfKind(kind)->geometry().center(); };
    tqtest::StepRunner script;
    script.steps = {
        {"live values arrive", 15000, [&] { return tqtest::LiveGaugeValues(&live); }},
        {"dial, vertical bar and digital gauge under a multi-bar", 3000,
         [] { return LoadGauges(RestackDashboard(), 4); }},
        {"Gauge Ring style > raised round", 3000, [&] { return Command(kCmdRingNone + 2); }},
        {"values held still at fixed ones, min/max off", 8000,
         [&] {
             if (!tqtest::LiveGaugeValues(&live)) return false;
             tq::Acquisition().displayHold = 1;
             FeedFrame(*TheDashboard()->Gauges(), frame);
             return Command(kCmdEnableMinMax) && TheDashboard()->Gauges()->MinMax() == 0;
         }},
        {"Ctrl+click dial, bar and digital gauge", 3000,
         [&] {
             for (int kind : {kGaugeDial, kGaugeVertBar, kGaugeDigital}) ClickPanel(centreOf(kind), true);
             return TheDashboard()->Gauges()->SelectedCount() == 3;
         }},
        {"Align > top edge", 3000, [&] { return Command(kCmdAlignTop); }},
        {"Distribute evenly > across", 3000, [&] { return Command(kCmdDistributeAcross); }},
        {"arranged", 3000, check("arranged")},
        {"Bring to front", 3000, [&] { return Command(kCmdBringToFront); }},
        {"brought to front", 3000, check("front")},
        {"Send to back", 3000, [&] { return Command(kCmdSendToBack); }},
        {"sent to back", 3000, check("back")},
        {"Bring to front again", 3000, [&] { return Command(kCmdBringToFront); }},
        {"deselected", 3000,
         [&] {
             ClickPanel(QPoint(2, TheDashboard()->Panel()->height() - 3), false);
             return TheDashboard()->Gauges()->SelectedCount() == 0 && check("deselected")();
         }},
    };
    const int rc = tqtest::RunTrakmere3(*app, script, sim, 10000);
    tq::Acquisition().displayHold = 0;
    EXPECT_EQ(script.failed, "");
    EXPECT_EQ(rc, 0);
    const std::map<int, int> none = {{kGaugeDial, 0}, {kGaugeVertBar, 0}, {kGaugeDigital, 0}, {kGaugeMultiBar, 0}};
    EXPECT_EQ(differing, (std::map<std::string, std::map<int, int>>{{"arranged", none}, {"front", none}, {"back", none}, {"deselected", none}}));
}

namespace {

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
    // A picture with detail everywhere, so what covers it and what lets it through both show.
    const std::string picture = pictures.path() + "/stripes.jpg";
    {
        QImage img(97, 61, QImage::Format_RGB32);
        for (int y = 0; y < img.height(); ++y)
            for (int x = 0; x < img.width(); ++x) img.setPixel(x, y, qRgb(40 + (x * 2) % 120, 60, 40 + (y * 3) % 150));
        ASSERT_TRUE(img.save(QString::fromStdString(picture), "JPEG", 95));
    }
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

void MousePanel(QEvent::Type type, const QPoint& at, Qt::MouseButtons buttons) {
    QWidget* panel = TheDashboard()->Panel();
    QMouseEvent e(type, at, panel->mapToGlobal(at), type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton,
                  buttons, Qt::NoModifier);
    QApplication::sendEvent(panel, &e);
}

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
