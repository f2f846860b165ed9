// libvterm beside the control, for the VT220 emulation's comparisons: a libvterm
// screen of the same size fed the same bytes, and the first cell (or the cursor)
// where the control's screen shows something else: the character each cell shows
// (in the font's code page), the cursor, and the attribute byte the cell's
// rendition gives (colours, bold and underline as bright, blink, reverse).
#pragma once

#include <vterm.h>

#include <algorithm>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "control/terminal/cells.h"
#include "control/terminal/render.h"
#include "control/terminal/screen.h"
#include "control/terminal/vt220.h"
#include "platform/win/backend.h"

namespace vtcmp {

constexpr uint8_t kNormal = 0x07;   // ForeColor 7, BackColor 0

inline int8_t ColourOf(const VTermColor& c, bool fg) {
  if (fg ? VTERM_COLOR_IS_DEFAULT_FG(&c) : VTERM_COLOR_IS_DEFAULT_BG(&c)) return -1;
  if (VTERM_COLOR_IS_INDEXED(&c)) return int8_t(vt220::Colour256(c.indexed.idx));
  return int8_t(vt220::NearestColour(c.rgb.red, c.rgb.green, c.rgb.blue));
}

// What the control should hold for a libvterm cell. libvterm keeps a combining
// mark beside its letter; the control joins the two where they make one
// character, and drops the mark otherwise.
inline uint8_t ExpectedChar(const VTermScreenCell& cell) {
  uint32_t ch = cell.chars[0];
  if (ch == 0 || ch == uint32_t(-1)) return ' ';
  if (cell.chars[1] != 0 && cell.chars[1] != uint32_t(-1))
    if (const uint32_t composed = vt220::Composed(ch, cell.chars[1])) ch = composed;
  return vt220::ToFontCode(ch, true);
}

// libvterm shows a byte that starts no UTF-8 sequence as U+FFFD; the control keeps
// the byte itself, so that text of a Latin-1 remote stays readable.
inline bool SameChar(const VTermScreenCell& cell, uint8_t want, uint8_t got) {
  return want == got || (cell.chars[0] == 0xFFFD && got >= 0x80);
}

// libvterm's cells hold the reverse screen in their reverse attribute already.
inline uint8_t ExpectedAttr(const VTermScreenCell& cell) {
  vt220::Pen pen;
  pen.fg = ColourOf(cell.fg, true);
  pen.bg = ColourOf(cell.bg, false);
  pen.bold = cell.attrs.bold;
  pen.underline = cell.attrs.underline != 0;
  pen.blink = cell.attrs.blink;
  pen.reverse = cell.attrs.reverse;
  return vt220::Compose(pen, kNormal, false);
}

// The renditions libvterm keeps per cell, as the control's cells hold them. It
// keeps no faint, rapid blink or concealed, so those are not compared.
constexpr uint32_t kComparedFlags =
    kCellBold | kCellUnderline | kCellDoubleUnderline | kCellItalic | kCellBlink | kCellStrike | kCellReverse;

inline uint32_t ExpectedFlags(const VTermScreenCell& cell, const ControlRecord* r) {
  uint32_t flags = 0;
  if (cell.attrs.bold) flags |= kCellBold;
  if (cell.attrs.underline == 2)
    flags |= kCellDoubleUnderline;
  else if (cell.attrs.underline)
    flags |= kCellUnderline;
  if (cell.attrs.italic) flags |= kCellItalic;
  if (cell.attrs.blink) flags |= kCellBlink;
  if (cell.attrs.strike) flags |= kCellStrike;
  // libvterm gives the reverse screen in every cell's reverse; the cells keep the rendition's.
  const bool screenReverse = r->vt220 && r->vt220->screenReverse;
  if (bool(cell.attrs.reverse) != screenReverse) flags |= kCellReverse;
  return flags;
}

class Mirror {
 public:
  Mirror(int rows, int cols) : rows_(rows), cols_(cols) {
    vt_ = vterm_new(rows, cols);
    vterm_set_utf8(vt_, 1);
    screen_ = vterm_obtain_screen(vt_);
    vterm_screen_enable_altscreen(screen_, 1);
    vterm_screen_reset(screen_, 1);
  }
  ~Mirror() { vterm_free(vt_); }
  Mirror(const Mirror&) = delete;
  Mirror& operator=(const Mirror&) = delete;

  void Write(const char* bytes, size_t n) { vterm_input_write(vt_, bytes, n); }

