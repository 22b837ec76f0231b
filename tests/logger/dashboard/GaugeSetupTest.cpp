// "Gauge setup" offscreen: styles and their fall-backs, the multi-bar
// group's unit, the checks on OK, and the gauges written into the set.
#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStandardItemModel>
#include <cstdlib>

#include "FakeChannels.h"
#include "dashboard/GaugeSetupDlg.h"
#include "dashboard/Skin.h"
#include "platform/MessageSink.h"
#include "platform/StringTable.h"
#include "testsupport/QtTestApp.h"

using namespace tq::dash;
using namespace tq::dash::test;

namespace {

const GRect kPanel{0, 0, 604, 404};

struct SetupFixture : tqtest::AppFirst, ::testing::Test {
    tq::ScriptedMessageSink sink;
    tq::ScopedMessageSink scoped{&sink};
    FakeDocument doc;
    CGaugeSet set{&doc};
    FakeFactory factory;

    void SetUp() override {
        set.SetClock([] { return 1000; });
        doc.Add(0, "RPM", "rpm", 0, 8000);
        doc.Add(1, "EGT1", "degC", 0, 1000);
        doc.Add(2, "Accel", "g", -1, 1);
        doc.Add(3, "EGT2", "degC", 0, 1000);
        doc.Add(4, "Boost", "psi", 0, 5);
    }
    // The dialog opened on the slot's dial, selected as a double click would.
    std::unique_ptr<CGaugeSetupDlg> EditDialFor(int slot) {
        GaugeDefinition d = EmptyDefinition();
        d.size = kDefinitionBytes;
        d.kind = kGaugeDial;
        d.width = d.height = 0.5f;
        d.zOrder = -1;
        SetName(d.channel, doc.analog[size_t(slot)]->name.c_str());
        d.channelSlot = slot;
        d.id = 7;
        set.AddDefinition(d);
        set.CreateGaugeWindows(factory, kPanel, 1220);
        set.Window(0)->SetTracker(1);
        return std::make_unique<CGaugeSetupDlg>(&doc, &set, true);
    }
    int IndexOf(CGaugeSetupDlg& dlg, const std::string& name) {
        const auto& items = dlg.Model().Items();
        for (size_t i = 0; i < items.size(); ++i)
            if (items[i].name == name) return int(i);
        return -1;
    }
    void ChooseStyle(CGaugeSetupDlg& dlg, int style) {
        dlg.Model().Scroll(std::min(style, GaugeSetupModel::kMaxScroll));
        dlg.ClickStyleCell(style - dlg.Model().ScrollPos());
    }
    std::vector<GaugeDefinition> InUse() {
        std::vector<GaugeDefinition> out;
        for (int i = 0; i < set.Count(); ++i)
            if (set.Definitions()[i].kind != kGaugeEmpty) out.push_back(set.Definitions()[i]);
        return out;
    }
};

} // namespace

TEST_F(SetupFixture, PolarWithoutASameUnitChannelFallsBackToTheDial) {
    CGaugeSetupDlg dlg(&doc, &set, false);
    ASSERT_EQ(dlg.Model().Kind(), kGaugeDial);  // on RPM, the only "rpm" channel
    ChooseStyle(dlg, 4);
    EXPECT_EQ(sink.ShownTexts(), std::vector<std::string>{tq::LoadString(tq::kStrNoSameUnitChannel)});
    EXPECT_EQ(dlg.Model().Kind(), kGaugeDial);
    EXPECT_EQ(dlg.Model().ScrollPos(), 0);
    EXPECT_FALSE(dlg.SecondList()->isVisibleTo(&dlg));

    // EGT1 has a partner: the polar pair is written as head and member.
    dlg.ChooseChannel(IndexOf(dlg, "EGT1"));
    ChooseStyle(dlg, 4);
    EXPECT_EQ(dlg.Model().Kind(), kGaugePolar);
    EXPECT_EQ(dlg.ChannelCaption()->text().toStdString(), tq::LoadString(tq::kStrYChannel));
    ASSERT_EQ(dlg.SecondList()->count(), 1);
    EXPECT_EQ(dlg.SecondList()->itemText(0), "EGT2");
    dlg.accept();
    EXPECT_EQ(dlg.result(), QDialog::Accepted);
    const auto defs = InUse();
    ASSERT_EQ(defs.size(), 2u);
    EXPECT_STREQ(defs[0].channel, "EGT1");
    EXPECT_EQ(defs[1].member, 1);
    EXPECT_STREQ(defs[1].channel, "EGT2");
    EXPECT_EQ(defs[0].id, defs[1].id);
}

