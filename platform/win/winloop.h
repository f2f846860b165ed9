// The message loop's services for code that waits outside GetMessage (a read
// that waits for bytes, a bus or a program that runs its own loop): waiting,
// the clock behind GetTickCount and the timers, and watches on descriptors.
#pragma once

#include <cstdint>
#include <functional>

#include "platform/win/win.h"

namespace win {

// ---- waiting -------------------------------------------------------------------------
// Waits up to timeoutMs (-1: no limit) for input, a watched descriptor or a
// posted message; runs the descriptor callbacks that are ready and turns input
// into posted messages. A PostMessage made meanwhile (from a callback) ends it.
void WaitForWork(int timeoutMs);
// For a loop that works in short pieces and yields as soon as a message is
// waiting: PeekMessage(m, nullptr, 0, 0, PM_NOREMOVE), except that input and the
// watched descriptors are looked at (a wait of 0) only when a millisecond has
// passed since this call last looked; posted, timer and paint messages are seen
// at once. So a flood asks cheaply after every piece, and input still ends it
// within a millisecond.
bool MessageWaiting(MSG* m);
// Milliseconds until the next timer is due (0: one is due now, -1: no timer).
int NextTimerDueIn();

// ---- sleeping timers ----------------------------------------------------------------
// A timer whose beats would find nothing until something else happens (a
// polling timer on a quiet line that reports every change itself) can sleep:
// suspended, it keeps its period and is never due, so the loop does not wake for
// it; resumed, its next beat comes when it would have come had it never slept (at
// once when that moment is now). KillTimer and SetTimer work on it as on any.
BOOL SuspendTimer(HWND w, UINT id);
BOOL ResumeTimer(HWND w, UINT id);

// ---- activity -------------------------------------------------------------------------
// For a watcher that sleeps while nothing happens: fn runs once, after the next
// message that is neither a timer's nor a paint is dispatched, or after the next
// descriptor callback (bytes or a call arrived). One-shot, and one at a time:
// set it again to hear of the next; nullptr forgets it.
void CallOnActivity(void (*fn)());
// Runs and forgets what CallOnActivity set (the loop and the backends call it).
void NoteActivity();

// ---- time ------------------------------------------------------------------------------
class Clock {
 public:
  virtual ~Clock() = default;
  virtual uint32_t NowMs() = 0;
};
void SetClock(Clock* c);   // nullptr: the real monotonic clock

// ---- descriptors -----------------------------------------------------------------------
// events: POLLIN / POLLOUT. The callback runs from the message loop's wait.
using DescriptorCallback = std::function<void(int fd, short revents)>;
int WatchDescriptor(int fd, short events, DescriptorCallback cb);   // watch id > 0
void ChangeDescriptorEvents(int watchId, short events);
void UnwatchDescriptor(int watchId);

}   // namespace win
