#pragma once
// "Select specified conditions": edits a search condition with menus of
// channels, comparisons and logical words, runs it over the log window's
// current session and selects the matching samples. In edit mode it edits
// a search library entry instead.

#include <QDialog>

#include <functional>
#include <string>

class QLabel;
class QMenuBar;
class QPlainTextEdit;
class QPushButton;

namespace tq {

class CLogDocument;
struct SessionRecord;

class CSearchConditionDlg : public QDialog {
public:
    static constexpr int kSaveChanges = 1300;

    CSearchConditionDlg(SessionRecord* session, CLogDocument* document, QWidget* parent = nullptr);

    // The caller's last condition; after Accepted the condition that ran.
    std::string searchText;
    // Told after a search changed the session's selection (the owner log window redraws).
    std::function<void()> selectionChanged;
    // Where "Add to Search Library" keeps entries; empty greys the button.
    std::string settingsFolder;
    // Editing a library entry: its formula and header, Save Changes shown.
    bool editMode = false;
    std::string formulaText;
    std::string headerText;

    void Prepare();
    int exec() override;

    // The buttons' work, reachable from tests.
    void Search();
    void AddToLibrary();
    void SaveChanges();

    QPlainTextEdit* conditionEdit() const { return m_edit; }
    QMenuBar* menuBar() const { return m_menuBar; }
    QPushButton* saveChangesButton() const { return m_save; }
    QPushButton* addToLibraryButton() const { return m_add; }

private:
    void Insert(const QString& text);

    CLogDocument* m_document;
    SessionRecord* m_session;
    bool m_prepared = false;
    QMenuBar* m_menuBar = nullptr;
    QPlainTextEdit* m_edit = nullptr;
    QPushButton* m_search = nullptr;
    QPushButton* m_add = nullptr;
    QPushButton* m_save = nullptr;
};

} // namespace tq
