// Trakmere3 against the chain simulator: the input mode, range and accessory
// a user chooses in Configure Input (and on the single meter's wizard page)
// stay with their inputs after Disconnect and Connect and at the next start
// on a new simulator; a mode set on the device itself brings the chain's
// description. Two identical input boxes that change places each keep their
// own configuration, told apart by serial; a box not seen before comes with
// the chain's defaults, without the wizard.
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QTimer>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "ChainSteps.h"
#include "SimulatedChain.h"
#include "app/LiveDashboard.h"
#include "chanconfig/widgets/Chanwizard.h"
#include "chanconfig/widgets/InConfigure.h"
#include "dashboard/DashboardCommands.h"
#include "dashboard/GaugeSetupDlg.h"
#include "document/LogDocument.h"
#include "platform/RegistryKey.h"
#include "settings/Settings.h"
#include "testsupport/QtTestApp.h"
#include "testsupport/TempDir.h"

namespace {

using namespace tqtest;
namespace dash = tq::dash;

constexpr uint8_t kThermoAmp = 65;

// Chooses an item of one of the page's lists by its text, as a click would.
bool ChooseItem(QComboBox* list, const char* text) {
    const int i = list->findText(text);
    if (i < 0) return false;
    list->setCurrentIndex(i);
    Q_EMIT list->activated(i);
    return true;
}

void Pick(QComboBox* list, const char* text) { EXPECT_TRUE(ChooseItem(list, text)) << text; }

// The Configure Input page's filling: a mode from its list, then a name.
std::function<void(tq::InConfigure*)> ModeAndName(const char* mode, const char* name) {
    return [mode, name](tq::InConfigure* page) {
        Pick(page->modeList(), mode);
        SetText(page->nameEdit(), name);
    };
}

// Steps one after another.
void Append(std::vector<Step>& to, std::vector<Step> more) {
    for (Step& s : more) to.push_back(std::move(s));
}

// The picture of the dashboard once its dials show live values.
Step Picture(const char* file) {
    return {std::string("a picture of the dashboard: ") + file, 5000, [file] {
                std::vector<float> values;
                return LiveGaugeValues(&values) && Shot(file);
            }};
}

// The box's first input reads RPM as EngRPM; the meter's inputs 2 and 4
// (device inputs 1 and 3) are EGT2 through the thermocouple amplifier and
// Typed4, each on its dial.
Step AsConfigured(const char* what) {
    return {what, 5000, [] {
                const tq::CChannel* rpm = DeviceChannel(kBox, 0);
                const tq::CChannel* egt = DeviceChannel(kMeter, 1);
                const tq::CChannel* typed = DeviceChannel(kMeter, 3);
                if (!rpm || !egt || !typed) return false;
                EXPECT_EQ(rpm->name, "EngRPM");
                EXPECT_EQ(rpm->unit, "RPM");
                EXPECT_EQ(rpm->modeRange, 0x10);
                EXPECT_EQ(rpm->rangeMax, 10230.0f);
                EXPECT_EQ(egt->name, "EGT2");
                EXPECT_EQ(egt->unit, "degC");
                EXPECT_EQ(egt->rangeMax, 1093.0f);
                EXPECT_EQ(typed->name, "Typed4");
                for (int input = 1; input <= 5; ++input)
                    EXPECT_EQ(DeviceChannel(kMeter, input)->accessory, kThermoAmp) << input;
                const tq::dash::GaugeWindowModel* egtDial = GaugeOf("EGT2");
                const tq::dash::GaugeWindowModel* typedDial = GaugeOf("Typed4");
                EXPECT_TRUE(egtDial && !egtDial->m_channel->IsPlaceholder());
                EXPECT_TRUE(typedDial && !typedDial->m_channel->IsPlaceholder());
                EXPECT_EQ(Placeholders(), 0);
                return true;
            }};
}

} // namespace

