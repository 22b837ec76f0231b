/*
 * Ties each log window to at most one playback window. g_playbacks holds, per log window, three
 * parts: the adapter through which the playback dialog reads and moves the log window, the dialog
 * itself, and a filter that hides the dialog while the log window is minimised. OpenPlayback
 * creates these parts or raises an existing dialog. InstallPlaybackHooks routes log-window events
 * to the matching dialog, and each hook does nothing when no playback is open. Closing from the
 * dialog stores its placement in the log document and defers teardown to a zero-delay timer.
 */
#include "app/PlaybackWiring.h"

#include <QEvent>
#include <QTimer>
#include <map>
#include <memory>

#include "dashboard/DashboardDlg.h"
#include "dashboard/DocumentGaugeSet.h"
#include "document/Services.h"
#include "dashboard/PlaybackDlg.h"
#include "document/LogDocument.h"
#include "document/Session.h"
#include "logwindow/LogGraphDlg.h"
#include "logwindow/LogGraphModel.h"
#include "platform/FilePathQt.h"
#include "platform/WidgetPlacement.h"
#include "platform/WindowPlacement.h"

namespace tq {

namespace {

// The log window as its playback window sees it.
class LogWindowPlayback final : public dash::PlaybackOwner {
public:
    // Holds the log window without owning it; it lives in the same Playback record as the dialog
    // that uses it.
    explicit LogWindowPlayback(CLogGraphDlg* w) : m_w(w) {}

