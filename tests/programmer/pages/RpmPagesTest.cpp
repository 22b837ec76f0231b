// The RPM converter page's choices and tones, and the RPM sensing dialog.

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <functional>

#include "PageFixture.h"
#include "platform/ByteCodec.h"
#include "testsupport/TempDir.h"
#include "vqpages/RpmPages.h"

namespace {

using namespace vq;

// SetUp drops the progress step to zero so OnSetup does not wait, and sends tones to a temporary
// WAV; TearDown restores the step and the factory before the base teardown closes the port and
// restores the sink.
class RpmPagesTest : public pagetest::PageTest {
protected:
    void SetUp() override {
        PageTest::SetUp();
        CRPMCONV::SetProgressStepMs(0);
        SetPulseOutputFactory([this] { return std::make_unique<tq::WavPulseOutput>(m_wav); });
    }
    void TearDown() override {
        SetPulseOutputFactory(nullptr);
        CRPMCONV::SetProgressStepMs(667);
        PageTest::TearDown();
    }
    // Samples per period of the tone last played.
    size_t PlayedPeriod() {
        const std::vector<uint8_t> s = tq::ReadPulseWav(m_wav);
        for (size_t i = 10; i < s.size(); ++i)
            if (s[i] == 255) return i;
        return 0;
    }
    static void Click(CRPMCONV& page, int id) { page.ControlAs<QRadioButton>(id)->click(); }
    static void Choose(CRPMCONV& page, int list, int row) {
        auto* box = page.ControlAs<QComboBox>(list);
        box->setCurrentIndex(row);
        // setCurrentIndex does not emit activated, which Qt sends only on user choice, so the
        // signal is emitted by hand to reach the page's handler.
        Q_EMIT box->activated(row);
    }

