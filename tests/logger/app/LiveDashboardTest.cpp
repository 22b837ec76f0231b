#include <gtest/gtest.h>

#include <cerrno>

#include <QAction>
#include <QApplication>
#include <QMouseEvent>
#include <QScrollBar>

#include "acquisition/AcquisitionEvents.h"
#include "app/LiveDashboard.h"
#include "app/PlaybackWiring.h"
#include "dashboard/PlaybackDlg.h"
#include "document/Session.h"
#include "logwindow/LogGraphDlg.h"
#include "dashboard/DashboardCommands.h"
#include "logwindow/panes/SessionDialogs.h"
#include <QTimer>
#include "dashboard/DocumentGaugeSet.h"
#include "dashboard/GaugeSet.h"
#include "dashboard/GaugeSetupDlg.h"
#include "files/LogFile.h"
#include "logwindow/LogCommands.h"
#include "dashboard/Skin.h"
#include "document/AcquisitionState.h"
#include "platform/MessageSink.h"
#include "platform/StringTable.h"
#include "testsupport/QtTestApp.h"
#include "testsupport/TempDir.h"
#include "testsupport/WhenShown.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

using tq::CChannel;

namespace {

class TestLink final : public tq::LiveDocumentLink {
public:
    using LiveDocumentLink::LiveDocumentLink;
    bool ChainOnline() const override { return true; }
    void SetChainOnline(bool) override {}
    void StopAcquisition() override {}
    int ReadFrame(znx::SampleFrame*) override { return 1; }
    bool UserDisconnected() const override { return false; }
};

class CountingDashboard final : public tq::LiveDashboard {
public:
    using LiveDashboard::LiveDashboard;
    using LiveDashboard::RebuildChannelMenus;
    void RebuildChannelMenus() override { ++menuBuilds; }
    int menuBuilds = 0;
};

// A chain of devices, each with two voltage inputs.
class FakeChain final : public tq::IChainInputs {
public:
    int GetInputCount(int src, int* n) override {
        *n = src == 0 ? int(devices.size()) * 2 : 0;
        return 0;
    }
    int GetInputDescription(int, int i, tq::ChannelDescription* out) override {
        znx::InputDescription& r = out->record;
        r = znx::InputDescription{};
        r.id = i;
        std::snprintf(r.name, sizeof r.name, "%s_%d", devices[size_t(i / 2)].c_str(), i % 2);
        std::strcpy(r.unit, "V");
        std::snprintf(r.deviceName, sizeof r.deviceName, "%s", devices[size_t(i / 2)].c_str());
        r.deviceType = 7;
        r.kind = znx::kKindVoltage;
        r.deviceInput = uint8_t(i % 2);
        r.accessory = r.modeRange = 255;
        r.rangeMax = 5.0f;
        r.steps = 1024;
        r.voltsHigh = 5.0f;
        return 0;
    }
    // Each record as "name@id"; a commit stores the pending records as one set.
    // With `diskFull` a commit fails as the library's does on a full disk.
    int StoreInputDescription(int op, const tq::ChannelDescription* d) override {
        if (op == 1 && d) pending.push_back(std::string(d->record.name) + "@" + std::to_string(d->record.id));
        if (op == 0 && !pending.empty() && diskFull) {
            pending.clear();
            errno = ENOSPC;
            return 1;
        }
        if (op == 0 && !pending.empty()) stored.push_back(std::move(pending)), pending.clear();
        return 0;
    }
    bool diskFull = false;
    std::vector<std::string> devices;
    std::vector<std::string> pending;
    std::vector<std::vector<std::string>> stored;
};

struct LiveDashboardTest : tqtest::AppFirst, ::testing::Test {
    tqtest::TempDir registry{"tqlivereg"};
    tqtest::TempDir settings{"tqliveset"};
    tq::ScriptedMessageSink sink;
    std::unique_ptr<tq::ScopedMessageSink> scoped;
    tq::dash::DocumentGaugeSetFactory gaugeFactory;
    FakeChain chain;
    tq::DocumentServices savedServices;
    tq::CLogDocument live;
    std::unique_ptr<TestLink> link;
    std::unique_ptr<CountingDashboard> dash;

