/*
 * Runs the log window's Export and Print commands. ExportFromWindow picks a session, asks for a
 * path, then hands off to the text, CSV, DIF or MDF writer; the MDF writer first gets its header
 * texts from CMdfPropertiesDlg, which stores them in the settings when accepted. PrintFromWindow
 * turns the view's visible samples into seconds for CLogPrintDlg and keeps the accepted options
 * program-wide. It then opens a printer or a PDF file through OpenPrintTarget and runs PrintLog,
 * with CPrintProgressDlg as the page hook that can stop the job. OutputEnv's hooks, when set,
 * replace the save question and the installed-printer list.
 */
#include "logwindow/output/LogWindowOutput.h"

#include "document/LogDocument.h"
#include "files/DifLog.h"
#include "files/TableExport.h"
#include "fileswidgets/FileDialogs.h"
#include "logwindow/LogGraphDlg.h"
#include "logwindow/LogGraphPane.h"
#include "platform/SaveFileDialog.h"
#include "platform/AsciiText.h"
#include "platform/Cp1252Qt.h"
#include "platform/FilePath.h"
#include "settings/LayoutHelpers.h"
#include "platform/RegistryKey.h"
#include "settings/Settings.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPrinter>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace tq {

namespace {

// Settings keys of the four MDF header texts, in the same order as the dialog's edit boxes and
// labels.
constexpr const char* kMdfKeys[4] = {"Authorname", "Departmntname", "Projectname", "Vehiclename"};
// Byte limit passed when each stored header text is read back.
constexpr uint32_t kMdfKeyBytes = 255;

// The log's file name without folder and extension: the start of an
// export's or print's name. (The short name may carry a shortened folder.)
std::string LogStem(const CLogDocument& doc) {
    std::string stem = doc.shortName;
    // Only the part after the last slash or backslash is kept, so dots in folder names cannot cut
    // the stem.
    if (const size_t slash = stem.find_last_of("/\\"); slash != std::string::npos) stem.erase(0, slash + 1);
    // dot > 0 keeps a name that only starts with a dot whole: "C:\logs\run1.log" gives "run1", but
    // ".hidden" stays ".hidden".
    if (const size_t dot = stem.rfind('.'); dot != std::string::npos && dot > 0) stem.erase(dot);
    return stem.empty() ? std::string("Log") : stem;
}

// Samples across the window's plot at its zoom.
int ShownSamples(const CLogGraphModel& m) {
    // Plot width over timeZoom, floored: 800 pixels at zoom 4 gives 200 samples; a zoom of zero or
    // less gives 0 instead of dividing.
    return m.timeZoom > 0 ? int(std::floor(m.plotRect.Width() / double(m.timeZoom))) : 0;
}

} // namespace

LogWindowOutputEnv& OutputEnv() {
    // Function-local static: one instance for the whole process, built on first use.
    static LogWindowOutputEnv env;
    return env;
}

