// Trakmere3 against the chain simulator across starts and reconnects: what a
// user sets up on the chain's channels through the menus (name, unit, range,
// colour, lookup table, mixture shown as lambda, fuel ratio) is what the
// channels and their gauges show at the next start and after Disconnect and
// Connect; a device that was replaced, or an input switched to on/off, comes
// with the chain's defaults. Gauges of channels whose stored record was
// damaged wait on placeholders for the chain to bring the channel back.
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
#include "widgetlayout/WidgetLayout.h"

namespace {

namespace dash = tq::dash;
using dash::TheDashboard;
using Step = tqtest::StepRunner::Step;

template <class T>
T* Modal() {
    return dynamic_cast<T*>(QApplication::activeModalWidget());
}

tq::LiveDashboard* Live() { return dynamic_cast<tq::LiveDashboard*>(TheDashboard()); }

// Chooses a dashboard command once the step has returned: what it opens is modal.
bool ChooseLater(int id) {
    if (!TheDashboard() || Modal<QWidget>()) return false;
    QTimer::singleShot(0, [id] { tqtest::Choose(TheDashboard()->Menus()->MenuBar(), id); });
    return true;
}

// The live channel of a device input (device type, input number), and its slot (0-95).
tq::CChannel* DeviceChannel(int type, int input, int* slot = nullptr) {
    tq::CLogDocument* doc = tq::LiveDocument();
    for (int i = 0; doc && i < tq::kAllChannelSlots; ++i)
        if (tq::CChannel* c = doc->SlotAt(i); c && !c->IsComputed() && c->deviceType == type && c->deviceInput == input) {
            if (slot) *slot = i;
            return c;
        }
    return nullptr;
}

// The gauge window showing a channel of that name, or null.
dash::GaugeWindowModel* GaugeOf(const std::string& name) {
    dash::CGaugeSet* set = TheDashboard() ? TheDashboard()->Gauges() : nullptr;
    for (int i = 0; set && i < set->WindowCount(); ++i)
        if (auto* w = set->Window(i); w && w->m_channel && w->m_channel->Name() == name) return w;
    return nullptr;
}

int GaugesOfKind(int kind) {
    dash::CGaugeSet* set = TheDashboard()->Gauges();
    int n = 0;
    for (int i = 0; i < set->WindowCount(); ++i)
        if (auto* w = set->Window(i); w && w->m_definition && w->m_definition->kind == kind) ++n;
    return n;
}

int Placeholders() {
    dash::CGaugeSet* set = TheDashboard()->Gauges();
    int n = 0;
    for (int i = 0; i < set->WindowCount(); ++i)
        if (auto* w = set->Window(i); w && w->m_channel && w->m_channel->IsPlaceholder()) ++n;
    return n;
}

// The connection is up and the chain's channels are built (the `n`th
// rebuild of this run), with nothing modal left open.
Step Rebuilt(int n, int timeoutMs = 15000) {
    return {"the chain's channels, rebuild " + std::to_string(n), timeoutMs, [n] {
                return tqtest::ChainChannelsBuilt(n) && TheDashboard()->Gauges()->WindowCount() > 0;
            }};
}

// "Configure Channel" for a device input, the page filled by `fill`, then OK.
std::vector<Step> ConfigureInput(int type, int input, std::function<void(tq::InConfigure*)> fill) {
    return {{"Configure Channel for input " + std::to_string(input) + " of device type " + std::to_string(type), 5000,
             [=] {
                 int slot = -1;
                 return DeviceChannel(type, input, &slot) && ChooseLater(dash::kCmdConfigureChannelFirst + slot);
             }},
            {"its Configure Input page, filled, OK", 5000, [fill] {
                 auto* page = Modal<tq::InConfigure>();
                 if (!page || !page->isVisible()) return false;
                 fill(page);
                 QTimer::singleShot(0, page, [page] { page->okButton()->click(); });
                 return true;
             }},
            {"the page closed", 5000, [] { return !Modal<QWidget>(); }}};
}

// Once the lookup table editor is up: "Load from File" with that file, then OK.
void LoadTableInNextDialog(const std::string& path) {
    QTimer::singleShot(50, [path] {
        auto* dlg = Modal<tq::CLookupTableDlg>();
        if (!dlg) return LoadTableInNextDialog(path);
        dlg->chooseFile = [path] { return path; };
        for (const char* text : {"Load from File", "OK"})
            for (QPushButton* b : dlg->findChildren<QPushButton*>())
                if (b->text() == QLatin1String(text)) b->click();
    });
}

// The dashboard as it shows now, beside the tests.
bool Shot(const char* name) {
    const char* dir = std::getenv("TRAKMERE_BINARY_DIR");
    return dir && TheDashboard()->grab().save(QString(dir) + "/" + name);
}

void SetText(QLineEdit* edit, const char* text) {
    edit->selectAll();
    QTest::keyClicks(edit, text);
}

// One run of Trakmere3 on a new simulator (extra arguments), through the steps.
void RunWithChain(QApplication& app, const tqtest::TempDir& registry, const tqtest::TempDir& settings,
                  const QStringList& simArgs, std::vector<Step> steps, bool wizardShown = false) {
    QProcess sim;
    ASSERT_NO_FATAL_FAILURE(tqtest::StartSimulatedChain(sim, registry.path(), settings.path(), simArgs));
    tqtest::ShowChainWizard(wizardShown);
    tqtest::StepRunner run;
    run.onFail = [] {
        if (QWidget* m = QApplication::activeModalWidget()) m->close();
        if (auto* d = TheDashboard()) d->close();
    };
    run.steps = std::move(steps);
    EXPECT_EQ(tqtest::RunTrakmere3(app, run, sim), 0);
    EXPECT_EQ(run.failed, "");
}

// While it lives, closes every chain wizard that shows, counting them.
struct WizardWatch {
    WizardWatch() {
        QObject::connect(&timer, &QTimer::timeout, [this] {
            auto* w = Modal<tq::CChanwizard>();
            if (!w || w == last) return;
            last = w;
            ++seen;
            caption = w->windowTitle().toStdString();
            QTimer::singleShot(0, w, [w] { w->reject(); });
        });
        timer.start(50);
    }
    int seen = 0;
    std::string caption;
    QTimer timer;
    tq::CChanwizard* last = nullptr;
};

// Six dials with live values and no placeholder.
Step SixLiveDials(const char* what) {
    return {what, 8000, [] {
                std::vector<float> values;
                return tqtest::LiveGaugeValues(&values) && values.size() == 6 && Placeholders() == 0;
            }};
}

constexpr int kMeter = 0, kBox = 9;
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
        s.push_back({"Disconnect with the toolbar's connect button", 3000, [] {
                         QAction* button = TheDashboard()->Menus()->Button(dash::kBtnConnect);
                         if (tq::Acquisition().runState.load() != 1 || !button->isChecked() || Modal<QWidget>())
                             return false;
                         QTimer::singleShot(0, button, [button] { button->trigger(); });
                         return true;
                     }});
        s.push_back({"disconnected, Connect...", 8000, [] {
                         return tq::Acquisition().runState.load() == 0 && ChooseLater(dash::kCmdConnect);
                     }});
        s.push_back({"connect dialog", 5000, [] {
                         auto* dlg = Modal<tq::CSerialConnectionDlg>();
                         if (!dlg) return false;
                         QTimer::singleShot(0, dlg, [dlg] { dlg->connectButton()->click(); });
                         return true;
                     }});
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

namespace {

// Flips a byte inside the stored description `value` of the chain's channel set.
void DamageChainRecord(const std::string& value) {
    const std::string file = tq::RegistryKey::KeyFilePath(tq::SettingsKeyName() + "\\ZNX");
    std::string bytes = tqtest::FileBytes(file);
    const size_t found = bytes.find(value);
    ASSERT_NE(found, std::string::npos) << value;
    bytes[found + value.size() + 8 + 20] ^= 0x55; // past the name, its type and size: inside the channel's name
    std::ofstream(file, std::ios::binary | std::ios::trunc) << bytes;
}

// The channels of the gauges in the dashboard's hidden template.
std::vector<std::string> StoredGauges(const std::string& settingsDir) {
    const auto hidden = tq::TemplateStore(settingsDir + "/DashTemplates", tq::kTagFrpc).LoadTemplate("\r");
    std::vector<std::string> names;
    if (!hidden || hidden->blob.size() < 4) return names;
    std::vector<dash::GaugeDefinition> defs(dash::kMaxDefinitions);
    const int n = dash::DecodeGaugeBlock(hidden->blob.data(), hidden->blob.size(), defs.data());
    for (int i = 0; i < n; ++i)
        if (defs[size_t(i)].kind != dash::kGaugeEmpty) names.push_back(defs[size_t(i)].channel);
    return names;
}

} // namespace

// The stored records of the 4th and 6th chain channels damaged: their gauges
// stay, bound again when the chain brings the channels; without the chain
// they wait on placeholders and are kept at exit.
TEST(ChainChannelsEndToEnd, GaugesOfDamagedChannelRecordsWaitForTheirChannels) {
    QApplication* app = tqtest::TestApplication();
    tqtest::TempDir registry("tqcdreg"), settings("tqcdset");
    // The first start defines six dials for the first six channels.
    RunWithChain(*app, registry, settings, {}, {Rebuilt(1), SixLiveDials("six live dials")});
    const std::vector<std::string> six = StoredGauges(settings.path());
    ASSERT_EQ(six.size(), 6u);

    ASSERT_NO_FATAL_FAILURE(DamageChainRecord("LogChain_03"));
    ASSERT_NO_FATAL_FAILURE(DamageChainRecord("LogChain_05"));
    RunWithChain(*app, registry, settings, {}, {Rebuilt(1), SixLiveDials("the chain brings both channels to their dials")});
    EXPECT_EQ(StoredGauges(settings.path()), six);

    // Without the chain.
    ASSERT_NO_FATAL_FAILURE(DamageChainRecord("LogChain_03"));
    ASSERT_NO_FATAL_FAILURE(DamageChainRecord("LogChain_05"));
    ASSERT_TRUE(tq::WriteSettingByte("autoconnect", 0));
    setenv("TRAKMERE_HEADLESS_MESSAGES", "1", 1);
    tqtest::StepRunner run;
    run.steps = {{"two dials on placeholders, four on their channels", 15000, [] {
                      if (!TheDashboard() || !TheDashboard()->isVisible() || Modal<QWidget>()) return false;
                      return TheDashboard()->Gauges()->WindowCount() == 6 && Placeholders() == 2 &&
                             GaugeOf("Volts_4") && GaugeOf("Volts_6") && Shot("damaged-records-offline-e2e.png");
                  }}};
    QProcess noChain;
    EXPECT_EQ(tqtest::RunTrakmere3(*app, run, noChain), 0);
    EXPECT_EQ(run.failed, "");
    EXPECT_EQ(StoredGauges(settings.path()), six) << "the placeholders' gauges are kept at exit";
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
