// ControlRecord: the per-instance data of a terminal control, allocated
// zero-filled by the host. Fields named by a property record are reached by the
// host by position, so their order and widths are part of the interface.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/vbhost/vbapi.h"

namespace vt220 {
struct State;
}
struct Arrivals;

constexpr int kTabStopCount = 133;
constexpr int kEscBufSize = 51;
constexpr int kEscMax = 49;   // longest sequence, ESC and final byte included
constexpr int kXferNameSize = 129;

struct ControlRecord {
  int16_t Break;       // named by the Break record; nothing writes it
  int32_t CDTimeout;   // ms
  int16_t CommID;      // driver handle of the open port
  int16_t CommEvent;   // code of the last OnComm
  int16_t CommPort;    // 1..
  int32_t CTSTimeout;
  int32_t DSRTimeout;
  int16_t DTREnable;
  int16_t Handshaking;   // 0..3
  int16_t InBufferSize;
  int16_t InputLen;
  int32_t Interval;   // polling period, ms
  int32_t InTimeOut;
  int16_t NullDiscard;
  int16_t OutBufferSize;
  int16_t parityReplaceChar;   // -1 = none
  int16_t PortOpen;
  int16_t RThreshold;
  int16_t RTSEnable;
  int16_t SThreshold;
  int16_t XferCarrierAbort;
  int16_t CursorType;
  uint16_t receiveBacklog;   // bytes waiting at the last poll or notification
  int16_t FastScroll;
  int16_t SmoothScroll;
  uint16_t baudCode;
  int16_t parityCode;     // 0 none, 1 odd, 2 even, 3 mark, 4 space
  int16_t dataBits;       // 4..8
  int16_t stopBitsCode;   // 0 one, 1 one and a half, 2 two
  int16_t readBusy;       // Input / LineInput reads in progress
  int16_t sendEventFired;
  int16_t timerId;        // 0 = no timer
  int16_t Notification;   // 0 manual, 1 driver
  int16_t Columns;
  int16_t Rows;
  int16_t cursorCol, cursorRow, savedCol, savedRow;
  int16_t pageRows, pageCols, viewTop, viewLeft;
  int16_t charWidth, charHeight;
  uint16_t font;                                                        // font handle id
  int16_t currentAttr, savedAttr, normalAttr, reverseAttr, eraseAttr;   // attribute in the low byte
  int16_t KeyTranslation;
  uint8_t* screenChars;
  uint8_t* screenAttrs;
  int16_t Emulation;
  int16_t AutoScroll;
  int16_t AutoProcess;
  int16_t Echo;
  int16_t AutoSize;
  int32_t Width;   // twips
  int32_t Height;
  int16_t caretShown;
  HSZ CaptureFilename;   // stored by the host
  int16_t CaptureMode;
  int16_t captureFile;   // -1 = none
  uint8_t* scrollChars;
  uint8_t* scrollAttrs;
  int16_t ScrollRows;
  int16_t ColorFilter;
  int16_t escLen;
  int32_t XferFileSize;
  int32_t XferTransferred;
  int16_t nameQueueCount;
  int16_t nameQueueLength;
  char* nameQueue;
  int16_t transferDirection;   // 0 none, 1 upload, 2 download
  int16_t XferProtocol;
  int16_t XferStatusDialog;
  int16_t selStartRow, selStartCol, selEndRow, selEndCol, anchorRow, anchorCol;
  int16_t XferStatus;
  int16_t abortRequested;
  int16_t skipRequested;
  HSZ XferMessage;
  int16_t Backspace;
  char XferSourceFilename[kXferNameSize];
  char XferDestFilename[kXferNameSize];
  // VT100 state
  int16_t reverseScreen;
  int16_t tabStops[kTabStopCount];
  int16_t tabStopsSet;
  int16_t autoWrap;
  uint8_t escBuf[kEscBufSize];
  int16_t shiftIn, g0Set, g1Set;
  int16_t savedShiftIn, savedG0Set, savedG1Set;
  // The allocations behind scrollChars and scrollAttrs, each room for twice the
  // scroll-back: the rows slide forward through them as rows are pushed.
  uint8_t* scrollCharsBlock;
  uint8_t* scrollAttrsBlock;
  // The brush of each palette colour for the fills beside and below the rows,
  // made when first needed and deleted with the window; 0 where none was made.
  uint32_t fillBrushes[16];
  // The automatic loop during a flood: what a manual-mode port asked the driver
  // to notify (0 nothing, 1 the next arrival once the queue ran dry mid-flood, 2
  // a flood's worth gathered between ticks), and a notification the loop posted
  // itself to go on after a waiting message.
  int16_t floodWatch;
  int16_t resumePosted;
  // The VT220 emulation's state, made when it first runs; freed with the control.
  vt220::State* vt220;
  // The transfer program as WinExec named it while a transfer runs; 0 otherwise.
  uint16_t transferProgram;
  // Emulation 5's Unicode cells (cells.h), one per character of screenChars and
  // of the scroll-back block, which scrollCells walks as scrollChars does its own;
  // null in the other emulations.
  uint32_t* screenCells;
  uint32_t* scrollCells;
  uint32_t* scrollCellsBlock;
  // A device that goes away is waited for and opened again (CM_RECONNECT).
  int16_t reconnect;
  // What arrived from the line lately and when (CM_ARRIVALS); made on the first
  // arrival, freed with the control.
  Arrivals* arrivals;
  // The speed when baudCode is CBR_EX: one the 16-bit code cannot hold.
  int32_t baudRateEx;
  // How much of a ZModem sender's first header the last bytes shown ended with.
  uint8_t zmodemStartSeen;
  // The allocation behind screenCells, room for twice the screen: a scroll of the
  // whole screen moves screenCells a row on instead of moving every cell.
  uint32_t* screenCellsBlock;
  // The polling tick sleeps on a quiet line that tells every change itself; the
  // driver's next notification wakes it (comm_events.cpp).
  int16_t tickAsleep;
};

// The host reaches property fields through an 8-bit position.
static_assert(offsetof(ControlRecord, Backspace) < 256, "property fields must lie in the first 256 bytes");

inline ControlRecord* Rec(HCTL control) { return static_cast<ControlRecord*>(HostControlData(control)); }
