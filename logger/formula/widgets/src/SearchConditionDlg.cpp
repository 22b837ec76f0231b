/*
 * A dialog for typing a search condition over a session's data, with menus built by
 * BuildConditionMenus that insert text at the cursor. The constructor only builds widgets. Prepare
 * runs once from exec; it adds the menus and loads formulaText in edit mode or searchText
 * otherwise. It also shows Save Changes or Add to Search Library to match the mode. Search runs
 * the condition through CFormulaCalculator::RunSearch. On failure it selects the reported span and
 * stays open; otherwise it calls selectionChanged and closes only when something matched.
 */
#include "formula/widgets/SearchConditionDlg.h"

#include "document/LogDocument.h"
#include "formula/FormulaCalculator.h"
#include "formula/FormulaLibrary.h"
#include "formula/widgets/ConditionMenus.h"
#include "formula/widgets/MathLibraryDlg.h"
#include "formula/widgets/TextCodec.h"
#include "platform/MessageSink.h"
#include "platform/StringTable.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextCursor>
#include <QVBoxLayout>

namespace tq {

CSearchConditionDlg::CSearchConditionDlg(SessionRecord* session, CLogDocument* document, QWidget* parent)
    : QDialog(parent), m_document(document), m_session(session) {
    setObjectName("dialog190");
    setWindowTitle("Select specified conditions");
    auto* layout = new QVBoxLayout(this);
    m_menuBar = new QMenuBar(this);
    layout->setMenuBar(m_menuBar);
    layout->addWidget(new QLabel("Selection Term", this));
    m_edit = new QPlainTextEdit(this);
    m_edit->setObjectName("edit1000");
    m_edit->setLineWrapMode(QPlainTextEdit::NoWrap);
    layout->addWidget(m_edit, 1);
    auto* help = new QHBoxLayout;
    help->addWidget(new QLabel("Comparisons:  >   >=   ==   <   <=   != (or <>)", this));
    help->addWidget(new QLabel("Combine with AND and OR", this));
    layout->addLayout(help);

    auto* row = new QHBoxLayout;
    m_search = new QPushButton("Search", this);
    m_search->setObjectName("button1");
    m_search->setDefault(true);
    m_add = new QPushButton("Add to Search Library", this);
    m_add->setObjectName("button1198");
    m_save = new QPushButton("Save Changes", this);
    m_save->setObjectName("button1300");
    auto* cancel = new QPushButton("Cancel", this);
    cancel->setObjectName("button2");
    for (QPushButton* b : {m_search, m_add, m_save, cancel}) row->addWidget(b);
    layout->addLayout(row);

    connect(m_search, &QPushButton::clicked, this, &CSearchConditionDlg::Search);
    connect(m_add, &QPushButton::clicked, this, &CSearchConditionDlg::AddToLibrary);
    connect(m_save, &QPushButton::clicked, this, &CSearchConditionDlg::SaveChanges);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    // Prepare's setPlainText fires this handler, which is why Prepare disables the save button
    // after loading the text.
    connect(m_edit, &QPlainTextEdit::textChanged, this, [this] {
        if (editMode) m_save->setEnabled(true);
    });
}

void CSearchConditionDlg::Prepare() {
    if (m_prepared) return;
    m_prepared = true;
    BuildConditionMenus(m_menuBar, m_document, [this](const QString& t) { Insert(t); });
    // selectAll below lets the first keystroke replace the loaded condition outright.
    m_edit->setPlainText(FormulaToEdit(editMode ? formulaText : searchText));
    m_edit->selectAll();
    m_edit->ensureCursorVisible();
    m_edit->setFocus();
    m_add->setVisible(!editMode);
    // Without a settings folder there is no library to add to, so the button is disabled and
    // AddToLibrary also returns early.
    m_add->setEnabled(!settingsFolder.empty());
    m_save->setVisible(editMode);
    m_save->setEnabled(false);
}

int CSearchConditionDlg::exec() {
    Prepare();
    return QDialog::exec();
}

void CSearchConditionDlg::Insert(const QString& text) {
    m_edit->insertPlainText(text);
    m_edit->setFocus();
}

void CSearchConditionDlg::Search() {
    const std::string text = FormulaFromEdit(m_edit->toPlainText());
    // An empty condition closes the dialog as accepted, without searching and without changing
    // searchText or the selection.
    if (text.empty()) {
        accept();
        return;
    }
    // Stored before running, so the caller sees this text even if the search fails.
    searchText = text;
    CFormulaCalculator calc(0, 0);
    calc.document = m_document;
    calc.session = m_session;
    calc.SetFormula(text);
    // Nonzero means the calculator rejected the condition. Its offsets index the same bytes as
    // text, and EditPositionOf discounts each CR LF pair.
    if (calc.RunSearch() != 0) {
        QTextCursor cursor = m_edit->textCursor();
        cursor.setPosition(EditPositionOf(text, calc.statementBegin()));
        cursor.setPosition(EditPositionOf(text, calc.errorEnd()), QTextCursor::KeepAnchor);
        m_edit->setTextCursor(cursor);
        m_edit->ensureCursorVisible();
        m_edit->setFocus();
        return;
    }
    // Found or not, the session's selection is new.
    if (selectionChanged) selectionChanged();
    // With no match the message is shown and the dialog stays open so the condition can be edited.
    if (calc.anyFound()) {
        accept();
        return;
    }
    ShowMessage(LoadString(kStrNoSelectionFound), MsgButtons::Ok, MsgIcon::Stop);
}

void CSearchConditionDlg::AddToLibrary() {
    if (settingsFolder.empty()) return;
    CMathLibraryDlg::AddEntry(this, LibraryKind::Search, settingsFolder, false,
                              FormulaFromEdit(m_edit->toPlainText()));
}

void CSearchConditionDlg::SaveChanges() {
    // The caller reads the edited text from formulaText after the kSaveChanges result.
    formulaText = FormulaFromEdit(m_edit->toPlainText());
    done(kSaveChanges);
}

} // namespace tq
