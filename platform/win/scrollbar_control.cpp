// The scroll bar control class (a window's own scroll bars are scrollbar.cpp).
// No dialog here uses one; it paints nothing of its own.
#include "platform/win/controls.h"

namespace win::impl {

LRESULT ScrollBarProc(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
  Window* w = Find(h);
  if (!w) return 0;
  LRESULT r = 0;
  if (CommonMessage(h, Data(*w), msg, wp, lp, &r)) return r;
  if (msg == WM_PAINT) {
    PaintScope paint(h);
    return 0;
  }
  return DefWindowProc(h, msg, wp, lp);
}

}   // namespace win::impl
