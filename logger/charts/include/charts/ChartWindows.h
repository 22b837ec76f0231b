#pragma once
// What the log windows, the log file writer and the formula code use of the
// user chart and X-Y plot windows. The windows themselves live with the
// chart views; these are the operations they offer. Each log graph window
// keeps the head of a singly linked list of its open user chart windows
// and one of its X-Y plots; the list walks below are shared by every
// implementation.

#include "charts/ChartCellRect.h"
#include "charts/ChartRecords.h"

#include <memory>
#include <string>

namespace tq {

class CChartTable;
class CLogDocument;
class CLogGraphDlg;
struct SessionRecord;

// FindChartByName gives the main table as this base plus the statistic
// (ChartStatistic): 0x4000 average ... 0x4004 minimum.
constexpr int kMainChartIndexBase = 0x4000;
constexpr int kChartAverage = kMainChartIndexBase + 0;
constexpr int kChartStdDev = kMainChartIndexBase + 1;
constexpr int kChartCount = kMainChartIndexBase + 2;
constexpr int kChartMaximum = kMainChartIndexBase + 3;
constexpr int kChartMinimum = kMainChartIndexBase + 4;
constexpr int kParkOffset = 16000;  // pixels a hidden window moves to the left
constexpr int kMaxXYPlots = 32;     // open X-Y plots of one log window

// The main-table index of "chart_avrg"/"chart", "chart_stddev", "chart_num",
// "chart_max" or "chart_min" (any case); -1 for any other name.
int MainChartIndexOf(const std::string& name);

class CChartWindow {
public:
    virtual ~CChartWindow() = default;

    CChartWindow* next = nullptr;  // next window of the owner's list

    // A new record of the window's state; null when it has no table to save.
    virtual std::unique_ptr<ChartSettingsRecord> SaveSettings() const = 0;
    // "%s,%s,%s" of the horizontal, vertical and value channel names.
    virtual std::string FormatKey() const = 0;
    virtual void BringToFront() = 0;
    virtual bool IsLocked() const = 0;
    virtual bool UsesChannel(int slot) const = 0;
    virtual void TakeSession(SessionRecord* session) = 0;  // rebuilds
    // The log window has freed `gone` (compared, never read): a window that
    // showed it shows `replacement`, lock or not; any other keeps its own.
    virtual void SessionRemoved(const SessionRecord* gone, SessionRecord* replacement) = 0;
    virtual void RebinChannel(int slot) = 0;
    virtual void Reread() = 0;
    virtual void RequestClose() = 0;
    virtual void AppendSamples(SessionRecord* session, bool live) = 0;
    virtual void PostTracePoint(SessionRecord* session, int sample, int flag) = 0;
    virtual void Park(bool hidden) = 0;  // kParkOffset to the left, or back

    // Chart data used by formulas.
    // The main table (index kChartAverage..kChartMinimum) or a user chart
    // (0..15) by name; false when nothing matches.
    virtual bool FindChartByName(const std::string& name, int* index) const = 0;
    virtual double GetColumnValue(int column) const = 0;
    virtual double GetRowValue(int row) const = 0;
    virtual ChartCellRect GetSelection() const = 0;
    // Index 0-15 of the new user chart, -1 when all 16 are in use.
    virtual int AddUserChart(const std::string* name) = 0;
    virtual void ShowUserChart(int index) = 0;
    virtual void RefreshUserCharts() = 0;
    virtual void InvalidateView() = 0;
    virtual int GetPanelWidth() const = 0;
    virtual void LayoutPanels(int width, bool final) = 0;
    // The main table, the user chart in slot 0-15 (null when unused) and its
    // name, and the formula text the chart calculator reads and writes.
    virtual CChartTable* MainTable() = 0;
    virtual CChartTable* UserChart(int index) = 0;
    virtual std::string UserChartName(int index) const = 0;
    virtual std::string& FormulaText() = 0;
};

class CXYPlotWindow {
public:
    virtual ~CXYPlotWindow() = default;

    CXYPlotWindow* next = nullptr;

