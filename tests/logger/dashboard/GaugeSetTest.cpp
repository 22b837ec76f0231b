#include <gtest/gtest.h>

#include "FakeChannels.h"
#include "dashboard/DocumentChannels.h"
#include "dashboard/DocumentGaugeSet.h"
#include "platform/ByteCodec.h"

using namespace tq::dash;
using namespace tq::dash::test;

namespace {

const GRect kPanel{0, 0, 604, 404};  // 600 x 400 inside the 2-pixel margin

struct SetFixture : ::testing::Test {
    FakeDocument doc;
    CGaugeSet set{&doc};
    FakeFactory factory;

    void SetUp() override { set.SetClock([] { return 1000; }); }
    // Puts raw records into the table as a stored block would.
    void Load(const std::vector<GaugeDefinition>& defs) {
        auto block = EncodeGaugeBlock(defs.data(), int(defs.size()));
        ASSERT_TRUE(set.LoadDefinitions(block.data(), block.size()));
    }
    int Build() { return set.CreateGaugeWindows(factory, kPanel, 1220); }
    FakeWindow* W(int i) { return static_cast<FakeWindow*>(set.Window(i)); }
    GaugeWindowModel* ByName(const char* name) {
        for (int i = 0; i < set.WindowCount(); ++i)
            if (set.Window(i)->m_name == name) return set.Window(i);
        return nullptr;
    }
};

} // namespace

TEST_F(SetFixture, NormaliseKeepsAFullTableAndOrdersHeadsByZ) {
    std::vector<GaugeDefinition> full;
    for (int i = 0; i < 128; ++i) {
        doc.Add(i % 64, "c" + std::to_string(i % 64));
        GaugeDefinition d = Dial(("c" + std::to_string(i % 64)).c_str(), i);
        d.zOrder = 127 - i;
        full.push_back(d);
    }
    Load(full);
    set.Normalise();
    ASSERT_EQ(set.Count(), 128);
    EXPECT_EQ(set.Definitions()[0].id, 127);
    EXPECT_EQ(set.Definitions()[127].zOrder, 127);

    // Duplicates go, members follow heads and take the head's z order.
    for (const char* n : {"A", "B", "H"}) doc.Add(n[0] - 'A', n);
    GaugeDefinition t[4] = {Dial("A", 7), Dial("B", 5), Dial("a", 7), Dial("H", 7)};
    t[0].kind = t[2].kind = t[3].kind = kGaugeMultiBar;
    t[0].member = t[2].member = 1;  // record 2 repeats record 0 (name in another case)
    t[1].zOrder = 9;
    t[3].zOrder = 4;
    CGaugeSet s2(&doc);
    auto block = EncodeGaugeBlock(t, 4);
    ASSERT_TRUE(s2.LoadDefinitions(block.data(), block.size()));
    s2.Normalise();
    t[0] = s2.Definitions()[0], t[1] = s2.Definitions()[1], t[2] = s2.Definitions()[2];
    ASSERT_EQ(s2.Count(), 3);
    EXPECT_STREQ(t[0].channel, "H");
    EXPECT_EQ(t[0].zOrder, 0);
    EXPECT_STREQ(t[1].channel, "B");
    EXPECT_EQ(t[1].zOrder, 1);
    EXPECT_STREQ(t[2].channel, "A");
    EXPECT_EQ(t[2].zOrder, 0);
}

TEST_F(SetFixture, LoadingDropsGaugesOfMissingChannelsAndSerializeRoundTrips) {
    doc.Add(0, "RPM", "rpm", 0, 8000);
    doc.Add(1, "Boost", "psi", -15, 30);
    GaugeDefinition defs[4] = {Dial("RPM", 1), Dial("Gone", 2), Dial("boost", 3), Dial("Gone", 4)};
    defs[3].kind = kGaugeMultiBar;
    auto block = EncodeGaugeBlock(defs, 4);
    ASSERT_TRUE(set.LoadDefinitions(block.data(), block.size()));
    set.Normalise();
    ASSERT_EQ(set.Count(), 2);
    EXPECT_EQ(Build(), 2);
    EXPECT_EQ(set.MatchedCount(), 2);
    EXPECT_STREQ(set.Definitions()[0].unit, "rpm");  // refreshed from the channel
    EXPECT_EQ(set.Definitions()[0].rangeHigh, 8000.0f);

    CGaugeSet copy(&doc);
    auto bytes = set.Serialize();
    ASSERT_TRUE(copy.LoadDefinitions(bytes.data(), bytes.size()));
    EXPECT_EQ(copy.Serialize(), bytes);

    uint8_t damaged[8] = {2, 0, 0, 0, 10, 0, 0, 0};
    EXPECT_FALSE(copy.LoadDefinitions(damaged, sizeof damaged));
    EXPECT_EQ(copy.Count(), 0);
}

