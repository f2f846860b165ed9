// Mouse selection seen from outside: drags over one and several rows and into the
// scroll-back, read back through SelText, SelStart and SelLength, and the
// selection properties' own rules.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/tstcon_driver.h"

namespace {

struct Cell {
  int col, row;   // row as seen in the window (0 = top row of the view)
};

// The middle of a cell in client pixels (8 x 16 cells).
std::string At(Cell c) { return std::to_string(c.col * 8 + 4) + " " + std::to_string(c.row * 16 + 8); }

void Mouse(tt::Tstcon& t, const std::string& action, Cell c, bool shift = false) {
  ASSERT_EQ(t.Cmd("mouse " + action + " " + At(c) + (shift ? " shift" : "")), "ok");
}

void Drag(tt::Tstcon& t, Cell from, Cell to) {
  Mouse(t, "down", from);
  Mouse(t, "move", to);
  Mouse(t, "up", to);
}

// An 80 x 25 screen in a window fitted to it.
void Screen(tt::Tstcon& t, const std::string& text) {
  ASSERT_EQ(t.Set("Emulation", "1"), "ok");
  ASSERT_EQ(t.Set("AutoSize", "true"), "ok");
  ASSERT_EQ(t.SetText("Disp", text), "ok");
}

const std::string kRow0 = std::string(70, 'x') + "ABCDE";
const std::string kText = kRow0 + "\r\nabcdefgh\r\n\r\nlast line";   // row 2 is blank

struct DragCase {
  const char* name;
  std::vector<std::pair<Cell, Cell>> drags;   // each: button down at first, move and up at second
  bool shiftLast;                             // the last drag is a shift-click at its second cell
  std::string text;
  long start, length;
};

class MouseSelection : public ::testing::TestWithParam<DragCase> {};

TEST_P(MouseSelection, SelectsWhatWasDraggedOver) {
  tt::Tstcon t;
  Screen(t, kText);
  const DragCase& c = GetParam();
  for (size_t i = 0; i < c.drags.size(); ++i) {
    if (c.shiftLast && i + 1 == c.drags.size()) {
      Mouse(t, "down", c.drags[i].second, true);
      Mouse(t, "up", c.drags[i].second, true);
    } else {
      Drag(t, c.drags[i].first, c.drags[i].second);
    }
  }
  Mouse(t, "move", {40, 10});   // released: moving changes nothing
  EXPECT_EQ(t.GetString("SelText"), c.text);
  EXPECT_EQ(t.GetNumber("SelStart"), c.start);
  EXPECT_EQ(t.GetNumber("SelLength"), c.length);
}

// SelLength of several rows counts one row more than the rows spanned.
INSTANTIATE_TEST_SUITE_P(
    Selection, MouseSelection,
    ::testing::Values(DragCase{"ClickSelectsNothing", {{{2, 1}, {2, 1}}}, false, "", 82, 0},
                      DragCase{"OneRow", {{{2, 1}, {5, 1}}}, false, "cdef", 82, 3},
                      DragCase{"OneRowBackwards", {{{5, 1}, {2, 1}}}, false, "cdef", 82, 3},
                      DragCase{"PastTheRowsText", {{{6, 1}, {30, 1}}}, false, "gh", 86, 24},
                      DragCase{
                          "ShiftClickExtendsFromTheAnchor", {{{2, 1}, {2, 1}}, {{0, 0}, {5, 1}}}, true, "cdef", 82, 3},
                      DragCase{"TwoRows", {{{70, 0}, {3, 1}}}, false, "ABCDE\r\nabc", 70, 93},
                      DragCase{"OverABlankRow", {{{70, 0}, {4, 3}}}, false, "ABCDE\r\nabcdefgh\r\n\r\nlast", 70, 254},
                      DragCase{"EndingOnABlankRow", {{{72, 0}, {3, 2}}}, false, "CDE\r\nabcdefgh\r\n", 72, 171}),
    [](const auto& tested) { return std::string(tested.param.name); });

// A 10 x 3 screen with 5 rows of scroll-back in a window fitted to it.
class ScrollbackSelection : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(t.Set("Emulation", "1"), "ok");
    ASSERT_EQ(t.Set("Columns", "10"), "ok");
    ASSERT_EQ(t.Set("Rows", "3"), "ok");
    ASSERT_EQ(t.Set("ScrollRows", "10"), "ok");
    ASSERT_EQ(t.Set("AutoSize", "true"), "ok");
  }
  tt::Tstcon t;
};

