/*
 * Draws a session's sample traces into an off-screen image and turns mouse input into view
 * changes: horizontal scrolling, per-channel and time zoom, sample selection, measurement labels,
 * draggable notes and the min/max marker lines. Layout and drawing are done by CLogGraphModel,
 * while the pane keeps the model's firstVisible (an absolute sample number, read relative to
 * Origin()) in step with a horizontal QScrollBar. A press chooses a drag mode from the region hit
 * and the current tool. Moves and a 100 ms timer then feed MoveDrags, which auto-scrolls when the
 * pointer leaves the client area, and EndDrags closes the drag. Per-sample state lives in the
 * session's flags vector and comment slots, and the owner hears of changes through AddModified,
 * RepaintStrip and InvalidateChannelPanes.
 */
#include "logwindow/panes/PaneHost.h"
#include "logwindow/LogGraphPane.h"
#include "logwindow/panes/PaneDrawing.h"

#include "document/Channel.h"
#include "document/LogDocument.h"
#include "document/Session.h"
#include "logwindow/GraphPens.h"
#include "platform/Cp1252Qt.h"
#include "platform/StringTable.h"
#include "znx/records.h"

#include <QApplication>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace tq {

namespace {

// Period of the auto-scroll timer: while a drag holds the pointer outside the client area, each
// tick replays the last drag point so the view keeps moving without mouse motion.
constexpr int kAutoScrollMs = 100;
// Command posted to the owner after a note has been placed with the note tool.
constexpr int kSwitchToHandTool = 32876;

// Truncates toward zero, not down, so negative pixel offsets move toward zero: Trunc(-1.5) is -1.
int Trunc(double v) { return int(std::trunc(v)); }

// Loads a string by id and replaces every "%s" in it with the channel name, both converted from
// code page 1252.
QString MenuText(int id, const std::string& name) {
    QString text = FromCp1252(LoadString(id));
    return text.replace(QStringLiteral("%s"), FromCp1252(name));
}

} // namespace

// Builds the model for the owner's current session (none without an owner), wires the scroll bar
// and timer, then lays out and attaches the session so the scroll bar range is right before the
// first paint.
CLogGraphPane::CLogGraphPane(ILogGraphOwner* owner, CLogDocument* doc, QWidget* parent)
    : QWidget(parent), m_owner(owner), m_document(doc) {
    SessionRecord* current = owner ? owner->CurrentSession() : nullptr;
    m_model = std::make_unique<CLogGraphModel>(doc, current, 0, 0);
    setAttribute(Qt::WA_OpaquePaintEvent);  // the pane paints every pixel
    setMouseTracking(true);
    setToolTip(QStringLiteral("Tool Tip"));
    m_scroll = new QScrollBar(Qt::Horizontal, this);
    // Every value change goes through OnScrollValue, which ignores the values the pane sets itself
    // while m_settingScroll is raised.
    connect(m_scroll, &QScrollBar::valueChanged, this, [this](int v) { OnScrollValue(v); });
    m_timer.setInterval(kAutoScrollMs);
    connect(&m_timer, &QTimer::timeout, this, [this] { OnTimer(); });
    // Layout comes first because it gives the model its plotRect, whose width the page arithmetic
    // in UpdateScrollBar divides by timeZoom.
    EnsureLayout();
    m_model->AttachSession(current, 0);
    raise();
    UpdateScrollBar();
}

CLogGraphPane::~CLogGraphPane() = default;

// ---------------------------------------------------------------- layout and paint

GraphRect CLogGraphPane::ClientRect() const {
    // The client area leaves room for the scroll bar strip along the bottom, and its height stays
    // at zero or above when the pane is shorter than the bar.
    const int sb = m_scroll ? m_scroll->sizeHint().height() : 0;
    return GraphRect{0, 0, width(), std::max(0, height() - sb)};
}

void CLogGraphPane::EnsureLayout() {
    const GraphRect c = ClientRect();
    // Only right and bottom are compared because the client rectangle always starts at 0,0;
    // otherwise a relayout needs the m_relayout flag or a missing buffer.
    if (!m_relayout && c.right == m_client.right && c.bottom == m_client.bottom && !m_buffer.isNull()) return;
    m_relayout = false;
    m_client = c;
    // At least 1x1, so a pane of zero size still has an image to paint into.
    m_buffer = QImage(std::max(1, c.Width()), std::max(1, c.Height()), QImage::Format_RGB32);
    QPainter p(&m_buffer);
    // The painter on the new buffer is handed to the model, which lays out plotRect, the comment
    // and time-label bands and its other rectangles inside m_client.
    m_model->LayoutForClient(&p, &m_client, nullptr);
    p.end();
    // The scroll bar fills the strip between the client bottom and the widget bottom.
    if (m_scroll) m_scroll->setGeometry(0, c.bottom, width(), height() - c.bottom);
    // A new width changes how many samples fit on a page, so the view is refitted to the session.
    FitViewToSession();
}

void CLogGraphPane::resizeEvent(QResizeEvent*) { EnsureLayout(); }

// Redraws the whole image on every call; the drawing order is the stacking order, so traces lie at
// the bottom and the legend, when the owner shows it, lies on top.
void CLogGraphPane::PaintBuffer() {
    EnsureLayout();
    m_buffer.fill(Qt::white);
    QPainter p(&m_buffer);
    p.setRenderHint(QPainter::Antialiasing, false);
    m_model->DrawGraph(&p);
    m_model->DrawTimeLabels(&p, 0);
    // Annotations over the traces: notes in the comment band, labels, then the
    // marker lines (the one being dragged on top).
    DrawComments(*m_model, &p, 0, 0);
    DrawLabels(*m_model, &p);
    // The last argument is true only while the minimum box is being dragged.
    DrawCurrentMinMax(*m_model, &p, 1, m_markerDrag && m_markerGrabbedFirst);
    if (m_owner && m_owner->LegendShown()) m_model->DrawLegend(&p);
}

