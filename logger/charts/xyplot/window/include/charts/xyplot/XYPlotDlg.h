#pragma once
// The X-Y plot window: one X channel against up to 64 Y channels of a log
// session, as crosses, lines or a text table, with its Y scale pane, menus,
// toolbar, templates, clipboard and printing. A log window opens any number
// of them and keeps them in a list; each links itself in and tells its host
// when it has closed.

#include "charts/ChartWindows.h"
#include "charts/xyplot/XYPlotModel.h"
#include "logwindow/LogGraphModel.h"
#include "logwindow/ShowHideChannelsDlg.h"
#include "logwindow/panes/PaneHost.h"

#include <QMainWindow>

#include <map>
#include <memory>
#include <string>
#include <vector>

class QAction;
class QFrame;
class QLabel;
class QMenu;
class QToolBar;

namespace tq {

class CChannelLegendDlg;
class CScalePane;
class CSplitterBar;
class CXYPlotWnd;
class CXYTableWnd;

// What a plot needs of the log window that opened it.
class IXYPlotHost {
public:
    virtual ~IXYPlotHost() = default;
    virtual SessionRecord* CurrentSession() = 0;
    // The window has closed and left the list: the host deletes it (later).
    virtual void PlotClosed(class CXYPlotDlg* plot) = 0;
    virtual std::string GenericTemplateStore() = 0;
    // 0 realtime log, 1 device-memory log, 2 log file.
    virtual int OriginKind() = 0;
    virtual std::string LogName() = 0;
    // The log window's own graph model (its channels' vertical views), may be null.
    virtual const CLogGraphModel* OwnerGraph() = 0;
    // Top-left corner of the log window on the desktop.
    virtual QPoint OwnerCorner() = 0;
    // Where a print goes: true with `pdfPath` empty for the default printer,
    // or with the PDF file the user named when no printer is installed;
    // false when he cancelled (nothing is printed). `proposedName` is the
    // window's printed title, record text.
    virtual bool ChoosePrintTarget(QWidget* parent, const std::string& proposedName, std::string* pdfPath) {
        (void)parent, (void)proposedName, pdfPath->clear();
        return false;
    }
    // Top-left corners of the log window's user chart windows, which new plots avoid.
    virtual std::vector<QPoint> ChartCorners() { return {}; }
    // A closing plot has put its setup into `store` as the log's last X-Y
    // plot; `stored` is that template's blob as the store now holds it.
    virtual void LastLayoutStored(const std::string& store, const std::vector<uint8_t>& stored) {
        (void)store, (void)stored;
    }
};

class CXYPlotDlg : public QMainWindow, public CXYPlotWindow, public IPaneHost, public IXYPlotChannels {
public:
    enum Command {
        kCmdHand = 1051, kCmdZoomInTool = 1057, kCmdZoomOutTool = 1056, kCmdShowHide = 37224,
        kCmdScatter = 1115, kCmdLine = 1116, kCmdTable = 1387, kCmdPrint = 1097,
        kCmdNoMarker = 37201, kCmdViewScatter = 37202, kCmdViewLine = 37203, kCmdViewTable = 37204,
        kCmdCopyTable = 37205, kCmdCartesian = 37206, kCmdPolar = 37207, kCmdShowLegend = 37227,
        kCmdAutoscaleX = 37228, kCmdShowAllMax = 37229, kCmdHideAllMax = 37230, kCmdShowAllMin = 37231,
        kCmdHideAllMin = 37232, kCmdTemplateManager = 37189,
    };
    // Channel commands: base + channel index.
    static constexpr int kYAxisBase = 35601, kXAxisBase = 35701, kShowMaxBase = 36480, kShowMinBase = 35101,
                         kMarkerBase = 35201;
    static constexpr int kMinWidth = 100, kMinHeight = 160;

    // X = the first filled slot, Y = the second, then the named template
    // ("\r": the last layout) from the generic store or the log's own.
    static CXYPlotDlg* Create(CLogDocument& doc, SessionRecord* session, const std::string& templateName,
                              bool genericStore, IXYPlotHost* host, CXYPlotWindow** head, QWidget* parent = nullptr);
    // Given channels, no template.
    static CXYPlotDlg* CreateForChannels(CLogDocument& doc, SessionRecord* session, int xSlot, int ySlot,
                                         IXYPlotHost* host, CXYPlotWindow** head, QWidget* parent = nullptr);
    ~CXYPlotDlg() override;

    // ---- parts
    CXYPlotModel& Model() { return m_model; }
    CLogGraphModel& Graph() { return m_graph; }
    CXYPlotWnd* PlotWnd() const { return m_plot; }
    CXYTableWnd* TableWnd() const { return m_table; }
    CScalePane* ScalePane() const { return m_scale; }
    CChannelLegendDlg* Legend() const { return m_legend; }
    QLabel* TimeText() const { return m_time; }
    QAction* Action(int id) const;
    QMenu* TopMenu(int position) const;  // 0 X-axis, 1 Y-axis, 2 Info, 3 Views/Command
    int Tool() const { return m_tool; }
    bool Printing() const { return m_printing; }
    bool Newest() const { return m_newest; }
    bool Hidden() const { return m_hidden; }
    std::string GenericStore() const { return m_host ? m_host->GenericTemplateStore() : std::string(); }

