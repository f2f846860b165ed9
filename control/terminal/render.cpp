// Painting: colours and filters, rows drawn as runs of equal attribute, the caret,
// the font's cell size, and the paint, focus and font branches of the procedure.
#include <algorithm>
#include <bit>
#include <cstring>

#include "control/terminal/cells.h"
#include "control/terminal/display.h"
#include "control/terminal/emulations.h"
#include "control/terminal/render.h"
#include "control/terminal/screen.h"

const COLORREF kPalette[16] = {
    RGB(0, 0, 0),     RGB(0, 0, 128),     RGB(0, 128, 0),     RGB(0, 128, 128),   RGB(128, 0, 0), RGB(128, 0, 128),
    RGB(128, 128, 0), RGB(192, 192, 192), RGB(128, 128, 128), RGB(0, 0, 255),     RGB(0, 255, 0), RGB(0, 255, 255),
    RGB(255, 0, 0),   RGB(255, 0, 255),   RGB(255, 255, 0),   RGB(255, 255, 255),
};

constexpr COLORREF kNoScreenGrey = RGB(127, 127, 127);
constexpr int kBelowScreen = 0;   // palette index: black

uint8_t FilterColor(const ControlRecord* r, uint8_t a, int16_t filter) {
  const uint8_t fg = a & 0x0F, bg = a >> 4;
  const bool bright = a & 0x08;
  switch (filter) {
    case kFilterGrayscale:
      if (a == 0) return 0;
      if (fg == bg) return bright ? 0xFF : 0x77;
      if (bright) return bg == 0 ? 0x0F : 0x7F;
      return bg == 0 ? 0x07 : 0x70;
    case kFilterBlackWhite:
      if (a == 0) return 0;
      if (fg == bg) return 0xFF;
      if (fg == 0 || fg == 1 || fg == 8) return uint8_t(r->reverseAttr);
      return uint8_t(r->normalAttr);
    default:
      return a;
  }
}

static void FillArea(HDC dc, int left, int top, int right, int bottom, COLORREF color) {
  HBRUSH brush = CreateSolidBrush(color);
  RECT area{left, top, right, bottom};
  FillRect(dc, &area, brush);
  DeleteObject(brush);
}

// Every row drawn ends in a fill of a palette colour: its brush is kept.
static void FillPaletteArea(ControlRecord* r, HDC dc, int left, int top, int right, int bottom, int index) {
  uint32_t& id = r->fillBrushes[index];
  if (!id) id = IdFromHandle(CreateSolidBrush(kPalette[index]));
  RECT area{left, top, right, bottom};
  FillRect(dc, &area, HandleFromId<HBRUSH>(id));
}

void ReleaseFillBrushes(ControlRecord* r) {
  for (uint32_t& id : r->fillBrushes) {
    if (id) DeleteObject(HandleFromId<HBRUSH>(id));
    id = 0;
  }
}

// The end of the run of cells equal to attrs[j], up to end; sixteen, then eight
// cells at a time from j itself, as a row is mostly long runs.
int SameAttrEnd(const uint8_t* attrs, int j, int end) {
  const uint8_t a = attrs[j];
  const uint64_t all = 0x0101010101010101ull * a;
  int k = j;
  for (; k + 16 <= end; k += 16) {
    uint64_t words[2];
    std::memcpy(words, attrs + k, 16);
    if ((words[0] ^ all) | (words[1] ^ all)) break;
  }
  for (; k + 8 <= end; k += 8) {
    uint64_t word;
    std::memcpy(&word, attrs + k, 8);
    if (const uint64_t diff = word ^ all) {
      const int bits = std::endian::native == std::endian::little ? std::countr_zero(diff) : std::countl_zero(diff);
      return k + bits / 8;
    }
  }
  while (k < end && attrs[k] == a) ++k;
  return k;
}

// The colours a DC was last given in this paint, so that a row of many runs
// does not set them again for every run.
struct DcColours {
  COLORREF fg = 0, bg = 0;
  bool set = false;
  void Use(HDC dc, COLORREF text, COLORREF back) {
    if (!set || text != fg) SetTextColor(dc, text);
    if (!set || back != bg) SetBkColor(dc, back);
    fg = text, bg = back, set = true;
  }
};

