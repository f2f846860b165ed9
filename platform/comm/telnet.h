// The telnet layer of an "rfc2217:" line: option negotiation, IAC doubling, the
// subnegotiations of the COM port option. No descriptors here: bytes in, bytes
// out, and what the server told through a small table of callbacks.
//
// The server is not trusted. Options other than BINARY, SGA and the COM port
// option are refused once and then ignored; a subnegotiation longer than any the
// protocol has is dropped whole; the replies kept for sending are capped, so a
// server that floods requests without reading our answers costs no memory.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace comm::impl::telnet {

enum : uint8_t {
  SE = 240,
  NOP = 241,
  DM = 242,
  BRK = 243,
  GA = 249,
  SB = 250,
  WILL = 251,
  WONT = 252,
  DO = 253,
  DONT = 254,
  IAC = 255,
};
enum : uint8_t { kBinary = 0, kEcho = 1, kSga = 3, kComPort = 44 };

// COM port option commands as the client sends them; the server answers and
// notifies with the same code plus kServer.
enum : uint8_t {
  kSignature = 0,
  kSetBaudRate = 1,
  kSetDataSize = 2,
  kSetParity = 3,
  kSetStopSize = 4,
  kSetControl = 5,
  kNotifyLineState = 6,
  kNotifyModemState = 7,
  kFlowSuspend = 8,
  kFlowResume = 9,
  kSetLineStateMask = 10,
  kSetModemStateMask = 11,
  kPurgeData = 12,
};
constexpr uint8_t kServer = 100;

// SET-CONTROL values.
enum : uint8_t {
  kFlowNone = 1,
  kFlowXonXoff = 2,
  kFlowHardware = 3,
  kBreakOn = 5,
  kBreakOff = 6,
  kDtrOn = 8,
  kDtrOff = 9,
  kRtsOn = 11,
  kRtsOff = 12,
};
// SET-PARITY, SET-STOPSIZE and PURGE-DATA values.
enum : uint8_t { kParityNone = 1, kParityOdd = 2, kParityEven = 3, kParityMark = 4, kParitySpace = 5 };
enum : uint8_t { kStop1 = 1, kStop2 = 2, kStop15 = 3 };
enum : uint8_t { kPurgeReceive = 1, kPurgeTransmit = 2 };

// NOTIFY-LINESTATE bits.
enum : uint8_t { kLineOverrun = 0x02, kLineParity = 0x04, kLineFraming = 0x08, kLineBreak = 0x10 };

constexpr size_t kMaxSubnegotiation = 256;   // longer than any COM port command, signatures included
// Answers are dropped once the output waiting for the server holds this much.
constexpr size_t kMaxReplies = 65536;

// What the server said, as it is decoded.
class Listener {
 public:
  virtual ~Listener() = default;
  virtual void ComPortAgreed() {}                 // the server does the COM port option: settings may go
  virtual void ModemState(uint8_t state) {}       // NOTIFY-MODEMSTATE: MSR layout, deltas in the low nibble
  virtual void LineState(uint8_t state) {}        // NOTIFY-LINESTATE
  virtual void FlowSuspended(bool suspended) {}   // FLOWCONTROL-SUSPEND / -RESUME
};

class Link {
 public:
  explicit Link(Listener* listener) : listener_(listener) {}

  // The offers a client opens with: BINARY and SGA both ways, and (comPort) the COM port option.
  void Start(bool comPort, std::string* out);
  // Takes n bytes from the server and leaves the data among them at the start of
  // buf; returns their count. Answers the server wants go to out.
  size_t Decode(uint8_t* buf, size_t n, std::string* out);
  // Data for the server: IAC doubled, and CR sent as CR NUL once the server
  // refused binary mode.
  void Encode(const uint8_t* data, size_t n, std::string* out) const;
  // Room the encoding of n data bytes can take at most.
  static size_t EncodedMax(size_t n) { return 2 * n; }
  // IAC SB COM-PORT-OPTION command value IAC SE, the value's IACs doubled.
  static void Command(uint8_t command, const uint8_t* value, size_t n, std::string* out);
  static void Command(uint8_t command, uint8_t value, std::string* out) { Command(command, &value, 1, out); }

  bool comPortAgreed() const { return us_[kComPort]; }
  bool comPortRefused() const { return comPortRefused_; }
  // Counts of what was refused or dropped, for tests and diagnostics.
  unsigned ignored() const { return ignored_; }

 private:
  enum class State : uint8_t { Data, Iac, Option, Sub, SubIac, Cr };
  bool Supported(bool ours, uint8_t option) const;
  void Reply(uint8_t verb, uint8_t option, std::string* out);
  void Negotiate(uint8_t verb, uint8_t option, std::string* out);
  void Subnegotiation();

  Listener* listener_;
  State state_ = State::Data;
  uint8_t verb_ = 0;
  // Per option: enabled on our side / the server's, asked for and not yet
  // answered, refused once already.
  bool us_[256] = {}, him_[256] = {};
  bool usAsked_[256] = {}, himAsked_[256] = {};
  bool usRefused_[256] = {}, himRefused_[256] = {};
  bool binaryOutRefused_ = false, binaryInRefused_ = false;
  bool comPortRefused_ = false;
  std::string sub_;
  bool subTooLong_ = false;
  unsigned ignored_ = 0;
};

}   // namespace comm::impl::telnet
