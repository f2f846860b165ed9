// The automatic processing loop: drains the receive queue into the display in
// chunks, returning to the message loop as soon as a message is waiting.
#include <algorithm>
#include <cstring>

#include "control/core/autoproc.h"
#include "control/serial/arrivals.h"
#include "control/serial/serial.h"
#include "control/terminal/screen.h"
#include "control/transfer/transfer.h"
#include "platform/win/winloop.h"

namespace {

constexpr uint16_t kChunk = kReceiveChunk;

// The loop stopped for a waiting message with the chunk full, so more is likely
// queued; it goes on as soon as that message is handled, rather than at the
// next tick. Behind a posted message, a receive notification posted now; a timer
// or paint is retrieved after every posted message, so behind those a short
// timer of the control's own, made after the waiting one. A notification or
// tick of the control's own goes on by itself.
void ResumeAfter(Ctl c, const MSG& waiting) {
  ControlRecord* r = c.rec();
  if (waiting.hwnd == c.window) {
    if (waiting.message == WM_COMMNOTIFY) return;
    if (waiting.message == WM_TIMER &&
        (waiting.wParam == kResumeTimerId || (waiting.wParam == kCommTimerId && r->Notification == kNotifyManual)))
      return;
  }
  if (waiting.message == WM_TIMER || waiting.message == WM_PAINT) {
    KillTimer(c.window, kResumeTimerId);
    SetTimer(c.window, kResumeTimerId, 1, nullptr);
    return;
  }
  if (r->resumePosted) return;
  if (PostMessage(c.window, WM_COMMNOTIFY, WPARAM(r->CommID), LPARAM(CN_RECEIVE))) r->resumePosted = 1;
}

}   // namespace

uint16_t ReadReceived(Ctl c, uint8_t* buffer, uint16_t max) {
  if (max == 0 || !c.rec()->PortOpen) return 0;
  COMSTAT st;
  if (!FetchStatus(c, c.rec()->CommID, &st)) return 0;
  uint16_t n = std::min(st.cbInQue, max);
  if (n == 0) return 0;
  if (ReadComm(c.rec()->CommID, buffer, n) != n) n = 0;
  NoteArrived(c, buffer, n);
  if (FetchStatus(c, c.rec()->CommID, &st)) RearmThresholds(c);
  return n;
}

void AutoProcessLoop(Ctl c) {
  if (c.rec()->Notification == kNotifyDriver) StopCommTimer(c);
  // Each pass reads into its own bytes: an event raised while a chunk is shown
  // (an end-of-file byte, or a refused answer to the host) may run another
  // control's loop, which must not write into the chunk still being parsed.
  uint8_t chunk[kChunk];
  uint16_t n;
  do {
    n = ReadReceived(c, chunk, kChunk);
    if (!c.alive()) return;
    if (memchr(chunk, kEof, n)) {
      for (uint16_t i = 0; i < n; ++i) {
        if (chunk[i] != kEof) continue;
        FireOnComm(c, COMEV_EOF);
        if (!c.alive()) return;
      }
    }
    if (n > 0) {
      WriteDisplayChunk(c, chunk, n, n == kChunk);
      if (!c.alive()) return;
      // A ZModem sender waits for a receiver after its first header: the host
      // may start one now, and what follows stays queued for it.
      if (ZmodemStartIn(c, chunk, n)) {
        FireOnComm(c, COMEV_ZMODEM_START);
        if (!c.alive()) return;
        break;
      }
    }
    MSG m;
    if (win::MessageWaiting(&m)) {
      if (n == kChunk) ResumeAfter(c, m);
      break;
    }
  } while (n == kChunk);
  FinishDisplay(c);   // what a flood changed since its last frame
  if (!c.alive()) return;
  if (c.rec()->Notification == kNotifyDriver) StartCommTimer(c, kSafetyTimerMs);
}

// Output: with Echo on, the bytes are shown before they go to the line.
ERR WriteOutput(Ctl c, LPARAM value) {
  if (!c.rec()->PortOpen) return ERR_PORT;
  Bytes b = CountedArgument(value);
  if (!b.data || b.length == 0) return 0;
  if (c.rec()->Echo) {
    WriteDisplay(c, b.data, b.length);
    if (!c.alive()) return 0;
  }
  if (WriteComm(c.rec()->CommID, b.data, b.length) < 0)
    ReportWriteRefusal(c);
  else
    RearmThresholds(c);
  return 0;
}
