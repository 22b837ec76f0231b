// Trakmere3 against the chain simulator: a recorded log exported in every
// format of the File menu and saved through Save As, each time through the
// save dialog itself with a name typed without extension. The dialog starts
// in the log folder with the log's name (a session's export after the
// session) and the file lands there with the extension of the chosen type,
// also when the typed name holds a dot of its own. The dashboard's own saves
// (skin, input description) keep their type the same way.
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QLineEdit>
#include <QProcess>
#include <QTimer>

#include "dashboard/DashboardDlg.h"
#include "files/LogFile.h"
#include "logwindow/LogCommands.h"
#include "logwindow/LogGraphDlg.h"
#include "logwindow/output/LogWindowOutput.h"
#include "settings/Settings.h"
#include "dashboard/DashboardCommands.h"
#include "testsupport/QtTestApp.h"
#include "testsupport/ReplacingSave.h"
#include "testsupport/TempDir.h"
#include "MenuBarChoice.h"
#include "SaveQuestion.h"
#include "SimulatedChain.h"

#include <filesystem>
#include <functional>
#include <fstream>

namespace {

using tqtest::Choose;
using tqtest::ShownFileDialog;

struct SaveCase {
    int command;
    const char* type;      // the file type chosen in the dialog; null: the one it offers
    const char* typed;     // what the user types as the name
    const char* proposed;  // the name the dialog proposes
    const char* written;   // the file that lands in the log folder
};

const SaveCase kCases[] = {
    {tq::kCmdExportLogMdf, nullptr, "e1", "Realtimelog.dat", "e1-Session 1.dat"},
    {tq::kCmdExportLogDif, nullptr, "e2", "Realtimelog.dif", "e2.dif"},
    {tq::kCmdExportLogCsv, nullptr, "e3", "Realtimelog.csv", "e3.csv"},
    {tq::kCmdExportSessionMdf, nullptr, "e4", "Realtimelog-Session 1.dat", "e4.dat"},
    {tq::kCmdExportSessionDif, nullptr, "e5", "Realtimelog-Session 1.dif", "e5.dif"},
    {tq::kCmdExportSessionCsv, nullptr, "e6", "Realtimelog-Session 1.csv", "e6.csv"},
    {tq::kCmdExportSessionText, nullptr, "e7", "Realtimelog-Session 1.txt", "e7.txt"},
    {tq::kCmdSaveAs, "Log files (*.log)", "s1", "Realtimelog.log", "s1.log"},
    {tq::kCmdSaveAs, "DIF Files (*.dif)", "s2", "Realtimelog.log", "s2.dif"},
    {tq::kCmdSaveAs, "DIF Files (*.dif)", "s3.log", "Realtimelog.log", "s3.log"},
    // A dot of the name's own is no type: the chosen type is added.
    {tq::kCmdSaveAs, nullptr, "run.2026", "Realtimelog.log", "run.2026.log"},
    {tq::kCmdExportSessionText, nullptr, "t.2026", "Realtimelog-Session 1.txt", "t.2026.txt"},
    {tq::kCmdSaveSession, nullptr, "Realtimelog.Session0", "Realtimelog.Session0.log", "Realtimelog.Session0.log"},
};

std::string FirstLine(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::string line;
    std::getline(in, line);
    return line;
}

} // namespace

TEST(SaveDialogsEndToEnd, BareNamesLandInTheLogFolderWithTheChosenExtension) {
    QApplication* app = tqtest::TestApplication();
    tqtest::TempDir registry("tqsdreg"), settings("tqsdset"), logs("tqsdlog");
    QProcess sim;
    ASSERT_NO_FATAL_FAILURE(tqtest::StartSimulatedChain(sim, registry.path(), settings.path()));
    tq::WriteSettingText("logfiledir", logs.path());
    const QString logFolder = QDir(QString::fromStdString(logs.path())).canonicalPath();

    tq::CLogGraphDlg* w = nullptr;
    int recorded = 0;
    std::vector<std::string> startFolders, proposedNames;
    tqtest::StepRunner run;
    tqtest::AppendRecordingSteps(run, w, recorded, 2000, 10);
    for (const SaveCase& c : kCases) {
        const std::string what = std::string("command ") + std::to_string(c.command) + " to " + c.written;
        run.steps.push_back({what + ": chosen", 3000, [&w, &c] {
                                 // The dialog is modal: the next steps answer it.
                                 QTimer::singleShot(0, w, [&w, &c] { Choose(w->MenuBar(), c.command); });
                                 return true;
                             }});
        run.steps.push_back({what + ": answered", 5000, [&, c] {
                                 QFileDialog* d = ShownFileDialog();
                                 auto* name = d ? d->findChild<QLineEdit*>(QStringLiteral("fileNameEdit")) : nullptr;
                                 if (!name) return false;
                                 startFolders.push_back(QDir(d->directory()).canonicalPath().toStdString());
                                 proposedNames.push_back(name->text().toStdString());
                                 if (c.type) {
                                     // Picked from the list of types, as a user does.
                                     auto* types = d->findChild<QComboBox*>(QStringLiteral("fileTypeCombo"));
                                     if (!types) return false;
                                     const int at = types->findText(QString::fromLatin1(c.type));
                                     if (at < 0) return false;
                                     types->setCurrentIndex(at);
                                     Q_EMIT types->activated(at);
                                 }
                                 name->setText(QString::fromLatin1(c.typed));
                                 QMetaObject::invokeMethod(d, "accept", Qt::QueuedConnection);
                                 return true;
                             }});
        run.steps.push_back({what + ": written", 8000, [&logs, &c] {
                                 // The MDF export asks for its header texts after the file.
                                 if (auto* props = dynamic_cast<tq::CMdfPropertiesDlg*>(QApplication::activeModalWidget()))
                                     props->accept();
                                 return std::filesystem::exists(logs / c.written) && tqtest::NoDialogRunning();
                             }});
    }
    // A failed step closes the program once the open dialogs are cancelled.
    tqtest::TempDir rescue("tqsdrescue");
    run.onFail = [&rescue] { tqtest::CancelDialogsAndClose(rescue / "r.log"); };
    const int rc = tqtest::RunTrakmere3(*app, run, sim);
    tq::LogWindowEnv().chooseSavePath = nullptr;
    ASSERT_EQ(run.failed, "");
    EXPECT_EQ(rc, 0);

    ASSERT_EQ(startFolders.size(), std::size(kCases));
    for (size_t k = 0; k < std::size(kCases); ++k) {
        EXPECT_EQ(startFolders[k], logFolder.toStdString()) << kCases[k].written;
        EXPECT_EQ(proposedNames[k], kCases[k].proposed) << kCases[k].written;
    }
    // Nothing else was written: no file without extension, no name twice.
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(logs.path())) names.push_back(e.path().filename());
    std::sort(names.begin(), names.end());
    std::vector<std::string> expected;
    for (const SaveCase& c : kCases) expected.push_back(c.written);
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(names, expected);

    // The type decides the format; a typed extension decides over the type.
    EXPECT_EQ(FirstLine(logs / "s2.dif").rfind("TABLE", 0), 0u);
    for (const char* log : {"s1.log", "s3.log", "run.2026.log"}) {
        std::unique_ptr<tq::CLogDocument> back;
        tq::CLogFileReader reader;
        EXPECT_EQ(reader.ReadLog(logs / log, back), 0) << log;
    }
    EXPECT_EQ(FirstLine(logs / "e2.dif").rfind("TABLE", 0), 0u);
    EXPECT_EQ(FirstLine(logs / "e3.csv").rfind("Session: ", 0), 0u);
}

