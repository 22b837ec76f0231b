#pragma once
// The user chart window: the main table and user charts of one log (the
// CChartModel), shown as a coloured grid with its legend and readout,
// driven by its menu bar, toolbar, keys and tabs. The windows of one log
// form a list whose head the log window keeps; every window links itself in
// and tells its host when it has closed.

#include "charts/ChartWindows.h"
#include "charts/table/ChartModel.h"

#include <QMainWindow>

#include <map>
#include <memory>
#include <string>

class QAction;
class QMenu;
class QTabBar;
class QToolBar;

namespace tq {

class CChartCellInfoWnd;
class CChartLegendWnd;
class CChartViewWnd;
class CSplitterBar;

// What a chart window needs of the log window that opened it.
class IChartHost {
public:
    virtual ~IChartHost() = default;
    virtual SessionRecord* CurrentSession() = 0;
    // The window has closed and left the list: the host deletes it (later).
    virtual void ChartClosed(class CChartDlg* chart) = 0;
    // The generic template store ("TQTemplates" in the settings folder).
    virtual std::string GenericTemplateStore() = 0;
    // The folder of the formula libraries (the chart library "ChartMathlib.txt").
    virtual std::string FormulaLibraryFolder() = 0;
    // The log file folder, where exports start; empty: the current folder.
    virtual std::string LogFolder() { return {}; }
    // A closing chart has put its layout into `store` as the log's last
    // chart; `stored` is that template's blob as the store now holds it.
    virtual void LastLayoutStored(const std::string& store, const std::vector<uint8_t>& stored) {
        (void)store, (void)stored;
    }
    // Where a print goes: true with `pdfPath` empty for the default printer,
    // or with the PDF file the user named when no printer is installed;
    // false when he cancelled (nothing is printed). `proposedName` is the
    // window's printed title, record text.
    virtual bool ChoosePrintTarget(QWidget* parent, const std::string& proposedName, std::string* pdfPath) {
        (void)parent, (void)proposedName, pdfPath->clear();
        return false;
    }
};

class CChartDlg : public QMainWindow, public CChartWindow {
public:
    enum Command {
        kCmdNewUserChart = 36705, kCmdExportDif = 36209, kCmdPrint = 36204,
        kCmdEditSelection = 36961, kCmdCopyView = 36907, kCmdCopySelection = 36697, kCmdPasteData = 36698,
        kCmdPasteSettings = 36960, kCmdSelectAllData = 37021, kCmdSelectWholeChart = 36700,
        kCmdBlendValues = 37213, kCmdColumnLeft = 36689, kCmdColumnRight = 36695, kCmdRowAbove = 36691,
        kCmdRowBelow = 36696, kCmdDeleteSelection = 36690, kCmdLock = 37735, kCmdRefresh = 37736,
        kCmdAllSessions = 36206, kCmdCurrentSession = 36963, kCmdSelectedOnly = 36964,
        kCmdTableSetup = 36693, kCmdTemplateManager = 37189, kCmdCalculator = 36701, kCmdCalculatorLibrary = 36702,
        kCmdRecalculateMath = 36962, kCmdRenameUserChart = 36909, kCmdRemoveUserChart = 36908,
        kCmdViewTable = 36212, kCmdView3D = 36213, kCmdOverlayOff = 36910, kCmdOverlayFirst = 36911,
        kCmdOverlayLast = 36931, kCmdShowSurface = 36225, kCmdShowMesh = 36226, kCmdResetCamera = 36990,
        kCmdIndicateStdDev = 36218, kCmdIndicateMinMax = 36219, kCmdNoColor = 36217, kCmdColorAverage = 36214,
        kCmdColorStdDev = 36215, kCmdColorCount = 36216, kCmdSchemesLabel = 36694, kCmdRainbow = 36220,
        kCmdWobniar = 36221, kCmdPlanck = 36223, kCmdWeather = 36222, kCmdSessionFirst = 34001,
    };
    static constexpr int kMinWidth = 380;
    static constexpr int kMinHeight = 210;

    // record: a saved state (null: defaults); table: a table made by the
    // chart settings dialog (then no record). The window links itself after
    // the last window of *head (or becomes the head) and is the one that
    // stores its state when it closes.
    CChartDlg(CLogDocument& doc, SessionRecord* session, const ChartSettingsRecord* record,
              std::unique_ptr<CChartTable> table, IChartHost* host, CChartWindow** head, QWidget* parent);
    ~CChartDlg() override;

    // ---- entry points for the log window
    static CChartDlg* Open(CLogDocument& doc, SessionRecord* session, const ChartSettingsRecord* record,
                           IChartHost* host, CChartWindow** head, QWidget* parent);
    // The named "rpc3" template of the generic store (fromGlobalStore) or of
    // the log's own file; defaults when there is none.
    static CChartDlg* CreateFromTemplate(CLogDocument& doc, SessionRecord* session, const std::string& name,
                                         bool fromGlobalStore, IChartHost* host, CChartWindow** head,
                                         QWidget* parent);
    static CChartDlg* CreateForTable(CLogDocument& doc, SessionRecord* session, std::unique_ptr<CChartTable> table,
                                     IChartHost* host, CChartWindow** head, QWidget* parent);
    // The last chart of the log: the layout its newest chart window stored
    // on closing, read from the store that closing writes to. Null when none
    // is stored or it cannot be read.
    static CChartDlg* OpenLastLayout(CLogDocument& doc, SessionRecord* session, IChartHost* host,
                                     CChartWindow** head, QWidget* parent);

