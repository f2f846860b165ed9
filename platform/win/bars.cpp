// The tool-bar and status-bar window classes: buttons and panes kept as data,
// driven with messages, shown by the display backend's bar widgets.
#include "platform/win/bars.h"

#include <map>

#include "platform/win/winimpl.h"

namespace {

using namespace win::impl;

// Keeps the buttons of tool bars and the panes of status bars in two maps keyed by window id, and
// answers the bar messages from them. A window procedure looks up its bar's entry, which the first
// message creates, changes it and reports the change to the backend through ContentChanged.
// Backends and tests read copies back with GetToolBarState and GetStatusPanes, so they hold no
// reference into the maps. WM_DESTROY drops the entry, and RegisterBarClasses ties both procedures
// to their class names.
struct ToolBarData {
  HBITMAP bitmap = nullptr;
  int imageWidth = 0;
  std::vector<TBBUTTON> buttons;
  std::vector<std::string> tips;
};

struct StatusBarData {
  std::vector<win::StatusPane> panes;
  HFONT font = nullptr;   // WM_SETFONT's; none: the desktop's small sans-serif
};

std::map<uint32_t, ToolBarData>& ToolBars() {
  static std::map<uint32_t, ToolBarData> m;
  return m;
}

std::map<uint32_t, StatusBarData>& StatusBars() {
  static std::map<uint32_t, StatusBarData> m;
  return m;
}

void ContentChanged(HWND w) { win::CurrentBackend()->WindowChanged(w, win::ChangeBarContent); }

// Separators are passed over, as a gap has command id 0 and would otherwise answer a search for 0.
// With duplicate ids the first button wins. The pointer leads into d.buttons, so it must not be
// kept across TB_SETBUTTONS, which replaces the contents.
TBBUTTON* ButtonOf(ToolBarData& d, int id) {
  for (TBBUTTON& b : d.buttons)
    if (!(b.fsStyle & TBSTYLE_SEP) && b.idCommand == id) return &b;
  return nullptr;
}

void SetState(HWND w, ToolBarData& d, int id, uint8_t bit, bool on) {
  TBBUTTON* b = ButtonOf(d, id);
  if (!b) return;
  // Only the given bit moves: fsState 0x04 (enabled) with bit 0x01 (checked) on becomes 0x05, and
  // off again 0x04.
  uint8_t now = on ? uint8_t(b->fsState | bit) : uint8_t(b->fsState & ~bit);
  // A state that is set again to the same value costs the backend no update.
  if (now == b->fsState) return;
  b->fsState = now;
  ContentChanged(w);
}

LRESULT ToolBarProc(HWND w, UINT msg, WPARAM wp, LPARAM lp) {
  ToolBarData& d = ToolBars()[Id(w)];
  switch (msg) {
    case TB_SETBITMAP:
      d.bitmap = HandleFromId<HBITMAP>(uint32_t(lp));
      d.imageWidth = wp;
      ContentChanged(w);
      return TRUE;
    case TB_SETBUTTONS: {
      const auto* b = reinterpret_cast<const TBBUTTON*>(lp);
      // A null lp makes an empty range, so the bar loses its buttons whatever count wp gives.
      d.buttons.assign(b, b ? b + wp : b);
      // Tips match buttons by index, so both vectors must keep the same length. New buttons start
      // without tips, and TB_SETTIP has to come after TB_SETBUTTONS.
      d.tips.assign(d.buttons.size(), std::string());
      ContentChanged(w);
      return TRUE;
    }
    case TB_ENABLEBUTTON:
      SetState(w, d, wp, TBSTATE_ENABLED, lp != 0);
      // The result tells whether the button exists, not whether its state changed.
      return ButtonOf(d, wp) != nullptr;
    case TB_CHECKBUTTON:
      SetState(w, d, wp, TBSTATE_CHECKED, lp != 0);
      return ButtonOf(d, wp) != nullptr;
    case TB_GETSTATE: {
      TBBUTTON* b = ButtonOf(d, wp);
      return b ? b->fsState : -1;
    }
    case TB_BUTTONCOUNT:
      return LRESULT(d.buttons.size());
    case TB_GETBUTTON:
      if (wp >= d.buttons.size() || !lp) return FALSE;
      *reinterpret_cast<TBBUTTON*>(lp) = d.buttons[wp];
      return TRUE;
    case TB_CLICK: {
      TBBUTTON* b = ButtonOf(d, wp);
      if (!b || !(b->fsState & TBSTATE_ENABLED)) return FALSE;
      // The command is posted, so the parent handles it after this call has returned. lParam holds
      // the low 16 bits of the bar's id and, above them, BN_CLICKED. The checked bit stays as it
      // was; TB_CHECKBUTTON changes it.
      PostMessage(GetParent(w), WM_COMMAND, WPARAM(b->idCommand), MAKELONG(uint16_t(Id(w)), BN_CLICKED));
      return TRUE;
    }
    case TB_SETTIP:
      for (size_t i = 0; i < d.buttons.size(); i++)
        if (!(d.buttons[i].fsStyle & TBSTYLE_SEP) && d.buttons[i].idCommand == int(wp)) {
          d.tips[i] = lp ? reinterpret_cast<const char*>(lp) : "";
          ContentChanged(w);
          return TRUE;
        }
      return FALSE;
    case TB_GETBITMAP:
      return LRESULT(IdFromHandle(d.bitmap));
    case WM_DESTROY:
      ToolBars().erase(Id(w));
      return 0;
    default:
      return DefWindowProc(w, msg, wp, lp);
  }
}

LRESULT StatusBarProc(HWND w, UINT msg, WPARAM wp, LPARAM lp) {
  StatusBarData& d = StatusBars()[Id(w)];
  switch (msg) {
    case SB_SETPARTS: {
      const int* widths = reinterpret_cast<const int*>(lp);
      if (!widths || wp == 0) return FALSE;
      // Panes that remain keep their text and style: going from 3 panes to 2 drops the last, going
      // to 4 adds an empty one.
      d.panes.resize(wp);
      for (size_t i = 0; i < wp; i++) d.panes[i].width = widths[i];
      ContentChanged(w);
      return TRUE;
    }
    case SB_SETTEXT: {
      // The low byte is the pane and the next byte the style: wp 0x0102 means pane 2 with
      // SBT_NOBORDERS.
      size_t i = wp & 0xFF;
      if (i >= d.panes.size()) return FALSE;
      win::StatusPane& p = d.panes[i];
      std::string text = lp ? reinterpret_cast<const char*>(lp) : "";
      UINT style = wp & 0xFF00;
      if (p.text == text && p.style == style) return TRUE;
      p.text = std::move(text);
      p.style = style;
      ContentChanged(w);
      return TRUE;
    }
    case SB_SETSTYLE: {
      if (wp >= d.panes.size()) return FALSE;
      if (d.panes[wp].style != UINT(lp)) {
        d.panes[wp].style = UINT(lp);
        ContentChanged(w);
      }
      return TRUE;
    }
    case SB_GETTEXT:
      if (wp >= d.panes.size()) return -1;
      if (lp) *reinterpret_cast<std::string*>(lp) = d.panes[wp].text;
      return LRESULT(d.panes[wp].style);
    case SB_GETPARTS:
      return LRESULT(d.panes.size());
    // The panes' texts are drawn in this font, and sized in it (CStatusBar).
    case WM_SETFONT:
      d.font = HandleFromId<HFONT>(uint32_t(wp));
      ContentChanged(w);
      return 0;
    case WM_GETFONT:
      return LRESULT(IdFromHandle(d.font ? d.font : GetStockObject(DEFAULT_GUI_FONT)));
    case WM_DESTROY:
      StatusBars().erase(Id(w));
      return 0;
    default:
      return DefWindowProc(w, msg, wp, lp);
  }
}

}   // namespace

