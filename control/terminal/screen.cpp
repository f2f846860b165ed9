// The screen and scroll-back buffers and plain character output. Every byte
// shown enters through WriteDisplay; text between escape sequences goes through
// TtyOutput, which draws a row only when the cursor leaves it and once per call.
#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "control/serial/arrivals.h"
#include "control/serial/serial.h"
#include "control/terminal/capture.h"
#include "control/terminal/cells.h"
#include "control/terminal/display.h"
#include "control/terminal/emulations.h"
#include "control/terminal/input.h"
#include "control/terminal/render.h"
#include "control/terminal/screen.h"

namespace {

constexpr uint8_t kSpace = 0x20;

// Special graphics set: bytes 0x60-0x7F shown as OEM codes.
constexpr uint8_t kSpecialGraphics[32] = {
    0x04, 0xDB, 0x1A, 0x1E, 0x1B, 0x18, 0xF8, 0xF1,   // 0x60
    0x19, 0x17, 0xD9, 0xBF, 0xDA, 0xC0, 0xC5, 0xC4,   // 0x68
    0xC4, 0xC4, 0xC4, 0xC4, 0xC3, 0xB4, 0xC1, 0xC2,   // 0x70
    0xB3, 0xF3, 0xF2, 0x14, 0xF7, 0x9C, 0xFA, 0x20,   // 0x78
};

// FastScroll: rows per scroll step by receive backlog, when the screen is tall enough.
struct FastStep {
  uint16_t backlog;
  int16_t rows;
};
constexpr FastStep kFastScroll[] = {{16000, 25}, {12000, 20}, {8000, 15}, {4000, 10}, {2000, 5}};

const char kBannerFormat[] = "VixComm Control Version %1.1i.%02.2i.%03.3i";
constexpr int kBannerCells = 32;

bool HasScreen(const ControlRecord* r) { return r->screenChars && r->screenAttrs; }
size_t Offset(const ControlRecord* r, int row) { return size_t(row) * size_t(r->Columns); }
uint8_t Attr(const ControlRecord* r) { return uint8_t(r->currentAttr & 0xFF); }

void ClampCursor(ControlRecord* r) {
  r->cursorRow = int16_t(std::clamp<int>(r->cursorRow, 0, r->Rows - 1));
  r->cursorCol = int16_t(std::clamp<int>(r->cursorCol, 0, r->Columns - 1));
}

void FreeBuffer(uint8_t*& p) {
  std::free(p);
  p = nullptr;
}

// One allocation more than asked, so that an empty buffer still exists.
uint8_t* Allocate(size_t n, uint8_t fill) {
  uint8_t* p = static_cast<uint8_t*>(std::malloc(n + 1));
  if (p) std::memset(p, fill, n + 1);
  return p;
}

// The scroll-back rows sit in blocks of twice their size. Pushing rows slides them
// forward through the block and copies in only the new ones; when the rows reach
// the end of the block, the kept ones move back to its start in one block move.
size_t ScrollBlockCells(size_t cells) { return 2 * cells; }

// Both scroll-back blocks for cells each, filled; false (nothing kept) when either fails.
bool AllocateScrollback(size_t cells, uint8_t attr, uint8_t** chars, uint8_t** attrs) {
  *chars = Allocate(ScrollBlockCells(cells), kSpace);
  *attrs = Allocate(ScrollBlockCells(cells), attr);
  if (*chars && *attrs) return true;
  FreeBuffer(*chars);
  FreeBuffer(*attrs);
  return false;
}

void FreeScrollback(ControlRecord* r) {
  FreeBuffer(r->scrollCharsBlock);
  FreeBuffer(r->scrollAttrsBlock);
  r->scrollChars = r->scrollAttrs = nullptr;
}

void FillBlankCells(Cell* cells, size_t n) { FillWith(cells, n, kBlankCell); }

void SetScrollback(ControlRecord* r, uint8_t* chars, uint8_t* attrs) {
  r->scrollChars = r->scrollCharsBlock = chars;
  r->scrollAttrs = r->scrollAttrsBlock = attrs;
}

// The 8-bit buffers only: the cells go with ResizeCells or FreeCells.
void ReleaseByteBuffers(ControlRecord* r) {
  FreeBuffer(r->screenChars);
  FreeBuffer(r->screenAttrs);
  FreeScrollback(r);
}

void LineFeed(Ctl c, ControlRecord* r) {
  RepaintCursorRow(c);
  if (r->cursorRow + 1 < r->Rows)
    ++r->cursorRow;
  else
    ScrollUp(c);
}

void FormFeed(Ctl c, ControlRecord* r) {
  PushToScrollback(c, r->Rows);
  size_t cells = Offset(r, r->Rows);
  std::memset(r->screenChars, kSpace, cells);
  std::memset(r->screenAttrs, Attr(r), cells);
  if (HasCells(r)) FillBlankCells(r->screenCells, cells);
  r->cursorRow = r->cursorCol = 0;
  ClearSelection(c);
  InvalidateRect(c.window, nullptr, 0);
  UpdateWindow(c.window);
}

void Tab(ControlRecord* r) {
  if (r->Emulation == kEmulationVt100 && r->tabStopsSet) {
    int end = std::min<int>(kTabStopCount, r->Columns);
    for (int i = r->cursorCol + 1; i < end; ++i) {
      if (r->tabStops[i]) {
        r->cursorCol = int16_t(i);
        return;
      }
    }
    return;
  }
  r->cursorCol = int16_t(std::min(r->cursorCol + 8 - r->cursorCol % 8, r->Columns - 1));
}

bool SpecialGraphicsInvoked(const ControlRecord* r) { return r->shiftIn ? r->g0Set == 2 : r->g1Set == 2; }

// The bytes TtyOutput acts on; every other byte is a character.
constexpr std::array<bool, 256> kControls = [] {
  std::array<bool, 256> controls{};
  for (uint8_t b : {0x07, 0x08, 0x09, 0x0A, 0x0C, 0x0D, 0x0E, 0x0F}) controls[b] = true;
  return controls;
}();

// The end of the text run that starts at from: the first control byte after it, or
// count. Every control byte is below 0x10 and text mostly far above, so eight
// bytes at a time are passed over while none of them is that low.
uint16_t TextRunEnd(const uint8_t* bytes, uint16_t from, uint16_t count) {
  constexpr uint64_t kOnes = 0x0101010101010101ull, kHighBits = 0x8080808080808080ull;
  uint16_t end = uint16_t(from + 1);
  for (;;) {
    for (; end + 8 <= count; end = uint16_t(end + 8)) {
      uint64_t word;
      std::memcpy(&word, bytes + end, 8);
      if ((word - 0x10 * kOnes) & ~word & kHighBits) break;   // some byte below 0x10
    }
    const uint16_t stop = uint16_t(std::min(end + 8, int(count)));
    while (end < stop && !kControls[bytes[end]]) ++end;
    if (end < stop || end == count) return end;
  }
}

// Moves the cursor on from the character just stored at it.
void Advance(Ctl c, ControlRecord* r) {
  if (r->cursorCol + 1 < r->Columns) {
    ++r->cursorCol;
    return;
  }
  // The row is full: wrap at once, unless VT100 wrapping is off.
  RepaintCursorRow(c);
  if (r->Emulation == kEmulationVt100 && !r->autoWrap) return;
  if (r->cursorRow + 1 < r->Rows)
    ++r->cursorRow;
  else
    ScrollUp(c);
  r->cursorCol = 0;
}

// Stores a run of characters from the cursor on: as much of it as fits the row in
// one copy, then the cursor moves on from the last one as after any character.
// Without wrapping the last column takes one character at a time, each drawn.
void PutCharacters(Ctl c, ControlRecord* r, const uint8_t* text, size_t n) {
  const bool graphics = SpecialGraphicsInvoked(r);
  while (n > 0) {
    const size_t k = std::min(n, size_t(r->Columns - r->cursorCol));
    const size_t cell = Offset(r, r->cursorRow) + size_t(r->cursorCol);
    uint8_t* chars = r->screenChars + cell;
    if (graphics) {
      for (size_t i = 0; i < k; ++i) {
        const uint8_t b = text[i];
        chars[i] = b >= 0x60 && b <= 0x7F ? kSpecialGraphics[b - 0x60] : b;
      }
    } else {
      std::memcpy(chars, text, k);
    }
    std::memset(r->screenAttrs + cell, Attr(r), k);
    r->cursorCol = int16_t(r->cursorCol + k - 1);
    Advance(c, r);
    text += k;
    n -= k;
  }
}

int16_t ScrollStep(const ControlRecord* r) {
  if (r->FastScroll != -1) return 1;
  for (const FastStep& step : kFastScroll) {
    if (r->receiveBacklog >= step.backlog) return r->Rows >= step.rows ? step.rows : 1;
  }
  return 1;
}

// A row's cells up to its last non-blank one, looked at a word at a time: a
// screen read goes through every cell.
int UsedCells(const uint8_t* row, int columns) {
  constexpr uint64_t kBlanks = 0x0101010101010101ull * kSpace;
  int used = columns;
  for (uint64_t word; used >= 8; used -= 8) {
    std::memcpy(&word, row + used - 8, 8);
    if (word != kBlanks) break;
  }
  while (used > 0 && row[used - 1] == kSpace) --used;
  return used;
}

// Rows as text: each without trailing spaces and followed by CR LF.
ERR RowsAsText(Ctl c, const uint8_t* chars, int rows, int columns, bool skipLeadingBlank, uint32_t* result) {
  size_t size = size_t(rows) * (size_t(columns) + 2);
  uint8_t* text = static_cast<uint8_t*>(std::malloc(size + 1));
  if (!text) return ERR_OUT_OF_MEMORY;
  size_t length = 0;
  bool leading = skipLeadingBlank;
  for (int i = 0; i < rows; ++i) {
    const uint8_t* row = chars + size_t(i) * size_t(columns);
    const int used = UsedCells(row, columns);
    if (leading && used == 0) continue;
    leading = false;
    std::memcpy(text + length, row, size_t(used));
    length += size_t(used);
    text[length++] = '\r';
    text[length++] = '\n';
  }
  uint32_t s = MakeResultText(c.control, text, length);
  std::free(text);
  if (!s) return ERR_OUT_OF_MEMORY;
  *result = s;
  return 0;
}

}   // namespace

