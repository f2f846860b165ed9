// The VT52 interpreter. A sequence is ESC, one byte that is not looked at, and
// the command byte; direct cursor addressing adds a row and a column byte.
#include <algorithm>
#include <array>
#include <cstring>

#include "control/serial/serial.h"
#include "control/terminal/emulations.h"
#include "control/terminal/escape.h"
#include "control/terminal/screen.h"

namespace {

enum class Vt52 : uint8_t { Nothing, Up, Down, Right, Left, Home, EraseScreen, EraseLine, Address, Identify, Ansi };

constexpr ByteAction<Vt52> kVt52Table[] = {
    {'A', Vt52::Up},      {'I', Vt52::Up},       {'B', Vt52::Down},        {'C', Vt52::Right},
    {'D', Vt52::Left},    {'H', Vt52::Home},     {'J', Vt52::EraseScreen}, {'K', Vt52::EraseLine},
    {'Y', Vt52::Address}, {'Z', Vt52::Identify}, {'<', Vt52::Ansi},
};

constexpr std::array<Vt52, 256> kVt52Index = IndexByByte(kVt52Table);

constexpr int kCommandLength = 3;   // ESC, the unread byte, the command
constexpr int kAddressLength = 5;   // ... then row + 32 and column + 32

// Moves data bytes into escBuf until it holds length bytes or the data runs out.
void TopUp(ControlRecord* r, Input& in, int length) {
  uint16_t k = uint16_t(std::min<int>(std::max(length - r->escLen, 0), in.n));
  memcpy(r->escBuf + r->escLen, in.p, k);
  r->escLen = int16_t(r->escLen + k);
  in.Skip(k);
}

void RunVt52(Ctl c, Vt52 action) {
  ControlRecord* r = c.rec();
  switch (action) {
    case Vt52::Up:
      RepaintCursorRow(c);
      ClampCursor(r, r->cursorRow - 1, r->cursorCol);
      break;
    case Vt52::Down:
      RepaintCursorRow(c);
      ClampCursor(r, r->cursorRow + 1, r->cursorCol);
      break;
    case Vt52::Right:
      ClampCursor(r, r->cursorRow, r->cursorCol + 1);
      break;
    case Vt52::Left:
      ClampCursor(r, r->cursorRow, r->cursorCol - 1);
      break;
    case Vt52::Home:
      RepaintCursorRow(c);
      r->cursorRow = r->cursorCol = 0;
      break;
    case Vt52::EraseScreen:
      FillCells(c, CursorCell(r), ScreenCells(r), uint8_t(r->currentAttr));
      RedrawWindow(c);
      break;
    case Vt52::EraseLine:
      FillCells(c, CursorCell(r), RowStart(r) + r->Columns, uint8_t(r->currentAttr));
      RedrawWindow(c);
      break;
    case Vt52::Address:
      RepaintCursorRow(c);
      ClampCursor(r, r->escBuf[3] - 32, r->escBuf[4] - 32);
      break;
    case Vt52::Identify:
      SendToPort(c, kIdentify, sizeof kIdentify);
      break;
    case Vt52::Ansi:
      r->Emulation = kEmulationAnsi;
      break;   // later blocks go to the ANSI interpreter
    case Vt52::Nothing:
      break;
  }
}

}   // namespace

void Vt52Write(Ctl c, const uint8_t* bytes, uint16_t count) {
  if (!c.rec()->screenChars) return;
  Input in{bytes, count};
  while (in.n > 0) {
    if (c.rec()->escLen == 0 && !BeginSequence(c, in)) return;   // TtyOutput repainted
    if (in.n == 0) break;
    ControlRecord* r = c.rec();
    if (r->escLen + in.n <= 2) {
      TopUp(r, in, 2);
      break;
    }
    TopUp(r, in, kCommandLength);
    Vt52 action = kVt52Index[r->escBuf[2]];
    if (action == Vt52::Address) {
      TopUp(r, in, kAddressLength);
      if (r->escLen < kAddressLength) break;   // stays open for the next block
    }
    RunVt52(c, action);
    if (!c.alive()) return;   // an answer's OnComm handler may have destroyed the control
    c.rec()->escLen = 0;
  }
  RepaintCursorRow(c);
}
