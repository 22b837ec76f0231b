// The lookup table editor and the thermistor calculator on screen: editing
// cells in place (a voltage cell taking the input's live voltage), shifting, the 1024-point limit, OK's check and store, and
// a thermistor table taken into the editor.
#include <gtest/gtest.h>

#include <QApplication>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QSlider>
#include <QTest>
#include <QTimer>

#include "chanconfig/widgets/InConfigure.h"
#include "document/Channel.h"
#include "inputtableswidgets/LookupTableDlg.h"
#include "inputtableswidgets/ThermistorCalcDlg.h"
#include "platform/MessageSink.h"
#include "platform/StringTable.h"
#include "testsupport/QtTestApp.h"
#include "testsupport/TempDir.h"
#include "testsupport/WhenShown.h"
#include "testsupport/ScreenshotFolder.h"
#include "widgetlayout/WidgetLayout.h"

#include <sys/stat.h>

#include <cstdlib>
#include <fstream>

namespace {

using tq::CLookupTableDlg;
using tq::CThermistorCalcDlg;

// Screenshots from the tests are saved in this folder so the drawn dialogs can be checked by eye.
std::string ShotFolder() { return tqtest::ScreenshotFolder(); }

// Looks up a dialog control by its numeric id and returns it as T; the dynamic_cast gives null
// when the id is missing or the control is another widget type, so callers assert before they use
// it.
template <class T>
T* Control(QWidget* dlg, int id) {
    return dynamic_cast<T*>(tq::FindControl(dlg, id));
}

// AppFirst comes before testing::Test in the base list, so it is constructed first.
struct DialogFixture : tqtest::AppFirst, ::testing::Test {
    // Messages the dialogs show are recorded in sink and read back through ShownTexts; scope keeps
    // it installed for the whole lifetime of the fixture.
    tq::ScriptedMessageSink sink;
    tq::ScopedMessageSink scope{&sink};
    // working and document start out identical: 0 to 100 psi over 0.5 to 4.5 V, channel id 2,
    // which a stored lookup table later carries as its channelId.
    tq::CChannel working{2, false, false, 1.0f};
    tq::CChannel document{2, false, false, 1.0f};
    tqtest::TempDir dir{"tqtabledlg"};

