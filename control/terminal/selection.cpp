// Mouse selection over the screen and the scroll-back: the selected cells, the
// mouse branches, the cell under a point, and SelStart, SelLength and SelText.
#include <algorithm>
#include <cstdlib>
#include <new>
#include <string>

#include "control/terminal/cells.h"
#include "control/terminal/display.h"
#include "control/terminal/emulations.h"
#include "control/terminal/input.h"
#include "control/terminal/render.h"
#include "control/terminal/screen.h"

// Keeps a single selection in the control's record as an ordered start and end cell plus the
// anchor a drag or shift-click pivots on; equal start and end mean nothing is selected. Rows are
// numbered from the top of the screen, with negative rows in the scroll-back. Mouse points become
// cells in CellFromPoint, and they and the property writes then go through SetSelection, which
// bounds, orders, stores and repaints. SelectedSpan decides which columns of a row count as
// selected, and SelectedText relies on it through IsSelected.
static bool SelectionEmpty(const ControlRecord* r) {
  return r->selStartRow == r->selEndRow && r->selStartCol == r->selEndCol;
}

// The end column counts only when the selection lies within one row: columns 2 to 5 there give {2,
// 6}, while a last row ending at column 5 after earlier rows gives {0, 5}, so column 5 is left
// out.
ColumnSpan SelectedSpan(const ControlRecord* r, int row) {
  if (SelectionEmpty(r) || row < r->selStartRow || row > r->selEndRow) return {0, 0};
  if (r->selStartRow == r->selEndRow) return {r->selStartCol, r->selEndCol + 1};   // end included
  if (row == r->selStartRow) return {r->selStartCol, r->Columns};
  if (row == r->selEndRow) return {0, r->selEndCol};   // end excluded
  return {0, r->Columns};
}

// A column outside the row is never selected: SelText asks about column -1 of a
// blank row.
bool IsSelected(const ControlRecord* r, int16_t row, int16_t col) {
  return col >= 0 && col < r->Columns && SelectedSpan(r, row).contains(col);
}

void SetSelection(Ctl c, int16_t pc, int16_t pr, int16_t ac, int16_t ar) {
  ControlRecord* r = c.rec();
  const int16_t lastCol = int16_t(r->Columns - 1), lastRow = int16_t(r->Rows - 1);
  ac = std::clamp<int16_t>(ac, 0, lastCol);
  if (ar < -r->ScrollRows) ar = int16_t(1 - r->ScrollRows);
  if (ar > lastRow) ar = lastRow;
  pc = std::clamp<int16_t>(pc, 0, lastCol);
  pr = std::clamp<int16_t>(pr, int16_t(-r->ScrollRows), lastRow);
  // The anchor is stored apart from the ordered ends, because the point may come before it. With
  // the anchor at row 5 and the point at row 3, the selection starts at row 3, yet the next move
  // still pivots on row 5.
  r->anchorRow = ar;
  r->anchorCol = ac;

  const bool pointFirst = pr < ar || (pr == ar && pc < ac);
  const int16_t startRow = pointFirst ? pr : ar, startCol = pointFirst ? pc : ac;
  const int16_t endRow = pointFirst ? ar : pr, endCol = pointFirst ? ac : pc;
  // Takes in the old rows as well, so it must run before the fields are overwritten, or a
  // highlight that has moved away would stay on the screen. Old rows 2 to 4 and new rows 6 to 7
  // repaint rows 2 to 7.
  const int from = std::min(r->selStartRow, startRow), to = std::max(r->selEndRow, endRow);
  r->selStartRow = startRow;
  r->selStartCol = startCol;
  r->selEndRow = endRow;
  r->selEndCol = endCol;

  // Old and new highlight alike.
  HDC dc = GetDC(c.window);
  PaintRows(c, dc, int16_t(from), int16_t(std::min(to - from + 1, 0x7FFF)));
  ReleaseDC(c.window, dc);
}