// Paints and returns the buffer image, so a picture of the graph can be had without a paint event.
QImage CLogGraphPane::Render() {
    PaintBuffer();
    return m_buffer;
}

// The dragged note icon is drawn straight onto the widget after the buffer is copied, so it never
// becomes part of the buffer.
void CLogGraphPane::paintEvent(QPaintEvent*) {
    PaintBuffer();
    QPainter p(this);
    p.drawImage(0, 0, m_buffer);
    if (m_noteDrag && m_noteIconShown) {
        // The note being dragged follows the mouse along the comment band.
        const QRect icon(m_noteIconX - 8, m_model->commentBand.top, 16, 16);
        p.fillRect(icon, QColor(255, 255, 160));
        p.setPen(QColor(0, 0, 0));
        p.drawRect(icon.adjusted(0, 0, -1, -1));
    }
}

// ---------------------------------------------------------------- owner calls

void CLogGraphPane::ResetChannelView(int slot) {
    m_model->ResetChannel(slot);
    update();
}

// Sample index, relative to Origin(), under the horizontal middle of the plot, capped at the last
// sample; width 400, timeZoom 2 and firstVisible 50 past Origin() give 400/2/2 + 50 = 150.
int CLogGraphPane::MiddleIndex() const {
    const CLogGraphModel& m = *m_model;
    return std::min(Trunc(m.plotRect.Width() / 2.0 / m.timeZoom) + m.firstVisible - m.Origin(), m.DisplayedLength() - 1);
}

// Shared body of the channel zoom steps; it returns early for an absent slot or when the zoom
// already sits at its limit, kMaxChannelZoom going in or 1 going out. Without atHeight the step is
// anchored at height h and also at the sample in the middle of the view.
void CLogGraphPane::ZoomChannelStep(int slot, int h, int refresh, int atHeight, bool in) {
    if (!m_model->SlotPresent(slot)) return;
    const float zoom = m_model->views[size_t(slot)].zoom;
    if (in ? zoom >= CLogGraphModel::kMaxChannelZoom : zoom <= 1.0f) return;
    if (atHeight)
        in ? m_model->ZoomChannelIn(slot, h) : m_model->ZoomChannelOut(slot, h);
    else
        in ? m_model->ZoomChannelInAtSample(slot, h, MiddleIndex()) : m_model->ZoomChannelOutAtSample(slot, h, MiddleIndex());
    // The channel range is recomputed after every step so that it matches the new zoom and offset.
    m_model->UpdateChannelRange(slot);
    if (refresh) {
        // With refresh set, the owner's channel panes for this slot are invalidated along with
        // this pane.
        if (m_owner) m_owner->InvalidateChannelPanes(1, 1, slot);
        update();
    }
}

void CLogGraphPane::ZoomChannelBy(int slot, int h, int refresh, int atHeight) { ZoomChannelStep(slot, h, refresh, atHeight, true); }
void CLogGraphPane::UnzoomChannelBy(int slot, int h, int refresh, int atHeight) {
    ZoomChannelStep(slot, h, refresh, atHeight, false);
}

// Menu zooms are anchored at half the plot's bottom coordinate and refresh at once.
void CLogGraphPane::ZoomChannelMenu(int slot) { ZoomChannelBy(slot, m_model->plotRect.bottom / 2, 1, 1); }
void CLogGraphPane::UnzoomChannelMenu(int slot) { UnzoomChannelBy(slot, m_model->plotRect.bottom / 2, 1, 1); }

// Sets firstVisible from an index relative to Origin(), clamped to 0..displayed-n, where n samples
// fit on a page, and returns n. With 1000 samples, n 200 and i 950 the view starts at 800; when
// all samples fit, the upper bound is negative and the view starts at Origin().
int CLogGraphPane::ScrollToIndex(int i) {
    CLogGraphModel& m = *m_model;
    const int n = Trunc(m.plotRect.Width() / double(m.timeZoom));
    const int displayed = m.DisplayedLength();
    i = std::max(0, std::min(i, displayed - n));
    m.firstVisible = m.Origin() + i;
    // Scrolled away means the newest sample lies more than 16 pixels' worth of samples past the
    // right edge: at timeZoom 1, n 200 and a start 790 past Origin() with 1000 samples, 200+790+16
    // = 1006 is not below 1000, so the view still counts as following.
    if (m_owner) m_owner->SetScrolledAway(n + m.firstVisible + Trunc(16.0 / m.timeZoom) < displayed + m.Origin());
    return n;
}

// Returns 1 when the session holds more samples than a page, else 0 with the bar disabled and its
// range empty.
int CLogGraphPane::UpdateScrollBar() {
    if (!m_scroll) return 0;
    const CLogGraphModel& m = *m_model;
    const int page = Trunc(m.plotRect.Width() / double(m.timeZoom));
    const int displayed = m.DisplayedLength();
    // Raised so that valueChanged signals from these setters do not scroll the view back through
    // OnScrollValue.
    m_settingScroll = true;
    int result = 0;
    if (page >= displayed) {
        m_scroll->setRange(0, 0);
        m_scroll->setEnabled(false);
    } else {
        // Qt's range excludes the page: 0 .. displayed - page is the same travel.
        m_scroll->setEnabled(true);
        m_scroll->setRange(0, displayed - page);
        m_scroll->setPageStep(std::max(1, page));
        m_scroll->setSingleStep(1);
        // Capped at the end of the range in case firstVisible lies beyond it.
        m_scroll->setValue(std::min(m.firstVisible - m.Origin(), displayed - page));
        result = 1;
    }
    m_settingScroll = false;
    return result;
}

