// Repaint of a dashboard of 32 dials for one frame with every value changed,
// composed offscreen as the screen would get it. Goal: median at most 15 % of
// the 81.92 ms frame period, with no face or font rebuilt in the steady state.
#include <benchmark/benchmark.h>

#include <QImage>
#include <QPainter>
#include <memory>
#include <string>

#include "dashboard/DialGauge.h"
#include "dashboard/GaugeSet.h"

using namespace tq::dash;

namespace {

// Codes map linearly onto 0..high: code 512 on a 5 V channel reads about 2.502.
class LinearChannel : public GaugeChannel {
public:
    LinearChannel(int id, std::string name, float high) : m_id(id), m_name(std::move(name)), m_high(high) {}
    const std::string& Name() const override { return m_name; }
    const std::string& Unit() const override { return m_unit; }
    int Kind() const override { return znx::kKindVoltage; }
    int Id() const override { return m_id; }
    float RangeMin() const override { return 0; }
    float RangeMax() const override { return m_high; }
    float StoichRatio() const override { return 1; }
    int Steps() const override { return 1024; }
    float ValueOf(int code) const override { return m_high * float(code) / 1023.0f; }
    znx::GaugeBlock* Gauge() override { return &m_gauge; }

private:
    int m_id;
    std::string m_name, m_unit = "V";
    float m_high;
    znx::GaugeBlock m_gauge{};
};

// 32 channels, 5 V on odd slots and 8000 on even ones; slots from 32 up have no channel.
class Doc : public GaugeChannelSource {
public:
    Doc() {
        for (int i = 0; i < 32; ++i)
            ch[i] = std::make_unique<LinearChannel>(i, "Input " + std::to_string(i), i % 2 ? 5.0f : 8000.0f);
    }
    GaugeChannel* Analog(int slot) override { return slot < 32 ? ch[slot].get() : nullptr; }
    GaugeChannel* Bit(int) override { return nullptr; }
    std::unique_ptr<LinearChannel> ch[32];
};

void BM_Repaint32Dials(benchmark::State& state) {
    // Skin pens are built before any gauge exists.
    RebuildSkinPens();
    Doc doc;
    CGaugeSet set(&doc);
    // Eight columns by four rows: centreX runs from −0.875 to 0.875 and centreY takes −0.75,
    // −0.25, 0.25 and 0.75. For example, i = 9 sits at (−0.625, −0.25).
    for (int i = 0; i < 32; ++i) {
        GaugeDefinition d = EmptyDefinition();
        d.size = 200;
        d.kind = kGaugeDial;
        d.zOrder = -1;
        d.width = d.height = 0.25f;
        d.centreX = -0.875f + 0.25f * float(i % 8);
        d.centreY = -0.75f + 0.5f * float(i / 8);
        // Ids start at 1.
        d.id = i + 1;
        SetName(d.channel, ("Input " + std::to_string(i)).c_str());
        set.AddDefinition(d);
    }
    QWidget panel;
    panel.resize(1604, 804);
    GaugeWidgetFactory factory(&panel);
    set.CreateGaugeWindows(factory, {0, 0, 1604, 804}, 1220);
    set.SetMinMaxEnabled(1);
    QImage screen(1604, 804, QImage::Format_RGB32);
    znx::SampleFrame frame{};
    // Composes every window into one image at its own position with a single painter, as the
    // screen would get it.
    auto repaint = [&] {
        QPainter p(&screen);
        for (int i = 0; i < set.WindowCount(); ++i) {
            auto* w = static_cast<CGaugeWnd*>(set.Window(i));
            w->RenderTo(p, w->pos());
        }
    };
    int tick = 0;
    // Every slot changes on every push: status 9 and code (tick × 37 + i × 101) mod 1024.
    auto push = [&] {
        ++tick;
        for (int i = 0; i < 32; ++i) {
            frame.slots[i].status = 9;
            frame.slots[i].value = int16_t((tick * 37 + i * 101) % 1024);
        }
        set.PushSample(&frame);
    };
    push();
    repaint();  // faces are built here
    // A snapshot taken after the warm-up, so the counters show only rebuilds made in the steady
    // state.
    const long faces = DrawStats().faceBuilds, fonts = DrawStats().fontBuilds;
    for (auto _ : state) {
        push();
        repaint();
    }
    state.counters["face_rebuilds"] = double(DrawStats().faceBuilds - faces);
    state.counters["font_rebuilds"] = double(DrawStats().fontBuilds - fonts);
    state.counters["windows"] = set.WindowCount();
}
// 5 repetitions with only aggregates reported, so the median is available for the goal.
BENCHMARK(BM_Repaint32Dials)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);

} // namespace
