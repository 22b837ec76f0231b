// The input pages of the input boxes and the thermocouple interface against
// simulated devices: the function lists, the sensor dialogs, Program with
// its chain record, leaving with and without programming.

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "PageFixture.h"
#include "platform/ByteCodec.h"
#include "vqchain/LogChain.h"
#include "vqchain/MainChain.h"
#include "vqdevice/DeviceIdentity.h"
#include "vqdevice/Identification.h"
#include "vqdevice/ImageStores.h"
#include "vqpages/InputBoxPages.h"
#include "vqpages/MountingPictures.h"
#include "vqpages/ThermocouplePage.h"

namespace {

using namespace vq;
using Bytes = std::vector<uint8_t>;

// Collects the list's texts in order, so a whole function list can be compared at once.
std::vector<std::string> Items(QComboBox* list) {
    std::vector<std::string> items;
    for (int i = 0; i < list->count(); ++i) items.push_back(list->itemText(i).toStdString());
    return items;
}

// Each test builds a property sheet over a freshly identified simulated box. A new main logging
// chain is set up for each test, and the chain record is what Program is expected to update.
class InputBoxPagesTest : public pagetest::PageTest {
protected:
    void SetUp() override {
        PageTest::SetUp();
        // The chain's process state is reset before Init, so records from earlier tests cannot be
        // found by name.
        CLogChain::ResetProcessStateForTest();
        MainChain().Init(CLogChain::kMainCapacity);
        InstallInputBoxHooks();
    }
    // The current sheet is cleared before the sheet is destroyed, so no dangling current pointer
    // is left behind. The reader hook is removed before the base fixture closes the link.
    void TearDown() override {
        Csheet::SetCurrent(nullptr);
        m_sheet.reset();
        SetInputBoxConfigReader(nullptr);
        PageTest::TearDown();
    }
    // The sheet with a blank first tab and the input pages after it.
    std::shared_ptr<vqsim::SimDevice> Open(int type, int inputs = 5) {
        auto device = Connect(type);
        m_sheet = std::make_unique<Csheet>(106);
        Csheet::SetCurrent(m_sheet.get());
        // Tab 0 is a blank page, so input i sits on tab i + 1, which Show relies on.
        m_sheet->AddPage(new CPropertyPage("Main"));
        for (int i = 0; i < inputs; ++i) {
            m_pages.push_back(new CAuxPage(i));
            m_sheet->AddPage(m_pages.back());
        }
        // Every page receives the whole list of pages, and only the first page registers the
        // device in the chain.
        for (CAuxPage* p : m_pages) p->SetPages(m_pages);
        m_pages.front()->RegisterInChain();
        m_sheet->SetActivePage(0);
        return device;
    }
    // Activating a tab returns false when the page being left refuses to go. The test expects that
    // switch to succeed.
    CAuxPage* Show(int input) {
        EXPECT_TRUE(m_sheet->SetActivePage(input + 1));
        return m_pages[size_t(input)];
    }
    // Choose sets the index and then calls the page's handler directly, so the sensor dialog and
    // the modified state follow the choice just as they would for a user.
    static void Choose(CAuxPage* page, const std::string& text) {
        auto* list = page->ControlAs<QComboBox>(1214);
        const int i = list->findText(QString::fromStdString(text));
        ASSERT_GE(i, 0) << text;
        list->setCurrentIndex(i);
        page->OnFunctionChange(i);
    }
    static std::string Selected(CAuxPage* page) {
        return page->ControlAs<QComboBox>(1214)->currentText().toStdString();
    }
    // Program stores its channels in the chain record found under the device's name; it is null if
    // the page never registered.
    ChainDevice* Record() { return MainChain().FindByName(DeviceName()); }

