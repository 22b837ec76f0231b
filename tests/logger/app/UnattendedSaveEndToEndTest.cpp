// Trakmere3 against the chain simulator, ended by SIGTERM (a logout does the
// same) while a log that already has a file holds a second, unsaved session:
// the recording is saved through File > Save As as ".../Läufe/sig/Тест.log",
// a second session is recorded from the log window's menu and stopped, and
// the signal comes. The log is saved under a name of its own made from its
// file's name, in the log folder, or in the log's own folder when the log
// folder cannot be written; the next start names that file, which holds
// both sessions. When nowhere can be written, the next start says that the
// log could not be saved.
#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QTimer>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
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
enum class Refuse { Nothing, LogFolder, Everywhere };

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
                          Row{"nowhere writable", Refuse::Everywhere}}) {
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
        std::unique_ptr<FolderBlocked> blockedLogs, blockedSig, blockedSettings;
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
                     if (row.refuse != Refuse::Nothing) blockedLogs = std::make_unique<FolderBlocked>(logFolder);
                     if (row.refuse == Refuse::Everywhere) {
                         blockedSig = std::make_unique<FolderBlocked>(sig);
                         blockedSettings = std::make_unique<FolderBlocked>(settings.path());
                     }
                     std::raise(SIGTERM);
                     return true;
                 }},
                // Never done: the signal ends the program before this times out.
                {"program ended by the signal", 15000, [] { return false; }},
            });
            run.onFail = [&root] { tqtest::CancelDialogsAndClose(root / "rescued.log"); };
            EXPECT_EQ(tqtest::RunTrakmere3(*app, run, sim), 0);
            ASSERT_EQ(run.failed, "");
        }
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
                                     !QApplication::activeModalWidget();
                          }}};
            QProcess noChain;
            EXPECT_EQ(tqtest::RunTrakmere3(*app, run, noChain), 0);
            ASSERT_EQ(run.failed, "");
        }
        std::string notice;
        for (const tq::MessageRequest& m : user.Shown())
            if (m.text.rfind("Trakmere3 was ended while logs were not saved.", 0) == 0) notice += m.text;

        if (row.refuse == Refuse::Everywhere) {
            EXPECT_TRUE(sigUntouched);
            EXPECT_EQ(LogsIn(logFolder), std::vector<std::string>{});
            EXPECT_EQ(notice, "Trakmere3 was ended while logs were not saved. These could not be saved anywhere, and "
                              "their changes are lost:\n" + target);
            continue;
        }
        // Named from the file's own name, in the log folder as the program keeps it (the
        // log's own folder when that could not be written).
        const std::string folder = row.refuse == Refuse::Nothing ? tq::ReadSettingText("logfiledir", 4096) : sig;
        std::vector<std::string> written = LogsIn(folder);
        written.erase(std::remove(written.begin(), written.end(), kTest + ".log"), written.end());
        ASSERT_EQ(written.size(), 1u) << folder;
        const std::string saved = folder + "/" + written[0];
        EXPECT_EQ(written[0].rfind(kTest + " unsaved ", 0), 0u) << written[0];
        EXPECT_EQ(notice, "Trakmere3 was ended while logs were not saved. They were saved as:\n" + saved);
        EXPECT_EQ(SessionCounts(saved), counts) << "both sessions";
        if (row.refuse == Refuse::LogFolder) {
            EXPECT_EQ(LogsIn(logFolder), std::vector<std::string>{});
        }
    }
}
