#include "platform/win/qt/boxdraw.h"

#include <algorithm>

namespace winqt {
namespace {

enum Arm { Up, Down, Left, Right };
constexpr Arm kOpposite[] = {Down, Up, Right, Left};

// Arms of the line characters 0xB3-0xDA: up, down, left, right; 0 none, 1 single, 2 double.
struct Lines { unsigned char arm[4]; };
constexpr Lines kLines[] = {
    {{1, 1, 0, 0}}, {{1, 1, 1, 0}}, {{1, 1, 2, 0}}, {{2, 2, 1, 0}},  // B3 │ ┤ ╡ ╢
    {{0, 2, 1, 0}}, {{0, 1, 2, 0}}, {{2, 2, 2, 0}}, {{2, 2, 0, 0}},  // B7 ╖ ╕ ╣ ║
    {{0, 2, 2, 0}}, {{2, 0, 2, 0}}, {{2, 0, 1, 0}}, {{1, 0, 2, 0}},  // BB ╗ ╝ ╜ ╛
    {{0, 1, 1, 0}}, {{1, 0, 0, 1}}, {{1, 0, 1, 1}}, {{0, 1, 1, 1}},  // BF ┐ └ ┴ ┬
    {{1, 1, 0, 1}}, {{0, 0, 1, 1}}, {{1, 1, 1, 1}}, {{1, 1, 0, 2}},  // C3 ├ ─ ┼ ╞
    {{2, 2, 0, 1}}, {{2, 0, 0, 2}}, {{0, 2, 0, 2}}, {{2, 0, 2, 2}},  // C7 ╟ ╚ ╔ ╩
    {{0, 2, 2, 2}}, {{2, 2, 0, 2}}, {{0, 0, 2, 2}}, {{2, 2, 2, 2}},  // CB ╦ ╠ ═ ╬
    {{1, 0, 2, 2}}, {{2, 0, 1, 1}}, {{0, 1, 2, 2}}, {{0, 2, 1, 1}},  // CF ╧ ╨ ╤ ╥
    {{2, 0, 0, 1}}, {{1, 0, 0, 2}}, {{0, 1, 0, 2}}, {{0, 2, 0, 1}},  // D3 ╙ ╘ ╒ ╓
    {{2, 2, 1, 1}}, {{1, 1, 2, 2}}, {{1, 0, 1, 0}}, {{0, 1, 0, 1}},  // D7 ╫ ╪ ┘ ┌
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

  void Segment(int a, int across, int end) const {
    QRect r;
    switch (a) {
      case Up: r = QRect(across, 0, t, end + t); break;
      case Down: r = QRect(across, end, t, h - end); break;
      case Left: r = QRect(0, across, end + t, t); break;
      default: r = QRect(end, across, w - end, t); break;
    }
    p.fillRect(r.translated(x, y), fg);
  }

  void Single(int a) const {
    const int s1 = Vertical(a) ? Left : Up, s2 = kOpposite[s1];
    int end = Centre(a);
    if (arm[kOpposite[a]] == 0) {
      if (arm[s1] == 2 && arm[s2] == 2) end = Near(a);
      else if (arm[s1] == 2 || arm[s2] == 2) end = Far(a);
    }
    Segment(a, Vertical(a) ? cx : cy, end);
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
      if (arm[side] == 2) end = Near(a);
      else if (arm[kOpposite[a]] == 2) end = Centre(a);
      else if (arm[kOpposite[side]] == 2) end = Far(a);
      Segment(a, k == 0 ? c - d : c + d, end);
    }
  }
};

// Shades: the share of lit pixels in each 2 x 2 square.
bool ShadeLit(unsigned char b, int px, int py) {
  const bool odd = px % 2, oddRow = py % 2;
  switch (b) {
    case 0xB0: return !odd && !oddRow;
    case 0xB1: return odd == oddRow;
    default: return !(odd && oddRow);
  }
}

}  // namespace

bool IsCellGraphic(unsigned char b) { return b >= 0xB0 && b <= 0xDF; }

void DrawCellGraphic(QPainter& p, unsigned char b, int x, int y, int w, int h, const QColor& fg) {
  if (w <= 0 || h <= 0) return;
  switch (b) {
    case 0xB0: case 0xB1: case 0xB2:
      for (int py = 0; py < h; ++py)
        for (int px = 0; px < w; ++px)
          if (ShadeLit(b, px, py)) p.fillRect(x + px, y + py, 1, 1, fg);
      return;
    case 0xDB: p.fillRect(x, y, w, h, fg); return;
    case 0xDC: p.fillRect(x, y + h / 2, w, h - h / 2, fg); return;
    case 0xDD: p.fillRect(x, y, w / 2, h, fg); return;
    case 0xDE: p.fillRect(x + w / 2, y, w - w / 2, h, fg); return;
    case 0xDF: p.fillRect(x, y, w, h / 2, fg); return;
    default: break;
  }
  if (b < 0xB3 || b > 0xDA) return;
  const int t = std::max(1, w / 8);
  Cell cell{p, x, y, w, h, t, (w - t) / 2, (h - t) / 2, t, fg, kLines[b - 0xB3].arm};
  for (int a = Up; a <= Right; ++a) {
    if (cell.arm[a] == 1) cell.Single(a);
    if (cell.arm[a] == 2) cell.Double(a);
  }
}

}  // namespace winqt
