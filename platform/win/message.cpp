// The message queue: sending, posting, peeking, getting and dispatching; window
// timers on the injectable clock; registered message numbers.
//
// Retrieval order: posted messages (first in, first out), then WM_QUIT, then a
// WM_TIMER for a due timer, then WM_PAINT for an invalid visible window. Timer
// and paint messages are never stored; they are made when asked for, so a timer
// has at most one WM_TIMER waiting and a window at most one WM_PAINT.
#include <ctime>

#include "platform/win/winimpl.h"

namespace win::impl {

namespace {

// Carries messages to window procedures by two paths: SendMessage calls the procedure at once,
// while PostMessage queues for GetMessage or PeekMessage to hand out and DispatchMessage to
// deliver. Retrieval goes through Take, which asks each source in turn. When none has a match,
// GetMessage waits in the backend and looks again; NoteWork wakes that wait when work arrives.
// Timers are entries in the shared state whose due time and pending flag decide whether a WM_TIMER
// can be made, and their time comes from Now, which SetClock can redirect.
class MonotonicClock : public Clock {
 public:
  uint32_t NowMs() override {
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return uint32_t(uint64_t(ts.tv_sec) * 1000 + uint64_t(ts.tv_nsec) / 1000000);
  }
};

// Null selects the real clock. The pointer is not owned, so a clock set here must live until
// another one, or null, replaces it.
Clock* g_clock = nullptr;

Clock& TheClock() {
  static MonotonicClock real;
  return g_clock ? *g_clock : real;
}

bool InRange(UINT msg, UINT first, UINT last) { return (first == 0 && last == 0) || (msg >= first && msg <= last); }

// The signed difference survives the wrap of the 32-bit millisecond count: due 5 with now
// 0xFFFFFFFB gives 10, not a huge past value. It holds while the two are less than 2^31 ms apart.
int32_t Until(uint32_t due, uint32_t now) { return int32_t(due - now); }

bool TakeTimer(MSG* m, HWND w, UINT first, UINT last, bool remove) {
  if (!InRange(WM_TIMER, first, last)) return false;
  uint32_t now = Now();
  for (Timer& t : S().timers) {
    if (w && t.hwnd != w) continue;
    if (t.suspended || (!t.pending && Until(t.due, now) > 0)) continue;
    *m = MSG{t.hwnd, WM_TIMER, WPARAM(t.id), LPARAM(t.proc), now};
    if (remove) {
      t.pending = false;
      t.due = now + t.elapse;
    } else {
      t.pending = true;
    }
    return true;
  }
  return false;
}

// Nothing is removed here: the window stays invalid until BeginPaint or ValidateRect clears it,
// and until then it yields WM_PAINT again.
bool TakePaint(MSG* m, HWND w, UINT first, UINT last) {
  if (!InRange(WM_PAINT, first, last)) return false;
  for (auto& [id, win] : S().windows) {
    if (!win->invalid || (w && H(id) != w) || !IsWindowVisible(H(id))) continue;
    *m = MSG{H(id), WM_PAINT, 0, 0, Now()};
    return true;
  }
  return false;
}

void ApplyCarriedModifiers(const MSG& m) {
  const bool key = m.message == WM_KEYDOWN || m.message == WM_KEYUP || m.message == WM_CHAR || m.message == WM_SYSCHAR;
  if (!key || !(m.lParam & win::KeyModifiersCarried)) return;
  win::SetKeyState(VK_SHIFT, m.lParam & win::KeyShiftDown);
  win::SetKeyState(VK_CONTROL, m.lParam & win::KeyCtrlDown);
  win::SetKeyState(VK_MENU, m.lParam & win::KeyAltDown);
}

bool TakePosted(MSG* m, HWND w, UINT first, UINT last, bool remove) {
  auto& q = S().posted;
  for (auto it = q.begin(); it != q.end();) {
    if (it->hwnd && !Find(it->hwnd)) {   // its window is gone
      it = q.erase(it);
      continue;
    }
    if ((!w || it->hwnd == w) && InRange(it->message, first, last)) {
      *m = *it;
      if (remove) q.erase(it);
      if (remove) ApplyCarriedModifiers(*m);
      return true;
    }
    ++it;
  }
  if (S().quitPosted) {   // WM_QUIT passes every filter
    *m = MSG{nullptr, WM_QUIT, WPARAM(S().quitCode), 0, Now()};
    if (remove) S().quitPosted = false;
    return true;
  }
  return false;
}

bool Take(MSG* m, HWND w, UINT first, UINT last, bool remove) {
  return TakePosted(m, w, first, last, remove) || TakeTimer(m, w, first, last, remove) || TakePaint(m, w, first, last);
}

}   // namespace

uint32_t Now() { return TheClock().NowMs(); }

// Work added outside a wait needs no wake, because the next retrieval looks at the state before it
// waits.
void NoteWork() {
  if (S().waitDepth > 0) CurrentBackend()->Wake();
}

// Drops the window's queued messages as well as its timers.
void ForgetWindowTimers(HWND w) {
  std::erase_if(S().timers, [w](const Timer& t) { return t.hwnd == w; });
  std::erase_if(S().posted, [w](const MSG& m) { return m.hwnd == w; });
}

UINT RegisteredMessageOf(const std::string& name) {
  auto it = S().registered.find(Lower(name));
  return it == S().registered.end() ? 0 : it->second;
}

std::string RegisteredNameOf(UINT msg) {
  auto it = S().registeredNames.find(msg);
  return it == S().registeredNames.end() ? std::string() : it->second;
}

}   // namespace win::impl

