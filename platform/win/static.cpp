// The static class: texts (left or centred) and icons.
#include <cstdlib>

#include "platform/win/controls.h"

namespace {

using namespace win::impl;

// Paints and answers messages for the static class: StaticProc lets CommonMessage answer first,
// then WM_PAINT comes here, where the low four style bits choose between an icon and text.
void Paint(HWND h) {
  PaintScope paint(h);
  Window* w = paint.window();
  if (!w) return;
  if ((w->style & 0x0F) == SS_ICON) {
    const std::string& t = w->title;
    // An icon's title holds its number, with or without a '#': "#12" and "12" both give 12.
    int id = t.size() > 1 && t[0] == '#' ? std::atoi(t.c_str() + 1) : std::atoi(t.c_str());
    if (HICON icon = LoadIcon(w->inst, id)) DrawIcon(paint.dc(), 0, 0, icon);
    return;
  }
  RECT r = paint.client;
  std::string text = Plain(w->title);
  if ((w->style & 0x0F) == SS_RIGHT) {
    SIZE e = GetTextExtent(paint.dc(), text.data(), int(text.size()));
    // A text wider than the client area starts at its left edge, not before it.
    r.left = std::max(r.left, r.right - e.cx);
  }
  DrawLabel(paint.dc(), r, text, (w->style & 0x0F) == SS_CENTER);
}

}   // namespace

namespace win::impl {

LRESULT StaticProc(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
  Window* w = Find(h);
  if (!w) return 0;
  LRESULT r = 0;
  if (CommonMessage(h, Data(*w), msg, wp, lp, &r)) return r;
  switch (msg) {
    case WM_PAINT:
      Paint(h);
      return 0;
    case WM_GETDLGCODE:
      return DLGC_STATIC;
    default:
      return DefWindowProc(h, msg, wp, lp);
  }
}

}   // namespace win::impl
