// Shared by painting, the view and the selection: whole-buffer rows (screen rows
// 0..Rows-1, scroll-back rows -ScrollRows..-1), the selected columns of a row, and
// the font as a handle.
#pragma once

#include <cstdint>

#include "control/base/ctl.h"

// Characters and attributes of a whole-buffer row; null for a row outside the
// buffers (a view or selection that outlived a smaller buffer must not read there).
inline bool RowInBuffer(const ControlRecord* r, int row) {
  if (row >= 0) return r->screenChars && row < r->Rows;
  return r->scrollChars && row >= -r->ScrollRows;
}
inline const uint8_t* RowChars(const ControlRecord* r, int row) {
  if (!RowInBuffer(r, row)) return nullptr;
  return row >= 0 ? r->screenChars + row * r->Columns : r->scrollChars + (r->ScrollRows + row) * r->Columns;
}
inline const uint8_t* RowAttrs(const ControlRecord* r, int row) {
  if (!RowInBuffer(r, row)) return nullptr;
  return row >= 0 ? r->screenAttrs + row * r->Columns : r->scrollAttrs + (r->ScrollRows + row) * r->Columns;
}

// The selected columns [from, to) of a row; from == to when none.
struct ColumnSpan {
  int from, to;
  bool contains(int col) const { return col >= from && col < to; }
};
ColumnSpan SelectedSpan(const ControlRecord* r, int row);

// The end of the run of attributes equal to attrs[j], up to end (a word at a time).
int SameAttrEnd(const uint8_t* attrs, int j, int end);

// The window's outer width and height, which bound all drawing and layout.
inline SIZE OuterSize(HWND w) {
  RECT wr{};
  GetWindowRect(w, &wr);
  return SIZE{wr.right - wr.left, wr.bottom - wr.top};
}

inline HFONT FontOf(const ControlRecord* r) { return HandleFromId<HFONT>(r->font); }

// Width in pixels of the first n characters of a row in the control's font; the
// font must be selected into dc.
inline int PrefixExtent(HDC dc, const uint8_t* chars, int n) {
  return n > 0 ? GetTextExtent(dc, reinterpret_cast<const char*>(chars), n).cx : 0;
}

inline LRESULT DefaultProc(Ctl c, UINT msg, WPARAM wp, LPARAM lp) {
  return HostDefaultProc(c.control, c.window, msg, wp, lp);
}
