// The search, realtime trigger and formula library dialogs, offscreen, on
// the calculator fixture's log (MAP = sample number in the first session).
#include "CalculatorFixture.h"

#include "formula/FormulaLibrary.h"
#include "formula/RealtimeTrigger.h"
#include "formula/widgets/ConditionMenus.h"
#include "formula/widgets/LogTriggerDlg.h"
#include "formula/widgets/MathLibraryDlg.h"
#include "formula/widgets/SearchConditionDlg.h"
#include "platform/StringTable.h"
#include "testsupport/QtTestApp.h"
#include "testsupport/TempDir.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFocusEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextCursor>

#include <cstdlib>
#include <fstream>

using namespace tq;

namespace {

// Triggers the menu item with that text (channel names, comparisons, words).
void Pick(QMenuBar* bar, const QString& text) {
    // Looks through the items of every top-level menu and triggers the first one whose text
    // matches exactly. When nothing matches, a non-fatal failure is recorded and the test carries
    // on.
    for (QAction* m : bar->actions())
        for (QAction* a : m->menu()->actions())
            if (a->text() == text) {
                a->trigger();
                return;
            }
    ADD_FAILURE() << "no menu item " << text.toStdString();
}

// Where a dialog's picture goes for a reviewer to look at.
void Shoot(QWidget& w, const char* name) {
    // When TRAKMERE_BINARY_DIR is unset, the picture is saved in the working directory.
    const char* dir = std::getenv("TRAKMERE_BINARY_DIR");
    // The widget grows to at least 520 by 200 pixels but never drops below its size hint, so a
    // small dialog still gives a readable picture.
    w.resize(w.sizeHint().expandedTo(QSize(520, 200)));
    EXPECT_TRUE(w.grab().save(QString(dir ? dir : ".") + "/" + name));
}

// `SetUp` first creates the test application so widgets can exist, then runs the calculator
// fixture. It then points the registry at "store" inside the temporary directory, so stored
// trigger settings stay local to the test. `TearDown` clears that variable and the library entry
// asker, so a lambda installed by one test is not called by the next.
struct ConditionDialogs : tq::test::CalculatorTest {
    void SetUp() override {
        tqtest::TestApplication();
        CalculatorTest::SetUp();
        setenv("TRAKMERE_REGISTRY_DIR", (dir.path() + "/store").c_str(), 1);
    }
    void TearDown() override {
        unsetenv("TRAKMERE_REGISTRY_DIR");
        CMathLibraryDlg::SetEntryAskerForTest(nullptr);
    }
    // Holds both the library files and the registry folder.
    tqtest::TempDir dir{"tqcond"};
};

} // namespace

