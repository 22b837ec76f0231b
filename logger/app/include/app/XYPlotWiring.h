#pragma once
// The log windows' X-Y plot commands: a plot window opened for a log window,
// its list kept by the log window.

namespace tq {

class CLogGraphDlg;
class CXYPlotDlg;

// 1546 the toolbar's plot (the last layout), 32865 "New X-Y Plot..." (the
// second filled slot as X, the first as Y), 37634-37832 "X-Y from Template".
// Returns the window, null when the command is not one of these or the log
// has fewer than two channels.
CXYPlotDlg* OpenXYPlotForLogWindow(CLogGraphDlg& w, int commandId);
// True when the command is one of the commands above (it was handled).
bool RunXYPlotCommand(CLogGraphDlg& w, int commandId);

} // namespace tq
