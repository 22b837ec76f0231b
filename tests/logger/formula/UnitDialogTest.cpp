/*
 * Drives the unit dialogs and helpers inside a test Qt application, with a scripted message sink
 * that records every message box text. The tests check that the unknown-conversion dialog fills in
 * its target unit and returns typed text in a single-byte encoding. They check that the pressure
 * parser accepts millibar or inches of mercury and rejects everything else. They also check that
 * the unit combo is rebuilt from a conversion library.
 */
#include "formula/widgets/UnitDialogs.h"
#include "platform/MessageSink.h"
#include "platform/StringTable.h"
#include "testsupport/QtTestApp.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>

#include <gtest/gtest.h>

using namespace tq;

namespace {
struct UnitDialogTest : ::testing::Test {
    // A Qt application must exist before any widget in a test is built.
    void SetUp() override { tqtest::TestApplication(); }
    ScriptedMessageSink sink;
    // While the fixture lives, shown messages go to sink, so each test can compare exactly which
    // texts appeared.
    ScopedMessageSink scoped{&sink};
};
} // namespace

TEST_F(UnitDialogTest, UnknownConversionOffersTheTargetUnit) {
    CUnknownConversionDlg dlg("Boost", "bar", "psi");
    EXPECT_EQ(dlg.message()->text(), "Cannot convert Boost from bar to psi");
    EXPECT_EQ(dlg.edit()->text(), "psi = ");
    dlg.edit()->setText(QString::fromUtf8("psi = ou * 14,5 \u00b0"));
    EXPECT_EQ(dlg.text(), "psi = ou * 14,5 \xb0"); // Windows-1252 below the widgets
}

TEST_F(UnitDialogTest, PressureIsReadInMillibarOrInchesOfMercury) {
    struct Case {
        const char* entry;
        double kPa;
    } cases[] = {
        {"1013.2", 101.32}, {"500", 50}, {"1500", 150}, {"29.92", 101.3207}, {"15", 50.7958}, {"44", 149.0011},
        {"1501", 0},        {"499", 0},  {"101", 0},    {"100", 0},          {"14.9", 0},     {"inHg", 0},
        {"", 0},            {"30", 101.5917},   {"1013", 101.3},   {"80", 0},
    };
    // Worked: 1013.2 mbar gives 101.32 kPa (divided by 10), and 29.92 inHg gives 101.3207. By
    // these cases, 500..1500 is read as millibar and 15..44 as inches. Gaps such as 100, 101 or
    // 499, out-of-range values, text and empty input all give 0.
    for (const Case& c : cases) EXPECT_NEAR(PressureFromEntry(c.entry), c.kPa, 1e-3) << c.entry;

    CAtmPressureDlg us(true);
    EXPECT_EQ(us.edit()->text(), "29.92");
    CAtmPressureDlg dlg(false);
    EXPECT_EQ(dlg.edit()->text(), "1013.2");
    dlg.edit()->setText("2000");
    // 2000 fits neither reading, so accept shows one message and keeps the dialog open with a
    // Rejected result.
    dlg.accept(); // stays open
    EXPECT_EQ(sink.ShownTexts(), std::vector<std::string>{LoadString(36985)});
    EXPECT_EQ(dlg.result(), QDialog::Rejected);
    dlg.edit()->setText("990");
    dlg.accept();
    EXPECT_EQ(dlg.result(), QDialog::Accepted);
    // The accepted 990 mbar is held as 99 kPa.
    EXPECT_DOUBLE_EQ(dlg.pressure(), 99);
}

TEST_F(UnitDialogTest, UnitComboListsAndSelectsTheCurrentUnit) {
    auto lib = CUnitConversionLibrary::FromText("psi > kPa = ou*6.894757\nkPa > bar = ou/100\ndegC > K = ou+273.15\n");
    QComboBox combo;
    combo.addItem("stale");
    // The stale item must not survive, so filling replaces the combo's contents.
    FillUnitCombo(&combo, *lib, "psi");
    QStringList texts;
    QList<int> data;
    for (int i = 0; i < combo.count(); ++i) {
        texts << combo.itemText(i);
        data << combo.itemData(i).toInt();
    }
    EXPECT_EQ(texts, (QStringList{"psi", "kPa", "bar", "degC", "Volt"}));
    // Item data is 1 for psi, kPa and bar, which the rules link as psi > kPa > bar, and 0 for degC
    // and for Volt, which comes last.
    EXPECT_EQ(data, (QList<int>{1, 1, 1, 0, 0}));
    EXPECT_EQ(combo.currentIndex(), 0);
}
