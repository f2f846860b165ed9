#include "app/automation/tests/karvex_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace at {

namespace {
uint64_t NowMs() {
  timespec t{};
  clock_gettime(CLOCK_MONOTONIC, &t);
  return uint64_t(t.tv_sec) * 1000 + uint64_t(t.tv_nsec) / 1000000;
}
}  // namespace

Peer::Peer() {
  master_ = posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (master_ < 0 || grantpt(master_) != 0 || unlockpt(master_) != 0) throw std::runtime_error("pty");
  slave_ = ptsname(master_);
  // Raw line discipline, set through a slave opened only for that.
  int s = open(slave_.c_str(), O_RDWR | O_NOCTTY);
  if (s < 0) throw std::runtime_error("pty slave");
  termios t{};
  tcgetattr(s, &t);
  cfmakeraw(&t);
  tcsetattr(s, TCSANOW, &t);
  close(s);
}

Peer::~Peer() {
  if (master_ >= 0) close(master_);
}

void Peer::Write(const std::string& bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = write(master_, bytes.data() + done, bytes.size() - done);
    if (n > 0) {
      done += size_t(n);
    } else {
      pollfd p{master_, POLLOUT, 0};
      poll(&p, 1, 100);
    }
  }
}

std::string Peer::ReadUntil(const std::string& want, int timeoutMs) {
  std::string got;
  uint64_t end = NowMs() + uint64_t(timeoutMs);
  while (got.find(want) == std::string::npos && NowMs() < end) {
    pollfd p{master_, POLLIN, 0};
    poll(&p, 1, 50);
    char buf[4096];
    ssize_t n = read(master_, buf, sizeof buf);
    if (n > 0) got.append(buf, size_t(n));
  }
  return got;
}

bool Peer::WaitHangUp(int timeoutMs) {
  uint64_t end = NowMs() + uint64_t(timeoutMs);
  while (NowMs() < end) {
    char buf[256];
    ssize_t n = read(master_, buf, sizeof buf);
    if (n < 0 && errno == EIO) return true;   // the last slave descriptor closed
    pollfd p{master_, POLLIN, 0};
    poll(&p, 1, 50);
  }
  return false;
}

Karvex::Karvex(const std::vector<std::string>& args, const std::map<std::string, std::string>& env) {
  char tmpl[] = "/tmp/karvex-stderr-XXXXXX";
  int errFd = mkstemp(tmpl);
  errPath_ = tmpl;
  std::string program = BuildDir() + "/bin/karvex";
  pid_ = fork();
  if (pid_ == 0) {
    for (auto& [k, v] : env) setenv(k.c_str(), v.c_str(), 1);
    dup2(errFd, 2);
    int devnull = open("/dev/null", O_RDWR);
    dup2(devnull, 0);
    dup2(devnull, 1);
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execv(program.c_str(), argv.data());
    _exit(127);
  }
  close(errFd);
}

Karvex::~Karvex() {
  if (Running()) {
    kill(pid_, SIGTERM);
    if (Wait(3000) == -1) {
      kill(pid_, SIGKILL);
      Wait(3000);
    }
  }
  unlink(errPath_.c_str());
}

int Karvex::Wait(int timeoutMs) {
  if (status_ != -1) return status_;
  uint64_t end = NowMs() + uint64_t(timeoutMs);
  while (NowMs() < end) {
    int st = 0;
    pid_t r = waitpid(pid_, &st, WNOHANG);
    if (r == pid_) {
      status_ = WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
      return status_;
    }
    struct timespec ts{0, 20 * 1000 * 1000};
    nanosleep(&ts, nullptr);
  }
  return -1;
}

bool Karvex::Running() { return status_ == -1 && Wait(0) == -1; }

std::string Karvex::Stderr() const {
  std::ifstream f(errPath_);
  std::stringstream ss;
  ss << f.rdbuf();
  return ss.str();
}

Display::~Display() {
  if (pid_ > 0) {
    kill(pid_, SIGTERM);
    waitpid(pid_, nullptr, 0);
  }
}

bool Display::Start() {
  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0) return false;
  pid_ = fork();
  if (pid_ == 0) {
    int devnull = open("/dev/null", O_RDWR);
    dup2(devnull, 0);
    dup2(devnull, 1);
    dup2(devnull, 2);
    int fd = dup(fds[1]);   // without close-on-exec: Xvfb writes its number here
    std::string number = std::to_string(fd);
    execlp("Xvfb", "Xvfb", "-displayfd", number.c_str(), "-screen", "0", "1024x768x24", "-nolisten", "tcp",
           (char*)nullptr);
    _exit(127);
  }
  close(fds[1]);
  std::string number;
  pollfd p{fds[0], POLLIN, 0};
  char c;
  while (pid_ > 0 && poll(&p, 1, 15000) > 0 && read(fds[0], &c, 1) == 1 && c != '\n') number += c;
  close(fds[0]);
  if (number.empty()) return false;
  name_ = ":" + number;
  return true;
}

std::vector<std::string> Display::VisibleWindows() const {
  std::string cmd = "DISPLAY=" + name_ + " xdotool search --onlyvisible --name . getwindowname %@ 2>/dev/null";
  std::vector<std::string> out;
  FILE* p = popen(cmd.c_str(), "r");
  if (!p) return out;
  char line[1024];
  while (fgets(line, sizeof line, p)) {
    std::string s = line;
    while (!s.empty() && (s.back() == '\n' || s.back() == '\r')) s.pop_back();
    if (!s.empty()) out.push_back(s);
  }
  pclose(p);
  return out;
}

std::string BuildDir() {
  const char* b = getenv("TARNWICK_BUILD");
  return b ? b : ".";
}

std::string MakeWinDir(const std::string& com1) {
  char tmpl[] = "/tmp/karvex-windir-XXXXXX";
  if (!mkdtemp(tmpl)) throw std::runtime_error("mkdtemp");
  std::ofstream(std::string(tmpl) + "/win.ini") << "[ports]\nCOM1=" << com1 << "\n";
  return tmpl;
}

void RemoveDir(const std::string& dir) {
  std::string cmd = "rm -rf '" + dir + "'";
  if (system(cmd.c_str()) != 0) {}
}

}  // namespace at