    void SetUp() override {
        setenv("TRAKMERE_REGISTRY_DIR", registry.path().c_str(), 1);
        setenv("TRAKMERE_SETTINGS_DIR", settings.path().c_str(), 1);
        scoped = std::make_unique<tq::ScopedMessageSink>(&sink);
        tq::dash::CurrentSkin() = tq::dash::SkinState();
        tq::dash::CurrentSkin().skinLoaded = true;
        savedServices = tq::Services();
        tq::Services().gauges = &gaugeFactory;
        tq::Services().chain = &chain;
        live.ClearChannels();
        live.stoichRatio = 14.7f;
    }
    // Builds the dashboard over the document's channels as they are now.
    void Open() {
        live.ResetGaugeSet(nullptr);
        link = std::make_unique<TestLink>(&live);
        dash = std::make_unique<CountingDashboard>(&live, tq::dash::GaugeSetOf(live), link.get(), settings.path());
        dash->askNoGauges = [](std::string* name) { name->clear(); return true; };
        dash->resize(600, 400);
        dash->OnInitDialog();
        QApplication::sendPostedEvents();  // "No gauges defined" is asked from the event loop
    }
    void TearDown() override {
        dash.reset();
        tq::Services() = savedServices;
        tq::Acquisition().afrMultiplier.store(0.0f);
        tq::Acquisition().chainOnline.store(0);
        scoped.reset();
        unsetenv("TRAKMERE_REGISTRY_DIR");
        unsetenv("TRAKMERE_SETTINGS_DIR");
    }
    tq::dash::GaugeWindowModel* GaugeOf(const std::string& name) {
        tq::dash::CGaugeSet* set = dash->Gauges();
        for (int i = 0; i < set->WindowCount(); ++i)
            if (set->Window(i)->m_name == name) return set->Window(i);
        return nullptr;
    }
    void PlaceDeviceInput(int slot, const std::string& device, tq::CLogDocument* doc = nullptr) {
        auto c = std::make_unique<CChannel>(slot, false, false, 1.0f);
        c->name = device + "_" + std::to_string(slot);
        c->deviceName = device;
        c->deviceType = 7;
        (doc ? doc : &live)->PlaceAnalog(slot, std::move(c));
    }
    // One session of `count` samples whose codes rise by one a sample.
    static void AddSession(tq::CLogDocument& doc, int count) {
        doc.sessions = tq::CreateSession(nullptr, doc.AnalogSlots());
        for (int slot = 0; slot < znx::kAnalogSlots; ++slot)
            if (doc.sessions->HasSlot(slot))
                for (int i = 0; i < count; ++i) (*doc.sessions->raw[size_t(slot)])[size_t(i)] = int16_t(i % 1024);
        doc.sessions->count = doc.sessions->displayed = count;
    }
};

} // namespace

TEST_F(LiveDashboardTest, ChainChangeAsksForNewDevicesOnly) {
    PlaceDeviceInput(0, "dev0");
    tq::ComputedChannelSpec spec;
    spec.name = "calc";
    spec.formula = "1";
    spec.max = 1;
    live.PlaceAnalog(1, CChannel::CreateComputed(1, spec, false));
    Open();
    std::vector<std::pair<std::string, std::string>> wizards;
    dash->runChannelWizard = [&](const std::string& caption, const std::string& devices) {
        wizards.emplace_back(caption, devices);
        EXPECT_EQ(dash->Gauges()->WindowCount(), 0);  // the gauges wait for the wizard
    };
    tq::Acquisition().chainOnline.store(1);

    chain.devices = {"dev0", "dev1", "dev2"};
    QCoreApplication::postEvent(dash.get(), new tq::RtChainChangedEvent);
    QApplication::processEvents();
    ASSERT_EQ(wizards.size(), 1u);
    EXPECT_EQ(wizards[0].first, tq::LoadString(37030));
    EXPECT_EQ(wizards[0].second, "dev1,dev2");
    EXPECT_EQ(dash->menuBuilds, 2);  // at start and after the rebuild
    EXPECT_GT(dash->Gauges()->WindowCount(), 0);
    // Device channels first, the computed channel after them.
    EXPECT_EQ(live.Analog(5)->deviceName, "dev2");
    ASSERT_TRUE(live.Analog(6));
    EXPECT_EQ(live.Analog(6)->name, "calc");

    // The same chain again, or one device fewer: nothing new to configure.
    dash->OnMeterRebuild();
    chain.devices = {"dev2"};
    dash->OnMeterRebuild();
    EXPECT_EQ(wizards.size(), 1u);
}

