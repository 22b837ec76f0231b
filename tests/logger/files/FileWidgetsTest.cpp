/*
 * Tests the file dialogs and the template manager dialog against a live Qt application. Each test
 * first calls App so that widgets can be created, and scripts user answers through a Sink whose
 * texts are then checked. Templates are kept in scratch-folder stores: generic ones from
 * GenericTemplateStorePath, or ones beside a log file. Write failures are forced through
 * faults::FailWritesAfter. The last test puts each warning text through a real QMessageBox and
 * saves screenshots of the boxes.
 */
#include "fileswidgets/FileDialogs.h"
#include "fileswidgets/TemplateManagerDlg.h"

#include "FileTestUtil.h"
#include "LogDocFixture.h"
#include "files/LayoutTemplates.h"
#include "files/LegacyLog.h"
#include "files/LogFile.h"
#include "files/SafeWrite.h"
#include "files/TqFile.h"
#include "testsupport/QtTestApp.h"
#include "testsupport/ScreenshotFolder.h"
#include "testsupport/WhenShown.h"
#include "platform/ByteCodec.h"
#include "platform/MessageSink.h"
#include "platform/QtMessageSink.h"
#include "platform/StringTable.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include <QApplication>
#include <QImage>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>

using namespace tq;
using tqtest::ScratchDir;
using tqtest::Sink;

namespace {

QApplication& App() { return *tqtest::TestApplication(); }

} // namespace

// The file name is taken after the last separator found past the first character. With none, the
// name is empty and the whole text is the folder; "/c.log" gives an empty name for the same
// reason.
TEST(FileDialogs, PathsAndProgress) {
    App();
    CFileExistsDlg bare("name.log");
    EXPECT_EQ(bare.fileName(), "");
    EXPECT_EQ(bare.folder(), "name.log");
    CFileExistsDlg full("/logs/run/c.log");
    EXPECT_EQ(full.fileName(), "c.log");
    EXPECT_EQ(full.folder(), "/logs/run");
    CFileExistsDlg lead("/c.log");   // a separator in the first place does not count
    EXPECT_EQ(lead.fileName(), "");

    CWritingFileDlg writing;
    writing.SetFileName("C:\\logs\\y.dif");
    EXPECT_EQ(writing.FileNameText(), "y.dif");
    // A name with no separator leaves the previous file name shown.
    writing.SetFileName("plain");
    EXPECT_EQ(writing.FileNameText(), "y.dif");

    CLoadingLogDlg dlg;
    // The third argument, false here, leaves the Cancel button hidden.
    dlg.Prepare(100, true, false);
    EXPECT_EQ(dlg.windowTitle().toStdString(), LoadString(1134));
    EXPECT_TRUE(dlg.CancelButton()->isHidden());
    // The bar is 100 pixels wide and sampled at row 6: column 0 is its black border and columns 1
    // to 98 its interior, which is all blue at 100 and all white at 0.
    dlg.Bar()->resize(100, 12);
    auto interior = [&](int x) { return dlg.Bar()->grab().toImage().pixelColor(x, 6); };
    dlg.SetProgress(100);
    EXPECT_EQ(interior(1), QColor(Qt::blue));
    EXPECT_EQ(interior(98), QColor(Qt::blue));
    EXPECT_EQ(interior(0), QColor(Qt::black));
    dlg.SetProgress(0);
    EXPECT_EQ(interior(1), QColor(Qt::white));
    EXPECT_EQ(interior(98), QColor(Qt::white));
    dlg.SetSession(3);
    EXPECT_EQ(dlg.SessionText(), "3");
    EXPECT_FALSE(dlg.StopRequested());
    dlg.show();
    dlg.close();                     // the close box asks to stop like Cancel
    EXPECT_TRUE(dlg.StopRequested());
}