// Returns what UpdateScrollBar returned; only in the no-scroll case is firstVisible moved, never
// before Origin().
int CLogGraphPane::FitViewToSession() {
    const int needed = UpdateScrollBar();
    if (needed) return needed;
    // With the scroll bar disabled nothing else could bring the samples
    // before the view back: a stored start, a wider window or a shorter
    // session would otherwise leave them off screen for good.
    CLogGraphModel& m = *m_model;
    int start = m.Origin();
    if (m_owner && m_owner->RecordingIntoShownSession()) {
        // Following a recording keeps the newest sample 16 pixels inside the
        // edge, which may start the view a few samples in; no further.
        const int page = Trunc(m.plotRect.Width() / double(m.timeZoom));
        // Example: a page of 400 samples, 390 displayed and timeZoom 1 give follow = 390+16-400 =
        // 6, so the view may start up to 6 samples in, and never later than it already starts.
        const int follow = m.DisplayedLength() + Trunc(16.0 / m.timeZoom) - page;
        start = std::min(m.firstVisible, std::max(start, start + follow));
    }
    m.firstVisible = std::max(m.Origin(), start);
    return needed;
}

// The model takes the new session first; the view is then refitted to its length before
// repainting.
void CLogGraphPane::AttachSession(SessionRecord* session, int fit) {
    m_model->AttachSession(session, fit);
    FitViewToSession();
    update();
}

// Pushes firstVisible into the enabled scroll bar without re-entering OnScrollValue, then repaints
// this pane and the owner's strip.
void CLogGraphPane::RefreshAfterScroll() {
    const CLogGraphModel& m = *m_model;
    if (m_scroll && m_scroll->isEnabled()) {
        m_settingScroll = true;
        m_scroll->setValue(m.firstVisible - m.Origin());
        m_settingScroll = false;
    }
    update();
    if (m_owner) m_owner->RepaintStrip();
}

// A user scroll clamps the start through ScrollToIndex, keeps the bar in step and moves the
// playback position to the new start.
void CLogGraphPane::OnScrollValue(int value) {
    if (m_settingScroll) return;
    ScrollToIndex(value);
    RefreshAfterScroll();
    TellPlayPosition();
}

// PlaybackStartAt gets the absolute first visible sample, while SetPlayPosition gets the same
// point relative to Origin().
void CLogGraphPane::TellPlayPosition() {
    if (!m_owner) return;
    // A playback goes on from where the view now starts, as after a hand drag.
    m_owner->PlaybackStartAt(m_model->firstVisible);
    m_owner->SetPlayPosition(m_model->firstVisible - m_model->Origin());
}

void CLogGraphPane::SetTool(int tool) {
    m_tool = tool;
    UpdateCursor(QApplication::keyboardModifiers());
}

// Ctrl flips the zoom tools: the zoom-in tool without Ctrl, or the zoom-out tool with it, shows
// the pointing hand and the other cases show the vertical size cursor, matching the way a press
// swaps the zoom direction.
void CLogGraphPane::UpdateCursor(Qt::KeyboardModifiers mods) {
    const bool ctrl = mods & Qt::ControlModifier;
    switch (m_tool) {
    case kHand:
    case kOverlay: setCursor(Qt::OpenHandCursor); break;
    case kMeasure:
    case kSelect:
    case kNote:
    case kLabel:
    case kTimeMeasure: setCursor(Qt::CrossCursor); break;
    case kZoomIn:
    case kZoomOut: setCursor((m_tool == kZoomIn) != ctrl ? Qt::PointingHandCursor : Qt::SizeVerCursor); break;
    default: setCursor(Qt::ArrowCursor); break;
    }
}

// Only the zoom cursors depend on Ctrl, so a Ctrl change matters only while the mouse is over the
// plot with a zoom tool.
void CLogGraphPane::OnCtrlKey(int down) {
    if (m_mouseOverPlot && (m_tool == kZoomIn || m_tool == kZoomOut))
        UpdateCursor(down ? Qt::ControlModifier : Qt::NoModifier);
}

// Maps x to a sample index relative to Origin(), rounding to the nearest sample by adding half a
// sample width before dividing: plot left 10, timeZoom 4 and x 17 give Trunc(9/4) = 2. It returns
// 0 with index 0 when there are no samples or x lies before the first one, and clamps to the last
// sample for label and note drags. A selection drag may end one past the last sample, since
// selections are half-open. Outside drags an index past the end comes back unclamped, so callers
// compare it with DisplayedLength().
int CLogGraphPane::SampleAtX(int x, int* index) const {
    const CLogGraphModel& m = *m_model;
    const int displayed = m.DisplayedLength();
    const double z = m.timeZoom;
    const int i = Trunc(Trunc(x - m.plotRect.left + z / 2.0) / z) + m.firstVisible - m.Origin();
    if (displayed <= 0 || i < 0) {
        *index = 0;
        return 0;
    }
    *index = i;
    if (i >= displayed && (m_labelDrag || m_noteDrag)) {
        *index = displayed - 1;
        return 0;
    }
    if (i > displayed && m_selectionDrag) {
        *index = displayed;
        return 0;
    }
    return 1;
}

// True while any drag mode is active; the auto-scroll timer stops itself once this turns false.
bool CLogGraphPane::Dragging() const {
    return m_labelDrag || m_handDrag || m_selectionDrag || m_overlayDrag || m_noteDrag || m_markerDrag;
}

