// The gauge pages against simulated gauges: what the user types, what the
// page shows, and the image bytes the gauge receives.

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <functional>
#include <memory>

#include "GaugePageFixture.h"
#include "vqdevice/ImageStores.h"
#include "vqpages/GaugeCodes.h"
#include "vqpages/GaugePages.h"

namespace {

using namespace vq;
using Bytes = std::vector<uint8_t>;

using GaugePagesTest = pagetest::GaugePageTest;

TEST_F(GaugePagesTest, BoostPressurePageStoresTheOverboostCodeInEitherUnit) {
    auto device = Connect(20);
    CPGZBBoost page;
    page.OnSetActive();
    EXPECT_FALSE(page.Control(kIdProgram)->isEnabled());
    Type(page, 1413, "20");
    EXPECT_TRUE(page.Modified());
    EXPECT_TRUE(page.Control(kIdProgram)->isEnabled());
    Click(page, 1415);  // the alarm on, with the typed threshold read first
    Bytes sent = Program(*device, page, {});
    ASSERT_EQ(sent.size(), 30u);
    EXPECT_EQ(Word(sent, 5), 0x8000 | 238);
    EXPECT_EQ(Text(page, 1413), "20.0");
    EXPECT_EQ(page.ControlAs<QLabel>(1432)->text(), "Range: 0 - 43.5 PSI");

    // Switching to bar shows the same code in bar and programs it unchanged.
    Click(page, 1424);
    EXPECT_EQ(Text(page, 1413), "1.38");
    EXPECT_EQ(page.ControlAs<QLabel>(1432)->text(), "Range: 0 - 3 bar");
    sent = Program(*device, page, {});
    EXPECT_EQ(sent[0], 1);
    EXPECT_EQ(Word(sent, 5), 0x8000 | 238);
    EXPECT_FALSE(page.Modified());
    EXPECT_FALSE(page.Control(kIdProgram)->isEnabled());
    EXPECT_TRUE(m_sink.ShownTexts().empty());
}

TEST_F(GaugePagesTest, BoostDisplayPageOrdersTheTraceAndLimitsRpmToTheScale) {
    auto device = Connect(20);
    CPGZBDisp page;
    page.OnSetActive();
    // Single stage mode ("Red") in the simulated gauge: the trace is editable.
    EXPECT_TRUE(page.Control(1403)->isEnabled());
    EXPECT_FALSE(page.Control(1401)->isEnabled());
    Bytes sent = Program(*device, page, {{1403, "20"}, {1407, "10"}, {1408, "30"}, {1404, "40"}, {1410, "12000"}});
    EXPECT_EQ(Word(sent, 9), 238);
    EXPECT_EQ(Word(sent, 11), 238);  // raised to the one before it
    EXPECT_EQ(Word(sent, 13), 307);
    EXPECT_EQ(Word(sent, 15), 376);
    EXPECT_EQ(Word(sent, 20), 1023);
    EXPECT_EQ(Text(page, 1410), "10230");
    // A vacuum entry is kept but shows as 0.0.
    sent = Program(*device, page, {{1403, "-7"}});
    EXPECT_EQ(Word(sent, 9), 53);
    EXPECT_EQ(Text(page, 1403), "0.0");

    // On the wide scale the top is 20480.
    Stores().image30[18] = 1;
    page.OnSetActive();
    sent = Program(*device, page, {{1410, "20470"}});
    EXPECT_EQ(Word(sent, 20), 2047);
    // Progressive mode: the selection is stored when the page is read.
    auto* mode = page.ControlAs<QComboBox>(1425);
    Choose(mode, 0);
    EXPECT_TRUE(page.Control(1401)->isEnabled());
    EXPECT_EQ(Stores().image30[19], 3);
    sent = Program(*device, page, {});
    EXPECT_EQ(sent[19], 0);
}

TEST_F(GaugePagesTest, LeavingAModifiedPage) {
    auto device = Connect(20);
    CPGZBBoost page;

    // A click on the unit already set changes nothing and asks nothing.
    page.OnSetActive();
    Click(page, 1423);
    EXPECT_TRUE(page.ControlAs<QRadioButton>(1423)->isChecked());
    EXPECT_TRUE(page.OnKillActive());
    EXPECT_TRUE(m_sink.ShownTexts().empty());

    // No drops the change: the image is read again and shown on return.
    page.OnSetActive();
    Type(page, 1413, "30");
    m_sink.Answer(tq::MsgResult::No);
    EXPECT_TRUE(page.OnKillActive());
    EXPECT_EQ(m_sink.ShownTexts(), std::vector<std::string>{"Settings have been changed. \nProgram settings in device?"});
    EXPECT_EQ(Count(*device, 'c'), 1);
    EXPECT_EQ(Count(*device, 'C'), 0);
    page.OnSetActive();
    EXPECT_EQ(Text(page, 1413), "20.0");

    // Yes programs.
    Type(page, 1413, "30");
    m_sink.Answer(tq::MsgResult::Yes);
    EXPECT_TRUE(page.OnKillActive());
    EXPECT_EQ(Word(device->ConfigImage(), 5) & 0x7FFF, 307);

    // A failed re-read keeps the bytes the store held, not a cleared image.
    page.OnSetActive();
    Type(page, 1413, "10");
    device->Switches().silent = true;
    m_sink.Answer(tq::MsgResult::No);
    EXPECT_TRUE(page.OnKillActive());
    EXPECT_TRUE(Stores().image30.valid());
    EXPECT_EQ(ImageWord(Stores().image30.data(), 5) & 0x7FFF, 169);
    EXPECT_EQ(m_sink.ShownTexts().back(), "Can't access device");
}

TEST_F(GaugePagesTest, AGaugeThatDoesNotAcknowledgeLeavesThePageModified) {
    auto device = Connect(25);
    CPGZAB page;
    page.OnSetActive();
    Type(page, 1413, "15");
    device->Switches().silent = true;
    EXPECT_FALSE(page.OnProgram());
    EXPECT_TRUE(page.Modified());
    EXPECT_TRUE(page.Control(kIdProgram)->isEnabled());
    EXPECT_EQ(m_sink.ShownTexts(), std::vector<std::string>{"Can't access device"});

    // Asked on leaving, Yes fails again: the page is not left.
    m_sink.Answer(tq::MsgResult::Yes);
    EXPECT_FALSE(page.OnKillActive());
    EXPECT_TRUE(page.Modified());

    // An image that was never read whole is never written.
    device->Switches().silent = false;
    device->ClearCommandLog();
    Stores().image30.Clear();
    EXPECT_FALSE(page.OnProgram());
    EXPECT_EQ(Count(*device, 'C'), 0);
}

TEST_F(GaugePagesTest, RpmPageTakesItsListsWhenRead) {
    auto device = Connect(20);
    CPGZBRPM page;
    page.OnSetActive();
    auto* mode = page.ControlAs<QComboBox>(1407);
    EXPECT_EQ(mode->currentText(), "2 cyl/1 pulses");
    Choose(mode, 6);
    EXPECT_TRUE(page.Modified());
    EXPECT_EQ(Stores().image30[17], 1);
    page.OnSetToDefaults();
    const Bytes sent = Program(*device, page, {});
    EXPECT_EQ(sent[17], 1);
    EXPECT_EQ(sent[18], 0);
}

TEST_F(GaugePagesTest, EgtPageConvertsUnitsAndReloadsRanges) {
    auto device = Connect(19);
    CPGZE_EGT page;
    page.OnSetActive();
    page.OnSetToDefaults();
    EXPECT_EQ(Text(page, 1401), "95");
    Click(page, 1409);  // degC
    Click(page, 1416);  // EGT: the range's needles in °C
    EXPECT_EQ(Text(page, 1402), "1093");
    EXPECT_EQ(page.ControlAs<QLabel>(1427)->text(), "0-1093 C");
    Click(page, 1408);  // back to °F
    EXPECT_EQ(Text(page, 1405), "781");
    EXPECT_EQ(Text(page, 1406), "1531");
    EXPECT_EQ(Text(page, 1402), "1999");
    Click(page, 1409);
    EXPECT_EQ(Text(page, 1405), "416");
    EXPECT_EQ(Text(page, 1406), "833");

    // Typed text is dropped by clicking the range even when it is set.
    Type(page, 1405, "500");
    Click(page, 1416);
    EXPECT_EQ(Text(page, 1405), "416");

    // On the CHT range in °F a value is limited to 572.
    Click(page, 1408);
    Click(page, 1417);
    Click(page, 1411);  // LED dot
    Bytes sent = Program(*device, page, {{1402, "2500"}, {1413, "600"}});
    ASSERT_EQ(sent.size(), 15u);
    EXPECT_EQ(sent[0], 1);
    EXPECT_EQ(sent[1], 0);
    EXPECT_EQ(sent[2], 0);
    EXPECT_EQ(Word(sent, 3), 32);
    EXPECT_EQ(Word(sent, 9), 572);
    EXPECT_EQ(Word(sent, 11), 572);  // the warning, alarm off
    EXPECT_EQ(Word(sent, 13), 200);
}

TEST_F(GaugePagesTest, OilPressureInBarAndTemperaturePages) {
    auto device = Connect(17);
    CPGZPPressureDisp pressure;
    pressure.OnSetActive();
    pressure.OnSetToDefaults();
    Click(pressure, 1410);  // bar
    Bytes sent = Program(*device, pressure, {{1412, "6.9"}});
    EXPECT_EQ(Word(sent, 7), 689);
    EXPECT_EQ(Word(sent, 3), 690);
    EXPECT_EQ(Text(pressure, 1412), "6.89");
    sent = Program(*device, pressure, {{1412, "1.234"}});
    EXPECT_EQ(Word(sent, 7), 123);
    Click(pressure, 1416);  // PSI
    EXPECT_EQ(Text(pressure, 1412), "18");
    EXPECT_EQ(pressure.ControlAs<QLabel>(1430)->text(), "Range: 0 - 100 PSI");

    // The temperature page shares the image: it sees the unsent unit change.
    CPGZPTempDisp temp;
    temp.OnSetActive();
    temp.OnSetToDefaults();
    Click(temp, 1415);
    Click(temp, 1409);  // degC: the needles and the alarm converted, the alarm still on
    EXPECT_EQ(Text(temp, 1413), "121");
    EXPECT_TRUE(temp.ControlAs<QCheckBox>(1415)->isChecked());
    sent = Program(*device, temp, {{1401, "60"}, {1405, "50"}});
    EXPECT_EQ(sent[0], 0);  // programmed along with the pressure page's PSI
    EXPECT_EQ(sent[9], 1);
    EXPECT_EQ(Word(sent, 11), 60);
    EXPECT_EQ(Word(sent, 13), 60);
    EXPECT_EQ(Word(sent, 19), 0x8000 | 121);
}

TEST_F(GaugePagesTest, FluidGaugeTemperatureAndVoltages) {
    auto device = Connect(18);
    CPGZFTemp temp;
    temp.OnSetActive();
    temp.OnSetToDefaults();
    Click(temp, 1415);
    Click(temp, 1409);
    Bytes sent = Program(*device, temp, {});
    EXPECT_EQ(Word(sent, 1), 49);
    EXPECT_EQ(Word(sent, 3), 138);
    EXPECT_EQ(Word(sent, 5), 0x8000 | 121);

    CPGZFVolts volts;
    volts.OnSetActive();
    // Left to right: "Red Min.", "Red Max.", "Yellow Max.", "Green Max.".
    sent = Program(*device, volts, {{1402, "7.0"}, {1406, "9.0"}, {1405, "14.0"}, {1401, "19.0"}, {1412, "3"}});
    EXPECT_EQ(Word(sent, 9), 600);
    EXPECT_EQ(Word(sent, 11), 1100);
    EXPECT_EQ(Word(sent, 13), 1600);
    EXPECT_EQ(Word(sent, 15), 1800);
    EXPECT_EQ(Word(sent, 19) & 0x7FFF, 600);
    EXPECT_EQ(Text(volts, 1412), "6.0");
    sent = Program(*device, volts, {{1402, "12.0"}, {1406, "10.0"}, {1412, "30"}});
    EXPECT_EQ(Word(sent, 15), 1500);
    EXPECT_EQ(Text(volts, 1402), "10.0");
    EXPECT_EQ(Text(volts, 1412), "25.0");
}

TEST_F(GaugePagesTest, AirFuelDisplayPageStoresLambdaCodes) {
    auto device = Connect(7, 0x100C);
    ASSERT_EQ(Stores().image40[0], 147);
    CPGZLDisplPage page;
    page.OnSetActive();
    page.OnSetToDefaults();
    EXPECT_TRUE(page.ControlAs<QRadioButton>(1060)->isChecked());
    Bytes sent = Program(*device, page, {{1403, "14.7"}, {1404, "7"}});
    EXPECT_EQ(Word(sent, 4), 1000);
    EXPECT_EQ(Word(sent, 6), 1000);  // below "Min.": raised to it
    EXPECT_EQ(Text(page, 1403), "14.7");
    sent = Program(*device, page, {{1404, "200"}});
    EXPECT_EQ(Word(sent, 6), 8191);
    EXPECT_EQ(Text(page, 1404), "120.4");

    // Lambda: only the texts change; 1.001 truncates.
    Click(page, 1061);
    EXPECT_EQ(Text(page, 1403), "1.00");
    sent = Program(*device, page, {{1401, "1.0"}, {1405, "0.8"}, {1406, "1.2"}, {1402, "1.1"}, {1403, "1.001"}});
    EXPECT_EQ(sent[1], 1);
    EXPECT_EQ(Word(sent, 8), 1000);
    EXPECT_EQ(Word(sent, 10), 1000);
    EXPECT_EQ(Word(sent, 12), 1200);
    EXPECT_EQ(Word(sent, 14), 1200);
    EXPECT_EQ(Word(sent, 4), 1000);

    // An unset bar shows its usual value until the page is read.
    SetImageWord(Stores().image40.data(), 10, 0);
    SetImageWord(Stores().image40.data(), 12, 0);
    page.OnSetActive();
    EXPECT_EQ(Text(page, 1405), "0.90");
    EXPECT_EQ(Text(page, 1406), "1.30");
    EXPECT_EQ(ImageWord(Stores().image40.data(), 10), 0);
    Click(page, 1400);  // "Display O2"
    sent = Program(*device, page, {});
    EXPECT_EQ(Word(sent, 10), 1000);  // raised to "Green Min."
    EXPECT_EQ(Word(sent, 12), 1300);
    EXPECT_EQ(sent[2], 1);
}

TEST_F(GaugePagesTest, O2GaugeInputList) {
    auto device = Connect(16);
    CPGZODispPage page;
    Stores().image16[0] = 20;  // no entry for it
    page.OnSetActive();
    auto* input = page.ControlAs<QComboBox>(1407);
    EXPECT_EQ(input->currentIndex(), -1);
    Bytes sent = Program(*device, page, {});
    EXPECT_EQ(sent[0], 20);
    Choose(input, 3);
    EXPECT_EQ(Stores().image16[0], 0);  // "Cyl 1", stored at once
    page.OnSetToDefaults();
    sent = Program(*device, page, {});
    EXPECT_EQ(sent[0], 255);
    EXPECT_EQ(input->currentText(), "Average All Cyls");
    EXPECT_EQ(Word(sent, 6), 1523);
}

// Both air/fuel display pages carry the needle bar's separator picture: its
// green, yellow and red zones beside the four thresholds, from the first
// threshold's row to the last's.
TEST_F(GaugePagesTest, TheNeedleBarShowsItsSeparatorPicture) {
    struct Case {
        int type;
        uint16_t firmware;
        std::function<GaugePage*()> make;
    };
    const Case cases[] = {
        {7, 0x100C, [] { return new CPGZLDisplPage; }},
        {16, 0x1100, [] { return new CPGZODispPage; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        Connect(c.type, c.firmware);
        std::unique_ptr<GaugePage> page(c.make());
        page->OnSetActive();
        page->show();
        QWidget* picture = page->Control(254);
        ASSERT_NE(picture, nullptr);
        EXPECT_TRUE(picture->isVisible());
        const QImage image = picture->grab().toImage();
        const int x = image.width() / 2;
        // The middle of a threshold's box, in the picture's rows.
        auto rowOf = [&](int id) {
            QWidget* edit = page->Control(id);
            return picture->mapFrom(page.get(), edit->mapTo(page.get(), QPoint(0, edit->height() / 2))).y();
        };
        auto colourAt = [&](int id) { return QColor(image.pixel(x, rowOf(id))); };
        auto between = [&](int upper, int lower) {
            return QColor(image.pixel(x, (rowOf(upper) + rowOf(lower)) / 2)).hue();
        };
        // Green between "Green Min." and "Green Max.", yellow up to "Yellow
        // Max.", red up to "Red Max.".
        EXPECT_NEAR(between(1401, 1405), 128, 20);
        EXPECT_NEAR(between(1405, 1406), 50, 15);
        EXPECT_LT(std::min(between(1406, 1402), 360 - between(1406, 1402)), 15);
        // The separators sit level with the thresholds.
        for (int id : {1401, 1405, 1406, 1402}) EXPECT_LT(colourAt(id).lightness(), 80) << id;
    }
}

// The analog gauges' alarm-only pages limit in the range and unit the gauge
// keeps, which they do not show.
TEST_F(GaugePagesTest, AnalogAlarmPagesLimitInTheUnitTheGaugeKeeps) {
    struct Case {
        int type;
        std::function<GaugePage*()> make;
        ImageStore* store;
        std::vector<std::pair<int, int>> kept;  // byte offset, value
        int edit;
        const char* typed;
        size_t word;
        int stored;
        const char* shown;
    };
    const Case cases[] = {
        {26, [] { return new CPGZAE; }, &Stores().image15, {{0, 1}, {1, 1}}, 1413, "500", 11, 300, "300"},
        {22, [] { return new CPGZAT; }, &Stores().image23, {{9, 1}}, 1413, "200", 19, 138, "138"},
        {23, [] { return new CPGZAP; }, &Stores().image23, {{0, 1}}, 1412, "6.9", 7, 689, "6.89"},
        {24, [] { return new CPGZAP; }, &Stores().image23, {{0, 0}}, 1412, "150", 7, 100, "100"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        auto device = Connect(c.type);
        for (auto [offset, value] : c.kept) (*c.store)[size_t(offset)] = uint8_t(value);
        std::unique_ptr<GaugePage> page(c.make());
        page->OnSetActive();
        const Bytes sent = Program(*device, *page, {{c.edit, c.typed}});
        EXPECT_EQ(Word(sent, c.word) & 0x7FFF, c.stored);
        EXPECT_EQ(Text(*page, c.edit), c.shown);
    }
}

} // namespace