// A chain change stores the chain's channels with the computed ones after
// them, numbered on from them, and never a set without the computed ones: a
// run that ends without its exit keeps them. A chain gone again before its
// channels were read leaves the channels as they were.
TEST_F(LiveDashboardTest, ChainChangeStoresTheWholeChannelSet) {
    PlaceDeviceInput(0, "dev0");
    PlaceDeviceInput(1, "dev0");
    live.PlaceAnalog(20, CChannel::CreateComputed(20, {"Sum", "V", 0, 20, "[dev0_0]*2", false}, true));
    Open();
    chain.devices = {"devA", "devB"};
    tq::Acquisition().chainOnline.store(1);
    const std::vector<std::string> whole = {"devA_0@0", "devA_1@1", "devB_0@2", "devB_1@3", "Sum@4"};
    for (const bool online : {true, false}) {
        SCOPED_TRACE(online ? "the chain read" : "the chain gone");
        tq::Acquisition().chainOnline.store(online ? 1 : 0);
        chain.stored.clear();
        dash->OnMeterRebuild();
        ASSERT_FALSE(chain.stored.empty());
        const auto sum = [](const std::string& record) { return record.rfind("Sum@", 0) == 0; };
        for (const std::vector<std::string>& set : chain.stored)
            EXPECT_TRUE(std::any_of(set.begin(), set.end(), sum));
        EXPECT_EQ(chain.stored.back(), whole);
        EXPECT_TRUE(chain.pending.empty());
        ASSERT_TRUE(live.Analog(3));
        EXPECT_EQ(live.Analog(3)->name, "devB_1");
        ASSERT_TRUE(live.Analog(20));
        EXPECT_EQ(live.Analog(20)->name, "Sum");
        EXPECT_EQ(live.CountChannels(false), 5);
    }
}

// A chain change on a full settings disk: the channels are rebuilt, and the
// user is told once that the channel set could not be stored, and why.
TEST_F(LiveDashboardTest, AChannelSetTheChainChangeCannotStoreIsToldOnce) {
    PlaceDeviceInput(0, "dev0");
    live.PlaceAnalog(20, CChannel::CreateComputed(20, {"Sum", "V", 0, 20, "[dev0_0]*2", false}, true));
    Open();
    chain.devices = {"devA"};
    chain.diskFull = true;
    tq::Acquisition().chainOnline.store(1);
    const size_t before = sink.ShownTexts().size();
    dash->OnMeterRebuild();
    const std::vector<std::string> all = sink.ShownTexts();
    std::vector<std::string> told(all.begin() + ptrdiff_t(before), all.end());
    told.erase(std::remove_if(told.begin(), told.end(),
                              [](const std::string& t) { return t.find("could not store") == std::string::npos; }),
               told.end());
    EXPECT_EQ(told, std::vector<std::string>{"Trakmere3 could not store the channel set: " +
                                             std::string(std::strerror(ENOSPC)) + "."});
    ASSERT_TRUE(live.Analog(1));
    EXPECT_EQ(live.Analog(1)->name, "devA_1");
    // Once the disk has room again, the next change stores quietly.
    chain.diskFull = false;
    const size_t after = sink.ShownTexts().size();
    dash->OnMeterRebuild();
    EXPECT_FALSE(chain.stored.empty());
    const std::vector<std::string> later = sink.ShownTexts();
    for (size_t i = after; i < later.size(); ++i) EXPECT_EQ(later[i].find("could not store"), std::string::npos);
}

