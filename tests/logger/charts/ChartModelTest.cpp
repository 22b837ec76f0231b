/*
 * Exercises CChartModel, which holds a main statistics table and a limited number of user charts
 * over one log document. The tests cover saving and reloading its settings record, naming and
 * finding charts, chart formulas, axis edits that must reach every user chart, pasting cells and
 * bins, DIF export and clipboard copies. ChartModelLog builds a three-channel document with four
 * samples tagged with kBit; FourByThree builds a model from the record PlaceFourByThree returns.
 * The byte checks follow the settings record: a 1456-byte head with the total size at 1344, the
 * user chart count at 1348 and the lock flag at 1448, then user chart records.
 */
#include "charts/table/ChartModel.h"

#include "charts/ChartWindows.h"

#include "ChartFixture.h"
#include "formula/FormulaCalculator.h"
#include "platform/ByteCodec.h"
#include "platform/MessageSink.h"
#include "testsupport/TempDir.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

using namespace tq;
using namespace charttest;

namespace {

// Passed both to AddSamples and to each model, so the fixture's samples count for the charts under
// test.
constexpr uint32_t kBit = 0x2;

// Binary mode keeps CR LF pairs as they are for the byte comparison; a missing file yields an
// empty string.
std::string ReadText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// Turns each LF into CR LF so a fixture kept with LF endings matches the CR LF lines the DIF
// writer produces.
std::string WithCrLf(const std::string& lf) {
    std::string out;
    for (char c : lf) out += c == '\n' ? std::string("\r\n") : std::string(1, c);
    return out;
}

// Places three channels and four tagged samples; texts the model shows during the test are
// collected in sink.
struct ChartModelLog : ::testing::Test {
    void SetUp() override {
        PlaceThree(doc);
        AddSamples(doc, {{5, 0, 150}, {5, 0, 170}, {12, 1, 120}, {40, 10, 110}}, kBit);
    }
    CLogDocument doc;
    ScriptedMessageSink sink;
    // Declared after sink, so it is destroyed before the sink it points to.
    ScopedMessageSink scoped{&sink};
};

struct FourByThree : ::testing::Test {
    void SetUp() override {
        const ChartSettingsRecord r = PlaceFourByThree(doc, kBit);
        model = std::make_unique<CChartModel>(&doc, kBit, &r);
    }
    CLogDocument doc;
    std::unique_ptr<CChartModel> model;
};

} // namespace