// Flags are stored as int16_t and handled as uint16_t bit sets; with no session or an index out of
// range, reads give 0 and writes are ignored, so callers may pass indices past the end.
uint16_t CLogGraphPane::Flag(int i) const {
    const SessionRecord* s = m_model->session;
    if (!s || i < 0 || size_t(i) >= s->flags.size()) return 0;
    return uint16_t(s->flags[size_t(i)]);
}

void CLogGraphPane::SetFlag(int i, uint16_t v) {
    SessionRecord* s = m_model->session;
    if (!s || i < 0 || size_t(i) >= s->flags.size()) return;
    s->flags[size_t(i)] = int16_t(v);
}

// ---------------------------------------------------------------- selections

void CLogGraphPane::SelectSamples(Qt::KeyboardModifiers flags, int i) {
    const int displayed = m_model->DisplayedLength();
    // i may equal displayed, one past the last sample, so a selection can include the last sample;
    // anchor and end are clamped too in case the session has shrunk.
    i = std::clamp(i, 0, std::max(0, displayed));
    m_selectionAnchor = std::min(m_selectionAnchor, displayed);
    m_selectionEnd = std::min(m_selectionEnd, displayed);
    const uint16_t marks = kSampleSelected | kSampleTemporaryMark;
    if (flags & Qt::ShiftModifier) {
        if (m_selectionAnchor == m_selectionEnd) {
            SetFlag(i, Flag(i) & ~marks);
        } else {
            for (int k = std::min(m_selectionAnchor, m_selectionEnd); k < std::max(m_selectionAnchor, m_selectionEnd); ++k)
                SetFlag(k, Flag(k) & ~marks);
        }
        for (int k = std::min(m_selectionAnchor, i); k < std::max(m_selectionAnchor, i); ++k)
            SetFlag(k, Flag(k) | kSampleSelected);
        m_selectionEnd = i;
    } else if (flags & Qt::ControlModifier) {
        if (i < displayed && (Flag(i) & kSampleSelected)) {
            // Walks out from i in both directions until it meets an unselected sample, clearing
            // the whole contiguous run.
            for (int k = i; k >= 0 && (Flag(k) & kSampleSelected); --k) SetFlag(k, Flag(k) & ~marks);
            for (int k = i + 1; k < displayed && (Flag(k) & kSampleSelected); ++k) SetFlag(k, Flag(k) & ~marks);
        }
    } else if (SessionRecord* s = m_model->session) {
        for (int16_t& f : s->flags) f = int16_t(uint16_t(f) & ~marks);
    }
    // Without Shift the click starts a fresh selection anchored at i.
    if (!(flags & Qt::ShiftModifier)) m_selectionAnchor = m_selectionEnd = i;
    update();
    if (m_owner) m_owner->RepaintStrip();
}

// ---------------------------------------------------------------- notes and labels

int CLogGraphPane::NoteAt(int x, int y) const {
    // Returns the sample holding a note under a point in the comment band, or -1.
    const CLogGraphModel& m = *m_model;
    if (!PointStrictlyInRect(m.commentBand, x, y) || !m.session) return -1;
    int p = 0;
    SampleAtX(x, &p);
    // Half the 16-pixel icon width, in samples: timeZoom 2 gives a window of 4 samples, and very
    // wide zooms still search at least 1.
    const int window = Trunc(16.0 / (2.0 * m.timeZoom));
    // FindSampleComment gets p by pointer, and the index returned is p as that call leaves it.
    return FindSampleComment(m.session, &p, std::max(1, window)) ? p : -1;
}

int CLogGraphPane::LabelAt(int x, int y) const {
    // A label is found at its anchor point: the sample's column at the
    // stored height, within a few pixels.
    const CLogGraphModel& m = *m_model;
    if (!m.session) return -1;
    const int displayed = m.DisplayedLength();
    // The search reaches 4 pixels' worth of samples on each side, at least 1, and works outward so
    // the nearest labelled sample wins; timeZoom 0.5 gives a reach of 8 samples.
    const int reach = std::max(1, Trunc(4.0 / m.timeZoom));
    int centre = 0;
    SampleAtX(x, &centre);
    for (int d = 0; d <= reach; ++d) {
        for (int i : {centre - d, centre + d}) {
            if (i < 0 || i >= displayed) continue;
            // The label's y coordinate is kept in the kSampleLabelBits of the sample's flag, and 0
            // means the sample has no label.
            const int stored = Flag(i) & kSampleLabelBits;
            if (stored == 0) continue;
            const int lx = m.plotRect.left + Trunc((i + m.Origin() - m.firstVisible) * double(m.timeZoom));
            if (std::abs(lx - x) <= 4 && std::abs(stored - y) <= 4) return i;
        }
    }
    return -1;
}

// Moves the single provisional label to the sample under x, restoring the previous sample's flag
// from m_savedFlag before saving and stamping the new one. A press that grabbed an existing label
// leaves everything as it is, and after an auto-scroll the label is removed from its sample
// instead of moved.
void CLogGraphPane::LabelPlace(int x, int y, bool autoScrolled) {
    if (m_grabbedLabel >= 0) return;
    if (autoScrolled) {
        SetFlag(m_labelSample, Flag(m_labelSample) & ~(kSampleLabelBits | kSampleTemporaryMark));
        return;
    }
    int i = 0;
    SampleAtX(x, &i);
    if (m_labelSample >= 0) SetFlag(m_labelSample, m_savedFlag);
    m_labelSample = i;
    m_savedFlag = Flag(i);
    // The label position is a 10-bit field: a taller plot keeps labels on its last storable line.
    const uint16_t pos = uint16_t(std::clamp(y, 2, 1023));
    SetFlag(i, uint16_t((Flag(i) & ~(kSampleLabelBits | kSampleTemporaryMark)) | pos));
}

