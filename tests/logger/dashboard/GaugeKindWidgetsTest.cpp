// Rendering probes of the gauge kinds besides the dial: each kind is built by
// the factory from its definition and its picture checked where the value says.
#include <gtest/gtest.h>

#include <QImage>
#include <cmath>
#include <cstdlib>

#include "FakeChannels.h"
#include "dashboard/GaugeKindWidgets.h"
#include "dashboard/ScaleRenderer.h"
#include "testsupport/QtTestApp.h"

using namespace tq::dash;
using namespace tq::dash::test;

namespace {

const QColor kScale(255, 255, 255), kRedline(255, 0, 0), kDigit(0, 255, 0), kNeedle(0, 255, 255), kFace(0, 0, 0);

struct KindFixture : tqtest::AppFirst, ::testing::Test {
    void SetUp() override {
        CurrentSkin() = SkinState();
        SkinRecord& s = CurrentSkin().skin;
        s.face = Rgb(0, 0, 0), s.scale = Rgb(255, 255, 255), s.redline = Rgb(255, 0, 0), s.digit = Rgb(0, 255, 0);
        s.needle = Rgb(0, 255, 255), s.inactive = Rgb(128, 128, 128), s.maxMark = Rgb(255, 255, 0);
        s.minMark = Rgb(0, 0, 255);
        RebuildSkinPens();
    }
    void TearDown() override {
        CurrentSkin() = SkinState();
        RebuildSkinPens();
    }
    // Builds the windows of `defs` on a panel through the factory.
    CGaugeSet& Build(std::vector<GaugeDefinition> defs) {
        for (GaugeDefinition& d : defs) {
            d.zOrder = -1;
            set.AddDefinition(d);
        }
        GaugeWidgetFactory factory(&panel);
        set.CreateGaugeWindows(factory, panelRect, 1220);
        return set;
    }
    static void Save(const QImage& img, const char* name) {
        if (const char* out = std::getenv("TRAKMERE_BINARY_DIR")) img.save(QString(out) + "/" + name);
    }
    void Feed(int slot, int code, int status = znx::kStatusPlain) {
        frame.slots[slot].status = uint8_t(status);
        frame.slots[slot].value = uint16_t(code);
    }
    FakeDocument doc;
    CGaugeSet set{&doc};
    QWidget panel;
    const GRect panelRect{0, 0, 404, 404};
    znx::SampleFrame frame{};
};

GaugeDefinition Def(GaugeKind kind, const char* channel, int id, float size = 0.9f) {
    GaugeDefinition d = Dial(channel, id, 0, 0, size);
    d.kind = kind;
    return d;
}

int Count(const QImage& img, const QRect& r, const QColor& c) {
    int n = 0;
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x) n += img.pixelColor(x, y) == c;
    return n;
}

} // namespace

TEST_F(KindFixture, VerticalBarFillsFromZeroEitherWay) {
    doc.Add(0, "Boost", "kPa", -50, 50);
    GaugeDefinition d = Def(kGaugeVertBar, "Boost", 1);
    d.barFromZero = 1;
    Build({d});
    auto* bar = dynamic_cast<CVertBarGauge*>(set.Window(0));
    ASSERT_TRUE(bar);
    EXPECT_NEAR(double(bar->width()) / bar->height(), 0.33, 0.02);
    struct Case { float value; } cases[] = {{20.0f}, {-20.0f}, {0.0f}};
    for (const Case& c : cases) {
        bar->SetValue(c.value);
        bar->m_inactive = 0;
        QImage img = bar->Render();
        const int zero = bar->ValueToY(0), at = bar->ValueToY(c.value);
        const int x = bar->m_barRect.right - 2;  // right of the value text
        if (c.value > 0) {
            EXPECT_EQ(img.pixelColor(x, at + 1), kScale);
            EXPECT_EQ(img.pixelColor(x, zero - 1), kScale);
            EXPECT_NE(img.pixelColor(x, zero + 3), kScale);
        } else if (c.value < 0) {
            EXPECT_EQ(img.pixelColor(x, at - 1), kScale);
            EXPECT_NE(img.pixelColor(x, zero - 3), kScale);
        } else {
            EXPECT_EQ(img.pixelColor(x, zero), kScale);  // one pixel
            EXPECT_NE(img.pixelColor(x, zero - 2), kScale);
            EXPECT_NE(img.pixelColor(x, zero + 2), kScale);
        }
        if (c.value == 20.0f) Save(img, "vertical-bar.png");
    }
}