    // No current session counts as zero samples.
    int Count() const override {
        const SessionRecord* s = m_w->CurrentSession();
        return s ? int32_t(s->count) : 0;
    }
    // A sample is flagged when the top bit (0x8000) of its 16-bit flag word is set; indexes
    // outside the flag list are never flagged.
    bool Flagged(int i) const override {
        const SessionRecord* s = m_w->CurrentSession();
        return s && i >= 0 && size_t(i) < s->flags.size() && (uint16_t(s->flags[size_t(i)]) & 0x8000u) != 0;
    }
    int FirstVisible() const override { return m_w->GraphPane()->Model().firstVisible; }
    // The first visible sample is changed in the model first, and then the pane is refreshed from
    // it.
    void SetFirstVisible(int i) override {
        m_w->GraphPane()->Model().firstVisible = i;
        m_w->GraphPane()->RefreshAfterScroll();
    }
    float PixelsPerSample() const override { return m_w->GraphPane()->Model().timeZoom; }
    // Sets the cursor sample and marks it shown; the repaint comes from the caller's later calls.
    void SetGraphCursor(int i) override {
        CLogGraphModel& m = m_w->GraphPane()->Model();
        m.playCursorSample = i;
        m.playCursorShown = 1;
    }
    void ScrollToSample(int i) override { m_w->ScrollToSample(i); }
    void ShowPlayPosition(int i) override { m_w->ShowPlayPosition(i); }
    void FeedGauges(int) override { m_w->GraphPane()->update(); }
    std::string Title() const override {
        // Session index plus one: short name "run" with session index 0 gives "run-1".
        return m_w->Document()->shortName + "-" + std::to_string(GetSessionIndex(m_w->CurrentSession()) + 1);
    }
    // The log window's gauges: the file's own, or the window's copy of the live log's.
    dash::CGaugeSet* Gauges() override { return dash::GaugeSetOf(m_w->GaugeMap(), *m_w->Document()); }
    bool AnyFlagged() const override {
        for (int i = 0, n = Count(); i < n; ++i)
            if (Flagged(i)) return true;
        return false;
    }
    // A sample outside the session leaves the frame untouched. An analog slot is skipped when its
    // channel is missing, the session lacks the slot, or its raw data is shorter than the sample.
    // Mixture channels get status 0, and all other channels get kStatusPlain.
    void FillFrame(int sample, znx::SampleFrame* frame) override {
        const SessionRecord* s = m_w->CurrentSession();
        const CLogDocument* doc = m_w->Document();
        if (!s || sample < 0 || sample >= int32_t(s->count)) return;
        for (int slot = 0; slot < znx::kAnalogSlots; ++slot) {
            const CChannel* c = doc->Analog(slot);
            if (!c || !s->HasSlot(slot) || size_t(sample) >= s->raw[size_t(slot)]->size()) continue;
            frame->slots[slot].status = uint8_t(c->IsMixture() ? 0 : znx::kStatusPlain);
            frame->slots[slot].value = (*s->raw[size_t(slot)])[size_t(sample)];
        }
        // The bit inputs as recorded, so a lamp shows its own bit at the cursor.
        if (size_t(sample) < s->bitMasks.size())
            for (int j = 0; j < znx::kBitSlots; ++j)
                if (doc->Bit(j)) {
                    znx::SampleSlot& slot = frame->slots[znx::kBitSlotBase + j];
                    slot.status = znx::kStatusPlain;
                    // Bit j of the sample's mask is the state of bit input j.
                    slot.state = (s->bitMasks[size_t(sample)] >> j) & 1u;
                }
    }
    void MarkModified() override { m_w->AddModified(1); }
    void InvalidatePanes() override { m_w->InvalidatePanes(1, 0); }
    void RefreshCharts() override { m_w->RefreshCharts(); }
    void PlaybackClosed() override;

private:
    CLogGraphDlg* m_w;
};

// The playback window's place is kept in the log (its second window record).
constexpr int kPlaybackInfo = 1;

// Nothing is applied when the record is invalid or fails to decode. Any minimised state becomes
// Normal, so the dialog never reopens minimised.
void RestorePlacement(CLogDocument& doc, QWidget* window) {
    WindowPlacement wp;
    if (!doc.WindowInfoValid(kPlaybackInfo) ||
        !DecodeWindowPlacement(doc.windowInfo[kPlaybackInfo].data(), kWindowPlacementSize, &wp))
        return;
    if (wp.showCmd == ShowCmd::Minimized || wp.showCmd == ShowCmd::Minimize || wp.showCmd == ShowCmd::MinNoActive)
        wp.showCmd = ShowCmd::Normal;
    ApplyWindowPlacement(window, wp);
}

void StorePlacement(CLogDocument& doc, const QWidget* window) {
    auto& rec = doc.windowInfo[kPlaybackInfo];
    const auto bytes = EncodeWindowPlacement(CaptureWindowPlacement(window));
    // The encoded placement overwrites the start of the record; the bytes after it, up to 47, are
    // then set below.
    std::copy(bytes.begin(), bytes.end(), rec.begin());
    // The record's twelfth word marks it valid.
    rec[44] = 1;
    rec[45] = rec[46] = rec[47] = 0;
}

// A minimised log window takes its playback window out of sight and brings it back.
class ParkWithLogWindow final : public QObject {
public:
    ParkWithLogWindow(CLogGraphDlg* log, QWidget* playback) : m_log(log), m_playback(playback) {
        // Removed again in the destructor, so the filter never outlives this object.
        log->installEventFilter(this);
    }
    ~ParkWithLogWindow() override { m_log->removeEventFilter(this); }
    bool eventFilter(QObject* o, QEvent* e) override {
        if (o == m_log && e->type() == QEvent::WindowStateChange) {
            // m_parked records that this filter did the hiding, so restoring shows only a dialog
            // it hid and not one the user closed.
            if (m_log->isMinimized() && m_playback->isVisible()) {
                m_playback->hide();
                m_parked = true;
            } else if (!m_log->isMinimized() && m_parked) {
                m_playback->show();
                m_parked = false;
            }
        }
        // Returning false lets the log window handle the state change as usual.
        return false;
    }

private:
    CLogGraphDlg* m_log;
    QWidget* m_playback;
    bool m_parked = false;
};

// Members are destroyed in reverse order, so parking and the dialog go before the adapter the
// dialog points at.
struct Playback {
    std::unique_ptr<LogWindowPlayback> owner;
    std::unique_ptr<dash::CPlaybackDlg> window;
    std::unique_ptr<ParkWithLogWindow> parking;
};
// Keyed by log window, giving at most one playback per log window.
std::map<const CLogGraphDlg*, Playback> g_playbacks;

Playback* PlaybackFor(const CLogGraphDlg* w) {
    auto it = g_playbacks.find(w);
    return it == g_playbacks.end() ? nullptr : &it->second;
}

void LogWindowPlayback::PlaybackClosed() {
    // The placement is saved before the log window hears of the close.
    if (QWidget* dlg = PlaybackOf(m_w)) StorePlacement(*m_w->Document(), dlg);
    m_w->OnPlaybackClosed();
    // Deleted once the close has returned: the window is still in its handler.
    CLogGraphDlg* w = m_w;
    QTimer::singleShot(0, [w] {
        if (!PlaybackFor(w)) return;  // gone with its log window
        ClosePlaybackOf(w);
        // The Templates menu waited for the playback to be gone.
        w->UpdateTemplatesMenu();
    });
}

} // namespace

void OpenPlayback(CLogGraphDlg* w) {
    // A log window with no current session gets no playback.
    if (!w || !w->CurrentSession()) return;
    auto it = g_playbacks.find(w);
    if (it != g_playbacks.end()) {
        it->second.window->showNormal();
        it->second.window->raise();
        return;
    }
    Playback p;
    p.owner = std::make_unique<LogWindowPlayback>(w);
    p.window = std::make_unique<dash::CPlaybackDlg>(p.owner.get());
    dash::CPlaybackDlg* dlg = p.window.get();
    // "No gauges defined" is answered as on the dashboard, from the same gauge sets.
    if (dash::CDashboardDlg* d = dash::TheDashboard()) dlg->askNoGauges = d->askNoGauges;
    dlg->templateBlock = [](const std::string& name) -> std::optional<std::vector<uint8_t>> {
        if (!Services().dashTemplates) return std::nullopt;
        return Services().dashTemplates->Find(name);
    };
    p.parking = std::make_unique<ParkWithLogWindow>(w, dlg);
    // The dialog pointer stays valid after this move, because only the unique_ptr moves, not the
    // dialog.
    g_playbacks[w] = std::move(p);
    dlg->show();
    dlg->OnInitDialog();
    // Placement is applied after OnInitDialog, so a saved position replaces the initial one.
    RestorePlacement(*w->Document(), dlg);
}

QWidget* PlaybackOf(const CLogGraphDlg* w) {
    const Playback* p = PlaybackFor(w);
    return p ? p->window.get() : nullptr;
}

void ClosePlaybackOf(CLogGraphDlg* w) {
    auto it = g_playbacks.find(w);
    if (it == g_playbacks.end()) return;
    // The window (and its timer thread) goes before the view of the log it used.
    it->second.parking.reset();
    it->second.window.reset();
    g_playbacks.erase(it);
}

void CloseAllPlaybacks() {
    while (!g_playbacks.empty()) ClosePlaybackOf(const_cast<CLogGraphDlg*>(g_playbacks.begin()->first));
}

void RefreshPlaybackWindows() {
    for (auto& [w, p] : g_playbacks) p.window->RebuildGauges();
}

// Releases gauges in every playback window for the scope of this object; the destructor restores
// them.
PlaybackGaugesReleased::PlaybackGaugesReleased() {
    for (auto& [w, p] : g_playbacks) p.window->ReleaseGauges();
}

PlaybackGaugesReleased::~PlaybackGaugesReleased() {
    for (auto& [w, p] : g_playbacks) p.window->RestoreGauges();
}

void InstallPlaybackHooks() {
    LogWindowEnvironment& env = LogWindowEnv();
    env.openPlayback = [](CLogGraphDlg& w) { OpenPlayback(&w); };
    env.playbackOpen = [](const CLogGraphDlg& w) { return PlaybackOf(&w) != nullptr; };
    env.playbackChannelDeleted = [](CLogGraphDlg& w, const std::string& name) {
        if (Playback* p = PlaybackFor(&w)) p->window->OnChannelChanged(name);
    };
    env.playbackSelectionChanged = [](CLogGraphDlg& w, int shape) {
        if (Playback* p = PlaybackFor(&w)) p->window->SetFlaggedOnly(shape);
    };
    env.playbackStartAt = [](CLogGraphDlg& w, int sample) {
        if (Playback* p = PlaybackFor(&w)) p->window->PlayFrom(sample);
    };
    // Another session shown, whatever chose it (menu, tab, keys, a search, a
    // paste, a deleted session): the playback goes on there, playing or
    // paused as it was.
    env.playbackSessionChanged = [](CLogGraphDlg& w) {
        Playback* p = PlaybackFor(&w);
        if (!p) return;
        // The title is rebuilt because it carries the session number.
        p->window->setWindowTitle(PathToQString(p->owner->Title()));
        p->window->StartAtCursor();
    };
    env.gaugesLoaded = [](CLogGraphDlg& w) {
        if (Playback* p = PlaybackFor(&w)) p->window->RebuildGauges();
    };
}

} // namespace tq
