/*
 * Runs the lookup-table dialog. A LookupTableEdit holds the points, and the dialog paints them
 * into its ListView, maps mouse positions to rows and lays one CInputVoltsEdit over a cell to edit
 * it. Display row 0 is the header (unit name and "Volt"), and display row n shows point n-1, so
 * m_selected and m_editRow count display rows. The trackbar and the shift field both set the
 * table's shift and are kept in step through it. Loading a file or running the thermistor
 * calculator replaces the table and resets selection, scroll and trackbar in AfterNewTable, while
 * OK stores into the working copy only after the table passes its check.
 */
#include "inputtableswidgets/LookupTableDlg.h"

#include "chanconfig/widgets/InConfigure.h"
#include "document/Channel.h"
#include "inputtableswidgets/ThermistorCalcDlg.h"
#include "platform/CNumber.h"
#include "platform/Cp1252Qt.h"
#include "platform/SaveFileDialog.h"
#include "settings/Settings.h"
#include "widgetlayout/WidgetLayout.h"

#include <QFileDialog>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QResizeEvent>
#include <QScrollBar>
#include <QSlider>

#include <algorithm>

namespace tq {

// The owner-drawn table: the dialog paints it and reads its mouse.
class CLookupTableDlg::ListView : public QWidget {
public:
    // PaintList fills every pixel, so no background is needed. With no focus, a press leaves the
    // focus where ListPressed puts it (on OK), which is where keyPressEvent looks before it
    // deletes a row.
    explicit ListView(CLookupTableDlg* dlg) : QWidget(dlg), m_dlg(dlg) {
        setAttribute(Qt::WA_OpaquePaintEvent);
        setFocusPolicy(Qt::NoFocus);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        m_dlg->PaintList(p);
    }
    void mousePressEvent(QMouseEvent* e) override {
        if (e->button() != Qt::LeftButton) return;
        // Marks a press that began inside the list, so that a release outside it can clear the
        // selection.
        m_dlg->m_mouseSelecting = true;
        m_dlg->ListPressed(e->pos().y());
    }
    void mouseMoveEvent(QMouseEvent* e) override {
        // While the left button is held, the selection follows the row under the pointer. Outside
        // the list the last row stays selected.
        if (!(e->buttons() & Qt::LeftButton) || !rect().contains(e->pos())) return;
        m_dlg->m_selected = m_dlg->RowAt(e->pos().y());
        update();
    }
    void mouseReleaseEvent(QMouseEvent* e) override {
        if (m_dlg->m_mouseSelecting && !rect().contains(e->pos())) {
            m_dlg->m_selected = -1;
            update();
        }
        m_dlg->m_mouseSelecting = false;
    }
    void mouseDoubleClickEvent(QMouseEvent* e) override {
        if (e->button() == Qt::LeftButton) m_dlg->ListDoubleClicked(e->pos());
    }

private:
    CLookupTableDlg* m_dlg;
};

namespace {

constexpr int kListMargin = 2;

QString Latin(const char* text) { return QString::fromLatin1(text); }

} // namespace

// Without both channels the table stays empty but the widgets are still built, and accept then
// rejects.
CLookupTableDlg::CLookupTableDlg(CChannel* workingCopy, CChannel* documentChannel, const std::string& unit,
                                 bool liveValues, QWidget* parent)
    : QDialog(parent), m_workingCopy(workingCopy), m_documentChannel(documentChannel), m_liveValues(liveValues) {
    setWindowTitle(QStringLiteral("Input Lookup Table"));
    // Any nonzero stored value starts a new thermistor table in Fahrenheit.
    usUnits = ReadSettingInt("PreferenceCalc", 0) != 0;
    m_failed = !workingCopy || !documentChannel;
    if (!m_failed) {
        m_table.LoadFromChannels(*workingCopy, documentChannel);
        m_table.SetUnit(unit);
    }
    Build();
    Layout();
}

void CLookupTableDlg::Build() {
    setFont(QFont(QStringLiteral("MS Sans Serif"), 8));
    resize(540, 330);
    setMinimumSize(260, 228);
    m_trackbar = new QSlider(Qt::Vertical, this);
    m_trackbar->setGeometry(14, 12, 30, 240);
    // Windows trackbars count from the top: the top is +2.5 V.
    m_trackbar->setInvertedAppearance(true);
    // Position 500 is the middle of the range, and AfterNewTable returns the trackbar there.
    m_trackbar->setRange(0, 1000);
    m_trackbar->setPageStep(200);
    m_trackbar->setValue(500);
    SetControlId(m_trackbar, kTrackbar);
    auto* label = new QLabel(Latin("Shift Table (Volt)"), this);
    label->setGeometry(6, 258, 100, 18);
    SetControlId(label, kShiftLabel);
    m_shift = new QLineEdit(this);
    m_shift->setGeometry(14, 278, 70, 24);
    SetControlId(m_shift, kShift);

    m_list = new ListView(this);
    m_list->setGeometry(110, 12, 250, 306);
    SetControlId(m_list, kList);
    m_scrollBar = new QScrollBar(Qt::Vertical, this);
    m_scrollBar->setGeometry(360, 12, 16, 306);
    SetControlId(m_scrollBar, kScrollBar);
    // The in-place editor: the input page's voltage field, so that a voltage
    // cell can take the input's present voltage from its menu.
    m_editor = new CInputVoltsEdit(m_list);
    m_editor->hide();
    SetControlId(m_editor, kEditor);

    auto button = [this](const char* text, const QRect& r, int id) {
        auto* b = new QPushButton(Latin(text), this);
        b->setGeometry(r);
        SetControlId(b, id);
        return b;
    };
    auto* load = button("Load from File", QRect(390, 12, 140, 26), kLoadFile);
    auto* thermistor = button("Thermistor Temp Sensor", QRect(390, 44, 140, 26), kThermistor);
    m_ok = button("OK", QRect(390, 256, 140, 26), kOk);
    auto* cancel = button("Cancel", QRect(390, 290, 140, 26), kCancel);
    load->setAutoDefault(false);
    thermistor->setAutoDefault(false);
    m_ok->setDefault(true);

    // These filters see Enter, Escape and focus loss before QDialog does, so Enter in a field
    // never triggers the default OK button.
    m_editor->installEventFilter(this);
    m_shift->installEventFilter(this);
    // Scrolling moves the rows under the editor, so an open edit is dropped rather than kept over
    // the wrong cell.
    connect(m_scrollBar, &QScrollBar::valueChanged, this, [this](int v) {
        m_scroll = v;
        EndEdit(false);
        m_list->update();
    });
    connect(m_trackbar, &QSlider::valueChanged, this, [this](int p) { ShiftTrackbarMoved(p); });
    connect(m_shift, &QLineEdit::editingFinished, this, [this] { ShiftFieldLeft(); });
    connect(load, &QPushButton::clicked, this, [this] { LoadFromFile(); });
    connect(thermistor, &QPushButton::clicked, this, [this] { RunThermistorCalculator(); });
    // This reaches the overridden accept, so the table check runs before the dialog closes.
    connect(m_ok, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    ShowShift();
}

// The scroll bar stands beside the list only while the rows need it.
void CLookupTableDlg::Layout() {
    // A font height of 13 gives 16-pixel rows. With 20 rows the content is 320, which exceeds 306
    // - 4, so the bar appears with a maximum of 320 + 4 - 306 = 18.
    m_rowHeight = QFontMetrics(m_list->font()).height() + 3;
    const int content = m_rowHeight * m_table.RowCount();
    const QRect bar = m_scrollBar->geometry();
    QRect list = m_list->geometry();
    if (list.height() - 4 < content) {
        list.setRight(bar.left() - 1);
        m_scrollBar->setRange(0, std::max(0, content + 2 * kListMargin - list.height()));
        m_scrollBar->setPageStep(list.height());
        m_scrollBar->setSingleStep(1);
        // Keeps the old scroll position when it still fits the new range.
        m_scroll = std::min(std::max(m_scroll, 0), m_scrollBar->maximum());
        m_scrollBar->setValue(m_scroll);
        m_scrollBar->show();
    } else {
        // Without the bar, the list widens over the bar's place.
        list.setRight(bar.right());
        m_scrollBar->hide();
        m_scroll = 0;
    }
    m_list->setGeometry(list);
    m_list->update();
}

QWidget* CLookupTableDlg::List() const { return m_list; }

QLineEdit* CLookupTableDlg::Editor() const { return m_editor; }

// The rectangle is in list coordinates and moves up with the scroll. For row 3 with 16-pixel rows
// and scroll 10, the top is 2 + 48 - 10 = 40.
QRect CLookupTableDlg::RowRect(int row) const {
    return QRect(kListMargin, kListMargin + row * m_rowHeight - m_scroll, m_list->width() - 2 * kListMargin, m_rowHeight);
}

// This is the inverse of RowRect: y 40 with scroll 10 gives (10 + 40 - 2) / 16 = 3. The margin and
// the space below the last row give -1.
int CLookupTableDlg::RowAt(int y) const {
    if (y < kListMargin) return -1;
    const int row = (m_scroll + y - kListMargin) / m_rowHeight;
    return row < m_table.RowCount() ? row : -1;
}

void CLookupTableDlg::PaintList(QPainter& p) {
    const int w = m_list->width(), h = m_list->height();
    p.fillRect(0, 0, w, h, Qt::white);
    p.setPen(Qt::gray);
    p.drawRect(0, 0, w - 1, h - 1);
    const int rows = m_table.RowCount();
    // Values are right-aligned to just left of the middle line, and volts to 12 pixels from the
    // right edge.
    const int valueRight = (w - 10) / 2, voltsRight = w - 12;
    int bottom = kListMargin;
    // Starts at the first row the scroll leaves at least partly visible, and stops once a row's
    // top passes the bottom edge.
    for (int row = std::max(0, m_scroll / m_rowHeight); row < rows; ++row) {
        const QRect r = RowRect(row);
        if (r.top() > h) break;
        const bool selected = row == m_selected;
        p.fillRect(r, selected ? palette().color(QPalette::Highlight) : QColor(Qt::white));
        p.setPen(Qt::black);
        p.drawLine(r.left(), r.top(), r.right(), r.top());
        p.setPen(selected ? palette().color(QPalette::HighlightedText) : QColor(Qt::black));
        QString value, volts;
        if (row == 0) {
            p.drawText(QRect(r.left() + 4, r.top(), w / 2 - 8, r.height()), Qt::AlignLeft | Qt::AlignVCenter,
                       FromCp1252(m_table.Unit()));
            volts = Latin("Volt");
        } else {
            value = FromCp1252(m_table.ValueText(row - 1));
            volts = FromCp1252(m_table.VoltsText(row - 1));
            p.drawText(QRect(0, r.top(), valueRight, r.height()), Qt::AlignRight | Qt::AlignVCenter, value);
        }
        p.drawText(QRect(w / 2, r.top(), voltsRight - w / 2, r.height()), Qt::AlignRight | Qt::AlignVCenter, volts);
        // Tracks the last drawn row so that the closing line and the middle divider end there.
        bottom = r.bottom() + 1;
    }
    p.setPen(Qt::black);
    p.drawLine(kListMargin, bottom, w - kListMargin, bottom);
    p.drawLine(w / 2, kListMargin, w / 2, std::min(bottom, h - kListMargin));
}

void CLookupTableDlg::ListPressed(int y) {
    // A press hands the focus to the dialog: an edit in progress is taken.
    EndEdit(true);
    m_selected = RowAt(y);
    m_ok->setFocus();
    m_list->update();
}

void CLookupTableDlg::ListDoubleClicked(const QPoint& at) {
    const int row = RowAt(at.y());
    m_selected = row;
    m_list->update();
    if (row < 0) return;
    // The half the pointer falls in picks the column. In row 0 the left half edits the unit name.
    const bool left = at.x() < m_list->width() / 2;
    if (row == 0 && !left) return;  // "Volt" is no name to edit
    StartEdit(row, left ? TableColumn::Value : TableColumn::Volts);
}

void CLookupTableDlg::StartEdit(int row, TableColumn column) {
    const QRect r = RowRect(row);
    const int half = m_list->width() / 2;
    m_editRow = row;
    m_editColumn = column;
    // The value editor spans from the row's left edge to the middle, and the volts editor from
    // just past the middle line to the row's right edge.
    if (column == TableColumn::Value) m_editor->setGeometry(r.left(), r.top(), half - r.left(), r.height());
    else m_editor->setGeometry(half + 1, r.top(), r.right() - half, r.height());
    QString text;
    if (row == 0) text = FromCp1252(m_table.Unit());
    else if (column == TableColumn::Value) text = FromCp1252(m_table.ValueText(row - 1));
    else text = FromCp1252(m_table.VoltsText(row - 1));
    // This gives the editor live input only for the volts column, and only when the caller asked
    // for live values.
    m_editor->SetSource(EditorLiveValues(), m_documentChannel, m_liveInput);
    m_editor->setText(text);
    m_editor->setEnabled(true);
    m_editor->show();
    m_editor->setFocus();
    m_editor->selectAll();
}

void CLookupTableDlg::EndEdit(bool take) {
    if (m_editRow < 0) return;
    const std::string text = ToCp1252(m_editor->text());
    // Cleared before the hide, because hiding the focused editor can send a FocusOut whose EndEdit
    // call must then return at once.
    m_editRow = -1;
    const int row = m_selected;
    m_editor->hide();
    // Empty text is dropped, so clearing a cell and confirming keeps its old value.
    if (take && !text.empty()) {
        m_selected = row;
        TakeEdit(text);
    }
    m_editColumn = TableColumn::None;
}

void CLookupTableDlg::TakeEdit(const std::string& text) {
    const int row = m_selected;
    // The header row takes any text as the unit name.
    if (row == 0) {
        m_table.SetUnit(text);
        m_list->update();
        return;
    }
    double number;
    // Text that does not start with a number is ignored.
    if (!ScanLeadingNumber(text, &number)) return;
    int at = row;
    // SetCell reports in `at` the row where the point now stands. Layout runs before that row is
    // selected, so the scroll range matches the changed table.
    const TableCheck check = m_table.SetCell(row, m_editColumn, float(number), &at);
    Layout();
    if (!check.ok()) {
        ShowTableError(check);
        m_selected = row;
    } else {
        m_selected = at;
    }
    ScrollToRow(m_selected);
}

// Brings the row fully into view. For example, with 16-pixel rows and 302 visible pixels, row 25
// (top 400) at scroll 0 gives a scroll of 416 - 302 = 114. Setting the bar's value also ends any
// open edit through its valueChanged handler.
void CLookupTableDlg::ScrollToRow(int row) {
    if (row >= 0 && m_scrollBar->isVisible()) {
        const int top = row * m_rowHeight, visible = m_list->height() - 2 * kListMargin;
        if (top < m_scroll) m_scroll = top;
        else if (top + m_rowHeight > m_scroll + visible) m_scroll = top + m_rowHeight - visible;
        m_scroll = std::min(std::max(m_scroll, 0), m_scrollBar->maximum());
        m_scrollBar->setValue(m_scroll);
    }
    m_list->update();
}

void CLookupTableDlg::SelectErrorRow(const TableCheck& check) {
    // A negative index names no point. Otherwise one is added to skip the header row.
    if (check.errorPoint < 0) return;
    m_selected = check.errorPoint + 1;
    ScrollToRow(m_selected);
}

void CLookupTableDlg::ShowShift() { m_shift->setText(FromCp1252(FormatC("%.3f", double(m_table.Shift())))); }

void CLookupTableDlg::ShiftTrackbarMoved(int position) {
    EndEdit(false);
    m_table.SetShiftFromTrackbar(position);
    ShowShift();
    m_list->update();
}

void CLookupTableDlg::ShiftFieldLeft() {
    double volts;
    if (ScanLeadingNumber(ToCp1252(m_shift->text()), &volts)) {
        m_table.SetShift(float(volts));
        // Blocks the trackbar's signal so that moving it does not call ShiftTrackbarMoved. That
        // call would recompute the shift from the trackbar position and replace the typed value.
        const QSignalBlocker quiet(m_trackbar);
        m_trackbar->setValue(m_table.TrackbarPosition());
    }
    // Runs even when parsing fails, so unreadable text is replaced by the current shift.
    ShowShift();
    m_list->update();
}

bool CLookupTableDlg::eventFilter(QObject* o, QEvent* e) {
    if (e->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(e)->key();
        // Enter hands the focus to the dialog (taking what was typed); it never closes it.
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            if (o == m_editor) EndEdit(true);
            else ShiftFieldLeft();
            m_ok->setFocus();
            return true;
        }
        if (key == Qt::Key_Escape && o == m_editor) {
            EndEdit(false);
            m_ok->setFocus();
            return true;
        }
    } else if (e->type() == QEvent::FocusOut && o == m_editor &&
               static_cast<QFocusEvent*>(e)->reason() != Qt::PopupFocusReason) {
        // The editor's own menu takes the focus for a moment; the edit goes on.
        EndEdit(false);
    }
    return QDialog::eventFilter(o, e);
}

void CLookupTableDlg::keyPressEvent(QKeyEvent* e) {
    // Delete removes a row only while the focus is on OK or nowhere, so the key keeps its usual
    // meaning in the text fields. The header row (0) cannot be deleted.
    if (e->key() == Qt::Key_Delete && (focusWidget() == m_ok || focusWidget() == nullptr) && m_selected >= 1) {
        if (m_table.DeleteRow(m_selected)) {
            m_selected = -1;
            Layout();
        }
        return;
    }
    QDialog::keyPressEvent(e);
}

void CLookupTableDlg::resizeEvent(QResizeEvent* e) {
    QDialog::resizeEvent(e);
    // The first resize is skipped, because the controls still have their positions from Build.
    if (!e->oldSize().isValid()) return;
    EndEdit(false);
    QRect previous = WindowRect(this);
    // Takes the change in size off the present window rectangle to get the old one, and
    // AnchorControl moves or stretches each control by that change.
    previous.setSize(previous.size() - (e->size() - e->oldSize()));
    const std::pair<int, int> anchors[] = {
        {kOk, AnchorMoveRight | AnchorMoveDown},     {kCancel, AnchorMoveRight | AnchorMoveDown},
        {kLoadFile, AnchorMoveRight | AnchorMoveDown}, {kThermistor, AnchorMoveRight | AnchorMoveDown},
        {kShiftLabel, AnchorMoveDown},                {kShift, AnchorMoveDown},
        {kTrackbar, AnchorGrowHeight},                {kScrollBar, AnchorMoveRight | AnchorGrowHeight},
        {kList, AnchorGrowWidth | AnchorGrowHeight},
    };
    for (auto [id, flags] : anchors) AnchorControl(this, id, flags, previous);
    Layout();
    ScrollToRow(m_selected);
}

void CLookupTableDlg::AfterNewTable(const TableCheck& check) {
    m_selected = -1;
    m_scroll = 0;
    {
        const QSignalBlocker quiet(m_trackbar);
        m_trackbar->setValue(500);
    }
    ShowShift();
    Layout();
    if (!check.ok()) {
        ShowTableError(check);
        SelectErrorRow(check);
    }
}

void CLookupTableDlg::LoadFromFile() {
    EndEdit(false);
    const std::string path =
        chooseFile ? chooseFile()
                   : AskOpenPath(this, Latin("Load from File"), std::string(),
                                 Latin("Table files (*.dif *.txt);;DIF files (*.dif);;Text Files (*.txt)"));
    if (path.empty()) return;
    std::vector<LookupPoint> points;
    std::string unit;
    // On a read failure the table is left as it was, and the list is only redrawn.
    if (!ReadTableFile(path, points, unit)) {
        m_list->update();
        return;
    }
    AfterNewTable(m_table.Replace(points, unit));
}

void CLookupTableDlg::RunThermistorCalculator() {
    EndEdit(false);
    CThermistorCalcDlg calc(usUnits, this);
    if (calc.exec() != QDialog::Accepted) return;
    // The unit name follows the calculator's final temperature unit, which may differ from
    // usUnits.
    AfterNewTable(m_table.Replace(calc.Table(), calc.Fahrenheit() ? "degF" : "degC"));
}

void CLookupTableDlg::accept() {
    // An edit that was never confirmed is discarded rather than stored.
    EndEdit(false);
    if (m_failed) return QDialog::reject();
    const TableCheck check = m_table.CheckForStore();
    // On a failed check the dialog stays open with the faulty row selected, and the working copy
    // is not touched.
    if (!check.ok()) {
        ShowTableError(check);
        SelectErrorRow(check);
        return;
    }
    m_table.StoreInto(*m_workingCopy);
    QDialog::accept();
}

} // namespace tq
