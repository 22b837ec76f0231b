// The log window's Export, Copy and Print commands on an open window: the
// questions they ask answered as a user would, the files they leave, the
// clipboard, the print dialog's choice of printer, copies and collation, and
// a print that becomes a PDF the user names when there is no printer.

#include "logwindow/output/LogWindowOutput.h"

#include "document/AcquisitionState.h"
#include "document/LogDocument.h"
#include "files/TableExport.h"
#include "logwindow/GraphPens.h"
#include "logwindow/LogCommands.h"
#include "logwindow/LogGraphDlg.h"
#include "platform/Cp1252Qt.h"
#include "settings/Settings.h"
#include "platform/MessageSink.h"
#include "platform/RegistryKey.h"
#include "testsupport/KilledStore.h"
#include "testsupport/TempDir.h"
#include "testsupport/WhenShown.h"
#include "fileswidgets/FileDialogs.h"

#include <QPushButton>

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QFile>
#include <QLineEdit>
#include <QComboBox>
#include <QPrinter>
#include <QMenu>
#include <QMenuBar>
#include <QPrinterInfo>
#include <QRadioButton>
#include <QSpinBox>
#include <QCheckBox>
#include <QTimer>

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstring>
#include <optional>
#include <fstream>
#include <sstream>

using namespace tq;

namespace {

std::string FileText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// Acts on the next modal dialog once it is up.
void OnNextDialog(std::function<void(QDialog&)> act) { tqtest::WhenModal<QDialog>(std::move(act)); }

std::unique_ptr<CLogDocument> TwoSessionLog() {
    auto doc = std::make_unique<CLogDocument>();
    for (int i = 0; i < 2; ++i) {
        auto c = std::make_unique<CChannel>(i, false, false, 1.0f);
        c->name = i ? "AFR" : "RPM, engine";
        c->unit = i ? "AFR" : "rpm";
        c->BuildLinearTable(i ? 10.0f : 0.0f, i ? 20.0f : 8000.0f);
        c->color[i] = 200;
        doc->PlaceAnalog(i, std::move(c));
    }
    for (int k = 0; k < 2; ++k) {
        SessionRecord* s = CreateSession(doc->sessions, doc->AnalogSlots());
        if (!doc->sessions) doc->sessions = s;
        const int n = k ? 80 : 300;
        for (int i = 0; i < n; ++i) {
            (*s->raw[0])[size_t(i)] = int16_t((i * 3) % 1024);
            (*s->raw[1])[size_t(i)] = int16_t(512 + int(300 * std::sin(i / 20.0)));
        }
        s->count = s->displayed = n;
        s->comments.resize(size_t(n));
    }
    doc->sessions->comments[40] = SampleComment::Make(1, "Lean spike at 4000 rpm");
    doc->sessions->comment = "Street drive, warm engine";
    doc->shortName = "street";
    return doc;
}

struct WindowOutput : ::testing::Test {
    void SetUp() override {
        setenv("TRAKMERE_REGISTRY_DIR", (dir / "store").c_str(), 1);
        RegistryKey key;  // the program makes its settings key at start
        key.Create(SettingsKeyName());
        Acquisition().chainOnline = 1;
        LogWindowEnv() = LogWindowEnvironment{};
        doc = TwoSessionLog().release();  // the file window owns its log
        window = std::make_unique<CLogGraphDlg>(doc, LogWindowList::File, "street.log", nullptr);
        window->OnInitDialog();
        window->resize(900, 600);
        window->show();
        QApplication::processEvents();
        logFolder.Set(dir.path());
        LogWindowEnv().logFolder = &logFolder;
        OutputEnv().chooseSaveFile = [this](QWidget*, const QString&, const QString&, const std::string& suggested) {
            suggestedNames.push_back(suggested);
            return chosen;
        };
    }
    void TearDown() override {
        window.reset();
        OutputEnv() = LogWindowOutputEnv{};
        LogWindowEnv() = LogWindowEnvironment{};
        Acquisition().chainOnline = 0;
        unsetenv("TRAKMERE_REGISTRY_DIR");
    }
    ScriptedMessageSink messages;
    ScopedMessageSink scope{&messages};
    tqtest::TempDir dir{"winout"};
    RememberedFolder logFolder;
    CLogDocument* doc = nullptr;
    std::unique_ptr<CLogGraphDlg> window;
    std::string chosen;
    std::vector<std::string> suggestedNames;
};

} // namespace

