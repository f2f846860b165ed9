#include "platform/win/qt/boxdraw.h"

#include <algorithm>

#include <QPen>

namespace winqt {
namespace {

enum Arm { Up, Down, Left, Right };
constexpr Arm kOpposite[] = {Down, Up, Right, Left};

// Arms of the line characters 0xB3-0xDA: up, down, left, right; 0 none, 1 single, 2 double.
struct Lines {
  unsigned char arm[4];
};
constexpr Lines kLines[] = {
    {{1, 1, 0, 0}}, {{1, 1, 1, 0}}, {{1, 1, 2, 0}}, {{2, 2, 1, 0}},   // B3 │ ┤ ╡ ╢
    {{0, 2, 1, 0}}, {{0, 1, 2, 0}}, {{2, 2, 2, 0}}, {{2, 2, 0, 0}},   // B7 ╖ ╕ ╣ ║
    {{0, 2, 2, 0}}, {{2, 0, 2, 0}}, {{2, 0, 1, 0}}, {{1, 0, 2, 0}},   // BB ╗ ╝ ╜ ╛
    {{0, 1, 1, 0}}, {{1, 0, 0, 1}}, {{1, 0, 1, 1}}, {{0, 1, 1, 1}},   // BF ┐ └ ┴ ┬
    {{1, 1, 0, 1}}, {{0, 0, 1, 1}}, {{1, 1, 1, 1}}, {{1, 1, 0, 2}},   // C3 ├ ─ ┼ ╞
    {{2, 2, 0, 1}}, {{2, 0, 0, 2}}, {{0, 2, 0, 2}}, {{2, 0, 2, 2}},   // C7 ╟ ╚ ╔ ╩
    {{0, 2, 2, 2}}, {{2, 2, 0, 2}}, {{0, 0, 2, 2}}, {{2, 2, 2, 2}},   // CB ╦ ╠ ═ ╬
    {{1, 0, 2, 2}}, {{2, 0, 1, 1}}, {{0, 1, 2, 2}}, {{0, 2, 1, 1}},   // CF ╧ ╨ ╤ ╥
    {{2, 0, 0, 1}}, {{1, 0, 0, 2}}, {{0, 1, 0, 2}}, {{0, 2, 0, 1}},   // D3 ╙ ╘ ╒ ╓
    {{2, 2, 1, 1}}, {{1, 1, 2, 2}}, {{1, 0, 1, 0}}, {{0, 1, 0, 1}},   // D7 ╫ ╪ ┘ ┌
};

// Arms of U+2500-U+257F in the same order; 3 is a heavy line. Dashed lines are
// drawn whole, arcs as corners; the diagonals (U+2571-U+2573) have no arms.
constexpr Lines kUnicodeLines[128] = {
    {{0, 0, 1, 1}}, {{0, 0, 3, 3}}, {{1, 1, 0, 0}}, {{3, 3, 0, 0}},
    {{0, 0, 1, 1}}, {{0, 0, 3, 3}}, {{1, 1, 0, 0}}, {{3, 3, 0, 0}},   // 2500
    {{0, 0, 1, 1}}, {{0, 0, 3, 3}}, {{1, 1, 0, 0}}, {{3, 3, 0, 0}},
    {{0, 1, 0, 1}}, {{0, 1, 0, 3}}, {{0, 3, 0, 1}}, {{0, 3, 0, 3}},   // 2508
    {{0, 1, 1, 0}}, {{0, 1, 3, 0}}, {{0, 3, 1, 0}}, {{0, 3, 3, 0}},
    {{1, 0, 0, 1}}, {{1, 0, 0, 3}}, {{3, 0, 0, 1}}, {{3, 0, 0, 3}},   // 2510
    {{1, 0, 1, 0}}, {{1, 0, 3, 0}}, {{3, 0, 1, 0}}, {{3, 0, 3, 0}},
    {{1, 1, 0, 1}}, {{1, 1, 0, 3}}, {{3, 1, 0, 1}}, {{1, 3, 0, 1}},   // 2518
    {{3, 3, 0, 1}}, {{3, 1, 0, 3}}, {{1, 3, 0, 3}}, {{3, 3, 0, 3}},
    {{1, 1, 1, 0}}, {{1, 1, 3, 0}}, {{3, 1, 1, 0}}, {{1, 3, 1, 0}},   // 2520
    {{3, 3, 1, 0}}, {{3, 1, 3, 0}}, {{1, 3, 3, 0}}, {{3, 3, 3, 0}},
    {{0, 1, 1, 1}}, {{0, 1, 3, 1}}, {{0, 1, 1, 3}}, {{0, 1, 3, 3}},   // 2528
    {{0, 3, 1, 1}}, {{0, 3, 3, 1}}, {{0, 3, 1, 3}}, {{0, 3, 3, 3}},
    {{1, 0, 1, 1}}, {{1, 0, 3, 1}}, {{1, 0, 1, 3}}, {{1, 0, 3, 3}},   // 2530
    {{3, 0, 1, 1}}, {{3, 0, 3, 1}}, {{3, 0, 1, 3}}, {{3, 0, 3, 3}},
    {{1, 1, 1, 1}}, {{1, 1, 3, 1}}, {{1, 1, 1, 3}}, {{1, 1, 3, 3}},   // 2538
    {{3, 1, 1, 1}}, {{1, 3, 1, 1}}, {{3, 3, 1, 1}}, {{3, 1, 3, 1}},
    {{3, 1, 1, 3}}, {{1, 3, 3, 1}}, {{1, 3, 1, 3}}, {{3, 1, 3, 3}},   // 2540
    {{1, 3, 3, 3}}, {{3, 3, 3, 1}}, {{3, 3, 1, 3}}, {{3, 3, 3, 3}},
    {{0, 0, 1, 1}}, {{0, 0, 3, 3}}, {{1, 1, 0, 0}}, {{3, 3, 0, 0}},   // 2548
    {{0, 0, 2, 2}}, {{2, 2, 0, 0}}, {{0, 1, 0, 2}}, {{0, 2, 0, 1}},
    {{0, 2, 0, 2}}, {{0, 1, 2, 0}}, {{0, 2, 1, 0}}, {{0, 2, 2, 0}},   // 2550
    {{1, 0, 0, 2}}, {{2, 0, 0, 1}}, {{2, 0, 0, 2}}, {{1, 0, 2, 0}},
    {{2, 0, 1, 0}}, {{2, 0, 2, 0}}, {{1, 1, 0, 2}}, {{2, 2, 0, 1}},   // 2558
    {{2, 2, 0, 2}}, {{1, 1, 2, 0}}, {{2, 2, 1, 0}}, {{2, 2, 2, 0}},
    {{0, 1, 2, 2}}, {{0, 2, 1, 1}}, {{0, 2, 2, 2}}, {{1, 0, 2, 2}},   // 2560
    {{2, 0, 1, 1}}, {{2, 0, 2, 2}}, {{1, 1, 2, 2}}, {{2, 2, 1, 1}},
    {{2, 2, 2, 2}}, {{0, 1, 0, 1}}, {{0, 1, 1, 0}}, {{1, 0, 1, 0}},   // 2568
    {{1, 0, 0, 1}}, {{0, 0, 0, 0}}, {{0, 0, 0, 0}}, {{0, 0, 0, 0}},
    {{0, 0, 1, 0}}, {{1, 0, 0, 0}}, {{0, 0, 0, 1}}, {{0, 1, 0, 0}},   // 2570
    {{0, 0, 3, 0}}, {{3, 0, 0, 0}}, {{0, 0, 0, 3}}, {{0, 3, 0, 0}},
    {{0, 0, 1, 3}}, {{1, 3, 0, 0}}, {{0, 0, 3, 1}}, {{3, 1, 0, 0}},   // 2578
};

// One cell's geometry: line thickness t, the centre lines' first pixels cx, cy,
// and the offset d of the two lines of a double line from the centre line.
struct Cell {
  QPainter& p;
  int x, y, w, h, t, cx, cy, d;
  const QColor& fg;
  const unsigned char* arm;

