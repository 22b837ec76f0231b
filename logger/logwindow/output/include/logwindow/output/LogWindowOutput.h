#pragma once
// What the log window's Export and Print commands run: the questions
// they ask (file name, MDF header texts, print range and options) and the
// writers and print job behind them.

#include "files/MdfExport.h"
#include "logprint/LogPrint.h"

#include <QDialog>
#include <QString>

#include <functional>
#include <memory>
#include <string>
#include <vector>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QRadioButton;
class QSpinBox;
class QWidget;

namespace tq {

class CLogGraphDlg;

enum class ExportFormat { Text, Csv, Dif, Mdf };

struct LogWindowOutputEnv {
    // The file a Save-As style question returns; empty when cancelled.
    std::function<std::string(QWidget* parent, const QString& title, const QString& filter, const std::string& suggested)>
        chooseSaveFile;
    // The printers a print may go to; the installed ones unless replaced.
    std::function<std::vector<std::string>()> printers;
};
LogWindowOutputEnv& OutputEnv();

// The printers the print questions offer, the default one first.
std::vector<std::string> OfferedPrinters();
// Where a print without a printer of its own choosing goes: true with
// `pdfPath` empty for the default printer. Without a printer (none
// installed) the user names the PDF file in a save question that starts in
// the log folder with `proposedName` (".pdf" added; a file name as the file
// system spells it, FileNameOfText of a title); false when he cancels.
bool ChoosePrintDestination(QWidget* parent, const std::string& proposedName, std::string* pdfPath);
// The printer for `target`; without a chosen or installed printer a PDF file
// named as ChoosePrintDestination asks; null when the user cancels.
// `pdfPath` gets the file's name, empty for a printer.
std::unique_ptr<QPrinter> OpenPrintTarget(QWidget* parent, PrintTarget target, const std::string& proposedName,
                                          std::string* pdfPath);

// 0 written, 1 failed (told) or cancelled. `wholeLog`: every session (CSV,
// DIF, MDF); otherwise the window's current session.
int ExportFromWindow(CLogGraphDlg& window, ExportFormat format, bool wholeLog);
// Asks for the range and options, then prints; the result of the job (not
// started when the dialog was cancelled).
LogPrintResult PrintFromWindow(CLogGraphDlg& window);

// "Enter mdf File Properties": the four header texts, kept in the settings.
class CMdfPropertiesDlg : public QDialog {
    Q_OBJECT
public:
    explicit CMdfPropertiesDlg(QWidget* parent = nullptr);
    MdfHeaderTexts Texts() const;
    QLineEdit* Edit(int k) const { return m_edits[k]; }
    void accept() override;

private:
    QLineEdit* m_edits[4];
};

// The print dialog of the log window: range and presentation.
class CLogPrintDlg : public QDialog {
    Q_OBJECT
public:
    // shownFrom/shownTo: the seconds the window shows; sessionSeconds: the
    // current session's length; printers: the choice of printers (none: the
    // print goes to a PDF file).
    CLogPrintDlg(const LogPrintOptions& options, int shownFrom, int shownTo, int sessionSeconds,
                 const std::vector<std::string>& printers, QWidget* parent = nullptr);
    LogPrintOptions Options() const;
    // The chosen printer, copies and collation; no printer when none was offered.
    PrintTarget Target() const;

    QComboBox* printer;
    QSpinBox* copies;
    QCheckBox* collate;
    QRadioButton* currentSession;
    QRadioButton* allSessions;
    QRadioButton* fromTo;
    QRadioButton* currentWindow;
    QSpinBox* from;
    QSpinBox* to;
    QCheckBox* notes;
    QCheckBox* currentTimescale;
    QCheckBox* fitOnePage;
    QRadioButton* firstPageOnly;
    QRadioButton* allPages;

private:
    void RangeChanged();
    int m_shownFrom, m_shownTo, m_sessionSeconds;
    bool m_havePrinters;
};

// "Printing": page and session of the job, and Stop Printing.
class CPrintProgressDlg : public QDialog {
    Q_OBJECT
public:
    explicit CPrintProgressDlg(QWidget* parent = nullptr);
    // False once Stop Printing was pressed.
    bool Page(int page, int session);

private:
    QLabel* m_page;
    QLabel* m_session;
    bool m_stopped = false;
};

} // namespace tq
