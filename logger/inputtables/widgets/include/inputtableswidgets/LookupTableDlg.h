#pragma once
// "Input Lookup Table": the voltage-to-value table of one input channel as
// an owner-drawn two-column list, edited in place, shifted along the
// voltage axis, loaded from a DIF or text file or made by the thermistor
// calculator. OK checks the table and stores it into the working copy.

#include "inputtables/LookupTableEdit.h"

#include <QDialog>

#include <functional>
#include <string>

class QLineEdit;
class QPushButton;
class QScrollBar;
class QSlider;

namespace tq {

class CChannel;
class CInputVoltsEdit;
struct InputPageHooks;

class CLookupTableDlg : public QDialog {
public:
    enum : int { kList = 1157, kScrollBar = 1159, kEditor = 1160, kTrackbar = 1161, kShift = 1000,
                 kShiftLabel = 1149, kLoadFile = 1152, kThermistor = 1212, kOk = 1, kCancel = 2 };

    // workingCopy: the channel being configured, changed only on OK;
    // documentChannel: the log's channel (its table when the copy has none,
    // and the live voltages of the in-place editor); unit: the value
    // column's name to start with. Without both channels Failed() is true
    // and the dialog must not be run.
    CLookupTableDlg(CChannel* workingCopy, CChannel* documentChannel, const std::string& unit, bool liveValues,
                    QWidget* parent);

    bool Failed() const { return m_failed; }
    // The file "Load from File" reads; empty: the user cancelled. The
    // open-file dialog unless replaced (tests).
    std::function<std::string()> chooseFile;
    // Temperatures of a new thermistor table start in Fahrenheit.
    bool usUnits = false;

    // What the in-place editor shows live voltages of, and whether it does:
    // only while a voltage cell is edited, and only when the caller asked.
    CChannel* DocumentChannel() const { return m_documentChannel; }
    // Where the voltage cells' editor reads the live input ("Set to current
    // input voltage"); none: it offers no live voltage.
    void SetLiveInput(const InputPageHooks* hooks) { m_liveInput = hooks; }
    bool EditorLiveValues() const { return m_liveValues && m_editColumn == TableColumn::Volts; }

    // State a test (or a screenshot) looks at.
    const LookupTableEdit& Table() const { return m_table; }
    int SelectedRow() const { return m_selected; }
    int ScrollPosition() const { return m_scroll; }
    int RowHeight() const { return m_rowHeight; }
    QWidget* List() const;
    QLineEdit* Editor() const;
    CInputVoltsEdit* VoltsEditor() const { return m_editor; }
    // A row's rectangle in the list's coordinates.
    QRect RowRect(int row) const;

    void accept() override;

protected:
    void keyPressEvent(QKeyEvent*) override;
    void resizeEvent(QResizeEvent*) override;
    bool eventFilter(QObject*, QEvent*) override;

private:
    class ListView;
    friend class ListView;

    void Build();
    void Layout();
    void PaintList(QPainter& p);
    int RowAt(int y) const;
    void ListPressed(int y);
    void ListDoubleClicked(const QPoint& at);
    void StartEdit(int row, TableColumn column);
    void EndEdit(bool take);
    void TakeEdit(const std::string& text);
    void ScrollToRow(int row);
    void SelectErrorRow(const TableCheck& check);
    void ShiftTrackbarMoved(int position);
    void ShiftFieldLeft();
    void ShowShift();
    void LoadFromFile();
    void RunThermistorCalculator();
    void AfterNewTable(const TableCheck& check);

    CChannel* m_workingCopy;
    CChannel* m_documentChannel;
    bool m_liveValues;
    bool m_failed = false;
    LookupTableEdit m_table;
    int m_rowHeight = 16;
    int m_scroll = 0;
    int m_selected = -1;
    int m_editRow = -1;
    TableColumn m_editColumn = TableColumn::None;
    bool m_mouseSelecting = false;
    ListView* m_list = nullptr;
    QScrollBar* m_scrollBar = nullptr;
    CInputVoltsEdit* m_editor = nullptr;
    const InputPageHooks* m_liveInput = nullptr;
    QSlider* m_trackbar = nullptr;
    QLineEdit* m_shift = nullptr;
    QPushButton* m_ok = nullptr;
};

} // namespace tq