    DialogFixture() {
        for (tq::CChannel* c : {&working, &document}) {
            c->unit = "psi";
            c->rangeMin = 0.0f;
            c->rangeMax = 100.0f;
            c->voltsLow = 0.5f;
            c->voltsHigh = 4.5f;
        }
    }
    // The dialog is returned already shown, because the row geometry and the visibility checks
    // below depend on it being shown.
    std::unique_ptr<CLookupTableDlg> Open() {
        auto dlg = std::make_unique<CLookupTableDlg>(&working, &document, working.unit, false, nullptr);
        dlg->show();
        return dlg;
    }
    // Types into a cell as a user does: double click, text, Enter.
    static void Type(CLookupTableDlg& dlg, int row, bool volts, const QString& text) {
        const QRect r = dlg.RowRect(row);
        const QPoint at(volts ? r.right() - 10 : r.left() + 10, r.center().y());
        QTest::mouseDClick(dlg.List(), Qt::LeftButton, {}, at);
        ASSERT_TRUE(dlg.Editor()->isVisible());
        dlg.Editor()->selectAll();
        QTest::keyClicks(dlg.Editor(), text);
        QTest::keyClick(dlg.Editor(), Qt::Key_Return);
        EXPECT_FALSE(dlg.Editor()->isVisible());
    }
    std::string File(const std::string& name, const std::string& text) {
        const std::string path = dir.path() + "/" + name;
        std::ofstream(path, std::ios::binary) << text;
        return path;
    }
};

// As in the first file, where code 1023 reads 5 V, code 307 works out to about 1.5 V, shown to
// three places.
TEST_F(DialogFixture, VoltageCellsTakeTheLiveInputVoltage) {
    // The input reads code 307 of 1024 steps: 1.500 V.
    znx::SampleFrame frame{};
    frame.slots[2].value = 307;
    document.steps = 1024;
    // The hooks supply the current frame and report the chain online, so the voltage action has a
    // live reading to offer.
    tq::InputPageHooks live;
    live.liveFrame = [&frame] { return &frame; };
    live.chainOnline = [] { return true; };
    CLookupTableDlg dlg(&working, &document, working.unit, true, nullptr);
    dlg.SetLiveInput(&live);
    dlg.show();
    // Double-clicks the chosen cell and returns the voltage editor the dialog uses for in-place
    // editing.
    auto edit = [&dlg](int row, bool volts) {
        const QRect r = dlg.RowRect(row);
        QTest::mouseDClick(dlg.List(), Qt::LeftButton, {}, QPoint(volts ? r.right() - 10 : r.left() + 10, r.center().y()));
        return dlg.VoltsEditor();
    };
    // A value cell has no voltage to offer.
    tq::CInputVoltsEdit* editor = edit(1, false);
    ASSERT_TRUE(editor->isVisible());
    // The unique_ptr takes ownership of whatever menu comes back, so a non-null menu would still
    // be freed.
    EXPECT_EQ(std::unique_ptr<QMenu>(editor->CreateVoltsMenu()), nullptr);
    QTest::keyClick(editor, Qt::Key_Escape);

    editor = edit(1, true);
    ASSERT_TRUE(editor->isVisible());
    std::unique_ptr<QMenu> menu(editor->CreateVoltsMenu());
    ASSERT_NE(menu, nullptr);
    QAction* set = nullptr;
    for (QAction* a : menu->actions())
        if (a->text() == QStringLiteral("Set to current input voltage")) set = a;
    ASSERT_NE(set, nullptr);
    ASSERT_TRUE(set->isEnabled());
    // The menu takes the focus while it is open; the edit goes on.
    QFocusEvent popup(QEvent::FocusOut, Qt::PopupFocusReason);
    QApplication::sendEvent(editor, &popup);
    ASSERT_TRUE(editor->isVisible());
    set->trigger();
    EXPECT_EQ(editor->text(), QStringLiteral("1.500"));
    dlg.grab().save(QString::fromStdString(ShotFolder() + "/lookup-table-live-volts.png"));
    QTest::keyClick(editor, Qt::Key_Return);
    EXPECT_FALSE(editor->isVisible());
    // Row 1 is point 0, so the taken voltage replaces that point's 0.5 V while its value of 0
    // stays.
    EXPECT_NEAR(dlg.Table().Point(0).volts, 1.5f, 0.001f);
    EXPECT_EQ(dlg.Table().Point(0).value, 0.0f);
}

TEST_F(DialogFixture, WithoutBothChannelsItDoesNotRun) {
    // Without a document channel the dialog marks itself failed instead of running.
    CLookupTableDlg dlg(&working, nullptr, "psi", false, nullptr);
    EXPECT_TRUE(dlg.Failed());
    EXPECT_FALSE(Open()->Failed());
}

TEST_F(DialogFixture, CellsEditedInPlaceAndPointsDeleted) {
    auto dlg = Open();
    // The two starting points come from the range ends, at 0.5 V and 4.5 V; row 0 is the unit
    // header, rows 1 and 2 are the points, and row 3 is the empty row for a new point.
    ASSERT_EQ(dlg->Table().Count(), 2);
    // A new point in the empty row: value first, then its voltage; it lands sorted.
    Type(*dlg, 3, false, "50");
    EXPECT_EQ(dlg->Table().Count(), 2);
    // 2.5 V lies between 0.5 and 4.5, so the new point sorts to index 1, which is row 2, and that
    // row is then selected.
    Type(*dlg, 3, true, "2.5");
    ASSERT_EQ(dlg->Table().Count(), 3);
    EXPECT_EQ(dlg->Table().Point(1).value, 50.0f);
    EXPECT_EQ(dlg->SelectedRow(), 2);
    // The unit in the header.
    Type(*dlg, 0, false, "kPa");
    EXPECT_EQ(dlg->Table().Unit(), "kPa");
    dlg->grab().save(QString::fromStdString(ShotFolder() + "/lookup-table-edit.png"));

    // A voltage already used with another value: refused, undone, the row selected.
    Type(*dlg, 4, true, "2.5");
    Type(*dlg, 4, false, "70");
    EXPECT_EQ(dlg->Table().Count(), 3);
    EXPECT_EQ(sink.ShownTexts(), std::vector<std::string>{tq::LoadString(tq::kStrTableSameVoltage)});
    EXPECT_EQ(dlg->SelectedRow(), 4);
    EXPECT_EQ(dlg->Table().ValueText(3), "");

    // A click selects, Delete removes the point.
    const QRect row2 = dlg->RowRect(2);
    QTest::mouseClick(dlg->List(), Qt::LeftButton, {}, row2.center());
    EXPECT_EQ(dlg->SelectedRow(), 2);
    // The key goes to whichever widget holds the focus and falls back to the dialog when none
    // does.
    QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : dlg.get(), Qt::Key_Delete);
    EXPECT_EQ(dlg->Table().Count(), 2);
    EXPECT_EQ(dlg->SelectedRow(), -1);
    EXPECT_TRUE(dlg->isVisible());  // Enter and Delete never closed it
}

