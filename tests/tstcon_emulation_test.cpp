// The ANSI, VT100 and VT52 interpreters seen from outside: output written to Disp
// (or arriving at the serial port with AutoProcess 1), read back through Text,
// ScrollText, the cursor and colour properties, and the answers that reach the host.
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/pty_pair.h"
#include "tests/support/tstcon_driver.h"

namespace {

// One step of a case: bytes shown through the emulation, or a tstcon command.
struct Step {
  // True sends text to Cmd, where the reply must be "ok". False sends it as output bytes, by
  // whichever path the case runs on.
  bool command;
  // One output step is one block. The interpreters carry a half-read sequence from block to block,
  // and an unknown VT100 command throws away the rest of its block, so cutting one step into two
  // can change what a case expects.
  std::string text;
};
// A literal holding a zero byte must come as a std::string with its length, as in
// ZeroByteEndsSequence: "\x1b[5\0Hi" with 6 keeps ESC [ 5 NUL H i, while the bare literal would
// end after the 5. A hex escape also takes in every hex digit behind it, so ESC followed by D, E,
// c, 7 or 8 has to be written as two adjoining literals. ESC M needs no split, as M is no hex
// digit.
Step Out(std::string bytes) { return {false, std::move(bytes)}; }
// Commands run in their place among the output steps, after RunCase has set the emulation and
// opened the port if it needs one.
Step Do(std::string command) { return {true, std::move(command)}; }

// What a case must leave behind; unset parts are not checked.
struct Expect {
  std::optional<std::pair<int, int>> cursor;    // CursorRow, CursorColumn (1-based)
  std::optional<std::pair<int, int>> colours;   // ForeColor, BackColor
  std::optional<std::string> screen;            // Text rows joined by '|', blank rows at the end left out
  std::optional<std::string> scroll;            // ScrollText rows the same way
  // An empty string is not the same as unset: it opens the port and demands silence. When the
  // bytes arrive at the serial port, an unset answer is held to silence too, because the port is
  // open anyway.
  std::optional<std::string> answer;            // bytes the host receives (the port is opened for it)
  // A property read as a number, for results that have no member of their own, such as
  // SmoothScroll or Emulation.
  std::optional<std::pair<std::string, int>> prop;
  // Lets a case join the helpers below, as in At(2, 3) + Screen("ab| x"). Only parts set on the
  // right are taken over, so the left keeps the rest; where both sides set the same part, the
  // right one wins.
  Expect operator+(const Expect& o) const {
    Expect e = *this;
    if (o.cursor) e.cursor = o.cursor;
    if (o.colours) e.colours = o.colours;
    if (o.screen) e.screen = o.screen;
    if (o.scroll) e.scroll = o.scroll;
    if (o.answer) e.answer = o.answer;
    if (o.prop) e.prop = o.prop;
    return e;
  }
};
// Row comes first and both count from 1. In the VT52 case Address the bytes 0x25 0x2a lie 5 and 10
// above 0x20, which gives At(6, 11). After printing, the position is the one behind the last
// character: "x" written at 2;2 leaves At(2, 3). CountWrapsAtSixteenBits expects one step, from
// column 5 to 6, since 65537 is 1 modulo 65536.
Expect At(int row, int col) {
  Expect e;
  e.cursor = {row, col};
  return e;
}
// These are the numbers of the ForeColor and BackColor properties, not those of the escape
// sequence: 31;44 reads back as 4 and 1. Bright adds 8 to the foreground, so 1;31 gives 12, and
// blink adds 8 to the background, so 5;44 gives 9.
Expect Colours(int fore, int back) {
  Expect e;
  e.colours = {fore, back};
  return e;
}
// Each '|' starts a new row, so "||  ok" means two blank rows and then "ok" from column 3 of row
// 3, and "" means a blank screen. Blanks before the text count: with wrap off, "abc" written at
// column 79 ends as 78 spaces and "ac", because c overwrites b in column 80. The text itself must
// not hold a '|', which would read as a row break.
Expect Screen(std::string rows) {
  Expect e;
  e.screen = std::move(rows);
  return e;
}
// Every case that uses this sets ScrollRows before its first output, so that there are rows to
// keep what leaves the screen. Clearing the screen counts as leaving: "ab" and "cd" followed by
// ESC [2J are expected here as "ab|cd".
Expect Scroll(std::string rows) {
  Expect e;
  e.scroll = std::move(rows);
  return e;
}
// Setting an answer, even "", is what makes RunCase open the port when the output goes through
// Disp.
Expect Answer(std::string bytes) {
  Expect e;
  e.answer = std::move(bytes);
  return e;
}
// A property that is on is expected as -1, not 1, as for SmoothScroll after ESC [?4h.
Expect Prop(std::string name, int value) {
  Expect e;
  e.prop = {std::move(name), value};
  return e;
}

// The tables fill this by position, so a new field belongs at the end and needs a default.
struct Case {
  // Becomes part of the GoogleTest test name, so it may hold only letters, digits and underscores.
  const char* name;
  // The tables use 1 for TTY, 2 for ANSI, 3 for VT52 and 4 for VT100.
  int emulation;
  std::vector<Step> steps;
  Expect expect;
  bool pty = false;   // also run with the bytes arriving at the serial port
};
// Stands in the tables for a bare true, which would say nothing at the end of a long row.
constexpr bool kPty = true;

// Repeats one row in the '|' form that Screen takes: AlignmentFill expects 25 rows of 80 E's, with
// no '|' after the last.
std::string Rows(const std::string& row, int count) {
  std::string out;
  for (int i = 0; i < count; ++i) out += (i ? "|" : "") + row;
  return out;
}

// Must be defined above the tables: objects at namespace scope are initialised in the order they
// are written, and kCollecting builds a string from this one. With ESC, '[' and the final H the
// sequence comes to 63 bytes, well over the limit of 49. The whole of it is then dropped, H
// included, so the "ok" behind it lands at the old position 3;3 and leaves the cursor at 3;5.
const std::string kDigits60(60, '1');

// Cursor position and moves.
const Case kCursor[] = {
    {"CupRowColumn", 2, {Out("\x1b[5;10H")}, At(5, 10), kPty},
    {"CupRowOutOfRangeIgnored", 2, {Out("\x1b[3;3H\x1b[99;1H")}, At(3, 3)},
    {"CupColumnOutOfRangeIgnored", 2, {Out("\x1b[3;3H\x1b[1;81H")}, At(3, 3)},
    {"CupNoParameters", 2, {Out("\x1b[3;3H\x1b[H")}, At(1, 1)},
    {"CupEmptyParameters", 2, {Out("\x1b[3;3H\x1b[;H")}, At(1, 1)},
    {"CupZeroParameters", 2, {Out("\x1b[3;3H\x1b[0;0f")}, At(1, 1)},
    {"CupRowOnly", 2, {Out("\x1b[3;3H\x1b[7H")}, At(7, 1)},
    {"CursorUpClampsAtTop", 2, {Out("\x1b[5;5H\x1b[99A")}, At(1, 5)},
    {"CursorDownClampsAtBottom", 2, {Out("\x1b[5;5H\x1b[99B")}, At(25, 5)},
    {"CursorRightClampsAtEdge", 2, {Out("\x1b[5;5H\x1b[99C")}, At(5, 80)},
    {"CursorLeftDefaultsToOne", 2, {Out("\x1b[5;5H\x1b[D")}, At(5, 4)},
    {"CursorZeroCountMovesOne", 2, {Out("\x1b[5;5H\x1b[0C")}, At(5, 6)},
    {"CursorUpHugeCountClamps", 2, {Out("\x1b[5;5H\x1b[40000A")}, At(1, 5)},
    {"BackspaceTakesBackDigit", 2, {Out("\x1b[20;1H\x1b[12\b3A")}, At(7, 1)},
    {"BackspaceTakesBackOneDigitOnly", 2, {Out("\x1b[20;1H\x1b[19\b\b3A")}, At(7, 1)},
    {"LeadingBackspaceSkipped", 2, {Out("\x1b[9;1H\x1b[\b5A")}, At(4, 1)},
    {"CountWrapsAtSixteenBits", 2, {Out("\x1b[5;5H\x1b[65537C")}, At(5, 6), kPty},
    {"SaveRestoreCursor", 2, {Out("\x1b[5;5H\x1b[s\x1b[H\x1b[u")}, At(5, 5)},
    {"RestoreClampsToShrunkScreen",
     2,
     {Out("\x1b[20;70H\x1b[s"), Do("set Rows 10"), Do("set Columns 40"), Out("\x1b[u")},
     At(10, 40)},
    {"SplitOverBlocks", 2, {Out("\x1b[5;"), Out("10H")}, At(5, 10)},
    {"EscAtEndOfBlock", 2, {Out("ab\x1b"), Out("[2;2Hx")}, At(2, 3) + Screen("ab| x")},
    {"SequenceContinuesUnderNewEmulation", 2, {Out("\x1b[5;"), Do("set Emulation 4"), Out("10H")}, At(5, 10)},
    {"LedsAndScrollRegionIgnored", 4, {Out("\x1b[5;5Ha\x1b[1qb\x1b[2;10r")}, At(5, 7) + Screen("||||    ab")},
};

// Quirks of collecting: the byte after ESC is tested as a final byte; the limit of 49.
const Case kCollecting[] = {
    {"UnsupportedFinalKeepsCollecting", 2, {Out("\x1b[2PHello")}, At(2, 5) + Screen("|ello"), kPty},
    {"EscMIsNotAFinal", 2, {Out("ab\x1bMcd")}, At(1, 4) + Screen("abd")},
    {"EscDMovesLeft",
     2,
     {Out("abc\x1b"
          "D")},
     At(1, 3) + Screen("abc")},
    {"EscHGoesHome", 2, {Out("\x1b[4;4H\x1bHx")}, At(1, 2) + Screen("x")},
    {"LongSequenceDropped", 2, {Out("\x1b[3;3H\x1b[" + kDigits60 + "Hok")}, At(3, 5) + Screen("||  ok")},
    {"FortyNineBytesRun", 2, {Out("\x1b[3;" + std::string(43, '0') + "4H")}, At(3, 4)},
    {"FiftyBytesDropped", 2, {Out("\x1b[3;" + std::string(44, '0') + "4H")}, At(1, 1)},
    {"LongSequenceSplitOverBlocksDropped",
     2,
     {Out("\x1b[3;3H\x1b[" + std::string(30, '1')), Out(std::string(30, '1') + "Hok")},
     At(3, 5) + Screen("||  ok")},
    // Bytes past the limit are lost but the sequence stays open: ";5H" ends it.
    {"OverflowedSequenceStaysOpen", 2, {Out("\x1b[" + std::string(55, '1')), Out(";5H")}, At(5, 5) + Screen(""), kPty},
    {"ZeroByteEndsSequence", 2, {Out(std::string("\x1b[5\0Hi", 6))}, At(1, 3) + Screen("Hi")},
    {"SelectorIsByteBeforeFinal", 2, {Out("abc\r\ndef\x1b[12J")}, At(1, 1) + Screen("")},
    {"TtyShowsEsc", 1, {Out("\x1b[H")}, At(1, 4) + Screen("\x1b[H")},
};

// Erasing in display and line.
const Case kErase[] = {
    {"EraseAllAnsiHomes",
     2,
     {Do("set ScrollRows 5"), Out("ab\r\ncd\x1b[2J")},
     At(1, 1) + Screen("") + Scroll("ab|cd"),
     kPty},
    {"EraseAllVt100KeepsCursor",
     4,
     {Do("set ScrollRows 5"), Out("ab\r\ncd\x1b[2J")},
     At(2, 3) + Screen("") + Scroll("ab|cd")},
    {"EraseToEndOfScreen", 2, {Out("abc\r\ndef\x1b[1;2H\x1b[J")}, Screen("a")},
    {"EraseToCursor", 2, {Out("abc\r\ndef\x1b[2;2H\x1b[1J")}, Screen("|  f")},
    {"EraseLineToEnd", 2, {Out("abcdef\x1b[1;3H\x1b[K")}, Screen("ab")},
    {"EraseLineToCursor", 2, {Out("abcdef\x1b[1;3H\x1b[1K")}, Screen("   def")},
    {"EraseWholeLine", 2, {Out("abc\r\ndef\x1b[1;3H\x1b[2K")}, At(1, 3) + Screen("|def")},
    {"ClearScreenModeKeepsCursor", 4, {Out("abc\x1b[?3h")}, At(1, 4) + Screen("")},
    {"PublicModeThreeDoesNothing", 2, {Out("abc\x1b[3h")}, At(1, 4) + Screen("abc")},
    {"Vt100EraseAllResetsCharsets", 4, {Out("\x1b(0\x1b[2Jq")}, Screen("q")},
    {"Vt100ClearModeResetsCharsets", 4, {Out("\x1b)0\x0e\x1b[?3lq")}, Screen("q")},
};

// Renditions; ForeColor and BackColor read the current attribute.
const Case kRendition[] = {
    {"RedOnBlue", 2, {Out("\x1b[0m\x1b[31;44m")}, Colours(4, 1), kPty},
    {"Bright", 2, {Out("\x1b[0m\x1b[1m")}, Colours(15, 0)},
    {"UnderlineIsBright", 2, {Out("\x1b[0m\x1b[4m")}, Colours(15, 0)},
    {"Blink", 2, {Out("\x1b[0m\x1b[5m")}, Colours(7, 8)},
    {"Conceal", 2, {Out("\x1b[31;44m\x1b[8m")}, Colours(0, 1)},
    {"ColourKeepsBright", 2, {Out("\x1b[0m\x1b[1;31m")}, Colours(12, 0)},
    {"BackgroundKeepsBlink", 2, {Out("\x1b[0m\x1b[5;44m")}, Colours(7, 9)},
    {"NormalIntensity", 2, {Out("\x1b[31;44m\x1b[22m")}, Colours(7, 0)},
    {"ReverseAnsi", 2, {Out("\x1b[7m")}, Colours(0, 7)},
    {"NinetyResets", 2, {Out("\x1b[31;44m\x1b[90m")}, Colours(7, 0)},
    {"EmptyResets", 2, {Out("\x1b[31;44m\x1b[m")}, Colours(7, 0)},
    {"TrailingSemicolonResets", 2, {Out("\x1b[0m\x1b[1;m")}, Colours(7, 0)},
    {"ResetIgnoresForeColorUnderAnsi", 2, {Do("set ForeColor 14"), Out("\x1b[0m")}, Colours(7, 0)},
    {"Vt100ResetUsesForeColor",
     4,
     {Do("set BackColor 1"), Do("set ForeColor 14"), Out("\x1b[33m\x1b[0m")},
     Colours(14, 1)},
    {"Vt100ReverseUsesReverseAttr", 4, {Do("set BackColor 1"), Do("set ForeColor 14"), Out("\x1b[7m")}, Colours(1, 14)},
    {"Vt100NotReversedUsesForeColor",
     4,
     {Do("set BackColor 1"), Do("set ForeColor 14"), Out("\x1b[7m\x1b[27m")},
     Colours(14, 1)},
    {"AnsiReverseInBlackAndWhite",
     2,
     {Do("set ColorFilter 2"), Do("set BackColor 1"), Do("set ForeColor 14"), Out("\x1b[7m")},
     Colours(1, 14)},
    {"Vt100ColoursIgnoredInBlackAndWhite", 4, {Do("set ColorFilter 2"), Out("\x1b[0m\x1b[31;44m")}, Colours(7, 0)},
    {"AnsiColoursKeptInBlackAndWhite", 2, {Do("set ColorFilter 2"), Out("\x1b[0m\x1b[31;44m")}, Colours(4, 1)},
    {"ReverseScreenAnsiGivesGrey", 2, {Out("\x1b[31m\x1b[?5h")}, Colours(7, 0)},
    {"ReverseScreenVt100", 4, {Out("\x1b[?5h")}, Colours(0, 7)},
    {"ReverseScreenOffVt100",
     4,
     {Do("set BackColor 1"), Do("set ForeColor 14"), Out("\x1b[?5h\x1b[?5l")},
     Colours(14, 1)},
};

// Answers to the host.
const Case kAnswers[] = {
    {"StatusAtHome", 2, {Out("\x1b[6n")}, Answer("\x1b[1;1R")},
    {"StatusAfterMove", 2, {Out("\x1b[5;10H\x1b[6n")}, Answer("\x1b[5;10R")},
    {"StatusOk", 2, {Out("\x1b[5n")}, Answer("\x1b[c")},
    {"StatusZero", 2, {Out("\x1b[0n")}, Answer("\x1b[?1;0c")},
    {"StatusOtherSilent", 2, {Out("\x1b[7n")}, Answer("")},
    {"DeviceAttributes", 2, {Out("\x1b[c")}, Answer("\x1b[?1;0c"), kPty},
    {"AnsiEscCIsDeviceAttributes",
     2,
     {Out("\x1b"
          "c")},
     Answer("\x1b[?1;0c")},
    {"Vt100DeviceAttributes", 4, {Out("\x1b[0c")}, Answer("\x1b[?1;0c")},
    {"Vt100Identify", 4, {Out("\x1bZ")}, Answer("\x1b[/Z"), kPty},
    {"Vt52Identify", 3, {Out("\x1b[Z")}, Answer("\x1b[/Z"), kPty},
};

// VT100: character sets, tab stops, single-byte commands, reset, alignment.
const Case kVt100[] = {
    {"SpecialGraphics", 4, {Out("\x1b(0qxl")}, Screen("\xc4\xb3\xda"), kPty},
    {"BackToAscii", 4, {Out("\x1b(0q\x1b(Bq")}, Screen("\xc4q")},
    {"GraphicsStopsWrap", 4, {Out("\x1b(0\x1b[1;80Hq")}, At(1, 80)},
    {"AsciiWrapsAgain", 4, {Out("\x1b(0\x1b(B\x1b[1;80Hq")}, At(2, 1)},
    {"WrapModeOff", 4, {Out("\x1b[?7l\x1b[1;79Habc")}, At(1, 80) + Screen(std::string(78, ' ') + "ac")},
    {"ShiftOutWithAsciiG1", 4, {Out("\x0eq")}, Screen("q")},
    {"ShiftOutWithGraphicsG1", 4, {Out("\x1b)0\x0eq\x0fq")}, Screen("\xc4q")},
    {"CharsetSplitOverBlocks", 4, {Out("\x1b("), Out("0q")}, Screen("\xc4")},
    {"CsiSaveRestoresCharsets", 4, {Out("\x1b(0\x1b[s\x1b(B\x1b[uq")}, Screen("\xc4")},
    {"SaveRestoresCharsets",
     4,
     {Out("\x1b)0\x0e\x1b"
          "7\x0f\x1b)B\x1b"
          "8q")},
     Screen("\xc4")},
    // Only the first number after the first "?" counts, wherever the "?" stands.
    {"ModeAfterQuestionMark",
     4,
     {Out("abc\x1b[1;?7;3l\x1b[1;79Hxyz")},
     At(1, 80) + Screen("abc" + std::string(75, ' ') + "xz")},
    {"TabStopSetUsesCreationStops", 4, {Out("\x1b[1;21H\x1bH\r\t")}, At(1, 8)},
    {"TabSetStopReached", 4, {Out("\x1b[1;21H\x1bH\r\t\t\t")}, At(1, 21)},
    {"TabClearAllFallsBackToEight", 4, {Out("\x1b[1;21H\x1bH\x1b[3g\r\t\t")}, At(1, 17)},
    {"TabClearAtCursor", 4, {Out("\x1b[1;21H\x1bH\x1b[g\r\t\t\t")}, At(1, 24)},
    {"TabStopsPastColumn132Ignored",
     4,
     {Do("set Columns 200"), Out("\x1b[1;150H\x1bH\x1b[g\x1b[1;121H\t\t")},
     At(1, 128)},
    {"AnsiTabIgnoresStops", 4, {Out("\x1b[1;21H\x1bH\r"), Do("set Emulation 2"), Out("\t\t\t")}, At(1, 25)},
    {"ReverseIndexAtTop", 4, {Out("ab\x1bM")}, At(1, 3) + Screen("ab")},
    {"ReverseIndex", 4, {Out("\x1b[3;3H\x1bM")}, At(2, 3)},
    {"IndexAtBottomScrolls",
     4,
     {Do("set ScrollRows 3"), Out("top\x1b[25;1H\x1b"
                                  "D")},
     At(25, 1) + Scroll("top")},
    {"NextLine",
     4,
     {Out("abc\x1b"
          "E")},
     At(2, 1)},
    {"RestoreWithoutSave",
     4,
     {Out("\x1b[5;5H\x1b"
          "8")},
     At(1, 1) + Colours(0, 0)},
    {"RestoreWithoutSaveNoGraphics",
     4,
     {Out("\x1b(0\x1b"
          "8q")},
     Screen("q")},
    {"SaveRestore",
     4,
     {Out("\x1b[5;5H\x1b[7m\x1b"
          "7\x1b[H\x1b[0m\x1b"
          "8")},
     At(5, 5) + Colours(0, 7)},
    {"RestoreClampsToShrunkScreen",
     4,
     {Out("\x1b[20;70H\x1b"
          "7"),
      Do("set Rows 10"),
      Out("\x1b"
          "8x")},
     At(10, 71)},
    {"NotACommandDiscardsBlock", 4, {Out("ab\x1bxHello"), Out("cd")}, Screen("abcd")},
    {"NotACommandDiscardsSequencesToo", 4, {Out("ab\x1bx\x1b[5;5Hc"), Out("d")}, At(1, 4) + Screen("abd"), kPty},
    {"EscAtEndOfBlock", 4, {Out("ab\x1b"), Out("Ecd")}, At(2, 3) + Screen("ab|cd")},
    {"HashOtherThanEightDoesNothing", 4, {Out("ab\x1b#7cd")}, At(1, 5) + Screen("abcd")},
    {"IgnoredCommands",
     4,
     {Out("a\x1b=b\x1b>c\x1b<d\x1b"
          "1e\x1b"
          "2f")},
     Screen("abcdef")},
    {"AlignmentFill",
     4,
     {Do("set ScrollRows 2"), Out("old\x1b#8")},
     At(1, 1) + Screen(Rows(std::string(80, 'E'), 25)) + Scroll("old")},
    {"Reset",
     4,
     {Do("set ScrollRows 2"), Out("abc\x1b[31m\x1b"
                                  "c")},
     At(1, 1) + Colours(7, 0) + Screen("") + Scroll("abc")},
    {"ResetClearsTabStops",
     4,
     {Out("\x1b"
          "c\x1b[1;12H\x1bH\r\t")},
     At(1, 12)},
    // Wrap and the saved cursor outlive a reset; the character sets do not.
    {"ResetKeepsWrapOff",
     4,
     {Out("\x1b(0\x1b"
          "c\x1b[1;80Hqr")},
     At(1, 80) + Screen(std::string(79, ' ') + "r")},
    {"ResetKeepsSavedCursor",
     4,
     {Out("\x1b[5;5H\x1b"
          "7\x1b"
          "c\x1b"
          "8")},
     At(5, 5)},
    {"SmoothScrollMode", 4, {Out("\x1b[?4h")}, Prop("SmoothScroll", -1)},
    {"JumpScrollMode", 4, {Out("\x1b[?4h\x1b[?4l")}, Prop("FastScroll", -1)},
};

// VT52: ESC, one byte that is not looked at, the command.
const Case kVt52[] = {
    {"Address", 3, {Out("\x1b[Y\x25\x2a")}, At(6, 11), kPty},
    {"AddressClampsRow", 3, {Out("\x1b[Y\x7f\x20")}, At(25, 1)},
    {"AddressClampsColumnAndLowBytes", 3, {Out("\x1b[B\x1b[B\x1b[Y\x10\x7f")}, At(1, 80)},
    {"SplitAfterEsc", 3, {Out("\x1b"), Out("["), Out("Bx")}, At(2, 2) + Screen("|x"), kPty},
    {"AddressSplit",
     3,
     {Out("\x1b[Y\x25"), Out("\x2a"
                             "x")},
     At(6, 12) + Screen("|||||          x")},
    {"Up", 3, {Out("\x1b[Y\x25\x2a\x1b[A")}, At(5, 11)},
    {"UpAtTop", 3, {Out("\x1b[A")}, At(1, 1)},
    {"Down", 3, {Out("\x1b[B\x1b[B")}, At(3, 1)},
    {"RightLeft", 3, {Out("\x1b[C\x1b[C\x1b[D")}, At(1, 2)},
    {"Home", 3, {Out("abc\r\ndef\x1b[H")}, At(1, 1)},
    {"CommandIsThirdByte",
     3,
     {Out("\x1b"
          "Ax")},
     At(1, 1) + Screen("")},
    {"EraseScreen", 3, {Out("abc\r\ndef\x1b[H\x1b[C\x1b[J")}, Screen("a")},
    {"EraseLine", 3, {Out("abc\r\ndef\x1b[H\x1b[C\x1b[K")}, Screen("a|def")},
    {"SwitchToAnsi", 3, {Out("\x1b[<\x1b[5;5Hx")}, Prop("Emulation", 2)},
    {"RestOfBlockStaysVt52", 3, {Out("\x1b[<\x1b[5;5Hx")}, At(1, 5) + Screen(";5Hx")},
    {"AnsiAfterSwitch", 3, {Out("\x1b[<"), Out("\x1b[5;5Hx")}, At(5, 6)},
};

// Brings Text and ScrollText into the form the tables use: "ab\r\n x\r\n\r\n" becomes "ab| x".
// Blank rows at the top or in the middle stay, since they carry the position of what follows. Only
// truly empty rows are dropped at the end; one made of spaces is kept and shows up as a
// difference.
std::string JoinRows(const std::string& text) {
  std::vector<std::string> rows;
  size_t at = 0;
  while (at < text.size()) {
    size_t end = text.find("\r\n", at);
    // The last row may lack its line end. Taking the text size as its end puts the next start past
    // the text, which stops the loop.
    if (end == std::string::npos) end = text.size();
    rows.push_back(text.substr(at, end - at));
    at = end + 2;
  }
  while (!rows.empty() && rows.back().empty()) rows.pop_back();
  std::string joined;
  for (size_t i = 0; i < rows.size(); ++i) joined += (i ? "|" : "") + rows[i];
  return joined;
}

// How a case's output steps reach the emulation: assigned to the Disp property, or written to the
// far end of the serial line and shown by AutoProcess.
enum class Path { Disp, Pty };

// Builds a fresh directory, line pair and Tstcon for each case, so no cursor, tab stop or saved
// state passes from one case to the next. It then runs the steps in order and looks at the result
// only once, after the last of them. It returns void because the ASSERT macros leave it by a plain
// return; as it is the whole body of both tests, that also ends the test.
void RunCase(const Case& c, Path path) {
  // Tests whether an answer is set, not whether it holds bytes, so Answer("") opens the port as
  // well.
  bool port = c.expect.answer || path == Path::Pty;
  tt::WinDir windir;
  tt::PtyPair pty;
  // Port 1 leads to the slave end of the pair, while the test holds the other end and plays the
  // host. The mapping is made before Tstcon is created and handed the directory.
  windir.MapPort(1, pty.slavePath());
  tt::Tstcon::Options options;
  options.env["TARNWICK_WINDIR"] = windir.path();
  tt::Tstcon con(options);
  // Set before any output, so the first byte already meets the right interpreter. A case may still
  // change it later with a Do step.
  ASSERT_EQ(con.Set("Emulation", std::to_string(c.emulation)), "ok");
  if (port) {
    ASSERT_EQ(con.Set("CommPort", "1"), "ok");
    ASSERT_EQ(con.Set("PortOpen", "true"), "ok");
  }
  if (path == Path::Pty) {
    // Left off on the Disp path even when the port is open: there the port only carries the
    // answers.
    ASSERT_EQ(con.Set("AutoProcess", "1"), "ok");
  }
  for (const Step& s : c.steps) {
    if (s.command) {
      ASSERT_EQ(con.Cmd(s.text), "ok") << s.text;
    } else if (path == Path::Disp) {
      // Each step is a single assignment, which keeps the block limits exactly where the case put
      // them.
      ASSERT_EQ(con.SetText("Disp", s.text), "ok");
    } else {
      // The bytes must be shown before the next step runs. Otherwise a following "set Rows" or a
      // second block would overtake them or join with them.
      pty.Write(s.text);
      // Shown by the automatic loop at the next poll; a block is always shown whole.
      for (int i = 0; i < 50; ++i) {
        // Waiting comes before the count is read, because the count is also 0 while the bytes are
        // still on their way. After 50 rounds the loop gives up without an error, and the checks
        // below decide.
        ASSERT_EQ(con.Cmd("wait 100"), "ok");
        if (con.GetNumber("InBufferCount") == 0) break;
      }
    }
  }
  const Expect& e = c.expect;
  // From here on the checks are EXPECT, so one run reports every part that differs.
  if (e.cursor) {
    EXPECT_EQ(con.GetNumber("CursorRow"), e.cursor->first);
    EXPECT_EQ(con.GetNumber("CursorColumn"), e.cursor->second);
  }
  if (e.colours) {
    EXPECT_EQ(con.GetNumber("ForeColor"), e.colours->first);
    EXPECT_EQ(con.GetNumber("BackColor"), e.colours->second);
  }
  if (e.screen) {
    EXPECT_EQ(tt::Quote(JoinRows(con.GetString("Text"))), tt::Quote(*e.screen));
  }
  if (e.scroll) {
    EXPECT_EQ(tt::Quote(JoinRows(con.GetString("ScrollText"))), tt::Quote(*e.scroll));
  }
  if (e.prop) {
    EXPECT_EQ(con.GetNumber(e.prop->first), e.prop->second);
  }
  if (port) {
    std::string want = e.answer.value_or("");
    // Reading zero bytes would prove nothing, so for an expected silence the line is drained for a
    // while and whatever came is compared with "". Otherwise the number of bytes to read is that
    // of the answer, such as 7 for ESC [5;10R.
    std::string got = want.empty() ? pty.Drain(100) : pty.Read(want.size());
    EXPECT_EQ(tt::Quote(got), tt::Quote(want));
  }
}

// The automatic loop on a real line: a burst of four chunks' worth, with two
// end-of-file bytes, is shown whole, and each 0x1A raises its own event.
TEST(AutoProcessPort, BurstShownWholeWithEndOfFileEvents) {
  tt::WinDir windir;
  tt::PtyPair pty;
  windir.MapPort(1, pty.slavePath());
  tt::Tstcon::Options options;
  options.env["TARNWICK_WINDIR"] = windir.path();
  tt::Tstcon con(options);
  ASSERT_EQ(con.Set("Emulation", "1"), "ok");
  // Asks for a receive event from the first byte on, so that the last check can show that none is
  // raised while the loop is running.
  ASSERT_EQ(con.Set("RThreshold", "1"), "ok");
  ASSERT_EQ(con.Set("CommPort", "1"), "ok");
  ASSERT_EQ(con.Set("PortOpen", "true"), "ok");
  ASSERT_EQ(con.Set("AutoProcess", "1"), "ok");
  std::string burst;
  // 80 is not a multiple of 26, so each full row starts two letters further on than the one above
  // (A, C, E and so on), and a lost or swapped piece shows up as a shifted row.
  for (int i = 0; i < 1000; ++i) burst += char('A' + i % 26);
  // Both offsets fall inside a row: 300 is row 4, column 61 and 700 is row 9, column 61. The bytes
  // stay in the expected text as well, so they must be shown besides raising their events.
  burst[300] = burst[700] = '\x1a';
  pty.Write(burst);
  for (int i = 0; i < 50; ++i) {
    ASSERT_EQ(con.Cmd("wait 100"), "ok");
    // An empty buffer alone is not enough, as it can also be empty between two parts of the burst.
    // 1000 characters fill 12 rows of 80 and 40 columns of the next, so the cursor has to reach
    // row 13.
    if (con.GetNumber("InBufferCount") == 0 && con.GetNumber("CursorRow") == 13) break;
  }
  std::string rows;
  // Cuts the burst as the screen wraps it, 12 full rows here and the 40 characters from offset 960
  // below. Thirteen rows fit on the 25-row screen, so nothing has scrolled away.
  for (int r = 0; r < 12; ++r) rows += (r ? "|" : "") + burst.substr(size_t(r) * 80, 80);
  rows += "|" + burst.substr(960);
  EXPECT_EQ(tt::Quote(JoinRows(con.GetString("Text"))), tt::Quote(rows));
  // Only the end-of-file events: the loop stands in for the receive event.
  EXPECT_EQ(con.LogLines("event OnComm"), (std::vector<std::string>(2, "event OnComm CommEvent=7")));
}

// GoogleTest runs every TEST_P of a fixture on all values given to that fixture. The two paths
// therefore need a fixture each, or every case would also run through the port.
class Emulation : public ::testing::TestWithParam<Case> {};

// Takes all cases, those marked kPty included, so a marked case runs twice, once by each path.
TEST_P(Emulation, ThroughDisp) { RunCase(GetParam(), Path::Disp); }

class EmulationPty : public ::testing::TestWithParam<Case> {};

TEST_P(EmulationPty, ThroughPort) { RunCase(GetParam(), Path::Pty); }

// Names a test after its case, as in Cursor/Emulation.ThroughDisp/CupRowColumn, where GoogleTest
// would otherwise use an index that shifts when a row is inserted.
std::string CaseName(const ::testing::TestParamInfo<Case>& info) { return info.param.name; }

// Taking the table by reference to an array lets N be deduced, so tables of any length fit without
// passing a size.
template <size_t N>
void AddPtyCases(std::vector<Case>* out, const Case (&table)[N]) {
  for (const Case& c : table)
    if (c.pty) out->push_back(c);
}

// Gathers the marked cases in table order. A new table has to be added here as well as to the
// instantiations below, or its kPty marks have no effect.
std::vector<Case> PtyCases() {
  std::vector<Case> out;
  AddPtyCases(&out, kCursor);
  AddPtyCases(&out, kCollecting);
  AddPtyCases(&out, kErase);
  AddPtyCases(&out, kRendition);
  AddPtyCases(&out, kAnswers);
  AddPtyCases(&out, kVt100);
  AddPtyCases(&out, kVt52);
  return out;
}

INSTANTIATE_TEST_SUITE_P(Cursor, Emulation, ::testing::ValuesIn(kCursor), CaseName);
INSTANTIATE_TEST_SUITE_P(Collecting, Emulation, ::testing::ValuesIn(kCollecting), CaseName);
INSTANTIATE_TEST_SUITE_P(Erase, Emulation, ::testing::ValuesIn(kErase), CaseName);
INSTANTIATE_TEST_SUITE_P(Rendition, Emulation, ::testing::ValuesIn(kRendition), CaseName);
INSTANTIATE_TEST_SUITE_P(Answers, Emulation, ::testing::ValuesIn(kAnswers), CaseName);
INSTANTIATE_TEST_SUITE_P(Vt100, Emulation, ::testing::ValuesIn(kVt100), CaseName);
INSTANTIATE_TEST_SUITE_P(Vt52, Emulation, ::testing::ValuesIn(kVt52), CaseName);
// All tables share one name space here, and GoogleTest stops on a duplicate name.
// RestoreClampsToShrunkScreen and EscAtEndOfBlock each stand in both kCursor and kVt100, which
// works as long as they are not marked kPty in both.
INSTANTIATE_TEST_SUITE_P(Port, EmulationPty, ::testing::ValuesIn(PtyCases()), CaseName);

}   // namespace
