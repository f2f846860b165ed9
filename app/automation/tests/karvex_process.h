// karvex as a child process for the tests, on Qt's offscreen platform with its
// own Windows directory, and a serial peer on a pseudo-terminal whose slave only
// karvex holds open, so that the peer sees the line hang up when karvex lets go.
#pragma once

#include <sys/types.h>

#include <map>
#include <string>
#include <vector>

#include "tests/support/pty_pair.h"
#include "tests/support/xvfb.h"

namespace at {

// The serial peer: only karvex holds the slave, so the peer sees the line hang up.
class Peer : public tt::PtyPair {
 public:
  Peer() : tt::PtyPair(Slave::Released) {}
  const std::string& SlavePath() const { return slavePath(); }
};

class Karvex {
 public:
  // args after the program name; env added to the test's environment.
  Karvex(const std::vector<std::string>& args, const std::map<std::string, std::string>& env);
  ~Karvex();
  pid_t pid() const { return pid_; }
  // Waits for the process to end; its exit status, or -1 on time-out.
  int Wait(int timeoutMs);
  bool Running();
  std::string Stderr() const;

 private:
  pid_t pid_ = -1;
  int status_ = -1;
  std::string errPath_;
};

// An X server of the test's own, for what only a real display shows.
class Display {
 public:
  bool Start() {
    tt::Xvfb::Options o;
    o.screen = "1024x768x24";
    return xvfb_.Start(o);
  }
  const std::string& name() const { return xvfb_.name(); }
  // Titles of the windows that are mapped on it ("" lines dropped).
  std::vector<std::string> VisibleWindows() const { return xvfb_.VisibleWindows(); }

 private:
  tt::Xvfb xvfb_;
};

std::string BuildDir();
std::string MakeWinDir(const std::string& com1);   // a Windows directory with COM1 mapped
void RemoveDir(const std::string& dir);

}   // namespace at
