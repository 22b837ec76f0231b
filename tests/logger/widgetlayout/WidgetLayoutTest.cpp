/*
 * Checks that AnchorControl moves or resizes a control by the parent window's growth, as chosen by
 * its flag bits. It also checks that GetControlRect then reports the new rectangle in the parent's
 * coordinates, and that RecreateMemoryDC rebuilds an image back buffer at the widget's size in
 * device pixels. Each anchor case builds its own parent, so no state carries from one case to the
 * next.
 */
#include "widgetlayout/WidgetLayout.h"

#include "testsupport/QtTestApp.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QPainter>
#include <QWidget>

using namespace tq;

namespace {

// Every test calls this first so that a QApplication exists before any widget is made.
QApplication* App() { return tqtest::TestApplication(); }

} // namespace

TEST(WidgetLayout, AnchorFollowsTheParentsGrowth) {
    App();
    struct Case { int flags; QRect expect; };
    const QRect start(10, 20, 100, 50);
    // The parent grows from 400x300 to 430x320, that is by 30 and 20. Bit 1 shifts x by 30, bit 2
    // shifts y by 20, bit 4 widens by 30 and bit 8 heightens by 20.
    const Case cases[] = {
        {5, QRect(40, 20, 130, 50)},  // right + widen, by the 30 pixels of width
        {1, QRect(40, 20, 100, 50)},
        {2, QRect(10, 40, 100, 50)},  // height grew by 20
        {10, QRect(10, 40, 100, 70)},
        {4 | 8, QRect(10, 20, 130, 70)},
    };
    for (const Case& c : cases) {
        QWidget parent;
        parent.resize(400, 300);
        QWidget* frame = new QWidget(&parent);
        frame->setGeometry(0, 0, 400, 300);
        QWidget* control = new QWidget(frame); // nested: rectangles are still the parent's
        control->setGeometry(start);
        SetControlId(control, 1021);
        // The rectangle taken before the resize is the reference that AnchorControl measures the
        // growth against.
        QRect before = WindowRect(&parent);
        parent.resize(430, 320);
        auto r = AnchorControl(&parent, 1021, c.flags, before);
        ASSERT_TRUE(r) << c.flags;
        EXPECT_EQ(*r, c.expect) << c.flags;
        QRect now;
        ASSERT_TRUE(GetControlRect(&parent, 1021, &now));
        EXPECT_EQ(now, c.expect) << c.flags;
        EXPECT_FALSE(control->isHidden());
    }
    QWidget parent;
    QWidget* control = new QWidget(&parent);
    SetControlId(control, 7);
    EXPECT_FALSE(AnchorControl(&parent, 7, 0x100, WindowRect(&parent))); // low byte 0
    EXPECT_FALSE(AnchorControl(&parent, 8, 1, WindowRect(&parent)));     // no such control
    QRect unused;
    EXPECT_FALSE(GetControlRect(&parent, 8, &unused));
}

TEST(WidgetLayout, BackBufferFollowsTheWindowSize) {
    App();
    QWidget w;
    w.resize(120, 80);
    QImage buffer;
    RecreateMemoryDC(&w, &buffer);
    // The buffer is sized in device pixels, so at a ratio of 2 a 120x80 widget gets a 240x160
    // image.
    EXPECT_EQ(buffer.size(), QSize(120, 80) * w.devicePixelRatioF());
    w.resize(200, 90);
    RecreateMemoryDC(&w, &buffer);
    EXPECT_EQ(buffer.size(), QSize(200, 90) * w.devicePixelRatioF());
    QPainter painter(&buffer); // usable as a paint target
    painter.fillRect(QRect(0, 0, 200, 90), Qt::red);
    painter.end();
    EXPECT_EQ(buffer.pixelColor(5, 5), QColor(Qt::red));
}