void WriteDisplay(Ctl c, const uint8_t* bytes, uint16_t count) {
  if (count == 0) return;
  CaptureBytes(c, kCaptureBinary, bytes, count);
  switch (c.rec()->Emulation) {
    case kEmulationTty:
      TtyOutput(c, bytes, count);
      break;
    case kEmulationAnsi:
      AnsiWrite(c, bytes, count);
      break;
    case kEmulationVt52:
      Vt52Write(c, bytes, count);
      break;
    case kEmulationVt220:
      Vt220Write(c, bytes, count);
      break;
    default:
      Vt100Write(c, bytes, count);
      break;
  }
  PlaceCaret(c);
}

void WriteDisplayChunk(Ctl c, const uint8_t* bytes, uint16_t count, bool more) {
  if (!more) return WriteDisplay(c, bytes, count);
  Vt220DrawLater(c.rec(), true);
  WriteDisplay(c, bytes, count);
  // An event raised while the chunk was shown may have closed the control.
  if (c.alive()) Vt220DrawLater(c.rec(), false);
}

void FinishDisplay(Ctl c) {
  if (c.alive()) Vt220DrawNow(c);
}

void TtyOutput(Ctl c, const uint8_t* bytes, uint16_t count) {
  ControlRecord* r = c.rec();
  if (!HasScreen(r) || count == 0) return;
  CaptureBytes(c, kCaptureStandard, bytes, count);
  ClampCursor(r);
  for (uint16_t i = 0; i < count; ++i) {
    const uint8_t b = bytes[i];
    if (!kControls[b]) {
      const uint16_t end = TextRunEnd(bytes, i, count);
      PutCharacters(c, r, bytes + i, end - i);
      i = uint16_t(end - 1);
      continue;
    }
    switch (b) {
      case 0x07:
        MessageBeep(UINT(-1));
        break;
      case 0x08:
        if (r->cursorCol > 0) --r->cursorCol;
        if (r->Backspace == kBackspaceDestructive)
          r->screenChars[Offset(r, r->cursorRow) + size_t(r->cursorCol)] = kSpace;
        break;
      case 0x09:
        Tab(r);
        break;
      case 0x0A:
        LineFeed(c, r);
        break;
      case 0x0C:
        FormFeed(c, r);
        break;
      case 0x0D:
        r->cursorCol = 0;
        break;
      case 0x0E:
        if (r->Emulation == kEmulationVt100) r->shiftIn = 0;
        break;
      case 0x0F:
        if (r->Emulation == kEmulationVt100) r->shiftIn = 1;
        break;
    }
  }
  RepaintCursorRow(c);
  ScrollViewToCursor(c, 0);
}