TEST_F(SetFixture, MissingChannelGetsAPlaceholderWindow) {
    doc.Add(0, "RPM", "rpm", 0, 8000);
    GaugeDefinition polar = Dial("RPM", 3);
    polar.kind = kGaugePolar;
    GaugeDefinition second = polar;
    second.member = 1;
    SetName(second.channel, "Gone");
    GaugeDefinition lost = Dial("Lost", 4);
    SetName(lost.unit, "kPa");
    lost.rangeLow = 10, lost.rangeHigh = 20;
    set.AddDefinition(polar);
    set.AddDefinition(second);
    set.AddDefinition(lost);
    ASSERT_EQ(Build(), 2);
    EXPECT_EQ(set.MatchedCount(), 2);  // the member counts even with its channel missing
    GaugeWindowModel* w = ByName("Lost");
    ASSERT_TRUE(w);
    EXPECT_TRUE(w->m_channel->IsPlaceholder());
    EXPECT_EQ(w->m_unitLine, "kPa");
    EXPECT_EQ(w->m_high, 20.0f);
    // The polar pair's missing second channel borrows the first's unit and range.
    ASSERT_EQ(factory.specs.size(), 2u);
    const GaugeWindowSpec& ps = factory.specs[0].kind == kGaugePolar ? factory.specs[0] : factory.specs[1];
    ASSERT_TRUE(ps.second);
    EXPECT_TRUE(ps.second->IsPlaceholder());
    EXPECT_EQ(ps.second->Unit(), "rpm");
    EXPECT_EQ(ps.second->RangeMax(), 8000.0f);
}

TEST_F(SetFixture, RemovingGroupChannels) {
    doc.Add(0, "A", "V");
    doc.Add(1, "B", "V");
    doc.Add(2, "C", "psi");
    auto group = [&](int32_t id) {
        GaugeDefinition h = Dial("A", id);
        h.kind = kGaugeMultiBar;
        GaugeDefinition m1 = h, m2 = h;
        m1.member = m2.member = 1;
        SetName(m1.channel, "B");
        SetName(m2.channel, "C");
        set.AddDefinition(h);
        set.AddDefinition(m1);
        set.AddDefinition(m2);
    };
    group(9);
    // A member whose unit differs from the head's is not shown.
    Build();
    ASSERT_EQ(factory.specs.size(), 1u);
    ASSERT_EQ(factory.specs[0].bars.size(), 1u);
    EXPECT_EQ(factory.specs[0].bars[0]->Name(), "B");

    set.RemoveChannelByName("a", 0);
    set.Normalise();
    ASSERT_EQ(set.Count(), 2);
    EXPECT_STREQ(set.Definitions()[0].channel, "B");
    EXPECT_EQ(set.Definitions()[0].member, 0);

    set.RemoveChannelByName("B", 1);
    set.Normalise();
    EXPECT_EQ(set.Count(), 0);

    // Removing a polar pair's second channel leaves the head.
    GaugeDefinition p = Dial("A", 11);
    p.kind = kGaugePolar;
    GaugeDefinition q = p;
    q.member = 1;
    SetName(q.channel, "B");
    set.AddDefinition(p);
    set.AddDefinition(q);
    set.RemoveChannelByName("B", 0);
    set.Normalise();
    ASSERT_EQ(set.Count(), 1);
    EXPECT_STREQ(set.Definitions()[0].channel, "A");
}