    std::unique_ptr<Csheet> m_sheet;
    std::vector<CAuxPage*> m_pages;
};

// The mask byte for an input decides which functions its list offers. On input 0 of box 2, going
// from 0x83 to 0x93 adds custom RPM, speed and frequency, and 0xB3 also adds DWELL.
TEST_F(InputBoxPagesTest, TheMaskOffersTheFunctionsOfEachInput) {
    struct Case {
        int type, input;
        uint8_t mask;
        std::vector<std::string> items;
    };
    const Case cases[] = {
        {2, 0, 0x83, {"RPM (0..10230)", "RPM (0..20460)", "external 0..5 Volt"}},
        {2, 0, 0x93, {"RPM (0..10230)", "RPM (0..20460)", "Custom RPM range", "Speed sensor", "Measure Frequency",
                      "external 0..5 Volt"}},
        {2, 0, 0xB3, {"RPM (0..10230)", "RPM (0..20460)", "Custom RPM range", "Speed sensor", "Measure Frequency",
                      "DWELL / Duty cycle", "external 0..5 Volt"}},
        {2, 1, 0x1C, {"Side Force (0..2g)", "Side Force (0..1g)", "Side Force (0..0.25g)"}},
        {2, 4, 0x07, {"Acceleration (0..2g)", "Acceleration (0..1g)", "Acceleration (0..0.25g)"}},
        {12, 1, 0x83, {"Speed sensor", "Measure Frequency", "DWELL / Duty cycle", "external 0..5 Volt"}},
        {12, 0, 0x81, {"Custom RPM range", "Speed sensor", "Measure Frequency", "external 0..5 Volt"}},
    };
    for (const Case& c : cases) {
        // The trace value is type * 10 + input, so 120 reads as type 12, input 0.
        SCOPED_TRACE(c.type * 10 + c.input);
        Open(c.type, c.type == 12 ? 4 : 5);
        // The mask is written after Open has downloaded the store but before the page is shown, so
        // the list is built from the patched byte.
        Stores().inputBox[ibox::kMask + size_t(c.input)] = c.mask;
        EXPECT_EQ(Items(Show(c.input)->ControlAs<QComboBox>(1214)), c.items);
        // The fixture is torn down and set up again for every case, because each case needs a
        // different box type and page count.
        TearDown();
        m_pages.clear();
        SetUp();
    }
}

// Choosing the speed sensor enables Program and shows the dialog with the box's pulses, which
// decode as 806.6875 and are shown as 806.73. Program sends the image, where byte 60 holds entry 4
// and byte 108 holds the pulse word, and the extension with the new record. The record's first
// channel becomes mph, and no message is shown.
TEST_F(InputBoxPagesTest, ASpeedSensorProgramsItsEntryFrequencyAndChannel) {
    auto device = Open(2);
    CAuxPage* page = Show(0);
    EXPECT_EQ(Selected(page), "RPM (0..10230)");
    EXPECT_NE(dynamic_cast<CRpmSensingHost*>(page->SensorDialog()), nullptr);
    EXPECT_FALSE(page->ControlAs<QPushButton>(1231)->isEnabled());

    Choose(page, "Speed sensor");
    auto* speedo = dynamic_cast<CSpeedo*>(page->SensorDialog());
    ASSERT_NE(speedo, nullptr);
    EXPECT_EQ(speedo->ControlAs<QLineEdit>(1277)->text().toStdString(), "806.73");
    EXPECT_TRUE(page->ControlAs<QPushButton>(1231)->isEnabled());
    page->ControlAs<QPushButton>(1231)->click();

    EXPECT_FALSE(page->Modified());
    const Bytes image = LastData(*device, 'C'), ext = LastData(*device, 'E');
    ASSERT_EQ(image.size(), 148u);
    EXPECT_EQ(image[60], 4);
    EXPECT_EQ(tq::LoadLE16(&image[108]), 22);  // trunc(806.726 / 36 + 0.5)
    ASSERT_EQ(ext.size(), 64u);
    EXPECT_EQ(Bytes(ext.begin(), ext.begin() + 3), (Bytes{0x23, 0x32, 0x6B}));
    ChainDevice* record = Record();
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->channels[0].block.kind, 16);
    EXPECT_STREQ(record->channels[0].block.unit, "mph");
    EXPECT_EQ(record->rec.deviceConfig[60], 4);
    EXPECT_TRUE(m_sink.ShownTexts().empty());
}

// Every channel is marked with kind 99 first, so any channel rebuilt by Program loses the mark.
// Calling Program with no change sends nothing. After the maximum speed changes, only channel 4 is
// rebuilt, with a maximum of 200.
TEST_F(InputBoxPagesTest, OnlyAChangedSensorRebuildsItsChannel) {
    auto device = Open(2);
    ChainDevice* record = Record();
    ASSERT_NE(record, nullptr);
    ASSERT_EQ(record->channels[4].block.kind, 16);  // input 5 is the vqsim's speed sensor
    for (ChainChannel& c : record->channels) c.block.kind = 99;  // marks what is rebuilt

    CAuxPage* page = Show(4);
    page->OnProgram();  // nothing changed: nothing sent, nothing rebuilt
    EXPECT_EQ(Count(*device, 'C'), 0);
    auto* speedo = dynamic_cast<CSpeedo*>(page->SensorDialog());
    ASSERT_NE(speedo, nullptr);
    speedo->OnMaxSpeedChange(1);
    page->OnProgram();
    EXPECT_EQ(Count(*device, 'C'), 1);
    EXPECT_EQ(record->channels[4].block.kind, 16);
    EXPECT_FLOAT_EQ(record->channels[4].block.max, 200);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(record->channels[size_t(i)].block.kind, 99) << i;
}