void ScrollUp(Ctl c) {
  ControlRecord* r = c.rec();
  if (!HasScreen(r)) return;
  const int16_t n = ScrollStep(r);
  PushToScrollback(c, n);
  const size_t kept = Offset(r, r->Rows - n), moved = Offset(r, n);
  std::memmove(r->screenChars, r->screenChars + moved, kept);
  std::memmove(r->screenAttrs, r->screenAttrs + moved, kept);
  std::memset(r->screenChars + kept, kSpace, moved);
  std::memset(r->screenAttrs + kept, Attr(r), moved);
  if (HasCells(r)) {
    std::memmove(r->screenCells, r->screenCells + moved, kept * sizeof(Cell));
    FillBlankCells(r->screenCells + kept, moved);
  }
  if (r->SmoothScroll == -1) {
    r->FastScroll = 0;
    for (int i = 0; i < r->charHeight / 2; ++i) {
      ScrollWindow(c.window, 0, -2, nullptr, nullptr);
      UpdateWindow(c.window);
    }
  } else {
    ScrollWindow(c.window, 0, -n * r->charHeight, nullptr, nullptr);
    UpdateWindow(c.window);
  }
  r->cursorRow = int16_t(r->Rows - n);
  PlaceCaret(c);
}

void PushToScrollback(Ctl c, int16_t n) {
  ControlRecord* r = c.rec();
  if (r->CaptureMode == kCaptureVisible) CaptureRows(c, n);
  NoteRowsPushed(c, n);
  int m = std::min<int>({n, r->ScrollRows, r->Rows});
  if (!r->scrollChars || !r->scrollAttrs || !HasScreen(r) || m <= 0) return;
  const size_t kept = Offset(r, r->ScrollRows - m), moved = Offset(r, m);
  const size_t end = size_t(r->scrollChars - r->scrollCharsBlock) + Offset(r, r->ScrollRows);
  const bool cells = HasCells(r);
  if (end + moved <= ScrollBlockCells(Offset(r, r->ScrollRows))) {
    r->scrollChars += moved;   // the m oldest rows stay behind
    r->scrollAttrs += moved;
    if (cells) r->scrollCells += moved;
  } else {
    std::memmove(r->scrollCharsBlock, r->scrollChars + moved, kept);
    std::memmove(r->scrollAttrsBlock, r->scrollAttrs + moved, kept);
    r->scrollChars = r->scrollCharsBlock;
    r->scrollAttrs = r->scrollAttrsBlock;
    if (cells) {
      std::memmove(r->scrollCellsBlock, r->scrollCells + moved, kept * sizeof(Cell));
      r->scrollCells = r->scrollCellsBlock;
    }
  }
  std::memcpy(r->scrollChars + kept, r->screenChars, moved);
  std::memcpy(r->scrollAttrs + kept, r->screenAttrs, moved);
  if (cells) std::memcpy(r->scrollCells + kept, r->screenCells, moved * sizeof(Cell));
  ShiftSelection(c, int16_t(m));
  // Every scroll-back row now holds the text of the row below it: what the view
  // shows of the scroll-back must be drawn again (a scroll of the screen's rows
  // alone would leave it as it was).
  if (r->viewTop < 0 && r->charHeight > 0) {
    RECT shown{0, 0, OuterSize(c.window).cx, -r->viewTop * r->charHeight};
    InvalidateRect(c.window, &shown, 0);
  }
}

