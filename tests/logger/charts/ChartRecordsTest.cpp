#include "charts/ChartRecords.h"
#include "charts/ChartTable.h"
#include "charts/ChartWindows.h"

#include "platform/ByteCodec.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

using namespace tq;

namespace {

// Golden fixture: "OFFSET: HEX BYTES" lines, unlisted bytes zero.
std::vector<uint8_t> LoadHex(const std::string& name) {
    const char* src = std::getenv("TRAKMERE_SOURCE_DIR");
    std::ifstream in(std::string(src ? src : ".") + "/tests/logger/charts/fixtures/" + name);
    std::vector<uint8_t> bytes;
    std::string line;
    while (std::getline(in, line)) {
        line = line.substr(0, line.find('#'));
        std::istringstream ls(line);
        std::string first, hex;
        if (!(ls >> first)) continue;
        if (first == "size") {
            size_t n = 0;
            ls >> n;
            bytes.resize(n);
            continue;
        }
        size_t at = std::stoul(first, nullptr, 16);
        while (ls >> hex) bytes.at(at++) = uint8_t(std::stoul(hex, nullptr, 16));
    }
    return bytes;
}

ChartSettingsRecord SampleChart() {
    ChartSettingsRecord r;
    r.head.placement[0] = 44;
    r.head.placement[4] = 1;
    r.head.placementValid = 1;
    ChartAxisSettings& h = r.head.table.horizontal;
    h.channelIndex = 3;
    std::strcpy(h.channelName, "RPM");
    h.breakCount = 2;
    h.breaks[0] = 1000.0f;
    h.breaks[1] = 2000.0f;
    ChartAxisSettings& v = r.head.table.vertical;
    v.channelIndex = 4;
    std::strcpy(v.channelName, "MAP");
    v.decimals = 1;
    v.breakCount = 1;
    v.breaks[0] = 50.0f;
    std::strcpy(r.head.table.value.channelName, "AFR");
    r.head.table.value.decimals = 2;
    r.head.table.value.channelIndex = 0;
    r.head.lockFlag = 1;
    return r;
}

} // namespace

TEST(ChartSettingsRecordLayout, GoldenHeadAndChecks) {
    const std::vector<uint8_t> golden = LoadHex("chart_settings_head.hex");
    ASSERT_EQ(golden.size(), 1456u);
    EXPECT_EQ(SampleChart().ToBytes(), golden);

    auto rec = ChartSettingsRecord::FromBytes(golden.data(), golden.size());
    ASSERT_TRUE(rec);
    EXPECT_EQ(rec->FormatChannels(), "RPM,MAP,AFR");
    EXPECT_EQ(rec->head.table.horizontal.breakCount, 2);
    EXPECT_FLOAT_EQ(rec->head.table.vertical.breaks[0], 50.0f);
    EXPECT_EQ(rec->head.lockFlag, 1u);

    // User chart records after the head travel byte for byte.
    std::vector<uint8_t> longer = golden;
    longer.insert(longer.end(), {1, 2, 3, 4, 5});
    StoreLE32(longer.data() + 1344, uint32_t(longer.size()));
    auto withCharts = ChartSettingsRecord::FromBytes(longer.data(), longer.size());
    ASSERT_TRUE(withCharts);
    EXPECT_EQ(withCharts->userCharts.size(), 5u);
    EXPECT_EQ(withCharts->ToBytes(), longer);

    // Used only when head = 1456 and the total size equals the bytes present.
    EXPECT_FALSE(ChartSettingsRecord::FromBytes(golden.data(), 1455));
    EXPECT_FALSE(ChartSettingsRecord::FromBytes(longer.data(), longer.size() - 1));
    std::vector<uint8_t> bad = golden;
    StoreLE32(bad.data(), 1455);
    EXPECT_FALSE(ChartSettingsRecord::FromBytes(bad.data(), bad.size()));

    // Names without a NUL end inside their field; break counts are clamped.
    bad = golden;
    std::fill(bad.begin() + 56, bad.begin() + 120, uint8_t('X'));
    StoreLE32(bad.data() + 124, 500);
    StoreLE32(bad.data() + 732, uint32_t(-7));
    auto clamped = ChartSettingsRecord::FromBytes(bad.data(), bad.size());
    ASSERT_TRUE(clamped);
    EXPECT_EQ(clamped->HorizontalName(), std::string(63, 'X'));
    EXPECT_EQ(clamped->head.table.horizontal.breakCount, kChartMaxBins);
    EXPECT_EQ(clamped->head.table.vertical.breakCount, 0);
}

