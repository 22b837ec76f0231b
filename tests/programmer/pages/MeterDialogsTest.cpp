// The custom ratio and the sensor warning, reached through the main page's actions.

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QTimer>

#include "PageFixture.h"
#include "vqpages/MainPage.h"
#include "vqpages/MeterDialogs.h"

namespace {

using namespace vq;

// No state of its own; the scripted sink comes from PageTest.
class MeterDialogsTest : public pagetest::PageTest {};

// ratio10 holds the ratio times ten, and OK accepts the dialog even when the text is refused;
// refused texts leave 123. For example, 14.66 rounds to 147, 25.4 gives 254 but 25.5 is refused,
// 0.1 gives 1 but 0.04 is refused, and a leading space, a comma, a minus sign or empty text are
// refused while a trailing space is not.
TEST_F(MeterDialogsTest, TheRatioDialogTakesOnlyARatioItCanRead) {
    struct Case {
        const char* text;
        int ratio10;  // the ratio after OK; 123 is the one it opened with
    };
    const Case cases[] = {
        {"14.66", 147}, {"0.04", 123}, {"25.5", 123}, {"25.4", 254}, {"-14.7", 123},
        {"", 123},      {" 14.7", 123}, {"14.7 ", 147}, {"14,7", 123}, {"0.1", 1},
    };
    for (const Case& c : cases) {
        VQAfr dialog;
        dialog.ratio10 = 123;
        dialog.OnInitDialog();
        EXPECT_EQ(dialog.Edit()->text(), "12.3");
        dialog.Edit()->setText(c.text);
        dialog.OnOK();
        EXPECT_EQ(dialog.result(), QDialog::Accepted) << c.text;
        EXPECT_EQ(dialog.ratio10, c.ratio10) << "'" << c.text << "'";
    }
}

TEST_F(MeterDialogsTest, TheMainPageActionsOpenTheDialogs) {
    // The hooks are cleared first so the asserts prove InstallMeterDialogHooks sets them, and they
    // are cleared again at the end so later tests do not inherit them.
    MainPageActions().customRatio = nullptr;
    MainPageActions().sensorWarning = nullptr;
    InstallMeterDialogHooks();
    ASSERT_TRUE(MainPageActions().customRatio);
    ASSERT_TRUE(MainPageActions().sensorWarning);

    // The hooks run modal dialogs, so the zero-delay timer queued before each call fires inside
    // the dialog's event loop and drives it: accepting with 13.5 gives 135, while closing gives
    // nullopt.
    QTimer::singleShot(0, [] {
        auto* dialog = dynamic_cast<VQAfr*>(QApplication::activeModalWidget());
        ASSERT_NE(dialog, nullptr);
        EXPECT_EQ(dialog->Edit()->text(), "14.7");
        dialog->Edit()->setText("13.5");
        dialog->accept();
    });
    EXPECT_EQ(MainPageActions().customRatio(147), std::optional<int>(135));
    QTimer::singleShot(0, [] { QApplication::activeModalWidget()->close(); });
    EXPECT_EQ(MainPageActions().customRatio(147), std::nullopt);

    // The warning shows the two names it is given and returns true on accept and false on reject.
    for (bool proceed : {true, false}) {
        QTimer::singleShot(0, [proceed] {
            auto* dialog = dynamic_cast<CSensorWarning*>(QApplication::activeModalWidget());
            ASSERT_NE(dialog, nullptr);
            EXPECT_EQ(dialog->findChild<QLabel*>("1045")->text(), "LSU 4.2");
            EXPECT_EQ(dialog->findChild<QLabel*>("1046")->text(), "LSU 4.9");
            proceed ? dialog->accept() : dialog->reject();
        });
        EXPECT_EQ(MainPageActions().sensorWarning("LSU 4.2", "LSU 4.9"), proceed);
    }
    MainPageActions().customRatio = nullptr;
    MainPageActions().sensorWarning = nullptr;
}

} // namespace
