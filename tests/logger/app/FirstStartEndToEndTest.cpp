// Trakmere3 as a fresh install meets it: the program's folder holds the
// manual and the sample unit conversions, the settings folder and the
// settings store are empty. The first start puts the sample conversions into
// the settings folder, Help opens the manual, and the first exit stores the
// window position. A later start on a damaged store says once which settings
// were lost and keeps the damaged files for the user; gauge sets the exit
// cannot carry over are named then, and the old store kept. Help's commands
// on a desktop with and without a program that shows their files.
#include <gtest/gtest.h>

#include <QFile>
#include <QFileDialog>
#include <QLineEdit>
#include <QProcess>
#include <algorithm>
#include <csignal>
#include <cstring>
#include <sys/resource.h>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "../files/DamagedLayouts.h"
#include "../files/LogDocFixture.h"
#include "RunWithoutChain.h"
#include "SimulatedChain.h"
#include "files/LogFile.h"
#include "files/TemplateStore.h"
#include "platform/ByteCodec.h"
#include "platform/MessageSink.h"
#include "platform/RegistryKey.h"
#include "platform/SettingsFolder.h"
#include "settings/Settings.h"
#include "testsupport/QtTestApp.h"
#include "testsupport/TempDir.h"

namespace {

namespace dash = tq::dash;
using dash::TheDashboard;
namespace fs = std::filesystem;

// Stands in for the desktop's launcher: xdg-mime names a program for PDF
// documents and web addresses while a viewer is set up, and xdg-open writes
// down what it was handed instead of showing it (and fails when the viewer
// does). A slow desktop database keeps xdg-mime waiting until `Release`.
class LauncherStandIn {
public:
    enum class Viewer { None, Works, Fails, SlowDatabase };

