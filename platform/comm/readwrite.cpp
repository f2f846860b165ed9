// Receive and transmit: the queues between the device and the caller.
//
// Bytes move from the device into the receive queue only while it has room; a
// full queue leaves the rest in the kernel (back-pressure, nothing lost). A write
// goes straight to the device while nothing is queued; what the device does not
// take waits in the transmit queue and drains when the descriptor is writable.
// A write that the transmit queue cannot take whole is refused whole (CE_TXFULL),
// so nothing is ever sent truncated.
#include <poll.h>

#include <algorithm>
#include <climits>
#include <cstring>

#include "platform/comm/driver.h"
#include "platform/win/winloop.h"

namespace comm::impl {
namespace {

// Turns the raw input into the bytes the caller sees, in place (they never
// grow). With parity checking on, the line discipline marks an errored byte X as
// \377 \0 X and doubles a real \377; a marked byte becomes the replacement
// character when one is set. Runs without a byte of interest move whole.
size_t Decode(Port& p, uint8_t* buf, size_t n) {
  const bool marks = p.dev->MarksErrors(), dropNul = p.dcb.fNull;
  if (!marks && !dropNul) return n;
  size_t in = 0, out = 0;
  auto emit = [&](uint8_t c) {
    if (!(dropNul && c == 0)) buf[out++] = c;
  };
  size_t nextMark = 0;   // where the next \377 is, once looked for from in
  bool markKnown = false;
  while (in < n) {
    if (p.markState != 0) {   // the bytes after a \377
      const uint8_t c = buf[in++];
      if (p.markState == 1) {
        p.markState = c == 0 ? 2 : 0;
        if (c != 0) emit(c);   // \377 \377: one real \377
      } else {
        p.markState = 0;
        emit(p.dcb.fPeChar ? uint8_t(p.dcb.PeChar) : c);
      }
      continue;
    }
    size_t end = n;
    if (marks) {
      if (!markKnown || nextMark < in) {
        const void* ff = memchr(buf + in, 0xFF, n - in);
        nextMark = ff ? size_t(static_cast<const uint8_t*>(ff) - buf) : n;
        markKnown = true;
      }
      end = nextMark;
    }
    if (dropNul) {
      if (const void* z = memchr(buf + in, 0, end - in)) end = size_t(static_cast<const uint8_t*>(z) - buf);
    }
    memmove(buf + out, buf + in, end - in);
    out += end - in;
    in = end;
    if (in == n) break;
    // A \377 opens a mark; otherwise it is a NUL being dropped.
    if (buf[in++] == 0xFF && marks) p.markState = 1;
  }
  return out;
}

// EV_RXCHAR for bytes taken into the queue, EV_RXFLAG when the event character is among them.
uint16_t ReceiveEvents(const Port& p, const uint8_t* taken, size_t n) {
  if (n == 0) return 0;
  uint16_t ev = EV_RXCHAR;
  if (p.dcb.fChEvt && memchr(taken, uint8_t(p.dcb.EvtChar), n)) ev |= EV_RXFLAG;
  return ev;
}

// Reads straight into the queue's free space and decodes there. The caller's own
// driver calls refill the queue only once half of it is free, so that a reader
// taking a chunk at a time does not cost a system call per chunk; the
// descriptor watch (eager) takes whatever fits, and so do calls on a line whose
// watch has stopped. A read that came back short emptied the device: reading
// again would only find nothing, so the next read waits for the watch to say
// that more has come.
void Pull(Port& p, bool eager) {
  const bool watched = p.watchId > 0 && !p.hupSeen;
  if (!eager && watched && p.rx.room() < std::max<size_t>(p.rx.capacity() / 2, 1)) return;
  if (!eager && watched && (p.watchEvents & POLLIN) && !p.rxMore) return;
  while (!p.failed && p.rx.room() > 0) {
    size_t room = 0;
    uint8_t* space = p.rx.Space(&room);
    const size_t asked = std::min<size_t>(room, INT_MAX);
    int n = p.dev->Read(space, int(asked));
    if (n < 0) MarkFailed(p);
    p.rxMore = n > 0 && size_t(n) == asked;
    if (n <= 0) break;
    const size_t kept = Decode(p, space, size_t(n));
    p.rx.Commit(kept);
    RaiseEvents(p, ReceiveEvents(p, space, kept));
    if (!p.rxMore && !p.hangingUp) break;
  }
}

void Drain(Port& p) {
  const bool had = !p.tx.empty();
  while (!p.failed && !p.tx.empty()) {
    size_t n = 0;
    const uint8_t* front = p.tx.Front(&n);
    int w = p.dev->Write(front, int(n));
    if (w < 0) MarkFailed(p);
    if (w <= 0) break;
    p.tx.Drop(size_t(w));
  }
  if (had && p.tx.empty() && !p.failed) RaiseEvents(p, EV_TXEMPTY);
  if (!p.failed && p.tx.empty() && p.dev->PendingOutput() && p.dev->Flush() < 0) MarkFailed(p);
}

void OnDescriptorReady(int id, short revents) {
  Port* p = FindPort(id);
  if (!p) return;
  Notifying(*p, [&] {
    // A hang-up is read to its end at once, so that the line is seen gone now.
    p->hangingUp = revents & (POLLHUP | POLLERR);
    Service(*p, true);
    p->hangingUp = false;
    if (p->failed || !(revents & (POLLHUP | POLLERR | POLLNVAL))) return;
    // Hung up with bytes the full queue cannot take yet: stop watching (poll
    // would report the hang-up forever) and fetch them as the caller reads.
    if (revents & POLLNVAL) MarkFailed(*p);
    p->hupSeen = true;
    UpdateWatch(*p);
  });
}

}   // namespace

size_t ReceiveCount(const Port& p) { return p.rx.size() + (p.hasUnget ? 1 : 0); }

void Deliver(Port& p, const uint8_t* bytes, int n) {
  uint8_t buf[4096];
  uint16_t ev = 0;
  bool lost = false;
  for (int done = 0; done < n;) {
    const int chunk = std::min(n - done, int(sizeof buf));
    memcpy(buf, bytes + done, size_t(chunk));
    const size_t k = Decode(p, buf, size_t(chunk));
    const size_t taken = p.rx.Push(buf, k);
    lost |= taken < k;   // the excess is lost, as on a real overflow
    ev |= ReceiveEvents(p, buf, taken);
    done += chunk;
  }
  if (lost) RaiseErrors(p, CE_RXOVER);
  RaiseEvents(p, ev);
}

void Service(Port& p, bool eager) {
  if (Lent(p)) return;
  Pull(p, eager);
  Drain(p);
  if (!p.failed) PollLines(p);
  UpdateWatch(p);
}

void MarkFailed(Port& p) {
  if (p.failed) return;
  p.failed = true;
  p.tx.clear();   // it can never be sent
  StopWatch(p);
  p.dev->Failed();
  ++p.losses;
  RaiseErrors(p, CE_RLSDTO);
  if (p.linesKnown) ApplyModemLines(p, 0, false);
  if (p.reconnect) StartRejoin(p);
}

void UpdateWatch(Port& p) {
  const int fd = p.dev ? p.dev->Descriptor() : -1;
  if (fd < 0) return;
  if (Lent(p)) return StopWatch(p);
  short want = 0;
  if (!p.failed) {
    if (p.rx.room() > 0 && !p.hupSeen) want |= POLLIN;
    if ((!p.tx.empty() && !p.dev->OutputHeld()) || p.dev->PendingOutput()) want |= POLLOUT;
  }
  if (want == 0) {
    StopWatch(p);
  } else if (p.watchId == 0) {
    const int id = p.id;
    p.watchId = win::WatchDescriptor(fd, want, [id](int, short revents) { OnDescriptorReady(id, revents); });
    p.watchEvents = p.watchId > 0 ? want : 0;
    if (p.watchId < 0) p.watchId = 0;
  } else if (want != p.watchEvents) {
    win::ChangeDescriptorEvents(p.watchId, want);
    p.watchEvents = want;
  }
}

void StopWatch(Port& p) {
  if (p.watchId > 0) win::UnwatchDescriptor(p.watchId);
  p.watchId = 0;
  p.watchEvents = 0;
}

}   // namespace comm::impl

