// Drawing Emulation 5's cells: runs of equal colours and renditions as UTF-8 cell
// text, wide characters as runs of their own, the renditions the colours cannot
// show (underline, double underline, strike-through as lines in the text colour,
// italic with the font's italic face, faint at half intensity, concealed and the
// dark phase of blinking as the background), and the blink timer, which runs only
// while a blinking cell was drawn and the window shows.
#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "control/terminal/cells.h"
#include "control/terminal/display.h"
#include "control/terminal/render.h"
#include "control/terminal/vt220.h"

namespace {

// Renditions that change how a run is drawn; bold and reverse are in its colours.
constexpr Cell kDrawnFlags = kCellUnderline | kCellDoubleUnderline | kCellItalic | kCellFaint | kCellBlink |
                             kCellRapidBlink | kCellStrike | kCellConceal;

constexpr UINT kBlinkTimerId = 0x5A01;
constexpr UINT kBlinkTickMs = 266;   // rapid blink turns every tick, slow blink every second (about 1 Hz)

bool IsWideHead(const Cell* cells, int j, int columns) {
  return j + 1 < columns && CellCode(cells[j]) != kWideTail && CellCode(cells[j + 1]) == kWideTail;
}

COLORREF Half(COLORREF fg, COLORREF bg) {
  return RGB((GetRValue(fg) + GetRValue(bg)) / 2, (GetGValue(fg) + GetGValue(bg)) / 2,
             (GetBValue(fg) + GetBValue(bg)) / 2);
}

// The italic face of each font a control drew with, made once.
HFONT ItalicOf(HFONT base) {
  static std::vector<std::pair<uint32_t, uint32_t>> made;
  const uint32_t id = IdFromHandle(base);
  for (const auto& [from, italic] : made)
    if (from == id) return HandleFromId<HFONT>(italic);
  LOGFONT lf{};
  if (!GetObjectFont(base, &lf)) return base;
  lf.lfItalic = 1;
  HFONT italic = CreateFontIndirect(&lf);
  if (!italic) return base;
  made.emplace_back(id, IdFromHandle(italic));
  return italic;
}

void Line(HDC dc, int left, int top, int right, int height, COLORREF colour) {
  HBRUSH brush = CreateSolidBrush(colour);
  RECT area{left, top, right, top + height};
  FillRect(dc, &area, brush);
  DeleteObject(brush);
}

}  // namespace

bool CellTextShown(const ControlRecord* r, Cell cell) {
  if (cell & kCellConceal) return false;
  const vt220::State* s = r->vt220;
  if (!s || !(cell & kCellBlinking)) return true;
  if (cell & kCellRapidBlink) return s->blinkTick % 2 == 0;
  return s->blinkTick % 4 < 2;
}

int PaintCells(const ControlRecord* r, HDC dc, int row, int from, int to, int x, int y, int limit, int* lastBg) {
  const Cell* cells = RowCells(r, row);
  const uint8_t* attrs = RowAttrs(r, row);
  if (!cells || !attrs) return x;
  vt220::State* s = r->vt220;
  const ColumnSpan sel = SelectedSpan(r, row);
  auto attrAt = [&](int j) { return uint8_t(sel.contains(j) ? ~attrs[j] : attrs[j]); };
  const int columns = r->Columns, h = r->charHeight, cw = r->charWidth;
  const int thick = std::max(1, h / 16);
  HFONT normal = FontOf(r);
  std::string text;
  for (int j = from; j < to && x < limit;) {
    const uint8_t a = attrAt(j);
    const Cell flags = cells[j] & kDrawnFlags;
    int k = j + 1;
    if (IsWideHead(cells, j, columns)) {
      k = j + 2;
    } else {
      while (k < to && attrAt(k) == a && (cells[k] & kDrawnFlags) == flags && !IsWideHead(cells, k, columns)) ++k;
    }
    text.clear();
    const bool shown = CellTextShown(r, flags);
    if (shown) {
      for (int i = j; i < k; ++i) {
        const uint32_t code = CellCode(cells[i]);
        if (code == kWideTail && i > j) continue;   // covered by the character before it
        AppendUtf8(code < 0x20 ? 0x20 : code, &text);
      }
    }
    if (s && (flags & kCellBlinking)) s->blinkDrawn = true;
    const uint8_t colours = r->ColorFilter == kFilterFullColor ? a : FilterColor(r, a, r->ColorFilter);
    const COLORREF bg = kPalette[colours >> 4];
    COLORREF fg = kPalette[colours & 0x0F];
    if (flags & kCellFaint) fg = Half(fg, bg);
    *lastBg = colours >> 4;
    SetTextColor(dc, fg);
    SetBkColor(dc, bg);
    const int w = (k - j) * cw;
    RECT area{x, y, x + w, y + h};
    HGDIOBJ old = (flags & kCellItalic) ? SelectObject(dc, ItalicOf(normal)) : nullptr;
    ExtTextOut(dc, x, y, ETO_OPAQUE | ETO_CLIPPED | ETO_CELLS, &area, text.data(), int(text.size()), nullptr);
    if (old) SelectObject(dc, old);
    if (shown) {
      if (flags & (kCellUnderline | kCellDoubleUnderline)) Line(dc, x, y + h - 1 - thick, x + w, thick, fg);
      if (flags & kCellDoubleUnderline) Line(dc, x, y + h - 1 - 3 * thick, x + w, thick, fg);
      if (flags & kCellStrike) Line(dc, x, y + (h - thick) / 2, x + w, thick, fg);
    }
    x += w;
    j = k;
  }
  return x;
}

namespace {

bool AnyBlinkingInView(const ControlRecord* r) {
  for (int row = r->viewTop; row < r->viewTop + r->pageRows; ++row) {
    const Cell* cells = RowCells(r, row);
    if (!cells) continue;
    for (int j = 0; j < r->Columns; ++j)
      if (cells[j] & kCellBlinking) return true;
  }
  return false;
}

void BlinkTick(HWND w, UINT, UINT id, uint32_t) {
  const HCTL control = HostControlFromWindow(w);
  ControlRecord* r = control ? Rec(control) : nullptr;
  vt220::State* s = r ? r->vt220 : nullptr;
  if (!s || !HasCells(r) || !IsWindowVisible(w) || !AnyBlinkingInView(r)) {
    KillTimer(w, id);
    if (s) {
      s->blinkTimer = false;
      s->blinkTick = 0;
    }
    return;
  }
  ++s->blinkTick;
  // Only rows that blink are drawn again.
  const Ctl c{control, w};
  HDC dc = GetDC(w);
  for (int row = r->viewTop; row < r->viewTop + r->pageRows; ++row) {
    const Cell* cells = RowCells(r, row);
    if (cells && std::any_of(cells, cells + r->Columns, [](Cell cell) { return cell & kCellBlinking; }))
      PaintRows(c, dc, int16_t(row), 1);
  }
  ReleaseDC(w, dc);
}

}  // namespace

void StartBlinkIfDrawn(Ctl c) {
  vt220::State* s = c.rec()->vt220;
  if (!s || !s->blinkDrawn) return;
  s->blinkDrawn = false;
  if (s->blinkTimer || !IsWindowVisible(c.window)) return;
  s->blinkTimer = SetTimer(c.window, kBlinkTimerId, kBlinkTickMs, BlinkTick) != 0;
}
