// The port table: opening a COMn name onto its device, closing, the line state.
//
// COMn has id n-1, so ids stay below 256 (the DCB's Id is one byte), a port's id
// never changes while it is open, and an id comes back only after CloseComm.
#include <poll.h>

#include <cctype>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/comm/driver.h"
#include "platform/comm/net_connect.h"

namespace comm::impl {
namespace {

std::unique_ptr<Port> g_ports[kMaxPorts];
// Event blocks outlive their ports: a caller that kept the address after
// CloseComm reads a cleared block, not freed memory.
EventBlock g_blocks[kMaxPorts];
// Ports being opened: a network line runs the message loop while it connects,
// and an opening of the same port from there is refused.
bool g_opening[kMaxPorts];

// "COMn" (any case), n 1..256, as an id; -1 for anything else.
int IdFromName(const char* name) {
  if (!name || strncasecmp(name, "COM", 3) != 0) return -1;
  const char* digits = name + 3;
  if (!isdigit(uint8_t(*digits))) return -1;
  char* end = nullptr;
  long n = strtol(digits, &end, 10);
  if (*end != '\0' || n < 1 || n > kMaxPorts) return -1;
  return int(n - 1);
}

std::string Trim(std::string s) {
  size_t b = s.find_first_not_of(" \t"), e = s.find_last_not_of(" \t\r\n");
  return b == std::string::npos ? std::string() : s.substr(b, e - b + 1);
}

std::string PortTarget(int id) {
  const std::string key = "COM" + std::to_string(id + 1);
  char value[1024] = "";
  GetProfileString("ports", key.c_str(), "", value, sizeof value);
  std::string target = Trim(value);
  return target.empty() ? "/dev/ttyS" + std::to_string(id) : target;
}

std::unique_ptr<Device> OpenTarget(const std::string& target, Port* port, const PtyTerminal& terminal, int* err) {
  if (target.rfind("pty:", 0) == 0) return StartPtyProgram(target.substr(4), terminal, err);
  if (target.rfind("sim:", 0) == 0) return OpenSim(Trim(target.substr(4)), port, err);
  if (IsNetTarget(target)) return OpenNetLine(target, port->id, err);
  return OpenTty(target, err);
}

// The state a port starts in until the caller sets its own: 9600 baud, 8 data
// bits, no parity, one stop bit, no flow control, DTR and RTS raised.
DCB InitialState(int id) {
  DCB d{};
  d.Id = uint8_t(id);
  d.BaudRate = 9600;
  d.ByteSize = 8;
  d.Parity = NOPARITY;
  d.StopBits = ONESTOPBIT;
  d.fBinary = 1;
  d.XonChar = 0x11;
  d.XoffChar = 0x13;
  d.EofChar = 0x1A;
  return d;
}

int Validate(const DCB& d) {
  if (d.ByteSize < 5 || d.ByteSize > 8) return IE_BYTESIZE;   // the kernel has no 4-bit bytes
  if (LineSpeed(d) == 0) return IE_BAUDRATE;
  if (d.Parity > SPACEPARITY || d.StopBits > TWOSTOPBITS) return IE_DEFAULT;
  return 0;
}

// Hands what is still queued to the device before closing, for a second at most:
// a line held by flow control must not hang the program.
void FlushOnClose(Port& p) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(1);
  while (!p.failed && !p.tx.empty()) {
    Service(p);
    const int fd = p.dev->Descriptor();
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
    if (p.tx.empty() || fd < 0 || left.count() <= 0) break;
    pollfd w{fd, POLLOUT, 0};
    poll(&w, 1, int(left.count()));
  }
}

}   // namespace

int ApplyState(Port& p, const DCB& d) {
  if (int bad = Validate(d)) return bad;
  if (int refused = p.dev->Configure(d)) return refused;
  p.dev->SetLine(d.fDtrDisable ? CLRDTR : SETDTR);
  p.dev->SetLine(d.fRtsDisable ? CLRRTS : SETRTS);
  p.dcb = d;
  p.markState = 0;
  return 0;
}

// Everything that is no program, simulated line or network line names a device.
bool IsDevicePath(const std::string& target) { return target.find(':') == std::string::npos || target[0] == '/'; }

Port* FindPort(int id) {
  if (id < 0 || id >= kMaxPorts) return nullptr;
  return g_ports[id].get();
}

