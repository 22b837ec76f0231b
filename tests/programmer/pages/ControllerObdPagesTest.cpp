// The controllers' settings page and the OBD-II pages against simulated
// devices: what the user enters, what is shown, and the bytes received.

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTest>

#include "GaugePageFixture.h"
#include "testsupport/Deadline.h"
#include "vqdevice/ImageStores.h"
#include "vqpages/BoostControllerPage.h"
#include "vqpages/DeviceOps.h"
#include "vqpages/GaugeCodes.h"
#include "vqpages/MeterDialogs.h"
#include "vqpages/ObdPages.h"

namespace {

using namespace vq;
using Bytes = std::vector<uint8_t>;

// Controller page tests, with a helper that types into a box and then commits it as leaving the
// box would.
class ControllerPageTest : public pagetest::GaugePageTest {
protected:
    // Typing, then leaving the box.
    static void Enter(WFB1SetPage& page, int id, const char* text) {
        // Typing alone leaves the value in the edit. Commit(id) makes the page take it into its
        // copy, and that is where the checks and clamping in these tests happen.
        Type(page, id, text);
        page.Commit(id);
    }
};

TEST_F(ControllerPageTest, BoostControllerPressuresAndPercentages) {
    auto device = Connect(28);
    WFB1SetPage page;
    page.OnSetActive();
    EXPECT_EQ(page.ControlAs<QLabel>(1447)->text(), "0 - 43.5 PSI");
    // Entries are reformatted on commit: "8" shows as "8.0", and "50" is pulled down to the top of
    // the range, 43.5.
    Enter(page, 1444, "8");
    EXPECT_EQ(Text(page, 1444), "8.0");
    Enter(page, 1001, "50");
    EXPECT_EQ(Text(page, 1001), "43.5");
    struct Case {
        int id;
        const char* text;
        size_t offset;
        int stored;
    };
    // These percentage bytes are clamped to 0..100: "101" is stored as 100 and "-3" as 0. "7" is
    // stored as 8.
    for (const Case& c : {Case{1441, "7", 25, 8}, Case{1441, "101", 25, 100}, Case{1441, "-3", 25, 0},
                          Case{1440, "150", 40, 100}, Case{1435, "55", 38, 55}}) {
        SCOPED_TRACE(c.text);
        Enter(page, c.id, c.text);
        EXPECT_EQ(page.Copy()[c.offset], c.stored);
    }
    // The copy reaches the store and the device only on "Program".
    EXPECT_EQ(ImageWord(Stores().image42.data(), 26), 152);
    EXPECT_EQ(Stores().image42[25], 4);
    // Program sends the copy as a 42-byte image. Byte 25 goes out as 0 from the last "-3" entry,
    // and the store follows.
    ASSERT_TRUE(page.OnProgram());
    const Bytes sent = LastData(*device, 'C');
    ASSERT_EQ(sent.size(), 42u);
    EXPECT_EQ(Word(sent, 26), 152);
    EXPECT_EQ(Word(sent, 30), 397);
    EXPECT_EQ(sent[25], 0);
    EXPECT_EQ(Stores().image42[25], 0);

    // Another unit shows the same words.
    Click(page, 1424);
    EXPECT_EQ(Text(page, 1444), "55");
    EXPECT_EQ(Text(page, 1001), "300");
    EXPECT_EQ(Word(Bytes(page.Copy(), page.Copy() + 42), 26), 152);
    EXPECT_EQ(page.ControlAs<QLabel>(1446)->text(), "0 - 300 kPa");
}

TEST_F(ControllerPageTest, AirFuelCutFollowsTheRatioSetThroughTheCustomRatioDialog) {
    auto device = Connect(28);
    WFB1SetPage page;
    page.OnSetActive();
    // With the 14.7 ratio the stored word is lambda × 1000: 12.0 / 14.7 = 0.816 gives 816.
    Enter(page, 1437, "12.0");
    EXPECT_EQ(Word(Bytes(page.Copy(), page.Copy() + 42), 28), 816);
    // "25" exceeds the lambda 1.523 limit, so it is shown as 1.523 × 14.7 = 22.39 and programmed
    // as 1523.
    Enter(page, 1437, "25");
    EXPECT_EQ(Text(page, 1437), "22.39");
    ASSERT_TRUE(page.OnProgram());
    EXPECT_EQ(Word(LastData(*device, 'C'), 28), 1523);
    Click(page, 1061);  // lambda
    EXPECT_EQ(page.ControlAs<QLabel>(1448)->text(), "0.5 - 1.523 Lambda");
    // An entry below lambda 0.5 is raised to "0.500".
    Enter(page, 1437, "0.3");
    EXPECT_EQ(Text(page, 1437), "0.500");
    Enter(page, 1437, "0.816");
    ASSERT_TRUE(page.OnProgram());

    // A custom ratio of 13.5: the ratio byte and the custom byte.
    VQAfr dialog;
    // The dialog keeps the ratio in tenths, so 13.5 becomes 135. WriteStoichRatio writes it to
    // bytes 0 and 41 and leaves the cut word 816 in place.
    dialog.OnInitDialog();
    dialog.Edit()->setText("13.5");
    dialog.OnOK();
    ASSERT_EQ(dialog.ratio10, 135);
    WriteStoichRatio(dialog.ratio10, true);
    const Bytes sent = LastData(*device, 'C');
    EXPECT_EQ(sent[0], 135);
    EXPECT_EQ(sent[41], 135);
    EXPECT_EQ(Word(sent, 28), 816);
    page.OnSetActive();
    // Back in air/fuel mode, the same word is shown with the new ratio: 0.816 × 13.5 = 11.016
    // shows as "11.02". The range becomes 0.5 × 13.5 = 6.75 to 1.523 × 13.5 = 20.56.
    Click(page, 1060);  // air/fuel ratio in the new ratio
    EXPECT_EQ(Text(page, 1437), "11.02");
    EXPECT_EQ(page.ControlAs<QLabel>(1448)->text(), "6.75 - 20.56 AFR");
}

TEST_F(ControllerPageTest, ShiftRpmFitsTheScale) {
    auto device = Connect(28);
    WFB1SetPage page;
    page.OnSetActive();
    // The word counts tens of RPM. "5" is raised to the minimum word 10, shown as 100, and "12000"
    // is capped at word 1023, shown as 10230.
    Enter(page, 1410, "5");
    EXPECT_EQ(Word(Bytes(page.Copy(), page.Copy() + 42), 34), 10);
    EXPECT_EQ(Text(page, 1410), "100");
    Enter(page, 1410, "12000");
    EXPECT_EQ(Text(page, 1410), "10230");
    // The second scale accepts 15000 as word 1500. Going back to the first scale re-commits the
    // box, so the word is capped to 1023 again.
    Choose(page.ControlAs<QComboBox>(1408), 1);
    Enter(page, 1410, "15000");
    EXPECT_EQ(Word(Bytes(page.Copy(), page.Copy() + 42), 34), 1500);
    Choose(page.ControlAs<QComboBox>(1408), 0);  // the box is taken again for the new scale
    EXPECT_EQ(Word(Bytes(page.Copy(), page.Copy() + 42), 34), 1023);
    EXPECT_EQ(Text(page, 1410), "10230");
    ASSERT_TRUE(page.OnProgram());
    // With the first scale chosen, byte 33 is sent as 0.
    EXPECT_EQ(LastData(*device, 'C')[33], 0);
}

TEST_F(ControllerPageTest, BoostControlAndWidebandEnableTheirBoxes) {
    Connect(28);
    WFB1SetPage page;
    page.OnSetActive();
    // These boxes are disabled with boost control off. Of them, 1001 and 1437 also need wideband.
    const int boxes[] = {1441, 1440, 1434, 1444, 1435, 1001, 1437};
    Click(page, 1401);  // boost control off
    for (int id : boxes) EXPECT_FALSE(page.Control(id)->isEnabled()) << id;
    Click(page, 1402);  // wideband off
    Click(page, 1401);  // boost control on
    // With wideband off, only 1001 and 1437 stay disabled after boost control is turned back on.
    // Bytes 37 and 39 of the copy read 1.
    for (int id : boxes) EXPECT_EQ(page.Control(id)->isEnabled(), id != 1001 && id != 1437) << id;
    EXPECT_EQ(page.Copy()[37], 1);
    EXPECT_EQ(page.Copy()[39], 1);

    // Leaving with No keeps the store; the next activation shows it.
    m_sink.Answer(tq::MsgResult::No);
    // No discards the copy, so byte 39 of the store stays 0. Reactivating reloads the page from
    // the store, so wideband is checked and 1437 is enabled again.
    EXPECT_TRUE(page.OnKillActive());
    EXPECT_EQ(Stores().image42[39], 0);
    page.OnSetActive();
    EXPECT_TRUE(page.ControlAs<QCheckBox>(1402)->isChecked());
    EXPECT_TRUE(page.Control(1437)->isEnabled());
}

// Type 31 relabels the page and hides the controls 1434 and 1424.
TEST_F(ControllerPageTest, NitrousAndOtherTypesShapeThePage) {
    auto device = Connect(31);
    WFB1SetPage page;
    page.OnSetActive();
    EXPECT_EQ(page.ControlAs<QLabel>(1445)->text(), "0 - 1450 PSI");
    EXPECT_EQ(page.ControlAs<QLabel>(1462)->text(), "Min Bottle Press");
    EXPECT_EQ(page.ControlAs<QCheckBox>(1401)->text(), "Valet Mode OFF");
    EXPECT_TRUE(page.Control(1434)->isHidden());
    EXPECT_TRUE(page.Control(1424)->isHidden());
    // Pressure is stored in kPa: 950 PSI × 6.895 ≈ 6550. 2000 PSI is beyond the 1450 PSI range and
    // is capped at 10000.
    Enter(page, 1444, "950");
    EXPECT_EQ(Word(Bytes(page.Copy(), page.Copy() + 42), 26), 6550);
    Enter(page, 1444, "2000");
    EXPECT_EQ(Word(Bytes(page.Copy(), page.Copy() + 42), 26), 10000);
    Enter(page, 1441, "3000");  // window minimum RPM / 10
    Enter(page, 1001, "2500");
    // Set To Defaults overwrites the entries just made. The programmed words are its values, and
    // word 21 = 200 shows in box 1441 as 2000 RPM.
    page.OnSetToDefaults();
    ASSERT_TRUE(page.OnProgram());
    const Bytes sent = LastData(*device, 'C');
    EXPECT_EQ(Word(sent, 21), 200);
    EXPECT_EQ(Word(sent, 23), 400);
    EXPECT_EQ(Word(sent, 26), 6550);
    EXPECT_EQ(Word(sent, 30), 200);
    EXPECT_EQ(Text(page, 1441), "2000");

    // The wideband controller shows only its wideband group.
    Connect(29);
    // Type 29 hides group 1449 and shows 1060.
    WFB1SetPage wideband;
    wideband.OnSetActive();
    EXPECT_TRUE(wideband.Control(1449)->isHidden());
    EXPECT_FALSE(wideband.Control(1060)->isHidden());
}

// ---------------------------------------------------------------- OBD-II

class ObdPagesTest : public ControllerPageTest {
protected:
    // The pause between clearing trouble codes and re-reading them is set to zero here and put
    // back to 250 in TearDown.
    void SetUp() override {
        ControllerPageTest::SetUp();
        CBW1DTCPage::SetClearPauseMs(0);
    }
    void TearDown() override {
        CBW1DTCPage::SetClearPauseMs(250);
        ControllerPageTest::TearDown();
    }
    // Collects the combo's item texts in order, for comparing whole lists.
    static std::vector<std::string> Items(QComboBox* list) {
        std::vector<std::string> items;
        for (int i = 0; i < list->count(); ++i) items.push_back(list->itemText(i).toStdString());
        return items;
    }
};

TEST_F(ObdPagesTest, ProtocolPageSelectsAndProgramsTheCount) {
    auto device = Connect(13);
    CBW1EcuPage page;
    page.OnSetActive();
    auto* count = page.ControlAs<QComboBox>(1378);
    // This count list starts at one channel, so count 4 sits at index 3.
    EXPECT_EQ(count->currentText(), "4");
    EXPECT_EQ(count->currentIndex(), 3);
    EXPECT_EQ(page.ControlAs<QComboBox>(1377)->currentText(), "Automatic");
    Choose(page.ControlAs<QComboBox>(1377), 3);
    Choose(count, 1);  // two channels
    EXPECT_TRUE(page.Control(kIdProgram)->isEnabled());
    // ProgramObdConfig sends a 38-byte image: byte 0 holds the count 2 and byte 1 the chosen
    // protocol index 3. Channel words after the count are zeroed.
    ASSERT_TRUE(page.ProgramObdConfig());
    Bytes sent = LastData(*device, 'C');
    ASSERT_EQ(sent.size(), 38u);
    EXPECT_EQ(sent[0], 2);
    EXPECT_EQ(sent[1], 3);
    EXPECT_EQ(Word(sent, 2), 1);
    EXPECT_EQ(Word(sent, 4), 7);
    EXPECT_EQ(Word(sent, 6), 0);  // channels after the count cleared
    EXPECT_EQ(Stores().image38[0], 2);

    // "Set To Defaults" programs at once; leaving then asks nothing.
    page.OnSetToDefaults();
    // Set To Defaults programs at once: count 1, protocol 0, word 2 = 1 and every other byte zero.
    // Nothing is left pending, so leaving asks nothing.
    sent = LastData(*device, 'C');
    EXPECT_EQ(sent, (Bytes{1, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                           0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
    EXPECT_EQ(count->currentIndex(), 0);
    EXPECT_TRUE(page.OnKillActive());
    EXPECT_TRUE(m_sink.ShownTexts().empty());
}

TEST_F(ObdPagesTest, MeterKeepsItsOtherSettingsAroundTheObdFields) {
    auto device = Connect(6, 0x1200);
    Bytes image = device->ConfigImage();
    image[2] = 0xA0;  // other settings in bits 5-7, no channels
    device->SetConfigImage(image);
    ASSERT_EQ(ReadConfigImage49(), 49);
    CBW1EcuPage page;
    page.OnSetActive();
    auto* count = page.ControlAs<QComboBox>(1378);
    // This list has 17 entries and starts at zero channels, so index 3 means three.
    EXPECT_EQ(count->count(), 17);
    EXPECT_EQ(count->currentIndex(), 0);
    Choose(count, 3);
    m_sink.Answer(tq::MsgResult::Yes);
    // Yes on leaving programs the 49-byte image. Byte 2 becomes 0xA3, keeping bits 5..7 of 0xA0
    // with the count in the low bits, and bytes 25 onward stay unchanged.
    EXPECT_TRUE(page.OnKillActive());
    const Bytes sent = LastData(*device, 'C');
    ASSERT_EQ(sent.size(), 49u);
    EXPECT_EQ(sent[2], 0xA3);
    EXPECT_EQ(Bytes(sent.begin() + 25, sent.end()), Bytes(image.begin() + 25, image.end()));
}

TEST_F(ObdPagesTest, InputsOfferWhatTheEcuSupports) {
    auto device = Connect(13);
    // The ECU reports the standard OBD-II PIDs 0x0C (engine RPM) and 0x0D (vehicle speed), so only
    // those two follow "None" in each list.
    device->SetObdStatus(1, {0x0C, 0x0D});
    CBW1InputsPage page;
    page.OnSetActive();
    auto* first = page.ControlAs<QComboBox>(1381);
    EXPECT_EQ(Items(first), (std::vector<std::string>{"None - Inactive", "RPM - Engine RPM", "VSS - Vehicle Speed Sensor"}));
    EXPECT_EQ(first->currentText(), "RPM - Engine RPM");
    // This channel's stored choice is not in the list, so nothing is selected, yet the word 8 is
    // still written back.
    EXPECT_EQ(page.ControlAs<QComboBox>(1383)->currentIndex(), -1);  // coolant: not offered
    EXPECT_TRUE(page.Control(1384)->isEnabled());
    // Four channels are counted, so the fifth box, 1385, is disabled.
    EXPECT_FALSE(page.Control(1385)->isEnabled());  // after the count

    Choose(page.ControlAs<QComboBox>(1382), 0);
    // All 16 low-priority flags are set, yet only the low four bits, matching the count of four,
    // are programmed.
    for (int n = 0; n < 16; ++n) page.OnLowPriorityClick(n, true);
    ASSERT_TRUE(page.ProgramObdConfig());
    const Bytes sent = LastData(*device, 'C');
    EXPECT_EQ(Word(sent, 4), 0);
    EXPECT_EQ(Word(sent, 6), 8);  // the index not offered is kept
    EXPECT_EQ(tq::LoadLE32(&sent[34]), 0x000Fu);

    // From "Protocol/Channels" the mask is kept whole.
    ObdSettings all = ObdSettingsFromImage(13, Stores().image38.data());
    all.lowPriority = 0xFFFF;
    WriteObdSettings(13, all, Stores().image38.data());
    CBW1EcuPage ecu;
    ecu.OnSetActive();
    ASSERT_TRUE(ecu.ProgramObdConfig());
    EXPECT_EQ(tq::LoadLE32(&LastData(*device, 'C')[34]), 0xFFFFu);
}

TEST_F(ObdPagesTest, WithoutAnEcuEveryValueIsOfferedAndNothingCanBeChosen) {
    auto device = Connect(14);
    device->SetObdStatus(0, {});
    CBW1InputsPage page;
    page.OnSetActive();
    ASSERT_EQ(m_sink.ShownTexts().size(), 1u);
    EXPECT_EQ(m_sink.ShownTexts()[0].rfind("The device must be connected to an ECU to configure inputs.", 0), 0u);
    // Without an ECU the list holds all kObdChannelCount values, but the boxes are disabled.
    EXPECT_EQ(page.ControlAs<QComboBox>(1381)->count(), kObdChannelCount);
    EXPECT_FALSE(page.Control(1381)->isEnabled());
    EXPECT_FALSE(page.Control(1397)->isEnabled());
    // Nothing changed, so leaving shows no further message.
    EXPECT_TRUE(page.OnKillActive());  // nothing changed: nothing asked
    EXPECT_EQ(m_sink.ShownTexts().size(), 1u);
}

TEST_F(ObdPagesTest, TroubleCodesAreListedAndCleared) {
    auto device = Connect(13);
    // Codes follow the standard OBD-II encoding, where the top two bits pick P, C, B or U: 0x4123
    // becomes C0123 and 0xC100 becomes U0100. C0123 is listed without a description.
    device->SetTroubleCodes(3, {0x0420, 0x4123, 0x1234});
    CBW1DTCPage page;
    page.OnSetActive();
    EXPECT_EQ(page.Lines(), (QStringList{"P0420 - Catalyst System Efficiency Below Threshold (B1)", "C0123",
                                         "P1234 - Make Specific (Fuel and Air Metering)"}));
    EXPECT_TRUE(page.Control(1380)->isEnabled());

    // Clearing sends one 'K' and re-reads the list. An empty list shows as the single line P0000.
    page.OnClearAndRefresh();
    EXPECT_EQ(Count(*device, 'K'), 1);
    EXPECT_EQ(page.Lines(), QStringList{"P0000 - No DTCs reported"});
    EXPECT_TRUE(m_sink.ShownTexts().empty());

    // Refused: said so, and the list is read again.
    device->SetTroubleCodes(1, {0xC100});
    // A refused clear is reported, and the list is still re-read, now holding only U0100.
    device->SetClearRefused(true);
    page.OnClearAndRefresh();
    ASSERT_EQ(m_sink.ShownTexts().size(), 1u);
    EXPECT_EQ(m_sink.ShownTexts()[0].rfind("The ECU did not accept", 0), 0u);
    EXPECT_EQ(page.Lines(), QStringList{"U0100 - Lost Comm. ECM/PCM 'A'"});

    // No list from the ECU.
    device->SetTroubleCodes(255, {});
    // A count of 255 means no list: the lines are emptied and the failure is shown.
    page.ReadTroubleCodes();
    EXPECT_TRUE(page.Lines().isEmpty());
    EXPECT_EQ(m_sink.ShownTexts().back(), "Could not obtain Diagnostic Trouble Code (DTC) list from the ECU.");
}

TEST_F(ObdPagesTest, TroubleCodePageWithoutAnEcuAndTheStatusTimer) {
    auto device = Connect(6, 0x1200);
    // With status 0, the clear and read buttons are disabled and no 'k' request goes out.
    device->SetObdStatus(0, {});
    CBW1DTCPage page;
    page.OnSetActive();
    EXPECT_FALSE(page.Control(1380)->isEnabled());
    EXPECT_FALSE(page.Control(1381)->isEnabled());
    EXPECT_EQ(Count(*device, 'k'), 0);
    ASSERT_EQ(m_sink.ShownTexts().size(), 1u);
    EXPECT_EQ(m_sink.ShownTexts()[0].rfind("The VQ-2 Must be connected to an ECU", 0), 0u);

    // The timer runs while the page is shown and asks for the status.
    EXPECT_TRUE(page.TimerActive());
    auto* status = page.ControlAs<QLabel>(1376);
    // Status 0 shows as "Not Connected".
    page.OnStatusTimer();
    EXPECT_EQ(status->text(), "Not Connected");
    device->SetObdStatus(4, {});
    device->ClearCommandLog();
    // The status timer's next poll asks the device and shows its answer.
    EXPECT_TRUE(tqtest::WaitUntil(
        [&] { return Count(*device, 'j') >= 1 && status->text() == "Connected: ISO 14230 (KWP2000)"; }));
    // Status 4 shows as ISO 14230 (KWP2000).
    EXPECT_GE(Count(*device, 'j'), 1);
    EXPECT_EQ(status->text(), "Connected: ISO 14230 (KWP2000)");
    EXPECT_FALSE(page.NotAnswering());

    // An unanswered poll ends the polling and marks the interface; showing
    // the page again polls anew, and an answer clears the mark.
    device->Switches().silent = true;
    // An unanswered poll stops the timer and shows the notAnswering label.
    page.OnStatusTimer();
    EXPECT_EQ(status->text(), "Not Connected");
    EXPECT_TRUE(page.NotAnswering());
    EXPECT_FALSE(page.TimerActive());
    EXPECT_FALSE(page.findChild<QLabel*>("notAnswering")->isHidden());
    device->Switches().silent = false;
    // Reactivating restarts the timer, and the next answered poll hides the label again.
    page.OnSetActive();
    EXPECT_TRUE(page.TimerActive());
    page.OnStatusTimer();
    EXPECT_FALSE(page.NotAnswering());
    EXPECT_TRUE(page.findChild<QLabel*>("notAnswering")->isHidden());
    // Leaving stops the timer.
    EXPECT_TRUE(page.OnKillActive());
    EXPECT_FALSE(page.TimerActive());
}

// The status line shows its whole frame on every page, the one with the
// sixteen inputs included, and keeps the height of one line of text.
TEST_F(ObdPagesTest, TheStatusLineIsFramedOnEverySideOfEachPage) {
    Connect(13);
    Csheet sheet(106);
    // The pages are created with new and handed to the sheet through AddPage.
    std::vector<ObdPage*> pages = {new CBW1EcuPage, new CBW1InputsPage, new CBW1DTCPage};
    for (ObdPage* page : pages) sheet.AddPage(page);
    sheet.show();
    for (int i = 0; i < int(pages.size()); ++i) {
        SCOPED_TRACE(pages[size_t(i)]->Caption().toStdString());
        ASSERT_TRUE(sheet.SetActivePage(i));
        QApplication::processEvents();
        auto* status = pages[size_t(i)]->ControlAs<QLabel>(1376);
        // The label's height must equal its size hint, one line of text.
        EXPECT_EQ(status->height(), status->sizeHint().height());
        const QImage shot = status->grab().toImage();
        const int w = shot.width(), h = shot.height();
        // The lightness of the label's centre pixel is the reference each edge pixel must be more
        // than 20 below.
        const int inside = QColor(shot.pixel(w / 2, h / 2)).lightness();
        // An edge drawn lighter than the inside vanishes against the page.
        for (const QPoint edge : {QPoint(0, h / 2), QPoint(w - 1, h / 2), QPoint(w / 2, 0), QPoint(w / 2, h - 1)})
            EXPECT_LT(QColor(shot.pixel(edge)).lightness(), inside - 20) << edge.x() << "," << edge.y();
    }
    // Answers No to any question raised while the sheet closes.
    m_sink.Answer(tq::MsgResult::No);
    sheet.done(QDialog::Rejected);
}

} // namespace
