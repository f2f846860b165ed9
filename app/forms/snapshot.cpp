/*
 * Lays screen text out in a grid of fixed size and cuts stretches of a row back out, checking the
 * bounds at each cell so that callers may pass positions outside it.
 */
#include "app/forms/snapshot.h"

#include <cstring>

namespace karvex {

void CScreenGrid::Clear(Start start) {
  std::memset(cells_, start == Start::Blanks ? ' ' : 0, sizeof cells_);
  cells_[0][0] = ' ';
}

void CScreenGrid::Fill(std::string_view text) {
  // Wide enough that no text a client can send makes them wrap.
  int64_t column = 0, row = 0;
  auto put = [this](int64_t c, int64_t r, char ch) {
    if (c >= 0 && c < kColumns && r >= 0 && r < kRows) cells_[c][r] = ch;
  };
  for (char ch : text) {
    switch (ch) {
      case '\t':
        for (int k = 0; k < 7; k++) put(column + k, row, ' ');
        column += 7;
        break;
      case '\n':
        row++;
        column = 0;
        break;
      case '\r':
        column = 0;
        break;
      default:
        // Moves before it stores, so column stays on the character just put, and a TAB that
        // follows blanks that character first.
        column++;
        put(column, row, ch);
        break;
    }
  }
}

char CScreenGrid::At(int column, int row) const {
  if (column < 0 || column >= kColumns || row < 0 || row >= kRows) return ' ';
  return cells_[column][row];
}

std::string CScreenGrid::Cut(int column, int row, int length) const {
  std::string out;
  if (length <= 0) return out;
  out.reserve(size_t(length));
  // Counted in 64 bits, since column plus length can pass the int range.
  for (int64_t c = column; c < int64_t(column) + length; c++) out += c > 0x7FFFFFFF ? ' ' : At(int(c), row);
  return out;
}

}   // namespace karvex