int ExportFromWindow(CLogGraphDlg& w, ExportFormat format, bool wholeLog) {
    CLogDocument& doc = *w.Document();
    // Without a selected session the document's first session record is used; a log with no
    // sessions fails with 1.
    SessionRecord* current = w.CurrentSession() ? w.CurrentSession() : doc.sessions;
    if (!current) return 1;
    static const char* const filters[] = {"Text File (*.txt)", "CSV File (*.csv)", "Data Interchange Format (*.dif)",
                                          "Bosch MDF File (*.dat)"};
    // Indexed by the enum's value, so the filters must stay in ExportFormat's order: Text, Csv,
    // Dif, Mdf.
    const QString filter = QString::fromLatin1(filters[int(format)]);
    // Named as Save As names the log; a session's export after the session.
    std::string name = w.DefaultSaveName(false);
    // A single-session export is named after its session; a whole-log export keeps the log's save
    // name.
    if (!wholeLog) name = MakeSessionFileName(name, current);
    const std::string folder = CurrentLogFolder();
    // The hook gets one suggested path (folder joined with name), while AskSavePath takes the
    // folder and name apart.
    const std::string path =
        OutputEnv().chooseSaveFile
            ? OutputEnv().chooseSaveFile(&w, QStringLiteral("Export"), filter, folder.empty() ? name : folder + "/" + name)
            : AskSavePath(&w, QStringLiteral("Export"), folder, name, filter);
    if (path.empty()) return 1;
    // A null session means every session to the CSV, DIF and MDF writers; the text table always
    // writes the current session.
    SessionRecord* only = wholeLog ? nullptr : current;
    switch (format) {
    case ExportFormat::Text: return WriteTextTable(doc, *current, path, false, true);
    case ExportFormat::Csv: return ExportCsv(doc, path, only);
    case ExportFormat::Dif: {
        // The progress dialog lives only for the DIF write, hence the braces.
        CLoadingLogDlg progress(&w);
        return ExportDifLog(doc, path, only, &progress);
    }
    case ExportFormat::Mdf: {
        CMdfPropertiesDlg props(&w);
        // Cancelling the header question returns 1, the same as a failed write.
        if (props.exec() != QDialog::Accepted) return 1;
        // Maps the file-exists dialog's answers; any other result, such as closing it, counts as
        // Cancel.
        AskReplace ask = [&w](const std::string& file) {
            CFileExistsDlg dlg(file, &w);
            switch (dlg.exec()) {
            case CFileExistsDlg::Yes: return ReplaceAnswer::Yes;
            case CFileExistsDlg::YesToAll: return ReplaceAnswer::YesToAll;
            case CFileExistsDlg::No: return ReplaceAnswer::No;
            default: return ReplaceAnswer::Cancel;
            }
        };
        return ExportMdf(doc, path, only, props.Texts(), ask, nullptr);
    }
    }
    return 1;
}

std::vector<std::string> OfferedPrinters() {
    return OutputEnv().printers ? OutputEnv().printers() : InstalledPrinters();
}

bool ChoosePrintDestination(QWidget* parent, const std::string& proposedName, std::string* pdfPath) {
    pdfPath->clear();
    // With any printer offered, nothing is asked: true with pdfPath empty means the default
    // printer.
    if (!OfferedPrinters().empty()) return true;
    // Channel and log names may hold characters a file name cannot.
    std::string stem = proposedName;
    // Characters a file name cannot hold become underscores: "Oil/Temp" gives "Oil_Temp".
    for (char& c : stem)
        if (c == '/' || c == '\\' || static_cast<unsigned char>(c) < 0x20) c = '_';
    // A stem that is empty or names a folder (".", "..") falls back to "Print".
    if (stem.empty() || stem == "." || stem == "..") stem = "Print";
    const std::string folder = CurrentLogFolder();
    const QString filter = QStringLiteral("PDF Files (*.pdf)");
    // The hook is handed a name already ending in ".pdf"; AskSavePath gets the bare stem and
    // relies on the filter.
    std::string path = OutputEnv().chooseSaveFile
                           ? OutputEnv().chooseSaveFile(parent, QStringLiteral("Print to PDF"), filter,
                                                        (folder.empty() ? stem : folder + "/" + stem) + ".pdf")
                           : AskSavePath(parent, QStringLiteral("Print to PDF"), folder, stem, filter);
    if (path.empty()) return false;
    // The case-blind check keeps "Report.PDF" as it is, while "Report" becomes "Report.pdf".
    if (!EndsWithNoCase(path, ".pdf")) path += ".pdf";
    *pdfPath = path;
    return true;
}

std::unique_ptr<QPrinter> OpenPrintTarget(QWidget* parent, PrintTarget target, const std::string& proposedName,
                                          std::string* pdfPath) {
    std::string pdf;
    // A named printer skips the question and leaves pdf empty. An empty name asks only when no
    // printer is offered; otherwise it goes to the default printer.
    if (target.printer.empty() && !ChoosePrintDestination(parent, proposedName, &pdf)) {
        if (pdfPath) pdfPath->clear();
        return nullptr;
    }
    // Always overwritten, so a PDF path the caller set in target is dropped.
    target.pdfPath = pdf;
    if (pdfPath) *pdfPath = pdf;
    return MakePrinter(target);
}

