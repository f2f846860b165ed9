// The view: which rows and columns the window shows, the two scroll bars, the
// scroll-bar requests, and following the cursor (AutoScroll).
#include <algorithm>

#include "control/terminal/display.h"
#include "control/terminal/emulations.h"
#include "control/terminal/render.h"

static void RemoveScrollBars(HWND w) {
  SetScrollRange(w, SB_VERT, 0, 0, true);
  SetScrollRange(w, SB_HORZ, 0, 0, true);
}

void LayoutScrollBars(Ctl c) {
  ControlRecord* r = c.rec();
  if (r->charWidth == 0 || r->charHeight == 0) return;
  if (r->Emulation == kEmulationNone) {
    RemoveScrollBars(c.window);
    // The view is left where it was for the emulation's return, but on the buffer:
    // a smaller scroll-back or screen must not leave it above or beside them.
    r->viewTop = int16_t(std::clamp(int(r->viewTop), -int(r->ScrollRows), std::max(r->Rows - 1, 0)));
    r->viewLeft = int16_t(std::clamp(int(r->viewLeft), 0, std::max(r->Columns - 1, 0)));
    return;
  }
  const SIZE outer = OuterSize(c.window);
  int width = outer.cx, height = outer.cy;
  const int cw = r->charWidth, ch = r->charHeight;
  const int wide = r->Columns * cw, tall = (r->Rows + r->ScrollRows) * ch;

  if (wide <= width && tall <= height && r->ScrollRows == 0) {
    SetScrollPos(c.window, SB_VERT, 0, false);
    SetScrollPos(c.window, SB_HORZ, 0, false);
    RemoveScrollBars(c.window);
    r->viewLeft = r->viewTop = 0;
    r->pageCols = r->Columns;
    r->pageRows = r->Rows;
    return;
  }
  if (r->ScrollRows != 0 || wide <= width) width -= GetSystemMetrics(SM_CXVSCROLL);
  if (wide > width) height -= GetSystemMetrics(SM_CYHSCROLL);
  r->pageCols = int16_t(std::min((width + cw - 1) / cw, int(r->Columns)));
  r->pageRows = int16_t(std::min((height + 2 * ch - 1) / ch + 1, r->Rows + r->ScrollRows));
  const int vMax = std::max(r->Rows - r->pageRows, 0);
  const int hMax = std::max(r->Columns - r->pageCols - 1, 0);
  r->viewTop = int16_t(std::max(std::min(int(r->viewTop), vMax), -int(r->ScrollRows)));
  r->viewLeft = int16_t(std::max(std::min(int(r->viewLeft), hMax), 0));
  SetScrollPos(c.window, SB_VERT, r->viewTop, false);
  SetScrollPos(c.window, SB_HORZ, r->viewLeft, false);
  SetScrollRange(c.window, SB_VERT, -r->ScrollRows, vMax, true);
  SetScrollRange(c.window, SB_HORZ, 0, hMax, true);
}

void SetViewPosition(Ctl c, int16_t col, int16_t row) {
  ControlRecord* r = c.rec();
  if (col == r->viewLeft && row == r->viewTop) return;
  ScrollWindow(c.window, (r->viewLeft - col) * r->charWidth, (r->viewTop - row) * r->charHeight, nullptr, nullptr);
  SetScrollPos(c.window, SB_VERT, row, true);
  SetScrollPos(c.window, SB_HORZ, col, true);
  r->viewLeft = col;
  r->viewTop = row;
  UpdateWindow(c.window);
  // The caret belongs on the cursor cell, wherever the text under it went.
  PlaceCaret(c);
}

// New top row for a vertical scroll-bar request; pages overlap by one row.
// Without an emulation the page sizes are those of the last layout, and the
// buffer may have shrunk below them since: the last page then starts at the top.
static int VerticalTarget(const ControlRecord* r, uint16_t code, int thumb) {
  const int p = r->viewTop, lowest = -r->ScrollRows, page = r->pageRows;
  const int max = r->AutoSize ? 0 : std::max(r->Rows - page + 1, lowest);
  switch (code) {
    case SB_LINEUP:
      return p > lowest ? p - 1 : p;
    case SB_LINEDOWN:
      return p < max ? p + 1 : p;
    case SB_PAGEUP:
      return page > 1 ? std::max(p - page + 1, lowest) : p;
    case SB_PAGEDOWN:
      return page > 1 ? std::min(p + page - 1, max) : p;
    // The position comes with the message, not from the bar: keep it on the buffer.
    case SB_THUMBPOSITION:
      return std::clamp(thumb, lowest, r->Rows - 1);
    case SB_TOP:
      return lowest;
    case SB_BOTTOM:
      return max;
    default:
      return p;   // SB_THUMBTRACK and anything else
  }
}

