#pragma once
// What a user chart window holds, without the window: the main table, up to
// 16 user charts with the same axes, the camera, placement and lock, what
// the view shows, and the commands on them (bin edits for every table,
// pasting, copying, export, chart formulas). Chart formulas reach it through
// IFormulaChart.

#include "charts/ChartRecords.h"
#include "charts/table/ChartExchange.h"
#include "charts/table/ChartTable.h"
#include "formula/FormulaHosts.h"

#include <array>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace tq {

enum class ChartNameCheck { Empty, Illegal, Ok };

class CChartModel : public IFormulaChart {
public:
    // record: the saved state to start from, or none (the first three
    // channels of the document). The main table is calculated at once.
    CChartModel(CLogDocument* document, uint32_t sessionBit, const ChartSettingsRecord* record);

    CChartTable& Main() { return *m_main; }
    const CChartTable& Main() const { return *m_main; }
    CChartTable* UserChart(int slot) const;  // null for an empty slot
    std::vector<const CChartTable*> FilledUserCharts() const;

    // ---- the saved state
    bool HasAllChannels() const;
    // None when the document lacks one of the three channels.
    std::unique_ptr<ChartSettingsRecord> SaveSettings() const;
    ChartCamera camera{};
    uint8_t placement[44] = {};
    bool placementValid = false;
    bool locked = false;

    // ---- what the view shows
    int shownUserChart = -1;  // -1: the main table
    int shownStatistic = kStatAverage;
    std::optional<ChartCellRect> selection;
    const CChartTable& ShownTable() const;
    int ShownStatistic() const { return shownUserChart >= 0 ? kStatAverage : shownStatistic; }
    int ViewRevision() const { return m_viewRevision; }

    // ---- user charts
    static ChartNameCheck CheckChartName(const std::string& name);
    // "User_<first empty slot + 1>"; empty when all slots are used.
    std::string ProposeUserChartName() const;
    int AddUserChart(const std::string* name);
    int LoadUserChart(const UserChartRecord& record);
    void RemoveUserChart(int slot);
    bool RenameUserChart(int slot, const std::string& name);
    // The main table (code 0x4000 + statistic) for the fixed names, else a
    // user chart by name, ignoring case (code = slot); null when none.
    CChartTable* FindChart(const std::string& name, int* code) const;
    std::string GetChartName(int code) const;

    // ---- edits of every table
    void SetSelectedOnly(bool on);
    void SetChannel(int which, int slot);
    // Table Setup's copy of the settings, committed.
    void ApplySettings(const ChartMainTable& settings);
    void InsertBin(int which, int position, bool before);
    void DeleteBin(int which, int position);
    void MoveBin(int which, float oldValue, float newValue);
    // Live recording of a member session.
    void AppendSamples(const SessionRecord* session);
    void ForgetSession(const SessionRecord* session) { m_main->ForgetSession(session); }

    // ---- exchange
    bool ExportDif(const std::string& path) const;
    ChartClipboard CopyToClipboard(ChartCellRect rect) const;
    ChartClipboard CopyCurrentView() const;
    // Pastes numbers into the shown user chart, or into a new one when the
    // main table is shown; the slot pasted into, -1 when none.
    int PasteData(const std::string& text);
    // New bin centres from pasted text; true when a bin changed.
    bool PasteSettings(const std::string& text);

    // ---- IFormulaChart
    bool FindChartByName(const std::string& name, int* index) const override;
    int AddUserChart(const std::string& name) override { return AddUserChart(&name); }
    void ShowUserChart(int index) override;
    void InvalidateView() override { ++m_viewRevision; }
    int ColumnCount() const override { return m_main->Columns(); }
    int RowCount() const override { return m_main->Rows(); }
    double GetColumnValue(int column) const override { return m_main->ColumnValue(column); }
    double GetRowValue(int row) const override { return m_main->RowValue(row); }
    int ColumnDecimals() const override { return m_main->Axis(kHorizontalAxis).decimals; }
    int RowDecimals() const override { return m_main->Axis(kVerticalAxis).decimals; }
    ChartCellRect GetSelection() const override { return selection.value_or(ChartCellRect{}); }
    bool GetCellStatistic(int index, int column, int row, int statistic, double* out) const override;
    void SetCellStatistic(int index, int column, int row, double value, int statistic) override;
    std::vector<std::string> UserChartNames() const override;
    std::string FormulaText() const override { return m_formula; }
    void SetFormulaText(const std::string& text) override { m_formula = text; }

private:
    CChartTable* TableOfCode(int code) const;
    // The user charts take the main table's axes, keeping their cells.
    void SyncUserAxes();
    template <typename F>
    void ForEachUserChart(F f) {
        for (auto& u : m_user)
            if (u) f(*u);
    }

    std::unique_ptr<CChartTable> m_main;
    std::array<std::unique_ptr<CChartTable>, kMaxUserCharts> m_user;
    std::string m_formula;
    int m_viewRevision = 0;
};

} // namespace tq