LogPrintResult PrintFromWindow(CLogGraphDlg& w) {
    CLogDocument& doc = *w.Document();
    SessionRecord* current = w.CurrentSession() ? w.CurrentSession() : doc.sessions;
    if (!current) return {};
    const CLogGraphModel& view = w.GraphPane()->Model();
    const int shown = ShownSamples(view);
    // First visible sample counted from the session's start, clamped to 0 when the view begins
    // before the session.
    const int first = std::max(0, view.firstVisible - current->sampleOrigin);
    LogPrintOptions& options = ProgramPrintOptions();
    CLogPrintDlg dlg(options, SamplesToPrintSeconds(first, false), SamplesToPrintSeconds(first + shown, true),
                     SamplesToPrintSeconds(std::max(0, int32_t(current->displayed)), true), OfferedPrinters(), &w);
    if (dlg.exec() != QDialog::Accepted) return {};
    // options refers to the program-wide print options, so accepted choices carry over to the next
    // print; cancelling leaves them as they were.
    options = dlg.Options();

    LogPrintSource src;
    src.doc = &doc;
    src.current = current;
    src.view = &view;
    src.shownSamples = shown;
    src.displayName = LogStem(doc);
    std::string pdf;
    // The log's stem names the PDF when the print goes to a file.
    std::unique_ptr<QPrinter> printer = OpenPrintTarget(&w, dlg.Target(), src.displayName, &pdf);
    if (!printer) return {};
    CPrintProgressDlg progress(&w);
    progress.show();
    PrintProgress hook;
    // Returns false once Stop Printing was pressed, which PrintLog receives through the hook after
    // each page.
    hook.page = [&progress](int page, int session) { return progress.Page(page, session); };
    const LogPrintResult r = PrintLog(*printer, src, options, hook);
    progress.hide();
    // Only a job that started and was not stopped is reported; pdf is empty when it went to a
    // printer.
    if (r.started && !r.cancelled) TellPrintedTo(pdf);
    return r;
}

// ---------------------------------------------------------------- dialogs

CMdfPropertiesDlg::CMdfPropertiesDlg(QWidget* parent) : QDialog(parent) {
    setWindowTitle(QStringLiteral("Enter mdf File Properties"));
    auto* form = new QFormLayout;
    const char* labels[4] = {"File Author Name", "Department", "Project", "Measure Object/Vehicle ID"};
    for (int k = 0; k < 4; ++k) {
        m_edits[k] = new QLineEdit(this);
        // Each header text is limited to 31 characters.
        m_edits[k]->setMaxLength(31);
        // Stored bytes are CP1252 and are converted for the edit box; Texts converts back.
        m_edits[k]->setText(FromCp1252(ReadSettingText(kMdfKeys[k], kMdfKeyBytes)));
        form->addRow(QString::fromLatin1(labels[k]), m_edits[k]);
    }
    auto* buttons = new QDialogButtonBox(this);
    buttons->addButton(QStringLiteral("Continue"), QDialogButtonBox::AcceptRole);
    buttons->addButton(QDialogButtonBox::Cancel);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto* box = new QVBoxLayout(this);
    box->addLayout(form);
    box->addWidget(buttons);
}

MdfHeaderTexts CMdfPropertiesDlg::Texts() const {
    return {ToCp1252(m_edits[0]->text()), ToCp1252(m_edits[1]->text()), ToCp1252(m_edits[2]->text()),
            ToCp1252(m_edits[3]->text())};
}

void CMdfPropertiesDlg::accept() {
    // An emptied box leaves the stored text as it was. The four in one
    // replacement of the key: a kill between them would keep half the header.
    RegBatch texts;
    // Empty boxes are skipped, so their stored text stays; the rest go out in a single
    // WriteSettings.
    for (int k = 0; k < 4; ++k)
        if (!m_edits[k]->text().isEmpty())
            texts.WriteBinary(kMdfKeys[k], SettingTextBytes(ToCp1252(m_edits[k]->text())));
    WriteSettings(texts);
    QDialog::accept();
}

