// The screen buffer and plain output: wrapping, control characters, scrolling
// into the scroll-back, resizing, and Text/ScrollText read-back.
#include <algorithm>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "control/terminal/screen.h"
#include "control/tests/control_fixture.h"

namespace ctest {
namespace {

// Without an emulation there are no buffers. Reads of the text fail with ERR_ACCESS, while writes
// report success and are dropped, so a program that writes too early sees no error.
TEST_F(ControlTest, NoScreenWhileEmulationIsNone) {
  EXPECT_EQ(rec()->screenChars, nullptr);
  EXPECT_EQ(GetError("Text"), ERR_ACCESS);
  EXPECT_EQ(GetError("ScrollText"), ERR_ACCESS);
  EXPECT_EQ(SetText("Disp", "dropped"), 0);
  EXPECT_EQ(SetText("Text", "dropped"), 0);
  EXPECT_EQ(Cursor(), std::make_pair(0, 0));
}

TEST_F(ScreenTest, TextIsEveryRowTrimmedWithCrLf) {
  ASSERT_EQ(Set("Rows", 2), 0);
  ASSERT_EQ(SetText("Disp", "AB   "), 0);
  // The three spaces were really written, but trailing blanks cannot be told from empty cells and
  // are trimmed. Each row gets its CR LF, the empty last one included.
  EXPECT_EQ(Str("Text"), "AB\r\n\r\n");
}

TEST_F(ScreenTest, FullRowWrapsAtOnce) {
  ASSERT_EQ(SetText("Disp", std::string(80, 'x')), 0);
  // The wrap happens with the 80th character, not with the 81st. The CR LF that follows therefore
  // starts from row 1 and leaves that row blank.
  EXPECT_EQ(Cursor(), std::make_pair(1, 0));
  ASSERT_EQ(SetText("Disp", "\r\nnext"), 0);
  EXPECT_EQ(Trimmed(1), "");
  EXPECT_EQ(Trimmed(2), "next");
  // The 90 characters are 80 for the first row, 2 for its line end, 2 for the blank row and 6 for
  // "next" with its line end.
  EXPECT_EQ(Str("Text").substr(0, 90), std::string(80, 'x') + "\r\n\r\nnext\r\n");
}

TEST_F(ScreenTest, LineFeedKeepsColumnAndCarriageReturnResetsIt) {
  ASSERT_EQ(SetText("Disp", "abc\ndef\rX"), 0);
  EXPECT_EQ(Trimmed(0), "abc");
  // The line feed leaves the cursor in column 3, so "def" fills columns 3 to 5. The carriage
  // return then puts X at column 0 of the same row, with two blanks between.
  EXPECT_EQ(Trimmed(1), "X  def");
  EXPECT_EQ(Cursor(), std::make_pair(1, 1));
}

TEST_F(ScreenTest, BottomLineFeedScrollsTopRowIntoScrollback) {
  ASSERT_EQ(Set("Rows", 3), 0);
  ASSERT_EQ(Set("ScrollRows", 2), 0);
  ASSERT_EQ(SetText("Disp", "one\r\ntwo\r\nthree\r\nfour\r\nfive"), 0);
  // Three rows hold the first three lines, and the last two line feeds each happen on the bottom
  // row. Each pushes one row, so "one" and "two" end up in the scroll-back, oldest first.
  EXPECT_EQ(Str("Text"), "three\r\nfour\r\nfive\r\n");
  EXPECT_EQ(Str("ScrollText"), "one\r\ntwo\r\n");
  EXPECT_EQ(Cursor(), std::make_pair(2, 4));
}

TEST_F(ScreenTest, WithoutScrollbackScrolledRowsAreLost) {
  ASSERT_EQ(Set("Rows", 2), 0);
  ASSERT_EQ(SetText("Disp", "one\r\ntwo\r\nthree"), 0);
  EXPECT_EQ(Str("Text"), "two\r\nthree\r\n");
  EXPECT_EQ(Str("ScrollText"), "");
}

TEST_F(ScreenTest, ScrollTextLeavesOutRowsThatNeverReceivedText) {
  ASSERT_EQ(Set("Rows", 2), 0);
  // Three rows are pushed into room for five, so the two oldest places never receive text and must
  // not show up as empty lines in front of "a".
  ASSERT_EQ(Set("ScrollRows", 5), 0);
  ASSERT_EQ(SetText("Disp", "a\r\n\r\nb\r\nc\r\n"), 0);
  // "a", a blank row and "b" left the screen; the blank one inside is kept.
  EXPECT_EQ(Str("ScrollText"), "a\r\n\r\nb\r\n");
}

TEST_F(ScreenTest, Backspace) {
  struct Case {
    int16_t mode;
    const char* bytes;
    const char* row;
    int col;
  } cases[] = {
      {0, "AB\b", "A", 1},  {1, "AB\b", "AB", 1},
      {0, "A\r\b", "", 0},   // at column 0 the cell under the cursor is still blanked
      {1, "A\r\b", "A", 0}, {0, "ABC\b\bx", "Ax", 2},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.bytes);
    ASSERT_EQ(Set("Backspace", k.mode), 0);
    ASSERT_EQ(SetText("Text", k.bytes), 0);
    EXPECT_EQ(Trimmed(0), k.row);
    EXPECT_EQ(rec()->cursorCol, k.col);
  }
}

TEST_F(ScreenTest, BackspaceKeepsTheCellsAttribute) {
  ASSERT_EQ(SetText("Disp", "A"), 0);
  ASSERT_EQ(Set("ForeColor", 4), 0);
  ASSERT_EQ(SetText("Disp", "\b"), 0);
  // The new foreground makes the current attribute 0x14, but the erased cell still has the 0x1F it
  // was written with. Blanking changes the character alone.
  EXPECT_EQ(rec()->screenAttrs[0], 0x1F);
  EXPECT_EQ(rec()->screenChars[0], ' ');
}

TEST_F(ScreenTest, TabGoesToTheNextMultipleOfEight) {
  struct Case {
    // From column 77 the next multiple of eight would be 80, outside the screen, so the cursor
    // stops at the last column, 79.
    int from, to;
  } cases[] = {{0, 8}, {7, 8}, {8, 16}, {70, 72}, {77, 79}, {79, 79}};
  for (const Case& k : cases) {
    rec()->cursorCol = int16_t(k.from);
    Tty("\t");
    EXPECT_EQ(rec()->cursorCol, k.to) << "from " << k.from;
  }
}

TEST_F(ScreenTest, Vt100TabUsesSetStopsWithinTheScreen) {
  rec()->Emulation = 4;
  std::fill(std::begin(rec()->tabStops), std::end(rec()->tabStops), 0);
  rec()->tabStops[5] = rec()->tabStops[30] = rec()->tabStops[100] = 1;
  rec()->tabStopsSet = 1;
  Tty("\t");
  EXPECT_EQ(rec()->cursorCol, 5);
  Tty("\t");
  EXPECT_EQ(rec()->cursorCol, 30);
  Tty("\t");   // the stop at 100 lies beyond the 80 columns
  // With no usable stop left the cursor stays where it is; it does not fall back to multiples of
  // eight. That rule returns once tabStopsSet is 0, when the table is ignored and 30 goes to 32.
  EXPECT_EQ(rec()->cursorCol, 30);
  rec()->tabStopsSet = 0;
  Tty("\t");
  EXPECT_EQ(rec()->cursorCol, 32);
}

TEST_F(ScreenTest, FormFeedMovesTheWholeScreenIntoTheScrollback) {
  ASSERT_EQ(Set("Rows", 3), 0);
  ASSERT_EQ(Set("ScrollRows", 4), 0);
  ASSERT_EQ(SetText("Disp", "a\r\nb\r\nc"), 0);
  ASSERT_EQ(SetText("Disp", "\f"), 0);
  EXPECT_EQ(Str("Text"), "\r\n\r\n\r\n");
  EXPECT_EQ(Str("ScrollText"), "a\r\nb\r\nc\r\n");
  EXPECT_EQ(Cursor(), std::make_pair(0, 0));
}

TEST_F(ScreenTest, TextWriteClearsTheScreenFirst) {
  ASSERT_EQ(Set("ScrollRows", 30), 0);
  ASSERT_EQ(SetText("Disp", "old"), 0);
  ASSERT_EQ(SetText("Text", "new"), 0);
  EXPECT_EQ(Trimmed(0), "new");
  // The clear pushes all 25 rows, so what was row 0 is now 25 rows above the screen. The
  // scroll-back of 30 rows has room for the whole push.
  EXPECT_EQ(Trimmed(-25), "old");
  EXPECT_EQ(Cursor(), std::make_pair(0, 3));
}

TEST_F(ScreenTest, ControlCharactersWithoutAMeaningAreStored) {
  // The length is given explicitly because the string holds a NUL, which would otherwise end it
  // after four characters.
  ASSERT_EQ(SetText("Disp", std::string("\x1b[2J\x00\x0b\x7f", 7)), 0);
  EXPECT_EQ(Row(0).substr(0, 7), std::string("\x1b[2J\x00\x0b\x7f", 7));
}

TEST_F(ScreenTest, BellBeepsAndStoresNothing) {
  int beeps = 0;
  win::SetBeepHook([&](UINT) { ++beeps; });
  ASSERT_EQ(SetText("Disp", "a\ab\a"), 0);
  win::SetBeepHook(nullptr);
  EXPECT_EQ(beeps, 2);
  EXPECT_EQ(Trimmed(0), "ab");
}

TEST_F(ScreenTest, SpecialGraphicsReplaceOnlyTheInvokedSet) {
  const uint8_t expected[32] = {0x04, 0xDB, 0x1A, 0x1E, 0x1B, 0x18, 0xF8, 0xF1, 0x19, 0x17, 0xD9,
                                0xBF, 0xDA, 0xC0, 0xC5, 0xC4, 0xC4, 0xC4, 0xC4, 0xC4, 0xC3, 0xB4,
                                0xC1, 0xC2, 0xB3, 0xF3, 0xF2, 0x14, 0xF7, 0x9C, 0xFA, 0x20};
  rec()->Emulation = 4;
  rec()->g0Set = 2;
  std::string all;
  for (int b = 0x60; b <= 0x7F; ++b) all += char(b);
  // The underscore, 0x5F, lies just below the replaced range 0x60 to 0x7F, so it checks the lower
  // edge of the table.
  Tty(all + "A_");
  EXPECT_EQ(Row(0).substr(0, 32), std::string(reinterpret_cast<const char*>(expected), 32));
  EXPECT_EQ(Row(0).substr(32, 2), "A_");

  // SO invokes G1 (ASCII here), SI G0 again.
  Tty("\r\n\x0eq\x0fq");
  EXPECT_EQ(Row(1).substr(0, 2), "q\xC4");
}

TEST_F(ScreenTest, ShiftOutAndInOnlyActUnderVt100) {
  // G1 is set to the graphics so that a shift out that took effect would show: q would be stored
  // as 0xC4 instead of as itself.
  rec()->g1Set = 2;
  Tty("\x0eq");   // TTY emulation: SO is ignored and stores nothing
  EXPECT_EQ(Trimmed(0), "q");
  EXPECT_EQ(rec()->shiftIn, 1);
}

TEST_F(ScreenTest, Vt100WithoutAutoWrapOverwritesTheLastColumn) {
  rec()->Emulation = 4;
  rec()->autoWrap = 0;
  // The dashes fill columns 0 to 78. Then a, b and c are each written to column 79 without moving
  // the cursor, so the last one remains.
  Tty(std::string(79, '-') + "abc");
  EXPECT_EQ(Cursor(), std::make_pair(0, 79));
  EXPECT_EQ(Row(0)[79], 'c');
  EXPECT_EQ(Trimmed(1), "");
}

TEST_F(ScreenTest, FastScrollStepFollowsTheBacklog) {
  struct Case {
    int16_t fastScroll;
    uint16_t backlog;
    int16_t rows;
    int step;
  } cases[] = {
      {-1, 16000, 25, 25},
      {-1, 65535, 25, 25},
      {-1, 15999, 25, 20},
      {-1, 12000, 20, 20},
      {-1, 8000, 25, 15},
      {-1, 4000, 10, 10},
      {-1, 2000, 5, 5},
      {-1, 1999, 25, 1},
      {-1, 16000, 24, 1},   // the band's row condition
                            // fails: no smaller band is
                            // tried
      {-1, 2000, 4, 1},
      {1, 16000, 25, 1},
      {0, 16000, 25, 1},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(testing::Message() << "backlog " << k.backlog << " rows " << k.rows);
    ASSERT_EQ(Set("Rows", k.rows), 0);
    ASSERT_EQ(Set("ScrollRows", 0), 0);
    ASSERT_EQ(Set("ScrollRows", 30), 0);
    ASSERT_EQ(SetText("Text", ""), 0);
    for (int i = 0; i < k.rows - 1; ++i) ASSERT_EQ(SetText("Disp", "r" + std::to_string(i) + "\r\n"), 0);
    ASSERT_EQ(SetText("Disp", "last"), 0);
    rec()->FastScroll = k.fastScroll;
    rec()->receiveBacklog = k.backlog;
    ASSERT_EQ(SetText("Disp", "\n"), 0);
    EXPECT_EQ(rec()->cursorRow, k.rows - k.step);
    EXPECT_EQ(Trimmed(-1), k.step == k.rows ? "last" : "r" + std::to_string(k.step - 1));
    EXPECT_EQ(Trimmed(0), k.step == k.rows ? "" : k.step == k.rows - 1 ? "last" : "r" + std::to_string(k.step));
  }
}

TEST_F(ScreenTest, SmoothScrollMovesPixelsTwoAtATimeAndClearsFastScroll) {
  rec()->FastScroll = -1;
  rec()->SmoothScroll = -1;
  rec()->receiveBacklog = 16000;
  // The cursor is placed on the bottom row so that the line feed scrolls. A backlog of 16000 with
  // 25 rows selects the step of 25, which takes the cursor to row 0.
  rec()->cursorRow = 24;
  win::ClearOps(window());
  Tty("\n");
  // The first scroll still moved the buffers by the fast step.
  EXPECT_EQ(rec()->cursorRow, 0);
  EXPECT_EQ(rec()->FastScroll, 0);
  int scrolls = 0;
  if (win::Surface* s = win::WindowSurface(window()))
    for (const win::DrawOp& op : s->ops)
      if (op.kind == win::DrawOp::Scroll) {
        EXPECT_EQ(op.dy, -2);
        ++scrolls;
      }
  // Pixels move for one row's height whatever the buffer step was: a row 16 pixels high takes 8
  // scrolls of 2.
  EXPECT_EQ(scrolls, rec()->charHeight / 2);
}

TEST_F(ScreenTest, ResizeKeepsTheTopLeftAndClampsTheCursor) {
  ASSERT_EQ(Set("ScrollRows", 2), 0);
  ASSERT_EQ(SetText("Disp", "gone\r\n"), 0);
  // The clear pushes from the top, and at most as many rows as the scroll-back holds. With 2 rows
  // of scroll-back, "gone" and the blank row under it are stored, which is why "gone" is found at
  // -2.
  ASSERT_EQ(SetText("Text", "0123456789\r\nabcdefghij\r\nline three"), 0);
  ASSERT_EQ(Set("Columns", 5), 0);
  ASSERT_EQ(Set("Rows", 2), 0);
  EXPECT_EQ(Str("Text"), "01234\r\nabcde\r\n");
  // The cursor stood at row 2, column 10 after "line three". The narrower and shorter screen pulls
  // it to the last cell, row 1, column 4.
  EXPECT_EQ(Cursor(), std::make_pair(1, 4));
  EXPECT_EQ(Trimmed(-2), "gone");
  ASSERT_EQ(Set("Columns", 7), 0);
  // Widening again adds blank cells; the characters cut off at five columns are not brought back.
  EXPECT_EQ(Str("Text"), "01234\r\nabcde\r\n");
}

TEST_F(ScreenTest, InvalidSizeKeepsEverythingButTheSelection) {
  ASSERT_EQ(SetText("Disp", "keep"), 0);
  const uint8_t* before = rec()->screenChars;
  // The last two sizes are 65535 cells each, one more than the largest screen allowed, and the
  // others have a zero or negative side. The selection is set again in every pass because each
  // refused call clears it.
  for (auto [cols, rows] : {std::pair{0, 25}, {80, 0}, {-1, 25}, {3, 21845}, {255, 257}}) {
    rec()->selEndRow = 1;
    rec()->selEndCol = 3;
    EXPECT_EQ(ResizeScreen(ctl(), int16_t(cols), int16_t(rows)), ERR_INVALID) << cols << "x" << rows;
    EXPECT_EQ(rec()->selEndRow, 0);
    EXPECT_EQ(rec()->selEndCol, 0);
  }
  EXPECT_EQ(Set("Columns", 0), 0);   // the property write reports nothing
  EXPECT_EQ(Num("Columns"), 80);
  EXPECT_EQ(Num("Rows"), 25);
  EXPECT_EQ(rec()->screenChars, before);
  EXPECT_EQ(Trimmed(0), "keep");
  EXPECT_EQ(ResizeScreen(ctl(), 2, 32767), 0);   // 65534 cells is the largest screen
  EXPECT_EQ(Num("Rows"), 32767);
}

TEST_F(ScreenTest, ScrollRowsLimitAndFreshBuffers) {
  EXPECT_EQ(Set("ScrollRows", -1), ERR_INVALID);
  EXPECT_EQ(Set("ScrollRows", 410), ERR_INVALID);   // 32800 cells
  EXPECT_EQ(Num("ScrollRows"), 0);
  // At 80 columns 409 rows make 32720 cells, the largest accepted count of full rows.
  ASSERT_EQ(Set("ScrollRows", 409), 0);
  ASSERT_EQ(Set("Rows", 1), 0);
  ASSERT_EQ(SetText("Disp", "old\r\nnew"), 0);
  EXPECT_EQ(Str("ScrollText"), "old\r\n");
  ASSERT_EQ(Set("ScrollRows", 10), 0);   // new size: the content is not carried over
  EXPECT_EQ(Str("ScrollText"), "");
  EXPECT_EQ(Trimmed(0), "new");
}

TEST_F(ScreenTest, WriteDisplayRoutesByEmulation) {
  // Only the TTY emulation shows ESC as a character; every other value goes to
  // an interpreter (the VT100 one for 0 and unknown values).
  for (int16_t emulation : {1, 2, 3, 4, 0, 9}) {
    ASSERT_EQ(SetText("Text", ""), 0);
    // The field is set directly, so none of the work tied to a property write happens between the
    // values.
    rec()->Emulation = emulation;
    const uint8_t bytes[] = {0x1B, 'H', 'x'};
    WriteDisplay(ctl(), bytes, 3);
    EXPECT_EQ(Row(0)[0] == 0x1B, emulation == 1) << "Emulation " << emulation;
    // An interpreter may be left inside an unfinished sequence. Dropping it, and going back to the
    // TTY emulation, keeps one value from affecting the next.
    rec()->escLen = 0;
    rec()->Emulation = 1;
  }
}

TEST_F(ScreenTest, EmulationNoneAfterwardsKeepsTheBuffers) {
  ASSERT_EQ(SetText("Disp", "x"), 0);
  ASSERT_EQ(Set("Emulation", 0), 0);
  ASSERT_EQ(SetText("Disp", "y"), 0);
  // Unlike a control that never had an emulation, this one still has its buffers, so output goes
  // on after the x and Text can be read.
  EXPECT_EQ(Str("Text").substr(0, 4), "xy\r\n");
}

TEST_F(ScreenTest, ColourWritesChangeNewCellsOnly) {
  ASSERT_EQ(SetText("Disp", "a"), 0);
  ASSERT_EQ(Set("ForeColor", 14), 0);
  EXPECT_EQ(rec()->currentAttr, 0x1E);
  EXPECT_EQ(rec()->normalAttr, 0x1E);
  // The background is the high four bits and the foreground the low four, and the reverse
  // attribute swaps them: 0x1E becomes 0xE1.
  EXPECT_EQ(rec()->reverseAttr, 0xE1);
  ASSERT_EQ(Set("ForeColor", 2), 0);
  ASSERT_EQ(Set("BackColor", 1), 0);
  EXPECT_EQ(rec()->currentAttr, 0x12);
  EXPECT_EQ(rec()->reverseAttr, 0x21);
  ASSERT_EQ(Set("BackColor", 12), 0);
  EXPECT_EQ(Num("ForeColor"), 2);
  EXPECT_EQ(Num("BackColor"), 12);
  ASSERT_EQ(SetText("Disp", "b"), 0);
  EXPECT_EQ(rec()->screenAttrs[0], 0x1F);
  EXPECT_EQ(rec()->screenAttrs[1], 0xC2);
  for (int bad : {16, -1, 255}) {
    EXPECT_EQ(Set("ForeColor", bad), ERR_INVALID);
    EXPECT_EQ(Set("BackColor", bad), ERR_INVALID);
  }
  EXPECT_EQ(rec()->currentAttr, 0xC2);
}

TEST_F(ScreenTest, CursorPropertiesAreOneBased) {
  struct Case {
    const char* name;
    int value;
    ERR error;
    int stored;
  } cases[] = {
      {"CursorRow", 0, 0, 0},      {"CursorRow", 1, 0, 0},        {"CursorRow", 25, 0, 24},
      {"CursorRow", 26, 380, 24},  {"CursorRow", -1, 380, 24},    {"CursorColumn", 0, 0, 0},
      {"CursorColumn", 80, 0, 79}, {"CursorColumn", 81, 380, 79}, {"CursorColumn", 40, 0, 39},
  };
  for (const Case& k : cases) {
    EXPECT_EQ(Set(k.name, k.value), k.error) << k.name << " " << k.value;
    bool row = std::string(k.name) == "CursorRow";
    EXPECT_EQ(row ? rec()->cursorRow : rec()->cursorCol, k.stored) << k.name << " " << k.value;
    EXPECT_EQ(Num(k.name), k.stored + 1);
  }
}

TEST_F(ScreenTest, PushToScrollbackCarriesTheSelection) {
  ASSERT_EQ(Set("ScrollRows", 5), 0);
  ASSERT_EQ(SetText("Disp", "selected"), 0);
  rec()->selStartRow = 0, rec()->selStartCol = 1, rec()->selEndRow = 0, rec()->selEndCol = 4;
  rec()->cursorRow = 24;
  Tty("\n");
  // Selection rows are counted from the top of the screen and become negative in the scroll-back,
  // so a selection on row 0 moves to -1 along with its text.
  EXPECT_EQ(rec()->selStartRow, -1);
  EXPECT_EQ(rec()->selEndRow, -1);
  EXPECT_EQ(Trimmed(-1), "selected");
}

// The scroll-back against a plain list of every row pushed, over enough pushes of
// mixed sizes to cross the end of its store several times, and through a resize.
TEST_F(ScreenTest, ScrollbackHoldsTheNewestPushedRowsInOrder) {
  ASSERT_EQ(Set("Rows", 6), 0);
  ASSERT_EQ(Set("ScrollRows", 7), 0);
  std::vector<std::pair<std::string, std::string>> pushed;   // characters, attributes
  auto expectNewest = [&](int columns, const std::string& when) {
    const ControlRecord* r = rec();
    for (int k = 1; k <= r->ScrollRows; ++k) {
      auto chars = reinterpret_cast<const char*>(r->scrollChars + (r->ScrollRows - k) * columns);
      auto attrs = reinterpret_cast<const char*>(r->scrollAttrs + (r->ScrollRows - k) * columns);
      std::string wantChars(size_t(columns), ' '), wantAttrs(size_t(columns), char(0x1F));
      if (size_t(k) <= pushed.size()) {
        wantChars = pushed[pushed.size() - size_t(k)].first.substr(0, size_t(columns));
        wantAttrs = pushed[pushed.size() - size_t(k)].second.substr(0, size_t(columns));
      }
      ASSERT_EQ(std::string(chars, size_t(columns)), wantChars) << when << ", row -" << k;
      ASSERT_EQ(std::string(attrs, size_t(columns)), wantAttrs) << when << ", row -" << k;
    }
  };
  const int16_t steps[] = {1, 3, 7, 6, 2, 1, 1, 5, 9, 4, 1, 2};
  int serial = 0;
  for (int round = 0; round < 40; ++round) {
    const int16_t n = steps[round % std::size(steps)];
    ControlRecord* r = rec();
    for (int row = 0; row < r->Rows; ++row) {
      std::string text =
          "push " + std::to_string(round) + " row " + std::to_string(row) + " #" + std::to_string(serial++);
      text.resize(size_t(r->Columns), ' ');
      std::string attrs(size_t(r->Columns), char((round * 7 + row) & 0xFF));
      memcpy(r->screenChars + row * r->Columns, text.data(), text.size());
      memcpy(r->screenAttrs + row * r->Columns, attrs.data(), attrs.size());
      if (row < std::min<int>({n, r->ScrollRows, r->Rows})) pushed.emplace_back(text, attrs);
    }
    PushToScrollback(ctl(), n);
    expectNewest(rec()->Columns, "after push " + std::to_string(round));
  }
  ASSERT_EQ(Set("Columns", 30), 0);
  expectNewest(30, "after the resize");
  PushToScrollback(ctl(), 1);
  pushed.emplace_back(std::string(reinterpret_cast<const char*>(rec()->screenChars), 30),
                      std::string(reinterpret_cast<const char*>(rec()->screenAttrs), 30));
  expectNewest(30, "after a push at the new width");
}

// Runs of characters are stored a row at a time; one byte per call stores each on
// its own. Both must leave the same screen, scroll-back and cursor, over random
// text with every control byte, wrapping on and off and the graphics sets.
TEST_F(ScreenTest, OneBlockAndOneByteAtATimeLeaveTheSameScreen) {
  struct Case {
    int16_t autoWrap, g0Set, g1Set, backspace, attr;
  };
  const Case cases[] = {
      {1, 1, 1, 0, 0x1F}, {0, 1, 1, 0, 0x42}, {1, 2, 1, 1, 0x07}, {0, 2, 2, 0, 0x70}, {1, 1, 2, 1, 0x3C},
  };
  const uint8_t alphabet[] = {'a',  'q',  'x',  0x60, 0x6A, 0x7F, 0x20, 0x00, 0x0B, 0x1B,
                              0x80, 0xFF, 0x07, 0x08, 0x09, 0x0A, 0x0C, 0x0D, 0x0E, 0x0F};
  std::mt19937 rng(7);
  HCTL other = Create(false);
  ASSERT_NE(other, 0u);
  for (HCTL each : {control, other}) {
    for (auto [name, value] : {std::pair{"Emulation", 4}, {"Rows", 4}, {"Columns", 7}, {"ScrollRows", 5}})
      ASSERT_EQ(vbhost::SetProperty(each, name, vbhost::Value::Num(value)), 0) << name;
  }
  for (const Case& k : cases) {
    for (HCTL each : {control, other}) {
      ControlRecord* r = Rec(each);
      r->autoWrap = k.autoWrap, r->g0Set = k.g0Set, r->g1Set = k.g1Set, r->Backspace = k.backspace;
      r->currentAttr = k.attr;
    }
    for (int block = 0; block < 30; ++block) {
      std::string bytes;
      for (int i = 0, n = int(rng() % 40); i < n; ++i) {
        // Mostly characters, so that runs longer than a row occur.
        bytes += char(rng() % 3 ? alphabet[rng() % 12] : alphabet[rng() % std::size(alphabet)]);
      }
      Tty(bytes);
      for (char b : bytes) TtyOutput(MakeCtl(other), reinterpret_cast<const uint8_t*>(&b), 1);
      const ControlRecord *a = rec(), *b = Rec(other);
      const size_t cells = size_t(a->Rows) * size_t(a->Columns),
                   scrollCells = size_t(a->ScrollRows) * size_t(a->Columns);
      const std::string when = "wrap " + std::to_string(k.autoWrap) + ", block " + std::to_string(block);
      ASSERT_EQ(std::memcmp(a->screenChars, b->screenChars, cells), 0) << when;
      ASSERT_EQ(std::memcmp(a->screenAttrs, b->screenAttrs, cells), 0) << when;
      ASSERT_EQ(std::memcmp(a->scrollChars, b->scrollChars, scrollCells), 0) << when;
      ASSERT_EQ(std::memcmp(a->scrollAttrs, b->scrollAttrs, scrollCells), 0) << when;
      ASSERT_EQ(std::pair(a->cursorRow, a->cursorCol), std::pair(b->cursorRow, b->cursorCol)) << when;
      ASSERT_EQ(a->shiftIn, b->shiftIn) << when;
    }
  }
  vbhost::DestroyControl(other);
}

// Text drawn as it is written: each row the output wraps out of, then the row the
// cursor ends on, each once.
TEST_F(ScreenTest, WrappingOutputDrawsEachRowItLeavesOnce) {
  ASSERT_EQ(Set("Columns", 10), 0);
  // Resizing may draw too, so the record is emptied just before the output that is measured.
  win::ClearOps(window());
  Tty(std::string(25, 'w'));
  std::vector<int> rows;
  for (const win::DrawOp& op : win::WindowSurface(window())->ops)
    if (op.kind == win::DrawOp::Text) rows.push_back(op.y / 16);
  // Twenty-five characters fill rows 0 and 1 and put five on row 2, where the cursor stays. A row
  // drawn twice would appear twice in the list.
  EXPECT_EQ(rows, (std::vector<int>{0, 1, 2}));
}

TEST_F(ScreenTest, FillCellsStaysInsideTheScreen) {
  ASSERT_EQ(SetText("Disp", "abc"), 0);
  // The arguments are a start and an end that is not included, both cut to the screen. This call
  // fills cells 0 and 1 and leaves the c in cell 2.
  FillCells(ctl(), -100, 2, 0x42);
  EXPECT_EQ(Trimmed(0), "  c");
  EXPECT_EQ(rec()->screenAttrs[1], 0x42);
  EXPECT_EQ(rec()->screenAttrs[2], 0x1F);
  // The end is cut to 2000, the cells of an 80 by 25 screen, so just the last cell changes. A
  // start after the end, as in the next call, fills nothing.
  FillCells(ctl(), 1999, 1 << 30, 0x24);
  EXPECT_EQ(rec()->screenAttrs[1999], 0x24);
  FillCells(ctl(), 10, 5, 0x11);
  EXPECT_EQ(rec()->screenAttrs[7], 0x1F);
}

TEST(DesignModeScreen, BannerOnANewScreenOnly) {
  RegisterQuorrelOnce();
  HCTL design = vbhost::CreateControl("VixComm", nullptr, true, 0, 0, 640, 400);
  ASSERT_NE(design, 0u);
  ASSERT_EQ(vbhost::SetProperty(design, "Emulation", vbhost::Value::Num(1)), 0);
  const ControlRecord* r = Rec(design);
  ASSERT_NE(r->screenChars, nullptr);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(r->screenChars), 33), "VixComm Control Version 2.10.007 ");
  // A screen of 32 cells is too small for the banner.
  ASSERT_EQ(vbhost::SetProperty(design, "Columns", vbhost::Value::Num(4)), 0);
  ASSERT_EQ(vbhost::SetProperty(design, "Rows", vbhost::Value::Num(8)), 0);
  // The banner goes on a newly made screen, so the existing buffers have to be released before
  // this size can be tried. That takes a resize while the emulation is none.
  ASSERT_EQ(vbhost::SetProperty(design, "Emulation", vbhost::Value::Num(0)), 0);
  ASSERT_EQ(vbhost::SetProperty(design, "Columns", vbhost::Value::Num(4)), 0);   // releases the buffers
  ASSERT_EQ(vbhost::SetProperty(design, "Emulation", vbhost::Value::Num(1)), 0);
  r = Rec(design);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(r->screenChars), 32), std::string(32, ' '));
  vbhost::DestroyControl(design);
}

