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