TEST_F(LiveDashboardTest, ChannelChangesRebuildTablesAndGauges) {
    PlaceDeviceInput(0, "dev0");
    live.PlaceAnalog(1, std::make_unique<CChannel>(1, false, true, 1.0f));  // lambda
    live.PlaceAnalog(2, std::make_unique<CChannel>(2, false, true, 1.0f));
    live.Analog(1)->name = "Mix1";
    live.Analog(2)->name = "Mix2";
    Open();
    ASSERT_TRUE(dash->MixtureLambda());
    ASSERT_TRUE(GaugeOf("dev0_0"));

    // An input renamed and given a new range: the gauge follows with its new name.
    live.Analog(0)->name = "Boost";
    live.Analog(0)->rangeMax = 300.0f;
    tq::PostChannelChanged(0);
    QApplication::processEvents();
    tq::dash::GaugeWindowModel* boost = GaugeOf("Boost");
    ASSERT_TRUE(boost);
    EXPECT_FLOAT_EQ(boost->m_high, 300.0f);
    EXPECT_NEAR(live.Analog(0)->CodeToValue(live.Analog(0)->steps - 1), 300.0f, 1e-3);

    // A mixture channel configured as AFR: every mixture channel shows AFR at the document's ratio.
    live.stoichRatio = 14.6f;
    live.Analog(1)->SetStoichRatioValue(14.6f);
    tq::PostChannelChanged(1);
    QApplication::processEvents();
    EXPECT_FALSE(dash->MixtureLambda());
    for (int slot : {1, 2}) {
        EXPECT_EQ(live.Analog(slot)->kind, znx::kKindAfr) << slot;
        EXPECT_FLOAT_EQ(live.Analog(slot)->stoichRatio, 14.6f) << slot;
    }
    tq::dash::GaugeWindowModel* mixture = nullptr;
    for (int i = 0; i < dash->Gauges()->WindowCount(); ++i)
        if (dash->Gauges()->Window(i)->m_slot == 2) mixture = dash->Gauges()->Window(i);
    ASSERT_TRUE(mixture);
    EXPECT_NEAR(mixture->m_low, 7.3f, 1e-3);

    // A channel set change (configured input, new math channel) rebuilds the channel menus.
    const int before = dash->menuBuilds;
    tq::PostInputChanged();
    QApplication::processEvents();
    static_cast<tq::IDashboardFormulaHost*>(dash.get())->RebuildChannelMenus(3);
    EXPECT_EQ(dash->menuBuilds, before + 2);
}

// Configure Channel or a wizard changing one mixture channel's kind: the
// display follows it, and so does the row's other meter and its dial.
TEST_F(LiveDashboardTest, AChangedMixtureKindBringsTheOtherMeterAlong) {
    for (int slot : {1, 2}) {
        live.PlaceAnalog(slot, std::make_unique<CChannel>(slot, false, true, 1.0f));  // lambda
        live.Analog(slot)->name = "Mix" + std::to_string(slot);
    }
    Open();
    ASSERT_TRUE(dash->MixtureLambda());
    auto dialLow = [this](int slot) {
        for (int i = 0; i < dash->Gauges()->WindowCount(); ++i)
            if (dash->Gauges()->Window(i)->m_slot == slot) return dash->Gauges()->Window(i)->m_low;
        return -1.0f;
    };
    dash->configureChannel = [this](int slot) {
        live.Analog(slot)->SetMixtureMode(1, 14.7f);  // the page's "Air/Fuel Ratio"
        return true;
    };
    dash->OnCommand(tq::dash::kCmdConfigureChannelFirst + 1);
    EXPECT_FALSE(dash->MixtureLambda());
    for (int slot : {1, 2}) {
        EXPECT_EQ(live.Analog(slot)->kind, znx::kKindAfr) << slot;
        EXPECT_NEAR(dialLow(slot), 7.35f, 1e-3) << slot;
    }
    dash->configurationWizard = [this] {
        live.Analog(2)->SetMixtureMode(0, 14.7f);  // the wizard's "Lambda"
        live.Analog(2)->edited = 1;
    };
    dash->OnCommand(tq::dash::kCmdConfigurationWizard);
    EXPECT_TRUE(dash->MixtureLambda());
    for (int slot : {1, 2}) {
        EXPECT_EQ(live.Analog(slot)->kind, znx::kKindLambda) << slot;
        EXPECT_NEAR(dialLow(slot), 0.5f, 1e-3) << slot;
    }
}

TEST_F(LiveDashboardTest, DeviceRatioReachesAfrGauges) {
    live.PlaceAnalog(0, std::make_unique<CChannel>(0, false, true, 14.7f));  // AFR
    Open();
    EXPECT_FALSE(dash->MixtureLambda());
    znx::SampleFrame frame{};
    tq::Acquisition().afrMultiplier.store(14.0f);

    link->autoAfr = false;  // the user's ratio stays
    dash->OnNewFrame(0, &frame);
    EXPECT_FLOAT_EQ(live.stoichRatio, 14.7f);

    link->autoAfr = true;
    dash->OnNewFrame(0, &frame);
    EXPECT_FLOAT_EQ(live.stoichRatio, 14.0f);
    EXPECT_FLOAT_EQ(live.Analog(0)->stoichRatio, 14.0f);
    ASSERT_GT(dash->Gauges()->WindowCount(), 0);
    EXPECT_NEAR(dash->Gauges()->Window(0)->m_low, 7.0f, 1e-3);
}