unsigned LineSpeed(uint16_t rate) {
  switch (rate) {
    case CBR_38400:
      return 38400;
    case CBR_56000:
      return 57600;
    case CBR_128000:
      return 115200;
    case CBR_256000:
      return 230400;
  }
  return rate >= 50 && rate < 0xFF00 ? rate : 0;
}

unsigned LineSpeed(const DCB& d) {
  if (d.BaudRate != CBR_EX) return LineSpeed(d.BaudRate);
  return d.BaudRateEx >= 50 && d.BaudRateEx <= kMaxLineSpeed ? d.BaudRateEx : 0;
}

}   // namespace comm::impl

using namespace comm::impl;

int OpenComm(const char* name, uint16_t inQueue, uint16_t outQueue) {
  return OpenCommAs(name, inQueue, outQueue, PtyTerminal{});
}

int OpenCommAs(const char* name, uint16_t inQueue, uint16_t outQueue, const PtyTerminal& terminal) {
  const int id = IdFromName(name);
  if (id < 0) return IE_BADID;
  if (g_ports[id] || g_opening[id]) return IE_OPEN;

  auto p = std::make_unique<Port>();
  p->id = id;
  p->rx = ByteQueue(inQueue ? inQueue : kMinQueue);
  p->tx = ByteQueue(outQueue ? outQueue : kMinQueue);
  p->block = &g_blocks[id];
  *p->block = EventBlock{};

  int err = IE_DEFAULT;
  p->target = PortTarget(id);
  // The lock comes before the opening: opening a serial device raises DTR,
  // which must not happen on a line another program holds.
  if (IsDevicePath(p->target) && !p->lock.Take(p->target)) return IE_OPEN;
  g_opening[id] = true;
  p->dev = OpenTarget(p->target, p.get(), terminal, &err);
  g_opening[id] = false;
  if (!p->dev) return err;
  // A device starts raw in a known state; a simulated line keeps what its test
  // set up (its refusals are for the caller's SetCommState).
  p->dcb = InitialState(id);
  if (p->dev->Descriptor() >= 0) {
    if (int refused = ApplyState(*p, p->dcb)) return refused;
  }

  uint8_t msr = 0;
  p->linesKnown = p->dev->ModemLines(&msr);
  p->countersKnown = p->dev->Counters(&p->counters);
  ApplyModemLines(*p, msr, true);

  g_ports[id] = std::move(p);
  UpdateWatch(*g_ports[id]);
  return id;
}

int CloseComm(int id) {
  Port* p = FindPort(id);
  if (!p) return IE_NOPEN;
  FlushOnClose(*p);
  StopWatch(*p);
  StopRejoin(*p);
  *p->block = EventBlock{};
  g_ports[id].reset();   // the device closes, a program on a pty is ended and reaped
  return 0;
}

int SetCommReconnect(int id, bool on) {
  Port* p = FindPort(id);
  if (!p) return -1;
  p->reconnect = on && IsDevicePath(p->target);
  if (!p->reconnect)
    StopRejoin(*p);
  else if (p->failed)
    StartRejoin(*p);
  return 0;
}

int GetCommDeviceState(int id, COMMDEVICESTATE* state) {
  Port* p = FindPort(id);
  if (!p || !state) return -1;
  Service(*p);
  *state = COMMDEVICESTATE{!p->failed, p->rejoin.fd >= 0, p->losses, p->returns, p->linesKnown || p->countersKnown};
  return 0;
}

int SetCommScreenSize(int id, int rows, int columns) {
  Port* p = FindPort(id);
  if (!p || p->failed || rows <= 0 || columns <= 0 || rows > 0xFFFF || columns > 0xFFFF) return -1;
  return p->dev->SetScreenSize(rows, columns) ? 0 : -1;
}

int SetCommState(const DCB* dcb) {
  if (!dcb) return IE_DEFAULT;
  Port* p = FindPort(dcb->Id);
  if (!p) return IE_BADID;
  if (p->failed) return IE_HARDWARE;
  int r = ApplyState(*p, *dcb);
  Service(*p);
  return r;
}

int GetCommState(int id, DCB* dcb) {
  Port* p = FindPort(id);
  if (!p || !dcb) return IE_BADID;
  *dcb = p->dcb;
  dcb->Id = uint8_t(id);
  return 0;
}
