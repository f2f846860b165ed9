// The message loop, windows, painting, focus and dialogs on the headless
// backend with a fake clock.
#include <gtest/gtest.h>
#include <poll.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "platform/win/backend.h"
#include "platform/win/resource.h"
#include "platform/win/win.h"
#include "platform/win/winhooks.h"
#include "platform/win/winloop.h"

namespace {

// Drives the window layer through its API and checks messages, return values and recorded drawing.
// Windows of the Probe class run ProbeProc, which records each message in g_seen and lets a test's
// g_handler answer before DefWindowProc does. The Loop fixture installs a fake clock, so timers
// come due at exact milliseconds when a test adds to it; the descriptor test alone goes back to
// real time. The dialog tests build on Loop with a small resource table and a procedure that keeps
// its own record. These records are globals, so a fixture or the test itself empties them before
// relying on them.
constexpr BOOL TRUE = 1, FALSE = 0;

// Time stands still until a test adds to now. It starts at 1000, so a 100 ms timer set at once is
// due at 1100.
class FakeClock : public win::Clock {
 public:
  uint32_t NowMs() override { return now; }
  uint32_t now = 1000;
};

struct Seen {
  HWND w;
  UINT msg;
  WPARAM wp;
  LPARAM lp;
};
std::vector<Seen> g_seen;
std::function<LRESULT(HWND, UINT, WPARAM, LPARAM)> g_handler;

LRESULT ProbeProc(HWND w, UINT msg, WPARAM wp, LPARAM lp) {
  // Recorded before the handler runs, so a message sent from inside a handler comes after the one
  // that caused it.
  g_seen.push_back({w, msg, wp, lp});
  if (g_handler) {
    LRESULT r = g_handler(w, msg, wp, lp);
    // A handler returns -12345 to pass the message on to DefWindowProc; anything else, 0 included,
    // is the final answer.
    if (r != -12345) return r;
  }
  return DefWindowProc(w, msg, wp, lp);
}

class Loop : public ::testing::Test {
 protected:
  void SetUp() override {
    win::ResetForTests();
    win::SetClock(&clock);
    g_seen.clear();
    g_handler = nullptr;
    WNDCLASS wc{};
    wc.lpfnWndProc = ProbeProc;
    wc.lpszClassName = "Probe";
    ASSERT_TRUE(RegisterClass(&wc));
  }
  void TearDown() override {
    // A handler may hold references to locals of the test that has just ended, so it is dropped
    // first: no message sent during the reset can then reach it.
    g_handler = nullptr;
    win::ResetForTests();
  }
  // Several tests compute with the place 10, 20 and the default size. The default style has no
  // caption or frame, so there the client area is the whole window.
  HWND Top(uint32_t style = WS_OVERLAPPED | WS_VISIBLE, int w = 200, int h = 100) {
    return CreateWindow("Probe", "top", style, 10, 20, w, h, nullptr, 0, nullptr, nullptr);
  }
  HWND Child(HWND parent, uint32_t style = WS_CHILD | WS_VISIBLE, int id = 5) {
    return CreateWindow("Probe", "child", style, 3, 4, 50, 40, parent, uintptr_t(id), nullptr, nullptr);
  }
  // Returns copies in order of arrival, so the result stays valid when g_seen is cleared or grows.
  std::vector<::Seen> Of(UINT msg) const {
    std::vector<::Seen> out;
    for (const ::Seen& s : g_seen)
      if (s.msg == msg) out.push_back(s);
    return out;
  }
  FakeClock clock;
};

TEST_F(Loop, PostedFirstInOrderThenTimerThenPaintThenQuitEndsTheLoop) {
  HWND w = Top();
  UpdateWindow(w);   // paint what showing it invalidated
  // The work is made in the reverse of the expected order, paint first and posted messages last,
  // so the result shows the loop's own priorities and not the order of the calls.
  InvalidateRect(w, nullptr, FALSE);
  ASSERT_EQ(SetTimer(w, 1, 50, nullptr), 1u);
  clock.now += 50;
  PostMessage(w, WM_USER + 1, 1, 0);
  PostMessage(w, WM_USER + 2, 2, 0);
  MSG m;
  std::vector<UINT> order;
  for (int i = 0; i < 4; i++) {
    ASSERT_TRUE(GetMessage(&m, nullptr, 0, 0));
    order.push_back(m.message);
    DispatchMessage(&m);
  }
  EXPECT_EQ(order, (std::vector<UINT>{WM_USER + 1, WM_USER + 2, WM_TIMER, WM_PAINT}));
  EXPECT_FALSE(PeekMessage(&m, nullptr, 0, 0, PM_REMOVE));   // DefWindowProc validated
  PostQuitMessage(3);
  // GetMessage returns false for WM_QUIT but still fills in the message, with the exit code in
  // wParam.
  EXPECT_FALSE(GetMessage(&m, nullptr, 0, 0));
  EXPECT_EQ(m.message, UINT(WM_QUIT));
  EXPECT_EQ(m.wParam, 3);
}

TEST_F(Loop, TimersKeepTheirPeriodAndNeverPileUp) {
  HWND w = Top(WS_OVERLAPPED);
  SetTimer(w, 7, 100, nullptr);
  MSG m;
  // The clock reads 1099, one millisecond short of the first beat at 1100.
  clock.now += 99;
  EXPECT_FALSE(PeekMessage(&m, nullptr, 0, 0, PM_NOREMOVE));
  EXPECT_EQ(win::NextTimerDueIn(), 1);
  clock.now += 1000;   // ten periods late: still one WM_TIMER
  ASSERT_TRUE(PeekMessage(&m, nullptr, 0, 0, PM_NOREMOVE));
  EXPECT_EQ(m.message, UINT(WM_TIMER));
  EXPECT_EQ(m.wParam, 7);
  // The look with PM_NOREMOVE left the message waiting, so this takes the same one; the next call
  // then finds nothing, although several periods have passed.
  ASSERT_TRUE(PeekMessage(&m, nullptr, 0, 0, PM_REMOVE));
  EXPECT_FALSE(PeekMessage(&m, nullptr, 0, 0, PM_REMOVE));
  EXPECT_EQ(win::NextTimerDueIn(), 100);   // the next period counts from the one taken
  clock.now += 100;
  // Turns the due timer into a waiting message without taking it, which leaves the timer with no
  // further deadline until that message is gone.
  win::PostDueTimers();
  EXPECT_EQ(win::NextTimerDueIn(), -1);   // due and waiting: nothing more to wait for
  ASSERT_TRUE(KillTimer(w, 7));
  EXPECT_FALSE(PeekMessage(&m, nullptr, 0, 0, PM_REMOVE));   // killing took the waiting one too
  EXPECT_FALSE(KillTimer(w, 7));
}

// A sleeping timer never wakes the loop; woken, it beats on its old time: later
// in the period it slept through, at once when that beat is now.
TEST_F(Loop, ASleepingTimerIsNeverDueAndWakesOnItsOldBeat) {
  HWND w = Top(WS_OVERLAPPED);
  SetTimer(w, 7, 100, nullptr);   // beats at 1100, 1200, ...
  ASSERT_TRUE(win::SuspendTimer(w, 7));
  MSG m;
  // The clock reads 1250, past the beats at 1100 and 1200, so a timer that was awake would be due
  // here.
  clock.now += 250;
  EXPECT_EQ(win::NextTimerDueIn(), -1);
  win::PostDueTimers();
  EXPECT_FALSE(PeekMessage(&m, nullptr, 0, 0, PM_REMOVE));
  ASSERT_TRUE(win::ResumeTimer(w, 7));
  EXPECT_EQ(win::NextTimerDueIn(), 50);   // at 1300, as if it had never slept
  ASSERT_TRUE(win::SuspendTimer(w, 7));
  clock.now += 150;   // 1400: a beat is now
  ASSERT_TRUE(win::ResumeTimer(w, 7));
  ASSERT_TRUE(PeekMessage(&m, nullptr, 0, 0, PM_REMOVE));
  EXPECT_EQ(m.message, UINT(WM_TIMER));
  // The beat of 1400 has been taken, so the next is 1500, a full period away.
  EXPECT_EQ(win::NextTimerDueIn(), 100);
  // Setting it again wakes it too; an unknown timer is refused.
  win::SuspendTimer(w, 7);
  SetTimer(w, 7, 100, nullptr);
  EXPECT_EQ(win::NextTimerDueIn(), 100);
  EXPECT_FALSE(win::SuspendTimer(w, 8));
  EXPECT_FALSE(win::ResumeTimer(w, 8));
}

int g_activity = 0;

// The activity hook runs once, after a message that is neither a timer's nor a paint.
TEST_F(Loop, TheActivityHookRunsOnceAfterTheNextMessageOfNote) {
  HWND w = Top();
  UpdateWindow(w);
  g_activity = 0;
  win::CallOnActivity([] { ++g_activity; });
  SetTimer(w, 1, 10, nullptr);
  InvalidateRect(w, nullptr, FALSE);
  clock.now += 10;
  MSG m;
  // Two rounds are enough for the one due timer and the one paint; the limit keeps the loop finite
  // whatever else turns up.
  for (int i = 0; i < 2 && PeekMessage(&m, nullptr, 0, 0, PM_REMOVE); ++i) DispatchMessage(&m);
  EXPECT_EQ(g_activity, 0) << "a timer and a paint are no news";
  // Two messages of note are posted, yet the count must stop at 1: the hook is used up by the
  // first.
  PostMessage(w, WM_USER + 1, 0, 0);
  PostMessage(w, WM_USER + 2, 0, 0);
  while (PeekMessage(&m, nullptr, WM_USER, WM_USER + 2, PM_REMOVE)) DispatchMessage(&m);
  EXPECT_EQ(g_activity, 1);
}

std::vector<UINT> g_timerProcIds;
void OnTimer(HWND, UINT, UINT id, uint32_t) { g_timerProcIds.push_back(id); }

TEST_F(Loop, TimerProcsRunFromDispatchAndThreadTimersGetTheirOwnIds) {
  g_timerProcIds.clear();
  // Without a window the id passed in is not used: the layer picks one and returns it, so the two
  // timers, both asked for with 0, must come back with different ids.
  UINT a = SetTimer(nullptr, 0, 10, OnTimer), b = SetTimer(nullptr, 0, 10, OnTimer);
  EXPECT_NE(a, 0u);
  EXPECT_NE(a, b);
  clock.now += 10;
  MSG m;
  while (PeekMessage(&m, nullptr, 0, 0, PM_REMOVE)) DispatchMessage(&m);
  // Both timers come due at the same moment, 1010, and their procedures run in the order the
  // timers were set.
  EXPECT_EQ(g_timerProcIds, (std::vector<UINT>{a, b}));
  HWND w = Top(WS_OVERLAPPED);
  SetTimer(w, 1, 10, nullptr);
  DestroyWindow(w);   // a window's timers go with it
  clock.now += 50;
  // The thread timers repeat and would be due again by now. They are killed so that a message
  // found below could only come from the destroyed window's timer.
  KillTimer(nullptr, a);
  KillTimer(nullptr, b);
  EXPECT_FALSE(PeekMessage(&m, nullptr, 0, 0, PM_REMOVE));
}

TEST_F(Loop, SendMessageIsReentrantAndSurvivesTheWindowGoingAway) {
  HWND w = Top();
  int depth = 0, deepest = 0;
  // Each call sends itself a message with wp one lower and adds 1 to the answer. From 3 that gives
  // four nested calls, for 3, 2, 1 and 0, and a result of 0 + 1 + 1 + 1 = 3.
  g_handler = [&](HWND h, UINT msg, WPARAM wp, LPARAM) -> LRESULT {
    if (msg != WM_USER) return -12345;
    deepest = std::max(deepest, ++depth);
    LRESULT r = wp ? SendMessage(h, WM_USER, wp - 1, 0) + 1 : 0;
    depth--;
    // The innermost call destroys the window while three outer calls are still running in its
    // procedure; they must still return their results.
    if (wp == 0) DestroyWindow(h);
    return r;
  };
  EXPECT_EQ(SendMessage(w, WM_USER, 3, 0), 3);
  EXPECT_EQ(deepest, 4);
  EXPECT_FALSE(IsWindow(w));
  EXPECT_EQ(SendMessage(w, WM_USER, 3, 0), 0);   // a stale handle is just ignored
  EXPECT_FALSE(PostMessage(w, WM_USER, 0, 0));
}

TEST_F(Loop, CreateSendsCreateSizeMoveAndShowAndCanBeRefused) {
  HWND w = Top(WS_OVERLAPPEDWINDOW | WS_VISIBLE, 300, 200);
  ASSERT_TRUE(w);
  std::vector<UINT> msgs;
  for (const ::Seen& s : g_seen) msgs.push_back(s.msg);
  EXPECT_EQ(msgs, (std::vector<UINT>{WM_CREATE, WM_SIZE, WM_MOVE, WM_SHOWWINDOW}));
  // A captioned top-level: 4 px frame, 20 px caption.
  EXPECT_EQ(g_seen[1].lp, MAKELONG(300 - 8, 200 - 28));
  // WM_MOVE carries the screen position of the client area, not of the window: 4 px of frame on
  // the left, and 4 px of frame plus the 20 px caption on top, giving 14, 44.
  EXPECT_EQ(g_seen[2].lp, MAKELONG(10 + 4, 20 + 24));

  // Answering -1 to WM_CREATE refuses the window. CreateWindow then returns null, the half-made
  // window gets no WM_DESTROY, and only the first window stays in the top-level list.
  g_handler = [](HWND, UINT msg, WPARAM, LPARAM) -> LRESULT { return msg == WM_CREATE ? -1 : -12345; };
  g_seen.clear();
  EXPECT_EQ(Top(), nullptr);
  EXPECT_TRUE(Of(WM_DESTROY).empty());
  EXPECT_EQ(win::TopLevelWindows().size(), 1u);
}

TEST_F(Loop, DestroyTellsTheParentFirstDropsItsMessagesAndFocus) {
  HWND top = Top();
  HWND kid = Child(top);
  HWND grandkid = Child(kid);
  SetFocus(grandkid);
  // This message is never taken: it has to vanish with its window, which the PeekMessage at the
  // end checks.
  PostMessage(kid, WM_USER, 0, 0);
  g_seen.clear();
  g_handler = [&](HWND h, UINT msg, WPARAM, LPARAM) -> LRESULT {
    if (msg == WM_DESTROY) {
      EXPECT_TRUE(IsWindow(grandkid));   // all still there while told
    }
    return -12345;
  };
  EXPECT_TRUE(DestroyWindow(top));
  std::vector<std::pair<HWND, UINT>> got;
  for (const ::Seen& s : g_seen) got.push_back({s.w, s.msg});
  // The focus is taken away first, while the tree is whole. WM_DESTROY then goes from the parent
  // down, so a parent can still use its children while it cleans up.
  EXPECT_EQ(got, (std::vector<std::pair<HWND, UINT>>{
                     {grandkid, WM_KILLFOCUS}, {top, WM_DESTROY}, {kid, WM_DESTROY}, {grandkid, WM_DESTROY}}));
  EXPECT_FALSE(IsWindow(top) || IsWindow(kid) || IsWindow(grandkid));
  EXPECT_EQ(GetFocus(), nullptr);
  MSG m;
  EXPECT_FALSE(PeekMessage(&m, nullptr, 0, 0, PM_REMOVE));
}

TEST_F(Loop, GeometrySendsSizeAndScrollBarsTakeTheirStrips) {
  HWND top = Top(WS_OVERLAPPED | WS_VISIBLE, 400, 300);
  HWND w = Child(top);
  g_seen.clear();
  // SWP_NOMOVE makes the two zeros count for nothing, so the child stays at 3, 4 and gets WM_SIZE
  // without WM_MOVE.
  SetWindowPos(w, nullptr, 0, 0, 160, 96, SWP_NOMOVE | SWP_NOZORDER);
  ASSERT_EQ(Of(WM_SIZE).size(), 1u);
  EXPECT_EQ(Of(WM_SIZE)[0].lp, MAKELONG(160, 96));
  EXPECT_TRUE(Of(WM_MOVE).empty());
  RECT r;
  GetWindowRect(w, &r);
  EXPECT_EQ(r.left, 10 + 3);   // the child's place in its parent, on the screen
  EXPECT_EQ(r.right - r.left, 160);

  g_seen.clear();
  SetScrollRange(w, SB_VERT, 0, 10, TRUE);
  SetScrollRange(w, SB_HORZ, 0, 5, TRUE);
  // Each bar that appears recomputes the client area by itself, hence two sizes: 144 x 96 after
  // the vertical bar, then 144 x 80 after the horizontal one.
  ASSERT_EQ(Of(WM_SIZE).size(), 2u);
  EXPECT_EQ(Of(WM_SIZE)[1].lp, MAKELONG(160 - 16, 96 - 16));
  GetClientRect(w, &r);
  EXPECT_EQ(r.right, 144);
  EXPECT_TRUE(GetWindowStyle(w) & WS_VSCROLL);
  // The return value is the old position, 0; the new one is clamped from 99 to 10.
  EXPECT_EQ(SetScrollPos(w, SB_VERT, 99, TRUE), 0);
  EXPECT_EQ(GetScrollPos(w, SB_VERT), 10);   // kept inside the range

  g_seen.clear();
  SetScrollRange(w, SB_VERT, 0, 0, TRUE);   // an empty range removes the bar
  ASSERT_EQ(Of(WM_SIZE).size(), 1u);
  // The width is back at 160, but the horizontal bar is still shown and keeps its 16 px of height.
  EXPECT_EQ(Of(WM_SIZE)[0].lp, MAKELONG(160, 96 - 16));
  g_seen.clear();
  MoveWindow(w, 7, 8, 160, 96, TRUE);   // same size: no WM_SIZE
  EXPECT_TRUE(Of(WM_SIZE).empty());
  EXPECT_EQ(Of(WM_MOVE).size(), 1u);
}

TEST_F(Loop, TopmostIsKeptUntilTakenBackAndNoZOrderLeavesIt) {
  HWND top = Top(WS_OVERLAPPED | WS_VISIBLE, 200, 100);
  EXPECT_FALSE(win::IsTopmost(top));
  SetWindowPos(top, HWND_TOPMOST, 0, 0, 300, 120, SWP_NOMOVE);
  EXPECT_TRUE(win::IsTopmost(top));
  RECT r;
  GetWindowRect(top, &r);
  EXPECT_EQ(r.right - r.left, 300);   // sized in the same call
  // SWP_NOZORDER makes the call ignore HWND_NOTOPMOST, so the window stays topmost.
  SetWindowPos(top, HWND_NOTOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER);
  EXPECT_TRUE(win::IsTopmost(top));
  // Here the order is not ignored, but a null window means the top of the order, which does not
  // end being topmost. Only HWND_NOTOPMOST without SWP_NOZORDER does.
  SetWindowPos(top, nullptr, 0, 0, 310, 120, SWP_NOMOVE);
  EXPECT_TRUE(win::IsTopmost(top));
  SetWindowPos(top, HWND_NOTOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
  EXPECT_FALSE(win::IsTopmost(top));
}

TEST_F(Loop, PaintCycleUnionsUpdatesErasesAndValidates) {
  HWND w = Top(WS_OVERLAPPED | WS_VISIBLE, 200, 100);
  UpdateWindow(w);
  MSG m;
  EXPECT_FALSE(PeekMessage(&m, nullptr, 0, 0, PM_NOREMOVE));
  // The update region is kept as one bounding rectangle: left 10 from a, top 5 from b, and right
  // 200 and bottom 100 from the third after it is cut to the client area.
  RECT a{10, 10, 20, 20}, b{50, 5, 60, 15}, outside{150, 90, 400, 400};
  InvalidateRect(w, &a, FALSE);
  InvalidateRect(w, &b, TRUE);
  InvalidateRect(w, &outside, FALSE);   // cut to the client area
  RECT u;
  ASSERT_TRUE(GetUpdateRect(w, &u, FALSE));
  EXPECT_EQ(u.left, 10);
  EXPECT_EQ(u.top, 5);
  EXPECT_EQ(u.right, 200);
  EXPECT_EQ(u.bottom, 100);
  ASSERT_TRUE(PeekMessage(&m, nullptr, 0, 0, PM_NOREMOVE));
  EXPECT_EQ(m.message, UINT(WM_PAINT));

  g_seen.clear();
  // A nonzero answer to WM_ERASEBKGND means the background is done. Only b asked for erasing, and
  // that one request is enough for BeginPaint to send the message.
  g_handler = [](HWND, UINT msg, WPARAM, LPARAM) -> LRESULT { return msg == WM_ERASEBKGND ? 1 : -12345; };
  PAINTSTRUCT ps;
  HDC dc = BeginPaint(w, &ps);
  ASSERT_TRUE(dc);
  EXPECT_EQ(ps.rcPaint.left, 10);
  EXPECT_EQ(ps.rcPaint.bottom, 100);
  EXPECT_FALSE(ps.fErase);   // erased by WM_ERASEBKGND
  EXPECT_EQ(Of(WM_ERASEBKGND).size(), 1u);
  EndPaint(w, &ps);
  EXPECT_FALSE(PeekMessage(&m, nullptr, 0, 0, PM_NOREMOVE));

  ShowWindow(w, SW_HIDE);
  InvalidateRect(w, nullptr, FALSE);
  EXPECT_FALSE(PeekMessage(&m, nullptr, 0, 0, PM_NOREMOVE));   // hidden windows wait
  ShowWindow(w, SW_SHOW);
  EXPECT_TRUE(PeekMessage(&m, nullptr, 0, 0, PM_NOREMOVE));
}

TEST_F(Loop, DrawingIsRecordedAsGivenAndScrollingInvalidatesTheUncoveredStrip) {
  HWND w = Top(WS_OVERLAPPED | WS_VISIBLE, 200, 100);
  UpdateWindow(w);
  HDC dc = GetDC(w);
  HFONT oem = GetStockObject(OEM_FIXED_FONT);
  SelectObject(dc, oem);
  SetTextColor(dc, RGB(255, 255, 255));
  SetBkColor(dc, RGB(0, 0, 128));
  // The stock OEM font has cells of 8 x 16, so three characters are 24 wide.
  EXPECT_EQ(GetTextExtent(dc, "abc", 3).cx, 24);
  EXPECT_EQ(GetTextExtent(dc, "abc", 3).cy, 16);
  RECT cell{8, 16, 32, 32};
  // The zero byte in the middle checks that the length given is what counts: all three characters
  // must reach the recorded op.
  ExtTextOut(dc, 8, 16, ETO_OPAQUE | ETO_CLIPPED, &cell, "a\0c", 3, nullptr);
  SetBkMode(dc, TRANSPARENT);
  TextOut(dc, 0, 0, "hi", 2);
  HBRUSH black = CreateSolidBrush(RGB(0, 0, 0));
  RECT below{0, 32, 200, 100}, empty{0, 100, 200, 100};
  FillRect(dc, &below, black);
  FillRect(dc, &empty, black);   // nothing to fill, nothing drawn
  ReleaseDC(w, dc);
  // Moving the content up by 16 uncovers the bottom strip, from 84 to 100, and that strip alone
  // becomes invalid.
  ScrollWindow(w, 0, -16, nullptr, nullptr);

  win::Surface* s = win::WindowSurface(w);
  ASSERT_TRUE(s);
  // Two texts, one fill and one scroll; the empty fill left no op.
  ASSERT_EQ(s->ops.size(), 4u);
  const win::DrawOp& t = s->ops[0];
  EXPECT_EQ(t.kind, win::DrawOp::Text);
  EXPECT_EQ(t.chars, std::string("a\0c", 3));
  EXPECT_EQ(t.rect.left, 8);
  EXPECT_EQ(t.rect.right, 32);
  EXPECT_EQ(t.fg, RGB(255, 255, 255));
  EXPECT_EQ(t.bg, RGB(0, 0, 128));
  EXPECT_TRUE(t.opaque);
  EXPECT_EQ(t.handle, IdFromHandle(oem));
  EXPECT_LT(t.handle, 0x10000u);
  EXPECT_FALSE(s->ops[1].opaque);
  EXPECT_EQ(s->ops[1].rect.right, 16);   // no rectangle: the text's own box
  EXPECT_EQ(s->ops[2].kind, win::DrawOp::Fill);
  EXPECT_EQ(s->ops[2].bg, RGB(0, 0, 0));
  EXPECT_EQ(s->ops[3].kind, win::DrawOp::Scroll);
  EXPECT_EQ(s->ops[3].dy, -16);
  RECT u;
  ASSERT_TRUE(GetUpdateRect(w, &u, FALSE));
  EXPECT_EQ(u.top, 100 - 16);
  EXPECT_EQ(u.bottom, 100);
  win::ClearOps(w);
  EXPECT_TRUE(s->ops.empty());
}

// Nobody reads a headless session's drawing: the surface keeps the latest ops
// only, in order, and a long run stays bounded.
TEST_F(Loop, SurfaceKeepsTheLatestOpsOnly) {
  HWND w = Top(WS_OVERLAPPED | WS_VISIBLE, 200, 100);
  HDC dc = GetDC(w);
  // More than three times the number kept, and not a round multiple, so old ops have to be dropped
  // and the end falls between two trims.
  const int total = int(3 * win::Surface::kKeptOps + 123);
  for (int i = 0; i < total; ++i) {
    std::string n = std::to_string(i);
    TextOut(dc, 0, 0, n.data(), int(n.size()));
  }
  ReleaseDC(w, dc);
  const win::Surface* s = win::WindowSurface(w);
  ASSERT_TRUE(s);
  // The size may lie anywhere from kKeptOps to twice that, which leaves the surface free to drop
  // old ops in batches.
  ASSERT_GE(s->ops.size(), win::Surface::kKeptOps);
  ASSERT_LE(s->ops.size(), 2 * win::Surface::kKeptOps);
  // Each text is its own number, so the oldest kept op must be total minus the count kept, and the
  // rest must follow without a gap.
  const int first = total - int(s->ops.size());
  for (size_t i = 0; i < s->ops.size(); ++i) ASSERT_EQ(s->ops[i].chars, std::to_string(first + int(i))) << "op " << i;
}

// A terminal paints a fill with a new brush for every row it draws: deleted
// objects give their ids back, so the 16-bit ids never run out.
TEST_F(Loop, DeletedObjectsGiveTheirIdsBack) {
  HWND w = Top(WS_OVERLAPPED | WS_VISIBLE, 200, 100);
  HDC dc = GetDC(w);
  HBRUSH kept = CreateSolidBrush(RGB(1, 2, 3));
  // There are only 65536 different 16-bit ids, so 70000 brushes cannot be made unless the ids of
  // deleted ones are used again.
  for (int i = 0; i < 70000; ++i) {
    HBRUSH b = CreateSolidBrush(RGB(0, 0, 128));
    ASSERT_NE(b, nullptr) << "brush " << i;
    RECT r{0, 0, 8, 16};
    // Only the last brush draws, so the surface ends with two ops: this fill and the one with the
    // brush that lived through the whole loop.
    if (i == 69999) FillRect(dc, &r, b);
    DeleteObject(b);
  }
  RECT r{0, 16, 8, 32};
  FillRect(dc, &r, kept);
  ReleaseDC(w, dc);
  const win::Surface* s = win::WindowSurface(w);
  ASSERT_TRUE(s);
  ASSERT_EQ(s->ops.size(), 2u);
  EXPECT_EQ(s->ops[0].bg, RGB(0, 0, 128));
  EXPECT_EQ(s->ops[1].bg, RGB(1, 2, 3));   // a live object keeps its id
}

// Contexts and objects are looked up by handle many times a row: a released
// context and a deleted object are gone at once all the same.
TEST_F(Loop, ReleasedContextsAndDeletedObjectsAreGoneAtOnce) {
  HWND w = Top(WS_OVERLAPPED | WS_VISIBLE, 200, 100);
  HDC dc = GetDC(w);
  RECT r{0, 0, 8, 16};
  HBRUSH a = CreateSolidBrush(RGB(1, 2, 3));
  FillRect(dc, &r, a);
  DeleteObject(a);
  // Made right after a is deleted. The old handle must not lead to this brush, or the next fill
  // would be recorded as 4, 5, 6 and not as white.
  HBRUSH b = CreateSolidBrush(RGB(4, 5, 6));
  FillRect(dc, &r, a);   // no such brush any more: the default white
  FillRect(dc, &r, b);
  // Gives the context a colour other than 0, so the 0 returned after the release cannot be
  // mistaken for its previous text colour.
  SetTextColor(dc, RGB(7, 8, 9));
  ReleaseDC(w, dc);
  EXPECT_FALSE(ExtTextOut(dc, 0, 0, 0, nullptr, "x", 1, nullptr));
  EXPECT_EQ(SetTextColor(dc, 0), 0u);
  const win::Surface* s = win::WindowSurface(w);
  ASSERT_TRUE(s);
  ASSERT_EQ(s->ops.size(), 3u);
  EXPECT_EQ(s->ops[0].bg, RGB(1, 2, 3));
  EXPECT_EQ(s->ops[1].bg, RGB(255, 255, 255));
  EXPECT_EQ(s->ops[2].bg, RGB(4, 5, 6));
  DestroyWindow(w);
  EXPECT_FALSE(IsWindow(w));
}

TEST_F(Loop, FocusAndCaptureTellBothWindows) {
  HWND top = Top();
  HWND a = Child(top, WS_CHILD | WS_VISIBLE, 1), b = Child(top, WS_CHILD | WS_VISIBLE, 2);
  g_seen.clear();
  EXPECT_EQ(SetFocus(a), nullptr);
  EXPECT_EQ(SetFocus(b), a);
  EXPECT_EQ(GetFocus(), b);
  std::vector<std::tuple<HWND, UINT, WPARAM>> got;
  for (const ::Seen& s : g_seen) got.push_back({s.w, s.msg, s.wp});
  // A focus message names the other window by the low 16 bits of its id; 0 means there was none,
  // as when a takes the focus first.
  auto low = [](HWND h) { return WPARAM(IdFromHandle(h) & 0xFFFF); };
  EXPECT_EQ(got, (std::vector<std::tuple<HWND, UINT, WPARAM>>{
                     {a, WM_SETFOCUS, 0}, {a, WM_KILLFOCUS, low(b)}, {b, WM_SETFOCUS, low(a)}}));
  EXPECT_EQ(SetCapture(a), nullptr);
  // Like SetFocus, SetCapture returns the window that held it before.
  EXPECT_EQ(SetCapture(b), a);
  EXPECT_EQ(GetCapture(), b);
  ReleaseCapture();
  EXPECT_EQ(GetCapture(), nullptr);

  ASSERT_TRUE(CreateCaret(b, nullptr, 0, 16));
  EXPECT_EQ(win::GetCaretState().hideCount, 1);   // a new caret is hidden
  ShowCaret(b);
  SetCaretPos(24, 32);
  POINT p;
  ASSERT_TRUE(GetCaretPos(&p));
  EXPECT_EQ(p.x, 24);
  DestroyWindow(b);   // the caret goes with its window
  EXPECT_EQ(win::GetCaretState().owner, nullptr);

  win::SetKeyState(VK_SHIFT, true);
  // The sign bit of the key state says the key is down, hence the comparison with 0.
  EXPECT_LT(GetKeyState(VK_SHIFT), 0);
  win::SetKeyState(VK_SHIFT, false);
  EXPECT_GE(GetKeyState(VK_SHIFT), 0);
}

TEST_F(Loop, TranslateMessageMakesCharactersUnlessTheBackendDid) {
  HWND w = Top();
  MSG key{w, WM_KEYDOWN, 'A', 1, 0};
  win::SetKeyState(VK_SHIFT, true);
  EXPECT_TRUE(TranslateMessage(&key));
  win::SetKeyState(VK_SHIFT, false);
  // The flag says the backend has already posted the character for this key. A second WM_CHAR
  // would type it twice, so TranslateMessage must make none.
  key.lParam |= win::KeyCharPosted;
  EXPECT_FALSE(TranslateMessage(&key));
  MSG m;
  ASSERT_TRUE(PeekMessage(&m, nullptr, 0, 0, PM_REMOVE));
  EXPECT_EQ(m.message, UINT(WM_CHAR));
  EXPECT_EQ(m.wParam, 'A');
  // Two key messages were translated, but only the first may have left a character in the queue.
  EXPECT_FALSE(PeekMessage(&m, nullptr, WM_CHAR, WM_CHAR, PM_REMOVE));
}

TEST_F(Loop, RegisteredMessagesShareANumberPerNameIgnoringCase) {
  UINT a = RegisterWindowMessage("HalyardTransfer");
  // Registered messages are numbered from 0xC000 up, clear of the WM_USER range that windows use
  // for themselves.
  EXPECT_GE(a, 0xC000u);
  EXPECT_EQ(RegisterWindowMessage("HALYARDTRANSFER"), a);
  EXPECT_NE(RegisterWindowMessage("Other"), a);
  EXPECT_EQ(RegisterWindowMessage(""), 0u);
}

TEST_F(Loop, AReadyDescriptorWakesABlockedGetMessage) {
  win::SetClock(nullptr);   // real time: GetMessage really blocks here
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  HWND w = Top();
  // Takes care of the first paint; otherwise GetMessage would return WM_PAINT at once and never
  // wait for the pipe.
  UpdateWindow(w);
  std::string got;
  // The callback runs on the loop's thread while GetMessage waits. Reading the pipe alone would
  // not end that wait; the posted message does, and it carries the byte count, 4.
  int watch = win::WatchDescriptor(fds[0], POLLIN, [&](int fd, short) {
    char buf[16];
    ssize_t n = read(fd, buf, sizeof buf);
    if (n > 0) got.append(buf, size_t(n));
    PostMessage(w, WM_USER, WPARAM(n), 0);
  });
  std::thread writer([&] {
    // The delay gives GetMessage time to block before the bytes arrive.
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    ASSERT_EQ(write(fds[1], "ping", 4), 4);
  });
  MSG m;
  ASSERT_TRUE(GetMessage(&m, nullptr, 0, 0));
  writer.join();
  EXPECT_EQ(m.message, UINT(WM_USER));
  EXPECT_EQ(m.wParam, 4);
  EXPECT_EQ(got, "ping");
  // The watch ends before the descriptor is closed, so the loop is never left polling a closed or
  // reused number.
  win::UnwatchDescriptor(watch);
  close(fds[0]);
  close(fds[1]);
}

// ---- dialogs -----------------------------------------------------------------------

const DialogItemTemplate kItems[] = {
    {"static", "Port:", 100, SS_LEFT, 4, 4, 40, 8},
    {"button", "&Echo", 101, uint32_t(BS_AUTOCHECKBOX) | WS_TABSTOP, 4, 16, 60, 10},
    {"button", "Picture", 102, BS_OWNERDRAW, 70, 16, 20, 20},
    {"button", "OK", IDOK, uint32_t(BS_PUSHBUTTON) | WS_TABSTOP, 4, 40, 40, 14},
    {"button", "Cancel", IDCANCEL, uint32_t(BS_DEFPUSHBUTTON) | WS_TABSTOP, 50, 40, 40, 14},
};
// The last number is the length of kItems and has to change with it. Positions and sizes are in
// dialog units, not pixels.
const DialogTemplateResource kDialogs[] = {
    {"Settings", "Settings", WS_POPUP | WS_CAPTION, 10, 10, 100, 60, "Helv", 8, kItems, 5},
};
const ResourceTable kTable = {nullptr, 0, nullptr, 0, kDialogs, 1, nullptr, 0};

std::vector<std::pair<UINT, WPARAM>> g_dlgSeen;
bool g_endOnCommand = true;
BOOL SettingsProc(HWND dlg, UINT msg, WPARAM wp, LPARAM lp) {
  if (msg == WM_INITDIALOG || msg == WM_COMMAND || msg == WM_DRAWITEM) g_dlgSeen.push_back({msg, wp});
  if (msg == WM_INITDIALOG) {
    // The value given to DialogBoxParam arrives as lParam of WM_INITDIALOG, so each test that
    // opens this dialog has to pass 77.
    EXPECT_EQ(lp, 77);
    CheckDlgButton(dlg, 101, BST_CHECKED);
    return TRUE;
  }
  if (msg == WM_COMMAND && (wp == IDOK || wp == IDCANCEL) && g_endOnCommand) {
    // The result tells the tests which way the dialog ended: 20 for Cancel, 10 for OK with the box
    // clear, 11 for OK with it checked.
    EndDialog(dlg, wp == IDOK ? 10 + int(IsDlgButtonChecked(dlg, 101)) : 20);
    return TRUE;
  }
  return FALSE;
}

class Dialogs : public Loop {
 protected:
  void SetUp() override {
    // The base set-up resets the whole layer, so it has to run before the resources are
    // registered.
    Loop::SetUp();
    inst = RegisterModuleResources("dlgtest", &kTable);
    g_dlgSeen.clear();
    g_endOnCommand = true;
  }
  HINSTANCE inst;
};

TEST_F(Dialogs, WithoutAHookTheDefaultPushButtonEndsIt) {
  HWND owner = Top();
  // The template is called "Settings": names are compared without regard to case.
  EXPECT_EQ(DialogBoxParam(inst, "SETTINGS", owner, SettingsProc, 77), 20);   // Cancel is the default
  ASSERT_EQ(g_dlgSeen.size(), 2u);
  EXPECT_EQ(g_dlgSeen[0].first, UINT(WM_INITDIALOG));
  EXPECT_EQ(g_dlgSeen[1], (std::pair<UINT, WPARAM>{WM_COMMAND, IDCANCEL}));
  EXPECT_TRUE(IsWindowEnabled(owner));
  EXPECT_EQ(win::TopLevelWindows().size(), 1u);   // the dialog is gone
  // A template that is not found gives -1, which neither button's result can be mistaken for.
  EXPECT_EQ(DialogBoxParam(inst, "Missing", owner, SettingsProc, 0), -1);
}

TEST_F(Dialogs, AHookDrivesTheControlsThroughMessages) {
  HWND owner = Top();
  std::string seenName;
  // The hook stands in for the user: it gets the dialog after WM_INITDIALOG, works its controls by
  // messages, and ends it by clicking OK.
  win::SetDialogHook([&](HWND dlg, const char* name) {
    seenName = name;
    EXPECT_FALSE(IsWindowEnabled(owner));   // modal: the owner waits
    HWND echo = GetDlgItem(dlg, 101);
    ASSERT_TRUE(echo);
    RECT r;
    GetWindowRect(echo, &r);
    EXPECT_EQ(r.right - r.left, 60 * 8 / 4);   // 8 x 16 cells: base units 8 and 16
    EXPECT_EQ(r.bottom - r.top, 10 * 16 / 8);
    EXPECT_EQ(SendMessage(echo, BM_GETCHECK, 0, 0), BST_CHECKED);
    SendMessage(echo, BM_CLICK, 0, 0);   // the auto check box toggles and tells the dialog
    EXPECT_EQ(IsDlgButtonChecked(dlg, 101), UINT(BST_UNCHECKED));
    // Paints at once, so the owner-drawn button sends its WM_DRAWITEM before the click on OK
    // closes the dialog.
    UpdateWindow(dlg);
    SendDlgItemMessage(dlg, IDOK, BM_CLICK, 0, 0);
  });
  // The box started checked and was toggled once, so OK returns 10 + 0.
  EXPECT_EQ(DialogBoxParam(inst, "Settings", owner, SettingsProc, 77), 10);
  EXPECT_EQ(seenName, "Settings");
  std::vector<std::pair<UINT, WPARAM>> commands;
  bool drew = false;
  for (auto& s : g_dlgSeen) {
    if (s.first == WM_COMMAND) commands.push_back(s);
    if (s.first == WM_DRAWITEM && s.second == 102) drew = true;
  }
  EXPECT_EQ(commands, (std::vector<std::pair<UINT, WPARAM>>{{WM_COMMAND, 101}, {WM_COMMAND, IDOK}}));
  EXPECT_TRUE(drew);   // the owner-drawn button asked its dialog to draw it
}

TEST_F(Dialogs, AProcedureThatIgnoresTheButtonStillGetsItsDialogEnded) {
  g_endOnCommand = false;
  // The procedure leaves the command unanswered and never calls EndDialog, so the dialog must end
  // by itself with the button's id; otherwise the call would not return.
  EXPECT_EQ(DialogBoxParam(inst, "Settings", nullptr, SettingsProc, 77), IDCANCEL);
}

TEST_F(Dialogs, ListsKeepTheirItemsAndComboTextFollowsTheSelection) {
  HWND top = Top();
  HWND combo =
      CreateWindow("COMBOBOX", "", WS_CHILD | uint32_t(CBS_DROPDOWNLIST), 0, 0, 80, 20, top, 9, nullptr, nullptr);
  ASSERT_TRUE(combo);
  for (const char* s : {"1200", "2400", "9600"}) SendMessage(combo, CB_ADDSTRING, 0, LPARAM(s));
  EXPECT_EQ(SendMessage(combo, CB_GETCOUNT, 0, 0), 3);
  EXPECT_EQ(SendMessage(combo, CB_GETCURSEL, 0, 0), CB_ERR);
  // 0xFFFF stands for -1 as the start index, which searches from the first item. "96" needs to
  // match only the beginning, so it selects "9600" at index 2.
  EXPECT_EQ(SendMessage(combo, CB_SELECTSTRING, 0xFFFF, LPARAM("96")), 2);
  EXPECT_EQ(GetWindowText(combo), "9600");
  EXPECT_EQ(SendMessage(combo, CB_FINDSTRINGEXACT, 0xFFFF, LPARAM("2400")), 1);
  char buf[8];
  // The result is the length without the closing zero, which is copied too: "1200" fills five of
  // the eight bytes.
  EXPECT_EQ(SendMessage(combo, CB_GETLBTEXT, 0, LPARAM(buf)), 4);
  EXPECT_STREQ(buf, "1200");
  // An index past the end is an error that also clears the selection, so the text of the combo box
  // becomes empty.
  EXPECT_EQ(SendMessage(combo, CB_SETCURSEL, 7, 0), CB_ERR);
  EXPECT_EQ(GetWindowText(combo), "");
}

}   // namespace
