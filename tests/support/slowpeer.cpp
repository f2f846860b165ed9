// slowpeer RATE [-r INRATE] [-n TIMES] PROGRAM ARGS...: runs PROGRAM (no shell;
// TIMES times in a row) as the far end of a line that carries at most RATE bytes
// a second towards us and INRATE bytes a second from us (0: no limit), so that a
// test can act in the middle of a transfer. Standard input and output are
// the line; the program talks through a socket pair, so that it cannot set
// terminal modes there. On a pseudo-terminal master those would be the modes of
// the slave, the control's line, and stay untouched; a slave (a "pty:" port)
// is made raw, as the program would make it.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <string>

int RunOnce(long rate, long inRate, char** program);

void MakeRawUnlessMaster(int fd) {
  unsigned n = 0;
  termios t{};
  if (ioctl(fd, TIOCGPTN, &n) == 0 || tcgetattr(fd, &t) != 0) return;
  cfmakeraw(&t);
  tcsetattr(fd, TCSANOW, &t);
}

int main(int argc, char** argv) {
  if (argc < 3) return 2;
  const long rate = std::strtol(argv[1], nullptr, 10);
  long inRate = 0;
  int times = 1, first = 2;
  if (argc > first + 2 && std::string(argv[first]) == "-r")
    inRate = std::strtol(argv[first + 1], nullptr, 10), first += 2;
  if (argc > first + 2 && std::string(argv[first]) == "-n") times = std::atoi(argv[first + 1]), first += 2;
  MakeRawUnlessMaster(0);
  int status = 0;
  for (int i = 0; i < times; ++i) status |= RunOnce(rate, inRate, argv + first);
  return status;
}

int RunOnce(long rate, long inRate, char** program) {
  int sp[2];
  if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sp) != 0) return 1;
  pid_t pid = fork();
  if (pid == 0) {
    dup2(sp[1], 0);
    dup2(sp[1], 1);
    int null = open("/dev/null", O_WRONLY);
    dup2(null, 2);
    execvp(program[0], program);
    _exit(127);
  }
  close(sp[1]);
  struct Closer {
    int fd;
    ~Closer() { close(fd); }
  } closer{sp[0]};
  using Clock = std::chrono::steady_clock;
  const auto start = Clock::now();
  long long sent = 0, taken = 0;
  std::string toLine, toProgram;
  bool programOpen = true;
  for (;;) {
    int status;
    if (!programOpen && toLine.empty()) {   // it closed its end: it is done
      waitpid(pid, &status, 0);
      return WIFEXITED(status) ? WEXITSTATUS(status) : 1;
    }
    const double elapsed = std::chrono::duration<double>(Clock::now() - start).count();
    const long long allowed = rate <= 0 ? (1LL << 40) : (long long)(elapsed * double(rate)) + 512 - sent;
    const long long takeable = inRate <= 0 ? (1LL << 40) : (long long)(elapsed * double(inRate)) + 512 - taken;
    pollfd fds[3] = {{0, short(takeable > 0 ? POLLIN : 0), 0},
                     {sp[0], short(programOpen && toLine.size() < 4096 ? POLLIN : 0), 0},
                     {sp[0], short(toProgram.empty() ? 0 : POLLOUT), 0}};
    poll(fds, 3, 5);
    char buf[4096];
    if (fds[0].revents & POLLIN) {
      ssize_t n = read(0, buf, size_t(std::min<long long>(takeable, sizeof buf)));
      if (n <= 0) break;   // the line hung up
      toProgram.append(buf, size_t(n));
      taken += n;
    } else if (fds[0].revents & (POLLHUP | POLLERR)) {
      break;
    }
    if (fds[1].revents & (POLLIN | POLLHUP)) {
      ssize_t n = read(sp[0], buf, sizeof buf);
      if (n <= 0)
        programOpen = false;
      else
        toLine.append(buf, size_t(n));
    }
    if (!toProgram.empty() && (fds[2].revents & POLLOUT)) {
      ssize_t n = write(sp[0], toProgram.data(), toProgram.size());
      if (n > 0) toProgram.erase(0, size_t(n));
    }
    if (!toLine.empty() && allowed > 0) {
      ssize_t n =
          write(1, toLine.data(), std::min<size_t>(toLine.size(), size_t(std::min<long long>(allowed, 1 << 20))));
      if (n > 0) toLine.erase(0, size_t(n)), sent += n;
    }
    if (waitpid(pid, &status, WNOHANG) == pid && !programOpen && toLine.empty())
      return WIFEXITED(status) ? WEXITSTATUS(status) : 1;
  }
  kill(pid, SIGTERM);
  waitpid(pid, nullptr, 0);
  return 1;   // the line hung up
}
