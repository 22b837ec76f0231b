// The Configure Input page and the channel configuration sheet, offscreen:
// what the user types and chooses, what reaches the document, and how the
// sheet's pages follow the chain picture.
#include "chanconfig/widgets/Chanwizard.h"
#include "chanconfig/widgets/InConfigure.h"
#include "formula/UnitConversionLibrary.h"
#include "platform/MessageSink.h"
#include "platform/StringTable.h"
#include "testsupport/QtTestApp.h"
#include "testsupport/TempDir.h"
#include "testsupport/ScreenshotFolder.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QTabBar>
#include <QWheelEvent>

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>

using namespace tq;

namespace {

// Device type values used by the helpers below: kBox for the chained two-input boxes, kMeter for
// the single meter.
constexpr uint8_t kBox = 9;
constexpr uint8_t kMeter = 0;

// Builds an analog channel on one device input with a 0..100 range. A mixture channel starts with
// ratio 14.7 and keeps its constructor's unit; any other channel gets kPa.
std::unique_ptr<CChannel> Input(int id, const std::string& name, uint8_t type, const std::string& device, int input,
                                bool mixture = false) {
    auto c = std::make_unique<CChannel>(id, false, mixture, mixture ? 14.7f : 0.0f);
    c->name = name;
    c->unit = mixture ? c->unit : "kPa";
    c->deviceType = type;
    c->deviceName = device;
    c->deviceInput = uint8_t(input);
    // The accessory list shows an input with this value as None.
    c->accessory = 255;
    c->modeRange = 0;
    c->rangeMin = 0;
    c->rangeMax = 100;
    // Called after every field is set, so the channel's tables match the fields.
    c->RebuildTables();
    return c;
}

struct PagesTest : ::testing::Test {
    void SetUp() override {
        tqtest::TestApplication();
        // Points the registry directory variable at this test's own temporary folder, so a stored
        // setting such as the chain page's don't-show box cannot reach another test; TearDown
        // clears it.
        setenv("TRAKMERE_REGISTRY_DIR", registry.path().c_str(), 1);
    }
    void TearDown() override { unsetenv("TRAKMERE_REGISTRY_DIR"); }
    // The first n devices of a chain, each a box of two inputs "JX12-<k>".
    void Chain(int devices) {
        // Channel ids run 2k+i, so device k owns channels 2k and 2k+1; Chain(8) places sixteen
        // channels on devices JX12-0 to JX12-7.
        for (int k = 0; k < devices; ++k)
            for (int i = 0; i < 2; ++i)
                doc.PlaceAnalog(2 * k + i, Input(2 * k + i, "In" + std::to_string(2 * k + i), kBox,
                                                 "JX12-" + std::to_string(k), i));
    }
    // Sends only a left-button press at x, halfway down the widget; the chain picture acts on the
    // press alone.
    static void Click(QWidget* w, int x) {
        QMouseEvent press(QEvent::MouseButtonPress, QPointF(x, w->height() / 2), Qt::LeftButton, Qt::LeftButton,
                          Qt::NoModifier);
        QCoreApplication::sendEvent(w, &press);
    }
    tqtest::TempDir registry{"tqpagesreg"};
    ScriptedMessageSink sink;
    ScopedMessageSink scoped{&sink};
    // A fresh document for each test; Chain fills it.
    CLogDocument doc;
};

} // namespace