TEST_F(KindFixture, BarsTurnRedlineColourUpToTheRangeEnds) {
    doc.Add(0, "Oil", "C", 0, 150);
    doc.Add(1, "Water", "C", 0, 150);
    GaugeDefinition v = Def(kGaugeVertBar, "Oil", 1, 0.9f), h = Def(kGaugeHorzBar, "Water", 2, 0.9f);
    v.markType = h.markType = kMarkRedline;
    v.mark = h.mark = 110, v.redlineEnd = h.redlineEnd = 130;
    v.centreX = -0.5f, h.centreX = 0.4f;
    Build({v, h});
    auto* vb = dynamic_cast<CVertBarGauge*>(set.Window(0));
    auto* hb = dynamic_cast<CHorzBarGauge*>(set.Window(1));
    ASSERT_TRUE(vb && hb);
    EXPECT_NEAR(double(hb->width()) / hb->height(), 3.1, 0.05);
    for (float value : {110.0f, 130.0f, 100.0f}) {
        const QColor want = value >= 110 && value <= 130 ? kRedline : kScale;
        vb->SetValue(value), vb->m_inactive = 0;
        hb->SetValue(value), hb->m_inactive = 0;
        QImage vi = vb->Render(), hi = hb->Render();
        EXPECT_EQ(vi.pixelColor(vb->m_barRect.right - 2, vb->m_barRect.bottom - 2), want) << value;
        const QFontMetrics fm(GaugeFont(hb->m_ringRect.width() * 0.4615384));
        EXPECT_EQ(hi.pixelColor(hb->m_barRect.left + 2, hb->m_barRect.bottom - 4), want) << value;
        if (value == 130.0f) Save(hi, "horizontal-bar.png");
    }
}

// The font grows with the face, so a long scale would run its labels
// together ("0.50.60.70.8"): those that would touch a neighbour are left
// out at any width, and the scale's two ends keep theirs.
TEST_F(KindFixture, HorizontalBarLabelsNeverTouch) {
    doc.Add(0, "Lambda", "", 0.5f, 1.5f);
    doc.Add(1, "RPM", "rpm", 0, 8000);
    Build({Def(kGaugeHorzBar, "Lambda", 1, 0.5f), Def(kGaugeHorzBar, "RPM", 2, 0.5f)});
    struct Case {
        const char *first, *last;
    };
    const Case cases[] = {{"0.5", "1.5"}, {"0", "8"}};
    for (int i = 0; i < 2; ++i) {
        auto* bar = dynamic_cast<CHorzBarGauge*>(set.Window(i));
        ASSERT_TRUE(bar);
        for (int width : {bar->width(), 700}) {
            bar->resize(width, int(width / 3.1));
            const QImage img = bar->Render();
            const auto& labels = bar->Labels();
            ASSERT_GE(labels.size(), 2u) << i << " at " << width;
            EXPECT_EQ(labels.front().text, cases[i].first) << width;
            EXPECT_EQ(labels.back().text, cases[i].last) << width;
            for (size_t k = 1; k < labels.size(); ++k)
                EXPECT_GT(labels[k].span.left, labels[k - 1].span.right)
                    << labels[k - 1].text.toStdString() << " and " << labels[k].text.toStdString() << " at " << width;
            if (i == 0 && width == 700) Save(img, "horizontal-bar-labels.png");
        }
    }
}