TEST_F(ScreenTest, NoBannerAtRunTime) { EXPECT_EQ(Trimmed(0), ""); }

// ---- hostile strings -----------------------------------------------------------------

TEST_F(ScreenTest, CountedStringsKeepNulBytes) {
  const std::string bytes("A\0B\0", 4);
  ASSERT_EQ(SetText("Disp", bytes), 0);
  EXPECT_EQ(Row(0).substr(0, 4), bytes);
  EXPECT_EQ(Str("Text").substr(0, 6), bytes + "\r\n");
}

TEST_F(ScreenTest, OldHostTextEndsAtTheFirstNul) {
  vbhost::SetHostVersion(VB100_VERSION);
  ASSERT_EQ(SetText("Disp", std::string("A\0B", 3)), 0);
  // The host string ends at the NUL, so B never arrives. Reading has the same limit: a NUL stored
  // in cell 1 ends the text after "A".
  EXPECT_EQ(Row(0).substr(0, 3), "A  ");
  rec()->screenChars[1] = 0;
  EXPECT_EQ(Str("Text"), "A");
}

TEST_F(ScreenTest, EmptyStringsChangeNothing) {
  ASSERT_EQ(SetText("Disp", "x"), 0);
  ASSERT_EQ(SetText("Disp", ""), 0);
  EXPECT_EQ(Cursor(), std::make_pair(0, 1));
  // An empty Text still clears the screen and homes the cursor, while an empty Disp has no effect.
  ASSERT_EQ(SetText("Text", ""), 0);
  EXPECT_EQ(Trimmed(0), "");
  EXPECT_EQ(Cursor(), std::make_pair(0, 0));
  EXPECT_EQ(WriteProperty(ctl(), PROP_Disp, 0), 0);   // no string at all
}