TEST_F(ChartModelLog, RecordsHoldTheTablesAndFilledUserCharts) {
    // With no record the model starts from the document's default axes: 10 columns and 80 rows.
    CChartModel m(&doc, kBit, nullptr);
    m.locked = true;
    std::unique_ptr<ChartSettingsRecord> empty = m.SaveSettings();
    ASSERT_TRUE(empty);
    const std::vector<uint8_t> head = empty->ToBytes();
    // No user charts, so the record is the head alone: total 1456 and count 0.
    EXPECT_EQ(head.size(), 1456u);
    EXPECT_EQ(LoadLE32(head.data() + 1344), 1456u);
    EXPECT_EQ(LoadLE32(head.data() + 1348), 0u);
    EXPECT_EQ(LoadLE32(head.data() + 1448), 1u);
    // The horizontal axis record starts at 52, with its name at 56 and its bin count at 144.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(head.data()) + 56), "RPM");
    EXPECT_EQ(LoadLE32(head.data() + 52 + 92), 10u);  // RPM's default bins

    // A user chart without values is not stored; three cells add 100 bytes,
    // written column by column.
    const std::string fuel = "Fuel";
    m.AddUserChart(&fuel);
    // Fuel stays empty and is not saved; this slot-1 chart takes the proposed name User_2.
    const int trim = m.AddUserChart(nullptr);
    ASSERT_EQ(trim, 1);
    // Cells are set out of order with value c * 10 + r, so (1,1) holds 11.
    for (auto [c, r] : {std::pair{1, 1}, {0, 1}, {1, 0}}) m.UserChart(trim)->SetUserValue(c, r, float(c * 10 + r));
    const std::vector<uint8_t> bytes = m.SaveSettings()->ToBytes();
    // 1556 = 1456 + 100: a user chart record is 76 bytes plus 8 per entry, here 76 + 3 * 8.
    ASSERT_EQ(bytes.size(), 1556u);
    EXPECT_EQ(LoadLE32(bytes.data() + 1348), 1u);
    const uint8_t* u = bytes.data() + 1456;
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(u)), "User_2");
    EXPECT_EQ(LoadLE32(u + 64), 3u);
    // Entries come out sorted by column, then row, whatever order the cells were set in.
    const int order[3][2] = {{0, 1}, {1, 0}, {1, 1}};
    for (int k = 0; k < 3; ++k) {
        EXPECT_EQ(LoadLE16(u + 68 + 8 * k), order[k][0]) << k;
        EXPECT_EQ(LoadLE16(u + 70 + 8 * k), order[k][1]) << k;
    }

    // Reopened: same tables, the window unlocked, a minimised placement normal.
    auto rec = ChartSettingsRecord::FromBytes(bytes.data(), bytes.size());
    // A valid placement whose word at 8 is 2 is patched in before reopening.
    rec->head.placementValid = 1;
    StoreLE32(rec->head.placement + 8, 2);
    // locked was saved as 1 but comes back false.
    CChartModel back(&doc, kBit, rec.get());
    EXPECT_FALSE(back.locked);
    EXPECT_EQ(LoadLE32(back.placement + 8), 1u);
    // Only the filled chart was stored, so it returns in slot 0 and slot 1 stays empty.
    ASSERT_TRUE(back.UserChart(0));
    EXPECT_FALSE(back.UserChart(1));
    EXPECT_EQ(back.UserChart(0)->userName, "User_2");
    EXPECT_FLOAT_EQ(back.UserChart(0)->Cell(1, 1)->sum, 11.0f);
    // Every statistic of every main cell formats as before, so the axes survive the round trip.
    for (int s = 0; s < kChartStatistics; ++s)
        for (int r = 0; r < m.Main().Rows(); ++r)
            for (int c = 0; c < m.Main().Columns(); ++c)
                EXPECT_EQ(back.Main().FormatCell(c, r, s), m.Main().FormatCell(c, r, s));

    // Entries outside the table are left out.
    UserChartRecord wide{"Wide", {{200, 0, 1.0f}, {0, 90, 1.0f}, {2, 2, 4.0f}}};
    // Only (2,2) lies inside the 10 x 80 table; column 200 and row 90 are dropped.
    const int slot = back.LoadUserChart(wide);
    EXPECT_EQ(back.UserChart(slot)->CountFilledCells(), 1);

    // A chart whose channel is gone stores nothing.
    doc.ReplaceSlot(2, nullptr);
    // m's vertical axis uses slot 2, so SaveSettings returns null.
    EXPECT_FALSE(m.SaveSettings());
}

TEST_F(ChartModelLog, UserChartSlotsNamesAndLookups) {
    CChartModel m(&doc, kBit, nullptr);
    // The proposal counts up from 1 past names in use; removing the chart frees User_1 again.
    EXPECT_EQ(m.ProposeUserChartName(), "User_1");
    m.AddUserChart(nullptr);
    m.RemoveUserChart(0);
    EXPECT_EQ(m.ProposeUserChartName(), "User_1");

    const std::string names[] = {"A", "B", "CHART_MAX"};
    // CHART_MAX is accepted as a user chart name, though ignoring case it matches a fixed chart
    // name.
    for (const std::string& n : names) m.AddUserChart(&n);
    m.ShowUserChart(1);
    m.RemoveUserChart(0);
    // Removing slot 0 shifts later charts down, and shownUserChart follows the shown chart to its
    // new slot.
    EXPECT_EQ(m.UserChart(0)->userName, "B");  // moved down, still shown
    EXPECT_EQ(m.shownUserChart, 0);
    // Small numbers name user chart slots; the kChart codes name the fixed main charts.
    EXPECT_EQ(m.GetChartName(1), "CHART_MAX");
    EXPECT_EQ(m.GetChartName(kChartStdDev), "Std Dev");
    EXPECT_EQ(m.GetChartName(kChartMinimum), "Min");
    m.RemoveUserChart(0);
    // Removing the shown chart leaves no user chart shown.
    EXPECT_EQ(m.shownUserChart, -1);

    int code = -1;
    EXPECT_EQ(m.FindChart("chart_max", &code), &m.Main());  // the fixed names come first
    EXPECT_EQ(code, kChartMaximum);
    // A bare chart maps to the average.
    EXPECT_EQ(m.FindChart("Chart", &code), &m.Main());
    EXPECT_EQ(code, kChartAverage);
    EXPECT_EQ(m.FindChart("chart_Max", &code), &m.Main());
    // B was removed above, so nothing is found.
    EXPECT_FALSE(m.FindChart("b", &code));

    // Once the slots are full, adding returns -1 and no name is proposed.
    for (int i = 0; i < kMaxUserCharts; ++i) m.AddUserChart(nullptr);
    EXPECT_EQ(m.AddUserChart(nullptr), -1);
    EXPECT_EQ(m.ProposeUserChartName(), "");

    struct NameCase {
        const char* name;
        ChartNameCheck check;
    };
    // An empty name, a leading digit, a space and a hyphen are rejected; letters, digits and
    // underscores pass, a leading underscore included.
    for (const NameCase& k : {NameCase{"", ChartNameCheck::Empty}, {"1st", ChartNameCheck::Illegal},
                              {"two words", ChartNameCheck::Illegal}, {"a-b", ChartNameCheck::Illegal},
                              {"Fuel_2", ChartNameCheck::Ok}, {"_x9", ChartNameCheck::Ok}})
        EXPECT_EQ(CChartModel::CheckChartName(k.name), k.check) << k.name;
}

