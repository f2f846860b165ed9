// Resolving and connecting a network line on the one message loop: a name is
// looked up with getaddrinfo_a (the C library's own helper does the waiting),
// each address is tried with a non-blocking connect, and while either waits the
// loop dispatches messages as a read that waits for bytes does.
#include "platform/comm/net_connect.h"

#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstring>

#include "platform/comm/comm.h"
#include "platform/win/winloop.h"

namespace comm::impl {
namespace {

using Clock = std::chrono::steady_clock;
constexpr int kSliceMs = 5;   // longest sleep between looks at a connect in progress

int LeftMs(Clock::time_point end) {
  auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now()).count();
  return int(std::max<long long>(left, 0));
}

// Runs what the message loop has, then waits a little for more; false when the
// program is quitting (the quit message stays posted).
bool RunLoopBriefly(int maxMs) {
  MSG m;
  while (PeekMessage(&m, nullptr, 0, 0, PM_REMOVE)) {
    if (m.message == WM_QUIT) {
      PostQuitMessage(int(m.wParam));
      return false;
    }
    TranslateMessage(&m);
    DispatchMessage(&m);
  }
  int slice = std::min(maxMs, kSliceMs);
  if (int due = win::NextTimerDueIn(); due >= 0) slice = std::min(slice, due);
  win::WaitForWork(slice);
  return true;
}

// A lookup the C library may still be working on when we give up: its record
// must outlive the cancel that did not take.
struct Lookup {
  gaicb request{};
  addrinfo hints{};
  std::string host, port;
};

addrinfo Hints(int flags) {
  addrinfo h{};
  h.ai_family = AF_UNSPEC;
  h.ai_socktype = SOCK_STREAM;
  h.ai_flags = flags;
  return h;
}

// The addresses of t, or null with *problem and *err.
addrinfo* Resolve(const NetTarget& t, Clock::time_point end, std::string* problem, int* err) {
  addrinfo hints = Hints(AI_NUMERICHOST | AI_NUMERICSERV);
  addrinfo* found = nullptr;
  if (getaddrinfo(t.host.c_str(), t.port.c_str(), &hints, &found) == 0) return found;

  auto* lookup = new Lookup;
  lookup->host = t.host;
  lookup->port = t.port;
  lookup->hints = Hints(AI_NUMERICSERV | AI_ADDRCONFIG);
  lookup->request.ar_name = lookup->host.c_str();
  lookup->request.ar_service = lookup->port.c_str();
  lookup->request.ar_request = &lookup->hints;
  gaicb* list[] = {&lookup->request};
  int r = getaddrinfo_a(GAI_NOWAIT, list, 1, nullptr);
  if (r == 0) {
    while ((r = gai_error(&lookup->request)) == EAI_INPROGRESS && LeftMs(end) > 0 && RunLoopBriefly(LeftMs(end))) {
    }
  }
  if (r == EAI_INPROGRESS) {
    // Abandoned: a lookup that cannot be cancelled keeps its record (a few
    // hundred bytes) for the library to finish with.
    if (gai_cancel(&lookup->request) != EAI_NOTCANCELED) delete lookup;
    *problem = LeftMs(end) > 0 ? "opening " + t.Shown() + " was cancelled" : "no answer looking up " + t.host;
    *err = IE_HARDWARE;
    return nullptr;
  }
  found = r == 0 ? lookup->request.ar_result : nullptr;
  delete lookup;
  if (!found) {
    if (r == EAI_NONAME || r == EAI_NODATA || r == EAI_FAIL || r == EAI_ADDRFAMILY) {
      *problem = "unknown host " + t.host;
    } else {
      *problem = "cannot look up " + t.host + ": " + gai_strerror(r);
    }
    *err = IE_BADID;
  }
  return found;
}

std::string Refusal(int e, const NetTarget& t) {
  switch (e) {
    case ECONNREFUSED:
      return "connection refused by " + t.Shown();
    case ENETUNREACH:
    case EHOSTUNREACH:
    case EHOSTDOWN:
    case ENETDOWN:
      return t.host + " unreachable";
    case ETIMEDOUT:
      return "no answer from " + t.Shown();
    default:
      return "cannot connect to " + t.Shown() + ": " + std::strerror(e);
  }
}

// Interactive lines want each key sent at once, and a peer that vanished
// without a word noticed within about a minute.
void Tune(int fd) {
  int on = 1, idle = 30, interval = 10, count = 3;
  setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
  setsockopt(fd, SOL_SOCKET, SO_KEEPALIVE, &on, sizeof on);
  setsockopt(fd, IPPROTO_TCP, TCP_KEEPIDLE, &idle, sizeof idle);
  setsockopt(fd, IPPROTO_TCP, TCP_KEEPINTVL, &interval, sizeof interval);
  setsockopt(fd, IPPROTO_TCP, TCP_KEEPCNT, &count, sizeof count);
}

// One address: the socket once connected, else -1 with *e the reason (ETIMEDOUT
// when the time ran out, ECANCELED when the program is quitting).
int ConnectOne(const addrinfo* a, Clock::time_point end, int* e) {
  int fd = socket(a->ai_family, a->ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC, a->ai_protocol);
  if (fd < 0) return *e = errno, -1;
  if (connect(fd, a->ai_addr, a->ai_addrlen) == 0) return fd;
  if (errno != EINPROGRESS) {
    *e = errno;
    close(fd);
    return -1;
  }
  // Watched so that the loop's wait ends as soon as the answer comes.
  const int watch = win::WatchDescriptor(fd, POLLOUT, [](int, short) {});
  bool quitting = false;
  for (;;) {
    pollfd p{fd, POLLOUT, 0};
    if (poll(&p, 1, 0) > 0) break;
    if (LeftMs(end) == 0) break;
    if (!RunLoopBriefly(LeftMs(end))) {
      quitting = true;
      break;
    }
  }
  if (watch > 0) win::UnwatchDescriptor(watch);
  int soError = 0;
  socklen_t len = sizeof soError;
  pollfd p{fd, POLLOUT, 0};
  if (quitting) {
    soError = ECANCELED;
  } else if (poll(&p, 1, 0) <= 0) {
    soError = ETIMEDOUT;
  } else if (getsockopt(fd, SOL_SOCKET, SO_ERROR, &soError, &len) != 0) {
    soError = errno;
  }
  if (soError == 0) return fd;
  *e = soError;
  close(fd);
  return -1;
}

}   // namespace

