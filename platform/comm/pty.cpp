// "pty:COMMAND ARGS": a program on a new pseudo-terminal, its master as the port.
//
// The command is split into words at blanks and run without a shell. The slave
// is the program's controlling tty and its standard input, output and error, in
// the kernel's default (cooked) mode, as a login line would be. When the port
// closes the program gets SIGHUP, then SIGKILL if it is still there after a
// short grace, and is reaped either way.
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <chrono>
#include <fcntl.h>
#include <sstream>
#include <thread>
#include <vector>

#include "tty.h"

namespace comm::impl {
namespace {

constexpr auto kHangupGrace = std::chrono::milliseconds(200);

class PtyProgram : public TtyDevice {
 public:
  PtyProgram(int master, pid_t pid) : TtyDevice(master, true), pid_(pid) {}
  ~PtyProgram() override {
    CloseDescriptor();   // hangs up the slave
    End();
  }
  void Failed() override { Reap(WNOHANG); }

 private:
  bool Reap(int options) {
    if (pid_ <= 0) return true;
    int status = 0;
    pid_t r;
    do r = waitpid(pid_, &status, options); while (r < 0 && errno == EINTR);
    if (r == pid_ || (r < 0 && errno == ECHILD)) pid_ = -1;
    return pid_ <= 0;
  }
  void Signal(int sig) {
    kill(-pid_, sig);   // its process group, then the program itself
    kill(pid_, sig);
  }
  void End() {
    if (Reap(WNOHANG)) return;
    Signal(SIGHUP);
    const auto end = std::chrono::steady_clock::now() + kHangupGrace;
    while (std::chrono::steady_clock::now() < end) {
      if (Reap(WNOHANG)) return;
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    Signal(SIGKILL);
    Reap(0);
  }

  pid_t pid_;
};

std::vector<std::string> Words(const std::string& line) {
  std::istringstream in(line);
  std::vector<std::string> words;
  for (std::string w; in >> w;) words.push_back(w);
  return words;
}

// Our environment with TERM replaced when a terminal type is given; made before
// the fork, since the child may only make async-signal-safe calls.
std::vector<std::string> ChildEnvironment(const char* term) {
  std::vector<std::string> env;
  for (char** e = environ; *e; ++e)
    if (!term || strncmp(*e, "TERM=", 5) != 0) env.emplace_back(*e);
  if (term) env.push_back(std::string("TERM=") + term);
  return env;
}

[[noreturn]] void RunChild(const std::vector<char*>& argv, char* const* envp, int errorPipe) {
  sigset_t none;
  sigemptyset(&none);
  sigprocmask(SIG_SETMASK, &none, nullptr);
  for (int sig : {SIGHUP, SIGINT, SIGQUIT, SIGPIPE, SIGTERM, SIGCHLD}) signal(sig, SIG_DFL);
  close_range(3, ~0U, CLOSE_RANGE_CLOEXEC);   // nothing of ours leaks into the program
  execvpe(argv[0], argv.data(), envp);
  int e = errno;
  ssize_t ignored = write(errorPipe, &e, sizeof e);
  (void)ignored;
  _exit(127);
}

}  // namespace

std::unique_ptr<Device> StartPtyProgram(const std::string& commandLine, const PtyTerminal& terminal, int* err) {
  std::vector<std::string> words = Words(commandLine);
  if (words.empty()) {
    *err = IE_BADID;
    return nullptr;
  }
  std::vector<char*> argv;
  for (std::string& w : words) argv.push_back(w.data());
  argv.push_back(nullptr);
  std::vector<std::string> env = ChildEnvironment(terminal.term && *terminal.term ? terminal.term : nullptr);
  std::vector<char*> envp;
  for (std::string& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);

  // The pipe closes on a successful exec; otherwise it carries the exec's errno.
  int errorPipe[2];
  if (pipe2(errorPipe, O_CLOEXEC) != 0) {
    *err = IE_MEMORY;
    return nullptr;
  }
  winsize size{uint16_t(terminal.rows ? terminal.rows : 25), uint16_t(terminal.cols ? terminal.cols : 80), 0, 0};
  int master = -1;
  pid_t pid = forkpty(&master, nullptr, nullptr, &size);
  if (pid == 0) RunChild(argv, envp.data(), errorPipe[1]);
  close(errorPipe[1]);
  if (pid < 0) {
    close(errorPipe[0]);
    *err = IE_HARDWARE;
    return nullptr;
  }
  int execErrno = 0;
  ssize_t got;
  do got = read(errorPipe[0], &execErrno, sizeof execErrno); while (got < 0 && errno == EINTR);
  close(errorPipe[0]);
  if (got > 0) {
    close(master);
    waitpid(pid, nullptr, 0);
    *err = IE_BADID;   // no such program
    return nullptr;
  }
  fcntl(master, F_SETFL, fcntl(master, F_GETFL) | O_NONBLOCK);
  fcntl(master, F_SETFD, FD_CLOEXEC);
  return std::make_unique<PtyProgram>(master, pid);
}

}  // namespace comm::impl
