#include "tests/support/xvfb.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <X11/Xlib.h>

#include <cstdio>
#include <cstdlib>
#include <random>

#include "tests/support/wait.h"

namespace tt {

namespace {

// Binds each keysym to a keycode that has none; false when the display cannot
// be opened, a name is not a keysym or the map has no room left.
bool BindKeysyms(const std::string& display, const std::vector<std::string>& names) {
  Display* dpy = XOpenDisplay(display.c_str());
  if (!dpy) return false;
  int low = 0, high = 0, perCode = 0;
  XDisplayKeycodes(dpy, &low, &high);
  KeySym* map = XGetKeyboardMapping(dpy, KeyCode(low), high - low + 1, &perCode);
  bool ok = map != nullptr;
  int code = high;
  for (const std::string& name : names) {
    KeySym sym = XStringToKeysym(name.c_str());
    if (sym == NoSymbol) ok = false;
    auto spare = [&](int c) {
      for (int i = 0; i < perCode; ++i)
        if (map[(c - low) * perCode + i] != NoSymbol) return false;
      return true;
    };
    while (ok && code >= low && !spare(code)) --code;
    if (!ok || code < low) {
      ok = false;
      break;
    }
    XChangeKeyboardMapping(dpy, code--, 1, &sym, 1);
  }
  if (map) XFree(map);
  XSync(dpy, False);
  XCloseDisplay(dpy);
  return ok;
}

bool CanConnect(const std::string& display) {
  Display* dpy = XOpenDisplay(display.c_str());
  if (!dpy) return false;
  XCloseDisplay(dpy);
  return true;
}

// Whether a window manager has announced itself (_NET_SUPPORTING_WM_CHECK on
// the root window names its check window).
bool WindowManagerUp(const std::string& display) {
  Display* dpy = XOpenDisplay(display.c_str());
  if (!dpy) return false;
  Atom check = XInternAtom(dpy, "_NET_SUPPORTING_WM_CHECK", True);
  bool up = false;
  if (check != None) {
    Atom type = None;
    int format = 0;
    unsigned long items = 0, left = 0;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(dpy, DefaultRootWindow(dpy), check, 0, 1, False, AnyPropertyType, &type, &format, &items,
                           &left, &data) == Success)
      up = items == 1;
    if (data) XFree(data);
  }
  XCloseDisplay(dpy);
  return up;
}

pid_t StartWindowManager(const std::string& program, const std::string& display) {
  pid_t pid = fork();
  if (pid == 0) {
    int null = open("/dev/null", O_RDWR);
    dup2(null, 0);
    dup2(null, 1);
    dup2(null, 2);
    setenv("DISPLAY", display.c_str(), 1);
    execlp(program.c_str(), program.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  return pid;
}

}   // namespace

Xvfb::~Xvfb() { Stop(); }

bool Xvfb::Start(const Options& o, std::string* why) {
  auto fail = [&](const char* reason) {
    if (why) *why = reason;
    return false;
  };
  if (!o.overrideVariable.empty())
    if (const char* d = std::getenv(o.overrideVariable.c_str()); d && *d) {
      name_ = d;
      return true;
    }
  // A display number of our own drawn at random, not the lowest free one: a
  // server that is ending removes its socket after giving up its lock, and a
  // server started meanwhile on the same number (the next test's) would lose
  // its socket to it. A number taken already, or a server nobody can reach,
  // is tried again with another.
  std::random_device seed;
  std::mt19937 rng(seed() ^ unsigned(getpid()));
  for (int attempt = 0; attempt < 8; ++attempt) {
    const std::string number = std::to_string(100 + rng() % 30000);
    if (Launch(o, number) && CanConnect(":" + number)) {
      name_ = ":" + number;
      if (!o.keysyms.empty() && !BindKeysyms(name_, o.keysyms)) return fail("the keysyms could not be bound");
      if (!o.windowManager.empty() && !StartWindowManager(o.windowManager))
        return fail("the window manager did not start");
      return true;
    }
    Stop();
  }
  return fail("Xvfb did not start");
}

bool Xvfb::StartWindowManager(const std::string& program) {
  wmPid_ = tt::StartWindowManager(program, name_);
  bool ended = false;
  const bool up = wmPid_ > 0 && WaitUntil(
                                    [&] {
                                      ended = waitpid(wmPid_, nullptr, WNOHANG) == wmPid_;
                                      return ended || WindowManagerUp(name_);
                                    },
                                    15000, 50);
  if (ended) wmPid_ = -1;
  return up && !ended;
}

void Xvfb::Stop() {
  if (wmPid_ > 0) {
    kill(wmPid_, SIGTERM);
    waitpid(wmPid_, nullptr, 0);
    wmPid_ = -1;
  }
  if (pid_ <= 0) return;
  kill(pid_, SIGTERM);
  waitpid(pid_, nullptr, 0);
  pid_ = -1;
}

bool Xvfb::Launch(const Options& o, const std::string& number) {
  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0) return false;
  pid_ = fork();
  if (pid_ == 0) {
    int null = open("/dev/null", O_RDWR);
    dup2(null, 0);
    dup2(null, 1);
    dup2(null, 2);
    const std::string fd = std::to_string(dup(fds[1]));   // without close-on-exec: Xvfb writes its number here once ready
    const std::string display = ":" + number;
    std::vector<const char*> argv = {"Xvfb",    display.c_str(), "-displayfd",     fd.c_str(),
                                     "-screen", "0",             o.screen.c_str(), "-nolisten",
                                     "tcp"};
    if (o.whiteRoot) argv.push_back("-wr");
    if (o.noReset) argv.push_back("-noreset");
    argv.push_back(nullptr);
    execvp("Xvfb", const_cast<char* const*>(argv.data()));
    _exit(127);
  }
  close(fds[1]);
  std::string said;
  pollfd p{fds[0], POLLIN, 0};
  char c;
  while (pid_ > 0 && poll(&p, 1, 15000) > 0 && read(fds[0], &c, 1) == 1 && c != '\n') said += c;
  close(fds[0]);
  return said == number;
}

std::string Xvfb::Tool(const std::string& commandLine) const {
  std::string cmd = "DISPLAY=" + name_ + " " + commandLine + " 2>/dev/null";
  std::string out;
  if (FILE* p = popen(cmd.c_str(), "r")) {
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
    pclose(p);
  }
  return out;
}

std::vector<std::string> Xvfb::VisibleWindows() const {
  std::vector<std::string> out;
  std::string text = Tool("xdotool search --onlyvisible --name . getwindowname %@");
  size_t at = 0;
  while (at < text.size()) {
    size_t end = text.find('\n', at);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(at, end - at);
    while (!line.empty() && line.back() == '\r') line.pop_back();
    if (!line.empty()) out.push_back(line);
    at = end + 1;
  }
  return out;
}

}   // namespace tt
