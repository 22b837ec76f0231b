// The chart DIF as a spreadsheet reads it: LibreOffice Calc converts the
// export to CSV and every cell must hold the table's value. Skipped where
// LibreOffice is not installed.

#include "charts/table/ChartModel.h"

#include "ChartFixture.h"
#include "platform/CNumber.h"
#include "testsupport/TempDir.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

using namespace tq;
using namespace charttest;

namespace {

// Exports the four-by-three fixture chart as DIF, has a headless LibreOffice convert it to CSV,
// and compares every CSV cell with the model's own formatting. The test runs only where soffice is
// found on the PATH. The CSV has a title row and then one block of Rows()+4 lines per statistic.
// In each block, the second line names the statistic, the third holds the column centres, and the
// rows start at the fifth.
bool HaveSoffice() { return std::system("command -v soffice > /dev/null 2>&1") == 0; }

std::vector<std::vector<std::string>> ReadCsv(const std::string& path) {
    std::vector<std::vector<std::string>> rows;
    std::ifstream in(path);
    std::string line;
    while (std::getline(in, line)) {
        // Drops the carriage return of a CRLF line ending.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        std::vector<std::string> cells;
        std::stringstream ls(line);
        std::string cell;
        while (std::getline(ls, cell, ',')) cells.push_back(cell);
        // getline yields no field after a final comma, so that empty cell is added here: "a,"
        // gives {"a", ""}.
        if (!line.empty() && line.back() == ',') cells.emplace_back();
        rows.push_back(cells);
    }
    return rows;
}

} // namespace

TEST(ChartDifInCalc, CalcReadsTheSameValues) {
    if (!HaveSoffice()) GTEST_SKIP() << "soffice is not installed";
    CLogDocument doc;
    const ChartSettingsRecord rec = PlaceFourByThree(doc, 1);
    CChartModel model(&doc, 1, &rec);
    tqtest::TempDir dir("chartcalc");
    ASSERT_TRUE(model.ExportDif(dir / "chart.dif"));
    // A profile inside the temporary folder keeps the conversion away from the user's own
    // LibreOffice settings. The timeout bounds the run, and the tool's output goes to convert.txt.
    const std::string cmd = "cd '" + dir.path() + "' && timeout 150 soffice --headless -env:UserInstallation=file://" +
                            dir.path() + "/profile --convert-to csv --outdir out chart.dif > convert.txt 2>&1";
    ASSERT_EQ(std::system(cmd.c_str()), 0);
    const auto rows = ReadCsv(dir / "out/chart.csv");
    const CChartTable& t = model.Main();
    const int columns = t.Columns(), blockRows = t.Rows() + 4;
    // For the 4 x 3 table a block is 3 + 4 = 7 lines, so the file has 1 + 7 per statistic.
    ASSERT_EQ(int(rows.size()), 1 + kChartStatistics * blockRows);
    EXPECT_EQ(rows[0].at(0), "/logs/run.log");
    for (int s = 0; s < kChartStatistics; ++s) {
        const int top = 1 + s * blockRows;
        EXPECT_EQ(rows[size_t(top + 1)].at(0), ChartStatisticTitle(s) + " AFR (AFR)");
        EXPECT_EQ(rows[size_t(top + 2)].at(0), "RPM (rpm)");
        // Centres are printed without decimals, as in 1000.
        for (int c = 0; c < columns; ++c) EXPECT_EQ(rows[size_t(top + 2)].at(size_t(c + 1)), FormatC("%.0f", t.ColumnValue(c)));
        for (int r = 0; r < t.Rows(); ++r) {
            const auto& row = rows[size_t(top + 4 + r)];
            double centre = 0;
            ASSERT_TRUE(ParseDoubleC(row.at(0), &centre));
            EXPECT_FLOAT_EQ(float(centre), t.RowValue(r));
            for (int c = 0; c < columns; ++c) {
                const std::string& got = row.at(size_t(c + 1));
                const std::optional<std::string> want = t.FormatCell(c, r, s);
                // Empty and "---" cells are compared as text. The others are compared as numbers,
                // because Calc may write them in a different form.
                if (!want || *want == "---") {
                    EXPECT_EQ(got, want.value_or("")) << s << " " << c << "," << r;
                    continue;
                }
                double a = 0, b = 0;
                ASSERT_TRUE(ParseDoubleC(got, &a)) << got;
                ASSERT_TRUE(ParseDoubleC(*want, &b));
                EXPECT_DOUBLE_EQ(a, b) << s << " " << c << "," << r;
            }
        }
    }
}
