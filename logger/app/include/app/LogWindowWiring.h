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
class IDashboardFormulaHost;
class RememberedFolder;

// Fills LogWindowEnv() for the live document. settingsFolder holds the
// generic template store; recordingChanged tells the dashboard; logFolder,
// the program's, is where saves, exports and prints (as PDF files the user
// names, without a printer) start, and what Save As moves.
void InstallLogWindowEnv(CLogDocument* live, const std::string& settingsFolder,
                         std::function<void()> recordingChanged, RememberedFolder* logFolder);
// The formula dialog's "Add to Math Library" and printing: the library is
// not there yet; without a printer, printing asks for a PDF's name,
// starting in the log folder.
// An empty folder takes the services away.
void InstallMathTraceServices(const std::string& logFolder);
// Empties LogWindowEnv() and closes the acquisition's view of the windows.
void UninstallLogWindowEnv();
// Takes the realtime trigger out of the recording step and deletes it;
// triggered recordings are not offered afterwards.
void DeleteRealtimeTrigger();

// Where logs go when nobody is there to ask: the log folder, and when that
// cannot be written, the log's own folder, then the settings folder.
struct UnattendedSaveFolders {
    std::string logFolder;
    std::string settingsFolder;
};
// From now on a modified log is saved under a name of its own instead of
// being asked about (the program ends on a signal); the paths written, and
// the logs that could be written nowhere, are kept for the next start
// (TakeUnattendedSavesNotice).
void SaveLogsUnattended(const UnattendedSaveFolders& folders);
// The name such a save gives a log: "<stem> unsaved <stamp>.log", with " (n)"
// before the extension from the second try on (n > 1); the stem is cut, never
// inside a UTF-8 character, so that the name fits the file system's limit
// on one name. An empty stem reads "Log".
std::string UnattendedSaveName(const std::string& stem, const std::string& stamp, int n);
// The notice the next start gives about logs saved that way and those that
// could not be saved ("" when none), in UTF-8 (it names the files); the
// record of them is cleared. The record is in the settings key, or in the
// settings folder when the key could not be written (see NextStartNote).
std::string TakeUnattendedSavesNotice(const std::string& settingsFolder = {});

// The dashboard's "New Realtime Log": an open realtime window is brought
// forward and starts a new recording; otherwise recording starts in a new
// realtime window on the live document. Returns the window.
// triggered: the recording waits for the realtime trigger ("Record new
// Triggered Session"); without usable trigger settings it starts at once.
CLogGraphDlg* OpenRealtimeLogWindow(CLogDocument* live, QWidget* owner, int triggered = 0);

// Menu entry points of the formula tools on a log window.
// "Search": the search dialog on the window's current session; the
// window redraws its new selection. The dialog's result.
int RunSearchConditions(CLogGraphDlg& w);
// The realtime trigger's settings; true when they were stored.
bool RunTriggerSettings(CLogDocument* live, QWidget* parent);
// The Math Library (kind 0) or the Search Library (kind 1) on the window's log.
void RunFormulaLibrary(CLogGraphDlg& w, int kind);
// "Change Trace Colors...": the colours of every channel of the log, modal;
// the log windows showing it repaint after "Apply". True when applied.
bool RunTraceColors(CLogDocument* doc, QWidget* parent);
// The dashboard's Math Library: programs run on the live document.
void RunLiveMathLibrary(CLogDocument* live, IDashboardFormulaHost* dashboard, QWidget* parent);
// Where the formula libraries are kept (the settings folder).
const std::string& FormulaLibraryFolder();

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