// The note goes 7 samples left of the click, never before sample 0, and only onto a sample that
// has a comment slot.
void CLogGraphPane::PlaceNote(int x) {
    SessionRecord* s = m_model->session;
    if (!s || !m_owner) return;
    int i = 0;
    SampleAtX(x, &i);
    const int sample = std::max(0, i - 7);
    if (size_t(sample) >= s->comments.size()) return;
    int modified = 0;
    // A sample holding a note already gets that note to edit: nothing is dropped.
    std::unique_ptr<SampleComment> result = m_owner->EditComment(s->comments[size_t(sample)].get(), &modified);
    // A null result from the editor leaves the slot as it was.
    if (result) s->comments[size_t(sample)] = std::move(result);
    if (modified) m_owner->AddModified(modified);
    update();
}

// Inside the client area the icon follows the pointer, but never right of the last sample's
// column. Outside, the icon is hidden, and a drop there deletes the note in EndDrags.
void CLogGraphPane::NoteMove(int x, int y) {
    const CLogGraphModel& m = *m_model;
    const GraphRect& c = m_client;
    if (c.left <= x && x < c.right && c.top <= y && y < c.bottom) {
        const int last = m.plotRect.left + Trunc((m.DisplayedLength() - 1 + m.Origin() - m.firstVisible) * double(m.timeZoom));
        m_noteIconX = std::min(x, last);
        m_noteIconY = y;
        m_noteIconShown = true;
    } else {
        m_noteIconShown = false;
    }
    update();
}

// ---------------------------------------------------------------- zoom tools

void CLogGraphPane::ZoomTraceAt(int x, int y, bool in) {
    CLogGraphModel& m = *m_model;
    const int h = m.plotRect.bottom - y;
    const int slot = m.HitTestTrace(x - m.plotRect.left, h);
    if (slot < 0) return;
    const float zoom = m.views[size_t(slot)].zoom;
    if (in ? zoom >= CLogGraphModel::kMaxChannelZoom : zoom <= 1.0f) return;
    m_busy = true;
    // Here the sample under x is found without half-sample rounding and is capped at the last
    // sample.
    const int index = std::min(Trunc((x - m.plotRect.left) / double(m.timeZoom)) + m.firstVisible - m.Origin(),
                               m.DisplayedLength() - 1);
    if (in)
        m.ZoomChannelInAtSample(slot, h, index);
    else
        m.ZoomChannelOutAtSample(slot, h, index);
    m.UpdateChannelRange(slot);
    if (m_owner) m_owner->InvalidateChannelPanes(0, 1, slot);
    m_busy = false;
    update();
}

// Zooms time about the clicked absolute sample s, moving the start only when the model reports a
// change. Zooming in halves the distance from the start to s, and zooming out doubles it: with
// start 100 and s 140, in gives 120 and out gives 60, never before Origin().
void CLogGraphPane::TimeBandZoom(int x, bool in) {
    CLogGraphModel& m = *m_model;
    const int s = m.firstVisible + Trunc(Trunc(x - m.plotRect.left + m.timeZoom / 2.0) / double(m.timeZoom));
    if (in) {
        if (m.TimeZoomIn()) m.firstVisible += (s - m.firstVisible) / 2;
    } else {
        if (m.TimeZoomOut()) m.firstVisible = std::max(m.Origin(), 2 * m.firstVisible - s);
    }
    // A new time zoom changes the page size, so the scroll bar and start are refitted.
    FitViewToSession();
    update();
    if (m_owner) m_owner->RepaintStrip();
}

// ---------------------------------------------------------------- auto-scroll

int CLogGraphPane::AutoScroll(int x, int y, int* edge, int inverted) {
    CLogGraphModel& m = *m_model;
    if (m_client.left <= x && x < m_client.right) return 0;
    const bool beyondRight = x >= m_client.right;
    const int d = beyondRight ? x - m_client.right + 1 : m_client.left - x;
    const int visible = Trunc(m.plotRect.Width() / double(m.timeZoom));
    const int displayed = m.DisplayedLength();
    // A forward move stops with the last sample at the right edge and gives up when even that
    // would start before Origin(). edge then receives the index just past the page, capped at the
    // sample count, or 0 going back, for SelectionMove to use.
    if (beyondRight != bool(inverted)) {
        int first = m.firstVisible + d;
        if (first + visible > displayed + m.Origin()) first = displayed + m.Origin() - visible;
        if (first < m.Origin()) return 0;
        m.firstVisible = first;
        if (edge) *edge = std::min(first - m.Origin() + visible, displayed);
    } else {
        m.firstVisible = std::max(m.Origin(), m.firstVisible - d);
        if (edge) *edge = 0;
    }
    RefreshAfterScroll();
    m_scrollPointX = x;
    m_scrollPointY = y;
    // The point is stored so that timer ticks repeat the scroll while the mouse stays still.
    if (!m_timer.isActive()) m_timer.start();
    return 1;
}

void CLogGraphPane::OnTimer() {
    if (!Dragging()) {
        m_timer.stop();
        return;
    }
    MoveDrags(QPoint(m_scrollPointX, m_scrollPointY), m_dragMods);
}

// ---------------------------------------------------------------- drags