TEST_F(LiveDashboardTest, FuelCommandsSetTheRatioAndShowAfr) {
    live.PlaceAnalog(0, std::make_unique<CChannel>(0, false, true, 1.0f));  // lambda
    Open();
    tq::StartupSettings options;
    dash->options = &options;
    ASSERT_TRUE(dash->MixtureLambda());
    dash->OnCommand(tq::dash::kCmdFuelDiesel);
    EXPECT_FLOAT_EQ(live.stoichRatio, 14.6f);
    EXPECT_FALSE(dash->MixtureLambda());
    EXPECT_EQ(options.autoafr, 0);
    EXPECT_EQ(live.Analog(0)->kind, znx::kKindAfr);
    const auto states = tq::dash::DashboardMenuStates(dash->MenuState());
    EXPECT_TRUE(states.at(tq::dash::kCmdFuelDiesel).checked);
    EXPECT_FALSE(states.at(tq::dash::kCmdFuelCustom).checked);

    // "Custom setting...": the typed ratio is kept to one decimal; a bad one changes nothing.
    for (const auto& [typed, expected] : {std::pair<const char*, float>{"15.55", 15.6f}, {"1", 14.6f}, {"x", 14.6f}}) {
        tqtest::WhenModal<tq::CFuelPropertiesDlg>([text = typed](tq::CFuelPropertiesDlg& dlg) {
            EXPECT_EQ(dlg.RatioText(), "14.6");
            dlg.SetRatioText(text);
            dlg.accept();
        });
        live.stoichRatio = 14.6f;
        dash->OnCommand(tq::dash::kCmdFuelCustom);
        EXPECT_FLOAT_EQ(live.stoichRatio, expected) << typed;
    }
}

TEST_F(LiveDashboardTest, InputDescriptionSavedAndImportedBack) {
    PlaceDeviceInput(0, "dev0");
    PlaceDeviceInput(1, "dev0");
    Open();
    tqtest::TempDir files("tqinpfiles");
    const std::string path = files.path() + "/Channel_Config.inp";
    dash->chooseInputDescription = [&](bool) { return path; };
    dash->OnCommand(tq::dash::kCmdSaveInputDescription);

    // The live set changes; the import brings the saved one back with its gauges.
    live.Analog(0)->name = "Renamed";
    live.ReplaceSlot(1, nullptr);
    dash->OnCommand(tq::dash::kCmdImportInputDescription);
    QApplication::sendPostedEvents();
    ASSERT_TRUE(live.Analog(0) && live.Analog(1));
    EXPECT_EQ(live.Analog(0)->name, "dev0_0");
    EXPECT_EQ(live.Analog(1)->name, "dev0_1");
    EXPECT_TRUE(GaugeOf("dev0_1"));
    EXPECT_EQ(tq::Acquisition().channelSetImported.load(), 0);

    // A file no reader knows is refused with the system's message and changes nothing.
    dash->chooseInputDescription = [&](bool) { return files.path() + "/notes.txt"; };
    const size_t shown = sink.ShownTexts().size();
    dash->OnCommand(tq::dash::kCmdImportInputDescription);
    EXPECT_EQ(sink.ShownTexts().size(), shown + 1);
    EXPECT_EQ(live.Analog(0)->name, "dev0_0");
}

