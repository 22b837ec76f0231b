#pragma once
// "Channel Statistics...": the distribution of one channel over the shown
// session of its log window (only the selection when there is one), with
// average, extremes, spread and measured time. Modeless; a log window keeps
// at most one per channel.

#include "logwindow/HistogramModel.h"

#include <QWidget>

#include <string>

class QLabel;
class QPushButton;

namespace tq {

class CChannel;
class CLogGraphDlg;
struct SessionRecord;

class CHistogramDlg : public QWidget {
public:
    static constexpr int kDialogId = 182;

    // owner may be null (tests): then the session is counted whole.
    CHistogramDlg(CLogGraphDlg* owner, int slot, SessionRecord* session, QWidget* parent = nullptr);

    // Title, statistics, layout and repaint of the graph.
    void Refresh();
    // The owner's shown session (it changed) and a refresh.
    void SetSession(SessionRecord* session);
    SessionRecord* Session() const { return m_session; }
    int Slot() const { return m_slot; }
    const HistogramStats& Stats() const { return m_stats; }
    QString ValueText(int controlId) const;
    QString UnitCaption() const;
    // "Stats %s - %s" (owner's name, channel) or "Stats %s".
    std::string FormatTitle() const;
    // The printed first line, "Statistics of <channel>"; also the name proposed for its PDF.
    std::string PrintTitle() const;
    // The printed second line "log - Session n"; empty without an owner.
    QString PrintSubtitle() const;
    // Moves 20 right and 20 down while another window of `others` has the
    // same top or left; back to the first column past the desktop's edge.
    void PlaceWindow(int x, int y, int width, int height, const std::vector<QWidget*>& others);
    QImage RenderGraph(QSize size, bool printing) const;

    // Ids of the value controls.
    enum : int { kAverage = 1134, kMax = 1139, kMin = 1140, kTime = 1163, kSpread = 1367, kPrint = 1077 };

protected:
    void closeEvent(QCloseEvent*) override;

private:
    class Graph;
    const CChannel* Channel() const;
    void Print();

    CLogGraphDlg* m_owner;
    int m_slot;
    SessionRecord* m_session;
    HistogramStats m_stats;
    Graph* m_graph = nullptr;
    QLabel* m_unit = nullptr;
    QLabel* m_values[5] = {};
    QPushButton* m_print = nullptr;
};

} // namespace tq
