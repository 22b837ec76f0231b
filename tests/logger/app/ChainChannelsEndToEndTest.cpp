// Trakmere3 against the chain simulator across starts and reconnects: what a
// user sets up on the chain's channels through the menus (name, unit, range,
// colour, lookup table, mixture shown as lambda, fuel ratio) is what the
// channels and their gauges show at the next start and after Disconnect and
// Connect; a device that was replaced, or an input switched to on/off, comes
// with the chain's defaults.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QMenuBar>
#include <QProcess>
#include <QComboBox>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QTest>
#include <QTimer>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "MenuBarChoice.h"
#include "acquisition/AcquisitionThread.h"
#include "SerialConnectionDlg.h"
#include "ChainSteps.h"
#include "SimulatedChain.h"
#include "TraceColorsChoice.h"
#include "app/LiveDashboard.h"
#include "chanconfig/widgets/Chanwizard.h"
#include "chanconfig/widgets/InConfigure.h"
#include "dashboard/DashboardCommands.h"
#include "dashboard/DashboardMenus.h"
#include "dashboard/GaugeDefinition.h"
#include "dashboard/GaugeSet.h"
#include "dashboard/GaugeSetupDlg.h"
#include "document/AcquisitionState.h"
#include "document/LogDocument.h"
#include "files/TemplateStore.h"
#include "inputtableswidgets/LookupTableDlg.h"
#include "logwindow/panes/SessionDialogs.h"
#include "platform/RegistryKey.h"
#include "platform/StringTable.h"
#include "testsupport/QtTestApp.h"
#include "testsupport/TempDir.h"
#include "testsupport/WhenShown.h"
#include "widgetlayout/WidgetLayout.h"

namespace {

namespace dash = tq::dash;
using namespace tqtest;
using dash::TheDashboard;

// Once the lookup table editor is up: "Load from File" with that file, then OK.
void LoadTableInNextDialog(const std::string& path) {
    WhenModal<tq::CLookupTableDlg>([path](tq::CLookupTableDlg& dlg) {
        dlg.chooseFile = [path] { return path; };
        for (const char* text : {"Load from File", "OK"})
            for (QPushButton* b : dlg.findChildren<QPushButton*>())
                if (b->text() == QLatin1String(text)) b->click();
    });
}

// The sample chain's meter reports its mixture input as an air/fuel ratio.
const QStringList kAfrMeter = {"--mode", "1:0:16"};

} // namespace

