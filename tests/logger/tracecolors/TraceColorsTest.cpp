// The "Trace Colors" picker: colour to hue/saturation/brightness and back,
// picking on the wheel and the bar, the channel grid and what Apply and
// Cancel leave in the log's channels.
#include <gtest/gtest.h>

#include <QScrollBar>
#include <QPushButton>
#include <QMouseEvent>
#include <QTest>

#include "document/Channel.h"
#include "document/LogDocument.h"
#include "testsupport/QtTestApp.h"
#include "testsupport/ScreenshotFolder.h"
#include "tracecolorswidgets/TraceColorsDlg.h"

#include <cstdlib>

namespace {

using tq::CTraceColorsDlg;
using tq::Hsv;
using tq::TraceColorModel;

std::string ShotFolder() { return tqtest::ScreenshotFolder(); }

// A move with the left button held (QTest's moves need a visible window).
void Drag(QWidget* w, const QPoint& to) {
    // The event reports no changed button but Qt::LeftButton among the held buttons, as a drag
    // does. It is sent straight to the widget, so the dialog does not have to be shown first.
    QMouseEvent move(QEvent::MouseMove, to, w->mapToGlobal(to), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(w, &move);
}

// Packs red into the lowest byte, green into the next byte and blue into bits 16 to 23. The
// dialog's colours are compared in this layout, so Bgr(0, 255, 255) is 0xFFFF00 and Bgr(10, 0, 0)
// is 0x0A.
constexpr uint32_t Bgr(int r, int g, int b) { return uint32_t(r) | (uint32_t(g) << 8) | (uint32_t(b) << 16); }

// The primaries, secondaries, grey, black and white must each convert to exact hue, saturation and
// brightness, all in the range 0 to 1, and back to the same packed value.
TEST(TraceColorMaths, ColourToHsvAndBack) {
    struct Case {
        uint32_t colour;
        double h, s, v;
    };
    const Case cases[] = {
        {Bgr(255, 0, 0), 0.0, 1.0, 1.0},        {Bgr(0, 255, 0), 1.0 / 3, 1.0, 1.0},
        {Bgr(0, 0, 255), 2.0 / 3, 1.0, 1.0},    {Bgr(255, 0, 255), 5.0 / 6, 1.0, 1.0},
        {Bgr(128, 128, 128), 0.0, 0.0, 128 / 255.0},  // grey: no saturation, the cross in the centre
        {Bgr(0, 0, 0), 0.0, 0.0, 0.0},          {Bgr(255, 255, 255), 0.0, 0.0, 1.0},
    };
    for (const Case& c : cases) {
        const Hsv hsv = tq::ColorToHsv(c.colour);
        EXPECT_NEAR(hsv.h, c.h, 1e-9) << std::hex << c.colour;
        EXPECT_NEAR(hsv.s, c.s, 1e-9) << std::hex << c.colour;
        EXPECT_NEAR(hsv.v, c.v, 1e-9) << std::hex << c.colour;
        EXPECT_EQ(tq::HsvToColor(hsv), c.colour) << std::hex << c.colour;
    }
    // Components are truncated, not rounded; a hue below 0 counts from the top.
    EXPECT_EQ(tq::HsvToColor({0.25, 1.0, 1.0}), Bgr(127, 255, 0));
    // A hue of -0.5 wraps to 0.5, which is cyan. A hue of 0.25 gives 0.5 * 255 = 127.5 for red,
    // which is kept as 127.
    EXPECT_EQ(tq::HsvToColor({-0.5, 1.0, 1.0}), Bgr(0, 255, 255));
}

// AppFirst is listed before ::testing::Test, so it is constructed first and destroyed last; doc,
// being a member, is built after both bases.
struct DocFixture : tqtest::AppFirst, ::testing::Test {
    tq::CLogDocument doc;
    // Channel i is named In<i>, given the colour Bgr(10 * i, 0, 0) and placed in analog slot i, so
    // slot 1 is 0x0A and slot 2 is 0x14. The apply test depends on these colours.
    void AddChannels(int n) {
        for (int i = 0; i < n; ++i) {
            auto c = std::make_unique<tq::CChannel>(i, false, false, 1.0f);
            c->name = "In" + std::to_string(i);
            c->SetColor(Bgr(10 * i, 0, 0));
            doc.PlaceAnalog(i, std::move(c));
        }
    }
};

TEST_F(DocFixture, WheelAndBarPickHueSaturationAndBrightness) {
    // Built with a colour and a title but no document, the dialog edits that one colour. Grey 128
    // has saturation 0, so its wheel point is the centre.
    CTraceColorsDlg dlg(Bgr(128, 128, 128), "Background color...", nullptr);
    EXPECT_EQ(dlg.windowTitle(), QStringLiteral("Background color..."));
    // The grid part is gone: the wheel is the first thing from the left.
    EXPECT_LT(dlg.WheelRect().x, 20);
    const tq::CellRect wheel = dlg.WheelRect(), bar = dlg.BarRect();
    // The wheel is treated as a circle of radius half its height around the middle of its
    // rectangle. Every pick below lies on this circle or inside it.
    const int r = wheel.h / 2, cx = wheel.x + r, cy = wheel.y + r;
    int x, y;
    dlg.Model().WheelPoint(wheel, &x, &y);
    EXPECT_EQ(QPoint(x, y), QPoint(cx, cy));  // grey marks the centre

    // Clicking the top edge of the bar sets brightness 1, so the picks that follow give
    // full-brightness colours.
    QTest::mouseClick(&dlg, Qt::LeftButton, {}, QPoint(bar.x + bar.w / 2, bar.y));  // top of the bar
    EXPECT_DOUBLE_EQ(dlg.Model().Current().v, 1.0);
    struct Pick {
        QPoint at;
        double h, s;
        uint32_t colour;
    };
    // Hue runs anticlockwise on screen from the right: right is 0, up 0.25, left 0.5 and down
    // 0.75. Distance over radius is saturation, so half the radius below the centre gives hue 0.75
    // and saturation 0.5, which is Bgr(191, 127, 255) after truncation.
    const Pick picks[] = {
        {{cx + r, cy}, 0.0, 1.0, Bgr(255, 0, 0)},
        {{cx, cy - r}, 0.25, 1.0, Bgr(127, 255, 0)},
        {{cx - r, cy}, 0.5, 1.0, Bgr(0, 255, 255)},
        {{cx, cy + r / 2}, 0.75, 0.5, Bgr(191, 127, 255)},
        {{cx, cy}, 0.0, 0.0, Bgr(255, 255, 255)},
    };
    for (const Pick& p : picks) {
        QTest::mouseClick(&dlg, Qt::LeftButton, {}, p.at);
        EXPECT_NEAR(dlg.Model().Current().h, p.h, 1e-9) << p.at.x() << "," << p.at.y();
        EXPECT_NEAR(dlg.Model().Current().s, p.s, 0.01) << p.at.x() << "," << p.at.y();
        EXPECT_EQ(dlg.PickWheelColor(), p.colour) << p.at.x() << "," << p.at.y();
    }
    // Half way down the bar; a press outside the wheel changes nothing.
    QTest::mousePress(&dlg, Qt::LeftButton, {}, QPoint(bar.x + 2, bar.y + bar.h / 2));
    // Pressing at mid-bar and then dragging 40 pixels below the bar must hold brightness at 0
    // rather than let it go negative.
    Drag(&dlg, QPoint(bar.x + 2, bar.y + bar.h + 40));  // dragged beyond: limited to 0
    EXPECT_DOUBLE_EQ(dlg.Model().Current().v, 0.0);
    QTest::mouseRelease(&dlg, Qt::LeftButton, {}, QPoint(bar.x + 2, bar.y + bar.h / 2));
    // A plain click at mid-bar gives about 0.5; the 0.01 tolerance allows for pixel rounding.
    QTest::mouseClick(&dlg, Qt::LeftButton, {}, QPoint(bar.x + 2, bar.y + bar.h / 2));
    EXPECT_NEAR(dlg.Model().Current().v, 0.5, 0.01);
    const Hsv before = dlg.Model().Current();
    // The corner of the wheel's rectangle lies outside its circle, so the hue must stay exactly as
    // it was.
    QTest::mouseClick(&dlg, Qt::LeftButton, {}, QPoint(wheel.x + 2, wheel.y + 2));
    EXPECT_EQ(dlg.Model().Current().h, before.h);

    // A point up and to the right of the centre gives the screenshot a coloured selection; nothing
    // is checked after it.
    QTest::mouseClick(&dlg, Qt::LeftButton, {}, QPoint(cx + r / 2, cy - r / 3));
    dlg.show();
    dlg.grab().save(QString::fromStdString(ShotFolder() + "/trace-colors-one.png"));
}

TEST_F(DocFixture, GridScrollsBeyond32Channels) {
    // 32 channels must fit without scrolling. 40 channels need the scroll bar, and its maximum of
    // 2 is how far the grid must scroll to reach the last channel.
    for (int n : {32, 40}) {
        doc.ClearChannels();
        AddChannels(n);
        auto dlg = CTraceColorsDlg::CreateForDocument(&doc, nullptr, nullptr);
        dlg->show();
        auto* bar = dlg->findChild<QScrollBar*>();
        ASSERT_TRUE(bar);
        EXPECT_EQ(bar->isVisible(), n > 32) << n;
        EXPECT_EQ(bar->maximum(), n > 32 ? 2 : 0) << n;
        if (n > 32) {
            bar->setValue(2);
            // The last row shows at the grid's top row plus 7 after scrolling.
            const tq::CellRect last = dlg->Model().CellAt(n - 1, dlg->GridRect(), dlg->ScrollRow());
            QTest::mouseClick(dlg.get(), Qt::LeftButton, {}, QPoint(last.x + 4, last.y + 4));
            EXPECT_EQ(dlg->Model().SelectedSlot(), n - 1);
            dlg->grab().save(QString::fromStdString(ShotFolder() + "/trace-colors-grid.png"));
        }
    }
}

TEST_F(DocFixture, ApplyColoursTheChannelsAndCancelLeavesThem) {
    AddChannels(3);
    int refreshed = 0;
    {
        // The callback counts refreshes. Cancel must leave the count at 0, and Apply must raise it
        // once.
        auto dlg = CTraceColorsDlg::CreateForDocument(&doc, [&] { ++refreshed; }, nullptr);
        EXPECT_EQ(dlg->Model().SelectedSlot(), 0);
        const tq::CellRect wheel = dlg->WheelRect(), grid = dlg->GridRect();
        const int r = wheel.h / 2;
        // The right edge of the wheel sets hue 0 and saturation 1. Slot 0 keeps brightness 0 from
        // its black colour, and reject must discard this edit.
        QTest::mouseClick(dlg.get(), Qt::LeftButton, {}, QPoint(wheel.x + 2 * r, wheel.y + r));  // slot 0: red at v of 0
        const tq::CellRect cell1 = dlg->Model().CellAt(1, grid, 0);
        QTest::mouseClick(dlg.get(), Qt::LeftButton, {}, QPoint(cell1.x + 3, cell1.y + 3));
        EXPECT_EQ(dlg->Model().SelectedSlot(), 1);
        // Selecting a cell loads that channel's colour, which is 0x0A for slot 1.
        EXPECT_EQ(dlg->Model().CurrentColor(), Bgr(10, 0, 0));
        dlg->reject();
    }
    // After reject, the document still holds slot 0's black, and no refresh has run.
    EXPECT_EQ(doc.SlotAt(0)->GetColor(), Bgr(0, 0, 0));
    EXPECT_EQ(refreshed, 0);

    auto dlg = CTraceColorsDlg::CreateForDocument(&doc, [&] { ++refreshed; }, nullptr);
    const tq::CellRect wheel = dlg->WheelRect(), bar = dlg->BarRect();
    const int r = wheel.h / 2;
    // Full brightness followed by the wheel's right edge makes slot 0 red. Selecting slot 2
    // afterwards must not lose that edit, as the checks after Apply show.
    QTest::mouseClick(dlg.get(), Qt::LeftButton, {}, QPoint(bar.x + 2, bar.y));
    QTest::mouseClick(dlg.get(), Qt::LeftButton, {}, QPoint(wheel.x + 2 * r, wheel.y + r));
    const tq::CellRect cell2 = dlg->Model().CellAt(2, dlg->GridRect(), 0);
    QTest::mouseClick(dlg.get(), Qt::LeftButton, {}, QPoint(cell2.x + 3, cell2.y + 3));
    EXPECT_EQ(dlg->Model().CurrentColor(), Bgr(20, 0, 0));  // the cell's colour is taken, brightness too
    // Slot 2 loaded the low brightness of 0x14, so the bar is set to the top again before hue 0.25
    // is picked at the top of the wheel.
    QTest::mouseClick(dlg.get(), Qt::LeftButton, {}, QPoint(bar.x + 2, bar.y));
    QTest::mouseClick(dlg.get(), Qt::LeftButton, {}, QPoint(wheel.x + r, wheel.y));
    // The test treats the push button that findChild returns as Apply. Clicking it accepts the
    // dialog, writes every edited slot to the document and calls the refresh callback once.
    dlg->findChild<QPushButton*>()->click();  // Apply
    EXPECT_EQ(dlg->result(), QDialog::Accepted);
    EXPECT_EQ(doc.SlotAt(0)->GetColor(), Bgr(255, 0, 0));
    // Slot 1 was never edited, so it keeps 0x0A.
    EXPECT_EQ(doc.SlotAt(1)->GetColor(), Bgr(10, 0, 0));
    EXPECT_EQ(doc.SlotAt(2)->GetColor(), Bgr(127, 255, 0));
    EXPECT_EQ(refreshed, 1);

    // One channel edited elsewhere: only it takes the colour.
    tq::CChannel copy(*doc.SlotAt(1));
    // The wheel and bar rectangles from the document dialog are clicked again here. The edit must
    // land in copy, and the document's slot 1 must stay 0x0A.
    auto one = CTraceColorsDlg::CreateForChannel(&doc, 1, &copy, nullptr);
    EXPECT_EQ(one->Model().CurrentColor(), Bgr(10, 0, 0));
    QTest::mouseClick(one.get(), Qt::LeftButton, {}, QPoint(bar.x + 2, bar.y));
    // The wheel's centre at full brightness is white, 0xFFFFFF.
    QTest::mouseClick(one.get(), Qt::LeftButton, {}, QPoint(wheel.x + r, wheel.y + r));
    one->accept();
    EXPECT_EQ(copy.GetColor(), Bgr(255, 255, 255));
    EXPECT_EQ(doc.SlotAt(1)->GetColor(), Bgr(10, 0, 0));
}

TEST_F(DocFixture, ApplyNeedsAnAnalogChannel) {
    // Id 70 with steps 2, placed by PlaceBit, makes a bit channel. With only this channel Apply
    // must be disabled, and adding one analog channel enables it.
    auto bit = std::make_unique<tq::CChannel>(70, false, false, 1.0f);
    bit->steps = 2;
    doc.PlaceBit(0, std::move(bit));
    auto dlg = CTraceColorsDlg::CreateForDocument(&doc, nullptr, nullptr);
    EXPECT_FALSE(dlg->findChild<QPushButton*>()->isEnabled());
    AddChannels(1);
    auto again = CTraceColorsDlg::CreateForDocument(&doc, nullptr, nullptr);
    EXPECT_TRUE(again->findChild<QPushButton*>()->isEnabled());
}

} // namespace
