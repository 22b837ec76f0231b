/*
 * Checks the byte layouts of the chart settings and XY plot records against golden data and
 * damaged copies, the conversion of the older settings layout, and free functions that walk a
 * linked list of chart windows. LoadHex rebuilds a golden byte vector from a sparse hex listing,
 * and SampleChart builds the record that listing must equal. Each record type round-trips through
 * ToBytes and FromBytes, and FromBytes returns null for images whose sizes or counts disagree.
 */
#include "charts/ChartRecords.h"
#include "charts/ChartWindows.h"
#include "FakeChartWindow.h"

#include "platform/ByteCodec.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <fstream>
#include <sstream>

using namespace tq;

namespace {

// Golden fixture: "OFFSET: HEX BYTES" lines, unlisted bytes zero.
std::vector<uint8_t> LoadHex(const std::string& name) {
    // Fixtures are found under TRAKMERE_SOURCE_DIR, or the working directory when it is unset.
    const char* src = std::getenv("TRAKMERE_SOURCE_DIR");
    std::ifstream in(std::string(src ? src : ".") + "/tests/logger/charts/fixtures/" + name);
    std::vector<uint8_t> bytes;
    std::string line;
    while (std::getline(in, line)) {
        // Text from # on is a comment; blank lines are skipped.
        line = line.substr(0, line.find('#'));
        std::istringstream ls(line);
        std::string first, hex;
        if (!(ls >> first)) continue;
        // A size line sets the length; it must come before any bytes, which are written into the
        // vector it sizes.
        if (first == "size") {
            size_t n = 0;
            ls >> n;
            bytes.resize(n);
            continue;
        }
        // Otherwise the first word is a hex offset and each later word one hex byte at the next
        // offset; at() throws past the size.
        size_t at = std::stoul(first, nullptr, 16);
        while (ls >> hex) bytes.at(at++) = uint8_t(std::stoul(hex, nullptr, 16));
    }
    return bytes;
}

// Each field here matches a byte of the golden head: placement, RPM and MAP axes with their bins
// and decimals, the AFR value channel and the lock flag.
ChartSettingsRecord SampleChart() {
    ChartSettingsRecord r;
    r.head.placement[0] = 44;
    r.head.placement[4] = 1;
    r.head.placementValid = 1;
    ChartAxisSettings& h = r.head.table.horizontal;
    h.channelIndex = 3;
    std::strcpy(h.channelName, "RPM");
    h.binCount = 2;
    h.centres[0] = 1000.0f;
    h.centres[1] = 2000.0f;
    ChartAxisSettings& v = r.head.table.vertical;
    v.channelIndex = 4;
    std::strcpy(v.channelName, "MAP");
    v.decimals = 1;
    v.binCount = 1;
    v.centres[0] = 50.0f;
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
    // Horizontal, vertical and value names joined by commas.
    EXPECT_EQ(rec->FormatChannels(), "RPM,MAP,AFR");
    EXPECT_EQ(rec->head.table.horizontal.binCount, 2);
    EXPECT_FLOAT_EQ(rec->head.table.vertical.centres[0], 50.0f);
    EXPECT_EQ(rec->head.lockFlag, 1u);

    // User chart records follow the head up to the total size; bytes beyond
    // the total are not part of the record.
    ChartSettingsRecord two = SampleChart();
    // Fuel with one entry takes 84 bytes and Spark with none 76, so each entry adds 8.
    two.SetUserCharts({{"Fuel", {{0, 1, 2.5f}}}, {"Spark", {}}});
    std::vector<uint8_t> bytes = two.ToBytes();
    ASSERT_EQ(bytes.size(), 1456u + 84 + 76);
    EXPECT_EQ(LoadLE32(bytes.data() + 1344), bytes.size());
    EXPECT_EQ(LoadLE32(bytes.data() + 1348), 2u);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(bytes.data()) + 1456), "Fuel");
    EXPECT_EQ(LoadLE32(bytes.data() + 1456 + 64), 1u);
    EXPECT_EQ(LoadLE16(bytes.data() + 1456 + 70), 1u);  // row of the entry
    // A byte past the total is ignored: the parsed record writes back exactly the original bytes.
    std::vector<uint8_t> trailing = bytes;
    trailing.push_back(0xee);
    auto back = ChartSettingsRecord::FromBytes(trailing.data(), trailing.size());
    ASSERT_TRUE(back);
    EXPECT_EQ(back->ToBytes(), bytes);
    const std::vector<UserChartRecord> users = back->UserCharts();
    ASSERT_EQ(users.size(), 2u);
    EXPECT_EQ(users[1].name, "Spark");
    EXPECT_FLOAT_EQ(users[0].entries.at(0).value, 2.5f);

    struct Damage {
        const char* name;
        std::function<void(std::vector<uint8_t>&)> patch;
    };
    // Each patch alone must make FromBytes fail: a short image, a head size word other than 1456,
    // a total below the head or beyond the bytes, 17 charts, chart records overrunning the bytes
    // or the total, and an entry count large enough to overflow a size sum.
    const Damage damages[] = {
        {"short of the head", [](auto& b) { b.resize(1455); }},
        {"head size 1455", [](auto& b) { StoreLE32(b.data(), 1455); }},
        {"total below the head", [](auto& b) { StoreLE32(b.data() + 1344, 1455); }},
        {"total beyond the bytes", [](auto& b) { StoreLE32(b.data() + 1344, uint32_t(b.size() + 1)); }},
        {"17 user charts", [](auto& b) { StoreLE32(b.data() + 1348, 17); }},
        {"more charts than bytes", [](auto& b) { StoreLE32(b.data() + 1348, 3); }},
        {"entries past the total", [](auto& b) { StoreLE32(b.data() + 1456 + 84 + 64, 1); }},
        {"entry count 4 billion", [](auto& b) { StoreLE32(b.data() + 1456 + 64, 0xffffffffu); }},
    };
    for (const Damage& d : damages) {
        std::vector<uint8_t> b = bytes;
        d.patch(b);
        EXPECT_FALSE(ChartSettingsRecord::FromBytes(b.data(), b.size())) << d.name;
    }

    // Names without a NUL end inside their field; bin counts are clamped.
    std::vector<uint8_t> bad = golden;
    // The horizontal name field, 56 to 120, gets 64 X bytes and no NUL; it is read back as 63
    // characters.
    std::fill(bad.begin() + 56, bad.begin() + 120, uint8_t('X'));
    // 500 horizontal bins clamp to kChartMaxBins, and -7 vertical bins at 752 clamp to 0.
    StoreLE32(bad.data() + 144, 500);
    StoreLE32(bad.data() + 752, uint32_t(-7));
    auto clamped = ChartSettingsRecord::FromBytes(bad.data(), bad.size());
    ASSERT_TRUE(clamped);
    EXPECT_EQ(clamped->HorizontalName(), std::string(63, 'X'));
    EXPECT_EQ(clamped->head.table.horizontal.binCount, kChartMaxBins);
    EXPECT_EQ(clamped->head.table.vertical.binCount, 0);
}