TEST(GaugeKinds, SeparatedLabelsKeepTheEnds) {
    struct Case {
        std::vector<LabelSpan> spans;
        int gap;
        std::vector<bool> kept;
    };
    const Case cases[] = {
        {{}, 2, {}},
        {{{0, 10}}, 2, {true}},
        {{{0, 10}, {12, 22}, {24, 34}}, 2, {true, true, true}},    // exactly the gap apart
        {{{0, 10}, {11, 21}, {22, 32}, {34, 44}}, 2, {true, false, true, true}},
        {{{0, 10}, {8, 18}, {16, 26}, {20, 30}}, 2, {true, false, false, true}},  // the last wins over its neighbour
        {{{0, 10}, {5, 15}}, 2, {true, false}},                     // not even the ends fit
    };
    for (const Case& c : cases) {
        std::string shown;
        for (const LabelSpan& s : c.spans) shown += std::to_string(s.left) + "-" + std::to_string(s.right) + " ";
        EXPECT_EQ(SeparatedLabels(c.spans, c.gap), c.kept) << shown;
    }
}

TEST_F(KindFixture, MultiBarGroupsSortsAndWidensItsScale) {
    doc.Add(0, "EGT3", "C", 0, 800);
    doc.Add(1, "EGT1", "C", 0, 800);
    doc.Add(2, "EGT5", "C", 0, 1000);
    doc.Add(3, "EGT2", "C", 0, 800);
    GaugeDefinition head = Def(kGaugeMultiBar, "EGT3", 7);
    std::vector<GaugeDefinition> defs{head};
    for (const char* n : {"EGT1", "EGT5", "EGT2"}) {
        GaugeDefinition m = Def(kGaugeMultiBar, n, 7);
        m.member = 1;
        defs.push_back(m);
    }
    Build(defs);
    auto* mb = dynamic_cast<CMultiBarGauge*>(set.Window(0));
    ASSERT_TRUE(mb);
    EXPECT_EQ(mb->m_name, "EGT1..3,5");
    ASSERT_EQ(mb->m_barCount, 4);
    const char* order[] = {"EGT1", "EGT2", "EGT3", "EGT5"};
    for (int i = 0; i < 4; ++i) EXPECT_EQ(mb->Bar(i)->Name(), order[i]);
    EXPECT_EQ(mb->m_low, 0.0f);
    EXPECT_EQ(mb->m_high, 1000.0f);

    // One bar without data keeps the gauge live; all without data make it inactive.
    for (int s = 0; s < 4; ++s) Feed(s, 511);
    Feed(2, 0, znx::kStatusNoData);
    mb->OnSample(&frame);
    EXPECT_EQ(mb->m_inactive, 0);
    mb->m_showMinMax = 1;
    QImage img = mb->Render();
    Save(img, "multi-bar.png");
    // EGT1 (slot 1) at mid range of 0..800 is 400 on the 0..1000 scale: its bar reaches that height.
    const GRect b0 = mb->BarRect(0);
    const int y400 = BarValueToY(mb->m_barRect, 0, 1000, 400);
    EXPECT_EQ(img.pixelColor(b0.right - 2, y400 + 3), kScale);
    EXPECT_NE(img.pixelColor(b0.right - 2, y400 - 6), kScale);
    // The tooltip names the bar under the cursor.
    std::string tip;
    const QPoint inBar0 = mb->mapToGlobal(QPoint(b0.left + 2, b0.bottom - 5));
    ASSERT_TRUE(mb->GetTooltipText(inBar0.x(), inBar0.y(), &tip));
    EXPECT_EQ(tip.rfind("EGT1 min ", 0), 0u) << tip;
    for (int s = 0; s < 4; ++s) Feed(s, 0, znx::kStatusNoData);
    mb->OnSample(&frame);
    EXPECT_EQ(mb->m_inactive, 1);
}

