/*
 * Browses a formula library file of one kind (math, search or chart), located by settings folder
 * and unit preference. The category combo filters the formula combo, whose items carry each
 * entry's offset in the library, and the description field shows the selected entry. Edits to
 * category, name or description set bits in m_changes and enable Save Changes. Use runs the
 * formula, Edit opens the editor dialog for that kind, and every rewrite goes through
 * StoreSelected, which replaces the entry at its offset and refills both combos.
 * CNewLibraryEntryDlg collects the header fields for a new entry, and the static AddEntry applies
 * them.
 */
#include "formula/widgets/MathLibraryDlg.h"

#include "formula/FormulaCalculator.h"
#include "formula/FormulaText.h"
#include "formula/widgets/MathTraceDlg.h"
#include "formula/widgets/SearchConditionDlg.h"
#include "formula/widgets/TextCodec.h"
#include "platform/AsciiText.h"
#include "platform/Cp1252Qt.h"
#include "platform/MessageSink.h"
#include "platform/StringTable.h"

#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace tq {

namespace {

// String table ids passed to LoadString and ShowMessage below.
constexpr int kStrAll = 36381;
constexpr int kStrDeleteFormula = 36383;
constexpr int kStrNameUsed = 36384;
constexpr int kStrSearchLibrary = 36388;
// Caps names at 255 characters in both the new-entry dialog and the library dialog.
constexpr int kMaxNameChars = 255;

// Test hook shared by all dialogs. When set, AddEntry calls it instead of exec on the new-entry
// dialog.
CMathLibraryDlg::EntryAsker g_asker;

QString AllText() { return FromCp1252(LoadString(kStrAll)); }

// "All" and each category of the library once, the given one selected.
void FillCategoryCombo(QComboBox* combo, const CFormulaLibrary& library, const QString& select) {
    combo->clear();
    combo->addItem(AllText());
    for (const std::string& c : library.Categories()) combo->addItem(FormulaToEdit(c));
    int at = 0;
    // Index 0 is the "All" item. The last case-insensitive match wins, and no match keeps "All".
    if (combo->count() >= 2)
        for (int i = 1; i < combo->count(); ++i)
            if (combo->itemText(i).compare(select, Qt::CaseInsensitive) == 0) at = i;
    combo->setCurrentIndex(at);
}

// Joins the folder and the kind's file name for the unit preference with a "/".
std::string LibraryPath(LibraryKind kind, const std::string& folder, bool usUnits) {
    return folder + "/" + LibraryFileName(kind, usUnits);
}

} // namespace

// ---------------------------------------------------------------- new entry

CNewLibraryEntryDlg::CNewLibraryEntryDlg(const CFormulaLibrary& library, const EntryHeader& header, QWidget* parent)
    : QDialog(parent), m_library(library) {
    setObjectName("dialog1541");
    setWindowTitle("New Library Entry");
    auto* form = new QFormLayout(this);
    m_name = new QLineEdit(FormulaToEdit(header.name), this);
    m_name->setObjectName("edit1208");
    m_name->setMaxLength(kMaxNameChars);
    m_category = new QComboBox(this);
    m_category->setObjectName("combo1299");
    m_category->setEditable(true);
    FillCategoryCombo(m_category, library, FormulaToEdit(header.category));
    // A category that is not yet in the library is kept as typed text while "All" stays the
    // selected index.
    if (!header.category.empty() && m_category->currentIndex() == 0) m_category->setEditText(FormulaToEdit(header.category));
    m_description = new QPlainTextEdit(FormulaToEdit(header.description), this);
    m_description->setObjectName("edit1001");
    form->addRow("Name", m_name);
    form->addRow("Category", m_category);
    form->addRow("Description", m_description);
    auto* row = new QHBoxLayout;
    auto* ok = new QPushButton("OK", this);
    ok->setDefault(true);
    auto* cancel = new QPushButton("Cancel", this);
    row->addWidget(ok);
    row->addWidget(cancel);
    form->addRow(row);
    connect(ok, &QPushButton::clicked, this, &CNewLibraryEntryDlg::accept);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
}