    // A new record; null when the plot has no Y channel.
    virtual std::unique_ptr<XYPlotRecord> SaveSettings() const = 0;
    virtual int PlotNumber() const = 0;  // 1-32
    // "X,Y" of the X channel and the first Y channel: the item of "Bring X-Y Plot to Front".
    virtual std::string MenuText() const = 0;
    virtual void RestoreAndRaise() = 0;
    virtual bool ShowsChannel(int slot) const = 0;  // as X or as a Y channel
    virtual void TakeOwnerSession() = 0;            // rebuilds
    virtual void Rebuild() = 0;
    virtual void RequestClose() = 0;
    virtual void Park(bool hidden) = 0;
    virtual void BringToTop() = 0;
    // Moves the window to the first place from (x0, y0), stepping down and
    // right, where no other plot or user chart window has its left or top.
    virtual void PlaceCascaded(int x0, int y0) = 0;
    virtual void AddYChannel(int slot) = 0;
    virtual void ZoomChannelIn(int slot, int height, bool refresh, int atHeight) = 0;
    virtual void ZoomChannelOut(int slot, int height, bool refresh, int atHeight) = 0;
    virtual void RedrawAfterScaleChange() = 0;
    virtual void ForwardScaleClick(unsigned flags, int x, int y) = 0;
    virtual int GetScalePaneWidth() const = 0;
    virtual void SetScalePaneWidth(int width) = 0;
};

// Opens chart and plot windows; installed by the program that has them (null: none).
// Each new window links itself into the given list and tells its owner when it closes.
class IChartWindowFactory {
public:
    virtual ~IChartWindowFactory() = default;
    // From a saved record (copied; null = defaults).
    virtual CChartWindow* CreateChart(CLogDocument& doc, SessionRecord* session, const ChartSettingsRecord* record,
                                      CLogGraphDlg* parent, CChartWindow** listHead) = 0;
    // From the named 'rpc3' template: fromStore 1 = the default template store, 0 = the log file's own.
    virtual CChartWindow* CreateChartFromTemplate(CLogDocument& doc, SessionRecord* session, const std::string& name,
                                                  int fromStore, CLogGraphDlg* parent, CChartWindow** listHead) = 0;
    // X = slot 0, Y = slot 1, then the named X-Y template when it exists ("\r" = the last layout).
    virtual CXYPlotWindow* CreateXYPlot(CLogGraphDlg* owner, const std::string& templateName, int fromStore,
                                        SessionRecord* session, CXYPlotWindow** listHead) = 0;
    virtual CXYPlotWindow* CreateXYPlotForChannels(CLogGraphDlg* owner, int xSlot, int ySlot, SessionRecord* session,
                                                   CXYPlotWindow** listHead) = 0;
};
IChartWindowFactory*& ChartWindowFactory();

// Walks of a log graph window's user chart list.
int CountChartWindows(const CChartWindow* list);
// True (and the window is brought to the front) when a window has that key.
bool FindChartWindow(CChartWindow* list, const std::string& key);
void OnSessionChangedAll(CChartWindow* list, SessionRecord* session);  // locked windows keep theirs
void SessionRemovedAll(CChartWindow* list, const SessionRecord* gone, SessionRecord* replacement);
void OnChannelChangedAll(CChartWindow* list, int slot);
void RefreshAllCharts(CChartWindow* list);
void CloseChartsUsingChannel(CChartWindow* list, int slot);
void AppendSamplesAll(CChartWindow* list, SessionRecord* session, bool live);
void PostTracePointAll(CChartWindow* list, SessionRecord* session, int sample, int flag);
void HideAllCharts(CChartWindow* list);
void ShowAllCharts(CChartWindow* list);

// Walks of a log graph window's X-Y plot list.
bool BringPlotToFront(CXYPlotWindow* list, int plotNumber);
void RefreshAllPlots(CXYPlotWindow* list);
void RefreshPlotsShowingChannel(CXYPlotWindow* list, int slot);
void ClosePlotsShowingChannel(CXYPlotWindow* list, int slot);
void HideAllPlots(CXYPlotWindow* list);
void ShowAllPlots(CXYPlotWindow* list);
void BringAllPlotsToTop(CXYPlotWindow* list);
// Raises every plot and places it cascaded from (20, 20), in list order.
void CascadeAllPlots(CXYPlotWindow* list);

} // namespace tq
