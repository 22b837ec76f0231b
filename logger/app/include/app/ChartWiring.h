#pragma once
// The log windows' chart commands: a user chart window opened for a log
// window, its list kept by the log window.

namespace tq {

class CLogGraphDlg;
class CChartDlg;

// The log window's chart command (1362: the last chart layout, the hidden
// template; 36205 "New Chart...": the Chart Settings dialog first; 36984 to
// 36987: a chart stored with the log, "Bring Chart to Front"). Returns
// the window, null when the command is not a chart command or was cancelled.
CChartDlg* OpenChartForLogWindow(CLogGraphDlg& w, int commandId);
// True when the command is one of the chart commands above (it was handled).
bool RunChartCommand(CLogGraphDlg& w, int commandId);

} // namespace tq
