// The server side of a telnet line, scripted by a test: listens on 127.0.0.1,
// takes one connection, sends what the test says and keeps what the client sent.
// For what ser2net on a pseudo-terminal cannot show: modem and line state
// notifications, flow control requests from the server, and hostile servers.
#pragma once

#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <string>

namespace tt {

// A socket listening on a free port of 127.0.0.1; *port says which.
inline int ListenOnLoopback(int backlog, int* port) {
  int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof a;
  bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
  getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
  listen(fd, backlog);
  *port = ntohs(a.sin_port);
  return fd;
}

class TelnetPeer {
 public:
  TelnetPeer() { listener_ = ListenOnLoopback(1, &port_); }
  ~TelnetPeer() {
    if (peer_ >= 0) close(peer_);
    close(listener_);
  }
  int port() const { return port_; }
  std::string Target() const { return "rfc2217:127.0.0.1:" + std::to_string(port_); }
  bool Accept(int timeoutMs = 5000) {
    pollfd p{listener_, POLLIN, 0};
    if (poll(&p, 1, timeoutMs) <= 0) return false;
    peer_ = accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
    return peer_ >= 0;
  }
  void Send(const std::string& bytes) {
    for (size_t at = 0; at < bytes.size();) {
      ssize_t n = send(peer_, bytes.data() + at, bytes.size() - at, MSG_NOSIGNAL);
      if (n <= 0) return;
      at += size_t(n);
    }
  }
  // Gathers what the client sent for up to timeoutMs, or until what appears.
  const std::string& Heard(const std::string& what = "", int timeoutMs = 300) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    // At least one look, also with no time to wait.
    for (bool first = true; what.empty() || heard_.find(what) == std::string::npos; first = false) {
      auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now()).count();
      if (left <= 0 && !first) break;
      pollfd p{peer_, POLLIN, 0};
      if (poll(&p, 1, int(std::max<long long>(left, 0))) <= 0) continue;
      char buf[4096];
      ssize_t n = recv(peer_, buf, sizeof buf, 0);
      if (n <= 0) break;
      heard_.append(buf, size_t(n));
    }
    return heard_;
  }
  void Forget() { heard_.clear(); }
  void Hangup() {
    close(peer_);
    peer_ = -1;
  }

 private:
  int listener_ = -1, peer_ = -1, port_ = 0;
  std::string heard_;
};

// IAC SB COM-PORT-OPTION command value... IAC SE, as the bytes go.
inline std::string ComPort(int command, std::initializer_list<int> value) {
  std::string s = "\xff\xfa\x2c";
  s.push_back(char(command));
  for (int v : value) {
    s.push_back(char(v));
    if (v == 0xff) s.push_back(char(0xff));
  }
  return s + "\xff\xf0";
}

}   // namespace tt