// Configure Channel: Volts_1 of the box becomes EngRPM in mode "RPM"; the
// meter's input 2 takes the "Thermocouple Amplifier" (the page fits it to
// the meter's other inputs) and the name EGT2, its input 4 the name Typed4.
TEST(ChainInputChoicesEndToEnd, ChosenModeAndAccessoryComeBackAfterReconnectAndRestart) {
    QApplication* app = TestApplication();
    TempDir registry("tqicreg"), settings("tqicset");
    RunWithChain(*app, registry, settings, {}, [] {
        std::vector<Step> s = {Rebuilt(1), SixLiveDials("six dials defined")};
        Append(s, ConfigureInput(kBox, 0, ModeAndName("RPM", "EngRPM")));
        Append(s, ConfigureInput(kMeter, 1, [](tq::InConfigure* page) {
                   Pick(page->accessoryList(), "Thermocouple Amplifier");
                   SetText(page->nameEdit(), "EGT2");
               }));
        Append(s, ConfigureInput(kMeter, 3, [](tq::InConfigure* page) { SetText(page->nameEdit(), "Typed4"); }));
        s.push_back(AsConfigured("as configured"));
        Append(s, DisconnectAndConnect());
        s.push_back(Rebuilt(2));
        s.push_back(AsConfigured("as configured after Disconnect and Connect"));
        s.push_back(Picture("chain-input-choices-reconnect-e2e.png"));
        return s;
    }());

    // The next start, on a new simulator.
    RunWithChain(*app, registry, settings, {},
                 {Rebuilt(1), AsConfigured("as configured after a restart"),
                  Picture("chain-input-choices-restart-e2e.png")});

    // The box's first input set to thermocouple on the device itself: the
    // chain's description of it; the meter's inputs stay as configured.
    RunWithChain(*app, registry, settings, {"--mode", "2:0:64"},
                 {Rebuilt(1), {"the chain's thermocouple input", 5000, [] {
                                   const tq::CChannel* box = DeviceChannel(kBox, 0);
                                   if (!box) return false;
                                   EXPECT_EQ(box->name, "EGT_1");
                                   EXPECT_EQ(box->unit, "degC");
                                   EXPECT_EQ(box->modeRange, 0x40);
                                   EXPECT_EQ(DeviceChannel(kMeter, 1)->name, "EGT2");
                                   EXPECT_EQ(DeviceChannel(kMeter, 3)->name, "Typed4");
                                   return true;
                               }}});
}

// A chain of a meter alone: the Configuration Wizard opens on the meter's
// own page, where the accessory chosen goes to all its inputs.
TEST(ChainInputChoicesEndToEnd, AccessoryChosenOnTheMeterPageComesBack) {
    QApplication* app = TestApplication();
    TempDir registry("tqimreg"), settings("tqimset");
    const QStringList meterAlone = {"--chain", "0:6"};
    // The meter's wizard that a new single meter brings is left for the menu's.
    setenv("TRAKMERE_REGISTRY_DIR", registry.path().c_str(), 1);
    {
        tq::RegistryKey key;
        ASSERT_TRUE(key.Create(tq::SettingsKeyName()));
        key.WriteDword("VQ1dlwizard", 1);
    }
    RunWithChain(*app, registry, settings, meterAlone,
                 {Rebuilt(1),
                  {"Configuration Wizard...", 3000, [] { return ChooseLater(dash::kCmdConfigurationWizard); }},
                  {"the meter's page: Thermocouple Amplifier; each channel's page shown, OK", 5000,
                   [] {
                       auto* sheet = Modal<tq::CChanwizard>();
                       if (!sheet || !sheet->meterPage() || !sheet->isVisible()) return false;
                       Pick(sheet->meterPage()->accessoryList(), "Thermocouple Amplifier");
                       QTimer::singleShot(0, sheet, [sheet] {
                           for (int i = 1; i < sheet->PageTotal(); ++i) sheet->SetCurrentPage(i);
                           sheet->Ok();
                       });
                       return true;
                   }},
                  {"the meter's inputs on the amplifier", 5000,
                   [] {
                       if (Modal<QWidget>()) return false;
                       for (int input = 1; input <= 5; ++input)
                           if (DeviceChannel(kMeter, input)->accessory != kThermoAmp) return false;
                       return true;
                   }},
                  DisconnectAndConnect()[0], DisconnectAndConnect()[1], DisconnectAndConnect()[2], Rebuilt(2),
                  {"the accessory after Disconnect and Connect", 3000, [] {
                       for (int input = 1; input <= 5; ++input)
                           EXPECT_EQ(DeviceChannel(kMeter, input)->accessory, kThermoAmp) << input;
                       return true;
                   }}});
    RunWithChain(*app, registry, settings, meterAlone,
                 {Rebuilt(1), {"the accessory at the next start", 3000, [] {
                                   for (int input = 1; input <= 5; ++input)
                                       EXPECT_EQ(DeviceChannel(kMeter, input)->accessory, kThermoAmp) << input;
                                   return true;
                               }}});
}