TEST_F(ChartModelLog, ChartFormulasReadAndWriteCellsByName) {
    CChartModel m(&doc, kBit, nullptr);
    CFormulaCalculator calc(1, 0);
    // The calculator writes through chart, so MC(Rich) creates a user chart in m.
    calc.chart = &m;
    // chart_X is the column centre: at (1,0) the average 6.0 gives 6.0 - 1 + 11 / 100 = 5.11.
    calc.SetFormula("MC(Rich) = chart_avrg - 1 + chart_X / 100\r\nchart_max = chart_Y\r\n");
    ASSERT_EQ(calc.RunChartFormula(0), 0);
    int code = -1;
    const CChartTable* rich = m.FindChart("rich", &code);
    ASSERT_TRUE(rich);
    // The chart the formula created becomes the shown one.
    EXPECT_EQ(m.shownUserChart, code);
    // Only cells with samples give a value: (1,0) averages 6.0 at RPM 11.
    EXPECT_EQ(rich->CountFilledCells(), 3);
    double v = 0;
    ASSERT_TRUE(rich->GetCellStatistic(1, 0, &v, kStatAverage));
    EXPECT_NEAR(v, 6.0 - 1 + 0.11, 1e-5);
    ASSERT_TRUE(m.Main().GetCellStatistic(3, 10, &v, kStatMaximum));
    EXPECT_NEAR(v, 1000.0, 1e-3);  // the row centre of MAP 1000
    // Neither formula line raised a message.
    EXPECT_TRUE(sink.ShownTexts().empty());

    // A formula over a user chart, read back by name, any case.
    calc.SetFormula("MC(Double) = RICH * 2\r\n");
    ASSERT_EQ(calc.RunChartFormula(0), 0);
    // RICH found Rich ignoring case; Double doubles its 5.11.
    ASSERT_TRUE(m.FindChart("Double", &code)->GetCellStatistic(1, 0, &v, kStatAverage));
    EXPECT_NEAR(v, 2 * 5.11, 1e-4);
}