// "Continue" stores the four header texts in one replacement of the key,
// each as Windows-1252 text with its NUL; an emptied box keeps the text
// stored before. Killed before that replacement or after it, the next
// export finds the four old texts or the four new ones.
TEST_F(WindowOutput, TheMdfHeaderTextsAreStoredInOneStep) {
    using Stored = std::vector<std::optional<std::vector<uint8_t>>>;
    const char* const names[4] = {"Authorname", "Departmntname", "Projectname", "Vehiclename"};
    auto stored = [&] {
        Stored got;
        RegistryKey key;
        EXPECT_TRUE(key.Open(SettingsKeyName()));
        for (const char* n : names) got.push_back(key.ReadBytes(n));
        return got;
    };
    auto text = [](const char* t) { return std::vector<uint8_t>(t, t + std::strlen(t) + 1); };
    auto accept = [](const std::array<QString, 4>& texts) {
        CMdfPropertiesDlg d;
        for (int k = 0; k < 4; ++k) d.Edit(k)->setText(texts[size_t(k)]);
        d.accept();
    };
    const Stored old = {text("Ann"), text("Test bench"), text("P1"), text("Golf")};
    const Stored now = {text("J\xFCrgen"), text("Pr\xFC" "fstand"), text("P2"), text("Golf")};
    int replacements = 0;
    ASSERT_NO_FATAL_FAILURE(tqtest::KillStoreAtEachStep(
        [&] {
            RegistryKey::DeleteKey(SettingsKeyName());
            accept({QStringLiteral("Ann"), QStringLiteral("Test bench"), QStringLiteral("P1"), QStringLiteral("Golf")});
            ASSERT_EQ(stored(), old);
        },
        // The vehicle's box emptied.
        [&] { accept({QStringLiteral("J\u00FCrgen"), QStringLiteral("Pr\u00FC" "fstand"), QStringLiteral("P2"), QString()}); },
        [&] {
            const Stored got = stored();
            EXPECT_TRUE(got == old || got == now);
        },
        &replacements));
    EXPECT_EQ(replacements, 1);
    EXPECT_EQ(stored(), now);
}

