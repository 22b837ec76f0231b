// Dashboards of 32 gauges of every kind. Repaint: one frame with every value
// changed, composed as the screen would get it; goal: median at most 15 % of
// the 81.92 ms frame period, no face rebuilt in the steady state. Face
// rebuild: all 32 faces drawn anew with ring style 2 after a ring colour
// change (so every bezel is rendered again); goal: at most 0.5 s. The
// rebuild needs a display (run under xvfb-run); without one it is skipped.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <memory>
#include <string>

#include "dashboard/GaugeKindWidgets.h"
#include "dashboard/GaugeSet.h"
#ifdef TRAKMERE_HAVE_BEZEL3D
#include "bezel3d/GaugeRenderer3D.h"
#endif

using namespace tq::dash;

namespace {

class LinearChannel : public GaugeChannel {
public:
    LinearChannel(int id, std::string name, float high) : m_id(id), m_name(std::move(name)), m_high(high) {}
    const std::string& Name() const override { return m_name; }
    const std::string& Unit() const override { return m_unit; }
    int Kind() const override { return znx::kKindVoltage; }
    int Id() const override { return m_id; }
    float RangeMin() const override { return -m_high * 0.25f; }
    float RangeMax() const override { return m_high; }
    float StoichRatio() const override { return 1; }
    int Steps() const override { return 1024; }
    float ValueOf(int code) const override { return RangeMin() + (m_high - RangeMin()) * float(code) / 1023.0f; }
    znx::GaugeBlock* Gauge() override { return &m_gauge; }

private:
    int m_id;
    std::string m_name, m_unit = "V";
    float m_high;
    znx::GaugeBlock m_gauge{};
};

class Doc : public GaugeChannelSource {
public:
    Doc() {
        for (int i = 0; i < 64; ++i)
            ch[i] = std::make_unique<LinearChannel>(i, "Input " + std::to_string(i), i % 2 ? 5.0f : 8000.0f);
    }
    GaugeChannel* Analog(int slot) override { return slot >= 0 && slot < 64 ? ch[slot].get() : nullptr; }
    GaugeChannel* Bit(int) override { return nullptr; }
    std::unique_ptr<LinearChannel> ch[64];
};

// 32 windows cycling through the seven kinds; polar and multi-bar gauges get their partners.
struct MixedDashboard {
    Doc doc;
    CGaugeSet set{&doc};
    QWidget panel;
    QImage screen{1604, 804, QImage::Format_RGB32};
    znx::SampleFrame frame{};
    int tick = 0;

    MixedDashboard() {
        RebuildSkinPens();
        const GaugeKind kinds[7] = {kGaugeDial, kGaugeVertBar, kGaugeDigital, kGaugeHorzBar, kGaugePolar, kGaugeMultiBar, kGaugeLight};
        auto add = [&](GaugeKind k, int channel, int id, int i, int member) {
            GaugeDefinition d = EmptyDefinition();
            d.size = 200;
            d.kind = k;
            d.zOrder = -1;
            d.width = d.height = k == kGaugeLight ? 0.25f * kLightSizeFactor : 0.25f;
            d.centreX = -0.875f + 0.25f * float(i % 8);
            d.centreY = -0.75f + 0.5f * float(i / 8);
            d.id = id;
            d.member = member;
            d.markType = kMarkRedline;
            d.mark = 4, d.redlineEnd = 5;
            SetName(d.channel, ("Input " + std::to_string(channel % 64)).c_str());
            set.AddDefinition(d);
        };
        for (int i = 0; i < 32; ++i) {
            const GaugeKind k = kinds[i % 7];
            add(k, i, i + 1, i, 0);
            if (k == kGaugePolar) add(k, 33 + i, i + 1, i, 1);
            if (k == kGaugeMultiBar)
                for (int m = 1; m <= 3; ++m) add(k, 32 + i + 2 * m, i + 1, i, 1);
        }
        panel.resize(1604, 804);
        GaugeWidgetFactory factory(&panel);
        set.CreateGaugeWindows(factory, {0, 0, 1604, 804}, 1220);
        set.SetMinMaxEnabled(1);
    }
    void Push() {
        ++tick;
        for (int i = 0; i < 64; ++i) {
            frame.slots[i].status = 9;
            frame.slots[i].value = int16_t((tick * 37 + i * 101) % 1024);
        }
        set.PushSample(&frame);
    }
    void Repaint() {
        QPainter p(&screen);
        for (int i = 0; i < set.WindowCount(); ++i) {
            auto* w = static_cast<CGaugeWnd*>(set.Window(i));
            w->RenderTo(p, w->pos());
        }
    }
};

void BM_Repaint32MixedGauges(benchmark::State& state) {
    MixedDashboard d;
    // Faces are built here: the first frame waits for the new faces, the second makes the gauges live.
    for (int warm = 0; warm < 2; ++warm) {
        d.Push();
        d.Repaint();
    }
    const long faces = DrawStats().faceBuilds;
    for (auto _ : state) {
        d.Push();
        d.Repaint();
    }
    state.counters["face_rebuilds"] = double(DrawStats().faceBuilds - faces);
    state.counters["windows"] = d.set.WindowCount();
    state.counters["goal_ms"] = 81.92 * 0.15;
}
BENCHMARK(BM_Repaint32MixedGauges)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);

void BM_FaceRebuild32Style2(benchmark::State& state) {
#ifdef TRAKMERE_HAVE_BEZEL3D
    InstallBezelRenderer(MakeBezelRendererForDisplay());
#endif
    if (!InstalledBezelRenderer()) {
        state.SkipWithError("no display for the bezel renderer");
        for (auto _ : state) {
        }
        return;
    }
    CurrentSkin().skin.ringStyle = 2;
    MixedDashboard d;
    d.Push();
    d.Repaint();
    int colour = 0;
    for (auto _ : state) {
        // A new ring colour: every bezel is rendered and every face drawn again.
        CurrentSkin().skin.ring = Rgb(100 + (++colour % 100), 150, 150);
        RebuildSkinPens();
        for (int i = 0; i < d.set.WindowCount(); ++i) d.set.Window(i)->m_faceDirty = 1;
        d.Repaint();
    }
    state.counters["goal_ms"] = 500;
    InstallBezelRenderer(nullptr);
}
BENCHMARK(BM_FaceRebuild32Style2)->Unit(benchmark::kMillisecond)->Repetitions(3)->ReportAggregatesOnly(true);

} // namespace

int main(int argc, char** argv) {
    if (qgetenv("DISPLAY").isEmpty()) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}
