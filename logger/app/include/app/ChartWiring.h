#pragma once
// The log windows' chart commands: a user chart window opened for a log
// window, its list kept by the log window.

namespace tq {

class CLogGraphDlg;
class CChartDlg;

// The log window's chart commands: 1362 the last chart layout (the hidden
// template, where the log's chart windows store it on closing; "New
// Chart..." without one), 36205 "New Chart..." (the Chart
// Settings dialog first), 36984-36987 "Bring Chart to Front" (an open chart,
// or one stored with the log), 37434-37632 "Chart from Template". Returns
// the window, null when the command is not a chart command or was cancelled.
CChartDlg* OpenChartForLogWindow(CLogGraphDlg& w, int commandId);
// True when the command is one of the chart commands above (it was handled).
bool RunChartCommand(CLogGraphDlg& w, int commandId);

} // namespace tq
