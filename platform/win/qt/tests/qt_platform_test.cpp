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
#include "tests/support/wayland_compositor.h"

namespace {

using Compositor = tt::WaylandCompositor;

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

}   // namespace