TEST_F(ChartModelLog, AxisEditsReachEveryUserChart) {
    CChartModel m(&doc, kBit, nullptr);
    const int u = m.AddUserChart(nullptr);
    m.UserChart(u)->SetUserValue(3, 2, 7.0f);

    // Inserting after column 2 shifts the value from column 3 to 4, and the user chart takes the
    // same centres.
    m.InsertBin(kHorizontalAxis, 2, false);
    ASSERT_EQ(m.Main().Columns(), 11);
    EXPECT_EQ(m.UserChart(u)->Columns(), 11);
    EXPECT_FLOAT_EQ(m.UserChart(u)->ColumnValue(3), m.Main().ColumnValue(3));
    EXPECT_FLOAT_EQ(m.UserChart(u)->Cell(4, 2)->sum, 7.0f);

    // Deleting row 0 moves the value to row 1.
    m.DeleteBin(kVerticalAxis, 0);
    EXPECT_EQ(m.UserChart(u)->Rows(), 79);
    EXPECT_FLOAT_EQ(m.UserChart(u)->Cell(4, 1)->sum, 7.0f);

    // Moving the first centre to 19.5 removes column 0 and adds 19.5 last, so the value shifts
    // back to column 3.
    m.MoveBin(kHorizontalAxis, m.Main().ColumnValue(0), 19.5f);
    EXPECT_EQ(m.UserChart(u)->Columns(), m.Main().Columns());
    EXPECT_FLOAT_EQ(m.UserChart(u)->ColumnValue(10), 19.5f);
    EXPECT_FLOAT_EQ(m.UserChart(u)->Cell(3, 1)->sum, 7.0f);

    // A new channel: the user chart takes the axis and keeps what still fits.
    m.SetChannel(kVerticalAxis, 0);  // AFR, 10 bins
    EXPECT_EQ(m.UserChart(u)->Rows(), 10);
    EXPECT_STREQ(m.UserChart(u)->Axis(kVerticalAxis).channelName, "AFR");
    EXPECT_FLOAT_EQ(m.UserChart(u)->Cell(3, 1)->sum, 7.0f);
    EXPECT_FALSE(m.UserChart(u)->Cell(0, 10));

    // Table Setup commits an edited copy of the settings.
    ChartMainTable setup;
    m.Main().GetSettings(&setup);
    setup.horizontal.binCount = 3;
    // The edited copy shrinks every table to 3 columns, dropping the value in column 3.
    m.ApplySettings(setup);
    EXPECT_EQ(m.Main().Columns(), 3);
    EXPECT_EQ(m.UserChart(u)->Columns(), 3);
    EXPECT_FALSE(m.UserChart(u)->Cell(3, 1));
}

TEST_F(ChartModelLog, PastingDataAndBins) {
    CChartModel m(&doc, kBit, nullptr);
    // With the main table shown, pasting makes a user chart.
    EXPECT_EQ(m.PasteData("4.5\r\n"), 0);
    EXPECT_EQ(m.shownUserChart, 0);
    EXPECT_EQ(m.UserChart(0)->CountFilledCells(), 1);
    EXPECT_FLOAT_EQ(m.UserChart(0)->Cell(0, 0)->sum, 4.5f);
    // Shown with a 3 x 2 selection: one number fills it, a block runs to the table's end.
    m.selection = ChartCellRect{2, 2, 5, 4};
    m.PasteData("1\r\n");
    EXPECT_EQ(m.UserChart(0)->CountFilledCells(), 7);
    m.selection = ChartCellRect{8, 5, 9, 6};
    // The block would reach column 10; the table ends at 9, so 3 and 6 are dropped and (9,6) gets
    // 5.
    m.PasteData("1\t2\t3\r\n4\t5\t6\r\n");
    EXPECT_FLOAT_EQ(m.UserChart(0)->Cell(9, 6)->sum, 5.0f);
    EXPECT_FALSE(m.UserChart(0)->Cell(10, 6));

    // Bins from a spreadsheet: added, or moving the selected columns.
    m.selection.reset();
    // No selection: both centres are added, 15.5 landing at index 6 among 10 to 19, giving 12
    // columns.
    EXPECT_TRUE(m.PasteSettings("\t15.5\t16.5\r\n"));
    EXPECT_EQ(m.Main().Columns(), 12);
    EXPECT_FLOAT_EQ(m.Main().ColumnValue(6), 15.5f);
    EXPECT_EQ(m.UserChart(0)->Columns(), 12);
    EXPECT_FALSE(m.PasteSettings("\t15.5\t30\r\n"));  // on a centre, out of range

    CChartModel moved(&doc, kBit, nullptr);
    moved.selection = ChartCellRect{2, -1, 4, 80};
    // Columns 2 and 3 are selected, so 15.5 and 16.5 replace the centres 12 and 13 and the count
    // stays 10.
    EXPECT_TRUE(moved.PasteSettings("\t15.5\t16.5\r\n"));
    EXPECT_EQ(moved.Main().Columns(), 10);
    const float centres[] = {10, 11, 14, 15, 15.5f, 16, 16.5f, 17, 18, 19};
    for (int c = 0; c < 10; ++c) EXPECT_FLOAT_EQ(moved.Main().ColumnValue(c), centres[c]) << c;

    // The vertical values come from the first cell of each later line.
    const PastedBins bins = ReadPastedBins("x\t1\t\t3\r\n200\tjunk\n\n400\r");
    EXPECT_EQ(bins.horizontal, (std::vector<float>{1, 3}));
    EXPECT_EQ(bins.vertical, (std::vector<float>{200, 400}));
}

