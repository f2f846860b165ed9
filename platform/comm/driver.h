// Private state of the communications driver, shared by its source files.
// Nothing outside platform/comm includes this.
//
// A port is a receive queue, a transmit queue, an event block and a Device: a
// termios tty, a pseudo-terminal master with a program on its slave, or a
// simulated line. Everything runs on the message-loop thread; a descriptor
// watch moves bytes while the program waits for messages.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/comm/comm.h"

namespace comm::impl {

// A fixed-capacity ring of bytes.
class ByteQueue {
 public:
  explicit ByteQueue(size_t capacity = 0) : buf_(capacity) {}
  size_t size() const { return count_; }
  size_t capacity() const { return buf_.size(); }
  size_t room() const { return buf_.size() - count_; }
  bool empty() const { return count_ == 0; }
  void clear() { head_ = count_ = 0; }
  // Appends what fits; returns the number of bytes taken.
  size_t Push(const uint8_t* p, size_t n);
  size_t Pop(uint8_t* out, size_t n);
  // The first contiguous run of queued bytes, for writing without a copy.
  const uint8_t* Front(size_t* n) const;
  void Drop(size_t n);
  // The first contiguous run of free space, for reading without a copy; Commit
  // then queues the first n bytes put there.
  uint8_t* Space(size_t* n);
  void Commit(size_t n);

 private:
  std::vector<uint8_t> buf_;
  size_t head_ = 0, count_ = 0;
};

// Interrupt counters of a serial device (line changes, errors), as far as it has them.
struct LineCounters {
  uint32_t cts = 0, dsr = 0, rng = 0, dcd = 0;
  uint32_t frame = 0, overrun = 0, parity = 0, brk = 0, bufOverrun = 0;
};

// What the port needs from the thing at the end of the line.
class Device {
 public:
  virtual ~Device() = default;
  // Bytes read (> 0), 0 when none are ready, -1 when the device failed or hung up.
  virtual int Read(uint8_t* buf, int n) = 0;
  // Bytes taken (0 when it cannot take any now), -1 when the device failed.
  virtual int Write(const uint8_t* buf, int n) = 0;
  virtual int Configure(const DCB& dcb) = 0;   // 0, or an IE_* code
  // The MSR_* bits; false when the device has no modem lines.
  virtual bool ModemLines(uint8_t* msr) = 0;
  virtual bool Counters(LineCounters* c) { return false; }
  // SETDTR .. CLRRTS; 0, or negative on failure.
  virtual int SetLine(int function) = 0;
  virtual int SetBreak(bool on) = 0;              // 0, or nonzero on failure
  virtual void DiscardKernelQueue(int queue) {}   // 0 output, 1 input
  virtual int Descriptor() const { return -1; }   // -1: nothing to watch
  // Input carries the parity marks \377 \0 X (and \377 \377 for a real \377).
  virtual bool MarksErrors() const { return false; }
  // Called once when the port saw the device fail (reaps a finished program).
  virtual void Failed() {}
  // Tells a program at the end of the line the screen size; false when the device
  // has no such program (a serial line is left alone).
  virtual bool SetScreenSize(int rows, int columns) { return false; }
  // Bytes of its own still to go out (a network line's commands and encoded
  // data): the port watches for room to write and calls Flush, even with an
  // empty transmit queue. Flush gives -1 when the device failed.
  virtual bool PendingOutput() const { return false; }
  virtual int Flush() { return 0; }
  // Takes no data now however writable its descriptor is (the far end asked it
  // to stop): the port does not wait for room to write meanwhile.
  virtual bool OutputHeld() const { return false; }
  // The descriptor a borrower gets (LendComm), close-on-exec, -1 when none: a
  // duplicate of Descriptor(), or the end of a relay for a device whose bytes
  // must be translated on the way. Reclaimed is called when it comes back.
  virtual int LendDescriptor();
  virtual void Reclaimed() {}
};

// The block SetCommEventMask hands out: the event word, and the modem-status
// byte at the offset where the control reads it.
struct EventBlock {
  uint16_t word;
  uint8_t reserved[COMM_MSR_OFFSET - 2];
  uint8_t msr;
};
static_assert(offsetof(EventBlock, msr) == COMM_MSR_OFFSET);

// A UUCP lock file (LCK..NAME in the lock folder) held for a device while its
// port is open, so that programs that share the convention keep off the line.
class DeviceLock {
 public:
  DeviceLock() = default;
  DeviceLock(const DeviceLock&) = delete;
  DeviceLock& operator=(const DeviceLock&) = delete;
  ~DeviceLock() { Release(); }
  // False when a live process holds the device; true when it is ours now, or
  // when the lock folder cannot be written (then no file is made).
  bool Take(const std::string& devicePath);
  void Release();
  const std::string& file() const { return file_; }