TEST_F(PagesTest, ModalPageStoresTheExpandedRangeAndRefusesBadNames) {
    Chain(1);
    // Channel 1 is the second input of JX12-0.
    InConfigure page(&doc, 1);
    page.OnInitDialog();
    EXPECT_EQ(page.nameEdit()->text(), "In1");
    EXPECT_TRUE(page.expandRadio()->isChecked()); // 0..5 V
    EXPECT_FALSE(page.lookupButton()->isEnabled()); // no table editor given
    page.nameEdit()->setText("2nd");
    // '2nd' is refused. The page shows one message, stays Rejected and leaves the document's name
    // unchanged.
    page.accept();
    EXPECT_EQ(sink.ShownTexts(), std::vector<std::string>{LoadString(36391)});
    EXPECT_EQ(page.result(), QDialog::Rejected);
    EXPECT_EQ(doc.Analog(1)->name, "In1");

    page.nameEdit()->setText("Map_1");
    page.lowValue()->setText("0");
    page.highValue()->setText("100");
    page.lowVolts()->setText("1");
    page.highVolts()->setText("4");
    int inputChanged = 0;
    page.hooks.inputChanged = [&] { ++inputChanged; };
    // Worked: 0..100 over 1..4 V is 100/3 per volt. Expanded to 0..5 V, 0 V gives 0 - 100/3 =
    // -33.333 and 5 V gives 100 + 100/3 = 133.333, so accept stores that range with volts 0 and 5.
    page.accept();
    EXPECT_EQ(page.result(), QDialog::Accepted);
    const CChannel& c = *doc.Analog(1);
    EXPECT_EQ(c.name, "Map_1");
    EXPECT_NEAR(c.rangeMin, -33.333f, 1e-3);
    EXPECT_NEAR(c.rangeMax, 133.333f, 1e-3);
    EXPECT_EQ(c.voltsLow, 0.0f);
    EXPECT_EQ(c.voltsHigh, 5.0f);
    // The hook runs once for the accepted change.
    EXPECT_EQ(inputChanged, 1);

    // Unchanged: the dialog ends as cancelled.
    InConfigure again(&doc, 0);
    again.OnInitDialog();
    // Accepting a page with no edit ends as Rejected.
    again.accept();
    EXPECT_EQ(again.result(), QDialog::Rejected);
}

// "Limit to programmed range" keeps the voltages and values as typed, also
// voltages outside 0..5 V: the page shows them again when it next opens.
TEST_F(PagesTest, LimitToProgrammedRangeKeepsWhatWasTypedOutsideFiveVolts) {
    Chain(1);
    struct Case {
        const char *lowVolts, *highVolts, *low, *high;
        float voltsLow, voltsHigh, min, max;
    };
    const Case cases[] = {
        {"-15", "5", "0", "5", -15.0f, 5.0f, 0.0f, 5.0f},
        {"0", "10", "0", "200", 0.0f, 10.0f, 0.0f, 200.0f},
        {"7", "-2", "10", "90", -2.0f, 7.0f, 90.0f, 10.0f},
    };
    // Each case writes channel 1 and then reopens it, checking both what was stored and what is
    // shown again. The third case typed the volts high to low: they are stored as -2..7 and the
    // values follow the swap, giving 90..10.
    for (const Case& k : cases) {
        SCOPED_TRACE(std::string(k.lowVolts) + " .. " + k.highVolts + " V");
        {
            // The page lives in its own scope, so it is gone before the reopen below reads the
            // document.
            InConfigure page(&doc, 1);
            page.OnInitDialog();
            page.limitRadio()->setChecked(true);
            page.lowValue()->setText(k.low);
            page.highValue()->setText(k.high);
            page.lowVolts()->setText(k.lowVolts);
            page.highVolts()->setText(k.highVolts);
            page.accept();
            EXPECT_EQ(page.result(), QDialog::Accepted);
        }
        const CChannel& c = *doc.Analog(1);
        EXPECT_EQ(c.voltsLow, k.voltsLow);
        EXPECT_EQ(c.voltsHigh, k.voltsHigh);
        EXPECT_EQ(c.rangeMin, k.min);
        EXPECT_EQ(c.rangeMax, k.max);
        InConfigure again(&doc, 1);
        again.OnInitDialog();
        EXPECT_TRUE(again.limitRadio()->isChecked());
        EXPECT_EQ(again.lowVolts()->text().toDouble(), double(k.voltsLow));
        EXPECT_EQ(again.lowValue()->text().toDouble(), double(k.min));
        EXPECT_EQ(again.highValue()->text().toDouble(), double(k.max));
        // Only the first case saves a screenshot, taken of the reopened page.
        if (&k == &cases[0]) {
            again.show();
            EXPECT_TRUE(again.grab().save(
                QString::fromStdString(tqtest::ScreenshotFolder() + "/configure-input-limited.png")));
        }
    }
}

