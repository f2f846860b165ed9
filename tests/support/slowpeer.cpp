// slowpeer RATE PROGRAM ARGS...: runs PROGRAM (no shell) as the far end of a
// line that carries at most RATE bytes a second towards us (0: no limit), so
// that a test can act in the middle of a transfer. The line stays raw whatever
// the program would make of a terminal. Standard input and output are the line (a
// pseudo-terminal slave, set raw here); the program talks through a socket pair.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <string>

int main(int argc, char** argv) {
  if (argc < 3) return 2;
  const long rate = std::strtol(argv[1], nullptr, 10);
  termios t{};
  if (tcgetattr(0, &t) == 0) {
    cfmakeraw(&t);
    tcsetattr(0, TCSANOW, &t);
  }
  int sp[2];
  if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sp) != 0) return 1;
  pid_t pid = fork();
  if (pid == 0) {
    dup2(sp[1], 0);
    dup2(sp[1], 1);
    int null = open("/dev/null", O_WRONLY);
    dup2(null, 2);
    execvp(argv[2], argv + 2);
    _exit(127);
  }
  close(sp[1]);
  using Clock = std::chrono::steady_clock;
  const auto start = Clock::now();
  long long sent = 0;
  std::string toLine, toProgram;
  bool programOpen = true;
  for (;;) {
    int status;
    if (!programOpen && toLine.empty()) break;
    const double elapsed = std::chrono::duration<double>(Clock::now() - start).count();
    const long long allowed = rate <= 0 ? (1LL << 40) : (long long)(elapsed * double(rate)) + 512 - sent;
    pollfd fds[3] = {{0, POLLIN, 0}, {sp[0], short(programOpen && toLine.size() < 4096 ? POLLIN : 0), 0},
                     {sp[0], short(toProgram.empty() ? 0 : POLLOUT), 0}};
    poll(fds, 3, 5);
    char buf[4096];
    if (fds[0].revents & POLLIN) {
      ssize_t n = read(0, buf, sizeof buf);
      if (n <= 0) break;   // the line hung up
      toProgram.append(buf, size_t(n));
    } else if (fds[0].revents & (POLLHUP | POLLERR)) {
      break;
    }
    if (fds[1].revents & (POLLIN | POLLHUP)) {
      ssize_t n = read(sp[0], buf, sizeof buf);
      if (n <= 0) programOpen = false;
      else toLine.append(buf, size_t(n));
    }
    if (!toProgram.empty() && (fds[2].revents & POLLOUT)) {
      ssize_t n = write(sp[0], toProgram.data(), toProgram.size());
      if (n > 0) toProgram.erase(0, size_t(n));
    }
    if (!toLine.empty() && allowed > 0) {
      ssize_t n = write(1, toLine.data(), std::min<size_t>(toLine.size(), size_t(std::min<long long>(allowed, 1 << 20))));
      if (n > 0) toLine.erase(0, size_t(n)), sent += n;
    }
    if (waitpid(pid, &status, WNOHANG) == pid && !programOpen && toLine.empty()) return 0;
  }
  kill(pid, SIGTERM);
  waitpid(pid, nullptr, 0);
  return 0;
}
