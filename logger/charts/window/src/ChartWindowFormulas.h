#pragma once
// A user chart window as its chart formulas see it: reads go to the window's
// model; a new user chart, a shown chart and new cells reach the window at
// once, so that the chart follows each Calculate while the dialog is open.

#include "formula/FormulaHosts.h"

namespace tq {

class CChartDlg;
class CChartModel;

class ChartWindowFormulas final : public IFormulaChart {
public:
    explicit ChartWindowFormulas(CChartDlg& window);

    bool FindChartByName(const std::string& name, int* index) const override;
    int AddUserChart(const std::string& name) override;
    void ShowUserChart(int index) override;
    void InvalidateView() override;
    int ColumnCount() const override;
    int RowCount() const override;
    double GetColumnValue(int column) const override;
    double GetRowValue(int row) const override;
    int ColumnDecimals() const override;
    int RowDecimals() const override;
    ChartCellRect GetSelection() const override;
    bool GetCellStatistic(int index, int column, int row, int statistic, double* out) const override;
    void SetCellStatistic(int index, int column, int row, double value, int statistic) override;
    std::vector<std::string> UserChartNames() const override;
    std::string FormulaText() const override;
    void SetFormulaText(const std::string& text) override;

private:
    CChartDlg& m_window;
    CChartModel& m_model;
};

} // namespace tq