TEST_F(SetupFixture, MultiBarGroupGreysOtherUnitsUntilItsLastBarIsUnchecked) {
    CGaugeSetupDlg dlg(&doc, &set, false);
    ChooseStyle(dlg, 5);
    ASSERT_EQ(dlg.Model().Kind(), kGaugeMultiBar);
    EXPECT_FALSE(dlg.OkButton()->isEnabled());
    auto* items = static_cast<QStandardItemModel*>(dlg.ChannelList()->model());
    dlg.ChooseChannel(IndexOf(dlg, "EGT1"));
    EXPECT_FALSE(items->item(IndexOf(dlg, "RPM"))->isEnabled());
    EXPECT_TRUE(items->item(IndexOf(dlg, "EGT2"))->isEnabled());
    EXPECT_FALSE(dlg.Model().SelectItem(IndexOf(dlg, "Boost")));
    dlg.ChooseChannel(IndexOf(dlg, "EGT2"));
    EXPECT_TRUE(dlg.OkButton()->isEnabled());
    dlg.ChooseChannel(IndexOf(dlg, "EGT2"));
    dlg.ChooseChannel(IndexOf(dlg, "EGT1"));
    // Nothing checked: every channel can start the group again.
    for (int i = 0; i < items->rowCount(); ++i) EXPECT_TRUE(items->item(i)->isEnabled()) << i;
    EXPECT_FALSE(dlg.OkButton()->isEnabled());

    dlg.ChooseChannel(IndexOf(dlg, "EGT2"));
    dlg.ChooseChannel(IndexOf(dlg, "EGT1"));
    dlg.accept();
    const auto defs = InUse();
    ASSERT_EQ(defs.size(), 2u);
    EXPECT_STREQ(defs[0].channel, "EGT2");  // the first bar chosen heads the group
    EXPECT_EQ(defs[0].member, 0);
    EXPECT_STREQ(defs[1].channel, "EGT1");
    EXPECT_EQ(defs[1].member, 1);
}

TEST_F(SetupFixture, MarksAreCheckedOnOk) {
    struct Case {
        int type;
        const char *mark, *redline;
        int message;  // 0: accepted
        float storedMark, storedEnd;
    };
    const Case cases[] = {
        {1, "9000", "", tq::kStrMarkOutOfRange, 0, 0},
        {1, "6500", "", 0, 6500, 0},
        {2, "-50", "9999", 0, 0, 8000},  // clamped into the range
        {2, "8100", "9000", tq::kStrRedlineTooSmall, 0, 0},
    };
    for (const Case& c : cases) {
        const size_t shown = sink.ShownTexts().size();
        CGaugeSetupDlg dlg(&doc, &set, false);
        dlg.MarkRadio(c.type)->click();
        dlg.MarkEdit()->setText(QString::fromLatin1(c.mark));
        dlg.RedlineEdit()->setText(QString::fromLatin1(c.redline));
        const int before = int(InUse().size());
        dlg.accept();
        if (c.message) {
            ASSERT_EQ(sink.ShownTexts().size(), shown + 1) << c.mark;
            EXPECT_EQ(sink.ShownTexts().back(), tq::LoadString(c.message)) << c.mark;
            EXPECT_EQ(dlg.result(), 0) << c.mark;
            EXPECT_EQ(int(InUse().size()), before);
            continue;
        }
        ASSERT_EQ(dlg.result(), QDialog::Accepted) << c.mark;
        const GaugeDefinition d = InUse().back();
        EXPECT_EQ(d.markType, c.type);
        EXPECT_FLOAT_EQ(d.mark, c.storedMark);
        if (c.type == 2) EXPECT_FLOAT_EQ(d.redlineEnd, c.storedEnd);
    }
}

