// The edit class: one line of text, typed at its end, with an optional limit.
#include "platform/win/controls.h"

namespace {

using namespace win::impl;

// Runs and draws a one-line text box whose content is the window's title. EditProc offers each
// message to CommonMessage first, handles its own next and leaves the rest to DefWindowProc. A
// typed character goes to TypeChar, whose invalidation leads back to Paint.
void Paint(HWND h) {
  PaintScope paint(h);
  Window* w = paint.window();
  if (!w) return;
  FillRect(paint.dc(), &paint.client, GetStockObject(0));
  std::string shown = w->title;
  // Only the local copy is masked, one asterisk per byte; the title keeps the real text.
  if (w->style & ES_PASSWORD) shown.assign(shown.size(), '*');
  DrawLabel(paint.dc(), paint.client, shown, false);
}

}   // namespace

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
      if (!(w->style & (uint32_t(WS_DISABLED) | uint32_t(ES_READONLY)))) TypeChar(h, *w, int(wp), EN_CHANGE);
      return 0;
    case EM_LIMITTEXT:
      // Text already longer than the new limit is not cut.
      d.limit = int(wp);
      CurrentBackend()->WindowChanged(h, ChangeContent);
      return 0;
    case EM_GETLIMITTEXT:
      return d.limit;
    default:
      return DefWindowProc(h, msg, wp, lp);
  }
}

}   // namespace win::impl