TEST_F(KindFixture, PolarArrowEnvelopeAndTooltip) {
    doc.Add(0, "Accel", "g", -2, 2);
    doc.Add(1, "Lateral", "g", -2, 2);
    GaugeDefinition v = Def(kGaugePolar, "Accel", 9), h = Def(kGaugePolar, "Lateral", 9);
    h.member = 1;
    Build({v, h});
    auto* pg = dynamic_cast<CPolarGauge*>(set.Window(0));
    ASSERT_TRUE(pg);
    pg->m_showMinMax = 1;
    // Codes 0..1023 over -2..2: 1023 is +2 (the top of the ring), 511.5 the middle.
    Feed(0, 1023), Feed(1, 511);
    pg->OnSample(&frame);
    ASSERT_EQ(pg->m_inactive, 0);
    QImage img = pg->Render();
    const QPoint tip = pg->ArrowTip();
    EXPECT_NEAR(tip.y(), pg->m_ringRect.top, 1);
    EXPECT_NEAR(tip.x(), pg->m_centerX, 1);
    EXPECT_EQ(img.pixelColor(pg->m_centerX, (tip.y() + pg->m_centerY) / 2), kNeedle);

    // A vector along +horizontal fills sector 0 and its closing twin 180.
    Feed(0, 511), Feed(1, 1023);
    pg->OnSample(&frame);
    pg->m_vertValue = 0;
    pg->Render();
    EXPECT_GT(pg->m_envelope[0], 1.9f);
    EXPECT_EQ(pg->m_envelope[180], pg->m_envelope[0]);
    EXPECT_EQ(pg->EnvelopePoint(180), pg->EnvelopePoint(0));

    pg->m_horzValue = 1, pg->m_vertValue = 1;
    img = pg->Render();
    Save(img, "polar.png");
    std::string text;
    const QPoint ne = pg->mapToGlobal(QPoint(pg->m_centerX + 30, pg->m_centerY - 30));
    ASSERT_TRUE(pg->GetTooltipText(ne.x(), ne.y(), &text));
    EXPECT_NE(text.find("@ 44 deg"), std::string::npos) << text;
    const QPoint centre = pg->mapToGlobal(QPoint(pg->m_centerX, pg->m_centerY));
    EXPECT_FALSE(pg->GetTooltipText(centre.x(), centre.y(), &text));

    // A status other than a plain value leaves the gauge inactive.
    Feed(0, 3, 2);
    pg->OnSample(&frame);
    EXPECT_EQ(pg->m_inactive, 1);
}

TEST_F(KindFixture, DigitalCentresItsNumberOrShowsDashes) {
    doc.Add(0, "Volts", "V", 0, 20);
    Build({Def(kGaugeDigital, "Volts", 3)});
    auto* dg = dynamic_cast<CDigitalGauge*>(set.Window(0));
    ASSERT_TRUE(dg);
    EXPECT_NEAR(double(dg->width()) / dg->height(), 2.2, 0.05);
    dg->m_valueDecimals = 1;
    dg->SetValue(12.5f);
    dg->m_inactive = 0;
    QImage img = dg->Render();
    Save(img, "digital.png");
    // "12.5" is 47 units wide: its digits start 23 units left of the middle.
    const double u = dg->m_faceSize / 90.0;
    EXPECT_EQ(dg->TextLeft("12.5"), int(dg->width() / 2 - 23 * u));
    int left = img.width(), right = -1;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x)
            if (img.pixelColor(x, y) == kDigit) left = std::min(left, x), right = std::max(right, x);
    ASSERT_GT(right, left);
    EXPECT_GE(left, dg->TextLeft("12.5") - 1);
    EXPECT_NEAR((left + right) / 2.0, dg->width() / 2.0, 15 * u);

    dg->m_inactive = 1;
    img = dg->Render();
    EXPECT_EQ(Count(img, img.rect(), kDigit), 0);
    EXPECT_GT(Count(img, ToQRect(dg->m_ringRect), QColor(128, 128, 128)), 20);  // the inactive dashes
}