// One row from x onwards while x < width, in runs of equal (selection-inverted)
// attribute; returns the x after the last run and sets the last background colour.
static int PaintRow(const ControlRecord* r, HDC dc, int row, int x, int y, int width, int* lastBg, DcColours* colours) {
  const uint8_t* chars = RowChars(r, row);
  const uint8_t* attrs = RowAttrs(r, row);
  if (!chars) return x;
  if (RowCells(r, row)) {
    colours->set = false;   // the cells set their own colours
    return PaintCells(r, dc, row, 0, r->Columns, x, y, width, lastBg);
  }
  const ColumnSpan sel = SelectedSpan(r, row);
  const int columns = r->Columns;
  const bool anySelected = sel.from < sel.to;
  auto attrAt = [&](int j) { return uint8_t(sel.contains(j) ? ~attrs[j] : attrs[j]); };
  for (int j = 0; j < columns && x < width;) {
    const uint8_t a = attrAt(j);
    int k = j + 1;
    if (anySelected)
      while (k < columns && attrAt(k) == a) ++k;
    else
      k = SameAttrEnd(attrs, j, columns);
    const char* text = reinterpret_cast<const char*>(chars + j);
    const int w = GetTextExtent(dc, text, k - j).cx;
    const uint8_t shown = r->ColorFilter == kFilterFullColor ? a : FilterColor(r, a, r->ColorFilter);
    *lastBg = shown >> 4;
    colours->Use(dc, kPalette[shown & 0x0F], kPalette[*lastBg]);
    RECT cell{x, y, x + w, y + r->charHeight};
    ExtTextOut(dc, x, y, ETO_OPAQUE | ETO_CLIPPED, &cell, text, k - j, nullptr);
    x += w;
    j = k;
  }
  return x;
}

namespace {

// PaintRows without the caret's hiding: for WM_PAINT, where BeginPaint has hidden it.
void DrawRows(Ctl c, HDC dc, int16_t first, int16_t count) {
  ControlRecord* r = c.rec();
  const SIZE outer = OuterSize(c.window);
  HGDIOBJ oldFont = SelectObject(dc, FontOf(r));

  int row = first, n = count;
  if (row < r->viewTop) {
    n -= r->viewTop - row;
    row = r->viewTop;
  }
  const int end = row + n;
  if (end > r->viewTop + r->pageRows || end > r->Rows - r->viewTop)
    n = std::min(std::max(r->viewTop + r->pageRows - row, 0), r->Rows - row);
  // Whatever the view says, draw only rows that exist.
  if (row < -r->ScrollRows) {
    n -= -r->ScrollRows - row;
    row = -r->ScrollRows;
  }
  n = std::max(std::min(n, r->Rows - row), 0);

  int lastBg = 0;   // palette index
  DcColours colours;
  for (int i = row; i < row + n; ++i) {
    const int y = (i - r->viewTop) * r->charHeight;
    const int x = PaintRow(r, dc, i, -r->viewLeft * r->charWidth, y, outer.cx, &lastBg, &colours);
    if (x < outer.cx) FillPaletteArea(r, dc, x, y, outer.cx, y + r->charHeight, lastBg);
  }
  if (row + n == r->Rows) {
    const int below = (r->Rows - r->viewTop) * r->charHeight;
    if (below < outer.cy) FillPaletteArea(r, dc, 0, below, outer.cx, outer.cy, kBelowScreen);
  }

  if (oldFont) SelectObject(dc, oldFont);
  StartBlinkIfDrawn(c);
}

}   // namespace

void PaintRows(Ctl c, HDC dc, int16_t first, int16_t count) {
  ControlRecord* r = c.rec();
  if (!r->screenChars) {
    const SIZE outer = OuterSize(c.window);
    FillArea(dc, 0, 0, outer.cx, outer.cy, kNoScreenGrey);
    return;
  }
  if (r->caretShown) HideCaret(c.window);
  DrawRows(c, dc, first, count);
  if (r->caretShown) ShowCaret(c.window);
}

static void MoveCaret(Ctl c, int x, int y) {
  POINT was{};
  if (GetCaretPos(&was) && was.x == x && was.y == y) return;
  SetCaretPos(x, y);
  Vt220CaretChanged(c, CaretChange::Moved);
}