namespace {

// Two input boxes of one type after the meter; the serials of the boxes at
// chain positions 2 and 3.
QStringList TwoBoxes(int second, int third) {
    return {"--chain", "0:6,9:5,9:5", "--serial", QString("2:%1").arg(second), "--serial", QString("3:%1").arg(third)};
}

const char kSecond[] = "JX12-2", kThird[] = "JX12-3";

// The first input of the box at that chain position.
const tq::CChannel* BoxInput(const char* device) { return DeviceChannel(kBox, 0, nullptr, device); }

} // namespace

// Input 1 of one box reads EGT, of the other boost. The boxes swapped, each
// keeps its own configuration; a box not seen before at a known position
// comes with the chain's defaults, and no wizard asks about it.
TEST(ChainInputChoicesEndToEnd, IdenticalBoxesKeepTheirOwnConfigurationWhenSwapped) {
    QApplication* app = TestApplication();
    TempDir registry("tqisreg"), settings("tqisset");
    RunWithChain(*app, registry, settings, TwoBoxes(11, 22), [] {
        std::vector<Step> s = {Rebuilt(1)};
        Append(s, ConfigureInput(kBox, 0, ModeAndName("Thermocouple", "EGT"), kSecond));
        Append(s, ConfigureInput(kBox, 0, ModeAndName("Pressure", "Boost"), kThird));
        s.push_back({"EGT and Boost", 3000, [] {
                         return BoxInput(kSecond)->name == "EGT" && BoxInput(kThird)->name == "Boost";
                     }});
        // A dial for each, so the dashboard shows where they went.
        for (const char* name : {"EGT", "Boost"}) {
            s.push_back({"Add new gauge...", 3000, [] { return ChooseLater(dash::kCmdAddGauge); }});
            s.push_back({std::string("a dial for ") + name, 5000, [name] {
                             auto* dlg = Modal<dash::CGaugeSetupDlg>();
                             if (!dlg) return false;
                             dlg->ChooseChannel(dlg->ChannelList()->findText(name));
                             QTimer::singleShot(0, dlg, [dlg] { dlg->accept(); });
                             return true;
                         }});
            s.push_back({std::string("its dial shows") + name, 5000, [name] { return !Modal<QWidget>() && GaugeOf(name); }});
        }
        return s;
    }());

    // The names of the boxes' first inputs, each on its dial.
    auto boxes = [](const char* what, const char* atSecond, const char* atThird) -> Step {
        return {what, 5000, [atSecond, atThird] {
                    const tq::CChannel* second = BoxInput(kSecond);
                    const tq::CChannel* third = BoxInput(kThird);
                    if (!second || !third) return false;
                    EXPECT_EQ(second->name, atSecond);
                    EXPECT_EQ(third->name, atThird);
                    for (const tq::CChannel* c : {second, third}) {
                        const char* unit = c->name == "EGT" ? "degC" : c->name == "Boost" ? "PSIa" : "Volts";
                        EXPECT_EQ(c->unit, unit) << c->name;
                        const dash::GaugeWindowModel* dial = GaugeOf(c->name);
                        if (c->name != "Volts_1") {
                            EXPECT_TRUE(dial && !dial->m_channel->IsPlaceholder()) << c->name;
                        }
                    }
                    return true;
                }};
    };
    WizardWatch noWizard;
    RunWithChain(*app, registry, settings, TwoBoxes(22, 11),
                 {Rebuilt(1), boxes("swapped: each box's own", "Boost", "EGT"),
                  Picture("chain-swapped-boxes-e2e.png"), DisconnectAndConnect()[0], DisconnectAndConnect()[1],
                  DisconnectAndConnect()[2], Rebuilt(2), boxes("the same after Disconnect and Connect", "Boost", "EGT")},
                 true);
    RunWithChain(*app, registry, settings, TwoBoxes(33, 11),
                 {Rebuilt(1), boxes("a box not seen before: defaults", "Volts_1", "EGT")}, true);
    EXPECT_EQ(noWizard.seen, 0);
}
