// The list box class: items drawn one a line, the selected one highlighted.
#include "platform/win/controls.h"

namespace {

using namespace win::impl;

// Shows the items from the top of the client area down and turns keys into selection changes.
// Messages go first to CommonMessage, then to the cases here, then to ListMessage with the list
// box numbers, and last to DefWindowProc. Painting reads the same items and selection that those
// messages change.
void Paint(HWND h) {
  PaintScope paint(h);
  Window* w = paint.window();
  if (!w) return;
  HDC dc = paint.dc();
  ControlData& d = Data(*w);
  FillRect(dc, &paint.client, GetStockObject(0));
  int y = 0;
  for (size_t i = 0; i < d.items.size(); i++) {
    const std::string& s = d.items[i].first;
    SIZE e = GetTextExtent(dc, s.data(), int(s.size()));
    // The line spans the client width, so the highlight reaches beyond the text.
    RECT line{0, y, paint.client.right, y + e.cy};
    if (int(i) == d.selection) {
      SetTextColor(dc, RGB(255, 255, 255));
      SetBkColor(dc, RGB(0, 0, 128));
      ExtTextOut(dc, 0, y, ETO_OPAQUE, &line, s.data(), int(s.size()), nullptr);
      // The background colour can stay, since unselected lines are drawn transparent.
      SetTextColor(dc, RGB(0, 0, 0));
    } else {
      SetBkMode(dc, TRANSPARENT);
      TextOut(dc, 0, y, s.data(), int(s.size()));
    }
    y += e.cy;
  }
}

}   // namespace

namespace win::impl {

LRESULT ListBoxProc(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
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
      return DLGC_WANTARROWS;
    case WM_LBUTTONDOWN:
      if (!(w->style & WS_DISABLED)) SetFocus(h);
      return 0;
    case WM_KEYDOWN: {
      int n = int(d.items.size());
      if (n == 0 || (wp != VK_UP && wp != VK_DOWN)) return 0;
      // Clamped to the ends. With no selection (-1) both keys choose item 0.
      UserSelect(h, wp == VK_UP ? std::max(0, d.selection - 1) : std::min(n - 1, d.selection + 1));
      return 0;
    }
    default:
      if (ListMessage(h, *w, kListMessages, w->style & LBS_SORT, false, msg, wp, lp, &r)) return r;
      return DefWindowProc(h, msg, wp, lp);
  }
}

}   // namespace win::impl
