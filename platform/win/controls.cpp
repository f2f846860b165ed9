// The dialog controls: buttons (push, default, check, radio, group, owner-drawn),
// static texts and icons, edits, combo boxes and list boxes. Each is a child
// window whose state is driven by messages, so code works the same whether a
// user or a test presses it.
#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "winimpl.h"

namespace {

using namespace win::impl;

// The button kinds share the low four bits as one number, so they are compared whole and not
// tested as flags.
UINT ButtonKind(const Window& w) { return w.style & 0x0F; }

bool IsClass(const Window& w, const char* name) { return Lower(w.className) == name; }

// Created on first use, so a window gets its control data whichever message arrives first. The
// reference is good only while the window lives.
ControlData& Data(Window& w) {
  if (!w.control) w.control = std::make_unique<ControlData>();
  return *w.control;
}

void Notify(HWND h, UINT code) {
  Window* w = Find(h);
  // A control whose parent is gone notifies nobody.
  if (!w || !Find(w->parent)) return;
  // wParam carries the control id; lParam has the low 16 bits of the window's id in its low word
  // and the notification code in its high word.
  SendMessage(w->parent, WM_COMMAND, WPARAM(w->ctrlId), MAKELONG(LOWORD(intptr_t(Id(h))), uint16_t(code)));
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
  // Walks back to the sibling that opens the group, or to the first child when none has WS_GROUP.
  // If h itself has the style, the walk ends at once.
  while (start != kids.begin()) {
    Window* s = Find(H(*start));
    if (s && (s->style & WS_GROUP)) break;
    --start;
  }
  for (auto it = start; it != kids.end(); ++it) {
    Window* c = Find(H(*it));
    if (!c) continue;
    // The first member carries WS_GROUP itself, so only a later one ends the group: with the style
    // on A and C, the children A, B, C, D give the group A, B for either of the two.
    if (it != start && (c->style & WS_GROUP)) break;
    if (IsClass(*c, "button") && (ButtonKind(*c) == BS_RADIOBUTTON || ButtonKind(*c) == BS_AUTORADIOBUTTON))
      group.push_back(H(*it));
  }
  return group;
}

void SetCheck(HWND h, UINT check) {
  Window* w = Find(h);
  if (!w) return;
  ControlData& d = Data(*w);
  // An unchanged state causes no repaint, so clicking the radio button already chosen redraws
  // nothing in its group.
  if (d.check == check) return;
  d.check = check;
  InvalidateRect(h, nullptr, TRUE);
}

void Click(HWND h) {
  Window* w = Find(h);
  if (!w || (w->style & WS_DISABLED)) return;
  UINT kind = ButtonKind(*w);
  // Any nonzero state goes to 0. The plain check and radio kinds are left as they are; their
  // parent sets the check when it gets BN_CLICKED.
  if (kind == BS_AUTOCHECKBOX) SetCheck(h, Data(*w).check ? 0 : 1);
  if (kind == BS_AUTORADIOBUTTON) {
    for (HWND r : RadioGroup(h)) SetCheck(r, r == h ? 1 : 0);
  }
  // Sent last: the parent's handler then reads the new check state, and it may destroy the window,
  // so nothing here touches the control afterwards.
  Notify(h, BN_CLICKED);
}

std::string Plain(const std::string& text) {   // "&File" shows as "File"
  std::string out;
  for (size_t i = 0; i < text.size(); i++) {
    // Skips the marker and copies what follows, so "A&&B" gives "A&B"; an ampersand at the very
    // end has nothing to mark and is kept.
    if (text[i] == '&' && i + 1 < text.size()) i++;
    out += text[i];
  }
  return out;
}

void DrawLabel(HDC dc, const RECT& r, const std::string& text, bool center) {
  SIZE e = GetTextExtent(dc, text.data(), int(text.size()));
  // Centring splits the spare room: in a rectangle from 0 to 100, a text 40 wide starts at 30. A
  // text wider than the rectangle starts left of it.
  int x = center ? r.left + (r.right - r.left - e.cx) / 2 : r.left;
  int y = center ? r.top + (r.bottom - r.top - e.cy) / 2 : r.top;
  SetBkMode(dc, TRANSPARENT);
  TextOut(dc, x, y, text.data(), int(text.size()));
}

void Paint(HWND h) {
  PAINTSTRUCT ps;
  HDC dc = BeginPaint(h, &ps);
  // Looked up only after BeginPaint, which can send an erase message whose handler may destroy the
  // window.
  Window* w = Find(h);
  if (!dc || !w) return;
  ControlData& d = Data(*w);
  // The old font is put back before EndPaint, so the device context does not keep the control's
  // font selected.
  HGDIOBJ oldFont = SelectObject(dc, d.font ? d.font : GetStockObject(SYSTEM_FONT));
  RECT r;
  GetClientRect(h, &r);
  HBRUSH white = GetStockObject(0), face = GetStockObject(1);
  std::string text = Plain(w->title);
  SetTextColor(dc, (w->style & WS_DISABLED) ? RGB(128, 128, 128) : RGB(0, 0, 0));
  if (IsClass(*w, "button")) {
    UINT kind = ButtonKind(*w);
    if (kind == BS_OWNERDRAW) {
      DRAWITEMSTRUCT dis{};
      dis.CtlType = ODT_BUTTON;
      dis.CtlID = UINT(w->ctrlId);
      dis.itemAction = ODA_DRAWENTIRE;
      dis.itemState = (d.pushed ? UINT(ODS_SELECTED) : 0u) | (GetFocus() == h ? UINT(ODS_FOCUS) : 0u) |
                      ((w->style & WS_DISABLED) ? UINT(ODS_DISABLED) : 0u);
      dis.hwndItem = h;
      dis.hDC = dc;
      dis.rcItem = r;
      // The parent draws during this call. The structure is on the stack, so its pointer is good
      // only until SendMessage returns, and w is not used again since the handler may destroy the
      // control.
      SendMessage(w->parent, WM_DRAWITEM, WPARAM(w->ctrlId), LPARAM(&dis));
    } else if (kind == BS_CHECKBOX || kind == BS_AUTOCHECKBOX) {
      DrawLabel(dc, r, std::string(d.check ? "[X] " : "[ ] ") + text, false);
    } else if (kind == BS_RADIOBUTTON || kind == BS_AUTORADIOBUTTON) {
      DrawLabel(dc, r, std::string(d.check ? "(*) " : "( ) ") + text, false);
    } else if (kind == BS_GROUPBOX) {
      DrawLabel(dc, r, text, false);
    } else {
      FillRect(dc, &r, face);
      DrawLabel(dc, r, text, true);
    }
  } else if (IsClass(*w, "static")) {
    if ((w->style & 0x0F) == SS_ICON) {
      // The icon number is the title, with or without a leading '#': "#12" and "12" both load icon
      // 12. A title that is not a number gives 0.
      int id = w->title.size() > 1 && w->title[0] == '#' ? std::atoi(w->title.c_str() + 1) : std::atoi(w->title.c_str());
      if (HICON icon = LoadIcon(w->inst, id)) DrawIcon(dc, 0, 0, icon);
    } else {
      DrawLabel(dc, r, text, (w->style & 0x0F) == SS_CENTER);
    }
  } else if (IsClass(*w, "edit") || IsClass(*w, "combobox")) {
    FillRect(dc, &r, white);
    // The raw title, not the label text: an ampersand somebody typed has to stay visible.
    std::string shown = w->title;
    // One star per byte; the title itself keeps the real text.
    if (IsClass(*w, "edit") && (w->style & ES_PASSWORD)) shown.assign(shown.size(), '*');
    DrawLabel(dc, r, shown, false);
  } else if (IsClass(*w, "listbox")) {
    FillRect(dc, &r, white);
    int y = 0;
    for (size_t i = 0; i < d.items.size(); i++) {
      const std::string& s = d.items[i].first;
      SIZE e = GetTextExtent(dc, s.data(), int(s.size()));
      // Each row is as high as its own text, and the bar of the selected row reaches the right
      // edge of the client area.
      RECT line{0, y, r.right, y + e.cy};
      if (int(i) == d.selection) {
        SetTextColor(dc, RGB(255, 255, 255));
        SetBkColor(dc, RGB(0, 0, 128));
        ExtTextOut(dc, 0, y, ETO_OPAQUE, &line, s.data(), int(s.size()), nullptr);
        // Back to black, or the rows after the selected one would be drawn in white.
        SetTextColor(dc, RGB(0, 0, 0));
      } else {
        SetBkMode(dc, TRANSPARENT);
        TextOut(dc, 0, y, s.data(), int(s.size()));
      }
      y += e.cy;
    }
  }
  SelectObject(dc, oldFont);
  EndPaint(h, &ps);
}

// 0xFFFF is a 16-bit -1, which means no item, the end of the list or a search from the top,
// depending on the message.
int Index(WPARAM wp) { return wp == 0xFFFF ? -1 : int(wp); }

// Ignores case and compares either the whole text or just its beginning. The search starts after
// the given item and wraps round, trying that item last: with 4 items and after = 1 the order is
// 2, 3, 0, 1.
int Find(const ControlData& d, int after, const char* text, bool exact) {
  if (!text) return -1;
  std::string want = Lower(text);
  int n = int(d.items.size());
  for (int k = 0; k < n; k++) {
    int i = (after + 1 + k) % n;
    // With no valid starting item the search runs from the top.
    if (after < 0 || after >= n) i = k;
    std::string have = Lower(d.items[size_t(i)].first);
    if (exact ? have == want : have.compare(0, want.size(), want) == 0) return i;
  }
  return -1;
}

// Combo and list box messages share one list; the combo box's text follows
// its selection.
LRESULT ListMessage(HWND h, Window& w, UINT msg, WPARAM wp, LPARAM lp, bool combo) {
  ControlData& d = Data(w);
  const LRESULT ERR = -1;
  auto text = [lp] { return lp ? std::string(reinterpret_cast<const char*>(lp)) : std::string(); };
  // Keeps the combo box's text in step with the selection. The parent is not notified, since these
  // messages come from the program.
  auto select = [&](int i) {
    d.selection = i;
    if (combo) w.title = i >= 0 ? d.items[size_t(i)].first : std::string();
    InvalidateRect(h, nullptr, TRUE);
  };
  // The sort style is a different bit in each class, so the one test cannot serve both.
  bool sorted = combo ? (w.style & 0x100) : (w.style & 0x2);
  if (msg == (combo ? CB_ADDSTRING : LB_ADDSTRING)) {
    std::string s = text();
    size_t at = d.items.size();
    // Equal texts go after those already there: adding "Apple" to "apple", "pear" puts it at index
    // 1. The returned index is therefore not always the last.
    if (sorted) {
      at = 0;
      while (at < d.items.size() && Lower(d.items[at].first) <= Lower(s)) at++;
    }
    d.items.insert(d.items.begin() + long(at), {s, 0});
    // The selection belongs to the item, not the position: with item 2 selected, inserting at 1
    // moves the selection to 3. No selection (-1) stays -1.
    if (d.selection >= int(at)) d.selection++;
    InvalidateRect(h, nullptr, TRUE);
    return LRESULT(at);
  }
  if (msg == (combo ? CB_INSERTSTRING : LB_INSERTSTRING)) {
    int i = Index(wp);
    if (i > int(d.items.size())) return ERR;
    // Index -1 appends, and an index equal to the count does the same. The sort style is ignored
    // here, so the caller's position stands.
    size_t at = i < 0 ? d.items.size() : size_t(i);
    d.items.insert(d.items.begin() + long(at), {text(), 0});
    if (d.selection >= int(at)) d.selection++;
    InvalidateRect(h, nullptr, TRUE);
    return LRESULT(at);
  }
  if (msg == (combo ? CB_DELETESTRING : LB_DELETESTRING)) {
    int i = Index(wp);
    if (i < 0 || i >= int(d.items.size())) return ERR;
    d.items.erase(d.items.begin() + i);
    // Deleting the selected item leaves nothing selected and empties a combo box's text; deleting
    // one above it moves the index down by one.
    if (d.selection == i) select(-1);
    else if (d.selection > i) d.selection--;
    InvalidateRect(h, nullptr, TRUE);
    return LRESULT(d.items.size());
  }
  if (msg == (combo ? CB_RESETCONTENT : LB_RESETCONTENT)) {
    d.items.clear();
    select(-1);
    return 0;
  }
  if (msg == (combo ? CB_GETCOUNT : LB_GETCOUNT)) return LRESULT(d.items.size());
  if (msg == (combo ? CB_GETCURSEL : LB_GETCURSEL)) return d.selection;
  if (msg == (combo ? CB_SETCURSEL : LB_SETCURSEL)) {
    int i = Index(wp);
    // An index past the end clears the selection just as -1 does, and both return the error value
    // although the clearing has happened.
    if (i >= int(d.items.size())) i = -1;
    select(i);
    return i < 0 ? ERR : i;
  }
  if (msg == (combo ? CB_GETLBTEXT : LB_GETTEXT) || msg == (combo ? CB_GETLBTEXTLEN : LB_GETTEXTLEN)) {
    int i = Index(wp);
    if (i < 0 || i >= int(d.items.size())) return ERR;
    const std::string& s = d.items[size_t(i)].first;
    // Copies the terminating zero too, so the caller's buffer needs one byte more than the length
    // returned.
    if (msg == (combo ? CB_GETLBTEXT : LB_GETTEXT) && lp) std::memcpy(reinterpret_cast<char*>(lp), s.c_str(), s.size() + 1);
    return LRESULT(s.size());
  }
  if (msg == (combo ? CB_FINDSTRING : LB_FINDSTRING)) return Find(d, Index(wp), reinterpret_cast<const char*>(lp), false);
  if (msg == (combo ? CB_FINDSTRINGEXACT : LB_FINDSTRINGEXACT)) return Find(d, Index(wp), reinterpret_cast<const char*>(lp), true);
  if (msg == (combo ? CB_SELECTSTRING : LB_SELECTSTRING)) {
    int i = Find(d, Index(wp), reinterpret_cast<const char*>(lp), false);
    // Without a match the current selection stays.
    if (i >= 0) select(i);
    return i;
  }
  if (msg == (combo ? CB_GETITEMDATA : LB_GETITEMDATA) || msg == (combo ? CB_SETITEMDATA : LB_SETITEMDATA)) {
    int i = Index(wp);
    if (i < 0 || i >= int(d.items.size())) return ERR;
    if (msg == (combo ? CB_SETITEMDATA : LB_SETITEMDATA)) {
      d.items[size_t(i)].second = lp;
      return 0;
    }
    return LRESULT(d.items[size_t(i)].second);
  }
  if (combo && msg == CB_LIMITTEXT) {
    d.limit = int(wp);
    return 1;
  }
  return DefWindowProc(h, msg, wp, lp);
}

void TypeInto(HWND h, Window& w, int ch) {
  ControlData& d = Data(w);
  // Only edits refuse typing here; for combo boxes the window procedure has already ruled out the
  // drop-down list kind.
  if ((w.style & (uint32_t(WS_DISABLED) | uint32_t(ES_READONLY))) && IsClass(w, "edit")) return;
  if (ch == 8) {
    if (w.title.empty()) return;
    w.title.pop_back();
  } else if (ch >= 0x20) {
    // A limit of 0 means none. It counts bytes, and text already longer is not cut, only kept from
    // growing.
    if (d.limit > 0 && int(w.title.size()) >= d.limit) {
      MessageBeep(0);
      return;
    }
    w.title += char(ch);
  } else {
    return;
  }
  InvalidateRect(h, nullptr, TRUE);
  // Comes last, so the parent reads the new text when it handles the notification.
  Notify(h, IsClass(w, "edit") ? EN_CHANGE : CBN_EDITCHANGE);
}

}  // namespace