void PlaceCaret(Ctl c) {
  const ControlRecord* r = c.rec();
  if (!r->caretShown) return;
  if (Vt220CaretHidden(r)) {
    MoveCaret(c, -10 - r->charWidth, -10 - r->charHeight);   // out of sight while the remote hides it
    return;
  }
  int x = -10;   // left of the view: out of sight
  if (r->cursorCol >= r->viewLeft) {
    const uint8_t* chars = RowChars(r, r->cursorRow);
    int extent = r->cursorCol * r->charWidth;
    if (chars && r->cursorCol > 0) {   // at the row's start (after every line feed) it is 0
      HDC dc = GetDC(c.window);
      HGDIOBJ old = SelectObject(dc, FontOf(r));
      extent = PrefixExtent(dc, chars, r->cursorCol);
      if (old) SelectObject(dc, old);
      ReleaseDC(c.window, dc);
    }
    x = extent - r->viewLeft * r->charWidth;
  }
  MoveCaret(c, x, (r->cursorRow - r->viewTop) * r->charHeight);
}

void MeasureFont(Ctl c) {
  HDC dc = GetDC(c.window);
  HGDIOBJ old = SelectObject(dc, FontOf(c.rec()));
  const SIZE cell = GetTextExtent(dc, "x", 1);
  if (old) SelectObject(dc, old);
  ReleaseDC(c.window, dc);
  ControlRecord* r = c.rec();
  r->charWidth = int16_t(cell.cx);
  r->charHeight = int16_t(cell.cy);
}

LRESULT OnPaint(Ctl c, UINT msg, WPARAM wp, LPARAM lp) {
  PAINTSTRUCT ps{};
  HDC dc = BeginPaint(c.window, &ps);
  const ControlRecord* r = c.rec();
  if (r->Emulation == kEmulationNone) {
    DrawIcon(dc, 0, 0, g_module.icon);
  } else if (r->charHeight > 0) {
    const int h = r->charHeight, top = ps.rcPaint.top, bottom = ps.rcPaint.bottom;
    const int16_t first = int16_t(top / h + r->viewTop), count = int16_t((h + bottom - 1) / h - top / h + 1);
    if (r->screenChars)
      DrawRows(c, dc, first, count);   // BeginPaint hid the caret
    else
      PaintRows(c, dc, first, count);
  }
  EndPaint(c.window, &ps);
  return DefaultProc(c, msg, wp, lp);
}

LRESULT OnPrintClient(Ctl c, LPARAM lp) {
  HDC dc = reinterpret_cast<HDC>(lp);
  const ControlRecord* r = c.rec();
  if (!dc || r->Emulation == kEmulationNone || r->charHeight <= 0) return 0;
  if (r->screenChars)
    DrawRows(c, dc, r->viewTop, r->pageRows);
  else
    PaintRows(c, dc, r->viewTop, r->pageRows);
  return 1;
}

void MakeCaret(Ctl c) {
  ControlRecord* r = c.rec();
  const int width = r->CursorType == kCursorBar ? 0 : r->charWidth;   // 0: the thin bar
  Vt220CaretChanged(c, CaretChange::Destroyed);
  CreateCaret(c.window, nullptr, width, r->charHeight);
  r->caretShown = 1;
  PlaceCaret(c);
  ShowCaret(c.window);
  Vt220CaretChanged(c, CaretChange::Created);
}

LRESULT OnSetFocus(Ctl c, UINT msg, WPARAM wp, LPARAM lp) {
  MakeCaret(c);
  Vt220FocusReport(c, true);
  return DefaultProc(c, msg, wp, lp);
}

LRESULT OnKillFocus(Ctl c, UINT msg, WPARAM wp, LPARAM lp) {
  HideCaret(c.window);
  DestroyCaret();
  Vt220CaretChanged(c, CaretChange::Destroyed);
  c.rec()->caretShown = 0;
  Vt220FocusReport(c, false);
  return DefaultProc(c, msg, wp, lp);
}

LRESULT OnSetFont(Ctl c, UINT msg, WPARAM wp, LPARAM lp) {
  c.rec()->font = wp;
  MeasureFont(c);
  LayoutScrollBars(c);
  FitWindowToScreen(c);
  InvalidateRect(c.window, nullptr, false);
  UpdateWindow(c.window);
  PlaceCaret(c);
  return DefaultProc(c, msg, wp, lp);
}

ERR WriteColorFilter(Ctl c, int16_t value) {
  if (c.rec()->ColorFilter == value) return 0;
  c.rec()->ColorFilter = value;
  InvalidateRect(c.window, nullptr, false);
  UpdateWindow(c.window);
  return 0;
}
