// Drives tstcon as a child process: one command in, its reply out, with the
// event, message-box and help lines printed before the reply kept aside.
#pragma once

#include <map>
#include <string>
#include <vector>

namespace tt {

// tstcon's string form: printable ASCII stands as itself, the rest as escapes.
std::string Quote(const std::string& bytes);
std::string Unquote(const std::string& quoted);   // accepts the text with or without quotes

// A temporary Windows directory (TARNWICK_WINDIR) removed on destruction.
class WinDir {
 public:
  WinDir();
  ~WinDir();
  const std::string& path() const { return path_; }
  void Write(const std::string& name, const std::string& content) const;
  std::string Read(const std::string& name) const;
  // Maps COMn in [ports] of win.ini.
  void MapPort(int n, const std::string& target);

 private:
  std::string path_;
  std::map<int, std::string> ports_;
};

class Tstcon {
 public:
  struct Options {
    std::vector<std::string> flags;   // e.g. {"--design"}
    std::string library = "quorrel.dll";
    std::string className = "VixComm";
    std::map<std::string, std::string> env;   // added to the environment
  };
  explicit Tstcon(const Options& options);
  Tstcon() : Tstcon(Options{}) {}
  ~Tstcon();
  Tstcon(const Tstcon&) = delete;
  Tstcon& operator=(const Tstcon&) = delete;

  // Sends one command and returns its reply line ("= 5", "! 380", "ok"). Lines
  // printed before the reply (events, message boxes, help, paint output) are
  // appended to log(). A command that prints nothing (quit) returns "".
  std::string Cmd(const std::string& line, int timeoutMs = 20000);
  // Convenience forms.
  std::string Get(const std::string& name) { return Cmd("get " + name); }
  std::string Set(const std::string& name, const std::string& value) { return Cmd("set " + name + " " + value); }
  std::string SetText(const std::string& name, const std::string& bytes) { return Set(name, Quote(bytes)); }
  // The value of a string property ("= \"...\"" unquoted); fails the test otherwise.
  std::string GetString(const std::string& name);
  long GetNumber(const std::string& name);
  // The paint command's drawing lines.
  std::vector<std::string> Paint();

  std::vector<std::string>& log() { return log_; }
  std::vector<std::string> TakeLog();
  // Lines in the log that start with prefix (e.g. "event OnComm").
  std::vector<std::string> LogLines(const std::string& prefix) const;
  // Closes standard input and waits for the exit; returns the exit status.
  int Finish(int timeoutMs = 10000);
  std::string StderrText() const;
  int pid() const { return pid_; }

 private:
  bool ReadLine(std::string* line, int timeoutMs);
  int pid_ = -1;
  int in_ = -1, out_ = -1;
  std::string errPath_;
  std::string buffer_;
  std::vector<std::string> log_;
};

}   // namespace tt