// The live channels a gauge shows go by their slots among all 96 (a lamp's
// bit channel from 64 on), its own first; a placeholder shows none. A bit
// channel's slot removes its lamps.
TEST_F(SetFixture, ChannelsShownByAGaugeAndRemovedBySlot) {
    doc.Add(0, "A");
    doc.Add(3, "B");
    doc.Add(5, "C");
    doc.bits[2] = std::make_unique<FakeChannel>(2, "Lamp", "", 0, 1, znx::kKindBit);
    auto kindOf = [](GaugeDefinition d, int kind, int member = 0, const char* channel = nullptr) {
        d.kind = kind;
        d.member = member;
        if (channel) SetName(d.channel, channel);
        return d;
    };
    for (GaugeDefinition d : {kindOf(Dial("A", 1), kGaugeMultiBar), kindOf(Dial("A", 1), kGaugeMultiBar, 1, "B"),
                              kindOf(Dial("A", 1), kGaugeMultiBar, 1, "C"), kindOf(Dial("C", 2), kGaugePolar),
                              kindOf(Dial("C", 2), kGaugePolar, 1, "B"), Dial("B", 3),
                              kindOf(Dial("Lamp", 4), kGaugeLight), Dial("Gone", 5)})
        set.AddDefinition(d);
    ASSERT_EQ(Build(), 5);
    using Shown = std::vector<std::pair<int, std::string>>;
    const std::vector<std::pair<const char*, Shown>> cases = {
        {"A", {{0, "A"}, {3, "B"}, {5, "C"}}},
        {"C", {{5, "C"}, {3, "B"}}},
        {"B", {{3, "B"}}},
        {"Lamp", {{66, "Lamp"}}},
        {"Gone", {}},
    };
    for (const auto& [gauge, shown] : cases) {
        ASSERT_TRUE(ByName(gauge)) << gauge;
        EXPECT_EQ(set.ChannelsShownBy(*ByName(gauge)), shown) << gauge;
    }
    set.RemoveChannel(66);
    EXPECT_EQ(set.FindDefinition("Lamp", nullptr), nullptr);
    EXPECT_NE(set.FindDefinition("B", nullptr), nullptr);
}

// A renamed channel takes its gauges along by slot: a lamp's slot is its bit
// (64 + bit slot), and a lamp stored with slot 0 before lamps carried their
// bit stays on its bit when analog slot 0 is renamed.
TEST_F(SetFixture, RebindingBySlotKeepsLampsOnTheirBits) {
    FakeChannel* a = doc.Add(0, "A");
    doc.bits[2] = std::make_unique<FakeChannel>(2, "Lamp", "", 0, 1, znx::kKindBit, 1);
    doc.bits[5] = std::make_unique<FakeChannel>(5, "OldLamp", "", 0, 1, znx::kKindBit, 1);
    GaugeDefinition lamp = Dial("Lamp", 1), old = Dial("OldLamp", 2), dial = Dial("A", 3);
    lamp.kind = old.kind = kGaugeLight;
    lamp.channelSlot = znx::kBitSlotBase + 2;
    old.channelSlot = 0;
    for (GaugeDefinition d : {lamp, old, dial}) set.AddDefinition(d);
    a->name = "A2";
    set.RebindChannel(0);
    doc.bits[2]->name = "Brake";
    set.RebindChannel(znx::kBitSlotBase + 2);
    EXPECT_NE(set.FindDefinition("A2", nullptr), nullptr);
    EXPECT_NE(set.FindDefinition("Brake", nullptr), nullptr);
    EXPECT_NE(set.FindDefinition("OldLamp", nullptr), nullptr);
    EXPECT_EQ(Build(), 3);
}

TEST_F(SetFixture, AddAutoDefineAndZRange) {
    int low, high;
    set.GetZRange(&low, &high);
    EXPECT_EQ(low, 1);
    EXPECT_EQ(high, -1);
    doc.Add(0, "RPM");
    GaugeDefinition d = EmptyDefinition();
    set.InitDefinition(d);
    EXPECT_EQ(d.kind, kGaugeDial);
    set.AddDefinition(d);
    EXPECT_EQ(set.Definitions()[0].zOrder, 0);

    for (int i = 1; i < 9; ++i) doc.Add(i, "ch" + std::to_string(i));
    doc.analog[3]->kind = znx::kKindBit;
    set.Definitions()[0] = EmptyDefinition();
    set.Normalise();
    EXPECT_EQ(set.AutoDefine(), 6);
    set.Normalise();
    ASSERT_EQ(set.Count(), 6);
    const GaugeDefinition* t = set.Definitions();
    EXPECT_STREQ(t[3].channel, "ch4");  // the bit channel was skipped
    EXPECT_NEAR(t[5].centreX, 0.666f, 1e-5);
    EXPECT_NEAR(t[5].centreY, 0.5f, 1e-5);
    EXPECT_EQ(t[5].id, 1000 - 6 + 5);
    set.GetZRange(&low, &high);
    EXPECT_EQ(low, 0);
    EXPECT_EQ(high, 5);

    // An edited gauge whose records were emptied keeps its place and z order.
    set.Definitions()[2].kind = kGaugeEmpty;
    GaugeDefinition edited = Dial("ch1", 2000);
    edited.zOrder = 2;
    set.AddDefinition(edited);
    EXPECT_EQ(set.Definitions()[2].id, 2000);
    EXPECT_EQ(set.Definitions()[2].zOrder, 2);
}