TEST(ChartSettingsRecordLayout, OlderRecordsBecomeCurrentOnes) {
    // The older head: no size word, the total at 1340, the camera at 1352.
    const std::vector<uint8_t> golden = LoadHex("chart_settings_head.hex");
    // The older head lacks the leading size word, so newer bytes 4 to 1344 sit at 0 to 1340; from
    // 1352 on the offsets agree.
    std::vector<uint8_t> old(1448, 0);
    std::copy(golden.begin() + 4, golden.begin() + 1344, old.begin());
    StoreLE32(old.data() + 1340, 1448);
    std::copy(golden.begin() + 1352, golden.begin() + 1448, old.begin() + 1352);
    StoreLE32(old.data() + 1348, 0xdeadbeef);  // not read
    auto rec = ChartSettingsRecord::FromOlderBytes(old.data(), old.size());
    ASSERT_TRUE(rec);
    std::vector<uint8_t> expected = golden;
    StoreLE32(expected.data() + 1448, 0);  // the older layout has no lock flag
    EXPECT_EQ(rec->ToBytes(), expected);

    // Its user charts come along; the total grows by the 8 bytes of the newer head.
    UserChartRecord u{"Trim", {{3, 4, -1.5f}}};
    std::vector<uint8_t> withUser = old;
    // One user chart after the older head, with the older total at 1340 and its count at 1344.
    u.AppendTo(withUser);
    StoreLE32(withUser.data() + 1340, uint32_t(withUser.size()));
    StoreLE32(withUser.data() + 1344, 1);
    rec = ChartSettingsRecord::FromOlderBytes(withUser.data(), withUser.size());
    ASSERT_TRUE(rec);
    EXPECT_EQ(rec->TotalSize(), withUser.size() + 8);
    ASSERT_EQ(rec->UserCharts().size(), 1u);
    EXPECT_EQ(rec->UserCharts()[0].name, "Trim");

    // A total below the 1448-byte head, or one past the bytes, is refused.
    StoreLE32(old.data() + 1340, 1447);
    EXPECT_FALSE(ChartSettingsRecord::FromOlderBytes(old.data(), old.size()));
    StoreLE32(old.data() + 1340, 1449);
    EXPECT_FALSE(ChartSettingsRecord::FromOlderBytes(old.data(), old.size()));
}

