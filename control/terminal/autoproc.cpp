// The automatic processing loop: drains the receive queue into the display in
// chunks, returning to the message loop as soon as a message is waiting.
#include <algorithm>
#include <cstring>

#include "serial.h"
#include "terminal.h"

namespace {

constexpr uint16_t kChunk = 256;

}  // namespace

uint16_t ReadReceived(Ctl c, uint8_t* buffer, uint16_t max) {
  if (max == 0 || !c.rec()->PortOpen) return 0;
  COMSTAT st;
  if (!FetchStatus(c, c.rec()->CommID, &st)) return 0;
  uint16_t n = std::min(st.cbInQue, max);
  if (n == 0) return 0;
  if (ReadComm(c.rec()->CommID, buffer, n) != n) n = 0;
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
      WriteDisplay(c, chunk, n);
      if (!c.alive()) return;
    }
    MSG m;
    if (PeekMessage(&m, nullptr, 0, 0, PM_NOREMOVE)) break;
  } while (n == kChunk);
  if (c.rec()->Notification == kNotifyDriver) StartCommTimer(c, kSafetyTimerMs);
}