TEST_F(WindowOutput, ExportsAskForTheFileAndWriteIt) {
    // Proposed in the log folder, named as Save As names the log; a session's
    // export after the session.
    chosen = dir / "log.csv";
    ASSERT_EQ(ExportFromWindow(*window, ExportFormat::Csv, true), 0);
    EXPECT_EQ(suggestedNames.back(), dir / "street");
    chosen = dir / "direct.csv";
    ASSERT_EQ(ExportCsv(*doc, chosen, nullptr), 0);
    EXPECT_EQ(FileText(dir / "log.csv"), FileText(dir / "direct.csv"));

    chosen = dir / "one.txt";
    ASSERT_EQ(ExportFromWindow(*window, ExportFormat::Text, false), 0);
    EXPECT_EQ(suggestedNames.back(), dir / "street-Session 1");
    EXPECT_EQ(FileText(chosen), TextTable(*doc, *window->CurrentSession(), false));

    // MDF: the header texts first; Cancel writes nothing.
    chosen = dir / "run.dat";
    OnNextDialog([](QDialog& d) { d.reject(); });
    EXPECT_EQ(ExportFromWindow(*window, ExportFormat::Mdf, true), 1);
    EXPECT_FALSE(QFile::exists(QString::fromStdString(dir / "run-Session 1.dat")));
    OnNextDialog([](QDialog& d) {
        auto* props = dynamic_cast<CMdfPropertiesDlg*>(&d);
        ASSERT_NE(props, nullptr);
        props->Edit(0)->setText(QStringLiteral("Tess"));
        props->Edit(3)->setText(QStringLiteral("Wagon"));
        d.accept();
    });
    ASSERT_EQ(ExportFromWindow(*window, ExportFormat::Mdf, true), 0);
    const std::string mdf = FileText(dir / "run-Session 1.dat");
    ASSERT_GT(mdf.size(), 228u);
    EXPECT_EQ(mdf.substr(0, 8), "MDF     ");
    EXPECT_EQ(mdf.substr(64 + 36, 4), "Tess");
    EXPECT_TRUE(QFile::exists(QString::fromStdString(dir / "run-Session 2.dat")));
    // The texts are kept for the next export.
    OnNextDialog([](QDialog& d) {
        EXPECT_EQ(dynamic_cast<CMdfPropertiesDlg&>(d).Edit(3)->text(), QStringLiteral("Wagon"));
        d.reject();
    });
    ExportFromWindow(*window, ExportFormat::Mdf, false);

    // DIF: the progress dialog shows while the rows are written, and its
    // Cancel leaves no file.
    chosen = dir / "log.dif";
    bool shown = false;
    tqtest::WhenShown<CLoadingLogDlg>([&shown](CLoadingLogDlg& d) {
        shown = d.saving && d.CancelButton()->isVisible();
        d.CancelButton()->click();
    });
    EXPECT_NE(ExportFromWindow(*window, ExportFormat::Dif, true), 0);
    EXPECT_TRUE(shown);
    EXPECT_FALSE(QFile::exists(QString::fromStdString(chosen)));
    ASSERT_EQ(ExportFromWindow(*window, ExportFormat::Dif, true), 0);
    EXPECT_TRUE(QFile::exists(QString::fromStdString(chosen)));

    // A cancelled file question does nothing.
    chosen.clear();
    EXPECT_EQ(ExportFromWindow(*window, ExportFormat::Csv, false), 1);
    EXPECT_TRUE(messages.ShownTexts().empty());
}

TEST_F(WindowOutput, EditCopyPutsTheSelectionAsTheTextTableOnTheClipboard) {
    SessionRecord* s = window->CurrentSession();
    // Two runs: samples 3-5 and 10-11.
    for (int i : {3, 4, 5, 10, 11}) s->flags[size_t(i)] = int16_t(kSampleSelected);
    window->OnSessionChanged();
    QAction* copy = nullptr;
    for (QAction* top : window->MenuBar()->actions()) {
        Q_EMIT top->menu()->aboutToShow();
        for (QAction* a : top->menu()->actions())
            if (a->data().toInt() == kCmdCopy) copy = a;
    }
    ASSERT_TRUE(copy && copy->isEnabled());
    copy->trigger();

    EXPECT_EQ(TheSessionClipboard().session, s);
    EXPECT_EQ(TheSessionClipboard().document, doc);
    EXPECT_TRUE(TheSessionClipboard().pasteSlots[0]);
    // The text table's own header, five-decimal times, each run closed by an empty line.
    const std::string text = ToCp1252(QApplication::clipboard()->text());
    EXPECT_EQ(text, TextTable(*doc, *s, true));
    EXPECT_EQ(text.rfind("time\tRPM, engine\tAFR\r\n(sec)\t(rpm)\t(AFR)\r\n\r\n0.24576\t", 0), 0u) << text;
    EXPECT_NE(text.find("\r\n\r\n0.81920\t"), std::string::npos) << text;
    TheSessionClipboard() = SessionClipboard{};
}

