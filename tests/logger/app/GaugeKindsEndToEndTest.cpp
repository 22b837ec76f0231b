// Trakmere3 against the chain simulator with a dashboard of every gauge kind,
// drawn flat, with a 3-D bezel (ring style 2) and with the shading bezel
// (style 5), while the simulator's values move. Runs under a display so the
// bezel renderer is installed the way the program installs it.
#include <gtest/gtest.h>

#include <QApplication>
#include <QPixmap>
#include <cstdlib>

#include "acquisition/AcquisitionThread.h"
#include "app/LoggerApp.h"
#include "dashboard/DashboardDlg.h"
#include "dashboard/GaugeKindWidgets.h"
#include "document/LogDocument.h"
#include "testsupport/QtTestApp.h"
#include "testsupport/TempDir.h"
#include "SimulatedChain.h"

using namespace tq::dash;

namespace {

// Builds one gauge definition from an empty one. Entries given member 1 reuse the id of the gauge
// listed before them and have zero size.
GaugeDefinition Kind(GaugeKind kind, const std::string& channel, int id, float cx, float cy, float size, int member = 0) {
    GaugeDefinition d = EmptyDefinition();
    d.size = kDefinitionBytes;
    d.kind = kind;
    d.zOrder = -1;
    d.id = id;
    d.width = d.height = size;
    d.centreX = cx, d.centreY = cy;
    d.member = member;
    SetName(d.channel, channel.c_str());
    return d;
}

// All seven kinds over the live channels: the multi-bar takes every channel of the first one's unit.
std::vector<uint8_t> SevenKinds() {
    // Only the analog slots 0 to 63 that the live document fills are kept, so indices into ch are
    // packed with no gaps.
    std::vector<tq::CChannel*> ch;
    for (int i = 0; i < 64; ++i)
        if (tq::CChannel* c = tq::LiveDocument()->Analog(i)) ch.push_back(c);
    // Before any channel exists the block is empty, and the loading step returns false and is
    // polled again.
    if (ch.empty()) return {};
    // Indices wrap modulo the channel count: with two channels, at(2) names channel 0, so the set
    // builds from any nonzero count.
    auto at = [&](size_t i) { return ch[i % ch.size()]->name; };
    std::vector<GaugeDefinition> d = {
        Kind(kGaugeDial, at(0), 1, -0.75f, -0.5f, 0.24f),
        Kind(kGaugeVertBar, at(1), 2, -0.45f, -0.5f, 0.45f),
        Kind(kGaugeHorzBar, at(2), 3, 0.15f, -0.7f, 0.4f),
        Kind(kGaugeDigital, at(0), 4, 0.15f, -0.25f, 0.25f),
        Kind(kGaugePolar, at(0), 5, -0.75f, 0.5f, 0.24f),
        Kind(kGaugePolar, at(1), 5, 0, 0, 0, 1),
        Kind(kGaugeLight, at(1), 7, 0.15f, 0.3f, 0.6f),
    };
    // Index 6 is the light, the seventh entry in the list above.
    d[6].markType = kMarkAboveForLight;
    d[6].lightColour = Rgb(255, 160, 0);
    // The multi-bar groups the channels that share the unit of the last one.
    const size_t head = ch.size() - 1;
    d.push_back(Kind(kGaugeMultiBar, at(head), 6, 0.7f, 0.4f, 0.5f));
    // The head is skipped by i < head, so it is never listed twice. With three channels in one
    // unit, this gives one head entry and two member entries.
    for (size_t i = 0; i < head; ++i)
        if (ch[i]->unit == ch[head]->unit) d.push_back(Kind(kGaugeMultiBar, at(i), 6, 0, 0, 0, 1));
    // The count includes the member entries, so it can exceed seven. For example, three channels
    // in one unit give 7 + 1 + 2 = 10 definitions but still seven windows.
    return EncodeGaugeBlock(d.data(), int(d.size()));
}

// The pens are rebuilt before the gauges are recreated, so the new gauges are made after the skin
// already holds the new style.
void SetRingStyle(int style) {
    CurrentSkin().skin.ringStyle = style;
    RebuildSkinPens();
    auto* dash = TheDashboard();
    dash->CreateGauges();  // faces and regions follow the new style
}

} // namespace