CLogPrintDlg::CLogPrintDlg(const LogPrintOptions& o, int shownFrom, int shownTo, int sessionSeconds,
                           const std::vector<std::string>& printers, QWidget* parent)
    : QDialog(parent), m_shownFrom(shownFrom), m_shownTo(shownTo), m_sessionSeconds(sessionSeconds),
      m_havePrinters(!printers.empty()) {
    setWindowTitle(QStringLiteral("Print"));
    auto* device = new QGroupBox(QStringLiteral("Printer"), this);
    auto* dg = new QGridLayout(device);
    printer = new QComboBox(device);
    for (const std::string& name : printers) printer->addItem(QString::fromStdString(name));
    // Without a printer the pages go to a PDF file, named after OK.
    if (!m_havePrinters) printer->addItem(QStringLiteral("No printer installed: PDF file"));
    printer->setEnabled(m_havePrinters);
    copies = new QSpinBox(device);
    copies->setRange(1, 999);
    copies->setEnabled(m_havePrinters);
    collate = new QCheckBox(QStringLiteral("Collate"), device);
    collate->setEnabled(false);
    // Collate is only offered with a real printer and more than one copy; it starts disabled
    // because copies starts at 1.
    connect(copies, QOverload<int>::of(&QSpinBox::valueChanged), this,
            [this](int n) { collate->setEnabled(m_havePrinters && n > 1); });
    dg->addWidget(new QLabel(QStringLiteral("Name:"), device), 0, 0);
    dg->addWidget(printer, 0, 1, 1, 3);
    dg->addWidget(new QLabel(QStringLiteral("Copies"), device), 1, 0);
    dg->addWidget(copies, 1, 1);
    dg->addWidget(collate, 1, 2);
    auto* range = new QGroupBox(QStringLiteral("Print range"), this);
    auto* rg = new QGridLayout(range);
    currentSession = new QRadioButton(QStringLiteral("&Current Session"), range);
    allSessions = new QRadioButton(QStringLiteral("&All Sessions"), range);
    fromTo = new QRadioButton(QStringLiteral("&From"), range);
    currentWindow = new QRadioButton(QStringLiteral("Current &Window"), range);
    from = new QSpinBox(range);
    to = new QSpinBox(range);
    for (QSpinBox* b : {from, to}) {
        // Both boxes hold 0 to 6000 seconds; QSpinBox clamps values outside this range.
        b->setRange(0, 6000);
        b->setSuffix(QStringLiteral(" secs."));
    }
    rg->addWidget(currentSession, 0, 0);
    rg->addWidget(allSessions, 1, 0);
    rg->addWidget(fromTo, 2, 0);
    rg->addWidget(from, 2, 1);
    rg->addWidget(new QLabel(QStringLiteral("to"), range), 2, 2);
    rg->addWidget(to, 2, 3);
    rg->addWidget(currentWindow, 3, 0);
    notes = new QCheckBox(QStringLiteral("Print Notes"), this);
    currentTimescale = new QCheckBox(QStringLiteral("Use Current Timescale"), this);
    fitOnePage = new QCheckBox(QStringLiteral("Fit into one page"), this);
    auto* scales = new QGroupBox(QStringLiteral("Scales"), this);
    auto* sg = new QGridLayout(scales);
    firstPageOnly = new QRadioButton(QStringLiteral("On first page only"), scales);
    allPages = new QRadioButton(QStringLiteral("On all pages"), scales);
    // Shown as the program always has; later sessions print the active input's scale.
    auto* activeOnly = new QRadioButton(QStringLiteral("Active input only"), scales);
    auto* allInputs = new QRadioButton(QStringLiteral("All inputs"), scales);
    auto* pages = new QButtonGroup(this);
    pages->addButton(firstPageOnly);
    pages->addButton(allPages);
    auto* inputs = new QButtonGroup(this);
    inputs->addButton(activeOnly);
    inputs->addButton(allInputs);
    activeOnly->setChecked(true);
    sg->addWidget(firstPageOnly, 0, 0);
    sg->addWidget(allPages, 0, 1);
    sg->addWidget(activeOnly, 1, 0);
    sg->addWidget(allInputs, 1, 1);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto* box = new QVBoxLayout(this);
    box->addWidget(device);
    box->addWidget(range);
    box->addWidget(notes);
    box->addWidget(currentTimescale);
    box->addWidget(fitOnePage);
    box->addWidget(scales);
    box->addWidget(buttons);

    notes->setChecked(o.notes);
    (o.scalesOnAllPages ? allPages : firstPageOnly)->setChecked(true);
    currentTimescale->setChecked(o.currentTimescale);
    fitOnePage->setChecked(o.fitOnePage);
    // The two ways of sizing a page exclude each other.
    connect(currentTimescale, &QCheckBox::toggled, this, [this](bool on) {
        if (on) fitOnePage->setChecked(false);
    });
    connect(fitOnePage, &QCheckBox::toggled, this, [this](bool on) {
        if (on) currentTimescale->setChecked(false);
    });
    for (QRadioButton* r : {currentSession, allSessions, fromTo, currentWindow})
        connect(r, &QRadioButton::toggled, this, [this](bool on) {
            if (on) RangeChanged();
        });
    // The range always opens at Current Window, whatever was chosen last time.
    currentWindow->setChecked(true);
    RangeChanged();
}