TEST(TemplateManagerDlg, SaveRenameDeleteAndStores) {
    App();
    Sink sink;
    ScratchDir dir;
    const std::string generic = GenericTemplateStorePath(dir.path(), false);
    const std::string log = dir.file("run.log");
    // Giving the log its own store with one template makes the manager start on that store, not
    // the generic one.
    TemplateStore(log, kTagFrpc).SaveLogTemplate("InFile", {}, {});
    TemplateStore(generic, kTagFrpc).SaveLogTemplate("Road", {}, {1});

    TemplateManager manager(kTagFrpc, generic, log);
    EXPECT_FALSE(manager.UsingGeneric());   // a log with its own file starts there
    manager.UseGeneric(true);
    int saves = 0;
    // The save callback counts calls, so the test can check that refused or declined saves never
    // reach the store.
    CTemplateManagerDlg dlg(manager, [&](TemplateStore& s, const std::string& n) {
        ++saves;
        return s.SaveLogTemplate(n, {}, {2});
    }, false);
    ASSERT_EQ(dlg.List()->count(), 1);

    // Same name in another case: asked, and Yes replaces it.
    dlg.NameEdit()->setText("road");
    sink.sink.Answer(MsgResult::Yes);
    dlg.OnSave();
    EXPECT_EQ(sink.sink.ShownTexts(), std::vector<std::string>{LoadString(37022)});
    EXPECT_EQ(manager.Current().ListTemplates(), std::vector<std::string>{"road"});
    EXPECT_EQ(manager.Current().LoadTemplate("road")->blob, std::vector<uint8_t>{2});
    // A name that only begins an existing one asks too: No saves nothing, Yes
    // deletes nothing (no template has exactly that name) and saves the new
    // one beside it.
    dlg.NameEdit()->setText("RO");
    sink.sink.Answer(MsgResult::No);
    dlg.OnSave();
    EXPECT_EQ(sink.sink.ShownTexts().size(), 2u);
    EXPECT_EQ(manager.Current().ListTemplates(), std::vector<std::string>{"road"});
    dlg.NameEdit()->setText("ro");
    sink.sink.Answer(MsgResult::Yes);
    dlg.OnSave();
    EXPECT_EQ(sink.sink.ShownTexts(), std::vector<std::string>(3, LoadString(37022)));
    EXPECT_EQ(manager.Current().ListTemplates(), (std::vector<std::string>{"road", "ro"}));
    EXPECT_EQ(manager.Current().LoadTemplate("road")->blob, std::vector<uint8_t>{2});

    // Renaming "ro" is refused when the typed name is its own, or begins any
    // listed name in any case; the list stays as it was.
    for (const char* typed : {"ro", "ROAD", "Roa", "r", ""}) {
        SCOPED_TRACE(typed);
        const size_t shown = sink.sink.ShownTexts().size();
        dlg.List()->setCurrentRow(1);
        dlg.NameEdit()->setText(typed);
        dlg.OnRename();
        ASSERT_EQ(sink.sink.ShownTexts().size(), shown + 1);
        EXPECT_EQ(sink.sink.ShownTexts().back(), LoadString(37023));
        EXPECT_EQ(manager.Current().ListTemplates(), (std::vector<std::string>{"road", "ro"}));
    }
    // A longer name that no listed one begins with is free.
    dlg.List()->setCurrentRow(1);
    dlg.NameEdit()->setText("Roads");
    dlg.OnRename();
    EXPECT_EQ(manager.Current().ListTemplates(), (std::vector<std::string>{"road", "Roads"}));
    dlg.NameEdit()->setText("Hill");
    dlg.List()->setCurrentRow(1);
    dlg.NameEdit()->setText("Hill");
    dlg.OnRename();
    EXPECT_EQ(manager.Current().ListTemplates(), (std::vector<std::string>{"road", "Hill"}));
    dlg.List()->setCurrentRow(0);
    dlg.OnDelete();
    EXPECT_EQ(manager.Current().ListTemplates(), std::vector<std::string>{"Hill"});

    // Sixteen names fill the list: no more saving.
    for (int i = 0; i < 15; ++i) manager.Current().SaveLogTemplate("t" + std::to_string(i), {}, {});
    // Switching to the log's store shows its single template; switching back shows all sixteen.
    dlg.FileRadio()->click();
    EXPECT_EQ(dlg.List()->count(), 1);
    dlg.GenericRadio()->click();
    EXPECT_EQ(dlg.List()->count(), 16);
    dlg.NameEdit()->setText("more");
    EXPECT_FALSE(dlg.SaveButton()->isEnabled());
    // Only the two saves that were answered Yes ("road" and "ro") called the callback.
    EXPECT_EQ(saves, 2);
}