// Finds the smallest count of leading characters whose drawn width reaches the point, and returns
// that count less one. With 8-pixel characters, x = 20 needs three (24 pixels), so the column is
// 2. At x = 0 the column is -1, and the row can lie above the scroll-back; SetSelection clamps
// both.
void CellFromPoint(Ctl c, int x, int y, int16_t* row, int16_t* col) {
  const ControlRecord* r = c.rec();
  if (r->charWidth == 0 || r->charHeight == 0) {
    *row = r->viewTop;
    *col = 0;
    return;
  }
  // y may lie outside the window while the mouse is captured.
  const int cellRow = std::min(y / r->charHeight + r->viewTop, r->Rows - 1);
  const int X = x + r->viewLeft * r->charWidth;
  const int last = r->Columns - 1;
  // Only the row used for measuring is held inside the scroll-back; the row returned is not.
  const uint8_t* chars = RowChars(r, std::max(cellRow, -int(r->ScrollRows)));
  HDC dc = GetDC(c.window);
  HGDIOBJ old = SelectObject(dc, FontOf(r));
  auto extent = [&](int n) { return chars ? PrefixExtent(dc, chars, n) : n * r->charWidth; };
  // The average width gives just a first guess; the loops below correct it by measured text
  // widths.
  int n = std::max(std::min(X / r->charWidth, last), 0);
  if (extent(n) > X) {
    while (n > 0 && extent(n) > X) --n;
  } else {
    while (n < last && extent(n) < X) ++n;
  }
  if (old) SelectObject(dc, old);
  ReleaseDC(c.window, dc);
  *row = int16_t(cellRow);
  *col = int16_t(n - 1);
}

// Keeps the selection on the same text after rows move up, stopping at the oldest row: with 100
// scroll-back rows, row -98 moved by 5 becomes -100. Columns stay, and nothing is repainted here.
void ShiftSelection(Ctl c, int16_t rows) {
  ControlRecord* r = c.rec();
  const int top = -r->ScrollRows;
  r->selStartRow = int16_t(std::max(r->selStartRow - rows, top));
  r->selEndRow = int16_t(std::max(r->selEndRow - rows, top));
  r->anchorRow = int16_t(std::max(r->anchorRow - rows, top));
}

void ClearSelection(Ctl c) {
  const ControlRecord* r = c.rec();
  // The anchor is compared too, since an empty selection with its anchor elsewhere would let a
  // later shift-click extend from the old place.
  if (SelectionEmpty(r) && r->anchorRow == r->selStartRow && r->anchorCol == r->selStartCol) return;
  SetSelection(c, r->selStartCol, r->selStartRow, r->selStartCol, r->selStartRow);
}

// ---- mouse ------------------------------------------------------------------------

static void PointFrom(LPARAM lp, int* x, int* y) {
  *x = int16_t(LOWORD(lp));   // signed: a captured mouse can be left of or above the window
  *y = int16_t(HIWORD(lp));
}

LRESULT OnMouseMove(Ctl c, UINT msg, WPARAM wp, LPARAM lp) {
  // Holding the capture is what marks a drag: OnLButtonDown takes it and OnLButtonUp gives it up.
  if (GetCapture() == c.window) {
    int x, y;
    int16_t row, col;
    PointFrom(lp, &x, &y);
    CellFromPoint(c, x, y, &row, &col);
    const ControlRecord* r = c.rec();
    SetSelection(c, col, row, r->anchorCol, r->anchorRow);
  }
  return DefaultProc(c, msg, wp, lp);
}

LRESULT OnLButtonDown(Ctl c, UINT msg, WPARAM wp, LPARAM lp) {
  if (GetFocus() != c.window) {
    SetFocus(c.window);   // the host raises its focus event here
    if (!c.alive()) return 0;
  }
  SetCapture(c.window);
  int x, y;
  int16_t row, col;
  PointFrom(lp, &x, &y);
  CellFromPoint(c, x, y, &row, &col);
  const ControlRecord* r = c.rec();
  // Shift extends from the stored anchor; a plain click makes the point its own anchor, which
  // empties the selection.
  if (wp & MK_SHIFT)
    SetSelection(c, col, row, r->anchorCol, r->anchorRow);
  else
    SetSelection(c, col, row, col, row);
  return DefaultProc(c, msg, wp, lp);
}

// The selected text goes on the desktop's PRIMARY selection when the drag ends.
LRESULT OnLButtonUp(Ctl c, UINT msg, WPARAM wp, LPARAM lp) {
  const LRESULT result = DefaultProc(c, msg, wp, lp);
  // Default processing may have ended the control, so the record is read only after this check.
  if (!c.alive() || GetCapture() != c.window) return result;
  ReleaseCapture();
  const ControlRecord* r = c.rec();
  // A click that selected nothing leaves the PRIMARY text as it was.
  if (SelectionEmpty(r)) return result;
  if (HasCells(r))
    SetPrimaryText(SelectionTextUtf8(r), true);
  else
    SetPrimaryText(SelectedText(r));
  return result;
}

LRESULT OnCopy(Ctl c, WPARAM wp) {
  const ControlRecord* r = c.rec();
  if (!HasCells(r)) return 0;
  // A nonzero wp copies the whole screen, zero just the selection.
  SetClipboardUtf8(wp ? ScreenTextUtf8(r) : SelectionTextUtf8(r));
  return 1;
}