TEST_F(DialogFixture, ShiftByTrackbarAndFieldIsStored) {
    auto dlg = Open();
    auto* bar = Control<QSlider>(dlg.get(), CLookupTableDlg::kTrackbar);
    auto* field = Control<QLineEdit>(dlg.get(), CLookupTableDlg::kShift);
    ASSERT_TRUE(bar && field);
    EXPECT_EQ(field->text(), "0.000");
    // 400 slider ticks give a 0.5 V shift, and that moves the first point from 0.5 V to 1.000 V.
    bar->setValue(400);
    EXPECT_EQ(field->text(), "0.500");
    EXPECT_EQ(dlg->Table().VoltsText(0), "1.000");
    // 7 is not kept as typed: the field shows 2.500 and the slider falls to 0; typing 0.5 then
    // brings the slider back to 400.
    field->setText("7");
    QTest::keyClick(field, Qt::Key_Return);
    EXPECT_EQ(bar->value(), 0);
    EXPECT_EQ(field->text(), "2.500");
    field->setText("0.5");
    QTest::keyClick(field, Qt::Key_Return);
    EXPECT_EQ(bar->value(), 400);
    dlg->accept();
    EXPECT_EQ(dlg->result(), QDialog::Accepted);
    // OK stores the shifted ends, 0.5 + 0.5 and 4.5 + 0.5.
    EXPECT_FLOAT_EQ(working.voltsLow, 1.0f);
    EXPECT_FLOAT_EQ(working.voltsHigh, 5.0f);
}

// Load from File through the open question itself: a table in a folder and
// under a name of any script is read from where the user picked it.
TEST_F(DialogFixture, ATableIsLoadedFromANonAsciiFolderAndName) {
    // The folder and the three file names contain non-ASCII UTF-8 bytes, so the path has to go
    // through the real file dialog and back to the loader without its bytes being changed.
    ASSERT_EQ(::mkdir((dir / "L\xC3\xA4ufe").c_str(), 0755), 0);
    const char* const names[] = {"Tabelle \xC3\xBC.txt", "\xD0\xA2\xD0\xB5\xD1\x81\xD1\x82.txt",
                                 "\xE6\x97\xA5\xE6\x9C\xAC.txt"};
    auto dlg = Open();
    for (const char* name : names) {
        const std::string path = File(std::string("L\xC3\xA4ufe/") + name, "kPa Volt\n100 0.5\n250 4.5\n");
        // The callback runs when the file dialog appears: it types the full path into the dialog's
        // file name field and accepts it, as a user would.
        tqtest::WhenShown<QFileDialog>([&](QFileDialog& d) {
            d.findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))->setText(QString::fromUtf8(path.c_str()));
            static_cast<QDialog&>(d).accept();
        });
        // The click runs the actual Load from File question, with no chooseFile override in place.
        Control<QPushButton>(dlg.get(), CLookupTableDlg::kLoadFile)->click();
        EXPECT_EQ(dlg->Table().Count(), 2) << name;
        EXPECT_EQ(dlg->Table().Unit(), "kPa") << name;
        EXPECT_TRUE(sink.ShownTexts().empty()) << sink.ShownTexts().front();
    }
}

