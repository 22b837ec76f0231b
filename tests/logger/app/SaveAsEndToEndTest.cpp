// Trakmere3 against the chain simulator, saving through the log window's
// menu with the save question answered as a user answers it:
// - Save As to a new name, then Save after a channel was hidden: the log's
//   file holds the window's layout each time (one hidden layout, the last),
//   and the log opened again shows it;
// - Save As into a folder that does not exist, under a file, into a
//   read-only folder, or with a name longer than the file system takes: the
//   user is told why, the log stays unsaved and the log folder stays where
//   it was, for the next question and for the settings stored at exit;
// - a log or a logger file that cannot be read, opened from another folder:
//   neither the log folder nor the logger files' folder moves.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>
#include <vector>

#include "MenuBarChoice.h"
#include "SaveQuestion.h"
#include "SimulatedChain.h"
#include "app/LogWindowWiring.h"
#include "dashboard/DashboardCommands.h"
#include "dashboard/DashboardDlg.h"
#include "dashboard/DashboardMenus.h"
#include "document/LogDocument.h"
#include "files/TemplateStore.h"
#include "logwindow/LogCommands.h"
#include "logwindow/LogGraphDlg.h"
#include "logwindow/ShowHideChannelsDlg.h"
#include "platform/FilePath.h"
#include "platform/MessageSink.h"
#include "settings/Settings.h"
#include "testsupport/Deadline.h"
#include "testsupport/QtTestApp.h"
#include "testsupport/ScreenshotFolder.h"
#include "testsupport/TempDir.h"
#include "testsupport/WhenShown.h"

namespace {

using tqtest::Choose;
using tqtest::ChooseLater;
using Step = tqtest::StepRunner::Step;

const std::string kTest = "\xD0\xA2\xD0\xB5\xD1\x81\xD1\x82";  // Тест
const std::string kLaeufe = "L\xC3\xA4ufe";

// Each channel of a layout as "name:shown" or "name:hidden", in slot order.
using Layout = std::vector<std::string>;

Layout WindowLayout(tq::CLogGraphDlg& w) {
    Layout out;
    for (int i = 0; i < tq::kAllChannelSlots; ++i)
        if (const tq::CChannel* c = w.Document()->SlotAt(i)) out.push_back(c->name + (c->visible ? ":shown" : ":hidden"));
    return out;
}

// The hidden layout the log's file holds, and how many of them it holds.
std::pair<Layout, int> StoredLayout(const std::string& log) {
    const tq::TemplateStore store(log, tq::kTagFrpc);
    int count = 0;
    for (const std::string& name : store.ListTemplates(true)) count += name == tq::kHiddenTemplateName;
    Layout out;
    if (const auto t = store.LoadTemplate(tq::kHiddenTemplateName))
        for (const tq::TemplateChannelEntry& e : t->entries) out.push_back(e.Name() + (e.hidden ? ":hidden" : ":shown"));
    return {out, count};
}

// Hide/Show Channels from the window's menu, the first shown analog
// channel's box clicked: its name.
Step HideAChannelStep(tq::CLogGraphDlg*& w, std::string& hidden) {
    auto chosen = std::make_shared<bool>(false);
    return {"a channel hidden through Hide/Show Channels", 5000, [&w, &hidden, chosen] {
                if (!*chosen) {
                    tqtest::WhenShown<tq::CShowHideChannelsDlg>([&w, &hidden](tq::CShowHideChannelsDlg& d) {
                        for (int i = 0; i < tq::kAnalogChannelSlots && hidden.empty(); ++i)
                            if (const tq::CChannel* c = w->Document()->Analog(i); c && c->visible && d.BoxOfSlot(i)) {
                                hidden = c->name;
                                d.BoxOfSlot(i)->click();
                            }
                        d.accept();
                    });
                    *chosen = ChooseLater(w->MenuBar(), tq::kCmdShowHideChannels);
                    return false;
                }
                return !hidden.empty() && tqtest::NoDialogRunning();
            }};
}

} // namespace

