// Emulation 5's Unicode cells: made from and kept with the 8-bit buffers, and the
// UTF-8 text the desktop reads from them.
#include "control/terminal/cells.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "control/terminal/display.h"
#include "control/terminal/vt220.h"

namespace {

Cell* AllocateCells(size_t n) { return static_cast<Cell*>(std::malloc((n + 1) * sizeof(Cell))); }

// What each 8-bit character shows in the control's font, as a cell.
void FromChars(Cell* to, const uint8_t* chars, size_t n, bool oem) {
  Cell table[256];
  for (int b = 0; b < 256; ++b) table[b] = vt220::FromFontCode(uint8_t(b), oem);
  for (size_t i = 0; i < n; ++i) to[i] = table[chars[i]];
}

}   // namespace

void FreeCells(ControlRecord* r) {
  std::free(r->screenCellsBlock);
  std::free(r->scrollCellsBlock);
  r->screenCells = r->screenCellsBlock = r->scrollCells = r->scrollCellsBlock = nullptr;
}

void ScrollScreenCells(ControlRecord* r, int n) {
  if (!HasCells(r) || n <= 0 || n > r->Rows) return;
  const size_t cols = size_t(r->Columns), cells = cols * size_t(r->Rows), moved = cols * size_t(n);
  const size_t at = size_t(r->screenCells - r->screenCellsBlock);
  if (at + moved <= cells) {
    r->screenCells += moved;   // the rows that left stay behind; the new ones hold what was there
  } else {
    std::memmove(r->screenCellsBlock, r->screenCells + moved, (cells - moved) * sizeof(Cell));
    r->screenCells = r->screenCellsBlock;
  }
}

void ResizeCells(ControlRecord* r, int16_t oldColumns, int16_t oldRows, int16_t oldScrollRows) {
  Cell* oldScreen = r->screenCells;
  Cell* oldScreenBlock = r->screenCellsBlock;
  Cell* oldScroll = r->scrollCells;
  Cell* oldBlock = r->scrollCellsBlock;
  const bool hadCells = oldScreen && oldBlock;
  r->screenCells = r->screenCellsBlock = r->scrollCells = r->scrollCellsBlock = nullptr;
  const bool want = r->Emulation == kEmulationVt220 && r->screenChars && r->scrollCharsBlock;
  if (want) {
    const size_t cols = size_t(std::max<int16_t>(r->Columns, 0));
    const size_t cells = cols * size_t(std::max<int16_t>(r->Rows, 0));
    const size_t scrollCells = cols * size_t(std::max<int16_t>(r->ScrollRows, 0));
    // Twice the screen, and the one cell past its end, wherever it starts.
    Cell* screen = AllocateCells(2 * cells);
    Cell* block = AllocateCells(2 * scrollCells);
    if (screen && block) {
      const bool oem = vt220::OemFont(r);
      FromChars(screen, r->screenChars, cells + 1, oem);
      FromChars(block, r->scrollCharsBlock, 2 * scrollCells + 1, oem);
      r->screenCells = r->screenCellsBlock = screen;
      r->scrollCellsBlock = block;
      r->scrollCells = block + (r->scrollChars - r->scrollCharsBlock);
      if (hadCells) {
        // What the old cells held wins over the 8-bit form, which lost the characters
        // the font lacks.
        const size_t width = size_t(std::min(oldColumns, r->Columns));
        for (int i = 0; i < std::min(oldRows, r->Rows); ++i)
          std::memcpy(screen + size_t(i) * cols, oldScreen + size_t(i) * size_t(oldColumns), width * sizeof(Cell));
        if (oldScrollRows == r->ScrollRows)
          for (int i = 0; i < r->ScrollRows; ++i)
            std::memcpy(r->scrollCells + size_t(i) * cols, oldScroll + size_t(i) * size_t(oldColumns),
                        width * sizeof(Cell));
      }
    } else {
      std::free(screen);
      std::free(block);
    }
  }
  std::free(oldScreenBlock);
  std::free(oldBlock);
}

void SyncCells(ControlRecord* r) {
  if (r->Emulation != kEmulationVt220) {
    FreeCells(r);
  } else if (!HasCells(r)) {
    FreeCells(r);
    ResizeCells(r, r->Columns, r->Rows, r->ScrollRows);
  }
}

void AppendRowUtf8(const ControlRecord* r, int row, int from, int to, std::string* out) {
  const Cell* cells = RowCells(r, row);
  const uint8_t* chars = RowChars(r, row);
  from = std::max(from, 0);
  to = std::min<int>(to, r->Columns);
  if (!chars) return;
  const bool oem = !cells && vt220::OemFont(r);
  for (int j = from; j < to; ++j) {
    const uint32_t code = cells ? CellCode(cells[j]) : vt220::FromFontCode(chars[j], oem);
    if (code != kWideTail) vt220::AppendUtf8(out, code);
  }
}

namespace {

// Rows as the 8-bit reads give them: each without trailing blanks, followed by
// CR LF; the scroll-back without its leading blank rows.
std::string RowsUtf8(const ControlRecord* r, int first, int count, bool skipLeadingBlank) {
  std::string text;
  bool leading = skipLeadingBlank;
  for (int i = first; i < first + count; ++i) {
    const uint8_t* chars = RowChars(r, i);
    if (!chars) continue;
    int used = r->Columns;
    while (used > 0 && chars[used - 1] == ' ') --used;
    if (leading && used == 0) continue;
    leading = false;
    AppendRowUtf8(r, i, 0, used, &text);
    text += "\r\n";
  }
  return text;
}

}   // namespace

std::string ScreenTextUtf8(const ControlRecord* r) { return RowsUtf8(r, 0, r->Rows, false); }

std::string ScrollTextUtf8(const ControlRecord* r) { return RowsUtf8(r, -r->ScrollRows, r->ScrollRows, true); }

// The same cells SelText takes: from the start column to the end one, trailing
// blanks of each row left out.
std::string SelectionTextUtf8(const ControlRecord* r) {
  std::string text;
  for (int i = r->selStartRow; i <= r->selEndRow; ++i) {
    const uint8_t* chars = RowChars(r, i);
    int j = r->Columns - 1;
    while (j >= 0 && (!chars || chars[j] == ' ')) --j;
    const int g = std::min(i == r->selStartRow ? int(r->selStartCol) : 0, j);
    if (i == r->selEndRow) j = std::min(j, int(r->selEndCol));
    const ColumnSpan span = SelectedSpan(r, i);
    const int n = std::max(j - g, 0) + (j >= 0 && span.contains(j) ? 1 : 0);
    if (n > 0) AppendRowUtf8(r, i, g, g + n, &text);
    if (i != r->selEndRow) text += "\r\n";
  }
  return text;
}
