// Screen operations of the VT220 emulation: characters with the deferred wrap and
// insert mode, the scrolling region, inserting and deleting lines and characters,
// erasing, the alternate screen and reverse screen. Rows changed are drawn once per
// output block (FlushDirty); a scroll of the whole screen moves the window's pixels
// as plain output does. Rows reach the scroll-back (and a Visible capture) only
// when the region is the whole main screen.
#include <algorithm>
#include <cstring>

#include "vt220.h"

namespace vt220 {
namespace {

constexpr uint8_t kSpace = 0x20;

uint8_t* CharsAt(ControlRecord* r, int row, int col) { return r->screenChars + size_t(row) * size_t(r->Columns) + size_t(col); }
uint8_t* AttrsAt(ControlRecord* r, int row, int col) { return r->screenAttrs + size_t(row) * size_t(r->Columns) + size_t(col); }

}  // namespace

bool AllAre(const uint8_t* bytes, uint8_t value, size_t n) {
  for (size_t i = 0; i < n; ++i)
    if (bytes[i] != value) return false;
  return true;
}

namespace {

void Blank(ControlRecord* r, int row, int from, int to, uint8_t attr) {
  if (from >= to) return;
  memset(CharsAt(r, row, from), kSpace, size_t(to - from));
  memset(AttrsAt(r, row, from), attr, size_t(to - from));
}

// Erases part of a row and marks the row for drawing, unless it was blank in
// that attribute already: a program that clears what is clear draws nothing.
void BlankAndMark(ControlRecord* r, State* s, int row, int from, int to, uint8_t attr) {
  if (from >= to) return;
  const size_t n = size_t(to - from);
  if (AllAre(CharsAt(r, row, from), kSpace, n) && AllAre(AttrsAt(r, row, from), attr, n)) return;
  Blank(r, row, from, to, attr);
  MarkDirty(s, row, row + 1);
}

void BlankRows(ControlRecord* r, int from, int to, uint8_t attr) {
  if (from >= to) return;
  const size_t cells = size_t(to - from) * size_t(r->Columns);
  memset(CharsAt(r, from, 0), kSpace, cells);
  memset(AttrsAt(r, from, 0), attr, cells);
}

bool InRegion(const ControlRecord* r, const State* s) { return r->cursorRow >= s->top && r->cursorRow <= s->bottom; }

}  // namespace

void MarkDirty(State* s, int from, int to) {
  from = std::max(from, 0);
  to = std::min(to, int(s->dirty.size()));
  if (from >= to) return;
  memset(s->dirty.data() + from, 1, size_t(to - from));
  if (s->dirtyFrom == s->dirtyTo) {
    s->dirtyFrom = int16_t(from);
    s->dirtyTo = int16_t(to);
  } else {
    s->dirtyFrom = int16_t(std::min<int>(s->dirtyFrom, from));
    s->dirtyTo = int16_t(std::max<int>(s->dirtyTo, to));
  }
}

void MarkAllDirty(ControlRecord* r, State* s) { MarkDirty(s, 0, r->Rows); }

// Each run of changed rows is drawn once; the rows between them are left alone.
void FlushDirty(Ctl c, State* s) {
  if (s->dirtyFrom == s->dirtyTo) return;
  const int from = s->dirtyFrom, to = std::min<int>(s->dirtyTo, int(s->dirty.size()));
  s->dirtyFrom = s->dirtyTo = 0;
  HDC dc = GetDC(c.window);
  for (int row = from; row < to;) {
    if (!s->dirty[size_t(row)]) {
      ++row;
      continue;
    }
    int end = row;
    while (end < to && s->dirty[size_t(end)]) s->dirty[size_t(end++)] = 0;
    PaintRows(c, dc, int16_t(row), int16_t(end - row));
    row = end;
  }
  ReleaseDC(c.window, dc);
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
    do ++col; while (col < last && !(size_t(col) < s->tabs.size() && s->tabs[size_t(col)]));
  }
  for (; n < 0 && col > 0; ++n) {
    do --col; while (col > 0 && !(size_t(col) < s->tabs.size() && s->tabs[size_t(col)]));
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
    const size_t kept = size_t(height - n) * cols;
    memmove(CharsAt(r, top, 0), CharsAt(r, top + n, 0), kept);
    memmove(AttrsAt(r, top, 0), AttrsAt(r, top + n, 0), kept);
    BlankRows(r, bottom + 1 - n, bottom + 1, attr);
    if (whole) {
      // The rows drawn so far move with the pixels; only the new ones are drawn.
      FlushDirty(c, s);
      ScrollWindow(c.window, 0, -n * r->charHeight, nullptr, nullptr);
      MarkDirty(s, bottom + 1 - n, bottom + 1);
    } else {
      MarkDirty(s, top, bottom + 1);
    }
  } else {
    const int m = -n;
    const size_t kept = size_t(height - m) * cols;
    memmove(CharsAt(r, top + m, 0), CharsAt(r, top, 0), kept);
    memmove(AttrsAt(r, top + m, 0), AttrsAt(r, top, 0), kept);
    BlankRows(r, top, top + m, attr);
    MarkDirty(s, top, bottom + 1);
  }
}

}  // namespace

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

