#pragma once
// The "Template Manager" dialog and the template lists of combo boxes and
// menus. What a Save stores is the owner's business (a log window's layout,
// an X-Y plot's or a user chart's record, the dashboard's layout): the
// dialog calls back with the store and the name.

#include "files/TemplateManager.h"

#include <QDialog>

#include <functional>
#include <memory>
#include <vector>
#include <string>

class QComboBox;
class QLineEdit;
class QListWidget;
class QMenu;
class QPushButton;
class QRadioButton;

namespace tq {

int FillTemplateList(QListWidget* list, const TemplateStore& store);
int FillTemplateCombo(QComboBox* combo, const TemplateStore& store);
// Names sorted ignoring case, with ids first, first + 1, ... (action data);
// true when at least one was added and no header was unreadable.
bool FillTemplateMenu(QMenu* menu, const TemplateStore& store, int firstId);
// The Templates menu of a log window for kind `frpx` or `rpc3` (names
// indented under captions) or any kind with an extra first item. A
// template whose channels are missing in the log is greyed.
int FillTemplateMenus(QMenu* menu, const TemplateManager& manager, uint32_t kind, int genericFirstId, int fileFirstId,
                      int extraId, const QString& extraText,
                      const std::function<bool(const std::string&)>& channelExists);

class CTemplateManagerDlg : public QDialog {
    Q_OBJECT
public:
    // Saves the owner's current state under the name into the store.
    using SaveFn = std::function<bool(TemplateStore& store, const std::string& name)>;

    CTemplateManagerDlg(TemplateManager& manager, SaveFn save, bool forLogWindow, QWidget* parent = nullptr);
    // A user chart window's manager: the manager is on kind "rpc3"; Save stores
    // the record the window gives at that moment (none: nothing saved).
    static std::unique_ptr<CTemplateManagerDlg> CreateForChart(TemplateManager& manager,
                                                               std::function<std::vector<uint8_t>()> record,
                                                               QWidget* parent);
    // An X-Y plot's manager: the manager is on kind "frpx"; Save stores the
    // plot's record at that moment (none: nothing saved).
    static std::unique_ptr<CTemplateManagerDlg> CreateForXYPlot(TemplateManager& manager,
                                                                std::function<std::vector<uint8_t>()> record,
                                                                QWidget* parent);

    QListWidget* List() const { return m_list; }
    QLineEdit* NameEdit() const { return m_edit; }
    QPushButton* SaveButton() const { return m_save; }
    QPushButton* RenameButton() const { return m_rename; }
    QPushButton* DeleteButton() const { return m_delete; }
    QRadioButton* GenericRadio() const { return m_generic; }
    QRadioButton* FileRadio() const { return m_file; }

    void OnSave();
    void OnRename();
    void OnDelete();

private:
    void Refill();
    void UpdateControls();
    std::vector<std::string> m_names;

    TemplateManager& m_manager;
    SaveFn m_saveFn;
    bool m_forLogWindow;
    QListWidget* m_list;
    QLineEdit* m_edit;
    QPushButton *m_save, *m_rename, *m_delete;
    QRadioButton *m_generic, *m_file;
};

} // namespace tq
