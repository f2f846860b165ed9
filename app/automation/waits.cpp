// WaitFor is true once the text is on the screen at the call or arrives from
// the line afterwards (a text split between two arrivals counts; the last
// chunk read before the call counts as arriving after it), false at the
// time-out; WaitQuiet is true once nothing has arrived for quiet_ms, false at
// the time-out. On the bus each wait answers later: the call is taken
// (DeferReply) and the program goes on serving windows and other clients, so
// several clients wait at once. The waits are looked at on one timer that runs
// only while some are pending, reading what arrived through the control's
// arrivals message.
#include "app/automation/waits.h"

#include <algorithm>
#include <memory>
#include <optional>
#include <vector>

#include "app/automation/terminal_object.h"
#include "control/base/line_messages.h"
#include "platform/framework/framework.h"
#include "platform/ole/bus.h"
#include "platform/win/winloop.h"

namespace karvex {
namespace {

constexpr UINT kLookMs = 20;
constexpr uint64_t kLastChunk = 256;   // what the automatic loop reads at a time

struct Wait {
  ole::Ref object;
  std::shared_ptr<ole::bus::DeferredReply> reply;
  bool forText = true;
  std::string text;
  uint64_t from = 0;   // the next arrival to look at
  std::string tail;    // the last text.size() - 1 bytes looked at
  uint32_t start = 0, timeoutMs = 0, quietMs = 0;
};

std::vector<Wait>& Waits() {
  static std::vector<Wait> waits;
  return waits;
}
UINT g_timer = 0;

HWND ControlOf(const Wait& w) {
  auto* t = static_cast<CTerminalAutomation*>(w.object.get());
  CVBControl* c = t ? t->Comm() : nullptr;
  return c ? c->GetSafeHwnd() : nullptr;
}

// What arrived from `from` on (bytes null: only the counts); the buffer is
// made as large as what there is.
ArrivalsQuery Arrived(HWND control, uint64_t from, std::string* bytes) {
  ArrivalsQuery q;
  q.from = from;
  ::SendMessage(control, CM_ARRIVALS, 0, LPARAM(&q));
  if (!bytes || q.total <= from) {
    if (bytes) bytes->clear();
    return q;
  }
  bytes->resize(size_t(std::min<uint64_t>(q.total - from, kArrivalsKept)));
  q = ArrivalsQuery{};
  q.from = from;
  q.buffer = reinterpret_cast<uint8_t*>(bytes->data());
  q.size = uint32_t(bytes->size());
  ::SendMessage(control, CM_ARRIVALS, 0, LPARAM(&q));
  bytes->resize(q.size);
  return q;
}

// The answer once there is one.
std::optional<bool> Look(Wait& w, uint32_t now) {
  HWND control = ControlOf(w);
  if (!control) return false;
  if (w.forText) {
    std::string got;
    ArrivalsQuery q = Arrived(control, w.from, &got);
    w.from = q.from + q.size;
    std::string seen = w.tail + got;
    if (seen.find(w.text) != std::string::npos) return true;
    w.tail = seen.substr(seen.size() - std::min(seen.size(), w.text.size() - 1));
  } else {
    ArrivalsQuery q = Arrived(control, 0, nullptr);
    const uint32_t since = (q.lastTick && int32_t(q.lastTick - w.start) > 0) ? q.lastTick : w.start;
    if (now - since >= w.quietMs) return true;
  }
  if (now - w.start >= w.timeoutMs) return false;
  return std::nullopt;
}

void StopTimerIfIdle() {
  if (!Waits().empty() || !g_timer) return;
  KillTimer(nullptr, g_timer);
  g_timer = 0;
}

void OnLook(HWND, UINT, UINT, uint32_t) {
  const uint32_t now = GetTickCount();
  // Answers go out after the list is settled: a reply may run the loop.
  std::vector<std::pair<std::shared_ptr<ole::bus::DeferredReply>, bool>> answers;
  auto& waits = Waits();
  for (size_t i = 0; i < waits.size();) {
    if (std::optional<bool> done = Look(waits[i], now)) {
      answers.emplace_back(waits[i].reply, *done);
      waits.erase(waits.begin() + ptrdiff_t(i));
    } else {
      ++i;
    }
  }
  StopTimerIfIdle();
  for (auto& [reply, result] : answers) reply->Answer(ole::Variant::Bool(result));
}

// Without a bus call to answer later (an in-process caller) the wait runs the
// loop itself until it has its answer.
bool WaitHere(Wait& w) {
  for (;;) {
    if (std::optional<bool> done = Look(w, GetTickCount())) return *done;
    MSG m;
    while (PeekMessage(&m, nullptr, 0, 0, PM_REMOVE)) {
      if (m.message == WM_QUIT) {
        PostQuitMessage(int(m.wParam));
        return false;
      }
      TranslateMessage(&m);
      DispatchMessage(&m);
    }
    win::WaitForWork(int(kLookMs));
  }
}

ole::Variant Start(ole::Object& o, Wait w) {
  w.object = ole::Ref(&o);
  w.start = GetTickCount();
  if (std::optional<bool> done = Look(w, w.start)) return ole::Variant::Bool(*done);
  w.reply = ole::bus::DeferReply();
  if (!w.reply) return ole::Variant::Bool(WaitHere(w));
  Waits().push_back(std::move(w));
  if (!g_timer) g_timer = SetTimer(nullptr, 0, kLookMs, OnLook);
  return ole::Variant::Bool(false);   // not sent: the deferred reply answers
}

// The screen's text drops the blanks at the end of each row, so a prompt that
// ends in blanks ("login: ") is on the screen when what precedes them ends a row.
bool OnScreen(const std::string& screen, const std::string& text) {
  if (screen.find(text) != std::string::npos) return true;
  const size_t kept = text.find_last_not_of(' ');
  if (kept == std::string::npos || kept + 1 == text.size()) return false;
  const std::string head = text.substr(0, kept + 1);
  for (size_t at = screen.find(head); at != std::string::npos; at = screen.find(head, at + 1)) {
    const size_t end = at + head.size();
    if (end == screen.size() || screen[end] == '\r' || screen[end] == '\n') return true;
  }
  return false;
}

ole::Variant WaitFor(ole::Object& o, const ole::Args& a) {
  Wait w;
  w.text = a[0].s;
  w.timeoutMs = uint32_t(std::max<int32_t>(a[1].i, 0));
  if (w.text.empty()) return ole::Variant::Bool(true);
  Wait probe;
  probe.object = ole::Ref(&o);
  HWND control = ControlOf(probe);
  if (!control) return ole::Variant::Bool(false);
  // From the call on, and the chunk read last: the screen may be showing it
  // still (a repaint can serve the bus in the middle of it).
  const uint64_t total = Arrived(control, 0, nullptr).total;
  w.from = total > kLastChunk ? total - kLastChunk : 0;
  CVBControl* c = static_cast<CTerminalAutomation&>(o).Comm();
  if (OnScreen(c->GetStrProperty("Text"), w.text)) return ole::Variant::Bool(true);   // ...or on the screen now
  return Start(o, std::move(w));
}

ole::Variant WaitQuiet(ole::Object& o, const ole::Args& a) {
  Wait w;
  w.forText = false;
  w.quietMs = uint32_t(std::max<int32_t>(a[0].i, 0));
  w.timeoutMs = uint32_t(std::max<int32_t>(a[1].i, 0));
  return Start(o, std::move(w));
}

}   // namespace

void AddWaitMembers(ole::DispatchTable& t) {
  t.Method("WaitFor", ole::VarType::Bool, {ole::VarType::String, ole::VarType::I4}, WaitFor);
  t.Method("WaitQuiet", ole::VarType::Bool, {ole::VarType::I4, ole::VarType::I4}, WaitQuiet);
}

}   // namespace karvex