// Answering No when leaving a changed tab sends nothing and restores the device's selection on the
// next visit. Answering Yes programs on the way out, and DWELL is stored as entry 5.
TEST_F(InputBoxPagesTest, LeavingWithNoForgetsTheChange) {
    auto device = Open(2);
    CAuxPage* page = Show(0);
    Choose(page, "external 0..5 Volt");
    EXPECT_EQ(page->SensorDialog(), nullptr);
    m_sink.Answer(tq::MsgResult::No);
    Show(1);
    EXPECT_EQ(Count(*device, 'C'), 0);
    Show(0);
    EXPECT_EQ(Selected(page), "RPM (0..10230)");
    EXPECT_FALSE(page->ControlAs<QPushButton>(1231)->isEnabled());

    // Yes programs on the way out.
    Choose(page, "DWELL / Duty cycle");
    m_sink.Answer(tq::MsgResult::Yes);
    Show(2);
    EXPECT_EQ(LastData(*device, 'C').at(60), 5);
}

// Values outside 10 Hz to 15 kHz, and any text that is not a number, make the sheet refuse to
// leave the tab and show the range message. The two limits themselves are accepted, and each is
// stored as its Hz value at byte 108.
TEST_F(InputBoxPagesTest, RefusedSensorValuesAndLostRepliesKeepThePage) {
    auto device = Open(2);
    CAuxPage* page = Show(0);
    Choose(page, "Measure Frequency");
    auto* freq = dynamic_cast<CFreqsens*>(page->SensorDialog());
    ASSERT_NE(freq, nullptr);
    EXPECT_EQ(freq->ControlAs<QLineEdit>(1273)->text().toStdString(), "1000.00");
    for (const char* text : {"9.99", "15000.5", "abc", "nan"}) {
        freq->ControlAs<QLineEdit>(1273)->setText(text);
        m_sink.Answer(tq::MsgResult::Yes);
        EXPECT_FALSE(m_sheet->SetActivePage(2)) << text;
        EXPECT_EQ(m_sink.ShownTexts().back(), "Full scale frequency must be between 10Hz and 15 kHz");
    }
    EXPECT_EQ(Count(*device, 'C'), 0);
    for (const char* text : {"10", "15000"}) {
        freq->ControlAs<QLineEdit>(1273)->setText(text);
        page->SetModified();
        page->OnProgram();
        EXPECT_EQ(tq::LoadLE16(&LastData(*device, 'C').at(108)), uint16_t(std::atoi(text))) << text;
    }

    // With the box silent, Program reports the access error and leaves the page modified. The
    // store keeps 15000, the last value the box accepted.
    device->Switches().silent = true;
    freq->ControlAs<QLineEdit>(1273)->setText("2000");
    page->SetModified();
    page->OnProgram();
    EXPECT_EQ(m_sink.ShownTexts().back(), "Can't access device");
    EXPECT_TRUE(page->Modified());
    EXPECT_EQ(tq::LoadLE16(Stores().inputBox.data() + 108), 15000);  // the store keeps what the device has
}

