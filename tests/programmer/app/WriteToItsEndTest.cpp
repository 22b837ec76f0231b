// VQConfig3's writes to a slow or silent device. Every handler that changes
// the device's settings runs to its end before Close, Escape or the window's
// close button take the sheet away: the device's command log holds the whole
// write and then the closing 'X'. Once the user has asked to leave, a device
// that stops answering stops the write at its first unanswered command, the
// user is told, and the sheet goes without waiting out the rest of the
// write's commands.

#include <gtest/gtest.h>

#include "WriteRunSupport.h"

namespace {

using namespace vq;
using namespace slowdevice;
using namespace writerun;

std::vector<WriteRow> WriteRows() {
    const auto edited = [](CPropertyPage* page) {
        auto* edit = page->findChild<QLineEdit*>();
        if (!edit) return false;
        edit->setFocus();
        QTest::keyClick(edit, Qt::Key_End);
        QTest::keyClicks(edit, "0");
        return true;
    };
    const auto clicked = [](int id) {
        return [id](CPropertyPage* page) {
            QWidget* w = Find<QWidget>(page, id);
            if (w) UserClick(w, QPoint(4, w->height() / 2));
            return w != nullptr;
        };
    };
    std::vector<WriteRow> rows;
    rows.push_back({"display input", 4, {}, 1,
                    [](CPropertyPage* page) { return PickOther(Find<QComboBox>(page, 1316), "VQ1_1"); }, nullptr,
                    "M" + std::string(18, 'W'), 3, CantAccess()});
    rows.push_back({"display minimum", 4, {}, 2, clicked(1323), nullptr, "M", 0, CantAccess()});
    rows.push_back({"display warning", 4, {}, 4, clicked(1340), nullptr, "M", 0, CantAccess()});
    rows.push_back({"display colours", 4, {}, 5, clicked(1312), nullptr, "DM", 1, CantAccess()});
    rows.push_back({"gauge", 19, {}, 1, edited, nullptr, "C", 0, CantAccess()});
    rows.push_back({"thermocouple", 11, {}, 1,
                    [](CPropertyPage* page) {
                        auto* fj4 = dynamic_cast<CFJ4Page1*>(page);
                        return fj4 && PickOther(fj4->RangeList());
                    },
                    nullptr, "C", 0, CantAccess()});
    // The OBD-II pages poll every 500 ms: the device answers slower than
    // that, and the user leaves once a tick has fallen inside the wait.
    rows.push_back({"OBD-II channels", 13, {}, 1,
                    [](CPropertyPage* page) { return PickOther(Find<QComboBox>(page, 1378)); }, nullptr, "C",
                    0, CantAccess(), {}, "X", 0, 600, 600});
    {
        vqsim::SimIdentity early;
        early.firmwareVersion = 0x1400;
        early.variant = 2;
        const auto typed = [](CPropertyPage* page) {
            auto* edit = Find<QLineEdit>(page, 1006);  // the upper voltage
            if (!edit) return false;
            edit->setFocus();
            QTest::keyClick(edit, Qt::Key_A, Qt::ControlModifier);
            QTest::keyClicks(edit, edit->text().startsWith("4.5") ? "4.4" : "4.5");
            return true;
        };
        rows.push_back({"analog output", 0, early, 1, typed, nullptr, "OQ", 1, CantAccess(), {}, {}});
    }
    rows.push_back({"input box", 2, {}, 1, [](CPropertyPage* page) { return PickOther(Find<QComboBox>(page, 1214)); },
                    nullptr, "CE", 1, CantAccess()});
    // The settings file is the one Save Settings wrote just before.
    rows.push_back({"load settings", 2, {}, 0,
                    [](CPropertyPage* page) {
                        static_cast<CVQMainpage*>(page)->Button(1298)->click();
                        return true;
                    },
                    [](Csheet*, CPropertyPage* page) { static_cast<CVQMainpage*>(page)->Button(1299)->click(); },
                    "CE", 1, CantAccess()});
    rows.push_back({"air-fuel ratio", 16, {}, 0,
                    [](CPropertyPage*) { return true; },
                    [](Csheet* sheet, CPropertyPage*) {
                        auto* info = dynamic_cast<CVQInfo*>(sheet->InfoDialog());
                        if (info) PickOther(info->RatioList());
                    },
                    "CL", 1, kWriteNotAnswered, "c"});
    rows.push_back({"factory defaults", 4, {}, 0, [](CPropertyPage*) { return true; },
                    [](Csheet*, CPropertyPage* page) {
                        UserClick(static_cast<CVQMainpage*>(page)->Button(1300));
                    },
                    "MD", 1, kWriteNotAnswered});
    rows.push_back({"trouble codes clear", 13, {}, 3, [](CPropertyPage*) { return true; },
                    [](Csheet*, CPropertyPage* page) { UserClick(Find<QWidget>(page, 1380)); }, "Kk", 0,
                    "The ECU did not accept The Clear Diagnostic Trouble Codes (DTCs) command.  On some vehicles the "
                    "key ignition should be ON, but the engine NOT running, in order to execute this command.",
                    {}, "X", 0, 600, 600});
    return rows;
}

class WriteToItsEnd : public WriteRunTest {};


// The write ends whole, then the sheet closes, asking nothing: the page has
// nothing left unprogrammed.
TEST_F(WriteToItsEnd, LeavingDuringAWriteClosesTheSheetOnceTheWriteHasEnded) {
    for (const WriteRow& row : WriteRows()) {
        for (const Leave way : {Leave::Close, Leave::Escape, Leave::CloseButton}) {
            SCOPED_TRACE(std::string(row.name) + ", " + Name(way));
            const Outcome out = RunOn(row, way, false);
            ASSERT_TRUE(out.started);
            EXPECT_EQ(out.results, std::vector<int>{QDialog::Rejected});
            const bool whole =
                out.afterStart == row.sequence + row.closing ||
                (!row.readsAfter.empty() && out.afterStart == row.sequence + row.readsAfter + row.closing);
            EXPECT_TRUE(whole) << out.afterStart;
            EXPECT_FALSE(out.pollAfterLeave);
            EXPECT_EQ(out.told, std::vector<std::string>{});
            EXPECT_EQ(out.asked, std::vector<std::string>{});
        }
    }
}

// The device falls silent during the write the user asked to leave: nothing
// goes to it after the first command it left unanswered but the closing
// 'X', the user is told, and the sheet closes.
TEST_F(WriteToItsEnd, ASilentDeviceStopsTheWriteAndTheUserIsToldBeforeTheSheetCloses) {
    const Leave ways[] = {Leave::Close, Leave::Escape, Leave::CloseButton};
    int n = 0;
    for (const WriteRow& row : WriteRows()) {
        const Leave way = ways[n++ % 3];
        SCOPED_TRACE(std::string(row.name) + ", " + Name(way));
        const Outcome out = RunOn(row, way, true);
        ASSERT_TRUE(out.started);
        EXPECT_EQ(out.results, std::vector<int>{QDialog::Rejected});
        EXPECT_EQ(out.afterStart, row.sequence.substr(0, size_t(row.answered) + 1) + row.closing);
        EXPECT_FALSE(out.pollAfterLeave);
        EXPECT_EQ(out.told, std::vector<std::string>{row.failure});
        // Told once the unanswered command's deadline has passed, not after
        // a further command waited out its own.
        const char unanswered = row.sequence[size_t(row.answered)];
        if (!out.toldAfterMs.empty()) {
            EXPECT_LT(out.toldAfterMs[0], ReplyDeadlineMs(uint8_t(unanswered), 1) + 2000);
        }
        // Having been told, the user is asked nothing more: the sheet closes.
        EXPECT_EQ(out.asked, std::vector<std::string>{});
    }
}

// "Programming..." shows for the write's whole length: Escape or its close
// button there ask to leave the sheet, which closes once the write has ended.
TEST_F(WriteToItsEnd, LeavingOnTheProgrammingWindowLeavesTheSheetAfterTheWrite) {
    const WriteRow row = WriteRows().front();
    ASSERT_EQ(std::string(row.name), "display input");
    for (const Leave way : {Leave::EscapeOnIndicator, Leave::CloseButtonOfIndicator}) {
        SCOPED_TRACE(Name(way));
        const Outcome out = RunOn(row, way, false);
        ASSERT_TRUE(out.started);
        EXPECT_TRUE(out.indicatorAtLeave);
        EXPECT_TRUE(out.indicatorAfterLeave);
        EXPECT_EQ(out.results, std::vector<int>{QDialog::Rejected});
        EXPECT_EQ(out.afterStart, row.sequence + row.closing);
        EXPECT_EQ(out.asked, std::vector<std::string>{});
    }
}

} // namespace