void CLogPrintDlg::RangeChanged() {
    const bool window = currentWindow->isChecked();
    from->setEnabled(fromTo->isChecked());
    to->setEnabled(fromTo->isChecked());
    // Current Window forces Fit into one page and locks both sizing boxes; other ranges free them
    // but keep their state.
    currentTimescale->setEnabled(!window);
    fitOnePage->setEnabled(!window);
    if (window) {
        from->setValue(m_shownFrom);
        to->setValue(m_shownTo);
        fitOnePage->setChecked(true);
        currentTimescale->setChecked(false);
    } else if (currentSession->isChecked()) {
        // Current Session shows 0 up to the session length; From keeps whatever the boxes last
        // held.
        from->setValue(0);
        to->setValue(m_sessionSeconds);
    } else if (allSessions->isChecked()) {
        from->clear();
        to->clear();
    }
}

LogPrintOptions CLogPrintDlg::Options() const {
    LogPrintOptions o = ProgramPrintOptions();
    o.notes = notes->isChecked();
    o.scalesOnAllPages = allPages->isChecked();
    o.currentTimescale = currentTimescale->isChecked();
    o.fitOnePage = fitOnePage->isChecked();
    // Checked in this order; with no range button checked the shown window is printed.
    o.range = currentSession->isChecked() ? PrintRange::CurrentSession
              : allSessions->isChecked()  ? PrintRange::AllSessions
              : fromTo->isChecked()       ? PrintRange::Seconds
                                          : PrintRange::Shown;
    // Both boxes are read for every range, not only for From.
    o.fromSeconds = from->value();
    o.toSeconds = to->value();
    return o;
}

PrintTarget CLogPrintDlg::Target() const {
    PrintTarget t;
    // Without printers the target stays default-constructed with an empty printer name, which
    // makes OpenPrintTarget ask for a PDF file.
    if (!m_havePrinters) return t;
    t.printer = printer->currentText().toStdString();
    t.copies = copies->value();
    // Collation is dropped for one copy even when the box was left ticked.
    t.collate = t.copies > 1 && collate->isChecked();
    return t;
}

CPrintProgressDlg::CPrintProgressDlg(QWidget* parent) : QDialog(parent) {
    setWindowTitle(QStringLiteral("Printing"));
    m_page = new QLabel(this);
    m_session = new QLabel(this);
    auto* stop = new QPushButton(QStringLiteral("Stop Printing"), this);
    // Stop only sets the flag and hides the dialog; the job notices at its next Page call.
    connect(stop, &QPushButton::clicked, this, [this] {
        m_stopped = true;
        hide();
    });
    auto* box = new QVBoxLayout(this);
    box->addWidget(m_page);
    box->addWidget(m_session);
    box->addWidget(stop);
}

bool CPrintProgressDlg::Page(int page, int session) {
    m_page->setText(QStringLiteral("Printing Page %1").arg(page));
    m_session->setText(QStringLiteral("Session %1").arg(session));
    // Lets the Stop Printing click be handled while the print loop runs on this thread.
    QApplication::processEvents();
    return !m_stopped;
}

} // namespace tq
