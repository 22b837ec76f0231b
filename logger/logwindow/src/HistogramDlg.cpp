/*
 * Shows a tool window with the frequency histogram and summary statistics of one analog channel
 * slot of the log that its CLogGraphDlg owner displays, for one session. Refresh looks the channel
 * up through the owner's document each time. It lets ComputeHistogram fill m_stats, counting only
 * the selection when the session has selection edges, then copies the unit caption and five value
 * texts into labels and repaints the nested Graph widget. Graph and RenderGraph both draw from the
 * same cached m_stats with DrawHistogram. Printing and the end of the window are handed back to
 * the owner.
 */
#include "logwindow/HistogramDlg.h"

#include "document/Channel.h"
#include "document/LogDocument.h"
#include "document/Session.h"
#include "logwindow/LogGraphDlg.h"
#include "platform/Cp1252Qt.h"
#include "platform/FilePathQt.h"
#include "platform/StringTable.h"

#include <QCloseEvent>
#include <QGridLayout>
#include <QGuiApplication>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

#include <algorithm>

namespace tq {

// Paints from the dialog's cached m_stats and never recounts, so it shows whatever the last
// Refresh computed.
class CHistogramDlg::Graph : public QWidget {
public:
    explicit Graph(CHistogramDlg* dlg) : QWidget(dlg), m_dlg(dlg) {
        setObjectName(QStringLiteral("histogramGraph"));
        // The minimum height leaves room for eight text lines of the widget's font plus 7 pixels;
        // with a 15-pixel line that is 127 pixels.
        setMinimumSize(200, 8 * fontMetrics().height() + 7);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        // Nothing is drawn while the owner's document has no channel in the slot; false asks
        // DrawHistogram for screen drawing rather than print drawing.
        if (const CChannel* c = m_dlg->Channel()) DrawHistogram(p, rect(), m_dlg->m_stats, *c, false);
    }

private:
    CHistogramDlg* m_dlg;
};

CHistogramDlg::CHistogramDlg(CLogGraphDlg* owner, int slot, SessionRecord* session, QWidget* parent)
    : QWidget(parent, Qt::Tool), m_owner(owner), m_slot(slot), m_session(session) {
    // Qt does not delete the dialog on close; the owning log window deletes its histograms itself,
    // when recording starts and when it closes.
    setAttribute(Qt::WA_DeleteOnClose, false);
    auto* layout = new QVBoxLayout(this);
    m_unit = new QLabel(this);
    auto* head = new QHBoxLayout();
    head->addWidget(new QLabel(QStringLiteral("Frequency of occurence"), this));
    head->addStretch(1);
    head->addWidget(m_unit);
    layout->addLayout(head);
    m_graph = new Graph(this);
    layout->addWidget(m_graph, 1);
    auto* grid = new QGridLayout();
    const char* labels[5] = {"Average:", "Max:", "Min:", "Measured Time:", "Spread:"};
    // The ids name each value label, and ValueText maps an id back through the same order, so this
    // array, the labels and the texts array in Refresh must stay in step.
    const int ids[5] = {kAverage, kMax, kMin, kTime, kSpread};
    for (int i = 0; i < 5; ++i) {
        // Row i%3 and column (i/3)*2 put the first three pairs in columns 0-1, rows 0-2, and the
        // last two in columns 2-3, rows 0-1, leaving row 2, column 3 for the Print button.
        grid->addWidget(new QLabel(QString::fromLatin1(labels[i]), this), i % 3, (i / 3) * 2);
        m_values[i] = new QLabel(this);
        m_values[i]->setObjectName(QStringLiteral("value%1").arg(ids[i]));
        grid->addWidget(m_values[i], i % 3, (i / 3) * 2 + 1);
    }
    m_print = new QPushButton(QStringLiteral("Print..."), this);
    grid->addWidget(m_print, 2, 3);
    layout->addLayout(grid);
    connect(m_print, &QPushButton::clicked, this, [this] { Print(); });
    resize(420, 320);
    // Fills the labels at once; without a channel or session they stay empty until SetSession or a
    // later Refresh.
    Refresh();
}

// Looked up afresh on every call, so a channel replaced in the slot is picked up; null when there
// is no owner, no document, or no channel in the slot.
const CChannel* CHistogramDlg::Channel() const {
    const CLogDocument* doc = m_owner ? m_owner->Document() : nullptr;
    if (doc) return doc->Analog(m_slot);
    return nullptr;
}

void CHistogramDlg::SetSession(SessionRecord* session) {
    m_session = session;
    Refresh();
}

void CHistogramDlg::Refresh() {
    const CChannel* c = Channel();
    // Without a channel or session the title, labels and graph keep what they last showed.
    if (!c || !m_session) return;
    const char* kind = "Unknown Stats.";
    if (m_owner) {
        switch (m_owner->Mode()) {
        case LogWindowList::Realtime: kind = "Realtime Stats"; break;
        case LogWindowList::DeviceMemory: kind = FindString(kStrDeviceMemoryStats); break;
        case LogWindowList::File: kind = FindString(kStrLogFileStats); break;
        }
    }
    setWindowTitle(QStringLiteral("%1 (%2)").arg(QString::fromLatin1(kind), FromCp1252(c->name)));
    // Any nonzero selection edges restrict the count to the selected samples; with no owner the
    // whole session is always counted.
    const bool selectedOnly = m_owner && GetSelectionEdges(m_session) != 0;
    ComputeHistogram(*c, m_slot, *m_session, selectedOnly, m_stats);
    m_unit->setText(FromCp1252(m_stats.unitCaption));
    QPalette pal = m_unit->palette();
    pal.setColor(QPalette::WindowText, TraceColor(*c));
    m_unit->setPalette(pal);
    // Same order as the value labels built in the constructor.
    const std::string* texts[5] = {&m_stats.averageText, &m_stats.maxText, &m_stats.minText, &m_stats.timeText,
                                   &m_stats.spreadText};
    for (int i = 0; i < 5; ++i) m_values[i]->setText(FromCp1252(*texts[i]));
    m_graph->update();
}

QString CHistogramDlg::ValueText(int id) const {
    const int ids[5] = {kAverage, kMax, kMin, kTime, kSpread};
    for (int i = 0; i < 5; ++i)
        if (ids[i] == id) return m_values[i]->text();
    return {};
}

QString CHistogramDlg::UnitCaption() const { return m_unit->text(); }

// Gives "Stats <log short name> - <channel>" when the owner has a document, else "Stats
// <channel>"; an empty slot leaves the channel part empty.
std::string CHistogramDlg::FormatTitle() const {
    const CChannel* c = Channel();
    const std::string name = c ? c->name : std::string();
    if (m_owner && m_owner->Document()) return "Stats " + m_owner->Document()->shortName + " - " + name;
    return "Stats " + name;
}

std::string CHistogramDlg::PrintTitle() const {
    const CChannel* c = Channel();
    return FillText(LoadString(kStrStatisticsOf), {c ? c->name : std::string()});
}

QString CHistogramDlg::PrintSubtitle() const {
    // The session by its place in the log, whatever name it has of its own.
    if (!m_owner || !m_owner->Document() || !m_session) return {};
    return PathToQString(m_owner->Document()->shortName) +
           FromCp1252(" - " + LoadString(kStrSession) + " " + std::to_string(GetSessionIndex(m_session) + 1));
}

// Steps the window 20 pixels right and down until no other listed window shares its x or its y.
// When a step would pass the primary screen's free area, x returns to its start and y goes
// 20*((guard+1)%8) below the start, so restarts cycle through eight rows: start (100,100)
// overflowing on the first try gives (100,120). After 200 tries the last position is used even if
// it still clashes.
void CHistogramDlg::PlaceWindow(int x, int y, int width, int height, const std::vector<QWidget*>& others) {
    // Fallback area used when there is no primary screen.
    const QRect desk = QGuiApplication::primaryScreen() ? QGuiApplication::primaryScreen()->availableGeometry()
                                                        : QRect(0, 0, 1920, 1080);
    // A width or height of zero or less keeps the window's current one.
    const int w = width > 0 ? width : this->width();
    const int h = height > 0 ? height : this->height();
    const int startX = x, startY = y;
    for (int guard = 0; guard < 200; ++guard) {
        bool clash = false;
        for (QWidget* o : others)
            if (o && o != this && (o->y() == y || o->x() == x)) clash = true;
        if (!clash) break;
        x += 20;
        y += 20;
        if (x + w > desk.right() || y + h > desk.bottom()) {
            x = startX;
            y = startY + 20 * ((guard + 1) % 8);
        }
    }
    setGeometry(x, y, w, h);
}

// Draws onto a white RGB image of the given size; an empty slot gives a plain white image, and the
// printing flag goes on to DrawHistogram.
QImage CHistogramDlg::RenderGraph(QSize size, bool printing) const {
    QImage img(size, QImage::Format_RGB32);
    img.fill(Qt::white);
    QPainter p(&img);
    if (const CChannel* c = Channel()) DrawHistogram(p, img.rect(), m_stats, *c, printing);
    return img;
}

void CHistogramDlg::Print() {
    // The dialog prints nothing itself: the owner is asked to do it through LaterWindow with
    // kPrint.
    if (m_owner) m_owner->LaterWindow(kPrint);
}

void CHistogramDlg::closeEvent(QCloseEvent* e) {
    // Closing is always accepted; the owner is told so that it can drop this dialog from its list.
    e->accept();
    if (m_owner) m_owner->HistogramClosed(this);
}

} // namespace tq
