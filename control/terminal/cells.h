// The Unicode cells of Emulation 5, kept beside the 8-bit characters and the
// attribute bytes every emulation has: per cell the character as Unicode and the
// renditions the attribute byte cannot hold. The 8-bit characters keep the font's
// best match, so every reader of the 8-bit form works as before; drawing and the
// UTF-8 readers take the cells. The cells exist only while Emulation is 5, for
// the screen and the scroll-back together (both or neither).
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>

#include "control/base/ctl.h"

// A cell: the character in the low 21 bits, the renditions above. Code 0 is the
// right half of a wide character, which the character on its left covers.
using Cell = uint32_t;
constexpr Cell kCodeMask = 0x1FFFFF;
constexpr Cell kWideTail = 0;
constexpr Cell kBlankCell = 0x20;

// Renditions. Bold, reverse and concealed also show in the attribute byte's
// colours; they are kept here as well so that the cell says what the program asked.
enum CellFlag : Cell {
  kCellBold = 1u << 21,
  kCellUnderline = 1u << 22,
  kCellDoubleUnderline = 1u << 23,
  kCellItalic = 1u << 24,
  kCellFaint = 1u << 25,
  kCellBlink = 1u << 26,
  kCellRapidBlink = 1u << 27,
  kCellStrike = 1u << 28,
  kCellConceal = 1u << 29,
  kCellReverse = 1u << 30,
};
constexpr Cell kCellFlags = ~kCodeMask;
constexpr Cell kCellBlinking = kCellBlink | kCellRapidBlink;

constexpr uint32_t CellCode(Cell c) { return c & kCodeMask; }

// n cells of one value: the first few one by one, then copies of what is filled
// already, doubling, so that a screen of blanks goes at memcpy's speed.
inline void FillWith(Cell* cells, size_t n, Cell value) {
  size_t done = std::min<size_t>(n, 16);
  for (size_t i = 0; i < done; ++i) cells[i] = value;
  while (done < n) {
    const size_t more = std::min(done, n - done);
    std::memcpy(cells + done, cells, more * sizeof(Cell));
    done += more;
  }
}

inline bool HasCells(const ControlRecord* r) { return r->screenCells && r->scrollCellsBlock; }

// The cells of a whole-buffer row (as RowChars), null without cells or outside the buffers.
inline const Cell* RowCells(const ControlRecord* r, int row) {
  if (!HasCells(r)) return nullptr;
  if (row >= 0) return r->screenChars && row < r->Rows ? r->screenCells + row * r->Columns : nullptr;
  return r->scrollChars && row >= -r->ScrollRows ? r->scrollCells + (r->ScrollRows + row) * r->Columns : nullptr;
}

// Makes or drops the cells as Emulation says: made from the 8-bit characters as
// the font shows them, dropped outside Emulation 5. Without memory there are none,
// and the emulation shows the 8-bit characters.
void SyncCells(ControlRecord* r);
void FreeCells(ControlRecord* r);
// The whole screen's cells move up n rows: its first n rows are dropped and its
// last n hold what they held before (the caller blanks them).
void ScrollScreenCells(ControlRecord* r, int n);
// Resizes the cells with the screen and scroll-back (their 8-bit buffers already
// have the new size); rows keep what they held as far as it fits.
void ResizeCells(ControlRecord* r, int16_t oldColumns, int16_t oldRows, int16_t oldScrollRows);

// UTF-8 of cells [from, to) of a whole-buffer row, trailing blanks included; the
// 8-bit characters as the font shows them where the row has no cells.
void AppendRowUtf8(const ControlRecord* r, int row, int from, int to, std::string* out);
// Text for the desktop (the clipboard, the session bus), in UTF-8 with the line
// ends of the 8-bit reads (CR LF): the screen, the scroll-back and the selection,
// as Text, ScrollText and SelText give them.
std::string ScreenTextUtf8(const ControlRecord* r);
std::string ScrollTextUtf8(const ControlRecord* r);
std::string SelectionTextUtf8(const ControlRecord* r);

// Draws columns [from, to) of a whole-buffer row from its cells at x, y (cells
// must exist), stopping once x reaches limit; returns the x after the last run and
// sets *lastBg to the palette index of its background.
int PaintCells(const ControlRecord* r, HDC dc, int row, int from, int to, int x, int y, int limit, int* lastBg);
// Whether a cell's character shows now: not while concealed, nor in the dark
// phase of its blinking.
bool CellTextShown(const ControlRecord* r, Cell cell);
// After drawing: starts the blink timer when a blinking cell was drawn or the
// caret blinks (one phase for both: the caret is lit while slow blinking
// shows), at the pace they need; it stops once nothing blinks in a window
// that is seen.
void StartBlinkIfDrawn(Ctl c);
// Emulation 5 blinks its caret itself: created (the focus came), the layer's
// own blinking is turned off; moved, a caret hidden by the blink shows at once;
// destroyed, nothing is left to show again.
enum class CaretChange : uint8_t { Created, Moved, Destroyed };
void Vt220CaretChanged(Ctl c, CaretChange change);