// The dialog refuses pulses below 360 per mile, and it also refuses pulses too high for the
// maximum speed. Switching units and back reproduces the pulses to within 1e-3.
TEST_F(InputBoxPagesTest, SpeedDialogLimitsAndTheCalculator) {
    Open(2);
    CAuxPage* page = Show(4);
    auto* speedo = dynamic_cast<CSpeedo*>(page->SensorDialog());
    ASSERT_NE(speedo, nullptr);
    speedo->ControlAs<QLineEdit>(1277)->setText("100");
    EXPECT_FALSE(speedo->Store());
    EXPECT_EQ(m_sink.ShownTexts().back(), "Minimum is 360 pulses per mile");
    speedo->ControlAs<QLineEdit>(1277)->setText("600000");
    EXPECT_FALSE(speedo->Store());
    EXPECT_EQ(m_sink.ShownTexts().back(), "Resulting pulse frequency too high at max speed");

    // Units there and back keep the pulses up to single precision.
    speedo->ControlAs<QLineEdit>(1277)->setText("806.726");
    ASSERT_TRUE(speedo->Store());
    speedo->OnUnits(1274);
    EXPECT_EQ(speedo->ControlAs<QLineEdit>(1277)->text().toStdString(), "501.38");
    speedo->OnUnits(1275);
    EXPECT_NEAR(speedo->Pulses(), 806.726f, 1e-3);

    struct Case {
        bool metric, wheel;
        const char *pulses, *diameter, *ratio;
        float expected;
    };
    // Each calculator case gives a sensor place, pulses, a tire diameter and, on the axle, a
    // ratio, and the result must come within 0.05 of the expected pulse figure.
    const Case cases[] = {{true, true, "1", "635", "", 501.27f}, {false, false, "4", "25", "3.73", 12036.33f}};
    for (const Case& c : cases) {
        CSpeedcalc calc(c.metric);
        calc.OnSensorPlace(c.wheel ? 1241 : 1242);
        calc.ControlAs<QLineEdit>(1244)->setText(c.pulses);
        calc.ControlAs<QLineEdit>(1246)->setText(c.diameter);
        if (!c.wheel) calc.ControlAs<QLineEdit>(1257)->setText(c.ratio);
        calc.OnOK();
        EXPECT_EQ(calc.result(), QDialog::Accepted);
        EXPECT_NEAR(calc.Pulses(), c.expected, 0.05);
    }
    // A diameter of 3 inches is below the 4-inch limit, so OK shows the message and the dialog is
    // not accepted.
    CSpeedcalc bad(false);
    bad.ControlAs<QLineEdit>(1246)->setText("3");
    bad.OnOK();
    EXPECT_EQ(m_sink.ShownTexts().back(), "Tire diameter must be between 4\" and 118\"");
    EXPECT_NE(bad.result(), QDialog::Accepted);
}

// On the interface, input 0 opens as custom RPM with 8000 and 4 cylinders. After 6000 is entered,
// Program writes the 69-byte form, and its first mode block holds 0x1770 (6000) and 4.
TEST_F(InputBoxPagesTest, TheInterfacesCustomRpmRangeGoesBackIntoItsForm) {
    auto device = Open(12, 4);
    CAuxPage* page = Show(0);
    EXPECT_EQ(Selected(page), "Custom RPM range");
    auto* host = dynamic_cast<CRpmSensingHost*>(page->SensorDialog());
    ASSERT_NE(host, nullptr);
    EXPECT_EQ(host->Sensing()->ControlAs<QLineEdit>(1263)->text().toStdString(), "8000");
    EXPECT_EQ(host->Sensing()->ControlAs<QComboBox>(1264)->currentIndex(), 3);  // 4 cylinders
    host->Sensing()->ControlAs<QLineEdit>(1263)->setText("6000");
    page->SetModified();
    page->OnProgram();
    const Bytes form = LastData(*device, 'C');
    ASSERT_EQ(form.size(), 69u);
    EXPECT_EQ(Bytes(form.begin() + 4, form.begin() + 8), (Bytes{2, 0x70, 0x17, 4}));

    // Input 3's VR choice is only on its page.
    EXPECT_FALSE(page->ControlAs<QCheckBox>(1374)->isVisibleTo(page));
    CAuxPage* third = Show(2);
    EXPECT_TRUE(third->ControlAs<QCheckBox>(1374)->isVisibleTo(third));
    third->ControlAs<QCheckBox>(1374)->click();
    third->OnProgram();
    EXPECT_EQ(LastData(*device, 'C').at(64), 1);
}

// The name dialog shows the box's name and accepts at most 8 characters.
TEST_F(InputBoxPagesTest, TheNameDialogAndTheFirmwareReload) {
    auto device = Open(2);
    CZelpinfo info(nullptr);
    info.OnInitDialog();
    auto* edit = static_cast<QLineEdit*>(info.NameEdit());
    EXPECT_EQ(edit->text().toStdString(), device->Name());
    EXPECT_EQ(edit->maxLength(), 8);
    EXPECT_TRUE(edit->isEnabled());

    Bytes image = device->ConfigImage();
    // The simulated box's image is changed behind the pages, so only a reload after the firmware
    // update can show the new entry.
    image[60] = 1;  // the new firmware starts input 1 at RPM (0..20460)
    device->SetConfigImage(image);
    Show(0);
    // After the refresh, leaving the tab and coming back must show the new selection. The chain
    // record's copy of the image follows it as well.
    m_pages.front()->RefreshAfterFirmwareUpdate();
    Show(1);
    EXPECT_EQ(Selected(Show(0)), "RPM (0..20460)");
    EXPECT_EQ(Record()->rec.deviceConfig[60], 1);
}