TEST_F(SetFixture, ZOrderRaisesOrLowersTheSelection) {
    for (int i = 0; i < 3; ++i) {
        doc.Add(i, "g" + std::to_string(i));
        GaugeDefinition d = Dial(("g" + std::to_string(i)).c_str(), i);
        d.zOrder = -1;
        set.AddDefinition(d);
    }
    ASSERT_EQ(Build(), 3);
    W(0)->SetTracker(1);
    set.ChangeZOrder(1);  // bring to front
    EXPECT_EQ(W(2)->m_name, "g0");
    EXPECT_EQ(W(2)->m_definition->zOrder, 2);
    EXPECT_EQ(W(0)->m_definition->zOrder, 0);
    set.ChangeZOrder(0);  // send to back: the unselected go above it
    EXPECT_EQ(W(0)->m_name, "g0");
    EXPECT_EQ(W(0)->m_definition->zOrder, 0);
    EXPECT_EQ(W(1)->m_name, "g1");
    EXPECT_EQ(W(2)->m_name, "g2");
}

TEST_F(SetFixture, LayoutAndStoreLayoutAreInverse) {
    doc.Add(0, "RPM");
    FakeWindow w;
    GaugeDefinition d = Dial("RPM", 1, 0.25f, -0.5f, 0.4f);
    w.m_panelRect = kPanel;
    w.m_definition = &d;
    GRect r = w.Layout(true, nullptr, 0, 0, 0, 0);
    EXPECT_EQ(r.width(), r.height());             // aspect 1: the smaller side wins
    EXPECT_EQ(r.height(), 160);                   // 0.4 of 400
    EXPECT_EQ((r.left + r.right) / 2, 2 + 375);   // centre x 0.25 of 600
    GaugeDefinition before = d;
    w.StoreLayout(r);
    EXPECT_NEAR(d.centreX, before.centreX, 0.01);
    EXPECT_NEAR(d.centreY, before.centreY, 0.01);
    EXPECT_NEAR(d.height, before.height, 0.01);

    // Too small for the panel: grows to the minimum and keeps its aspect.
    d.width = d.height = 0.01f;
    r = w.Layout(true, nullptr, 0, 0, 0, 0);
    EXPECT_EQ(r.width(), 77);
    EXPECT_EQ(r.height(), 77);
    // A gauge at the right edge is pushed back inside.
    d.width = d.height = 0.5f;
    d.centreX = 1.0f;
    r = w.Layout(true, nullptr, 0, 0, 0, 0);
    EXPECT_EQ(r.right, kPanel.right - 2);
}

TEST_F(SetFixture, AlignAndDistribute) {
    for (int i = 0; i < 5; ++i) {
        doc.Add(i, "g" + std::to_string(i));
        GaugeDefinition d = Dial(("g" + std::to_string(i)).c_str(), i, 0.1f * float(4 - i), 0.1f * float(i), 0.2f);
        d.zOrder = -1;
        set.AddDefinition(d);
    }
    ASSERT_EQ(Build(), 5);
    for (int i = 0; i < 5; ++i) W(i)->SetTracker(1);
    W(1)->m_primarySelected = 1;
    set.Distribute(8);
    const float expect[] = {0.8f, 0.4f, 0.0f, -0.4f, -0.8f};  // sorted by centre x
    for (int i = 0; i < 5; ++i) {
        EXPECT_NEAR(W(i)->m_definition->centreX, expect[i], 1e-6) << i;
        EXPECT_EQ(W(i)->m_faceDirty, 1);
    }
    set.Align(4);  // left edges
    const int left = W(1)->WindowRect().left;
    for (int i = 0; i < 5; ++i) EXPECT_EQ(W(i)->WindowRect().left, left) << i;
    set.Align(0);  // centres horizontal: centre y of the primary
    for (int i = 0; i < 5; ++i) EXPECT_FLOAT_EQ(W(i)->m_definition->centreY, W(1)->m_definition->centreY);
}

