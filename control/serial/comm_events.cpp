// OnComm events: driver errors and line changes, the receive and send
// thresholds, and the two ways of watching the driver (polling timer or driver
// notifications with a safety timer).
#include <algorithm>

#include "control/serial/serial.h"
#include "platform/win/winloop.h"

namespace {

struct FlagEvent {
  uint16_t flag;
  int16_t code;
};

// GetCommError flags, in the order their events are raised.
constexpr FlagEvent kErrorEvents[] = {
    {CE_BREAK, COMEVT_BREAK},   {CE_CTSTO, COMEVT_CTSTO},       {CE_DSRTO, COMEVT_DSRTO},
    {CE_FRAME, COMEVT_FRAME},   {CE_OVERRUN, COMEVT_OVERRUN},   {CE_RLSDTO, COMEVT_CDTO},
    {CE_RXOVER, COMEVT_RXOVER}, {CE_RXPARITY, COMEVT_RXPARITY}, {CE_TXFULL, COMEVT_TXFULL},
};

// Event-word bits, in the order their events are raised; EV_ERR is handled apart.
constexpr FlagEvent kLineEvents[] = {
    {EV_CTS, COMEV_CTS}, {EV_DSR, COMEV_DSR}, {EV_RLSD, COMEV_CD}, {EV_RingTe, COMEV_RING}, {EV_BREAK, COMEVT_BREAK},
};

bool AutoProcessesInput(const ControlRecord* r) {
  return r->AutoProcess == kAutoProcessSerial || r->AutoProcess == kAutoProcessBoth;
}

// The receive threshold OnComm, or the automatic loop in its place.
// False when the control is gone.
bool ServeReceived(Ctl c, uint16_t waiting) {
  ControlRecord* r = c.rec();
  if (r->readBusy) return true;
  if (AutoProcessesInput(r)) {
    g_module.processReceived(c);
    return c.alive();
  }
  if (r->RThreshold != 0 && waiting >= uint16_t(r->RThreshold)) {
    FireOnComm(c, COMEV_RECEIVE);
    return c.alive();
  }
  return true;
}

bool TransmitLow(const ControlRecord* r, uint16_t queued) {
  return r->SThreshold != 0 && queued <= uint16_t(r->SThreshold);
}

// A tick on a quiet line would find nothing until the driver has news, when the
// device tells every change through its descriptor (a pseudo-terminal, a
// network line, a device that went away and is waited for): the tick sleeps and
// the driver is asked to tell the next arrival or event, whose notification
// wakes it (WakeTick). Its beats keep their time, so it comes back when it would
// have come; a line whose modem lines can only be read by asking keeps ticking.
void SleepTick(Ctl c) {
  ControlRecord* r = c.rec();
  if (r->tickAsleep || !r->timerId || !CommQuiet(r->CommID)) return;
  const bool watched = r->floodWatch == kWatchArrivals;
  if (!watched && !EnableCommNotification(r->CommID, c.window, 1, -1)) return;
  if (!win::SuspendTimer(c.window, UINT(r->timerId))) {
    if (!watched) EnableCommNotification(r->CommID, nullptr, -1, -1);
    return;
  }
  r->tickAsleep = 1;
}

LRESULT ManualTick(Ctl c, WPARAM wp, LPARAM lp) {
  COMSTAT st;
  if (!FetchStatus(c, c.rec()->CommID, &st)) return 0;
  c.rec()->receiveBacklog = st.cbInQue;
  if (!ServeReceived(c, st.cbInQue)) return 0;
  ControlRecord* r = c.rec();
  if (!r->sendEventFired && TransmitLow(r, st.cbOutQue)) {
    r->sendEventFired = 1;
    FireOnComm(c, COMEV_SEND);
    if (!c.alive()) return 0;
  }
  PollLineEvents(c, c.rec()->CommID);
  if (!c.alive()) return 0;
  SleepTick(c);
  return HostDefaultProc(c.control, c.window, WM_TIMER, wp, lp);
}

// Driver mode: the timer only posts the notification the driver may have
// missed, and not again until a notification has been handled.
LRESULT DriverTick(Ctl c, WPARAM wp, LPARAM lp) {
  if (!g_module.notifyPosted) {
    COMSTAT st;
    if (!FetchStatus(c, c.rec()->CommID, &st)) return 0;
    ControlRecord* r = c.rec();
    uint16_t flags = 0;
    if (st.cbInQue > 0 && (AutoProcessesInput(r) || st.cbInQue >= uint16_t(r->RThreshold))) flags |= CN_RECEIVE;
    if (TransmitLow(r, st.cbOutQue) && !r->sendEventFired) flags |= CN_TRANSMIT;
    if (flags) PostMessage(c.window, WM_COMMNOTIFY, WPARAM(r->CommID), LPARAM(flags));
    g_module.notifyPosted = 1;
  }
  return HostDefaultProc(c.control, c.window, WM_TIMER, wp, lp);
}

}   // namespace