void CNewLibraryEntryDlg::accept() {
    const QString category = m_category->currentText();
    // Choosing "All" stores an empty category. Any other text is trimmed.
    result.category = category == AllText() ? std::string() : TrimBlanks(FormulaFromEdit(category));
    result.description = FormulaFromEdit(m_description->toPlainText());
    result.name = TrimBlanks(FormulaFromEdit(m_name->text()));
    // An empty name cancels the dialog instead of warning.
    if (result.name.empty()) {
        reject();
        return;
    }
    // A name already in the library warns and keeps the dialog open.
    if (m_library.NameExists(result.name)) {
        ShowMessage(kStrNameUsed, MsgButtons::Ok, MsgIcon::Warning);
        return;
    }
    QDialog::accept();
}

// ---------------------------------------------------------------- library

CMathLibraryDlg::CMathLibraryDlg(LibraryKind kind, const std::string& settingsFolder, bool usUnits, QWidget* parent)
    : QDialog(parent), m_kind(kind), m_settingsFolder(settingsFolder), m_usUnits(usUnits),
      m_library(std::make_unique<CFormulaLibrary>(LibraryPath(kind, settingsFolder, usUnits))) {
    setObjectName("dialog213");
    setWindowTitle(kind == LibraryKind::Search ? FromCp1252(LoadString(kStrSearchLibrary))
                                               : QStringLiteral("Math Library"));
    auto* layout = new QVBoxLayout(this);
    auto* form = new QFormLayout;
    m_category = new QComboBox(this);
    m_category->setObjectName("combo1299");
    m_category->setEditable(true);
    m_formula = new QComboBox(this);
    m_formula->setObjectName("combo1208");
    m_formula->setEditable(true);
    m_formula->lineEdit()->setMaxLength(kMaxNameChars);
    m_description = new QPlainTextEdit(this);
    m_description->setObjectName("edit1001");
    form->addRow("Category", m_category);
    form->addRow("Formula", m_formula);
    form->addRow("Description", m_description);
    layout->addLayout(form);

    auto* row = new QHBoxLayout;
    auto* use = new QPushButton("Use Formula", this);
    use->setObjectName("button1");
    use->setDefault(true);
    auto* edit = new QPushButton("Edit Formula", this);
    edit->setObjectName("button1207");
    auto* del = new QPushButton("Delete Formula", this);
    del->setObjectName("button1206");
    m_save = new QPushButton("Save Changes", this);
    m_save->setObjectName("button1297");
    auto* close = new QPushButton("Close", this);
    close->setObjectName("button2");
    for (QPushButton* b : {use, edit, del, m_save, close}) row->addWidget(b);
    layout->addLayout(row);

    connect(use, &QPushButton::clicked, this, &CMathLibraryDlg::UseFormula);
    connect(edit, &QPushButton::clicked, this, &CMathLibraryDlg::EditFormula);
    connect(del, &QPushButton::clicked, this, &CMathLibraryDlg::DeleteFormula);
    connect(m_save, &QPushButton::clicked, this, &CMathLibraryDlg::SaveChanges);
    connect(close, &QPushButton::clicked, this, &QDialog::reject);
    // activated fires only on a user's choice, not on the index changes made in code by the fill
    // methods.
    connect(m_formula, QOverload<int>::of(&QComboBox::activated), this, [this] { OnFormulaSelected(); });
    connect(m_category, QOverload<int>::of(&QComboBox::activated), this, [this] { OnCategorySelected(); });
    // Change bits: 1 is the category, 2 the name and 4 the description. SaveChanges applies only
    // the parts whose bit is set.
    connect(m_category->lineEdit(), &QLineEdit::textEdited, this, [this] { Edited(1); });
    connect(m_formula->lineEdit(), &QLineEdit::textEdited, this, [this] { Edited(2); });
    connect(m_description, &QPlainTextEdit::textChanged, this, [this] { Edited(4); });
}