    LauncherStandIn() : m_dir("tqlauncher"), m_oldPath(std::getenv("PATH") ? std::getenv("PATH") : "") {
        const std::string d = m_dir.path();
        Script("xdg-mime", "if [ -e \"" + d + "/slow\" ]; then : > \"" + d + "/waiting\"\n"
                           "  for i in $(seq 300); do [ -e \"" + d + "/released\" ] && break; sleep 0.1; done; fi\n"
                           "[ \"$1 $2\" = \"query default\" ] && [ -e \"" + d + "/viewer\" ] && case \"$3\" in "
                           "application/pdf|x-scheme-handler/https) echo standin.desktop;; esac\nexit 0");
        Script("xdg-open", "printf '%s\\n' \"$1\" >> \"" + d + "/opened\"\n"
                           "[ -e \"" + d + "/fails\" ] && exit 1\nexit 0");
        setenv("PATH", (d + ":" + m_oldPath).c_str(), 1);
    }
    ~LauncherStandIn() { setenv("PATH", m_oldPath.c_str(), 1); }
    void SetUp(Viewer v) {
        for (const char* f : {"viewer", "fails", "slow", "waiting", "released"}) fs::remove(m_dir / f);
        if (v != Viewer::None) std::ofstream(m_dir / "viewer");
        if (v == Viewer::Fails) std::ofstream(m_dir / "fails");
        if (v == Viewer::SlowDatabase) std::ofstream(m_dir / "slow");
    }
    // The desktop database is being asked and has not answered yet.
    bool Waiting() const { return fs::exists(m_dir / "waiting") && !fs::exists(m_dir / "released"); }
    void Release() { std::ofstream(m_dir / "released"); }
    // What xdg-open was handed, one a line.
    std::vector<std::string> Opened() const {
        std::vector<std::string> lines;
        std::ifstream in(m_dir / "opened");
        for (std::string line; std::getline(in, line);) lines.push_back(line);
        return lines;
    }

private:
    void Script(const std::string& name, const std::string& body) {
        const std::string path = m_dir / name;
        std::ofstream(path) << "#!/bin/sh\n" << body << "\n";
        fs::permissions(path, fs::perms::owner_all);
    }
    tqtest::TempDir m_dir;
    std::string m_oldPath;
};

std::vector<uint8_t> Bytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void PutBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
    std::ofstream(path, std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

using tqtest::RunOnce;
using tqtest::TextsContaining;

// An empty settings store and settings folder in a fresh folder, used by
// the program while the object lives.
struct FreshStore {
    explicit FreshStore(const char* prefix) : home(prefix), registry(home / "store"), settings(home / "TQSettings") {
        tq::MakeFolders(settings);
        setenv("TRAKMERE_REGISTRY_DIR", registry.c_str(), 1);
        setenv("TRAKMERE_SETTINGS_DIR", settings.c_str(), 1);
    }
    ~FreshStore() {
        unsetenv("TRAKMERE_REGISTRY_DIR");
        unsetenv("TRAKMERE_SETTINGS_DIR");
    }

    tqtest::TempDir home;
    const std::string registry, settings;
};

} // namespace

TEST(FirstStartEndToEnd, FreshInstallThenADamagedStore) {
    QApplication* app = tqtest::TestApplication();
    const FreshStore store("tqfirst");
    const std::string &registry = store.registry, &settings = store.settings;
    const std::string programFolder = tq::ProgramFolder();
    ASSERT_TRUE(fs::exists(programFolder + "/Conversions.txt")) << "the build puts the program's files beside it";

    LauncherStandIn launcher;
    launcher.SetUp(LauncherStandIn::Viewer::Works);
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
                                {"the manual handed to the viewer", 5000, [&] { return !launcher.Opened().empty(); }}},
                               &failed);
        EXPECT_EQ(rc, 0);
        EXPECT_EQ(failed, "");
        EXPECT_EQ(Bytes(settings + "/Conversions.txt"), Bytes(programFolder + "/Conversions.txt"));
        EXPECT_EQ(TextsContaining(user, "Conversions.txt"), std::vector<std::string>{});
        EXPECT_EQ(TextsContaining(user, "Can't open"), std::vector<std::string>{});
        ASSERT_EQ(launcher.Opened().size(), 1u);
        const std::string manual = launcher.Opened()[0];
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
        EXPECT_EQ(told[0], "Some settings could not be read and are back at their defaults:\n"
                           "    the main window's position\n"
                           "    the gauges and gauge sets\n\n"
                           "The damaged files are kept for you:\n"
                           "    in " + registry + ": Trakmere3 settings.damaged\n"
                           "    in " + settings + ": DashTemplates.damaged");
        EXPECT_EQ(Bytes(registry + "/Trakmere3 settings.damaged"), key);
        EXPECT_EQ(Bytes(dashTemplates + ".damaged"), gauges);
    }

    // Gauge sets the store lists and loads, but whose bytes overlap: the
    // exit's rewrite leaves out the set that reaches over the others, names
    // it and carries the intact ones. A directory that breaks off is found
    // at start instead, and told once.
    std::remove((dashTemplates + ".damaged").c_str());
    {
        tq::TemplateStore sets(dashTemplates + ".new", tq::kTagFrpc);
        ASSERT_TRUE(sets.SaveLogTemplate("Long", {}, {2}));
        ASSERT_TRUE(sets.SaveLogTemplate("Track", {}, {1}));
        ASSERT_TRUE(sets.SaveLogTemplate("Street", {}, {3}));
    }
    std::vector<uint8_t> overlapping = Bytes(dashTemplates + ".new");
    std::remove((dashTemplates + ".new").c_str());
    const uint32_t trackAt = 36 + 96 + 1;   // behind "Long" and its one-byte blob
    std::vector<uint8_t> twoOverlapping = overlapping;
    // The gauge sets' directory entry with a tag the format does not have
    // hides them all; a wrong link behind "Long" loses only the sets after it.
    std::vector<uint8_t> damagedTag = overlapping, cutLink = overlapping;
    tq::StoreLE32(damagedTag.data() + 20, ~tq::kTagFrpc);
    tq::StoreLE32(cutLink.data() + 36 + 4, 0x7fffffff);
    tq::StoreLE32(overlapping.data() + 36 + 92, uint32_t(overlapping.size() - (36 + 96)));   // "Long" runs to the end
    tq::StoreLE32(twoOverlapping.data() + 36 + 92, 2);   // "Long" into "Track", which runs to the end
    tq::StoreLE32(twoOverlapping.data() + trackAt + 92, uint32_t(twoOverlapping.size() - (trackAt + 96)));
    std::vector<uint8_t> brokenDirectory = overlapping;
    tq::StoreLE32(brokenDirectory.data() + 24, uint32_t(brokenDirectory.size() + 40));
    const std::string kept = "left out when DashTemplates was rewritten.\n\nThe old store is kept for you as:\n    " +
                             dashTemplates + ".damaged";
    struct Damage {
        const char* name;
        const std::vector<uint8_t>* store;
        bool toldAtStart;
        std::string leftOut;   // told at exit, or empty
        std::vector<std::string> carried;
        std::string toldItem = "the gauges and gauge sets";   // what the start names as lost
    };
    const Damage damages[] = {
        {"a set over the others", &overlapping, false,
         "The gauge set \"Long\" could not be read whole and was " + kept, {"Track", "Street"}},
        {"two sets over the next", &twoOverlapping, false,
         "The gauge sets \"Long\", \"Track\" could not be read whole and were " + kept, {"Street"}},
        {"a directory that breaks off", &brokenDirectory, true, "", {}},
        {"a directory entry with a damaged tag", &damagedTag, true, "", {}},
        {"a wrong link behind the first set", &cutLink, true, "", {"Long"}, "the gauge sets stored after \"Long\""},
    };
    for (const Damage& d : damages) {
        SCOPED_TRACE(d.name);
        PutBytes(dashTemplates, *d.store);
        tq::ScriptedMessageSink user;
        tq::ScopedMessageSink scope(&user);
        EXPECT_EQ(RunOnce(*app, {}, &failed), 0);
        EXPECT_EQ(failed, "");
        EXPECT_EQ(TextsContaining(user, "    " + d.toldItem + "\n").size(), d.toldAtStart ? 1u : 0u);
        // Only what was lost is named.
        if (d.toldItem != "the gauges and gauge sets")
            EXPECT_EQ(TextsContaining(user, "the gauges and gauge sets").size(), 0u);
        const std::vector<std::string> atExit = TextsContaining(user, "left out when DashTemplates was rewritten");
        EXPECT_EQ(atExit, d.leftOut.empty() ? std::vector<std::string>{} : std::vector<std::string>{d.leftOut});
        EXPECT_EQ(tq::TemplateStore(dashTemplates, tq::kTagFrpc).ListTemplates(), d.carried);
        // Whatever was left out stays in the copy kept beside the store.
        EXPECT_EQ(Bytes(dashTemplates + ".damaged"), *d.store);
        std::remove((dashTemplates + ".damaged").c_str());
    }
}