class ThermocouplePageTest : public pagetest::PageTest {};

// Each of the four pages shows and edits its own bit of the range byte 0x05. Changing page 1 to
// index 1 sets its bit, so Program sends 0x07 and disables Program again.
TEST_F(ThermocouplePageTest, EachPageEditsItsBitOfTheRangeByte) {
    auto device = Connect(11);
    ASSERT_EQ(Stores().image1[0], 0x05);
    std::vector<std::unique_ptr<CFJ4Page1>> pages;
    for (int i = 0; i < 4; ++i) {
        pages.push_back(std::make_unique<CFJ4Page1>(i));
        pages.back()->OnSetActive();
    }
    const char* shown[4] = {"CHT Range", "EGT Range", "CHT Range", "EGT Range"};
    for (int i = 0; i < 4; ++i) EXPECT_EQ(pages[size_t(i)]->RangeList()->currentText().toStdString(), shown[i]);

    CFJ4Page1& second = *pages[1];
    second.OnRangeChange(1);
    EXPECT_TRUE(second.ProgramButton()->isEnabled());
    second.OnProgram();
    EXPECT_EQ(LastData(*device, 'C'), Bytes{0x07});
    EXPECT_FALSE(second.ProgramButton()->isEnabled());

    // Leaving a change with No sends nothing; the next visit shows the device's range.
    CFJ4Page1& fourth = *pages[3];
    fourth.OnSetActive();
    fourth.OnRangeChange(1);
    m_sink.Answer(tq::MsgResult::No);
    EXPECT_TRUE(fourth.OnKillActive());
    EXPECT_EQ(Count(*device, 'C'), 1);
    fourth.OnSetActive();
    EXPECT_EQ(fourth.RangeList()->currentText().toStdString(), "EGT Range");
    fourth.OnRangeChange(0);  // the range in force: no change
    EXPECT_FALSE(fourth.ProgramButton()->isEnabled());
}

} // namespace

namespace {

using namespace vq;

// The dialog opens with 36 teeth and 1 missing. The offset is stored in tenths of a degree, so
// -179.96 becomes -1799 and 180.01 becomes 1800, while 180.1 is refused. A checked extra tooth
// gives -1 at 118. Refused cases leave the earlier words in place, so only accepted cases are
// checked.
TEST_F(InputBoxPagesTest, TheTriggerWheelDialogChecksTeethAndOffset) {
    Open(2);
    CAuxPage* page = Show(0);
    CAdvsens wheel(page);
    wheel.OnInitDialog();
    EXPECT_EQ(wheel.ControlAs<QLineEdit>(1235)->text().toStdString(), "36");
    EXPECT_EQ(wheel.ControlAs<QLineEdit>(1236)->text().toStdString(), "1");
    struct Case {
        const char *teeth, *missing, *offset;
        bool extra, ok;
        int word116, word118, word120;
    };
    const Case cases[] = {
        {"2", "1", "0", false, false, 0, 0, 0},          {"1", "", "10", false, true, 1, 0, 100},
        {"36", "1", "-179.96", false, true, 36, 1, -1799}, {"36", "1", "180.01", false, true, 36, 1, 1800},
        {"36", "1", "180.1", false, false, 0, 0, 0},     {"36", "", "0", true, true, 36, -1, 0},
        {"36", "5", "0", false, false, 0, 0, 0},         {"4", "3", "0", false, false, 0, 0, 0},
        {"121", "1", "0", false, false, 0, 0, 0},
        {"36", "1", "nan", false, false, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.teeth) + "/" + c.missing + "/" + c.offset);
        wheel.ControlAs<QLineEdit>(1235)->setText(c.teeth);
        wheel.ControlAs<QLineEdit>(1236)->setText(c.missing);
        wheel.ControlAs<QLineEdit>(1237)->setText(c.offset);
        wheel.ControlAs<QCheckBox>(1280)->setChecked(c.extra);
        ASSERT_EQ(wheel.Store(), c.ok);
        if (!c.ok) continue;
        // Bit 15 of word 116 is masked off, so only the tooth count is compared.
        EXPECT_EQ(tq::LoadLE16(page->Image() + 116) & 0x7FFF, c.word116);
        EXPECT_EQ(int16_t(tq::LoadLE16(page->Image() + 118)), c.word118);
        EXPECT_EQ(int16_t(tq::LoadLE16(page->Image() + 120)), c.word120);
    }
    // The edge button sets bit 15 of word 110 and marks the page modified.
    wheel.OnEdge(1267);
    EXPECT_TRUE(tq::LoadLE16(page->Image() + 110) & 0x8000);
    EXPECT_TRUE(page->Modified());
}

} // namespace