// Configured once, the channels come back at each start and after Disconnect
// and Connect; replaced devices and inputs switched to on/off do not take
// what was configured for what was there before.
TEST(ChainChannelsEndToEnd, ConfigurationComesBackAtStartAndReconnect) {
    QApplication* app = tqtest::TestApplication();
    tqtest::TempDir registry("tqccreg"), settings("tqccset"), files("tqccfiles");
    const std::string table = files / "oil.txt";
    std::ofstream(table) << "degC Volt\n-40 0.5\n60 2.5\n150 4.5\n";
    int colours = 0;
    auto mixture = [] { return DeviceChannel(kMeter, 0); };

    // A fresh start: Volts_3 of the meter becomes RPM (unit, range, colour),
    // the box's last input takes a lookup table, the mixture shows as lambda.
    RunWithChain(*app, registry, settings, kAfrMeter, [&] {
        std::vector<Step> s = {Rebuilt(1), SixLiveDials("six dials defined"),
                               {"the mixture as lambda", 3000, [&] {
                                    return mixture() && mixture()->kind == znx::kKindAfr &&
                                           ChooseLater(dash::kCmdMixtureLambda);
                                }},
                               {"lambda shown", 3000, [&] { return mixture()->kind == znx::kKindLambda; }}};
        for (Step& c : ConfigureInput(kMeter, 2, [&](tq::InConfigure* page) {
                 SetText(page->nameEdit(), "RPM");
                 SetText(page->unitCombo()->lineEdit(), "rpm");
                 SetText(page->lowValue(), "0");
                 SetText(page->highValue(), "8000");
                 // The colour picked on the wheel's right rim: red.
                 tqtest::OperateNextTraceColorsDialog(0.0, true, "", &colours);
                 page->colorButton()->click();
             }))
            s.push_back(c);
        for (Step& c : ConfigureInput(kBox, 4, [&](tq::InConfigure* page) {
                 LoadTableInNextDialog(table);
                 page->lookupButton()->click();
             }))
            s.push_back(c);
        s.push_back({"the dial reads RPM, the box's input its table", 5000, [] {
                         const tq::CChannel* box = DeviceChannel(kBox, 4);
                         return GaugeOf("RPM") && box && box->lookupTable && box->lookupTable->points.size() == 3;
                     }});
        return s;
    }());
    ASSERT_EQ(colours, 1);

    // Each channel as configured: in the menu, in the document, on its gauge.
    auto asConfigured = [&](const char* what) -> Step {
        return {what, 3000, [&] {
                    int slot = -1;
                    const tq::CChannel* rpm = DeviceChannel(kMeter, 2, &slot);
                    const tq::CChannel* box = DeviceChannel(kBox, 4);
                    QAction* item = tqtest::FindItem(TheDashboard()->Menus()->MenuBar(),
                                                     dash::kCmdConfigureChannelFirst + slot);
                    const dash::GaugeWindowModel* gauge = GaugeOf("RPM");
                    EXPECT_TRUE(rpm && item && item->text() == "RPM");
                    if (!rpm || !box || !gauge) return false;
                    EXPECT_EQ(rpm->unit, "rpm");
                    EXPECT_EQ(rpm->rangeMax, 8000.0f);
                    EXPECT_EQ(rpm->GetColor(), 0x0000FFu);
                    EXPECT_FALSE(gauge->m_channel->IsPlaceholder());
                    EXPECT_EQ(Placeholders(), 0);
                    EXPECT_EQ(mixture()->kind, znx::kKindLambda);
                    EXPECT_TRUE(box->lookupTable && box->lookupTable->points.size() == 3);
                    EXPECT_NEAR(box->valueTable[512], 60.0f, 1.0f);
                    return true;
                }};
    };

    // The next start on a new simulator; then Disconnect and Connect, after
    // a range and the horizontal redline of a polar gauge were changed.
    RunWithChain(*app, registry, settings, kAfrMeter, [&] {
        std::vector<Step> s = {Rebuilt(1), asConfigured("as configured after the start"),
                               {"a picture of the dashboard", 3000, [] {
                                    std::vector<float> values;
                                    return tqtest::LiveGaugeValues(&values) && Shot("chain-channels-restart-e2e.png");
                                }}};
        for (Step& c : ConfigureInput(kMeter, 1, [](tq::InConfigure* page) {
                 SetText(page->lowValue(), "0");
                 SetText(page->highValue(), "100");
             }))
            s.push_back(c);
        s.push_back({"Add new gauge...", 3000, [] { return ChooseLater(dash::kCmdAddGauge); }});
        s.push_back({"a polar gauge: Volts_4 over Volts_2, both with a redline", 5000, [] {
                         auto* dlg = Modal<dash::CGaugeSetupDlg>();
                         if (!dlg) return false;
                         // A polar gauge needs a second channel of its first one's unit.
                         dlg->ChooseChannel(dlg->ChannelList()->findText("Volts_4"));
                         static_cast<QScrollBar*>(tq::FindControl(dlg, 1359))->setValue(2);
                         dlg->ClickStyleCell(4 - dlg->Model().ScrollPos());
                         QComboBox* second = dlg->SecondList();
                         const int h = second->findText("Volts_2");
                         second->setCurrentIndex(h);
                         Q_EMIT second->activated(h);
                         dlg->MarkRadio(dash::kMarkRedline)->click();
                         SetText(dlg->MarkEdit(), "1");
                         SetText(dlg->RedlineEdit(), "4");
                         SetText(static_cast<QLineEdit*>(tq::FindControl(dlg, 1043)), "20");
                         SetText(static_cast<QLineEdit*>(tq::FindControl(dlg, 1044)), "30");
                         QTimer::singleShot(0, dlg, [dlg] { dlg->accept(); });
                         return true;
                     }});
        s.push_back({"the polar gauge shows; Volts_2 keeps its redline", 5000, [] {
                         const tq::CChannel* c = DeviceChannel(kMeter, 1);
                         return !Modal<QWidget>() && GaugesOfKind(dash::kGaugePolar) == 1 && c->gauge.limit1 == 20.0f &&
                                c->gauge.limit2 == 30.0f;
                     }});
        for (Step& c : DisconnectAndConnect()) s.push_back(c);
        s.push_back(Rebuilt(2));
        s.push_back(asConfigured("as configured after reconnecting"));
        s.push_back({"a picture of the dashboard after reconnecting", 3000, [] {
                         std::vector<float> values;
                         return GaugesOfKind(dash::kGaugePolar) == 1 && tqtest::LiveGaugeValues(&values) &&
                                Shot("chain-channels-reconnect-e2e.png");
                     }});
        s.push_back({"the range and redline of this run", 3000, [] {
                         const tq::CChannel* c = DeviceChannel(kMeter, 1);
                         EXPECT_EQ(c->rangeMax, 100.0f);
                         EXPECT_EQ(c->gauge.limit1, 20.0f);
                         EXPECT_EQ(c->gauge.limit2, 30.0f);
                         return true;
                     }});
        return s;
    }());

    // The box's last input switched to on/off: a bit channel with the
    // chain's defaults; the devices are the same, so no wizard.
    WizardWatch noWizard;
    RunWithChain(
        *app, registry, settings, kAfrMeter + QStringList{"--bits", "1"},
        {Rebuilt(1),
         {"a bit channel with defaults", 3000,
          [] {
              int slot = -1;
              const tq::CChannel* c = DeviceChannel(kBox, 4, &slot);
              if (!c) return false;
              EXPECT_EQ(c->kind, znx::kKindBit);
              EXPECT_EQ(c->name, "Switch_5");
              EXPECT_FALSE(c->lookupTable);
              EXPECT_GE(slot, znx::kBitSlotBase);
              return DeviceChannel(kMeter, 2)->name == "RPM";
          }}},
        true);
    EXPECT_EQ(noWizard.seen, 0);

    // The box replaced by another kind of box: its inputs come with the
    // chain's defaults and the wizard offers the new device.
    WizardWatch wizard;
    RunWithChain(*app, registry, settings, kAfrMeter + QStringList{"--chain", "0:6,2:5"},
                 {Rebuilt(1),
                  {"the new box's inputs with defaults", 3000,
                   [] {
                       const tq::CChannel* c = DeviceChannel(2, 4);
                       if (!c) return false;
                       EXPECT_EQ(c->kind, znx::kKindVoltage);
                       EXPECT_FALSE(c->lookupTable);
                       EXPECT_EQ(c->name, "VQN3_2_Volts_5");
                       return DeviceChannel(kMeter, 2)->name == "RPM";
                   }}},
                 true);
    EXPECT_EQ(wizard.seen, 1);
    EXPECT_EQ(wizard.caption, tq::LoadString(tq::kStrLogChainChanged));
}