// Replacing a template on a full disk: the old one stays until the new one
// is stored, and the user hears that the save failed.
TEST(TemplateManagerDlg, AFailedSaveKeepsTheTemplateItWouldReplace) {
    App();
    Sink sink;
    ScratchDir dir;
    const std::string generic = GenericTemplateStorePath(dir.path(), false);
    for (const char* name : {"Road", "Hill", "Track"})
        ASSERT_TRUE(TemplateStore(generic, kTagFrpc).SaveLogTemplate(name, {}, {1}));
    TemplateManager manager(kTagFrpc, generic, std::string());
    CTemplateManagerDlg dlg(manager, [](TemplateStore& s, const std::string& n) {
        return s.SaveLogTemplate(n, {}, std::vector<uint8_t>(300, 2));
    }, false);
    struct Case {
        const char* typed;
        // A negative room turns the fault off.
        int64_t room;   // bytes the disk still takes; -1 plenty
        std::vector<std::string> listed;
        uint8_t roadBlob;
    };
    // Both "road" cases clash and the write fails, so "Road" keeps its blob of 1. "Dune" fails
    // without a clash and is never listed. "ROAD" with room replaces "Road", is listed last and
    // carries the callback's blob of 2.
    const Case cases[] = {
        {"road", 0, {"Road", "Hill", "Track"}, 1},
        {"road", 200, {"Road", "Hill", "Track"}, 1},
        {"Dune", 50, {"Road", "Hill", "Track"}, 1},
        {"ROAD", -1, {"Hill", "Track", "ROAD"}, 2},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(std::string(k.typed) + " with room " + std::to_string(k.room));
        const size_t shown = sink.sink.ShownTexts().size();
        dlg.NameEdit()->setText(QString::fromLatin1(k.typed));
        // A clash is worked out the same way the dialog checks for one, so a Yes is queued only
        // when a question will really be shown.
        const bool clash = TemplateManager::FindListedName(manager.Current().ListTemplates(), k.typed) >= 0;
        if (clash) sink.sink.Answer(MsgResult::Yes);
        faults::FailWritesAfter(k.room);
        dlg.SaveButton()->click();   // as the user does
        // Turning the fault off here keeps later writes and lookups in the test from failing.
        faults::FailWritesAfter(-1);
        EXPECT_EQ(manager.Current().ListTemplates(), k.listed);
        EXPECT_EQ(dlg.List()->count(), int(k.listed.size()));
        EXPECT_EQ(manager.Current().LoadTemplate("road")->blob.front(), k.roadBlob);
        const std::vector<std::string> texts = sink.sink.ShownTexts();
        const size_t asked = clash ? 1 : 0;
        // The message count is one question when names clash plus one failure message whenever
        // room was limited; that failure message names the generic store with the no-space error
        // text.
        ASSERT_EQ(texts.size(), shown + asked + (k.room >= 0 ? 1 : 0));
        if (k.room >= 0) {
            EXPECT_EQ(texts.back(), FileMessageText(std::strerror(ENOSPC), generic));
        }
        if (&k == &cases[0]) {
            dlg.show();
            EXPECT_TRUE(dlg.grab().save(
                QString::fromStdString(tqtest::ScreenshotFolder() + "/template-manager-after-failed-save.png")));
        }
    }
}

