/*
 * Runs the math trace, fill-out and calculating dialogs offscreen on the calculator fixture's log.
 * `Owner` records each slot reported through `OnMathChannelChanged` and holds the formula text
 * that the trace dialog reads and writes back. `Item` builds fill-out rows, either a number edit
 * or a channel combo. The tests find unnamed controls by their object names.
 */
#include "CalculatorFixture.h"

#include "formula/FormulaMessages.h"
#include "formula/widgets/CalculatingDlg.h"
#include "formula/widgets/FillOutDlg.h"
#include "formula/widgets/MathTraceDlg.h"
#include "platform/StringTable.h"
#include "testsupport/QtTestApp.h"

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QTextCursor>

using namespace tq;

namespace {

struct DialogTest : tq::test::CalculatorTest {
    // The test application is created before the base `SetUp` so that a `QApplication` exists
    // before any widget.
    void SetUp() override {
        tqtest::TestApplication();
        CalculatorTest::SetUp();
    }
};

// Keeps whatever the dialog writes back in `text`, and appends each reported slot to `changed` in
// the order the reports arrive.
struct Owner : IMathChannelOwner {
    std::string text;
    std::vector<int> changed;
    void OnMathChannelChanged(int slot, bool) override { changed.push_back(slot); }
    std::string FormulaText() const override { return text; }
    void SetFormulaText(const std::string& t) override { text = t; }
};

// Every row gets the variable "v". A true `channel` makes the row a channel combo instead of a
// number edit.
FillOutItem Item(bool channel, const char* label, const char* def) {
    FillOutItem i;
    i.channelItem = channel;
    i.label = label;
    i.variable = "v";
    i.defaultText = def;
    return i;
}

} // namespace

TEST_F(DialogTest, MathTraceCalculatesAndSelectsErrors) {
    Owner owner;
    owner.text = "k = 2\r\nMC(Twice;kPa;0;500) = [MAP] * k\r\n";
    CMathTraceDlg dlg(&doc, s1, nullptr);
    dlg.ownerLogWindow = &owner;
    dlg.Prepare();
    // The owner's CR LF line ends are shown as plain LF in the edit.
    EXPECT_EQ(dlg.formulaEdit()->toPlainText(), "k = 2\nMC(Twice;kPa;0;500) = [MAP] * k\n");
    // The Channel menu lists the document's channels.
    ASSERT_EQ(dlg.menuBar()->actions().size(), 1);
    EXPECT_EQ(dlg.menuBar()->actions()[0]->menu()->actions().size(), 5);

    dlg.Calculate();
    ASSERT_NE(doc.FindChannelByName("Twice", 2), nullptr);
    // After one `Calculate`, the owner has been told about exactly one channel, the one in slot 4.
    EXPECT_EQ(owner.changed, std::vector<int>{4});
    EXPECT_TRUE(dlg.resultsEdit()->toPlainText().contains("Created Twice"));

    // An error leaves its item selected in the edit (positions across CR LF).
    dlg.formulaEdit()->setPlainText("k = 2\ny = k * [Nope]\n");
    dlg.Calculate();
    EXPECT_EQ(owner.text, "k = 2\r\ny = k * [Nope]\r\n");
    EXPECT_EQ(dlg.formulaEdit()->textCursor().selectedText(), "[Nope]");
    ASSERT_EQ(sink.ShownTexts().size(), 1u);

    // Editing a library entry: Save Changes only after a change.
    CMathTraceDlg edit(&doc, s1, nullptr);
    edit.editMode = true;
    edit.formulaText = "a = 1";
    edit.Prepare();
    // `button1300` is the Save Changes button. It stays disabled until the formula text differs
    // from `formulaText`.
    auto* save = edit.findChild<QWidget*>("button1300");
    EXPECT_FALSE(save->isEnabled());
    edit.formulaEdit()->setPlainText("a = 2");
    EXPECT_TRUE(save->isEnabled());
    edit.SaveChanges();
    EXPECT_EQ(edit.result(), CMathTraceDlg::kSaveChanges);
    EXPECT_EQ(edit.formulaText, "a = 2");
}

TEST_F(DialogTest, FillOutValidatesEveryRow) {
    std::vector<FillOutItem> items = {Item(false, "Ratio", "14.7"), Item(true, "Pressure", "MAP")};
    CFillOutDlg dlg(items, &doc, nullptr, false);
    auto* edit = dlg.findChild<QLineEdit*>("edit1000");
    auto* combo = dlg.findChild<QComboBox*>("combo1209");
    EXPECT_FALSE(dlg.findChild<QLineEdit*>("edit1002")->isVisibleTo(&dlg));
    EXPECT_EQ(edit->text(), "14.7");
    EXPECT_EQ(combo->currentText(), "MAP");

    // An empty row is refused with one message. Non-numeric text is also refused, but silently, so
    // the message count stays at 1.
    edit->setText("");
    dlg.accept();
    EXPECT_EQ(dlg.result(), 0);
    ASSERT_EQ(sink.ShownTexts().size(), 1u);
    EXPECT_EQ(sink.ShownTexts()[0], LoadString(kStrItemNeedsFillingOut));

    edit->setText("abc"); // not a number: stays, no message
    dlg.accept();
    EXPECT_EQ(dlg.result(), 0);
    EXPECT_EQ(sink.ShownTexts().size(), 1u);

    edit->setText("13.5");
    combo->setEditText("No Such Channel"); // neither a channel nor a number
    dlg.accept();
    EXPECT_EQ(dlg.result(), 0);

    // A number typed in a channel row is taken as a constant: `value` becomes -1 and `answer`
    // keeps the typed text.
    combo->setEditText("42"); // a number stands for a constant
    dlg.accept();
    EXPECT_EQ(dlg.result(), int(QDialog::Accepted));
    EXPECT_EQ(dlg.items()[0].value, 13.5f);
    EXPECT_EQ(dlg.items()[1].value, -1.0f);
    EXPECT_EQ(dlg.items()[1].answer, "42");

    CFillOutDlg again(items, &doc, nullptr, false);
    // The channel name matches regardless of letter case, so "speed" is accepted and gives the
    // value 2.
    again.findChild<QComboBox*>("combo1209")->setEditText("speed");
    again.accept();
    EXPECT_EQ(again.result(), int(QDialog::Accepted));
    EXPECT_EQ(again.items()[1].value, 2.0f);
}

TEST_F(DialogTest, ShortCalculationsNeverShowProgress) {
    // The factory is removed again before the next assertion so that no later code reaches the
    // local object through `TheFormulaServices`.
    CalculatingDlgFactory factory;
    TheFormulaServices().progress = &factory;
    auto c = Calculator("MC(Quick;u;0;10) = [MAP]");
    ASSERT_EQ(c->EvaluateSessions(0), 0);
    TheFormulaServices().progress = nullptr;

    CCalculatingDlg dlg("Quick", 20, nullptr);
    // Twenty quick steps finish without the dialog ever being shown, and `done` still counts all
    // of them.
    for (int i = 1; i <= 20; ++i) dlg.Step(i);
    EXPECT_FALSE(dlg.wasShown());
    EXPECT_EQ(dlg.done(), 20);
}