TEST(SaveAsEndToEnd, SaveAsAndSaveWriteTheWindowsLayoutIntoTheLog) {
    QApplication* app = tqtest::TestApplication();
    tqtest::TempDir registry("tqsareg"), settings("tqsaset"), logs("tqsalog");
    tq::ScriptedMessageSink user;
    tq::ScopedMessageSink scope(&user);
    const std::string path = logs / (kTest + ".log");
    QProcess sim;
    ASSERT_NO_FATAL_FAILURE(tqtest::StartSimulatedChain(sim, registry.path(), settings.path()));
    ASSERT_TRUE(tq::WriteSettingText("logfiledir", logs.path()));

    tq::CLogGraphDlg* w = nullptr;
    int recorded = 0;
    std::string hidden;
    Layout atSaveAs, atSave, reopened;
    std::pair<Layout, int> afterSaveAs, afterSave, afterReopen;
    tqtest::StepRunner run;
    tqtest::AppendRecordingSteps(run, w, recorded, 1500, 5);
    for (Step& s : tqtest::SaveAsSteps(w, kTest, path)) run.steps.push_back(std::move(s));
    run.steps.push_back({"the layout saved with it", 3000, [&] {
                             atSaveAs = WindowLayout(*w);
                             afterSaveAs = StoredLayout(path);
                             return true;
                         }});
    run.steps.push_back(HideAChannelStep(w, hidden));
    run.steps.push_back({"File > Save", 5000, [&] {
                             if (!Choose(w->MenuBar(), tq::kCmdSave) || w->Modified()) return false;
                             atSave = WindowLayout(*w);
                             afterSave = StoredLayout(path);
                             w->close();
                             return true;
                         }});
    auto opened = std::make_shared<bool>(false);
    run.steps.push_back({"the log opened again through Open File Log", 8000, [&, opened] {
                             if (!*opened) {
                                 if (tq::LogWindows().realtime) return false;
                                 *opened = ChooseLater(tq::dash::TheDashboard()->Menus()->MenuBar(),
                                                       tq::dash::kCmdOpenFileLog);
                                 return false;
                             }
                             if (tqtest::ShownFileDialog()) tqtest::ChooseFile(path);
                             // A log of the live channels opened while the chain is
                             // online becomes the realtime window again.
                             std::vector<tq::CLogGraphDlg*> open{tq::LogWindows().realtime};
                             for (tq::CLogGraphDlg* f = tq::LogWindows().fileHead; f; f = f->Next()) open.push_back(f);
                             for (tq::CLogGraphDlg* f : open)
                                 if (f && f->Document()->filePath == path) {
                                     reopened = WindowLayout(*f);
                                     afterReopen = StoredLayout(path);
                                     return true;
                                 }
                             return false;
                         }});
    const tqtest::TempDir rescue("tqsarescue");
    run.onFail = [&rescue] { tqtest::CancelDialogsAndClose(rescue / "rescued.log"); };
    EXPECT_EQ(tqtest::RunTrakmere3(*app, run, sim), 0);
    ASSERT_EQ(run.failed, "");

    // Save As: the window's channels, all shown as recorded.
    ASSERT_FALSE(atSaveAs.empty());
    EXPECT_EQ(afterSaveAs, std::make_pair(atSaveAs, 1));
    // Save: the hidden channel is hidden in the file's one layout.
    ASSERT_FALSE(hidden.empty());
    Layout expected = atSaveAs;
    for (std::string& e : expected)
        if (e == hidden + ":shown") e = hidden + ":hidden";
    ASSERT_NE(expected, atSaveAs);
    EXPECT_EQ(atSave, expected);
    EXPECT_EQ(afterSave, std::make_pair(expected, 1));
    // Opened again: shown as saved, the file untouched by the open.
    EXPECT_EQ(reopened, expected);
    EXPECT_EQ(afterReopen, afterSave);
    // Nothing was said about the log or its layout.
    for (const tq::MessageRequest& m : user.Shown()) EXPECT_EQ(m.text.find(kTest), std::string::npos) << m.text;
}

