// The programs' save question, answered as a user does:
// a name typed into the dialog, a type picked under it, Save. A typed
// extension counts only when it is one of the types the dialog writes; any
// other name, dots and all, gets the chosen type's extension.
#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <cerrno>
#include <cstring>

#include "platform/FilePath.h"
#include "platform/MessageSink.h"
#include "platform/QtMessageSink.h"
#include "platform/SaveFileDialog.h"
#include "testsupport/Deadline.h"
#include "testsupport/QtTestApp.h"
#include "testsupport/ScreenshotFolder.h"
#include "testsupport/TempDir.h"
#include "testsupport/WhenShown.h"

namespace {

const char* const kSaveAs = "Log files (*.log);;DIF Files (*.dif)";
const char* const kText = "Text File (*.txt)";

struct Case {
    const char* filters;
    const char* type;   // picked from the list of types; null: the one offered
    const char* typed;
    const char* saved;  // the file name given back
    bool typedFirst = false;  // the name is typed before the type is picked
};

const Case kCases[] = {
    {kSaveAs, nullptr, "run", "run.log"},
    {kSaveAs, nullptr, "run.2026", "run.2026.log"},
    {kSaveAs, "DIF Files (*.dif)", "run.2026", "run.2026.dif"},
    {kSaveAs, nullptr, "VQ1Log.Session0", "VQ1Log.Session0.log"},
    {kSaveAs, "DIF Files (*.dif)", "kept.log", "kept.log"},
    {kSaveAs, nullptr, "KEPT.DIF", "KEPT.DIF"},
    {kSaveAs, nullptr, "run.xlog", "run.xlog.log"},
    {kText, nullptr, "run.2026", "run.2026.txt"},
    {kText, nullptr, "table.csv", "table.csv.txt"},
    {kText, nullptr, "table.TXT", "table.TXT"},
    {"PDF Files (*.pdf)", nullptr, "Statistics of RPM", "Statistics of RPM.pdf"},
    // Another type picked after the name: a type's extension follows the
    // type, a dot of the name's own stays.
    {kSaveAs, "DIF Files (*.dif)", "run.2026", "run.2026.dif", true},
    {kSaveAs, "DIF Files (*.dif)", "VQ1Log.Session0.log", "VQ1Log.Session0.dif", true},
    {kSaveAs, "DIF Files (*.dif)", "run", "run.dif", true},
    {kSaveAs, "Log files (*.log)", "run.2026", "run.2026.log", true},  // the type shown, picked again
};

// Picks a type from the list under the name, clicking it as a user does.
void PickType(QComboBox* types, const char* type) {
    const int at = types->findText(QString::fromLatin1(type));
    ASSERT_GE(at, 0) << type;
    types->showPopup();
    QAbstractItemView* list = types->view();
    const QRect item = list->visualRect(list->model()->index(at, 0));
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, item.center());
    ASSERT_EQ(types->currentIndex(), at) << type;
}

} // namespace

TEST(SaveFileDialog, TypedNamesKeepTheChosenType) {
    tqtest::TestApplication();
    tqtest::TempDir dir("tqsavedlg");
    for (const Case& c : kCases) {
        QString proposed;
        tqtest::WhenShown<QFileDialog>([&](QFileDialog& d) {
            auto* name = d.findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
            proposed = name->text();
            if (c.typedFirst) name->setText(QString::fromLatin1(c.typed));
            if (c.type) PickType(d.findChild<QComboBox*>(QStringLiteral("fileTypeCombo")), c.type);
            if (!c.typedFirst) name->setText(QString::fromLatin1(c.typed));
            static_cast<QDialog&>(d).accept();  // as the Save button does
        });
        const std::string path = tq::AskSaveFileName(nullptr, QStringLiteral("Save As"), QString::fromStdString(dir.path()),
                                                     QStringLiteral("VQ1Log.Session0"), QString::fromLatin1(c.filters))
                                     .toStdString();
        EXPECT_EQ(path, dir.path() + "/" + c.saved) << c.typed << " as " << (c.type ? c.type : c.filters);
        // Proposed with the first type's extension after the name's own dot.
        EXPECT_TRUE(proposed.startsWith(QStringLiteral("VQ1Log.Session0."))) << proposed.toStdString();
    }
}