TEST(TemplateManagerDlg, MenusGreyTemplatesWithMissingChannels) {
    App();
    ScratchDir dir;
    const std::string generic = GenericTemplateStorePath(dir.path(), false);
    // Builds a 184-byte template blob: 100 and 1 stored little-endian at offsets 0 and 4, the
    // given channel name at offset 32 and "AFR" at offset 120.
    auto xy = [](const char* x) {
        std::vector<uint8_t> r(100 + 84, 0);
        StoreLE32(r.data(), 100);
        StoreLE32(r.data() + 4, 1);
        std::memcpy(r.data() + 32, x, std::strlen(x));
        std::memcpy(r.data() + 120, "AFR", 3);
        return r;
    };
    TemplateStore store(generic, kTagFrpx);
    store.SaveXYPlotTemplate("b-plot", xy("RPM"));
    store.SaveXYPlotTemplate("A-plot", xy("Boost"));
    TemplateManager manager(kTagFrpx, generic, "");
    QMenu menu;
    // The predicate says only RPM and AFR exist in this log. Two templates are counted, and the
    // menu gets a disabled heading plus one entry per template.
    int n = FillTemplateMenus(&menu, manager, kTagFrpx, 100, 200, 0, QString(),
                              [](const std::string& name) { return name == "RPM" || name == "AFR"; });
    EXPECT_EQ(n, 2);
    QList<QAction*> items = menu.actions();
    ASSERT_EQ(items.size(), 3);
    EXPECT_EQ(items[0]->text().toStdString(), LoadString(37059));
    EXPECT_FALSE(items[0]->isEnabled());
    EXPECT_EQ(items[1]->text(), "  A-plot");
    EXPECT_FALSE(items[1]->isEnabled());   // Boost is not in this log
    // The entry for b-plot, whose channels both exist, is enabled and carries the id 101.
    EXPECT_EQ(items[2]->data().toInt(), 101);
    EXPECT_TRUE(items[2]->isEnabled());
}

