// The event word, the modem-status byte, line errors and WM_COMMNOTIFY.
//
// Modem lines and the interrupt counters are read on every driver call and
// whenever the descriptor wakes the message loop. There is no thread watching a
// quiet line: a change there is noticed at the next driver call (the control
// calls the driver on its own timer in either notification mode).
#include "platform/comm/driver.h"

namespace comm::impl {
namespace {

struct LineBit {
  uint8_t msr;
  uint16_t change, state;
};
constexpr LineBit kLines[] = {
    {MSR_CTS, EV_CTS, EV_CTSS},
    {MSR_DSR, EV_DSR, EV_DSRS},
    {MSR_RLSD, EV_RLSD, EV_RLSDS},
};

void Post(Port& p, uint16_t flags) {
  if (!flags || !p.notifyWnd || p.notifyPosted) return;
  if (PostMessage(p.notifyWnd, WM_COMMNOTIFY, WPARAM(p.id), MAKELONG(flags, 0))) p.notifyPosted = true;
}

}   // namespace

void RaiseEvents(Port& p, uint16_t ev) {
  if (!(ev & p.mask)) return;
  p.block->word |= ev & p.mask;
  ++p.eventsRaised;
}

void ApplyModemLines(Port& p, uint8_t msr, bool initial) {
  msr &= MSR_CTS | MSR_DSR | MSR_RI | MSR_RLSD;
  const uint8_t changed = p.block->msr ^ msr;
  p.block->msr = msr;
  if (initial || !changed) return;
  uint16_t ev = 0;
  for (const LineBit& l : kLines) {
    if (!(changed & l.msr)) continue;
    ev |= l.change;
    // The state bits mirror the line as of its last change.
    if (msr & l.msr)
      ev |= l.state;
    else
      p.block->word &= ~l.state;
  }
  if (changed & MSR_RI) ev |= (msr & MSR_RI) ? EV_RING : EV_RingTe;
  RaiseEvents(p, ev);
}

void RaiseErrors(Port& p, uint16_t ce) {
  if (!ce) return;
  p.errors |= ce;
  uint16_t ev = 0;
  if (ce & CE_BREAK) ev |= EV_BREAK;
  if (ce & ~CE_BREAK) ev |= EV_ERR;
  RaiseEvents(p, ev);
}

void PollLines(Port& p) {
  uint8_t msr = 0;
  if (p.linesKnown && p.dev->ModemLines(&msr)) ApplyModemLines(p, msr, false);
  LineCounters c;
  if (!p.countersKnown || !p.dev->Counters(&c)) return;
  const LineCounters& o = p.counters;
  // The counters also catch a line that changed and changed back between polls.
  uint16_t ev = 0;
  if (c.cts != o.cts) ev |= EV_CTS;
  if (c.dsr != o.dsr) ev |= EV_DSR;
  if (c.dcd != o.dcd) ev |= EV_RLSD;
  if (c.rng != o.rng) ev |= EV_RingTe;
  uint16_t ce = 0;
  if (c.frame != o.frame) ce |= CE_FRAME;
  if (c.overrun != o.overrun || c.bufOverrun != o.bufOverrun) ce |= CE_OVERRUN;
  if (c.parity != o.parity) ce |= CE_RXPARITY;
  if (c.brk != o.brk) ce |= CE_BREAK;
  p.counters = c;
  RaiseEvents(p, ev);
  RaiseErrors(p, ce);
}

void NotifyAfter(Port& p, size_t rxBefore, size_t txBefore, uint32_t eventsBefore) {
  uint16_t flags = 0;
  const size_t rx = ReceiveCount(p), tx = p.tx.size();
  if (p.rxNotify >= 0 && rx > rxBefore && rx >= size_t(p.rxNotify)) flags |= CN_RECEIVE;
  if (p.txNotify >= 0 && tx <= size_t(p.txNotify) && txBefore > size_t(p.txNotify)) flags |= CN_TRANSMIT;
  if (p.eventsRaised != eventsBefore) flags |= CN_EVENT;
  Post(p, flags);
}

void NotifyEvents(Port& p, uint32_t eventsBefore) {
  if (p.eventsRaised != eventsBefore) Post(p, CN_EVENT);
}

}   // namespace comm::impl

using namespace comm::impl;

uint16_t* SetCommEventMask(int id, uint16_t mask) {
  Port* p = FindPort(id);
  if (!p) return nullptr;
  const uint32_t events = p->eventsRaised;
  Service(*p);
  NotifyEvents(*p, events);
  p->mask = mask;
  return &p->block->word;
}

uint16_t GetCommEventMask(int id, int mask) {
  Port* p = FindPort(id);
  if (!p) return 0;
  p->notifyPosted = false;
  Service(*p);
  const uint16_t bits = p->block->word & uint16_t(mask);
  p->block->word &= ~bits;
  return bits;
}

BOOL EnableCommNotification(int id, HWND w, int rxThreshold, int txThreshold) {
  Port* p = FindPort(id);
  if (!p) return 0;
  p->notifyWnd = w;
  p->rxNotify = w ? rxThreshold : -1;
  p->txNotify = w ? txThreshold : -1;
  p->notifyPosted = false;
  // Events raised while nobody listened (a transfer runs with notifications
  // off) are told to the window that listens now.
  if (p->block->word & p->mask) Post(*p, CN_EVENT);
  return 1;
}

BOOL CommQuiet(int id) {
  Port* p = FindPort(id);
  if (!p || Lent(*p) || p->linesKnown || p->countersKnown) return 0;
  if (!p->rx.empty() || p->hasUnget || !p->tx.empty() || p->dev->PendingOutput()) return 0;
  if (p->failed && !p->rejoin.watchId && p->reconnect) return 0;   // a return that is not watched for
  return (p->block->word & p->mask) == 0 && p->errors == 0;
}

// On a device without modem lines (a pseudo-terminal) the line functions are
// accepted and change nothing; the lines read as off.
int EscapeCommFunction(int id, int function) {
  Port* p = FindPort(id);
  if (!p || function < SETXOFF || function > RESETDEV) return -1;
  if (p->failed) return -1;
  int r = function == RESETDEV ? 0 : p->dev->SetLine(function);
  Service(*p);
  return r;
}

int SetCommBreak(int id) {
  Port* p = FindPort(id);
  if (!p || p->failed) return -1;
  return p->dev->SetBreak(true) ? -1 : 0;
}

int ClearCommBreak(int id) {
  Port* p = FindPort(id);
  if (!p || p->failed) return -1;
  return p->dev->SetBreak(false) ? -1 : 0;
}