// The middle button pastes the PRIMARY selection, as typed.
LRESULT OnMButtonUp(Ctl c, UINT msg, WPARAM wp, LPARAM lp) {
  const ControlRecord* r = c.rec();
  if (r->AutoProcess == kAutoProcessKeyboard || r->AutoProcess == kAutoProcessBoth) {
    const std::string text = GetPrimaryText(r->Emulation == kEmulationVt220);
    if (!text.empty()) Vt220Paste(c, reinterpret_cast<const uint8_t*>(text.data()), text.size());
    if (!c.alive()) return 0;
  }
  return DefaultProc(c, msg, wp, lp);
}

// ---- properties -----------------------------------------------------------------------

ERR ReadSelStart(Ctl c, int32_t* out) {
  // The position counts cells row by row: with 80 columns, row 2 column 5 is 165, and row -1
  // column 5 is -75.
  const ControlRecord* r = c.rec();
  *out = int32_t(r->Columns) * r->selStartRow + r->selStartCol;
  return 0;
}

ERR ReadSelLength(Ctl c, int32_t* out) {
  const ControlRecord* r = c.rec();
  if (r->selStartRow == r->selEndRow)
    *out = r->selEndCol - r->selStartCol;
  else
    *out = int32_t(r->selEndRow - r->selStartRow + 1) * r->Columns + r->selEndCol - r->selStartCol;
  return 0;
}

ERR WriteSelStart(Ctl c, int32_t value) {
  const ControlRecord* r = c.rec();
  if (value < 0 || value >= int32_t(r->Columns) * r->Rows) return ERR_INVALID;
  const int16_t col = int16_t(value % r->Columns), row = int16_t(value / r->Columns);
  // Point and anchor coincide, so writing SelStart drops the selection; a host sets SelStart first
  // and SelLength after it.
  SetSelection(c, col, row, col, row);
  return 0;
}

ERR WriteSelLength(Ctl c, int32_t value) {
  const ControlRecord* r = c.rec();
  if (value < 0) return ERR_INVALID;
  // Computed in 64 bits because a large value added to the start could overflow 32. With 80
  // columns, start 165 and length 10 end at 174, which is row 2 column 14.
  const int64_t end = int64_t(r->Columns) * r->selStartRow + r->selStartCol + value - 1;
  if (end / r->Columns >= r->Rows) return ERR_INVALID;
  SetSelection(c, int16_t(end % r->Columns), int16_t(end / r->Columns), r->selStartCol, r->selStartRow);
  return 0;
}

std::string SelectedText(const ControlRecord* r) {
  std::string text;
  text.reserve(size_t(r->selEndRow - r->selStartRow + 1) * size_t(r->Columns + 2));
  for (int i = r->selStartRow; i <= r->selEndRow; ++i) {
    // A row outside the buffers (none, or a scroll-back made smaller) reads as blank.
    const uint8_t* chars = RowChars(r, i);
    int j = r->Columns - 1;
    while (j >= 0 && (!chars || chars[j] == ' ')) --j;
    // Trailing blanks are trimmed first, and the start is held to the last character left, so a
    // selection beginning in the blanks yields no text.
    int g = std::min(i == r->selStartRow ? int(r->selStartCol) : 0, j);
    if (i == r->selEndRow) j = std::min(j, int(r->selEndCol));
    // The character at j is added only if it is selected, which follows SelectedSpan's end rule.
    // On a blank row j and g are both -1, n is 0 and chars is not read.
    int n = std::max(j - g, 0) + (IsSelected(r, int16_t(i), int16_t(j)) ? 1 : 0);
    if (n > 0) text.append(reinterpret_cast<const char*>(chars + g), size_t(n));
    if (i != r->selEndRow) text += "\r\n";
  }
  return text;
}

// The result's length is 16 bits wide, so longer text is cut at 65535 bytes. Running out of memory
// becomes an error code instead of an exception reaching the caller.
ERR ReadSelText(Ctl c, uint32_t* result) {
  std::string text;
  try {
    text = SelectedText(c.rec());
  } catch (const std::bad_alloc&) {
    return ERR_OUT_OF_MEMORY;
  }
  *result = MakeResultString(c.control, reinterpret_cast<const uint8_t*>(text.data()),
                             uint16_t(std::min<size_t>(text.size(), 0xFFFF)));
  return *result ? 0 : ERR_OUT_OF_MEMORY;
}