TEST(XYPlotRecordLayout, SizeFollowsTheChannelCount) {
    XYPlotRecord p;
    p.head.scatter = 1;
    std::strcpy(p.head.xChannelName, "RPM");
    p.channels.resize(2);
    std::strcpy(p.channels[1].channelName, "Boost");
    p.channels[1].display[0] = 7;
    const std::vector<uint8_t> b = p.ToBytes();
    // A 100-byte head, its size at 0 and the channel count at 4, then 84 bytes per channel.
    ASSERT_EQ(b.size(), 100u + 2 * 84);
    EXPECT_EQ(LoadLE32(b.data()), 100u);
    EXPECT_EQ(LoadLE32(b.data() + 4), 2u);
    EXPECT_EQ(b[32], 'R');
    // display[0] opens each channel record and the channel name sits at 20.
    EXPECT_EQ(LoadLE32(b.data() + 100 + 84), 7u);
    EXPECT_EQ(b[100 + 84 + 20], 'B');
    auto back = XYPlotRecord::FromBytes(b.data(), b.size());
    ASSERT_TRUE(back);
    EXPECT_EQ(back->ToBytes(), b);

    // One byte short fails.
    EXPECT_FALSE(XYPlotRecord::FromBytes(b.data(), b.size() - 1));
    std::vector<uint8_t> many = b;
    // 65 channels are refused even with all their bytes present.
    StoreLE32(many.data() + 4, 65);
    many.resize(100 + 65 * 84);
    EXPECT_FALSE(XYPlotRecord::FromBytes(many.data(), many.size()));
}


TEST(ChartWindowList, WalksSurviveWindowsClosingThemselves) {
    CChartWindow* head = nullptr;
    // Each fake gets a channel list, a channel index and a locked flag, plus the list head so it
    // can unlink itself when closed.
    FakeChart a("RPM,MAP,AFR", 3, false, &head), b("RPM,TPS,AFR", 5, true, &head), c("X,Y,Z", 3, false, &head);
    head = &a;
    a.next = &b;
    b.next = &c;
    EXPECT_EQ(CountChartWindows(head), 3);
    // Finding a window brings it to the front once; the name match is case-sensitive.
    EXPECT_TRUE(FindChartWindow(head, "RPM,TPS,AFR"));
    EXPECT_EQ(b.fronted, 1);
    EXPECT_FALSE(FindChartWindow(head, "rpm,tps,afr"));

    SessionRecord* s = reinterpret_cast<SessionRecord*>(&a);  // only compared
    OnSessionChangedAll(head, s);
    EXPECT_EQ(a.session, s);
    EXPECT_EQ(b.session, nullptr);  // locked
    // Only b uses channel 5.
    OnChannelChangedAll(head, 5);
    EXPECT_EQ(b.rebinned, 1);
    EXPECT_EQ(a.rebinned, 0);
    HideAllCharts(head);
    EXPECT_TRUE(a.hidden && b.hidden && c.hidden);

    // a and c use channel 3 and unlink themselves during the walk, leaving b as the head.
    CloseChartsUsingChannel(head, 3);
    EXPECT_TRUE(a.closed && c.closed && !b.closed);
    EXPECT_EQ(head, &b);
    EXPECT_EQ(CountChartWindows(head), 1);

    struct NameCase { const char* name; int index; };
    // Matching ignores case; plain chart means the average, and unknown or empty names give -1.
    for (const NameCase& k : {NameCase{"chart", kChartAverage}, {"CHART_AVRG", kChartAverage}, {"chart_stddev", kChartStdDev},
                              {"chart_num", kChartCount}, {"Chart_Max", kChartMaximum}, {"chart_min", kChartMinimum},
                              {"chart_sum", -1}, {"", -1}})
        EXPECT_EQ(MainChartIndexOf(k.name), k.index) << k.name;
}