  bool Vertical(int a) const { return a == Up || a == Down; }
  // Where a line of arm a running at "across" ends: the coordinate, along the
  // arm, of the perpendicular line it meets.
  int Centre(int a) const { return Vertical(a) ? cy : cx; }
  int Near(int a) const { return Centre(a) + (a == Up || a == Left ? -d : d); }
  int Far(int a) const { return Centre(a) + (a == Up || a == Left ? d : -d); }

  void Segment(int a, int across, int end, int thick = 0) const {
    const int k = thick ? thick : t;
    QRect r;
    switch (a) {
      case Up:
        r = QRect(across, 0, k, end + k);
        break;
      case Down:
        r = QRect(across, end, k, h - end);
        break;
      case Left:
        r = QRect(0, across, end + k, k);
        break;
      default:
        r = QRect(end, across, w - end, k);
        break;
    }
    p.fillRect(r.translated(x, y), fg);
  }

  void Single(int a) const {
    const int s1 = Vertical(a) ? Left : Up, s2 = kOpposite[s1];
    int end = Centre(a);
    if (arm[kOpposite[a]] == 0) {
      if (arm[s1] == 2 && arm[s2] == 2)
        end = Near(a);
      else if (arm[s1] == 2 || arm[s2] == 2)
        end = Far(a);
    }
    Segment(a, Vertical(a) ? cx : cy, end);
  }