TEST_F(LiveDashboardTest, GaugeEditsInTheLiveLogsPlaybackStayInItsOwnCopy) {
    PlaceDeviceInput(0, "dev0");
    PlaceDeviceInput(1, "dev0");
    Open();
    ASSERT_EQ(dash->Gauges()->WindowCount(), 2);
    live.sessions = tq::CreateSession(nullptr, live.AnalogSlots());
    live.sessions->count = live.sessions->displayed = 10;
    tq::LogWindowEnv().liveDocument = &live;
    auto w = std::make_unique<tq::CLogGraphDlg>(&live, tq::LogWindowList::Realtime, nullptr, nullptr);
    w->OnInitDialog();
    tq::OpenPlayback(w.get());
    auto* pb = dynamic_cast<tq::dash::CPlaybackDlg*>(tq::PlaybackOf(w.get()));
    ASSERT_NE(pb, nullptr);

    // A gauge deleted in the playback window goes from the log window's own
    // copy of the gauges only: the dashboard keeps its gauges.
    const QList<QWidget*> faces = pb->Panel()->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly);
    ASSERT_EQ(faces.size(), 2);
    const QPoint at = faces[0]->geometry().center();
    QMouseEvent press(QEvent::MouseButtonPress, at, pb->Panel()->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QApplication::sendEvent(pb->Panel(), &press);
    QMouseEvent release(QEvent::MouseButtonRelease, at, pb->Panel()->mapToGlobal(at), Qt::LeftButton, Qt::NoButton,
                        Qt::NoModifier);
    QApplication::sendEvent(pb->Panel(), &release);
    pb->OnCommand(tq::dash::kCmdDeleteGauge);
    EXPECT_EQ(tq::dash::GaugeSetOf(w->GaugeMap(), live)->WindowCount(), 1);
    EXPECT_EQ(dash->Gauges()->WindowCount(), 2);
    EXPECT_TRUE(w->Modified());
    tq::ClosePlaybackOf(w.get());
    w.reset();
    tq::LogWindowEnv().liveDocument = nullptr;
}

// Saving a log writes the gauges its playback shows: the realtime and
// device-memory logs' own copy as the playback left it (one gauge deleted,
// one made a vertical bar, one moved with an arrow key), not the gauges of
// the dashboard; a file log's own. Both the gauge block and each channel's
// placement read back as the window had them.
TEST_F(LiveDashboardTest, SavedLogCarriesTheGaugesItsPlaybackShows) {
    for (int slot = 0; slot < 3; ++slot) PlaceDeviceInput(slot, "dev0");
    Open();
    tq::LogWindowEnv().liveDocument = &live;
    tqtest::TempDir files("tqlivesave");
    const struct {
        const char* what;
        tq::LogWindowList list;
    } cases[] = {{"realtime log", tq::LogWindowList::Realtime},
                 {"device-memory log", tq::LogWindowList::DeviceMemory},
                 {"file log", tq::LogWindowList::File}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        tq::CLogDocument* doc = &live;
        if (c.list != tq::LogWindowList::Realtime) {
            doc = new tq::CLogDocument;  // the window owns it
            for (int slot = 0; slot < 3; ++slot) PlaceDeviceInput(slot, "dev0", doc);
            doc->ResetGaugeSet(nullptr);
        }
        AddSession(*doc, 10);
        const std::string path = files.path() + "/" + std::to_string(int(c.list)) + ".log";
        auto w = std::make_unique<tq::CLogGraphDlg>(doc, c.list,
                                                    c.list == tq::LogWindowList::File ? path.c_str() : nullptr, nullptr);
        w->OnInitDialog();
        tq::OpenPlayback(w.get());
        auto* pb = dynamic_cast<tq::dash::CPlaybackDlg*>(tq::PlaybackOf(w.get()));
        ASSERT_NE(pb, nullptr);
        tq::dash::CGaugeSet* shown = tq::dash::GaugeSetOf(w->GaugeMap(), *doc);
        ASSERT_EQ(shown->WindowCount(), 3);
        auto selectOnly = [shown](int i) {
            for (int k = 0; k < shown->WindowCount(); ++k) shown->Window(k)->m_selected = k == i;
        };
        selectOnly(0);
        pb->OnCommand(tq::dash::kCmdDeleteGauge);
        selectOnly(0);
        pb->runGaugeSetup = [](tq::dash::CGaugeSetupDlg& setup) {
            setup.ClickStyleCell(1);  // vertical bar
            setup.accept();
            return setup.result();
        };
        pb->OnCommand(tq::dash::kCmdEditGauge);
        selectOnly(1);
        pb->OnCommand(tq::dash::kCmdNudgeLeft);
        const std::vector<uint8_t> windowBlock = w->GaugeMap()->Serialize();
        if (c.list != tq::LogWindowList::File) EXPECT_NE(windowBlock, doc->gaugeSet->Serialize());

        ASSERT_TRUE(w->SaveToFile(path, false));
        std::unique_ptr<tq::CLogDocument> back;
        ASSERT_EQ(tq::CLogFileReader().ReadLog(path, back), 0);
        ASSERT_TRUE(back->gaugeSet);
        EXPECT_EQ(back->gaugeSet->Serialize(), windowBlock);
        int kinds = 0;
        for (int slot = 0; slot < 3; ++slot) {
            znx::GaugeBlock expected = doc->Analog(slot)->gauge;  // a channel without a gauge keeps its sizes
            w->GaugeMap()->StorePlacement(doc->Analog(slot)->name, expected);
            ASSERT_TRUE(back->Analog(slot));
            EXPECT_EQ(std::memcmp(&back->Analog(slot)->gauge, &expected, sizeof expected), 0) << slot;
            kinds |= 1 << back->Analog(slot)->gauge.kind;
        }
        EXPECT_EQ(kinds, 1 << tq::dash::kGaugeEmpty | 1 << tq::dash::kGaugeVertBar | 1 << tq::dash::kGaugeDial);
        tq::ClosePlaybackOf(w.get());
        w.reset();
    }
    EXPECT_EQ(dash->Gauges()->WindowCount(), 3);  // the dashboard keeps its gauges
    tq::LogWindowEnv().liveDocument = nullptr;
}

