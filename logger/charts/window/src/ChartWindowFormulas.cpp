/*
 * Adapts a chart dialog to the interface its formulas call. Reads of columns, rows, decimals, the
 * selection, cell statistics and user chart names go straight to the dialog's model. Adding or
 * showing a user chart, invalidating the view and the formula text go to the dialog itself. Both
 * are held by reference, so the dialog must outlive this object.
 */
#include "ChartWindowFormulas.h"

#include "charts/window/ChartDlg.h"

namespace tq {

// Model() is called only once, here; every later read uses this reference, so the dialog's model
// object must stay the same while this adapter is in use.
ChartWindowFormulas::ChartWindowFormulas(CChartDlg& window) : m_window(window), m_model(window.Model()) {}

bool ChartWindowFormulas::FindChartByName(const std::string& name, int* index) const {
    return m_model.FindChartByName(name, index);
}

int ChartWindowFormulas::AddUserChart(const std::string& name) {
    // A negative slot means no chart was added, and then nothing is refreshed; the caller gets the
    // slot either way.
    const int slot = m_window.AddUserChart(&name);
    // Its tab and overlay item come with it.
    if (slot >= 0) m_window.RefreshUserCharts();
    return slot;
}

void ChartWindowFormulas::ShowUserChart(int index) { m_window.ShowUserChart(index); }
void ChartWindowFormulas::InvalidateView() { m_window.InvalidateView(); }
int ChartWindowFormulas::ColumnCount() const { return m_model.ColumnCount(); }
int ChartWindowFormulas::RowCount() const { return m_model.RowCount(); }
double ChartWindowFormulas::GetColumnValue(int column) const { return m_model.GetColumnValue(column); }
double ChartWindowFormulas::GetRowValue(int row) const { return m_model.GetRowValue(row); }
int ChartWindowFormulas::ColumnDecimals() const { return m_model.ColumnDecimals(); }
int ChartWindowFormulas::RowDecimals() const { return m_model.RowDecimals(); }
ChartCellRect ChartWindowFormulas::GetSelection() const { return m_model.GetSelection(); }

bool ChartWindowFormulas::GetCellStatistic(int index, int column, int row, int statistic, double* out) const {
    return m_model.GetCellStatistic(index, column, row, statistic, out);
}

void ChartWindowFormulas::SetCellStatistic(int index, int column, int row, double value, int statistic) {
    m_model.SetCellStatistic(index, column, row, value, statistic);
}

std::vector<std::string> ChartWindowFormulas::UserChartNames() const { return m_model.UserChartNames(); }
std::string ChartWindowFormulas::FormulaText() const { return m_window.FormulaText(); }
// The window's FormulaText() yields an assignable string, so the new text replaces the window's
// own copy.
void ChartWindowFormulas::SetFormulaText(const std::string& text) { m_window.FormulaText() = text; }

} // namespace tq
