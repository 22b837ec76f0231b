// Chart records through the log file: the windows' records and the
// document's slots are saved with the log and come back as the same tables;
// a damaged record costs the charts, never the log.

#include "charts/table/ChartModel.h"

#include "ChartFixture.h"
#include "files/LogContainer.h"
#include "files/LogFile.h"
#include "files/TqFile.h"
#include "platform/ByteCodec.h"
#include "platform/MessageSink.h"
#include "testsupport/TempDir.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <functional>
#include <fstream>
#include <iterator>

using namespace tq;
using namespace charttest;

namespace {

// Saves a log whose chart records come from open chart windows and from the document's chart
// slots, reads it back and checks that the same tables return. A second test damages the saved
// records and checks that only charts are lost and the sessions survive. ChartWindows stands in
// for the log window, and ChartLog's SetUp builds the models and stores one in a slot. kBit is the
// chart-membership mask: the first session carries it, the second carries 0.
constexpr uint32_t kBit = 0x8;

// A log window with open chart windows: each gives its record when it can.
struct ChartWindows : LogWindowContext {
    std::vector<const CChartModel*> charts;
    SessionRecord* CurrentSession() override { return nullptr; }
    // A chart whose SaveSettings gives nothing adds no record, so here only open's record is
    // written; the order of charts sets the order of the records.
    std::vector<std::vector<uint8_t>> OpenChartRecords() override {
        std::vector<std::vector<uint8_t>> out;
        for (const CChartModel* c : charts)
            if (auto r = c->SaveSettings()) out.push_back(r->ToBytes());
        return out;
    }
};

std::vector<uint8_t> Bytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void Put(const std::string& path, const std::vector<uint8_t>& b) {
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(b.data()), std::streamsize(b.size()));
}

// Cells are compared in their formatted form for every statistic; user charts are compared on
// Average only.
void ExpectSameTables(const CChartModel& a, const CChartModel& b) {
    ASSERT_EQ(a.Main().Columns(), b.Main().Columns());
    ASSERT_EQ(a.Main().Rows(), b.Main().Rows());
    for (int s = 0; s < kChartStatistics; ++s)
        for (int r = 0; r < a.Main().Rows(); ++r)
            for (int c = 0; c < a.Main().Columns(); ++c)
                ASSERT_EQ(a.Main().FormatCell(c, r, s), b.Main().FormatCell(c, r, s)) << c << "," << r << " " << s;
    // User charts without values are not stored: the others come back in order.
    std::vector<const CChartTable*> kept;
    for (const CChartTable* u : a.FilledUserCharts())
        if (u->CountFilledCells() > 0) kept.push_back(u);
    ASSERT_EQ(kept.size(), b.FilledUserCharts().size());
    for (size_t u = 0; u < kept.size(); ++u) {
        const CChartTable* x = kept[u];
        const CChartTable* y = b.FilledUserCharts()[u];
        EXPECT_EQ(x->userName, y->userName);
        for (int r = 0; r < a.Main().Rows(); ++r)
            for (int c = 0; c < a.Main().Columns(); ++c)
                ASSERT_EQ(x->FormatCell(c, r, kStatAverage), y->FormatCell(c, r, kStatAverage));
    }
}

struct ChartLog : ::testing::Test {
    void SetUp() override {
        PlaceThree(doc);
        AddSamples(doc, {{5, 0, 150}, {5, 0, 170}, {12, 1, 120}, {40, 10, 110}, {90, 70, 3}}, kBit);
        AddSamples(doc, {{5, 0, 10}}, 0);
        open = std::make_unique<CChartModel>(&doc, kBit, nullptr);
        const std::string trim = "Trim";
        // One cell of the "Trim" chart is set, so the reopened chart reports one filled cell.
        open->UserChart(open->AddUserChart(&trim))->SetUserValue(2, 3, 0.25f);
        open->AddUserChart(nullptr);  // empty: not stored

        // A chart whose channel was renamed since it opened stores nothing.
        doc.PlaceAnalog(3, Linear(3, "EGT", "C", 0, 1000, 101));
        orphan = std::make_unique<CChartModel>(&doc, kBit, nullptr);
        orphan->SetChannel(kValueChannel, 3);
        // Renaming after SetChannel leaves the orphan without all its channels, so it gives no
        // record.
        doc.Analog(3)->name = "EGT 2";

        // A stored chart slot of the document, by MAP over RPM.
        ChartMainTable swapped;
        open->Main().GetSettings(&swapped);
        // Swapping the axes makes the slot's table differ from open's, so the two records can be
        // told apart.
        std::swap(swapped.horizontal, swapped.vertical);
        slotted = std::make_unique<CChartModel>(&doc, kBit, nullptr);
        slotted->ApplySettings(swapped);
        doc.chartSettings[2] = slotted->SaveSettings();
        window.charts = {orphan.get(), open.get()};
    }
    std::string Save() {
        const std::string path = dir / "charts.log";
        EXPECT_EQ(CLogFileWriter().WriteLog(doc, &window, path, false), 0);
        return path;
    }
    CLogDocument doc;
    std::unique_ptr<CChartModel> open, orphan, slotted;
    ChartWindows window;
    tqtest::TempDir dir{"chartlog"};
    ScriptedMessageSink sink;
    ScopedMessageSink scoped{&sink};
};

} // namespace

