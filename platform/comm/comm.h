// The serial communications functions: ports with receive and transmit queues
// over POSIX ttys, pseudo-terminals ("pty:COMMAND ARGS"), serial servers on the
// network ("tcp:HOST:PORT" raw, "rfc2217:HOST:PORT" telnet with the COM port
// option) and simulated lines.
// "COMn" is looked up in [ports] of win.ini in the Windows directory; without an
// entry it is /dev/ttyS{n-1}.
#pragma once

#include <cstdint>
#include <string>

#include "platform/win/win.h"

// Device control block, in the driver's field order.
struct DCB {
  uint8_t Id;
  uint16_t BaudRate;     // a speed, or one of the CBR_ codes below
  uint8_t ByteSize;      // 4..8
  uint8_t Parity;        // NOPARITY.. SPACEPARITY
  uint8_t StopBits;      // ONESTOPBIT, ONE5STOPBITS, TWOSTOPBITS
  uint16_t RlsTimeout;   // carrier (RLSD) timeout, ms
  uint16_t CtsTimeout;
  uint16_t DsrTimeout;
  unsigned fBinary : 1;
  unsigned fRtsDisable : 1;
  unsigned fParity : 1;
  unsigned fOutxCtsFlow : 1;
  unsigned fOutxDsrFlow : 1;
  unsigned fDummy : 2;
  unsigned fDtrDisable : 1;
  unsigned fOutX : 1;
  unsigned fInX : 1;
  unsigned fPeChar : 1;
  unsigned fNull : 1;
  unsigned fChEvt : 1;
  unsigned fDtrflow : 1;
  unsigned fRtsflow : 1;
  unsigned fDummy2 : 1;
  char XonChar;
  char XoffChar;
  uint16_t XonLim;
  uint16_t XoffLim;
  char PeChar;
  char EofChar;
  char EvtChar;
  uint16_t TxDelay;
  uint32_t BaudRateEx;   // the speed when BaudRate is CBR_EX (above the field's range)
};

// Rate codes for the speeds above 19200.
enum : uint16_t { CBR_38400 = 0xFF1B, CBR_56000 = 0xFF1F, CBR_128000 = 0xFF23, CBR_256000 = 0xFF27 };
// BaudRate for a speed that BaudRateEx holds (460800, 3000000, any other).
constexpr uint16_t CBR_EX = 0xFF30;
constexpr uint32_t kMaxLineSpeed = 16000000;
enum : uint8_t { NOPARITY = 0, ODDPARITY = 1, EVENPARITY = 2, MARKPARITY = 3, SPACEPARITY = 4 };
enum : uint8_t { ONESTOPBIT = 0, ONE5STOPBITS = 1, TWOSTOPBITS = 2 };

struct COMSTAT {
  uint8_t status;
  uint16_t cbInQue;    // bytes in the receive queue
  uint16_t cbOutQue;   // bytes in the transmit queue
};

// GetCommError flags
enum : uint16_t {
  CE_RXOVER = 0x0001,
  CE_OVERRUN = 0x0002,
  CE_RXPARITY = 0x0004,
  CE_FRAME = 0x0008,
  CE_BREAK = 0x0010,
  CE_CTSTO = 0x0020,
  CE_DSRTO = 0x0040,
  CE_RLSDTO = 0x0080,
  CE_TXFULL = 0x0100,
  CE_PTO = 0x0200,
  CE_IOE = 0x0400,
  CE_DNS = 0x0800,
  CE_OOP = 0x1000,
  CE_MODE = 0x8000,
};

// OpenComm failures (negative)
enum : int {
  IE_BADID = -1,
  IE_OPEN = -2,
  IE_NOPEN = -3,
  IE_MEMORY = -4,
  IE_DEFAULT = -5,
  IE_HARDWARE = -10,
  IE_BYTESIZE = -11,
  IE_BAUDRATE = -12,
};

// Event mask / event word bits
enum : uint16_t {
  EV_RXCHAR = 0x0001,
  EV_RXFLAG = 0x0002,
  EV_TXEMPTY = 0x0004,
  EV_CTS = 0x0008,
  EV_DSR = 0x0010,
  EV_RLSD = 0x0020,
  EV_BREAK = 0x0040,
  EV_ERR = 0x0080,
  EV_RING = 0x0100,
  EV_PERR = 0x0200,
  EV_CTSS = 0x0400,
  EV_DSRS = 0x0800,
  EV_RLSDS = 0x1000,
  EV_RingTe = 0x2000,
};

// The modem-status byte kept 35 bytes after the event word (MSR layout).
constexpr int COMM_MSR_OFFSET = 35;
enum : uint8_t { MSR_CTS = 0x10, MSR_DSR = 0x20, MSR_RI = 0x40, MSR_RLSD = 0x80 };

// EscapeCommFunction
enum : int { SETXOFF = 1, SETXON = 2, SETRTS = 3, CLRRTS = 4, SETDTR = 5, CLRDTR = 6, RESETDEV = 7 };

