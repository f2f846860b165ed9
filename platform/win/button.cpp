// The button class: push and default push buttons, check boxes, radio buttons,
// group boxes and owner-drawn buttons. Its state is driven by messages, so code
// works the same whether a user or a test presses it.
#include <algorithm>

#include "platform/win/controls.h"

namespace {

using namespace win::impl;

// Runs the button window class, whose kind is the low four bits of the window style. ButtonProc
// first offers each message to CommonMessage and handles what is left. Mouse release, the space
// key and BM_CLICK all end in Click, which updates the automatic kinds through SetCheck and then
// notifies with BN_CLICKED. The check mark and the pushed flag live in the window's ControlData,
// which Paint turns into a picture.
UINT Kind(const Window& w) { return w.style & 0x0F; }

// The class is tested too, because the children walked by RadioGroup can be of other classes,
// where the same style bits have another meaning.
bool IsRadio(const Window& w) {
  return Lower(w.className) == "button" && (Kind(w) == BS_RADIOBUTTON || Kind(w) == BS_AUTORADIOBUTTON);
}

// Radio buttons of one group: from the nearest WS_GROUP at or before h to the next.
std::vector<HWND> RadioGroup(HWND h) {
  Window* w = Find(h);
  std::vector<HWND> group;
  Window* p = w ? Find(w->parent) : nullptr;
  if (!p) return group;
  const auto& kids = p->children;
  auto at = std::find(kids.begin(), kids.end(), w->id);
  auto start = at;
  // Walks back to the WS_GROUP child that opens the group, or to the first child if none does.
  // With children A (WS_GROUP), B, C, D (WS_GROUP), a search from C starts at A and the loop below
  // stops before D.
  while (start != kids.begin()) {
    Window* s = Find(H(*start));
    if (s && (s->style & WS_GROUP)) break;
    --start;
  }
  for (auto it = start; it != kids.end(); ++it) {
    Window* c = Find(H(*it));
    if (!c) continue;
    if (it != start && (c->style & WS_GROUP)) break;
    if (IsRadio(*c)) group.push_back(H(*it));
  }
  return group;
}

// Changes the mark without sending BN_CLICKED, so BM_SETCHECK from a program does not look like a
// press.
void SetCheck(HWND h, UINT check) {
  Window* w = Find(h);
  if (!w) return;
  ControlData& d = Data(*w);
  if (d.check == check) return;
  d.check = check;
  ContentChanged(h);
}

void Click(HWND h) {
  Window* w = Find(h);
  if (!w || (w->style & WS_DISABLED)) return;
  UINT kind = Kind(*w);
  // The mark changes before the notification, so a handler that asks for it gets the new value.
  // BS_CHECKBOX and BS_RADIOBUTTON are left alone here and change only through BM_SETCHECK.
  if (kind == BS_AUTOCHECKBOX) SetCheck(h, Data(*w).check ? 0 : 1);
  if (kind == BS_AUTORADIOBUTTON) {
    for (HWND r : RadioGroup(h)) SetCheck(r, r == h ? 1 : 0);
  }
  Notify(h, BN_CLICKED);
}

void Paint(HWND h) {
  PaintScope paint(h);
  Window* w = paint.window();
  if (!w) return;
  HDC dc = paint.dc();
  const RECT& r = paint.client;
  ControlData& d = Data(*w);
  std::string text = Plain(w->title);
  switch (Kind(*w)) {
    case BS_OWNERDRAW: {
      DRAWITEMSTRUCT dis{};
      dis.CtlType = ODT_BUTTON;
      dis.CtlID = UINT(w->ctrlId);
      dis.itemAction = ODA_DRAWENTIRE;
      dis.itemState = (d.pushed ? UINT(ODS_SELECTED) : 0u) | (GetFocus() == h ? UINT(ODS_FOCUS) : 0u) |
                      ((w->style & WS_DISABLED) ? UINT(ODS_DISABLED) : 0u);
      dis.hwndItem = h;
      dis.hDC = dc;
      dis.rcItem = r;
      // Sent, not posted: dis lives on this stack frame and is gone once Paint returns.
      SendMessage(w->parent, WM_DRAWITEM, WPARAM(w->ctrlId), LPARAM(&dis));
      break;
    }
    case BS_CHECKBOX:
    case BS_AUTOCHECKBOX:
      DrawLabel(dc, r, std::string(d.check ? "[X] " : "[ ] ") + text, false);
      break;
    case BS_RADIOBUTTON:
    case BS_AUTORADIOBUTTON:
      DrawLabel(dc, r, std::string(d.check ? "(*) " : "( ) ") + text, false);
      break;
    case BS_GROUPBOX:
      DrawLabel(dc, r, text, false);
      break;
    default:
      FillRect(dc, &r, GetStockObject(1));
      DrawLabel(dc, r, text, true);
      break;
  }
}

}   // namespace