namespace {

// A Save As that the save question or the save refuses: File > Save As,
// `typed` (a whole path) answered; `told` is what the user is told, by the
// question itself (which then stays open) when `asksAgain`.
std::vector<Step> RefusedSaveAsSteps(tq::CLogGraphDlg*& w, const std::string& what, const std::string& typed,
                                     const std::string& told, bool asksAgain, tq::ScriptedMessageSink& user,
                                     std::vector<std::string>& seen) {
    auto shown = std::make_shared<size_t>(0);
    auto before = std::make_shared<std::string>();
    return {
        {what + ": File > Save As", 3000,
         [&w, &user, shown, before] {
             *shown = user.Shown().size();
             *before = w->Document()->filePath;
             return ChooseLater(w->MenuBar(), tq::kCmdSaveAs);
         }},
        {what + ": answered", 8000,
         [typed, &seen] {
             QFileDialog* d = tqtest::ShownFileDialog();
             auto* name = d ? d->findChild<QLineEdit*>(QStringLiteral("fileNameEdit")) : nullptr;
             auto* box = d ? d->findChild<QDialogButtonBox*>(QStringLiteral("buttonBox")) : nullptr;
             QAbstractButton* save = box ? box->button(QDialogButtonBox::Save) : nullptr;
             if (!name || !save) return false;
             seen.push_back(QDir(d->directory()).canonicalPath().toStdString());
             name->setText(QString::fromUtf8(typed.c_str()));
             // Pressed as a user presses it, once it takes a click.
             QTimer::singleShot(0, save, [save] {
                 tqtest::WaitUntil([save] { return save->isEnabled(); });
                 QTest::mouseClick(save, Qt::LeftButton);
             });
             return true;
         }},
        {what + ": told", 8000,
         [what, told, asksAgain, &user, shown] {
             const std::vector<std::string> texts = user.ShownTexts();
             if (texts.size() <= *shown) return false;
             EXPECT_EQ(std::vector<std::string>(texts.begin() + ptrdiff_t(*shown), texts.end()),
                       std::vector<std::string>{told})
                 << what;
             QFileDialog* d = tqtest::ShownFileDialog();
             EXPECT_EQ(d != nullptr, asksAgain) << what;
             if (d) {
                 d->grab().save(QString::fromStdString(tqtest::ScreenshotFolder() + "/save-as-name-too-long.png"));
                 d->reject();
             }
             return true;
         }},
        {what + ": nothing saved", 5000,
         [&w, typed, before] {
             return tqtest::NoDialogRunning() && !tqtest::ShownFileDialog() &&
                    w->Document()->filePath == *before && !std::filesystem::exists(typed);
         }},
    };
}

// A file the dashboard's `command` (Open File Log, Import Logger Log) cannot
// read, chosen in its question: the user is told, nothing opens.
std::vector<Step> RefusedOpenSteps(const std::string& what, int command, const std::string& path,
                                   tq::ScriptedMessageSink& user) {
    auto shown = std::make_shared<size_t>(0);
    return {
        {what + ": chosen", 3000,
         [command, &user, shown] {
             *shown = user.Shown().size();
             return ChooseLater(tq::dash::TheDashboard()->Menus()->MenuBar(), command);
         }},
        {what + ": answered", 8000, [path] { return tqtest::ChooseFile(path); }},
        {what + ": told", 8000,
         [&user, shown] {
             return user.Shown().size() > *shown && tqtest::NoDialogRunning() && !tqtest::ShownFileDialog();
         }},
    };
}

} // namespace