CMathLibraryDlg::~CMathLibraryDlg() = default;

void CMathLibraryDlg::SetEntryAskerForTest(EntryAsker ask) { g_asker = std::move(ask); }

// Fills the combos once, before the first exec. Later execs keep the current selection.
void CMathLibraryDlg::Prepare() {
    if (m_prepared) return;
    m_prepared = true;
    FillCategories(QString());
    FillFormulas(QString());
}

int CMathLibraryDlg::exec() {
    Prepare();
    return QDialog::exec();
}

// Changes made while the widgets are being filled are ignored, so only user edits count.
void CMathLibraryDlg::Edited(int flag) {
    if (m_filling) return;
    m_changes |= flag;
    m_save->setEnabled(true);
}

void CMathLibraryDlg::FillCategories(const QString& select) {
    m_filling = true;
    FillCategoryCombo(m_category, *m_library, select);
    m_filling = false;
}

void CMathLibraryDlg::FillFormulas(const QString& select) {
    m_filling = true;
    m_formula->clear();
    // Index 0 ("All") or no selection lists every entry. Otherwise only entries whose category
    // equals the combo text, ignoring case, are listed.
    const bool all = m_category->currentIndex() <= 0;
    const std::string category = FormulaFromEdit(m_category->currentText());
    for (const LibraryEntryRef& e : m_library->Entries())
        if (all || EqualsNoCase(e.category, category))
            m_formula->addItem(FormulaToEdit(e.name), QVariant::fromValue<qulonglong>(e.offset));
    int at = 0;
    for (int i = 0; i < m_formula->count(); ++i)
        if (!select.isEmpty() && m_formula->itemText(i).compare(select, Qt::CaseInsensitive) == 0) {
            at = i;
            break;
        }
    // Selects the first match of select, or else the first formula. An empty list leaves no
    // selection, so SelectedOffset returns its -1 sentinel.
    m_formula->setCurrentIndex(m_formula->count() ? at : -1);
    m_filling = false;
    // Refreshes the description and clears pending changes for the new selection.
    OnFormulaSelected();
}

void CMathLibraryDlg::SelectFormula(const QString& name) {
    const int i = m_formula->findText(name, Qt::MatchFixedString);
    if (i >= 0) m_formula->setCurrentIndex(i);
    OnFormulaSelected();
}

void CMathLibraryDlg::OnFormulaSelected() {
    m_filling = true;
    // Loading the description fires textChanged, which m_filling keeps from counting as an edit. A
    // new selection also discards unsaved edits.
    const size_t offset = SelectedOffset();
    m_description->setPlainText(offset == size_t(-1) ? QString()
                                                    : FormulaToEdit(m_library->ReadEntry(offset).description));
    m_filling = false;
    m_save->setEnabled(false);
    m_changes = 0;
}

void CMathLibraryDlg::OnCategorySelected() {
    FillFormulas(QString());
    m_save->setEnabled(false);
    m_changes = 0;
}

// size_t(-1) is the no-selection sentinel that every action checks first.
size_t CMathLibraryDlg::SelectedOffset() const {
    const int i = m_formula->currentIndex();
    if (i < 0) return size_t(-1);
    return size_t(m_formula->itemData(i).toULongLong());
}

// Replaces the selected entry in the file, then refills both combos so the item offsets are read
// again from the library. The category stays on "All" if it was "All" and otherwise moves to the
// entry's category. The formula is then reselected by name.
void CMathLibraryDlg::StoreSelected(const std::string& text, const std::string& category, const std::string& name) {
    const size_t offset = SelectedOffset();
    if (offset == size_t(-1)) return;
    if (!m_library->ReplaceEntry(offset, text)) {
        ShowMessage(kStrCantOpenFile, MsgButtons::Ok, MsgIcon::Stop);
        return;
    }
    // Requires both index 0 and the unedited "All" text.
    const bool all = m_category->currentIndex() == 0 && m_category->currentText() == AllText();
    FillCategories(all ? QString() : FormulaToEdit(category));
    FillFormulas(FormulaToEdit(name));
}