TEST_F(PagesTest, UnitListSeparatorsConversionsAndVolt) {
    Chain(1);
    auto units = CUnitConversionLibrary::FromText("kPa > psi = ou/6.894757\npsi > kPa = ou*6.894757\n"
                                                  "--- gauges --- > x = ou\n");
    InConfigure page(&doc, 0);
    page.hooks.units = units.get();
    page.OnInitDialog();
    QComboBox* unit = page.unitCombo();
    // Emits activated by hand as a user choice would, because setCurrentIndex alone does not emit
    // it and the page reacts only to activated.
    auto choose = [&](const QString& text) {
        const int i = unit->findText(text);
        ASSERT_GE(i, 0) << text.toStdString();
        unit->setCurrentIndex(i);
        Q_EMIT unit->activated(i);
    };
    // A separator line is not a unit: choosing it restores kPa in both the work copy and the
    // combo.
    choose("--- gauges ---");
    EXPECT_EQ(page.work().unit, "kPa");
    EXPECT_EQ(unit->currentText(), "kPa");

    choose("psi");
    EXPECT_EQ(page.work().unit, "psi");
    // Worked: 100 kPa / 6.894757 = 14.5038 psi, shown with two decimals.
    EXPECT_NEAR(page.work().rangeMax, 14.5038f, 1e-3);
    EXPECT_EQ(page.highValue()->text(), "14.50");

    choose("Volt");
    // Choosing Volt resets the range to 0..5.
    EXPECT_EQ(page.work().rangeMin, 0.0f);
    EXPECT_EQ(page.work().rangeMax, 5.0f);

    // With a lookup table each point's value is converted instead.
    InConfigure table(&doc, 1);
    table.hooks.units = units.get();
    auto lut = std::make_unique<LookupTable>();
    lut->points = {{100, 0.5f}, {250, 4.5f}};
    table.work().lookupTable = std::move(lut);
    // The table is set before OnInitDialog, so the page opens with its value fields disabled and
    // table deletion enabled.
    table.OnInitDialog();
    EXPECT_FALSE(table.lowValue()->isEnabled());
    EXPECT_TRUE(table.deleteTableButton()->isEnabled());
    const int psi = table.unitCombo()->findText("psi");
    table.unitCombo()->setCurrentIndex(psi);
    Q_EMIT table.unitCombo()->activated(psi);
    // With a table, each point's value is converted: 250 kPa / 6.894757 = 36.26 psi.
    EXPECT_NEAR(table.work().lookupTable->points[1].value, 36.26f, 1e-2);
    table.DeleteTable();
    // Deleting the table enables the value fields again.
    EXPECT_TRUE(table.lowValue()->isEnabled());
}

TEST_F(PagesTest, DeviceListsAndBitChannelLayout) {
    Chain(1);
    auto bit = std::make_unique<CChannel>(0, false, false, 0.0f);
    bit->kind = znx::kKindBit;
    bit->stoichRatio = 0.0f;
    bit->name = "Switch_1";
    bit->deviceType = kBox;
    bit->deviceName = "JX12-0";
    // Bit slot 0 sits on the same box as the analog inputs.
    doc.PlaceBit(0, std::move(bit));

    InConfigure box(&doc, 1);
    box.show();
    EXPECT_FALSE(box.accessoryList()->isHidden());
    EXPECT_EQ(box.accessoryList()->currentText(), "None");
    // The mode label carries the channel's input number.
    EXPECT_EQ(box.findChild<QLabel*>("static1351")->text(), "Input Mode (ch 1)");
    // The thermocouple amplifier: its modes, and its conversion applies at once.
    Q_EMIT box.accessoryList()->activated(1);
    EXPECT_EQ(box.modeList()->count(), 1);
    EXPECT_EQ(box.work().unit, "degC");
    EXPECT_EQ(box.unitCombo()->currentText(), "degC");
    // The unit and range change as soon as the accessory is chosen, before accept.
    EXPECT_EQ(box.highValue()->text(), "1093");
    box.accept();
    EXPECT_EQ(doc.Analog(0)->accessory, 65); // the device's other input takes the accessory

    // Bit channels are addressed after the analog slots, so kAnalogChannelSlots + 0 opens bit 0.
    InConfigure page(&doc, kAnalogChannelSlots + 0);
    page.show();
    for (QWidget* w : std::initializer_list<QWidget*>{page.nameEdit(), page.colorButton()})
        EXPECT_FALSE(w->isHidden());
    EXPECT_FALSE(page.findChild<QLabel*>("static1346")->isHidden());
    // A bit page hides every analog-only control but keeps the name, colour and its own label.
    for (QWidget* w : std::initializer_list<QWidget*>{page.unitCombo(), page.lowValue(), page.highVolts(),
                                                      page.expandRadio(), page.lookupButton(),
                                                      page.calculatorButton(), page.accessoryList()})
        EXPECT_TRUE(w->isHidden());
    page.nameEdit()->setText("Switch_2");
    page.accept();
    EXPECT_EQ(doc.Bit(0)->name, "Switch_2");
}