// Each mark edit shows its number whole: a narrow edit scrolls to the caret
// at the end and hides the first digits ("2.50" as ".50").
TEST_F(SetupFixture, RedlineEditsShowTheirWholeNumbers) {
    for (const char* channel : {"Boost", "RPM", "Accel", "EGT1"}) {
        CGaugeSetupDlg dlg(&doc, &set, false);
        dlg.ChooseChannel(IndexOf(dlg, channel));
        dlg.show();
        (void)dlg.grab();  // as the user first sees it, then "Redline from"
        dlg.MarkRadio(2)->click();
        QApplication::processEvents();
        const QImage shot = dlg.grab().toImage();
        if (const char* dir = std::getenv("TRAKMERE_BINARY_DIR"); dir && std::string(channel) == "Boost")
            shot.save(QString(dir) + "/gauge-setup-redline.png");
        for (QLineEdit* e : {dlg.MarkEdit(), dlg.RedlineEdit()}) {
            ASSERT_FALSE(e->text().isEmpty()) << channel;
            e->end(false);
            (void)e->grab();
            const QRect caret = e->inputMethodQuery(Qt::ImCursorRectangle).toRect();
            const int textStart = caret.center().x() - e->fontMetrics().horizontalAdvance(e->text());
            EXPECT_GE(textStart, e->contentsRect().left()) << channel << " \"" << e->text().toStdString() << "\"";
        }
    }
}

TEST_F(SetupFixture, BarFromZeroOnlyForBarsAcrossZero) {
    struct Case {
        const char* channel;
        int style;
        bool offered;
    };
    const Case cases[] = {{"Accel", 1, true}, {"Accel", 2, true}, {"Accel", 0, false},
                          {"Accel", 3, false}, {"Boost", 1, false}, {"Boost", 2, false}};
    for (const Case& c : cases) {
        CGaugeSetupDlg dlg(&doc, &set, false);
        dlg.ChooseChannel(IndexOf(dlg, c.channel));
        if (c.style) ChooseStyle(dlg, c.style);
        EXPECT_EQ(dlg.BarFromZeroBox()->isVisibleTo(&dlg), c.offered) << c.channel << " style " << c.style;
    }
}

TEST_F(SetupFixture, EditingADialIntoAHorizontalBarKeepsItsWidth) {
    auto dlg = EditDialFor(0);
    ChooseStyle(*dlg, 2);
    dlg->accept();
    ASSERT_EQ(dlg->result(), QDialog::Accepted);
    const auto defs = InUse();
    ASSERT_EQ(defs.size(), 1u);  // the old dial was replaced
    EXPECT_EQ(defs[0].kind, kGaugeHorzBar);
    EXPECT_FLOAT_EQ(defs[0].width, 0.5f);
    EXPECT_NEAR(defs[0].height, 0.227f, 0.001f);
}

// OK replaces the gauge the dialog was opened on, also when the gauge
// windows were built anew while it was open (a channel or ratio change),
// which leaves nothing selected.
TEST_F(SetupFixture, EditReplacesItsGaugeAfterTheWindowsWereRebuilt) {
    struct Case {
        int style;     // -1: the kind stays
        int markType;
    };
    for (const Case& c : {Case{-1, kMarkAt}, Case{2, kMarkNone}}) {
        set.DestroyGaugeWindows();
        for (int i = 0; i < set.Count(); ++i) set.Definitions()[i] = EmptyDefinition();
        auto dlg = EditDialFor(1);
        if (c.style >= 0) ChooseStyle(*dlg, c.style);
        dlg->MarkRadio(c.markType)->click();
        set.CreateGaugeWindows(factory, kPanel, 1220);
        ASSERT_EQ(set.Window(0)->m_selected, 0);
        dlg->accept();
        ASSERT_EQ(dlg->result(), QDialog::Accepted);
        const auto defs = InUse();
        ASSERT_EQ(defs.size(), 1u) << "style " << c.style;
        EXPECT_EQ(defs[0].markType, c.markType);
        EXPECT_EQ(set.CreateGaugeWindows(factory, kPanel, 1220), 1);
    }
}