void CLogGraphPane::HandMove(int x, int y) {
    CLogGraphModel& m = *m_model;
    bool vertical = false;
    if (m_grabbedSlot >= 0 && y != m_pressY && m.views[size_t(m_grabbedSlot)].zoom > 1.0f)
        vertical = m.SetOffsetFromDrag(m_startOffset, y - m_pressY, m.plotRect.Height(), m_grabbedSlot) != 0;
    const int before = m.firstVisible;
    bool changed = false;
    if (AutoScroll(x, y, nullptr, 1)) {
        // An auto-scroll moves m_dragStart by the same amount, so the pointer-relative arithmetic
        // stays consistent afterwards.
        m_dragStart += m.firstVisible - before;
        changed = true;
    } else {
        const double z = m.timeZoom;
        // Samples moved, rounded to the nearest: timeZoom 2 and 5 pixels give Trunc(6/2) = 3;
        // dragging right moves the view earlier.
        const int n = Trunc(Trunc(x - m_pressX + z / 2.0) / z);
        if (n != 0) {
            ScrollToIndex(m_dragStart - m.Origin() - n);
            changed = m.firstVisible != before;
        }
    }
    if (vertical) m.UpdateChannelRange(m_grabbedSlot);
    if (vertical || changed) {
        RefreshAfterScroll();
        if (m_owner) m_owner->InvalidateChannelPanes(0, 1, vertical ? m_grabbedSlot : -1);
    }
}

// The overlay shift is the shift at press plus the samples moved.
void CLogGraphPane::OverlayMove(int x, int y) {
    CLogGraphModel& m = *m_model;
    SessionRecord* s = m.session;
    if (!s) return;
    const int slot = m.currentChannel;
    bool vertical = false;
    if (m.SlotPresent(slot) && y != m_pressY && m.views[size_t(slot)].zoom > 1.0f)
        vertical = m.SetOffsetFromDrag(m_startOffset, y - m_pressY, m.plotRect.Height(), slot) != 0;
    const int before = m.firstVisible;
    // After an auto-scroll, the press x moves left by the scrolled pixels, so the shift keeps
    // growing while the pointer stays outside.
    if (AutoScroll(x, y, nullptr, 0)) m_pressX -= Trunc((m.firstVisible - before) * double(m.timeZoom));
    const double z = m.timeZoom;
    const int n = Trunc(Trunc(x - m_pressX + z / 2.0) / z);
    s->overlayShift = m_dragStart + n;
    if (vertical) m.UpdateChannelRange(slot);
    RefreshAfterScroll();
    if (vertical && m_owner) m_owner->InvalidateChannelPanes(0, 1, slot);
}

// Outside the client area the selection ends at the edge reported by AutoScroll; inside, at the
// sample under the pointer.
void CLogGraphPane::SelectionMove(int x, int y) {
    int edge = 0;
    int i = 0;
    if (AutoScroll(x, y, &edge, 0))
        i = edge;
    else
        SampleAtX(x, &i);
    // Shift makes every move extend from the anchor set at press.
    SelectSamples(Qt::ShiftModifier, i);
}

// Each active drag is handled in turn. A marker drag writes the raw code under y into the
// channel's quarterLowCode or quarterHighCode, depending on which box was grabbed.
void CLogGraphPane::MoveDrags(const QPoint& p, Qt::KeyboardModifiers mods) {
    const int x = p.x();
    const int y = p.y();
    CLogGraphModel& m = *m_model;
    if (m_labelDrag) {
        const bool scrolled = AutoScroll(x, y, nullptr, 0) != 0;
        LabelPlace(x, y, scrolled);
        update();
        if (m_owner) m_owner->RepaintStrip();
    }
    if (m_handDrag) HandMove(x, y);
    if (m_selectionDrag) SelectionMove(x, y);
    if (m_overlayDrag) OverlayMove(x, y);
    if (m_noteDrag) {
        AutoScroll(x, y, nullptr, 0);
        NoteMove(x, y);
    }
    if (m_markerDrag && m.minMaxChannel >= 0) {
        if (CChannel* ch = m_document ? m_document->Analog(m.minMaxChannel) : nullptr) {
            const int code = m.RawCodeAtY(m.plotRect.bottom - y, m.minMaxChannel);
            (m_markerGrabbedFirst ? ch->quarterLowCode : ch->quarterHighCode) = code;
            update();
        }
    }
    (void)mods;
}

void CLogGraphPane::EndDrags(const QPoint& p, Qt::KeyboardModifiers mods) {
    // Stopped first so that no tick replays a drag that has already ended.
    m_timer.stop();
    const int x = p.x();
    const int y = p.y();
    CLogGraphModel& m = *m_model;
    if (m_labelDrag) {
        m_labelDrag = false;
        if (m_grabbedLabel >= 0) {
            // A click on a label removes it.
            if (LabelAt(x, y) == m_grabbedLabel)
                SetFlag(m_grabbedLabel, Flag(m_grabbedLabel) & ~(kSampleLabelBits | kSampleTemporaryMark));
        } else if (mods & Qt::ControlModifier) {
            // A measurement shown only while the button is held.
            SetFlag(m_labelSample, m_savedFlag);
        }
        m_labelSample = -1;
        m_grabbedLabel = -1;
        // The document counts as modified only when the flags differ from their copy taken at
        // press, or when there is no session.
        const bool changed = !m.session || m.session->flags != m_flagsBeforeLabelDrag;
        m_flagsBeforeLabelDrag.clear();
        if (m_owner) {
            if (changed) m_owner->AddModified(1);
            m_owner->RepaintStrip();
        }
        update();
    }
    if (m_selectionDrag) {
        m_selectionDrag = false;
        if (m_owner) m_owner->OnSessionChanged();
    }
    if (m_handDrag) {
        m_handDrag = false;
        m_grabbedSlot = -1;
        TellPlayPosition();
    }
    if (m_overlayDrag) m_overlayDrag = false;
    if (m_noteDrag) {
        m_noteDrag = false;
        m_noteIconShown = false;
        SessionRecord* s = m.session;
        // The drop point is tested against the whole client area; only inside it, in the comment
        // band, does it pick a target sample.
        const bool inside = m_client.left <= x && x < m_client.right && m_client.top <= y && y < m_client.bottom;
        int target = -1;
        if (inside && PointStrictlyInRect(m.commentBand, x, y)) SampleAtX(x, &target);
        bool changed = false;
        if (!inside) {
            m_draggedNote.reset();  // dropped outside the window: deleted
            changed = true;
        } else if (s && target >= 0 && target != m_draggedNoteSample && size_t(target) < s->comments.size() &&
                   !s->comments[size_t(target)]) {
            s->comments[size_t(target)] = std::move(m_draggedNote);
            changed = true;
        } else if (s && size_t(m_draggedNoteSample) < s->comments.size()) {
            // Back to its own sample (a sample with a note of its own keeps that one).
            s->comments[size_t(m_draggedNoteSample)] = std::move(m_draggedNote);
        }
        // If no branch took the note back into a slot, it is destroyed here.
        m_draggedNote.reset();
        m_draggedNoteSample = -1;
        if (changed && m_owner) m_owner->AddModified(1);
        update();
    }
    if (m_markerDrag) {
        m_markerDrag = false;
        if (m_owner) m_owner->AddModified(1);
        update();
    }
}