  // A heavy arm: twice as thick about the centre line, reaching through the
  // centre so that it covers the joint.
  void Heavy(int a) const {
    const int k = 2 * t, shift = (k - t) / 2;
    Segment(a, std::max(0, (Vertical(a) ? cx : cy) - shift), std::max(0, Centre(a) - shift), k);
  }

  // The two lines of a double arm: each stops at the near line of a double arm
  // on its own side, runs on through an opposite double arm, and otherwise
  // reaches the far line of a double perpendicular, or the centre line.
  void Double(int a) const {
    const int sides[2] = {Vertical(a) ? Left : Up, Vertical(a) ? Right : Down};
    const int c = Vertical(a) ? cx : cy;
    for (int k = 0; k < 2; ++k) {
      int side = sides[k];
      int end = Centre(a);
      if (arm[side] == 2)
        end = Near(a);
      else if (arm[kOpposite[a]] == 2)
        end = Centre(a);
      else if (arm[kOpposite[side]] == 2)
        end = Far(a);
      Segment(a, k == 0 ? c - d : c + d, end);
    }
  }
};

// Shades: the share of lit pixels in each 2 x 2 square.
bool ShadeLit(unsigned char b, int px, int py) {
  const bool odd = px % 2, oddRow = py % 2;
  switch (b) {
    case 0xB0:
      return !odd && !oddRow;
    case 0xB1:
      return odd == oddRow;
    default:
      return !(odd && oddRow);
  }
}

// Eighths of a cell for the partial blocks.
int Eighths(int size, int n) { return (size * n + 4) / 8; }

void DrawQuadrants(QPainter& p, int x, int y, int w, int h, const QColor& fg, unsigned quads) {
  const int hw = w / 2, hh = h / 2;
  if (quads & 1) p.fillRect(x, y, hw, hh, fg);                     // upper left
  if (quads & 2) p.fillRect(x + hw, y, w - hw, hh, fg);            // upper right
  if (quads & 4) p.fillRect(x, y + hh, hw, h - hh, fg);            // lower left
  if (quads & 8) p.fillRect(x + hw, y + hh, w - hw, h - hh, fg);   // lower right
}

// U+2596-U+259F as quadrant bits (1 upper left, 2 upper right, 4 lower left, 8 lower right).
constexpr unsigned char kQuadrants[10] = {4, 8, 1, 1 | 4 | 8, 1 | 8, 1 | 2 | 4, 1 | 2 | 8, 2, 2 | 4, 2 | 4 | 8};

void DrawLines(QPainter& p, const unsigned char* arm, int x, int y, int w, int h, const QColor& fg) {
  const int t = std::max(1, w / 8);
  Cell cell{p, x, y, w, h, t, (w - t) / 2, (h - t) / 2, t, fg, arm};
  for (int a = Up; a <= Right; ++a) {
    if (cell.arm[a] == 1) cell.Single(a);
    if (cell.arm[a] == 2) cell.Double(a);
    if (cell.arm[a] == 3) cell.Heavy(a);
  }
}

void DrawShade(QPainter& p, unsigned char level, int x, int y, int w, int h, const QColor& fg) {
  for (int py = 0; py < h; ++py)
    for (int px = 0; px < w; ++px)
      if (ShadeLit(level, px, py)) p.fillRect(x + px, y + py, 1, 1, fg);
}

}   // namespace

bool IsUnicodeCellGraphic(char32_t u) { return (u >= 0x2500 && u <= 0x259F) || (u >= 0x23BA && u <= 0x23BD); }

void DrawUnicodeCellGraphic(QPainter& p, char32_t u, int x, int y, int w, int h, const QColor& fg) {
  if (w <= 0 || h <= 0) return;
  const int t = std::max(1, w / 8);
  if (u >= 0x23BA && u <= 0x23BD) {   // scan lines 1, 3, 7 and 9 of nine
    static constexpr int kScan[4] = {0, 2, 6, 8};
    const int line = kScan[u - 0x23BA];
    p.fillRect(x, y + std::min(h - t, (h * line + h / 2) / 9), w, t, fg);
    return;
  }
  if (u < 0x2580) {
    if (u >= 0x2571 && u <= 0x2573) {
      p.save();
      p.setRenderHint(QPainter::Antialiasing);
      p.setPen(QPen(fg, t));
      if (u != 0x2572) p.drawLine(QPointF(x + w, y), QPointF(x, y + h));
      if (u != 0x2571) p.drawLine(QPointF(x, y), QPointF(x + w, y + h));
      p.restore();
      return;
    }
    DrawLines(p, kUnicodeLines[u - 0x2500].arm, x, y, w, h, fg);
    return;
  }
  if (u == 0x2580) {
    p.fillRect(x, y, w, h / 2, fg);
  } else if (u <= 0x2588) {   // lower one to eight eighths
    const int n = Eighths(h, int(u - 0x2580));
    p.fillRect(x, y + h - n, w, n, fg);
  } else if (u <= 0x258F) {   // left seven to one eighths
    p.fillRect(x, y, Eighths(w, int(0x2590 - u)), h, fg);
  } else if (u == 0x2590) {
    p.fillRect(x + w / 2, y, w - w / 2, h, fg);
  } else if (u <= 0x2593) {
    DrawShade(p, static_cast<unsigned char>(0xB0 + (u - 0x2591)), x, y, w, h, fg);
  } else if (u == 0x2594) {
    p.fillRect(x, y, w, Eighths(h, 1), fg);
  } else if (u == 0x2595) {
    const int n = Eighths(w, 1);
    p.fillRect(x + w - n, y, n, h, fg);
  } else {
    DrawQuadrants(p, x, y, w, h, fg, kQuadrants[u - 0x2596]);
  }
}

bool IsCellGraphic(unsigned char b) { return b >= 0xB0 && b <= 0xDF; }

void DrawCellGraphic(QPainter& p, unsigned char b, int x, int y, int w, int h, const QColor& fg) {
  if (w <= 0 || h <= 0) return;
  switch (b) {
    case 0xB0:
    case 0xB1:
    case 0xB2:
      for (int py = 0; py < h; ++py)
        for (int px = 0; px < w; ++px)
          if (ShadeLit(b, px, py)) p.fillRect(x + px, y + py, 1, 1, fg);
      return;
    case 0xDB:
      p.fillRect(x, y, w, h, fg);
      return;
    case 0xDC:
      p.fillRect(x, y + h / 2, w, h - h / 2, fg);
      return;
    case 0xDD:
      p.fillRect(x, y, w / 2, h, fg);
      return;
    case 0xDE:
      p.fillRect(x + w / 2, y, w - w / 2, h, fg);
      return;
    case 0xDF:
      p.fillRect(x, y, w, h / 2, fg);
      return;
    default:
      break;
  }
  if (b < 0xB3 || b > 0xDA) return;
  const int t = std::max(1, w / 8);
  Cell cell{p, x, y, w, h, t, (w - t) / 2, (h - t) / 2, t, fg, kLines[b - 0xB3].arm};
  for (int a = Up; a <= Right; ++a) {
    if (cell.arm[a] == 1) cell.Single(a);
    if (cell.arm[a] == 2) cell.Double(a);
  }
}

}   // namespace winqt