TEST_F(ScrollbackSelection, DragFromTheScrollbackOntoTheScreen) {
  ASSERT_EQ(t.SetText("Disp", "A0\r\nA1\r\nA2\r\nA3\r\nA4"), "ok");   // A0, A1 scrolled off
  for (int i = 0; i < 2; ++i) ASSERT_EQ(t.Cmd("msg 0x115 0 0").substr(0, 2), "= ");
  Drag(t, {1, 0}, {1, 2});   // from row -2 column 1 to row 0 column 1
  EXPECT_EQ(t.GetString("SelText"), "0\r\nA1\r\nA");
  EXPECT_EQ(t.GetNumber("SelStart"), -19);
  EXPECT_EQ(t.GetNumber("SelLength"), 30);
}

TEST_F(ScrollbackSelection, SelectionMovesWithItsTextIntoTheScrollback) {
  ASSERT_EQ(t.SetText("Disp", "ABCD"), "ok");
  Drag(t, {0, 0}, {3, 0});
  ASSERT_EQ(t.GetString("SelText"), "ABCD");
  ASSERT_EQ(t.SetText("Disp", "\r\n\r\n\r\n"), "ok");   // the third line feed scrolls
  EXPECT_EQ(t.GetNumber("SelStart"), -10);
  EXPECT_EQ(t.GetString("SelText"), "ABCD");
}

// A selection left in rows that a smaller scroll-back no longer has reads as blank
// and paints nothing there.
TEST_F(ScrollbackSelection, SelectionBeyondAShrunkScrollbackReadsBlank) {
  ASSERT_EQ(t.SetText("Disp", "ABCD"), "ok");
  Drag(t, {0, 0}, {3, 0});
  ASSERT_EQ(t.SetText("Disp", std::string(11, '\n')), "ok");   // 2 rows down, then 9 up: row -9
  ASSERT_EQ(t.GetNumber("SelStart"), -90);
  ASSERT_EQ(t.Set("ScrollRows", "2"), "ok");
  EXPECT_EQ(t.GetString("SelText"), "");
  EXPECT_FALSE(t.Paint().empty());
}

TEST(SelectionProperties, RangesAndErrors) {
  tt::Tstcon t;
  Screen(t, "abcdefgh");
  const struct {
    const char* name;
    const char* value;
    const char* reply;
    long start, length;
  } steps[] = {
      {"SelStart", "85", "ok", 85, 0},        // row 1, column 5, empty
      {"SelStart", "2000", "! 380", 85, 0},   // Columns x Rows
      {"SelStart", "-1", "! 380", 85, 0},    {"SelLength", "-1", "! 380", 85, 0}, {"SelStart", "1990", "ok", 1990, 0},
      {"SelLength", "11", "! 380", 1990, 0},   // would end past the last row
      {"SelLength", "10", "ok", 1990, 9},    {"SelStart", "2", "ok", 2, 0},       {"SelLength", "4", "ok", 2, 3},
  };
  for (const auto& s : steps) {
    EXPECT_EQ(t.Set(s.name, s.value), s.reply) << s.name << " " << s.value;
    EXPECT_EQ(t.GetNumber("SelStart"), s.start) << s.name << " " << s.value;
    EXPECT_EQ(t.GetNumber("SelLength"), s.length) << s.name << " " << s.value;
  }
  EXPECT_EQ(t.GetString("SelText"), "cdef");
  EXPECT_EQ(t.SetText("SelText", "x"), "! 70");
}

}   // namespace
