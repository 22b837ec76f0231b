// Trakmere3 against the chain simulator: the meter's mixture input keeps its
// display kind, its range and its recorded values. "Air/Fuel Ratio" chosen as
// its Input Mode reads AFR on its dial, also at the next start on a new
// simulator; an OK on its untouched page keeps an LPG extended range through
// a restart; a log recorded in the extended range keeps its lean samples while
// the dashboard switches the range with the log open.
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QFileDialog>
#include <QTimer>
#include <cmath>
#include <string>
#include <vector>

#include "ChainSteps.h"
#include "SaveQuestion.h"
#include "SimulatedChain.h"
#include "app/LiveDashboard.h"
#include "app/LogWindowWiring.h"
#include "chanconfig/widgets/Chanwizard.h"
#include "chanconfig/widgets/InConfigure.h"
#include "dashboard/DashboardCommands.h"
#include "document/LogDocument.h"
#include "document/Session.h"
#include "files/LogFile.h"
#include "logwindow/LogCommands.h"
#include "logwindow/LogGraphDlg.h"
#include "logwindow/panes/PaneHost.h"
#include "testsupport/QtTestApp.h"
#include "testsupport/TempDir.h"

namespace {

using namespace tqtest;
namespace dash = tq::dash;

// The dial of the channel in a slot, or null.
const dash::GaugeWindowModel* DialOf(int slot) {
    dash::CGaugeSet* set = dash::TheDashboard() ? dash::TheDashboard()->Gauges() : nullptr;
    for (int i = 0; set && i < set->WindowCount(); ++i)
        if (auto* w = set->Window(i); w && w->m_channel && !w->m_channel->IsPlaceholder() && w->m_channel->Id() == slot)
            return w;
    return nullptr;
}

// The meter's mixture input shows AFR over `ratio` with `steps` codes: kind,
// unit and range agree, and its dial reads (0.5 + code / 1000) x ratio for a
// code the simulator sends (500 to 1011).
Step ReadsAfr(const std::string& what, float ratio, int steps, const char* picture) {
    return {what, 8000, [=] {
                int slot = -1;
                const tq::CChannel* c = DeviceChannel(kMeter, 0, &slot);
                const dash::GaugeWindowModel* dial = c ? DialOf(slot) : nullptr;
                if (!dial || dial->m_inactive) return false;
                EXPECT_EQ(c->kind, znx::kKindAfr);
                EXPECT_EQ(c->unit, "AFR");
                EXPECT_FLOAT_EQ(c->stoichRatio, ratio);
                EXPECT_EQ(c->steps, steps);
                EXPECT_FLOAT_EQ(c->rangeMin, 0.5f * ratio);
                EXPECT_NEAR(c->rangeMax, (0.5 + (steps - 1) / 1000.0) * ratio, 1e-3 * ratio);
                EXPECT_EQ(dial->m_channel->Unit(), "AFR");
                EXPECT_FLOAT_EQ(dial->m_channel->RangeMin(), c->rangeMin);
                EXPECT_FLOAT_EQ(dial->m_channel->RangeMax(), c->rangeMax);
                const long code = std::lround((dial->m_value / ratio - 0.5) * 1000.0);
                EXPECT_GE(code, 500) << dial->m_value;
                EXPECT_LE(code, 1011) << dial->m_value;
                EXPECT_NEAR(dial->m_value, (0.5 + code / 1000.0) * ratio, 1e-3 * ratio);
                return Shot(picture);
            }};
}

} // namespace

// Channels > Configure Channel on the meter's mixture input, Input Mode
// "Air/Fuel Ratio", OK: the channel turns AFR, its dial reads AFR; the next
// start on a new simulator brings it back so.
TEST(MixtureEndToEnd, AfrChosenAsInputModeReadsAfrAfterARestart) {
    QApplication* app = TestApplication();
    TempDir registry("tqmxreg"), settings("tqmxset");
    RunWithChain(*app, registry, settings, {}, [] {
        std::vector<Step> s = {Rebuilt(1), SixLiveDials("six dials defined")};
        for (Step& step : ConfigureInput(kMeter, 0, [](tq::InConfigure* page) {
                 const int i = page->modeList()->findText("Air/Fuel Ratio");
                 EXPECT_GE(i, 0);
                 page->modeList()->setCurrentIndex(i);
                 Q_EMIT page->modeList()->activated(i);
             }))
            s.push_back(std::move(step));
        s.push_back(ReadsAfr("AFR after OK", tq::kDefaultStoichRatio, 1024, "mixture-afr-mode-e2e.png"));
        return s;
    }());
    RunWithChain(*app, registry, settings, {},
                 {Rebuilt(1), ReadsAfr("AFR after a restart", tq::kDefaultStoichRatio, 1024,
                                       "mixture-afr-mode-restart-e2e.png")});
}

