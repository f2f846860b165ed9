// Renditions of the VT220 emulation in the control's attribute byte: SGR colours
// (8, 16, 256 and direct RGB) become the nearest of the 16 palette colours; bold
// shows as the bright foreground. The other renditions go to the cells (cells.h).
#include <algorithm>

#include "control/terminal/cells.h"
#include "control/terminal/render.h"
#include "control/terminal/vt220.h"

namespace vt220 {
namespace {

// ANSI colour order to the control's colour index.
constexpr uint8_t kAnsiColour[8] = {0, 4, 2, 6, 1, 5, 3, 7};

constexpr int kCubeLevels[6] = {0, 95, 135, 175, 215, 255};

}   // namespace

uint8_t AnsiToIndex(int ansi) {
  ansi &= 15;
  return ansi < 8 ? kAnsiColour[ansi] : uint8_t(kAnsiColour[ansi - 8] | 8);
}

uint8_t NearestColour(int red, int green, int blue) {
  int best = 0;
  long bestDistance = -1;
  for (int i = 0; i < 16; ++i) {
    const COLORREF p = kPalette[i];
    const long dr = red - GetRValue(p), dg = green - GetGValue(p), db = blue - GetBValue(p);
    const long d = dr * dr + dg * dg + db * db;
    if (bestDistance < 0 || d < bestDistance) {
      best = i;
      bestDistance = d;
    }
  }
  return uint8_t(best);
}

uint8_t Colour256(int n) {
  n = std::clamp(n, 0, 255);
  if (n < 16) return AnsiToIndex(n);
  if (n < 232) {
    const int v = n - 16;
    return NearestColour(kCubeLevels[v / 36], kCubeLevels[v / 6 % 6], kCubeLevels[v % 6]);
  }
  const int grey = 8 + 10 * (n - 232);
  return NearestColour(grey, grey, grey);
}

uint8_t Compose(const Pen& pen, uint8_t normal, bool screenReverse) {
  uint8_t fg = pen.fg < 0 ? uint8_t(normal & 0x0F) : uint8_t(pen.fg);
  uint8_t bg = pen.bg < 0 ? uint8_t(normal >> 4) : uint8_t(pen.bg);
  if (pen.reverse != screenReverse) std::swap(fg, bg);
  if (pen.bold) fg |= 8;
  if (pen.conceal) fg = bg;
  return uint8_t(bg << 4 | fg);
}

uint32_t PenFlags(const Pen& pen) {
  Cell flags = 0;
  if (pen.bold) flags |= kCellBold;
  if (pen.underline) flags |= kCellUnderline;
  if (pen.blink) flags |= kCellBlink;
  if (pen.reverse) flags |= kCellReverse;
  if (pen.conceal) flags |= kCellConceal;
  if (pen.doubleUnderline) flags |= kCellDoubleUnderline;
  if (pen.italic) flags |= kCellItalic;
  if (pen.faint) flags |= kCellFaint;
  if (pen.rapidBlink) flags |= kCellRapidBlink;
  if (pen.strike) flags |= kCellStrike;
  return flags;
}

}   // namespace vt220