// The dashboard's File and Skins saves: the typed name gets the file's type
// whatever dots it holds, and the question whether to replace a file is
// asked about the file that is then written.
TEST(SaveDialogsEndToEnd, TheDashboardsSavesKeepTheirTypeAndAskAboutTheFileWritten) {
    struct Case {
        int command;
        const char* typed;
        const char* written;
        bool exists;  // the file is there before the save
    };
    const Case cases[] = {
        {tq::dash::kCmdSaveSkin, "my.2026", "my.2026.skn", true},
        {tq::dash::kCmdSaveSkin, "Kept.SKN", "Kept.SKN", false},
        {tq::dash::kCmdSaveInputDescription, "x.2026", "x.2026.inp", true},
        {tq::dash::kCmdSaveInputDescription, "y.inp", "y.inp", true},
    };
    QApplication* app = tqtest::TestApplication();
    tqtest::TempDir registry("tqsdreg"), settings("tqsdset"), logs("tqsdlog");
    QProcess sim;
    ASSERT_NO_FATAL_FAILURE(tqtest::StartSimulatedChain(sim, registry.path(), settings.path()));
    tq::WriteSettingText("logfiledir", logs.path());

    std::vector<tqtest::ReplacingSave> answers;
    for (const Case& c : cases) answers.emplace_back(QString::fromLatin1(c.typed));
    std::vector<std::filesystem::path> folders(std::size(cases));
    tqtest::StepRunner run;
    run.steps.push_back(tqtest::ConnectedStep());
    for (size_t k = 0; k < std::size(cases); ++k) {
        const Case& c = cases[k];
        run.steps.push_back({std::string(c.written) + ": chosen", 3000, [&c] {
                                 QTimer::singleShot(0, [&c] {
                                     Choose(tq::dash::TheDashboard()->Menus()->MenuBar(), c.command);
                                 });
                                 return true;
                             }});
        run.steps.push_back({std::string(c.written) + ": asked", 5000, [&c, &folders, k] {
                                 QFileDialog* d = ShownFileDialog();
                                 if (!d) return false;
                                 folders[k] = d->directory().absolutePath().toStdString();
                                 if (c.exists) std::ofstream(folders[k] / c.written) << "old";
                                 return true;
                             }});
        run.steps.push_back({std::string(c.written) + ": saved", 5000, [&answers, k] {
                                 return answers[k].Look() && tqtest::NoDialogRunning();
                             }});
    }
    tqtest::TempDir rescue("tqsdrescue");
    run.onFail = [&rescue] { tqtest::CancelDialogsAndClose(rescue / "r.log"); };
    const int rc = tqtest::RunTrakmere3(*app, run, sim);
    ASSERT_EQ(run.failed, "");
    EXPECT_EQ(rc, 0);

    for (size_t k = 0; k < std::size(cases); ++k) {
        const Case& c = cases[k];
        SCOPED_TRACE(c.typed);
        EXPECT_EQ(answers[k].ReplaceQuestion().toStdString(),
                  c.exists ? std::string(c.written) + " already exists.\nDo you want to replace it?" : "");
        std::error_code ec;
        EXPECT_GT(std::filesystem::file_size(folders[k] / c.written, ec), 3u);  // written, not "old"
        if (std::string(c.typed) != c.written) EXPECT_FALSE(std::filesystem::exists(folders[k] / c.typed));
    }
    // What was written reads back as what it is.
    std::unique_ptr<tq::CLogDocument> back;
    EXPECT_EQ(tq::CLogFileReader().ReadChannelConfig(back, folders[2] / "x.2026.inp"), 0);
}
