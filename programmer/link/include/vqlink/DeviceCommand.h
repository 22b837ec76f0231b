#pragma once
// One device transaction: a command letter, an optional data block and a
// reply whose length the caller knows. Replies are awaited against a deadline
// sized for 19200 baud, on every link alike.

#include <cstddef>
#include <cstdint>
#include <functional>

namespace vq {

constexpr size_t kMaxCommandData = 511;

// Sends the command and its data and reads the reply. Returns the reply
// length when the whole reply arrived in time, else 0; also 0 when no reply
// was asked for. Received bytes not yet read are dropped first, so a late or
// unasked tail never shifts this reply.
int DeviceCommand(uint8_t command, const uint8_t* data, size_t dataLength,
                  uint8_t* reply, size_t replyLength);

// Reads length bytes before the deadline that the command byte and the length
// select; returns length, or 0 (the bytes of a partial reply are consumed).
int LinkReadReply(uint8_t command, uint8_t* buffer, size_t length);

// Milliseconds that LinkReadReply waits for a reply of this length.
int ReplyDeadlineMs(uint8_t command, size_t length);

uint16_t SwapBytes16(uint16_t value);

// Shows one LED colour at once on the serial display: 'i' with the index and
// the colour low byte first; 1 when the device acknowledged.
int SendLedColor(uint8_t ledIndex, uint16_t colour);

// Echo mode: the link returns every byte sent ahead of the reply. Turned on
// by the identification; nothing turns it off while the program runs.
void SetEchoMode(bool on);
bool EchoMode();

// The connected device's type index; the OBD-II interface "BW-1" (13) needs
// its command data paced. The identification keeps this up to date.
constexpr uint8_t kPacedDeviceType = 13;
void SetCommandDeviceType(uint8_t typeIndex);
uint8_t CommandDeviceType();

// Ending waits early. An aborted transaction stops waiting for its reply, its
// echo or its pacing and returns 0; bytes it already started to send are all
// sent first, so a device never takes the next command as data.
//
// Aborts every transaction running or queued now; later ones run as usual
// (the sheet closing while a poll waits).
void AbortDeviceCommands();
// While held, every transaction, running or new, ends with 0 at once (the
// search stopped while it downloads).
void HoldDeviceCommands(bool hold);
// A write the user asked to leave goes on while the device answers, but not
// for every command's deadline once it is silent: while on, the first
// command that gets no reply stops the write, and every command after it
// ends with 0 at once. Turning it off clears the stop.
void StopAtFirstSilence(bool on);
// A command got no reply since StopAtFirstSilence(true).
bool StoppedAtSilence();

// A thread that must keep handling its own events (the user-interface thread)
// registers a waiter: its transactions then run one after another on a worker
// thread, while wait() keeps the caller's events flowing until done() holds.
// wake() is called from the worker when a transaction has ended. An empty
// waiter unregisters the thread.
struct CommandWaiter {
    std::function<void(const std::function<bool()>& done)> wait;
    std::function<void()> wake;
};
void SetResponsiveThread(CommandWaiter waiter);
// On the responsive thread, waits as a transaction does until done() holds
// (the caller wakes it when done() turns true) and returns true; elsewhere
// runs nothing and returns false.
bool WaitAsForACommand(const std::function<bool()>& done);
// A transaction handed over by the responsive thread is queued or running.
bool DeviceCommandPending();
// Counts the handed-over transactions that have ended, so a watcher can tell
// whether the one it saw pending is still the same.
unsigned DeviceCommandsEnded();

} // namespace vq
