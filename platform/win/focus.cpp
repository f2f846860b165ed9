// The keyboard focus and the mouse capture.
#include "platform/win/winimpl.h"

using namespace win::impl;

// S().focus changes before either message goes out, so a WM_KILLFOCUS handler that calls GetFocus
// already sees the new window. Setting the focus where it already is sends nothing.
HWND SetFocus(HWND w) {
  if (w && !Find(w)) return nullptr;
  HWND old = S().focus;
  if (old == w) return old;
  S().focus = w;
  if (old && Find(old)) {
    SendMessage(old, WM_KILLFOCUS, LOWORD(intptr_t(Id(w))), 0);
    win::CurrentBackend()->WindowChanged(old, win::ChangeFocus);
  }
  // The WM_KILLFOCUS handler may have moved the focus on or destroyed w; then WM_SETFOCUS would be
  // untrue.
  if (w && S().focus == w && Find(w)) {
    SendMessage(w, WM_SETFOCUS, LOWORD(intptr_t(Id(old))), 0);
    win::CurrentBackend()->WindowChanged(w, win::ChangeFocus);
  }
  return Find(old) ? old : nullptr;
}

HWND GetFocus() { return Find(S().focus) ? S().focus : nullptr; }

HWND SetCapture(HWND w) {
  if (w && !Find(w)) return nullptr;
  HWND old = GetCapture();
  S().capture = w;
  if (old != w) {
    if (old) win::CurrentBackend()->WindowChanged(old, win::ChangeCapture);
    if (w) win::CurrentBackend()->WindowChanged(w, win::ChangeCapture);
  }
  return old;
}

void ReleaseCapture() {
  HWND old = GetCapture();
  S().capture = nullptr;
  if (old) win::CurrentBackend()->WindowChanged(old, win::ChangeCapture);
}

// A stored handle whose window is gone reads as no capture.
HWND GetCapture() { return Find(S().capture) ? S().capture : nullptr; }
