#pragma once
// The input configuration windows in the program: the dashboard's
// "Configure Channel" items and "Configuration Wizard...", the wizard after
// a chain change, and a log window's channel configuration and wizard.

#include "chanconfig/widgets/InConfigure.h"

namespace tq {

class CLogGraphDlg;
class LiveDashboard;

// What the program lends the pages; the live frame comes from the dashboard.
InputPageHooks ProgramInputHooks(LiveDashboard* dashboard);

// Fills the dashboard's hooks and chains the log windows' routes (after
// InstallLogWindowEnv).
void WireInputConfiguration(LiveDashboard* dashboard, CLogDocument* live);

// "Configure Input" for a log window's channel; true when it changed.
bool RunConfigureInput(CLogGraphDlg& w, int slot, const InputPageHooks& hooks);
// A log window's "Channel Configuration Wizard...": every channel it changed
// is shown anew.
void RunLogWindowChannelWizard(CLogGraphDlg& w, const InputPageHooks& hooks);

} // namespace tq