void PutChar(Ctl c, State* s, uint8_t code, int width) {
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
  }
  const uint8_t attr = uint8_t(r->currentAttr);
  const bool same = !s->insert && *CharsAt(r, row, col) == code && *AttrsAt(r, row, col) == attr &&
                    (width == 1 || (*CharsAt(r, row, col + 1) == kSpace && *AttrsAt(r, row, col + 1) == attr));
  *CharsAt(r, row, col) = code;
  *AttrsAt(r, row, col) = attr;
  if (width == 2) {
    *CharsAt(r, row, col + 1) = kSpace;   // the right half of a double-width character
    *AttrsAt(r, row, col + 1) = attr;
  }
  if (!same) MarkDirty(s, row, row + 1);
  s->lastChar = code;
  s->lastWidth = uint8_t(width);
  if (col + width >= r->Columns) {
    if (s->autoWrap) s->pendingWrap = true;
  } else {
    r->cursorCol = int16_t(col + width);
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
      break;
  }
}

void EraseInLine(Ctl c, State* s, int selector) {
  ControlRecord* r = c.rec();
  s->pendingWrap = false;
  const uint8_t attr = EraseAttr(r, s);
  const int row = r->cursorRow;
  switch (selector) {
    case 0: BlankAndMark(r, s, row, r->cursorCol, r->Columns, attr); break;
    case 1: BlankAndMark(r, s, row, 0, r->cursorCol + 1, attr); break;
    case 2: BlankAndMark(r, s, row, 0, r->Columns, attr); break;
  }
}

void ClearScreen(Ctl c, State* s) {
  ControlRecord* r = c.rec();
  if (!s->altActive) PushToScrollback(c, r->Rows);
  r = c.rec();
  BlankRows(r, 0, r->Rows, EraseAttr(r, s));
  MarkAllDirty(r, s);
}

// DECALN: the screen filled with E, margins reset, the cursor home.
void AlignmentPattern(Ctl c, State* s) {
  ControlRecord* r = c.rec();
  if (!s->altActive) PushToScrollback(c, r->Rows);
  r = c.rec();
  const size_t cells = size_t(r->Rows) * size_t(r->Columns);
  memset(r->screenChars, 'E', cells);
  memset(r->screenAttrs, Compose(Pen{}, uint8_t(r->normalAttr), s->screenReverse), cells);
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
  } catch (const std::bad_alloc&) {
    s->mainChars.clear();
    s->mainAttrs.clear();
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
  }
  s->mainChars.clear();
  s->mainChars.shrink_to_fit();
  s->mainAttrs.clear();
  s->mainAttrs.shrink_to_fit();
  MarkAllDirty(r, s);
}

}  // namespace vt220
