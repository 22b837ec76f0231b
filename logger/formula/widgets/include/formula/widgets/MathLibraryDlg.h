#pragma once
// The Math Library dialog (also the Search Library and the chart library):
// lists a formula library's entries by category, runs one ("Use Formula"),
// edits it in the dialog that wrote it, renames, recategorises,
// redescribes or deletes it. The New Library Entry dialog names a text
// before it goes into a library.

#include "formula/FormulaLibrary.h"

#include <QDialog>

#include <functional>
#include <memory>
#include <string>

class QComboBox;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

namespace tq {

class CLogDocument;
class IDashboardFormulaHost;
class IFormulaChart;
class IMathChannelOwner;
struct SessionRecord;

class CNewLibraryEntryDlg : public QDialog {
public:
    CNewLibraryEntryDlg(const CFormulaLibrary& library, const EntryHeader& header, QWidget* parent = nullptr);
    // OK: the fields are read; an empty name counts as Cancel and a name the
    // library has already keeps the dialog open.
    void accept() override;
    EntryHeader result;

    QComboBox* categoryCombo() const { return m_category; }
    QLineEdit* nameEdit() const { return m_name; }
    QPlainTextEdit* descriptionEdit() const { return m_description; }

private:
    const CFormulaLibrary& m_library;
    QComboBox* m_category;
    QLineEdit* m_name;
    QPlainTextEdit* m_description;
};

class CMathLibraryDlg : public QDialog {
public:
    CMathLibraryDlg(LibraryKind kind, const std::string& settingsFolder, bool usUnits, QWidget* parent = nullptr);
    ~CMathLibraryDlg() override;

    // Names a text through the New Library Entry dialog and writes the
    // header into *text; with append the entry goes to the end of the
    // library. 1 for OK, 0 otherwise. `ask` runs the dialog (tests script it).
    using EntryAsker = std::function<bool(CNewLibraryEntryDlg&)>;
    static int AddEntry(QWidget* parent, CFormulaLibrary& library, std::string* text, bool append,
                        const EntryAsker& ask = nullptr);
    static int AddEntry(QWidget* parent, LibraryKind kind, const std::string& settingsFolder, bool usUnits,
                        const std::string& text);
    // How tests answer the New Library Entry dialog (null: the user does).
    static void SetEntryAskerForTest(EntryAsker ask);

    // What Use Formula runs against (borrowed).
    CLogDocument* document = nullptr;
    SessionRecord* session = nullptr;
    IMathChannelOwner* ownerLogWindow = nullptr;
    IDashboardFormulaHost* dashboard = nullptr;
    IFormulaChart* chart = nullptr;
    bool dashboardMode = false;
    // A search changed the owner's selection.
    std::function<void()> selectionChanged;
    // Runs the edit dialog of Edit Formula (the formula and header in, the
    // edited formula out); answers 1300 after Save Changes. Null: the
    // dialog of the library's kind.
    std::function<int(std::string* formula, const std::string& header)> editFormula;

    void Prepare();
    int exec() override;

    // The buttons' work, reachable from tests.
    void UseFormula();
    void EditFormula();
    void DeleteFormula();
    void SaveChanges();
    void SelectFormula(const QString& name);

    const CFormulaLibrary& library() const { return *m_library; }
    QComboBox* categoryCombo() const { return m_category; }
    QComboBox* formulaCombo() const { return m_formula; }
    QPlainTextEdit* descriptionEdit() const { return m_description; }
    QPushButton* saveChangesButton() const { return m_save; }

private:
    void FillCategories(const QString& select);
    void FillFormulas(const QString& select);
    void OnFormulaSelected();
    void OnCategorySelected();
    void Edited(int flag);
    size_t SelectedOffset() const;
    // Writes the entry at the selection and refreshes the lists on it.
    void StoreSelected(const std::string& text, const std::string& category, const std::string& name);
    int RunEditDialog(std::string* formula, const std::string& header);

    LibraryKind m_kind;
    std::string m_settingsFolder;
    bool m_usUnits;
    std::unique_ptr<CFormulaLibrary> m_library;
    int m_changes = 0; // 1 category, 2 name, 4 description edited
    bool m_filling = false;
    bool m_prepared = false;

    QComboBox* m_category = nullptr;
    QComboBox* m_formula = nullptr;
    QPlainTextEdit* m_description = nullptr;
    QPushButton* m_save = nullptr;
};

} // namespace tq
