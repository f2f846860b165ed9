// ser2net for tests: started on 127.0.0.1 with a configuration the test writes,
// serving a device the test names (the slave of its pty pair), with its trace of
// the data and, when asked, strace's record of the ioctls it makes on the device
// (DTR, RTS and break leave no other mark on a pseudo-terminal).
#pragma once

#include <string>

namespace tt {

class Ser2net {
 public:
  struct Options {
    bool rfc2217 = true;        // telnet(rfc2217) accepter, else raw tcp
    bool traceIoctls = false;   // run under strace
  };
  Ser2net(const std::string& device, const Options& options);
  explicit Ser2net(const std::string& device) : Ser2net(device, Options{}) {}
  ~Ser2net();
  Ser2net(const Ser2net&) = delete;
  Ser2net& operator=(const Ser2net&) = delete;

  // Whether the program is there to run at all (the tests skip otherwise).
  static bool Available();
  static bool StraceAvailable();

  int port() const { return port_; }
  // "rfc2217:127.0.0.1:PORT" or "tcp:127.0.0.1:PORT".
  std::string Target() const;
  // Starts it (again, on the same port); true once it accepts connections.
  bool Start();
  void Kill();   // SIGKILL: the connection ends as a crashed server's would
  bool running() const { return pid_ > 0; }
  std::string Trace() const;    // the data trace, hex dump
  std::string Ioctls() const;   // strace's lines
  // How many strace lines contain what (for example "TIOCSBRK").
  int CountIoctls(const std::string& what) const;

 private:
  std::string device_;
  Options options_;
  std::string dir_;
  int port_ = 0;
  int pid_ = -1;
};

// A free TCP port on 127.0.0.1 at the moment of asking.
int FreeLoopbackPort();

}   // namespace tt
