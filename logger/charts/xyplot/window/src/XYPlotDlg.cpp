/*
 * Runs an X-Y plot as a main window. The two factories pick the X and Y slots; the constructor
 * appends the window to the host's singly linked list and clears the newest flag of every other
 * plot there; an optional template then fills the model, and InitWindow builds menus, toolbar, the
 * frame with scale pane, splitter and drawing window, and shows it. Menu and toolbar items all go
 * through OnCommand, which changes the model and then calls Rebuild, RebuildMenus or a redraw.
 * LayoutChildren places the panes whenever the frame is resized. On close, the newest plot stores
 * its setup under the hidden template name, unlinks itself and hands itself to the host, or
 * deletes itself when there is none.
 */
#include "charts/xyplot/XYPlotDlg.h"

#include "charts/xyplot/XYPlotWnd.h"
#include "charts/xyplot/XYTableWnd.h"
#include "document/LogDocument.h"
#include "files/LogContainer.h"
#include "files/TemplateManager.h"
#include "fileswidgets/TemplateManagerDlg.h"
#include "logprint/LogPrint.h"
#include "logwindow/panes/PaneWidgets.h"
#include "platform/CNumber.h"
#include "platform/Cp1252Qt.h"
#include "platform/FilePathQt.h"
#include "platform/MessageSink.h"
#include "platform/StringTable.h"
#include "settings/LayoutHelpers.h"
#include "toolicons/ToolIcons.h"

#include <QApplication>
#include <QCloseEvent>
#include <QFrame>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPainter>
#include <QPrinter>
#include <QScreen>
#include <QToolBar>
#include <QVBoxLayout>

#include <algorithm>

