// Screen operations of the VT220 emulation: characters with the deferred wrap and
// insert mode, the scrolling region, inserting and deleting lines and characters,
// erasing, the alternate screen and reverse screen. Rows changed are drawn once per
// output block (FlushDirty); a scroll of the whole screen moves the window's pixels
// as plain output does. Rows reach the scroll-back (and a Visible capture) only
// when the region is the whole main screen.
#include <algorithm>
#include <cstring>

#include "control/terminal/cells.h"
#include "control/terminal/display.h"
#include "control/terminal/input.h"
#include "control/terminal/render.h"
#include "control/terminal/screen.h"
#include "control/terminal/vt220.h"

namespace vt220 {
namespace {

constexpr uint8_t kSpace = 0x20;

uint8_t* CharsAt(ControlRecord* r, int row, int col) {
  return r->screenChars + size_t(row) * size_t(r->Columns) + size_t(col);
}
uint8_t* AttrsAt(ControlRecord* r, int row, int col) {
  return r->screenAttrs + size_t(row) * size_t(r->Columns) + size_t(col);
}
// Null without cells: every cell step below is skipped then.
Cell* CellsAt(ControlRecord* r, int row, int col) {
  return HasCells(r) ? r->screenCells + size_t(row) * size_t(r->Columns) + size_t(col) : nullptr;
}

void MoveCells(ControlRecord* r, int toRow, int toCol, int fromRow, int fromCol, size_t n) {
  if (Cell* to = CellsAt(r, toRow, toCol)) memmove(to, CellsAt(r, fromRow, fromCol), n * sizeof(Cell));
}

void BlankCells(ControlRecord* r, int row, int col, size_t n) {
  if (Cell* at = CellsAt(r, row, col)) FillWith(at, n, kBlankCell);
}

bool CellsBlank(ControlRecord* r, int row, int col, size_t n) {
  const Cell* at = CellsAt(r, row, col);
  return !at || std::all_of(at, at + n, [](Cell c) { return c == kBlankCell; });
}

}   // namespace

// A word at a time: erasing tests whole rows before it blanks them.
bool AllAre(const uint8_t* bytes, uint8_t value, size_t n) {
  const uint64_t all = 0x0101010101010101ull * value;
  size_t i = 0;
  for (uint64_t word; i + 8 <= n; i += 8) {
    std::memcpy(&word, bytes + i, 8);
    if (word != all) return false;
  }
  for (; i < n; ++i)
    if (bytes[i] != value) return false;
  return true;
}

namespace {

void Blank(ControlRecord* r, int row, int from, int to, uint8_t attr) {
  if (from >= to) return;
  memset(CharsAt(r, row, from), kSpace, size_t(to - from));
  memset(AttrsAt(r, row, from), attr, size_t(to - from));
  BlankCells(r, row, from, size_t(to - from));
}

// Erases part of a row and marks the row for drawing, unless it was blank in
// that attribute already: a program that clears what is clear draws nothing.
void BlankAndMark(ControlRecord* r, State* s, int row, int from, int to, uint8_t attr) {
  if (from >= to) return;
  const size_t n = size_t(to - from);
  if (AllAre(CharsAt(r, row, from), kSpace, n) && AllAre(AttrsAt(r, row, from), attr, n) && CellsBlank(r, row, from, n))
    return;
  Blank(r, row, from, to, attr);
  MarkDirtyColumns(s, row, from, to);
}

void BlankRows(ControlRecord* r, int from, int to, uint8_t attr) {
  if (from >= to) return;
  const size_t cells = size_t(to - from) * size_t(r->Columns);
  memset(CharsAt(r, from, 0), kSpace, cells);
  memset(AttrsAt(r, from, 0), attr, cells);
  BlankCells(r, from, 0, cells);
}

bool InRegion(const ControlRecord* r, const State* s) { return r->cursorRow >= s->top && r->cursorRow <= s->bottom; }

}   // namespace

void MarkDirtyColumns(State* s, int row, int from, int to) {
  if (row < 0 || size_t(row) >= s->dirtyLeft.size() || from >= to) return;
  int16_t& left = s->dirtyLeft[size_t(row)];
  int16_t& right = s->dirtyRight[size_t(row)];
  if (left == right) {
    left = int16_t(from);
    right = int16_t(to);
  } else {
    left = int16_t(std::min<int>(left, from));
    right = int16_t(std::max<int>(right, to));
  }
  if (s->dirtyFrom == s->dirtyTo) {
    s->dirtyFrom = int16_t(row);
    s->dirtyTo = int16_t(row + 1);
  } else {
    s->dirtyFrom = int16_t(std::min<int>(s->dirtyFrom, row));
    s->dirtyTo = int16_t(std::max<int>(s->dirtyTo, row + 1));
  }
}

void MarkDirty(State* s, int from, int to) {
  from = std::max(from, 0);
  to = std::min(to, int(s->dirtyLeft.size()));
  for (int row = from; row < to; ++row) MarkDirtyColumns(s, row, 0, s->cols);
}

void MarkAllDirty(ControlRecord* r, State* s) { MarkDirty(s, 0, r->Rows); }

namespace {

// Part of a screen row, [from, to), drawn as PaintRows draws the whole row: in runs
// of equal (selection-inverted) attribute, the first at the x the text before it
// takes.
// Returns the x after the last column drawn.
int PaintColumns(const ControlRecord* r, HDC dc, int row, int from, int to) {
  const uint8_t* chars = RowChars(r, row);
  const uint8_t* attrs = RowAttrs(r, row);
  if (!chars || row < r->viewTop || row >= r->viewTop + r->pageRows) return 0;
  if (RowCells(r, row)) {
    int lastBg = 0;
    const int x = (from - r->viewLeft) * r->charWidth;
    return PaintCells(r, dc, row, from, to, x, (row - r->viewTop) * r->charHeight, x + (to - from) * r->charWidth,
                      &lastBg);
  }
  const ColumnSpan sel = SelectedSpan(r, row);
  auto attrAt = [&](int j) { return uint8_t(sel.contains(j) ? ~attrs[j] : attrs[j]); };
  auto runEnd = [&](int j, int end) {
    const uint8_t a = attrAt(j);
    int k = j + 1;
    while (k < end && attrAt(k) == a) ++k;
    return k;
  };
  int x = -r->viewLeft * r->charWidth;
  if (from > 0) x += GetTextExtent(dc, reinterpret_cast<const char*>(chars), from).cx;
  const int y = (row - r->viewTop) * r->charHeight;
  for (int j = from; j < to;) {
    const uint8_t a = attrAt(j);
    const int k = runEnd(j, to);
    const char* text = reinterpret_cast<const char*>(chars + j);
    const int w = GetTextExtent(dc, text, k - j).cx;
    const uint8_t shown = r->ColorFilter == kFilterFullColor ? a : FilterColor(r, a, r->ColorFilter);
    SetTextColor(dc, kPalette[shown & 0x0F]);
    SetBkColor(dc, kPalette[shown >> 4]);
    RECT cell{x, y, x + w, y + r->charHeight};
    ExtTextOut(dc, x, y, ETO_OPAQUE | ETO_CLIPPED, &cell, text, k - j, nullptr);
    x += w;
    j = k;
  }
  return x;
}

// Rows [from, to) were just drawn as PaintRows draws them: what the window still
// had to paint of them (the strip a scroll uncovered) is done. Left invalid, it
// would be drawn a second time, and the waiting paint would stop the automatic
// loop after every chunk of a flood.
void ValidateRows(Ctl c, int from, int to) {
  const ControlRecord* r = c.rec();
  from = std::max<int>(from, r->viewTop);
  to = std::min<int>(to, r->viewTop + r->pageRows);
  if (from >= to || r->charHeight <= 0) return;
  const SIZE outer = OuterSize(c.window);
  // Below the last row PaintRows fills the rest of the window.
  const int bottom = to == r->Rows ? outer.cy : (to - r->viewTop) * r->charHeight;
  RECT band{0, (from - r->viewTop) * r->charHeight, outer.cx, bottom};
  ValidateRect(c.window, &band);
}

}   // namespace

// Rows changed in full are drawn by PaintRows, a run of them at once; of a row
// changed in part only the changed columns are drawn.
void FlushDirty(Ctl c, State* s) {
  if (s->drawLater) s->drawnAt = GetTickCount();   // the clock only while a flood is drawn in frames
  if (s->dirtyFrom == s->dirtyTo) return;
  const int from = s->dirtyFrom, to = std::min<int>(s->dirtyTo, int(s->dirtyLeft.size()));
  s->dirtyFrom = s->dirtyTo = 0;
  const ControlRecord* r = c.rec();
  const int cols = r->Columns;
  auto whole = [&](int row) { return s->dirtyLeft[size_t(row)] == 0 && s->dirtyRight[size_t(row)] >= cols; };
  auto any = [&](int row) { return s->dirtyLeft[size_t(row)] != s->dirtyRight[size_t(row)]; };
  HDC dc = GetDC(c.window);
  HGDIOBJ oldFont = nullptr;
  bool caretHidden = false;
  for (int row = from; row < to;) {
    if (!any(row)) {
      ++row;
      continue;
    }
    if (whole(row)) {
      int end = row;
      while (end < to && whole(end)) {
        s->dirtyLeft[size_t(end)] = s->dirtyRight[size_t(end)] = 0;
        ++end;
      }
      PaintRows(c, dc, int16_t(row), int16_t(end - row));
      ValidateRows(c, row, end);
      row = end;
      continue;
    }
    if (!oldFont) {
      if (r->caretShown) caretHidden = HideCaret(c.window);
      oldFont = SelectObject(dc, FontOf(r));
    }
    const int right = std::min<int>(s->dirtyRight[size_t(row)], cols);
    const int x = PaintColumns(r, dc, row, s->dirtyLeft[size_t(row)], right);
    // Beside the screen's last column the window shows that column's background,
    // which PaintRows draws.
    if (right == cols && x < OuterSize(c.window).cx) PaintRows(c, dc, int16_t(row), 1);
    s->dirtyLeft[size_t(row)] = s->dirtyRight[size_t(row)] = 0;
    ++row;
  }
  if (oldFont) SelectObject(dc, oldFont);
  if (caretHidden) ShowCaret(c.window);
  ReleaseDC(c.window, dc);
  StartBlinkIfDrawn(c);
}

uint8_t CurrentAttr(const ControlRecord* r, const State* s) {
  return Compose(s->pen, uint8_t(r->normalAttr), s->screenReverse);
}

// Erased and inserted cells take the colours of the rendition but none of its
// other attributes, as a terminal with background-colour erase does.
uint8_t EraseAttr(const ControlRecord* r, const State* s) {
  Pen colours;
  colours.fg = s->pen.fg;
  colours.bg = s->pen.bg;
  return Compose(colours, uint8_t(r->normalAttr), s->screenReverse);
}

// ---- cursor --------------------------------------------------------------------------

void MoveTo(ControlRecord* r, State* s, int row, int col) {
  s->pendingWrap = false;
  r->cursorRow = int16_t(std::clamp(row, 0, r->Rows - 1));
  r->cursorCol = int16_t(std::clamp(col, 0, r->Columns - 1));
}

void MoveToOrigin(ControlRecord* r, State* s, int row, int col) {
  if (s->origin) {
    MoveTo(r, s, std::clamp(row + s->top, int(s->top), int(s->bottom)), col);
  } else {
    MoveTo(r, s, row, col);
  }
}

void Tab(ControlRecord* r, State* s, int n) {
  s->pendingWrap = false;
  int col = r->cursorCol;
  const int last = r->Columns - 1;
  for (; n > 0 && col < last; --n) {
    do ++col;
    while (col < last && !(size_t(col) < s->tabs.size() && s->tabs[size_t(col)]));
  }
  for (; n < 0 && col > 0; ++n) {
    do --col;
    while (col > 0 && !(size_t(col) < s->tabs.size() && s->tabs[size_t(col)]));
  }
  r->cursorCol = int16_t(col);
}

void SaveCursor(const ControlRecord* r, const State* s, SavedCursor* to) {
  to->row = r->cursorRow;
  to->col = r->cursorCol;
  to->pen = s->pen;
  to->g[0] = s->g[0];
  to->g[1] = s->g[1];
  to->gl = s->gl;
  to->origin = s->origin;
  to->pendingWrap = s->pendingWrap;
}

// The screen may have shrunk since the save.
void RestoreCursor(ControlRecord* r, State* s, const SavedCursor& from) {
  MoveTo(r, s, from.row, from.col);
  s->pen = from.pen;
  s->g[0] = from.g[0];
  s->g[1] = from.g[1];
  s->gl = from.gl;
  s->origin = from.origin;
  s->pendingWrap = from.pendingWrap && s->autoWrap && r->cursorCol == r->Columns - 1;
  r->currentAttr = CurrentAttr(r, s);
}

// ---- scrolling -------------------------------------------------------------------------

namespace {

// history: whether rows that leave the top of the whole main screen go to the scroll-back.
void ShiftRows(Ctl c, State* s, int top, int bottom, int n, bool history) {
  ControlRecord* r = c.rec();
  if (top > bottom || n == 0) return;
  const int height = bottom - top + 1;
  const uint8_t attr = EraseAttr(r, s);
  if (n >= height || -n >= height) {
    if (n > 0 && history && top == 0 && bottom == r->Rows - 1 && !s->altActive) PushToScrollback(c, int16_t(height));
    r = c.rec();
    BlankRows(r, top, bottom + 1, attr);
    MarkDirty(s, top, bottom + 1);
    return;
  }
  const size_t cols = size_t(r->Columns);
  if (n > 0) {
    const bool whole = top == 0 && bottom == r->Rows - 1;
    if (whole && history && !s->altActive) PushToScrollback(c, int16_t(n));
    r = c.rec();
  }
  // When the window shows all of the rows that move, their pixels move with them
  // and only the new rows are drawn. What was still to be drawn is drawn first,
  // where it stood.
  const bool pixels = top >= r->viewTop && bottom + 1 <= r->viewTop + r->pageRows;
  if (pixels) FlushDirty(c, s);
  if (n > 0) {
    const size_t kept = size_t(height - n) * cols;
    memmove(CharsAt(r, top, 0), CharsAt(r, top + n, 0), kept);
    memmove(AttrsAt(r, top, 0), AttrsAt(r, top + n, 0), kept);
    if (top == 0 && bottom == r->Rows - 1)
      ScrollScreenCells(r, n);
    else
      MoveCells(r, top, 0, top + n, 0, kept);
    BlankRows(r, bottom + 1 - n, bottom + 1, attr);
  } else {
    const size_t kept = size_t(height + n) * cols;
    memmove(CharsAt(r, top - n, 0), CharsAt(r, top, 0), kept);
    memmove(AttrsAt(r, top - n, 0), AttrsAt(r, top, 0), kept);
    MoveCells(r, top - n, 0, top, 0, kept);
    BlankRows(r, top, top - n, attr);
  }
  if (!pixels) {
    MarkDirty(s, top, bottom + 1);
    return;
  }
  RECT area{0, (top - r->viewTop) * r->charHeight, OuterSize(c.window).cx, (bottom + 1 - r->viewTop) * r->charHeight};
  ScrollWindow(c.window, 0, -n * r->charHeight, &area, &area);
  // The strip the scroll uncovered holds the new rows, which are drawn with the
  // rest of what changed (in a flood, up to a frame later): no paint waits for it.
  const int from = n > 0 ? bottom + 1 - n : top, to = n > 0 ? bottom + 1 : top - n;
  MarkDirty(s, from, to);
  ValidateRows(c, from, to);
}

}   // namespace

void ScrollRegion(Ctl c, State* s, int top, int bottom, int n) { ShiftRows(c, s, top, bottom, n, true); }

void LineFeed(Ctl c, State* s) {
  ControlRecord* r = c.rec();
  s->pendingWrap = false;
  if (r->cursorRow == s->bottom) {
    ScrollRegion(c, s, s->top, s->bottom, 1);
  } else if (r->cursorRow + 1 < r->Rows) {
    MarkDirty(s, r->cursorRow, r->cursorRow + 1);
    ++r->cursorRow;
  }
}

void ReverseIndex(Ctl c, State* s) {
  ControlRecord* r = c.rec();
  s->pendingWrap = false;
  if (r->cursorRow == s->top) {
    ScrollRegion(c, s, s->top, s->bottom, -1);
  } else if (r->cursorRow > 0) {
    --r->cursorRow;
  }
}

void InsertLines(Ctl c, State* s, int n) {
  ControlRecord* r = c.rec();
  if (!InRegion(r, s)) return;
  s->pendingWrap = false;
  ScrollRegion(c, s, r->cursorRow, s->bottom, -std::max(n, 1));
  c.rec()->cursorCol = 0;
}

void DeleteLines(Ctl c, State* s, int n) {
  ControlRecord* r = c.rec();
  if (!InRegion(r, s)) return;
  s->pendingWrap = false;
  // Deleting lines never feeds the scroll-back, even from the top of the screen.
  ShiftRows(c, s, r->cursorRow, s->bottom, std::max(n, 1), false);
  c.rec()->cursorCol = 0;
}

// ---- characters ---------------------------------------------------------------------------

void InsertChars(Ctl c, State* s, int n) {
  ControlRecord* r = c.rec();
  s->pendingWrap = false;
  const int col = r->cursorCol, room = r->Columns - col;
  n = std::clamp(n, 1, room);
  memmove(CharsAt(r, r->cursorRow, col + n), CharsAt(r, r->cursorRow, col), size_t(room - n));
  memmove(AttrsAt(r, r->cursorRow, col + n), AttrsAt(r, r->cursorRow, col), size_t(room - n));
  MoveCells(r, r->cursorRow, col + n, r->cursorRow, col, size_t(room - n));
  Blank(r, r->cursorRow, col, col + n, EraseAttr(r, s));
  MarkDirty(s, r->cursorRow, r->cursorRow + 1);
}

void DeleteChars(Ctl c, State* s, int n) {
  ControlRecord* r = c.rec();
  s->pendingWrap = false;
  const int col = r->cursorCol, room = r->Columns - col;
  n = std::clamp(n, 1, room);
  memmove(CharsAt(r, r->cursorRow, col), CharsAt(r, r->cursorRow, col + n), size_t(room - n));
  memmove(AttrsAt(r, r->cursorRow, col), AttrsAt(r, r->cursorRow, col + n), size_t(room - n));
  MoveCells(r, r->cursorRow, col, r->cursorRow, col + n, size_t(room - n));
  Blank(r, r->cursorRow, r->Columns - n, r->Columns, EraseAttr(r, s));
  MarkDirty(s, r->cursorRow, r->cursorRow + 1);
}

void EraseChars(Ctl c, State* s, int n) {
  ControlRecord* r = c.rec();
  s->pendingWrap = false;
  const int col = r->cursorCol;
  n = std::clamp(n, 1, r->Columns - col);
  BlankAndMark(r, s, r->cursorRow, col, col + n, EraseAttr(r, s));
}

void PutChar(Ctl c, State* s, uint32_t code, int width, int byte8) {
  ControlRecord* r = c.rec();
  if (r->Columns < 2) width = 1;
  if (s->pendingWrap || r->cursorCol + width > r->Columns) {
    const bool wrap = s->autoWrap;
    s->pendingWrap = false;
    if (wrap) {
      LineFeed(c, s);
      r = c.rec();
      r->cursorCol = 0;
    } else {
      r->cursorCol = int16_t(r->Columns - width);
    }
  }
  const int row = r->cursorRow, col = r->cursorCol;
  if (s->insert) {
    const int room = r->Columns - col;
    memmove(CharsAt(r, row, col + width), CharsAt(r, row, col), size_t(room - width));
    memmove(AttrsAt(r, row, col + width), AttrsAt(r, row, col), size_t(room - width));
    MoveCells(r, row, col + width, row, col, size_t(room - width));
  }
  SplitWide(r, s, row, col, col + width);
  const uint8_t byte = byte8 >= 0 ? uint8_t(byte8) : ToFontCode(code, s->oemFont);
  const uint8_t attr = uint8_t(r->currentAttr);
  const Cell flags = PenFlags(s->pen);
  Cell* cells = CellsAt(r, row, col);
  const bool same = !s->insert && *CharsAt(r, row, col) == byte && *AttrsAt(r, row, col) == attr &&
                    (!cells || cells[0] == (code | flags)) &&
                    (width == 1 || (*CharsAt(r, row, col + 1) == kSpace && *AttrsAt(r, row, col + 1) == attr &&
                                    (!cells || cells[1] == (kWideTail | flags))));
  *CharsAt(r, row, col) = byte;
  *AttrsAt(r, row, col) = attr;
  if (cells) cells[0] = code | flags;
  if (width == 2) {
    *CharsAt(r, row, col + 1) = kSpace;   // the right half of a double-width character
    *AttrsAt(r, row, col + 1) = attr;
    if (cells) cells[1] = kWideTail | flags;
  }
  if (!same) MarkDirtyColumns(s, row, col, s->insert ? r->Columns : col + width);
  s->lastChar = code;
  s->lastWidth = uint8_t(width);
  if (col + width >= r->Columns) {
    if (s->autoWrap) s->pendingWrap = true;
  } else {
    r->cursorCol = int16_t(col + width);
  }
}

void CombineWithPrevious(Ctl c, State* s, uint32_t mark) {
  ControlRecord* r = c.rec();
  const int row = r->cursorRow, col = s->pendingWrap ? r->cursorCol : r->cursorCol - 1;
  Cell* cells = col >= 0 ? CellsAt(r, row, col) : nullptr;
  if (!cells) return;
  const uint32_t base = CellCode(*cells), composed = Composed(base, mark);
  if (!composed) return;
  *cells = composed | (*cells & kCellFlags);
  *CharsAt(r, row, col) = ToFontCode(composed, s->oemFont);
  MarkDirtyColumns(s, row, col, col + 1);
  if (s->lastChar == base) s->lastChar = composed;   // REP repeats what is shown
}

// Characters about to be written over columns [from, to) of a row may cut a wide
// character in two: the half left outside becomes a blank.
void SplitWide(ControlRecord* r, State* s, int row, int from, int to) {
  Cell* cells = CellsAt(r, row, 0);
  if (!cells) return;
  if (from > 0 && from < r->Columns && cells[from] == kWideTail) {
    cells[from - 1] = kBlankCell;
    *CharsAt(r, row, from - 1) = kSpace;
    MarkDirtyColumns(s, row, from - 1, from);
  }
  if (to < r->Columns && CellCode(cells[to]) == kWideTail) {
    cells[to] = kBlankCell;
    *CharsAt(r, row, to) = kSpace;
    MarkDirtyColumns(s, row, to, to + 1);
  }
}

// ---- erasing -----------------------------------------------------------------------------------

void EraseInDisplay(Ctl c, State* s, int selector) {
  ControlRecord* r = c.rec();
  s->pendingWrap = false;
  const uint8_t attr = EraseAttr(r, s);
  const int row = r->cursorRow;
  switch (selector) {
    case 0:
      BlankAndMark(r, s, row, r->cursorCol, r->Columns, attr);
      for (int i = row + 1; i < r->Rows; ++i) BlankAndMark(r, s, i, 0, r->Columns, attr);
      break;
    case 1:
      for (int i = 0; i < row; ++i) BlankAndMark(r, s, i, 0, r->Columns, attr);
      BlankAndMark(r, s, row, 0, r->cursorCol + 1, attr);
      break;
    case 2:
      // The main screen's text goes to the scroll-back before it is erased.
      if (!s->altActive) PushToScrollback(c, r->Rows);
      r = c.rec();
      for (int i = 0; i < r->Rows; ++i) BlankAndMark(r, s, i, 0, r->Columns, attr);
      ClearSelection(c);
      break;
  }
}

void EraseInLine(Ctl c, State* s, int selector) {
  ControlRecord* r = c.rec();
  s->pendingWrap = false;
  const uint8_t attr = EraseAttr(r, s);
  const int row = r->cursorRow;
  switch (selector) {
    case 0:
      BlankAndMark(r, s, row, r->cursorCol, r->Columns, attr);
      break;
    case 1:
      BlankAndMark(r, s, row, 0, r->cursorCol + 1, attr);
      break;
    case 2:
      BlankAndMark(r, s, row, 0, r->Columns, attr);
      break;
  }
}

void ClearScreen(Ctl c, State* s) {
  ControlRecord* r = c.rec();
  if (!s->altActive) PushToScrollback(c, r->Rows);
  r = c.rec();
  BlankRows(r, 0, r->Rows, EraseAttr(r, s));
  MarkAllDirty(r, s);
  ClearSelection(c);
}

// DECALN: the screen filled with E, margins reset, the cursor home.
void AlignmentPattern(Ctl c, State* s) {
  ControlRecord* r = c.rec();
  if (!s->altActive) PushToScrollback(c, r->Rows);
  r = c.rec();
  const size_t cells = size_t(r->Rows) * size_t(r->Columns);
  memset(r->screenChars, 'E', cells);
  memset(r->screenAttrs, Compose(Pen{}, uint8_t(r->normalAttr), s->screenReverse), cells);
  if (HasCells(r)) FillWith(r->screenCells, cells, Cell('E'));
  s->top = 0;
  s->bottom = int16_t(r->Rows - 1);
  s->origin = false;
  MoveTo(r, s, 0, 0);
  MarkAllDirty(r, s);
}

// Every cell on the screen changes between normal and reverse at once; what is
// written afterwards is composed for the screen as it is. The colours change
// places and the bright bits stay where they are, so that a bold character (a
// bright foreground) stays a bold character on the light screen, as Compose makes
// one written there; a bright colour that no rendition made is taken for bold.
void SetScreenReverse(Ctl c, State* s, bool on) {
  ControlRecord* r = c.rec();
  if (s->screenReverse == on) return;
  s->screenReverse = on;
  const size_t cells = size_t(r->Rows) * size_t(r->Columns);
  for (size_t i = 0; i < cells; ++i) {
    const uint8_t a = r->screenAttrs[i];
    r->screenAttrs[i] = uint8_t((a & 0x07) << 4 | (a >> 4 & 0x07) | (a & 0x88));
  }
  r->currentAttr = CurrentAttr(r, s);
  MarkAllDirty(r, s);
}

// ---- alternate screen ------------------------------------------------------------------------

void EnterAltScreen(Ctl c, State* s, bool clear) {
  ControlRecord* r = c.rec();
  if (s->altActive) {
    if (clear) {
      BlankRows(r, 0, r->Rows, EraseAttr(r, s));
      MarkAllDirty(r, s);
    }
    return;
  }
  const size_t cells = size_t(r->Rows) * size_t(r->Columns);
  try {
    s->mainChars.assign(r->screenChars, r->screenChars + cells);
    s->mainAttrs.assign(r->screenAttrs, r->screenAttrs + cells);
    if (HasCells(r))
      s->mainCells.assign(r->screenCells, r->screenCells + cells);
    else
      s->mainCells.clear();
  } catch (const std::bad_alloc&) {
    s->mainChars.clear();
    s->mainAttrs.clear();
    s->mainCells.clear();
    return;   // without memory for the main screen there is no alternate one
  }
  s->mainRows = r->Rows;
  s->mainCols = r->Columns;
  s->altActive = true;
  if (clear) BlankRows(r, 0, r->Rows, EraseAttr(r, s));
  MarkAllDirty(r, s);
}

// The main screen comes back as it was left, cut or padded to the screen's size now.
void LeaveAltScreen(Ctl c, State* s) {
  ControlRecord* r = c.rec();
  if (!s->altActive) return;
  s->altActive = false;
  BlankRows(r, 0, r->Rows, EraseAttr(r, s));
  const int rows = std::min<int>(r->Rows, s->mainRows), cols = std::min<int>(r->Columns, s->mainCols);
  for (int i = 0; i < rows; ++i) {
    memcpy(CharsAt(r, i, 0), s->mainChars.data() + size_t(i) * size_t(s->mainCols), size_t(cols));
    memcpy(AttrsAt(r, i, 0), s->mainAttrs.data() + size_t(i) * size_t(s->mainCols), size_t(cols));
    Cell* cells = CellsAt(r, i, 0);
    if (!cells) continue;
    if (s->mainCells.empty()) {
      // The cells came after the screen was left: the 8-bit form is all there is.
      for (int j = 0; j < cols; ++j) cells[j] = FromFontCode(*CharsAt(r, i, j), s->oemFont);
    } else {
      memcpy(cells, s->mainCells.data() + size_t(i) * size_t(s->mainCols), size_t(cols) * sizeof(Cell));
    }
  }
  s->mainChars.clear();
  s->mainChars.shrink_to_fit();
  s->mainAttrs.clear();
  s->mainAttrs.shrink_to_fit();
  s->mainCells.clear();
  s->mainCells.shrink_to_fit();
  MarkAllDirty(r, s);
}

}   // namespace vt220
