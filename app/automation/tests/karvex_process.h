// karvex as a child process for the tests, on Qt's offscreen platform with its
// own Windows directory, and a serial peer on a pseudo-terminal whose slave only
// karvex holds open, so that the peer sees the line hang up when karvex lets go.
#pragma once

#include <sys/types.h>

#include <map>
#include <string>
#include <vector>

namespace at {

class Peer {
 public:
  Peer();
  ~Peer();
  const std::string& SlavePath() const { return slave_; }
  void Write(const std::string& bytes);
  // Reads until `want` is among what came or timeoutMs passed; returns what came.
  std::string ReadUntil(const std::string& want, int timeoutMs = 5000);
  // True when the line hung up (no one holds the slave) within timeoutMs.
  bool WaitHangUp(int timeoutMs);

 private:
  int master_ = -1;
  std::string slave_;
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

// An X server of the test's own (Xvfb), for what only a real display shows.
class Display {
 public:
  ~Display();
  bool Start();
  const std::string& name() const { return name_; }
  // Titles of the windows that are mapped on it ("" lines dropped).
  std::vector<std::string> VisibleWindows() const;

 private:
  pid_t pid_ = -1;
  std::string name_;
};

std::string BuildDir();
std::string MakeWinDir(const std::string& com1);   // a Windows directory with COM1 mapped
void RemoveDir(const std::string& dir);

}  // namespace at