TEST_F(SetFixture, MouseSelection) {
    // Three gauges side by side, 100 px wide, on the middle row.
    for (int i = 0; i < 3; ++i) {
        doc.Add(i, "g" + std::to_string(i));
        GaugeDefinition d = Dial(("g" + std::to_string(i)).c_str(), i, -0.5f + 0.5f * float(i), 0.0f, 0.25f);
        d.zOrder = -1;
        set.AddDefinition(d);
    }
    ASSERT_EQ(Build(), 3);
    auto mid = [&](int i) { GRect r = W(i)->WindowRect(); return std::make_pair(r.centreX(), r.centreY()); };
    auto [x0, y0] = mid(0);
    auto [x1, y1] = mid(1);
    auto [x2, y2] = mid(2);

    EXPECT_EQ(set.OnButtonDown(x0, y0, false), 1);
    EXPECT_TRUE(W(0)->m_selected && W(0)->m_primarySelected);
    // Ctrl-click adds, and the primary shows the several-selected marker.
    EXPECT_EQ(set.OnButtonDown(x1, y1, true), 1);
    set.OnClickSelect(x1, y1, true);
    EXPECT_TRUE(W(1)->m_selected);
    EXPECT_EQ(W(0)->m_multiSelected, 1);
    // A plain click on a selected gauge keeps the multi-selection (to drag them together).
    EXPECT_EQ(set.OnButtonDown(x1, y1, false), 1);
    EXPECT_TRUE(W(0)->m_selected && W(1)->m_selected);
    // Ctrl-click without moving on a selected one removes it.
    set.OnButtonDown(x0, y0, true);
    set.OnClickSelect(x0 + 2, y0 - 2, true);
    EXPECT_FALSE(W(0)->m_selected);
    EXPECT_TRUE(W(1)->m_primarySelected);
    EXPECT_EQ(W(1)->m_multiSelected, 0);
    // A corner handle of a selected gauge starts a resize.
    GRect r1 = W(1)->WindowRect();
    EXPECT_EQ(set.OnButtonDown(r1.right - 3, r1.bottom - 3, false), 2);
    EXPECT_EQ(W(1)->m_handleHit, 1);
    EXPECT_EQ(W(1)->m_trackerHit, CGaugeTracker::kHitBottomRight);
    // Empty panel: the selection goes and a rubber band starts.
    EXPECT_EQ(set.OnButtonDown(210, 5, false), 3);
    EXPECT_FALSE(W(1)->m_selected);
    set.TrackRubberBand(x1 + 5, y1 + 200, 1);
    set.TrackRubberBand(x2 + 5, 1000, 2);  // clamped into the panel
    EXPECT_EQ(set.RubberBand().bottom, kPanel.bottom - 1);
    EXPECT_FALSE(W(0)->m_selected);
    EXPECT_TRUE(W(1)->m_selected && W(2)->m_selected);
    EXPECT_TRUE(W(1)->m_primarySelected);  // nearest centre to the start
    EXPECT_EQ(W(1)->m_multiSelected, 1);
    (void)y2;
}

TEST_F(SetFixture, FramesWaitForStaleFacesAndChannelsStoreBack) {
    FakeChannel* rpm = doc.Add(0, "RPM", "rpm", 0, 1023);
    GaugeDefinition d = Dial("RPM", 1);
    d.zOrder = -1;
    d.kind = kGaugePolar;
    set.AddDefinition(d);
    Build();
    znx::SampleFrame f{};
    f.slots[0].status = 9;
    f.slots[0].value = 100;
    W(0)->m_faceDirty = 1;
    set.PushSample(&f);
    EXPECT_EQ(W(0)->m_inactive, 1);  // dropped while the face is stale
    W(0)->m_faceDirty = 0;
    set.PushSample(&f);
    EXPECT_EQ(W(0)->m_inactive, 0);
    EXPECT_FLOAT_EQ(W(0)->m_value, 100.0f);

    set.StoreToAllChannels();
    EXPECT_EQ(rpm->gauge.kind, kGaugeDial);  // kinds above 3 are stored as dials
    EXPECT_EQ(doc.analog[0]->gauge.zOrder, 0);
    rpm->gauge.kind = 6;
    set.BuildFromChannels();
    EXPECT_EQ(rpm->gauge.kind, kGaugeDial);
    EXPECT_EQ(set.Count(), 1);
    EXPECT_EQ(set.Definitions()[0].id, 1000);
}