using namespace comm::impl;

// The count is returned even with errors pending: the bytes were delivered, and
// GetCommError tells the errors. A failed device still gives what was queued.
int ReadComm(int id, void* buf, int n) {
  Port* p = FindPort(id);
  if (!p || !buf) return -1;
  if (n <= 0) return 0;
  p->notifyPosted = false;
  Service(*p);
  auto* out = static_cast<uint8_t*>(buf);
  int k = 0;
  if (p->hasUnget) {
    out[k++] = p->unget;
    p->hasUnget = false;
  }
  k += int(p->rx.Pop(out + k, size_t(n - k)));
  UpdateWatch(*p);   // room again: read the descriptor again
  return k;
}

int WriteComm(int id, const void* buf, int n) {
  Port* p = FindPort(id);
  if (!p || !buf) return -1;
  if (n <= 0) return 0;
  Service(*p);
  // Each write refused for a line that is gone says so; it is no full queue.
  if (p->failed) {
    p->errors |= CE_RLSDTO;
    return -n;
  }
  if (size_t(n) > p->tx.room()) {
    p->errors |= CE_TXFULL;
    return -n;
  }
  const auto* bytes = static_cast<const uint8_t*>(buf);
  int sent = 0;
  if (p->tx.empty() && !Lent(*p)) {
    sent = p->dev->Write(bytes, n);
    if (sent < 0) {
      MarkFailed(*p);
      p->errors |= CE_RLSDTO;
      return -n;
    }
  }
  p->tx.Push(bytes + sent, size_t(n - sent));
  if (p->tx.empty()) RaiseEvents(*p, EV_TXEMPTY);
  UpdateWatch(*p);
  return n;
}

int UngetCommChar(int id, char c) {
  Port* p = FindPort(id);
  if (!p || p->hasUnget) return -1;
  p->hasUnget = true;
  p->unget = uint8_t(c);
  return 0;
}

// A failed device reports CE_IOE on every call, not once: it is a state.
int GetCommError(int id, COMSTAT* stat) {
  Port* p = FindPort(id);
  if (stat) *stat = COMSTAT{};
  if (!p) return CE_MODE;
  p->notifyPosted = false;
  const uint32_t events = p->eventsRaised;
  Service(*p);
  NotifyEvents(*p, events);
  int flags = p->errors | (p->failed ? CE_IOE : 0);
  p->errors = 0;
  if (stat) {
    stat->cbInQue = uint16_t(std::min<size_t>(ReceiveCount(*p), 0xFFFF));
    stat->cbOutQue = uint16_t(p->tx.size());
  }
  return flags;
}

int FlushComm(int id, int queue) {
  Port* p = FindPort(id);
  if (!p || (queue != 0 && queue != 1)) return -1;
  if (queue == 0) {
    p->tx.clear();
  } else {
    p->rx.clear();
    p->hasUnget = false;
    p->markState = 0;
  }
  if (!p->failed) p->dev->DiscardKernelQueue(queue);
  UpdateWatch(*p);
  return 0;
}