TEST(XYPlotRecordLayout, SizeFollowsTheChannelCount) {
    XYPlotRecord p;
    p.head.scatter = 1;
    std::strcpy(p.head.xChannelName, "RPM");
    p.channels.resize(2);
    std::strcpy(p.channels[1].channelName, "Boost");
    p.channels[1].display[0] = 7;
    const std::vector<uint8_t> b = p.ToBytes();
    ASSERT_EQ(b.size(), 100u + 2 * 84);
    EXPECT_EQ(LoadLE32(b.data()), 100u);
    EXPECT_EQ(LoadLE32(b.data() + 4), 2u);
    EXPECT_EQ(b[32], 'R');
    EXPECT_EQ(LoadLE32(b.data() + 100 + 84), 7u);
    EXPECT_EQ(b[100 + 84 + 20], 'B');
    auto back = XYPlotRecord::FromBytes(b.data(), b.size());
    ASSERT_TRUE(back);
    EXPECT_EQ(back->ToBytes(), b);

    EXPECT_FALSE(XYPlotRecord::FromBytes(b.data(), b.size() - 1));
    std::vector<uint8_t> many = b;
    StoreLE32(many.data() + 4, 65);
    many.resize(100 + 65 * 84);
    EXPECT_FALSE(XYPlotRecord::FromBytes(many.data(), many.size()));
}

namespace {

struct FakeChart : CChartWindow {
    FakeChart(std::string k, int slot, bool locked, CChartWindow** head) : key(std::move(k)), slot(slot), locked(locked), head(head) {}
    std::unique_ptr<ChartSettingsRecord> SaveSettings() const override { return nullptr; }
    std::string FormatKey() const override { return key; }
    void BringToFront() override { ++fronted; }
    bool IsLocked() const override { return locked; }
    bool UsesChannel(int s) const override { return s == slot; }
    void TakeSession(SessionRecord* s) override { session = s; }
    void RebinChannel(int) override { ++rebinned; }
    void Reread() override {}
    // Closing unlinks the window from its owner's list at once.
    void RequestClose() override {
        for (CChartWindow** p = head; *p; p = &(*p)->next)
            if (*p == this) {
                *p = next;
                break;
            }
        closed = true;
    }
    void AppendSamples(SessionRecord*, bool) override {}
    void PostTracePoint(SessionRecord*, int, int) override {}
    void Park(bool h) override { hidden = h; }
    bool FindChartByName(const std::string&, int*) const override { return false; }
    double GetColumnValue(int) const override { return 0; }
    double GetRowValue(int) const override { return 0; }
    ChartCellRect GetSelection() const override { return {}; }
    int AddUserChart(const std::string*) override { return -1; }
    void ShowUserChart(int) override {}
    void RefreshUserCharts() override {}
    void InvalidateView() override {}
    int GetPanelWidth() const override { return 0; }
    void LayoutPanels(int, bool) override {}
    CChartTable* MainTable() override { return nullptr; }
    CChartTable* UserChart(int) override { return nullptr; }
    std::string UserChartName(int) const override { return {}; }
    std::string& FormulaText() override { return formula; }

    std::string key;
    std::string formula;
    int slot;
    bool locked;
    CChartWindow** head;
    int fronted = 0, rebinned = 0;
    bool closed = false, hidden = false;
    SessionRecord* session = nullptr;
};

} // namespace