void WakeTick(Ctl c) {
  ControlRecord* r = c.rec();
  if (!r->tickAsleep) return;
  r->tickAsleep = 0;
  if (r->floodWatch != kWatchArrivals && r->PortOpen) EnableCommNotification(r->CommID, nullptr, -1, -1);
  if (r->timerId) win::ResumeTimer(c.window, UINT(r->timerId));
}

void StopCommTimer(Ctl c) {
  ControlRecord* r = c.rec();
  r->tickAsleep = 0;
  if (r->timerId) KillTimer(c.window, UINT(r->timerId));
  r->timerId = 0;
}

int16_t StartCommTimer(Ctl c, uint16_t periodMs) {
  int16_t id = int16_t(SetTimer(c.window, kCommTimerId, periodMs, nullptr));
  c.rec()->timerId = id;
  return id;
}

void FireOnComm(Ctl c, int16_t code) {
  if (!c.alive()) return;
  c.rec()->CommEvent = code;
  HostFireEvent(c.control, 0, nullptr);
}

void ReportCommErrors(Ctl c, int flags) {
  for (const FlagEvent& e : kErrorEvents) {
    if (!(flags & e.flag)) continue;
    FireOnComm(c, e.code);
    if (!c.alive()) return;
  }
}

// A write the driver refused must not pass unnoticed: a line that is gone says
// so with its carrier (1007); refused flags without an event of their own count
// as a full queue.
void ReportWriteRefusal(Ctl c) {
  int flags = GetCommError(c.rec()->CommID, nullptr);
  uint16_t mapped = 0;
  for (const FlagEvent& e : kErrorEvents) mapped |= e.flag;
  if (flags & mapped)
    ReportCommErrors(c, flags);
  else
    FireOnComm(c, COMEVT_TXFULL);
}

bool FetchStatus(Ctl c, int id, COMSTAT* stat) {
  *stat = COMSTAT{};
  int flags = GetCommError(id, stat);
  ReportCommErrors(c, flags);
  return c.alive();
}

void PollLineEvents(Ctl c, int id) {
  uint16_t word = GetCommEventMask(id, kLineEventMask);
  for (const FlagEvent& e : kLineEvents) {
    if (!(word & e.flag)) continue;
    FireOnComm(c, e.code);
    if (!c.alive()) return;
  }
  if (word & EV_ERR) {
    COMSTAT st;
    if (!FetchStatus(c, id, &st)) return;
  }
  SetCommEventMask(id, kLineEventMask);
}

void RearmThresholds(Ctl c) {
  if (!c.rec()->PortOpen) return;
  WakeTick(c);   // the caller's reads and writes may give the tick work
  COMSTAT st;
  if (!FetchStatus(c, c.rec()->CommID, &st)) return;
  ControlRecord* r = c.rec();
  if (st.cbOutQue > uint16_t(r->SThreshold)) r->sendEventFired = 0;
}