 private:
  std::string file_;
};

// Waiting for a device that went away to come back at the same path: an
// inotify descriptor on the folders the path runs through, and a retry timer
// while the path is there but cannot be opened yet.
struct Rejoin {
  int fd = -1;
  int watchId = 0;
  std::vector<int> folders;   // inotify watch descriptors
  UINT retryTimer = 0;
  int retries = 0;
};

constexpr int kMaxPorts = 256;     // ids are 0..255: the block's Id is one byte
constexpr size_t kMinQueue = 64;   // a queue size of 0 gets this many bytes

struct Port {
  int id = -1;
  std::unique_ptr<Device> dev;
  ByteQueue rx, tx;
  bool hasUnget = false;
  uint8_t unget = 0;
  DCB dcb{};
  bool failed = false;         // the device vanished: reads drain the queue, writes fail
  bool hupSeen = false;        // hang-up seen while the receive queue was full
  uint16_t errors = 0;         // CE_* since the last GetCommError
  uint16_t mask = 0;           // the event mask
  uint32_t eventsRaised = 0;   // masked events so far, to tell that one occurred
  EventBlock* block = nullptr;
  bool linesKnown = false;      // the device reports modem lines
  bool countersKnown = false;   // the device has interrupt counters
  LineCounters counters;
  int markState = 0;        // position inside a \377 \0 X mark
  bool rxMore = true;       // the last read filled the space it had: the device may hold more
  bool hangingUp = false;   // the watch reported a hang-up: read until the device says so
  int watchId = 0;
  short watchEvents = 0;
  HWND notifyWnd = nullptr;
  int rxNotify = -1, txNotify = -1;
  bool notifyPosted = false;   // one notification at a time until the port is queried
  bool lent = false;           // another process has the device: no reads, no writes
  std::string target;          // what [ports] maps the name to
  DeviceLock lock;
  bool reconnect = false;   // a device path that went away is opened again when it returns
  Rejoin rejoin;
  uint32_t losses = 0, returns = 0;   // the device went away / came back, since the opening
};

Port* FindPort(int id);
// The line speed a DCB rate value stands for; 0 when it is none.
unsigned LineSpeed(uint16_t rate);
unsigned LineSpeed(const DCB& d);   // BaudRateEx for CBR_EX

// ---- io.cpp -------------------------------------------------------------------------
// Brings the port up to date: reads what the device has and the queue can hold,
// writes queued bytes, polls the modem lines and counters, adjusts the watch.
// Eager: the descriptor is ready; otherwise a watched line is read only once
// half the receive queue is free.
void Service(Port& p, bool eager = false);
// Received bytes into the queue: marks resolved, NUL bytes dropped when asked,
// excess beyond the queue lost with CE_RXOVER.
void Deliver(Port& p, const uint8_t* bytes, int n);
// The device went away: what it holds is dropped, the carrier counts as lost
// (CE_RLSDTO and the lines off), and a port that reconnects starts waiting.
void MarkFailed(Port& p);
void UpdateWatch(Port& p);
void StopWatch(Port& p);
size_t ReceiveCount(const Port& p);

// ---- lend.cpp ------------------------------------------------------------------------
// While the device is lent out, servicing the port leaves it alone.
inline bool Lent(const Port& p) { return p.lent; }

// ---- events.cpp ---------------------------------------------------------------------
void RaiseEvents(Port& p, uint16_t ev);   // sets the masked bits in the event word
void ApplyModemLines(Port& p, uint8_t msr, bool initial);
void PollLines(Port& p);
// Sets error flags, with EV_ERR for line errors and EV_BREAK for a break.
void RaiseErrors(Port& p, uint16_t ce);
// Runs fn (which moves bytes or raises events) and posts WM_COMMNOTIFY when it
// crossed a threshold or set an event bit. For work nobody asked for: the
// descriptor watch and the simulated line's far end.
template <class Fn>
void Notifying(Port& p, Fn fn);
void NotifyAfter(Port& p, size_t rxBefore, size_t txBefore, uint32_t eventsBefore);
// For the caller's own driver calls: only events are worth a message (received
// bytes and the transmit queue are what the caller is looking at already).
void NotifyEvents(Port& p, uint32_t eventsBefore);

template <class Fn>
void Notifying(Port& p, Fn fn) {
  const size_t rx = ReceiveCount(p), tx = p.tx.size();
  const uint32_t events = p.eventsRaised;
  const int id = p.id;
  fn();
  if (Port* q = FindPort(id); q == &p) NotifyAfter(p, rx, tx, events);
}

// ---- port_table.cpp -----------------------------------------------------------------
int ApplyState(Port& p, const DCB& d);
bool IsDevicePath(const std::string& target);

// ---- rejoin.cpp -----------------------------------------------------------------------
void StartRejoin(Port& p);
void StopRejoin(Port& p);

// ---- devices --------------------------------------------------------------------------
// A tty device path; on failure null with *err an IE_* code.
std::unique_ptr<Device> OpenTty(const std::string& path, int* err);
// "COMMAND ARGS" started on a new pseudo-terminal.
std::unique_ptr<Device> StartPtyProgram(const std::string& commandLine, const PtyTerminal& terminal, int* err);
// A simulated line created by CreateSimLine; the port learns its end of the line.
std::unique_ptr<Device> OpenSim(const std::string& name, Port* port, int* err);

// "tcp:HOST:PORT" or "rfc2217:HOST:PORT", connected for the port id; a failure
// also leaves its reason for CommOpenProblem.
std::unique_ptr<Device> OpenNetLine(const std::string& target, int id, int* err);

// speed.cpp: line speeds the termios constants do not cover.
bool SetCustomSpeed(int fd, unsigned speed);
unsigned GetCustomSpeed(int fd);   // 0 when unknown

}   // namespace comm::impl