// A start on a gauge store whose X-Y plot templates' entry has a damaged
// tag, then File > Open of a log cut inside its gauge assignments and File >
// Save over it, all through the program's menus, in a folder and under a name
// a user may give: each message names only what was lost, the gauge sets and
// the log's samples come back, and the save keeps the cut log beside the new.
TEST(FirstStartEndToEnd, DamagedGaugeStoreAndLogThroughTheMenus) {
    QApplication* app = tqtest::TestApplication();
    const FreshStore store("tqdamagedrun");
    const std::string dashTemplates = store.settings + "/DashTemplates";
    {
        tq::TemplateStore sets(dashTemplates, tq::kTagFrpc);
        ASSERT_TRUE(sets.SaveLogTemplate("Street", {}, {1}));
        ASSERT_TRUE(tqtest::SaveOneOfEachKind(dashTemplates));   // "Layout A", "XY view", "AFR map"
    }
    std::vector<uint8_t> gauges = Bytes(dashTemplates);
    {
        tq::TqFile f;
        ASSERT_TRUE(f.open(dashTemplates, "rb"));
        tq::StoreLE32(gauges.data() + tq::WalkDirectory(f, tq::kTagFrpx).entryPos, ~tq::kTagFrpx);
    }
    PutBytes(dashTemplates, gauges);

    // A log of 26 samples (code k + 3 at sample k) with three gauge
    // definitions as its last chunk, cut inside them.
    const std::string folder = store.home / "Läufe";
    fs::create_directories(folder);
    const std::string log = folder + "/Тест.log";
    std::vector<uint8_t> cut;
    {
        tq::CLogDocument doc;
        doc.PlaceAnalog(0, tqtest::Voltage(0, "RPM", 0, 1023));
        tqtest::AddSession(doc, 26, 3);
        ASSERT_EQ(tq::CLogFileWriter().WriteLog(doc, nullptr, log, false), 0);
        tq::TqFile f;
        ASSERT_TRUE(f.open(log, "r+b"));
        tq::ContainerWriter w(&f);
        w.SetEndPosition(uint32_t(f.size()));
        ASSERT_EQ(w.BeginChunk(tq::kTagMetr), 0);
        const uint64_t at = f.size();
        const std::vector<uint8_t> block = tqtest::GaugeBlockOf(3);
        ASSERT_TRUE(f.write(block.data(), block.size()) && f.close());
        cut = Bytes(log);
        cut.resize(size_t(at) + 4 + 200 + 100);
        PutBytes(log, cut);
    }

    tq::ScriptedMessageSink user;
    tq::ScopedMessageSink scope(&user);
    tq::CLogGraphDlg* window = nullptr;
    std::string failed;
    const int rc = RunOnce(
        *app,
        {{"Open Log File... from the dashboard's menu", 3000,
          [] {
              // The file dialog is modal: the next step answers it.
              return tqtest::ChooseLater(TheDashboard()->Menus()->MenuBar(), dash::kCmdOpenFileLog);
          }},
         {"the cut log chosen", 5000,
          [&] {
              auto* fd = dynamic_cast<QFileDialog*>(QApplication::activeModalWidget());
              auto* name = fd ? fd->findChild<QLineEdit*>(QStringLiteral("fileNameEdit")) : nullptr;
              if (!name) return false;
              name->setText(QString::fromStdString(log));
              QTimer::singleShot(0, fd, [fd] { QMetaObject::invokeMethod(fd, "accept"); });
              return true;
          }},
         {"its window, and what was left out told", 5000,
          [&] {
              window = tq::LogWindows().fileHead;
              return window && window->isVisible() && window->CurrentSession() &&
                     !TextsContaining(user, "could not be read whole").empty();
          }},
         {"File > Save from its menu", 3000, [&] { return tqtest::Choose(window->MenuBar(), tq::kCmdSave); }},
         {"the save told", 3000, [&] { return !TextsContaining(user, "The log was saved").empty(); }}},
        &failed);
    EXPECT_EQ(rc, 0);
    EXPECT_EQ(failed, "");

    EXPECT_EQ(TextsContaining(user, "Some settings could not be read"),
              std::vector<std::string>{"Some settings could not be read and are back at their defaults:\n"
                                       "    the X-Y plot templates stored with the gauge sets\n\n"
                                       "The damaged files are kept for you:\n"
                                       "    in " + store.settings + ": DashTemplates.damaged"});
    EXPECT_EQ(TextsContaining(user, "the gauges and gauge sets"), std::vector<std::string>{});
    // The gauge sets and the chart template were read and carried by the
    // exit's rewrite; the X-Y plot template is in the copy kept at start.
    EXPECT_EQ(tq::TemplateStore(dashTemplates, tq::kTagFrpc).ListTemplates(),
              (std::vector<std::string>{"Street", "Layout A"}));
    EXPECT_EQ(tq::TemplateStore(dashTemplates, tq::kTagRpc3).ListTemplates(), std::vector<std::string>{"AFR map"});
    EXPECT_EQ(Bytes(dashTemplates + ".damaged"), gauges);

    EXPECT_EQ(TextsContaining(user, "could not be read whole"),
              std::vector<std::string>{"Part of this file could not be read whole and was left out:\n"
                                       "    the gauge assignments\n" + log});
    EXPECT_EQ(TextsContaining(user, "The log was saved"),
              std::vector<std::string>{"The log was saved without what could not be read when it was opened.\n\n"
                                       "The old log is kept for you as:\n    " + log + ".damaged"});
    EXPECT_EQ(Bytes(log + ".damaged"), cut);
    std::unique_ptr<tq::CLogDocument> saved;
    ASSERT_EQ(tq::CLogFileReader().ReadLog(log, saved), 0);
    ASSERT_TRUE(saved->sessions);
    ASSERT_EQ(saved->sessions->count, 26);
    for (int k = 0; k < 26; ++k) EXPECT_EQ((*saved->sessions->raw[0])[size_t(k)], k + 3) << k;
}

