#pragma once
// The playback windows of the log windows: at most one per log window, made
// on its "Playback" command and gone (its timer thread joined) before the
// log window goes.

class QWidget;

namespace tq {

class CLogGraphDlg;

// Opens (or brings forward) the playback window of the log window's current session.
void OpenPlayback(CLogGraphDlg* w);
// The log window's playback window, when one is open.
QWidget* PlaybackOf(const CLogGraphDlg* w);
void ClosePlaybackOf(CLogGraphDlg* w);
void CloseAllPlaybacks();
// After skin or colour changes: every playback window draws its gauges again.
void RefreshPlaybackWindows();
// For as long as it lives, no playback window holds a gauge window: the live
// channels the gauges read may be replaced meanwhile. Its end builds them
// again, so it ends after the dashboard has built its own.
class PlaybackGaugesReleased {
public:
    PlaybackGaugesReleased();
    ~PlaybackGaugesReleased();
    PlaybackGaugesReleased(const PlaybackGaugesReleased&) = delete;
    PlaybackGaugesReleased& operator=(const PlaybackGaugesReleased&) = delete;
};
// The log windows' hooks for their playback: opening it, and what it must
// hear of the log (deleted channels, the selection, gauges loaded anew).
void InstallPlaybackHooks();

} // namespace tq
