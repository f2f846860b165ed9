// Simulated lines: a test holds the far end of a port mapped to "sim:NAME".
//
// Unlike a tty, the far end pushes bytes in: what the receive queue cannot take
// is lost with CE_RXOVER, as on a real overflow. Sent bytes collect until the
// test takes them, or stay in the transmit queue while the line is blocked.
// Whatever the far end does raises notifications as the descriptor watch does.
#include <algorithm>
#include <cstring>
#include <map>
#include <string>

#include "platform/comm/driver.h"

namespace comm::impl {
class SimDevice;
}

namespace comm {

struct SimLine {
  std::string name;
  impl::Port* port = nullptr;
  impl::SimDevice* dev = nullptr;
  std::string sent;
  uint8_t msr = 0;
  bool refuse = false, blocked = false, failed = false;
  bool dtr = false, rts = false, brk = false;
  DCB last{};
};

}   // namespace comm

namespace comm::impl {
namespace {

std::map<std::string, SimLine*>& Lines() {
  static std::map<std::string, SimLine*> lines;
  return lines;
}

}   // namespace

class SimDevice : public Device {
 public:
  explicit SimDevice(SimLine* line) : line_(line) { line_->dev = this; }
  ~SimDevice() override {
    if (!line_) return;
    line_->port = nullptr;
    line_->dev = nullptr;
    line_->dtr = line_->rts = line_->brk = false;   // closing drops the lines
  }
  void Detach() { line_ = nullptr; }

  int Read(uint8_t*, int) override { return Gone() ? -1 : 0; }
  int Write(const uint8_t* buf, int n) override {
    if (Gone()) return -1;
    if (line_->blocked) return 0;
    line_->sent.append(reinterpret_cast<const char*>(buf), size_t(n));
    return n;
  }
  int Configure(const DCB& dcb) override {
    if (Gone()) return IE_HARDWARE;
    if (line_->refuse) return IE_DEFAULT;
    line_->last = dcb;
    return 0;
  }
  bool ModemLines(uint8_t* msr) override {
    if (Gone()) return false;
    *msr = line_->msr;
    return true;
  }
  int SetLine(int function) override {
    if (Gone()) return -1;
    switch (function) {
      case SETDTR:
        line_->dtr = true;
        break;
      case CLRDTR:
        line_->dtr = false;
        break;
      case SETRTS:
        line_->rts = true;
        break;
      case CLRRTS:
        line_->rts = false;
        break;
    }
    return 0;
  }
  int SetBreak(bool on) override {
    if (Gone()) return -1;
    line_->brk = on;
    return 0;
  }

 private:
  bool Gone() const { return !line_ || line_->failed; }
  SimLine* line_;
};

std::unique_ptr<Device> OpenSim(const std::string& name, Port* port, int* err) {
  auto it = Lines().find(name);
  if (it == Lines().end()) {
    *err = IE_BADID;
    return nullptr;
  }
  SimLine* line = it->second;
  if (line->port) {
    *err = IE_OPEN;
    return nullptr;
  }
  if (line->failed) {
    *err = IE_HARDWARE;
    return nullptr;
  }
  line->port = port;
  line->dtr = line->rts = true;   // raised on open, as the kernel does
  line->brk = false;
  return std::make_unique<SimDevice>(line);
}

}   // namespace comm::impl

namespace comm {

using impl::Port;

namespace {

// Runs fn on the line's open port with notifications, as the far end's doing.
template <class Fn>
void AtPort(SimLine* line, Fn fn) {
  if (!line || !line->port || line->port->failed) return;
  Port& p = *line->port;
  impl::Notifying(p, [&] { fn(p); });
}

}   // namespace

SimLine* CreateSimLine(const char* name) {
  if (!name || impl::Lines().count(name)) return nullptr;
  auto* line = new SimLine;
  line->name = name;
  impl::Lines()[name] = line;
  return line;
}

// A line destroyed under an open port is a device that vanished.
void DestroySimLine(SimLine* line) {
  if (!line) return;
  if (line->port) impl::MarkFailed(*line->port);
  if (line->dev) line->dev->Detach();
  impl::Lines().erase(line->name);
  delete line;
}

void SimReceive(SimLine* line, const void* bytes, int n) {
  if (n <= 0) return;
  AtPort(line, [&](Port& p) { impl::Deliver(p, static_cast<const uint8_t*>(bytes), n); });
}

int SimTakeSent(SimLine* line, void* buf, int max) {
  if (!line || max <= 0) return 0;
  size_t n = std::min(line->sent.size(), size_t(max));
  memcpy(buf, line->sent.data(), n);
  line->sent.erase(0, n);
  return int(n);
}

void SimSetModemLines(SimLine* line, uint8_t msr) {
  if (!line) return;
  line->msr = msr & (MSR_CTS | MSR_DSR | MSR_RI | MSR_RLSD);
  AtPort(line, [&](Port& p) { impl::ApplyModemLines(p, line->msr, false); });
}

// Any error sets EV_ERR, a break EV_BREAK.
void SimRaiseErrors(SimLine* line, uint16_t ceFlags) {
  AtPort(line, [&](Port& p) { impl::RaiseErrors(p, ceFlags); });
}

void SimRing(SimLine* line) {
  if (!line) return;
  AtPort(line, [&](Port& p) {
    impl::ApplyModemLines(p, line->msr | MSR_RI, false);
    impl::ApplyModemLines(p, line->msr & ~MSR_RI, false);
  });
}

void SimFail(SimLine* line) {
  if (!line) return;
  AtPort(line, [&](Port& p) { impl::MarkFailed(p); });
  line->failed = true;
}

void SimRefuseState(SimLine* line, bool refuse) {
  if (line) line->refuse = refuse;
}

void SimSetTransmitBlocked(SimLine* line, bool blocked) {
  if (!line) return;
  line->blocked = blocked;
  if (!blocked) AtPort(line, [&](Port& p) { impl::Service(p); });
}

bool SimLineDtr(SimLine* line) { return line && line->dtr; }
bool SimLineRts(SimLine* line) { return line && line->rts; }
bool SimLineBreak(SimLine* line) { return line && line->brk; }
bool SimIsOpen(SimLine* line) { return line && line->port; }
DCB SimLastState(SimLine* line) { return line ? line->last : DCB{}; }

}   // namespace comm