// Help's two commands, each on a desktop that has a program for its file, on
// one that has none and on one whose program fails: the file is handed over,
// or the user is told what is lacking and where the file is (never that it
// cannot be opened). A desktop database that is slow to answer never holds
// the window: the command returns at once and the answer comes later.
TEST(FirstStartEndToEnd, HelpCommandsWithAndWithoutAViewer) {
    QApplication* app = tqtest::TestApplication();
    const FreshStore store("tqhelp"); // the program runs on it
    const std::string manual = tq::ProgramFolder() + "/Trakmere3_Manual.pdf";
    // The shortcut is the one the build puts beside the program.
    const std::string shortcut = tq::ProgramFolder() + "/Quellarc.url";
    const std::string homePage = "https://www.quellarc.example/trakmere3";
    ASSERT_TRUE(fs::exists(shortcut)) << "the build puts the home-page shortcut beside the program";
    const std::string noPdfViewer = "No program on this computer can show the Trakmere3 manual (a PDF document).\n"
                                    "Install a PDF viewer, or open the manual with one you have:\n" + manual;
    const std::string noBrowser = "No web browser is set up on this computer to show the Quellarc home page.\n"
                                  "Open this address in a browser you have:\n" + homePage + "\n(from the shortcut " +
                                  shortcut + ")";

    using Viewer = LauncherStandIn::Viewer;
    struct Case {
        const char* what;
        int command;
        Viewer viewer;
        std::string opened; // what the launcher is handed
        std::string told;   // what the user is told
    };
    const Case cases[] = {
        {"manual, PDF viewer set up", dash::kCmdManual, Viewer::Works, manual, ""},
        {"home page, browser set up", dash::kCmdHomePage, Viewer::Works, homePage, ""},
        {"manual, no PDF viewer", dash::kCmdManual, Viewer::None, "", noPdfViewer},
        {"home page, no browser", dash::kCmdHomePage, Viewer::None, "", noBrowser},
        {"manual, PDF viewer that fails", dash::kCmdManual, Viewer::Fails, manual, noPdfViewer},
        {"home page, browser that fails", dash::kCmdHomePage, Viewer::Fails, homePage, noBrowser},
        {"manual, slow desktop database", dash::kCmdManual, Viewer::SlowDatabase, manual, ""},
    };
    LauncherStandIn launcher;
    tq::ScriptedMessageSink user;
    tq::ScopedMessageSink scope(&user);
    std::vector<tqtest::StepRunner::Step> steps;
    std::vector<std::string> opened, told;
    size_t shownBefore = 0;
    size_t openedBefore = 0;
    for (const Case& c : cases) {
        steps.push_back({std::string("Help command: ") + c.what, 3000, [&, c] {
                             launcher.SetUp(c.viewer);
                             shownBefore = user.ShownTexts().size();
                             openedBefore = launcher.Opened().size();
                             return tqtest::Choose(TheDashboard()->Menus()->MenuBar(), c.command);
                         }});
        if (c.viewer == Viewer::SlowDatabase)
            steps.push_back({std::string("the window goes on while the desktop is asked: ") + c.what, 5000, [&] {
                                 if (!launcher.Waiting() || user.ShownTexts().size() != shownBefore) return false;
                                 launcher.Release();
                                 return true;
                             }});
        steps.push_back({std::string("answered: ") + c.what, 5000, [&, c] {
                             const std::vector<std::string> shown = user.ShownTexts();
                             const bool handed = launcher.Opened().size() > openedBefore;
                             const bool toldNow = shown.size() > shownBefore;
                             if ((!c.opened.empty() && !handed) || (!c.told.empty() && !toldNow)) return false;
                             opened = launcher.Opened();
                             told.insert(told.end(), shown.begin() + long(shownBefore), shown.end());
                             return true;
                         }});
    }
    std::string failed;
    EXPECT_EQ(RunOnce(*app, steps, &failed), 0);
    EXPECT_EQ(failed, "");
    std::vector<std::string> wantOpened, wantTold;
    for (const Case& c : cases) {
        if (!c.opened.empty()) wantOpened.push_back(c.opened);
        if (!c.told.empty()) wantTold.push_back(c.told);
    }
    EXPECT_EQ(opened, wantOpened);
    EXPECT_EQ(told, wantTold);
}