// A redline never set (mark and end both 0, as a channel's block comes from
// the chain) shows the middle of the range to its high end as the dialog
// opens, for a polar gauge's horizontal channel too, so OK takes it as shown.
TEST_F(SetupFixture, RedlineNeverSetShowsTheRangesUpperHalf) {
    for (bool polar : {false, true}) {
        set.DestroyGaugeWindows();
        for (int i = 0; i < set.Count(); ++i) set.Definitions()[i] = EmptyDefinition();
        doc.analog[3]->gauge = znx::GaugeBlock{};  // EGT2, EGT1's horizontal partner
        GaugeDefinition d = Dial("EGT1", 7, 0, 0, 0.5f);
        d.zOrder = -1;
        d.channelSlot = 1;
        d.markType = kMarkRedline;
        if (polar) d.kind = kGaugePolar;
        set.AddDefinition(d);
        if (polar) {
            GaugeDefinition m = d;
            m.member = 1;
            m.channelSlot = 3;
            SetName(m.channel, "EGT2");
            set.AddDefinition(m);
        }
        set.CreateGaugeWindows(factory, kPanel, 1220);
        set.Window(0)->SetTracker(1);
        CGaugeSetupDlg dlg(&doc, &set, true);
        EXPECT_EQ(dlg.MarkEdit()->text(), "500") << polar;
        EXPECT_EQ(dlg.RedlineEdit()->text(), "1000") << polar;
        if (polar) {
            EXPECT_EQ(dlg.ThresholdEdit()->text(), "500");  // the horizontal channel's mark
            EXPECT_EQ(dlg.SecondRedlineEdit()->text(), "1000");
        }
        const size_t shown = sink.ShownTexts().size();
        dlg.accept();
        EXPECT_EQ(sink.ShownTexts().size(), shown) << polar;
        ASSERT_EQ(dlg.result(), QDialog::Accepted) << polar;
        EXPECT_FLOAT_EQ(InUse().front().mark, 500.0f);
        EXPECT_FLOAT_EQ(InUse().front().redlineEnd, 1000.0f);
        if (polar) {
            EXPECT_FLOAT_EQ(doc.analog[3]->gauge.limit1, 500.0f);
            EXPECT_FLOAT_EQ(doc.analog[3]->gauge.limit2, 1000.0f);
        }
    }
}

// A gauge of another kind made a light lights in the colour a new light
// gets: the records made from channels hold black, which lit on a black
// face shows no lamp at all. A light keeps its own colour.
TEST_F(SetupFixture, KindChangedIntoALightTakesTheNewLightsColour) {
    CurrentSkin().skin.needle = Rgb(0, 200, 255);
    struct Case {
        int kind;
        uint32_t colour, expected;
    };
    for (const Case& c : {Case{kGaugeDial, 0, Rgb(0, 200, 255)}, Case{kGaugeLight, Rgb(1, 2, 3), Rgb(1, 2, 3)}}) {
        set.DestroyGaugeWindows();
        for (int i = 0; i < set.Count(); ++i) set.Definitions()[i] = EmptyDefinition();
        GaugeDefinition d = Dial("RPM", 7, 0, 0, 0.5f);
        d.zOrder = -1;
        d.kind = c.kind;
        d.lightColour = c.colour;
        set.AddDefinition(d);
        set.CreateGaugeWindows(factory, kPanel, 1220);
        set.Window(0)->SetTracker(1);
        CGaugeSetupDlg dlg(&doc, &set, true);
        ChooseStyle(dlg, 0);
        ChooseStyle(dlg, 6);
        dlg.accept();
        ASSERT_EQ(dlg.result(), QDialog::Accepted);
        EXPECT_EQ(InUse().front().kind, kGaugeLight);
        EXPECT_EQ(InUse().front().lightColour, c.expected) << c.kind;
    }
    CurrentSkin() = SkinState();
}

