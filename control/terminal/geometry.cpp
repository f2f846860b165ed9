// Window geometry: fitting the window to the buffer (AutoSize), the Width and
// Height extents, the size branch, and Emulation changes to and from None, where
// the control shrinks to its icon.
#include <algorithm>

#include "control/terminal/cells.h"
#include "control/terminal/display.h"
#include "control/terminal/render.h"
#include "control/terminal/screen.h"

// Property writes here resize the window, and the size message that follows comes back through
// OnSize, which refits the window and stores its outer size in Width and Height. A resize can thus
// re-enter OnSize before it returns, so the record must be right beforehand. Under Emulation None,
// OnSize holds the window at icon size and leaves the stored extents alone.
constexpr UINT kResizeOnly = SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE;

static void ResizeWindow(HWND w, int width, int height) { SetWindowPos(w, nullptr, 0, 0, width, height, kResizeOnly); }

static bool InDesignMode() { return HostMode() == MODE_DESIGN; }

void FitWindowToScreen(Ctl c) {
  const ControlRecord* r = c.rec();
  if (!r->AutoSize || r->Emulation == kEmulationNone) return;
  const int wMax = GetSystemMetrics(SM_CXFULLSCREEN), hMax = GetSystemMetrics(SM_CYFULLSCREEN);
  const int wide = r->Columns * r->charWidth;
  int w = std::min(wide, wMax);
  int h = std::min(r->Rows * r->charHeight, hMax);
  if (r->ScrollRows > 0) {
    const int withBar = w + GetSystemMetrics(SM_CXVSCROLL);
    w = withBar >= wMax ? wMax : withBar;
  }
  // True only when the limit cut the width: 132 columns of 8 pixels want 1056, so with a limit of
  // 1024 the height gains room for a horizontal bar; 80 columns (640) need none.
  if (wide > w) {
    const int withBar = h + GetSystemMetrics(SM_CYVSCROLL);
    h = withBar >= hMax ? hMax : withBar;
  }
  const SIZE now = OuterSize(c.window);
  // The comparison ends the recursion: the nested size message finds the window already fitted.
  if (now.cx != w || now.cy != h) ResizeWindow(c.window, w, h);
}

void ApplyWindowSize(Ctl c) {
  const ControlRecord* r = c.rec();
  ResizeWindow(c.window, HostTwipsToPixelsX(r->Width), HostTwipsToPixelsY(r->Height));
}

LRESULT OnSize(Ctl c, UINT msg, WPARAM wp, LPARAM lp) {
  if (c.rec()->Emulation == kEmulationNone) {
    if (LOWORD(lp) == g_module.iconWidth && HIWORD(lp) == g_module.iconHeight) return DefaultProc(c, msg, wp, lp);
    ResizeWindow(c.window, g_module.iconWidth, g_module.iconHeight);
    return 0;
  }
  FitWindowToScreen(c);
  const SIZE outer = OuterSize(c.window);
  ControlRecord* r = c.rec();
  // A zero in either extent keeps both from being overwritten.
  if (r->Width != 0 && r->Height != 0) {
    r->Width = HostPixelsToTwipsX(int16_t(outer.cx));
    r->Height = HostPixelsToTwipsY(int16_t(outer.cy));
  }
  LayoutScrollBars(c);
  if (HostVersion() != VB100_VERSION) HostMarkChanged(c.control);
  return DefaultProc(c, msg, wp, lp);
}

ERR WriteEmulation(Ctl c, int16_t value) {
  ControlRecord* r = c.rec();
  if (value == r->Emulation) return 0;
  const int16_t was = r->Emulation;
  if (value == 0) {
    if (!InDesignMode()) ShowWindow(c.window, SW_HIDE);
    // Set before the resize, so that OnSize takes its icon branch and the old Width and Height
    // survive for the way back.
    r->Emulation = kEmulationNone;
    ResizeWindow(c.window, g_module.iconWidth, g_module.iconHeight);
    SetScrollRange(c.window, SB_VERT, 0, 0, true);
    SetScrollRange(c.window, SB_HORZ, 0, 0, true);
    InvalidateRect(c.window, nullptr, true);
  } else if (r->Emulation == kEmulationNone) {
    // Set first here too: while it still read None, OnSize would shrink the window back to the
    // icon.
    r->Emulation = value;
    ApplyWindowSize(c);
    r = c.rec();
    ResizeScreen(c, r->Columns, r->Rows);
    if (!InDesignMode()) ShowWindow(c.window, SW_SHOW);
    InvalidateRect(c.window, nullptr, false);
  } else {
    r->Emulation = value;
  }
  SyncCells(c.rec());
  // Emulation 5 blinks its caret itself, the others leave it to the layer.
  if (c.rec()->caretShown && value != kEmulationNone && (was == kEmulationVt220) != (value == kEmulationVt220))
    MakeCaret(c);
  return 0;
}

ERR WriteAutoSize(Ctl c, int16_t value) {
  c.rec()->AutoSize = value;
  if (value) FitWindowToScreen(c);
  return 0;
}

// Zero keeps the stored extent, yet the window is still resized to the stored pair.
ERR WriteExtent(Ctl c, bool height, int32_t value) {
  ControlRecord* r = c.rec();
  if (value != 0) (height ? r->Height : r->Width) = value;
  ApplyWindowSize(c);
  return 0;
}
