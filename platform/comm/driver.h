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
  virtual int Configure(const DCB& dcb) = 0;     // 0, or an IE_* code
  // The MSR_* bits; false when the device has no modem lines.
  virtual bool ModemLines(uint8_t* msr) = 0;
  virtual bool Counters(LineCounters* c) { return false; }
  // SETDTR .. CLRRTS; 0, or negative on failure.
  virtual int SetLine(int function) = 0;
  virtual int SetBreak(bool on) = 0;             // 0, or nonzero on failure
  virtual void DiscardKernelQueue(int queue) {}  // 0 output, 1 input
  virtual int Descriptor() const { return -1; }  // -1: nothing to watch
  // Input carries the parity marks \377 \0 X (and \377 \377 for a real \377).
  virtual bool MarksErrors() const { return false; }
  // Called once when the port saw the device fail (reaps a finished program).
  virtual void Failed() {}
  // Tells a program at the end of the line the screen size; false when the device
  // has no such program (a serial line is left alone).
  virtual bool SetScreenSize(int rows, int columns) { return false; }
};

// The block SetCommEventMask hands out: the event word, and the modem-status
// byte at the offset where the control reads it.
struct EventBlock {
  uint16_t word;
  uint8_t reserved[COMM_MSR_OFFSET - 2];
  uint8_t msr;
};
static_assert(offsetof(EventBlock, msr) == COMM_MSR_OFFSET);

constexpr int kMaxPorts = 256;        // ids are 0..255: the block's Id is one byte
constexpr size_t kMinQueue = 64;      // a queue size of 0 gets this many bytes

struct Port {
  int id = -1;
  std::unique_ptr<Device> dev;
  ByteQueue rx, tx;
  bool hasUnget = false;
  uint8_t unget = 0;
  DCB dcb{};
  bool failed = false;        // the device vanished: reads drain the queue, writes fail
  bool hupSeen = false;       // hang-up seen while the receive queue was full
  uint16_t errors = 0;        // CE_* since the last GetCommError
  uint16_t mask = 0;          // the event mask
  uint32_t eventsRaised = 0;  // masked events so far, to tell that one occurred
  EventBlock* block = nullptr;
  bool linesKnown = false;    // the device reports modem lines
  bool countersKnown = false; // the device has interrupt counters
  LineCounters counters;
  int markState = 0;          // position inside a \377 \0 X mark
  bool rxMore = true;         // the last read filled the space it had: the device may hold more
  bool hangingUp = false;     // the watch reported a hang-up: read until the device says so
  int watchId = 0;
  short watchEvents = 0;
  HWND notifyWnd = nullptr;
  int rxNotify = -1, txNotify = -1;
  bool notifyPosted = false;  // one notification at a time until the port is queried
  bool lent = false;          // another process has the device: no reads, no writes
};

Port* FindPort(int id);
// The line speed a DCB rate value stands for; 0 when it is none.
unsigned LineSpeed(uint16_t rate);

// ---- io.cpp -------------------------------------------------------------------------
// Brings the port up to date: reads what the device has and the queue can hold,
// writes queued bytes, polls the modem lines and counters, adjusts the watch.
// Eager: the descriptor is ready; otherwise a watched line is read only once
// half the receive queue is free.
void Service(Port& p, bool eager = false);
// Received bytes into the queue: marks resolved, NUL bytes dropped when asked,
// excess beyond the queue lost with CE_RXOVER.
void Deliver(Port& p, const uint8_t* bytes, int n);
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
template <class Fn> void Notifying(Port& p, Fn fn);
void NotifyAfter(Port& p, size_t rxBefore, size_t txBefore, uint32_t eventsBefore);
// For the caller's own driver calls: only events are worth a message (received
// bytes and the transmit queue are what the caller is looking at already).
void NotifyEvents(Port& p, uint32_t eventsBefore);

template <class Fn> void Notifying(Port& p, Fn fn) {
  const size_t rx = ReceiveCount(p), tx = p.tx.size();
  const uint32_t events = p.eventsRaised;
  const int id = p.id;
  fn();
  if (Port* q = FindPort(id); q == &p) NotifyAfter(p, rx, tx, events);
}

// ---- devices --------------------------------------------------------------------------
// A tty device path; on failure null with *err an IE_* code.
std::unique_ptr<Device> OpenTty(const std::string& path, int* err);
// "COMMAND ARGS" started on a new pseudo-terminal.
std::unique_ptr<Device> StartPtyProgram(const std::string& commandLine, const PtyTerminal& terminal, int* err);
// A simulated line created by CreateSimLine; the port learns its end of the line.
std::unique_ptr<Device> OpenSim(const std::string& name, Port* port, int* err);

// speed.cpp: line speeds the termios constants do not cover.
bool SetCustomSpeed(int fd, unsigned speed);
unsigned GetCustomSpeed(int fd);   // 0 when unknown

}  // namespace comm::impl