// The settings store's disk refuses every write as the program ends (a file
// size limit stands in for a full disk) after the user changed a setting:
// the user is told once what could not be stored and why, and the settings
// of the run before stay.
TEST(FirstStartEndToEnd, SettingsTheExitCannotStoreAreToldOnce) {
    QApplication* app = tqtest::TestApplication();
    const FreshStore store("tqfull");
    std::string failed;
    {
        tq::ScriptedMessageSink user;
        tq::ScopedMessageSink scope(&user);
        ASSERT_EQ(RunOnce(*app, {}, &failed), 0);
    }
    const std::string keyFile = tq::RegistryKey::KeyFilePath(tq::SettingsKeyName());
    const std::vector<uint8_t> before = Bytes(keyFile);
    ASSERT_FALSE(before.empty());

    rlimit saved{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    tq::ScriptedMessageSink user;
    tq::ScopedMessageSink scope(&user);
    const int rc = RunOnce(*app,
                           {{"the disk full from here on", 1000,
                             [&] {
                                 std::signal(SIGXFSZ, SIG_IGN);
                                 rlimit full = saved;
                                 full.rlim_cur = 1;
                                 return setrlimit(RLIMIT_FSIZE, &full) == 0;
                             }},
                            // A setting the exit has to store (an exit that changed nothing stores nothing).
                            {"the full-screen option changed from the menu", 1000,
                             [] {
                                 return tqtest::Choose(TheDashboard()->Menus()->MenuBar(),
                                                       tq::dash::kCmdFullScreenAllowed);
                             }}},
                           &failed);
    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, SIG_DFL);
    EXPECT_EQ(rc, 0);
    EXPECT_EQ(failed, "");
    EXPECT_EQ(TextsContaining(user, "could not store"),
              std::vector<std::string>{"Trakmere3 could not store the dashboard's last gauges (DashTemplates), the "
                                       "current skin (Currentskin) and the settings (devices, folders, recent files, "
                                       "charts): " + std::string(std::strerror(EFBIG)) + "."});
    EXPECT_EQ(Bytes(keyFile), before);
}
