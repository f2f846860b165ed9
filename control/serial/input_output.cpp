// Moving bytes between the driver's queues and the host program: Input,
// LineInput, Output, the queue counts, and the exported read and write entries.
#include <algorithm>
#include <cstring>
#include <memory>
#include <new>

#include "control/base/export.h"
#include "control/serial/serial.h"
#include "platform/win/winloop.h"

namespace {

constexpr int kLineMax = 256;
// Longest sleep of a waiting read between looks at the port, so that arriving
// bytes, timers and the time-out are noticed promptly without spinning.
constexpr int kReadWaitSliceMs = 2;

bool HasEof(const uint8_t* bytes, size_t n) { return n > 0 && memchr(bytes, kEof, n) != nullptr; }

bool TimedOut(uint32_t start, int32_t timeoutMs) {
  return GetTickCount() - start > uint32_t(std::max<int32_t>(timeoutMs, 0));
}

// Runs waiting messages, or, when none came (or only a quit, which stays
// posted), sleeps briefly in the message loop's wait, which also serves the
// descriptors the driver watches.
void PumpWhileWaiting() {
  MSG m;
  if (PeekMessage(&m, nullptr, 0, 0, PM_NOREMOVE) && m.message != WM_QUIT) {
    PumpMessages();
    return;
  }
  int slice = kReadWaitSliceMs;
  int due = win::NextTimerDueIn();
  if (due >= 0) slice = std::min(slice, due);
  win::WaitForWork(slice);
  PumpMessages();
}

// The port a read started on was closed (and perhaps opened again) while the
// read pumped messages: its id must not be used any more.
bool PortGone(Ctl c, int16_t id) { return !c.rec()->PortOpen || c.rec()->CommID != id; }

void FreeResult(uint32_t s) {
  if (HostVersion() == VB100_VERSION)
    HostFreeString(s);
  else
    HostFreeCountedString(s);
}

}   // namespace

void PumpMessages() {
  MSG m;
  while (PeekMessage(&m, nullptr, 0, 0, PM_REMOVE)) {
    if (m.message == WM_QUIT) {
      PostQuitMessage(int(m.wParam));
      return;
    }
    TranslateMessage(&m);
    DispatchMessage(&m);
  }
}

ERR ReadInput(Ctl c, uint32_t* result) {
  *result = 0;
  if (!c.rec()->PortOpen || c.rec()->readBusy) return ERR_PORT;
  *result = MakeResultString(c.control, nullptr, 0);

  const uint32_t start = GetTickCount();
  const int16_t id = c.rec()->CommID;
  c.rec()->readBusy++;
  COMSTAT st;
  if (!FetchStatus(c, id, &st)) return 0;
  while (uint16_t(c.rec()->InputLen) > st.cbInQue) {
    if (TimedOut(start, c.rec()->InTimeOut)) break;
    PumpWhileWaiting();
    if (!c.alive()) return 0;
    if (PortGone(c, id)) {   // nothing more can come: the read ends now without its data
      FireOnComm(c, COMEVT_TIMEOUT);
      if (c.alive()) c.rec()->readBusy--;
      return 0;
    }
    if (!FetchStatus(c, id, &st)) return 0;
  }

  if (!FetchStatus(c, c.rec()->CommID, &st)) return 0;
  ControlRecord* r = c.rec();
  uint16_t n = r->InputLen ? uint16_t(r->InputLen) : st.cbInQue;
  n = std::min(n, uint16_t(r->InBufferSize));
  if (n == 0 || n > st.cbInQue) {
    FireOnComm(c, COMEVT_TIMEOUT);
    if (c.alive()) c.rec()->readBusy--;
    return 0;
  }

  std::unique_ptr<uint8_t[]> buffer(new (std::nothrow) uint8_t[n + 1]);
  if (!buffer) {
    r->readBusy--;
    return ERR_OUT_OF_MEMORY;
  }
  // A short delivery is a failed read: the result stays empty.
  const bool delivered = ReadComm(r->CommID, buffer.get(), n) == n;
  ERR e = 0;
  if (FetchStatus(c, c.rec()->CommID, &st)) {
    if (delivered) {
      uint32_t s = MakeResultString(c.control, buffer.get(), n);
      if (s) {
        if (*result) FreeResult(*result);
        *result = s;
      } else {
        e = ERR_OUT_OF_MEMORY;
      }
    }
    RearmThresholds(c);
    if (c.alive() && delivered && HasEof(buffer.get(), n)) FireOnComm(c, COMEV_EOF);
  }
  if (c.alive()) c.rec()->readBusy--;
  return e;
}

