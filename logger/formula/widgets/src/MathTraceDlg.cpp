/*
 * A formula editor dialog that runs in one of three modes: a chart's formula, a dashboard's
 * formula, or a log window's session formula. The constructor or factory that built it picks the
 * mode. BuildControls lays out the edit, the read-only results pane and the buttons. Prepare runs
 * once from exec; it fills the insert menu (chart statistics and user charts, or the document's
 * channels) and loads the starting text. Calculate writes the edit back to its owner, evaluates it
 * with CFormulaCalculator and selects the span the calculator reports. Printing and library adds
 * go through the services pointer, and do nothing while it is unset.
 */
#include "formula/widgets/MathTraceDlg.h"

#include "document/ChannelMenus.h"
#include "document/LogDocument.h"
#include "formula/FormulaCalculator.h"
#include "formula/widgets/TextCodec.h"

#include <QAction>
#include <QHBoxLayout>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextCursor>
#include <QVBoxLayout>

namespace tq {

namespace {

// Shared by every dialog and read at click time, so while it is null the print and Add to Math
// Library buttons do nothing.
IMathTraceServices* g_services = nullptr;

// Prepare reverses this encoding by subtracting the base and one more to recover the slot.
constexpr int kChannelMenuBase = 35100;  // items 35101 + slot
// Stored as action data on the Charts menu; the triggered handlers insert the captured name and
// never read this data.
constexpr int kFirstUserChartId = 36908; // + user chart index
constexpr int kFirstChartStatisticId = 36968;

// Parallel arrays: entry i of the names is inserted into the formula and entry i of the texts is
// its caption. Prepare walks both with a fixed count of five, so both must keep at least five
// entries.
const char* const kChartStatisticNames[] = {"chart_avrg", "chart_stddev", "chart_min", "chart_max", "chart_num"};
const char* const kChartStatisticTexts[] = {"Chart_average", "Chart_Stddev", "Chart_minimum value",
                                            "Chart_maximum value", "Chart_Number of datapoints"};

} // namespace

void SetMathTraceServices(IMathTraceServices* services) { g_services = services; }

// Used by the factories, which set the mode fields afterwards. Document and session stay null, so
// no channel menu is built and no session is passed to the calculator.
CMathTraceDlg::CMathTraceDlg(QWidget* parent) : QDialog(parent) { BuildControls(); }

CMathTraceDlg::CMathTraceDlg(CLogDocument* document, SessionRecord* session, QWidget* parent)
    : QDialog(parent), m_document(document), m_session(session) {
    BuildControls();
}

// Chart mode has no document. Prepare loads the chart's formula and builds the Charts menu instead
// of the Channel menu.
CMathTraceDlg* CMathTraceDlg::CreateForChart(IFormulaChart* chart, QWidget* parent) {
    auto* dlg = new CMathTraceDlg(parent);
    dlg->m_chart = chart;
    dlg->m_chartMode = true;
    return dlg;
}

// Dashboard mode keeps the live document only so the Channel menu can list its channels. Calculate
// hands the text to the dashboard and evaluates it without a session.
CMathTraceDlg* CMathTraceDlg::CreateForDashboard(CLogDocument* liveDocument, IDashboardFormulaHost* dashboard,
                                                 QWidget* parent) {
    auto* dlg = new CMathTraceDlg(parent);
    dlg->m_document = liveDocument;
    dlg->m_dashboard = dashboard;
    dlg->m_dashboardMode = true;
    return dlg;
}

// Only widgets and signal wiring. editMode, ownerLogWindow and formulaText are read later in
// Prepare, so callers can set them after construction.
void CMathTraceDlg::BuildControls() {
    setObjectName("dialog212");
    setWindowTitle("Math Trace");
    auto* layout = new QVBoxLayout(this);
    m_menuBar = new QMenuBar(this);
    layout->setMenuBar(m_menuBar);

    m_formula = new QPlainTextEdit(this);
    m_formula->setObjectName("edit1000");
    m_formula->setLineWrapMode(QPlainTextEdit::NoWrap);
    m_results = new QPlainTextEdit(this);
    m_results->setObjectName("edit1211");
    m_results->setReadOnly(true);
    layout->addWidget(m_formula, 3);
    layout->addWidget(m_results, 2);

    auto* row = new QHBoxLayout;
    m_calculate = new QPushButton("Calculate", this);
    m_calculate->setObjectName("button1");
    m_calculate->setDefault(true);
    m_addToLibrary = new QPushButton("Add to Math Library", this);
    m_addToLibrary->setObjectName("button1198");
    m_saveChanges = new QPushButton("Save Changes", this);
    m_saveChanges->setObjectName("button1300");
    // Shown only in edit mode, where Prepare puts it in place of Add to Math Library.
    m_saveChanges->hide();
    auto* printFormula = new QPushButton("Print formula", this);
    printFormula->setObjectName("button1212");
    auto* printResults = new QPushButton("Print results", this);
    printResults->setObjectName("button1213");
    auto* close = new QPushButton("Close", this);
    close->setObjectName("button2");
    for (QPushButton* b : {m_calculate, m_addToLibrary, m_saveChanges, printFormula, printResults, close})
        row->addWidget(b);
    layout->addLayout(row);

    connect(m_calculate, &QPushButton::clicked, this, &CMathTraceDlg::Calculate);
    connect(m_addToLibrary, &QPushButton::clicked, this, &CMathTraceDlg::AddToLibrary);
    connect(m_saveChanges, &QPushButton::clicked, this, &CMathTraceDlg::SaveChanges);
    connect(printFormula, &QPushButton::clicked, this, &CMathTraceDlg::PrintFormula);
    connect(printResults, &QPushButton::clicked, this, &CMathTraceDlg::PrintResults);
    connect(close, &QPushButton::clicked, this, &CMathTraceDlg::reject);
    // setPlainText in Prepare fires this handler and enables the button. Prepare disables it right
    // after loading, so the disable must stay after the load.
    connect(m_formula, &QPlainTextEdit::textChanged, this, [this] {
        if (editMode) m_saveChanges->setEnabled(true);
    });
}

// The flag makes a second exec keep the existing menus and text rather than adding another menu.
void CMathTraceDlg::Prepare() {
    if (m_prepared) return;
    m_prepared = true;
    if (m_chartMode) {
        if (m_chart) m_formula->setPlainText(FormulaToEdit(m_chart->FormulaText()));
        QMenu* charts = m_menuBar->addMenu("Charts");
        for (int i = 0; i < 5; ++i) {
            QAction* a = charts->addAction(kChartStatisticTexts[i]);
            a->setData(kFirstChartStatisticId + i);
            const QString name = kChartStatisticNames[i];
            connect(a, &QAction::triggered, this, [this, name] { InsertName(name); });
        }
        if (m_chart) {
            const auto names = m_chart->UserChartNames();
            for (size_t i = 0; i < names.size(); ++i) {
                // Unnamed user charts get no item, but the ids still use the chart index i, so the
                // ids can have gaps.
                if (names[i].empty()) continue;
                QAction* a = charts->addAction(FormulaToEdit(names[i]));
                a->setData(kFirstUserChartId + int(i));
                const QString name = FormulaToEdit(names[i]);
                connect(a, &QAction::triggered, this, [this, name] { InsertName(name); });
            }
        }
    } else {
        QMenu* channels = m_menuBar->addMenu("Channel");
        if (m_document) {
            AppendChannelMenu(*m_document, channels, kChannelMenuBase, kAnalogThenBit);
            for (QAction* a : channels->actions()) {
                // Example: data 35101 gives slot 0 and 35132 gives slot 31. Actions without data
                // read as 0, giving a large negative slot that is skipped.
                const int slot = a->data().toInt() - kChannelMenuBase - 1;
                // Only the first 32 channel commands insert a name.
                if (slot < 0 || slot >= 32) continue;
                const QString name = a->text();
                connect(a, &QAction::triggered, this, [this, name] { InsertName(name); });
            }
        }
        // A log window owner wins over a dashboard for the starting text. Calculate checks
        // dashboard mode first when it writes the text back.
        if (ownerLogWindow)
            m_formula->setPlainText(FormulaToEdit(ownerLogWindow->FormulaText()));
        else if (m_dashboard)
            m_formula->setPlainText(FormulaToEdit(m_dashboard->FormulaText()));
    }
    // In all three modes, edit mode replaces whatever text the owner supplied with formulaText.
    if (editMode) {
        m_addToLibrary->hide();
        m_saveChanges->show();
        m_formula->setPlainText(FormulaToEdit(formulaText));
        m_saveChanges->setEnabled(false);
    }
}

// Preparation waits until here so the mode and public fields set after construction are already in
// place.
int CMathTraceDlg::exec() {
    Prepare();
    return QDialog::exec();
}

// The trailing blank keeps names inserted one after another from running together.
void CMathTraceDlg::InsertName(const QString& name) {
    m_formula->insertPlainText(name + " ");
    m_formula->setFocus();
}

// The owner gets the text before evaluation, so a formula that fails to evaluate is still stored.
void CMathTraceDlg::Calculate() {
    const std::string text = FormulaFromEdit(m_formula->toPlainText());
    if (m_chartMode && m_chart)
        m_chart->SetFormulaText(text);
    else if (m_dashboardMode && m_dashboard)
        m_dashboard->SetFormulaText(text);
    else if (ownerLogWindow)
        ownerLogWindow->SetFormulaText(text);

    // The two flags pass the mode to the calculator. Chart mode runs the formula against the chart
    // and then invalidates its view.
    CFormulaCalculator calc(m_chartMode ? 1 : 0, m_dashboardMode ? 1 : 0);
    calc.SetFormula(text);
    calc.document = m_document;
    if (m_chartMode) {
        calc.chart = m_chart;
        calc.RunChartFormula(0);
        if (m_chart) m_chart->InvalidateView();
    } else if (m_dashboardMode) {
        calc.dashboard = m_dashboard;
        calc.EvaluateSessions(0);
    } else {
        calc.session = m_session;
        calc.ownerLogWindow = ownerLogWindow;
        calc.EvaluateSessions(0);
    }
    m_results->setPlainText(FormulaToEdit(calc.results()));
    // The edit is refilled with the calculator's formula text, so the selection offsets below
    // index that text, not the user's original.
    m_formula->setPlainText(FormulaToEdit(calc.formula()));
    QTextCursor cursor = m_formula->textCursor();
    // The offsets are byte positions in a CR LF string. EditPositionOf drops the CR of each pair,
    // because the edit holds a single newline there.
    cursor.setPosition(EditPositionOf(calc.formula(), calc.statementBegin()));
    cursor.setPosition(EditPositionOf(calc.formula(), calc.errorEnd()), QTextCursor::KeepAnchor);
    m_formula->setTextCursor(cursor);
    m_formula->ensureCursorVisible();
    m_formula->setFocus();
}

void CMathTraceDlg::AddToLibrary() {
    // Sends the edit's current text, which may differ from what was last calculated.
    if (g_services) g_services->AddToMathLibrary(this, FormulaFromEdit(m_formula->toPlainText()), m_chartMode);
}

void CMathTraceDlg::PrintFormula() {
    if (g_services) g_services->PrintText(this, {PrintRun{FormulaFromEdit(m_formula->toPlainText()), false}});
}

void CMathTraceDlg::PrintResults() {
    // The results pane is converted back to CP1252 with CR LF line ends before
    // SplitResultsForPrint breaks it into print runs.
    if (g_services) g_services->PrintText(this, SplitResultsForPrint(FormulaFromEdit(m_results->toPlainText())));
}

// Leaves the edit in formulaText for the caller and ends with kSaveChanges rather than Accepted.
void CMathTraceDlg::SaveChanges() {
    formulaText = FormulaFromEdit(m_formula->toPlainText());
    done(kSaveChanges);
}

} // namespace tq