// Starts from the stored entry and applies only the fields flagged in m_changes.
void CMathLibraryDlg::SaveChanges() {
    const size_t offset = SelectedOffset();
    if (offset == size_t(-1)) return;
    const LibraryEntry entry = m_library->ReadEntry(offset);
    std::string text = entry.text;
    std::string name = entry.name;
    std::string category = ReadEntryHeader(text).category;
    // A new name is refused when it belongs to another entry. A case-only change of its own name
    // is allowed.
    if (m_changes & 2) {
        name = TrimBlanks(FormulaFromEdit(m_formula->currentText()));
        // Names stay unique without regard to case.
        if (!EqualsNoCase(name, entry.name) && m_library->NameExists(name)) {
            ShowMessage(kStrNameUsed, MsgButtons::Ok, MsgIcon::Warning);
            return;
        }
        // The name is written into the entry only when it is not empty.
        if (!name.empty()) text = SetEntryName(text, name);
    }
    if (m_changes & 1) {
        const QString typed = m_category->currentText();
        category = typed == AllText() ? std::string() : TrimBlanks(FormulaFromEdit(typed));
        text = SetEntryCategory(text, category);
    }
    // The description is rewritten only when it was edited.
    if (m_changes & 4) text = SetEntryDescription(text, FormulaFromEdit(m_description->toPlainText()));
    StoreSelected(text, category, name);
    m_changes = 0;
}

void CMathLibraryDlg::UseFormula() {
    const size_t offset = SelectedOffset();
    if (offset == size_t(-1)) return;
    const LibraryEntry entry = m_library->ReadEntry(offset);
    std::string header, formula;
    // The header is split off so only the formula runs. It is prepended again when storing.
    SplitEntry(entry.text, &header, &formula);
    // The first argument is 1 for chart libraries, and the second is 1 in dashboard mode.
    CFormulaCalculator calc(m_kind == LibraryKind::Chart ? 1 : 0, dashboardMode ? 1 : 0);
    calc.SetFormula(formula);
    calc.document = document;
    // Dashboard mode hands over the dashboard. Otherwise the owner log window and the session are
    // handed over.
    if (dashboardMode) {
        calc.dashboard = dashboard;
    } else {
        calc.ownerLogWindow = ownerLogWindow;
        calc.session = session;
    }
    // A non-zero value from any run means failure. The value stays 1 only if m_kind matches no
    // case.
    int failed = 1;
    switch (m_kind) {
    case LibraryKind::Math: failed = calc.EvaluateSessions(0); break;
    case LibraryKind::Search:
        failed = calc.RunSearch();
        // selectionChanged is called only after a successful search, and only if it is set.
        if (!failed && selectionChanged) selectionChanged();
        break;
    case LibraryKind::Chart:
        calc.chart = chart;
        failed = calc.RunChartFormula(0);
        // The chart view is invalidated after every run, even a failed one.
        if (chart) chart->InvalidateView();
        break;
    }
    // Prompt answers became the formula's new defaults: keep them.
    if (!failed && calc.formula() != formula)
        StoreSelected(header + calc.formula(), ReadEntryHeader(header).category, entry.name);
}

