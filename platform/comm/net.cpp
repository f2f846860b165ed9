// Network lines: a socket to a serial server as the port's device.
//
// "tcp:" carries the bytes as they are: the line settings go nowhere, and CTS,
// DSR and carrier read as on while the connection stands. "rfc2217:" speaks
// telnet with the COM port option: every SetCommState sends the frame, the
// handshake lines and break travel as SET-CONTROL, the server's modem and line
// state notifications become the port's line changes and errors (through the
// interrupt counters the port polls, as a serial device's), and the data is
// IAC-escaped both ways.
//
// The end of the connection is a carrier loss: the lines drop and the carrier
// counter moves, so the port raises its carrier event once; only then do reads
// and writes fail, as on a line that hung up. What arrived before it is kept.
//
// A transfer program never sees the socket of an "rfc2217:" line: it borrows
// one end of a socket pair, and the loop relays between it and the telnet layer.
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>

#include "platform/comm/driver.h"
#include "platform/comm/net_connect.h"
#include "platform/comm/telnet.h"
#include "platform/win/winloop.h"

namespace comm::impl {
namespace {

namespace tn = telnet;

constexpr int kDefaultConnectTimeoutMs = 5000;
constexpr size_t kWriteChunk = 16384;      // data taken from the transmit queue at a time
constexpr size_t kRelayCapacity = 65536;   // relayed bytes held in either direction
constexpr uint8_t kNetworkLines = MSR_CTS | MSR_DSR | MSR_RLSD;
constexpr auto kNegotiationWait = std::chrono::seconds(1);

std::string g_problems[kMaxPorts];

int ConnectTimeoutMs() {
  int ms = int(GetPrivateProfileInt("network", "ConnectTimeout", kDefaultConnectTimeoutMs, "win.ini"));
  return ms > 0 ? std::min(ms, 120000) : kDefaultConnectTimeoutMs;
}

class NetLine : public Device, tn::Listener {
 public:
  NetLine(int fd, bool rfc2217) : fd_(fd), rfc2217_(rfc2217), link_(this) {
    if (rfc2217_) link_.Start(true, &out_);
    Send();
  }
  ~NetLine() override {
    EndRelay(false);
    Send();   // a last command (DTR dropped on close) goes if the socket takes it
    close(fd_);
  }

