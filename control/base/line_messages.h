// Messages a host may send to the terminal control's window about its line,
// beside the properties: what a status bar shows, and reconnecting; and the one
// the control posts to its parent when a program changed the screen's width.
#pragma once

#include <cstdint>

enum : unsigned {
  // Result: the line's state, the kLine* bits below.
  CM_LINESTATUS = 0x0F02,
  // wParam 1: a device that goes away is waited for and opened again when it
  // returns (from the next opening on, and at once on an open port); 0: not.
  CM_RECONNECT = 0x0F03,
  // lParam: an ArrivalsQuery. Copies what arrived from the line since its
  // `from` (as much as is kept, at most `size` bytes) and fills in the rest.
  CM_ARRIVALS = 0x0F04,
  // lParam: a RowTimesQuery. When the first byte of each row arrived.
  CM_ROWTIMES = 0x0F05,
  // wParam 1: the capture file gets each line with the time it arrived
  // (ISO 8601 with milliseconds) in the Standard and Visible forms; 0: not.
  CM_CAPTURESTAMPS = 0x0F06,
  // Posted by the control to its parent window when a program on the line
  // changed the number of columns (DECCOLM): the host may fit its window to the
  // control's new Width. No parameters; read Columns and Width.
  CM_COLUMNSCHANGED = 0x0F07,
  // Result: one character cell's size in pixels, MAKELONG(width, height).
  CM_CELLSIZE = 0x0F08,
  // lParam: NUL-terminated text (UTF-8 in Emulation 5, else the 8-bit set)
  // pasted as WM_PASTE pastes the clipboard's: as typed, and bracketed while a
  // program on the line asked for that. For text from elsewhere (a drop).
  CM_PASTETEXT = 0x0F09,
};

// Received bytes are numbered from 0 at the control's creation; the control
// keeps the latest kArrivalsKept of them.
constexpr uint32_t kArrivalsKept = 256 * 1024;
struct ArrivalsQuery {
  uint64_t from = 0;   // in: the first byte wanted; out: the first byte copied
  uint8_t* buffer = nullptr;
  uint32_t size = 0;       // in: room in buffer; out: bytes copied
  uint64_t total = 0;      // out: bytes arrived so far
  uint32_t lastTick = 0;   // out: GetTickCount of the last arrival (0: none yet)
};

// Rows are numbered as the screen's: -ScrollRows (the oldest kept) to Rows - 1.
// Times are GetTickCount values, 0 for a row nothing arrived on; wall-clock
// time is wallAnchorMs + (tick - tickAnchor).
struct RowTimesQuery {
  int16_t first = 0;   // in
  int16_t count = 0;   // in: room in ticks
  uint32_t* ticks = nullptr;
  int16_t viewTop = 0;        // out: the row shown at the top of the window
  int16_t pageRows = 0;       // out: rows the window shows
  int16_t charHeight = 0;     // out: pixels per row
  uint32_t openTick = 0;      // out: when the port was opened (0: never)
  uint32_t tickAnchor = 0;    // out
  int64_t wallAnchorMs = 0;   // out: milliseconds since 1970 at tickAnchor
};

enum : uint32_t {
  kLineCts = 0x10,
  kLineDsr = 0x20,
  kLineRing = 0x40,
  kLineCarrier = 0x80,      // the modem lines
  kLineOpen = 0x100,        // the port is open
  kLineGone = 0x200,        // its device went away
  kLineWaiting = 0x400,     // ... and is waited for
  kLineReconnect = 0x800,   // reconnecting is on
  kLinePolled = 0x1000,     // the modem lines can only be read by asking: a change brings no message
};