// An injected editFormula callback replaces both editor dialogs. Otherwise search libraries use
// the search condition dialog, and the others use the math trace dialog, built for the chart in
// chart mode. The edited formula is written back whatever the result, and the exec result is
// returned.
int CMathLibraryDlg::RunEditDialog(std::string* formula, const std::string& header) {
    if (editFormula) return editFormula(formula, header);
    if (m_kind == LibraryKind::Search) {
        CSearchConditionDlg dlg(session, document, this);
        dlg.editMode = true;
        dlg.formulaText = *formula;
        dlg.headerText = header;
        const int r = dlg.exec();
        *formula = dlg.formulaText;
        return r;
    }
    std::unique_ptr<CMathTraceDlg> dlg(m_kind == LibraryKind::Chart ? CMathTraceDlg::CreateForChart(chart, this)
                                                                    : new CMathTraceDlg(document, session, this));
    dlg->editMode = true;
    dlg->formulaText = *formula;
    dlg->headerText = header;
    const int r = dlg->exec();
    *formula = dlg->formulaText;
    return r;
}

void CMathLibraryDlg::EditFormula() {
    const size_t offset = SelectedOffset();
    if (offset == size_t(-1)) return;
    std::string header, formula;
    SplitEntry(m_library->ReadEntry(offset).text, &header, &formula);
    // Only kSaveChanges stores the edit. Any other result drops it.
    if (RunEditDialog(&formula, header) != CMathTraceDlg::kSaveChanges) return;
    std::string text = header + formula;
    // An entry without a name first goes through the new-entry dialog without appending.
    // Cancelling there stores nothing.
    if (ReadEntryHeader(text).name.empty() && !AddEntry(this, *m_library, &text, false)) return;
    const EntryHeader h = ReadEntryHeader(text);
    StoreSelected(text, h.category, h.name);
}

void CMathLibraryDlg::DeleteFormula() {
    const size_t offset = SelectedOffset();
    if (offset == size_t(-1)) return;
    const std::string name = m_library->ReadEntry(offset).name;
    // The delete question is filled in with the entry's name, and only Yes deletes.
    if (ShowMessage(FillText(LoadString(kStrDeleteFormula), {name}), MsgButtons::YesNo, MsgIcon::Question) !=
        MsgResult::Yes)
        return;
    // Deleting replaces the entry with empty text.
    if (!m_library->ReplaceEntry(offset, std::string())) {
        ShowMessage(kStrCantOpenFile, MsgButtons::Ok, MsgIcon::Stop);
        return;
    }
    // Refills from scratch, because the category may be gone. The selection resets to "All" and
    // the first formula.
    FillCategories(QString());
    FillFormulas(QString());
}

// Runs the new-entry dialog prefilled from the header of text, then writes the name, category and
// description back into text. With append, the text is also added to the library. Returns 1 on
// success and 0 on cancel or a failed append. The ask argument, or else the test hook, replaces
// exec when set.
int CMathLibraryDlg::AddEntry(QWidget* parent, CFormulaLibrary& library, std::string* text, bool append,
                              const EntryAsker& ask) {
    CNewLibraryEntryDlg dlg(library, ReadEntryHeader(*text), parent);
    const EntryAsker& asker = ask ? ask : g_asker;
    const bool ok = asker ? asker(dlg) : dlg.exec() == QDialog::Accepted;
    if (!ok) return 0;
    *text = SetEntryName(*text, dlg.result.name);
    *text = SetEntryCategory(*text, dlg.result.category);
    *text = SetEntryDescription(*text, dlg.result.description);
    if (append && !library.Append(*text)) {
        ShowMessage(kStrCantOpenFile, MsgButtons::Ok, MsgIcon::Stop);
        return 0;
    }
    return 1;
}

int CMathLibraryDlg::AddEntry(QWidget* parent, LibraryKind kind, const std::string& settingsFolder, bool usUnits,
                              const std::string& text) {
    // Opens the library for the given kind and unit preference, and always appends. Only a local
    // copy of text is changed.
    CFormulaLibrary library(LibraryPath(kind, settingsFolder, usUnits));
    std::string t = text;
    return AddEntry(parent, library, &t, true);
}

} // namespace tq
