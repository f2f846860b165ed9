// What the terminal window shows, read through tstcon's paint: runs of equal
// attribute, selection highlight, colour filters, the icon of Emulation None, and
// which part of the buffer is in view after scroll requests and AutoScroll.
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/tstcon_driver.h"

namespace {

using Lines = std::vector<std::string>;

constexpr int kTwipsPerPixel = 15;

// A terminal with a screen of columns x rows in a window of width x height pixels.
void Terminal(tt::Tstcon& t, int emulation, int columns, int rows, int width, int height, int scrollRows = 0) {
  ASSERT_EQ(t.Set("Emulation", std::to_string(emulation)), "ok");
  ASSERT_EQ(t.Set("Columns", std::to_string(columns)), "ok");
  ASSERT_EQ(t.Set("Rows", std::to_string(rows)), "ok");
  ASSERT_EQ(t.Set("ScrollRows", std::to_string(scrollRows)), "ok");
  ASSERT_EQ(t.Set("Width", std::to_string(width * kTwipsPerPixel)), "ok");
  ASSERT_EQ(t.Set("Height", std::to_string(height * kTwipsPerPixel)), "ok");
}

void Colours(tt::Tstcon& t, int fore, int back) {
  ASSERT_EQ(t.Set("ForeColor", std::to_string(fore)), "ok");
  ASSERT_EQ(t.Set("BackColor", std::to_string(back)), "ok");
}

void Show(tt::Tstcon& t, const std::string& bytes) { ASSERT_EQ(t.SetText("Disp", bytes), "ok"); }

Lines TextLines(const Lines& paint) {
  Lines out;
  for (const std::string& l : paint)
    if (l.rfind("text ", 0) == 0) out.push_back(l);
  return out;
}

// A text line shortened to "X Y AB": where it starts and its first two characters.
std::string Drawn(const std::string& text) {
  std::istringstream s(text);
  std::string kind, x, y;
  s >> kind >> x >> y;
  size_t quote = text.find('"');
  return x + " " + y + " " + (quote == std::string::npos ? "?" : text.substr(quote + 1, 2));
}

// The first text drawn tells where the view starts.
std::string FirstDrawn(tt::Tstcon& t) {
  Lines texts = TextLines(t.Paint());
  return texts.empty() ? "<nothing drawn>" : Drawn(texts.front());
}

void ScrollRequest(tt::Tstcon& t, int message, int code, int thumb) {
  std::string reply =
      t.Cmd("msg " + std::to_string(message) + " " + std::to_string(code) + " " + std::to_string(thumb));
  ASSERT_EQ(reply.substr(0, 2), "= ") << reply;
}
constexpr int kHScroll = 0x114, kVScroll = 0x115;

TEST(Paint, RunsOfEqualAttributeThenRowEndAndBelowScreen) {
  tt::Tstcon t;
  Terminal(t, 1, 6, 2, 64, 48);
  ASSERT_EQ(t.Set("ForeColor", "14"), "ok");
  Show(t, "AB");
  ASSERT_EQ(t.Set("ForeColor", "15"), "ok");
  Show(t, "CDE");
  ASSERT_EQ(t.Set("ForeColor", "12"), "ok");
  Show(t, "F");   // the last column, in colours of its own
  EXPECT_EQ(t.Paint(), (Lines{
                           "text 0 0 16 16 \"AB\" fg=#ffff00 bg=#000080",
                           "text 16 0 24 16 \"CDE\" fg=#ffffff bg=#000080",
                           "text 40 0 8 16 \"F\" fg=#ff0000 bg=#000080",
                           "fill 48 0 16 16 #000080",
                           "text 0 16 48 16 \"      \" fg=#ffffff bg=#000080",
                           "fill 48 16 16 16 #000080",
                           "fill 0 32 64 16 #000000",
                       }));
}

struct SelectionPaint {
  const char* name;
  int start, length;
  Lines texts;
};

class PaintSelection : public ::testing::TestWithParam<SelectionPaint> {};

TEST_P(PaintSelection, SelectedCellsAreInverted) {
  tt::Tstcon t;
  Terminal(t, 1, 6, 2, 48, 32);
  Colours(t, 7, 0);
  ASSERT_EQ(t.SetText("Text", "ABCDEFGHIJK"), "ok");
  ASSERT_EQ(t.Set("SelStart", std::to_string(GetParam().start)), "ok");
  ASSERT_EQ(t.Set("SelLength", std::to_string(GetParam().length)), "ok");
  EXPECT_EQ(TextLines(t.Paint()), GetParam().texts);
}

// 0x07 grey on black becomes 0xF8, dark grey on white. On one row the end cell is
// selected; on several rows the last row stops before it.
INSTANTIATE_TEST_SUITE_P(Paint, PaintSelection,
                         ::testing::Values(SelectionPaint{"OneRow",
                                                          1,
                                                          2,
                                                          {"text 0 0 8 16 \"A\" fg=#c0c0c0 bg=#000000",
                                                           "text 8 0 16 16 \"BC\" fg=#808080 bg=#ffffff",
                                                           "text 24 0 24 16 \"DEF\" fg=#c0c0c0 bg=#000000",
                                                           "text 0 16 48 16 \"GHIJK \" fg=#c0c0c0 bg=#000000"}},
                                           SelectionPaint{"TwoRows",
                                                          4,
                                                          5,
                                                          {"text 0 0 32 16 \"ABCD\" fg=#c0c0c0 bg=#000000",
                                                           "text 32 0 16 16 \"EF\" fg=#808080 bg=#ffffff",
                                                           "text 0 16 16 16 \"GH\" fg=#808080 bg=#ffffff",
                                                           "text 16 16 32 16 \"IJK \" fg=#c0c0c0 bg=#000000"}}),
                         [](const auto& tested) { return std::string(tested.param.name); });

struct FilterCase {
  int filter;
  Lines texts;
};

class PaintFilter : public ::testing::TestWithParam<FilterCase> {};

// Cells 0x1F 0x41 0x44 0x0E 0x12, then the 0x1F of the empty screen; the normal
// colours at the end are 0x07 (reverse 0x70).
TEST_P(PaintFilter, ColoursPassThroughTheFilter) {
  tt::Tstcon t;
  Terminal(t, 1, 6, 1, 48, 16);
  const struct {
    int fore, back;
    const char* text;
  } cells[] = {{15, 1, "a"}, {1, 4, "b"}, {4, 4, "c"}, {14, 0, "d"}, {2, 1, "e"}};
  for (const auto& cell : cells) {
    Colours(t, cell.fore, cell.back);
    Show(t, cell.text);
  }
  Colours(t, 7, 0);
  ASSERT_EQ(t.Set("ColorFilter", std::to_string(GetParam().filter)), "ok");
  EXPECT_EQ(TextLines(t.Paint()), GetParam().texts);
}

INSTANTIATE_TEST_SUITE_P(
    Paint, PaintFilter,
    ::testing::Values(
        FilterCase{0,
                   {"text 0 0 8 16 \"a\" fg=#ffffff bg=#000080", "text 8 0 8 16 \"b\" fg=#000080 bg=#800000",
                    "text 16 0 8 16 \"c\" fg=#800000 bg=#800000", "text 24 0 8 16 \"d\" fg=#ffff00 bg=#000000",
                    "text 32 0 8 16 \"e\" fg=#008000 bg=#000080", "text 40 0 8 16 \" \" fg=#ffffff bg=#000080"}},
        FilterCase{1,
                   {// grayscale
                    "text 0 0 8 16 \"a\" fg=#ffffff bg=#c0c0c0", "text 8 0 8 16 \"b\" fg=#000000 bg=#c0c0c0",
                    "text 16 0 8 16 \"c\" fg=#c0c0c0 bg=#c0c0c0", "text 24 0 8 16 \"d\" fg=#ffffff bg=#000000",
                    "text 32 0 8 16 \"e\" fg=#000000 bg=#c0c0c0", "text 40 0 8 16 \" \" fg=#ffffff bg=#c0c0c0"}},
        FilterCase{2,
                   {// black and white: the normal or reverse colours
                    "text 0 0 8 16 \"a\" fg=#c0c0c0 bg=#000000", "text 8 0 8 16 \"b\" fg=#000000 bg=#c0c0c0",
                    "text 16 0 8 16 \"c\" fg=#ffffff bg=#ffffff", "text 24 0 8 16 \"d\" fg=#c0c0c0 bg=#000000",
                    "text 32 0 8 16 \"e\" fg=#c0c0c0 bg=#000000", "text 40 0 8 16 \" \" fg=#c0c0c0 bg=#000000"}}),
    [](const auto& tested) { return "Filter" + std::to_string(tested.param.filter); });

// With Emulation None the window draws the library icon and nothing else (tstcon
// paints on demand, shown or hidden); back to an emulation the screen is drawn again.
TEST(Paint, EmulationNoneIsTheIcon) {
  for (bool design : {true, false}) {
    SCOPED_TRACE(design ? "design mode" : "run mode");
    tt::Tstcon::Options options;
    if (design) options.flags = {"--design"};
    tt::Tstcon t(options);
    const Lines icon{"icon 0 0"};
    EXPECT_EQ(t.Paint(), icon);   // a new control has Emulation 0
    Terminal(t, 2, 6, 2, 64, 48);
    ASSERT_EQ(t.Set("Emulation", "0"), "ok");
    EXPECT_EQ(t.Paint(), icon);
    ASSERT_EQ(t.Set("Emulation", "2"), "ok");
    Lines paint = t.Paint();
    ASSERT_FALSE(paint.empty());
    EXPECT_EQ(paint.back(), "fill 0 32 64 16 #000000");
  }
}

// ---- the view -----------------------------------------------------------------------

// Ten lines L0..L9 on a 5-row screen with 5 rows of scroll-back (L0..L4 there), in
// a window three rows high.
TEST(VerticalView, ScrollRequestsMoveTheView) {
  tt::Tstcon t;
  Terminal(t, 1, 10, 5, 96, 48, 5);
  std::string lines;
  for (int i = 0; i < 10; ++i) lines += (i ? "\r\n" : "") + std::string("L") + char('0' + i);
  Show(t, lines);
  // code, thumb position, the row at the top afterwards; the steps run in order.
  const struct {
    int code, thumb;
    const char* top;
  } steps[] = {
      {0, 0, "L4"},                      // line up
      {0, 0, "L3"},      {1, 0, "L4"},   // line down
      {2, 0, "L0"},                      // page up: a page less one row, not past the scroll-back
      {2, 0, "L0"},                      // at the top already: stays
      {3, 0, "L4"},                      // page down
      {7, 0, "L6"},                      // bottom: one row past the last full page
      {6, 0, "L0"},                      // top
      {4, 0xFFFD, "L2"},                 // thumb released at -3
      {5, 4, "L2"},                      // thumb moving: the view waits
      {4, 0x7FFF, "L9"},                 // a position past the buffer stops at its last row
      {4, 0x8000, "L0"},                 // and one before it at its first
  };
  for (const auto& s : steps) {
    ScrollRequest(t, kVScroll, s.code, s.thumb);
    EXPECT_EQ(FirstDrawn(t), std::string("0 0 ") + s.top) << "after code " << s.code << " thumb " << s.thumb;
  }
}

TEST(HorizontalView, ScrollRequestsShiftTheColumns) {
  tt::Tstcon t;
  Terminal(t, 1, 20, 2, 48, 48);   // 6 columns at a time, hence at most column 14 first
  Show(t, "abcdefghijklmnopqrst");
  const struct {
    int code, thumb, left;
  } steps[] = {
      {1, 0, 1}, {1, 0, 2}, {0, 0, 1},  {3, 0, 7}, {3, 0, 13},      {3, 0, 14},     {2, 0, 8},
      {6, 0, 0}, {0, 0, 0}, {7, 0, 14}, {4, 3, 3}, {4, 0x7FFF, 19}, {4, 0xFFFF, 0},
  };
  for (const auto& s : steps) {
    ScrollRequest(t, kHScroll, s.code, s.thumb);
    EXPECT_EQ(FirstDrawn(t), std::to_string(-8 * s.left) + " 0 ab") << "after code " << s.code << " thumb " << s.thumb;
  }
}

// Rows R0..R7 of a 20 x 8 screen in a window that shows 3 rows and 4 columns; the
// cursor is put on row 7, column 11 (1-based) without output.
struct FollowCase {
  int autoScroll;
  const char* afterWrite;   // first text drawn after the AutoScroll write (output's mode)
  const char* afterKey;     // and after a key that sends nothing
};

class AutoScroll : public ::testing::TestWithParam<FollowCase> {};

TEST_P(AutoScroll, FollowsTheCursorByMode) {
  tt::Tstcon t;
  Terminal(t, 1, 20, 8, 48, 64);
  std::string rows;
  for (int i = 0; i < 8; ++i) rows += (i ? "\r\n" : "") + std::string("R") + char('0' + i);
  Show(t, rows);
  ASSERT_EQ(t.Set("CursorRow", "7"), "ok");
  ASSERT_EQ(t.Set("CursorColumn", "11"), "ok");
  ASSERT_EQ(t.Set("AutoScroll", std::to_string(GetParam().autoScroll)), "ok");
  EXPECT_EQ(FirstDrawn(t), GetParam().afterWrite);
  ASSERT_EQ(t.Cmd("key f5"), "ok");
  EXPECT_EQ(FirstDrawn(t), GetParam().afterKey);
}

INSTANTIATE_TEST_SUITE_P(View, AutoScroll,
                         ::testing::Values(FollowCase{0, "0 0 R0", "0 0 R0"}, FollowCase{1, "0 0 R4", "0 0 R4"},
                                           FollowCase{2, "-48 0 R0", "-48 0 R0"}, FollowCase{3, "-48 0 R4", "-48 0 R4"},
                                           FollowCase{4, "0 0 R4", "-48 0 R4"}),
                         [](const auto& tested) { return "Mode" + std::to_string(tested.param.autoScroll); });

TEST(AutoScrollOutput, TheCursorRowBecomesTheBottomVisibleRow) {
  tt::Tstcon t;
  Terminal(t, 1, 10, 25, 96, 160);   // ten rows beside the vertical bar
  ASSERT_EQ(t.Set("AutoScroll", "1"), "ok");
  std::string lines;
  for (int i = 0; i <= 15; ++i) lines += (i ? "\r\n" : "") + std::string("N") + char('a' + i);
  Show(t, lines);   // the cursor ends on row 15
  Lines texts = TextLines(t.Paint());
  ASSERT_GE(texts.size(), 10u);
  EXPECT_EQ(Drawn(texts[0]), "0 0 Ng");     // row 6
  EXPECT_EQ(Drawn(texts[9]), "0 144 Np");   // row 15
}

}   // namespace