ERR SetupNotification(Ctl c) {
  ControlRecord* r = c.rec();
  if (!r->PortOpen) return 0;

  WakeTick(c);
  StopFloodWatch(c);
  if (AutoProcessesInput(r)) {
    // The automatic loop reads in bulk; the threshold only wakes it.
    if (!g_module.savedRThresholdValid) {
      g_module.savedRThreshold = r->RThreshold;
      g_module.savedRThresholdValid = 1;
    }
    r->RThreshold = 64;
  } else if (r->AutoProcess == kAutoProcessNone && g_module.savedRThresholdValid) {
    r->RThreshold = g_module.savedRThreshold;
    g_module.savedRThresholdValid = 0;
  }

  if (r->Notification == kNotifyDriver) {
    int rx = r->RThreshold ? r->RThreshold : -1;
    int tx = r->SThreshold ? r->SThreshold : -1;
    if (EnableCommNotification(r->CommID, c.window, rx, tx)) {
      g_module.driverNotifyOn = 1;
      StopCommTimer(c);
      StartCommTimer(c, kSafetyTimerMs);
      return 0;
    }
    r->Notification = kNotifyManual;
  }

  if (g_module.driverNotifyOn) {
    EnableCommNotification(r->CommID, nullptr, -1, -1);
    g_module.driverNotifyOn = 0;
  }
  r->sendEventFired = 0;
  StopCommTimer(c);
  if (!StartCommTimer(c, uint16_t(r->Interval & 0xFFFF))) return ERR_NO_TIMER;
  if (AutoProcessesInput(r)) WatchArrivals(c);
  return 0;
}

LRESULT OnCommNotify(Ctl c, WPARAM wp, LPARAM lp) {
  g_module.notifyPosted = 0;
  if (!c.alive()) return 0;
  c.rec()->resumePosted = 0;
  if (c.rec()->transferDirection != 0) return 0;
  // The news a sleeping tick waited for: it goes on beating and serves it, as it
  // would have, unless every arrival is served at once anyway.
  if (c.rec()->tickAsleep) {
    WakeTick(c);
    if (c.rec()->floodWatch != kWatchArrivals) return 0;
  }
  const int id = wp;
  const uint16_t flags = LOWORD(lp);

  COMSTAT st;
  if (!FetchStatus(c, id, &st)) return 0;
  c.rec()->receiveBacklog = st.cbInQue;
  if ((flags & CN_RECEIVE) && !ServeReceived(c, st.cbInQue)) return 0;
  if (flags & CN_TRANSMIT) {
    ControlRecord* r = c.rec();
    if (TransmitLow(r, st.cbOutQue)) {
      r->sendEventFired = 1;
      FireOnComm(c, COMEV_SEND);
      if (!c.alive()) return 0;
    }
  }
  if ((flags & CN_EVENT) && !FetchStatus(c, id, &st)) return 0;
  PollLineEvents(c, id);
  return 0;
}

LRESULT OnCommTimer(Ctl c, WPARAM wp, LPARAM lp) {
  ControlRecord* r = c.rec();
  if (wp == kResumeTimerId) {
    KillTimer(c.window, kResumeTimerId);
    if (r->transferDirection != 0 || !r->PortOpen || !AutoProcessesInput(r)) return 0;
    COMSTAT st;
    if (!FetchStatus(c, r->CommID, &st)) return 0;
    c.rec()->receiveBacklog = st.cbInQue;
    ServeReceived(c, st.cbInQue);
    return 0;
  }
  if (r->transferDirection != 0 || !r->PortOpen) return 0;
  return r->Notification == kNotifyManual ? ManualTick(c, wp, lp) : DriverTick(c, wp, lp);
}

// Polling, what arrives between ticks would wait for the next one: a typed key's
// echo, or the rest of a flood that ran the queue dry. The driver is asked to
// tell each arrival, so that it is shown at once; the display shows it at most
// once a frame, however often it comes.
void WatchArrivals(Ctl c) {
  ControlRecord* r = c.rec();
  if (r->floodWatch == kWatchArrivals || !r->PortOpen) return;
  r->floodWatch = EnableCommNotification(r->CommID, c.window, 1, -1) ? kWatchArrivals : 0;
}

void StopFloodWatch(Ctl c) {
  ControlRecord* r = c.rec();
  if (!r->floodWatch) return;
  r->floodWatch = 0;
  if (r->PortOpen) EnableCommNotification(r->CommID, nullptr, -1, -1);
}

int16_t LineState(Ctl c, uint8_t msrBit) {
  ControlRecord* r = c.rec();
  if (!r->PortOpen) return 0;
  const uint16_t* word = SetCommEventMask(r->CommID, kLineEventMask);
  if (!word) return 0;
  uint8_t msr = reinterpret_cast<const uint8_t*>(word)[COMM_MSR_OFFSET];
  return (msr & msrBit) ? -1 : 0;
}
