// Escape-sequence collection shared by the ANSI, VT100 and VT52 interpreters:
// final-byte sets, the 49-byte collecting rule, and the small steps every
// sequence handler uses (erase attribute, renditions, whole-window redraw).
#pragma once

#include <array>
#include <cstdint>

#include "control/terminal/screen.h"

// A set of final bytes as a lookup table. The zero byte ends every sequence.
using FinalSet = std::array<bool, 256>;

constexpr FinalSet MakeFinalSet(const char* finals) {
  FinalSet set{};
  set[0] = true;
  for (; *finals; ++finals) set[uint8_t(*finals)] = true;
  return set;
}

inline constexpr FinalSet kCsiFinals = MakeFinalSet("ABCDHJKfmnqsrulhcg");
inline constexpr FinalSet kHashFinals = MakeFinalSet("ABCDHJKfmnqsrulhcE78M");
inline constexpr FinalSet kCharsetFinals = MakeFinalSet("ABCEHKQRYZ0124567=");

constexpr uint8_t ESC = 0x1B;

// A command table: the byte that selects a command, and what it does.
template <class Action>
struct ByteAction {
  char byte;
  Action action;
};
// The table as a 256-entry index from byte to action; unlisted bytes get Action{}.
template <class Action, size_t N>
constexpr std::array<Action, 256> IndexByByte(const ByteAction<Action> (&table)[N]) {
  std::array<Action, 256> index{};
  for (const ByteAction<Action>& e : table) index[uint8_t(e.byte)] = e.action;
  return index;
}

// The unread part of one output block.
struct Input {
  const uint8_t* p;
  uint16_t n;
  void Skip(uint16_t k) {
    p += k;
    n = uint16_t(n - k);
  }
};

// With no sequence open: hands the text before the next ESC to TtyOutput and opens a
// sequence with that ESC. False when the block held no ESC (all of it went out as text).
bool BeginSequence(Ctl c, Input& in);

enum class Collected {
  Open,       // every byte was taken (or dropped past the limit); the sequence stays open
  Complete,   // escBuf holds the sequence up to its final byte, ready to run
  Dropped,    // too long: discarded up to and including its final byte
};
// Adds the bytes up to the first final byte to the open sequence. After Complete and
// Dropped the caller closes the sequence (escLen = 0) once it has run it.
Collected CollectSequence(ControlRecord* r, Input& in, const FinalSet& finals);

// Attribute erased cells get: VT100 erases with the normal (or reverse-screen)
// rendition, the others with the current attribute.
uint8_t EraseAttr(const ControlRecord* r);
// The normal and reverse renditions: the colours set by ForeColor/BackColor under
// VT100 or the black-and-white filter, fixed grey on black (and its reverse) otherwise.
int16_t NormalRendition(const ControlRecord* r);
int16_t ReverseRendition(const ControlRecord* r);
// Invalidates the whole window without erasing and paints it at once.
void RedrawWindow(Ctl c);
// Cursor to row, column, each clamped into the screen.
void ClampCursor(ControlRecord* r, int32_t row, int32_t col);
// Screen cells (whole-screen indices) of the start of the cursor row and of the cursor.
inline int32_t RowStart(const ControlRecord* r) { return int32_t(r->cursorRow) * r->Columns; }
inline int32_t CursorCell(const ControlRecord* r) { return RowStart(r) + r->cursorCol; }
inline int32_t ScreenCells(const ControlRecord* r) { return int32_t(r->Rows) * r->Columns; }