// A custom fuel ratio chosen with "Use device settings" off is the ratio of
// the next start: its menu item checked, the mixture channels read against it.
TEST(ChainChannelsEndToEnd, CustomFuelRatioAfterARestart) {
    QApplication* app = tqtest::TestApplication();
    tqtest::TempDir registry("tqcfreg"), settings("tqcfset");
    auto mixture = [] { return DeviceChannel(kMeter, 0); };
    RunWithChain(*app, registry, settings, {},
                 {Rebuilt(1),
                  {"Show Mixture as AFR", 3000, [] { return ChooseLater(dash::kCmdMixtureAfr); }},
                  {"Use device settings off", 3000,
                   [&] { return mixture()->kind == znx::kKindAfr && ChooseLater(dash::kCmdFuelFromDevice); }},
                  {"Custom setting...", 3000, [] { return ChooseLater(dash::kCmdFuelCustom); }},
                  {"15.55 in the fuel dialog, OK", 3000,
                   [] {
                       auto* dlg = Modal<tq::CFuelPropertiesDlg>();
                       if (!dlg) return false;
                       SetText(dlg->Edit(), "15.55");
                       QTimer::singleShot(0, dlg, [dlg] { dlg->accept(); });
                       return true;
                   }},
                  {"the live ratio", 3000, [] { return std::fabs(tq::LiveDocument()->stoichRatio - 15.55f) < 0.06f; }}});
    EXPECT_EQ(tq::ReadSettingInt("autoafr", -1), 0);

    bool gasoline = true, custom = false;
    RunWithChain(*app, registry, settings, {},
                 {Rebuilt(1), {"the fuel menu and the mixture channel", 3000, [&] {
                                   QMenuBar* bar = TheDashboard()->Menus()->MenuBar();
                                   for (QAction* top : bar->actions())
                                       if (top->menu()) Q_EMIT top->menu()->aboutToShow();
                                   gasoline = tqtest::FindItem(bar, dash::kCmdFuelGasoline)->isChecked();
                                   custom = tqtest::FindItem(bar, dash::kCmdFuelCustom)->isChecked();
                                   EXPECT_NEAR(tq::LiveDocument()->stoichRatio, 15.55f, 0.06f);
                                   EXPECT_EQ(mixture()->kind, znx::kKindAfr);
                                   EXPECT_NEAR(mixture()->stoichRatio, 15.55f, 0.06f);
                                   return true;
                               }}});
    EXPECT_FALSE(gasoline);
    EXPECT_TRUE(custom);
}
