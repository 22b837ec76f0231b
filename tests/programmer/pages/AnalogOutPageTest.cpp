// The analog output page against simulated meters: what it reads, what the
// user may type, and the bytes it programs.

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTimer>
#include <clocale>

#include "PageFixture.h"
#include "platform/ByteCodec.h"
#include "testsupport/CommaLocale.h"
#include "vqdevice/ImageStores.h"
#include "vqpages/AnalogOutPage.h"

namespace {

using namespace vq;
using Bytes = std::vector<uint8_t>;

class AnalogOutPageTest : public pagetest::PageTest {
protected:
    void Type(CVQDacsetPage& page, int id, const char* text) {
        auto* edit = page.ControlAs<QLineEdit>(id);
        edit->clear();
        QTest::keyClicks(edit, text);
    }
    // Enter in the edit: the page checks the value there.
    void Enter(CVQDacsetPage& page, int id) { QTest::keyClick(page.ControlAs<QLineEdit>(id), Qt::Key_Return); }
    int16_t Word(const Bytes& data, size_t at) { return int16_t(tq::LoadLE16(&data[at])); }
};

TEST_F(AnalogOutPageTest, AnInvalidCurveIsReplacedByTheFactoryCurveOnlyAfterAGoodRead) {
    auto device = Connect(3);
    Bytes bad = device->AnalogOut();
    tq::StoreLE16(&bad[2], 0);  // output 0's lower limit below lambda 0.5
    device->SetAnalogOut(bad);
    CVQDacsetPage page(104);
    page.OnSetActive();
    const Bytes sent = LastData(*device, 'O');
    ASSERT_EQ(sent.size(), 28u);
    const Bytes factory0 = {0, 0, 0xBE, 0x03, 0xFE, 0x03, 0x84, 0x03, 0x54, 0x00, 0x71, 0x81, 0x71, 0x81};
    EXPECT_EQ(Bytes(sent.begin(), sent.begin() + 14), factory0);
    EXPECT_EQ(Bytes(sent.begin() + 14, sent.end()), Bytes(bad.begin() + 14, bad.end()));  // output 1 untouched
    EXPECT_FALSE(page.Changed());
    EXPECT_EQ(page.ControlAs<QLineEdit>(1001)->text(), "0.958");
    EXPECT_TRUE(m_sink.ShownTexts().empty());

    // A device that does not answer: nothing is programmed over what was never read.
    device->SetAnalogOut(bad);
    device->ClearCommandLog();
    device->Switches().silent = true;
    CVQDacsetPage silent(104);
    silent.OnSetActive();
    EXPECT_EQ(Count(*device, 'O'), 0);
    ASSERT_EQ(m_sink.ShownTexts().size(), 1u);
    EXPECT_EQ(m_sink.ShownTexts()[0], "Can't access device");
    silent.OnProgram();
    EXPECT_EQ(Count(*device, 'O'), 0);
}

TEST_F(AnalogOutPageTest, InvalidEntriesAreRefusedWithTheirMessages) {
    Connect(3);
    struct Case {
        bool airFuel;
        int id;
        const char* text;
        const char* message;  // nullptr: accepted
    };
    const char* lowerLambda = "Lambda must be between 0.5 and 8.191\nand smaller than upper lambda limit";
    const char* upperLambda = "Lambda must be between 0.5 and 8.191\nand bigger than lower lambda limit";
    const Case cases[] = {
        {false, 1001, "0.4", lowerLambda},
        {false, 1001, "1.6", lowerLambda},   // above the upper limit 1.523
        {false, 1003, "0.5", upperLambda},   // equal to the lower limit
        {false, 1003, "8.2", upperLambda},
        {false, 1003, "8.191", nullptr},
        {false, 1005, "5.1", "Output voltage must be between 0 and 5"},
        {false, 1006, "-4", nullptr},        // the minus is skipped: 4 V
        {true, 1001, "5", "AFR must be between 7.35 and 120.41\nand smaller than upper AFR limit"},
        {true, 1003, "7", "AFR must be between 7.35 and 120.41\nand bigger than lower AFR limit"},
        {true, 1003, "14.7", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        CVQDacsetPage page(104);
        page.show();
        page.OnSetActive();
        if (c.airFuel) page.ControlAs<QRadioButton>(1149)->click();
        const size_t shown = m_sink.ShownTexts().size();
        Type(page, c.id, c.text);
        Enter(page, c.id);
        if (c.message) {
            ASSERT_EQ(m_sink.ShownTexts().size(), shown + 1);
            EXPECT_EQ(m_sink.ShownTexts().back(), c.message);
            EXPECT_EQ(page.ControlAs<QLineEdit>(c.id)->selectedText(), c.text);
            EXPECT_FALSE(page.OnKillActive());  // the page cannot be left with it
        } else {
            EXPECT_EQ(m_sink.ShownTexts().size(), shown);
            EXPECT_TRUE(page.Changed());
        }
    }
}

TEST_F(AnalogOutPageTest, AirFuelEntriesAndProgrammingByTheReply) {
    auto device = Connect(3);
    CVQDacsetPage page(104);
    page.OnSetActive();
    page.ControlAs<QRadioButton>(1149)->click();
    EXPECT_EQ(page.ControlAs<QLineEdit>(1001)->text(), "7.35");
    EXPECT_EQ(page.ControlAs<QLabel>(1147)->text(), "AFR:");
    EXPECT_EQ(page.ControlAs<QLabel>(1004)->text(), "14.7");
    Type(page, 1003, "14.7");
    EXPECT_EQ(page.Settings().out[0].lambdaHigh, 1000);
    Type(page, 1005, "1.1");
    EXPECT_TRUE(page.ControlAs<QPushButton>(1000)->isEnabled());
    page.ControlAs<QPushButton>(1000)->click();
    const Bytes sent = LastData(*device, 'O');
    ASSERT_EQ(sent.size(), 28u);
    EXPECT_EQ(Word(sent, 2), 500);
    EXPECT_EQ(Word(sent, 4), 1000);
    EXPECT_EQ(Word(sent, 6), 901);  // 1.1 × 4095 / 5 rounded, as it was typed
    EXPECT_FALSE(page.ControlAs<QPushButton>(1000)->isEnabled());
    EXPECT_EQ(device->AnalogOut(), sent);
}

// A curve from lambda 0.8 at 0 V to lambda 1.2 at 5 V crosses lambda 1 at 2.50 V.
TEST_F(AnalogOutPageTest, TheGraphLabelsFollowTheCurve) {
    Connect(3);
    CVQDacsetPage page(104);
    page.show();
    page.OnSetActive();
    Type(page, 1001, "0.8");
    Type(page, 1005, "0");
    Type(page, 1003, "1.2");
    Type(page, 1006, "5");
    EXPECT_EQ(page.ControlAs<QLabel>(1022)->text(), "2.50V");
    EXPECT_TRUE(page.Control(1022)->isVisible());
    EXPECT_EQ(page.ControlAs<QLabel>(1020)->text(), "5.00V");
    EXPECT_EQ(page.ControlAs<QLabel>(1021)->text(), "0.05V");
    // A curve that stays on one side of lambda 1 has no crossing label.
    Type(page, 1001, "1.1");
    EXPECT_FALSE(page.Control(1022)->isVisible());
}

TEST_F(AnalogOutPageTest, TheEarlyMeterClampsItsLimitsAndSharesHighImpedance) {
    auto device = Connect(0, 0x1400, 0x02);
    device->SetAdvancedOut({0x10, 0x5C, 0x00, 0x5C, 0x00, 0x5C, 0x00, 0x5C});  // no high impedance yet
    CVQDacsetPage page(105);  // output 1
    page.OnSetActive();
    EXPECT_EQ(page.ControlAs<QLineEdit>(1003)->text(), "1.022");
    Type(page, 1003, "2.0");
    QTimer::singleShot(0, [] {
        auto* dialog = dynamic_cast<CDacAdvanced*>(QApplication::activeModalWidget());
        ASSERT_NE(dialog, nullptr);
        EXPECT_FALSE(dialog->Control(1)->isEnabled());  // OK waits for a change
        dialog->ControlAs<QCheckBox>(1161)->click();     // warm-up high impedance
        EXPECT_TRUE(dialog->Control(1)->isEnabled());
        EXPECT_FALSE(dialog->Control(1160)->isEnabled());  // no voltage behind high impedance
        dialog->accept();
    });
    page.OnAdvanced();
    EXPECT_EQ(m_sink.ShownTexts().back(), "High impedance setting will apply to both outputs");
    page.OnProgram();
    const Bytes o = LastData(*device, 'O'), q = LastData(*device, 'Q');
    ASSERT_EQ(o.size(), 16u);
    ASSERT_EQ(q.size(), 8u);
    EXPECT_EQ(tq::LoadBE16(&o[10]), 1523);  // output 1's upper limit
    EXPECT_TRUE(tq::LoadBE16(&q[0]) & 0x8000);  // the shared warm-up bit lives in output 0's word
}

TEST_F(AnalogOutPageTest, AFailedWriteKeepsThePageChangedAndTheStoreAsItWas) {
    auto device = Connect(21);
    const Bytes before(Stores().image40.data(), Stores().image40.data() + 40);
    CVQDacsetPage page(105);
    page.OnSetActive();
    Type(page, 1006, "4.5");
    device->Switches().silent = true;
    page.OnProgram();
    EXPECT_EQ(m_sink.ShownTexts().back(), "Can't access device");
    EXPECT_TRUE(page.Changed());
    EXPECT_TRUE(page.ControlAs<QPushButton>(1000)->isEnabled());
    EXPECT_EQ(Bytes(Stores().image40.data(), Stores().image40.data() + 40), before);

    // Leaving with Yes tries again; when the device still does not take it the page stays.
    m_sink.Answer(tq::MsgResult::Yes);
    EXPECT_FALSE(page.OnKillActive());
    device->Switches().silent = false;
    m_sink.Answer(tq::MsgResult::Yes);
    EXPECT_TRUE(page.OnKillActive());
    EXPECT_EQ(device->ConfigImage(), Bytes(Stores().image40.data(), Stores().image40.data() + 40));
    EXPECT_EQ(Word(device->ConfigImage(), 30), 3686);  // output 1's upper voltage

    // No drops the changes without a word to the device.
    page.OnSetActive();
    Type(page, 1006, "1");
    device->ClearCommandLog();
    m_sink.Answer(tq::MsgResult::No);
    EXPECT_TRUE(page.OnKillActive());
    EXPECT_EQ(Count(*device, 'C'), 0);
    EXPECT_EQ(page.Settings().out[1].voltHigh, 3686);
}

TEST_F(AnalogOutPageTest, ATwoSensorMeterProgramsTheSensorOfTheOutput) {
    auto device = Connect(6, 0x1200);
    Bytes image = device->ConfigImage();
    image[2] |= 0x80;
    image[23] = 0x10;  // output 0 on sensor 2, output 1 on sensor 1
    device->SetConfigImage(image);
    ReadConfigImage(49);
    CVQDacsetPage page(105);
    page.show();
    page.OnSetActive();
    EXPECT_TRUE(page.Control(1063)->isEnabled());
    EXPECT_TRUE(page.ControlAs<QRadioButton>(1062)->isChecked());
    page.ControlAs<QRadioButton>(1063)->click();
    EXPECT_TRUE(page.Changed());
    page.OnProgram();
    EXPECT_EQ(LastData(*device, 'C').at(23), 0x11);

    // Other types have no sensor choice.
    Connect(27);
    CVQDacsetPage other(104);
    other.show();
    other.OnSetActive();
    EXPECT_FALSE(other.Control(1399)->isVisible());
}

TEST_F(AnalogOutPageTest, TheLocaleDecimalSeparatorIsHonoured) {
    if (!tqtest::UseCommaLocale()) GTEST_SKIP() << "no locale with a decimal comma available";
    auto device = Connect(3);
    CVQDacsetPage page(104);
    page.OnSetActive();
    EXPECT_EQ(page.ControlAs<QLineEdit>(1001)->text(), "0,500");
    Type(page, 1001, "0,8");
    Type(page, 1005, "2,5");
    EXPECT_EQ(page.Settings().out[0].lambdaLow, 800);
    EXPECT_EQ(page.Settings().out[0].voltLow, 2048);
    page.OnProgram();
    EXPECT_EQ(Word(LastData(*device, 'O'), 2), 800);
    std::setlocale(LC_NUMERIC, "C");
}

} // namespace