using namespace win::impl;

LRESULT SendMessage(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
  Window* w = Find(h);
  if (!w) return 0;
  // The procedure is copied out first and gets the handle, since it may destroy the window and
  // leave w dangling.
  WNDPROC proc = w->proc;
  return proc ? proc(h, msg, wp, lp) : DefWindowProc(h, msg, wp, lp);
}

BOOL PostMessage(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
  if (h && !Find(h)) return FALSE;
  S().posted.push_back(MSG{h, msg, wp, lp, Now()});
  NoteWork();
  return TRUE;
}

BOOL PeekMessage(MSG* m, HWND w, UINT first, UINT last, UINT flags) {
  MSG tmp;
  if (!m) m = &tmp;
  bool remove = flags & PM_REMOVE;
  // A posted message is answered without the cost of polling the backend.
  if (TakePosted(m, w, first, last, remove)) return TRUE;
  ReapChildren();
  win::WaitForWork(0);   // let input and ready descriptors turn into messages first
  return Take(m, w, first, last, remove);
}

BOOL GetMessage(MSG* m, HWND w, UINT first, UINT last) {
  MSG tmp;
  if (!m) m = &tmp;
  for (;;) {
    if (Take(m, w, first, last, true)) break;
    ReapChildren();
    // The wait may end with nothing to take, so the loop looks again each time. The timeout is -1
    // when no timer is counting down.
    win::WaitForWork(win::NextTimerDueIn());
  }
  return m->message != WM_QUIT;
}

BOOL TranslateMessage(const MSG* m) {
  if (!m || m->message != WM_KEYDOWN || (m->lParam & win::KeyCharPosted)) return FALSE;
  auto down = [](int vk) { return GetKeyState(vk) < 0; };
  if (down(VK_MENU)) return FALSE;
  bool shift = down(VK_SHIFT), ctrl = down(VK_CONTROL);
  bool caps = GetKeyState(0x14) & 1;
  int vk = m->wParam, ch = -1;
  static const char kDigitsShifted[] = ")!@#$%^&*(";
  struct Oem {
    int vk;
    char plain, shifted;
  };
  static const Oem kOem[] = {
      {0xBA, ';', ':'}, {0xBB, '=', '+'}, {0xBC, ',', '<'},  {0xBD, '-', '_'}, {0xBE, '.', '>'},  {0xBF, '/', '?'},
      {0xC0, '`', '~'}, {0xDB, '[', '{'}, {0xDC, '\\', '|'}, {0xDD, ']', '}'}, {0xDE, '\'', '"'},
  };
  if (vk >= 'A' && vk <= 'Z') {
    ch = ctrl ? vk - 'A' + 1 : ((shift != caps) ? vk : vk - 'A' + 'a');
  } else if (ctrl) {
    if (vk == VK_RETURN)
      ch = '\n';
    else if (vk == 0xDB)
      ch = 27;
    else if (vk == 0xDC)
      ch = 28;
    else if (vk == 0xDD)
      ch = 29;
  } else if (vk >= '0' && vk <= '9') {
    ch = shift ? kDigitsShifted[vk - '0'] : vk;
  } else if (vk == VK_SPACE || vk == VK_RETURN || vk == VK_BACK || vk == VK_TAB || vk == VK_ESCAPE) {
    ch = vk == VK_SPACE ? ' ' : vk == VK_RETURN ? '\r' : vk == VK_BACK ? 8 : vk == VK_TAB ? 9 : 27;
  } else {
    for (const Oem& o : kOem)
      if (o.vk == vk) ch = uint8_t(shift ? o.shifted : o.plain);
  }
  if (vk == VK_SPACE && ctrl) ch = ' ';
  if (ch < 0) return FALSE;
  PostMessage(m->hwnd, WM_CHAR, WPARAM(ch), m->lParam);
  return TRUE;
}

namespace {

void (*g_onActivity)() = nullptr;

LRESULT DispatchNow(const MSG* m) {
  if (m->message == WM_TIMER && m->lParam) {
    if (m->hwnd && !Find(m->hwnd)) return 0;
    reinterpret_cast<TIMERPROC>(m->lParam)(m->hwnd, WM_TIMER, m->wParam, m->time);
    return 0;
  }
  if (!m->hwnd) return 0;
  return SendMessage(m->hwnd, m->message, m->wParam, m->lParam);
}

}   // namespace

