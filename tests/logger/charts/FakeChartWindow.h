/*
 * Stands in for a chart window in tests: each virtual call either bumps a counter, stores its
 * argument, appends a record or returns an empty, zero or false answer, so a test can check
 * afterwards which calls were made. The window reaches its owner's list through head, the address
 * of the list's first link, and edits that list itself when closed.
 */
#pragma once
// A user chart window that only records what its owner's list walks asked of it.
#include "charts/ChartWindows.h"

#include <memory>
#include <string>
#include <vector>

namespace tq {

struct FakeChart : CChartWindow {
    struct TracePoint {
        SessionRecord* session;
        int sample, flag;
    };

    // The constructor does not link the window into the list at head; the test must do that.
    FakeChart(std::string k, int slot, bool locked, CChartWindow** head) : key(std::move(k)), slot(slot), locked(locked), head(head) {}
    std::unique_ptr<ChartSettingsRecord> SaveSettings() const override { return nullptr; }
    std::string FormatKey() const override { return key; }
    void BringToFront() override { ++fronted; }
    bool IsLocked() const override { return locked; }
    bool UsesChannel(int s) const override { return s == slot; }
    void TakeSession(SessionRecord* s) override { session = s; }
    void SessionRemoved(const SessionRecord* gone, SessionRecord* replacement) override {
        // Only a window holding the removed session is moved to the replacement; others keep
        // theirs.
        if (session == gone) session = replacement;
    }
    void RebinChannel(int) override { ++rebinned; }
    void Reread() override { ++reread; }
    // Closing unlinks the window from its owner's list at once.
    void RequestClose() override {
        // p always addresses the link that holds the current window, so writing next into *p
        // unlinks it whether it is first or later; if the window is absent, the walk stops at null
        // and only closed is set.
        for (CChartWindow** p = head; *p; p = &(*p)->next)
            if (*p == this) {
                *p = next;
                break;
            }
        closed = true;
    }
    void AppendSamples(SessionRecord*, bool) override {}
    void PostTracePoint(SessionRecord* s, int sample, int flag) override { traced.push_back({s, sample, flag}); }
    void Park(bool h) override { hidden = h; }
    bool FindChartByName(const std::string&, int*) const override { return false; }
    double GetColumnValue(int) const override { return 0; }
    double GetRowValue(int) const override { return 0; }
    ChartCellRect GetSelection() const override { return {}; }
    int AddUserChart(const std::string*) override { return -1; }
    void ShowUserChart(int) override {}
    void RefreshUserCharts() override {}
    void InvalidateView() override {}
    int GetPanelWidth() const override { return 0; }
    void LayoutPanels(int, bool) override {}
    CChartTable* MainTable() override { return nullptr; }
    CChartTable* UserChart(int) override { return nullptr; }
    std::string UserChartName(int) const override { return {}; }
    std::string& FormulaText() override { return formula; }

    std::string key;
    std::string formula;
    int slot;
    bool locked;
    CChartWindow** head;
    // Each counter starts at zero and counts calls of its method.
    int fronted = 0, rebinned = 0, reread = 0;
    bool closed = false, hidden = false;
    SessionRecord* session = nullptr;
    std::vector<TracePoint> traced;
};

} // namespace tq
