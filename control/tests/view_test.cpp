// The display side that tstcon does not print: scroll bars and page sizes, the
// caret, window sizes (AutoSize, Emulation None), the runs of a full-width row,
// the grey window without a screen, and the colour filters' whole table.
#include <gtest/gtest.h>

#include <cstring>
#include <utility>
#include <vector>

#include "control/terminal/render.h"
#include "control/tests/control_fixture.h"

namespace {

using ctest::ControlTest;
using ctest::ScreenTest;

constexpr int kTwips = 15;

SIZE OuterSize(HWND w) {
  RECT r{};
  GetWindowRect(w, &r);
  return SIZE{r.right - r.left, r.bottom - r.top};
}

class View : public ScreenTest {
 protected:
  void Size(int columns, int rows, int scrollRows, int width, int height) {
    ASSERT_EQ(Set("Columns", columns), 0);
    ASSERT_EQ(Set("Rows", rows), 0);
    ASSERT_EQ(Set("ScrollRows", scrollRows), 0);
    ASSERT_EQ(Set("Width", width * kTwips), 0);
    ASSERT_EQ(Set("Height", height * kTwips), 0);
  }
  win::ScrollBarState Bar(int bar) { return win::GetScrollBarState(window(), bar); }
  void Request(UINT msg, int code, int thumb = 0) { SendMessage(window(), msg, WPARAM(code), LPARAM(uint16_t(thumb))); }
};

struct LayoutCase {
  const char* name;
  int columns, rows, scrollRows, width, height;
  int vMin, vMax, hMax, pageRows, pageCols;
};

class Layout : public View, public ::testing::WithParamInterface<LayoutCase> {};

TEST_P(Layout, BarsAndPagesFollowWhatDoesNotFit) {
  const LayoutCase& c = GetParam();
  Size(c.columns, c.rows, c.scrollRows, c.width, c.height);
  EXPECT_EQ(Bar(SB_VERT).min, c.vMin);
  EXPECT_EQ(Bar(SB_VERT).max, c.vMax);
  EXPECT_EQ(Bar(SB_HORZ).min, 0);
  EXPECT_EQ(Bar(SB_HORZ).max, c.hMax);
  EXPECT_EQ(rec()->pageRows, c.pageRows);
  EXPECT_EQ(rec()->pageCols, c.pageCols);
}

// Page rows run ahead of the window: a partly shown row and one more are counted.
INSTANTIATE_TEST_SUITE_P(View, Layout,
                         ::testing::Values(LayoutCase{"Fits", 10, 5, 0, 80, 80, 0, 0, 0, 5, 10},
                                           LayoutCase{"FitsButHasScrollback", 10, 5, 5, 96, 160, -5, 0, 0, 10, 10},
                                           LayoutCase{"TooWide", 20, 2, 0, 48, 48, 0, 0, 13, 2, 6},
                                           LayoutCase{"TooWideAndTall", 20, 8, 0, 48, 64, 0, 3, 13, 5, 6},
                                           LayoutCase{"TooTall", 10, 25, 0, 96, 160, 0, 13, 0, 12, 10},
                                           // the vertical bar is taken off the width even though the columns fitted
                                           LayoutCase{"TallTakesTheWidth", 10, 25, 0, 80, 160, 0, 14, 1, 11, 8}),
                         [](const auto& tested) { return std::string(tested.param.name); });

TEST_F(View, GrowingTheWindowClampsTheViewAndDropsTheBars) {
  Size(10, 25, 0, 96, 160);
  Request(WM_VSCROLL, SB_BOTTOM);
  ASSERT_EQ(rec()->viewTop, 14);   // Rows - pageRows + 1
  ASSERT_EQ(Set("Height", 400 * kTwips), 0);
  EXPECT_EQ(rec()->viewTop, 0);
  EXPECT_FALSE(Bar(SB_VERT).shown());
  EXPECT_EQ(rec()->pageRows, 25);
}

TEST_F(View, ScrollRequestSetsTheBarAndMovesThePixels) {
  Size(10, 5, 5, 96, 48);
  win::ClearOps(window());
  Request(WM_VSCROLL, SB_LINEUP);
  EXPECT_EQ(rec()->viewTop, -1);
  EXPECT_EQ(Bar(SB_VERT).pos, -1);
  const auto& ops = win::WindowSurface(window())->ops;
  ASSERT_FALSE(ops.empty());
  EXPECT_EQ(ops.front().kind, win::DrawOp::Scroll);
  EXPECT_EQ(ops.front().dy, 16);
}

// Without an emulation the layout keeps the page sizes it last had; a buffer
// made smaller since then must not let a request take the view off its top or left.
TEST_F(View, RequestsKeepTheViewOnABufferSmallerThanThePage) {
  Size(100, 25, 0, 96, 160);
  ASSERT_GT(rec()->pageRows, 3);
  ASSERT_GT(rec()->pageCols, 2);
  ASSERT_EQ(Set("Emulation", 0), 0);
  ASSERT_EQ(Set("Rows", 2), 0);
  ASSERT_EQ(Set("Columns", 2), 0);
  for (int code : {SB_PAGEDOWN, SB_BOTTOM, SB_LINEDOWN}) {
    Request(WM_VSCROLL, code);
    Request(WM_HSCROLL, code);
    EXPECT_GE(rec()->viewTop, -rec()->ScrollRows) << code;
    EXPECT_GE(rec()->viewLeft, 0) << code;
  }
}

// Nor may a scroll-back made smaller without an emulation leave the view above it.
TEST_F(View, AShrunkBufferWithoutAnEmulationTakesTheViewAlong) {
  Size(100, 25, 40, 96, 160);
  Request(WM_VSCROLL, SB_TOP);
  Request(WM_HSCROLL, SB_BOTTOM);
  ASSERT_EQ(rec()->viewTop, -40);
  ASSERT_GT(rec()->viewLeft, 3);
  ASSERT_EQ(Set("Emulation", 0), 0);
  ASSERT_EQ(Set("ScrollRows", 10), 0);
  EXPECT_EQ(rec()->viewTop, -10);
  ASSERT_EQ(Set("Columns", 4), 0);
  EXPECT_EQ(rec()->viewLeft, 3);
}

// ---- caret ---------------------------------------------------------------------------

TEST_F(View, CaretSitsOnTheCursorCellWhileFocused) {
  Size(20, 8, 5, 48, 64);
  Tty("\r\n\r\n\r\nabc");   // cursor row 3, column 3
  SetFocus(window());
  win::CaretState k = win::GetCaretState();
  EXPECT_EQ(k.owner, window());
  EXPECT_EQ(k.width, 8);
  EXPECT_EQ(k.height, 16);
  EXPECT_EQ(k.hideCount, 0);
  EXPECT_EQ(k.x, 24);
  EXPECT_EQ(k.y, 48);

  Request(WM_VSCROLL, SB_LINEUP);   // the text moves down a row, the caret with it
  EXPECT_EQ(win::GetCaretState().y, 64);
  Request(WM_HSCROLL, SB_THUMBPOSITION, 5);   // the cursor column is left of the view
  EXPECT_EQ(win::GetCaretState().x, -10);
  Request(WM_HSCROLL, SB_TOP);
  EXPECT_EQ(win::GetCaretState().x, 24);

  SetFocus(nullptr);
  EXPECT_EQ(win::GetCaretState().owner, nullptr);
  EXPECT_EQ(rec()->caretShown, 0);
}

TEST_F(View, LeftBarCaretFromTheNextFocusOn) {
  SetFocus(window());
  ASSERT_EQ(Set("CursorType", 1), 0);
  EXPECT_EQ(win::GetCaretState().width, 8);
  SetFocus(nullptr);
  SetFocus(window());
  EXPECT_EQ(win::GetCaretState().width, 0);
  EXPECT_EQ(win::GetCaretState().height, 16);
}

// ---- window size -----------------------------------------------------------------------

struct FitCase {
  int columns, rows, scrollRows;
  int width, height;
};

class AutoSize : public View, public ::testing::WithParamInterface<FitCase> {};

TEST_P(AutoSize, FitsTheWindowToTheBufferWithinTheScreen) {
  const FitCase& c = GetParam();
  ASSERT_EQ(Set("Columns", c.columns), 0);
  ASSERT_EQ(Set("Rows", c.rows), 0);
  ASSERT_EQ(Set("ScrollRows", c.scrollRows), 0);
  ASSERT_EQ(Set("AutoSize", -1), 0);
  SIZE s = OuterSize(window());
  EXPECT_EQ(s.cx, c.width);
  EXPECT_EQ(s.cy, c.height);
  EXPECT_EQ(Num("Width"), c.width * kTwips);
  EXPECT_EQ(Num("Height"), c.height * kTwips);
}

// The full screen is 1024 x 740; bars are 16 wide.
INSTANTIATE_TEST_SUITE_P(View, AutoSize,
                         ::testing::Values(FitCase{80, 25, 0, 640, 400},
                                           FitCase{80, 25, 100, 656, 400},    // room for the vertical bar
                                           FitCase{132, 25, 0, 1024, 416},    // too wide: room for the horizontal bar
                                           FitCase{127, 25, 10, 1024, 400},   // the vertical bar would pass the screen
                                           FitCase{132, 50, 10, 1024, 740}));

struct HideCase {
  bool design;
  bool visibleAsIcon;
};

class EmulationNone : public ControlTest, public ::testing::WithParamInterface<HideCase> {};

TEST_P(EmulationNone, ShrinksToTheIconAndComesBackAtWidthAndHeight) {
  vbhost::DestroyControl(control);
  control = Create(GetParam().design);
  if (GetParam().design) ShowWindow(window(), SW_SHOW);   // as a form shows its controls
  ASSERT_EQ(Set("Emulation", 2), 0);
  ASSERT_EQ(Set("Width", 300 * kTwips), 0);
  ASSERT_EQ(Set("Height", 200 * kTwips), 0);
  EXPECT_TRUE(IsWindowVisible(window()));

  ASSERT_EQ(Set("Emulation", 0), 0);
  EXPECT_EQ(bool(IsWindowVisible(window())), GetParam().visibleAsIcon);
  EXPECT_EQ(OuterSize(window()).cx, g_module.iconWidth);
  EXPECT_EQ(OuterSize(window()).cy, g_module.iconHeight);
  EXPECT_FALSE(win::GetScrollBarState(window(), SB_HORZ).shown());
  SetWindowPos(window(), nullptr, 0, 0, 100, 90, SWP_NOMOVE | SWP_NOZORDER);   // the host resizes it
  EXPECT_EQ(OuterSize(window()).cx, g_module.iconWidth);

  ASSERT_EQ(Set("Emulation", 2), 0);
  EXPECT_TRUE(IsWindowVisible(window()));
  EXPECT_EQ(OuterSize(window()).cx, 300);
  EXPECT_EQ(OuterSize(window()).cy, 200);
}

INSTANTIATE_TEST_SUITE_P(View, EmulationNone, ::testing::Values(HideCase{false, false}, HideCase{true, true}),
                         [](const auto& tested) { return tested.param.design ? "Design" : "Run"; });

// Rows are scanned for runs several cells at a time: a change of attribute at any
// column, on either side of those steps, still ends a run there.
TEST_F(View, RunsEndWhereverTheAttributeChanges) {
  Size(80, 2, 0, 640, 32);
  const struct {
    int from, to;
  } spans[] = {
      // cells [from, to) in another attribute
      {0, 1},   {1, 80},  {7, 80},  {8, 80},  {9, 80},  {15, 80}, {16, 80}, {17, 80}, {24, 80},
      {31, 80}, {33, 80}, {64, 80}, {72, 80}, {79, 80}, {8, 9},   {15, 17}, {23, 24}, {40, 56},
  };
  for (auto [from, to] : spans) {
    ControlRecord* r = rec();
    std::memset(r->screenAttrs, 0x07, 80);
    std::memset(r->screenAttrs + from, 0x1E, size_t(to - from));
    win::ClearOps(window());
    HDC dc = GetDC(window());
    PaintRows(ctl(), dc, 0, 1);
    ReleaseDC(window(), dc);
    std::vector<std::pair<int, int>> runs, expected;   // first column, columns
    for (const win::DrawOp& op : win::WindowSurface(window())->ops)
      if (op.kind == win::DrawOp::Text) runs.emplace_back(op.rect.left / 8, (op.rect.right - op.rect.left) / 8);
    int edges[] = {0, from, to, 80};
    for (int i = 0; i < 3; ++i)
      if (edges[i] < edges[i + 1]) expected.emplace_back(edges[i], edges[i + 1] - edges[i]);
    EXPECT_EQ(runs, expected) << "cells " << from << " to " << to;
  }
}

// The fills beside and below the rows keep a brush per colour; the window takes
// them with it, so controls come and go without using up drawing objects.
TEST_F(View, FillBrushesGoWithTheWindow) {
  Size(4, 2, 0, 64, 48);
  InvalidateRect(window(), nullptr, 0);
  UpdateWindow(window());
  std::vector<uint32_t> brushes;
  for (uint32_t id : rec()->fillBrushes)
    if (id) brushes.push_back(id);
  ASSERT_EQ(brushes.size(), 2u);   // the rows' background, and black below them
  vbhost::DestroyControl(control);
  for (uint32_t id : brushes) EXPECT_FALSE(DeleteObject(HandleFromId<HGDIOBJ>(id))) << "brush " << id;
}

// A new control has Emulation 0 and therefore no screen.
TEST_F(ControlTest, WithoutAScreenRowsPaintAsOneGreyFill) {
  ASSERT_EQ(rec()->screenChars, nullptr);
  win::ClearOps(window());
  HDC dc = GetDC(window());
  PaintRows(ctl(), dc, 0, 25);
  ReleaseDC(window(), dc);
  const auto& ops = win::WindowSurface(window())->ops;
  ASSERT_EQ(ops.size(), 1u);
  EXPECT_EQ(ops[0].kind, win::DrawOp::Fill);
  EXPECT_EQ(ops[0].bg, RGB(127, 127, 127));
  SIZE s = OuterSize(window());
  EXPECT_EQ(ops[0].rect.right - ops[0].rect.left, s.cx);
  EXPECT_EQ(ops[0].rect.bottom - ops[0].rect.top, s.cy);
}

// ---- colour filters --------------------------------------------------------------------

TEST(FilterColor, EveryBranch) {
  ControlRecord r{};
  r.normalAttr = 0x07;
  r.reverseAttr = 0x70;
  const struct {
    int filter;
    uint8_t in, out;
  } cases[] = {
      {0, 0x5A, 0x5A}, {3, 0x5A, 0x5A},                    // full colour, and unknown values
      {1, 0x00, 0x00}, {1, 0x44, 0x77}, {1, 0xCC, 0xFF},   // grayscale: black, equal nibbles
      {1, 0x0E, 0x0F}, {1, 0x1E, 0x7F}, {1, 0x8F, 0x7F},   // bright on black, bright on colour
      {1, 0x02, 0x07}, {1, 0x12, 0x70},                    // dim on black, dim on colour
      {2, 0x00, 0x00}, {2, 0x33, 0xFF},                    // black and white
      {2, 0x10, 0x70}, {2, 0x71, 0x70}, {2, 0x18, 0x70},   // dark foregrounds: reverse
      {2, 0x1F, 0x07}, {2, 0x72, 0x07},                    // the rest: normal
  };
  for (const auto& c : cases)
    EXPECT_EQ(FilterColor(&r, c.in, int16_t(c.filter)), c.out) << "filter " << c.filter << " attr " << int(c.in);
}

}   // namespace
