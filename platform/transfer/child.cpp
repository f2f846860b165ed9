/*
 * Runs a protocol program as a child process and looks after it until it has ended. Start makes
 * the pipes, forks, and learns through a separate error pipe whether the exec worked; the caller
 * then drives the non-blocking pipe ends. Ended reaps the child without waiting and Stop ends it
 * by force if need be. Both record the outcome in ended_ and status_, so a reaped pid is not
 * waited for or signalled again.
 */
#include "platform/transfer/child.h"

#include <fcntl.h>
#include <linux/close_range.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <thread>

extern char** environ;

namespace xfer {
namespace {

// How long Stop waits after SIGTERM before it turns to SIGKILL.
constexpr auto kStopGrace = std::chrono::milliseconds(1500);

// What the protocol program inherits: our environment without the way back to
// the control (the message socket and its token are ours alone).
std::vector<std::string> ProgramEnvironment() {
  std::vector<std::string> env;
  for (char** e = environ; e && *e; e++) {
    const std::string v = *e;
    // rfind from position 0 matches only at the start, so a variable with this text further along
    // is kept.
    if (v.rfind("TARNWICK_MSG_", 0) != 0) env.push_back(v);
  }
  return env;
}

// Runs in the forked child and never returns. It leaves by _exit, which skips the exit handlers
// and stdio buffers copied from the parent.
[[noreturn]] void RunChild(const std::vector<char*>& argv, char* const* envp, const std::string& dir, int in, int port,
                           int err, int errorPipe, pid_t parent) {
  // It must not outlive us: a protocol program left on the port would fight the
  // control for its bytes.
  prctl(PR_SET_PDEATHSIG, SIGKILL);
  // If the parent died before prctl took effect, no death signal would come; a changed parent pid
  // shows that case.
  if (getppid() != parent) _exit(127);
  // The signal mask survives exec, so a blocked SIGTERM would keep Stop's request from arriving.
  // Ignored signals survive it too, hence the resets to default.
  sigset_t none;
  sigemptyset(&none);
  sigprocmask(SIG_SETMASK, &none, nullptr);
  for (int sig : {SIGHUP, SIGINT, SIGQUIT, SIGPIPE, SIGTERM, SIGCHLD}) signal(sig, SIG_DFL);
  if (dup2(in, 0) < 0 || dup2(port, 1) < 0 || dup2(err, 2) < 0 || chdir(dir.c_str()) != 0) {
    // The error number goes to Start as a raw int; it is saved first because write may change
    // errno.
    int e = errno;
    ssize_t ignored = write(errorPipe, &e, sizeof e);
    (void)ignored;
    _exit(127);
  }
  // Nothing else of ours stays open in it.
  close_range(3, ~0U, CLOSE_RANGE_CLOEXEC);
  // Returns only on failure. The error pipe was marked close-on-exec rather than closed, so it can
  // still carry the reason.
  execvpe(argv[0], argv.data(), envp);
  int e = errno;
  ssize_t ignored = write(errorPipe, &e, sizeof e);
  (void)ignored;
  _exit(127);
}

}   // namespace

// Stop comes first, so the program still has its pipes while it reacts to SIGTERM.
ProtocolProgram::~ProtocolProgram() {
  if (pid_ > 0 && !ended_) Stop();
  CloseInput();
  CloseDiagnostics();
  CloseOutput();
  if (pidfd_ >= 0) close(pidfd_);
}

bool ProtocolProgram::Start(const std::vector<std::string>& args, const std::string& dir, int port, std::string* error,
                            bool throughUs) {
  // exec wants writable char pointers. They point into these copies, which must not change until
  // the fork.
  std::vector<std::string> words = args;
  std::vector<char*> argv;
  for (std::string& w : words) argv.push_back(w.data());
  argv.push_back(nullptr);
  std::vector<std::string> environment = ProgramEnvironment();
  std::vector<char*> envp;
  for (std::string& e : environment) envp.push_back(e.data());
  envp.push_back(nullptr);
  // Close-on-exec matters for in[1] above all: a program holding the write end of its own input
  // would never see it end.
  int in[2], err[2], errorPipe[2];
  if (pipe2(in, O_CLOEXEC) != 0) return *error = std::strerror(errno), false;
  if (pipe2(err, O_CLOEXEC) != 0) {
    close(in[0]), close(in[1]);
    return *error = std::strerror(errno), false;
  }
  if (pipe2(errorPipe, O_CLOEXEC) != 0) {
    close(in[0]), close(in[1]), close(err[0]), close(err[1]);
    return *error = std::strerror(errno), false;
  }
  int out[2] = {-1, -1};
  if (throughUs && pipe2(out, O_CLOEXEC) != 0) {
    close(in[0]), close(in[1]), close(err[0]), close(err[1]), close(errorPipe[0]), close(errorPipe[1]);
    return *error = std::strerror(errno), false;
  }
  const pid_t parent = getpid();
  pid_ = fork();
  if (pid_ == 0) RunChild(argv, envp.data(), dir, in[0], throughUs ? out[1] : port, err[1], errorPipe[1], parent);
  if (throughUs) {
    close(out[1]);
    stdout_ = out[0];
    fcntl(stdout_, F_SETFL, fcntl(stdout_, F_GETFL) | O_NONBLOCK);
  }
  close(in[0]);
  close(err[1]);
  // Our copy must go before the read below, which otherwise would never reach end of file.
  close(errorPipe[1]);
  if (pid_ < 0) {
    close(in[1]), close(err[0]), close(errorPipe[0]);
    return *error = std::strerror(errno), false;
  }
  int childErrno = 0;
  ssize_t got;
  do got = read(errorPipe[0], &childErrno, sizeof childErrno);
  while (got < 0 && errno == EINTR);
  close(errorPipe[0]);
  // A successful exec closes the last write end and the read gives 0; bytes mean that the child
  // sent its errno. It is reaped here, and pid_ goes back to -1 so that nothing signals it later.
  if (got > 0) {
    close(in[1]), close(err[0]);
    CloseOutput();
    waitpid(pid_, nullptr, 0);
    pid_ = -1;
    *error = args[0] + ": " + std::strerror(childErrno);
    return false;
  }
  input_ = in[1];
  stderr_ = err[0];
  // Failure is tolerated: endWatch then gives -1 and the caller has to ask Ended from time to
  // time.
  pidfd_ = int(syscall(SYS_pidfd_open, pid_, 0));
  if (pidfd_ >= 0) fcntl(pidfd_, F_SETFD, FD_CLOEXEC);
  // Each pipe end has its own flags, so the program's ends stay blocking.
  fcntl(input_, F_SETFL, fcntl(input_, F_GETFL) | O_NONBLOCK);
  fcntl(stderr_, F_SETFL, fcntl(stderr_, F_GETFL) | O_NONBLOCK);
  return true;
}

// Closing this is how the program learns that its input is over. The -1 makes a second call
// harmless.
void ProtocolProgram::CloseInput() {
  if (input_ >= 0) close(input_);
  input_ = -1;
}

void ProtocolProgram::CloseOutput() {
  if (stdout_ >= 0) close(stdout_);
  stdout_ = -1;
}

void ProtocolProgram::CloseDiagnostics() {
  if (stderr_ >= 0) close(stderr_);
  stderr_ = -1;
}

bool ProtocolProgram::Ended(int* status) {
  if (!ended_ && pid_ > 0) {
    int s = 0;
    pid_t r;
    do r = waitpid(pid_, &s, WNOHANG);
    while (r < 0 && errno == EINTR);
    if (r == pid_) {
      ended_ = true;
      // Exit code 2 gives 2; death by SIGTERM, signal 15, gives -15.
      status_ = WIFEXITED(s) ? WEXITSTATUS(s) : -WTERMSIG(s);
    } else if (r < 0) {
      // The child can no longer be waited for, so it counts as ended with status -1.
      ended_ = true;
      status_ = -1;
    }
  }
  if (status) *status = status_;
  // Also true when no program was started.
  return ended_ || pid_ <= 0;
}

void ProtocolProgram::Stop() {
  if (pid_ <= 0 || Ended(nullptr)) return;
  kill(pid_, SIGTERM);
  const auto end = std::chrono::steady_clock::now() + kStopGrace;
  while (std::chrono::steady_clock::now() < end) {
    if (Ended(nullptr)) return;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  kill(pid_, SIGKILL);
  int s = 0;
  // SIGKILL cannot be caught, so this wait may block; it reaps the child.
  waitpid(pid_, &s, 0);
  ended_ = true;
  status_ = -SIGKILL;
}

}   // namespace xfer
