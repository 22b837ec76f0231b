// Files given to the program: which are imported, opened or ignored, how a
// log already open comes forward instead of opening twice, what a reader's
// failure leaves behind, and the splash window's face.
#include <gtest/gtest.h>

#include <QImage>
#include <cstdlib>
#include <fstream>

#include "../files/LogDocFixture.h"
#include "app/FileOpening.h"
#include "app/LogWindowWiring.h"
#include "app/LoggerApp.h"
#include "files/DifLog.h"
#include "files/LogFile.h"
#include "logwindow/LogGraphDlg.h"
#include "platform/MessageSink.h"
#include "testsupport/QtTestApp.h"
#include "testsupport/TempDir.h"
#include "testsupport/WhenShown.h"
#include "fileswidgets/FileDialogs.h"

#include <QPushButton>

using namespace tq;

namespace {

int FileWindowCount() {
    int n = 0;
    for (CLogGraphDlg* w = LogWindows().fileHead; w; w = w->Next()) ++n;
    return n;
}

std::unique_ptr<CLogDocument> SmallLog() {
    auto doc = std::make_unique<CLogDocument>();
    doc->PlaceAnalog(0, tqtest::Voltage(0, "RPM", 0, 1023));
    doc->PlaceAnalog(1, tqtest::Voltage(1, "TPS", 0, 5));
    tqtest::AddSession(*doc, 40, 1);
    return doc;
}

class FileOpeningTest : public ::testing::Test {
protected:
    void SetUp() override {
        tqtest::TestApplication();
        auto doc = SmallLog();
        log = dir / "a.log";
        ASSERT_EQ(CLogFileWriter().WriteLog(*doc, nullptr, log, false), 0);
        dif = dir / "b.dif";
        ASSERT_EQ(ExportDifLog(*doc, dif, nullptr, nullptr), 0);
        broken = dir / "broken.log";
        std::ofstream(broken) << "not a log at all";
        text = dir / "notes.txt";
        std::ofstream(text) << "text";
    }
    void TearDown() override { DeleteLogWindows(); }

    tqtest::TempDir dir{"tqfileopen"};
    tqtest::BlockGaugeFactory gauges;
    ScriptedMessageSink sink;
    ScopedMessageSink scope{&sink};
    std::array<std::string, kRecentFiles> recent{};
    FileOpening files{nullptr, &recent};
    std::string log, dif, broken, text;
};

} // namespace

TEST(FileRules, SuffixesChooseImportOpenOrNothing) {
    using A = FileAction;
    using R = LogReaderKind;
    struct Case {
        const char* path;
        A commandLine, handedOver, dropped;
        R reader;
    };
    const Case cases[] = {
        {"/l/run.log", A::Open, A::Open, A::Open, R::Log},
        {"/l/RUN.LOG", A::Open, A::Open, A::Open, R::Log},
        {"/l/run.q32", A::Import, A::Import, A::Import, R::None},
        {"/l/RUN.Q32", A::Import, A::Import, A::Import, R::None},
        {"/l/run.Dif", A::Open, A::Open, A::Open, R::Dif},
        // Without the dot: a handed-over name only needs "q32" at its end.
        {"/l/runq32", A::Open, A::Import, A::Ignore, R::None},
        {"/l/catalog", A::Open, A::Open, A::Ignore, R::Log},
        {"/l/notes.txt", A::Open, A::Open, A::Ignore, R::None},
        {"/l/run.log.bak", A::Open, A::Open, A::Ignore, R::None},
        {"q32", A::Open, A::Import, A::Ignore, R::None},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(CommandLineFileAction(c.path), c.commandLine) << c.path;
        EXPECT_EQ(HandedOverFileAction(c.path), c.handedOver) << c.path;
        EXPECT_EQ(DroppedFileAction(c.path), c.dropped) << c.path;
        EXPECT_EQ(ReaderForLogFile(c.path), c.reader) << c.path;
    }
    EXPECT_EQ(TwinLogPath("/l/RUN.Q32"), "/l/RUN.log");
}

