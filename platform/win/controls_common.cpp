// The parts every dialog control uses: data, notifications, labels, painting.
#include "platform/win/controls.h"

namespace win::impl {

// Holds the per-window state and the drawing steps that the control window procedures share. Data
// creates a window's record on first use, so its callers need no null check. CommonMessage stores
// a font in that record, and PaintScope selects it at the next paint. Text typed through TypeChar
// lives in the window's title; a change is first marked for repaint, then reported to the backend,
// and last to the parent.
ControlData& Data(Window& w) {
  if (!w.control) w.control = std::make_unique<ControlData>();
  return *w.control;
}

void Notify(HWND h, UINT code) {
  Window* w = Find(h);
  if (!w || !Find(w->parent)) return;
  SendMessage(w->parent, WM_COMMAND, WPARAM(w->ctrlId), MAKELONG(LOWORD(intptr_t(Id(h))), uint16_t(code)));
}

void ContentChanged(HWND h) {
  InvalidateRect(h, nullptr, TRUE);
  CurrentBackend()->WindowChanged(h, ChangeContent);
}

void TypeChar(HWND h, Window& w, int ch, UINT code) {
  ControlData& d = Data(w);
  if (ch == 8) {
    if (w.title.empty()) return;
    w.title.pop_back();
  } else if (ch >= 0x20) {
    // A limit of zero or less means no limit; with a limit of 3, the fourth character only beeps.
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
  // This comes last because the parent's handler runs inside the call and may destroy the control,
  // so w and d are not used after it.
  Notify(h, code);
}

std::string Plain(const std::string& text) {
  std::string out;
  for (size_t i = 0; i < text.size(); i++) {
    // The character after an ampersand is copied unexamined, so "A&&B" gives "A&B"; an ampersand
    // at the very end is kept.
    if (text[i] == '&' && i + 1 < text.size()) i++;
    out += text[i];
  }
  return out;
}

void DrawLabel(HDC dc, const RECT& r, const std::string& text, bool center) {
  SIZE e = GetTextExtent(dc, text.data(), int(text.size()));
  int x = center ? r.left + (r.right - r.left - e.cx) / 2 : r.left;
  int y = center ? r.top + (r.bottom - r.top - e.cy) / 2 : r.top;
  SetBkMode(dc, TRANSPARENT);
  TextOut(dc, x, y, text.data(), int(text.size()));
}

bool CommonMessage(HWND h, ControlData& d, UINT msg, WPARAM wp, LPARAM lp, LRESULT* result) {
  switch (msg) {
    case WM_SETFONT:
      d.font = HandleFromId<HFONT>(wp);
      if (lp) InvalidateRect(h, nullptr, TRUE);
      CurrentBackend()->WindowChanged(h, ChangeContent);
      *result = 0;
      return true;
    case WM_GETFONT:
      *result = LRESULT(IdFromHandle(d.font));
      return true;
    case WM_ERASEBKGND:   // the paint covers what it needs
      *result = 1;
      return true;
    default:
      return false;
  }
}

PaintScope::PaintScope(HWND h) : h_(h) {
  BeginPaint(h, &ps_);
  if (Window* w = window()) {
    ControlData& d = Data(*w);
    oldFont_ = SelectObject(ps_.hdc, d.font ? d.font : GetStockObject(SYSTEM_FONT));
    GetClientRect(h, &client);
    SetTextColor(ps_.hdc, (w->style & WS_DISABLED) ? RGB(128, 128, 128) : RGB(0, 0, 0));
  }
}

PaintScope::~PaintScope() {
  // The old font goes back before EndPaint gives up the DC.
  if (oldFont_ && window()) SelectObject(ps_.hdc, oldFont_);
  EndPaint(h_, &ps_);
}

Window* PaintScope::window() const { return ps_.hdc ? Find(h_) : nullptr; }

}   // namespace win::impl