TEST_F(FourByThree, DifExportHoldsEveryStatisticByteForByte) {
    // The fixture is found under TRAKMERE_SOURCE_DIR, or the working directory when it is unset.
    const char* src = std::getenv("TRAKMERE_SOURCE_DIR");
    const std::string expected =
        WithCrLf(ReadText(std::string(src ? src : ".") + "/tests/logger/charts/fixtures/chart_4x3.dif"));
    // An empty string means the fixture could not be read.
    ASSERT_FALSE(expected.empty());
    EXPECT_EQ(FormatChartDif(model->Main(), {}), expected);

    tqtest::TempDir dir("chartdif");
    // ExportDif writes the same bytes FormatChartDif returns.
    ASSERT_TRUE(model->ExportDif(dir / "t.dif"));
    EXPECT_EQ(ReadText(dir / "t.dif"), expected);

    // Two user charts: two more blocks of R + 4 rows.
    model->AddUserChart(nullptr);
    model->AddUserChart(nullptr);
    // Only User_2 gets a value, at (1,1).
    model->UserChart(1)->SetUserValue(1, 1, 9.25f);
    const std::string two = FormatChartDif(model->Main(), model->FilledUserCharts());
    EXPECT_NE(two.find("VECTORS\r\n0,    50\r\n"), std::string::npos);
    EXPECT_NE(two.find("\"User sub chart:  User_2\"\r\n"), std::string::npos);
    EXPECT_NE(two.find("0,9.25\r\nV\r\n"), std::string::npos);

    ScriptedMessageSink sink;
    // Collects the error text of the failed export.
    ScopedMessageSink scoped(&sink);
    // The file that could not be written is named, as typed.
    const std::string missing = dir / "missing/L\xC3\xA4ufe/\xD0\xA2\xD0\xB5\xD1\x81\xD1\x82.dif";
    EXPECT_FALSE(model->ExportDif(missing));
    ASSERT_EQ(sink.Shown().size(), 1u);
    EXPECT_EQ(sink.Shown()[0].text, "Can't open file\n" + missing);
    // The message is marked UTF-8 so the path shows as typed.
    EXPECT_EQ(sink.Shown()[0].coding, TextCoding::Utf8);
}

TEST_F(FourByThree, ClipboardTakesTheBlockWithOrWithoutHeaders) {
    model->shownStatistic = kStatAverage;
    // With no selection the whole table is copied; the text starts with an empty corner cell and
    // the column centres.
    const ChartClipboard all = model->CopyCurrentView();
    EXPECT_EQ(all.dif.rfind("TABLE\r\n0,1\r\n\"EXCEL\"\r\nVECTORS\r\n0,     4\r\n\"VQTR\"\r\nTUPLES\r\n0,5\r\n", 0), 0u);
    EXPECT_EQ(all.text.substr(0, all.text.find("\r\n") + 2), "\t1000\t2000\t3000\t4000\t\r\n");
    EXPECT_NE(all.text.find("20.0\t13.00\t\t\t\t\r\n"), std::string::npos);

    // Columns 1 and 2 of rows 0 and 1: the values alone.
    model->selection = ChartCellRect{1, 0, 3, 2};
    // Columns 1 and 2 of rows 0 and 1 have no samples, so the text holds only tabs and line ends,
    // and no axis values such as 1000 appear.
    const ChartClipboard block = model->CopyToClipboard(*model->selection);
    EXPECT_EQ(block.text, "\t\t\r\n\t\t\r\n");
    EXPECT_NE(block.dif.find("VECTORS\r\n0,     2\r\n\"VQTR\"\r\nTUPLES\r\n0,2\r\n"), std::string::npos);
    EXPECT_EQ(block.dif.find("0,1000"), std::string::npos);

    // The deviation of one sample goes as text.
    model->shownStatistic = kStatStdDev;
    // Cell (3,2) holds a single sample, so its deviation is written as the string --- in both
    // formats.
    const ChartClipboard dev = model->CopyToClipboard({3, 2, 4, 3});
    EXPECT_NE(dev.dif.find("-1,0\r\nBOT\r\n1,0\r\n\"---\"\r\n-1,0\r\nEOD\r\n"), std::string::npos);
    EXPECT_EQ(dev.text, "---\t\r\n");
}