  // Also does what a VT220 does on DECCOLM, which libvterm leaves out: the screen
  // cleared, the margins reset and the cursor home (the width stays, as the
  // control's does).
  void WriteWithColumnMode(const char* bytes, size_t n) {
    size_t from = 0;
    for (size_t i = 0; i < n; ++i) {
      const char b = bytes[i];
      switch (scan_) {
        case Scan::Ground:
          scan_ = b == '\x1b' ? Scan::Escape : Scan::Ground;
          break;
        case Scan::Escape:
          scan_ = b == '[' ? Scan::Csi : Scan::Ground;
          break;
        case Scan::Csi:
          scan_ = b == '?' ? Scan::Private : Scan::Ground;
          number_ = 0;
          columnMode_ = false;
          break;
        case Scan::Private:
          if (b >= '0' && b <= '9') {
            number_ = std::min(number_ * 10 + (b - '0'), 100000);
            break;
          }
          columnMode_ = columnMode_ || number_ == 3;
          number_ = 0;
          if (b == ';') break;
          scan_ = b == '\x1b' ? Scan::Escape : Scan::Ground;
          if ((b == 'h' || b == 'l') && columnMode_) {
            Write(bytes + from, i + 1 - from);
            from = i + 1;
            static constexpr char kClear[] = "\x1b[r\x1b[H\x1b[2J";
            Write(kClear, sizeof kClear - 1);
          }
          break;
      }
    }
    Write(bytes + from, n - from);
  }

  // Lets a cell differ where allow(expected, got) says so.
  using Allow = std::function<bool(uint8_t want, uint8_t got)>;

  // The first difference as text, empty when the screens agree.
  std::string Compare(const ControlRecord* r, const std::string& where, const Allow& allow = nullptr) const {
    VTermPos cursor;
    vterm_state_get_cursorpos(vterm_obtain_state(vt_), &cursor);
    std::ostringstream out;
    for (int row = 0; row < rows_; ++row) {
      bool rightHalf = false;
      uint8_t leftAttr = 0;
      uint32_t leftFlags = 0;
      for (int col = 0; col < cols_; ++col) {
        VTermScreenCell cell{};
        vterm_screen_get_cell(screen_, VTermPos{row, col}, &cell);
        const uint8_t wantChar = rightHalf ? ' ' : ExpectedChar(cell);
        const uint8_t gotChar = r->screenChars[row * cols_ + col];
        // The right half of a double-width character shows the rendition of its left
        // half (libvterm keeps no rendition of its own there).
        const uint8_t wantAttr = rightHalf ? leftAttr : ExpectedAttr(cell);
        const uint8_t gotAttr = r->screenAttrs[row * cols_ + col];
        // Renditions other than the colours show only on characters.
        const uint32_t wantFlags = rightHalf ? leftFlags : ExpectedFlags(cell, r);
        const uint32_t held = r->screenCells ? r->screenCells[row * cols_ + col] & kComparedFlags : wantFlags;
        const uint32_t gotFlags = wantChar == ' ' && gotChar == ' ' ? wantFlags : held;
        rightHalf = cell.width == 2;
        leftAttr = wantAttr;
        leftFlags = wantFlags;
        // A blank shows only its background.
        const uint8_t shown = wantChar == ' ' && gotChar == ' ' ? 0xF0 : 0xFF;
        if ((SameChar(cell, wantChar, gotChar) || (allow && allow(wantChar, gotChar))) &&
            (wantAttr & shown) == (gotAttr & shown) && wantFlags == gotFlags)
          continue;
        out << where << ": row " << row << " column " << col << ": expected '" << char(wantChar) << "' (0x" << std::hex
            << int(wantChar) << ", U+" << cell.chars[0] << ") attr 0x" << int(wantAttr) << ", got '" << char(gotChar)
            << "' (0x" << int(gotChar) << ") attr 0x" << int(gotAttr) << "; renditions 0x" << wantFlags << ", got 0x"
            << gotFlags << std::dec << "\n  expected row: " << Row(row) << "\n  got row:      "
            << std::string(reinterpret_cast<const char*>(r->screenChars + row * cols_), size_t(cols_));
        return out.str();
      }
    }
    if (cursor.row != r->cursorRow || cursor.col != r->cursorCol)
      out << where << ": cursor expected at " << cursor.row << "," << cursor.col << ", got " << r->cursorRow << ","
          << r->cursorCol;
    return out.str();
  }

  // A row as the control's font would show it.
  std::string Row(int row) const {
    std::string s;
    for (int col = 0; col < cols_; ++col) {
      VTermScreenCell cell{};
      vterm_screen_get_cell(screen_, VTermPos{row, col}, &cell);
      s += char(ExpectedChar(cell));
    }
    return s;
  }

 private:
  enum class Scan { Ground, Escape, Csi, Private };
  Scan scan_ = Scan::Ground;
  int number_ = 0;
  bool columnMode_ = false;

  int rows_, cols_;
  VTerm* vt_ = nullptr;
  VTermScreen* screen_ = nullptr;
};

// What the window shows, rebuilt from what was drawn (text, fills and scrolls of
// the headless surface, whose cells are 8 x 16), is the screen: the rows drawn
// while a block is written, the columns drawn of a row changed in part and the
// pixels moved by a scroll all end up where the buffers say. With Unicode cells
// the text drawn is UTF-8, one character a cell, and a wide character is a run of
// its own over two cells; it is compared with the cells, else with the bytes.
class DrawnScreen {
 public:
  DrawnScreen(int rows, int cols) : rows_(rows), cols_(cols), cells_(size_t(rows * cols)) {}