std::string NetTarget::Shown() const {
  return (host.find(':') != std::string::npos ? "[" + host + "]" : host) + ":" + port;
}

bool IsNetTarget(const std::string& target) { return target.rfind("tcp:", 0) == 0 || target.rfind("rfc2217:", 0) == 0; }

bool ParseNetTarget(const std::string& target, NetTarget* t, std::string* problem) {
  const size_t colon = target.find(':');
  t->rfc2217 = target.compare(0, colon, "rfc2217") == 0;
  std::string rest = target.substr(colon + 1);
  while (!rest.empty() && isspace(uint8_t(rest.back()))) rest.pop_back();
  while (!rest.empty() && isspace(uint8_t(rest.front()))) rest.erase(0, 1);
  size_t portAt;
  if (!rest.empty() && rest[0] == '[') {
    const size_t close = rest.find(']');
    if (close == std::string::npos || close + 1 >= rest.size() || rest[close + 1] != ':') {
      *problem = "not a network address: " + target + " (an IPv6 address is written [ADDRESS]:PORT)";
      return false;
    }
    t->host = rest.substr(1, close - 1);
    portAt = close + 2;
  } else {
    const size_t last = rest.rfind(':');
    if (last == std::string::npos || rest.find(':') != last) {
      *problem = "not a network address: " + target + " (HOST:PORT, or [ADDRESS]:PORT for IPv6)";
      return false;
    }
    t->host = rest.substr(0, last);
    portAt = last + 1;
  }
  t->port = rest.substr(portAt);
  const bool digits =
      !t->port.empty() && t->port.size() <= 5 && t->port.find_first_not_of("0123456789") == std::string::npos;
  const long number = digits ? std::stol(t->port) : 0;
  if (t->host.empty() || number < 1 || number > 65535) {
    *problem =
        "not a network address: " + target + (t->host.empty() ? " (no host)" : " (the port is a number 1-65535)");
    return false;
  }
  t->port = std::to_string(number);
  return true;
}

int ConnectWhileRunning(const NetTarget& t, int timeoutMs, std::string* problem, int* err) {
  const Clock::time_point end = Clock::now() + std::chrono::milliseconds(timeoutMs);
  addrinfo* list = Resolve(t, end, problem, err);
  if (!list) return -1;
  int fd = -1, e = ETIMEDOUT;
  bool refused = false;
  for (const addrinfo* a = list; a && fd < 0; a = a->ai_next) {
    fd = ConnectOne(a, end, &e);
    refused |= fd < 0 && e == ECONNREFUSED;
    if (e == ECANCELED || LeftMs(end) == 0) break;
  }
  freeaddrinfo(list);
  if (fd >= 0) {
    Tune(fd);
    return fd;
  }
  // A name with an address that refused and another that did not answer is refused.
  if (refused && e != ECANCELED) e = ECONNREFUSED;
  *problem = e == ECANCELED ? "opening " + t.Shown() + " was cancelled" : Refusal(e, t);
  *err = IE_HARDWARE;
  return -1;
}

}   // namespace comm::impl