TEST_F(KindFixture, LightLampAndBlinkAndStoredSize) {
    doc.Add(0, "Knock", "V", 0, 100);
    GaugeDefinition d = Def(kGaugeLight, "Knock", 5, 1.0f);
    d.markType = kMarkAboveForLight;
    d.mark = 50;
    d.lightColour = Rgb(255, 0, 255);
    Build({d});
    auto* light = dynamic_cast<CLightGauge*>(set.Window(0));
    ASSERT_TRUE(light);
    EXPECT_NEAR(light->width() / 400.0, 0.2128, 0.01);  // stored 1.0 is 1/4.7 of the panel
    std::string tip;
    EXPECT_FALSE(light->GetTooltipText(0, 0, &tip));

    const QColor magenta(255, 0, 255);
    const int h = light->height();
    Feed(0, 1023);
    light->OnSample(&frame);
    QImage img = light->Render();
    Save(img, "light.png");
    EXPECT_EQ(img.pixelColor(h / 2, h / 2), magenta);
    Feed(0, 0);
    light->OnSample(&frame);
    EXPECT_EQ(light->Render().pixelColor(h / 2, h / 2), kFace);

    // Blinking: two frames lit, two dark.
    light->m_definition->barFromZero = 1;
    Feed(0, 1023);
    std::string seen;
    for (int i = 0; i < 8; ++i) {
        light->OnSample(&frame);
        seen += light->Render().pixelColor(h / 2, h / 2) == magenta ? '1' : '0';
    }
    EXPECT_TRUE(seen == "10011001" || seen == "01100110" || seen == "00110011" || seen == "11001100") << seen;
    // Pause restarts the cycle, whatever phase it was in.
    light->OnSample(&frame);
    light->RestartBlink();
    EXPECT_EQ(light->Frames(), 0u);
    seen.clear();
    for (int i = 0; i < 4; ++i) {
        light->OnSample(&frame);
        seen += light->Render().pixelColor(h / 2, h / 2) == magenta ? '1' : '0';
    }
    EXPECT_EQ(seen, "0110");

    // Storing the layout gives back the 4.7-fold box.
    light->StoreLayout(light->WindowRect());
    EXPECT_NEAR(light->m_definition->width, 4.7f * light->width() / 400.0f, 1e-4);
}

// The caption's underscore is drawn whole, inside the rows the selection
// frame leaves free: a caption taller than those rows showed "Volts_4" as
// "Volts 4", or with a dotted underscore where the frame ran over it.
TEST_F(KindFixture, LightCaptionShowsItsUnderscoreWhole) {
    for (float size : {0.6f, 1.0f, 2.0f}) {
        int lowest[2] = {};
        int underscoreRun = 0, underscoreLit = 0;
        for (const char* name : {"VVV", "V_V"}) {
            set.DestroyGaugeWindows();
            for (int i = 0; i < set.Count(); ++i) set.Definitions()[i] = EmptyDefinition();
            doc = FakeDocument();
            doc.Add(0, name, "V", 0, 5);
            Build({Def(kGaugeLight, name, 5, size)});
            auto* light = dynamic_cast<CLightGauge*>(set.Window(0));
            ASSERT_TRUE(light);
            Feed(0, 512);  // drawn in the scale colour, as with data
            light->OnSample(&frame);
            light->SetTracker(1);
            const QImage img = light->Render();
            const int h = img.height();
            // Caption pixels: bright ones right of the lamp, inside the frame.
            auto text = [&](int x, int y) { return img.pixelColor(x, y).green() > 60; };
            int low = -1;
            for (int y = 0; y < h; ++y)
                for (int x = h + 1; x < img.width() - 12; ++x)
                    if (text(x, y)) low = y;
            lowest[name[1] == '_'] = low;
            if (name[1] == '_' && low >= 0) {
                if (size == 0.6f) Save(img, "light-caption-selected.png");
                for (int x = h + 1; x < img.width() - 12; ++x) underscoreLit += text(x, low);
                int first = -1, last = -1;
                for (int x = h + 1; x < img.width() - 12; ++x)
                    if (text(x, low)) last = x, first = first < 0 ? x : first;
                underscoreRun = first < 0 ? 0 : last - first + 1;
            }
            EXPECT_LE(low, h - 2) << name << " at " << size;
        }
        // The underscore is the lowest part of "V_V", drawn below the letters
        // and as one line, not dots.
        EXPECT_GT(lowest[1], lowest[0]) << size;
        EXPECT_GE(underscoreLit, underscoreRun * 9 / 10) << size;
        EXPECT_GT(underscoreRun, 2) << size;
    }
}

