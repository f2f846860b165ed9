// A headless Wayland compositor (weston) on a socket of its own, for tests
// that need a Wayland session without X.
#pragma once

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>

namespace tt {

// A headless Wayland compositor on a socket of its own.
class WaylandCompositor {
 public:
  WaylandCompositor() {
    char dir[] = "/tmp/tarnwick-wayland-XXXXXX";
    if (!mkdtemp(dir)) return;
    runtimeDir_ = dir;
    socket_ = "wayland-test";
    pid_ = fork();
    if (pid_ == 0) {
      setenv("XDG_RUNTIME_DIR", runtimeDir_.c_str(), 1);
      freopen("/dev/null", "w", stdout);
      freopen("/dev/null", "w", stderr);
      execlp("weston", "weston", "--backend=headless-backend.so", ("--socket=" + socket_).c_str(), "--idle-time=0",
             static_cast<char*>(nullptr));
      _exit(127);
    }
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    struct stat st;
    while (std::chrono::steady_clock::now() < end && stat((runtimeDir_ + "/" + socket_).c_str(), &st) != 0)
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    up_ = stat((runtimeDir_ + "/" + socket_).c_str(), &st) == 0;
  }
  ~WaylandCompositor() {
    if (pid_ > 0) {
      kill(pid_, SIGTERM);
      waitpid(pid_, nullptr, 0);
    }
    if (!runtimeDir_.empty()) std::filesystem::remove_all(runtimeDir_);
  }
  bool up() const { return up_; }
  const std::string& runtimeDir() const { return runtimeDir_; }
  const std::string& socket() const { return socket_; }

 private:
  pid_t pid_ = -1;
  bool up_ = false;
  std::string runtimeDir_, socket_;
};

}   // namespace tt
