#pragma once
// The dashboard's "Download VQ-1 Log..." and "Reset VQ-1 Log": the link is
// opened for meter commands, the acquisition held idle meanwhile, and a
// downloaded log opens in the device-memory log window.

namespace tq {

class CLogDocument;
class LiveDashboard;

// Downloads the meter's log memory into a copy of the live channel set and
// shows it; the user hears of an empty log or a failure.
void RunMeterLogDownload(LiveDashboard& dash, CLogDocument& live);
// Asks, then clears the meter's log memory (a meter in a chain is sent the
// chain's reset byte instead).
void RunMeterLogReset(LiveDashboard& dash);

} // namespace tq
