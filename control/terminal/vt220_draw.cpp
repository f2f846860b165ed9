// Drawing Emulation 5's cells: runs of equal colours and renditions as UTF-8 cell
// text, wide characters as runs of their own, the renditions the colours cannot
// show (underline, double underline, strike-through as lines in the text colour,
// italic with the font's italic face, faint at half intensity, concealed and the
// dark phase of blinking as the background), and the blink timer, which runs only
// while a blinking cell was drawn and the window shows.
#include <algorithm>
#include <cstring>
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
// A caret left alone this long (and no text blinking) stops blinking, lit, until
// it moves: a terminal nobody uses is not woken twice a second for it.
constexpr int kCaretRestTicks = 10000 / (2 * kBlinkTickMs);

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

}   // namespace

bool CellTextShown(const ControlRecord* r, Cell cell) {
  if (cell & kCellConceal) return false;
  const vt220::State* s = r->vt220;
  if (!s || !(cell & kCellBlinking)) return true;
  if (cell & kCellRapidBlink) return s->blinkTick % 2 == 0;
  return s->blinkTick % 4 < 2;
}

namespace {

// The UTF-8 of a character into out (room for four bytes); returns its length.
int EncodeUtf8(uint32_t code, char* out) {
  if (code < 0x80) {
    out[0] = char(code);
    return 1;
  }
  if (code < 0x800) {
    out[0] = char(0xC0 | code >> 6);
    out[1] = char(0x80 | (code & 0x3F));
    return 2;
  }
  if (code < 0x10000) {
    out[0] = char(0xE0 | code >> 12);
    out[1] = char(0x80 | (code >> 6 & 0x3F));
    out[2] = char(0x80 | (code & 0x3F));
    return 3;
  }
  out[0] = char(0xF0 | code >> 18);
  out[1] = char(0x80 | (code >> 12 & 0x3F));
  out[2] = char(0x80 | (code >> 6 & 0x3F));
  out[3] = char(0x80 | (code & 0x3F));
  return 4;
}

// The end of the cells from k on, up to end, that are printable ASCII of the given
// renditions (flags, of kDrawnFlags), two cells to a word, as most of a screen is
// such cells. Below 0x20 a cell holds only the right half of a wide character.
int PlainEnd(const Cell* cells, int k, int end, Cell flags) {
  constexpr Cell kSame = ~Cell(0x7F | kCellBold | kCellReverse);   // must equal flags: no code above 0x7F
  constexpr uint64_t kSame2 = uint64_t(kSame) << 32 | kSame;
  const uint64_t flags2 = uint64_t(flags) << 32 | flags;
  for (; k + 2 <= end; k += 2) {
    uint64_t two;
    std::memcpy(&two, cells + k, sizeof two);
    if ((two & kSame2) != flags2 || !(two & 0x60) || !(two & (uint64_t(0x60) << 32))) break;
  }
  while (k < end && (cells[k] & kSame) == flags && (cells[k] & 0x60)) ++k;
  return k;
}

}   // namespace

