#include "app/ChartWiring.h"

#include "app/LogWindowWiring.h"

#include "charts/window/ChartDlg.h"
#include "charts/window/ChartSettingsDlg.h"
#include "document/LogDocument.h"
#include "files/LogContainer.h"
#include "logwindow/LogCommands.h"
#include "logwindow/LogGraphDlg.h"
#include "logwindow/output/LogWindowOutput.h"
#include "platform/Cp1252Qt.h"
#include "platform/FilePathQt.h"

#include <QAction>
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
    std::string FormulaLibraryFolder() override { return tq::FormulaLibraryFolder(); }
    std::string LogFolder() override { return CurrentLogFolder(); }
    void LastLayoutStored(const std::string& store, const std::vector<uint8_t>& stored) override {
        m_window.NoteLastLayoutStored(kTagRpc3, store, stored);
    }
    bool ChoosePrintTarget(QWidget* parent, const std::string& proposedName, std::string* pdfPath) override {
        // The proposed name is the window's printed title, record text.
        return ChoosePrintDestination(parent, FileNameOfText(proposedName), pdfPath);
    }

private:
    CLogGraphDlg& m_window;
};

// The text of the log window's menu item with that id, without its indent.
std::string ItemText(CLogGraphDlg& w, int id) {
    for (QAction* a : w.findChildren<QAction*>())
        if (a->data().toInt() == id) return ToCp1252(a->text().trimmed());
    return {};
}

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
    if (commandId == CLogGraphDlg::kCmdOpenChart) {
        // The last chart's layout, from where the chart's closing left it; without one the
        // user sets a new chart up.
        if (CChartDlg* last = CChartDlg::OpenLastLayout(doc, w.CurrentSession(), host, w.ChartList(), &w)) return last;
        commandId = kCmdNewChart;
    }
    if (commandId == kCmdNewChart) {
        CChartSettingsDlg dlg(doc, nullptr, 0, &w);
        if (dlg.exec() != QDialog::Accepted) return nullptr;
        return CChartDlg::CreateForTable(doc, w.CurrentSession(), dlg.TakeTable(), host, w.ChartList(), &w);
    }
    if (commandId >= kChartFrontFirst && commandId <= kChartFrontLast) {
        // An open chart of that text comes to the front; else the first stored chart of that text opens.
        const std::string text = ItemText(w, commandId);
        if (text.empty() || FindChartWindow(w.Charts(), text)) return nullptr;
        for (auto& slot : doc.chartSettings)
            if (slot && slot->FormatChannels() == text) {
                const std::unique_ptr<ChartSettingsRecord> record = std::move(slot);
                return CChartDlg::Open(doc, w.CurrentSession(), record.get(), host, w.ChartList(), &w);
            }
        return nullptr;
    }
    if (commandId >= kChartTemplateFirst && commandId <= kChartTemplateLast) {
        // The name is the item's text without its indent; the first hundred ids are the generic store's.
        const std::string name = ItemText(w, commandId);
        if (name.empty()) return nullptr;
        return CChartDlg::CreateFromTemplate(doc, w.CurrentSession(), name, commandId < kChartTemplateFirst + 100, host,
                                             w.ChartList(), &w);
    }
    return nullptr;
}

bool RunChartCommand(CLogGraphDlg& w, int commandId) {
    const bool chart = commandId == CLogGraphDlg::kCmdOpenChart || commandId == kCmdNewChart ||
                       (commandId >= kChartFrontFirst && commandId <= kChartFrontLast) ||
                       (commandId >= kChartTemplateFirst && commandId <= kChartTemplateLast);
    if (!chart) return false;
    OpenChartForLogWindow(w, commandId);
    return true;
}

} // namespace tq
