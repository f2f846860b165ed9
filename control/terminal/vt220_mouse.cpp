// Mouse reporting of the VT220 emulation, for programs that ask for it (modes 9,
// 1000, 1002 and 1003, in the default or the SGR (1006) encoding), and focus
// reports (1004). While a program has asked, clicks, drags and the wheel go to the
// line instead of selecting or scrolling; with Shift held the mouse selects as
// always.
#include <algorithm>
#include <cstdio>

#include "control/serial/serial.h"
#include "control/terminal/emulations.h"
#include "control/terminal/vt220.h"

namespace {

constexpr int kWheelUp = 64, kWheelDown = 65, kRelease = 3, kMotion = 32;
constexpr int kMetaBit = 8, kControlBit = 16;   // Shift (4) never reaches a report: it selects
// The default encoding puts each coordinate in one byte after 32.
constexpr int kLargestDefaultCoordinate = 255 - 32;

vt220::State* Asking(const ControlRecord* r) {
  vt220::State* s = r->Emulation == kEmulationVt220 ? r->vt220 : nullptr;
  return s && s->mouseMode ? s : nullptr;
}

// The button number of a press or release message; -1 for another message.
int ButtonOf(UINT msg) {
  switch (msg) {
    case WM_LBUTTONDOWN:
    case WM_LBUTTONUP:
      return 0;
    case WM_MBUTTONDOWN:
    case WM_MBUTTONUP:
      return 1;
    case WM_RBUTTONDOWN:
    case WM_RBUTTONUP:
      return 2;
  }
  return -1;
}

bool IsPress(UINT msg) { return msg == WM_LBUTTONDOWN || msg == WM_MBUTTONDOWN || msg == WM_RBUTTONDOWN; }

// The first button held, as a report numbers it; -1 for none.
int HeldButton(WPARAM keys) {
  if (keys & MK_LBUTTON) return 0;
  if (keys & MK_MBUTTON) return 1;
  if (keys & MK_RBUTTON) return 2;
  return -1;
}

void Send(Ctl c, const vt220::State* s, int code, int row, int col, bool release) {
  char report[40];
  int n;
  if (s->mouseSgr) {
    n = snprintf(report, sizeof report, "\x1b[<%d;%d;%d%c", code, col + 1, row + 1, release ? 'm' : 'M');
  } else {
    if (col + 1 > kLargestDefaultCoordinate || row + 1 > kLargestDefaultCoordinate) return;   // cannot be said
    n = snprintf(report, sizeof report, "\x1b[M%c%c%c", char(32 + (release ? kRelease | (code & ~3) : code)),
                 char(32 + col + 1), char(32 + row + 1));
  }
  SendToPort(c, reinterpret_cast<const uint8_t*>(report), uint16_t(n));
}

}   // namespace

bool Vt220MouseReport(Ctl c, UINT msg, WPARAM wp, LPARAM lp) {
  ControlRecord* r = c.rec();
  vt220::State* s = Asking(r);
  // The wheel's word is its turn; the keys held come from the key state then.
  const WPARAM keys =
      msg != WM_MOUSEWHEEL
          ? wp
          : WPARAM((GetKeyState(VK_SHIFT) < 0 ? MK_SHIFT : 0) | (GetKeyState(VK_CONTROL) < 0 ? MK_CONTROL : 0));
  if (!s || (keys & MK_SHIFT) || r->charWidth <= 0 || r->charHeight <= 0) return false;
  const int x = int16_t(LOWORD(lp)), y = int16_t(HIWORD(lp));
  const int row = std::clamp(y / r->charHeight + r->viewTop, 0, r->Rows - 1);
  const int col = std::clamp(x / r->charWidth + r->viewLeft, 0, r->Columns - 1);
  const bool x10 = s->mouseMode == 9;
  int modifiers = 0;
  if (!x10) {
    if (keys & MK_CONTROL) modifiers |= kControlBit;
    if (GetKeyState(VK_MENU) < 0) modifiers |= kMetaBit;
  }
  if (msg == WM_MOUSEWHEEL) {
    if (x10) return true;   // taken, not reported: the wheel does not scroll under the program
    const int turn = int16_t(wp);
    if (turn != 0) Send(c, s, (turn > 0 ? kWheelUp : kWheelDown) | modifiers, row, col, false);
    return true;
  }
  if (msg == WM_MOUSEMOVE) {
    const int held = HeldButton(keys);
    const bool wanted = s->mouseMode == 1003 || (s->mouseMode == 1002 && held >= 0);
    if (!wanted || (row == s->mouseRow && col == s->mouseCol)) return true;   // taken: no local selection
    s->mouseRow = int16_t(row);
    s->mouseCol = int16_t(col);
    Send(c, s, (held >= 0 ? held : kRelease) | kMotion | modifiers, row, col, false);
    return true;
  }
  const int button = ButtonOf(msg);
  if (button < 0) return false;
  s->mouseRow = int16_t(row);
  s->mouseCol = int16_t(col);
  if (IsPress(msg)) {
    if (GetFocus() != c.window) {
      SetFocus(c.window);
      if (!c.alive()) return true;
    }
    SetCapture(c.window);   // a drag out of the window still reports
    Send(c, s, button | modifiers, row, col, false);
  } else {
    if (GetCapture() == c.window) ReleaseCapture();
    if (!x10) Send(c, s, button | modifiers, row, col, true);
  }
  return true;
}

void Vt220FocusReport(Ctl c, bool in) {
  const ControlRecord* r = c.rec();
  if (r->Emulation != kEmulationVt220 || !r->vt220 || !r->vt220->focusEvents) return;
  SendToPort(c, reinterpret_cast<const uint8_t*>(in ? "\x1b[I" : "\x1b[O"), 3);
}
