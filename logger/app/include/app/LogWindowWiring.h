#pragma once
// What the program lends the log windows: the environment they call out to,
// the realtime log window as the acquisition thread's recorder, and the
// dashboard's calls into the window lists.

#include "znx/records.h"

#include <functional>
#include <string>

class QWidget;

namespace tq {

class CLogDocument;
class CLogGraphDlg;

// Fills LogWindowEnv() for the live document. settingsFolder holds the
// generic template store; recordingChanged tells the dashboard.
void InstallLogWindowEnv(CLogDocument* live, const std::string& settingsFolder,
                         std::function<void()> recordingChanged);
// The formula dialog's "Add to Math Library" and printing: the library is
// not there yet; printing writes a PDF into the log folder and names it.
// An empty folder takes the services away.
void InstallMathTraceServices(const std::string& logFolder);
// Empties LogWindowEnv() and closes the acquisition's view of the windows.
void UninstallLogWindowEnv();

// The dashboard's "New Realtime Log": an open realtime window is brought
// forward and starts a new recording; otherwise recording starts in a new
// realtime window on the live document. Returns the window.
CLogGraphDlg* OpenRealtimeLogWindow(CLogDocument* live, QWidget* owner);

// The stored chart settings into the live document, once per run: when the
// realtime log first opens, else at exit before they are stored again.
void EnsureChartSettingsLoaded(CLogDocument* live);

// Makes the window the acquisition thread's recorder: the realtime window
// opened as such, or a file window that became it because its channels are
// the live ones.
void RegisterRealtimeLogWindow(CLogGraphDlg* w);

// The dashboard's view of the window lists.
void ForwardFrameToRealtimeLog(const znx::SampleFrame& frame);
bool RealtimeLogRecording();
bool AnyLogWindowOpen();
// Closes the realtime window, every file window and the device-memory
// window in that order, each asked first; false when one refused.
bool CloseLogWindows();
// Deletes windows still open (program exit after the dashboard closed).
void DeleteLogWindows();

} // namespace tq
