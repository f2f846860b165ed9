// What the dialog controls share: their per-window data, notifications to the
// parent, label drawing and the paint bracket. One window procedure per class
// lives in the file named for it (button.cpp, static.cpp, edit.cpp,
// combobox.cpp, listbox.cpp, scrollbar_control.cpp).
#pragma once

#include <string>

#include "platform/win/winimpl.h"

namespace win::impl {

ControlData& Data(Window& w);
// WM_COMMAND to the parent with the control's id and a notification code.
void Notify(HWND h, UINT code);
// The control's state changed in a way a display shows (not its text).
void ContentChanged(HWND h);
// A typed character into the control's text, as a one-line edit takes it:
// Backspace takes the last character off, a printable one is added (a beep at
// the control's limit); then the change is shown and notified with `code`.
void TypeChar(HWND h, Window& w, int ch, UINT code);
// "&File" shows as "File".
std::string Plain(const std::string& text);
void DrawLabel(HDC dc, const RECT& r, const std::string& text, bool center);
// WM_SETFONT, WM_GETFONT and WM_ERASEBKGND, the same for every control; true
// when msg was one of them.
bool CommonMessage(HWND h, ControlData& d, UINT msg, WPARAM wp, LPARAM lp, LRESULT* result);

// BeginPaint with its EndPaint on every way out, and the control's font selected.
class PaintScope {
 public:
  explicit PaintScope(HWND h);
  ~PaintScope();
  PaintScope(const PaintScope&) = delete;
  PaintScope& operator=(const PaintScope&) = delete;
  HDC dc() const { return ps_.hdc; }
  // Null when there is nothing to paint into (the window went during the erase).
  Window* window() const;
  RECT client{};

 private:
  HWND h_;
  PAINTSTRUCT ps_{};
  HGDIOBJ oldFont_ = nullptr;
};

// Combo and list boxes keep one list; the message numbers differ.
struct ListMessages {
  UINT add, insert, remove, reset, count, getSel, setSel, getText, getTextLen, find, findExact, selectString, getData,
      setData;
};
extern const ListMessages kComboMessages, kListMessages;
// Handles msg when it is one of the list's messages; the combo box's text
// follows its selection.
bool ListMessage(HWND h, Window& w, const ListMessages& m, bool sorted, bool combo, UINT msg, WPARAM wp, LPARAM lp,
                 LRESULT* result);
// Selects item i (-1: none), as the user would: CBN_SELCHANGE / LBN_SELCHANGE follow.
void UserSelect(HWND h, int i);

LRESULT ButtonProc(HWND h, UINT msg, WPARAM wp, LPARAM lp);
LRESULT StaticProc(HWND h, UINT msg, WPARAM wp, LPARAM lp);
LRESULT EditProc(HWND h, UINT msg, WPARAM wp, LPARAM lp);
LRESULT ComboBoxProc(HWND h, UINT msg, WPARAM wp, LPARAM lp);
LRESULT ListBoxProc(HWND h, UINT msg, WPARAM wp, LPARAM lp);
LRESULT ScrollBarProc(HWND h, UINT msg, WPARAM wp, LPARAM lp);

}   // namespace win::impl
