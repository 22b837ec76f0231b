/*
 * Builds the dashboard's menu bar, toolbar and window-wide shortcut actions from the
 * DashboardMenu, DashboardToolbar and DashboardAccelerators tables, and sends every trigger to the
 * dispatch callback as a command id. Menu items, buttons, shortcut actions and popups are kept in
 * four id-keyed maps, so ApplyStates and the Set functions can reach them later. ApplyStates gets
 * a fresh DashboardState from the state callback and sets the enabled and checked flags. It runs
 * once at construction, and again whenever a top-level menu is about to open, after the optional
 * beforePopup hook. Popups such as recent files, logs and gauge sets are emptied and rebuilt by
 * Refill.
 */
#include "dashboard/DashboardMenus.h"

#include <algorithm>

#include <QAction>
#include <QMenu>
#include <QMenuBar>
#include <QPainter>
#include <QPixmap>
#include <QToolBar>
#include <QWidget>

#include "platform/FilePathQt.h"
#include "platform/Cp1252Qt.h"
#include "platform/StringTable.h"

namespace tq::dash {

namespace {

// Toolbar pictures drawn here: the program has no bitmap resources.
QIcon ButtonIcon(int buttonId) {
    // The pixmap matches the 19 by 17 icon size set on the toolbar, and the transparent fill lets
    // the toolbar background show around each drawing.
    QPixmap pm(19, 17);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(30, 30, 30), 1.5));
    switch (buttonId) {
    case kBtnConnect:  // a plug
        p.setBrush(QColor(60, 150, 60));
        p.drawRect(3, 6, 8, 6);
        p.drawLine(11, 8, 17, 8);
        p.drawLine(11, 10, 17, 10);
        break;
    case kBtnOpen:  // a folder
        p.setBrush(QColor(230, 190, 70));
        p.drawRect(2, 5, 15, 10);
        p.drawRect(2, 3, 6, 2);
        break;
    case kBtnDownload:  // an arrow down into a tray
        p.drawLine(9, 2, 9, 11);
        p.drawLine(5, 7, 9, 11);
        p.drawLine(13, 7, 9, 11);
        p.drawLine(2, 14, 16, 14);
        break;
    case kBtnNewLog:  // a chart trace
        p.setBrush(Qt::white);
        p.drawRect(2, 2, 15, 13);
        p.setPen(QPen(QColor(200, 30, 30), 1.5));
        p.drawPolyline(QPolygon({QPoint(3, 12), QPoint(7, 6), QPoint(11, 10), QPoint(16, 4)}));
        break;
    case kBtnWizard:  // a wand
        p.drawLine(3, 15, 13, 5);
        p.setPen(QPen(QColor(220, 170, 0), 2));
        p.drawPoint(15, 3);
        p.drawPoint(12, 2);
        p.drawPoint(16, 7);
        break;
    case kBtnAddGauge:  // a dial with a plus
        p.setBrush(Qt::white);
        p.drawEllipse(2, 2, 13, 13);
        p.drawLine(8, 9, 12, 5);
        p.setPen(QPen(QColor(0, 120, 0), 2));
        p.drawLine(15, 11, 15, 16);
        p.drawLine(13, 13, 18, 13);
        break;
    case kBtnResetMinMax:  // marks at both ends of a scale
        // Qt arc angles are in sixteenths of a degree, so 180 * 16 draws the upper half circle,
        // from 0 to 180 degrees.
        p.drawArc(2, 3, 15, 15, 0, 180 * 16);
        p.setPen(QPen(QColor(0, 0, 200), 2));
        p.drawLine(3, 10, 5, 7);
        p.setPen(QPen(QColor(200, 0, 0), 2));
        p.drawLine(16, 10, 14, 7);
        break;
    // Any id not listed above gets the question mark, not only help.
    default:  // help
        p.setFont(QFont(QStringLiteral("Sans"), 11, QFont::Bold));
        p.drawText(QRect(0, 0, 19, 17), Qt::AlignCenter, QStringLiteral("?"));
        break;
    }
    return QIcon(pm);
}

} // namespace