    // ---- parts
    CChartModel& Model() { return *m_model; }
    CLogDocument& Document() { return m_doc; }
    SessionRecord* Session() const { return m_session; }
    CChartLegendWnd* Legend() const { return m_legend; }
    CChartViewWnd* View() const { return m_view; }
    CChartCellInfoWnd* Readout() const { return m_readout; }
    QTabBar* Tabs() const { return m_tabs; }
    QAction* Action(int id) const;
    QMenu* TopMenu(int position) const;  // 0 File .. 6 Colors
    uint32_t SessionBit() const { return m_bit; }
    bool SavesOnClose() const { return m_saveOnClose; }
    bool Hidden() const { return m_hidden; }
    bool InMenu() const { return m_inMenu; }

    // ---- commands
    void OnCommand(int id);
    // Enables and checks the items of a top menu as it opens (0..6).
    void UpdateMenu(int position);
    void ShowEditMenu(const QPoint& global);

    // ---- sessions
    void SetSessionMembership(SessionRecord* session, bool allSessions, bool member);
    void FillSessionsMenu();
    void Rebuild();
    void RefreshForCurrentSession();
    void OnSessionChanged(SessionRecord* session, bool forced);
    void OnChannelChanged(int slot);
    void AppendSamplesLive(SessionRecord* session, bool markNewest);

    std::string FormatTitle(bool withLog, bool printForm) const;
    void UpdateTitle();
    void RebuildTabs();
    // A tab became current: its data is a user chart index or the base plus a statistic.
    void OnTabSelected(int code);
    void RebuildOverlayMenu();
    void RedrawView();
    std::string GetChartName(int code) const { return m_model->GetChartName(code); }
    const CChartTable* ShownUserTable() const;
    // Asks for a user chart name; none when cancelled.
    std::optional<std::string> AskChartName(const std::string& proposal);

    // ---- CChartWindow
    std::unique_ptr<ChartSettingsRecord> SaveSettings() const override;
    std::string FormatKey() const override;
    void BringToFront() override;
    bool IsLocked() const override { return m_model->locked; }
    bool UsesChannel(int slot) const override;
    void TakeSession(SessionRecord* session) override { OnSessionChanged(session, false); }
    void SessionRemoved(const SessionRecord* gone, SessionRecord* replacement) override;
    void RebinChannel(int slot) override { OnChannelChanged(slot); }
    void Reread() override { RefreshForCurrentSession(); }
    void RequestClose() override;
    void AppendSamples(SessionRecord* session, bool live) override { AppendSamplesLive(session, live); }
    void PostTracePoint(SessionRecord* session, int sample, int flag) override;
    void Park(bool hidden) override;
    bool FindChartByName(const std::string& name, int* index) const override {
        return m_model->FindChartByName(name, index);
    }
    double GetColumnValue(int column) const override { return m_model->GetColumnValue(column); }
    double GetRowValue(int row) const override { return m_model->GetRowValue(row); }
    ChartCellRect GetSelection() const override { return m_model->GetSelection(); }
    int AddUserChart(const std::string* name) override;
    void ShowUserChart(int index) override;
    void RefreshUserCharts() override;
    void InvalidateView() override;
    int GetPanelWidth() const override;
    // The readout panel's width; splitterOnly moves just the splitter.
    void LayoutPanels(int width, bool splitterOnly) override;
    CChartTable* MainTable() override { return &m_model->Main(); }
    CChartTable* UserChart(int index) override { return m_model->UserChart(index); }
    std::string UserChartName(int index) const override;
    std::string& FormulaText() override { return m_formulaText; }

protected:
    void closeEvent(QCloseEvent*) override;
    void resizeEvent(QResizeEvent*) override;

private:
    void BuildMenus();
    void BuildToolbar();
    void BuildPanels();
    QAction* AddCommand(QMenu* menu, int id, const QString& text, const QKeySequence& key = {});
    void SetChecked(int id, bool on);
    void SetEnabled(int id, bool on);
    void RefreshAfterSetChange();
    void ColorByCount();
    void SetColoring(int statistic);
    void SetScheme(int scheme);
    void InsertBin(int id);
    void DeleteSelection();
    void ViewAsTable();
    void ViewAs3D();
    void TableSetup();
    void RunTemplateManager();
    // The chart calculator and its library, modal; the view follows what their formulas wrote.
    void RunCalculator();
    void RunCalculatorLibrary();
    void StoreHiddenTemplate();
    void CopyToClipboard(const ChartClipboard& data);
    void Paste(bool settings);
    void ExportDif();
    void Print();
    void Unlink();

    CLogDocument& m_doc;
    SessionRecord* m_session = nullptr;
    IChartHost* m_host = nullptr;
    CChartWindow** m_head = nullptr;
    uint32_t m_bit = 0;
    std::unique_ptr<CChartModel> m_model;
    std::string m_formulaText;
    bool m_saveOnClose = true;
    bool m_hidden = false;
    bool m_inMenu = false;
    bool m_closed = false;
    bool m_rebuildingTabs = false;

    CChartLegendWnd* m_legend = nullptr;
    CChartViewWnd* m_view = nullptr;
    CChartCellInfoWnd* m_readout = nullptr;
    CSplitterBar* m_splitter = nullptr;
    QTabBar* m_tabs = nullptr;
    QToolBar* m_toolbar = nullptr;
    QWidget* m_client = nullptr;
    QMenu* m_menus[7] = {};
    QMenu* m_overlayMenu = nullptr;
    std::map<int, QAction*> m_actions;
    int m_panelWidth = 160;
};

} // namespace tq