TEST(ChartWindowList, WalksSurviveWindowsClosingThemselves) {
    CChartWindow* head = nullptr;
    FakeChart a("RPM,MAP,AFR", 3, false, &head), b("RPM,TPS,AFR", 5, true, &head), c("X,Y,Z", 3, false, &head);
    head = &a;
    a.next = &b;
    b.next = &c;
    EXPECT_EQ(CountChartWindows(head), 3);
    EXPECT_TRUE(FindChartWindow(head, "RPM,TPS,AFR"));
    EXPECT_EQ(b.fronted, 1);
    EXPECT_FALSE(FindChartWindow(head, "rpm,tps,afr"));

    SessionRecord* s = reinterpret_cast<SessionRecord*>(&a);  // only compared
    OnSessionChangedAll(head, s);
    EXPECT_EQ(a.session, s);
    EXPECT_EQ(b.session, nullptr);  // locked
    OnChannelChangedAll(head, 5);
    EXPECT_EQ(b.rebinned, 1);
    EXPECT_EQ(a.rebinned, 0);
    HideAllCharts(head);
    EXPECT_TRUE(a.hidden && b.hidden && c.hidden);

    CloseChartsUsingChannel(head, 3);
    EXPECT_TRUE(a.closed && c.closed && !b.closed);
    EXPECT_EQ(head, &b);
    EXPECT_EQ(CountChartWindows(head), 1);

    struct NameCase { const char* name; int index; };
    for (const NameCase& k : {NameCase{"chart", kChartAverage}, {"CHART_AVRG", kChartAverage}, {"chart_stddev", kChartStdDev},
                              {"chart_num", kChartCount}, {"Chart_Max", kChartMaximum}, {"chart_min", kChartMinimum},
                              {"chart_sum", -1}, {"", -1}})
        EXPECT_EQ(MainChartIndexOf(k.name), k.index) << k.name;
}

TEST(ChartTableCells, StatisticsReadAndWritten) {
    CChartTable t;
    t.Resize(300, 4);
    EXPECT_EQ(t.Columns(), 128);
    double v = -1;
    EXPECT_EQ(t.GetCellStatistic(0, 0, &v, kStatAverage), 0);  // empty
    EXPECT_EQ(t.GetCellStatistic(0, 0, &v, kStatCount), 1);
    EXPECT_EQ(v, 0.0);
    EXPECT_EQ(t.GetCellStatistic(128, 0, &v, kStatCount), 0);
    EXPECT_EQ(t.GetCellStatistic(0, 0, &v, 5), 0);

    ChartCell* c = t.Cell(2, 1);
    *c = {4, 40.0, 12.0, 13.0, 7.0};
    struct Case { int stat; double value; };
    for (const Case& k : {Case{kStatAverage, 10.0}, {kStatStdDev, 2.0}, {kStatCount, 4.0}, {kStatMaximum, 13.0},
                          {kStatMinimum, 7.0}}) {
        ASSERT_EQ(t.GetCellStatistic(2, 1, &v, k.stat), 1) << k.stat;
        EXPECT_DOUBLE_EQ(v, k.value) << k.stat;
    }
    t.SetCellStatistic(2, 1, 5.0, kStatAverage);
    EXPECT_DOUBLE_EQ(c->sum, 20.0);
    t.SetCellStatistic(2, 1, 3.0, kStatStdDev);
    EXPECT_DOUBLE_EQ(c->squaredDeviations, 27.0);
    t.SetCellStatistic(2, 1, 6.9, kStatCount);
    EXPECT_EQ(c->count, 6);

    // A single value: deviation reads 1e9, is stored as 1e18; an empty cell gets count 1.
    t.SetCellStatistic(3, 3, 2.5, kStatMaximum);
    EXPECT_EQ(t.Cell(3, 3)->count, 1);
    EXPECT_DOUBLE_EQ(t.Cell(3, 3)->maximum, 2.5);
    EXPECT_EQ(t.GetCellStatistic(3, 3, &v, kStatStdDev), 1);
    EXPECT_DOUBLE_EQ(v, 1e9);
    t.SetCellStatistic(3, 3, 7.0, kStatStdDev);
    EXPECT_DOUBLE_EQ(t.Cell(3, 3)->squaredDeviations, 1e18);
    EXPECT_EQ(t.GetCellStatistic(3, 3, nullptr, kStatAverage), 1);
}