TEST_F(ScreenTest, LongestCountedStringArrivesWhole) {
  // With its five closing bytes the string is 65535 long, the largest value of a 16-bit count.
  // Finding "END" shows that the tail was not cut off.
  std::string text(65535 - 5, 'a');
  text += "\r\nEND";
  ASSERT_EQ(SetText("Disp", text), 0);
  EXPECT_EQ(Trimmed(rec()->cursorRow), "END");
}

TEST_F(ScreenTest, OldHostTextLongerThanOneCountIsShownWhole) {
  vbhost::SetHostVersion(VB100_VERSION);
  std::string text(70000, 'b');
  text += "\r\nTAIL";
  // The property is written directly with a plain NUL-terminated string, since 70006 bytes do not
  // fit a 16-bit count. A length cut to 16 bits would lose the tail.
  EXPECT_EQ(WriteProperty(ctl(), PROP_Disp, reinterpret_cast<LPARAM>(text.c_str())), 0);
  EXPECT_EQ(Trimmed(rec()->cursorRow), "TAIL");
}

TEST_F(ScreenTest, TextTooLongForACountedStringIsRefused) {
  ASSERT_EQ(Set("Columns", 200), 0);
  ASSERT_EQ(Set("Rows", 327), 0);
  // The screen itself is allowed at 65400 cells. Its text has 326 rows of 202 bytes plus 2 for the
  // empty last row, which is more than 65535. An old host takes a NUL-terminated string without a
  // count, so the same read succeeds there.
  ASSERT_EQ(SetText("Disp", std::string(200 * 326, 'z')), 0);   // 326 full rows: 65854 bytes of text
  EXPECT_EQ(GetError("Text"), ERR_OUT_OF_MEMORY);
  vbhost::SetHostVersion(VB100_VERSION);
  EXPECT_EQ(Str("Text").size(), 326u * 202 + 2);
}

}   // namespace
}   // namespace ctest