TEST(SaveFileDialog, TheProposedNameCarriesTheFirstTypesExtensionOnce) {
    tqtest::TestApplication();
    tqtest::TempDir dir("tqsavedlg");
    const QString folder = QString::fromStdString(dir.path());
    const char* const kSkin = "Skin files (*.skn)";
    // Shown readable, matched in either case by the hidden last pattern.
    const char* const kSettings = "Device settings Files (*.tqc) (*.[tT][qQ][cC])";
    struct Proposal {
        const char* filters;
        QFileDialog::Options options;
        const char* name;
        const char* proposed;
    };
    const Proposal proposals[] = {
        {kSkin, {}, "kit.skn", "kit.skn"},  // the last skin's name carries its type
        {kSkin, {}, "KIT.SKN", "KIT.SKN"},
        {kSkin, {}, "", ""},                // a first save proposes no name
        {kSettings, QFileDialog::HideNameFilterDetails, "VQN-2", "VQN-2.tqc"},
        {kSettings, QFileDialog::HideNameFilterDetails, "x.2026", "x.2026.tqc"},
    };
    for (const Proposal& p : proposals) {
        QString proposed, in;
        tqtest::WhenShown<QFileDialog>([&](QFileDialog& d) {
            proposed = d.findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))->text();
            in = d.directory().absolutePath();
            d.reject();
        });
        EXPECT_TRUE(tq::AskSaveFileName(nullptr, QString(), folder, QString::fromLatin1(p.name),
                                        QString::fromLatin1(p.filters), p.options)
                        .isEmpty());
        EXPECT_EQ(proposed.toStdString(), p.proposed);
        EXPECT_EQ(in, folder) << p.name;
    }
}

// The question for callers that keep paths as the file system's bytes: the
// folder and the proposed name show as the user named them, and the typed
// name comes back byte for byte, whatever its script.
TEST(SaveFileDialog, PathsOfAnyScriptComeBackByteForByte) {
    tqtest::TestApplication();
    tqtest::TempDir home("tqsavedlg");
    const std::string folder = home / "L\xC3\xA4ufe";  // Läufe
    ASSERT_TRUE(QDir().mkpath(QString::fromStdString(folder)));
    const char* const names[] = {"Pr\xC3\xBC" "fstand 1", "\xD0\xA2\xD0\xB5\xD1\x81\xD1\x82", "\xE6\x97\xA5\xE6\x9C\xAC"};
    for (const char* typed : names) {
        QString proposed, in;
        tqtest::WhenShown<QFileDialog>([&](QFileDialog& d) {
            auto* name = d.findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
            proposed = name->text();
            in = d.directory().absolutePath();
            name->setText(QString::fromUtf8(typed));
            static_cast<QDialog&>(d).accept();
        });
        const std::string path = tq::AskSavePath(nullptr, QStringLiteral("Save As"), folder, "Pr\xC3\xBC" "fstand 1",
                                                 QString::fromLatin1(kSaveAs));
        EXPECT_EQ(path, folder + "/" + typed + ".log") << typed;
        EXPECT_EQ(proposed, QString::fromUtf8("Pr\xC3\xBC" "fstand 1.log"));
        EXPECT_EQ(in, QString::fromUtf8(folder.c_str()));
    }
}

// A path longer than the file system takes is refused with a message that
// names it; nothing is given back to be written under a cut name.
TEST(SaveFileDialog, APathTooLongForTheFileSystemIsRefused) {
    tqtest::TestApplication();
    tqtest::TempDir home("tqsavedlg");
    tq::ScriptedMessageSink sink;
    tq::ScopedMessageSink scope(&sink);
    // Folders of 80 Japanese characters each (240 bytes, a name the file
    // system takes), deep enough to pass the limit of the whole path.
    std::string folder;
    for (int i = 0; i < 80; ++i) folder += "\xE6\x97\xA5";
    std::string longName;
    while (home.path().size() + longName.size() < tq::kPathBytesMax) longName += folder + "/";
    longName += "run";
    bool stayedOpen = false;
    tqtest::WhenShown<QFileDialog>([&](QFileDialog& d) {
        d.findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))->setText(QString::fromUtf8(longName.c_str()));
        static_cast<QDialog&>(d).accept();
        // Told, and asked again: the user may shorten the name or cancel.
        stayedOpen = d.isVisible();
        d.reject();
    });
    EXPECT_EQ(tq::AskSavePath(nullptr, QString(), home.path(), "run", QString::fromLatin1(kSaveAs)), "");
    EXPECT_TRUE(stayedOpen);
    ASSERT_EQ(sink.Shown().size(), 1u);
    EXPECT_NE(sink.Shown()[0].text.find(home.path() + "/" + longName + ".log"), std::string::npos);
}

namespace {

std::string Repeated(const std::string& piece, int n) {
    std::string out;
    for (int i = 0; i < n; ++i) out += piece;
    return out;
}

} // namespace