// Ids are the second a gauge was made in: a gauge edited and another added
// on the same channel within that second stay two gauges.
TEST_F(SetupFixture, GaugesMadeWithinOneSecondKeepTheirOwnIds) {
    auto edit = EditDialFor(0);
    edit->Model().clock = [] { return 1000; };
    ChooseStyle(*edit, 2);
    edit->accept();
    CGaugeSetupDlg add(&doc, &set, false);
    add.Model().clock = [] { return 1000; };
    ChooseStyle(add, 2);
    add.ChooseChannel(IndexOf(add, "RPM"));
    add.accept();
    ASSERT_EQ(add.result(), QDialog::Accepted);
    const auto defs = InUse();
    ASSERT_EQ(defs.size(), 2u);
    EXPECT_NE(defs[0].id, defs[1].id);
    EXPECT_EQ(set.CreateGaugeWindows(factory, kPanel, 1220), 2);
}

TEST_F(SetupFixture, LightOnABitChannelAsksForNoThreshold) {
    doc.bits[2] = std::make_unique<FakeChannel>(2, "Brake", "", 0, 1, znx::kKindBit, 1);
    CGaugeSetupDlg dlg(&doc, &set, false);
    ChooseStyle(dlg, 6);
    ASSERT_EQ(dlg.Model().Kind(), kGaugeLight);
    EXPECT_TRUE(dlg.ThresholdEdit()->isVisibleTo(&dlg));  // on RPM: a threshold
    dlg.ChooseChannel(IndexOf(dlg, "Brake"));
    EXPECT_FALSE(dlg.ThresholdEdit()->isVisibleTo(&dlg));
    EXPECT_FALSE(dlg.LightRuleRadio(1)->isVisibleTo(&dlg));
    EXPECT_TRUE(dlg.BlinkBox()->isVisibleTo(&dlg));
    EXPECT_TRUE(dlg.LightColourButton()->isVisibleTo(&dlg));
    dlg.BlinkBox()->setChecked(true);
    dlg.accept();
    const GaugeDefinition d = InUse().back();
    EXPECT_EQ(d.kind, kGaugeLight);
    EXPECT_STREQ(d.channel, "Brake");
    EXPECT_EQ(d.barFromZero, 1);
    EXPECT_EQ(d.channelSlot, znx::kBitSlotBase + 2);  // its bit, never analog slot 0
}

// The channel list drops down as wide as its longest name, tick and name
// whole, however narrow the box is (a chain channel's "JX12_4_Volts_2" was
// cut to "JX12...ts_2").
TEST_F(SetupFixture, ChannelListDropsDownAsWideAsItsLongestName) {
    const std::string longName = "JX12_4_Volts_2_and_more";
    doc.Add(5, longName, "V", 0, 5);
    CGaugeSetupDlg dlg(&doc, &set, false);
    dlg.show();
    dlg.ChannelList()->setFixedWidth(120);
    dlg.ChannelList()->showPopup();
    QApplication::processEvents();
    QAbstractItemView* view = dlg.ChannelList()->view();
    ASSERT_TRUE(view->isVisible());
    const QModelIndex index = view->model()->index(IndexOf(dlg, longName), 0);
    EXPECT_GT(view->sizeHintForIndex(index).width(), view->fontMetrics().horizontalAdvance(QString::fromStdString(longName)));
    EXPECT_GE(view->viewport()->width(), view->sizeHintForIndex(index).width());
    if (const char* dir = std::getenv("TRAKMERE_BINARY_DIR")) view->window()->grab().save(QString(dir) + "/gauge-setup-channel-popup.png");
    dlg.ChannelList()->hidePopup();
}

TEST_F(SetupFixture, ChannelNamesShowAsWindows1252) {
    doc.Add(5, "O2 \x80\x89\x99", "\x89", 0, 1000);
    CGaugeSetupDlg dlg(&doc, &set, false);
    const int i = IndexOf(dlg, "O2 \x80\x89\x99");
    ASSERT_GE(i, 0);
    EXPECT_EQ(dlg.ChannelList()->itemText(i), QString::fromUtf8("O2 \u20ac\u2030\u2122"));
}

TEST(GaugeSetupModel, NumericEditsKeepDigitsOneSignAndOnePoint) {
    EXPECT_EQ(GaugeSetupModel::FilterNumeric("-12.5.3a"), "-12.53");
    EXPECT_EQ(GaugeSetupModel::FilterNumeric("4-2"), "42");
    EXPECT_EQ(GaugeSetupModel::FilterNumeric("1e5"), "15");
}