TEST_F(ChartLog, SavedChartsReopenAsTheSameTables) {
    ASSERT_FALSE(orphan->HasAllChannels());
    const std::string path = Save();
    std::unique_ptr<CLogDocument> back;
    ASSERT_EQ(CLogFileReader().ReadLog(path, back), 0);
    // The window's record comes back at index 0 and the document's slot 2 at index 1, leaving slot
    // 2 empty.
    ASSERT_TRUE(back->chartSettings[0]);
    ASSERT_TRUE(back->chartSettings[1]);
    EXPECT_FALSE(back->chartSettings[2]);
    EXPECT_EQ(back->chartSettings[0]->ToBytes(), open->SaveSettings()->ToBytes());

    CChartModel reopened(back.get(), kBit, back->chartSettings[0].get());
    ExpectSameTables(*open, reopened);
    EXPECT_EQ(reopened.UserChart(0)->CountFilledCells(), 1);
    CChartModel reslotted(back.get(), kBit, back->chartSettings[1].get());
    ExpectSameTables(*slotted, reslotted);
    EXPECT_STREQ(reslotted.Main().Axis(kHorizontalAxis).channelName, "MAP");
    EXPECT_TRUE(sink.ShownTexts().empty());
}

TEST_F(ChartLog, DamagedChartRecordsCostTheChartsNotTheLog) {
    const std::string path = Save();
    const std::vector<uint8_t> good = Bytes(path);
    TqFile f;
    ASSERT_TRUE(f.open(path, "rb"));
    const uint32_t chrt = ContainerReader(&f).FindChunk(kTagChrt);
    f.close();
    ASSERT_NE(chrt, 0u);
    const size_t first = chrt + 4;
    // The word at offset 1344 of a record holds its total length, which locates the record that
    // follows.
    const size_t second = first + LoadLE32(good.data() + first + 1344);

    struct Case {
        const char* name;
        std::function<void(std::vector<uint8_t>&)> patch;
        int kept;
    };
    const Case cases[] = {
        {"second record claims 17 user charts", [&](auto& b) { StoreLE32(b.data() + second + 1348, 17); }, 1},
        {"entries run past the first record", [&](auto& b) { StoreLE32(b.data() + first + 1456 + 64, 1000); }, 0},
        {"first head size word", [&](auto& b) { StoreLE32(b.data() + first, 1448); }, 0},
        {"first total beyond the file", [&](auto& b) { StoreLE32(b.data() + first + 1344, 0x00fffff0u); }, 0},
    };
    for (const Case& k : cases) {
        std::vector<uint8_t> b = good;
        k.patch(b);
        Put(path, b);
        std::unique_ptr<CLogDocument> back;
        // Reading still succeeds, with both sessions and the first session's 5 samples intact.
        ASSERT_EQ(CLogFileReader().ReadLog(path, back), 0) << k.name;
        EXPECT_EQ(CountSessions(back->sessions), 2) << k.name;
        EXPECT_EQ(back->sessions->count, 5) << k.name;
        int kept = 0;
        for (const auto& c : back->chartSettings) kept += c ? 1 : 0;
        EXPECT_EQ(kept, k.kept) << k.name;
        // Reading leaves the damaged file unchanged.
        EXPECT_EQ(Bytes(path), b) << k.name;
    }
}