// A lamp on a bit channel shows its own bit input (frame slot 64 + the
// channel's bit slot), not the analog slot of the same number, which here
// always reads a high value.
TEST_F(KindFixture, LampOnABitChannelFollowsItsOwnBit) {
    const QColor magenta(255, 0, 255);
    for (int bit : {0, 3, 31}) {
        set.DestroyGaugeWindows();
        for (int i = 0; i < set.Count(); ++i) set.Definitions()[i] = EmptyDefinition();
        doc = FakeDocument();
        for (int slot = 0; slot < 4; ++slot) doc.Add(slot, "A" + std::to_string(slot), "V", 0, 5);
        const std::string name = "Switch_" + std::to_string(bit + 1);
        doc.bits[size_t(bit)] = std::make_unique<FakeChannel>(bit, name, "", 0, 1, znx::kKindBit, 1);
        GaugeDefinition d = Def(kGaugeLight, name.c_str(), 5, 1.0f);
        d.markType = kMarkAboveForLight;
        d.lightColour = Rgb(255, 0, 255);
        Build({d});
        auto* light = dynamic_cast<CLightGauge*>(set.Window(0));
        ASSERT_TRUE(light) << bit;
        const int h = light->height();
        frame = znx::SampleFrame{};
        for (auto& s : frame.slots) s.status = znx::kStatusNoData;
        if (bit < 4) Feed(bit, 1023);
        std::string seen;
        for (int state : {1, 0, 0, 1, 0}) {
            frame.slots[znx::kBitSlotBase + bit] = {znx::kStatusPlain, 0, 0, state};
            light->OnSample(&frame);
            seen += light->Render().pixelColor(h / 2, h / 2) == magenta ? '1' : '0';
        }
        EXPECT_EQ(seen, "10010") << name;
        frame.slots[znx::kBitSlotBase + bit].status = znx::kStatusNoData;
        light->OnSample(&frame);
        EXPECT_EQ(light->m_inactive, 1) << name;
    }
}

// The callout: the box 6 pixels right of the point and centred on it, the
// frame in the channel's colour (black without one), the number with the
// channel's display decimals.
TEST_F(KindFixture, ValueCalloutBoxSitsRightOfThePoint) {
    CalloutChannel channel;
    channel.rangeMin = 10.0f;
    channel.rangeMax = 0.0f;
    channel.displayDecimals = 3;
    channel.color = Rgb(200, 30, 40);
    struct Case {
        const CalloutChannel* channel;
        const char* text;
        QColor frame;
    };
    const Case cases[] = {{nullptr, "12.35", Qt::black}, {&channel, "12.345", QColor(200, 30, 40)}};
    const QFont font = GaugeFont(100);
    const int h = QFontMetrics(font).height();
    for (const Case& c : cases) {
        QImage img(200, 100, QImage::Format_RGB32);
        img.fill(Qt::white);
        QPainter p(&img);
        p.setFont(font);
        CScaleRenderer r;
        if (c.channel) r.DrawValueLabel(p, c.channel, 12.345f, 50, 50);
        else r.DrawValueLabelPrec(p, 2, 12.345f, 50, 50);
        p.end();
        EXPECT_EQ(r.m_box.left, 56) << c.text;
        EXPECT_EQ(r.m_box.right, 56 + QFontMetrics(font).horizontalAdvance(QString::fromLatin1(c.text)) + 1) << c.text;
        EXPECT_EQ(r.m_box.top, 50 - h / 2);
        EXPECT_EQ(r.m_box.bottom, 50 - h / 2 + h - 1);
        EXPECT_EQ(img.pixelColor(r.m_box.right, 50), c.frame) << c.text;
        EXPECT_EQ(img.pixelColor(50, 50), c.frame) << c.text;  // the lines meet at the point
        if (c.channel) {
            EXPECT_FLOAT_EQ(r.m_low, 0.0f);  // the range in ascending order
            EXPECT_FLOAT_EQ(r.m_high, 10.0f);
        }
    }
}
