#pragma once
// What the formula calculator needs from the windows around it. The log
// window, the dashboard and the user chart window implement these; the
// formula dialogs install the prompt and progress services. Model code sees
// only these interfaces.

#include "charts/ChartCellRect.h"
#include "formula/FillOutItem.h"

#include <memory>
#include <string>
#include <vector>

namespace tq {

class CLogDocument;
class IUnitConverter;

// A log graph window that runs math programs over its log.
class IMathChannelOwner {
public:
    virtual ~IMathChannelOwner() = default;
    // A math channel was created or replaced in the window's log.
    virtual void OnMathChannelChanged(int slot, bool isBit) = 0;
    virtual std::string FormulaText() const = 0;
    virtual void SetFormulaText(const std::string& text) = 0;
};

// The dashboard, for math channels of the live document.
class IDashboardFormulaHost {
public:
    virtual ~IDashboardFormulaHost() = default;
    virtual void RebuildChannelMenus(int slot) = 0;
    virtual std::string FormulaText() const = 0;
    virtual void SetFormulaText(const std::string& text) = 0;
};

// The user chart window as chart formulas see it: its main table (indexes
// 0x4000-0x4004 select average, standard deviation, count, maximum,
// minimum) and its user charts (indexes 0-15).
class IFormulaChart {
public:
    virtual ~IFormulaChart() = default;
    virtual bool FindChartByName(const std::string& name, int* index) const = 0;
    // Index of a new user chart of that name; -1 when all are in use.
    virtual int AddUserChart(const std::string& name) = 0;
    virtual void ShowUserChart(int index) = 0;
    virtual void InvalidateView() = 0;
    virtual int ColumnCount() const = 0;
    virtual int RowCount() const = 0;
    virtual double GetColumnValue(int column) const = 0;
    virtual double GetRowValue(int row) const = 0;
    virtual int ColumnDecimals() const = 0;
    virtual int RowDecimals() const = 0;
    virtual ChartCellRect GetSelection() const = 0;
    // Statistic 0-4 of a cell of the chart at index; false for an empty cell
    // (except for the count).
    virtual bool GetCellStatistic(int index, int column, int row, int statistic, double* out) const = 0;
    virtual void SetCellStatistic(int index, int column, int row, double value, int statistic) = 0;
    // Names of the user charts in use, index 0-15 ("" for a free one).
    virtual std::vector<std::string> UserChartNames() const = 0;
    virtual std::string FormulaText() const = 0;
    virtual void SetFormulaText(const std::string& text) = 0;
};

// Answers a batch of prompts ("Please fill out"); false when cancelled.
class IFillOutPrompter {
public:
    virtual ~IFillOutPrompter() = default;
    virtual bool Ask(std::vector<FillOutItem>& batch, CLogDocument* document, IFormulaChart* chart,
                     bool chartMode) = 0;
};

// The "Calculating" progress of a long calculation, driven from the
// calculating thread.
class ICalculationProgress {
public:
    virtual ~ICalculationProgress() = default;
    // Called once per computed sample with the count so far.
    virtual void Step(int done) = 0;
};

class ICalculationProgressFactory {
public:
    virtual ~ICalculationProgressFactory() = default;
    virtual std::unique_ptr<ICalculationProgress> Create(const std::string& text, int total) = 0;
};

// Installed by the program at start-up. Without a prompter, prompts whose
// defaults are not valid fail; without a progress factory nothing shows;
// without a unit converter only a channel's own unit can be asked for.
struct FormulaServices {
    IFillOutPrompter* prompter = nullptr;
    ICalculationProgressFactory* progress = nullptr;
    IUnitConverter* units = nullptr;
};
FormulaServices& TheFormulaServices();

} // namespace tq