// Scrolling the log window moves a playback's position, whichever way the
// view moved: the scroll bar dragged or clicked, the scrolling keys, a hand
// drag. Playback goes on from there, not from the old cursor.
TEST_F(LiveDashboardTest, ScrollingTheLogMovesThePlayback) {
    PlaceDeviceInput(0, "dev0");
    Open();
    AddSession(live, 3000);
    const tq::LogWindowEnvironment savedEnv = tq::LogWindowEnv();
    tq::LogWindowEnv().liveDocument = &live;
    tq::InstallPlaybackHooks();
    auto w = std::make_unique<tq::CLogGraphDlg>(&live, tq::LogWindowList::Realtime, nullptr, nullptr);
    w->OnInitDialog();
    w->resize(800, 500);
    w->show();
    QApplication::processEvents();
    tq::OpenPlayback(w.get());
    auto* pb = dynamic_cast<tq::dash::CPlaybackDlg*>(tq::PlaybackOf(w.get()));
    ASSERT_NE(pb, nullptr);
    tq::CLogGraphPane* pane = w->GraphPane();
    QScrollBar* bar = pane->ScrollBar();
    ASSERT_TRUE(bar && bar->isEnabled());
    auto mouse = [pane](QEvent::Type type, QPoint at, Qt::MouseButtons buttons) {
        QMouseEvent e(type, at, pane->mapToGlobal(at), Qt::LeftButton, buttons, Qt::NoModifier);
        QApplication::sendEvent(pane, &e);
    };
    const int y = pane->Model().plotRect.top + 20;
    const struct {
        const char* what;
        std::function<void()> scroll;
    } cases[] = {
        {"scroll bar dragged", [&] { bar->setSliderPosition(bar->value() + 500); }},
        {"scroll bar clicked beside its thumb", [&] { bar->triggerAction(QAbstractSlider::SliderPageStepAdd); }},
        {"Left key", [&] { w->OnCommand(tq::kCmdLineLeft); }},
        {"End key", [&] { w->OnCommand(tq::kCmdToEnd); }},
        {"hand drag",
         [&] {
             mouse(QEvent::MouseButtonPress, QPoint(300, y), Qt::LeftButton);
             mouse(QEvent::MouseMove, QPoint(400, y), Qt::LeftButton);
             mouse(QEvent::MouseButtonRelease, QPoint(400, y), Qt::NoButton);
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const int before = pane->Model().firstVisible;
        c.scroll();
        const int first = pane->Model().firstVisible;
        ASSERT_NE(first, before);
        EXPECT_EQ(pb->Cursor().Cursor(), first);
        EXPECT_EQ(pane->Model().playCursorSample, first);
        pb->ToolButton(tq::dash::CPlaybackDlg::kCmdStepForward)->trigger();
        EXPECT_EQ(pb->Cursor().Cursor(), first + 1);
    }
    tq::ClosePlaybackOf(w.get());
    w.reset();
    tq::LogWindowEnv() = savedEnv;
}
