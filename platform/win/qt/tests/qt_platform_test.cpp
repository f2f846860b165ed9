// Which Qt platform the backend runs on: the one Qt chooses whenever an X or a
// Wayland display is named, offscreen when none is. Each case runs in a child
// process of its own, since a process makes its QApplication once.
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QLibraryInfo>

#include "platform/win/qt/qtbackend.h"

namespace {

// A headless Wayland compositor on a socket of its own.
class Compositor {
 public:
  Compositor() {
    char dir[] = "/tmp/tarnwick-wayland-XXXXXX";
    if (!mkdtemp(dir)) return;
    runtimeDir_ = dir;
    socket_ = "wayland-test";
    pid_ = fork();
    if (pid_ == 0) {
      setenv("XDG_RUNTIME_DIR", runtimeDir_.c_str(), 1);
      freopen("/dev/null", "w", stdout);
      freopen("/dev/null", "w", stderr);
      execlp("weston", "weston", "--backend=headless-backend.so", ("--socket=" + socket_).c_str(),
             "--idle-time=0", static_cast<char*>(nullptr));
      _exit(127);
    }
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    struct stat st;
    while (std::chrono::steady_clock::now() < end && stat((runtimeDir_ + "/" + socket_).c_str(), &st) != 0)
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    up_ = stat((runtimeDir_ + "/" + socket_).c_str(), &st) == 0;
  }
  ~Compositor() {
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

// Installs the backend in a child with only the given display variables set, and
// answers the platform it got ("" when it could not install).
std::string PlatformIn(const char* display, const char* wayland, const std::string& runtimeDir) {
  int fds[2];
  if (pipe(fds) != 0) return "pipe";
  pid_t pid = fork();
  if (pid == 0) {
    close(fds[0]);
    unsetenv("QT_QPA_PLATFORM");
    unsetenv("DISPLAY");
    unsetenv("WAYLAND_DISPLAY");
    if (display) setenv("DISPLAY", display, 1);
    if (wayland) setenv("WAYLAND_DISPLAY", wayland, 1);
    setenv("XDG_RUNTIME_DIR", runtimeDir.c_str(), 1);
    int argc = 1;
    char name[] = "qt_platform_test";
    char* argv[] = {name, nullptr};
    std::string got = winqt::Install(argc, argv) ? QGuiApplication::platformName().toStdString() : "";
    ssize_t n = write(fds[1], got.data(), got.size());
    _exit(n == ssize_t(got.size()) ? 0 : 1);
  }
  close(fds[1]);
  std::string got;
  char buf[64];
  for (ssize_t n; (n = read(fds[0], buf, sizeof buf)) > 0;) got.append(buf, size_t(n));
  close(fds[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  return got;
}

TEST(QtPlatform, QtChoosesWheneverADisplayIsNamedOffscreenOtherwise) {
  const std::string plugins = QLibraryInfo::path(QLibraryInfo::PluginsPath).toStdString();
  if (!std::filesystem::exists(plugins + "/platforms/libqwayland-generic.so"))
    GTEST_SKIP() << "no Wayland platform plugin";
  Compositor compositor;
  if (!compositor.up()) GTEST_SKIP() << "no Wayland compositor could start";
  EXPECT_EQ(PlatformIn(nullptr, nullptr, compositor.runtimeDir()), "offscreen");
  // A Wayland session without X.
  EXPECT_EQ(PlatformIn(nullptr, compositor.socket().c_str(), compositor.runtimeDir()), "wayland");
}

}  // namespace
