// Trakmere3 as a fresh install meets it: the program's folder holds the
// manual and the sample unit conversions, the settings folder and the
// settings store are empty. The first start puts the sample conversions into
// the settings folder, Help opens the manual, and the first exit stores the
// window position. A later start on a damaged store says once which settings
// were lost and keeps the damaged files for the user; gauge sets the exit
// cannot carry over are named then, and the old store kept.
#include <gtest/gtest.h>

#include <QDesktopServices>
#include <QFile>
#include <QObject>
#include <QProcess>
#include <QUrl>
#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "SimulatedChain.h"
#include "files/TemplateStore.h"
#include "platform/ByteCodec.h"
#include "platform/MessageSink.h"
#include "platform/RegistryKey.h"
#include "platform/SettingsFolder.h"
#include "testsupport/QtTestApp.h"
#include "testsupport/TempDir.h"

namespace {

namespace dash = tq::dash;
using dash::TheDashboard;
namespace fs = std::filesystem;

// Stands in for the desktop's viewer: Help hands the manual's address here.
class ViewerStandIn : public QObject {
    Q_OBJECT
public:
    std::vector<QUrl> opened;
public Q_SLOTS:
    void Open(const QUrl& url) { opened.push_back(url); }
};

std::vector<uint8_t> Bytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void PutBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
    std::ofstream(path, std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

// One run of the program: up, the extra steps, closed through its menu.
int RunOnce(QApplication& app, std::vector<tqtest::StepRunner::Step> steps, std::string* failed) {
    setenv("TRAKMERE_HEADLESS_MESSAGES", "1", 1);
    tqtest::StepRunner run;
    run.steps = {{"dashboard shown", 15000, [] { return TheDashboard() && TheDashboard()->isVisible(); }}};
    run.steps.insert(run.steps.end(), steps.begin(), steps.end());
    QProcess noChain;
    const int rc = tqtest::RunTrakmere3(app, run, noChain);
    *failed = run.failed;
    return rc;
}

std::vector<std::string> TextsContaining(const tq::ScriptedMessageSink& sink, const std::string& part) {
    std::vector<std::string> found;
    for (const std::string& t : sink.ShownTexts())
        if (t.find(part) != std::string::npos) found.push_back(t);
    return found;
}

} // namespace

TEST(FirstStartEndToEnd, FreshInstallThenADamagedStore) {
    QApplication* app = tqtest::TestApplication();
    tqtest::TempDir home("tqfirst");
    const std::string registry = home / "store", settings = home / "TQSettings";
    ASSERT_TRUE(tq::MakeFolders(settings));
    setenv("TRAKMERE_REGISTRY_DIR", registry.c_str(), 1);
    setenv("TRAKMERE_SETTINGS_DIR", settings.c_str(), 1);
    const std::string programFolder = tq::ProgramFolder();
    ASSERT_TRUE(fs::exists(programFolder + "/Conversions.txt")) << "the build puts the program's files beside it";

    ViewerStandIn viewer;
    QDesktopServices::setUrlHandler(QStringLiteral("file"), &viewer, "Open");
    std::string failed;

    // First start of a fresh install.
    {
        tq::ScriptedMessageSink user;
        tq::ScopedMessageSink scope(&user);
        const int rc = RunOnce(*app,
                               {{"the sample conversions in the settings folder", 3000,
                                 [&] { return fs::exists(settings + "/Conversions.txt"); }},
                                {"Help > Trakmere Manual...", 3000,
                                 [] {
                                     QTimer::singleShot(0, [] {
                                         tqtest::Choose(TheDashboard()->Menus()->MenuBar(), dash::kCmdManual);
                                     });
                                     return true;
                                 }},
                                {"the manual handed to the viewer", 3000, [&] { return !viewer.opened.empty(); }}},
                               &failed);
        EXPECT_EQ(rc, 0);
        EXPECT_EQ(failed, "");
        EXPECT_EQ(Bytes(settings + "/Conversions.txt"), Bytes(programFolder + "/Conversions.txt"));
        EXPECT_EQ(TextsContaining(user, "Conversions.txt"), std::vector<std::string>{});
        EXPECT_EQ(TextsContaining(user, "Can't open"), std::vector<std::string>{});
        ASSERT_EQ(viewer.opened.size(), 1u);
        const std::string manual = viewer.opened[0].toLocalFile().toStdString();
        EXPECT_EQ(manual, programFolder + "/Trakmere3_Manual.pdf");
        const std::vector<uint8_t> pdf = Bytes(manual);
        ASSERT_GT(pdf.size(), 4u);
        EXPECT_EQ(std::string(pdf.begin(), pdf.begin() + 4), "%PDF");
        // Written as the dashboard closed, before the rest of the exit made the key.
        EXPECT_TRUE(tq::ReadSettingBytes("mainWndPos", 44).has_value());
    }

    // The store damaged between two runs: one value's bytes and the gauge store.
    const std::string keyFile = tq::RegistryKey::KeyFilePath(tq::SettingsKeyName());
    const std::string dashTemplates = settings + "/DashTemplates";
    std::vector<uint8_t> key = Bytes(keyFile), gauges = Bytes(dashTemplates);
    const std::string name = "mainWndPos";
    auto at = std::search(key.begin(), key.end(), name.begin(), name.end());
    ASSERT_NE(at, key.end());
    at[int(name.size()) + 8 + 4] ^= 0x55; // inside the value, past its type and size
    PutBytes(keyFile, key);
    ASSERT_GT(gauges.size(), 64u);
    std::fill(gauges.begin(), gauges.begin() + 16, uint8_t(0)); // no longer a store
    PutBytes(dashTemplates, gauges);

    for (int start = 0; start < 2; ++start) {
        SCOPED_TRACE(start == 0 ? "the start that finds the damage" : "the start after it");
        tq::ScriptedMessageSink user;
        tq::ScopedMessageSink scope(&user);
        EXPECT_EQ(RunOnce(*app, {}, &failed), 0);
        EXPECT_EQ(failed, "");
        const std::vector<std::string> told = TextsContaining(user, "could not be read");
        if (start == 1) {
            EXPECT_EQ(told, std::vector<std::string>{}) << "said once";
            continue;
        }
        ASSERT_EQ(told.size(), 1u);
        EXPECT_NE(told[0].find("mainWndPos"), std::string::npos) << told[0];
        EXPECT_NE(told[0].find("DashTemplates"), std::string::npos) << told[0];
        EXPECT_NE(told[0].find(keyFile + ".damaged"), std::string::npos) << told[0];
        EXPECT_EQ(Bytes(keyFile + ".damaged"), key);
        EXPECT_EQ(Bytes(dashTemplates + ".damaged"), gauges);
    }

    // Gauge sets the store lists and loads, but whose bytes overlap: the
    // exit's rewrite cannot carry all of them and says which it left out.
    // A directory that breaks off is found at start instead, and told once.
    std::remove((dashTemplates + ".damaged").c_str());
    {
        tq::TemplateStore sets(dashTemplates + ".new", tq::kTagFrpc);
        ASSERT_TRUE(sets.SaveLogTemplate("Long", {}, {2}));
        ASSERT_TRUE(sets.SaveLogTemplate("Track", {}, {1}));
        ASSERT_TRUE(sets.SaveLogTemplate("Street", {}, {3}));
    }
    std::vector<uint8_t> overlapping = Bytes(dashTemplates + ".new");
    std::remove((dashTemplates + ".new").c_str());
    tq::StoreLE32(overlapping.data() + 36 + 92, uint32_t(overlapping.size() - (36 + 96)));   // "Long" runs to the end
    std::vector<uint8_t> brokenDirectory = overlapping;
    tq::StoreLE32(brokenDirectory.data() + 24, uint32_t(brokenDirectory.size() + 40));
    struct Damage {
        const char* name;
        const std::vector<uint8_t>* store;
        bool toldAtStart;
        const char* leftOut;   // named at exit, or null
    };
    const Damage damages[] = {
        {"sets that overlap", &overlapping, false, "The gauge sets \"Track\", \"Street\""},
        {"a directory that breaks off", &brokenDirectory, true, nullptr},
    };
    for (const Damage& d : damages) {
        SCOPED_TRACE(d.name);
        PutBytes(dashTemplates, *d.store);
        tq::ScriptedMessageSink user;
        tq::ScopedMessageSink scope(&user);
        EXPECT_EQ(RunOnce(*app, {}, &failed), 0);
        EXPECT_EQ(failed, "");
        EXPECT_EQ(TextsContaining(user, "(DashTemplates)").size(), d.toldAtStart ? 1u : 0u);
        const std::vector<std::string> atExit = TextsContaining(user, "left out when DashTemplates was rewritten");
        ASSERT_EQ(atExit.size(), d.leftOut ? 1u : 0u);
        if (d.leftOut) {
            EXPECT_EQ(atExit[0].rfind(d.leftOut, 0), 0u) << atExit[0];
            EXPECT_NE(atExit[0].find(dashTemplates + ".damaged"), std::string::npos) << atExit[0];
        }
        // Whatever was left out stays in the copy kept beside the store.
        EXPECT_EQ(Bytes(dashTemplates + ".damaged"), *d.store);
        std::remove((dashTemplates + ".damaged").c_str());
    }
    QDesktopServices::unsetUrlHandler(QStringLiteral("file"));
    unsetenv("TRAKMERE_REGISTRY_DIR");
    unsetenv("TRAKMERE_SETTINGS_DIR");
}

#include "FirstStartEndToEndTest.moc"
