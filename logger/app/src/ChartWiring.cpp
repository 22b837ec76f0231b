#include "app/ChartWiring.h"

#include "charts/window/ChartDlg.h"
#include "charts/window/ChartSettingsDlg.h"
#include "document/LogDocument.h"
#include "logwindow/LogCommands.h"
#include "logwindow/LogGraphDlg.h"

#include <QObject>

namespace tq {

namespace {

// The log window as its charts see it; one per log window, owned by it.
class LogChartHost final : public QObject, public IChartHost {
public:
    explicit LogChartHost(CLogGraphDlg& w) : QObject(&w), m_window(w) {}
    SessionRecord* CurrentSession() override { return m_window.CurrentSession(); }
    void ChartClosed(CChartDlg* chart) override { chart->deleteLater(); }
    std::string GenericTemplateStore() override { return LogWindowEnv().genericTemplateStore; }

private:
    CLogGraphDlg& m_window;
};

LogChartHost* HostOf(CLogGraphDlg& w) {
    // No meta-object of its own: findChild would take any child for it.
    for (QObject* c : w.children())
        if (auto* h = dynamic_cast<LogChartHost*>(c)) return h;
    return new LogChartHost(w);
}

} // namespace

CChartDlg* OpenChartForLogWindow(CLogGraphDlg& w, int commandId) {
    CLogDocument& doc = *w.Document();
    LogChartHost* host = HostOf(w);
    if (commandId == CLogGraphDlg::kCmdOpenChart)
        return CChartDlg::CreateFromTemplate(doc, w.CurrentSession(), "\r", false, host, w.ChartList(), &w);
    if (commandId == kCmdNewChart) {
        CChartSettingsDlg dlg(doc, nullptr, 0, &w);
        if (dlg.exec() != QDialog::Accepted) return nullptr;
        return CChartDlg::CreateForTable(doc, w.CurrentSession(), dlg.TakeTable(), host, w.ChartList(), &w);
    }
    if (commandId >= kChartFrontFirst && commandId <= kChartFrontLast) {
        // A stored chart moves into a window of its own, unless that one is open already.
        auto& slot = doc.chartSettings[size_t(commandId - kChartFrontFirst)];
        if (!slot || FindChartWindow(w.Charts(), slot->FormatChannels())) return nullptr;
        const std::unique_ptr<ChartSettingsRecord> record = std::move(slot);
        return CChartDlg::Open(doc, w.CurrentSession(), record.get(), host, w.ChartList(), &w);
    }
    return nullptr;
}

bool RunChartCommand(CLogGraphDlg& w, int commandId) {
    if (commandId != CLogGraphDlg::kCmdOpenChart && commandId != kCmdNewChart &&
        (commandId < kChartFrontFirst || commandId > kChartFrontLast))
        return false;
    OpenChartForLogWindow(w, commandId);
    return true;
}

} // namespace tq