// ---------------------------------------------------------------- mouse

void CLogGraphPane::mousePressEvent(QMouseEvent* e) {
    // Only the left button starts anything. The regions are tested in order: marker boxes, plot,
    // anywhere outside the time-label band, then the time-label band itself.
    m_timer.stop();
    if (e->button() != Qt::LeftButton) return;
    EnsureLayout();
    CLogGraphModel& m = *m_model;
    const int x = e->pos().x();
    const int y = e->pos().y();
    const bool ctrl = e->modifiers() & Qt::ControlModifier;
    m_dragMods = e->modifiers();
    m_pressX = x;
    m_pressY = y;
    // The marker boxes come first, so they win where they overlap the plot.
    if (m.minMaxChannel >= 0 && (PointStrictlyInRect(m.minimumBox, x, y) || PointStrictlyInRect(m.maximumBox, x, y))) {
        m_markerGrabbedFirst = PointStrictlyInRect(m.minimumBox, x, y);
        m_markerDrag = true;
        update();
        return;
    }
    if (PointStrictlyInRect(m.plotRect, x, y)) {
        switch (m_tool) {
        case kHand:
            m_handDrag = true;
            m_dragStart = m.firstVisible;
            m_grabbedSlot = m.HitTestTrace(x - m.plotRect.left, m.plotRect.bottom - y);
            // The grabbed trace's offset is kept so that SetOffsetFromDrag can work from the press
            // position.
            m_startOffset = m_grabbedSlot >= 0 ? m.views[size_t(m_grabbedSlot)].offset : 0.0f;
            break;
        case kOverlay:
            if (!m.session || !m.session->overlay) break;
            m_overlayDrag = true;
            m_dragStart = m.session->overlayShift;
            m_startOffset = m.SlotPresent(m.currentChannel) ? m.views[size_t(m.currentChannel)].offset : 0.0f;
            break;
        case kMeasure: {
            m_labelDrag = true;
            // Kept to tell afterwards whether the labels changed at all: a
            // measurement shown only while the button is held leaves none.
            m_flagsBeforeLabelDrag = m.session ? m.session->flags : std::vector<int16_t>();
            m_labelSample = -1;
            m_grabbedLabel = LabelAt(x, y);
            LabelPlace(x, y, false);
            update();
            break;
        }
        case kSelect: {
            m_selectionDrag = true;
            if (m_owner) m_owner->ClearTemporaryMarks();
            int i = 0;
            SampleAtX(x, &i);
            SelectSamples(e->modifiers(), i);
            break;
        }
        // Ctrl reverses the direction of either zoom tool.
        case kZoomIn: ZoomTraceAt(x, y, !ctrl); break;
        case kZoomOut: ZoomTraceAt(x, y, ctrl); break;
        default: setCursor(Qt::ArrowCursor); break;
        }
        return;
    }
    // A press on a note lifts it out of its slot into m_draggedNote, leaving the slot empty until
    // EndDrags puts the note somewhere.
    if (!PointStrictlyInRect(m.timeLabelBand, x, y)) {
        const int note = NoteAt(x, y);
        if (note >= 0 && m.session) {
            m_noteDrag = true;
            m_draggedNoteSample = note;
            m_draggedNote = std::move(m.session->comments[size_t(note)]);
            NoteMove(x, y);
        }
        return;
    }
    int tool = m_tool;
    if (ctrl && tool == kZoomIn)
        tool = kZoomOut;
    else if (ctrl && tool == kZoomOut)
        tool = kZoomIn;
    // In the time-label band, the hand tool pans time only, since no trace is grabbed.
    if (tool == kHand) {
        m_handDrag = true;
        m_dragStart = m.firstVisible;
        m_grabbedSlot = -1;
    } else if (tool == kZoomIn || tool == kZoomOut) {
        TimeBandZoom(x, tool == kZoomIn);
    }
}

