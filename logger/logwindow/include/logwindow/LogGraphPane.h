#pragma once
// The graph pane of a log window: shows the traces of the current session and
// carries the mouse work on them (hand scrolling and trace dragging, overlay
// shift, measure labels, selections, channel and time zoom, notes, marker
// lines, the trace menu, tooltips and auto-scroll while a drag leaves the
// pane). It owns the graph model, paints into a back buffer and keeps its
// scroll bar in step with the view.

#include "logwindow/LogGraphModel.h"

#include <QImage>
#include <QTimer>
#include <QWidget>

#include <memory>
#include <string>
#include <vector>

class QMenu;
class QScrollBar;

namespace tq {

class CLogDocument;
struct SampleComment;
struct SessionRecord;

// What the pane tells its log window and asks of it.
class ILogGraphOwner {
public:
    virtual ~ILogGraphOwner() = default;
    virtual SessionRecord* CurrentSession() const = 0;
    // Graph (and strip) repaint plus the scale of one channel (-1: all).
    virtual void InvalidateChannelPanes(int graph, int scale, int slot) = 0;
    virtual void RepaintStrip() {}
    // The play position after a scroll: relative to the session's origin,
    // and for the playback as an absolute index.
    virtual void SetPlayPosition(int sample) { (void)sample; }
    virtual void PlaybackStartAt(int sample) { (void)sample; }
    virtual void ClearTemporaryMarks() {}
    virtual void OnSessionChanged() {}
    virtual void AddModified(int flags) = 0;
    virtual void SetScrolledAway(int away) = 0;
    virtual void SetValueListCursor(int sample) { (void)sample; }
    virtual void PostCommand(int id) = 0;
    virtual bool LegendShown() const { return false; }
    virtual bool IsRealtimeWindow() const { return false; }
    virtual bool RecordingIntoShownSession() const { return false; }
    // The comment dialog: the comment to keep (null: none); modified flags are OR-ed in.
    virtual std::unique_ptr<SampleComment> EditComment(const SampleComment* existing, int* modified) = 0;
};

class CLogGraphPane : public QWidget {
public:
    static constexpr int kControlId = 1275;
    enum Tool { kHand = 0, kOverlay, kMeasure, kSelect, kZoomIn, kZoomOut, kNote, kLabel, kTimeMeasure };

    CLogGraphPane(ILogGraphOwner* owner, CLogDocument* doc, QWidget* parent);
    ~CLogGraphPane() override;

    CLogGraphModel& Model() { return *m_model; }
    const CLogGraphModel& Model() const { return *m_model; }

    void ResetChannelView(int slot);
    void ZoomChannelMenu(int slot);
    void UnzoomChannelMenu(int slot);
    void ZoomChannelBy(int slot, int height, int refresh, int atHeight);
    void UnzoomChannelBy(int slot, int height, int refresh, int atHeight);
    int ScrollToIndex(int index);
    int UpdateScrollBar();
    // UpdateScrollBar, and when the whole session fits the plot the view
    // starts at its origin (while the window follows its own recording, no
    // later than the follow puts it). 0 when the session fits.
    int FitViewToSession();
    // Shows a session (fit: restore its stored view or fit it to the plot).
    void AttachSession(SessionRecord* session, int fit);
    void RefreshAfterScroll();
    void OnCtrlKey(int down);
    int SampleAtX(int x, int* index) const;
    void SelectSamples(Qt::KeyboardModifiers flags, int i);
    int AutoScroll(int x, int y, int* edge, int inverted);
    // The sample of the note at a point of the comment band (-1 none).
    int NoteAt(int x, int y) const;
    // The sample whose label lies at a point (-1 none).
    int LabelAt(int x, int y) const;

    void SetTool(int tool);
    int ToolCode() const { return m_tool; }
    // Forces a relayout at the next paint (after the owner changed the view).
    void Relayout() { m_relayout = true; }
    // The trace menu for a slot, filled and enabled as it would be shown.
    std::unique_ptr<QMenu> BuildTraceMenu(int slot);
    // Paints into an image the size of the client area (what the screen shows).
    QImage Render();
    QScrollBar* ScrollBar() const { return m_scroll; }
    bool AutoScrollRunning() const { return m_timer.isActive(); }
    bool Dragging() const;

protected:
    void paintEvent(QPaintEvent*) override;
    void resizeEvent(QResizeEvent*) override;
    void mousePressEvent(QMouseEvent*) override;
    void mouseMoveEvent(QMouseEvent*) override;
    void mouseReleaseEvent(QMouseEvent*) override;
    void mouseDoubleClickEvent(QMouseEvent*) override;

private:
    GraphRect ClientRect() const;
    // Array index of the sample at the plot's horizontal middle.
    int MiddleIndex() const;
    void ZoomChannelStep(int slot, int height, int refresh, int atHeight, bool in);
    void EnsureLayout();
    void PaintBuffer();
    void EndDrags(const QPoint& p, Qt::KeyboardModifiers mods);
    void MoveDrags(const QPoint& p, Qt::KeyboardModifiers mods);
    void OnTimer();
    void OnScrollValue(int value);
    // The view's start becomes the playback's position (hand drag, scroll bar, scrolling keys).
    void TellPlayPosition();
    void UpdateCursor(Qt::KeyboardModifiers mods);

    void HandMove(int x, int y);
    void OverlayMove(int x, int y);
    void LabelPlace(int x, int y, bool autoScrolled);
    void SelectionMove(int x, int y);
    void NoteMove(int x, int y);
    void ZoomTraceAt(int x, int y, bool in);
    void TimeBandZoom(int x, bool in);
    void PlaceNote(int x);
    uint16_t Flag(int i) const;
    void SetFlag(int i, uint16_t v);

    ILogGraphOwner* m_owner;
    CLogDocument* m_document;
    std::unique_ptr<CLogGraphModel> m_model;
    GraphRect m_client;
    QImage m_buffer;
    QScrollBar* m_scroll = nullptr;
    bool m_settingScroll = false;
    int m_pressX = 0, m_pressY = 0;
    int m_scrollPointX = 0, m_scrollPointY = 0;
    int m_noteIconX = 0, m_noteIconY = 0;
    bool m_labelDrag = false, m_handDrag = false, m_selectionDrag = false;
    std::vector<int16_t> m_flagsBeforeLabelDrag;
    bool m_overlayDrag = false, m_noteDrag = false, m_markerDrag = false;
    int m_grabbedLabel = -1;
    int m_labelSample = -1;
    uint16_t m_savedFlag = 0;
    int m_selectionAnchor = 0, m_selectionEnd = 0;
    int m_dragStart = 0;
    int m_grabbedSlot = -1;
    float m_startOffset = 0.0f;
    std::unique_ptr<SampleComment> m_draggedNote;
    int m_draggedNoteSample = -1;
    bool m_markerGrabbedFirst = false;
    bool m_busy = false;
    QTimer m_timer;
    int m_tool = kHand;
    bool m_mouseOverPlot = false;
    bool m_noteIconShown = false;
    bool m_relayout = true;
    Qt::KeyboardModifiers m_dragMods;
};

} // namespace tq