void RepaintCursorRow(Ctl c) {
  HDC dc = GetDC(c.window);
  PaintRows(c, dc, c.rec()->cursorRow, 1);
  ReleaseDC(c.window, dc);
}

ERR ResizeScreen(Ctl c, int16_t columns, int16_t rows) {
  ControlRecord* r = c.rec();
  r->selStartRow = r->selStartCol = r->selEndRow = r->selEndCol = r->anchorRow = r->anchorCol = 0;
  if (rows <= 0 || columns <= 0 || int32_t(columns) * rows >= 65535) return ERR_INVALID;

  const int16_t oldColumns = r->Columns, oldRows = r->Rows;
  if (r->Emulation == kEmulationNone) {
    ReleaseBuffers(r);
  } else if (!HasScreen(r) || columns != r->Columns || rows != r->Rows) {
    const size_t cells = size_t(columns) * size_t(rows);
    const size_t scrollCells = size_t(columns) * size_t(r->ScrollRows);
    uint8_t* chars = Allocate(cells, kSpace);
    uint8_t* attrs = Allocate(cells, Attr(r));
    uint8_t *sChars = nullptr, *sAttrs = nullptr;
    if (!chars || !attrs || !AllocateScrollback(scrollCells, Attr(r), &sChars, &sAttrs)) {
      std::free(chars), std::free(attrs), std::free(sChars), std::free(sAttrs);
      return ERR_OUT_OF_MEMORY;
    }
    if (cells > kBannerCells && HostMode() != MODE_RUN) {
      char banner[64];
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat"   // the precision already pads with zeros
      std::snprintf(banner, sizeof banner, kBannerFormat, 2, 10, 7);
#pragma GCC diagnostic pop
      size_t n = std::min<size_t>(std::strlen(banner), kBannerCells);
      std::memcpy(chars, banner, n);
    }
    const size_t width = size_t(std::min(columns, r->Columns));
    if (HasScreen(r)) {
      for (int i = 0; i < std::min(rows, r->Rows); ++i) {
        std::memcpy(chars + size_t(i) * columns, r->screenChars + Offset(r, i), width);
        std::memcpy(attrs + size_t(i) * columns, r->screenAttrs + Offset(r, i), width);
      }
    }
    if (r->scrollChars && r->scrollAttrs) {
      for (int i = 0; i < r->ScrollRows; ++i) {
        std::memcpy(sChars + size_t(i) * columns, r->scrollChars + Offset(r, i), width);
        std::memcpy(sAttrs + size_t(i) * columns, r->scrollAttrs + Offset(r, i), width);
      }
    }
    ReleaseByteBuffers(r);
    r->screenChars = chars;
    r->screenAttrs = attrs;
    SetScrollback(r, sChars, sAttrs);
    r->Rows = rows;
    r->Columns = columns;
    ResizeCells(r, oldColumns, oldRows, r->ScrollRows);
    r->Rows = oldRows;
    r->Columns = oldColumns;
  }
  SyncCells(r);

  const bool sizeChanged = r->Rows != rows || r->Columns != columns;
  r->Rows = rows;
  r->Columns = columns;
  if (sizeChanged) TellScreenSize(c);
  r->cursorRow = std::min<int16_t>(r->cursorRow, int16_t(rows - 1));
  r->cursorCol = std::min<int16_t>(r->cursorCol, int16_t(columns - 1));
  LayoutScrollBars(c);
  if (c.rec()->AutoSize) FitWindowToScreen(c);
  if (HostVersion() != VB100_VERSION) HostMarkChanged(c.control);
  return 0;
}