// Every case starts with samples 0 to 9 selected, so "left as it was" means a count of 10. Because
// MAP equals the sample number, "map <> 5" selects 99 samples, "MAP < 3" selects 3, and "MAP > 90"
// would select 9. In that last case the final statement matches nothing, so the selection is
// cleared and the dialog stays open.
TEST_F(ConditionDialogs, SearchRunsTheConditionAndEndsOnlyWhenSomethingMatched) {
    struct Case {
        const char* what;
        QString text;
        int selected;  // -1: selection left as it was
        bool accepted;
        const char* message;
    };
    const Case cases[] = {
        {"empty text", "", -1, true, nullptr},
        {"no match clears the selection", "MAP > 5000", 0, false, "No selection found"},
        {"not-equal as <>", "map <> 5", 99, true, nullptr},
        {"two statements: the last decides", "MAP > 5000\nMAP < 3", 3, true, nullptr},
        {"a match before an empty last statement", "MAP > 90\nMAP > 5000", 0, false, "No selection found"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        for (int i = 0; i < 100; ++i) s1->flags[size_t(i)] = i < 10 ? int16_t(kSampleSelected) : 0;
        int told = 0;
        CSearchConditionDlg dlg(s1, &doc);
        dlg.selectionChanged = [&] { ++told; };
        dlg.Prepare();
        dlg.conditionEdit()->setPlainText(k.text);
        // The Ok answer is queued before `Search`, since the "No selection found" message waits
        // for an answer from the sink.
        if (k.message) sink.Answer(MsgResult::Ok);
        dlg.Search();
        EXPECT_EQ(dlg.result() == QDialog::Accepted, k.accepted);
        EXPECT_EQ(CountSelected(s1), k.selected < 0 ? 10 : k.selected);
        // `selectionChanged` fires once for any search that touches the selection, including one
        // that clears it, and never for empty text.
        EXPECT_EQ(told, k.selected < 0 ? 0 : 1);
        if (k.message) {
            ASSERT_FALSE(sink.ShownTexts().empty());
            EXPECT_EQ(sink.ShownTexts().back(), k.message);
        }
    }
}

TEST_F(ConditionDialogs, SearchBuiltFromTheMenus) {
    // Clears every sample, so the count afterwards comes from this search alone.
    for (auto& f : s1->flags) f = 0;
    CSearchConditionDlg dlg(s1, &doc);
    dlg.searchText = "old condition";
    dlg.Prepare();
    EXPECT_EQ(dlg.conditionEdit()->toPlainText(), "old condition");
    EXPECT_FALSE(dlg.saveChangesButton()->isVisibleTo(&dlg));
    EXPECT_FALSE(dlg.addToLibraryButton()->isEnabled()); // no library folder given
    dlg.conditionEdit()->clear();
    // Menu picks insert text at the cursor: a channel name containing a space is bracketed, and
    // the "<> (not equal)" item writes "!=".
    Pick(dlg.menuBar(), "Engine RPM");
    Pick(dlg.menuBar(), "> (greater than)");
    dlg.conditionEdit()->insertPlainText("500 ");
    Pick(dlg.menuBar(), "AND");
    Pick(dlg.menuBar(), "MAP");
    Pick(dlg.menuBar(), "<> (not equal)");
    dlg.conditionEdit()->insertPlainText("90");
    EXPECT_EQ(dlg.conditionEdit()->toPlainText(), "[Engine RPM] > 500 AND MAP != 90");
    Shoot(dlg, "search-conditions.png");
    // An accepted search copies the edit's text back into `searchText`.
    dlg.Search();
    EXPECT_EQ(dlg.result(), QDialog::Accepted);
    EXPECT_EQ(dlg.searchText, "[Engine RPM] > 500 AND MAP != 90");
    EXPECT_EQ(CountSelected(s1), 92); // samples 7 to 99 without 90
}

TEST_F(ConditionDialogs, SearchErrorSelectsTheFailingText) {
    CSearchConditionDlg dlg(s1, &doc);
    dlg.Prepare();
    // The first line, "MAP > 3\n", is 8 characters long, so a selection starting at 8 or later
    // lies in the faulty second statement.
    dlg.conditionEdit()->setPlainText("MAP > 3\nMAP > > 2");
    sink.Answer(MsgResult::Ok);
    dlg.Search();
    EXPECT_NE(dlg.result(), QDialog::Accepted);
    EXPECT_EQ(sink.Shown().size(), 1u);
    const QTextCursor c = dlg.conditionEdit()->textCursor();
    EXPECT_GE(c.selectionStart(), 8); // inside the second line
}

TEST_F(ConditionDialogs, SearchEditModeAndLibrary) {
    CSearchConditionDlg edit(s1, &doc);
    edit.editMode = true;
    // CR LF is shown as LF in the edit, and on saving every LF is written back as CR LF, as the
    // "Speed > 1\r\nMAP > 3" result shows.
    edit.formulaText = "MAP > 3\r\n";
    edit.Prepare();
    EXPECT_TRUE(edit.saveChangesButton()->isVisibleTo(&edit));
    EXPECT_FALSE(edit.addToLibraryButton()->isVisibleTo(&edit));
    EXPECT_FALSE(edit.saveChangesButton()->isEnabled());
    EXPECT_EQ(edit.conditionEdit()->toPlainText(), "MAP > 3\n");
    edit.conditionEdit()->setPlainText("Speed > 1\nMAP > 3");
    EXPECT_TRUE(edit.saveChangesButton()->isEnabled());
    edit.SaveChanges();
    EXPECT_EQ(edit.result(), CSearchConditionDlg::kSaveChanges);
    EXPECT_EQ(edit.formulaText, "Speed > 1\r\nMAP > 3");

    CSearchConditionDlg dlg(s1, &doc);
    // With a library folder given, Add to Library is enabled, unlike the dialog above.
    dlg.settingsFolder = dir.path();
    dlg.Prepare();
    dlg.conditionEdit()->setPlainText("MAP > 80");
    // The asker fills in the new-entry dialog and accepts it. Its return value tells
    // `AddToLibrary` whether to write the entry.
    CMathLibraryDlg::SetEntryAskerForTest([](CNewLibraryEntryDlg& d) {
        d.nameEdit()->setText("High load");
        d.categoryCombo()->setEditText("Boost");
        d.descriptionEdit()->setPlainText("Where the engine\nworks hard");
        d.accept();
        return d.QDialog::result() == QDialog::Accepted;
    });
    dlg.AddToLibrary();
    // An entry starts with CR LF, then ##N for the name and ##C for the category. The description
    // sits between ##[ and ##]: its first line follows ##[ directly and each later line starts
    // with a single #.
    const std::string once =
        "\r\n##NHigh load\r\n##CBoost\r\n##[Where the engine\r\n#works hard\r\n##]\r\nMAP > 80\r\n";
    EXPECT_EQ(tqtest::FileBytes(dir / "Searchlib.txt"), once);

    // A name that differs only in letter case is refused and the dialog stays.
    bool stayed = false;
    // The category combo offers "All" first. Accepting a name that differs from one in use only by
    // letter case is refused, so the entry dialog's result is not Accepted. Returning false means
    // nothing is written, and the file keeps its earlier bytes.
    CMathLibraryDlg::SetEntryAskerForTest([&](CNewLibraryEntryDlg& d) {
        EXPECT_EQ(d.categoryCombo()->currentText(), "All");
        d.nameEdit()->setText("HIGH LOAD");
        d.accept();
        stayed = d.QDialog::result() != QDialog::Accepted;
        return false;
    });
    sink.Answer(MsgResult::Ok);
    dlg.AddToLibrary();
    EXPECT_TRUE(stayed);
    EXPECT_EQ(sink.ShownTexts().back(), "Formula name already used");
    EXPECT_EQ(tqtest::FileBytes(dir / "Searchlib.txt"), once);
}

TEST_F(ConditionDialogs, TriggerSettingsAreCheckedAndStored) {
    TriggerConfig stored;
    // The stored values are shown with two decimals, so 1.0 appears as "1.00" and 0.5 as "0.50".
    stored.settings = {1.0f, 0.5f, 2.0f, 0.0f, 1, 0, 1};
    stored.startCondition = "MAP > 80";
    ASSERT_TRUE(StoreTriggerConfig(stored));

    CLogTriggerDlg dlg(&doc);
    EXPECT_EQ(dlg.startEdit()->text(), "MAP > 80");
    EXPECT_EQ(dlg.preRecordEdit()->text(), "1.00");
    EXPECT_EQ(dlg.startPersistenceEdit()->text(), "0.50");
    EXPECT_TRUE(dlg.retriggerCheck()->isChecked());

    // Menu insertions go to the condition edit that had the focus last.
    QFocusEvent in(QEvent::FocusIn);
    QApplication::sendEvent(dlg.stopEdit(), &in);
    Pick(dlg.menuBar(), "Speed");
    Pick(dlg.menuBar(), "<= (smaller or equal to)");
    dlg.stopEdit()->insert("3");
    EXPECT_EQ(dlg.stopEdit()->text(), "Speed <= 3");
    EXPECT_EQ(dlg.startEdit()->text(), "MAP > 80");
    Shoot(dlg, "realtime-trigger.png");

    // Too long a pre-record is refused and nothing is stored.
    dlg.preRecordEdit()->setText("300.5");
    sink.Answer(MsgResult::Ok);
    dlg.accept();
    EXPECT_NE(dlg.result(), QDialog::Accepted);
    EXPECT_EQ(sink.ShownTexts().back(), "Pre/Post-record length can be 300 secs max.");
    EXPECT_EQ(LoadTriggerConfig().stopCondition, "");

    // A condition that does not compile keeps the dialog open with its text selected.
    dlg.preRecordEdit()->setText("300");
    dlg.stopEdit()->setText("Speed <=");
    sink.Answer(MsgResult::Ok);
    dlg.accept();
    EXPECT_NE(dlg.result(), QDialog::Accepted);
    EXPECT_TRUE(dlg.stopEdit()->hasSelectedText());

    dlg.stopEdit()->setText("Speed <= 3");
    // On storing, a negative stop persistence and non-numeric post-record text both become 0, and
    // an unchecked retrigger becomes 0. The start condition loaded at construction is kept
    // unchanged.
    dlg.stopPersistenceEdit()->setText("-2");
    dlg.postRecordEdit()->setText("junk");
    dlg.retriggerCheck()->setChecked(false);
    dlg.accept();
    EXPECT_EQ(dlg.result(), QDialog::Accepted);
    const TriggerConfig back = LoadTriggerConfig();
    EXPECT_EQ(back.startCondition, "MAP > 80");
    EXPECT_EQ(back.stopCondition, "Speed <= 3");
    EXPECT_EQ(back.settings.preRecord, 300.0f);
    EXPECT_EQ(back.settings.stopPersistence, 0.0f);
    EXPECT_EQ(back.settings.postRecord, 0.0f);
    EXPECT_EQ(back.settings.autoRetrigger, 0);
}

TEST_F(ConditionDialogs, SearchLibraryListsUsesEditsAndDeletes) {
    const std::string path = dir / "Searchlib.txt";
    std::ofstream(path, std::ios::binary) << "##NHigh MAP\r\n##CLoad high\r\n##[over ninety\r\n##]\r\nMAP > 90\r\n"
                                             "##NLow MAP\r\n##CLoad\r\nMAP < 5\r\n"
                                             "##NMoving\r\n##CSpeed\r\nSpeed > 1\r\n";
    int told = 0;
    // The file holds three CR LF entries, and only the first has a description.
    CMathLibraryDlg dlg(LibraryKind::Search, dir.path(), false);
    dlg.document = &doc;
    dlg.session = s1;
    dlg.selectionChanged = [&] { ++told; };
    dlg.Prepare();
    EXPECT_EQ(dlg.windowTitle(), "Search Library");
    QStringList categories;
    for (int i = 0; i < dlg.categoryCombo()->count(); ++i) categories << dlg.categoryCombo()->itemText(i);
    EXPECT_EQ(categories, (QStringList{"All", "Load high", "Speed"})); // "Load" begins "Load high"
    EXPECT_EQ(dlg.formulaCombo()->count(), 3);
    Shoot(dlg, "search-library.png");

    // Formula names match regardless of letter case. The description is shown with LF line ends,
    // including its final one.
    dlg.SelectFormula("high map");
    EXPECT_EQ(dlg.descriptionEdit()->toPlainText(), "over ninety\n");
    EXPECT_FALSE(dlg.saveChangesButton()->isEnabled());
    // "MAP > 90" selects samples 91 to 99, which is 9, and reports one selection change.
    dlg.UseFormula();
    EXPECT_EQ(CountSelected(s1), 9);
    EXPECT_EQ(told, 1);

    // Rename and recategorise in place; a name in use is refused.
    dlg.formulaCombo()->lineEdit()->setText("moving");
    // `setText` does not emit `textEdited`, so the signal is emitted by hand to make the dialog
    // notice the change. "moving" is refused because it equals "Moving" when case is ignored.
    Q_EMIT dlg.formulaCombo()->lineEdit()->textEdited("moving");
    sink.Answer(MsgResult::Ok);
    dlg.SaveChanges();
    EXPECT_EQ(sink.ShownTexts().back(), "Formula name already used");
    dlg.formulaCombo()->lineEdit()->setText("Very high MAP");
    Q_EMIT dlg.formulaCombo()->lineEdit()->textEdited("Very high MAP");
    dlg.categoryCombo()->lineEdit()->setText("Boost");
    Q_EMIT dlg.categoryCombo()->lineEdit()->textEdited("Boost");
    EXPECT_TRUE(dlg.saveChangesButton()->isEnabled());
    // Renaming and recategorising rewrite the entry in place, keeping its description and formula.
    dlg.SaveChanges();
    EXPECT_NE(tqtest::FileBytes(path).find("##NVery high MAP\r\n##CBoost\r\n##[over ninety\r\n##]\r\nMAP > 90\r\n"),
              std::string::npos);
    EXPECT_EQ(dlg.formulaCombo()->currentText(), "Very high MAP");

    // Edit Formula: the edited formula goes below the kept header.
    dlg.editFormula = [](std::string* formula, const std::string& header) {
        EXPECT_EQ(header, "##NVery high MAP\r\n##CBoost\r\n##[over ninety\r\n##]\r\n");
        EXPECT_EQ(*formula, "MAP > 90\r\n");
        *formula = "MAP > 95\r\n";
        return CSearchConditionDlg::kSaveChanges;
    };
    dlg.EditFormula();
    // The new body sits directly between the kept header and the next entry.
    EXPECT_NE(tqtest::FileBytes(path).find("##]\r\nMAP > 95\r\n##NLow MAP"), std::string::npos);

    // Delete asks first.
    dlg.categoryCombo()->setCurrentIndex(0);
    // `setCurrentIndex` does not emit `activated`, so it is emitted here so that the "All" list,
    // which includes Moving, is rebuilt.
    Q_EMIT dlg.categoryCombo()->activated(0);
    dlg.SelectFormula("Moving");
    // Answering No leaves all three entries. Yes removes Moving after the confirmation text.
    sink.Answer(MsgResult::No);
    dlg.DeleteFormula();
    EXPECT_EQ(dlg.library().Entries().size(), 3u);
    sink.Answer(MsgResult::Yes);
    dlg.DeleteFormula();
    EXPECT_EQ(sink.Shown().back().text, "Are you sure you want to delete formula Moving?");
    EXPECT_EQ(dlg.library().Entries().size(), 2u);
    // The last 18 bytes are exactly the Low MAP entry's category line and formula, so that entry
    // is now the last in the file.
    EXPECT_EQ(tqtest::FileBytes(path).substr(tqtest::FileBytes(path).size() - 18), "##CLoad\r\nMAP < 5\r\n");
}

TEST_F(ConditionDialogs, UsingAMathEntryKeepsItsNewPromptDefaults) {
    struct Answer : IFillOutPrompter {
        // Answers the first prompt with 5, replacing the default of 2 written in the file.
        bool Ask(std::vector<FillOutItem>& batch, CLogDocument*, IFormulaChart*, bool) override {
            batch[0].answer = "5";
            batch[0].value = 5;
            return true;
        }
    } prompter;
    TheFormulaServices().prompter = &prompter;
    std::ofstream(dir / "MathlibSI.txt", std::ios::binary)
        << "##NScaled\r\n##CLoad\r\n?n Ratio = r [2]\r\nMC(Scaled;u;0;1023) = [MAP] * r\r\n";
    CMathLibraryDlg dlg(LibraryKind::Math, dir.path(), false);
    dlg.document = &doc;
    dlg.session = s1;
    dlg.Prepare();
    EXPECT_EQ(dlg.windowTitle(), "Math Library");
    dlg.UseFormula();
    // The local prompter is removed before any check that could end the test early.
    TheFormulaServices().prompter = nullptr;
    const int slot = doc.FindChannelIndexByName("Scaled", 2);
    ASSERT_GE(slot, 0);
    // At sample 20, MAP is 20, and multiplied by the answered ratio 5 this gives 100.
    EXPECT_EQ(Code(s1, slot, 20), 100);
    // Using the entry also writes the answer back as the prompt's new default in the library file.
    EXPECT_EQ(tqtest::FileBytes(dir / "MathlibSI.txt"),
              "##NScaled\r\n##CLoad\r\n?n Ratio = r [5]\r\nMC(Scaled;u;0;1023) = [MAP] * r\r\n");
    EXPECT_EQ(dlg.formulaCombo()->currentText(), "Scaled");
}