namespace win::impl {

LRESULT ControlProc(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
  Window* w = Find(h);
  if (!w) return 0;
  ControlData& d = Data(*w);
  bool button = IsClass(*w, "button"), edit = IsClass(*w, "edit");
  bool combo = IsClass(*w, "combobox"), list = IsClass(*w, "listbox");
  switch (msg) {
    case WM_SETFONT:
      d.font = HandleFromId<HFONT>(wp);
      if (lp) InvalidateRect(h, nullptr, TRUE);
      return 0;
    case WM_GETFONT:
      return LRESULT(IdFromHandle(d.font));
    case WM_PAINT:
      Paint(h);
      return 0;
    case WM_ERASEBKGND:
      // Reports the background as erased, since Paint fills what it needs itself.
      return 1;
    case WM_GETDLGCODE:
      if (edit || combo) return DLGC_WANTCHARS | DLGC_WANTARROWS;
      return list ? DLGC_WANTARROWS : 0;
    case WM_SETFOCUS:
    case WM_KILLFOCUS:
      // Of the buttons, only the owner-drawn kind shows the focus, through itemState, so only it
      // is redrawn.
      if (button && ButtonKind(*w) == BS_OWNERDRAW) InvalidateRect(h, nullptr, FALSE);
      return 0;
    case WM_LBUTTONDOWN:
      if (w->style & WS_DISABLED) return 0;
      SetFocus(h);
      // SetFocus sends messages whose handlers may destroy the window, so it is looked up again
      // and d, taken before the call, is not used.
      if ((w = Find(h)) && button) {
        Data(*w).pushed = true;
        SetCapture(h);
        InvalidateRect(h, nullptr, FALSE);
      }
      return 0;
    case WM_LBUTTONUP:
      // A release counts only if the press began on this button.
      if (button && d.pushed) {
        d.pushed = false;
        if (GetCapture() == h) ReleaseCapture();
        InvalidateRect(h, nullptr, FALSE);
        RECT r;
        GetClientRect(h, &r);
        // The words are read as signed because captured mouse positions can lie left of or above
        // the window: 0xFFFE means -2, not 65534.
        int x = int16_t(LOWORD(lp)), y = int16_t(HIWORD(lp));
        // Letting go outside the button cancels the click, though the pushed look has already been
        // taken off.
        if (x >= r.left && x < r.right && y >= r.top && y < r.bottom) Click(h);
      }
      return 0;
    case WM_KEYDOWN:
      if (button && wp == VK_SPACE) Click(h);
      return 0;
    case WM_CHAR:
      if (edit || (combo && (w->style & 0x3) != CBS_DROPDOWNLIST)) TypeInto(h, *w, wp);
      return 0;
    case EM_LIMITTEXT:
      if (edit) d.limit = int(wp);
      return 0;
    case BM_GETCHECK:
      return button ? LRESULT(d.check) : 0;
    case BM_SETCHECK:
      // Changes this button alone: the other radio buttons of the group keep their state and the
      // parent gets no notification.
      if (button) SetCheck(h, UINT(wp));
      return 0;
    case BM_GETSTATE:
      // The check state sits in the low bits, 4 is added while pushed and 8 with the focus: a
      // checked button with the focus gives 9.
      return button ? LRESULT(d.check | (d.pushed ? 4 : 0) | (GetFocus() == h ? 8 : 0)) : 0;
    case BM_SETSTATE:
      if (button) {
        d.pushed = wp != 0;
        InvalidateRect(h, nullptr, FALSE);
      }
      return 0;
    case BM_SETSTYLE:
      if (button) {
        // Replaces the lower 16 bits, where the button kind is; the upper half of the style stays.
        w->style = (w->style & ~0xFFFFu) | (uint32_t(wp) & 0xFFFF);
        if (lp) InvalidateRect(h, nullptr, TRUE);
      }
      return 0;
    case BM_CLICK:
      if (button) Click(h);
      return 0;
    default:
      if (combo || list) return ListMessage(h, *w, msg, wp, lp, combo);
      return DefWindowProc(h, msg, wp, lp);
  }
}

}  // namespace win::impl