TEST_F(PagesTest, VoltsMenuAndConversionCalculator) {
    Chain(1);
    znx::SampleFrame frame{};
    // Slot 1 feeds channel 1. The expected 2.502 V matches 512 × 5 / 1023.
    frame.slots[1].value = 512;
    bool online = true;
    InConfigure page(&doc, 1);
    // Live values plus a frame and an online chain give the volts edit an extra last menu item.
    page.liveValues = true;
    page.hooks.liveFrame = [&] { return &frame; };
    page.hooks.chainOnline = [&] { return online; };
    page.OnInitDialog();
    std::unique_ptr<QMenu> menu(page.lowVolts()->CreateVoltsMenu());
    ASSERT_TRUE(menu);
    QAction* set = menu->actions().back();
    EXPECT_EQ(set->text(), "Set to current input voltage");
    EXPECT_TRUE(set->isEnabled());
    set->trigger();
    EXPECT_EQ(page.lowVolts()->text(), "2.502");
    // Offline, the item is still listed but disabled.
    online = false;
    menu.reset(page.lowVolts()->CreateVoltsMenu());
    EXPECT_FALSE(menu->actions().back()->isEnabled());
    page.hooks.liveFrame = [] { return static_cast<const znx::SampleFrame*>(nullptr); };
    EXPECT_EQ(page.lowVolts()->CreateVoltsMenu(), nullptr); // the standard menu

    page.lowValue()->setText("0");
    page.highValue()->setText("100");
    page.lowVolts()->setText("1");
    page.highVolts()->setText("4");
    // The calculator reads the page's current fields and starts with the high value in its value
    // edit.
    CConversionCalcDlg calc(page);
    EXPECT_EQ(calc.valueEdit()->text(), "100");
    calc.valueEdit()->setText("50");
    ASSERT_TRUE(calc.Calculate());
    // Worked: 50 in 0..100 over 1..4 V gives 1 + 0.5 × 3 = 2.50 V.
    EXPECT_EQ(calc.voltsEdit()->text(), "2.50");
    // Emitting textEdited marks volts as the typed side, so the next Calculate goes from volts to
    // value; setText alone would not emit it.
    Q_EMIT calc.voltsEdit()->textEdited("0");
    calc.voltsEdit()->setText("0");
    ASSERT_TRUE(calc.Calculate());
    // Worked: 0 V is one volt below 1 V, so 0 - 100/3 = -33.33.
    EXPECT_EQ(calc.valueEdit()->text(), "-33.33");
    page.highVolts()->setText("1");
    // Equal low and high volts leave no slope, so Calculate fails and shows a message.
    EXPECT_FALSE(calc.Calculate());
    EXPECT_EQ(sink.ShownTexts().back(), LoadString(120));
}