// The same choice on the mixture input's page of the chain wizard that the
// connection brings: AFR on the dial, also at the next start.
TEST(MixtureEndToEnd, AfrChosenInTheChainWizardReadsAfrAfterARestart) {
    QApplication* app = TestApplication();
    TempDir registry("tqmxwreg"), settings("tqmxwset");
    RunWithChain(*app, registry, settings, {},
                 {{"the chain wizard: the mixture input's page, Air/Fuel Ratio, OK", 15000,
                   [] {
                       auto* w = Modal<tq::CChanwizard>();
                       if (!w || !w->isVisible()) return false;
                       for (int i = 0; i < w->PageTotal(); ++i) {
                           auto* page = dynamic_cast<tq::InConfigure*>(w->Page(i));
                           if (!page || !page->work().IsMixture() || !w->SetCurrentPage(i)) continue;
                           const int item = page->modeList()->findText("Air/Fuel Ratio");
                           if (item < 0) return false;
                           page->modeList()->setCurrentIndex(item);
                           Q_EMIT page->modeList()->activated(item);
                           QTimer::singleShot(0, w, [w] { w->Ok(); });
                           return true;
                       }
                       return false;
                   }},
                  Rebuilt(1),
                  ReadsAfr("AFR after the wizard", tq::kDefaultStoichRatio, 1024, "mixture-afr-wizard-e2e.png")},
                 true);
    RunWithChain(*app, registry, settings, {},
                 {Rebuilt(1), ReadsAfr("AFR after a restart", tq::kDefaultStoichRatio, 1024,
                                       "mixture-afr-wizard-restart-e2e.png")});
}

// Set Fuel type > LPG, Extended Mixture Range, then OK on the mixture input's
// untouched page: the range stays 0.5 .. 5.999 times 15.5, exactly, also at
// the next start.
TEST(MixtureEndToEnd, UntouchedOkKeepsTheLpgExtendedRangeAcrossARestart) {
    QApplication* app = TestApplication();
    TempDir registry("tqmxlreg"), settings("tqmxlset");
    RunWithChain(*app, registry, settings, {}, [] {
        std::vector<Step> s = {Rebuilt(1), SixLiveDials("six dials defined"),
                               {"Set Fuel type > LPG", 3000, [] { return ChooseLater(dash::kCmdFuelLpg); }},
                               {"Extended Mixture Range", 3000,
                                [] { return !Modal<QWidget>() && ChooseLater(dash::kCmdExtendedMixture); }},
                               ReadsAfr("LPG, extended", 15.5f, 5500, "mixture-lpg-extended-e2e.png")};
        for (Step& step : ConfigureInput(kMeter, 0, [](tq::InConfigure*) {})) s.push_back(std::move(step));
        s.push_back(ReadsAfr("the same after an untouched OK", 15.5f, 5500, "mixture-lpg-untouched-ok-e2e.png"));
        return s;
    }());
    RunWithChain(*app, registry, settings, {},
                 {Rebuilt(1), ReadsAfr("the same after a restart", 15.5f, 5500, "mixture-lpg-restart-e2e.png")});
}