    // m_dir is declared before m_wav, so the directory exists when the path is built from it.
    tqtest::TempDir m_dir{"rpmpage"};
    std::string m_wav = m_dir / "tone.wav";
};

// Each case uses a fresh page, so choices never carry over; period is trunc(22050 / f), for
// example 330 for 66.7 Hz and 661 for 33.3 Hz.
TEST_F(RpmPagesTest, ChoicesSetTheIndexAndSetupPlaysItsRate) {
    struct Case {
        const char* name;
        std::function<void(CRPMCONV&)> choose;
        int index, pickup;
        size_t period;  // trunc(22050 / f) of the Setup tone
    };
    const Case cases[] = {
        {"4-stroke, ignition pulses, 4 cylinders",
         [](CRPMCONV& p) { Click(p, 1172); Choose(p, 1173, 2); }, 2, CRPMCONV::Ignition, 330},  // 66.7 Hz
        {"rotary on the clamp", [](CRPMCONV& p) { Click(p, 1188); }, 1, CRPMCONV::Clamp, 661},      // 33.3 Hz
        // The cam pickup greys the 2-stroke radio; the engine rule still holds.
        {"2-stroke while on cam pulses",
         [](CRPMCONV& p) { Click(p, 1177); Choose(p, 1191, 6); p.OnEngineType(CRPMCONV::TwoStroke); },
         1, CRPMCONV::Clamp, 661},
        {"waste spark on the clamp", [](CRPMCONV& p) { p.ControlAs<QCheckBox>(1181)->click(); }, 1, CRPMCONV::Clamp, 661},
        {"2-stroke ignition, 2 cylinders", [](CRPMCONV& p) { Click(p, 1169); Click(p, 1172); Choose(p, 1173, 1); },
         2, CRPMCONV::Ignition, 330},
        {"crank pulses 2-1/2", [](CRPMCONV& p) { Click(p, 1175); Choose(p, 1190, 3); }, 3, CRPMCONV::Crank, 264},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CRPMCONV page;
        page.OnSetActive();
        c.choose(page);
        EXPECT_EQ(page.Index(), c.index);
        EXPECT_EQ(page.CurrentPickup(), c.pickup);
        // Ok is queued before OnSetup because the setup question is answered inside it.
        m_sink.Answer(tq::MsgResult::Ok);
        page.OnSetup();
        EXPECT_EQ(PlayedPeriod(), c.period);
        EXPECT_EQ(m_sink.ShownTexts().back(), "RPM converter is set up");
        EXPECT_EQ(m_sink.Shown().back().caption, "RPM Converter Setup");
    }
    // A rotary engine cannot take ignition or cam pulses.
    CRPMCONV page;
    Click(page, 1188);
    EXPECT_FALSE(page.Control(1172)->isEnabled());
    EXPECT_FALSE(page.Control(1177)->isEnabled());
    EXPECT_EQ(page.ControlAs<QComboBox>(1173)->currentIndex(), -1);
}

// A cam rate that is too high is refused before anything plays, so the WAV stays empty; after
// that, with an output that cannot open, a lower rate fails in both Setup and Test.
TEST_F(RpmPagesTest, SetupAndTestRefuseWhatTheyCannotPlay) {
    CRPMCONV page;
    Click(page, 1177);
    Choose(page, 1191, 8);  // 16 cam pulses: 1364 Hz at 10230 rpm
    page.OnSetup();
    EXPECT_EQ(m_sink.ShownTexts().back(), "Pulse frequency too high");
    EXPECT_TRUE(tq::ReadPulseWav(m_wav).empty());

    SetPulseOutputFactory([] { return tq::CreateAlsaPulseOutput("hw:97,0"); });
    Choose(page, 1191, 2);
    page.OnSetup();
    EXPECT_EQ(m_sink.ShownTexts().back(), "No Sound Card found");
    page.OnTest();
    EXPECT_EQ(m_sink.ShownTexts().back(), "No Sound Card found");
}

TEST_F(RpmPagesTest, CancelledSetupAndAFailedTest) {
    CRPMCONV page;
    Click(page, 1188);  // rotary: index 1
    // A cancelled setup must not end with the success message.
    m_sink.Answer(tq::MsgResult::Cancel);
    page.OnSetup();
    EXPECT_NE(m_sink.ShownTexts().back(), "RPM converter is set up");

    // With No, Test plays 73.3 Hz (trunc(22050 / 73.33) = 300), asks about the LED and then shows
    // the advice; with Yes, the question is the only new message.
    m_sink.Answer(tq::MsgResult::No);
    page.OnTest();
    EXPECT_EQ(PlayedPeriod(), 300u);  // 73.3 Hz
    EXPECT_EQ(m_sink.Shown()[m_sink.Shown().size() - 2].text, "Is the LED on the RPM converter on?");
    EXPECT_EQ(m_sink.ShownTexts().back(),
              "Check sound card cable and sound volume\nSet volume to max.\nRepeat Setup procedure.");
    m_sink.Answer(tq::MsgResult::Yes);
    const size_t shown = m_sink.ShownTexts().size();
    page.OnTest();
    EXPECT_EQ(m_sink.ShownTexts().size(), shown + 1);
}

// The dialog writes into this local image, and markChanged counts each change it reports.
TEST_F(RpmPagesTest, TheSensingDialogWritesTheInputsFrequencyWord) {
    std::vector<uint8_t> image(148, 0);
    RpmSensorRecord record;
    int changes = 0;
    RpmSensingTarget target;
    target.input = 0;
    target.deviceType = 2;
    target.customRange = true;
    target.image = image.data();
    target.record = &record;
    target.markChanged = [&] { ++changes; };

    CRPMSensing custom(target);
    EXPECT_EQ(custom.ControlAs<QLineEdit>(1263)->text(), "6000");
    EXPECT_EQ(changes, 1);  // a new custom range is a change of its own
    // Row 3 with radio 1260 stores 0x80C8 at 108 and row plus one at 106, as in the frequency-word
    // table with a negative edge.
    custom.ControlAs<QComboBox>(1264)->setCurrentIndex(3);
    custom.ControlAs<QRadioButton>(1260)->click();
    EXPECT_TRUE(custom.OnOK());
    EXPECT_EQ(tq::LoadLE16(&image[108]), 0x80C8);
    EXPECT_EQ(tq::LoadLE16(&image[106]), 4);
    EXPECT_EQ(record.kind, 2);
    custom.ControlAs<QLineEdit>(1263)->setText("100");
    // With 100 rpm the rate is too low, OnOK returns false and the message says why.
    EXPECT_FALSE(custom.OnOK());
    EXPECT_EQ(m_sink.ShownTexts().back(), "Resulting pulse frequency too low\n(less than 10Hz at max RPM)");

    // Outside the custom range: the row and edge come from the image.
    target.customRange = false;
    // The plain dialog shares the same image, so the edge radio 1260 is checked from the 0x80C8
    // still at offset 108, which the failed OK above left untouched, and row 0 comes from the 1 at
    // offset 106.
    image[106] = 1;  // row 0
    CRPMSensing plain(target);
    EXPECT_TRUE(plain.Control(1263)->isHidden());
    EXPECT_EQ(plain.ControlAs<QComboBox>(1264)->currentIndex(), 0);
    EXPECT_TRUE(plain.ControlAs<QRadioButton>(1260)->isChecked());
    EXPECT_EQ(plain.ControlAs<QLabel>(1219)->text(),
              "Also for inductive clamp on 1 spark plug\nNon waste spark\nor Coil-on-plug");
}

} // namespace