TEST_F(PagesTest, WizardReportsAnEmptyNameAtOnceAndFinishApplies) {
    Chain(1);
    // With only one device, the chain picture selects it at once and its two input pages already
    // exist.
    CChanwizard sheet("", &doc, true, kStrChannelConfiguration);
    ASSERT_TRUE(sheet.chainPage());
    EXPECT_EQ(sheet.pageCount(), 2); // one device: selected at once, its two inputs
    EXPECT_FALSE(sheet.nextButton()->isHidden());
    sheet.Next();
    InConfigure* first = sheet.channelPage(0);
    ASSERT_EQ(sheet.CurrentPage(), first);
    // Inside the sheet the page's own OK is hidden; Next and Finish take its place.
    EXPECT_TRUE(first->okButton()->isHidden());
    first->nameEdit()->setText("");
    // The empty name is reported as soon as it is set, not when Next is pressed.
    EXPECT_EQ(sink.ShownTexts(), std::vector<std::string>{LoadString(118)});
    sheet.Next(); // refused while the name is missing
    EXPECT_EQ(sheet.CurrentPage(), first);
    first->nameEdit()->setText("Oil_pressure");
    EXPECT_TRUE(first->reportedChanged());
    sheet.Next();
    EXPECT_EQ(sheet.CurrentPage(), sheet.channelPage(1));
    EXPECT_FALSE(sheet.finishButton()->isHidden());
    EXPECT_TRUE(sheet.nextButton()->isHidden());
    sheet.Finish();
    EXPECT_EQ(sheet.result(), QDialog::Accepted);
    EXPECT_EQ(doc.Analog(0)->name, "Oil_pressure");
    // Only the page that was edited marks its channel as edited.
    EXPECT_EQ(doc.Analog(0)->edited, 1);
    EXPECT_EQ(doc.Analog(1)->edited, 0);
}

TEST_F(PagesTest, ChainPictureChoosesDevicesAndScrolls) {
    Chain(8);
    CChanwizard sheet("", &doc, false, kStrChannelConfiguration);
    CZNXWizard* chain = sheet.chainPage();
    ASSERT_TRUE(chain);
    EXPECT_EQ(sheet.pageCount(), 0); // nothing chosen yet
    EXPECT_EQ(sheet.tabs()->count(), 1);
    // With eight devices the picture can scroll by two.
    EXPECT_EQ(chain->scrollBar()->maximum(), 2);
    EXPECT_EQ(chain->hint()->objectName(), "static1376");

    // x = 16 + 48 + 20 lands on device 1, whose first input is channel 2; x = 16 + 20 hits the
    // first cell.
    Click(chain->picture(), 16 + 48 + 20); // device 1
    ASSERT_EQ(sheet.pageCount(), 2);
    EXPECT_EQ(sheet.channelPage(0)->index(), 2);
    EXPECT_EQ(sheet.tabs()->tabText(1), "In2");

    // An edited page is offered for applying before another device's pages come.
    sheet.SetCurrentPage(1);
    sheet.channelPage(0)->nameEdit()->setText("Fuel_p");
    sheet.SetCurrentPage(0);
    // Queues the Yes for the apply prompt that the next device click raises; the edit on page 0 is
    // then written before the pages are rebuilt.
    sink.Answer(MsgResult::Yes);
    chain->scrollBar()->setValue(2);
    EXPECT_EQ(chain->model().firstVisible(), 2);
    // After scrolling by two, the first visible cell is device 2, whose inputs start at channel 4.
    Click(chain->picture(), 16 + 20); // device 2, the first cell now
    EXPECT_EQ(sink.ShownTexts().back(), LoadString(37026) + "JX12-1");
    EXPECT_EQ(doc.Analog(2)->name, "Fuel_p");
    ASSERT_EQ(sheet.pageCount(), 2);
    EXPECT_EQ(sheet.channelPage(0)->index(), 4);
    // Clicking the device already shown keeps its pages, so the chain tab and two input tabs
    // remain.
    Click(chain->picture(), 16 + 20); // the same device again: nothing rebuilt
    EXPECT_EQ(sheet.channelPage(0)->index(), 4);
    EXPECT_EQ(sheet.tabs()->count(), 3);

    chain->dontShowBox()->click();
    // The checkbox writes its setting at once, before Ok.
    EXPECT_TRUE(ReadWizardDontShow(kChainWizardSetting));
    sheet.Ok();
    EXPECT_EQ(sheet.result(), QDialog::Accepted);
}