  void Replay(const std::vector<win::DrawOp>& ops, bool unicode = false) {
    for (const win::DrawOp& op : ops) {
      switch (op.kind) {
        case win::DrawOp::Text: {
          const int row = op.y / kHeight;
          std::vector<uint32_t> codes;
          if (unicode) {
            for (size_t i = 0; i < op.chars.size();) codes.push_back(NextUtf8(op.chars, &i));
          } else {
            for (char ch : op.chars) codes.push_back(uint8_t(ch));
          }
          int i = 0;
          for (; i < int(codes.size()); ++i) {
            const int x = op.x + i * kWidth;
            if (x < op.rect.left || x >= op.rect.right) continue;
            if (Cell* cell = At(row, x / kWidth)) *cell = Cell{codes[size_t(i)], op.fg, op.bg};
          }
          // The rest of a run's cells: the right half of a wide character, or
          // cells whose text is not shown (concealed, blinking off).
          if (!unicode) break;
          for (int x = op.x + i * kWidth; x < op.rect.right; x += kWidth)
            if (Cell* cell = At(row, x / kWidth)) *cell = Cell{codes.size() == 1 ? 0u : uint32_t(' '), op.fg, op.bg};
          break;
        }
        case win::DrawOp::Fill:
          // Lines under, over and through text are drawn as fills less than a cell high.
          if (op.rect.bottom - op.rect.top < kHeight && op.rect.top / kHeight == (op.rect.bottom - 1) / kHeight) break;
          for (int y = op.rect.top; y < op.rect.bottom; y += kHeight)
            for (int x = op.rect.left; x < op.rect.right; x += kWidth)
              if (Cell* cell = At(y / kHeight, x / kWidth)) *cell = Cell{' ', op.bg, op.bg};
          break;
        case win::DrawOp::Scroll: {
          const int top = op.rect.top / kHeight, bottom = std::min(op.rect.bottom / kHeight, rows_),
                    by = op.dy / kHeight;
          std::vector<Cell> before = cells_;
          for (int row = std::max(top, 0); row < bottom; ++row) {
            const int from = row - by;
            if (from >= top && from < bottom)
              std::copy_n(before.begin() + from * cols_, cols_, cells_.begin() + row * cols_);
          }
          break;
        }
        default:
          break;
      }
    }
  }

  // The first cell that shows other than the buffers hold, empty when none.
  std::string Compare(const ControlRecord* r, const std::string& where) const {
    const uint32_t* codes = r->screenCells;
    for (int row = 0; row < rows_; ++row)
      for (int col = 0; col < cols_; ++col) {
        const Cell& shown = cells_[size_t(row * cols_ + col)];
        const size_t at = size_t(row * cols_ + col);
        const uint8_t attr = r->screenAttrs[at];
        uint32_t ch = codes ? codes[at] & 0x1FFFFF : r->screenChars[at];
        if (codes && ((ch < 0x20 && ch != 0) || (ch != 0 && !CellTextShown(r, codes[at])))) ch = ' ';
        const bool blank = ch == ' ' && shown.ch == ' ';
        COLORREF fg = kPalette[attr & 15];
        const COLORREF bg = kPalette[attr >> 4];
        if (codes && (codes[at] & kFaint))
          fg = RGB((GetRValue(fg) + GetRValue(bg)) / 2, (GetGValue(fg) + GetGValue(bg)) / 2,
                   (GetBValue(fg) + GetBValue(bg)) / 2);
        if (shown.ch == ch && shown.bg == bg && (blank || shown.fg == fg)) continue;
        std::string drawn;
        for (int i = 0; i < cols_; ++i) drawn += Show(cells_[size_t(row * cols_ + i)].ch);
        std::string held;
        for (int i = 0; i < cols_; ++i)
          held += Show(codes ? codes[size_t(row * cols_ + i)] & 0x1FFFFF : r->screenChars[row * cols_ + i]);
        return where + ": row " + std::to_string(row) + " column " + std::to_string(col) + " shows U+" +
               std::to_string(shown.ch) + ", holds U+" + std::to_string(ch) + "\n  shown: " + drawn +
               "\n  holds: " + held;
      }
    return "";
  }

 private:
  static constexpr int kWidth = 8, kHeight = 16;
  static constexpr uint32_t kFaint = 1u << 25;   // the cells' faint rendition
  struct Cell {
    uint32_t ch = 0;
    COLORREF fg = 0, bg = 0;
  };
  static uint32_t NextUtf8(const std::string& s, size_t* i) {
    const uint8_t b = uint8_t(s[(*i)++]);
    const int more = b >= 0xF0 ? 3 : b >= 0xE0 ? 2 : b >= 0xC0 ? 1 : 0;
    uint32_t code = b & (0x3F >> more);
    for (int k = 0; k < more && *i < s.size(); ++k) code = code << 6 | (uint8_t(s[(*i)++]) & 0x3F);
    return more ? code : b;
  }
  static char Show(uint32_t ch) { return ch >= 0x20 && ch < 0x7F ? char(ch) : ch == 0 ? '_' : '?'; }
  Cell* At(int row, int col) {
    return row >= 0 && row < rows_ && col >= 0 && col < cols_ ? &cells_[size_t(row * cols_ + col)] : nullptr;
  }
  int rows_, cols_;
  std::vector<Cell> cells_;
};

}   // namespace vtcmp
