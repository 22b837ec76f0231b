// The programs' save question, answered as a user does:
// a name typed into the dialog, a type picked under it, Save. A typed
// extension counts only when it is one of the types the dialog writes; any
// other name, dots and all, gets the chosen type's extension.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QFileDialog>
#include <QLineEdit>

#include "platform/SaveFileDialog.h"
#include "testsupport/QtTestApp.h"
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
};

} // namespace

TEST(SaveFileDialog, TypedNamesKeepTheChosenType) {
    tqtest::TestApplication();
    tqtest::TempDir dir("tqsavedlg");
    for (const Case& c : kCases) {
        QString proposed;
        tqtest::WhenShown<QFileDialog>([&](QFileDialog& d) {
            proposed = d.findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))->text();
            if (c.type) {
                auto* types = d.findChild<QComboBox*>(QStringLiteral("fileTypeCombo"));
                const int at = types->findText(QString::fromLatin1(c.type));
                types->setCurrentIndex(at);
                Q_EMIT types->activated(at);
            }
            d.findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))->setText(QString::fromLatin1(c.typed));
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