int OpenComm(const char* name, uint16_t inQueue, uint16_t outQueue);   // id >= 0, or IE_*
// What a "pty:" program is started with: its TERM (null: the one of our own
// environment) and the size of its terminal (0: 25 rows of 80 columns).
struct PtyTerminal {
  const char* term = nullptr;
  uint16_t rows = 0, cols = 0;
  // A folder of compiled terminal types the program looks in first (TERMINFO_DIRS),
  // for a term of our own; null for none.
  const char* terminfoDir = nullptr;
};
// OpenComm that starts a "pty:" program with the given terminal; other ports ignore it.
int OpenCommAs(const char* name, uint16_t inQueue, uint16_t outQueue, const PtyTerminal& terminal);
int CloseComm(int id);
int SetCommState(const DCB* dcb);   // 0, or negative when the device refuses it
int GetCommState(int id, DCB* dcb);
// Reads up to n bytes from the receive queue; returns the count, or its negative
// with an error pending (GetCommError tells).
int ReadComm(int id, void* buf, int n);
// Queues bytes for sending; returns the count queued, or its negative when the
// transmit queue could not take them all (CE_TXFULL) or the device failed.
int WriteComm(int id, const void* buf, int n);
int UngetCommChar(int id, char c);         // puts one byte back at the head of the receive queue
int GetCommError(int id, COMSTAT* stat);   // error flags (cleared by the call); stat may be null
int FlushComm(int id, int queue);          // 0 transmit queue, 1 receive queue
int SetCommBreak(int id);                  // 0, or nonzero on failure
int ClearCommBreak(int id);
int EscapeCommFunction(int id, int function);
// Sets the event mask; returns the address of the port's event word, whose modem-
// status byte lies COMM_MSR_OFFSET bytes after it (kept up to date by the driver).
uint16_t* SetCommEventMask(int id, uint16_t mask);
uint16_t GetCommEventMask(int id, int mask);   // the event word's bits in mask, which are cleared
// Posts WM_COMMNOTIFY(id, CN_*) to w when the receive queue reaches rxThreshold or
// the transmit queue falls to txThreshold (-1: not that kind); w null disables.
BOOL EnableCommNotification(int id, HWND w, int rxThreshold, int txThreshold);
// True when a caller polling the port on a timer would find nothing until the
// driver has news: both queues are empty, no event is waiting in the word, and
// the device tells every change through its descriptor (it has no modem lines or
// counters that can only be read by asking). With a window to notify
// (EnableCommNotification) such a caller may stop polling until a notification.
BOOL CommQuiet(int id);
// A new screen size of the terminal on the port, for a program on a "pty:" port:
// its pseudo-terminal's window size (the program gets SIGWINCH). The size it
// starts with is the PtyTerminal's given at the opening. 0 when told; -1 for a
// port that is not open or has no program to tell, which is left alone.
int SetCommScreenSize(int id, int rows, int columns);

// A port on a device path whose device went away (a USB adapter pulled, a
// pseudo-terminal's far end closed) fails its reads and writes and reports the
// carrier lost (CE_RLSDTO, and the modem lines off). With reconnecting on, it
// stays open and waits for a device at the same path (a /dev/serial/by-id name
// is the same adapter in any socket) without polling; one that comes back is
// opened with the port's state and raises EV_RLSD. 0, or -1 when not open.
int SetCommReconnect(int id, bool on);
struct COMMDEVICESTATE {
  BOOL present;       // the device is there (false once it went away)
  BOOL waiting;       // gone, and watched for its return
  uint32_t losses;    // times it went away since the opening
  uint32_t returns;   // times it came back
  BOOL linesPolled;   // its modem lines or counters are read by asking: a change brings no news
};
int GetCommDeviceState(int id, COMMDEVICESTATE* state);   // 0, or -1 when not open

// Lends the device's descriptor to another process (a transfer program): returns
// a duplicate (close-on-exec) for the caller to hand over, or -1 when the port
// has no descriptor. What the receive queue held is moved into *pending, to be
// taken before anything read from the descriptor. Until ReclaimComm the driver
// neither reads nor writes the device; writes wait in the transmit queue.
int LendComm(int id, std::string* pending);
int ReclaimComm(int id);   // 0, or -1 when the port is not open

// Why the last opening of COMn (n 1..256) failed, in words, for a port mapped to
// a network line ("connection refused by lab:7001", "unknown host lab"); "" once
// it opened, and for other kinds of line.
std::string CommOpenProblem(int n);

namespace comm {

// ---- simulated lines, for tests ------------------------------------------------------
// A port mapped to "sim:NAME" in [ports] opens the simulated line NAME, which a
// test creates first and then drives from the other end.
struct SimLine;
SimLine* CreateSimLine(const char* name);
void DestroySimLine(SimLine* line);
// Bytes arriving from the remote end (into the receive queue, overflow sets CE_RXOVER).
void SimReceive(SimLine* line, const void* bytes, int n);
// Takes what the port has sent.
int SimTakeSent(SimLine* line, void* buf, int max);
void SimSetModemLines(SimLine* line, uint8_t msr);         // MSR_* bits; changes raise EV_* events
void SimRaiseErrors(SimLine* line, uint16_t ceFlags);      // CE_* flags (and EV_ERR / EV_BREAK)
void SimRing(SimLine* line);                               // a ring's trailing edge (EV_RingTe)
void SimFail(SimLine* line);                               // the device vanishes: reads and writes fail
void SimRefuseState(SimLine* line, bool refuse);           // SetCommState fails while set
void SimSetTransmitBlocked(SimLine* line, bool blocked);   // nothing drains from the transmit queue
bool SimLineDtr(SimLine* line);
bool SimLineRts(SimLine* line);
bool SimLineBreak(SimLine* line);
bool SimIsOpen(SimLine* line);
DCB SimLastState(SimLine* line);

}   // namespace comm