// New first column for a horizontal scroll-bar request; as above, a page wider
// than the buffer has its last page at the first column.
static int HorizontalTarget(const ControlRecord* r, uint16_t code, int thumb) {
  const int p = r->viewLeft, page = r->pageCols, max = std::max(r->Columns - page, 0);
  switch (code) {
    case SB_LINEUP:
      return p > 0 ? p - 1 : p;
    case SB_LINEDOWN:
      return p < max ? p + 1 : p;
    case SB_PAGEUP:
      return std::max(p - page, 0);
    case SB_PAGEDOWN:
      return std::min(p + page, max);
    case SB_THUMBPOSITION:
      return std::clamp(thumb, 0, r->Columns - 1);
    case SB_TOP:
      return 0;
    case SB_BOTTOM:
      return max;
    default:
      return p;
  }
}

LRESULT OnScrollRequest(Ctl c, UINT msg, WPARAM wp, LPARAM lp) {
  const ControlRecord* r = c.rec();
  const int thumb = int16_t(LOWORD(lp));
  if (msg == WM_VSCROLL) {
    const int p = VerticalTarget(r, wp, thumb);
    SetScrollPos(c.window, SB_VERT, p, true);
    SetViewPosition(c, r->viewLeft, int16_t(p));
  } else {
    const int p = HorizontalTarget(r, wp, thumb);
    SetScrollPos(c.window, SB_HORZ, p, true);
    SetViewPosition(c, int16_t(p), r->viewTop);
  }
  return DefaultProc(c, msg, wp, lp);
}

void ScrollViewToCursor(Ctl c, int mode) {
  const ControlRecord* r = c.rec();
  if (r->AutoScroll == kScrollNone || r->charWidth == 0 || r->charHeight == 0) return;
  const bool vertical =
      r->AutoScroll == kScrollVertical || r->AutoScroll == kScrollBoth || r->AutoScroll == kScrollVerticalOnKey;
  const bool horizontal = r->AutoScroll == kScrollHorizontal || r->AutoScroll == kScrollBoth ||
                          (r->AutoScroll == kScrollVerticalOnKey && mode != 0);
  RECT client{};
  GetClientRect(c.window, &client);
  const int h = std::min(int(client.bottom - client.top) / r->charHeight, int(r->Rows));
  const int w = std::min(int(client.right - client.left) / r->charWidth, int(r->Columns));
  int top = r->viewTop, left = r->viewLeft;
  if ((vertical && r->cursorRow >= r->viewTop + h) || mode == 2)
    top = std::max(std::min(r->cursorRow - h + 1, r->Rows - h + 1), 0);
  if (vertical && r->cursorRow <= r->viewTop) top = r->cursorRow;
  if (horizontal && r->cursorCol >= r->viewLeft + w) left = std::min(r->cursorCol - w, r->Columns - 1);
  if (horizontal && r->cursorCol <= r->viewLeft) left = r->cursorCol;
  SetViewPosition(c, int16_t(left), int16_t(top));
}

void ShowCursorRow(Ctl c) {
  const ControlRecord* r = c.rec();
  if (r->charHeight == 0) return;
  RECT client{};
  GetClientRect(c.window, &client);
  const int h = std::max(std::min(int(client.bottom - client.top) / r->charHeight, int(r->Rows)), 1);
  if (r->viewTop >= 0 && r->cursorRow >= r->viewTop && r->cursorRow < r->viewTop + h) return;
  const int top = std::clamp(r->cursorRow - h + 1, 0, std::max(r->Rows - h, 0));
  SetViewPosition(c, r->viewLeft, int16_t(top));
}

ERR WriteAutoScroll(Ctl c, int16_t value) {
  c.rec()->AutoScroll = value;
  ScrollViewToCursor(c, 0);
  return 0;
}