namespace win::impl {

LRESULT ButtonProc(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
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
      if (Kind(*w) == BS_GROUPBOX) return DLGC_STATIC;
      if (IsRadio(*w)) return DLGC_BUTTON | DLGC_RADIOBUTTON;
      if (Kind(*w) == BS_DEFPUSHBUTTON) return DLGC_BUTTON | DLGC_DEFPUSHBUTTON;
      if (Kind(*w) == BS_PUSHBUTTON) return DLGC_BUTTON | DLGC_UNDEFPUSHBUTTON;
      return DLGC_BUTTON;
    case WM_SETFOCUS:
    case WM_KILLFOCUS:
      // Focus is part of the item state passed to the owner, so only this kind needs a repaint
      // when it moves.
      if (Kind(*w) == BS_OWNERDRAW) InvalidateRect(h, nullptr, FALSE);
      return 0;
    case WM_LBUTTONDOWN:
      if (w->style & WS_DISABLED) return 0;
      SetFocus(h);
      // SetFocus can run handlers that destroy this window, so it is looked up again and the
      // earlier d is not used.
      if ((w = Find(h))) {
        Data(*w).pushed = true;
        SetCapture(h);
        InvalidateRect(h, nullptr, FALSE);
      }
      return 0;
    case WM_LBUTTONUP:
      if (d.pushed) {
        // The flag and the capture are given up before Click, so the click's handler finds the
        // button released.
        d.pushed = false;
        if (GetCapture() == h) ReleaseCapture();
        InvalidateRect(h, nullptr, FALSE);
        RECT rc;
        GetClientRect(h, &rc);
        // The signed casts keep a release outside the window negative: 0xFFFB becomes -5, which is
        // left of the client area and makes no click. The right and bottom edges count as outside.
        int x = int16_t(LOWORD(lp)), y = int16_t(HIWORD(lp));
        if (x >= rc.left && x < rc.right && y >= rc.top && y < rc.bottom) Click(h);
      }
      return 0;
    case WM_KEYDOWN:
      if (wp == VK_SPACE) Click(h);
      return 0;
    case BM_GETCHECK:
      return LRESULT(d.check);
    case BM_SETCHECK:
      SetCheck(h, UINT(wp));
      return 0;
    case BM_GETSTATE:
      // A checked button with the focus gives 1 | 8 = 9; while held down, 13.
      return LRESULT(d.check | (d.pushed ? 4 : 0) | (GetFocus() == h ? 8 : 0));
    case BM_SETSTATE:
      d.pushed = wp != 0;
      InvalidateRect(h, nullptr, FALSE);
      return 0;
    case BM_SETSTYLE:
      // Only the low 16 bits are replaced; the WS_* bits above them stay.
      w->style = (w->style & ~0xFFFFu) | (uint32_t(wp) & 0xFFFF);
      if (lp) InvalidateRect(h, nullptr, TRUE);
      CurrentBackend()->WindowChanged(h, ChangeContent);
      return 0;
    case BM_CLICK:
      Click(h);
      return 0;
    default:
      return DefWindowProc(h, msg, wp, lp);
  }
}

}   // namespace win::impl
