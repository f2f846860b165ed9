// The edit class: one line of text, typed at its end, with an optional limit.
#include "controls.h"

namespace {

using namespace win::impl;

void Paint(HWND h) {
  PaintScope paint(h);
  Window* w = paint.window();
  if (!w) return;
  FillRect(paint.dc(), &paint.client, GetStockObject(0));
  std::string shown = w->title;
  if (w->style & ES_PASSWORD) shown.assign(shown.size(), '*');
  DrawLabel(paint.dc(), paint.client, shown, false);
}

void Type(HWND h, Window& w, int ch) {
  ControlData& d = Data(w);
  if (w.style & (uint32_t(WS_DISABLED) | uint32_t(ES_READONLY))) return;
  if (ch == 8) {
    if (w.title.empty()) return;
    w.title.pop_back();
  } else if (ch >= 0x20) {
    if (d.limit > 0 && int(w.title.size()) >= d.limit) {
      MessageBeep(0);
      return;
    }
    w.title += char(ch);
  } else {
    return;
  }
  InvalidateRect(h, nullptr, TRUE);
  CurrentBackend()->WindowChanged(h, ChangeTitle);
  Notify(h, EN_CHANGE);
}

}  // namespace

namespace win::impl {

LRESULT EditProc(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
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
      return DLGC_WANTCHARS | DLGC_WANTARROWS | DLGC_HASSETSEL;
    case WM_LBUTTONDOWN:
      if (!(w->style & WS_DISABLED)) SetFocus(h);
      return 0;
    case WM_CHAR:
      Type(h, *w, wp);
      return 0;
    case EM_LIMITTEXT:
      d.limit = int(wp);
      CurrentBackend()->WindowChanged(h, ChangeContent);
      return 0;
    case EM_GETLIMITTEXT:
      return d.limit;
    default:
      return DefWindowProc(h, msg, wp, lp);
  }
}

}  // namespace win::impl
