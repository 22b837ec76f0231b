/*
 * Drives the Qt message sink as a user would. ClickWhenShown queues a check on the event loop; the
 * loop inside the message box's modal run carries it out, finds the visible box and clicks a
 * button by its text. The tests cover how buttons map to results, text conversion, file messages,
 * a call from a worker thread, and how a placement is applied to a real widget.
 */
#include "platform/QtMessageSink.h"
#include "platform/WidgetPlacement.h"

#include "testsupport/QtTestApp.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QTimer>
#include <QWidget>

#include <thread>

using namespace tq;

namespace {

// Every test shares one application object.
QApplication* App() { return tqtest::TestApplication(); }

// Clicks the button with the given text on the next message box that opens,
// and reports the box's texts.
void ClickWhenShown(const QString& buttonText, QString* seenText) {
    // A zero timeout runs on the next event-loop pass, which happens inside the box's modal loop.
    QTimer::singleShot(0, [=] {
        for (QWidget* w : QApplication::topLevelWidgets()) {
            auto* box = qobject_cast<QMessageBox*>(w);
            if (!box || !box->isVisible()) continue;
            *seenText = box->text();
            // Qt button texts may carry '&' mnemonic markers, so these are removed before
            // comparing.
            for (QAbstractButton* b : box->buttons())
                if (b->text().remove('&') == buttonText) { b->click(); return; }
        }
        // Queues itself again on each pass until a box is visible.
        ClickWhenShown(buttonText, seenText); // not up yet: look again
    });
}

} // namespace

TEST(QtMessageSink, ClickedButtonBecomesTheResult) {
    App();
    QtMessageSink sink;
    struct Case { MsgButtons buttons; QString click; MsgResult expect; };
    const Case cases[] = {
        {MsgButtons::AbortRetryIgnore, "Retry", MsgResult::Retry},
        {MsgButtons::AbortRetryIgnore, "Ignore", MsgResult::Ignore},
        {MsgButtons::YesNoCancel, "No", MsgResult::No},
        {MsgButtons::OkCancel, "Cancel", MsgResult::Cancel},
    };
    for (const Case& c : cases) {
        QString seen;
        ClickWhenShown(c.click, &seen);
        // The message text is given as bytes and must show up converted.
        EXPECT_EQ(sink.ShowMessage({"Temp \xB0" "C \x80", "", c.buttons, MsgIcon::Question}), c.expect);
        EXPECT_EQ(seen, QString::fromUtf8("Temp \xC2\xB0" "C \xE2\x82\xAC")); // shown from Windows-1252
    }
}

TEST(QtMessageSink, AMessageNamingAFileShowsTheNameAsTyped) {
    App();
    QtMessageSink sink;
    // ShowFileMessage reaches the sink only through the installed scope.
    ScopedMessageSink scope(&sink);
    QString seen;
    ClickWhenShown("OK", &seen);
    const QString path = QString::fromUtf8("/home/j\u00FCrgen/L\u00E4ufe/\u0422\u0435\u0441\u0442.log");
    ShowFileMessage("Can't open file \xB0", path.toStdString(), MsgButtons::Ok, MsgIcon::Stop);
    // The shown text is the message, a newline, then the path; the path is taken as UTF-8 and kept
    // as typed.
    EXPECT_EQ(seen, QString::fromUtf8("Can't open file \u00B0\n") + path);
}

TEST(QtMessageSink, WorkerThreadWaitsForTheDialogOnTheUiThread) {
    QApplication* app = App();
    QtMessageSink sink;
    QString seen;
    // Starts as Ok, so No can only come from the click.
    MsgResult result = MsgResult::Ok;
    ClickWhenShown("No", &seen);
    std::thread worker([&] {
        result = sink.ShowMessage({"from worker", "", MsgButtons::YesNo, MsgIcon::None});
        QMetaObject::invokeMethod(app, [] { QApplication::exit(0); }, Qt::QueuedConnection);
    });
    // The main thread runs the event loop so the dialog can show there while the worker blocks.
    // The worker's queued exit ends exec after it has a result, and join follows.
    app->exec();
    worker.join();
    EXPECT_EQ(result, MsgResult::No);
    EXPECT_EQ(seen, "from worker");
}

TEST(WidgetPlacement, ParkedWindowIsHiddenAndNormalOneShown) {
    App();
    QWidget w;
    WindowPlacement p;
    p.left = 40; p.top = 50; p.right = 440; p.bottom = 350;
    // Applying a normal rectangle shows the widget at the rectangle's size, 440-40 by 350-50.
    ApplyWindowPlacement(&w, p);
    EXPECT_TRUE(w.isVisible());
    EXPECT_EQ(w.size(), QSize(400, 300));
    WindowPlacement back = CaptureWindowPlacement(&w);
    EXPECT_EQ(back.right - back.left, 400);
    EXPECT_EQ(back.bottom - back.top, 300);

    p.left = kParkedX; p.right = kParkedX + 400;
    // A parked left edge hides the widget instead of moving it, and capturing keeps the parked
    // edge.
    ApplyWindowPlacement(&w, p);
    EXPECT_FALSE(w.isVisible());
    EXPECT_EQ(CaptureWindowPlacement(&w).left, kParkedX);
}