  int Read(uint8_t* buf, int n) override {
    if (loss_ == Loss::Reported) return -1;
    if (!stash_.empty()) {
      const size_t k = std::min(stash_.size(), size_t(n));
      memcpy(buf, stash_.data(), k);
      stash_.erase(0, k);
      return int(k);
    }
    // A short read emptied the socket: the caller's next read in the same pass
    // would only meet EAGAIN (a third of the system calls on a slow line).
    if (drained_) {
      drained_ = false;
      return 0;
    }
    while (loss_ == Loss::None) {
      ssize_t r = recv(fd_, buf, size_t(n), MSG_DONTWAIT);
      if (r < 0 && errno == EINTR) continue;
      if (r < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return 0;
      if (r <= 0) {
        Lose();
        break;
      }
      const size_t kept = rfc2217_ ? link_.Decode(buf, size_t(r), &out_) : size_t(r);
      Send();
      if (kept > 0) {
        drained_ = r < n;
        return int(kept);
      }
    }
    return 0;
  }

  int Write(const uint8_t* buf, int n) override {
    if (loss_ == Loss::Reported) return -1;
    Send();
    if (loss_ != Loss::None || Pending() || held_ || suspended_ || Negotiating()) return 0;
    const size_t take = std::min(size_t(n), kWriteChunk);
    if (rfc2217_)
      link_.Encode(buf, take, &out_);
    else
      out_.append(reinterpret_cast<const char*>(buf), take);
    Send();
    return int(take);
  }

  bool PendingOutput() const override { return loss_ == Loss::None && Pending(); }
  bool OutputHeld() const override { return loss_ == Loss::None && (held_ || suspended_ || Negotiating()); }
  int Flush() override {
    if (loss_ == Loss::Reported) return -1;
    Send();
    return 0;
  }

  int Configure(const DCB& d) override {
    dcb_ = d;
    haveDcb_ = true;
    if (rfc2217_ && link_.comPortAgreed()) SendFrame();
    return 0;
  }

  bool ModemLines(uint8_t* msr) override {
    if (loss_ != Loss::None)
      *msr = 0;
    else
      *msr = rfc2217_ ? uint8_t(msr_ & 0xF0) : kNetworkLines;
    return true;
  }

  bool Counters(LineCounters* c) override {
    *c = counters_;
    if (carrierAfterLend_ && relay_ < 0) {
      // Lost while lent: this read is the port's fresh start after the lend;
      // the carrier moves after it, so the port still sees the change.
      carrierAfterLend_ = false;
      ++counters_.dcd;
      return true;
    }
    if (loss_ == Loss::Unreported && !carrierAfterLend_) loss_ = Loss::Reported;
    return true;
  }

  int SetLine(int function) override {
    switch (function) {
      case SETXOFF:
        held_ = true;
        return 0;
      case SETXON:
        held_ = false;
        return 0;
      case SETDTR:
      case CLRDTR:
        dtr_ = function == SETDTR;
        break;
      case SETRTS:
      case CLRRTS:
        rts_ = function == SETRTS;
        break;
      default:
        return 0;
    }
    SendLines(false);
    return 0;
  }

  int SetBreak(bool on) override {
    if (rfc2217_ && link_.comPortAgreed()) Control(on ? tn::kBreakOn : tn::kBreakOff);
    return 0;
  }

  void DiscardKernelQueue(int queue) override {
    if (rfc2217_ && link_.comPortAgreed()) Command(tn::kPurgeData, queue == 0 ? tn::kPurgeTransmit : tn::kPurgeReceive);
  }

  int Descriptor() const override { return fd_; }

  int LendDescriptor() override {
    if (!rfc2217_) return fcntl(fd_, F_DUPFD_CLOEXEC, 3);
    int pair[2];
    if (loss_ != Loss::None || socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0) return -1;
    relay_ = pair[0];
    fcntl(relay_, F_SETFL, fcntl(relay_, F_GETFL) | O_NONBLOCK);
    // Kept, so that what the borrower left unread comes back to the port.
    borrowerEnd_ = fcntl(pair[1], F_DUPFD_CLOEXEC, 3);
    down_ = std::move(stash_);
    stash_.clear();
    socketWatch_ = win::WatchDescriptor(fd_, POLLIN, [this](int, short ev) { OnSocket(ev); });
    relayWatch_ = win::WatchDescriptor(relay_, POLLIN, [this](int, short ev) { OnRelay(ev); });
    UpdateRelayWatches();
    return pair[1];
  }

  void Reclaimed() override { EndRelay(true); }

 private:
  enum class Loss : uint8_t { None, Unreported, Reported };

  bool Pending() const { return outAt_ < out_.size(); }

  // Data waits until the server has answered the COM port option, so that what
  // is sent first (an init string) goes at the speed and frame set for it, not
  // at whatever the server's port had; a server that never answers costs this
  // wait once.
  bool Negotiating() const {
    if (!rfc2217_ || link_.comPortAgreed() || link_.comPortRefused()) return false;
    return std::chrono::steady_clock::now() - opened_ < kNegotiationWait;
  }

  void Send() {
    while (loss_ == Loss::None && Pending()) {
      ssize_t w = send(fd_, out_.data() + outAt_, out_.size() - outAt_, MSG_DONTWAIT | MSG_NOSIGNAL);
      if (w > 0) {
        outAt_ += size_t(w);
      } else if (w < 0 && errno == EINTR) {
        continue;
      } else {
        if (w < 0 && errno != EAGAIN && errno != EWOULDBLOCK) Lose();
        break;
      }
    }
    if (!Pending() || loss_ != Loss::None) {
      out_.clear();
      outAt_ = 0;
    } else if (outAt_ >= kWriteChunk) {
      out_.erase(0, outAt_);
      outAt_ = 0;
    }
  }

  void Lose() {
    if (loss_ != Loss::None) return;
    loss_ = Loss::Unreported;
    // A carrier change even where the server's carrier was off.
    if (relay_ >= 0)
      carrierAfterLend_ = true;
    else
      ++counters_.dcd;
    out_.clear();
    outAt_ = 0;
    if (relay_ >= 0) shutdown(relay_, SHUT_RDWR);   // the borrower sees the line end
  }

  void Command(uint8_t command, uint8_t value) {
    tn::Link::Command(command, value, &out_);
    Send();
  }
  void Control(uint8_t value) { Command(tn::kSetControl, value); }

  // The frame of the last SetCommState: speed, data bits, parity, stop bits, flow control.
  void SendFrame() {
    const unsigned speed = LineSpeed(dcb_);
    const uint8_t rate[] = {uint8_t(speed >> 24), uint8_t(speed >> 16), uint8_t(speed >> 8), uint8_t(speed)};
    tn::Link::Command(tn::kSetBaudRate, rate, sizeof rate, &out_);
    tn::Link::Command(tn::kSetDataSize, dcb_.ByteSize, &out_);
    static constexpr uint8_t kParity[] = {tn::kParityNone, tn::kParityOdd, tn::kParityEven, tn::kParityMark,
                                          tn::kParitySpace};
    tn::Link::Command(tn::kSetParity, kParity[std::min<uint8_t>(dcb_.Parity, SPACEPARITY)], &out_);
    const uint8_t stop = dcb_.StopBits == TWOSTOPBITS    ? tn::kStop2
                         : dcb_.StopBits == ONE5STOPBITS ? tn::kStop15
                                                         : tn::kStop1;
    tn::Link::Command(tn::kSetStopSize, stop, &out_);
    const uint8_t flow = dcb_.fOutxCtsFlow           ? tn::kFlowHardware
                         : (dcb_.fOutX || dcb_.fInX) ? tn::kFlowXonXoff
                                                     : tn::kFlowNone;
    tn::Link::Command(tn::kSetControl, flow, &out_);
    Send();
  }

  // DTR and RTS as asked, each sent when it changed (all: when the server just agreed).
  void SendLines(bool all) {
    if (!rfc2217_ || !link_.comPortAgreed()) return;
    if (dtr_ >= 0 && (all || dtr_ != dtrSent_)) Control(dtr_ ? tn::kDtrOn : tn::kDtrOff);
    if (rts_ >= 0 && (all || rts_ != rtsSent_)) Control(rts_ ? tn::kRtsOn : tn::kRtsOff);
    dtrSent_ = dtr_;
    rtsSent_ = rts_;
  }

  // ---- what the server tells --------------------------------------------------------
  void ComPortAgreed() override {
    tn::Link::Command(tn::kSetModemStateMask, 0xFF, &out_);
    tn::Link::Command(tn::kSetLineStateMask, tn::kLineOverrun | tn::kLineParity | tn::kLineFraming | tn::kLineBreak,
                      &out_);
    if (haveDcb_) SendFrame();
    SendLines(true);
  }
  void ModemState(uint8_t s) override {
    msr_ = s & 0xF0;
    if (s & 0x01) ++counters_.cts;
    if (s & 0x02) ++counters_.dsr;
    if (s & 0x04) ++counters_.rng;
    if (s & 0x08) ++counters_.dcd;
  }
  void LineState(uint8_t s) override {
    if (s & tn::kLineOverrun) ++counters_.overrun;
    if (s & tn::kLineParity) ++counters_.parity;
    if (s & tn::kLineFraming) ++counters_.frame;
    if (s & tn::kLineBreak) ++counters_.brk;
  }
  void FlowSuspended(bool suspended) override { suspended_ = suspended; }

  // ---- the relay for a borrower -------------------------------------------------------
  void UpdateRelayWatches() {
    if (relay_ < 0) return;
    short sock = 0, relay = 0;
    if (loss_ == Loss::None) {
      if (down_.size() < kRelayCapacity) sock |= POLLIN;
      if (Pending()) sock |= POLLOUT;
      if (out_.size() - outAt_ < kRelayCapacity && !suspended_) relay |= POLLIN;
    }
    if (!down_.empty()) relay |= POLLOUT;
    win::ChangeDescriptorEvents(socketWatch_, sock);
    win::ChangeDescriptorEvents(relayWatch_, relay);
  }

  void OnSocket(short revents) {
    if (revents & POLLOUT) Send();
    if (revents & (POLLIN | POLLHUP | POLLERR)) {
      uint8_t buf[16384];
      const size_t room = std::min(sizeof buf, kRelayCapacity - std::min(down_.size(), kRelayCapacity));
      int n = room ? Read(buf, int(room)) : 0;
      if (n > 0) down_.append(reinterpret_cast<char*>(buf), size_t(n));
    }
    PassDown();
    UpdateRelayWatches();
  }

  void OnRelay(short revents) {
    if (revents & POLLIN) {
      uint8_t buf[kWriteChunk];
      ssize_t n = recv(relay_, buf, sizeof buf, MSG_DONTWAIT);
      if (n > 0) {
        link_.Encode(buf, size_t(n), &out_);
        Send();
      }
    }
    PassDown();
    UpdateRelayWatches();
  }

  void PassDown() {
    while (!down_.empty() && relay_ >= 0) {
      ssize_t w = send(relay_, down_.data(), down_.size(), MSG_DONTWAIT | MSG_NOSIGNAL);
      if (w < 0 && errno == EINTR) continue;
      if (w <= 0) break;
      down_.erase(0, size_t(w));
    }
  }

  // The borrower is done: what it wrote and we have not taken yet goes out, and
  // what it left unread is the port's to read first.
  void EndRelay(bool keep) {
    if (relay_ < 0) return;
    win::UnwatchDescriptor(socketWatch_);
    win::UnwatchDescriptor(relayWatch_);
    socketWatch_ = relayWatch_ = 0;
    uint8_t buf[kWriteChunk];
    for (ssize_t n; (n = recv(relay_, buf, sizeof buf, MSG_DONTWAIT)) > 0;) link_.Encode(buf, size_t(n), &out_);
    Send();
    std::string unread;
    if (borrowerEnd_ >= 0) {
      for (ssize_t n; (n = recv(borrowerEnd_, buf, sizeof buf, MSG_DONTWAIT)) > 0;)
        unread.append(reinterpret_cast<char*>(buf), size_t(n));
      close(borrowerEnd_);
      borrowerEnd_ = -1;
    }
    close(relay_);
    relay_ = -1;
    if (keep) stash_ = unread + down_;
    down_.clear();
  }

  int fd_;
  bool rfc2217_;
  tn::Link link_;
  std::string out_;    // commands and encoded data for the server, in order
  size_t outAt_ = 0;   // how much of out_ has gone
  Loss loss_ = Loss::None;
  uint8_t msr_ = 0;   // as the server last notified
  LineCounters counters_;
  bool suspended_ = false;          // the server asked us to stop sending data
  bool carrierAfterLend_ = false;   // the connection ended while the line was lent
  bool drained_ = false;            // the last read took all the socket had
  std::chrono::steady_clock::time_point opened_ = std::chrono::steady_clock::now();
  bool held_ = false;   // SETXOFF
  DCB dcb_{};
  bool haveDcb_ = false;
  int dtr_ = -1, rts_ = -1, dtrSent_ = -1, rtsSent_ = -1;
  std::string stash_;   // received bytes for the port before the socket's
  int relay_ = -1, borrowerEnd_ = -1;
  int socketWatch_ = 0, relayWatch_ = 0;
  std::string down_;   // decoded bytes on their way to the borrower
};

}   // namespace

std::unique_ptr<Device> OpenNetLine(const std::string& target, int id, int* err) {
  std::string& problem = g_problems[id];
  NetTarget t;
  std::string why;
  if (!ParseNetTarget(target, &t, &why)) {
    problem = why;
    *err = IE_BADID;
    return nullptr;
  }
  const int fd = ConnectWhileRunning(t, ConnectTimeoutMs(), &why, err);
  if (fd < 0) {
    problem = why;
    return nullptr;
  }
  problem.clear();
  return std::make_unique<NetLine>(fd, t.rfc2217);
}

}   // namespace comm::impl

std::string CommOpenProblem(int n) {
  return n >= 1 && n <= comm::impl::kMaxPorts ? comm::impl::g_problems[n - 1] : std::string();
}
