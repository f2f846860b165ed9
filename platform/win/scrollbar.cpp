// The standard scroll bars of a window: range and position; a bar is shown while
// its range is not empty, and takes its strip from the client area.
#include <algorithm>

#include "platform/win/winimpl.h"

using namespace win::impl;

namespace {

ScrollBarState* Bar(HWND w, int bar) {
  Window* x = Find(w);
  if (!x || (bar != SB_HORZ && bar != SB_VERT)) return nullptr;
  return &x->bars[bar];
}

}   // namespace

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

}   // namespace win
