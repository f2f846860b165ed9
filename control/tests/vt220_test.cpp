// The VT220 emulation (Emulation 5) on small screens: what terminfo's vt220 entry
// relies on (deferred wrap, the scrolling region with origin mode, inserting and
// deleting, erasing, saving the cursor), the character sets, UTF-8, renditions,
// the alternate screen and what reaches the scroll-back.
#include <cstdlib>
#include <vector>

#include "control/terminal/cells.h"
#include "control/terminal/emulations.h"
#include "control/terminal/input.h"
#include "control/terminal/render.h"
#include "control/terminal/screen.h"
#include "control/terminal/vt220.h"
#include "control/tests/control_fixture.h"
#include "platform/comm/comm.h"
#include "platform/win/backend.h"
#include "platform/win/winhooks.h"
#include "platform/win/winloop.h"
#include "tests/support/tstcon_driver.h"

namespace {

class Vt220 : public ctest::ControlTest {
 protected:
  void SetUp() override {
    ctest::ControlTest::SetUp();
    ASSERT_EQ(Set("Emulation", kEmulationVt220), 0);
    ASSERT_EQ(Set("BackColor", 0), 0);
    ASSERT_EQ(Set("ForeColor", 7), 0);
  }
  void Size(int rows, int cols) {
    ASSERT_EQ(Set("Columns", cols), 0);
    ASSERT_EQ(Set("Rows", rows), 0);
    FillCells(ctl(), 0, rows * cols, 0x07);
  }
  void Out(const std::string& bytes) {
    WriteDisplay(ctl(), reinterpret_cast<const uint8_t*>(bytes.data()), uint16_t(bytes.size()));
  }
  std::vector<std::string> Screen() const {
    std::vector<std::string> rows;
    for (int i = 0; i < rec()->Rows; ++i) rows.push_back(Trimmed(i));
    return rows;
  }
  uint8_t Attr(int row, int col) const { return rec()->screenAttrs[row * rec()->Columns + col]; }
  uint8_t Char(int row, int col) const { return rec()->screenChars[row * rec()->Columns + col]; }
  Cell CellAt(int row, int col) const { return rec()->screenCells[row * rec()->Columns + col]; }
  // The first row as the desktop reads it.
  std::string Utf8Row(int row) const {
    std::string text;
    AppendRowUtf8(rec(), row, 0, rec()->Columns, &text);
    return text.substr(0, text.find_last_not_of(' ') + 1);
  }
};

// Six rows of ten columns holding their row number.
constexpr char kNumbered[] = "0\r\n1\r\n2\r\n3\r\n4\r\n5";

struct ScreenCase {
  const char* name;
  std::string bytes;   // after kNumbered when numbered is set
  bool numbered;
  std::vector<std::string> rows;
  std::pair<int, int> cursor;
};

class Vt220Screen : public Vt220, public ::testing::WithParamInterface<ScreenCase> {};

TEST_P(Vt220Screen, ShowsWhatTheSequencesSay) {
  const ScreenCase& c = GetParam();
  Size(6, 10);
  if (c.numbered) Out(kNumbered);
  Out(c.bytes);
  EXPECT_EQ(Screen(), c.rows);
  EXPECT_EQ(Cursor(), c.cursor);
}

const std::string kTen = "abcdefghij";

INSTANTIATE_TEST_SUITE_P(
    Sequences, Vt220Screen,
    ::testing::Values(
        // The wrap waits for the next character: a full row leaves the cursor on its
        // last column, CR LF then goes to the next row without an empty one.
        ScreenCase{"FullRowKeepsTheCursorInTheLastColumn", kTen, false, {kTen, "", "", "", "", ""}, {0, 9}},
        ScreenCase{"CrLfAfterAFullRowLeavesNoEmptyRow", kTen + "\r\nk", false, {kTen, "k", "", "", "", ""}, {1, 1}},
        ScreenCase{"NextCharacterWraps", kTen + "k", false, {kTen, "k", "", "", "", ""}, {1, 1}},
        ScreenCase{"ControlDoesNotResolveTheWrap", kTen + "\b\bk", false, {"abcdefgkij", "", "", "", "", ""}, {0, 8}},
        ScreenCase{"WithoutAutowrapTheLastColumnIsOverwritten",
                   "\x1b[?7l" + kTen + "xyz",
                   false,
                   {"abcdefghiz", "", "", "", "", ""},
                   {0, 9}},
        // Designating a set does not turn automatic wrap off.
        ScreenCase{"GraphicsSetStillWraps",
                   "\x1b(0" + std::string(11, 'a'),
                   false,
                   {std::string(10, '\xB1'), "\xB1", "", "", "", ""},
                   {1, 1}},
        // Scrolling region: LF at its bottom scrolls only the region; RI at its top scrolls it down.
        ScreenCase{"LineFeedAtTheRegionBottomScrollsTheRegion",
                   "\x1b[2;4r\x1b[4;1H\n",
                   true,
                   {"0", "2", "3", "", "4", "5"},
                   {3, 0}},
        ScreenCase{"LineFeedBelowTheRegionStopsAtTheBottom",
                   "\x1b[2;4r\x1b[6;1H\n\n",
                   true,
                   {"0", "1", "2", "3", "4", "5"},
                   {5, 0}},
        ScreenCase{"ReverseIndexAtTheRegionTopScrollsDown",
                   "\x1b[2;4r\x1b[2;1H\x1bM",
                   true,
                   {"0", "", "1", "2", "4", "5"},
                   {1, 0}},
        ScreenCase{"IndexAndNextLine",
                   "\x1b[2;4r\x1b[4;3H\x1b"
                   "D\x1b"
                   "Ex",
                   true,
                   {"0", "3", "", "x", "4", "5"},
                   {3, 1}},
        ScreenCase{"OriginModeAddressesTheRegion",
                   "\x1b[2;4r\x1b[?6h\x1b[1;1Ha\x1b[9;9Hb",
                   true,
                   {"0", "a", "2", "3       b", "4", "5"},
                   {3, 9}},
        ScreenCase{"CursorUpAndDownStopAtTheMargins",
                   "\x1b[2;4r\x1b[3;1H\x1b[9Aa\x1b[9Bb",
                   true,
                   {"0", "a", "2", "3b", "4", "5"},
                   {3, 2}},
        ScreenCase{"InsertLineInTheRegion", "\x1b[2;4r\x1b[3;5H\x1b[L", true, {"0", "1", "", "2", "4", "5"}, {2, 0}},
        ScreenCase{"DeleteLinesInTheRegion", "\x1b[2;4r\x1b[2;1H\x1b[2M", true, {"0", "3", "", "", "4", "5"}, {1, 0}},
        ScreenCase{"InsertLineOutsideTheRegionDoesNothing",
                   "\x1b[2;4r\x1b[5;1H\x1b[L",
                   true,
                   {"0", "1", "2", "3", "4", "5"},
                   {4, 0}},
        ScreenCase{"ScrollUpAndDown", "\x1b[2S", true, {"2", "3", "4", "5", "", ""}, {5, 1}},
        ScreenCase{"ScrollDownInTheRegion", "\x1b[2;5r\x1b[T", true, {"0", "", "1", "2", "3", "5"}, {0, 0}},
        // Characters.
        ScreenCase{"InsertCharacters", kTen + "\x1b[1;3H\x1b[2@", false, {"ab  cdefgh", "", "", "", "", ""}, {0, 2}},
        ScreenCase{"DeleteCharacters", kTen + "\x1b[1;3H\x1b[2P", false, {"abefghij", "", "", "", "", ""}, {0, 2}},
        ScreenCase{"EraseCharacters", kTen + "\x1b[1;3H\x1b[3X", false, {"ab   fghij", "", "", "", "", ""}, {0, 2}},
        ScreenCase{
            "InsertMode", kTen + "\x1b[1;3H\x1b[4hXY\x1b[4lZ", false, {"abXYZdefgh", "", "", "", "", ""}, {0, 5}},
        ScreenCase{"Repeat", "ab\x1b[3b", false, {"abbbb", "", "", "", "", ""}, {0, 5}},
        // Erasing, every selector.
        ScreenCase{"EraseBelow", "\x1b[3;2H\x1b[J", true, {"0", "1", "2", "", "", ""}, {2, 1}},
        ScreenCase{"EraseAbove", "\x1b[3;1H\x1b[1J", true, {"", "", "", "3", "4", "5"}, {2, 0}},
        ScreenCase{"EraseAll", "\x1b[2J", true, {"", "", "", "", "", ""}, {5, 1}},
        ScreenCase{"EraseLineSelectors",
                   kTen + "\r\n" + kTen + "\r\n" + kTen + "\x1b[1;5H\x1b[K\x1b[2;5H\x1b[1K\x1b[3;5H\x1b[2K",
                   false,
                   {"abcd", "     fghij", "", "", "", ""},
                   {2, 4}},
        // Cursor addressing.
        ScreenCase{"ColumnAndRowAbsolute", "\x1b[5G\x1b[3dx\x1b[2`y", false, {"", "", " y  x", "", "", ""}, {2, 2}},
        ScreenCase{"NextAndPrecedingLine", "\x1b[3;5H\x1b[2Ea\x1b[3Fb", false, {"", "b", "", "", "a", ""}, {1, 1}},
        ScreenCase{"TabStopsSetAndCleared",
                   "\x1b[3g\x1b[1;4H\x1bH\r\tx\tz",
                   false,
                   {"   x     z", "", "", "", "", ""},
                   {0, 9}},
        ScreenCase{"DefaultTabStopsEveryEight", "\tx\x1b[2Zy", false, {"y       x", "", "", "", "", ""}, {0, 1}},
        // Saving the cursor keeps the origin mode and the pending wrap.
        ScreenCase{"SavedCursorKeepsOriginMode",
                   "\x1b[2;4r\x1b[?6h\x1b"
                   "7\x1b[?6l\x1b"
                   "8\x1b[1;1Hx",
                   true,
                   {"0", "x", "2", "3", "4", "5"},
                   {1, 1}},
        ScreenCase{"SavedCursorKeepsThePendingWrap",
                   kTen + "\x1b"
                          "7\r\x1b"
                          "8k",
                   false,
                   {kTen, "k", "", "", "", ""},
                   {1, 1}},
        // Control strings are read up to ST or BEL and never shown; unknown sequences go whole.
        ScreenCase{"ControlStringsAreNotShown",
                   "a\x1b]0;title\x07"
                   "b\x1bP1$qm\x1b\\c\x1b_apc\x1b\\d\x1b^pm\x1b\\e\x1bXsos\x1b\\f",
                   false,
                   {"abcdef", "", "", "", "", ""},
                   {0, 6}},
        ScreenCase{"UnknownSequencesAreDroppedWhole",
                   "a\x1b[?999z\x1b[1;2;3$wb\x1b%Gc\x1b[>4;2md\x1b[38:2::1:2:3me",
                   false,
                   {"abcde", "", "", "", "", ""},
                   {0, 5}},
        ScreenCase{"CancelEndsASequence",
                   "a\x1b[12\x18"
                   "3b",
                   false,
                   {"a3b", "", "", "", "", ""},
                   {0, 3}},
        // BS only moves, whatever Backspace says.
        ScreenCase{"BackspaceDoesNotErase", "ab\b", false, {"ab", "", "", "", "", ""}, {0, 1}}),
    [](const auto& tested) { return std::string(tested.param.name); });

TEST_F(Vt220, SavedCursorKeepsRenditionAndCharacterSets) {
  Size(6, 10);
  Out("\x1b[31m\x1b(0\x1b"
      "7\x1b[m\x1b(B\x1b[3;3H\x1b"
      "8q");
  EXPECT_EQ(Char(0, 0), 0xC4);
  EXPECT_EQ(Attr(0, 0), 0x04);
}

TEST_F(Vt220, CharacterSetsWithShiftOutAndIn) {
  Size(6, 10);
  Out("q\x1b)0\x0eq\x0fq\x1b(A#");
  EXPECT_EQ(Row(0).substr(0, 4), "q\xC4q\x9C");   // UK pound is 0x9C in code page 437
}

// Renditions become the 16 colours: normal colours 7 on 0.
TEST_F(Vt220, RenditionsGiveTheAttributeByte) {
  Size(6, 10);
  const std::pair<std::string, uint8_t> cases[] = {
      {"\x1b[31m", 0x04},      {"\x1b[1;32m", 0x0A},     {"\x1b[7m", 0x70},
      {"\x1b[34;47;7m", 0x17}, {"\x1b[38;5;196m", 0x0C}, {"\x1b[48;2;0;0;128m", 0x17},
      {"\x1b[94m", 0x09},      {"\x1b[105m", 0xD7},      {"\x1b[31;44m\x1b[39;49m", 0x07},
      {"\x1b[4m", 0x07},       {"\x1b[5m", 0x07},        {"\x1b[1;7m\x1b[22;27m", 0x07},
      {"\x1b[38:5:2m", 0x02},  {"\x1b[48;5;244m", 0x87},
  };
  for (const auto& [sgr, attr] : cases) {
    Out("\x1b[m\r" + sgr + "x");
    EXPECT_EQ(Attr(0, 0), attr) << ctest::ControlTest::Row(0) << " after " << sgr.substr(1);
  }
}

// Erased cells take the colours but not the reverse or bold of the rendition.
TEST_F(Vt220, ErasingKeepsOnlyTheColours) {
  Size(6, 10);
  Out("\x1b[1;7;33;44m\x1b[2J");
  EXPECT_EQ(Attr(3, 3), 0x16);
}

TEST_F(Vt220, ReverseScreenTurnsEveryCell) {
  Size(6, 10);
  Out("a\x1b[31mb\x1b[?5h");
  EXPECT_EQ(Attr(0, 0), 0x70);
  EXPECT_EQ(Attr(0, 1), 0x40);
  EXPECT_EQ(Attr(5, 9), 0x70);
  Out("c\x1b[?5l");
  EXPECT_EQ(Attr(0, 0), 0x07);
  EXPECT_EQ(Attr(0, 2), 0x04);
}

// Bold shows as the bright foreground on either screen: a bold character written
// before the screen turns looks as one written after it.
TEST_F(Vt220, ReverseScreenKeepsBoldOnTheCharacter) {
  Size(6, 10);
  Out("\x1b[1;31ma\x1b[?5hb");
  EXPECT_EQ(Attr(0, 0), 0x48);
  EXPECT_EQ(Attr(0, 1), 0x48);
  Out("\x1b[?5l");
  EXPECT_EQ(Attr(0, 0), 0x0C);
  EXPECT_EQ(Attr(0, 1), 0x0C);
}

struct Utf8Case {
  const char* name;
  std::vector<std::string> writes;   // given one after another
  std::string stored;
  int cursorCol;
};

class Vt220Utf8 : public Vt220, public ::testing::WithParamInterface<Utf8Case> {};

TEST_P(Vt220Utf8, StoresTheFontsCode) {
  Size(6, 20);
  for (const std::string& w : GetParam().writes) Out(w);
  EXPECT_EQ(ctest::ControlTest::Trimmed(0), GetParam().stored);
  EXPECT_EQ(Cursor().second, GetParam().cursorCol);
}

INSTANTIATE_TEST_SUITE_P(
    Text, Vt220Utf8,
    ::testing::Values(Utf8Case{"Latin", {"caf\xC3\xA9 \xC3\x9F"}, "caf\x82 \xE1", 6},
                      Utf8Case{"LineDrawing", {"\xE2\x94\x8C\xE2\x94\x80\xE2\x94\x90"}, "\xDA\xC4\xBF", 3},
                      Utf8Case{"MissingFromTheCodePage", {"\xE2\x82\xAC\xE2\x84\xA2"}, "??", 2},
                      Utf8Case{"WideTakesTwoCells", {"\xE6\x97\xA5\xE6\x9C\xAC|"}, "? ? |", 5},
                      Utf8Case{"CombiningMarkJoinsOrIsDropped", {"e\xCC\x81q\xCC\x81x"}, "\x82qx", 3},
                      Utf8Case{"SplitBetweenWrites",
                               {"a\xE2\x94",
                                "\x80"
                                "b"},
                               "a\xC4"
                               "b",
                               3},
                      Utf8Case{"Latin1BytesShowAsThemselves", {"caf\xE9 na\xEFve"}, "caf\xE9 na\xEFve", 10},
                      Utf8Case{"BrokenSequenceKeepsItsBytes", {"\xC3(\xE2\x28\xA1"}, "\xC3(\xE2(\xA1", 5},
                      Utf8Case{"OverlongAndSurrogateAreNotCharacters",
                               {"\xC0\xAF\xE0\x80\xAF\xED\xA0\x80"},
                               "\xC0\xAF\xE0\x80\xAF\xED\xA0\x80",
                               8},
                      Utf8Case{"EscapeEndsAnOpenSequence", {"\xE2\x94\x1b[1mx"}, "\xE2\x94x", 3}),
    [](const auto& tested) { return std::string(tested.param.name); });

// The cells hold what the line sent, which the 8-bit reads can only approximate.
struct CellCase {
  const char* name;
  std::string bytes;
  std::string utf8, eightBit;
};

class Vt220Cells : public Vt220, public ::testing::WithParamInterface<CellCase> {};

TEST_P(Vt220Cells, HoldTheCharactersTheFontLacks) {
  Size(4, 12);
  ASSERT_TRUE(HasCells(rec()));
  Out(GetParam().bytes);
  EXPECT_EQ(Utf8Row(0), GetParam().utf8);
  EXPECT_EQ(ctest::ControlTest::Trimmed(0), GetParam().eightBit);
}

INSTANTIATE_TEST_SUITE_P(
    Text, Vt220Cells,
    ::testing::Values(
        CellCase{"EuroAndTradeMark", "\xE2\x82\xAC\xE2\x84\xA2", "\xE2\x82\xAC\xE2\x84\xA2", "??"},
        CellCase{"HeavyAndRoundedLines", "\xE2\x94\x8F\xE2\x94\x81\xE2\x95\xAE", "\xE2\x94\x8F\xE2\x94\x81\xE2\x95\xAE",
                 "???"},
        CellCase{"GraphicsSetAsUnicode", "\x1b(0lqk\x1b(Bx", "\xE2\x94\x8C\xE2\x94\x80\xE2\x94\x90x", "\xDA\xC4\xBFx"},
        CellCase{"WideTakesTwoCells", "\xE6\x97\xA5\xE6\x9C\xAC|", "\xE6\x97\xA5\xE6\x9C\xAC|", "? ? |"},
        CellCase{"CombiningMarkJoinsItsLetter", "e\xCC\x81q\xCC\x81", "\xC3\xA9q", "\x82q"},
        CellCase{"CombiningMarkAtTheLastColumn", "\x1b[1;12Hn\xCC\x83", "           \xC3\xB1", "           \xA4"},
        CellCase{"OverwrittenHalfOfAWideOneIsBlank", "a\xE6\x97\xA5\xE6\x9C\xAC\x1b[1;3Hx\x1b[1;5Hy", "a x y", "a x y"},
        CellCase{"RepeatsTheCharacter", "\xE2\x82\xAC\x1b[2b", "\xE2\x82\xAC\xE2\x82\xAC\xE2\x82\xAC", "???"},
        CellCase{"InsertedAndDeleted", "ab\xE2\x82\xAC\r\x1b[2@\x1b[P", " ab\xE2\x82\xAC", " ab?"}),
    [](const auto& tested) { return std::string(tested.param.name); });

// Cells go where their rows go: up into the scroll-back, across a resize, away to
// the alternate screen and back.
TEST_F(Vt220, CellsTravelWithTheirRows) {
  Size(2, 10);
  ASSERT_EQ(Set("ScrollRows", 4), 0);
  Out("\xE2\x82\xAC"
      "1\r\n\xE2\x82\xAC"
      "2\r\n\xE2\x82\xAC"
      "3");
  EXPECT_EQ(ScrollTextUtf8(rec()),
            "\xE2\x82\xAC"
            "1\r\n");
  EXPECT_EQ(Str("ScrollText"), "?1\r\n");
  ASSERT_EQ(Set("Columns", 12), 0);
  EXPECT_EQ(ScreenTextUtf8(rec()),
            "\xE2\x82\xAC"
            "2\r\n\xE2\x82\xAC"
            "3\r\n");
  EXPECT_EQ(ScrollTextUtf8(rec()),
            "\xE2\x82\xAC"
            "1\r\n");
  Out("\x1b[?1049h\xE2\x94\x80\x1b[?1049l");
  EXPECT_EQ(ScreenTextUtf8(rec()),
            "\xE2\x82\xAC"
            "2\r\n\xE2\x82\xAC"
            "3\r\n");
  SetSelection(ctl(), 2, 1, 0, 0);
  EXPECT_EQ(SelectionTextUtf8(rec()),
            "\xE2\x82\xAC"
            "2\r\n\xE2\x82\xAC"
            "3");
  EXPECT_EQ(Str("SelText"), "?2\r\n?3");
}

// A scroll of the whole screen moves its cells a row at a time through room for
// two screens and back to the start: every row keeps its own characters on the
// way, on the screen and into the scroll-back, and a region still moves its own.
TEST_F(Vt220, CellsKeepTheirRowsThroughManyScrolls) {
  Size(3, 10);
  ASSERT_EQ(Set("ScrollRows", 4), 0);
  const std::string euro = "\xE2\x82\xAC";
  for (int k = 1; k <= 11; ++k) Out(euro + std::to_string(k) + (k < 11 ? "\r\n" : ""));
  EXPECT_EQ(ScreenTextUtf8(rec()), euro + "9\r\n" + euro + "10\r\n" + euro + "11\r\n");
  EXPECT_EQ(ScrollTextUtf8(rec()), euro + "5\r\n" + euro + "6\r\n" + euro + "7\r\n" + euro + "8\r\n");
  Out("\x1b[2;3r\x1b[3;1H\n" + euro + "x\x1b[r");
  EXPECT_EQ(ScreenTextUtf8(rec()), euro + "9\r\n" + euro + "11\r\n" + euro + "x\r\n");
  EXPECT_EQ(Str("Text"), "?9\r\n?11\r\n?x\r\n");
}

// Only Emulation 5 has cells; coming back to it, they are made from what the
// font shows, as the other emulations left it.
TEST_F(Vt220, OnlyEmulationFiveHasCells) {
  Size(2, 10);
  Out("\xE2\x94\x80\xE2\x82\xAC");
  ASSERT_EQ(Set("Emulation", kEmulationAnsi), 0);
  EXPECT_EQ(rec()->screenCells, nullptr);
  EXPECT_EQ(rec()->scrollCellsBlock, nullptr);
  ASSERT_EQ(Set("Emulation", kEmulationVt220), 0);
  ASSERT_TRUE(HasCells(rec()));
  EXPECT_EQ(Utf8Row(0), "\xE2\x94\x80?");
}

// What a row of renditions draws, as the headless surface records it: lines in
// the text's colour under, twice under and through the characters (the cells are
// 8 x 16), the italic face, half intensity, and nothing of a concealed character.
TEST_F(Vt220, RenditionsAreDrawn) {
  Size(2, 10);
  Out("\x1b[4ma\x1b[24;9mb\x1b[29;3mc\x1b[23;21md\x1b[0;2;31me\x1b[0;8mf\x1b[0m\xE2\x82\xAC");
  win::ClearOps(window());
  HDC dc = GetDC(window());
  PaintRows(ctl(), dc, 0, 1);
  ReleaseDC(window(), dc);
  std::vector<win::DrawOp> texts, lines;
  for (const win::DrawOp& op : win::WindowSurface(window())->ops) {
    if (op.kind == win::DrawOp::Text) texts.push_back(op);
    if (op.kind == win::DrawOp::Fill && op.rect.bottom - op.rect.top < 16) lines.push_back(op);
  }
  ASSERT_GE(texts.size(), 7u);
  const std::vector<std::string> chars = {"a", "b", "c", "d", "e", "", "\xE2\x82\xAC   "};
  for (size_t i = 0; i < chars.size(); ++i) {
    EXPECT_EQ(texts[i].chars, chars[i]) << i;
    EXPECT_EQ(texts[i].rect.left, int(8 * i)) << i;
  }
  const COLORREF grey = kPalette[7];
  struct Line {
    int left, top;
    COLORREF colour;
  };
  const std::vector<Line> want = {{0, 14, grey}, {8, 7, grey}, {24, 14, grey}, {24, 12, grey}};
  ASSERT_EQ(lines.size(), want.size());
  for (size_t i = 0; i < want.size(); ++i) {
    EXPECT_EQ(lines[i].rect.left, want[i].left) << i;
    EXPECT_EQ(lines[i].rect.right, want[i].left + 8) << i;
    EXPECT_EQ(lines[i].rect.top, want[i].top) << i;
    EXPECT_EQ(lines[i].rect.bottom, want[i].top + 1) << i;
    EXPECT_EQ(lines[i].bg, want[i].colour) << i;
  }
  auto italic = [](const win::DrawOp& op) {
    LOGFONT lf{};
    return GetObjectFont(HandleFromId<HFONT>(op.handle), &lf) && lf.lfItalic;
  };
  EXPECT_FALSE(italic(texts[1]));
  EXPECT_TRUE(italic(texts[2]));
  EXPECT_FALSE(italic(texts[3]));
  EXPECT_EQ(texts[4].fg, RGB(64, 0, 0));   // red at half intensity on black
}

// Lines that scroll the whole screen are drawn as they arrive, and what the
// scroll uncovered is not left for a paint as well: a paint still waiting after
// every chunk would stop the automatic loop after every chunk of a flood.
TEST_F(Vt220, ScrolledRowsAreDrawnAndLeaveNothingToPaint) {
  Size(4, 10);
  MoveWindow(window(), 0, 0, 200, 100, 0);   // every row shown
  UpdateWindow(window());
  win::ClearOps(window());
  Out("one\r\ntwo\r\nthree\r\nfour\r\nfive\r\nsix");
  RECT waiting{};
  EXPECT_FALSE(GetUpdateRect(window(), &waiting, 0))
      << waiting.left << "," << waiting.top << " " << waiting.right << "," << waiting.bottom;
  std::vector<std::string> bottom;   // what was drawn last in each row
  bottom.resize(4);
  for (const win::DrawOp& op : win::WindowSurface(window())->ops)
    if (op.kind == win::DrawOp::Text && op.x == 0 && op.y % 16 == 0 && op.y / 16 < 4)
      bottom[size_t(op.y / 16)] = op.chars.substr(0, op.chars.find_last_not_of(' ') + 1);
  EXPECT_EQ(bottom[3], "six");
  EXPECT_EQ(Screen(), (std::vector<std::string>{"three", "four", "five", "six"}));
}

class Vt220Blink : public Vt220 {
 protected:
  struct Clock : win::Clock {
    uint32_t now = 1000;
    uint32_t NowMs() override { return now; }
  } clock;
  void SetUp() override {
    Vt220::SetUp();
    win::SetClock(&clock);
    ShowWindow(window(), SW_SHOW);
  }
  void TearDown() override {
    win::SetClock(nullptr);
    Vt220::TearDown();
  }
  void Pass(uint32_t ms) {
    clock.now += ms;
    MSG m;
    while (PeekMessage(&m, nullptr, 0, 0, PM_REMOVE)) DispatchMessage(&m);
  }
  // The text drawn for the first cell of row 0 since the last look.
  std::vector<std::string> Drawn() {
    std::vector<std::string> texts;
    for (const win::DrawOp& op : win::WindowSurface(window())->ops)
      if (op.kind == win::DrawOp::Text && op.y == 0 && op.x == 0) texts.push_back(op.chars);
    win::ClearOps(window());
    return texts;
  }
};

// Blinking text goes and comes back about once a second, rapid blinking twice as
// often; the timer runs only while something on the screen blinks.
TEST_F(Vt220Blink, TimerRunsOnlyWhileSomethingBlinks) {
  Size(2, 10);
  win::ClearOps(window());
  Out("x");
  EXPECT_FALSE(rec()->vt220->blinkTimer);
  Out("\r\x1b[5mx");
  ASSERT_TRUE(rec()->vt220->blinkTimer);
  Drawn();
  std::string seen;
  for (int i = 0; i < 8; ++i) {
    Pass(270);
    const std::vector<std::string> texts = Drawn();
    seen += texts.empty() ? "-" : texts.back().empty() ? "." : texts.back();
  }
  EXPECT_EQ(seen, "x..xx..x");
  Out("\x1b[2J");
  Pass(270);
  EXPECT_FALSE(rec()->vt220->blinkTimer);
  ShowWindow(window(), SW_HIDE);
  Out("\x1b[6my");
  EXPECT_FALSE(rec()->vt220->blinkTimer);   // nothing is seen blinking in a hidden window
}

// A caret that blinks alone rests lit after ten seconds without a move (the
// timer goes), and blinks again once it moves; blinking text keeps it going.
TEST_F(Vt220Blink, ACaretLeftAloneRestsLitUntilItMoves) {
  Size(2, 10);
  auto lit = [] { return win::GetCaretState().hideCount == 0; };
  SetFocus(window());
  ASSERT_TRUE(rec()->vt220->blinkTimer);
  for (int i = 0; i < 20 && rec()->vt220->blinkTimer; ++i) Pass(540);
  EXPECT_FALSE(rec()->vt220->blinkTimer) << "at rest after about ten seconds";
  EXPECT_TRUE(lit());
  Out("\x1b[2;5H");
  EXPECT_TRUE(rec()->vt220->blinkTimer) << "moved: it blinks again";
  Out("\x1b[5mx");
  for (int i = 0; i < 60; ++i) Pass(270);
  EXPECT_TRUE(rec()->vt220->blinkTimer) << "blinking text goes on blinking";
  SetFocus(nullptr);
}

// With the focus the caret blinks in the text's phase, on the control's one
// timer: lit while slow blinking shows. The timer goes when nothing blinks in a
// window that is seen (no focus, minimized) and comes back when the caret does;
// other emulations leave the caret's blinking to the layer.
TEST_F(Vt220Blink, TheCaretBlinksInStepWithTheText) {
  Size(2, 10);
  HWND top = window();
  while ((GetWindowStyle(top) & WS_CHILD) && GetParent(top)) top = GetParent(top);
  auto lit = [] { return win::GetCaretState().hideCount == 0; };
  SetFocus(window());
  EXPECT_EQ(GetCaretBlinkTime(), INFINITE);
  EXPECT_TRUE(rec()->vt220->blinkTimer) << "the caret alone blinks";
  Out("\x1b[5mx");
  Drawn();
  std::string text, caret;
  for (int i = 0; i < 8; ++i) {
    Pass(270);
    const std::vector<std::string> texts = Drawn();
    text += texts.empty() ? "-" : texts.back().empty() ? "." : texts.back();
    caret += lit() ? "|" : " ";
  }
  EXPECT_EQ(text, "x..xx..x");
  EXPECT_EQ(caret, "|  ||  |");

  // A caret moved in the dark phase shows at once.
  Pass(270);
  Pass(270);
  ASSERT_FALSE(lit());
  Out("\x1b[2;5H");
  EXPECT_TRUE(lit());

  Out("\x1b[2J");
  for (int i = 0; i < 4; ++i) Pass(540);
  EXPECT_TRUE(rec()->vt220->blinkTimer);
  EXPECT_FALSE(rec()->vt220->blinkFast) << "the caret alone needs half the ticks";
  ShowWindow(top, SW_MINIMIZE);
  Pass(540);
  EXPECT_FALSE(rec()->vt220->blinkTimer) << "nothing is seen in a minimized window";
  EXPECT_TRUE(lit());
  ShowWindow(top, SW_RESTORE);
  Pass(0);
  EXPECT_TRUE(rec()->vt220->blinkTimer) << "restored, the caret blinks again";
  SetFocus(nullptr);
  Pass(540);
  EXPECT_FALSE(rec()->vt220->blinkTimer) << "no focus, no caret";

  SetFocus(window());
  ASSERT_EQ(Set("Emulation", 4), 0);
  EXPECT_NE(GetCaretBlinkTime(), INFINITE) << "VT100 leaves the blinking to the layer";
  ASSERT_EQ(Set("Emulation", kEmulationVt220), 0);
  EXPECT_EQ(GetCaretBlinkTime(), INFINITE);
  SetFocus(nullptr);
}

TEST_F(Vt220, Windows1252FontGetsItsCodes) {
  LOGFONT lf{};
  lf.lfHeight = 16;
  lf.lfCharSet = ANSI_CHARSET;
  HFONT font = CreateFontIndirect(&lf);
  ASSERT_NE(font, nullptr);
  SendMessage(window(), WM_SETFONT, WPARAM(IdFromHandle(font)), 0);
  Size(6, 20);
  Out("\xC3\xA9\xE2\x82\xAC\xE2\x94\x80\x1b(0q");
  EXPECT_EQ(ctest::ControlTest::Trimmed(0), "\xE9\x80??");
  SendMessage(window(), WM_SETFONT, 0, 0);
  DeleteObject(font);
}

TEST_F(Vt220, ScrollbackOnlyFromTheWholeScreen) {
  Size(4, 10);
  ASSERT_EQ(Set("ScrollRows", 10), 0);
  Out("a\r\nb\r\nc\r\nd\x1b[2;4r\x1b[4;1H\n\n");   // the region scrolls: nothing kept
  EXPECT_EQ(Str("ScrollText"), "");
  Out("\x1b[r\x1b[4;1H\n");   // the whole screen: its top row is kept
  EXPECT_EQ(Str("ScrollText"), "a\r\n");
  Out("\x1b[1;1H\x1b[M");   // deleting lines keeps nothing
  EXPECT_EQ(Str("ScrollText"), "a\r\n");
}

TEST_F(Vt220, AlternateScreenLeavesTheScrollbackAlone) {
  Size(4, 10);
  ASSERT_EQ(Set("ScrollRows", 10), 0);
  Out("main\x1b[2;3H\x1b[?1049h");
  EXPECT_EQ(Screen(), (std::vector<std::string>{"", "", "", ""}));
  Out("\x1b[Halt\r\n\n\n\n\n\x1b[2J");
  EXPECT_EQ(Str("ScrollText"), "");
  Out("\x1b[?1049l");
  EXPECT_EQ(Screen(), (std::vector<std::string>{"main", "", "", ""}));
  EXPECT_EQ(Cursor(), (std::pair<int, int>{1, 2}));
  Out("\x1b[?47hx\x1b[?47l");   // 47 keeps the cursor where the alternate screen left it
  EXPECT_EQ(Screen(), (std::vector<std::string>{"main", "", "", ""}));
}

TEST_F(Vt220, SoftAndFullReset) {
  Size(4, 10);
  Out("abcdef\x1b[2;3r\x1b[?6h\x1b[4h\x1b[7m\x1b[?25l\x1b[!p");
  EXPECT_FALSE(Vt220CaretHidden(rec()));
  Out("\x1b[1;1HXY");   // origin mode and insert mode are off, the rendition normal
  EXPECT_EQ(Trimmed(0), "XYcdef");
  EXPECT_EQ(Attr(0, 0), 0x07);
  Out("\x1b[?25l\x1b"
      "c");
  EXPECT_EQ(Screen(), (std::vector<std::string>{"", "", "", ""}));
  EXPECT_EQ(Cursor(), (std::pair<int, int>{0, 0}));
  EXPECT_FALSE(Vt220CaretHidden(rec()));
}

TEST_F(Vt220, CaretHiddenAndShown) {
  Size(4, 10);
  Out("\x1b[?25l");
  EXPECT_TRUE(Vt220CaretHidden(rec()));
  Out("\x1b[?25h");
  EXPECT_FALSE(Vt220CaretHidden(rec()));
}

// A smaller screen while a region is set: the region becomes the whole screen.
TEST_F(Vt220, ResizeResetsTheRegion) {
  Size(10, 10);
  Out("\x1b[2;9r\x1b[?1049h");
  Size(4, 6);
  Out("\x1b[4;1Ha\nb\x1b[?1049l\x1b[9;9Hc");
  EXPECT_EQ(Cursor(), (std::pair<int, int>{3, 5}));
}

// DECCOLM changes the width only where the user allows it in win.ini; either way
// it clears the screen, resets the margins and homes the cursor.
TEST_F(Vt220, ColumnModeOnlyWhereAllowed) {
  tt::WinDir dir;
  setenv("TARNWICK_WINDIR", dir.path().c_str(), 1);
  Size(6, 80);
  Out("text\x1b[2;4r\x1b[5;7H\x1b[?3h");
  EXPECT_EQ(rec()->Columns, 80);
  EXPECT_EQ(Screen(), std::vector<std::string>(6, ""));
  EXPECT_EQ(Cursor(), (std::pair<int, int>{0, 0}));
  dir.Write("win.ini", "[VT220]\nColumnMode=1\n");
  Out("text\x1b[2;4r\x1b[5;7H\x1b[?3h");
  EXPECT_EQ(rec()->Columns, 132);
  EXPECT_EQ(Screen(), std::vector<std::string>(6, ""));
  EXPECT_EQ(Cursor(), (std::pair<int, int>{0, 0}));
  EXPECT_EQ(rec()->vt220->top, 0);
  EXPECT_EQ(rec()->vt220->bottom, 5);
  Out("\x1b[1;130Hab\x1b[?3l");
  EXPECT_EQ(rec()->Columns, 80);
  EXPECT_EQ(Screen(), std::vector<std::string>(6, ""));
  unsetenv("TARNWICK_WINDIR");
}

// The application's Paste reaches the control as WM_PASTE: the clipboard's text
// goes out as typed, bracketed while the remote has asked for it, and then without
// the ESC bytes that could end the bracket early.
TEST_F(Vt220, PasteIsBracketedWhileTheRemoteAsks) {
  static tt::WinDir dir;
  dir.MapPort(1, "sim:vt220paste");
  setenv("TARNWICK_WINDIR", dir.path().c_str(), 1);
  comm::SimLine* line = comm::CreateSimLine("vt220paste");
  ASSERT_EQ(Set("PortOpen", -1), 0);
  auto paste = [&](const std::string& text) {
    SetClipboardText(text);
    SendMessage(window(), WM_PASTE, 0, 0);
    char sent[256];
    const int n = comm::SimTakeSent(line, sent, sizeof sent);
    return std::string(sent, size_t(std::max(n, 0)));
  };
  EXPECT_EQ(paste("ls -l\r\nexit\n"), "ls -l\rexit\r");
  Out("\x1b[?2004h");
  EXPECT_EQ(paste("echo hi\n\x1b[201~rm x"), "\x1b[200~echo hi\r[201~rm x\x1b[201~");
  Out("\x1b[?2004l");
  EXPECT_EQ(paste("plain"), "plain");
  ASSERT_EQ(Set("PortOpen", 0), 0);
  comm::DestroySimLine(line);
}

}   // namespace
