// The caret: one per process, owned by one window, created hidden.
#include <algorithm>

#include "platform/win/winimpl.h"

using namespace win::impl;

namespace {

// Holds the process's single caret in S().caret and tells the owner window's backend when it
// changes. CreateCaret comes first, and the other setters fail while there is no owner. A null
// window passed to ShowCaret or HideCaret means whichever window owns the caret.
constexpr UINT kCaretBlinkMs = 530;   // the display's own rate

void CaretChanged(HWND owner) {
  if (owner) win::CurrentBackend()->WindowChanged(owner, win::ChangeCaret);
}

}   // namespace

BOOL CreateCaret(HWND w, HBITMAP shape, int width, int height) {
  if (!Find(w)) return FALSE;
  DestroyCaret();
  CaretState& k = S().caret;
  // The 1 is the hide count, so one ShowCaret is needed; the last 0 means no blink time of its
  // own.
  k = CaretState{w, std::max(width, 0), std::max(height, 0), 0, 0, 1, 0};   // created hidden
  CaretChanged(w);
  return TRUE;
}

BOOL DestroyCaret() {
  CaretState& k = S().caret;
  if (!k.owner) return FALSE;
  // The owner is saved because the reset clears it and the notice still needs it.
  HWND owner = k.owner;
  k = CaretState{};
  CaretChanged(owner);
  return TRUE;
}

BOOL ShowCaret(HWND w) {
  CaretState& k = S().caret;
  if (!k.owner || (w && w != k.owner) || k.hideCount == 0) return FALSE;
  // Hides nest: after CreateCaret (1) and HideCaret (2), the second ShowCaret reaches 0 and shows
  // the caret.
  if (--k.hideCount == 0) CaretChanged(k.owner);
  return TRUE;
}

BOOL HideCaret(HWND w) {
  CaretState& k = S().caret;
  if (!k.owner || (w && w != k.owner)) return FALSE;
  if (k.hideCount++ == 0) CaretChanged(k.owner);
  return TRUE;
}

BOOL SetCaretPos(int x, int y) {
  CaretState& k = S().caret;
  if (!k.owner) return FALSE;
  if (k.x == x && k.y == y) return TRUE;
  k.x = x;
  k.y = y;
  CaretChanged(k.owner);
  return TRUE;
}

BOOL GetCaretPos(POINT* p) {
  const CaretState& k = S().caret;
  if (!p || !k.owner) return FALSE;
  *p = POINT{k.x, k.y};
  return TRUE;
}

UINT GetCaretBlinkTime() { return S().caret.blinkMs ? S().caret.blinkMs : kCaretBlinkMs; }

BOOL SetCaretBlinkTime(UINT ms) {
  CaretState& k = S().caret;
  if (!k.owner || ms == 0) return FALSE;
  if (k.blinkMs != ms) {
    // Belongs to this caret alone; the next CreateCaret goes back to the default.
    k.blinkMs = ms;
    CaretChanged(k.owner);
  }
  return TRUE;
}

CaretState win::GetCaretState() { return S().caret; }
