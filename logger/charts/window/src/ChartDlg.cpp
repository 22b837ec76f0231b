/*
 * A Qt main window for one chart of a log. It owns the chart model, lays out the legend, tab bar,
 * table or 3-D view and cell readout, and routes menu, toolbar and overlay commands through
 * OnCommand. Each window takes one flag bit from the log and marks the sessions it charts by
 * setting that bit in their unused field; the sessions menu, refreshes and session handling all
 * read membership from it. Windows of one log form a list through the head pointer and next. Only
 * the newest saves its layout as a hidden template on closing, and closing or destruction unlinks
 * the window and returns its bit.
 */
#include "charts/window/ChartDlg.h"

#include "charts/window/ChartLegendWnd.h"
#include "charts/window/ChartNameDlg.h"
#include "charts/window/ChartReadout.h"
#include "charts/window/ChartSettingsDlg.h"
#include "charts/window/ChartViewWnd.h"
#include "ChartWindowFormulas.h"
#include "charts/scene3d/SceneGeometry.h"
#include "document/Channel.h"
#include "document/ChannelMenus.h"
#include "document/LogDocument.h"
#include "files/LogContainer.h"
#include "files/TemplateManager.h"
#include "formula/widgets/MathLibraryDlg.h"
#include "formula/widgets/MathTraceDlg.h"
#include "fileswidgets/TemplateManagerDlg.h"
#include "platform/SaveFileDialog.h"
#include "logwindow/panes/PaneWidgets.h"
#include "platform/Cp1252Qt.h"
#include "platform/FilePathQt.h"
#include "platform/MessageSink.h"
#include "platform/StringTable.h"
#include "platform/WindowPlacement.h"
#include "toolicons/ToolIcons.h"

#include <QApplication>
#include <QClipboard>
#include <QCloseEvent>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QTabBar>
#include <QToolBar>

#include <algorithm>

