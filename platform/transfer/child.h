// A protocol program (lrzsz, gkermit) on the port: it writes to the port
// directly; what it reads comes through us, so that the bytes the control had
// already received reach it first and so that we see when the line goes quiet.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

namespace xfer {

class ProtocolProgram {
 public:
  ~ProtocolProgram();
  // Starts argv (no shell) in directory dir with the port as its output, or,
  // with throughUs, a pipe that output() reads.
  bool Start(const std::vector<std::string>& argv, const std::string& dir, int port, std::string* error,
             bool throughUs = false);
  pid_t pid() const { return pid_; }
  int input() const { return input_; }                    // write end of its standard input
  int diagnostics() const { return stderr_; }             // read end of its standard error
  int output() const { return stdout_; }                  // read end of its standard output; -1: the port itself
  int endWatch() const { return ended_ ? -1 : pidfd_; }   // readable once it has ended; -1: none
  void CloseInput();
  void CloseDiagnostics();
  void CloseOutput();
  // Asks it to stop (it cancels the protocol with its peer), then ends it.
  void Stop();
  // True once it has ended; *status is its exit code (negative: a signal).
  bool Ended(int* status);

 private:
  pid_t pid_ = -1;
  int input_ = -1, stderr_ = -1, stdout_ = -1, pidfd_ = -1;
  int status_ = 0;
  bool ended_ = false;
};

}   // namespace xfer