// The warnings a damaged store or log and a refused save give, each as the
// message box shows it first: the whole text in view, the file named.
TEST(FileMessages, WarningsShowWholeInTheirBoxes) {
    App();
    ScratchDir dir;
    std::vector<std::string> texts;
    {
        Sink sink;
        // A log whose first sample lies past what a file holds.
        CLogDocument doc;
        doc.PlaceAnalog(0, tqtest::Voltage(0, "AFR", 0, 5));
        // An origin just past kMaxSessionOrigin makes SaveLogFile refuse the save with 1 and show
        // a message.
        tqtest::AddSession(doc, 5, 0)->sampleOrigin = kMaxSessionOrigin + 1;
        doc.sessions->name = "Pull 3";
        EXPECT_EQ(SaveLogFile(doc, nullptr, dir.file("late.log"), false, {}), 1);
        // A log whose directory breaks off after its sessions.
        doc.sessions->sampleOrigin = 0;
        const std::string log = dir.file("broken.log");
        ASSERT_EQ(CLogFileWriter().WriteLog(doc, nullptr, log, false), 0);
        std::vector<uint8_t> b = tqtest::ReadAll(log);
        TqFile f;
        ASSERT_TRUE(f.open(log, "rb"));
        // Sets the field 4 bytes into the WNDI directory entry to 100 past the file's end. The log
        // still opens (0) but shows a warning.
        StoreLE32(b.data() + WalkDirectory(f, kTagWndi).entryPos + 4, uint32_t(b.size() + 100));
        f.close();
        ASSERT_TRUE(tqtest::WriteAll(log, b));
        std::unique_ptr<CLogDocument> opened;
        EXPECT_EQ(CLogFileReader().ReadLog(log, opened), 0);
        // A log whose session headers' entry has a damaged tag.
        ASSERT_EQ(CLogFileWriter().WriteLog(doc, nullptr, log, false), 0);
        b = tqtest::ReadAll(log);
        ASSERT_TRUE(f.open(log, "rb"));
        // The tag of the FSES entry is replaced by its bitwise complement, so it matches nothing.
        StoreLE32(b.data() + WalkDirectory(f, kTagFses).entryPos, ~kTagFses);
        f.close();
        ASSERT_TRUE(tqtest::WriteAll(log, b));
        EXPECT_EQ(CLogFileReader().ReadLog(log, opened), 0);
        // A log cut inside its gauge assignments, its last chunk.
        ASSERT_EQ(CLogFileWriter().WriteLog(doc, nullptr, log, false), 0);
        ASSERT_TRUE(f.open(log, "r+b"));
        // A METR chunk is started at the file's end and only 300 bytes of a gauge block follow,
        // leaving the file cut inside that chunk.
        ContainerWriter w(&f);
        w.SetEndPosition(uint32_t(f.size()));
        ASSERT_EQ(w.BeginChunk(kTagMetr), 0);
        const std::vector<uint8_t> gauges = tqtest::GaugeBlockOf(3);
        ASSERT_TRUE(f.write(gauges.data(), 300) && f.close());
        EXPECT_EQ(CLogFileReader().ReadLog(log, opened), 0);
        texts = sink.sink.ShownTexts();
    }
    // Four messages: the refused save and one for each of the three damaged logs.
    ASSERT_EQ(texts.size(), 4u);
    texts.push_back("Some settings could not be read and are back at their defaults:\n"
                    "    the X-Y plot templates stored with the gauge sets\n"
                    "    the chart templates stored with the gauge sets\n\n"
                    "The damaged files are kept for you:\n    in " + dir.path() + ": DashTemplates.damaged");
    texts.push_back(SkippedTemplatesText({}, dir.file("broken.log.damaged"), PartlyRead::Directory));
    texts.push_back(GaugeSetsLeftOutText({{"Street", "Track at night"}, {}}, dir.file("DashTemplates.damaged")));
    texts.push_back(SkippedTemplatesText({{"Layout 01", "Layout 03"}, {}}, dir.file("run.log.damaged")));
    texts.push_back(GaugeSetsLeftOutText({{}, {"Street"}}, dir.file("DashTemplates.damaged.2")));
    texts.push_back(SkippedTemplatesText({{"Layout 03"}, {"Layout 01"}}, dir.file("run.log.damaged.3")));
    texts.push_back(SkippedTemplatesText({}, dir.file("meter.log.damaged"), PartlyRead::Sessions));
    texts.push_back(FileMessageText(LegacyCutSessionText(2), dir.file("meter.log")));
    texts.push_back(FileMessageText(LegacyDamagedSessionText(1), dir.file("meter.log")));

    const std::string folder = tqtest::ScreenshotFolder();
    QtMessageSink boxes;
    // WhenShown catches each box as it opens, compares its text, saves a screenshot and clicks Ok,
    // so ShowMessage must return Ok. grabbed proves the box was really shown.
    for (size_t i = 0; i < texts.size(); ++i) {
        bool grabbed = false;
        tqtest::WhenShown<QMessageBox>([&](QMessageBox& box) {
            EXPECT_EQ(box.text().toStdString(), texts[i]);
            grabbed = box.grab().save(QString::fromStdString(folder + "/file-warning-" + std::to_string(i + 1) + ".png"));
            box.button(QMessageBox::Ok)->click();
        });
        // Each names a file: Unicode, as the program shows it.
        MessageRequest request{texts[i], "", MsgButtons::Ok, MsgIcon::Warning};
        request.coding = TextCoding::Utf8;
        EXPECT_EQ(boxes.ShowMessage(request), MsgResult::Ok);
        EXPECT_TRUE(grabbed) << i;
    }
}