// A name longer than the file system takes (255 bytes, the extension
// included): the toolkit greys Save without a word when it counts more
// than 255 characters, and lets a name of fewer characters but more bytes
// through to a save that fails. Save stays ready, and pressing it says that
// the name is too long, in the system's words, with the whole path; the
// question stays open. Every save and export asks through this dialog.
TEST(SaveFileDialog, ANameTooLongForTheFileSystemIsToldWhenSaveIsPressed) {
    tqtest::TestApplication();
    tqtest::TempDir home("tqsavedlg");
    const std::string cyrillic = "\xD0\xA2";   // 2 bytes
    const std::string japanese = "\xE6\x97\xA5";  // 3 bytes
    struct Row {
        const char* what;
        std::string typed;  // ".log" is added to a name without it
        bool fits;
    };
    const Row rows[] = {
        {"255 bytes with its extension", std::string(251, 'a'), true},
        {"256 bytes with its extension", std::string(252, 'a'), false},
        {"256 bytes typed with the extension", std::string(252, 'a') + ".log", false},
        {"83 three-byte characters, 255 bytes", Repeated(japanese, 83) + "ab", true},  // 249 + 2 + 4
        {"84 three-byte characters, 258 bytes", Repeated(japanese, 84) + "ab", false},  // 90 characters
        {"126 two-byte characters, 256 bytes", Repeated(cyrillic, 126), false},         // 130 characters
        {"a folder of 256 bytes typed before the name", std::string(256, 'f') + "/run", false},
    };
    const std::string tooLong = std::strerror(ENAMETOOLONG);
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        tq::ScriptedMessageSink sink;
        tq::ScopedMessageSink scope(&sink);
        bool wasReady = false, stayedOpen = false;
        tqtest::WhenShown<QFileDialog>([&](QFileDialog& d) {
            d.findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))->setText(QString::fromUtf8(r.typed.c_str()));
            auto* box = d.findChild<QDialogButtonBox*>(QStringLiteral("buttonBox"));
            QAbstractButton* save = box ? box->button(QDialogButtonBox::Save) : nullptr;
            if (!save) return d.reject();
            wasReady = tqtest::WaitUntil([save] { return save->isEnabled(); });
            QTest::mouseClick(save, Qt::LeftButton);
            stayedOpen = d.isVisible();
            if (stayedOpen) d.reject();
        });
        const std::string chosen =
            tq::AskSavePath(nullptr, QStringLiteral("Save As"), home.path(), "run", QString::fromLatin1(kSaveAs));
        EXPECT_TRUE(wasReady);
        const bool endsInLog = r.typed.size() > 4 && r.typed.compare(r.typed.size() - 4, 4, ".log") == 0;
        const std::string path = home.path() + "/" + r.typed + (endsInLog ? "" : ".log");
        EXPECT_EQ(stayedOpen, !r.fits);
        EXPECT_EQ(chosen, r.fits ? path : "");
        if (r.fits) {
            EXPECT_TRUE(sink.Shown().empty());
        } else {
            ASSERT_EQ(sink.Shown().size(), 1u);
            EXPECT_EQ(sink.Shown()[0].text, tooLong + "\n" + path);
            EXPECT_EQ(sink.Shown()[0].icon, tq::MsgIcon::Stop);
        }
    }
}

// The message as the user sees it, over the question.
TEST(SaveFileDialog, TheTooLongMessageOnScreen) {
    tqtest::TestApplication();
    tqtest::TempDir home("tqsavedlg");
    tq::QtMessageSink qt;
    tq::ScopedMessageSink scope(&qt);
    QString told;
    tqtest::WhenShown<QFileDialog>([&](QFileDialog& d) {
        d.findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))->setText(QString(252, QLatin1Char('a')));
        tqtest::WhenShown<QMessageBox>([&](QMessageBox& m) {
            told = m.text();
            m.grab().save(QString::fromStdString(tqtest::ScreenshotFolder() + "/save-name-too-long.png"));
            m.accept();
        });
        QFileDialog* question = &d;
        QTimer::singleShot(0, question, [question] {
            auto* box = question->findChild<QDialogButtonBox*>(QStringLiteral("buttonBox"));
            if (QAbstractButton* save = box ? box->button(QDialogButtonBox::Save) : nullptr)
                QTest::mouseClick(save, Qt::LeftButton);
            question->reject();
        });
    });
    EXPECT_EQ(tq::AskSavePath(nullptr, QStringLiteral("Save As"), home.path(), "run", QString::fromLatin1(kSaveAs)),
              "");
    EXPECT_TRUE(told.startsWith(QString::fromLocal8Bit(std::strerror(ENAMETOOLONG)))) << told.toStdString();
}
