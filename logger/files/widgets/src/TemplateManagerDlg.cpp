/*
 * Fills list widgets, combo boxes and menus with the templates of a TemplateStore, and implements
 * the Template Manager dialog. Menus sort names ignoring case and give consecutive ids from a
 * first id. FillTemplateMenus builds a generic section and a file section, greying templates whose
 * channels are absent. The dialog works on the manager's current store and keeps m_names in step
 * with the list through Refill after every action. Save is delegated to a SaveFn, which the
 * factories build from the owner's record callback.
 */
#include "fileswidgets/TemplateManagerDlg.h"

#include "files/SafeWrite.h"

#include "platform/AsciiText.h"
#include "platform/ByteCodec.h"
#include "platform/Cp1252Qt.h"
#include "platform/MessageSink.h"
#include "platform/StringTable.h"

#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>

#include <algorithm>
#include <cerrno>

namespace tq {

namespace {

constexpr int kMsgOverwrite = 37022;
constexpr int kMsgNameTaken = 37023;
constexpr int kCaptionDefault = 37059;
constexpr int kCaptionFile = 37060;

// A stable sort keeps names that compare equal ignoring case in their listed order.
std::vector<std::string> SortedNoCase(std::vector<std::string> names) {
    std::stable_sort(names.begin(), names.end(),
                     [](const std::string& a, const std::string& b) { return CompareNoCase(a, b) < 0; });
    return names;
}

bool Usable(const TemplateStore& store, const std::string& name, uint32_t kind,
            const std::function<bool(const std::string&)>& exists) {
    // Kinds other than frpx and rpc3, or a missing callback, leave every template enabled.
    if (kind != kTagFrpx && kind != kTagRpc3) return true;
    if (!exists) return true;
    auto t = store.LoadTemplate(name);
    // A template that fails to load is greyed.
    if (!t) return false;
    if (kind == kTagRpc3) {
        std::vector<std::string> names = ChartRecordChannelNames(t->blob);
        // A chart template is usable only with exactly three channel names, all present.
        return names.size() == 3 && std::all_of(names.begin(), names.end(), exists);
    }
    std::string x;
    std::vector<std::string> ys;
    // The X channel and at least one Y must exist. With x present and ys {"a","b"}, a present b
    // suffices; an empty ys list is never usable.
    return XYPlotRecordNames(t->blob, x, ys) && exists(x) && std::any_of(ys.begin(), ys.end(), exists);
}

QAction* AddItem(QMenu* menu, const QString& text, int id) {
    QAction* a = menu->addAction(text);
    a->setData(id);
    return a;
}

} // namespace

int FillTemplateList(QListWidget* list, const TemplateStore& store) {
    list->clear();
    std::vector<std::string> names = store.ListTemplates();
    for (const std::string& n : names) list->addItem(FromCp1252(n));
    return int(names.size());
}

int FillTemplateCombo(QComboBox* combo, const TemplateStore& store) {
    combo->clear();
    std::vector<std::string> names = store.ListTemplates();
    for (const std::string& n : names) combo->addItem(FromCp1252(n));
    return int(names.size());
}

bool FillTemplateMenu(QMenu* menu, const TemplateStore& store, int firstId) {
    bool complete = true;
    std::vector<std::string> names = SortedNoCase(store.ListTemplates(false, &complete));
    int id = firstId;
    for (const std::string& n : names) AddItem(menu, FromCp1252(n), id++);
    // False when nothing was listed or the store reported an unreadable header.
    return !names.empty() && complete;
}

int FillTemplateMenus(QMenu* menu, const TemplateManager& manager, uint32_t kind, int genericFirstId, int fileFirstId,
                      int extraId, const QString& extraText,
                      const std::function<bool(const std::string&)>& channelExists) {
    menu->clear();
    // The extra item needs both a nonzero id and non-empty text, and its presence turns off
    // captions and indentation even for frpx and rpc3.
    const bool extra = extraId && !extraText.isEmpty();
    const bool indent = !extra && (kind == kTagRpc3 || kind == kTagFrpx);
    if (extra) AddItem(menu, extraText, extraId);
    int count = 0;
    auto section = [&](const std::string& path, int firstId, int caption) {
        TemplateStore store(path, kind);
        std::vector<std::string> names = SortedNoCase(store.ListTemplates());
        if (names.empty()) return;
        // A separator goes only between sections, or between the extra item and a section, never
        // at the top.
        if (!menu->isEmpty()) menu->addSeparator();
        // The caption is a disabled item with id firstId + 99; for example, firstId 500 gives 599.
        if (indent) AddItem(menu, FromCp1252(LoadString(caption)), firstId + 99)->setEnabled(false);
        int id = firstId;
        for (const std::string& n : names) {
            QString text = FromCp1252(n);
            if (indent) text = QStringLiteral("  %1").arg(text);
            AddItem(menu, text, id++)->setEnabled(Usable(store, n, kind, channelExists));
            // Only templates are counted, not captions or the extra item.
            ++count;
        }
    };
    // An id of 0 leaves that section out.
    if (genericFirstId) section(manager.GenericStore(), genericFirstId, kCaptionDefault);
    if (fileFirstId && manager.HasFileStore()) section(manager.FileStore(), fileFirstId, kCaptionFile);
    return count;
}

CTemplateManagerDlg::CTemplateManagerDlg(TemplateManager& manager, SaveFn save, bool forLogWindow, QWidget* parent)
    : QDialog(parent), m_manager(manager), m_saveFn(std::move(save)), m_forLogWindow(forLogWindow) {
    setWindowTitle(QStringLiteral("Template Manager"));
    auto* grid = new QGridLayout(this);
    m_list = new QListWidget(this);
    m_list->setObjectName(QStringLiteral("list1071"));
    grid->addWidget(m_list, 0, 0, 5, 1);
    grid->addWidget(new QLabel(QStringLiteral("Enter new Template name"), this), 5, 0);
    m_edit = new QLineEdit(this);
    m_edit->setObjectName(QStringLiteral("edit1371"));
    m_edit->setMaxLength(63);
    grid->addWidget(m_edit, 6, 0);
    m_save = new QPushButton(QStringLiteral("Save"), this);
    m_rename = new QPushButton(QStringLiteral("Rename"), this);
    m_delete = new QPushButton(QStringLiteral("Delete"), this);
    m_generic = new QRadioButton(QStringLiteral("Generic Templates"), this);
    m_file = new QRadioButton(QStringLiteral("File only Templates"), this);
    m_save->setObjectName(QStringLiteral("button1212"));
    m_rename->setObjectName(QStringLiteral("button1213"));
    m_delete->setObjectName(QStringLiteral("button1338"));
    m_generic->setObjectName(QStringLiteral("radio2010"));
    m_file->setObjectName(QStringLiteral("radio2011"));
    grid->addWidget(m_save, 0, 1);
    grid->addWidget(m_rename, 1, 1);
    grid->addWidget(m_delete, 2, 1);
    grid->addWidget(m_generic, 3, 1);
    grid->addWidget(m_file, 4, 1);
    auto* close = new QPushButton(QStringLiteral("Close"), this);
    grid->addWidget(close, 6, 1);
    connect(close, &QPushButton::clicked, this, &QDialog::accept);

    // Choosing a row copies its name into the edit; a row of -1, as after clear(), leaves the text
    // as it is.
    connect(m_list, &QListWidget::currentRowChanged, this, [this](int row) {
        if (row >= 0) m_edit->setText(m_list->item(row)->text());
        UpdateControls();
    });
    connect(m_edit, &QLineEdit::textChanged, this, [this] { UpdateControls(); });
    connect(m_save, &QPushButton::clicked, this, &CTemplateManagerDlg::OnSave);
    connect(m_rename, &QPushButton::clicked, this, &CTemplateManagerDlg::OnRename);
    connect(m_delete, &QPushButton::clicked, this, &CTemplateManagerDlg::OnDelete);
    connect(m_generic, &QRadioButton::clicked, this, [this] {
        m_manager.UseGeneric(true);
        Refill();
    });
    connect(m_file, &QRadioButton::clicked, this, [this] {
        m_manager.UseGeneric(false);
        Refill();
    });
    // This runs last because UpdateControls touches every widget created above.
    Refill();
}

std::unique_ptr<CTemplateManagerDlg> CTemplateManagerDlg::CreateForChart(
    TemplateManager& manager, std::function<std::vector<uint8_t>()> record, QWidget* parent) {
    SaveFn save = [record = std::move(record)](TemplateStore& store, const std::string& name) {
        // With no callback or an empty record, the save returns false and OnSave reports a write
        // failure.
        const std::vector<uint8_t> bytes = record ? record() : std::vector<uint8_t>();
        return !bytes.empty() && store.SaveChartTemplate(name, bytes);
    };
    // Both factories pass forLogWindow as false, so StartedOnFile never disables the Generic radio
    // for them.
    return std::make_unique<CTemplateManagerDlg>(manager, std::move(save), false, parent);
}

std::unique_ptr<CTemplateManagerDlg> CTemplateManagerDlg::CreateForXYPlot(
    TemplateManager& manager, std::function<std::vector<uint8_t>()> record, QWidget* parent) {
    SaveFn save = [record = std::move(record)](TemplateStore& store, const std::string& name) {
        const std::vector<uint8_t> bytes = record ? record() : std::vector<uint8_t>();
        return !bytes.empty() && store.SaveXYPlotTemplate(name, bytes);
    };
    return std::make_unique<CTemplateManagerDlg>(manager, std::move(save), false, parent);
}

void CTemplateManagerDlg::Refill() {
    // m_names matches the list row for row, and OnRename and OnDelete index it by the current row.
    m_names = m_manager.Current().ListTemplates();
    m_list->clear();
    for (const std::string& n : m_names) m_list->addItem(FromCp1252(n));
    m_generic->setChecked(m_manager.UsingGeneric());
    m_file->setChecked(!m_manager.UsingGeneric());
    UpdateControls();
}

void CTemplateManagerDlg::UpdateControls() {
    // With kMaxListedTemplates or more entries, typing and Save are disabled, but Rename and
    // Delete still work on a selection.
    const bool room = m_list->count() < kMaxListedTemplates;
    const bool selected = m_list->currentRow() >= 0;
    m_edit->setEnabled(room);
    m_save->setEnabled(room && !m_edit->text().isEmpty());
    m_rename->setEnabled(selected);
    m_delete->setEnabled(selected);
    // A log-window manager that started on a file store cannot switch to generic templates.
    m_generic->setEnabled(!(m_forLogWindow && m_manager.StartedOnFile()));
    m_file->setEnabled(m_manager.HasFileStore());
}

void CTemplateManagerDlg::OnSave() {
    const std::string name = ToCp1252(m_edit->text());
    if (name.empty()) return;
    // The question comes for any listed name that begins with the typed one;
    // only a template of exactly this name (ignoring case) is replaced, so
    // after a mere prefix match the new one is saved beside the others.
    if (TemplateManager::FindListedPrefix(m_names, name) >= 0 &&
        ShowMessage(kMsgOverwrite, MsgButtons::YesNo, MsgIcon::Question) != MsgResult::Yes)
        return;
    // Looked up in the pre-save m_names, since Refill has not yet run.
    const int existing = TemplateManager::FindListedName(m_names, name);
    // The old template goes only once the new one is stored (behind it in the
    // chain, so the name finds the old one first): a failed save, say on a
    // full disk, keeps it and says why.
    errno = 0;
    // A missing SaveFn counts as a failed save.
    const bool saved = m_saveFn && m_saveFn(m_manager.Current(), name);
    // The old entry is deleted under its listed spelling: typing "speed" over "Speed" stores
    // "speed", then deletes "Speed".
    if (saved && existing >= 0) m_manager.Current().DeleteTemplate(m_names[size_t(existing)]);
    if (!saved) ShowWriteFailure(m_manager.Current().Path());
    Refill();
}

void CTemplateManagerDlg::OnRename() {
    int row = m_list->currentRow();
    if (row < 0 || size_t(row) >= m_names.size()) return;
    const std::string typed = ToCp1252(m_edit->text());
    const std::string selected = m_names[size_t(row)];
    // Renaming needs non-empty text that differs, case-sensitively, from the selection and that
    // FindListedPrefix does not match among the listed names; anything else shows the name-taken
    // message.
    if (!typed.empty() && selected != typed && TemplateManager::FindListedPrefix(m_names, typed) < 0)
        m_manager.Current().RenameTemplate(selected, typed);
    else
        ShowMessage(kMsgNameTaken);
    // Refill runs on both paths, reloading names from the store and clearing the selection.
    Refill();
}

void CTemplateManagerDlg::OnDelete() {
    int row = m_list->currentRow();
    if (row < 0 || size_t(row) >= m_names.size()) return;
    // Deletes by the m_names entry at the selected row, not by the edit text.
    m_manager.Current().DeleteTemplate(m_names[size_t(row)]);
    Refill();
}

} // namespace tq