namespace tq {

namespace {

constexpr int kTabsId = 1316;
constexpr int kLegendWidth = 124;  // room for the limit labels right of the bar
constexpr int kTabsHeight = 24;
const char* const kDifMime = "application/x-dif";
// The last layout is kept as a template under this fixed name, and the open path deletes and
// reloads it by the same name.
const char* const kHiddenTemplate = "\r";

// Without a host, an empty generic store is passed.
std::string LastLayoutStore(const CLogDocument& doc, IChartHost* host) {
    return LastLayoutStorePath(kTagRpc3, host ? host->GenericTemplateStore() : std::string(), doc.filePath);
}

// Without a value channel, both name and unit are set to the table's value name, so the legend's
// top caption is a single line.
LegendChannel ValueChannelOf(const CChartTable& t) {
    if (const CChannel* c = t.ValueChannel()) return LegendChannel::Of(*c);
    LegendChannel l;
    l.name = l.unit = t.ValueName();
    return l;
}

} // namespace

// ---------------------------------------------------------------- construction

CChartDlg::CChartDlg(CLogDocument& doc, SessionRecord* session, const ChartSettingsRecord* record,
                     std::unique_ptr<CChartTable> table, IChartHost* host, CChartWindow** head, QWidget* parent)
    : QMainWindow(parent, Qt::Window), m_doc(doc), m_session(session), m_host(host), m_head(head) {
    // Closing does not delete the window. closeEvent either hands it to the host or calls
    // deleteLater.
    setAttribute(Qt::WA_DeleteOnClose, false);
    // With all 32 bits taken the window keeps bit 0: no session is ever its member.
    m_bit = doc.AllocateFlagBit();
    // The bit is cleared from every session first, so marks left by an earlier owner of the same
    // bit are not counted as members.
    for (SessionRecord* s = doc.sessions; s; s = s->next) s->unused &= ~m_bit;
    if (session) session->unused |= m_bit;
    std::unique_ptr<ChartSettingsRecord> fromTable;
    // A table passed in takes precedence over the record. Its settings are copied into a new
    // record, which fromTable keeps alive while the model is built.
    if (table) {
        fromTable = std::make_unique<ChartSettingsRecord>();
        table->GetSettings(&fromTable->head.table);
        record = fromTable.get();
    }
    m_model = std::make_unique<CChartModel>(&doc, m_bit, record);
    // The table's "selected sections only" choice carries over into the model.
    if (table && table->selectedOnly) m_model->SetSelectedOnly(true);

    // The newest window of a log is the one that stores its state on closing.
    if (m_head) {
        // The first window becomes the head. A later one clears every existing window's save flag
        // and is appended at the end, so only it saves on closing.
        if (!*m_head) {
            *m_head = this;
        } else {
            CChartWindow* last = *m_head;
            for (CChartWindow* w = *m_head; w; w = w->next) {
                if (auto* d = dynamic_cast<CChartDlg*>(w)) d->m_saveOnClose = false;
                last = w;
            }
            last->next = this;
        }
    }
    m_saveOnClose = true;

    setMinimumSize(kMinWidth, kMinHeight);
    resize(720, 420);
    BuildMenus();
    BuildToolbar();
    m_client = new QWidget(this);
    setCentralWidget(m_client);
    BuildPanels();
    FillSessionsMenu();
    RebuildOverlayMenu();
    UpdateTitle();
    WindowPlacement placement;
    // The stored placement is applied only if it is valid and decodes. A minimized state opens
    // normal, a size below the minimum is ignored, and the maximized flag still applies.
    if (m_model->placementValid && DecodeWindowPlacement(m_model->placement, sizeof m_model->placement, &placement)) {
        if (placement.showCmd == ShowCmd::Minimized) placement.showCmd = ShowCmd::Normal;
        const WindowGeometry g = ToGeometry(placement);
        if (g.width >= kMinWidth && g.height >= kMinHeight) setGeometry(g.x, g.y, g.width, g.height);
        if (g.maximized) setWindowState(windowState() | Qt::WindowMaximized);
    }
    // The view is built as a table first, so the colour and view menu checks below start from the
    // table state.
    ViewAsTable();
    // The window opens uncoloured: "No Color" starts pressed with "Table".
    SetChecked(kCmdNoColor, m_legend->ColorStatistic() < 0);
    RebuildTabs();
}

CChartDlg::~CChartDlg() {
    // Unlink clears m_head, so running it again after closeEvent does nothing.
    Unlink();
    // A closed window gave its bit back already; its log may be gone by now.
    if (!m_closed) m_doc.flagBits &= ~m_bit;
}

CChartDlg* CChartDlg::Open(CLogDocument& doc, SessionRecord* session, const ChartSettingsRecord* record,
                           IChartHost* host, CChartWindow** head, QWidget* parent) {
    // A null table makes the constructor build the model from the record.
    auto* w = new CChartDlg(doc, session, record, nullptr, host, head, parent);
    w->show();
    return w;
}

CChartDlg* CChartDlg::CreateFromTemplate(CLogDocument& doc, SessionRecord* session, const std::string& name,
                                         bool fromGlobalStore, IChartHost* host, CChartWindow** head, QWidget* parent) {
    const std::string generic = host ? host->GenericTemplateStore() : std::string();
    TemplateManager manager(kTagRpc3, generic, doc.filePath);
    // The global flag switches the manager to the generic store before the template is looked up.
    if (fromGlobalStore) manager.UseGeneric(true);
    std::unique_ptr<ChartSettingsRecord> record;
    // A missing or unreadable template leaves the record null, and the window still opens with a
    // null record.
    if (auto t = manager.Current().LoadTemplate(name)) record = ChartSettingsRecord::FromBytes(t->blob.data(), t->blob.size());
    return Open(doc, session, record.get(), host, head, parent);
}

CChartDlg* CChartDlg::OpenLastLayout(CLogDocument& doc, SessionRecord* session, IChartHost* host,
                                     CChartWindow** head, QWidget* parent) {
    const std::string store = LastLayoutStore(doc, host);
    // Without a layout store, no window opens.
    if (store.empty()) return nullptr;
    const std::optional<LoadedTemplate> t = TemplateStore(store, kTagRpc3).LoadTemplate(kHiddenTemplate);
    const std::unique_ptr<ChartSettingsRecord> record =
        t ? ChartSettingsRecord::FromBytes(t->blob.data(), t->blob.size()) : nullptr;
    // Without a stored last layout, no window opens and null is returned.
    return record ? Open(doc, session, record.get(), host, head, parent) : nullptr;
}

CChartDlg* CChartDlg::CreateForTable(CLogDocument& doc, SessionRecord* session, std::unique_ptr<CChartTable> table,
                                     IChartHost* host, CChartWindow** head, QWidget* parent) {
    auto* w = new CChartDlg(doc, session, nullptr, std::move(table), host, head, parent);
    w->show();
    return w;
}

void CChartDlg::Unlink() {
    if (!m_head) return;
    // The window is removed from the list, moving the head to the next window when this one is
    // first.
    if (*m_head == this) {
        *m_head = next;
    } else {
        for (CChartWindow* w = *m_head; w; w = w->next)
            if (w->next == this) {
                w->next = next;
                break;
            }
    }
    // Both links are cleared, so a second call returns at once.
    next = nullptr;
    m_head = nullptr;
}

// ---------------------------------------------------------------- menus and toolbar

QAction* CChartDlg::AddCommand(QMenu* menu, int id, const QString& text, const QKeySequence& key) {
    // The command id rides in the action's data. The shortcut applies only while this chart window
    // is active.
    QAction* a = menu->addAction(text);
    a->setData(id);
    if (!key.isEmpty()) {
        a->setShortcut(key);
        a->setShortcutContext(Qt::WindowShortcut);
    }
    connect(a, &QAction::triggered, this, [this, id] { OnCommand(id); });
    // m_actions maps ids to actions for Action, SetChecked and SetEnabled.
    m_actions[id] = a;
    return a;
}

QAction* CChartDlg::Action(int id) const {
    const auto it = m_actions.find(id);
    return it == m_actions.end() ? nullptr : it->second;
}

// Positions 0..6 follow the order of titles in BuildMenus; any other position gives null.
QMenu* CChartDlg::TopMenu(int position) const { return position >= 0 && position < 7 ? m_menus[position] : nullptr; }

void CChartDlg::BuildMenus() {
    const char* titles[7] = {"&File", "&Edit", "&Sessions", "&Table", "&View", "&Graphic", "&Colors"};
    for (int i = 0; i < 7; ++i) {
        m_menus[i] = menuBar()->addMenu(QString::fromLatin1(titles[i]));
        // Opening a menu sets m_inMenu and refreshes that menu's states. While it is set, live
        // sample updates and trace points leave the view alone.
        connect(m_menus[i], &QMenu::aboutToShow, this, [this, i] {
            m_inMenu = true;
            UpdateMenu(i);
        });
        connect(m_menus[i], &QMenu::aboutToHide, this, [this] { m_inMenu = false; });
    }
    QMenu* f = m_menus[0];
    AddCommand(f, kCmdNewUserChart, QStringLiteral("New user chart..."), QKeySequence(Qt::CTRL + Qt::Key_N));
    AddCommand(f, kCmdExportDif, QStringLiteral("Export Chart to .dif..."));
    AddCommand(f, kCmdPrint, QStringLiteral("Print..."), QKeySequence(Qt::CTRL + Qt::Key_P));
    QMenu* e = m_menus[1];
    AddCommand(e, kCmdEditSelection, QStringLiteral("Edit Selection"));
    AddCommand(e, kCmdCopyView, QStringLiteral("Copy Current View"));
    AddCommand(e, kCmdCopySelection, QStringLiteral("Copy Selection"), QKeySequence(Qt::CTRL + Qt::Key_C));
    AddCommand(e, kCmdPasteData, QStringLiteral("Paste Data"), QKeySequence(Qt::CTRL + Qt::Key_V));
    AddCommand(e, kCmdPasteSettings, QStringLiteral("Paste Settings"));
    e->addSeparator();
    AddCommand(e, kCmdSelectAllData, QStringLiteral("Select all Data"));
    AddCommand(e, kCmdSelectWholeChart, QStringLiteral("Select whole Chart"));
    AddCommand(e, kCmdBlendValues, QStringLiteral("Blend Values"));
    e->addSeparator();
    AddCommand(e, kCmdColumnLeft, QStringLiteral("New Column to left"));
    AddCommand(e, kCmdColumnRight, QStringLiteral("New Column to right"));
    AddCommand(e, kCmdRowAbove, QStringLiteral("New Row above"));
    AddCommand(e, kCmdRowBelow, QStringLiteral("New Row below"));
    AddCommand(e, kCmdDeleteSelection, QStringLiteral("Delete Selection"), QKeySequence(Qt::Key_Delete));
    e->addSeparator();
    AddCommand(e, kCmdLock, QStringLiteral("Lock Chart"))->setCheckable(true);
    AddCommand(e, kCmdRefresh, QStringLiteral("Refresh Chart"));
    QMenu* s = m_menus[2];
    AddCommand(s, kCmdAllSessions, QStringLiteral("Make table from all sessions"), QKeySequence(Qt::CTRL + Qt::Key_A))->setCheckable(true);
    AddCommand(s, kCmdCurrentSession, QStringLiteral("Make table from current session"))->setCheckable(true);
    AddCommand(s, kCmdSelectedOnly, QStringLiteral("Use only selected sections"))->setCheckable(true);
    s->addSeparator();
    QMenu* t = m_menus[3];
    AddCommand(t, kCmdTableSetup, QStringLiteral("Table Setup..."));
    AddCommand(t, kCmdTemplateManager, QStringLiteral("Chart Template Manager..."));
    AddCommand(t, kCmdCalculator, QStringLiteral("Chart Calculator..."));
    AddCommand(t, kCmdCalculatorLibrary, QStringLiteral("Chart Calculator Library..."), QKeySequence(Qt::CTRL + Qt::Key_M));
    AddCommand(t, kCmdRecalculateMath, QStringLiteral("Recalculate Math Charts"), QKeySequence(Qt::CTRL + Qt::Key_R));
    AddCommand(t, kCmdRenameUserChart, QStringLiteral("Change user chart name..."));
    AddCommand(t, kCmdRemoveUserChart, QStringLiteral("Remove user chart"));
    QMenu* v = m_menus[4];
    AddCommand(v, kCmdViewTable, QStringLiteral("View as Table"), QKeySequence(Qt::CTRL + Qt::Key_T))->setCheckable(true);
    AddCommand(v, kCmdView3D, QStringLiteral("View as 3D Graph"), QKeySequence(Qt::CTRL + Qt::Key_G))->setCheckable(true);
    AddCommand(v, kCmdOverlayOff, QStringLiteral("Overlay view Off"), QKeySequence(Qt::CTRL + Qt::Key_U));
    // The overlay submenu is filled by RebuildOverlayMenu, which can rerun whenever user charts
    // change.
    m_overlayMenu = v->addMenu(QStringLiteral("Overlay on current view"));
    QMenu* g = m_menus[5];
    AddCommand(g, kCmdShowSurface, QStringLiteral("Show surface plot"))->setCheckable(true);
    AddCommand(g, kCmdShowMesh, QStringLiteral("Show mesh"))->setCheckable(true);
    AddCommand(g, kCmdResetCamera, QStringLiteral("Reset Camera Position"));
    AddCommand(g, kCmdIndicateStdDev, QStringLiteral("Indicate Std. Dev."))->setCheckable(true);
    AddCommand(g, kCmdIndicateMinMax, QStringLiteral("Indicate Min/Max values"))->setCheckable(true);
    QMenu* c = m_menus[6];
    AddCommand(c, kCmdNoColor, QStringLiteral("No Color"))->setCheckable(true);
    AddCommand(c, kCmdColorAverage, QStringLiteral("Color by average value"))->setCheckable(true);
    AddCommand(c, kCmdColorStdDev, QStringLiteral("Color by Std. Deviation"))->setCheckable(true);
    AddCommand(c, kCmdColorCount, QStringLiteral("Color by Number of data points"))->setCheckable(true);
    c->addSeparator();
    // The "Color Schemes:" label is an action only so it shows in the menu; it stays disabled.
    AddCommand(c, kCmdSchemesLabel, QStringLiteral("Color Schemes:"))->setEnabled(false);
    AddCommand(c, kCmdRainbow, QStringLiteral("    Rainbow"))->setCheckable(true);
    AddCommand(c, kCmdWobniar, QStringLiteral("    Wobniar"))->setCheckable(true);
    AddCommand(c, kCmdPlanck, QStringLiteral("    Planck"))->setCheckable(true);
    AddCommand(c, kCmdWeather, QStringLiteral("    Weather"))->setCheckable(true);
}

void CChartDlg::BuildToolbar() {
    m_toolbar = addToolBar(QStringLiteral("Chart"));
    m_toolbar->setMovable(false);
    // Pictures keep all twelve entries visible at the window's default width.
    UseIconButtons(m_toolbar);
    struct Button {
        int id;
        ToolIcon icon;
    };
    // Entries with id 0 become separators.
    const Button buttons[] = {
        {kCmdCopyView, ToolIcon::CopyView},       {0, ToolIcon::Count},
        {kCmdViewTable, ToolIcon::TableView},     {kCmdView3D, ToolIcon::View3D},
        {0, ToolIcon::Count},                     {kCmdNoColor, ToolIcon::NoColor},
        {kCmdColorAverage, ToolIcon::ColorAverage}, {0, ToolIcon::Count},
        {kCmdCalculatorLibrary, ToolIcon::ChartLibrary}, {kCmdNewUserChart, ToolIcon::NewUserChart},
        {kCmdTableSetup, ToolIcon::TableSetup},   {kCmdPrint, ToolIcon::Print},
    };
    for (const Button& b : buttons) {
        if (b.id == 0) {
            m_toolbar->addSeparator();
            continue;
        }
        // The button is the menu item itself; its tooltip is the item's text.
        QAction* a = Action(b.id);
        // The toolbar shows the menu's own action, so checked and enabled states stay shared
        // between menu and button.
        SetToolIcon(a, b.icon, a->text());
        m_toolbar->addAction(a);
    }
}

void CChartDlg::BuildPanels() {
    // The legend starts from the main table's value channel, and redraws the view through the
    // callback after a limit changes.
    m_legend = new CChartLegendWnd(ValueChannelOf(m_model->Main()), [this] { RedrawView(); }, m_client);
    m_tabs = new QTabBar(m_client);
    m_tabs->setExpanding(false);
    // However the tab changes (click, wheel, arrow keys), the view follows it.
    connect(m_tabs, &QTabBar::currentChanged, this, [this](int index) {
        // The tab's data holds the chart code. Changes made while RebuildTabs runs are ignored.
        if (!m_rebuildingTabs && index >= 0) OnTabSelected(m_tabs->tabData(index).toInt());
    });
    m_view = new CChartViewWnd(this, m_client);
    m_readout = new CChartCellInfoWnd(this, m_client);
    m_splitter = CSplitterBar::CreateInChartWnd(*this, QRect(), m_client);
    LayoutPanels(m_panelWidth, false);
}

// ---------------------------------------------------------------- layout

int CChartDlg::GetPanelWidth() const { return m_panelWidth; }

void CChartDlg::LayoutPanels(int width, bool splitterOnly) {
    const QRect c = m_client->rect();
    // The view and tabs begin just right of the fixed-width legend.
    const int viewLeft = kLegendWidth + 2;
    // The width asked for is kept; a narrow window shows less of it.
    m_panelWidth = std::max(5, width);
    // Example: client right edge 800 and viewLeft 126 allow at most (800 - 126) / 2 = 337. A
    // request of 500 is shown at 337. While the client is hidden, 500 is kept; once it is visible,
    // 337 is stored.
    width = std::max(5, std::min(m_panelWidth, std::max(5, (c.right() - viewLeft) / 2)));
    if (m_client->isVisible()) m_panelWidth = width;
    const int readoutLeft = c.right() + 1 - width;
    if (splitterOnly) {
        // A splitter drag only moves the splitter. The panels are laid out again when called
        // without splitterOnly.
        m_splitter->setGeometry(readoutLeft - 2, kTabsHeight, 2, std::max(0, c.height() - kTabsHeight));
        return;
    }
    m_legend->setGeometry(0, 0, kLegendWidth, c.height());
    m_readout->setGeometry(readoutLeft, kTabsHeight, width, std::max(0, c.height() - kTabsHeight));
    m_splitter->setGeometry(readoutLeft - 2, kTabsHeight, 2, std::max(0, c.height() - kTabsHeight));
    m_view->setGeometry(viewLeft, kTabsHeight, std::max(0, readoutLeft - 2 - viewLeft), std::max(0, c.height() - kTabsHeight));
    m_tabs->setGeometry(viewLeft, 0, std::max(0, readoutLeft - 2 - viewLeft), kTabsHeight);
}

void CChartDlg::resizeEvent(QResizeEvent* e) {
    QMainWindow::resizeEvent(e);
    // Resize events can arrive before BuildPanels has created the view.
    if (m_view) LayoutPanels(m_panelWidth, false);
}

// ---------------------------------------------------------------- titles, tabs, overlay menu

std::string CChartDlg::FormatTitle(bool withLog, bool printForm) const {
    const CChartTable& t = m_model->Main();
    auto name = [&](const CChannel* c) { return c ? c->name : std::string(); };
    const std::string v = t.ValueChannel() ? t.ValueChannel()->name : t.ValueName();
    const std::string h = name(t.AxisChannel(kHorizontalAxis)), r = name(t.AxisChannel(kVerticalAxis));
    // The print form is "value-chart (horizontal-vertical)".
    if (printForm) return v + "-chart (" + h + "-" + r + ")";
    std::string title = FillText(LoadString(kStrChartTitle), {v, h, r});
    // Only a window with a host adds the log name and session to its title.
    if (withLog && m_host) title += " - " + m_doc.shortName + "-" + GetSessionName(m_session);
    return title;
}

void CChartDlg::UpdateTitle() { setWindowTitle(FromCp1252(FormatTitle(false, false))); }

void CChartDlg::RebuildTabs() {
    // The tabs are made to match what the view shows; making them shows nothing new.
    m_rebuildingTabs = true;
    while (m_tabs->count() > 0) m_tabs->removeTab(0);
    for (int s = 0; s < kChartStatistics; ++s)
        m_tabs->setTabData(m_tabs->addTab(QString::fromStdString(StatisticName(s))), kMainChartIndexBase + s);
    // The statistic tabs are added first, at indices 0 onward, so the shown statistic number is
    // also its tab index when no user chart is shown.
    int current = m_model->shownUserChart < 0 ? m_model->shownStatistic : -1;
    for (int k = 0; k < kMaxUserCharts; ++k)
        if (const CChartTable* u = m_model->UserChart(k)) {
            const int index = m_tabs->addTab(FromCp1252(u->userName));
            m_tabs->setTabData(index, k);
            if (k == m_model->shownUserChart) current = index;
        }
    // When the shown user chart has no tab, the current tab is not set here.
    if (current >= 0) m_tabs->setCurrentIndex(current);
    m_rebuildingTabs = false;
}

void CChartDlg::OnTabSelected(int code) {
    // A user chart below the base, else a statistic of the main table.
    if (code < kMainChartIndexBase) {
        ShowUserChart(code);
        return;
    }
    // Leaving a user chart clears it in the view before the statistic is shown.
    if (m_model->shownUserChart >= 0) m_view->SetUserChart(-1);
    m_view->SetShownStatistic(code - kMainChartIndexBase);
}

void CChartDlg::RebuildOverlayMenu() {
    m_overlayMenu->clear();
    auto add = [this](int id, const std::string& text) {
        QAction* a = m_overlayMenu->addAction(FromCp1252(text));
        a->setCheckable(true);
        a->setData(id);
        connect(a, &QAction::triggered, this, [this, id] { OnCommand(id); });
        m_actions[id] = a;
    };
    // clear() drops the old overlay actions, so their ids are removed from m_actions before new
    // ones are added.
    for (int id = kCmdOverlayFirst; id <= kCmdOverlayLast; ++id) m_actions.erase(id);
    // Overlay ids hold the statistics first, then user chart k at kChartStatistics + k; OnCommand
    // and UpdateMenu undo the same mapping.
    for (int s = 0; s < kChartStatistics; ++s) add(kCmdOverlayFirst + s, GetChartName(kMainChartIndexBase + s));
    for (int k = 0; k < kMaxUserCharts; ++k)
        if (const CChartTable* u = m_model->UserChart(k)) add(kCmdOverlayFirst + kChartStatistics + k, u->userName);
}

const CChartTable* CChartDlg::ShownUserTable() const { return m_model->UserChart(m_model->shownUserChart); }

std::string CChartDlg::UserChartName(int index) const {
    const CChartTable* u = m_model->UserChart(index);
    return u ? u->userName : std::string();
}

void CChartDlg::RedrawView() {
    m_view->viewport()->update();
    // The scene takes the legend's colours again (a dragged limit).
    if (m_view->Is3D()) m_view->SetColoring(m_legend->ColorStatistic());
}

void CChartDlg::InvalidateView() {
    m_model->InvalidateView();
    m_view->Relayout();
    m_readout->viewport()->update();
}

// ---------------------------------------------------------------- sessions

void CChartDlg::SetSessionMembership(SessionRecord* session, bool allSessions, bool member) {
    // A null session with allSessions false matches no session.
    for (SessionRecord* s = m_doc.sessions; s; s = s->next)
        if (allSessions || s == session) {
            if (member) s->unused |= m_bit;
            else s->unused &= ~m_bit;
        }
    FillSessionsMenu();
}

void CChartDlg::FillSessionsMenu() {
    QMenu* menu = m_menus[2];
    // The menu is refilled, then every session item is checked from the window's bit. Items are
    // disconnected before reconnecting, so refills do not stack handlers.
    FillSessionMenu(m_doc, menu, kCmdSessionFirst - 1, m_session);
    int members = 0, sessions = 0;
    SessionRecord* only = nullptr;
    for (QAction* a : menu->actions()) {
        const int id = a->data().toInt();
        // This id window matches the one OnCommand uses for session items.
        if (id < kCmdSessionFirst || id >= kCmdSessionFirst + 999) continue;
        SessionRecord* s = GetSessionAt(id - kCmdSessionFirst, m_doc.sessions);
        const bool member = s && (s->unused & m_bit) != 0;
        a->setCheckable(true);
        a->setChecked(member);
        disconnect(a, &QAction::triggered, this, nullptr);
        connect(a, &QAction::triggered, this, [this, id] { OnCommand(id); });
    }
    for (SessionRecord* s = m_doc.sessions; s; s = s->next) {
        ++sessions;
        if (s->unused & m_bit) {
            ++members;
            only = s;
        }
    }
    SessionRecord* logCurrent = m_host ? m_host->CurrentSession() : m_session;
    // "All sessions" is checked only when at least one session exists and every session is a
    // member. "Current session" is checked only when exactly one member exists and it is the
    // host's current session, or this window's own session when there is no host.
    SetChecked(kCmdAllSessions, sessions > 0 && members == sessions);
    SetChecked(kCmdCurrentSession, members == 1 && only == logCurrent);
    SetChecked(kCmdSelectedOnly, m_model->Main().selectedOnly);
}

void CChartDlg::Rebuild() {
    FillSessionsMenu();
    // Membership can change before this call, so the table is recomputed before the title and view
    // are redrawn.
    m_model->Main().Recalculate();
    UpdateTitle();
    InvalidateView();
}

void CChartDlg::RefreshForCurrentSession() {
    // A locked chart keeps its session through a redraw of the log window.
    if (m_host && !m_model->locked) {
        int members = 0;
        SessionRecord* member = nullptr;
        for (SessionRecord* s = m_doc.sessions; s; s = s->next)
            if (s->unused & m_bit) {
                ++members;
                member = s;
            }
        SessionRecord* current = m_host->CurrentSession();
        // Only a chart of one session or none follows the host's current session; a chart over
        // several sessions keeps its own.
        if (members <= 1 && member != current && current) m_session = current;
    }
    Rebuild();
}

void CChartDlg::OnSessionChanged(SessionRecord* session, bool forced) {
    if (m_model->locked && !forced) return;
    // In current-session mode, the bit moves to the new session. Otherwise membership stays as it
    // was.
    if (Action(kCmdCurrentSession)->isChecked() && session) {
        for (SessionRecord* s = m_doc.sessions; s; s = s->next) s->unused &= ~m_bit;
        session->unused |= m_bit;
    }
    if (session) m_session = session;
    RefreshForCurrentSession();
    m_view->OnSessionChanged(session);
    // Count colouring takes its bar range from the counts, so it is derived again after the data
    // changes.
    if (m_legend->ColorStatistic() == kStatCount) ColorByCount();
}

void CChartDlg::SessionRemoved(const SessionRecord* gone, SessionRecord* replacement) {
    m_model->ForgetSession(gone);
    // A lock holds a session, not a freed one: the chart moves on to the
    // replacement. A chart left member of no session counts the replacement.
    if (m_session != gone || !replacement) return;
    m_session = replacement;
    bool member = false;
    // The loop stops at the first session still carrying the bit.
    for (const SessionRecord* s = m_doc.sessions; s && !member; s = s->next) member = (s->unused & m_bit) != 0;
    if (!member) replacement->unused |= m_bit;
    // Forced, so a locked chart still moves off the removed session.
    OnSessionChanged(replacement, true);
}

void CChartDlg::OnChannelChanged(int slot) {
    const CChartTable& t = m_model->Main();
    // Each of the two axes and the value channel that use the changed slot is reset and rebuilt,
    // so a slot used twice rebuilds twice.
    for (int which : {int(kHorizontalAxis), int(kVerticalAxis), kValueChannel}) {
        const int used = which == kValueChannel ? t.ValueSlot() : t.Axis(which).channelIndex;
        if (used != slot) continue;
        m_model->SetChannel(which, slot);
        Rebuild();
        m_view->OnAxisChanged(which);
    }
    RedrawView();
}

void CChartDlg::AppendSamplesLive(SessionRecord* session, bool markNewest) {
    // Without marking, the current cell is cleared before the append. With marking, it moves to
    // the table's last cell after the append.
    if (!markNewest) m_view->SetCurrentCell(-1, -1);
    m_model->AppendSamples(session);
    if (markNewest) m_view->SetCurrentCell(m_model->Main().lastColumn, m_model->Main().lastRow);
    // While a menu is open, the view skips the new samples; the readout still repaints.
    if (!m_inMenu) m_view->OnSamplesAdded(session);
    m_readout->viewport()->update();
}

void CChartDlg::RefreshAfterSetChange() {
    m_model->Main().Recalculate();
    m_view->OnSessionChanged(m_session);
    FillSessionsMenu();
    UpdateTitle();
    if (m_legend->ColorStatistic() == kStatCount) ColorByCount();
    InvalidateView();
}

// ---------------------------------------------------------------- CChartWindow

std::unique_ptr<ChartSettingsRecord> CChartDlg::SaveSettings() const {
    // The record carries the window's placement as it stands.
    const QRect r = normalGeometry().isValid() ? normalGeometry() : geometry();
    // r is the normal (restored) geometry when Qt has one, so a maximized window stores its
    // restored size plus the maximized flag.
    WindowGeometry g;
    g.x = r.x();
    g.y = r.y();
    g.width = r.width();
    g.height = r.height();
    g.minimized = isMinimized();
    g.maximized = isMaximized();
    const auto bytes = EncodeWindowPlacement(FromGeometry(g));
    std::copy(bytes.begin(), bytes.end(), m_model->placement);
    m_model->placementValid = true;
    // The camera is taken only while the 3-D scene shows; otherwise the model keeps its last
    // camera.
    if (m_view->Is3D()) m_model->camera = m_view->CurrentCamera();
    return m_model->SaveSettings();
}

// The key is "horizontal,vertical,value", using channel names or the table's value name.
std::string CChartDlg::FormatKey() const {
    const CChartTable& t = m_model->Main();
    auto name = [&](const CChannel* c) { return c ? c->name : std::string(); };
    return name(t.AxisChannel(kHorizontalAxis)) + "," + name(t.AxisChannel(kVerticalAxis)) + "," +
           (t.ValueChannel() ? t.ValueChannel()->name : t.ValueName());
}

void CChartDlg::BringToFront() {
    if (isMinimized()) showNormal();
    show();
    raise();
    activateWindow();
}

bool CChartDlg::UsesChannel(int slot) const {
    const CChartTable& t = m_model->Main();
    return t.Axis(kHorizontalAxis).channelIndex == slot || t.Axis(kVerticalAxis).channelIndex == slot || t.ValueSlot() == slot;
}

void CChartDlg::RequestClose() {
    // The close is queued, so it runs after the caller has returned.
    QMetaObject::invokeMethod(this, [this] { close(); }, Qt::QueuedConnection);
}

void CChartDlg::PostTracePoint(SessionRecord* session, int sample, int flag) {
    // Trace points are dropped while a menu is open or tracing is off.
    if (m_inMenu || !m_view->TraceEnabled()) return;
    // flag 1: a position to mark; 0 only takes the old mark away.
    QMetaObject::invokeMethod(
        this,
        [this, session, sample, flag] {
            // The session may have been deleted since the point was posted.
            for (SessionRecord* s = m_doc.sessions; s; s = s->next)
                if (s == session) return m_view->DrawTracePoint(session, sample, flag != 0);
            // A session that is gone clears the mark.
            m_view->DrawTracePoint(nullptr, -1, false);
        },
        Qt::QueuedConnection);
}

void CChartDlg::Park(bool hidden) {
    // Repeating the current state does nothing.
    if (hidden == m_hidden) return;
    m_hidden = hidden;
    if (hidden) hide();
    else show();
}

int CChartDlg::AddUserChart(const std::string* name) {
    const int slot = m_model->AddUserChart(name);
    // A negative slot means no chart was added, so the overlay menu stays as it is.
    if (slot >= 0) RebuildOverlayMenu();
    return slot;
}

void CChartDlg::ShowUserChart(int index) {
    m_model->ShowUserChart(index);
    m_view->SetUserChart(index);
    RebuildTabs();
    RedrawView();
}

void CChartDlg::RefreshUserCharts() {
    RebuildOverlayMenu();
    RebuildTabs();
    InvalidateView();
}

// ---------------------------------------------------------------- closing

void CChartDlg::StoreHiddenTemplate() {
    auto record = SaveSettings();
    if (!record) return;
    const std::string path = LastLayoutStore(m_doc, m_host);
    if (path.empty()) return;
    TemplateStore store(path, kTagRpc3);
    // Every template of the hidden name is deleted before saving, so only one last layout remains.
    store.DeleteAllNamed(kHiddenTemplate);
    if (!store.SaveChartTemplate(kHiddenTemplate, record->ToBytes()) || !m_host) return;
    // The host receives the bytes as stored, read back from the store.
    if (const std::optional<LoadedTemplate> t = store.LoadTemplate(kHiddenTemplate))
        m_host->LastLayoutStored(path, t->blob);
}

void CChartDlg::closeEvent(QCloseEvent* e) {
    // A second close is accepted without repeating the shutdown.
    if (m_closed) {
        e->accept();
        return;
    }
    m_closed = true;
    m_view->SetClosing();
    // The window returns to the table view before its settings are saved.
    ViewAsTable();
    if (m_saveOnClose) StoreHiddenTemplate();
    Unlink();
    // The bit is returned here, and m_closed keeps the destructor from clearing it again.
    m_doc.flagBits &= ~m_bit;
    e->accept();
    hide();
    // A host takes the closed window through ChartClosed. Without one, the window deletes itself
    // later.
    if (m_host) m_host->ChartClosed(this);
    else deleteLater();
}

// ---------------------------------------------------------------- commands

void CChartDlg::SetChecked(int id, bool on) {
    if (QAction* a = Action(id)) {
        // Any action checked through here becomes checkable first.
        a->setCheckable(true);
        a->setChecked(on);
    }
}

void CChartDlg::SetEnabled(int id, bool on) {
    if (QAction* a = Action(id)) a->setEnabled(on);
}

void CChartDlg::ViewAsTable() {
    // The Graphic menu is disabled in table view, and the Table menu is enabled.
    m_view->Build3DView(0);
    m_menus[5]->setEnabled(false);
    m_menus[3]->setEnabled(true);
    SetEnabled(kCmdTableSetup, true);
    SetChecked(kCmdViewTable, true);
    SetChecked(kCmdView3D, false);
}

void CChartDlg::ViewAs3D() {
    // The menus and checks follow whether a 3-D scene actually came up, not what was asked for.
    m_view->Build3DView(1);
    const bool scene = m_view->Is3D();
    m_menus[5]->setEnabled(scene);
    m_menus[3]->setEnabled(!scene);
    SetEnabled(kCmdTableSetup, !scene);
    SetChecked(kCmdViewTable, !scene);
    SetChecked(kCmdView3D, scene);
}

void CChartDlg::SetColoring(int statistic) {
    m_legend->SetColorStatistic(statistic);
    m_view->SetColoring(statistic);
    SetChecked(kCmdNoColor, statistic < 0);
    // "Color by average" is checked for any statistic here; UpdateMenu refines the checks when the
    // menu opens.
    SetChecked(kCmdColorAverage, statistic >= 0);
}

void CChartDlg::ColorByCount() {
    float lo = 0, hi = 0;
    m_model->Main().GetStatisticRange(kStatCount, &lo, &hi);
    // Counts below 10 widen the bar to 1..100, so the log scale has room. Example: a maximum count
    // of 4 gives 1..100.
    if (hi < 10.0f) hi = 100.0f;
    // The range and limits are set before switching to counts, because SetColorStatistic keeps
    // them for counts and derives the label step from the high limit.
    m_legend->SetRange(1.0f, hi);
    m_legend->Model().SetLimits(1.0f, hi);
    SetColoring(kStatCount);
}

void CChartDlg::SetScheme(int scheme) {
    m_legend->SetColorScheme(scheme);
    // The view recolours with the new scheme and the unchanged statistic.
    m_view->SetColoring(m_legend->ColorStatistic());
}

void CChartDlg::InsertBin(int id) {
    const auto& sel = m_model->selection;
    if (!sel) return;
    const bool columns = id == kCmdColumnLeft || id == kCmdColumnRight;
    // Columns are inserted only for a whole-column selection (top -1), and rows only for a
    // whole-row selection (left -1).
    if (columns ? sel->top != -1 : sel->left != -1) return;
    switch (id) {
    case kCmdColumnLeft: m_model->InsertBin(kHorizontalAxis, sel->left, true); break;
    // Right and bottom are exclusive, so right - 1 is the last selected column and bottom - 1 the
    // last selected row.
    case kCmdColumnRight: m_model->InsertBin(kHorizontalAxis, sel->right - 1, false); break;
    case kCmdRowAbove: m_model->InsertBin(kVerticalAxis, sel->top, true); break;
    default: m_model->InsertBin(kVerticalAxis, sel->bottom - 1, false); break;
    }
    const CChartTable& t = m_model->Main();
    const int at = t.lastInsertedBin;
    // When a bin was inserted, the selection moves to the new whole column or row.
    if (at >= 0) {
        if (columns) m_model->selection = ChartCellRect{at, -1, at + 1, t.Rows()};
        else m_model->selection = ChartCellRect{-1, at, t.Columns(), at + 1};
    }
    InvalidateView();
}

void CChartDlg::DeleteSelection() {
    auto& sel = m_model->selection;
    if (!sel || (sel->left == -1 && sel->top == -1)) return;
    // A block of cells clears only cells of the shown user chart, clipped to its size; with no
    // user chart shown, nothing happens.
    if (sel->left != -1 && sel->top != -1) {
        CChartTable* user = m_model->UserChart(m_model->shownUserChart);
        if (!user) return;
        for (int j = sel->top; j < std::min(sel->bottom, user->Rows()); ++j)
            for (int i = sel->left; i < std::min(sel->right, user->Columns()); ++i) user->ClearCell(i, j);
        InvalidateView();
        return;
    }
    // While a cell is being edited, Delete clears the edit text instead of removing a bin.
    if (m_view->EditActive()) {
        m_view->ClearEditText();
        return;
    }
    const CChartTable& t = m_model->Main();
    if (sel->top == -1) {
        // The index is clamped before and after the deletion, so the selection stays on a valid
        // bin. Deleting the last column selects the new last one.
        const int left = std::min(sel->left, t.Columns() - 1);
        m_model->DeleteBin(kHorizontalAxis, left);
        const int at = std::min(left, t.Columns() - 1);
        sel = ChartCellRect{at, -1, at + 1, t.Rows()};
    } else {
        const int top = std::min(sel->top, t.Rows() - 1);
        m_model->DeleteBin(kVerticalAxis, top);
        const int at = std::min(top, t.Rows() - 1);
        sel = ChartCellRect{-1, at, t.Columns(), at + 1};
    }
    InvalidateView();
}

std::optional<std::string> CChartDlg::AskChartName(const std::string& proposal) {
    CChartNameDlg dlg(proposal, this);
    if (dlg.exec() != QDialog::Accepted) return std::nullopt;
    return dlg.Name();
}

void CChartDlg::TableSetup() {
    // The dialog edits a copy, and the model changes only through ApplySettings below.
    CChartTable copy = m_model->Main();
    CChartSettingsDlg dlg(m_doc, &copy, m_bit, this);
    const bool ok = dlg.exec() == QDialog::Accepted;
    // A channel chosen before Cancel stays with its default bins.
    if (!ok && !dlg.ChannelChanged()) return;
    ChartMainTable settings{};
    copy.GetSettings(&settings);
    m_model->ApplySettings(settings);
    m_model->Main().Recalculate();
    // The legend takes the value channel again, since Table Setup can change it.
    m_legend->SetChannel(ValueChannelOf(m_model->Main()));
    UpdateTitle();
    InvalidateView();
}

void CChartDlg::RunTemplateManager() {
    TemplateManager manager(kTagRpc3, m_host ? m_host->GenericTemplateStore() : std::string(), m_doc.filePath);
    auto dlg = CTemplateManagerDlg::CreateForChart(
        manager,
        [this] {
            // The template manager saves this window's current settings, placement included,
            // through this callback.
            auto r = SaveSettings();
            return r ? r->ToBytes() : std::vector<uint8_t>();
        },
        this);
    dlg->exec();
}

void CChartDlg::RunCalculator() {
    ChartWindowFormulas formulas(*this);
    const std::unique_ptr<CMathTraceDlg> dlg(CMathTraceDlg::CreateForChart(&formulas, this));
    dlg->exec();
    // The calculator can add or remove user charts, so the view is set again to the model's shown
    // chart.
    m_view->SetUserChart(m_model->shownUserChart);
    RefreshUserCharts();
}

void CChartDlg::RunCalculatorLibrary() {
    ChartWindowFormulas formulas(*this);
    CMathLibraryDlg dlg(LibraryKind::Chart, m_host ? m_host->FormulaLibraryFolder() : std::string(), false, this);
    dlg.chart = &formulas;
    dlg.exec();
    m_view->SetUserChart(m_model->shownUserChart);
    RefreshUserCharts();
}

void CChartDlg::CopyToClipboard(const ChartClipboard& data) {
    auto* mime = new QMimeData;
    // The clipboard carries the DIF bytes under their own type, plus a plain-text form.
    mime->setData(QString::fromLatin1(kDifMime), QByteArray::fromStdString(data.dif));
    mime->setText(QString::fromLatin1(data.text.c_str()));
    QApplication::clipboard()->setMimeData(mime);
}

void CChartDlg::Paste(bool settings) {
    const QMimeData* mime = QApplication::clipboard()->mimeData();
    if (!mime || !mime->hasText()) return;
    // Clipboard text is read as Latin-1.
    const std::string text = mime->text().toLatin1().toStdString();
    if (settings) {
        if (m_model->PasteSettings(text)) RefreshUserCharts();
        return;
    }
    const int slot = m_model->PasteData(text);
    // Pasted data goes into a user chart slot, which is then shown. A negative slot means nothing
    // was pasted.
    if (slot >= 0) {
        RefreshUserCharts();
        ShowUserChart(slot);
    }
}

void CChartDlg::ExportDif() {
    // The same question as the log window's exports: a typed name keeps the
    // ".dif" type whatever dots it holds of its own.
    const std::string path =
        AskSavePath(this, QStringLiteral("Export Chart"), m_host ? m_host->LogFolder() : std::string(),
                    FileNameOfText(FormatTitle(false, true)), QStringLiteral("DIF files (*.dif)"));
    if (path.empty()) return;
    m_model->ExportDif(path);
}

void CChartDlg::Print() {
    // The host says where the print goes; it asks for the PDF's name when no
    // printer is installed, proposing the chart's printed name.
    std::string pdf;
    // Without a host, or when the host declines, nothing is printed.
    if (!m_host || !m_host->ChoosePrintTarget(this, FormatTitle(false, true), &pdf)) return;
    // The log's file name reads as the file system's; the rest is record text.
    QString title = FromCp1252(FormatTitle(false, false));
    if (m_host)
        title += QStringLiteral(" - ") + PathToQString(m_doc.shortName) + FromCp1252("-" + GetSessionName(m_session));
    const QString written = m_view->Print(title, PathToQString(pdf), QString());
    // A non-empty path returned by the view means the chart went to that PDF.
    if (!written.isEmpty())
        ShowUnicodeMessage("No printer is installed: the chart was printed to " + PathText(PathFromQString(written)));
}

void CChartDlg::OnCommand(int id) {
    // A session item toggles this window's bit on that session.
    if (id >= kCmdSessionFirst && id < kCmdSessionFirst + 999) {
        SessionRecord* s = GetSessionAt(id - kCmdSessionFirst, m_doc.sessions);
        if (!s) return;
        SetSessionMembership(s, false, (s->unused & m_bit) == 0);
        RefreshAfterSetChange();
        return;
    }
    if (id >= kCmdOverlayFirst && id <= kCmdOverlayLast) {
        const int k = id - kCmdOverlayFirst;
        // Statistics map to codes from kMainChartIndexBase; user charts map to their slot, and
        // only a slot holding a chart is used.
        if (k < kChartStatistics) m_view->SetOverlay(kMainChartIndexBase + k);
        else if (m_model->UserChart(k - kChartStatistics)) m_view->SetOverlay(k - kChartStatistics);
        return;
    }
    auto& sel = m_model->selection;
    switch (id) {
    case kCmdNewUserChart: {
        const std::string proposal = m_model->ProposeUserChartName();
        // An empty proposal ends the command without asking for a name.
        if (proposal.empty()) return;
        const auto name = AskChartName(proposal);
        if (!name) return;
        const int slot = AddUserChart(&*name);
        if (slot >= 0) ShowUserChart(slot);
        return;
    }
    case kCmdRenameUserChart: {
        const int slot = m_model->shownUserChart;
        if (slot < 0) return;
        const auto name = AskChartName(UserChartName(slot));
        if (name && m_model->RenameUserChart(slot, *name)) RefreshUserCharts();
        return;
    }
    case kCmdRemoveUserChart: {
        const int slot = m_model->shownUserChart;
        if (slot < 0) return;
        m_model->RemoveUserChart(slot);
        // Removing a chart can change which user chart the model shows.
        m_view->SetUserChart(m_model->shownUserChart);
        RefreshUserCharts();
        return;
    }
    case kCmdExportDif: ExportDif(); return;
    case kCmdPrint: Print(); return;
    case kCmdCopyView: CopyToClipboard(m_model->CopyCurrentView()); return;
    case kCmdCopySelection:
        // Copying needs a selection in the view.
        if (m_view->HasSelection()) CopyToClipboard(m_model->CopyToClipboard(*sel));
        return;
    case kCmdPasteData: Paste(false); return;
    case kCmdPasteSettings: Paste(true); return;
    // "Select all data" covers cells 0..size, while "select whole chart" starts at -1 so the
    // headers are included.
    case kCmdSelectAllData: sel = ChartCellRect{0, 0, m_model->Main().Columns(), m_model->Main().Rows()}; RedrawView(); return;
    case kCmdSelectWholeChart: sel = ChartCellRect{-1, -1, m_model->Main().Columns(), m_model->Main().Rows()}; RedrawView(); return;
    case kCmdBlendValues:
        if (CChartTable* u = m_model->UserChart(m_model->shownUserChart); u && sel) {
            u->BlendValues(*sel);
            InvalidateView();
        }
        return;
    case kCmdColumnLeft: case kCmdColumnRight: case kCmdRowAbove: case kCmdRowBelow: InsertBin(id); return;
    case kCmdDeleteSelection: DeleteSelection(); return;
    case kCmdLock:
        // A locked chart also disables the Sessions menu.
        m_model->locked = !m_model->locked;
        SetChecked(kCmdLock, m_model->locked);
        m_menus[2]->setEnabled(!m_model->locked);
        return;
    // Refresh follows the log window's session even while the chart is locked.
    case kCmdRefresh: OnSessionChanged(m_host && m_host->CurrentSession() ? m_host->CurrentSession() : m_session, true); return;
    case kCmdAllSessions: SetSessionMembership(nullptr, true, true); RefreshAfterSetChange(); return;
    case kCmdCurrentSession:
        // Every membership is cleared before this window's own session is added.
        SetSessionMembership(nullptr, true, false);
        SetSessionMembership(m_session, false, true);
        RefreshAfterSetChange();
        return;
    case kCmdSelectedOnly:
        m_model->SetSelectedOnly(!m_model->Main().selectedOnly);
        RefreshAfterSetChange();
        return;
    case kCmdTableSetup: TableSetup(); return;
    case kCmdTemplateManager: RunTemplateManager(); return;
    case kCmdViewTable: ViewAsTable(); return;
    case kCmdView3D: ViewAs3D(); return;
    case kCmdShowSurface: m_view->ShowSurface(!m_view->SurfaceShown()); return;
    case kCmdShowMesh: m_view->ShowMesh(!m_view->MeshShown()); return;
    case kCmdResetCamera:
        InitDefaultChartCamera(&m_model->camera);
        m_view->ApplyCamera(m_model->camera);
        return;
    // Choosing the indicator already shown turns it off.
    case kCmdIndicateStdDev: m_view->SetIndicator(m_view->IndicatorKind() == kIndicatorStdDev ? kIndicatorNone : kIndicatorStdDev); return;
    case kCmdIndicateMinMax: m_view->SetIndicator(m_view->IndicatorKind() == kIndicatorMinMax ? kIndicatorNone : kIndicatorMinMax); return;
    case kCmdCalculator: RunCalculator(); return;
    case kCmdCalculatorLibrary: RunCalculatorLibrary(); return;
    case kCmdOverlayOff:
        if (m_view->Overlay() >= 0) m_view->SetOverlay(-1);
        return;
    case kCmdNoColor: SetColoring(-1); return;
    case kCmdColorAverage: SetColoring(kStatAverage); return;
    case kCmdColorStdDev: SetColoring(kStatStdDev); return;
    case kCmdColorCount: ColorByCount(); return;
    case kCmdRainbow: SetScheme(kSchemeRainbow); return;
    case kCmdWobniar: SetScheme(kSchemeWobniar); return;
    case kCmdPlanck: SetScheme(kSchemePlanck); return;
    case kCmdWeather: SetScheme(kSchemeWeather); return;
    default: return;  // Edit Selection, Recalculate Math Charts: no action in this window
    }
}

void CChartDlg::UpdateMenu(int position) {
    const bool table = !m_view->Is3D();
    const auto& sel = m_model->selection;
    const bool user = m_model->shownUserChart >= 0;
    // S is the view's own selection flag. H is a whole-row or whole-column selection in table
    // view. T is text on the clipboard in table view.
    const bool S = m_view->HasSelection();
    const bool H = table && sel && (sel->left == -1 || sel->top == -1);
    const QMimeData* mime = QApplication::clipboard()->mimeData();
    const bool T = table && mime && mime->hasText();
    switch (position) {
    case 0: SetEnabled(kCmdNewUserChart, table); break;
    case 1: {
        SetEnabled(kCmdEditSelection, S && table && (H || user));
        SetEnabled(kCmdDeleteSelection, S && table && (H || user));
        SetEnabled(kCmdPasteData, T && user);
        SetEnabled(kCmdPasteSettings, T);
        SetEnabled(kCmdCopySelection, S && table);
        SetEnabled(kCmdRowAbove, H && sel->left == -1);
        SetEnabled(kCmdRowBelow, H && sel->left == -1);
        SetEnabled(kCmdColumnLeft, H && sel->top == -1);
        SetEnabled(kCmdColumnRight, H && sel->top == -1);
        // Blending needs a single row or a single column of more than two cells. Example: 1×5
        // qualifies, but 2×2 and 1×2 do not.
        bool blend = S && table && (H || user) && sel->left != -1 && sel->top != -1;
        if (blend) {
            const int w = sel->right - sel->left, h = sel->bottom - sel->top;
            blend = (h == 1 && w > 2) || (w == 1 && h > 2);
        }
        SetEnabled(kCmdBlendValues, blend);
        break;
    }
    case 2: FillSessionsMenu(); break;
    case 3:
        SetEnabled(kCmdRenameUserChart, user);
        SetEnabled(kCmdRemoveUserChart, user);
        break;
    case 4:
        SetChecked(kCmdViewTable, table);
        SetChecked(kCmdView3D, !table);
        SetEnabled(kCmdOverlayOff, m_view->Overlay() >= 0);
        for (auto& [id, a] : m_actions)
            if (id >= kCmdOverlayFirst && id <= kCmdOverlayLast) {
                const int k = id - kCmdOverlayFirst;
                // This reverses the overlay id mapping of RebuildOverlayMenu, so the check marks
                // the overlay the view shows.
                const int code = k < kChartStatistics ? kMainChartIndexBase + k : k - kChartStatistics;
                a->setChecked(code == m_view->Overlay());
            }
        break;
    case 5:
        SetChecked(kCmdShowSurface, m_view->SurfaceShown());
        SetChecked(kCmdShowMesh, m_view->MeshShown());
        SetChecked(kCmdIndicateStdDev, m_view->IndicatorKind() == kIndicatorStdDev);
        SetChecked(kCmdIndicateMinMax, m_view->IndicatorKind() == kIndicatorMinMax);
        break;
    case 6: {
        const int stat = m_legend->ColorStatistic();
        // Schemes are enabled only while colouring; the label is disabled again after the loop.
        for (int id : {int(kCmdSchemesLabel), int(kCmdRainbow), int(kCmdWobniar), int(kCmdPlanck), int(kCmdWeather)})
            SetEnabled(id, stat >= 0);
        SetEnabled(kCmdSchemesLabel, false);
        SetChecked(kCmdNoColor, stat == -1);
        // The colour checks compare the numeric statistic, with -1 meaning no colour.
        SetChecked(kCmdColorAverage, stat == 0);
        SetChecked(kCmdColorStdDev, stat == 1);
        SetChecked(kCmdColorCount, stat == 2);
        const int scheme = m_legend->Model().ColorScheme();
        SetChecked(kCmdRainbow, scheme == kSchemeRainbow);
        SetChecked(kCmdWobniar, scheme == kSchemeWobniar);
        SetChecked(kCmdPlanck, scheme == kSchemePlanck);
        SetChecked(kCmdWeather, scheme == kSchemeWeather);
        break;
    }
    default: break;
    }
}

void CChartDlg::ShowEditMenu(const QPoint& global) {
    UpdateMenu(1);
    // The Edit menu opens as a pop-up at the point, with its states refreshed and live view
    // updates held until it closes.
    m_inMenu = true;
    m_menus[1]->exec(global);
    m_inMenu = false;
}

} // namespace tq