TEST_F(DialogFixture, AFullTableShowsNoEmptyRowAndScrolls) {
    std::string text = "rpm Volt\n";
    for (int i = 0; i < 1024; ++i) text += std::to_string(i * 10) + " " + std::to_string(i * 0.004) + "\n";
    const std::string path = File("full.txt", text);
    auto dlg = Open();
    // chooseFile stands in for the open question here, returning the path directly.
    dlg->chooseFile = [&] { return path; };
    Control<QPushButton>(dlg.get(), CLookupTableDlg::kLoadFile)->click();
    ASSERT_EQ(dlg->Table().Count(), 1024);
    EXPECT_EQ(dlg->Table().Unit(), "rpm");
    auto* bar = Control<QScrollBar>(dlg.get(), CLookupTableDlg::kScrollBar);
    ASSERT_TRUE(bar->isVisible());
    bar->setValue(bar->maximum());
    // The last row shown is point 1024: typing there changes it, adds nothing.
    EXPECT_EQ(dlg->Table().RowCount(), 1025);
    const QRect last = dlg->RowRect(1024);
    EXPECT_LT(last.bottom(), dlg->List()->height());
    Type(*dlg, 1024, false, "99999");
    EXPECT_EQ(dlg->Table().Count(), 1024);
    EXPECT_EQ(dlg->Table().Point(1023).value, 99999.0f);
    EXPECT_EQ(dlg->SelectedRow(), 1024);
    dlg->grab().save(QString::fromStdString(ShotFolder() + "/lookup-table-full.png"));

    // A smaller table again: the scroll bar goes, the list takes its place.
    const QRect before = dlg->List()->geometry();
    dlg->chooseFile = [&] { return File("kpa.txt", "kPa Volt\n100 0.5\n250 4.5\n"); };
    Control<QPushButton>(dlg.get(), CLookupTableDlg::kLoadFile)->click();
    EXPECT_FALSE(bar->isVisible());
    EXPECT_GT(dlg->List()->width(), before.width());
    dlg->accept();
    // The stored range comes from the first and last points, 100 and 250; a table of two points is
    // saved as a plain range, without a lookup table.
    EXPECT_EQ(working.rangeMin, 100.0f);
    EXPECT_EQ(working.rangeMax, 250.0f);
    EXPECT_EQ(working.unit, "kPa");
    EXPECT_FALSE(working.lookupTable);
}

TEST_F(DialogFixture, DifTableLoadedUnderItsName) {
    // A DIF file whose header row gives the labels Boost and Volt, followed by three data rows of
    // value and voltage; the unit is taken from the first label.
    std::string dif = "TABLE\r\n0,1\r\n\"EXCEL\"\r\nVECTORS\r\n0,    3\r\n\"\"\r\nTUPLES\r\n0,2\r\n\"\"\r\n"
                      "DATA\r\n0,0\r\n\"\"\r\n-1,0\r\nBOT\r\n1,0\r\n\"Boost\"\r\n1,0\r\n\"Volt\"\r\n";
    for (auto [value, volts] : {std::pair{"-10", "0.5"}, {"5", "2.5"}, {"30", "4.5"}})
        dif += std::string("-1,0\r\nBOT\r\n0,") + value + "\r\nV\r\n0," + volts + "\r\nV\r\n";
    dif += "-1,0\r\nEOD\r\n";
    auto dlg = Open();
    dlg->chooseFile = [&] { return File("boost.DIF", dif); };
    Control<QPushButton>(dlg.get(), CLookupTableDlg::kLoadFile)->click();
    ASSERT_EQ(dlg->Table().Count(), 3);
    EXPECT_EQ(dlg->Table().Unit(), "Boost");
    EXPECT_EQ(dlg->Table().Point(0).value, -10.0f);
    dlg->accept();
    // Three points are more than a plain range can hold, so a lookup table is stored, and the
    // range reaches the last value, 30.
    ASSERT_TRUE(working.lookupTable);
    EXPECT_EQ(working.lookupTable->channelId, 2);
    EXPECT_EQ(working.rangeMax, 30.0f);
    EXPECT_TRUE(sink.ShownTexts().empty());
}

TEST_F(DialogFixture, OkRefusesABadTableAndStaysOpen) {
    auto dlg = Open();
    // The values 10, 30, 20 do not rise, so the message appears once on loading and again when OK
    // is pressed.
    dlg->chooseFile = [&] { return File("bad.txt", "kPa Volt\n10 1\n30 2\n20 3\n"); };
    Control<QPushButton>(dlg.get(), CLookupTableDlg::kLoadFile)->click();
    // Loading reports it at once, OK again.
    Control<QPushButton>(dlg.get(), CLookupTableDlg::kOk)->click();
    EXPECT_EQ(sink.ShownTexts(), (std::vector<std::string>{tq::LoadString(tq::kStrTableNotRising),
                                                           tq::LoadString(tq::kStrTableNotRising)}));
    EXPECT_TRUE(dlg->isVisible());
    // Row 3 is the third point, 20, which is where the rising order breaks; it is selected and the
    // channel is left as it was.
    EXPECT_EQ(dlg->SelectedRow(), 3);
    EXPECT_EQ(working.unit, "psi");
    // Resizing keeps the list beside the buttons and the selection in view.
    dlg->resize(700, 500);
    // Each expected figure is the base layout plus the growth: the list takes the extra height and
    // the buttons move right by the extra width.
    EXPECT_EQ(dlg->List()->height(), 306 + 170);
    EXPECT_EQ(tq::FindControl(dlg.get(), CLookupTableDlg::kOk)->x(), 390 + 160);
}