DashboardMenus::DashboardMenus(QWidget* host, std::function<void(int)> dispatch, std::function<DashboardState()> state)
    : QObject(host), m_host(host), m_dispatch(std::move(dispatch)), m_state(std::move(state)),
      m_bar(new QMenuBar(host)), m_toolbar(new QToolBar(host)) {
    m_bar->setObjectName(QStringLiteral("DashboardMenuBar"));
    for (const MenuEntry& top : DashboardMenu()) {
        QMenu* menu = m_bar->addMenu(QString::fromStdString(top.text));
        m_popups[top.id] = menu;
        const int popupId = top.id;
        // Each top-level menu refreshes the states just before it opens. beforePopup runs first,
        // so ApplyStates sees whatever the hook changed.
        connect(menu, &QMenu::aboutToShow, this, [this, popupId] {
            if (beforePopup) beforePopup(popupId);
            ApplyStates();
        });
        Fill(menu, top.children);
    }
    m_toolbar->setObjectName(QStringLiteral("DashboardToolBar"));
    m_toolbar->setIconSize(QSize(19, 17));
    for (const ToolbarButton& b : DashboardToolbar()) {
        QAction* a = m_toolbar->addAction(ButtonIcon(b.id), ToolTip(b.id));
        a->setToolTip(ToolTip(b.id));
        a->setCheckable(b.checkable);
        a->setData(b.id);
        const int id = b.id;
        connect(a, &QAction::triggered, this, [this, id, a] {
            // A check button shows the connection, not the click.
            if (a->isCheckable()) a->setChecked(!a->isChecked());
            m_dispatch(id);
        });
        m_buttons[b.id] = a;
    }
    // Keys work whatever a menu showed when it was last open: each has an
    // action of its own on the window; the items show the keys as text.
    for (const Accelerator& k : DashboardAccelerators()) {
        // The action is parented to host, and WindowShortcut lets the key fire anywhere in the
        // host's window.
        auto* a = new QAction(host);
        a->setData(k.command);
        a->setShortcut(QKeySequence(QString::fromLatin1(k.keys)));
        a->setShortcutContext(Qt::WindowShortcut);
        const int id = k.command;
        connect(a, &QAction::triggered, this, [this, id] { m_dispatch(id); });
        host->addAction(a);
        m_keys[k.command] = a;
    }
    ApplyStates();
}

QAction* DashboardMenus::AddAction(QMenu* menu, const QString& text, int id, bool checkable) {
    QAction* a = menu->addAction(text);
    a->setData(id);
    a->setCheckable(checkable);
    connect(a, &QAction::triggered, this, [this, id] { m_dispatch(id); });
    // A later item with the same id replaces this entry, so Action returns the newest item.
    m_actions[id] = a;
    return a;
}

// Recursive. An id of 0 is a separator, a negative id is a submenu registered in m_popups, and a
// positive id is a command action.
void DashboardMenus::Fill(QMenu* menu, const std::vector<MenuEntry>& entries) {
    for (const MenuEntry& e : entries) {
        if (e.id == 0) {
            menu->addSeparator();
        } else if (e.id < 0) {
            QMenu* sub = menu->addMenu(QString::fromStdString(e.text));
            m_popups[e.id] = sub;
            Fill(sub, e.children);
        } else {
            AddAction(menu, QString::fromStdString(e.text), e.id, e.checkable);
        }
    }
}

QAction* DashboardMenus::Action(int id) const {
    auto it = m_actions.find(id);
    return it == m_actions.end() ? nullptr : it->second;
}

QAction* DashboardMenus::Key(int id) const {
    auto it = m_keys.find(id);
    return it == m_keys.end() ? nullptr : it->second;
}

QAction* DashboardMenus::Button(int id) const {
    auto it = m_buttons.find(id);
    return it == m_buttons.end() ? nullptr : it->second;
}

QMenu* DashboardMenus::Popup(int popupId) const {
    auto it = m_popups.find(popupId);
    return it == m_popups.end() ? nullptr : it->second;
}

// Linear search of the toolbar table. An id with no button gives an empty string.
QString DashboardMenus::ToolTip(int buttonId) {
    for (const ToolbarButton& b : DashboardToolbar())
        if (b.id == buttonId) return QString::fromStdString(LoadString(b.tooltip));
    return {};
}

