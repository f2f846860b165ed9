// Tool bars and status bars: child window classes of the window layer that keep
// their buttons and panes as data and are driven with messages. A display
// backend shows them with its own bar widgets; a pressed button sends
// WM_COMMAND(id) to the bar's parent.
#pragma once

#include <string>
#include <vector>

#include "platform/win/win.h"

constexpr const char* kToolBarClass = "ToolBar";
constexpr const char* kStatusBarClass = "StatusBar";

// ---- tool bar -------------------------------------------------------------------------
enum : uint8_t { TBSTATE_CHECKED = 0x01, TBSTATE_PRESSED = 0x02, TBSTATE_ENABLED = 0x04 };
enum : uint8_t { TBSTYLE_BUTTON = 0x00, TBSTYLE_SEP = 0x01, TBSTYLE_CHECK = 0x02 };

struct TBBUTTON {
  int iBitmap;     // index of the button's image in the bar's bitmap; -1 for a gap
  int idCommand;   // 0 for a gap
  uint8_t fsState;
  uint8_t fsStyle;
};

enum : UINT {
  // wp: image width, lp: the bitmap (IdFromHandle). The bitmap is a strip of
  // images of that width, side by side, as high as the bitmap.
  TB_SETBITMAP = WM_USER + 100,
  TB_SETBUTTONS = WM_USER + 101,     // wp: count, lp: const TBBUTTON*; replaces all buttons
  TB_ENABLEBUTTON = WM_USER + 102,   // wp: id, lp: enable
  TB_CHECKBUTTON = WM_USER + 103,    // wp: id, lp: check
  TB_GETSTATE = WM_USER + 104,       // wp: id; -1 when there is no such button
  TB_BUTTONCOUNT = WM_USER + 105,
  TB_GETBUTTON = WM_USER + 106,   // wp: index, lp: TBBUTTON* to fill
  TB_CLICK = WM_USER + 107,       // wp: id: what pressing the button does; 0 when disabled
  TB_GETBITMAP = WM_USER + 108,   // the bitmap (IdFromHandle)
  TB_SETTIP = WM_USER + 109,      // wp: id, lp: const char* the button's tip
};

// ---- status bar ---------------------------------------------------------------------
enum : UINT { SBT_NOBORDERS = 0x0100, SBT_POPOUT = 0x0200, SBT_DISABLED = 0x0400, SBT_STRETCH = 0x0800 };

enum : UINT {
  // wp: count, lp: const int* widths in pixels; a width of -1 takes the rest.
  SB_SETPARTS = WM_USER + 120,
  SB_SETTEXT = WM_USER + 121,    // wp: index | SBT_* style, lp: const char*
  SB_GETTEXT = WM_USER + 122,    // wp: index, lp: std::string* to fill; returns the style
  SB_GETPARTS = WM_USER + 123,   // the number of panes
  SB_SETSTYLE = WM_USER + 124,   // wp: index, lp: SBT_* style, the text kept
};

namespace win {

// For backends and tests.
struct ToolBarState {
  HBITMAP bitmap = nullptr;
  int imageWidth = 0;
  std::vector<TBBUTTON> buttons;
  std::vector<std::string> tips;   // one per button, "" when none
};
ToolBarState GetToolBarState(HWND bar);
struct StatusPane {
  int width = 0;    // as set; -1 takes the rest
  UINT style = 0;   // SBT_*
  std::string text;
};
std::vector<StatusPane> GetStatusPanes(HWND bar);

// A bar's buttons or panes changed: for the backend.
constexpr unsigned ChangeBarContent = 0x20000;

}   // namespace win
