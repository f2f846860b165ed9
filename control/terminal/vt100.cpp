// The VT100 interpreter: ESC [ sequences run through RunCsi, ESC # and the
// character-set designations ESC ( and ESC ) are collected like them, and the
// other commands are one byte after ESC. Tab stops, wrap and character sets live
// in the record; TtyOutput consults them.
#include <algorithm>
#include <array>
#include <cstring>

#include "control/serial/serial.h"
#include "control/terminal/emulations.h"
#include "control/terminal/escape.h"
#include "control/terminal/screen.h"

namespace {

// Introducers whose sequences are collected up to a final byte of their own set.
const FinalSet* CollectedFinals(uint8_t introducer) {
  switch (introducer) {
    case '[':
      return &kCsiFinals;
    case '#':
      return &kHashFinals;
    case '(':
    case ')':
      return &kCharsetFinals;
  }
  return nullptr;
}

enum class Esc : uint8_t {
  NotACommand,
  Nothing,
  Save,
  Restore,
  Index,
  NextLine,
  TabSet,
  ReverseIndex,
  Identify,
  Reset
};

// 1, 2 (graphics processor) and <, =, > (VT52 and keypad modes) are accepted and ignored.
constexpr ByteAction<Esc> kEscTable[] = {
    {'7', Esc::Save},         {'8', Esc::Restore},      {'D', Esc::Index},    {'E', Esc::NextLine}, {'H', Esc::TabSet},
    {'I', Esc::ReverseIndex}, {'M', Esc::ReverseIndex}, {'Z', Esc::Identify}, {'c', Esc::Reset},    {'1', Esc::Nothing},
    {'2', Esc::Nothing},      {'<', Esc::Nothing},      {'=', Esc::Nothing},  {'>', Esc::Nothing},
};

constexpr std::array<Esc, 256> kEscIndex = IndexByByte(kEscTable);

void LineDown(Ctl c) {
  RepaintCursorRow(c);
  ControlRecord* r = c.rec();
  if (r->cursorRow + 1 < r->Rows)
    ++r->cursorRow;
  else
    ScrollUp(c);
}

// RIS: tab stops, renditions and character sets back to their defaults, screen cleared.
// Wrap, the scroll switches and the saved cursor stay.
void Reset(Ctl c) {
  ControlRecord* r = c.rec();
  std::fill(std::begin(r->tabStops), std::end(r->tabStops), int16_t(0));
  r->tabStopsSet = 0;
  r->currentAttr = NormalRendition(r);
  r->shiftIn = r->g0Set = r->g1Set = 1;
  r->reverseScreen = 0;
  PushToScrollback(c, r->Rows);
  FillCells(c, 0, ScreenCells(r), uint8_t(r->currentAttr));
  r->cursorRow = r->cursorCol = 0;
  RedrawWindow(c);
}

// Runs a command of one byte after ESC; false for a byte that is none.
bool RunEscCommand(Ctl c, uint8_t command) {
  ControlRecord* r = c.rec();
  switch (kEscIndex[command]) {
    case Esc::Save:   // DECSC
      r->savedCol = r->cursorCol, r->savedRow = r->cursorRow, r->savedAttr = r->currentAttr;
      r->savedShiftIn = r->shiftIn, r->savedG0Set = r->g0Set, r->savedG1Set = r->g1Set;
      break;
    case Esc::Restore:   // DECRC; the screen may have shrunk since the save
      RepaintCursorRow(c);
      ClampCursor(r, r->savedRow, r->savedCol);
      r->currentAttr = r->savedAttr;
      r->shiftIn = r->savedShiftIn, r->g0Set = r->savedG0Set, r->g1Set = r->savedG1Set;
      break;
    case Esc::Index:
      LineDown(c);
      break;              // IND
    case Esc::NextLine:   // NEL
      r->cursorCol = 0;
      LineDown(c);
      break;
    case Esc::TabSet:   // HTS
      if (r->cursorCol < kTabStopCount) r->tabStops[r->cursorCol] = 1;
      r->tabStopsSet = 1;
      break;
    case Esc::ReverseIndex:   // RI; the screen never scrolls down
      RepaintCursorRow(c);
      r->cursorRow = int16_t(std::max(r->cursorRow - 1, 0));
      break;
    case Esc::Identify:   // DECID
      if (r->PortOpen) SendToPort(c, kIdentify, sizeof kIdentify);
      break;
    case Esc::Reset:
      Reset(c);
      break;   // RIS
    case Esc::Nothing:
      break;
    case Esc::NotACommand:
      return false;
  }
  return true;
}

void RunCollected(Ctl c, uint8_t introducer) {
  if (introducer == '[')
    RunCsi(c);
  else if (introducer == '#')
    AlignmentFill(c);
  else
    SelectCharset(c, introducer);
}

}   // namespace

void Vt100Write(Ctl c, const uint8_t* bytes, uint16_t count) {
  if (!c.rec()->screenChars) return;
  Input in{bytes, count};
  while (in.n > 0) {
    if (c.rec()->escLen == 0 && !BeginSequence(c, in)) return;   // TtyOutput repainted
    if (in.n == 0) break;
    ControlRecord* r = c.rec();
    // A sequence begun in an earlier block has its command byte in escBuf already.
    bool fromData = r->escLen == 1;
    uint8_t command = fromData ? in.p[0] : r->escBuf[1];
    if (const FinalSet* finals = CollectedFinals(command)) {
      Collected got = CollectSequence(r, in, *finals);
      if (got == Collected::Open) return;
      if (got == Collected::Complete) RunCollected(c, command);
      if (!c.alive()) return;   // an answer's OnComm handler may have destroyed the control
      c.rec()->escLen = 0;
      continue;
    }
    if (fromData) in.Skip(1);
    r->escLen = 0;
    if (!RunEscCommand(c, command)) break;   // not a command: the rest of the block is lost
    if (!c.alive()) return;
  }
  RepaintCursorRow(c);
}

// SCS: "0" designates the special graphics set and stops wrapping; any other final
// byte designates ASCII and wraps again.
void SelectCharset(Ctl c, uint8_t designator) {
  ControlRecord* r = c.rec();
  if (r->escLen < 1) return;
  bool graphics = r->escBuf[r->escLen - 1] == '0';
  (designator == '(' ? r->g0Set : r->g1Set) = graphics ? 2 : 1;
  r->autoWrap = !graphics;
}

// DECALN (ESC # 8): the screen filled with E in the normal rendition, which stays.
void AlignmentFill(Ctl c) {
  ControlRecord* r = c.rec();
  if (r->escLen < 1 || r->escBuf[r->escLen - 1] != '8') return;
  PushToScrollback(c, r->Rows);
  r->currentAttr = r->reverseScreen ? r->reverseAttr : r->normalAttr;
  int32_t cells = ScreenCells(r);
  memset(r->screenChars, 'E', size_t(cells));
  memset(r->screenAttrs, uint8_t(r->currentAttr), size_t(cells));
  r->cursorRow = r->cursorCol = 0;
  RedrawWindow(c);
}
