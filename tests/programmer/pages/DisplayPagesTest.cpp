// The serial display's pages against a simulated display and the default
// chain inputs (slot 0 the meter's AFR, slots 1-5 its 0..5 V inputs).

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <cstring>
#include <gtest/gtest.h>

#include "PageFixture.h"
#include "platform/ByteCodec.h"
#include "vqchain/LogChain.h"
#include "vqchain/MainChain.h"
#include "vqdevice/ImageStores.h"
#include "vqpages/DisplayPages.h"
#include "vqpages/LedColourPage.h"

namespace {

using namespace vq;
using Bytes = std::vector<uint8_t>;

// SetUp copies this block into the store, so tests change the store's copy and each test starts
// from these bytes.
const uint8_t kFactoryLimits[33] = {0x21, 0xE0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x80,
                                    0x00, 0x80, 0x00, 0x00, 0x00, 0x00, 0x1F, 0x7C, 0xFF, 0x03, 0x00,
                                    0x00, 0xB4, 0x00, 0x34, 0x03, 0x00, 0x00, 0x00, 0x00, 0xFF, 0x03};

class DisplayPagesTest : public pagetest::PageTest {
protected:
    void SetUp() override {
        PageTest::SetUp();
        // The log chain's process state is reset before the main chain is initialised and
        // refreshed. This keeps one test's chain from carrying into the next.
        CLogChain::ResetProcessStateForTest();
        MainChain().Init(CLogChain::kMainCapacity);
        MainChain().Refresh();
        m_device = Connect(4);
        std::memcpy(Stores().displayLimits.data(), kFactoryLimits, sizeof kFactoryLimits);
    }
    // Anything that is not a QLineEdit is cast to QLabel unchecked, so only those two widget types
    // may be passed.
    static std::string Text(QWidget* w) {
        if (auto* e = dynamic_cast<QLineEdit*>(w)) return e->text().toStdString();
        return static_cast<QLabel*>(w)->text().toStdString();
    }
    // Returns the device's logged commands with this letter, in the order they were sent.
    std::vector<vqsim::SimCommand> Sent(uint8_t command) const {
        std::vector<vqsim::SimCommand> out;
        for (const auto& c : m_device->CommandLog())
            if (c.command == command) out.push_back(c);
        return out;
    }
    std::shared_ptr<vqsim::SimDevice> m_device;
};

TEST_F(DisplayPagesTest, FactoryLimitsShowTheAfrInputWithItsLedRange) {
    ASSERT_TRUE(MainChain().HasInputSlot(0));
    CYJInput page;
    page.OnSetActive();
    // The factory block selects slot 0 without any message.
    EXPECT_TRUE(m_sink.ShownTexts().empty());
    EXPECT_EQ(page.Slot(), 0);
    const double afr = MainChain().GetInputAfrTimes10(0) / 10.0;
    // The two LED-range fields show 0.68 and 1.32 times the chain's AFR, to one decimal.
    EXPECT_EQ(Text(page.Control(1353)), QString::asprintf("%.1f", 0.68 * afr).toStdString());
    EXPECT_EQ(Text(page.Control(1317)), QString::asprintf("%.1f", 1.32 * afr).toStdString());
    EXPECT_EQ(Text(page.Control(1352)), "AFR");
    EXPECT_FALSE(page.Control(1344)->isVisibleTo(&page));
    EXPECT_FALSE(page.Modified());

    // A selector the chain here does not have: message 1281 and slot 0.
    Stores().displayLimits[1] = 0x1F;
    CYJInput other;
    other.OnSetActive();
    ASSERT_EQ(m_sink.ShownTexts().size(), 1u);
    EXPECT_NE(m_sink.ShownTexts()[0].find("different ZNX device chain"), std::string::npos);
    EXPECT_EQ(other.Slot(), 0);
}

TEST_F(DisplayPagesTest, AVoltInputProgramsLimitsDigitsAndLeds) {
    CYJInput page;
    page.OnSetActive();
    auto* list = page.ControlAs<QComboBox>(1316);
    // Row 1 is slot 1, one of the 0..5 V inputs.
    list->setCurrentIndex(1);
    page.OnInputChange();
    EXPECT_TRUE(page.Modified());
    EXPECT_EQ(Text(page.Control(1344)), "0.00");
    EXPECT_EQ(Text(page.Control(1345)), "5.00");
    EXPECT_EQ(Text(page.Control(1342)), "0.00 to 5.00 Volt");

    // Out of range by more than the shown precision is refused.
    page.ControlAs<QLineEdit>(1345)->setText("5.01");
    page.OnProgram();
    EXPECT_EQ(m_sink.ShownTexts().back(), "Max limit out of range");
    // The refusal comes before any 'M' block is sent.
    EXPECT_TRUE(Sent('M').empty());
    page.ControlAs<QLineEdit>(1344)->setText("4");
    page.ControlAs<QLineEdit>(1345)->setText("3");
    page.OnApplyLimit();
    EXPECT_EQ(m_sink.ShownTexts().back(), "Min limit larger than Max limit");

    page.ControlAs<QLineEdit>(1344)->setText("0");
    page.ControlAs<QLineEdit>(1345)->setText("5.00");
    page.OnProgram();
    EXPECT_FALSE(page.Modified());
    // One 'M' carries the limit block. Its bytes 23-26 hold the LED range 0..1023, and bytes 29-32
    // hold the code range 0..1023, all little-endian.
    const auto m = Sent('M');
    ASSERT_EQ(m.size(), 1u);
    EXPECT_EQ(m[0].data[1], 0x21);  // slot 1, fed by the head meter
    EXPECT_EQ(tq::LoadLE16(&m[0].data[23]), 0);
    EXPECT_EQ(tq::LoadLE16(&m[0].data[25]), 1023);
    EXPECT_EQ(tq::LoadLE16(&m[0].data[29]), 0);
    EXPECT_EQ(tq::LoadLE16(&m[0].data[31]), 1023);
    const auto w = Sent('W');
    // The 1024 digit words (2048 bytes) go in 16 'W' writes of 128 bytes from 0x3600. The 256-byte
    // LED table goes in two writes at 0x3500 and 0x3580. Each write starts with its address
    // big-endian.
    ASSERT_EQ(w.size(), 18u);
    for (int k = 0; k < 16; ++k) EXPECT_EQ(tq::LoadBE16(w[size_t(k)].data.data()), 0x3600 + 128 * k);
    EXPECT_EQ(tq::LoadBE16(w[16].data.data()), 0x3500);
    EXPECT_EQ(tq::LoadBE16(w[17].data.data()), 0x3580);
    const Bytes memory = m_device->DisplayMemory();
    // Code 512 shows 2.50 at LED 10. The low bits 10 & 7 = 2 go in bits 13-15, and 10 >> 3 = 1
    // goes in LED byte 128 (512 / 4), bits 0-1.
    EXPECT_EQ(tq::LoadLE16(&memory[0x3600 + 2 * 512]), 250 | 0x800 | (2 << 13));  // 2.50 at LED 10
    EXPECT_EQ((memory[0x3500 + 128] >> 0) & 3, 10 >> 3);                           // field 512
}

TEST_F(DisplayPagesTest, ALostAcknowledgementKeepsThePageChanged) {
    CYJInput page;
    page.OnSetActive();
    page.ControlAs<QComboBox>(1316)->setCurrentIndex(2);
    page.OnInputChange();
    m_device->Switches().silent = true;
    page.OnProgram();
    EXPECT_EQ(m_sink.ShownTexts().back(), "Can't access device");
    EXPECT_TRUE(page.Modified());
    // Without an acknowledgement the stored selector keeps its factory byte.
    EXPECT_EQ(Stores().displayLimits[1], 0xE0);
}

TEST_F(DisplayPagesTest, HoldAndAlarmConditions) {
    CYJMinMax hold(false);
    hold.OnSetActive();
    EXPECT_TRUE(hold.Enabled());  // enabled without an input at the factory
    auto* list = hold.ControlAs<QComboBox>(1324);
    EXPECT_EQ(list->itemText(0).toStdString(), "---");
    // Row 0 is "---", so slot n is row n + 1.
    list->setCurrentIndex(2);  // slot 1
    hold.OnConditionInputChange();
    EXPECT_EQ(Text(hold.Control(1327)), "2.50");  // threshold 511
    hold.OnComparison(1060);
    hold.ControlAs<QLineEdit>(1327)->setText("2.5");
    hold.ControlAs<QLineEdit>(1326)->setText("12");
    hold.OnProgram();
    Bytes m = Sent('M').back().data;
    EXPECT_EQ(m[2], 0x21);
    // The threshold 2.5 V is stored as code 511 in the low ten bits, with the three top flag bits
    // set.
    EXPECT_EQ(tq::LoadLE16(&m[9]), 0x8000 | 0x4000 | 0x2000 | 511);
    EXPECT_EQ(m[6], 122);  // 12 s is limited to 10 s

    CYJMinMax max(true);
    max.OnSetActive();
    max.ControlAs<QComboBox>(1324)->setCurrentIndex(3);
    max.OnConditionInputChange();
    max.ControlAs<QLineEdit>(1327)->setText("9");
    m_sink.Answer(tq::MsgResult::Yes);
    // A limit of 9 is outside the 0..5 V slot. With Yes answered, programming fails and the page
    // refuses to be left.
    EXPECT_FALSE(max.OnKillActive());
    EXPECT_EQ(m_sink.ShownTexts().back(), "Limit out of range for selected input");

    CYJWarning alarm;
    alarm.OnSetActive();
    alarm.OnEnable();
    EXPECT_EQ(Text(alarm.Control(1332)), "AFR");
    alarm.ControlAs<QLineEdit>(1331)->setText("16.2");
    alarm.ControlAs<QLineEdit>(1339)->setText("0.5");
    alarm.ControlAs<QComboBox>(1333)->setCurrentIndex(2);
    alarm.OnConditionInputChange(1);
    alarm.ControlAs<QLineEdit>(1337)->setText("1");
    alarm.OnProgram();
    m = Sent('M').back().data;
    const uint16_t word = tq::LoadLE16(&m[21]);
    EXPECT_EQ(word & 0xC000, 0xC000);
    // The alarm threshold is stored as a ratio to the chain's AFR: (code * 0.001) + 0.5. For an
    // AFR of 14.7, 16.2 gives about 1.102, which is code about 602.
    EXPECT_NEAR((word & 0x3FF) * 0.001 + 0.5, 16.2 / (MainChain().GetInputAfrTimes10(0) / 10.0), 0.001);
    // 0.5 s gives hold byte 6, as HoldTimeByte(0.5) does.
    EXPECT_EQ(m[8], 6);
    EXPECT_EQ(m[4], 0x21);
    // 1 V on the 0..5 V input is 1023 / 5 = 204.6, which truncates to 204.
    EXPECT_EQ(tq::LoadLE16(&m[13]) & 0x3FF, 204);  // 1 V
    EXPECT_EQ(m[2], 0x21);  // the hold programmed before stays
}

TEST_F(DisplayPagesTest, LedColoursDragLiveAndProgram) {
    CYJ1LEDs page;
    page.OnSetActive();
    auto centre = [&](int k) { return page.LedShape(k).boundingRect().center(); };
    // Each of the 21 LED shapes must hit-test to its own index before the drag below.
    for (int k = 0; k < 21; ++k) ASSERT_EQ(page.HitTestLed(centre(k)), k);
    const uint16_t source = page.LedColour(3);
    m_device->ClearCommandLog();
    page.OnRingPress(centre(3));
    for (int k = 4; k <= 7; ++k) page.OnRingMove(centre(k));
    page.OnRingRelease(centre(7));
    for (int k = 3; k <= 7; ++k) EXPECT_EQ(page.LedColour(k), source) << k;
    const auto live = Sent('i');
    // The drag sends one live 'i' command for each of LEDs 3 to 7, then a final {0, 0, 0}.
    ASSERT_EQ(live.size(), 6u);
    for (int k = 3; k <= 7; ++k)
        EXPECT_EQ(live[size_t(k - 3)].data, (Bytes{uint8_t(k), uint8_t(source), uint8_t(source >> 8)}));
    EXPECT_EQ(live.back().data, (Bytes{0, 0, 0}));

    // The colour dialog: red at the bottom, green and blue at the top.
    CYJ1LEDs::SetColourDialogRunner([](QDialog& d) {
        auto& set = static_cast<CLEDColorset&>(d);
        set.ControlAs<QScrollBar>(1302)->setValue(31);
        set.ControlAs<QScrollBar>(1303)->setValue(31);
        set.ControlAs<QScrollBar>(1304)->setValue(0);
    });
    page.OnRingDoubleClick(centre(12));
    // The dialog runner is static, so it is cleared before other tests run.
    CYJ1LEDs::SetColourDialogRunner(nullptr);
    EXPECT_EQ(page.LedColour(12), 0x001F);
    EXPECT_EQ(Sent('i').back().data, (Bytes{12, 0, 0}));

    page.OnFactoryColours();
    EXPECT_TRUE(page.Control(1231)->isEnabled());
    m_device->ClearCommandLog();
    // Programming sends a 'D' block and then the 'M' limit block, whose bytes 17-20 take the
    // factory colour words.
    page.OnProgram();
    const auto log = m_device->CommandLog();
    ASSERT_EQ(log.size(), 2u);
    EXPECT_EQ(log[0].command, 'D');
    EXPECT_EQ(tq::LoadLE16(&log[0].data[20]), 0x7FFF);
    EXPECT_EQ(log[1].command, 'M');
    EXPECT_EQ(Bytes(log[1].data.begin() + 17, log[1].data.begin() + 21), (Bytes{0x1F, 0x7C, 0xFF, 0x03}));
    EXPECT_FALSE(page.Control(1231)->isEnabled());

    // A step of 0 lets the sweep run without waiting. It is set back to 250 because the setting is
    // static.
    CYJ1LEDs::SetSweepStepMs(0);
    m_device->ClearCommandLog();
    page.OnSweepTest();
    // The sweep of 21 LEDs sends 22 'i' commands.
    EXPECT_EQ(Sent('i').size(), 22u);
    CYJ1LEDs::SetSweepStepMs(250);
}

TEST_F(DisplayPagesTest, TheScaleFollowsTheLedRange) {
    uint8_t* limits = Stores().displayLimits.data();
    // Slot 1 (0..5 V) with a rising LED range of 0..1023 labels LED 0 with 0.00 and LED 20 with
    // 5.00. Other LEDs such as 9 get no label.
    limits[1] = 0x21;
    tq::StoreLE16(limits + 23, 0);
    tq::StoreLE16(limits + 25, 1023);
    CYJ1LEDs rising;
    rising.OnSetActive();
    EXPECT_EQ(rising.ScaleLabel(0).toStdString(), "0.00");
    EXPECT_EQ(rising.ScaleLabel(20).toStdString(), "5.00");
    EXPECT_TRUE(rising.ScaleLabel(9).isEmpty());
    // A reversed LED range leaves every label empty.
    tq::StoreLE16(limits + 23, 1023);
    tq::StoreLE16(limits + 25, 0);
    CYJ1LEDs falling;
    falling.OnSetActive();
    for (int k = 0; k < 21; ++k) EXPECT_TRUE(falling.ScaleLabel(k).isEmpty()) << k;
}

} // namespace
