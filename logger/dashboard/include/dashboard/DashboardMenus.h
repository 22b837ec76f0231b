#pragma once
// The dashboard's menu bar, toolbar and accelerators, built from the
// command table. Every item, button and key hands its id to one dispatcher;
// the item states are set from the program state whenever a popup opens.

#include <QObject>
#include <QString>
#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "dashboard/DashboardCommands.h"

class QAction;
class QMenu;
class QMenuBar;
class QToolBar;
class QWidget;

namespace tq::dash {

class DashboardMenus : public QObject {
public:
    DashboardMenus(QWidget* host, std::function<void(int)> dispatch, std::function<DashboardState()> state);

    QMenuBar* MenuBar() const { return m_bar; }
    QToolBar* ToolBar() const { return m_toolbar; }
    // A menu item or a run-time item by command id; null when absent.
    QAction* Action(int id) const;
    // The action of an accelerator key by the command it gives.
    QAction* Key(int command) const;
    // A toolbar button by its button id.
    QAction* Button(int id) const;
    QMenu* Popup(int popupId) const;
    // The tooltip of a toolbar button; empty for anything else.
    static QString ToolTip(int buttonId);

    // Every item, popup and button takes the state the rules give.
    void ApplyStates();
    // Called before a top-level popup opens (its DashPopup number), before the states are set.
    std::function<void(int popup)> beforePopup;

    // Run-time submenus.
    void SetRecentFiles(const std::vector<RecentItem>& items);
    // (id, text) pairs in menu order.
    void SetConfigureChannels(const std::vector<std::pair<int, std::string>>& items);
    void SetDeleteMathChannels(const std::vector<std::pair<int, std::string>>& items);
    void SetGaugeSets(const std::vector<std::string>& names);
    // The stored name behind a "Select Gauge-Set" item (its index); null when there is none.
    const std::string* GaugeSetName(int index) const;
    void SetLogs(const LogsMenuModel& logs);

private:
    void Fill(QMenu* menu, const std::vector<MenuEntry>& entries);
    // Channel and gauge-set names are Windows-1252 like the logs that hold
    // them; recent files and open logs are paths as the file system spells them.
    enum class ItemText { Stored, Path };
    void Refill(int popupId, const std::vector<std::pair<int, std::string>>& items, ItemText kind = ItemText::Stored);
    QAction* AddAction(QMenu* menu, const QString& text, int id, bool checkable);

    QWidget* m_host;
    std::function<void(int)> m_dispatch;
    std::function<DashboardState()> m_state;
    QMenuBar* m_bar;
    QToolBar* m_toolbar;
    std::map<int, QAction*> m_actions;
    std::map<int, QAction*> m_buttons;
    std::map<int, QAction*> m_keys;
    std::map<int, QMenu*> m_popups;
    std::vector<int> m_runTimeIds;
    // The names as stored: an item's text is for showing, not for finding the set.
    std::vector<std::string> m_gaugeSetNames;
};

} // namespace tq::dash
