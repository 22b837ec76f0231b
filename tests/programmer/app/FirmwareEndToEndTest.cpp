// VQConfig3's whole run against vqsim on a pseudo-terminal: the sheet comes
// up, Update Firmware on the main page, a ".dld" file picked in the Open
// dialog, the warning accepted, the upload dialog at work, the refreshed main
// page (Escape and the window's close button do nothing during the upload);
// a second Update Firmware opens in the folder of the file picked.

#include <QApplication>
#include <QCloseEvent>
#include <QDir>
#include <QKeyEvent>
#include <QWindow>
#include <QFileDialog>
#include <QLabel>
#include <QPushButton>
#include <QTimer>

#include <cstdlib>
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <unistd.h>

#include <gtest/gtest.h>

#include "FirmwareFixtures.h"
#include "ProgramRunTest.h"
#include "platform/MessageSink.h"
#include "testsupport/QtTestApp.h"
#include "testsupport/TempDir.h"
#include "testsupport/VqsimProcess.h"
#include "vqapp/App.h"
#include "vqchain/LogChain.h"
#include "vqdevice/DeviceTables.h"
#include "vqdevice/Identification.h"
#include "vqfirmware/UpdateProgram.h"
#include "vqpages/MainPage.h"
#include "vqpages/PropertySheet.h"

namespace {

using namespace vq;

struct UploadRun {
    std::string fileToPick;
    std::vector<std::string> dialogFolders;
    int uploadDialogs = 0;
    bool sawVerifying = false;
    int lastPercent = -1;
    QImage progressShot;
    std::string progressTitle;
    std::string firmwareAfter;
    bool leaveTried = false;
    bool stayedAfterLeaving = false;
};
UploadRun* g_run = nullptr;

void ClickUpdateFirmware(Csheet* sheet, CVQMainpage* page) {
    WhenSheetRuns(sheet, [sheet, page] {
        page->Button(1004)->click();  // picks the file, uploads
        g_run->firmwareAfter = page->Value(1012)->text().toStdString();
        page->Button(1004)->click();  // the Open dialog is cancelled this time
        sheet->done(QDialog::Rejected);
    });
}

// Drives the dialogs that the clicks open.
void Watch() {
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (!w->isVisible()) continue;
        if (auto* files = qobject_cast<QFileDialog*>(w)) {
            g_run->dialogFolders.push_back(files->directory().absolutePath().toStdString());
            if (g_run->dialogFolders.size() == 1) {
                files->selectFile(QString::fromStdString(g_run->fileToPick));
                QMetaObject::invokeMethod(files, "accept", Qt::QueuedConnection);
            } else {
                QMetaObject::invokeMethod(files, "reject", Qt::QueuedConnection);
            }
        } else if (auto* upload = dynamic_cast<CUpdateProgram*>(w)) {
            if (upload->property("seen").isNull()) {
                upload->setProperty("seen", true);
                ++g_run->uploadDialogs;
            }
            const QString state = upload->Text(1041)->text();
            if (state == "Verifying program...") g_run->sawVerifying = true;
            g_run->lastPercent = upload->Percent();
            if (!g_run->leaveTried && upload->Percent() >= 20 && upload->windowHandle()) {
                // Escape and the window's close button, as the window system
                // gives them: an upload stopped half-way leaves no program.
                g_run->leaveTried = true;
                QKeyEvent press(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
                QKeyEvent release(QEvent::KeyRelease, Qt::Key_Escape, Qt::NoModifier);
                QCoreApplication::sendEvent(upload->windowHandle(), &press);
                QCoreApplication::sendEvent(upload->windowHandle(), &release);
                QCloseEvent close;
                QCoreApplication::sendEvent(upload->windowHandle(), &close);
                g_run->stayedAfterLeaving = upload->isVisible();
            }
            if (g_run->progressShot.isNull() && state == "Programming Device..." && upload->Percent() >= 30) {
                g_run->progressShot = upload->grab().toImage();
                g_run->progressTitle = upload->windowTitle().toStdString();
            }
        }
    }
}

struct UploadOutcome {
    UploadRun run;
    std::vector<tq::MessageRequest> shown;
    std::vector<std::string> commands;  // what the device received
    std::filesystem::path dir;
};

// The whole program against vqsim (type 7 on processor 2, 0x1000 bytes):
// Update Firmware on the main page, the file picked from another folder
// (the image behind an entry for another processor), the warning accepted.
void RunUpload(const QStringList& simSwitches, UploadOutcome& out) {
    tqtest::TestApplication();
    static int runs = 0;
    tqtest::TempDir temp("vqfw" + std::to_string(++runs));
    const std::filesystem::path dir = temp.path();
    out.dir = dir;
    std::filesystem::create_directories(dir / "registry");
    std::filesystem::create_directories(dir / "VQ1 Firmware");
    std::filesystem::create_directories(dir / "other");
    setenv("TRAKMERE_REGISTRY_DIR", (dir / "registry").c_str(), 1);
    setenv("TRAKMERE_DISCOVERY_PORT", std::to_string(20000 + getpid() % 20000).c_str(), 1);

    const auto image = fwtest::Pattern(0x1000, 5);
    const std::string code(FindDeviceType(7)->code, 4);
    const auto file = fwtest::DldFile({fwtest::Entry({code, 5, 0, 0x1000}, fwtest::Pattern(0x1000, 6)),
                                       fwtest::Entry({code, 2, 0, 0x1000}, fwtest::Scramble(image))},
                                      true);
    const std::filesystem::path picked = dir / "other" / "update.dld";
    std::ofstream(picked, std::ios::binary).write(reinterpret_cast<const char*>(file.data()), long(file.size()));

    const std::string log = (dir / "sim.log").string();
    tqtest::VqsimProcess sim(QStringList{"--type", "7", "--value", "1000", "--pace", "--log", QString::fromStdString(log)}
                             << simSwitches);
    ASSERT_FALSE(sim.Pty().empty());
    setenv("TRAKMERE_COMPORTS", ("1=" + sim.Pty()).c_str(), 1);

    const std::filesystem::path oldDir = std::filesystem::current_path();
    std::filesystem::current_path(dir);
    tq::ScriptedMessageSink sink;
    sink.Answer(tq::MsgResult::Ok);  // the warning
    tq::MessageSink* previous = tq::SetMessageSink(&sink);
    CLogChain::ResetProcessStateForTest();
    SetIdentifyPauses(20, 20);

    out.run.fileToPick = picked.string();
    g_run = &out.run;
    CVQConfig2App::SetSheetObserver(&ClickUpdateFirmware);
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, &Watch);
    watch.start(10);
    CVQConfig2App program;
    EXPECT_FALSE(program.InitInstance());
    watch.stop();
    CVQConfig2App::SetSheetObserver(nullptr);
    g_run = nullptr;
    tq::SetMessageSink(previous);
    SetIdentifyPauses(100, 250);
    std::filesystem::current_path(oldDir);
    unsetenv("TRAKMERE_COMPORTS");
    out.shown = sink.Shown();