namespace {

// Codes of a log recorded in the extended range: lean samples past the normal
// range at 10 and in the last three.
std::vector<int> LeanCodes() {
    std::vector<int> codes;
    for (int k = 0; k < 25; ++k) codes.push_back(k * 40);
    codes[10] = 2000;
    codes[22] = 2500;
    codes[23] = 2800;
    codes[24] = 3000;
    return codes;
}

void WriteExtendedLog(const std::string& path) {
    tq::CLogDocument doc;
    auto c = std::make_unique<tq::CChannel>(0, false, true, 14.7f);
    c->steps = 5500;
    c->BuildLinearTable(7.35f, 5.999f * 14.7f);
    doc.PlaceAnalog(0, std::move(c));
    tq::SessionRecord* s = tq::CreateSession(doc.sessions, doc.AnalogSlots());
    doc.sessions = s;
    const std::vector<int> codes = LeanCodes();
    for (size_t k = 0; k < codes.size(); ++k) (*s->raw[0])[k] = int16_t(codes[k]);
    s->count = int(codes.size());
    s->displayed = s->count;
    tq::TrimSessionArrays(s);
    ASSERT_EQ(tq::CLogFileWriter().WriteLog(doc, nullptr, path, false), 0);
}

// Every sample of the log's mixture channel reads (0.5 + code / 1000) x the
// ratio of its display (14.7 as AFR, 1 as lambda: the file windows show what
// the dashboard shows).
bool KeepsLeanSamples(const tq::CLogDocument& doc, const std::string& what, int kind) {
    const tq::CChannel* c = doc.Analog(0);
    if (!c || !doc.sessions) return false;
    const std::vector<int> codes = LeanCodes();
    const double ratio = kind == znx::kKindAfr ? 14.7 : 1.0;
    EXPECT_EQ(c->kind, kind) << what;
    EXPECT_EQ(c->steps, 5500) << what;
    EXPECT_EQ(size_t(doc.sessions->count), codes.size()) << what;
    for (size_t k = 0; k < codes.size() && k < size_t(doc.sessions->count); ++k)
        EXPECT_NEAR(c->CodeToValue((*doc.sessions->raw[0])[k]), (0.5 + codes[k] / 1000.0) * ratio, 1e-3 * ratio)
            << what << " sample " << k;
    EXPECT_NEAR(c->CodeToValue(2000), 2.5 * ratio, 1e-3 * ratio) << what;  // 36.75 as AFR
    return true;
}

} // namespace

// A log recorded in the extended range, opened with the range off: every
// lean sample reads as recorded; OK on its untouched Configure Input page and
// the dashboard's Extended Mixture Range on and off (which also bring the
// dashboard's lambda display to the file's window) change none; a Save keeps
// them all.
TEST(MixtureEndToEnd, ExtendedLogKeepsItsLeanSamplesWhileTheDashboardSwitchesTheRange) {
    QApplication* app = TestApplication();
    TempDir registry("tqmxgreg"), settings("tqmxgset"), logs("tqmxglog");
    const std::string path = logs.path() + "/lean.log";
    ASSERT_NO_FATAL_FAILURE(WriteExtendedLog(path));
    tq::CLogGraphDlg* window = nullptr;
    auto inWindow = [&window](const char* what, int kind) -> Step {
        return {what, 5000, [&window, what, kind] {
                    return window && !Modal<QWidget>() && KeepsLeanSamples(*window->Document(), what, kind);
                }};
    };
    auto fromDashboard = [](const char* what, int id) -> Step {
        return {what, 3000, [id] { return !Modal<QWidget>() && ChooseLater(id); }};
    };
    RunWithChain(*app, registry, settings, {},
                 {Rebuilt(1), fromDashboard("Open Log File...", dash::kCmdOpenFileLog),
                  {"the file dialog", 5000, [&] { return ChooseFile(path); }},
                  {"the log's window", 10000,
                   [&] {
                       window = tq::LogWindows().fileHead;
                       return window && window->isVisible();
                   }},
                  inWindow("as opened with the range off", znx::kKindAfr),
                  {"Configure Channel from the log window", 3000,
                   [&] { return ChooseLater(window->MenuBar(), tq::kCmdConfigureChannel + 0); }},
                  {"its untouched page, OK", 5000,
                   [] {
                       auto* page = Modal<tq::InConfigure>();
                       if (!page || !page->isVisible()) return false;
                       QTimer::singleShot(0, page, [page] { page->okButton()->click(); });
                       return true;
                   }},
                  inWindow("after the untouched OK", znx::kKindAfr),
                  fromDashboard("Extended Mixture Range on", dash::kCmdExtendedMixture),
                  inWindow("with the range on", znx::kKindLambda),
                  {"a picture of the log window", 3000,
                   [&] {
                       return window->grab().save(QString::fromStdString(ScreenshotFolder()) +
                                                  "/mixture-extended-log-e2e.png");
                   }},
                  fromDashboard("Extended Mixture Range off", dash::kCmdExtendedMixture),
                  inWindow("with the range off again", znx::kKindLambda),
                  {"Save from the log window", 3000, [&] { return ChooseLater(window->MenuBar(), tq::kCmdSave); }},
                  {"the saved file keeps every sample", 5000, [&] {
                       if (Modal<QWidget>()) return false;
                       std::unique_ptr<tq::CLogDocument> back;
                       if (tq::CLogFileReader().ReadLog(path, back) != 0) return false;
                       return KeepsLeanSamples(*back, "saved", znx::kKindLambda);
                   }}});
}
