/*
 * Opens X-Y plot dialogs for a log graph window's commands. RunXYPlotCommand claims the plot
 * command ids and hands them to OpenXYPlotForLogWindow. That function requires two analog
 * channels, fetches the window's host, and has CXYPlotDlg create the plot from the hidden
 * last-layout template, from the first two channels, or from a template named by a menu item.
 * LogXYPlotHost lets each plot reach its window's session, origin kind, log name, layout storage,
 * print destination and window positions.
 */
#include "app/XYPlotWiring.h"

#include "charts/ChartWindows.h"
#include "charts/xyplot/XYPlotDlg.h"
#include "document/LogDocument.h"
#include "files/TemplateStore.h"
#include "logwindow/LogCommands.h"
#include "logwindow/LogGraphDlg.h"
#include "logwindow/output/LogWindowOutput.h"
#include "platform/Cp1252Qt.h"
#include "platform/FilePathQt.h"
#include "platform/MessageSink.h"

#include <QAction>
#include <QObject>

namespace tq {

namespace {

// The log window as its plots see it; one per log window, owned by it.
class LogXYPlotHost final : public QObject, public IXYPlotHost {
public:
    // Parented to the window, so Qt deletes the host with it and HostOf can find it among the
    // window's children.
    explicit LogXYPlotHost(CLogGraphDlg& w) : QObject(&w), m_window(w) {}
    SessionRecord* CurrentSession() override { return m_window.CurrentSession(); }
    // Deletion is deferred to the event loop, so the plot can finish the call that reported its
    // closing.
    void PlotClosed(CXYPlotDlg* plot) override { plot->deleteLater(); }
    std::string GenericTemplateStore() override { return LogWindowEnv().genericTemplateStore; }
    // Realtime gives 0, device memory 1 and file 2; a mode outside the switch also counts as file.
    int OriginKind() override {
        switch (m_window.Mode()) {
        case LogWindowList::Realtime: return 0;
        case LogWindowList::DeviceMemory: return 1;
        case LogWindowList::File: return 2;
        }
        return 2;
    }
    std::string LogName() override { return m_window.Document()->shortName; }
    void LastLayoutStored(const std::string& store, const std::vector<uint8_t>& stored) override {
        m_window.NoteLastLayoutStored(kTagFrpx, store, stored);
    }
    bool ChoosePrintTarget(QWidget* parent, const std::string& proposedName, std::string* pdfPath) override {
        // The proposed name is the window's printed title, record text.
        return ChoosePrintDestination(parent, FileNameOfText(proposedName), pdfPath);
    }
    const CLogGraphModel* OwnerGraph() override { return m_window.GraphPane() ? &m_window.GraphPane()->Model() : nullptr; }
    QPoint OwnerCorner() override { return m_window.frameGeometry().topLeft(); }
    std::vector<QPoint> ChartCorners() override {
        std::vector<QPoint> out;
        for (CChartWindow* c = m_window.Charts(); c; c = c->next)
            if (auto* w = dynamic_cast<QWidget*>(c)) out.push_back(w->pos());
        return out;
    }

private:
    CLogGraphDlg& m_window;
};

// Reuses a host already among the window's children, so repeated calls share one; only the first
// call creates it.
LogXYPlotHost* HostOf(CLogGraphDlg& w) {
    for (QObject* c : w.children())
        if (auto* h = dynamic_cast<LogXYPlotHost*>(c)) return h;
    return new LogXYPlotHost(w);
}

std::string ItemText(CLogGraphDlg& w, int id) {
    for (QAction* a : w.findChildren<QAction*>())
        if (a->data().toInt() == id) return ToCp1252(a->text().trimmed());
    return {};
}

} // namespace

CXYPlotDlg* OpenXYPlotForLogWindow(CLogGraphDlg& w, int commandId) {
    CLogDocument& doc = *w.Document();
    int first = -1, second = -1;
    // Stops once a second channel is found. With slots 1 and 3 filled and 0 and 2 empty, the first
    // match sets first = 1 and the next sets second = 3.
    for (int s = 0; s < kAnalogChannelSlots && second < 0; ++s)
        if (doc.Analog(s)) (first < 0 ? first : second) = s;
    if (second < 0) {
        ShowMessage("An X-Y plot needs a log with at least two channels.", MsgButtons::Ok, MsgIcon::Information);
        return nullptr;
    }
    LogXYPlotHost* host = HostOf(w);
    CXYPlotDlg* plot = nullptr;
    if (commandId == CLogGraphDlg::kCmdNewXYPlot) {
        // The last plot's setup, from where the plots' closing leaves it: the
        // log's own file when it has one, else the generic store.
        plot = CXYPlotDlg::Create(doc, w.CurrentSession(), kHiddenTemplateName, false, host, w.XYPlotList());
    } else if (commandId == kCmdNewXYPlotMenu) {
        plot = CXYPlotDlg::CreateForChannels(doc, w.CurrentSession(), second, first, host, w.XYPlotList());
    } else if (commandId >= kXYTemplateFirst && commandId <= kXYTemplateLast) {
        // The name is the item's text without its indent; the first hundred ids are the generic store's.
        const std::string name = ItemText(w, commandId);
        // No action carries that id, so nothing opens.
        if (name.empty()) return nullptr;
        plot = CXYPlotDlg::Create(doc, w.CurrentSession(), name, commandId < kXYTemplateFirst + 100, host,
                                  w.XYPlotList());
    }
    // Null for a command id that none of the branches takes.
    return plot;
}

bool RunXYPlotCommand(CLogGraphDlg& w, int commandId) {
    const bool xy = commandId == CLogGraphDlg::kCmdNewXYPlot || commandId == kCmdNewXYPlotMenu ||
                    (commandId >= kXYTemplateFirst && commandId <= kXYTemplateLast);
    // True means the command was handled, even when no plot opened, for example for a log with
    // fewer than two channels.
    if (!xy) return false;
    OpenXYPlotForLogWindow(w, commandId);
    return true;
}

} // namespace tq
