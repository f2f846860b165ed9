// The character grid copied from the control's screen text. Column 1 holds a
// line's first character and column 0 only the blanks of a leading TAB; row 0 is
// the top line. Reads outside the grid give a blank; bytes that would land
// outside it are dropped.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace karvex {

class CScreenGrid {
 public:
  static constexpr int kColumns = 81;   // 0 to 80
  static constexpr int kRows = 26;      // 0 to 25

  // The screen snapshot starts all blanks; the grid ScreenField reads starts
  // with zero bytes except a blank in cell (0, 0), so that cells no character
  // reached read as zero.
  enum class Start { Blanks, Zeros };

  explicit CScreenGrid(Start start = Start::Blanks) { Clear(start); }
  void Clear(Start start);
  // Fills from the screen text: TAB blanks the current column and the six after
  // it and moves on by 7, LF goes to column 0 of the next row, CR to column 0,
  // any other byte (NUL included) moves on by one column and is stored there.
  void Fill(std::string_view text);
  char At(int column, int row) const;
  // `length` cells of one row from `column` on; empty for length <= 0.
  std::string Cut(int column, int row, int length) const;

 private:
  char cells_[kColumns][kRows];
};

}   // namespace karvex
