/*
 * Runs a program as a child process with its stderr going to a temporary file, and collects its
 * exit status. The constructor forks, Wait polls for the end and keeps the status, and both
 * Running and the destructor rely on that kept value. The free functions find the build directory
 * and make or remove a temporary directory holding a win.ini.
 */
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

#include "tests/support/wait.h"

namespace at {

Karvex::Karvex(const std::vector<std::string>& args, const std::map<std::string, std::string>& env) {
  char tmpl[] = "/tmp/karvex-stderr-XXXXXX";
  int errFd = mkstemp(tmpl);
  errPath_ = tmpl;
  std::string program = BuildDir() + "/bin/karvex";
  pid_ = fork();
  if (pid_ == 0) {
    // Set after the fork, so the test's own environment stays as it was.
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
    // Reached only when execv fails; _exit skips the exit handlers and stdio buffers inherited
    // from the test.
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
  // A child can be reaped only once, so later calls answer from the kept status.
  if (status_ != -1) return status_;
  tt::WaitUntil(
      [&] {
        int st = 0;
        if (waitpid(pid_, &st, WNOHANG) != pid_) return false;
        // Death by signal is reported as 128 plus its number: SIGTERM (15) gives 143.
        status_ = WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
        return true;
      },
      timeoutMs);
  return status_;
}

bool Karvex::Running() { return status_ == -1 && Wait(0) == -1; }

std::string Karvex::Stderr() const {
  std::ifstream f(errPath_);
  std::stringstream ss;
  ss << f.rdbuf();
  return ss.str();
}

std::string BuildDir() {
  const char* b = getenv("TARNWICK_BUILD");
  return b ? b : ".";
}

std::string MakeWinDir(const std::string& com1) {
  char tmpl[] = "/tmp/karvex-windir-XXXXXX";
  if (!mkdtemp(tmpl)) throw std::runtime_error("mkdtemp");
  // The temporary stream closes at the end of the statement, so the file is written out before the
  // path is returned.
  std::ofstream(std::string(tmpl) + "/win.ini") << "[ports]\nCOM1=" << com1 << "\n";
  return tmpl;
}

void RemoveDir(const std::string& dir) {
  std::string cmd = "rm -rf '" + dir + "'";
  if (system(cmd.c_str()) != 0) {
  }
}

}   // namespace at
