#pragma once
// "Hide/Show Channels": one check box per channel in a scrolling list, with
// groups of like channels switched together by their header (mixed when the
// members differ), "Show all" and "Hide all". Changes take effect at once.
// And the X-Y plot's channel legend.

#include <QDialog>
#include <QWidget>

#include <array>
#include <functional>
#include <vector>

class QCheckBox;
class QListWidget;
class QScrollArea;

namespace tq {

class CLogDocument;
class CLogGraphDlg;

// What the dialog needs of an X-Y plot: which slots are its Y channels, and
// the toggle of one (the plot's command 35601 + slot).
class IXYPlotChannels {
public:
    virtual ~IXYPlotChannels() = default;
    virtual CLogDocument* PlotDocument() = 0;
    virtual bool IsYChannel(int slot) const = 0;
    virtual void ToggleYChannel(int slot) = 0;
};

class CShowHideChannelsDlg : public QDialog {
public:
    static constexpr int kDialogId = 278;
    static constexpr int kShowAll = 1212;
    static constexpr int kHideAll = 1213;

    // For a log window: all 96 slots.
    CShowHideChannelsDlg(CLogGraphDlg* window, QWidget* parent);
    // For an X-Y plot: the 64 analog slots.
    static CShowHideChannelsDlg* CreateForXYPlot(IXYPlotChannels* plot, QWidget* parent);

    // One row of the list: a channel (slot) or a group header (slot -1).
    struct Row {
        bool header = false;
        int slot = -1;
        int group = -1;  // index into Groups(), -1 for a channel alone
        QCheckBox* box = nullptr;
    };
    const std::vector<Row>& Rows() const { return m_rows; }
    QCheckBox* BoxOfSlot(int slot) const;
    QCheckBox* HeaderOfGroup(int group) const;
    QScrollArea* ScrollArea() const { return m_area; }

    // A channel's box clicked: the channel switches, its header follows.
    void OnChannelClicked(int slot);
    // A header clicked: a clear header sets all, a set or mixed one clears all.
    void OnHeaderClicked(int group);
    void SetAll(bool visible);

private:
    CShowHideChannelsDlg(CLogGraphDlg* window, IXYPlotChannels* plot, QWidget* parent);
    void Build();
    bool ChannelState(int slot) const;
    void SetChannel(int slot, bool value, bool relayout);
    void UpdateHeader(int group);
    void Relayout();

    CLogGraphDlg* m_window;
    IXYPlotChannels* m_plot;
    CLogDocument* m_document;
    int m_slotCount;
    std::vector<std::vector<int>> m_groups;
    std::vector<Row> m_rows;
    QScrollArea* m_area = nullptr;
};

// The X-Y plot's legend: the plotted channels (slots 0-63 whose flag is set),
// sorted by name, each in its trace colour; 1 to 8 rows high.
class CChannelLegendDlg : public QWidget {
public:
    static constexpr int kDialogId = 279;
    static constexpr int kMaxRows = 8;
    CChannelLegendDlg(CLogDocument* document, const std::array<int, 96>& flags, QWidget* parent);
    // New flags (null keeps the old ones) and a refill.
    void Refill(const std::array<int, 96>* flags);
    QListWidget* List() const { return m_list; }
    // The screen rectangle the legend is kept inside whenever it is moved or sized.
    void KeepInside(std::function<QRect()> area);
    // Called when the legend closes, before it goes: its owner forgets it.
    void OnClosed(std::function<void()> closed) { m_closed = std::move(closed); }

protected:
    void moveEvent(QMoveEvent*) override;
    void resizeEvent(QResizeEvent*) override;
    void closeEvent(QCloseEvent*) override;

private:
    void Clamp();

    CLogDocument* m_document;
    std::function<QRect()> m_area;
    std::function<void()> m_closed;
    std::array<int, 96> m_flags{};
    QListWidget* m_list = nullptr;
    int m_outsideHeight = 0;
};

} // namespace tq
