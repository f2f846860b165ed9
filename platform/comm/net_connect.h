// Network lines: "tcp:HOST:PORT" and "rfc2217:HOST:PORT" in [ports], and the
// connecting of their sockets.
#pragma once

#include <string>

namespace comm::impl {

struct NetTarget {
  bool rfc2217 = false;
  std::string host;            // a name, or an address (an IPv6 one without its brackets)
  std::string port;            // 1..65535
  std::string Shown() const;   // "host:port", "[::1]:port"
};

bool IsNetTarget(const std::string& target);
// The parts of a network mapping; false with *problem saying what is wrong.
bool ParseNetTarget(const std::string& target, NetTarget* t, std::string* problem);

// Resolves and connects without blocking: the message loop runs meanwhile, so
// windows paint and other ports keep moving. Returns a connected non-blocking
// socket, or -1 with *problem in words ("connection refused by HOST:PORT") and
// *err an IE_* code.
int ConnectWhileRunning(const NetTarget& t, int timeoutMs, std::string* problem, int* err);

}   // namespace comm::impl