void CLogGraphPane::mouseMoveEvent(QMouseEvent* e) {
    // An inactive window ignores moves unless a drag is running.
    if (!isActiveWindow() && !Dragging()) return;
    CLogGraphModel& m = *m_model;
    const int x = e->pos().x();
    const int y = e->pos().y();
    const bool inPlot = PointStrictlyInRect(m.plotRect, x, y);
    if (inPlot != m_mouseOverPlot) {
        m_mouseOverPlot = inPlot;
        if (inPlot) UpdateCursor(e->modifiers());
    }
    if (inPlot) {
        // Hovering a new trace shows its name as the tooltip; the value list follows the sample
        // under the pointer.
        const int slot = m.HitTestTrace(x - m.plotRect.left, m.plotRect.bottom - y);
        if (slot != m.hoverChannel) {
            m.hoverChannel = slot;
            const CChannel* ch = m.Channel(slot);
            setToolTip(ch ? FromCp1252(ch->name) : QString());
            update();
        }
        int i = 0;
        SampleAtX(x, &i);
        if (m_owner) m_owner->SetValueListCursor(i);
    }
    if (Dragging()) {
        // A move with the left button up means the release was not seen here, so the drags end
        // now.
        if (!(e->buttons() & Qt::LeftButton)) {
            EndDrags(e->pos(), e->modifiers());
        } else {
            m_dragMods = e->modifiers();
            MoveDrags(e->pos(), e->modifiers());
        }
        return;
    }
    const int oldHover = m.timeLabelHover;
    m.timeLabelHover = 0;
    if (PointStrictlyInRect(m.timeLabelBand, x, y) && (m_tool == kHand || m_tool == kZoomIn || m_tool == kZoomOut)) {
        m.timeLabelHover = 1;
        char text[64];
        // The scale is printed with no decimals: timeZoom 4 shows "Time scaled 4:1" and 0.25 shows
        // "1:4".
        if (m.timeZoom >= 1.0f)
            std::snprintf(text, sizeof text, "Time scaled %.*f:1", 0, double(m.timeZoom));
        else
            std::snprintf(text, sizeof text, "Time scaled 1:%.*f", 0, 1.0 / double(m.timeZoom));
        setToolTip(QString::fromLatin1(text));
    } else if (PointStrictlyInRect(m.commentBand, x, y)) {
        const int note = NoteAt(x, y);
        const SampleComment* c = note >= 0 && m.session ? m.session->comments[size_t(note)].get() : nullptr;
        // Only notes of type 0 or 1 show their text as a tooltip.
        if (c && (c->Type() == 0 || c->Type() == 1)) setToolTip(FromCp1252(c->Text()));
        if (m_tool == kNote) UpdateCursor(e->modifiers());
    }
    if (oldHover != m.timeLabelHover) update();
}

void CLogGraphPane::mouseReleaseEvent(QMouseEvent* e) {
    m_timer.stop();
    CLogGraphModel& m = *m_model;
    // A right click on a trace opens its menu and posts the chosen command; on empty plot space it
    // centres the current channel on the sample under the click.
    if (e->button() == Qt::RightButton) {
        const int x = e->pos().x();
        const int y = e->pos().y();
        if (!PointStrictlyInRect(m.plotRect, x, y)) return;
        const int slot = m.HitTestTrace(x - m.plotRect.left, m.plotRect.bottom - y);
        if (slot >= 0) {
            std::unique_ptr<QMenu> menu = BuildTraceMenu(slot);
            if (QAction* chosen = menu->exec(e->globalPos()))
                if (m_owner) m_owner->PostCommand(chosen->data().toInt());
        } else {
            int i = 0;
            SampleAtX(x, &i);
            m.CentreChannelOnSample(m.currentChannel, std::min(i, m.DisplayedLength() - 1));
            if (m_owner) m_owner->InvalidateChannelPanes(1, 1, m.currentChannel);
            update();
        }
        return;
    }
    if (e->button() != Qt::LeftButton) return;
    const bool noteWasDragged = m_noteDrag;
    EndDrags(e->pos(), e->modifiers());
    // A note-tool click that did not drag a note places one at an existing sample, then asks the
    // owner to switch tools.
    if (m_tool == kNote && !noteWasDragged) {
        int i = 0;
        SampleAtX(e->pos().x(), &i);
        if (i < m.DisplayedLength()) PlaceNote(e->pos().x());
        if (m_owner) m_owner->PostCommand(kSwitchToHandTool);
    }
}

void CLogGraphPane::mouseDoubleClickEvent(QMouseEvent* e) {
    const int note = NoteAt(e->pos().x(), e->pos().y());
    SessionRecord* s = m_model->session;
    if (note < 0 || !s || !m_owner) return;
    int modified = 0;
    // The slot takes whatever the editor returns.
    s->comments[size_t(note)] = m_owner->EditComment(s->comments[size_t(note)].get(), &modified);
    if (modified) m_owner->AddModified(modified);
    update();
}

// Every action carries its base command plus the slot, so the owner can recover the channel from
// the command alone. Smoothing is off in a realtime window while it records into the shown
// session, configure and delete are off in realtime, and delete also needs more than one channel.
// A missing channel gives an empty menu.
std::unique_ptr<QMenu> CLogGraphPane::BuildTraceMenu(int slot) {
    auto menu = std::make_unique<QMenu>();
    const CChannel* ch = m_model->Channel(slot);
    if (!ch) return menu;
    const bool realtime = m_owner && m_owner->IsRealtimeWindow();
    auto add = [&](int textId, int command, bool enabled) {
        QAction* a = menu->addAction(MenuText(textId, ch->name));
        a->setData(command);
        a->setEnabled(enabled);
    };
    add(36274, kCmdShowHideChannel + slot, true);
    add(36375, kCmdZoomInChannel + slot, true);
    add(36376, kCmdZoomOutChannel + slot, true);
    add(36377, kCmdSmoothChannel + slot, !(realtime && m_owner->RecordingIntoShownSession()));
    add(36379, kCmdGridToChannel + slot, true);
    // Recalculation is offered only for math or computed channels.
    if (ch->kind == znx::kKindMath || ch->kind == znx::kKindComputed) add(36385, kCmdRecalculateChannel + slot, true);
    menu->addSeparator();
    add(36378, kCmdConfigureChannel + slot, !realtime);
    add(36275, kCmdDeleteChannel + slot, !realtime && m_document && m_document->CountChannels(false) > 1);
    return menu;
}

} // namespace tq