TEST_F(FileOpeningTest, LogOpensOnceAndHeadsTheRecentFiles) {
    CLogGraphDlg* w = files.OpenLogFile(log);
    ASSERT_NE(w, nullptr);
    EXPECT_TRUE(w->isVisible());
    EXPECT_EQ(w->Mode(), LogWindowList::File);
    EXPECT_EQ(w->Document()->filePath, log);
    ASSERT_NE(w->Document()->sessions, nullptr);
    EXPECT_EQ(w->Document()->sessions->count, 40);
    EXPECT_EQ(recent[0], log);

    // Open already (also under another spelling of the path): it only comes forward.
    EXPECT_EQ(files.OpenLogFile(log), nullptr);
    EXPECT_EQ(files.OpenLogFile(dir.path() + "/./a.log"), nullptr);
    EXPECT_EQ(FileWindowCount(), 1);

    // A DIF log opens too but is no recent log file.
    ASSERT_NE(files.OpenLogFile(dif), nullptr);
    EXPECT_EQ(FileWindowCount(), 2);
    EXPECT_EQ(recent, (std::array<std::string, kRecentFiles>{log, "", "", ""}));
    EXPECT_TRUE(sink.ShownTexts().empty());
}

// A DIF log shows its progress while it is read; Cancel opens nothing and
// says nothing.
TEST_F(FileOpeningTest, DifImportShowsProgressAndCanBeStopped) {
    bool shown = false;
    tqtest::WhenShown<CLoadingLogDlg>([&shown](CLoadingLogDlg& d) {
        shown = !d.saving && d.CancelButton()->isVisible();
        d.CancelButton()->click();
    });
    EXPECT_EQ(files.OpenLogFile(dif), nullptr);
    EXPECT_TRUE(shown);
    EXPECT_EQ(FileWindowCount(), 0);
    EXPECT_TRUE(sink.ShownTexts().empty());
    EXPECT_EQ(recent[0], "");
    ASSERT_NE(files.OpenLogFile(dif), nullptr);
}

TEST_F(FileOpeningTest, UnreadableFilesAreReportedAndChangeNothing) {
    recent = {log, "", "", ""};
    for (const std::string& path : {broken, text, dir / "missing.log"}) {
        const size_t before = sink.ShownTexts().size();
        EXPECT_EQ(files.OpenLogFile(path), nullptr) << path;
        EXPECT_EQ(sink.ShownTexts().size(), before + 1) << path;
    }
    EXPECT_EQ(sink.ShownTexts()[1], "Error: Incompatible File\n" + text);
    EXPECT_EQ(FileWindowCount(), 0);
    EXPECT_EQ(recent, (std::array<std::string, kRecentFiles>{log, "", "", ""}));
}

TEST_F(FileOpeningTest, HandedOverLoggerFileRaisesItsOpenTwinAndDropsOpenEach) {
    const std::string q32 = dir / "RUN.Q32";
    const std::string cmd = std::string(ZNXSIM_PATH) + " --write-q32 '" + q32 + "' --frames 30";
    ASSERT_EQ(std::system(cmd.c_str()), 0);

    files.OnOpenFileAtom(q32);
    ASSERT_EQ(FileWindowCount(), 1);
    EXPECT_EQ(LogWindows().fileHead->Document()->filePath, dir / "RUN.log");
    files.OnOpenFileAtom(q32);
    EXPECT_EQ(FileWindowCount(), 1);

    // Each dropped log opens in turn; other files are passed over without a word.
    files.OnDropFiles({log, text, dif});
    EXPECT_EQ(FileWindowCount(), 3);
    EXPECT_TRUE(sink.ShownTexts().empty());
}

TEST(Splash, BlackFrameShadowAndPicture) {
    tqtest::TestApplication();
    QImage picture(20, 10, QImage::Format_RGB32);
    picture.fill(Qt::red);
    const QImage s = DrawSplash(picture);
    ASSERT_EQ(s.size(), QSize(28, 18));
    struct Point {
        int x, y;
        QColor colour;
    };
    const Point points[] = {
        {0, 0, Qt::black},       {1, 1, Qt::black},       {2, 2, Qt::red},          {21, 11, Qt::red},
        {22, 5, Qt::black},      {23, 13, Qt::black},     {24, 5, Qt::darkGray},    {27, 17, Qt::darkGray},
        {10, 14, Qt::darkGray},  {27, 1, Qt::transparent}, {1, 17, Qt::transparent},
    };
    for (const Point& p : points)
        EXPECT_EQ(s.pixelColor(p.x, p.y).rgba(), p.colour.rgba()) << p.x << "," << p.y;
}