    // ---- commands
    void OnCommand(int id);
    void UpdateMenu(int position);
    void Rebuild() override;
    void RedrawNow();
    void UpdateTitle();
    void ShowMeasuredTime(const char* text, int samples);
    // Zoom of the X axis at a drawing-window point (and the first Y scale with Y-too).
    void ZoomX(bool in, int x, int y, bool yToo);
    void SetToolCursor(int tool, bool ctrl);
    // "X-Y Plot of Y1,Y2-X" and "log - session".
    std::string PrintTitle() const;
    QString PrintSubtitle() const;
    // Prints the plot page or the table (a PDF when pdfPath is given); the pages printed.
    int Print(const std::string& pdfPath = {});
    // The setup under the hidden name in the plot's store.
    void StoreHiddenTemplate();

    // ---- CXYPlotWindow
    std::unique_ptr<XYPlotRecord> SaveSettings() const override { return m_model.SaveSettings(); }
    int PlotNumber() const override { return m_plotNumber; }
    std::string MenuText() const override;
    void RestoreAndRaise() override;
    bool ShowsChannel(int slot) const override { return m_model.ShowsChannel(slot); }
    void TakeOwnerSession() override;
    void RequestClose() override { close(); }
    void Park(bool hidden) override;
    void BringToTop() override { raise(); }
    void PlaceCascaded(int x0, int y0) override;
    void AddYChannel(int slot) override;
    void ZoomChannelIn(int slot, int height, bool refresh, int atHeight) override;
    void ZoomChannelOut(int slot, int height, bool refresh, int atHeight) override;
    void RedrawAfterScaleChange() override { RedrawNow(); }
    void ForwardScaleClick(unsigned flags, int x, int y) override;
    int GetScalePaneWidth() const override { return m_scaleWidth; }
    void SetScalePaneWidth(int width) override;

    // ---- IPaneHost (the scale pane and the splitter)
    CLogGraphModel* GraphModel() override { return &m_graph; }
    CLogDocument* PaneDocument() override { return &m_doc; }
    int ScalePaneWidth() const override { return m_scaleWidth; }
    int ValueListWidth() const override { return 0; }
    void SetValueListWidth(int) override {}
    int StripHeight() const override { return 0; }
    void SetStripHeight(int) override {}
    void RefreshGraphAndScale(int slot) override;
    void RefreshAfterScroll() override { RedrawNow(); }
    void RepaintGraph() override { RedrawNow(); }
    void ToggleChannel(int slot) override { ToggleYChannel(slot); }
    void ZoomChannelBy(int slot, int height, int refresh, int atHeight, bool in) override;
    void MakeCurrentChannel(int) override { RedrawNow(); }
    void RelayoutPanes() override { LayoutChildren(); }
    void OpenSmoothDialog(const std::vector<int>&, const std::string&) override {}
    bool SmoothingAllowed() const override { return false; }
    void ForwardGraphMouse(QMouseEvent*, const QPoint&, int) override {}
    void ShowChannelMenu(int, const QPoint&) override {}

    // ---- IXYPlotChannels (Show/Hide)
    CLogDocument* PlotDocument() override { return &m_doc; }
    bool IsYChannel(int slot) const override { return m_model.YSlotOf(slot) >= 0; }
    void ToggleYChannel(int slot) override;

protected:
    void closeEvent(QCloseEvent*) override;
    bool eventFilter(QObject* watched, QEvent* e) override;
    void keyPressEvent(QKeyEvent*) override;
    void keyReleaseEvent(QKeyEvent*) override;

private:
    CXYPlotDlg(CLogDocument& doc, SessionRecord* session, int xSlot, int ySlot, IXYPlotHost* host,
               CXYPlotWindow** head, QWidget* parent);
    void ApplyTemplate(const std::string& name, bool genericStore);
    void InitWindow();
    void BuildMenus();
    void BuildToolbar();
    void RebuildMenus();
    void LayoutChildren();
    void SetView(int view);  // 0 scatter, 1 line, 2 table
    void SetPolar(bool on);
    void SetTool(int tool);
    // The Y channels' scale steps and ranges from their channels (unzoom: at zoom 1 first).
    void RecomputeYScales(bool unzoom);
    void CheckPolarAllowed();
    // Opens the legend of the plotted Y channels, or refills an open one.
    void ShowLegend();
    void Unlink();
    QAction* AddCommand(QMenu* menu, int id, const QString& text, bool checkable = false);

    CLogDocument& m_doc;
    IXYPlotHost* m_host;
    CXYPlotWindow** m_head;
    CXYPlotModel m_model;
    CLogGraphModel m_graph;
    int m_plotNumber = 1;
    bool m_newest = true;
    bool m_hidden = false;
    bool m_printing = false;
    bool m_closed = false;
    int m_tool = 0;
    int m_scaleWidth = 50;

    QFrame* m_frame = nullptr;
    CScalePane* m_scale = nullptr;
    CSplitterBar* m_splitter = nullptr;
    CXYPlotWnd* m_plot = nullptr;
    CXYTableWnd* m_table = nullptr;
    CChannelLegendDlg* m_legend = nullptr;
    QLabel* m_time = nullptr;
    QToolBar* m_toolbar = nullptr;
    QMenu* m_menus[4] = {};
    QMenu* m_maxMenu = nullptr;
    QMenu* m_minMenu = nullptr;
    QMenu* m_markerMenu = nullptr;
    std::map<int, QAction*> m_actions;
};

// The open plots of a list, by plot number (1..32); the lowest free number, 0 when all are taken.
int FreeXYPlotNumber(const CXYPlotWindow* head);

} // namespace tq