ERR ReadLine(Ctl c, HSZ* result) {
  *result = 0;
  if (!c.rec()->PortOpen || c.rec()->readBusy) return ERR_ACCESS;
  std::unique_ptr<char[]> line(new (std::nothrow) char[kLineMax + 1]);
  if (!line) return ERR_OUT_OF_MEMORY;
  *result = MakeHostText(c.control, "");

  const uint32_t start = GetTickCount();
  const int16_t id = c.rec()->CommID;
  c.rec()->readBusy++;
  int len = 0;
  bool ended = false;   // a carriage return came (or a failed read stood for one)
  bool gone = false;    // the port was closed under the read
  COMSTAT st;
  while (!ended && len < kLineMax) {
    if (!FetchStatus(c, c.rec()->CommID, &st)) return 0;
    if (st.cbInQue == 0) {
      // Only the waiting is timed: what is queued already is read however long
      // that takes (InTimeOut 0 reads the line that is there, and never waits).
      if (TimedOut(start, c.rec()->InTimeOut)) break;
      PumpWhileWaiting();
      if (!c.alive()) return 0;
      // Like a failed read: the line ends with what it holds.
      if (PortGone(c, id)) ended = gone = true;
      continue;
    }
    char ch;
    if (ReadComm(c.rec()->CommID, &ch, 1) != 1) {
      ReportCommErrors(c, GetCommError(c.rec()->CommID, nullptr));
      if (!c.alive()) return 0;
      ended = true;
    } else if (ch == '\r') {
      ended = true;
    } else {
      line[len++] = ch;
    }
  }
  line[len] = '\0';

  // A line feed after the line belongs to it; anything else stays queued.
  if (!gone && !FetchStatus(c, c.rec()->CommID, &st)) return 0;
  if (!gone && st.cbInQue > 0) {
    char next;
    if (ReadComm(c.rec()->CommID, &next, 1) == 1 && next != '\n') UngetCommChar(c.rec()->CommID, next);
  }

  c.rec()->readBusy--;
  if (!ended) FireOnComm(c, COMEVT_TIMEOUT);
  if (!c.alive()) return 0;
  HSZ s = MakeHostText(c.control, line.get());
  if (!s) return ERR_OUT_OF_MEMORY;
  if (*result) HostFreeString(*result);
  *result = s;
  RearmThresholds(c);
  if (c.alive() && HasEof(reinterpret_cast<const uint8_t*>(line.get()), size_t(len))) FireOnComm(c, COMEV_EOF);
  return 0;
}

uint16_t ReadIntoBuffer(Ctl c, uint8_t* buffer, uint16_t count) {
  ControlRecord* r = c.control ? c.rec() : nullptr;
  if (!r || count == 0 || !r->PortOpen || r->readBusy) return 0;
  COMSTAT st;
  if (!FetchStatus(c, r->CommID, &st)) return 0;
  r = c.rec();
  uint16_t n = r->InputLen ? uint16_t(r->InputLen) : st.cbInQue;
  n = std::min(n, uint16_t(r->InBufferSize));
  if (n == 0 || n > st.cbInQue) return 0;
  n = std::min(n, count);
  if (ReadComm(r->CommID, buffer, n) != n) n = 0;
  if (!FetchStatus(c, c.rec()->CommID, &st)) return n;
  RearmThresholds(c);
  if (c.alive() && HasEof(buffer, n)) FireOnComm(c, COMEV_EOF);
  return n;
}

int16_t WriteFromBuffer(Ctl c, const uint8_t* buffer, uint16_t count) {
  ControlRecord* r = c.control ? c.rec() : nullptr;
  if (!r || count == 0 || !r->PortOpen) return 0;
  if (WriteComm(r->CommID, buffer, count) < 0) {
    ReportWriteRefusal(c);
    return -1;
  }
  RearmThresholds(c);
  return 0;
}

// Answers an emulation sends to the host: refused writes raise the driver's errors.
void SendToPort(Ctl c, const uint8_t* bytes, uint16_t count) {
  ControlRecord* r = c.rec();
  if (count == 0 || !r->PortOpen) return;
  if (WriteComm(r->CommID, bytes, count) < 0) {
    const int16_t id = r->CommID;
    ReportWriteRefusal(c);
    // Keys typed at a line that is gone are not lost without a sound.
    COMMDEVICESTATE device{};
    if (GetCommDeviceState(id, &device) == 0 && !device.present) MessageBeep(MB_ICONEXCLAMATION);
  } else {
    RearmThresholds(c);
  }
}

ERR ReadQueueCount(Ctl c, bool transmit, int16_t* out) {
  *out = 0;
  if (!c.rec()->PortOpen) return 0;
  COMSTAT st;
  if (!FetchStatus(c, c.rec()->CommID, &st)) return 0;
  *out = int16_t(transmit ? st.cbOutQue : st.cbInQue);
  return 0;
}

ERR WriteQueueCount(Ctl c, bool transmit, int16_t value) {
  if (value != 0) return ERR_INVALID;
  ControlRecord* r = c.rec();
  if (!r->PortOpen) return 0;
  if (FlushComm(r->CommID, transmit ? 0 : 1) != 0)
    ReportCommErrors(c, GetCommError(r->CommID, nullptr));
  else
    RearmThresholds(c);
  return 0;
}

extern "C" QUORREL_EXPORT uint16_t COMINPUT(HWND w, uint8_t* buffer, uint16_t count) {
  HCTL control = HostControlFromWindow(w);
  if (!control || !buffer) return 0;
  return ReadIntoBuffer(Ctl{control, w}, buffer, count);
}

extern "C" QUORREL_EXPORT int16_t COMOUTPUT(HWND w, const uint8_t* buffer, uint16_t count) {
  HCTL control = HostControlFromWindow(w);
  if (!control || !buffer) return 0;
  return WriteFromBuffer(Ctl{control, w}, buffer, count);
}
