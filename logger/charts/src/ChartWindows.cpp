/*
 * Holds the settable chart window factory slot, maps chart names to chart indices, and relays
 * session, channel, sample and visibility events over the linked lists of chart windows and XY
 * plot windows. Most relays walk the list through ForEach, which reads the next link before each
 * call so a window can unlink itself while it is being handled. Many relays act only on windows
 * using the given channel slot, and a session change skips locked windows.
 */
#include "charts/ChartWindows.h"

#include <strings.h>

namespace tq {

IChartWindowFactory*& ChartWindowFactory() {
    // The reference gives callers one process-wide slot to set and read; it starts as null.
    static IChartWindowFactory* factory = nullptr;
    return factory;
}

int MainChartIndexOf(const std::string& name) {
    struct Entry { const char* name; int index; };
    static const Entry kNames[] = {
        {"chart_avrg", kChartAverage}, {"chart", kChartAverage}, {"chart_stddev", kChartStdDev},
        {"chart_num", kChartCount},    {"chart_max", kChartMaximum}, {"chart_min", kChartMinimum},
    };
    // Names match regardless of case; both "chart" and "chart_avrg" give the average chart, and an
    // unknown name gives -1.
    for (const Entry& e : kNames)
        if (strcasecmp(name.c_str(), e.name) == 0) return e.index;
    return -1;
}

// A window may close itself (and unlink) inside a call: take the next link first.
template <typename W, typename F>
static void ForEach(W* list, F f) {
    for (W* w = list; w;) {
        W* next = w->next;
        f(w);
        w = next;
    }
}

int CountChartWindows(const CChartWindow* list) {
    int n = 0;
    for (const CChartWindow* w = list; w; w = w->next) ++n;
    return n;
}

bool FindChartWindow(CChartWindow* list, const std::string& key) {
    for (CChartWindow* w = list; w; w = w->next)
        if (w->FormatKey() == key) {
            w->BringToFront();
            return true;
        }
    return false;
}

void OnSessionChangedAll(CChartWindow* list, SessionRecord* session) {
    ForEach(list, [&](CChartWindow* w) {
        // Locked windows keep the session they already show.
        if (!w->IsLocked()) w->TakeSession(session);
    });
}

void SessionRemovedAll(CChartWindow* list, const SessionRecord* gone, SessionRecord* replacement) {
    // Every window is told, so each one decides for itself whether the removed session concerns
    // it.
    ForEach(list, [&](CChartWindow* w) { w->SessionRemoved(gone, replacement); });
}

void OnChannelChangedAll(CChartWindow* list, int slot) {
    ForEach(list, [&](CChartWindow* w) {
        if (w->UsesChannel(slot)) w->RebinChannel(slot);
    });
}

void RefreshAllCharts(CChartWindow* list) { ForEach(list, [](CChartWindow* w) { w->Reread(); }); }

void CloseChartsUsingChannel(CChartWindow* list, int slot) {
    ForEach(list, [&](CChartWindow* w) {
        // Only a close request is made here; ForEach has already read the next link, so a window
        // that unlinks during the call does not break the walk.
        if (w->UsesChannel(slot)) w->RequestClose();
    });
}

void AppendSamplesAll(CChartWindow* list, SessionRecord* session, bool live) {
    ForEach(list, [&](CChartWindow* w) { w->AppendSamples(session, live); });
}

void PostTracePointAll(CChartWindow* list, SessionRecord* session, int sample, int flag) {
    ForEach(list, [&](CChartWindow* w) { w->PostTracePoint(session, sample, flag); });
}

void HideAllCharts(CChartWindow* list) { ForEach(list, [](CChartWindow* w) { w->Park(true); }); }
void ShowAllCharts(CChartWindow* list) { ForEach(list, [](CChartWindow* w) { w->Park(false); }); }

bool BringPlotToFront(CXYPlotWindow* list, int plotNumber) {
    for (CXYPlotWindow* p = list; p; p = p->next)
        if (p->PlotNumber() == plotNumber) {
            p->RestoreAndRaise();
            return true;
        }
    return false;
}

void RefreshAllPlots(CXYPlotWindow* list) { ForEach(list, [](CXYPlotWindow* p) { p->TakeOwnerSession(); }); }

void RefreshPlotsShowingChannel(CXYPlotWindow* list, int slot) {
    ForEach(list, [&](CXYPlotWindow* p) {
        // Only plots showing the slot rebuild; the rest keep their current content.
        if (p->ShowsChannel(slot)) p->Rebuild();
    });
}

void ClosePlotsShowingChannel(CXYPlotWindow* list, int slot) {
    ForEach(list, [&](CXYPlotWindow* p) {
        if (p->ShowsChannel(slot)) p->RequestClose();
    });
}

void HideAllPlots(CXYPlotWindow* list) { ForEach(list, [](CXYPlotWindow* p) { p->Park(true); }); }
void ShowAllPlots(CXYPlotWindow* list) { ForEach(list, [](CXYPlotWindow* p) { p->Park(false); }); }
void BringAllPlotsToTop(CXYPlotWindow* list) { ForEach(list, [](CXYPlotWindow* p) { p->BringToTop(); }); }

void CascadeAllPlots(CXYPlotWindow* list) {
    ForEach(list, [](CXYPlotWindow* p) {
        p->BringToTop();
        // Every plot gets the same offsets of 20, after being brought to the top in list order.
        p->PlaceCascaded(20, 20);
    });
}

} // namespace tq
