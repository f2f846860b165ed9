// Messages a host may send to the terminal control's window about its line,
// beside the properties: what a status bar shows, and reconnecting.
#pragma once

#include <cstdint>

enum : unsigned {
  // Result: the line's state, the kLine* bits below.
  CM_LINESTATUS = 0x0F02,
  // wParam 1: a device that goes away is waited for and opened again when it
  // returns (from the next opening on, and at once on an open port); 0: not.
  CM_RECONNECT = 0x0F03,
};

enum : uint32_t {
  kLineCts = 0x10, kLineDsr = 0x20, kLineRing = 0x40, kLineCarrier = 0x80,   // the modem lines
  kLineOpen = 0x100,      // the port is open
  kLineGone = 0x200,      // its device went away
  kLineWaiting = 0x400,   // ... and is waited for
  kLineReconnect = 0x800, // reconnecting is on
};
