#pragma once
// The Math Trace dialog: users write a math program (or a chart program)
// and run it with Calculate; results and errors show in place.

#include "formula/FormulaHosts.h"
#include "formula/FormulaText.h"

#include <QDialog>

#include <string>
#include <vector>

class QMenu;
class QMenuBar;
class QPlainTextEdit;
class QPushButton;

namespace tq {

class CLogDocument;
struct SessionRecord;

// The formula library and the text printer, which live elsewhere.
class IMathTraceServices {
public:
    virtual ~IMathTraceServices() = default;
    // Opens the Math Library (chart library in chart mode) with the text as a new entry.
    virtual void AddToMathLibrary(QWidget* parent, const std::string& text, bool chartLibrary) = 0;
    // Prints runs of text, emphasised runs bold, italic and underlined.
    virtual void PrintText(QWidget* parent, const std::vector<PrintRun>& runs) = 0;
};
void SetMathTraceServices(IMathTraceServices* services);

class CMathTraceDlg : public QDialog {
public:
    static constexpr int kSaveChanges = 1300;

    // For a log window's log and session.
    CMathTraceDlg(CLogDocument* document, SessionRecord* session, QWidget* parent = nullptr);
    static CMathTraceDlg* CreateForChart(IFormulaChart* chart, QWidget* parent = nullptr);
    static CMathTraceDlg* CreateForDashboard(CLogDocument* liveDocument, IDashboardFormulaHost* dashboard,
                                             QWidget* parent = nullptr);

    IMathChannelOwner* ownerLogWindow = nullptr;
    // Editing a library entry: the text, its header, and Save Changes shown.
    std::string formulaText;
    std::string headerText;
    bool editMode = false;

    // Fills the controls; exec() calls it, tests may call it before show().
    void Prepare();
    int exec() override;

    // The buttons' work, also reachable from tests.
    void Calculate();
    void AddToLibrary();
    void PrintFormula();
    void PrintResults();
    void SaveChanges();

    QPlainTextEdit* formulaEdit() const { return m_formula; }
    QPlainTextEdit* resultsEdit() const { return m_results; }
    QMenuBar* menuBar() const { return m_menuBar; }

private:
    CMathTraceDlg(QWidget* parent);
    void BuildControls();
    void InsertName(const QString& name);

    CLogDocument* m_document = nullptr;
    SessionRecord* m_session = nullptr;
    IFormulaChart* m_chart = nullptr;
    IDashboardFormulaHost* m_dashboard = nullptr;
    bool m_chartMode = false;
    bool m_dashboardMode = false;
    bool m_prepared = false;

    QMenuBar* m_menuBar = nullptr;
    QPlainTextEdit* m_formula = nullptr;
    QPlainTextEdit* m_results = nullptr;
    QPushButton* m_calculate = nullptr;
    QPushButton* m_addToLibrary = nullptr;
    QPushButton* m_saveChanges = nullptr;
};

} // namespace tq