TEST_F(PagesTest, TabsTurnedByWheelAndKeysShowTheirPage) {
    Chain(2);
    CChanwizard sheet("", &doc, false, kStrChannelConfiguration);
    Click(sheet.chainPage()->picture(), 16 + 20); // device 0: its two inputs
    ASSERT_EQ(sheet.tabs()->count(), 3);
    sheet.SetCurrentPage(0);
    QTabBar* tabs = sheet.tabs();
    // A negative wheel angle (down) moves to the next tab and a positive one to the previous tab,
    // as the right and left arrows do.
    auto wheel = [tabs](int angle) {
        QWheelEvent e(QPointF(5, 5), tabs->mapToGlobal(QPoint(5, 5)), QPoint(), QPoint(0, angle), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(tabs, &e);
    };
    auto key = [tabs](Qt::Key k) {
        QKeyEvent e(QEvent::KeyPress, k, Qt::NoModifier);
        QApplication::sendEvent(tabs, &e);
    };
    const struct {
        const char* how;
        std::function<void()> turn;
        int page;
    } cases[] = {
        {"wheel down", [&] { wheel(-120); }, 1},
        {"right arrow", [&] { key(Qt::Key_Right); }, 2},
        {"wheel up", [&] { wheel(120); }, 1},
        {"left arrow", [&] { key(Qt::Key_Left); }, 0},
    };
    // The cases run in order from page 0, each starting where the previous one left off.
    for (const auto& c : cases) {
        c.turn();
        EXPECT_EQ(tabs->currentIndex(), c.page) << c.how;
        EXPECT_EQ(sheet.CurrentPage(), sheet.Page(c.page)) << c.how;
    }
}

TEST_F(PagesTest, PresetListsAndSingleMeters) {
    Chain(3);
    // A preset list that names only a device absent from the chain yields no pages and sets
    // dontShow.
    CChanwizard none("JX12-7", &doc, true, kStrLogChainChanged);
    EXPECT_TRUE(none.dontShow());
    EXPECT_EQ(none.PageTotal(), 0);
    // The absent name is skipped; JX12-2 gives channels 4 and 5, and the preset title is used.
    CChanwizard preset("JX12-7,JX12-2", &doc, true, kStrLogChainChanged);
    EXPECT_EQ(preset.windowTitle().toStdString(), LoadString(kStrLogChainChanged));
    ASSERT_EQ(preset.pageCount(), 2);
    EXPECT_EQ(preset.channelPage(0)->index(), 4);
    EXPECT_EQ(preset.chainPage()->hint()->objectName(), "static1377");

    CLogDocument meter;
    meter.PlaceAnalog(0, Input(0, "AFR", kMeter, "VQ1", 0, true));
    for (int i = 1; i < 8; ++i) meter.PlaceAnalog(i, Input(i, "In" + std::to_string(i), kMeter, "VQ1", i));
    // A meter document gets its own title and meter page, with six input pages whose last is
    // flagged lastPage.
    CChanwizard sheet("", &meter, true, kStrChannelConfiguration);
    EXPECT_EQ(sheet.windowTitle().toStdString(), LoadString(37024));
    ASSERT_TRUE(sheet.meterPage());
    EXPECT_EQ(sheet.pageCount(), 6);
    EXPECT_TRUE(sheet.channelPage(5)->lastPage);
    sheet.Next();
    sheet.Back(); // page 1 was shown before the accessory changes
    CVQ1Wizard* page = sheet.meterPage();
    EXPECT_EQ(page->accessoryList()->currentText(), "None");
    // Choosing Pressure Sensor on the meter page marks the input pages to reapply their
    // conversion. Page 1 takes accessory 66 and unit PSIa only when it is next shown.
    Q_EMIT page->accessoryList()->activated(page->accessoryList()->findText("Pressure Sensor"));
    sheet.Next();
    sheet.Next();
    InConfigure* shown = sheet.channelPage(1);
    ASSERT_EQ(sheet.CurrentPage(), shown);
    EXPECT_EQ(shown->work().accessory, 66);
    EXPECT_EQ(shown->work().modeRange, 0);
    EXPECT_EQ(shown->work().unit, "PSIa"); // reapplied on showing
    EXPECT_TRUE(sheet.channelPage(3)->reapplyConversion);
    EXPECT_EQ(sheet.channelPage(0)->work().unit, meter.Analog(0)->unit); // the mixture input keeps its own
}

namespace {

// Sets the global extended-mixture option for one scope and always turns it off at the end, so
// later rows and tests start with it off.
struct ExtendedMixture {
    explicit ExtendedMixture(bool on) { SetExtendedMixtureRange(on); }
    ~ExtendedMixture() { SetExtendedMixtureRange(false); }
};

} // namespace

// OK on a page whose fields were only looked at changes nothing: the shown
// texts are the numbers rounded to their decimals, and a mixture channel's
// disabled fields never stood for its range.
TEST_F(PagesTest, AnUntouchedPageKeepsTheRangeAndEveryValue) {
    struct Row {
        std::string name;
        bool extended;
        std::function<std::unique_ptr<CChannel>()> make;
    };
    // Rows cover mixture channels at four fuel ratios with the option off and on, a mixture read
    // from a recorded description, and plain inputs whose numbers have more decimals than the page
    // shows.
    std::vector<Row> rows;
    for (float fuel : {14.7f, 15.5f, 6.4f, 9.0f})
        for (bool extended : {false, true})
            rows.push_back({"fuel " + std::to_string(fuel) + (extended ? ", extended" : ""), extended, [fuel] {
                                auto c = std::make_unique<CChannel>(0, false, true, 1.0f);
                                c->SetStoichRatioValue(fuel); // as "Set Fuel type" does
                                return c;
                            }});
    rows.push_back({"recorded 5500 steps, option off", false, [] {
                        CChannel src(0, false, true, 14.7f);
                        ChannelDescription d;
                        d.record.configured = 1;
                        src.ToInputDescription(d);
                        // Steps are set after ToInputDescription, so the record carries 5500 while
                        // the option stays off.
                        d.record.steps = 5500;
                        return CChannel::FromInputDescription(d, MixtureStepsFrom::Record);
                    }});
    rows.push_back({"three decimals, 0..5 V", false, [] {
                        auto c = Input(0, "Oil", kBox, "JX12-0", 0);
                        c->rangeMin = 0.125f;
                        c->rangeMax = 10.375f;
                        c->RebuildTables();
                        return c;
                    }});
    rows.push_back({"AFR-like line over 0..5 V", false, [] {
                        auto c = Input(0, "Wide", kBox, "JX12-0", 0);
                        c->rangeMin = 7.35f;
                        c->rangeMax = 22.3881f;
                        c->RebuildTables();
                        return c;
                    }});
    rows.push_back({"programmed voltages of three decimals", false, [] {
                        auto c = Input(0, "Temp", kBox, "JX12-0", 0);
                        c->voltsLow = 0.255f;
                        c->voltsHigh = 4.745f;
                        c->rangeMin = -40.125f;
                        c->rangeMax = 150.375f;
                        c->RebuildTables();
                        return c;
                    }});
    for (const Row& r : rows) {
        // The option is set once per row, covering both the modal pass and the wizard pass.
        ExtendedMixture option(r.extended);
        for (bool wizard : {false, true}) {
            const std::string row = r.name + (wizard ? ", wizard page" : ", modal");
            // Each pass places a fresh channel, so the wizard pass never sees what the modal pass
            // did.
            doc.PlaceAnalog(0, r.make());
            // A copy taken before the page opens, so every field can be compared afterwards.
            const CChannel before(*doc.Analog(0));
            InConfigure page(&doc, 0);
            page.wizardMode = wizard;
            page.OnInitDialog();
            if (wizard) {
                // An untouched wizard page reports no change, and ApplyChanges returns 0.
                page.NotifyChanged();
                EXPECT_FALSE(page.reportedChanged()) << row;
                EXPECT_EQ(page.ApplyChanges(), 0) << row;
            } else {
                page.accept();
                EXPECT_EQ(page.result(), QDialog::Rejected) << row;
            }
            const CChannel& after = *doc.Analog(0);
            EXPECT_EQ(after.rangeMin, before.rangeMin) << row;
            EXPECT_EQ(after.rangeMax, before.rangeMax) << row;
            EXPECT_EQ(after.voltsLow, before.voltsLow) << row;
            EXPECT_EQ(after.voltsHigh, before.voltsHigh) << row;
            EXPECT_EQ(after.steps, before.steps) << row;
            EXPECT_TRUE(after.valueTable == before.valueTable) << row;
        }
    }
    // No row may have raised any message.
    EXPECT_TRUE(sink.ShownTexts().empty());
}

// The meter's mixture input: its Input Mode sets the channel's display kind
// with the document's ratio, and its Input Range neither stretches the
// channel's codes nor switches the extended option.
TEST_F(PagesTest, MixtureInputModeSetsTheDisplayKind) {
    struct Row {
        const char* name;
        bool extended;
        int mode;   // item of the mode list: 0 "Lambda", 1 "Air/Fuel Ratio"
        int range;  // item of the range list: 0 normal, 1 extended
        int32_t kind;
        float ratio;
    } rows[] = {
        {"AFR, normal", false, 1, 0, znx::kKindAfr, 15.5f},
        {"AFR, extended item, option off", false, 1, 1, znx::kKindAfr, 15.5f},
        {"lambda, extended item, option off", false, 0, 1, znx::kKindLambda, 1.0f},
        {"AFR, option on", true, 1, 0, znx::kKindAfr, 15.5f},
    };
    for (const Row& r : rows) {
        ExtendedMixture option(r.extended);
        // Steps follow the option alone, 5500 when on and 1024 when off; the range item never
        // changes them.
        const int steps = r.extended ? 5500 : 1024;
        doc.stoichRatio = 15.5f;
        auto meter = Input(0, "Lambda", kMeter, "VQ1-0", 0, true);
        meter->SetMixtureMode(r.mode == 0 ? 1 : 0, 15.5f); // start from the other kind
        doc.PlaceAnalog(0, std::move(meter));
        InConfigure page(&doc, 0);
        page.show();
        ASSERT_EQ(page.modeList()->count(), 2) << r.name;
        // Mode first, then range, in the order a user picks them.
        Q_EMIT page.modeList()->activated(r.mode);
        Q_EMIT page.rangeList()->activated(r.range);
        EXPECT_EQ(page.unitCombo()->currentText().toStdString(), r.kind == znx::kKindAfr ? "AFR" : "Lambda") << r.name;
        page.accept();
        EXPECT_EQ(page.result(), QDialog::Accepted) << r.name;
        const CChannel& c = *doc.Analog(0);
        EXPECT_EQ(c.kind, r.kind) << r.name;
        EXPECT_EQ(c.unit, r.kind == znx::kKindAfr ? "AFR" : "Lambda") << r.name;
        EXPECT_EQ(c.steps, steps) << r.name;
        EXPECT_NEAR(c.rangeMin, 0.5 * r.ratio, 1e-4) << r.name;
        // Worked for AFR normal: min = 0.5 × 15.5 = 7.75 and max = (0.5 + 1023/1000) × 15.5 =
        // 23.6065. Lambda uses ratio 1.
        EXPECT_NEAR(c.rangeMax, (0.5 + (steps - 1) / 1000.0) * r.ratio, 2e-3 * r.ratio) << r.name;
        // Code 500 maps to exactly one ratio.
        EXPECT_NEAR(c.CodeToValue(500), 1.0 * r.ratio, 1e-3 * r.ratio) << r.name;
        // The low four bits of modeRange keep the chosen range item even while the option is off.
        EXPECT_EQ(c.modeRange & 0x0F, r.range) << r.name;
        // Accept never switches the global option.
        EXPECT_EQ(ExtendedMixtureRange(), r.extended) << r.name;
    }
}
