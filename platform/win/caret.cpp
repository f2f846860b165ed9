// The caret (one per process) and the standard scroll bars of a window.
#include <algorithm>

#include "winimpl.h"

using namespace win::impl;

namespace {

void CaretChanged(HWND owner) {
  if (owner) win::CurrentBackend()->WindowChanged(owner, win::ChangeCaret);
}

}  // namespace

BOOL CreateCaret(HWND w, HBITMAP shape, int width, int height) {
  if (!Find(w)) return FALSE;
  DestroyCaret();
  CaretState& k = S().caret;
  k = CaretState{w, std::max(width, 0), std::max(height, 0), 0, 0, 1};   // created hidden
  CaretChanged(w);
  return TRUE;
}

BOOL DestroyCaret() {
  CaretState& k = S().caret;
  if (!k.owner) return FALSE;
  HWND owner = k.owner;
  k = CaretState{};
  CaretChanged(owner);
  return TRUE;
}

BOOL ShowCaret(HWND w) {
  CaretState& k = S().caret;
  if (!k.owner || (w && w != k.owner) || k.hideCount == 0) return FALSE;
  if (--k.hideCount == 0) CaretChanged(k.owner);
  return TRUE;
}

BOOL HideCaret(HWND w) {
  CaretState& k = S().caret;
  if (!k.owner || (w && w != k.owner)) return FALSE;
  if (k.hideCount++ == 0) CaretChanged(k.owner);
  return TRUE;
}

BOOL SetCaretPos(int x, int y) {
  CaretState& k = S().caret;
  if (!k.owner) return FALSE;
  if (k.x == x && k.y == y) return TRUE;
  k.x = x;
  k.y = y;
  CaretChanged(k.owner);
  return TRUE;
}

BOOL GetCaretPos(POINT* p) {
  const CaretState& k = S().caret;
  if (!p || !k.owner) return FALSE;
  *p = POINT{k.x, k.y};
  return TRUE;
}

// ---- scroll bars -------------------------------------------------------------------

namespace {

ScrollBarState* Bar(HWND w, int bar) {
  Window* x = Find(w);
  if (!x || (bar != SB_HORZ && bar != SB_VERT)) return nullptr;
  return &x->bars[bar];
}

}  // namespace

int SetScrollPos(HWND w, int bar, int pos, BOOL redraw) {
  ScrollBarState* b = Bar(w, bar);
  if (!b) return 0;
  int old = b->pos;
  b->pos = std::clamp(pos, b->min, std::max(b->min, b->max));
  if (b->pos != old) win::CurrentBackend()->WindowChanged(w, win::ChangeScrollBars);
  return old;
}

int GetScrollPos(HWND w, int bar) {
  ScrollBarState* b = Bar(w, bar);
  return b ? b->pos : 0;
}

void SetScrollRange(HWND w, int bar, int minPos, int maxPos, BOOL redraw) {
  if (bar == SB_BOTH) {
    SetScrollRange(w, SB_HORZ, minPos, maxPos, redraw);
    SetScrollRange(w, SB_VERT, minPos, maxPos, redraw);
    return;
  }
  ScrollBarState* b = Bar(w, bar);
  if (!b) return;
  bool wasShown = b->shown();
  if (b->min == minPos && b->max == maxPos) return;
  b->min = minPos;
  b->max = maxPos;
  b->pos = std::clamp(b->pos, minPos, std::max(minPos, maxPos));
  win::CurrentBackend()->WindowChanged(w, win::ChangeScrollBars);
  if (b->shown() != wasShown) {
    // A bar appearing or going takes its strip from the client area, or gives it back.
    RecomputeClient(w);
    InvalidateRect(w, nullptr, TRUE);
  }
}

void GetScrollRange(HWND w, int bar, int* minPos, int* maxPos) {
  ScrollBarState* b = Bar(w, bar);
  if (minPos) *minPos = b ? b->min : 0;
  if (maxPos) *maxPos = b ? b->max : 0;
}

namespace win {

ScrollBarState GetScrollBarState(HWND w, int bar) {
  ScrollBarState* b = Bar(w, bar);
  return b ? *b : ScrollBarState{};
}

CaretState GetCaretState() { return S().caret; }

}  // namespace win
