// The combo box class: a list with the selected item's text shown; a drop-down
// list takes no typing, the other kinds take typed text. Up and Down move the
// selection as a user expects of a closed drop-down list.
#include "platform/win/controls.h"

namespace {

using namespace win::impl;

bool TakesTyping(const Window& w) { return (w.style & 0x3) != CBS_DROPDOWNLIST; }

void Paint(HWND h) {
  PaintScope paint(h);
  Window* w = paint.window();
  if (!w) return;
  FillRect(paint.dc(), &paint.client, GetStockObject(0));
  DrawLabel(paint.dc(), paint.client, w->title, false);
}

}   // namespace

namespace win::impl {

LRESULT ComboBoxProc(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
  Window* w = Find(h);
  if (!w) return 0;
  ControlData& d = Data(*w);
  LRESULT r = 0;
  if (CommonMessage(h, d, msg, wp, lp, &r)) return r;
  switch (msg) {
    case WM_PAINT:
      Paint(h);
      return 0;
    case WM_GETDLGCODE:
      return DLGC_WANTCHARS | DLGC_WANTARROWS;
    case WM_LBUTTONDOWN:
      if (!(w->style & WS_DISABLED)) SetFocus(h);
      return 0;
    case WM_KEYDOWN: {
      int n = int(d.items.size()), at = d.selection;
      if (n == 0 || (wp != VK_UP && wp != VK_DOWN && wp != VK_HOME && wp != VK_END)) return 0;
      int to = wp == VK_HOME ? 0 : wp == VK_END ? n - 1 : wp == VK_UP ? std::max(0, at - 1) : std::min(n - 1, at + 1);
      UserSelect(h, to);
      return 0;
    }
    case WM_CHAR:
      if (TakesTyping(*w)) TypeChar(h, *w, int(wp), CBN_EDITCHANGE);
      return 0;
    case CB_LIMITTEXT:
      d.limit = int(wp);
      return 1;
    default:
      if (ListMessage(h, *w, kComboMessages, w->style & CBS_SORT, true, msg, wp, lp, &r)) return r;
      return DefWindowProc(h, msg, wp, lp);
  }
}

}   // namespace win::impl