TEST(SaveAsEndToEnd, AFailedSaveAsOrOpenLeavesTheRememberedFolders) {
    QApplication* app = tqtest::TestApplication();
    tqtest::TempDir registry("tqsfreg"), settings("tqsfset"), root("tqsflog");
    tq::ScriptedMessageSink user;
    tq::ScopedMessageSink scope(&user);
    const std::string logs = root / "Log Files", laeufe = logs + "/" + kLaeufe;
    const std::string plain = root / "plain", readOnly = root / "read-only";
    for (const std::string& f : {logs, laeufe, readOnly}) std::filesystem::create_directories(f);
    std::ofstream(plain) << "a file, not a folder";
    const std::string damagedLog = root / "elsewhere/kaputt.log", damagedQ32 = root / "gk/kaputt.q32";
    for (const std::string& f : {damagedLog, damagedQ32}) {
        std::filesystem::create_directories(std::filesystem::path(f).parent_path());
        std::ofstream(f) << "neither a log nor a logger file";
    }
    chmod(readOnly.c_str(), 0555);
    QProcess sim;
    ASSERT_NO_FATAL_FAILURE(tqtest::StartSimulatedChain(sim, registry.path(), settings.path()));
    ASSERT_TRUE(tq::WriteSettingText("logfiledir", logs));

    const std::string cant = "Can't open file: ";
    struct Row {
        std::string what, typed, told;
        bool asksAgain = false;
    };
    std::vector<Row> rows = {
        {"a folder that does not exist", root / ("gone/" + kTest + ".log"),
         cant + std::strerror(ENOENT) + "\n" + root / ("gone/" + kTest + ".log")},
        {"a folder that is a file", plain + "/" + kTest + ".log",
         cant + std::strerror(ENOTDIR) + "\n" + plain + "/" + kTest + ".log"},
        // 252 + ".log": 256 bytes, one more than the file system takes.
        {"a name of 256 bytes", logs + "/" + std::string(252, 'a'),
         std::string(std::strerror(ENAMETOOLONG)) + "\n" + logs + "/" + std::string(252, 'a') + ".log", true},
    };
    // The superuser writes into any folder.
    if (geteuid() != 0)
        rows.push_back({"a read-only folder", readOnly + "/" + kTest + ".log",
                        cant + std::strerror(EACCES) + "\n" + readOnly + "/" + kTest + ".log"});

    tq::CLogGraphDlg* w = nullptr;
    int recorded = 0;
    std::vector<std::string> seen;   // where each question started
    std::vector<std::string> folderAfter;
    tqtest::StepRunner run;
    tqtest::AppendRecordingSteps(run, w, recorded, 1500, 5);
    for (const Row& r : rows) {
        for (Step& s : RefusedSaveAsSteps(w, r.what, r.typed, r.told, r.asksAgain, user, seen))
            run.steps.push_back(std::move(s));
        run.steps.push_back({r.what + ": the log folder looked at", 1000, [&] {
                                 folderAfter.push_back(tq::LogWindowEnv().logFolder->Folder());
                                 return true;
                             }});
    }
    // Saved at last: that folder becomes the log folder.
    const std::string saved = laeufe + "/" + kTest + ".log";
    for (Step& s : tqtest::SaveAsSteps(w, saved, saved)) run.steps.push_back(std::move(s));
    run.steps.push_back({"the log folder after the save", 1000, [&] {
                             folderAfter.push_back(tq::LogWindowEnv().logFolder->Folder());
                             return true;
                         }});
    // Files that cannot be read, chosen in other folders, move neither folder.
    for (Step& s : RefusedOpenSteps("open a damaged log", tq::dash::kCmdOpenFileLog, damagedLog, user))
        run.steps.push_back(std::move(s));
    for (Step& s : RefusedOpenSteps("import a damaged logger file", tq::dash::kCmdImportLoggerLog, damagedQ32, user))
        run.steps.push_back(std::move(s));
    run.steps.push_back({"the log folder after the refused open", 1000, [&] {
                             folderAfter.push_back(tq::LogWindowEnv().logFolder->Folder());
                             return true;
                         }});
    const tqtest::TempDir rescue("tqsfrescue");
    run.onFail = [&rescue] { tqtest::CancelDialogsAndClose(rescue / "rescued.log"); };
    EXPECT_EQ(tqtest::RunTrakmere3(*app, run, sim), 0);
    chmod(readOnly.c_str(), 0755);
    ASSERT_EQ(run.failed, "");

    ASSERT_EQ(seen.size(), rows.size());
    ASSERT_EQ(folderAfter.size(), rows.size() + 2);
    for (size_t i = 0; i < rows.size(); ++i) {
        EXPECT_EQ(seen[i], std::filesystem::canonical(logs).string()) << rows[i].what;
        EXPECT_EQ(folderAfter[i], logs) << rows[i].what;
    }
    EXPECT_EQ(folderAfter[rows.size()], laeufe);
    EXPECT_EQ(folderAfter.back(), laeufe);
    EXPECT_EQ(tq::ReadSettingText("logfiledir"), laeufe);
    EXPECT_EQ(tq::ReadSettingText("gk32dir"), "");
    EXPECT_EQ(tq::ReadSettingText("lastlog1"), saved);
    EXPECT_FALSE(std::filesystem::exists(root / "gone"));
}
