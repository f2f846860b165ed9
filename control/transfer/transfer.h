// The transfer program driver: the queue of file names, starting the transfer
// program and serving its requests.
#pragma once

#include "control/base/ctl.h"

// Requests the transfer program makes through the registered transfer message.
enum TransferRequest : uint16_t {
  TR_STATUS_DIALOG = 1,
  TR_COMM_ID = 2,
  TR_PARENT = 3,
  TR_PROTOCOL = 4,
  TR_DONE = 5,
  TR_FILE_SIZE = 6,
  TR_PROGRESS = 7,
  TR_MESSAGE = 8,
  TR_NEXT_FILE = 9,
  TR_FILE_DONE = 10,
  TR_ABORT_POLL = 11,
  TR_DIRECTION = 12,
  TR_FAILED = 13,
  TR_FILE_ABORTED = 14,
  TR_CARRIER_LOST = 15,
  TR_OUT_BUFFER = 16,
  TR_CARRIER_ABORT = 17,
  TR_TIMEOUT = 18,
  TR_SKIP_POLL = 19,
  TR_COMM_ERRORS = 20,
};

// The file record of a next-file request, as the program lays it out: the first
// eight bytes are the program's own, then the two names (at most 128 characters
// each, NUL-terminated, which the control may overwrite).
struct TransferFileRecord {
  uint8_t programData[8];
  char* source;
  char* destination;
};

// The registered transfer message, handled before every other message.
LRESULT HandleTransferRequest(Ctl c, WPARAM wp, LPARAM lp);
// The window layer's notice that a started program ended (wParam: the program
// as WinExec named it). A transfer whose program ended without reporting its
// end is ended as failed.
LRESULT OnTransferProgramEnded(Ctl c, WPARAM program);
// Writes of Download, Upload, XferStatus, XferProtocol, XferStatusDialog and
// XferDestFilename. handled is cleared when the write goes to default processing.
ERR WriteTransferProperty(Ctl c, uint16_t prop, LPARAM value, bool* handled);
int16_t StartTransfer(Ctl c);
// The control goes away during a transfer: the port is taken back before it closes.
void AbandonTransfer(Ctl c);
// Watches received bytes for the first header of a ZModem sender (ZRQINIT:
// "**", ZDLE, "B00"), also across calls. True when these bytes completed one
// while no transfer runs: the host hears OnComm 101 and may start a receive.
bool ZmodemStartIn(Ctl c, const uint8_t* bytes, uint16_t n);