TEST_F(WindowOutput, WithoutAPrinterThePrintGoesToAPdfTheUserNames) {
    OutputEnv().printers = [] { return std::vector<std::string>{}; };
    messages.Answer(MsgResult::Ok);
    auto answerPrintDialog = [] {
        OnNextDialog([](QDialog& d) {
            auto& dlg = dynamic_cast<CLogPrintDlg&>(d);
            EXPECT_TRUE(dlg.currentWindow->isChecked());
            EXPECT_FALSE(dlg.fitOnePage->isEnabled());
            EXPECT_FALSE(dlg.printer->isEnabled());
            EXPECT_FALSE(dlg.copies->isEnabled());
            dlg.allSessions->setChecked(true);
            dlg.fitOnePage->setChecked(false);
            dlg.notes->setChecked(true);
            d.accept();
        });
    };
    // A cancelled file question prints nothing.
    answerPrintDialog();
    EXPECT_FALSE(PrintFromWindow(*window).started);
    ASSERT_EQ(suggestedNames.size(), 1u);
    EXPECT_EQ(suggestedNames[0], dir / "street.pdf");  // in the log folder, after the log

    answerPrintDialog();
    chosen = dir / "road test";
    const LogPrintResult r = PrintFromWindow(*window);
    ASSERT_TRUE(r.started);
    EXPECT_GE(r.pages, 2);
    EXPECT_EQ(r.notePages, 1);
    const std::string pdf = dir / "road test.pdf";
    ASSERT_TRUE(QFile::exists(QString::fromStdString(pdf)));
    EXPECT_FALSE(QFile::exists(QString::fromStdString(dir / "street.pdf")));
    ASSERT_EQ(messages.ShownTexts().size(), 1u);
    EXPECT_NE(messages.ShownTexts()[0].find(pdf), std::string::npos);
    EXPECT_TRUE(ProgramPrintOptions().notes);  // kept for the next print

    // A PDF into a folder that cannot be written is said, as every file that
    // cannot be opened, and nothing is told as printed.
    std::ofstream(dir / "plain") << "a file, no folder";
    answerPrintDialog();
    chosen = dir / "plain/road test";
    EXPECT_FALSE(PrintFromWindow(*window).started);
    ASSERT_EQ(messages.ShownTexts().size(), 2u);
    EXPECT_EQ(messages.ShownTexts()[1], "Can't open file\n" + dir / "plain/road test.pdf");
    ProgramPrintOptions() = LogPrintOptions{};
    if (const char* keep = std::getenv("TQ_KEEP_PRINT")) QFile::copy(QString::fromStdString(pdf), QString::fromLatin1(keep));
}

TEST_F(WindowOutput, ThePrintDialogOffersPrintersCopiesAndCollation) {
    const std::vector<std::string> installed{"Office Laser", "Workshop Inkjet"};
    CLogPrintDlg dlg(LogPrintOptions{}, 0, 10, 20, installed, window.get());
    ASSERT_EQ(dlg.printer->count(), 2);
    EXPECT_TRUE(dlg.printer->isEnabled());
    EXPECT_EQ(dlg.printer->currentText(), QStringLiteral("Office Laser"));  // the default one first
    EXPECT_FALSE(dlg.collate->isEnabled());  // one copy has nothing to collate
    dlg.printer->setCurrentIndex(1);
    dlg.copies->setValue(3);
    EXPECT_TRUE(dlg.collate->isEnabled());
    dlg.collate->setChecked(true);
    const PrintTarget t = dlg.Target();
    EXPECT_EQ(t.printer, "Workshop Inkjet");
    EXPECT_EQ(t.copies, 3);
    EXPECT_TRUE(t.collate);
    EXPECT_TRUE(t.pdfPath.empty());
    const std::unique_ptr<QPrinter> printer = MakePrinter(t);
    EXPECT_EQ(printer->copyCount(), 3);
    EXPECT_TRUE(printer->collateCopies());

    CLogPrintDlg none(LogPrintOptions{}, 0, 10, 20, {}, window.get());
    EXPECT_FALSE(none.printer->isEnabled());
    none.copies->setValue(3);
    EXPECT_EQ(none.Target().printer, "");
    EXPECT_EQ(none.Target().copies, 1);
}

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    CreateGraphPens();
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