TEST(DocumentChannelsTest, ViewsFollowTheSlots) {
    std::array<std::unique_ptr<tq::CChannel>, 64> slots;
    slots[2] = std::make_unique<tq::CChannel>(2, false, false, 1.0f);
    slots[2]->name = "Boost";
    slots[2]->unit = "psi";
    slots[2]->BuildLinearTable(-15, 30);
    DocumentChannels doc([&](int i) { return slots[size_t(i)].get(); }, [](int) { return nullptr; });
    GaugeChannel* c = doc.FindAnalog("boost");
    ASSERT_TRUE(c);
    EXPECT_EQ(c->Id(), 2);
    EXPECT_FLOAT_EQ(c->ValueOf(0), -15.0f);
    EXPECT_FLOAT_EQ(c->ValueOf(c->Steps() - 1), 30.0f);
    // A gauge set over the document stores its layout into the channel.
    CGaugeSet set(&doc);
    set.AutoDefine();
    set.StoreToAllChannels();
    EXPECT_EQ(slots[2]->gauge.kind, kGaugeDial);
    slots[2] = std::make_unique<tq::CChannel>(2, false, false, 1.0f);
    slots[2]->name = "Other";
    EXPECT_EQ(doc.Analog(2)->Name(), "Other");  // a new channel in the slot gets a new view
    slots[2].reset();
    EXPECT_EQ(doc.Analog(2), nullptr);
}

namespace {

// An empty document whose gauge sets are ours.
struct DocumentGaugeSetTest : ::testing::Test {
    DocumentGaugeSetFactory factory;
    tq::IGaugeSetFactory* previous = tq::Services().gauges;
    std::unique_ptr<tq::CLogDocument> made;
    DocumentGaugeSetTest() {
        tq::Services().gauges = &factory;
        made = std::make_unique<tq::CLogDocument>();
        made->ClearChannels();
    }
    ~DocumentGaugeSetTest() override {
        made.reset();
        tq::Services().gauges = previous;
    }
};

} // namespace

TEST_F(DocumentGaugeSetTest, TheDocumentsGaugeSetIsOurs) {
    tq::CLogDocument& doc = *made;
    for (int i = 0; i < 3; ++i) {
        auto c = std::make_unique<tq::CChannel>(i, false, false, 1.0f);
        c->name = "In" + std::to_string(i);
        c->gauge.kind = kGaugeDial;
        ASSERT_TRUE(doc.PlaceAnalog(i, std::move(c)));
    }
    doc.ResetGaugeSet(nullptr);  // built from the channels
    CGaugeSet* set = GaugeSetOf(doc);
    ASSERT_TRUE(set);
    set->Normalise();
    EXPECT_EQ(set->Count(), 3);

    GaugeDefinition one = Dial("in1", 7);
    auto block = EncodeGaugeBlock(&one, 1);
    doc.ResetGaugeSet(&block);  // loaded from a stored block
    set = GaugeSetOf(doc);
    ASSERT_TRUE(set);
    EXPECT_EQ(set->Count(), 1);
    // What a saved log or log template keeps of them.
    EXPECT_EQ(doc.gaugeSet->Serialize(), set->Serialize());
    EXPECT_EQ(tq::LoadLE32(doc.gaugeSet->Serialize().data()), 1u);
    auto copy = doc.gaugeSet->Clone();
    doc.gaugeSet->DropChannel(1);
    set->Normalise();
    EXPECT_EQ(set->Count(), 0);
    auto* copied = dynamic_cast<DocumentGaugeSet*>(copy.get());
    ASSERT_TRUE(copied);
    EXPECT_EQ(copied->Set().Count(), 1);  // the copy kept its gauge
}

// The dashboard's own gauges, read back at start from the hidden template,
// keep a gauge whose channel is missing (it waits on a placeholder); a log's
// stored gauges drop it.
TEST_F(DocumentGaugeSetTest, DashboardGaugesWaitForMissingChannels) {
    tq::CLogDocument& doc = *made;
    auto c = std::make_unique<tq::CChannel>(0, false, false, 1.0f);
    c->name = "In0";
    ASSERT_TRUE(doc.PlaceAnalog(0, std::move(c)));
    const GaugeDefinition defs[2] = {Dial("In0", 7), Dial("Volts_4", 8)};
    const auto block = EncodeGaugeBlock(defs, 2);

    doc.ResetGaugeSet(&block);
    GaugeSetOf(doc)->Normalise();
    EXPECT_EQ(GaugeSetOf(doc)->Count(), 1);
    doc.ResetDashboardGauges(&block);
    EXPECT_EQ(doc.gaugeSet->Serialize(), block) << "kept as they were, for the next exit";
    GaugeSetOf(doc)->Normalise();
    EXPECT_EQ(GaugeSetOf(doc)->Count(), 2);
}
