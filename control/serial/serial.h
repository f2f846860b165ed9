// The serial port engine: line settings, opening and closing, the handshake
// lines, receive and transmit, thresholds, notification modes and OnComm.
#pragma once

#include <cstdint>

#include "control/base/ctl.h"
#include "control/base/export.h"
#include "platform/comm/comm.h"

// ---- settings, open and close ----------------------------------------------------
ERR ParseSettings(Ctl c, const char* text);
const char* FormatSettings(Ctl c);   // into the module's Settings text buffer
ERR ApplyPortState(Ctl c);
ERR WritePortOpen(Ctl c, int16_t value);
// The screen was resized: a program on the open port (a "pty:" port) learns the
// new Rows and Columns. Its size at the start comes with the opening (OpenPort);
// a serial line is not affected.
void TellScreenSize(Ctl c);
ERR WriteBreak(Ctl c, int16_t value);
// CM_LINESTATUS and CM_RECONNECT (control/base/line_messages.h).
uint32_t ReadLineStatus(Ctl c);
LRESULT SetReconnect(Ctl c, bool on);
ERR WriteDTREnable(Ctl c, int16_t value);
ERR WriteRTSEnable(Ctl c, int16_t value);

// ---- receive, transmit and events ------------------------------------------------------
enum CommEventCode : int16_t {
  COMEV_SEND = 1,
  COMEV_RECEIVE = 2,
  COMEV_CTS = 3,
  COMEV_DSR = 4,
  COMEV_CD = 5,
  COMEV_RING = 6,
  COMEV_EOF = 7,
  COMEV_TRANSFER = 100,
  COMEV_ZMODEM_START = 101,   // received bytes held the header a ZModem sender starts with
  COMEVT_BREAK = 1001,
  COMEVT_CTSTO = 1002,
  COMEVT_DSRTO = 1003,
  COMEVT_FRAME = 1004,
  COMEVT_TIMEOUT = 1005,
  COMEVT_OVERRUN = 1006,
  COMEVT_CDTO = 1007,
  COMEVT_RXOVER = 1008,
  COMEVT_RXPARITY = 1009,
  COMEVT_TXFULL = 1010,
};
constexpr uint16_t kLineEventMask = 0x34F8;

// The automatic loop reads the receive queue in chunks of this size.
constexpr uint16_t kReceiveChunk = 256;
// What a polling port has asked the driver to tell (ControlRecord::floodWatch).
constexpr int16_t kWatchArrivals = 1;
// Polling with input shown automatically, asks the driver to tell every arrival;
// StopFloodWatch ends whatever a polling loop asked for.
void WatchArrivals(Ctl c);
void StopFloodWatch(Ctl c);

// The control's window timer (kCommTimerId): stopped, or started with a period;
// the start answers the timer's id, 0 when none could be had.
void StopCommTimer(Ctl c);
// A sleeping tick (a quiet line) beats again from now, on its old time.
void WakeTick(Ctl c);
int16_t StartCommTimer(Ctl c, uint16_t periodMs);
void FireOnComm(Ctl c, int16_t code);
void ReportCommErrors(Ctl c, int flags);
// After the driver refused a write: its error flags as events (1007 for a line
// whose device went away), or 1010 when none of them has an event.
void ReportWriteRefusal(Ctl c);
// GetCommError on the control's port with ReportCommErrors; fills stat. False when
// the control is gone afterwards.
bool FetchStatus(Ctl c, int id, COMSTAT* stat);
void PollLineEvents(Ctl c, int id);
void RearmThresholds(Ctl c);
ERR SetupNotification(Ctl c);
LRESULT OnCommNotify(Ctl c, WPARAM wp, LPARAM lp);   // WM_COMMNOTIFY; the branch's result
LRESULT OnCommTimer(Ctl c, WPARAM wp, LPARAM lp);    // WM_TIMER, default processing included
ERR ReadInput(Ctl c, uint32_t* result);              // Input
ERR ReadLine(Ctl c, HSZ* result);                    // LineInput
uint16_t ReadIntoBuffer(Ctl c, uint8_t* buffer, uint16_t count);
int16_t WriteFromBuffer(Ctl c, const uint8_t* buffer, uint16_t count);
ERR ReadQueueCount(Ctl c, bool transmit, int16_t* out);
ERR WriteQueueCount(Ctl c, bool transmit, int16_t value);
int16_t LineState(Ctl c, uint8_t msrBit);   // -1 / 0
// Bytes to the line for an emulation's answers and typed keys.
void SendToPort(Ctl c, const uint8_t* bytes, uint16_t count);
// Pumps every waiting message (a quit is posted again and ends the pump).
void PumpMessages();

extern "C" {
QUORREL_EXPORT uint16_t COMINPUT(HWND w, uint8_t* buffer, uint16_t count);
QUORREL_EXPORT int16_t COMOUTPUT(HWND w, const uint8_t* buffer, uint16_t count);
}