namespace win::impl {

void RegisterBarClasses() {
  for (auto [name, proc] : {std::pair{kToolBarClass, &ToolBarProc}, std::pair{kStatusBarClass, &StatusBarProc}}) {
    WNDCLASS wc{};
    wc.lpfnWndProc = proc;
    wc.lpszClassName = name;
    wc.hbrBackground = HandleFromId<HBRUSH>(16);   // the button face colour + 1
    RegisterClass(&wc);
    // The class table is keyed by the lower-cased name, so the flag has to be set through Lower.
    S().classes[Lower(name)].builtIn = true;
  }
}

}   // namespace win::impl

namespace win {

ToolBarState GetToolBarState(HWND bar) {
  ToolBarState s;
  auto it = ToolBars().find(Id(bar));
  // find, unlike the [] in the window procedures, adds no entry when asked about a window that is
  // not a tool bar; the caller then gets the empty state.
  if (it == ToolBars().end() || !IsWindow(bar)) return s;
  s.bitmap = it->second.bitmap;
  s.imageWidth = it->second.imageWidth;
  s.buttons = it->second.buttons;
  s.tips = it->second.tips;
  return s;
}

std::vector<StatusPane> GetStatusPanes(HWND bar) {
  auto it = StatusBars().find(Id(bar));
  if (it == StatusBars().end() || !IsWindow(bar)) return {};
  return it->second.panes;
}

}   // namespace win
