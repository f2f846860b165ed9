/*
 * Shows a time beside each visible row of a terminal control, in a child window of its own. A
 * timer calls Refresh ten times a second, which asks the control for its scroll position and row
 * ticks, turns them into strings and invalidates the window only when a string changed. Painting
 * then draws the cached strings without asking for the ticks again. Window messages reach the
 * object through a map keyed by window handle.
 */
#include "app/shell/time_gutter.h"

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <map>

#include "app/shell/child_paint.h"
#include "control/base/line_messages.h"

namespace {

constexpr const char* kClassName = "TarnwickTimeGutter";
constexpr UINT kLookTimerId = 1;
constexpr UINT kLookMs = 100;
constexpr COLORREF kText = 0x00A0A0A0, kBack = 0x00202020;

std::map<HWND, CTimeGutter*>& Gutters() {
  static std::map<HWND, CTimeGutter*> gutters;
  return gutters;
}

std::string Seconds(int64_t ms, bool sign) {
  char out[32];
  snprintf(out, sizeof out, "%s%lld.%03lld", sign ? "+" : "", static_cast<long long>(ms / 1000),
           static_cast<long long>(ms % 1000));
  return out;
}

}   // namespace

// An unknown or empty name falls back to the clock.
GutterMode GutterModeNamed(const std::string& name) {
  if (name == "since-open") return GutterMode::SinceOpen;
  if (name == "since-previous") return GutterMode::SincePrevious;
  return GutterMode::Clock;
}

std::string GutterText(GutterMode mode, uint32_t tick, uint32_t previous, uint32_t openTick, uint32_t tickAnchor,
                       int64_t wallAnchorMs) {
  // Tick 0 marks a row without a time, so its text stays blank.
  if (tick == 0) return "";
  switch (mode) {
    case GutterMode::SinceOpen:
      // The unsigned difference read as signed survives tick wraparound: open at 0xFFFFFF00 and
      // tick 0x100 give 512 ms, "0.512".
      return Seconds(int64_t(int32_t(tick - openTick)), false);
    case GutterMode::SincePrevious:
      return previous ? Seconds(int64_t(int32_t(tick - previous)), true) : "+0.000";
    case GutterMode::Clock:
      break;
  }
  const int64_t ms = wallAnchorMs + int64_t(int32_t(tick - tickAnchor));
  const std::time_t secs = std::time_t(ms / 1000);
  std::tm local{};
  localtime_r(&secs, &local);
  char out[32];
  snprintf(out, sizeof out, "%02d:%02d:%02d.%03d", local.tm_hour, local.tm_min, local.tm_sec, int(ms % 1000));
  return out;
}

CTimeGutter::CTimeGutter(HWND parent, HWND control, GutterMode mode) : m_hControl(control), m_mode(mode) {
  static bool registered = [] {
    WNDCLASS wc{};
    wc.lpfnWndProc = &CTimeGutter::Dispatch;
    wc.lpszClassName = kClassName;
    return RegisterClass(&wc) != 0;
  }();
  (void)registered;
  m_nWidth = kColumns * int(ControlCell(control, SIZE{8, 16}).cx) + 4;
  m_hWnd = CreateWindow(kClassName, "", WS_CHILD | WS_VISIBLE, 0, 0, m_nWidth, 10, parent, 0, nullptr, nullptr);
  if (!m_hWnd) return;
  Gutters()[m_hWnd] = this;
  SetTimer(m_hWnd, kLookTimerId, kLookMs, nullptr);
  Refresh();
}

CTimeGutter::~CTimeGutter() {
  if (!m_hWnd) return;
  KillTimer(m_hWnd, kLookTimerId);
  // Unmapped before DestroyWindow, so messages sent during destruction go to DefWindowProc and not
  // to this dying object.
  Gutters().erase(m_hWnd);
  DestroyWindow(m_hWnd);
}

void CTimeGutter::Place(int x, int y, int height) { MoveWindow(m_hWnd, x, y, m_nWidth, height, 1); }

bool CTimeGutter::Refresh() {
  RowTimesQuery q;
  ::SendMessage(m_hControl, CM_ROWTIMES, 0, LPARAM(&q));   // the view's place first
  const int rows = std::max<int>(q.pageRows, 0);
  // One row more above the first shown, for the time since the row before.
  std::vector<uint32_t> ticks(size_t(rows) + 1);
  // With viewTop 10 and 24 rows this asks for 25 ticks from row 9; ticks[0] is only a reference
  // and gets no text.
  q.first = int16_t(q.viewTop - 1);
  q.count = int16_t(ticks.size());
  q.ticks = ticks.data();
  ::SendMessage(m_hControl, CM_ROWTIMES, 0, LPARAM(&q));
  if (q.charHeight > 0) m_cy = q.charHeight;
  std::vector<std::string> texts;
  uint32_t previous = ticks[0];
  for (int i = 1; i <= rows; ++i) {
    texts.push_back(GutterText(m_mode, ticks[size_t(i)], previous, q.openTick, q.tickAnchor, q.wallAnchorMs));
    // Blank rows keep the earlier tick: 1000, 0, 1500 show "+0.500" on the last row.
    if (ticks[size_t(i)]) previous = ticks[size_t(i)];
  }
  if (texts == m_texts) return false;
  m_texts = std::move(texts);
  InvalidateRect(m_hWnd, nullptr, 0);
  return true;
}

void CTimeGutter::Paint() { PaintTextRows(m_hWnd, m_hControl, m_texts, 2, m_cy, kText, kBack); }

LRESULT CTimeGutter::Dispatch(HWND w, UINT msg, WPARAM wp, LPARAM lp) {
  auto it = Gutters().find(w);
  if (it == Gutters().end()) return DefWindowProc(w, msg, wp, lp);
  CTimeGutter* g = it->second;
  switch (msg) {
    case WM_PAINT:
      g->Paint();
      return 0;
    case WM_ERASEBKGND:
      // Claims the erase is done, leaving the background to Paint and avoiding flicker.
      return 1;
    case WM_TIMER:
      g->Refresh();
      return 0;
    case WM_LBUTTONDOWN:
      // A click hands the keyboard focus to the control, so typing continues there.
      SetFocus(g->m_hControl);
      return 0;
  }
  return DefWindowProc(w, msg, wp, lp);
}
