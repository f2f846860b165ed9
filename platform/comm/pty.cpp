// "pty:COMMAND ARGS": a program on a new pseudo-terminal, its master as the port.
//
// The command is split into words at blanks and run without a shell. The slave
// is the program's controlling tty and its standard input, output and error, in
// the kernel's default (cooked) mode, as a login line would be; its window size
// is set before the program starts (the opener's PtyTerminal) and again whenever
// the port is told a new one (SetScreenSize). The master is close-on-exec
// from its creation, so no other program ever inherits it.
//
// When the port closes the program gets SIGHUP. One that has not gone within a
// few milliseconds is left to the message loop: a timer reaps it, and sends it
// SIGKILL once it has outlived its grace, so that closing never stalls the loop.
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <fcntl.h>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <thread>
#include <vector>

#include "platform/comm/tty.h"

namespace comm::impl {
namespace {

using Clock = std::chrono::steady_clock;

constexpr auto kHangupWait = std::chrono::milliseconds(10);     // waited at once on close
constexpr auto kHangupGrace = std::chrono::milliseconds(200);   // then SIGKILL
constexpr UINT kReapEveryMs = 20;

// waitpid without WNOHANG's caller having to care about signals: true when pid
// is gone (reaped now, or not a child of ours any more).
bool Reap(pid_t pid, int options) {
  int status = 0;
  pid_t r;
  do r = waitpid(pid, &status, options);
  while (r < 0 && errno == EINTR);
  return r == pid || (r < 0 && errno == ECHILD);
}

void Signal(pid_t pid, int sig) {
  kill(-pid, sig);   // its process group, then the program itself
  kill(pid, sig);
}

// Programs that outlived the port that started them, until they are reaped.
struct Ending {
  pid_t pid;
  Clock::time_point killAt;
  bool killed = false;
};

class Reaper {
 public:
  // The process's own end: nothing started here keeps running after it.
  ~Reaper() {
    for (Ending& e : ending_) {
      Signal(e.pid, SIGKILL);
      Reap(e.pid, 0);
    }
  }
  void Add(pid_t pid) {
    ending_.push_back(Ending{pid, Clock::now() + kHangupGrace});
    // Setting it again restarts it, or makes it anew after a reset of the layer.
    timer_ = SetTimer(nullptr, timer_, kReapEveryMs, [](HWND, UINT, UINT, uint32_t) { Instance().Tick(); });
  }
  static Reaper& Instance() {
    static Reaper reaper;
    return reaper;
  }

 private:
  void Tick() {
    const Clock::time_point now = Clock::now();
    std::erase_if(ending_, [now](Ending& e) {
      if (Reap(e.pid, WNOHANG)) return true;
      if (!e.killed && now >= e.killAt) {
        Signal(e.pid, SIGKILL);
        e.killed = true;
      }
      return false;
    });
    if (ending_.empty()) {
      KillTimer(nullptr, timer_);
      timer_ = 0;
    }
  }

  std::vector<Ending> ending_;
  UINT timer_ = 0;
};

class PtyProgram : public TtyDevice {
 public:
  PtyProgram(int master, pid_t pid) : TtyDevice(master, true), pid_(pid) {}
  ~PtyProgram() override {
    CloseDescriptor();   // hangs up the slave
    End();
  }
  void Failed() override {
    if (pid_ > 0 && Reap(pid_, WNOHANG)) pid_ = -1;
  }
  bool SetScreenSize(int rows, int columns) override {
    winsize size{uint16_t(rows), uint16_t(columns), 0, 0};
    return ioctl(Descriptor(), TIOCSWINSZ, &size) == 0;   // the kernel sends SIGWINCH
  }

 private:
  void End() {
    if (pid_ <= 0) return;
    if (Reap(pid_, WNOHANG)) return;
    Signal(pid_, SIGHUP);
    const Clock::time_point end = Clock::now() + kHangupWait;
    do {
      if (Reap(pid_, WNOHANG)) return;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    } while (Clock::now() < end);
    Reaper::Instance().Add(pid_);
  }