TEST_F(DialogFixture, ThermistorTableTakenIntoTheEditor) {
    auto dlg = Open();
    // With usUnits off, the calculator works in Celsius and the table it creates carries degC.
    dlg->usUnits = false;
    bool shot = false;
    // The calculator runs modally, so the test does its work inside the callback, pressing the
    // best-load button and then Create Table.
    tqtest::WhenModal<CThermistorCalcDlg>([&](CThermistorCalcDlg& d) {
        CThermistorCalcDlg* calc = &d;
        Control<QPushButton>(calc, CThermistorCalcDlg::kBestLoad)->click();
        EXPECT_EQ(Control<QLineEdit>(calc, CThermistorCalcDlg::kLoadResistor)->text(), "0.3600");
        shot = calc->grab().save(QString::fromStdString(ShotFolder() + "/thermistor-calc.png"));
        for (QPushButton* b : calc->findChildren<QPushButton*>())
            if (b->text() == "Create Table") b->click();
    });
    Control<QPushButton>(dlg.get(), CLookupTableDlg::kThermistor)->click();
    EXPECT_TRUE(shot);
    EXPECT_EQ(dlg->Table().Unit(), "degC");
    ASSERT_GT(dlg->Table().Count(), 100);
    EXPECT_EQ(dlg->Table().Point(0).value, 100.0f);
    dlg->accept();
    ASSERT_TRUE(working.lookupTable);
    // The assertion expects 8 bytes per point plus 16 more.
    EXPECT_EQ(working.lookupTable->ToBytes().size(), size_t(dlg->Table().Count()) * 8 + 16);
}

TEST_F(DialogFixture, ThermistorDialogSwitchesUnitsAndKeepsFieldsOnAFault) {
    // Built with true, the calculator starts in Fahrenheit.
    CThermistorCalcDlg calc(true, nullptr);
    auto* celsius = Control<QRadioButton>(&calc, CThermistorCalcDlg::kCelsius);
    auto* min = Control<QLineEdit>(&calc, CThermistorCalcDlg::kRangeMin);
    auto* max = Control<QLineEdit>(&calc, CThermistorCalcDlg::kRangeMax);
    EXPECT_TRUE(Control<QRadioButton>(&calc, CThermistorCalcDlg::kFahrenheit)->isChecked());
    min->setText("32");
    max->setText("212");
    // Switching to Celsius converts the typed range, 32 to 212 °F becoming 0 to 100, together with
    // the other temperature fields and the difference label.
    celsius->click();
    EXPECT_EQ(min->text(), "0");
    EXPECT_EQ(max->text(), "100");
    EXPECT_EQ(Control<QLineEdit>(&calc, CThermistorCalcDlg::kTemperature1 + 2)->text(), "37.8");
    EXPECT_EQ(Control<QLabel>(&calc, CThermistorCalcDlg::kDifference)->text(), "25 Celsius");
    EXPECT_TRUE(celsius->isChecked());
    celsius->click();  // the unit in force: stays checked, nothing converted
    EXPECT_TRUE(celsius->isChecked());
    EXPECT_EQ(max->text(), "100");

    Control<QRadioButton>(&calc, CThermistorCalcDlg::kOhm)->click();
    EXPECT_EQ(Control<QLabel>(&calc, CThermistorCalcDlg::kLoadUnit)->text(), "Ohm");
    calc.show();
    // With the Ohm unit chosen and no load resistor entered, accept refuses with one message and
    // the dialog stays open, keeping its fields.
    calc.accept();  // no load resistor
    EXPECT_TRUE(calc.isVisible());
    ASSERT_EQ(sink.ShownTexts().size(), 1u);
    EXPECT_EQ(sink.ShownTexts()[0], tq::LoadString(tq::kStrThermLoadResistorBad));
}

} // namespace
