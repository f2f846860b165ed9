// The colours that erased and filled cells take, by emulation: VT100 erases with
// the normal (or reverse-screen) rendition, ANSI and VT52 with the current one,
// and the clear-screen mode always with the normal rendition.
#include <gtest/gtest.h>

#include "control/tests/control_fixture.h"

namespace {

struct FillCase {
  const char* name;
  int emulation;
  const char* bytes;
  uint8_t cell;       // the character left in the first and the last cell
  uint8_t attr;       // their attribute
  bool row = false;   // cells of the cursor row, not of the whole screen
};

// The control starts with currentAttr 0x1F, normalAttr 7 and reverseAttr 0x70.
const FillCase kFills[] = {
    {"AnsiEraseUsesCurrent", 2, "x\x1b[31;44m\x1b[2J", ' ', 0x1C},
    {"AnsiEraseLineUsesCurrent", 2, "\x1b[32m\x1b[2K", ' ', 0x1A, true},
    {"Vt100EraseUsesNormal", 4, "x\x1b[31;44m\x1b[2J", ' ', 0x07},
    {"Vt100EraseReverseScreen", 4, "x\x1b[?5h\x1b[2J", ' ', 0x70},
    {"Vt100EraseLineUsesNormal", 4, "\x1b[31;44m\x1b[2K", ' ', 0x07, true},
    {"AnsiClearModeUsesNormal", 2, "x\x1b[31m\x1b[?3h", ' ', 0x07},
    {"AnsiClearModeReverseScreen", 2, "x\x1b[?5h\x1b[?3l", ' ', 0x70},
    {"Vt52EraseUsesCurrent", 3, "x\x1b[H\x1b[J", ' ', 0x1F},
    {"Vt100AlignmentFill", 4, "\x1b[31m\x1b#8", 'E', 0x07},
    {"Vt100ResetUsesNormal", 4,
     "x\x1b[44m\x1b"
     "c",
     ' ', 0x07},
};

class Fill : public ctest::ControlTest, public ::testing::WithParamInterface<FillCase> {};

TEST_P(Fill, FirstAndLastCell) {
  const FillCase& f = GetParam();
  ASSERT_EQ(Set("Emulation", f.emulation), 0);
  ASSERT_EQ(SetText("Disp", f.bytes), 0);
  const ControlRecord* r = rec();
  size_t first = f.row ? size_t(r->cursorRow) * size_t(r->Columns) : 0;
  size_t last = f.row ? first + size_t(r->Columns) - 1 : size_t(r->Rows) * size_t(r->Columns) - 1;
  for (size_t cell : {first, last}) {
    EXPECT_EQ(r->screenChars[cell], f.cell) << "cell " << cell;
    EXPECT_EQ(r->screenAttrs[cell], f.attr) << "cell " << cell;
  }
}

std::string FillName(const ::testing::TestParamInfo<FillCase>& info) { return info.param.name; }
INSTANTIATE_TEST_SUITE_P(Emulations, Fill, ::testing::ValuesIn(kFills), FillName);

}   // namespace