  pid_t pid_;
};

std::vector<std::string> Words(const std::string& line) {
  std::istringstream in(line);
  std::vector<std::string> words;
  for (std::string w; in >> w;) words.push_back(w);
  return words;
}

// Our environment with TERM replaced when a terminal type is given, and the
// terminal types' folder put first in TERMINFO_DIRS (the empty entry after it is
// the system's folders, unless the list had its own); made before the fork, since
// the child may only make async-signal-safe calls.
std::vector<std::string> ChildEnvironment(const char* term, const char* terminfoDir) {
  std::vector<std::string> env;
  std::string dirs;
  for (char** e = environ; *e; ++e) {
    if (term && strncmp(*e, "TERM=", 5) == 0) continue;
    if (terminfoDir && strncmp(*e, "TERMINFO_DIRS=", 14) == 0) {
      dirs = *e + 14;
      continue;
    }
    env.emplace_back(*e);
  }
  if (term) env.push_back(std::string("TERM=") + term);
  if (terminfoDir) env.push_back(std::string("TERMINFO_DIRS=") + terminfoDir + ":" + dirs);
  return env;
}

// The child's errno to the parent, then its end.
[[noreturn]] void ChildFailed(int errorPipe) {
  int e = errno;
  ssize_t ignored = write(errorPipe, &e, sizeof e);
  (void)ignored;
  _exit(127);
}

// In the child after fork: only async-signal-safe calls.
[[noreturn]] void RunChild(const char* slave, const std::vector<char*>& argv, char* const* envp, int errorPipe) {
  auto fail = [errorPipe]() { ChildFailed(errorPipe); };
  sigset_t none;
  sigemptyset(&none);
  sigprocmask(SIG_SETMASK, &none, nullptr);
  for (int sig : {SIGHUP, SIGINT, SIGQUIT, SIGPIPE, SIGTERM, SIGCHLD, SIGWINCH}) signal(sig, SIG_DFL);
  // A new session whose controlling tty is the slave.
  if (setsid() < 0) fail();
  int fd = open(slave, O_RDWR);
  if (fd < 0 || ioctl(fd, TIOCSCTTY, 0) < 0) fail();
  for (int std = 0; std < 3; ++std)
    if (dup2(fd, std) < 0) fail();
  if (fd > 2) close(fd);
  close_range(3, ~0U, CLOSE_RANGE_CLOEXEC);   // nothing of ours leaks into the program
  execvpe(argv[0], argv.data(), envp);
  ChildFailed(errorPipe);
}

}   // namespace

std::unique_ptr<Device> StartPtyProgram(const std::string& commandLine, const PtyTerminal& terminal, int* err) {
  std::vector<std::string> words = Words(commandLine);
  if (words.empty()) {
    *err = IE_BADID;
    return nullptr;
  }
  std::vector<char*> argv;
  for (std::string& w : words) argv.push_back(w.data());
  argv.push_back(nullptr);
  std::vector<std::string> env =
      ChildEnvironment(terminal.term && *terminal.term ? terminal.term : nullptr,
                       terminal.terminfoDir && *terminal.terminfoDir ? terminal.terminfoDir : nullptr);
  std::vector<char*> envp;
  for (std::string& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);

  int master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC | O_NONBLOCK);
  char slave[PATH_MAX];
  if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0 || ptsname_r(master, slave, sizeof slave) != 0) {
    if (master >= 0) close(master);
    *err = IE_HARDWARE;
    return nullptr;
  }
  // The screen's size when the opener gave it, else until the port is told it.
  winsize size{uint16_t(terminal.rows ? terminal.rows : 25), uint16_t(terminal.cols ? terminal.cols : 80), 0, 0};
  ioctl(master, TIOCSWINSZ, &size);

  // The pipe closes on a successful exec; otherwise it carries the errno.
  int errorPipe[2];
  if (pipe2(errorPipe, O_CLOEXEC) != 0) {
    close(master);
    *err = IE_MEMORY;
    return nullptr;
  }
  pid_t pid = fork();
  if (pid == 0) RunChild(slave, argv, envp.data(), errorPipe[1]);
  close(errorPipe[1]);
  if (pid < 0) {
    close(errorPipe[0]);
    close(master);
    *err = IE_HARDWARE;
    return nullptr;
  }
  int execErrno = 0;
  ssize_t got;
  do got = read(errorPipe[0], &execErrno, sizeof execErrno);
  while (got < 0 && errno == EINTR);
  close(errorPipe[0]);
  if (got > 0) {
    close(master);
    Reap(pid, 0);
    *err = IE_BADID;   // no such program
    return nullptr;
  }
  return std::make_unique<PtyProgram>(master, pid);
}

}   // namespace comm::impl
