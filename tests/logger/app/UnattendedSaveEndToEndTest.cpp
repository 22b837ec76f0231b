// Trakmere3 against the chain simulator, ended by SIGTERM (a logout does the
// same) while a log that already has a file holds a second, unsaved session:
// the recording is saved through File > Save As as ".../Läufe/sig/Тест.log",
// a second session is recorded from the log window's menu and stopped, and
// the signal comes. The log is saved under a name of its own made from its
// file's name, in the log folder, or in the log's own folder when the log
// folder cannot be written; the next start names that file, which holds
// both sessions. When nowhere can be written, the next start says that the
// log could not be saved. Nothing the exit says waits for an answer: when
// the settings store's folder or the settings folder cannot be written,
// what could not be stored goes to stderr, and the next start tells it
// beside the saved log.
#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QTimer>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>

#include "MenuBarChoice.h"
#include "SaveQuestion.h"
#include "SimulatedChain.h"
#include "app/LogWindowWiring.h"
#include "dashboard/DashboardDlg.h"
#include "document/AcquisitionState.h"
#include "document/LogDocument.h"
#include "files/LogFile.h"
#include "logwindow/LogCommands.h"
#include "logwindow/LogGraphDlg.h"
#include "platform/MessageSink.h"
#include "settings/Settings.h"
#include "testsupport/QtTestApp.h"
#include "testsupport/ScreenshotFolder.h"
#include "testsupport/TempDir.h"