int PaintCells(const ControlRecord* r, HDC dc, int row, int from, int to, int x, int y, int limit, int* lastBg) {
  const Cell* cells = RowCells(r, row);
  const uint8_t* attrs = RowAttrs(r, row);
  if (!cells || !attrs) return x;
  vt220::State* s = r->vt220;
  const ColumnSpan sel = SelectedSpan(r, row);
  const bool anySelected = sel.from < sel.to;
  auto attrAt = [&](int j) { return uint8_t(anySelected && sel.contains(j) ? ~attrs[j] : attrs[j]); };
  const int columns = r->Columns, h = r->charHeight, cw = r->charWidth;
  const int thick = std::max(1, h / 16);
  HFONT normal = FontOf(r);
  // One buffer for every run's text: a flood draws rows by the thousand.
  static std::string text;
  if (text.size() < size_t(columns) * 4) text.resize(size_t(columns) * 4);
  bool coloursSet = false;
  COLORREF lastFg = 0, lastBack = 0;
  int attrEnd = from;   // where the attribute of the run before ends: runs of other renditions share it
  for (int j = from; j < to && x < limit;) {
    const uint8_t a = attrAt(j);
    const Cell flags = cells[j] & kDrawnFlags;
    // The run and its text in one pass: it ends at another colour or rendition,
    // and before a wide character, which is a run of its own.
    char* out = text.data();
    const char* runText = out;
    int k = j, length = 0;
    // Most runs are printable ASCII, whose 8-bit characters are the same bytes.
    if (anySelected)
      attrEnd = to;
    else if (j >= attrEnd)
      attrEnd = SameAttrEnd(attrs, j, to);
    const int plainEnd = PlainEnd(cells, j, attrEnd, flags);
    if (plainEnd > j && (plainEnd == attrEnd || (cells[plainEnd] & kDrawnFlags) != flags) && !anySelected) {
      k = plainEnd;
      length = k - j;
      runText = reinterpret_cast<const char*>(RowChars(r, row)) + j;
    } else if (IsWideHead(cells, j, columns)) {
      length = EncodeUtf8(CellCode(cells[j]), out);
      k = j + 2;
    } else {
      int lastLength = 0;
      if (plainEnd > j + 1 && !anySelected) {
        // Printable ASCII up to a character beyond it (a line drawing one, say):
        // the 8-bit characters are the same bytes. The last of them may begin a
        // wide character's run, so it goes the slow way.
        length = plainEnd - 1 - j;
        std::memcpy(out, RowChars(r, row) + j, size_t(length));
        k = plainEnd - 1;
      }
      for (; k < to; ++k) {
        const Cell cell = cells[k];
        const uint32_t code = CellCode(cell);
        if ((cell & kDrawnFlags) != flags || attrAt(k) != a) break;
        if (code == kWideTail && k > j) {
          // The cell before is the wide character's left half: it starts the next run.
          if (k - 1 > j && CellCode(cells[k - 1]) != kWideTail) {
            --k;
            length -= lastLength;
          }
          break;
        }
        if (code < 0x80) {
          out[length] = code < 0x20 ? ' ' : char(code);   // a right half without its left one: blank
          lastLength = 1;
        } else {
          lastLength = EncodeUtf8(code, out + length);
        }
        length += lastLength;
      }
    }
    const bool shown = CellTextShown(r, flags);
    if (!shown) length = 0;
    if (s && (flags & kCellBlinking)) s->blinkDrawn = true;
    const uint8_t colours = r->ColorFilter == kFilterFullColor ? a : FilterColor(r, a, r->ColorFilter);
    const COLORREF bg = kPalette[colours >> 4];
    COLORREF fg = kPalette[colours & 0x0F];
    if (flags & kCellFaint) fg = Half(fg, bg);
    *lastBg = colours >> 4;
    if (!coloursSet || fg != lastFg) SetTextColor(dc, fg);
    if (!coloursSet || bg != lastBack) SetBkColor(dc, bg);
    coloursSet = true;
    lastFg = fg;
    lastBack = bg;
    const int w = (k - j) * cw;
    RECT area{x, y, x + w, y + h};
    HGDIOBJ old = (flags & kCellItalic) ? SelectObject(dc, ItalicOf(normal)) : nullptr;
    ExtTextOut(dc, x, y, ETO_OPAQUE | ETO_CLIPPED | ETO_CELLS, &area, runText, length, nullptr);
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

// What blinks in view: kCellBlink and kCellRapidBlink, as found.
Cell BlinkingInView(const ControlRecord* r) {
  Cell found = 0;
  for (int row = r->viewTop; row < r->viewTop + r->pageRows && found != kCellBlinking; ++row) {
    const Cell* cells = RowCells(r, row);
    if (!cells) continue;
    for (int j = 0; j < r->Columns; ++j) found |= cells[j] & kCellBlinking;
  }
  return found;
}

// Shown, and its top-level window not minimized.
bool Seen(HWND w) {
  if (!IsWindowVisible(w)) return false;
  HWND top = w;
  while ((GetWindowStyle(top) & WS_CHILD) && GetParent(top)) top = GetParent(top);
  return !IsIconic(top);
}

// The caret blinks with the text while the control shows one (it has the
// focus) and the remote has not hidden it.
bool CaretBlinks(const ControlRecord* r) {
  return r->caretShown && r->Emulation == kEmulationVt220 && r->vt220 && !Vt220CaretHidden(r);
}

// The caret is lit in the phase slow blinking shows its text.
bool CaretLit(const vt220::State* s) { return s->blinkTick % 4 < 2; }

void BlinkTick(HWND w, UINT, UINT id, uint32_t);

// Text that blinks needs a tick every quarter of the cycle (rapid blinking
// turns every tick); the caret alone turns every other one.
void PaceTimer(HWND w, vt220::State* s, bool fast) {
  if (s->blinkTimer && s->blinkFast == fast) return;
  s->blinkFast = fast;
  s->blinkTimer = SetTimer(w, kBlinkTimerId, fast ? kBlinkTickMs : 2 * kBlinkTickMs, BlinkTick) != 0;
}

void StopBlinking(HWND w, const ControlRecord* r, vt220::State* s) {
  KillTimer(w, kBlinkTimerId);
  s->blinkTimer = false;
  s->blinkTick = 0;
  if (s->caretDark && r->caretShown) ShowCaret(w);
  s->caretDark = false;
}

void BlinkTick(HWND w, UINT, UINT id, uint32_t) {
  const HCTL control = HostControlFromWindow(w);
  ControlRecord* r = control ? Rec(control) : nullptr;
  vt220::State* s = r ? r->vt220 : nullptr;
  if (!s) {
    KillTimer(w, id);
    return;
  }
  const Cell blinking = HasCells(r) ? BlinkingInView(r) : 0;
  const bool caret = CaretBlinks(r);
  if (!Seen(w) || (!blinking && !caret)) {
    StopBlinking(w, r, s);
    return;
  }
  if (!blinking && s->caretAloneTicks >= kCaretRestTicks) {
    StopBlinking(w, r, s);   // lit
    return;
  }
  s->caretAloneTicks = blinking ? 0 : uint8_t(s->caretAloneTicks + 1);
  const bool wasLit = CaretLit(s);
  s->blinkTick = uint8_t(s->blinkTick + (s->blinkFast ? 1 : 2));
  PaceTimer(w, s, blinking != 0);
  if (caret && wasLit && !CaretLit(s) && !s->caretDark) {
    HideCaret(w);
    s->caretDark = true;
  } else if (caret && CaretLit(s) && s->caretDark) {
    ShowCaret(w);
    s->caretDark = false;
  }
  if (!blinking) return;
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

}   // namespace

void StartBlinkIfDrawn(Ctl c) {
  ControlRecord* r = c.rec();
  vt220::State* s = r->vt220;
  if (!s) return;
  const bool drawn = s->blinkDrawn;
  s->blinkDrawn = false;
  if (!(drawn || CaretBlinks(r)) || (s->blinkTimer && (s->blinkFast || !drawn)) || !Seen(c.window)) return;
  PaceTimer(c.window, s, drawn);
}

void Vt220CaretChanged(Ctl c, CaretChange change) {
  ControlRecord* r = c.rec();
  if (change == CaretChange::Destroyed) {
    if (r->vt220) r->vt220->caretDark = false;
    return;
  }
  if (r->Emulation != kEmulationVt220) return;
  vt220::State* s = change == CaretChange::Created ? vt220::StateOf(r) : r->vt220;
  if (!s) return;
  s->caretAloneTicks = 0;
  if (change == CaretChange::Created) {
    SetCaretBlinkTime(INFINITE);
    s->caretDark = false;
  } else if (s->caretDark) {   // moved in the dark phase: lit at once, until the next dark phase
    ShowCaret(c.window);
    s->caretDark = false;
  }
  StartBlinkIfDrawn(c);
}
