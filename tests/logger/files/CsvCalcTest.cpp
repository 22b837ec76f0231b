// The CSV export as a spreadsheet reads it: LibreOffice Calc opens the file
// and writes it out again, and every cell must hold the same text or number.
// Skipped where LibreOffice is not installed.

#include "files/TableExport.h"

#include "ExportFixture.h"
#include "FileTestUtil.h"
#include "platform/CNumber.h"

#include <gtest/gtest.h>

#include <cstdlib>

using namespace tq;
using namespace tqtest;

namespace {

bool HaveSoffice() { return std::system("command -v soffice > /dev/null 2>&1") == 0; }

} // namespace

TEST(CsvInCalc, CalcReadsTheSameCells) {
    if (!HaveSoffice()) GTEST_SKIP() << "soffice is not installed";
    auto doc = ExportLog();
    ScratchDir dir;
    ASSERT_EQ(ExportCsv(*doc, dir.file("log.csv"), nullptr), 0);
    const std::string cmd = "cd '" + dir.path() + "' && timeout 150 soffice --headless -env:UserInstallation=file://" +
                            dir.path() + "/profile --infilter=CSV:44,34,76,1 --convert-to csv --outdir out log.csv" +
                            " > convert.txt 2>&1";
    ASSERT_EQ(std::system(cmd.c_str()), 0);
    const auto ours = ParseCsv(FileText(dir.file("log.csv")));
    const auto calc = ParseCsv(FileText(dir.file("out/log.csv")));
    ASSERT_EQ(calc.size(), ours.size());
    for (size_t r = 0; r < ours.size(); ++r) {
        ASSERT_EQ(calc[r].size(), ours[r].size()) << "row " << r;
        for (size_t c = 0; c < ours[r].size(); ++c) {
            double a = 0, b = 0;
            if (ParseDoubleC(ours[r][c], &a)) {
                ASSERT_TRUE(ParseDoubleC(calc[r][c], &b)) << r << "," << c << ": " << calc[r][c];
                EXPECT_DOUBLE_EQ(a, b) << r << "," << c;
            } else {
                EXPECT_EQ(calc[r][c], ours[r][c]) << r << "," << c;
            }
        }
    }
}