namespace {

namespace fs = std::filesystem;
using Step = tqtest::StepRunner::Step;

const std::string kLaeufe = "L\xC3\xA4ufe", kTest = "\xD0\xA2\xD0\xB5\xD1\x81\xD1\x82";

// Which folders cannot be written when the signal comes.
enum class Refuse { Nothing, LogFolder, Everywhere, Registry, SettingsFolder };

// A folder that cannot be written while this lives: it is moved aside and a
// plain file takes its name. (The tests may run as root, for whom no folder
// is read-only; a file in its place refuses every write in it the same way.)
class FolderBlocked {
public:
    explicit FolderBlocked(std::string folder) : m_folder(std::move(folder)), m_away(m_folder + ".away") {
        fs::rename(m_folder, m_away);
        std::ofstream(m_folder) << "not a folder";
    }
    ~FolderBlocked() {
        std::error_code ec;
        fs::remove(m_folder, ec);
        fs::rename(m_away, m_folder, ec);
    }

private:
    std::string m_folder, m_away;
};

// What the process writes to stderr while this lives.
class StderrCaught {
public:
    explicit StderrCaught(std::string path) : m_path(std::move(path)), m_saved(::dup(2)) {
        std::fflush(stderr);
        const int fd = ::open(m_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        ::dup2(fd, 2);
        ::close(fd);
    }
    ~StderrCaught() { Release(); }
    void Release() {
        if (m_saved < 0) return;
        std::fflush(stderr);
        ::dup2(m_saved, 2);
        ::close(m_saved);
        m_saved = -1;
    }
    std::string Text() const {
        std::ifstream in(m_path, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }

private:
    std::string m_path;
    int m_saved;
};

// The line of `text` that starts with `head`; empty when none.
std::string LineStarting(const std::string& text, const std::string& head) {
    const size_t at = text.find(head);
    if (at == std::string::npos) return {};
    return text.substr(at, text.find('\n', at) - at);
}

// The logs in a folder, by name.
std::vector<std::string> LogsIn(const std::string& folder) {
    std::vector<std::string> out;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(folder, ec))
        if (e.path().extension() == ".log") out.push_back(e.path().filename().string());
    std::sort(out.begin(), out.end());
    return out;
}

std::vector<int> SessionCounts(const std::string& path) {
    std::unique_ptr<tq::CLogDocument> doc;
    std::vector<int> out;
    if (tq::CLogFileReader().ReadLog(path, doc) != 0 || !doc) return out;
    for (const tq::SessionRecord* s = doc->sessions; s; s = s->next) out.push_back(int(s->count));
    return out;
}

} // namespace

TEST(UnattendedSaveEndToEnd, ALogWithAFileKeepsItsSecondSessionWhenTheProgramIsTerminated) {
    QApplication* app = tqtest::TestApplication();
    struct Row {
        const char* what;
        Refuse refuse;
    };
    for (const Row row : {Row{"log folder writable", Refuse::Nothing}, Row{"log folder not writable", Refuse::LogFolder},
                          Row{"nowhere writable", Refuse::Everywhere},
                          Row{"settings store's folder not writable", Refuse::Registry},
                          Row{"settings folder not writable", Refuse::SettingsFolder}}) {
        SCOPED_TRACE(row.what);
        tqtest::TempDir registry("tqsigsreg"), settings("tqsigsset"), root("tqsigsroot");
        const std::string logFolder = root / "logs", sig = root / (kLaeufe + "/sig");
        const std::string target = sig + "/" + kTest + ".log";
        fs::create_directories(logFolder);
        fs::create_directories(sig);
        tq::ScriptedMessageSink user;
        tq::ScopedMessageSink scope(&user);

        // 1. Record, stop, Save As Тест.log, record a second session, stop, SIGTERM.
        std::vector<int> counts;
        std::unique_ptr<FolderBlocked> blockedLogs, blockedSig, blockedSettings, blockedRegistry;
        std::unique_ptr<StderrCaught> stderrCaught;
        size_t shownBeforeSignal = 0;
        {
            QProcess sim;
            ASSERT_NO_FATAL_FAILURE(tqtest::StartSimulatedChain(sim, registry.path(), settings.path()));
            ASSERT_TRUE(tq::WriteSettingText("logfiledir", logFolder));
            tq::CLogGraphDlg* w = nullptr;
            int recorded = 0;
            auto clock = std::make_shared<QElapsedTimer>();
            tqtest::StepRunner run;
            tqtest::AppendRecordingSteps(run, w, recorded, 1500, 5);
            for (Step& s : tqtest::SaveAsSteps(w, target, target)) run.steps.push_back(std::move(s));
            run.steps.insert(run.steps.end(), {
                {"Record new Session from the log window's menu", 3000,
                 [&w, clock] {
                     if (!tqtest::Choose(w->MenuBar(), tq::kCmdRecordNew)) return false;
                     clock->start();
                     return tq::Acquisition().recording.load() != 0;
                 }},
                {"the second session stopped", 6000,
                 [&w, &counts, clock] {
                     if (clock->elapsed() < 1500 || !tqtest::Choose(w->MenuBar(), tq::kCmdStopRecording)) return false;
                     if (tq::Acquisition().recording.load() != 0) return false;
                     counts.clear();
                     for (const tq::SessionRecord* s = w->Document()->sessions; s; s = s->next)
                         counts.push_back(int(s->count));
                     return counts.size() == 2 && counts[1] > 5;
                 }},
                {"the log window looked at, then SIGTERM", 3000,
                 [&] {
                     if (!w->grab().save(QString::fromStdString(tqtest::ScreenshotFolder() + "/unattended-save-" +
                                                                std::to_string(int(row.refuse)) + "-e2e.png")))
                         return false;
                     if (row.refuse == Refuse::LogFolder || row.refuse == Refuse::Everywhere)
                         blockedLogs = std::make_unique<FolderBlocked>(logFolder);
                     if (row.refuse == Refuse::Everywhere) blockedSig = std::make_unique<FolderBlocked>(sig);
                     if (row.refuse == Refuse::Everywhere || row.refuse == Refuse::SettingsFolder)
                         blockedSettings = std::make_unique<FolderBlocked>(settings.path());
                     if (row.refuse == Refuse::Registry) blockedRegistry = std::make_unique<FolderBlocked>(registry.path());
                     shownBeforeSignal = user.Shown().size();
                     stderrCaught = std::make_unique<StderrCaught>(root / "stderr.txt");
                     std::raise(SIGTERM);
                     return true;
                 }},
                // Never done: the signal ends the program before this times out.
                {"program ended by the signal", 15000, [] { return false; }},
            });
            run.onFail = [&root] { tqtest::CancelDialogsAndClose(root / "rescued.log"); };
            EXPECT_EQ(tqtest::RunTrakmere3(*app, run, sim), 0);
            if (stderrCaught) stderrCaught->Release();
            ASSERT_EQ(run.failed, "");
        }
        // Nobody was asked anything after the signal: what the exit had to
        // say went to stderr.
        for (size_t i = shownBeforeSignal; i < user.Shown().size(); ++i)
            ADD_FAILURE() << "shown after the signal: " << user.Shown()[i].text;
        ASSERT_TRUE(stderrCaught);
        const std::string notStored = LineStarting(stderrCaught->Text(), "Trakmere3 could not store ");
        switch (row.refuse) {
        case Refuse::Nothing:
        case Refuse::LogFolder: EXPECT_EQ(notStored, ""); break;
        case Refuse::Everywhere:
        case Refuse::SettingsFolder:
            EXPECT_EQ(notStored, "Trakmere3 could not store the dashboard's last gauges (DashTemplates) and the "
                                 "current skin (Currentskin): " + std::string(std::strerror(ENOTDIR)) + ".");
            break;
        case Refuse::Registry:
            EXPECT_EQ(notStored, "Trakmere3 could not store the channel set and the settings (devices, folders, "
                                 "recent files, charts): " + std::string(std::strerror(ENOTDIR)) + ".");
            break;
        }
        blockedRegistry.reset();
        const bool sigUntouched = LogsIn(row.refuse == Refuse::Everywhere ? sig + ".away" : sig) ==
                                  std::vector<std::string>{kTest + ".log"};
        blockedLogs.reset();
        blockedSig.reset();
        blockedSettings.reset();
        ASSERT_EQ(counts.size(), 2u);
        // Тест.log itself holds the first session, as it was saved.
        EXPECT_EQ(SessionCounts(target), std::vector<int>{counts[0]});

        // 2. The next start's notice.
        {
            ASSERT_TRUE(tq::WriteSettingByte("autoconnect", 0));
            setenv("TRAKMERE_HEADLESS_MESSAGES", "1", 1);
            tqtest::StepRunner run;
            run.steps = {{"up without the chain", 15000, [] {
                              return tq::dash::TheDashboard() && tq::dash::TheDashboard()->isVisible() &&
                                     tqtest::NoDialogRunning();
                          }}};
            QProcess noChain;
            EXPECT_EQ(tqtest::RunTrakmere3(*app, run, noChain), 0);
            ASSERT_EQ(run.failed, "");
        }
        std::string notice, exitNotice;
        for (const tq::MessageRequest& m : user.Shown()) {
            if (m.text.rfind("Trakmere3 was ended while logs were not saved.", 0) == 0) notice += m.text;
            if (m.text.rfind("Trakmere3 was ended from outside", 0) == 0) exitNotice += m.text;
        }
        // What the exit could not store is told once, as stderr had it.
        EXPECT_EQ(exitNotice, notStored.empty() ? std::string()
                                                : "Trakmere3 was ended from outside at its last run, with nobody to "
                                                  "answer:\n" + notStored);

        if (row.refuse == Refuse::Everywhere) {
            EXPECT_TRUE(sigUntouched);
            EXPECT_EQ(LogsIn(logFolder), std::vector<std::string>{});
            EXPECT_EQ(notice, "Trakmere3 was ended while logs were not saved. These could not be saved anywhere, and "
                              "their changes are lost:\n" + target);
            continue;
        }
        // Named from the file's own name, in the log folder as the program keeps it (the
        // log's own folder when that could not be written).
        // Save As moved the log folder to Тест.log's; an exit that could not
        // write the settings store kept it in memory only.
        const std::string folder = row.refuse == Refuse::LogFolder || row.refuse == Refuse::Registry
                                       ? sig
                                       : tq::ReadSettingText("logfiledir", 4096);
        std::vector<std::string> written = LogsIn(folder);
        written.erase(std::remove(written.begin(), written.end(), kTest + ".log"), written.end());
        ASSERT_EQ(written.size(), 1u) << folder << "\n" << notice << "\n" << stderrCaught->Text();
        const std::string saved = folder + "/" + written[0];
        EXPECT_EQ(written[0].rfind(kTest + " unsaved ", 0), 0u) << written[0];
        EXPECT_EQ(notice, "Trakmere3 was ended while logs were not saved. They were saved as:\n" + saved);
        EXPECT_EQ(SessionCounts(saved), counts) << "both sessions";
        if (row.refuse == Refuse::LogFolder) {
            EXPECT_EQ(LogsIn(logFolder), std::vector<std::string>{});
        }
    }
}