TEST(GaugeKindsEndToEnd, SevenKindsInThreeRingStylesWithLiveValues) {
    QApplication* app = tqtest::TestApplication();
    tqtest::TempDir registry("tqgkreg"), settings("tqgkset");
    QProcess sim;
    ASSERT_NO_FATAL_FAILURE(tqtest::StartSimulatedChain(sim, registry.path(), settings.path()));

    // When this variable is unset, no screenshots are saved, but the steps still pass.
    const char* outDir = std::getenv("TRAKMERE_BINARY_DIR");
    std::vector<float> first;
    std::vector<int> kinds;
    bool bezelInstalled = false;
    tqtest::StepRunner script;
    // Starts at -1 so that the first poll of every shot step switches the style.
    int asked = -1;
    // Each shot step is polled twice or more. The first poll sets the style and yields, and later
    // polls wait for live values and then grab the dashboard.
    auto shot = [&](int style) {
        return [&, style] {
            if (asked != style) {
                SetRingStyle(style);
                asked = style;
                return false;  // one round of events to paint
            }
            std::vector<float> now;
            if (!tqtest::LiveGaugeValues(&now)) return false;
            const QPixmap pix = TheDashboard()->grab();
            if (outDir) pix.save(QString("%1/gauge-kinds-style%2.png").arg(outDir).arg(style));
            return !pix.isNull();
        };
    };
    // Steps run in order, each polled until it returns true or its time in milliseconds runs out.
    script.steps = {
        {"live values arrive", 15000, [&] { return tqtest::LiveGaugeValues(&first); }},
        {"a dashboard of all seven kinds", 3000,
         [&] {
             const std::vector<uint8_t> block = SevenKinds();
             if (block.empty()) return false;
             CGaugeSet* set = TheDashboard()->Gauges();
             // A block that fails to load makes the step retry rather than fail outright.
             if (!set->LoadDefinitions(block.data(), block.size())) return false;
             TheDashboard()->CreateGauges();
             kinds.clear();
             for (int i = 0; i < set->WindowCount(); ++i) {
                 auto* w = set->Window(i);
                 // Each window maps to a code from 1 to 7, and any other type falls through to 1.
                 // The sorted check afterwards needs each code exactly once.
                 kinds.push_back(dynamic_cast<CLightGauge*>(w)      ? 7
                                 : dynamic_cast<CMultiBarGauge*>(w) ? 6
                                 : dynamic_cast<CPolarGauge*>(w)    ? 5
                                 : dynamic_cast<CHorzBarGauge*>(w)  ? 4
                                 : dynamic_cast<CDigitalGauge*>(w)  ? 3
                                 : dynamic_cast<CVertBarGauge*>(w)  ? 2
                                                                    : 1);
             }
             // Recorded here and checked after the run, since an assertion inside a step would not
             // end the script.
             bezelInstalled = InstalledBezelRenderer() != nullptr;
             return set->WindowCount() == 7;
         }},
        {"values move on the new gauges", 8000,
         [&] {
             std::vector<float> now;
             // The values must differ from the first snapshot to show that the new gauges receive
             // moving data.
             return tqtest::LiveGaugeValues(&now) && now != first;
         }},
        {"flat", 5000, shot(0)},
        {"ring style 2", 15000, shot(2)},
        {"ring style 5", 15000, shot(5)},
    };
    const int rc = tqtest::RunTrakmere3(*app, script, sim, 10000);
    EXPECT_EQ(script.failed, "");
    EXPECT_EQ(rc, 0);
    // Sorted so that the check does not depend on the order of the windows.
    std::sort(kinds.begin(), kinds.end());
    EXPECT_EQ(kinds, (std::vector<int>{1, 2, 3, 4, 5, 6, 7}));
    EXPECT_TRUE(bezelInstalled);
}