namespace tq {

namespace {

// Pixels between the scale pane and the drawing window, given to the splitter bar.
constexpr int kSplitterWidth = 2;
// The drawing window keeps at least this width; the scale pane gives way to it in LayoutChildren.
constexpr int kMinPlotWidth = 52;
// Offset between cascaded windows, also the lift above the log window's corner for a new plot.
constexpr int kCascadeStep = 20;

// The first two filled analog slots of a log; -1 where there is none.
void FirstTwoSlots(const CLogDocument& doc, int* first, int* second) {
    *first = *second = -1;
    // The scan stops as soon as a second filled slot is found; with slots 2, 5 and 7 filled, first
    // becomes 2 and second 5.
    for (int s = 0; s < kAnalogChannelSlots; ++s)
        if (doc.Analog(s)) {
            if (*first < 0) *first = s;
            else if (*second < 0) {
                *second = s;
                return;
            }
        }
}

} // namespace

// Each candidate number is checked against the whole list; with plots 1 and 3 open the result is
// 2, and 0 once all kMaxXYPlots numbers are in use.
int FreeXYPlotNumber(const CXYPlotWindow* head) {
    for (int n = 1; n <= kMaxXYPlots; ++n) {
        bool taken = false;
        // The inner walk stops at the first window holding n.
        for (const CXYPlotWindow* w = head; w && !taken; w = w->next) taken = w->PlotNumber() == n;
        if (!taken) return n;
    }
    return 0;
}

CXYPlotDlg* CXYPlotDlg::Create(CLogDocument& doc, SessionRecord* session, const std::string& templateName,
                               bool genericStore, IXYPlotHost* host, CXYPlotWindow** head, QWidget* parent) {
    int x = -1, y = -1;
    FirstTwoSlots(doc, &x, &y);
    // Without a second filled slot there is no Y channel, so no window is made; with a list, a
    // full set of plot numbers also refuses. Without a list the number check is skipped.
    if (y < 0 || (head && FreeXYPlotNumber(*head) == 0)) return nullptr;
    // The constructor already links the window into the list, before the template and the widgets
    // exist.
    auto* dlg = new CXYPlotDlg(doc, session, x, y, host, head, parent);
    // The template goes in before InitWindow, because InitWindow reads the polar flag that the
    // template may set.
    dlg->ApplyTemplate(templateName, genericStore);
    dlg->InitWindow();
    return dlg;
}

CXYPlotDlg* CXYPlotDlg::CreateForChannels(CLogDocument& doc, SessionRecord* session, int xSlot, int ySlot,
                                          IXYPlotHost* host, CXYPlotWindow** head, QWidget* parent) {
    // Both slots must hold a channel, and a free plot number must exist when there is a list.
    if (!doc.Analog(xSlot) || !doc.Analog(ySlot) || (head && FreeXYPlotNumber(*head) == 0)) return nullptr;
    auto* dlg = new CXYPlotDlg(doc, session, xSlot, ySlot, host, head, parent);
    dlg->InitWindow();
    return dlg;
}

CXYPlotDlg::CXYPlotDlg(CLogDocument& doc, SessionRecord* session, int xSlot, int ySlot, IXYPlotHost* host,
                       CXYPlotWindow** head, QWidget* parent)
    : QMainWindow(parent, Qt::Window), m_doc(doc), m_host(host), m_head(head), m_model(&doc, session, xSlot, ySlot),
      m_graph(&doc, session, 0, 0) {
    // Closing does not delete the window; closeEvent passes it to the host's PlotClosed, or calls
    // deleteLater without a host.
    setAttribute(Qt::WA_DeleteOnClose, false);
    // The plot's vertical channel views start from the log window's own graph model as
    // CopyViewFrom takes them.
    if (host) m_graph.CopyViewFrom(host->OwnerGraph(), 0, 1);
    // Set after the copy, so the plot's graph works on this plot's session whatever the copy
    // brought.
    m_graph.session = session;
    // Taken before linking, so the window does not count itself; without a list every plot is
    // number 1.
    m_plotNumber = head ? FreeXYPlotNumber(*head) : 1;
    // The newest plot of a log is the one that keeps its setup when it closes.
    if (m_head) {
        // Every plot already in the list loses its newest flag; this one keeps the default true,
        // so only the last opened stores its setup on close.
        CXYPlotWindow* last = nullptr;
        for (CXYPlotWindow* w = *m_head; w; w = w->next) {
            if (auto* d = dynamic_cast<CXYPlotDlg*>(w)) d->m_newest = false;
            last = w;
        }
        // Appended at the tail, so the list stays in opening order.
        if (last) last->next = this;
        else *m_head = this;
    }
}

// Unlink clears m_head, so after closeEvent has unlinked the window this call does nothing.
CXYPlotDlg::~CXYPlotDlg() { Unlink(); }

void CXYPlotDlg::ApplyTemplate(const std::string& name, bool genericStore) {
    // The template is read where the log window listed it: the generic store,
    // or the log's own file, which a saved realtime log has too.
    TemplateManager manager(kTagFrpx, GenericStore(), m_doc.filePath);
    // Chooses between the generic store and the log file's own, as the caller's flag says.
    manager.UseGeneric(genericStore);
    // No store path means nothing to load: the model keeps the two slots it was built with.
    if (manager.Current().Path().empty()) return;
    const std::optional<LoadedTemplate> t = manager.Current().LoadTemplate(name);
    // A name missing from the store leaves the setup unchanged.
    if (!t) return;
    // A blob that XYPlotRecord cannot read is ignored the same way.
    if (const std::unique_ptr<XYPlotRecord> r = XYPlotRecord::FromBytes(t->blob.data(), t->blob.size()))
        m_model.ApplyRecord(*r);
}

void CXYPlotDlg::StoreHiddenTemplate() {
    // A null record means nothing is stored and the host hears nothing.
    const std::unique_ptr<XYPlotRecord> r = m_model.SaveSettings();
    if (!r) return;
    // Where its log window's toolbar looks for it, whichever store the
    // template it started from came from.
    const std::string path = LastLayoutStorePath(kTagFrpx, GenericStore(), m_doc.filePath);
    // Without a path there is no store to write, so the setup is dropped.
    if (path.empty()) return;
    TemplateStore store(path, kTagFrpx);
    // Every entry with the hidden name goes first, so the store keeps a single last layout.
    store.DeleteAllNamed(kHiddenTemplateName);
    // The host is told only after a successful save.
    if (!store.SaveXYPlotTemplate(kHiddenTemplateName, r->ToBytes()) || !m_host) return;
    // Read back from the store, so the host gets the blob as the store now holds it rather than
    // the bytes that were passed in.
    if (const std::optional<LoadedTemplate> t = store.LoadTemplate(kHiddenTemplateName))
        m_host->LastLayoutStored(path, t->blob);
}

// Walks a pointer to each link, so removing the first window and removing a later one are the same
// assignment.
void CXYPlotDlg::Unlink() {
    if (!m_head) return;
    for (CXYPlotWindow** link = m_head; *link; link = &(*link)->next)
        if (*link == this) {
            *link = next;
            break;
        }
    // Cleared so a window outside the list keeps no path into it.
    next = nullptr;
    // With m_head null a second call, from the destructor after closeEvent, returns at once.
    m_head = nullptr;
}

// ---------------------------------------------------------------- first layout

void CXYPlotDlg::InitWindow() {
    setMinimumSize(kMinWidth, kMinHeight);
    // Default client size; setMinimumSize above keeps any resize at least kMinWidth by kMinHeight.
    resize(560, 400);
    BuildMenus();
    BuildToolbar();
    auto* client = new QWidget(this);
    auto* box = new QVBoxLayout(client);
    box->setContentsMargins(4, 4, 4, 4);
    m_frame = new QFrame(client);
    m_frame->setFrameShape(QFrame::StyledPanel);
    m_frame->setObjectName(QStringLiteral("frame1382"));
    // The children follow the frame: it takes its size from the window's
    // layout only once the window shows, and again on every resize.
    m_frame->installEventFilter(this);
    m_time = new QLabel(client);
    m_time->setObjectName(QStringLiteral("time1162"));
    box->addWidget(m_frame, 1);
    box->addWidget(m_time);
    setCentralWidget(client);

    // The template's polar flag is saved and cleared, so the drawing window and scales are built
    // cartesian and the switch happens at the end of InitWindow.
    const bool polar = m_model.polar != 0;
    m_model.polar = 0;
    // The model is recomputed before the drawing window is made, which reads it.
    m_model.Recompute();
    m_plot = new CXYPlotWnd(this, m_frame);
    m_model.AutoscaleX();
    // The scale pane gets two callbacks: whether a slot is a plotted Y channel, and AddYChannel
    // for adding one.
    m_scale = CScalePane::CreateForXYPlot(
        this, [this](int slot) { return m_model.YSlotOf(slot) >= 0; }, [this](int slot) { AddYChannel(slot); }, m_frame);
    // Built with an empty rectangle; LayoutChildren gives it its place.
    m_splitter = CSplitterBar::CreateInXYPlotWnd(*this, QRect(), m_frame);
    // Kept above its frame siblings so its narrow strip stays reachable for the mouse.
    m_splitter->raise();
    RebuildMenus();
    UpdateTitle();
    // The window always opens in scatter view; a polar setup switches once it runs.
    SetView(0);
    // The drawing window is marked ready only after menus, title and view are set, just before the
    // first layout.
    m_plot->SetReady();
    LayoutChildren();
    ShowMeasuredTime(LoadString(kStrMeasuredTime).c_str(), m_model.PlottedCount());
    // The first candidate is the log window's corner raised by one cascade step, not above 0: a
    // corner at (100, 10) starts at (100, 0).
    if (m_host) PlaceCascaded(m_host->OwnerCorner().x(), std::max(0, m_host->OwnerCorner().y() - kCascadeStep));
    show();
    // Polar is restored only if the model still allows it for the plotted channels.
    if (polar && m_model.CanShowPolar()) SetPolar(true);
}

// The action carries its id as data, which RebuildMenus reads back to drop map entries; a second
// action with the same id replaces the map entry.
QAction* CXYPlotDlg::AddCommand(QMenu* menu, int id, const QString& text, bool checkable) {
    QAction* a = menu->addAction(text);
    a->setData(id);
    a->setCheckable(checkable);
    connect(a, &QAction::triggered, this, [this, id] { OnCommand(id); });
    m_actions[id] = a;
    return a;
}

// Null for an id with no registered action.
QAction* CXYPlotDlg::Action(int id) const {
    auto it = m_actions.find(id);
    return it == m_actions.end() ? nullptr : it->second;
}

// Positions outside 0..3 give null.
QMenu* CXYPlotDlg::TopMenu(int position) const { return position >= 0 && position < 4 ? m_menus[position] : nullptr; }

// Menus 0 to 3 refresh their checks through UpdateMenu each time they open, the Max and Min
// submenus as positions 4 and 5. Channel items are added later by RebuildMenus.
void CXYPlotDlg::BuildMenus() {
    QMenuBar* bar = menuBar();
    m_menus[0] = bar->addMenu(QStringLiteral("X-axis"));
    m_menus[1] = bar->addMenu(QStringLiteral("Y-axis"));
    m_menus[2] = bar->addMenu(QStringLiteral("Info"));
    m_menus[3] = bar->addMenu(QStringLiteral("Views/Command"));
    for (int k = 0; k < 4; ++k) {
        const int position = k;
        connect(m_menus[k], &QMenu::aboutToShow, this, [this, position] { UpdateMenu(position); });
    }
    AddCommand(m_menus[2], kCmdShowLegend, QStringLiteral("Show Legend..."));
    m_menus[2]->addSeparator();
    m_maxMenu = m_menus[2]->addMenu(QStringLiteral("Show Max Values"));
    m_minMenu = m_menus[2]->addMenu(QStringLiteral("Show Min Values"));
    m_markerMenu = m_menus[2]->addMenu(QStringLiteral("Marker Lines"));
    connect(m_maxMenu, &QMenu::aboutToShow, this, [this] { UpdateMenu(4); });
    connect(m_minMenu, &QMenu::aboutToShow, this, [this] { UpdateMenu(5); });
    QMenu* v = m_menus[3];
    AddCommand(v, kCmdTemplateManager, QStringLiteral("Template Manager..."));
    v->addSeparator();
    AddCommand(v, kCmdAutoscaleX, QStringLiteral("Autoscale X axis"), true);
    v->addSeparator();
    AddCommand(v, kCmdCopyTable, QStringLiteral("Copy table to clipboard"));
    v->addSeparator();
    AddCommand(v, kCmdViewScatter, QStringLiteral("View as scatter plot"), true);
    AddCommand(v, kCmdViewLine, QStringLiteral("View as line plot"), true);
    AddCommand(v, kCmdViewTable, QStringLiteral("View as Table"), true);
    v->addSeparator();
    AddCommand(v, kCmdCartesian, QStringLiteral("X-Y View (cartesian)"), true);
    AddCommand(v, kCmdPolar, QStringLiteral("Polar Coordinate View"), true);
    v->addSeparator();
    AddCommand(v, kCmdPrint, QStringLiteral("Print..."));
}

void CXYPlotDlg::BuildToolbar() {
    m_toolbar = addToolBar(QStringLiteral("XYPlot"));
    m_toolbar->setMovable(false);
    // Pictures keep all eight buttons visible at the window's default width.
    UseIconButtons(m_toolbar);
    struct Button {
        int id;
        const char* text;
        const char* tip;
        bool checkable;
        ToolIcon icon;
    };
    static const Button kButtons[] = {
        {kCmdHand, "Hand", "Hand Tool   Ctrl+H", true, ToolIcon::Hand},
        {kCmdZoomInTool, "Zoom +", "Zoom In on channel", true, ToolIcon::ZoomIn},
        {kCmdZoomOutTool, "Zoom -", "Zoom out on channel", true, ToolIcon::ZoomOut},
        {kCmdShowHide, "Show/Hide", "Show/Hide channels", false, ToolIcon::ShowHide},
        {kCmdScatter, "Scatter", "Show as scatter-plot", true, ToolIcon::NewXYPlot},
        {kCmdLine, "Line", "Show as line trace plot", true, ToolIcon::LinePlot},
        {kCmdTable, "Table", "Show as text table", true, ToolIcon::TableView},
        {kCmdPrint, "Print", "Print", false, ToolIcon::Print},
    };
    for (const Button& b : kButtons) {
        // Separators before Show/Hide, Scatter and Print split the buttons into tools, channels,
        // views and print.
        if (b.id == kCmdShowHide || b.id == kCmdScatter || b.id == kCmdPrint) m_toolbar->addSeparator();
        QAction* a = m_toolbar->addAction(QString::fromLatin1(b.text));
        SetToolIcon(a, b.icon, QString::fromLatin1(b.tip));
        a->setCheckable(b.checkable);
        a->setData(b.id);
        const int id = b.id;
        connect(a, &QAction::triggered, this, [this, id] { OnCommand(id); });
        // Print stays out of the map, so Action(kCmdPrint) keeps the Views menu's item; the
        // Show/Hide button's entry is later replaced by the Y-axis menu item RebuildMenus adds.
        if (id != kCmdPrint) m_actions[id] = a;
    }
    // Matches m_tool's start value 0, the hand tool.
    m_actions[kCmdHand]->setChecked(true);
}

void CXYPlotDlg::RebuildMenus() {
    // fill keeps the first keep items of a menu (its fixed commands and separator) and replaces
    // the rest with one item per filled slot, or per plotted Y slot when allChannels is false.
    auto fill = [this](QMenu* menu, int keep, int base, bool allChannels) {
        const QList<QAction*> items = menu->actions();
        for (int k = keep; k < items.size(); ++k) {
            // The channel item's map entry goes with it, so Action never returns a removed item.
            m_actions.erase(items[k]->data().toInt());
            menu->removeAction(items[k]);
            items[k]->deleteLater();  // it may be the item being chosen
        }
        for (int s = 0; s < kAnalogChannelSlots; ++s) {
            const CChannel* c = m_doc.Analog(s);
            if (!c || (!allChannels && m_model.YSlotOf(s) < 0)) continue;
            AddCommand(menu, base + s, FromCp1252(c->name), true);
        }
    };
    // The X-axis menu lists every filled slot, with nothing kept.
    fill(m_menus[0], 0, kXAxisBase, true);
    // The Y-axis menu's fixed head, Show/Hide and a separator, is added once; fill then keeps
    // those 2 items.
    if (m_menus[1]->actions().isEmpty()) {
        AddCommand(m_menus[1], kCmdShowHide, QStringLiteral("Show/Hide..."));
        m_menus[1]->addSeparator();
    }
    fill(m_menus[1], 2, kYAxisBase, true);
    // Show all, Hide all and a separator are added once to each submenu, the 3 items that fill
    // keeps.
    for (QMenu* m : {m_maxMenu, m_minMenu})
        if (m->actions().isEmpty()) {
            AddCommand(m, m == m_maxMenu ? kCmdShowAllMax : kCmdShowAllMin, QStringLiteral("Show all"));
            AddCommand(m, m == m_maxMenu ? kCmdHideAllMax : kCmdHideAllMin, QStringLiteral("Hide all"));
            m->addSeparator();
        }
    fill(m_maxMenu, 3, kShowMaxBase, false);
    fill(m_minMenu, 3, kShowMinBase, false);
    // No Marker and its separator are the 2 items kept in the marker menu.
    if (m_markerMenu->actions().isEmpty()) {
        AddCommand(m_markerMenu, kCmdNoMarker, QStringLiteral("No Marker"), true);
        m_markerMenu->addSeparator();
    }
    fill(m_markerMenu, 2, kMarkerBase, false);
    // Checks follow the model: the X slot, every plotted Y slot and the marker channel.
    for (int s = 0; s < kAnalogChannelSlots; ++s) {
        if (QAction* a = Action(kXAxisBase + s)) a->setChecked(s == m_model.XIndex());
        if (QAction* a = Action(kYAxisBase + s)) a->setChecked(m_model.YSlotOf(s) >= 0);
        if (QAction* a = Action(kMarkerBase + s)) a->setChecked(s == m_model.markerChannel);
    }
    // No Marker is checked when the marker channel is negative.
    Action(kCmdNoMarker)->setChecked(m_model.markerChannel < 0);
}

void CXYPlotDlg::UpdateMenu(int position) {
    const bool table = m_model.tableView != 0;
    // A max or min item is enabled only when the slot's Y lookup yields a channel, and then
    // checked from that channel's flag.
    if (position == 4 || position == 5) {
        for (int s = 0; s < kAnalogChannelSlots; ++s) {
            const XYPlotChannel* y = m_model.Y(m_model.YSlotOf(s));
            if (QAction* a = Action((position == 4 ? kShowMaxBase : kShowMinBase) + s)) {
                a->setEnabled(y != nullptr);
                a->setChecked(y && (position == 4 ? y->showMax : y->showMin));
            }
        }
        return;
    }
    // The whole Info menu is disabled in table view.
    if (position == 2) {
        for (QAction* a : m_menus[2]->actions()) a->setEnabled(!table);
        return;
    }
    // The X-axis and Y-axis menus need nothing on opening; their checks are set by RebuildMenus.
    if (position != 3) return;
    Action(kCmdCopyTable)->setEnabled(table);
    Action(kCmdViewScatter)->setChecked(m_model.scatter && !table);
    Action(kCmdViewLine)->setChecked(!m_model.scatter && !table);
    Action(kCmdViewTable)->setChecked(table);
    Action(kCmdCartesian)->setEnabled(!table);
    Action(kCmdCartesian)->setChecked(!m_model.polar);
    // Polar can be chosen only outside table view and when the model allows it.
    Action(kCmdPolar)->setEnabled(!table && m_model.CanShowPolar());
    Action(kCmdPolar)->setChecked(m_model.polar != 0);
    // Autoscale is off limits in table and polar view.
    Action(kCmdAutoscaleX)->setEnabled(!table && !m_model.polar);
    Action(kCmdAutoscaleX)->setChecked(m_model.autoscaleX != 0);
}

// ---------------------------------------------------------------- layout

void CXYPlotDlg::LayoutChildren() {
    // Resizes can reach here from the event filter before InitWindow has made the frame and the
    // drawing window.
    if (!m_frame || !m_plot) return;
    const QRect inner = m_frame->contentsRect();
    // The table, when it exists, fills the frame's inside.
    if (m_table) m_table->setGeometry(inner);
    int w = m_scaleWidth;
    if (m_scale) {
        // A paint measures the scales' labels: the width they need is known after it.
        m_scale->Render();
        // The width stays between 26 and the larger of 26 and what CountVisibleScales returns:
        // with 50 asked and 40 returned it becomes 40, with 10 returned it becomes 26.
        w = std::clamp(w, 26, std::max(26, m_scale->CountVisibleScales()));
    }
    // The scale pane shrinks so the plot keeps kMinPlotWidth: inner width 100 and w 50 leave 48,
    // so w becomes 100 - 2 - 52 = 46.
    if (inner.width() - w - kSplitterWidth < kMinPlotWidth) w = std::max(0, inner.width() - kSplitterWidth - kMinPlotWidth);
    // Stored back, so ScalePaneWidth reports what was laid out rather than what was asked.
    m_scaleWidth = w;
    if (m_scale) m_scale->setGeometry(inner.left(), inner.top(), w, inner.height());
    if (m_splitter) m_splitter->setGeometry(inner.left() + w, inner.top(), kSplitterWidth, inner.height());
    // At least 1 pixel wide, even when the frame is narrower than the scale pane and splitter.
    m_plot->setGeometry(inner.left() + w + kSplitterWidth, inner.top(),
                        std::max(1, inner.width() - w - kSplitterWidth), inner.height());
    // The drawing window recomputes its rectangles, X pixels and scroll bar for the new size.
    m_plot->Relayout();
}

bool CXYPlotDlg::eventFilter(QObject* watched, QEvent* e) {
    // Only resizes of the frame lead to a layout; every event still goes on to the base class.
    if (watched == m_frame && e->type() == QEvent::Resize) LayoutChildren();
    return QMainWindow::eventFilter(watched, e);
}

void CXYPlotDlg::SetScalePaneWidth(int width) {
    // The asked width may be clamped by LayoutChildren right after.
    m_scaleWidth = width;
    LayoutChildren();
}

// ---------------------------------------------------------------- state

void CXYPlotDlg::UpdateTitle() {
    const CChannel* x = m_model.XChannel();
    const XYPlotChannel* y = m_model.Y(0);
    const std::string xn = x ? x->name : std::string(), yn = y && y->channel ? y->channel->name : std::string();
    // Without a host the plot titles itself as a log file plot.
    const int kind = m_host ? m_host->OriginKind() : 2;
    // An origin kind other than 0, 1 or 2 gives the "Unknown XYPlot." title; the title names X and
    // the first Y channel.
    const int id = kind == 0 ? kStrRealtimeXYPlot : kind == 1 ? kStrDeviceLogXYPlot : kind == 2 ? kStrLogFileXYPlot : 0;
    setWindowTitle(FromCp1252(id ? FormatC("%s (%s,%s)", LoadString(id).c_str(), xn.c_str(), yn.c_str())
                                 : FormatC("Unknown XYPlot. (%s,%s)", xn.c_str(), yn.c_str())));
}

void CXYPlotDlg::ShowMeasuredTime(const char* text, int samples) {
    // Does nothing before InitWindow has made the label.
    if (m_time) m_time->setText(FromCp1252(FormatC("%s %s", text, FormatSampleTimeStatic(0, samples))));
}

void CXYPlotDlg::Rebuild() {
    // The order matters: Y scales follow the channels before the model is recomputed, the scale
    // pane is regrouped before the layout measures it, and polar is checked against the recomputed
    // model.
    UpdateTitle();
    RebuildMenus();
    // A channel's range may have changed (Configure Channel): the Y scales follow it.
    RecomputeYScales(false);
    m_model.Recompute();
    ShowMeasuredTime(LoadString(kStrMeasuredTime).c_str(), m_model.PlottedCount());
    if (m_scale) m_scale->RegroupAndRefresh();
    LayoutChildren();
    CheckPolarAllowed();
    RedrawNow();
    if (m_table) m_table->RowsChanged();
    // Only a legend that is open is refilled; Rebuild never opens one.
    if (m_legend) ShowLegend();
}

void CXYPlotDlg::ShowLegend() {
    // One flag per channel index, set to 1 for each plotted Y channel.
    std::array<int, 96> flags{};
    for (int k = 0; k < CXYPlotModel::kYSlots; ++k)
        if (const XYPlotChannel* y = m_model.Y(k)) flags[size_t(y->channelIndex)] = 1;
    if (m_legend) {
        // An open legend is refilled in place rather than made again.
        m_legend->Refill(&flags);
        return;
    }
    m_legend = new CChannelLegendDlg(&m_doc, flags, this);
    m_legend->setWindowFlags(Qt::Tool);
    // A closed legend goes; the next "Show Legend..." makes a new one.
    m_legend->setAttribute(Qt::WA_DeleteOnClose);
    // The pointer is cleared when the legend closes, so the next call builds a new one.
    m_legend->OnClosed([this] { m_legend = nullptr; });
    m_legend->show();
    // The legend is given the frame's inside in desktop coordinates, computed at each call so it
    // follows moves and resizes.
    m_legend->KeepInside([this] {
        const QRect inner = m_frame->contentsRect();
        return QRect(m_frame->mapToGlobal(inner.topLeft()), inner.size());
    });
    m_legend->raise();
}

void CXYPlotDlg::RedrawNow() {
    // Repaints are queued, not drawn here; the scroll bar is brought up to date before the drawing
    // window's repaint.
    if (m_scale) m_scale->update();
    if (m_plot) {
        m_plot->UpdateScrollBar();
        m_plot->update();
    }
    if (m_table) m_table->viewport()->update();
}

// The slot is ignored: the whole pane is regrouped.
void CXYPlotDlg::RefreshGraphAndScale(int) {
    if (m_scale) m_scale->RegroupAndRefresh();
    RedrawNow();
}

void CXYPlotDlg::RecomputeYScales(bool unzoom) {
    for (int k = 0; k < CXYPlotModel::kYSlots; ++k)
        if (const XYPlotChannel* y = m_model.Y(k)) {
            if (unzoom) {
                // Unzooming sets the channel's view back to zoom 1 and offset 0 before its step
                // and range are computed.
                ChannelView& v = m_graph.views[size_t(y->channelIndex)];
                v.zoom = 1.0f;
                v.offset = 0.0f;
            }
            m_graph.ComputeScaleStep(y->channelIndex);
            m_graph.UpdateChannelRange(y->channelIndex);
        }
}

void CXYPlotDlg::CheckPolarAllowed() {
    // A polar view the model no longer allows falls back to cartesian; menu checks follow when the
    // menu next opens.
    if (m_model.polar && !m_model.CanShowPolar()) {
        m_model.polar = 0;
        if (m_plot) m_plot->Relayout();
    }
}

void CXYPlotDlg::TakeOwnerSession() {
    // The session changes only when the host has one and it differs; Rebuild runs either way.
    SessionRecord* s = m_host ? m_host->CurrentSession() : nullptr;
    if (s && s != m_model.Session()) {
        m_model.SetSession(s);
        m_graph.session = s;
    }
    Rebuild();
}

void CXYPlotDlg::ToggleYChannel(int slot) {
    // Nothing is rebuilt when the model refuses the toggle.
    if (!m_model.ToggleY(slot)) return;
    Rebuild();
}

void CXYPlotDlg::AddYChannel(int slot) {
    if (m_model.AddY(slot)) Rebuild();
}

// refresh arrives as an int and is passed on as true for any nonzero value.
void CXYPlotDlg::ZoomChannelBy(int slot, int height, int refresh, int atHeight, bool in) {
    if (in) ZoomChannelIn(slot, height, refresh, atHeight);
    else ZoomChannelOut(slot, height, refresh, atHeight);
}

void CXYPlotDlg::ZoomChannelIn(int slot, int height, bool refresh, int) {
    // Out-of-range slots and views already at kMaxChannelZoom are ignored; atHeight is unused.
    if (slot < 0 || slot >= CLogGraphModel::kSlots || m_graph.views[size_t(slot)].zoom >= CLogGraphModel::kMaxChannelZoom) return;
    m_graph.ZoomChannelIn(slot, height);
    // The range follows the new zoom before any repaint.
    m_graph.UpdateChannelRange(slot);
    if (refresh) RedrawNow();
}

void CXYPlotDlg::ZoomChannelOut(int slot, int height, bool refresh, int) {
    // A view at zoom 1 or below cannot zoom out further.
    if (slot < 0 || slot >= CLogGraphModel::kSlots || m_graph.views[size_t(slot)].zoom <= 1.0f) return;
    m_graph.ZoomChannelOut(slot, height);
    m_graph.UpdateChannelRange(slot);
    if (refresh) RedrawNow();
}

void CXYPlotDlg::ForwardScaleClick(unsigned flags, int, int y) {
    // Scale clicks matter only in polar view; x is ignored and the click becomes a press at the
    // plot's horizontal centre, with Ctrl held when flags is nonzero.
    if (!m_plot || !m_model.polar) return;
    const GraphRect& r = m_plot->Layout().plot;
    m_plot->PressAt((r.left + r.right) / 2, y, flags != 0);
}

void CXYPlotDlg::ZoomX(bool in, int x, int y, bool yToo) {
    const GraphRect& r = m_plot->Layout().plot;
    m_model.ZoomX(in, x, r.left, r.Width());
    // Only the Autoscale item's check is cleared here.
    if (QAction* a = Action(kCmdAutoscaleX)) a->setChecked(false);
    // With yToo the first Y channel's scale group zooms too, at the same y.
    if (yToo && m_scale) {
        if (const XYPlotChannel* first = m_model.Y(0)) {
            if (in) m_scale->ZoomGroupIn(first->channelIndex, y);
            else m_scale->ZoomGroupOut(first->channelIndex, y);
        }
    }
    m_plot->Relayout();
    SetToolCursor(m_tool, false);
}

void CXYPlotDlg::SetToolCursor(int tool, bool ctrl) {
    // Tools outside 0..7 leave the cursor unchanged.
    if (tool < 0 || tool > 7) return;
    Qt::CursorShape shape = Qt::ArrowCursor;
    if (tool == 0) shape = Qt::OpenHandCursor;
    else if (tool == 4 || tool == 5) shape = (tool == 4) != ctrl ? Qt::PointingHandCursor : Qt::SizeVerCursor;
    if (m_plot) m_plot->setCursor(shape);
    // The table shares the cursor, on its viewport where the mouse is.
    if (m_table) m_table->viewport()->setCursor(shape);
}

void CXYPlotDlg::SetTool(int tool) {
    m_tool = tool;
    // The scale pane uses the same tool number.
    if (m_scale) m_scale->SetTool(tool);
    // Only the hand (0), zoom in (4) and zoom out (5) have buttons to check.
    for (int id : {int(kCmdHand), int(kCmdZoomInTool), int(kCmdZoomOutTool)})
        if (QAction* a = Action(id)) a->setChecked((id == kCmdHand && tool == 0) || (id == kCmdZoomInTool && tool == 4) ||
                                                   (id == kCmdZoomOutTool && tool == 5));
    SetToolCursor(tool, false);
}

void CXYPlotDlg::SetView(int view) {
    auto check = [this](int id, bool on) {
        if (QAction* a = Action(id)) a->setChecked(on);
    };
    // Table view hides the drawing window, scale pane and splitter; the table is made on first use
    // and later only told its rows are stale.
    if (view == 2) {
        m_model.tableView = 1;
        for (QWidget* w : {static_cast<QWidget*>(m_plot), static_cast<QWidget*>(m_scale), static_cast<QWidget*>(m_splitter)})
            if (w) w->hide();
        if (!m_table) {
            m_table = new CXYTableWnd(this, m_frame);
            m_table->setGeometry(m_frame->contentsRect());
        } else {
            m_table->RowsChanged();
        }
        m_table->show();
        m_table->raise();
    } else {
        // Only views 0 and 1 set the scatter flag; table view keeps it for the return.
        m_model.scatter = view == 0 ? 1 : 0;
        m_model.tableView = 0;
        // Leaving table view deletes the table, so a later table view starts anew.
        if (m_table) {
            m_table->hide();
            m_table->deleteLater();
            m_table = nullptr;
        }
        for (QWidget* w : {static_cast<QWidget*>(m_plot), static_cast<QWidget*>(m_scale), static_cast<QWidget*>(m_splitter)})
            if (w) w->show();
        ShowMeasuredTime(LoadString(kStrMeasuredTime).c_str(), m_model.PlottedCount());
        LayoutChildren();
    }
    check(kCmdScatter, view == 0);
    check(kCmdLine, view == 1);
    check(kCmdTable, view == 2);
    check(kCmdViewScatter, view == 0);
    check(kCmdViewLine, view == 1);
    check(kCmdViewTable, view == 2);
    // The Info menu is disabled in table view.
    m_menus[2]->setEnabled(view != 2);
    if (QAction* a = Action(kCmdAutoscaleX)) a->setEnabled(view != 2 && !m_model.polar);
    if (m_plot) m_plot->update();
}

void CXYPlotDlg::SetPolar(bool on) {
    if (on) {
        m_model.polar = 1;
        // Polar starts with a reset X view, and the Y scales are unzoomed below.
        m_model.SetXView(1.0f, 0.0f);
        m_model.Recompute();
        RecomputeYScales(true);
    } else {
        // Turning polar off keeps the current X and Y zooms.
        m_model.polar = 0;
    }
    // Autoscale is usable only in cartesian plot view.
    if (QAction* a = Action(kCmdAutoscaleX)) a->setEnabled(!on && !m_model.tableView);
    if (m_plot) m_plot->Relayout();
}

// ---------------------------------------------------------------- commands

void CXYPlotDlg::OnCommand(int id) {
    // Channel commands come first, as base plus slot; a Y toggle refreshes the menus even when the
    // model refuses it.
    if (id >= kYAxisBase && id < kYAxisBase + kAnalogChannelSlots) {
        ToggleYChannel(id - kYAxisBase);
        RebuildMenus();
        return;
    }
    if (id >= kXAxisBase && id < kXAxisBase + kAnalogChannelSlots) {
        // Choosing an X channel always leads to a full Rebuild.
        m_model.SetX(id - kXAxisBase);
        Rebuild();
        return;
    }
    if ((id >= kShowMaxBase && id < kShowMaxBase + kAnalogChannelSlots) ||
        (id >= kShowMinBase && id < kShowMinBase + kAnalogChannelSlots)) {
        // Tells which of the two ranges the id is in, and so which flag to flip.
        const bool max = id >= kShowMaxBase && id < kShowMaxBase + kAnalogChannelSlots;
        // A slot that is not a plotted Y channel gives no channel, and the command does nothing.
        XYPlotChannel* y = m_model.Y(m_model.YSlotOf(id - (max ? kShowMaxBase : kShowMinBase)));
        if (!y) return;
        (max ? y->showMax : y->showMin) ^= 1;
        Rebuild();
        return;
    }
    if (id >= kMarkerBase && id < kMarkerBase + kAnalogChannelSlots) {
        m_model.markerChannel = id - kMarkerBase;
        RebuildMenus();
        // The drawing window repaints only when it is the visible view.
        if (!m_model.tableView && m_plot) m_plot->update();
        return;
    }
    switch (id) {
    case kCmdHand: SetTool(0); return;
    case kCmdZoomInTool: SetTool(4); return;
    case kCmdZoomOutTool: SetTool(5); return;
    case kCmdScatter: case kCmdViewScatter: SetView(0); return;
    case kCmdLine: case kCmdViewLine: SetView(1); return;
    case kCmdTable: case kCmdViewTable: SetView(2); return;
    case kCmdCartesian: SetPolar(false); return;
    case kCmdPolar:
        if (m_model.CanShowPolar()) SetPolar(true);
        return;
    case kCmdNoMarker:
        m_model.markerChannel = -1;
        RebuildMenus();
        if (m_plot) m_plot->update();
        return;
    // These four act on every plotted Y channel at once, then rebuild.
    case kCmdShowAllMax: case kCmdHideAllMax: case kCmdShowAllMin: case kCmdHideAllMin:
        for (int k = 0; k < CXYPlotModel::kYSlots; ++k)
            if (XYPlotChannel* y = m_model.Y(k)) {
                if (id == kCmdShowAllMax || id == kCmdHideAllMax) y->showMax = id == kCmdShowAllMax;
                else y->showMin = id == kCmdShowAllMin;
            }
        Rebuild();
        return;
    case kCmdAutoscaleX:
        // Autoscale cannot be toggled in polar view.
        if (m_model.polar) return;
        m_model.autoscaleX = !m_model.autoscaleX;
        // Turning autoscale on rescales X at once; turning it off keeps the current X range.
        if (m_model.autoscaleX) {
            m_model.AutoscaleX();
            if (m_plot) m_plot->Relayout();
        }
        if (QAction* a = Action(kCmdAutoscaleX)) a->setChecked(m_model.autoscaleX != 0);
        return;
    case kCmdCopyTable:
        // Copy works only while the table exists, that is in table view.
        if (m_table) m_table->CopyToClipboard();
        return;
    case kCmdShowHide: {
        // The dialog is modal and owned here, deleted when exec returns.
        std::unique_ptr<CShowHideChannelsDlg> dlg(CShowHideChannelsDlg::CreateForXYPlot(this, this));
        dlg->exec();
        return;
    }
    case kCmdTemplateManager: {
        // Opened on the same stores as ApplyTemplate; the callback gives the current setup's
        // bytes, empty when there is no record.
        TemplateManager manager(kTagFrpx, GenericStore(), m_doc.filePath);
        auto dlg = CTemplateManagerDlg::CreateForXYPlot(
            manager,
            [this] {
                const std::unique_ptr<XYPlotRecord> r = m_model.SaveSettings();
                return r ? r->ToBytes() : std::vector<uint8_t>();
            },
            this);
        dlg->exec();
        return;
    }
    case kCmdPrint: Print(); return;
    case kCmdShowLegend: ShowLegend(); return;
    // Ids with no case are ignored.
    default: return;
    }
}

void CXYPlotDlg::keyPressEvent(QKeyEvent* e) {
    // Ctrl+H picks the hand tool; Ctrl alone swaps the zoom cursors while held; the event still
    // reaches the base class.
    if (e->key() == Qt::Key_H && (e->modifiers() & Qt::ControlModifier)) SetTool(0);
    else if (e->key() == Qt::Key_Control) SetToolCursor(m_tool, true);
    QMainWindow::keyPressEvent(e);
}

void CXYPlotDlg::keyReleaseEvent(QKeyEvent* e) {
    // Letting go of Ctrl puts the tool's usual cursor back.
    if (e->key() == Qt::Key_Control) SetToolCursor(m_tool, false);
    QMainWindow::keyReleaseEvent(e);
}

// ---------------------------------------------------------------- printing

std::string CXYPlotDlg::PrintTitle() const {
    // The loaded caption followed by the Y names and the X name: Y channels A and B against T add
    // "A,B-T".
    std::string t = LoadString(kStrXYPlotOf);
    bool first = true;
    for (int k = 0; k < CXYPlotModel::kYSlots; ++k)
        if (const XYPlotChannel* y = m_model.Y(k); y && y->channel) {
            if (!first) t += ",";
            t += y->channel->name;
            first = false;
        }
    const CChannel* x = m_model.XChannel();
    return t + "-" + (x ? x->name : std::string());
}

QString CXYPlotDlg::PrintSubtitle() const {
    // Without a host the subtitle is empty.
    if (!m_host) return {};
    const SessionRecord* s = m_model.Session();
    // A session without a name of its own prints as "Session 1", as the log window lists it.
    // The log's name reads as the file system's; the session's is record text.
    return PathToQString(m_host->LogName()) + FromCp1252(" - " + GetSessionName(s));
}

int CXYPlotDlg::Print(const std::string& pdfPath) {
    // Without a given file the host says where the print goes; it asks for
    // the PDF's name when no printer is installed.
    std::string written = pdfPath;
    // With no file given, no host or a cancelled choice prints nothing and returns 0.
    if (pdfPath.empty() && (!m_host || !m_host->ChoosePrintTarget(this, PrintTitle(), &written))) return 0;
    PrintTarget target;
    target.pdfPath = written;
    std::unique_ptr<QPrinter> printer = MakePrinter(target);
    printer->setPageOrientation(QPageLayout::Portrait);
    // Printing() is true only while pages are produced.
    m_printing = true;
    int pages = 0;
    // The table prints all its pages; the plot prints one page, drawn into a 500 by 500 rectangle
    // of the page painter, counted as 1 on success and 0 otherwise.
    if (m_model.tableView && m_table) {
        pages = m_table->PrintTable(*printer, PrintTitle(), PrintSubtitle());
    } else if (m_plot) {
        pages = PrintSinglePage(*printer, SinglePageKind::XyPlot, PrintTitle(), PrintSubtitle(),
                                [this](QPainter& p) { m_plot->PrintPlot(p, QRect(0, 0, 500, 500)); }, {})
                    ? 1
                    : 0;
    }
    m_printing = false;
    // The panes are laid out again once m_printing is false.
    LayoutChildren();
    // Reported only when the host chose the target and at least one page came out.
    if (pdfPath.empty() && pages > 0) TellPrintedTo(written);
    return pages;
}

// ---------------------------------------------------------------- windows

void CXYPlotDlg::PlaceCascaded(int x0, int y0) {
    // Without a primary screen a 1920 by 1080 desktop is assumed.
    const QRect desk = QGuiApplication::primaryScreen() ? QGuiApplication::primaryScreen()->availableGeometry()
                                                        : QRect(0, 0, 1920, 1080);
    QPoint at(x0, y0);
    // A candidate collides when its x or its y equals that of another visible plot in the list,
    // not only the same corner.
    auto collides = [&](const QPoint& p) {
        for (CXYPlotWindow* w = m_head ? *m_head : nullptr; w; w = w->next) {
            auto* d = dynamic_cast<CXYPlotDlg*>(w);
            if (!d || d == this || !d->isVisible()) continue;
            if (d->pos().x() == p.x() || d->pos().y() == p.y()) return true;
        }
        return false;
    };
    const std::vector<QPoint> charts = m_host ? m_host->ChartCorners() : std::vector<QPoint>();
    auto collidesWithChart = [&](const QPoint& p) {
        return std::any_of(charts.begin(), charts.end(), [&](const QPoint& c) { return c.x() == p.x() || c.y() == p.y(); });
    };
    // Each step moves 20 pixels down and right; a window that would leave the desktop goes back to
    // x0 and y0 + 20. From (100, 0) the candidates are (120, 20), (140, 40) and so on.
    auto step = [&] {
        at += QPoint(kCascadeStep, kCascadeStep);
        if (at.x() + width() > desk.right() || at.y() + height() > desk.bottom()) at = QPoint(x0, y0 + kCascadeStep);
    };
    // Bounded: a desktop full of windows takes the last candidate.
    for (int tries = 0; tries < 4 * kMaxXYPlots && collides(at); ++tries) step();
    // The second pass tests only the chart corners; its steps are not checked against the plots
    // again.
    for (int tries = 0; tries < 4 * kMaxXYPlots && collidesWithChart(at); ++tries) step();
    move(at);
}

// "X,Y1": the X channel's name, a comma and the first Y channel's name, either empty when missing.
std::string CXYPlotDlg::MenuText() const {
    const CChannel* x = m_model.XChannel();
    const XYPlotChannel* y = m_model.Y(0);
    return (x ? x->name : std::string()) + "," + (y && y->channel ? y->channel->name : std::string());
}

void CXYPlotDlg::RestoreAndRaise() {
    // A minimized window is restored first, then shown, raised and given focus.
    if (isMinimized()) showNormal();
    show();
    raise();
    activateWindow();
}

void CXYPlotDlg::Park(bool hidden) {
    // Asking for the current state does nothing; m_hidden records parking apart from any other
    // hiding.
    if (hidden == m_hidden) return;
    m_hidden = hidden;
    setVisible(!hidden);
}

void CXYPlotDlg::closeEvent(QCloseEvent* e) {
    // A second close after the first is accepted and does nothing more.
    if (m_closed) {
        e->accept();
        return;
    }
    m_closed = true;
    // Only the newest plot of the list stores its setup as the last layout.
    if (m_newest) StoreHiddenTemplate();
    // Unlinked before the host hears of it, so the list no longer holds the window.
    Unlink();
    e->accept();
    // The legend deletes itself on close, and its callback clears m_legend.
    if (m_legend) m_legend->close();
    hide();
    // The host deletes the window later; without one it schedules its own deletion.
    if (m_host) m_host->PlotClosed(this);
    else deleteLater();
}

} // namespace tq