    std::ifstream in(log);
    for (std::string line; std::getline(in, line);)
        if (line.rfind("cmd ", 0) == 0) out.commands.push_back(line.substr(4));
}

long Count(const std::vector<std::string>& commands, const std::string& prefix) {
    return std::count_if(commands.begin(), commands.end(),
                         [&](const std::string& c) { return c.rfind(prefix, 0) == 0; });
}

TEST(FirmwareEndToEnd, UpdateFirmwareFromTheMainPageUploadsThePickedFile) {
    UploadOutcome out;
    RunUpload({}, out);
    const UploadRun& run = out.run;
    const std::filesystem::path& dir = out.dir;

    // The Open dialog started in the firmware folder, then in the picked file's.
    ASSERT_EQ(run.dialogFolders.size(), 2u);
    EXPECT_EQ(run.dialogFolders[0], (dir / "VQ1 Firmware").string());
    EXPECT_EQ(run.dialogFolders[1], (dir / "other").string());
    // One warning, no error.
    ASSERT_EQ(out.shown.size(), 1u);
    EXPECT_EQ(out.shown[0].text.rfind("You are about to upload firmware to the device.", 0), 0u);
    EXPECT_EQ(run.uploadDialogs, 1);
    EXPECT_TRUE(run.leaveTried);
    EXPECT_TRUE(run.stayedAfterLeaving);
    EXPECT_TRUE(run.sawVerifying);
    EXPECT_EQ(run.firmwareAfter, FormatFirmwareVersion(0x1100));

    // What the device received: the loader started, every page written and
    // read back, the real page 0 last, the loader left, the device identified.
    EXPECT_EQ(Count(out.commands, "P"), 1);
    EXPECT_EQ(Count(out.commands, "W L"), 2 + 31 + 1);
    EXPECT_EQ(Count(out.commands, "R L"), 1 + 31 + 1);
    EXPECT_EQ(Count(out.commands, "X L"), 1);

    ASSERT_FALSE(run.progressShot.isNull());
    EXPECT_EQ(run.progressTitle, "Update Firmware");
    const char* bin = std::getenv("TRAKMERE_BINARY_DIR");
    const std::filesystem::path shots = std::filesystem::path(bin ? bin : ".") / "screenshots";
    std::filesystem::create_directories(shots);
    EXPECT_TRUE(run.progressShot.save(QString::fromStdString((shots / "vqconfig3_firmware_upload.png").string())));
}

// The device falls silent half-way through the pages: the upload ends with
// "Can't access device" and says that the device now needs a new upload.
TEST(FirmwareEndToEnd, AnUploadThatLosesTheDeviceMidWriteSaysItMustBeRepeated) {
    UploadOutcome out;
    RunUpload({"--cut-off", "10"}, out);
    EXPECT_EQ(out.run.uploadDialogs, 1);
    EXPECT_FALSE(out.run.sawVerifying);
    ASSERT_EQ(out.shown.size(), 2u);
    EXPECT_EQ(out.shown[1].text,
              "Can't access device\nThe device has no working program now. Upload the firmware file again.");
    EXPECT_EQ(out.shown[1].caption, "Error");
    EXPECT_EQ(Count(out.commands, "R L"), 1);  // the stub's page only: nothing was verified
}

} // namespace