void DashboardMenus::ApplyStates() {
    const std::map<int, ItemState> states = DashboardMenuStates(m_state());
    for (const auto& [id, s] : states) {
        // Negative ids are popups. Only the submenu's own menu entry is enabled or disabled, and
        // checked is ignored.
        if (id < 0) {
            if (QMenu* m = Popup(id)) m->menuAction()->setEnabled(s.enabled);
            continue;
        }
        if (QAction* a = Action(id)) {
            a->setEnabled(s.enabled);
            if (a->isCheckable()) a->setChecked(s.checked);
        }
        // One id may have both a menu item and a button, and both receive the same state.
        if (QAction* b = Button(id)) {
            b->setEnabled(s.enabled);
            if (b->isCheckable()) b->setChecked(s.checked);
        }
    }
    // A button follows the enabled state of the command it stands for.
    for (const ToolbarButton& b : DashboardToolbar()) {
        // This is skipped when the button is its own command or has its own entry, which the loop
        // above already applied. Example: a button with id 5, command 12 and no entry for 5 takes
        // entry 12's enabled flag; its checked state is left alone.
        if (b.command == b.id || states.count(b.id)) continue;
        auto it = states.find(b.command);
        if (it != states.end()) Button(b.id)->setEnabled(it->second.enabled);
    }
}

void DashboardMenus::Refill(int popupId, const std::vector<std::pair<int, std::string>>& items, ItemText kind) {
    QMenu* menu = Popup(popupId);
    if (!menu) return;
    // Each action is removed and its id erased from m_actions, so Action stops returning it.
    // deleteLater defers deletion until control returns to the event loop.
    for (QAction* a : menu->actions()) {
        m_actions.erase(a->data().toInt());
        menu->removeAction(a);
        a->deleteLater();
    }
    for (const auto& [id, text] : items) {
        // Path text goes through the platform path conversion; any other text is read as
        // Windows-1252 bytes.
        QString shown = kind == ItemText::Path ? PathToQString(text) : FromCp1252(text);
        // A name shows as it was typed: '&' is not taken for a mnemonic.
        AddAction(menu, shown.replace(QLatin1Char('&'), QStringLiteral("&&")), id, false);
    }
    // An empty list leaves the popup in place but disabled.
    menu->menuAction()->setEnabled(!items.empty());
}

void DashboardMenus::SetRecentFiles(const std::vector<RecentItem>& items) {
    std::vector<std::pair<int, std::string>> pairs;
    for (const RecentItem& r : items) pairs.emplace_back(r.id, r.text);
    Refill(kPopupRecentFiles, pairs, ItemText::Path);
}

void DashboardMenus::SetConfigureChannels(const std::vector<std::pair<int, std::string>>& items) {
    Refill(kPopupConfigureChannel, items);
}

void DashboardMenus::SetDeleteMathChannels(const std::vector<std::pair<int, std::string>>& items) {
    Refill(kPopupDeleteMath, items);
}

void DashboardMenus::SetGaugeSets(const std::vector<std::string>& names) {
    // Only the first kMaxGaugeSetItems names are kept, and extra names are dropped silently.
    m_gaugeSetNames.assign(names.begin(), names.begin() + std::min(names.size(), size_t(kMaxGaugeSetItems)));
    // Item i gets command kCmdSelectGaugeSetFirst + i. With three names the ids run from that
    // first id to first + 2, and GaugeSetName(i) maps back to the name.
    std::vector<std::pair<int, std::string>> pairs;
    for (size_t i = 0; i < m_gaugeSetNames.size(); ++i)
        pairs.emplace_back(kCmdSelectGaugeSetFirst + int(i), m_gaugeSetNames[i]);
    Refill(kPopupSelectGaugeSet, pairs);
}

const std::string* DashboardMenus::GaugeSetName(int index) const {
    // Returns a pointer into m_gaugeSetNames, valid until the next SetGaugeSets. An index below 0
    // or past the kept names gives nullptr.
    return index >= 0 && size_t(index) < m_gaugeSetNames.size() ? &m_gaugeSetNames[size_t(index)] : nullptr;
}

void DashboardMenus::SetLogs(const LogsMenuModel& logs) {
    std::vector<std::pair<int, std::string>> pairs;
    // Items keep the order from logs.Order(), and each is labelled with logs.Text for its id.
    for (int id : logs.Order()) pairs.emplace_back(id, logs.Text(id));
    // A log's item is its short path (the live logs' are ASCII texts).
    Refill(kPopupLogs, pairs, ItemText::Path);
}

} // namespace tq::dash