namespace win {

void CallOnActivity(void (*fn)()) { g_onActivity = fn; }

void NoteActivity() {
  if (auto fn = g_onActivity) {
    g_onActivity = nullptr;
    fn();
  }
}

}   // namespace win

LRESULT DispatchMessage(const MSG* m) {
  if (!m) return 0;
  const LRESULT r = DispatchNow(m);
  if (m->message != WM_TIMER && m->message != WM_PAINT) win::NoteActivity();
  return r;
}

void PostQuitMessage(int exitCode) {
  // A flag, not a queue entry: a second call before WM_QUIT is taken only replaces the exit code.
  S().quitPosted = true;
  S().quitCode = exitCode;
  NoteWork();
}

UINT RegisterWindowMessage(const char* name) {
  if (!name || !*name) return 0;
  // Names match without regard to case; the first spelling is the one RegisteredNameOf returns.
  std::string key = Lower(name);
  auto it = S().registered.find(key);
  if (it != S().registered.end()) return it->second;
  if (S().nextRegistered > 0xFFFF) return 0;
  UINT n = S().nextRegistered++;
  S().registered[key] = n;
  S().registeredNames[n] = name;
  return n;
}

// ---- timers ---------------------------------------------------------------------

UINT SetTimer(HWND w, UINT id, UINT elapseMs, TIMERPROC proc) {
  if (w && !Find(w)) return 0;
  if (w && id == 0) return 0;
  UINT elapse = elapseMs ? elapseMs : 1;
  for (Timer& t : S().timers) {
    if (t.hwnd == w && t.id == id) {   // setting an existing timer restarts it
      t.elapse = elapse;
      t.proc = proc;
      t.due = Now() + elapse;
      t.pending = false;
      t.suspended = false;
      NoteWork();
      return id;
    }
  }
  if (!w) id = S().nextThreadTimerId++;
  S().timers.push_back(Timer{w, id, elapse, proc, Now() + elapse, false, false});
  NoteWork();
  return id;
}

BOOL KillTimer(HWND w, UINT id) {
  auto& ts = S().timers;
  for (auto it = ts.begin(); it != ts.end(); ++it) {
    if (it->hwnd == w && it->id == id) {
      // A waiting WM_TIMER goes too, as it exists only as the entry's pending flag.
      ts.erase(it);
      return TRUE;
    }
  }
  return FALSE;
}

uint32_t GetTickCount() { return Now(); }

namespace win {

BOOL SuspendTimer(HWND w, UINT id) {
  for (Timer& t : S().timers) {
    if (t.hwnd != w || t.id != id) continue;
    t.suspended = true;
    t.pending = false;
    return TRUE;
  }
  return FALSE;
}

// The beats missed while asleep are gone (a sleeper is one whose beats would
// have found nothing); the next comes when it would have come had it never slept.
BOOL ResumeTimer(HWND w, UINT id) {
  for (Timer& t : S().timers) {
    if (t.hwnd != w || t.id != id) continue;
    if (!t.suspended) return TRUE;
    t.suspended = false;
    const uint32_t now = Now();
    if (Until(t.due, now) <= 0) {
      const uint32_t late = now - t.due;
      t.due += (late + t.elapse - 1) / t.elapse * t.elapse;
      if (t.due == now) t.pending = true;
    }
    NoteWork();
    return TRUE;
  }
  return FALSE;
}

}   // namespace win

namespace win {

void SetClock(Clock* c) { g_clock = c; }

bool MessageWaiting(MSG* m) {
  constexpr int64_t kLookNs = 1000000;
  // Halved so that now - lastLook cannot overflow on the first call, which therefore does look.
  static int64_t lastLook = INT64_MIN / 2;
  if (TakePosted(m, nullptr, 0, 0, false)) return true;
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  const int64_t now = int64_t(ts.tv_sec) * 1000000000 + ts.tv_nsec;
  // Polls the backend at most once per millisecond, measured in real time so that a halted
  // injected clock does not stop it.
  if (now - lastLook >= kLookNs) {
    lastLook = now;
    ReapChildren();
    WaitForWork(0);
  }
  return Take(m, nullptr, 0, 0, false);
}

void WaitForWork(int timeoutMs) {
  // A count, not a flag, so that a wait nested inside another leaves the outer one marked.
  S().waitDepth++;
  CurrentBackend()->Wait(timeoutMs);
  S().waitDepth--;
}

int NextTimerDueIn() {
  uint32_t now = Now();
  int best = -1;
  for (const Timer& t : S().timers) {
    if (t.pending || t.suspended) continue;
    int d = std::max(Until(t.due, now), 0);
    if (best < 0 || d < best) best = d;
  }
  return best;
}

void PostDueTimers() {
  uint32_t now = Now();
  bool any = false;
  for (Timer& t : S().timers) {
    if (!t.pending && !t.suspended && Until(t.due, now) <= 0) {
      t.pending = true;
      any = true;
    }
  }
  if (any) NoteWork();
}

}   // namespace win