namespace {

using namespace vq;

// Pixels that are not the widget's plain background: what a drawing put there.
int DrawnPixels(QWidget* w) {
    // The top-left pixel is taken as the background, so every pixel that differs from it counts as
    // drawn.
    const QImage image = w->grab().toImage();
    const QRgb background = image.pixel(0, 0);
    int n = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) n += image.pixel(x, y) != background;
    return n;
}

void SaveShot(QWidget* w, const std::string& name) {
    // Shots go to the screenshots folder under TRAKMERE_BINARY_DIR, or under the working directory
    // when that variable is unset.
    const char* bin = std::getenv("TRAKMERE_BINARY_DIR");
    const std::filesystem::path out = std::filesystem::path(bin ? bin : ".") / "screenshots";
    std::filesystem::create_directories(out);
    w->grab().save(QString::fromStdString((out / name).string()));
}

// The acceleration and side-force dialog shows the travel direction and the
// two ways the box can be built in, each beside its button; a click on a
// picture chooses its orientation.
TEST_F(InputBoxPagesTest, TheAccelerationDialogPicturesTheOrientations) {
    Open(2);
    // A mask of 0x07 on input 4 offers the acceleration functions, as in the mask test.
    Stores().inputBox[ibox::kMask + 4] = 0x07;
    CAuxPage* page = Show(4);
    Choose(page, "Acceleration (0..2g)");
    auto* dialog = dynamic_cast<CAccelSens*>(page->SensorDialog());
    ASSERT_NE(dialog, nullptr);
    // The sheet is shown before any checks, because isVisible and grab need the dialog on screen.
    m_sheet->show();
    for (int id : {207, 162, 208}) {
        SCOPED_TRACE(id);
        auto* picture = dynamic_cast<MountingPictureControl*>(dialog->Control(id));
        ASSERT_NE(picture, nullptr);
        EXPECT_TRUE(picture->isVisible());
        // A picture passes only if more than a tenth of its area differs from its background.
        EXPECT_GT(DrawnPixels(picture), picture->width() * picture->height() / 10);
    }
    EXPECT_NE(dialog->Control(162)->grab().toImage(), dialog->Control(208)->grab().toImage());
    // No made-up words beside the pictures.
    EXPECT_TRUE(dialog->ControlAs<QRadioButton>(1231)->text().isEmpty());
    EXPECT_TRUE(dialog->ControlAs<QRadioButton>(1229)->text().isEmpty());
    // Clicking a picture checks the radio button beside it and sets the working orientation: 208
    // gives 0 and 162 gives 1.
    QTest::mouseClick(dialog->Control(208), Qt::LeftButton);
    EXPECT_TRUE(dialog->ControlAs<QRadioButton>(1229)->isChecked());
    EXPECT_EQ(InputBoxWorking().orientation, 0);
    QTest::mouseClick(dialog->Control(162), Qt::LeftButton);
    EXPECT_TRUE(dialog->ControlAs<QRadioButton>(1231)->isChecked());
    EXPECT_EQ(InputBoxWorking().orientation, 1);
    SaveShot(dialog, "vqconfig3_acceleration_dialog.png");
    SaveShot(m_sheet.get(), "vqconfig3_acceleration_sheet.png");
}

// Tabs whose inputs attach dialogs of different sizes, or none: the sheet
// keeps one size throughout, the one its largest page needs.
TEST_F(InputBoxPagesTest, TheSheetKeepsOneSizeOnEveryTab) {
    // The size is taken after the first round of events, once the sheet has laid out. Every tab,
    // including those without a dialog, must keep that size.
    Open(2);
    m_sheet->show();
    QApplication::processEvents();
    const QSize first = m_sheet->size();
    for (int tab = 0; tab < m_sheet->PageCount(); ++tab) {
        SCOPED_TRACE(tab);
        ASSERT_TRUE(m_sheet->SetActivePage(tab));
        QApplication::processEvents();
        EXPECT_EQ(m_sheet->size(), first);
        SaveShot(m_sheet.get(), "vqconfig3_input_box_sheet_tab" + std::to_string(tab) + ".png");
    }
}

} // namespace