ERR ResizeScrollback(Ctl c, int16_t rows) {
  ControlRecord* r = c.rec();
  if (rows == r->ScrollRows) return 0;
  const size_t cells = size_t(std::max<int16_t>(rows, 0)) * size_t(std::max<int16_t>(r->Columns, 0));
  uint8_t *chars, *attrs;
  if (!AllocateScrollback(cells, Attr(r), &chars, &attrs)) return ERR_OUT_OF_MEMORY;
  FreeScrollback(r);
  SetScrollback(r, chars, attrs);
  const int16_t oldRows = r->ScrollRows;
  r->ScrollRows = rows;
  ResizeCells(r, r->Columns, r->Rows, oldRows);
  LayoutScrollBars(c);
  return 0;
}

ERR ReadText(Ctl c, uint32_t* result) {
  const ControlRecord* r = c.rec();
  if (!HasScreen(r)) return ERR_ACCESS;
  return RowsAsText(c, r->screenChars, r->Rows, r->Columns, false, result);
}

ERR ReadScrollText(Ctl c, uint32_t* result) {
  const ControlRecord* r = c.rec();
  if (!r->scrollChars) return ERR_ACCESS;
  return RowsAsText(c, r->scrollChars, r->ScrollRows, r->Columns, true, result);
}

void ReleaseBuffers(ControlRecord* r) {
  ReleaseByteBuffers(r);
  FreeCells(r);
}

void FillCells(Ctl c, int32_t from, int32_t to, uint8_t attr) {
  ControlRecord* r = c.rec();
  if (!HasScreen(r)) return;
  const int32_t cells = int32_t(r->Rows) * r->Columns;
  from = std::clamp(from, 0, cells);
  to = std::clamp(to, 0, cells);
  if (from >= to) return;
  std::memset(r->screenChars + from, kSpace, size_t(to - from));
  std::memset(r->screenAttrs + from, attr, size_t(to - from));
  if (HasCells(r)) FillBlankCells(r->screenCells + from, size_t(to - from));
}
