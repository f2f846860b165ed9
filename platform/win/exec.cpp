// Starting programs by the original platform's command line, without a shell:
// the program names map to Linux programs through a table. Children are reaped
// by the message loop.
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>

#include "platform/win/winimpl.h"

extern char** environ;

namespace {

using namespace win::impl;

// A started program, and who hears when it ends. A program with a listener is
// watched through a process descriptor, so that its end wakes the loop.
struct Child {
  pid_t pid;
  UINT program = 0;        // WinExec's result for it
  bool messages = false;   // it was given the message socket
  HWND notify = nullptr;
  UINT msg = 0;
  int pidfd = -1, watch = 0;
  std::function<void(int)> ended;   // SpawnWatched's listener
};

void WatchEnd(Child& c) {
  if (c.pidfd < 0) c.pidfd = int(syscall(SYS_pidfd_open, c.pid, 0));
  if (c.pidfd >= 0 && c.watch == 0) {
    fcntl(c.pidfd, F_SETFD, FD_CLOEXEC);
    c.watch = win::WatchDescriptor(c.pidfd, POLLIN, [](int, short) { win::impl::ReapChildren(); });
  }
}
std::vector<Child> g_children;
UINT g_nextProgram = 0;

void StopWatching(Child& c) {
  if (c.watch > 0) win::UnwatchDescriptor(c.watch);
  if (c.pidfd >= 0) close(c.pidfd);
  c.watch = 0;
  c.pidfd = -1;
}

// Words of a command line; double quotes group words.
std::vector<std::string> Words(const char* line) {
  std::vector<std::string> out;
  std::string cur;
  bool in = false, quoted = false;
  for (const char* p = line; *p; p++) {
    if (*p == '"') {
      quoted = !quoted;
      in = true;
    } else if ((*p == ' ' || *p == '\t') && !quoted) {
      if (in) out.push_back(cur);
      cur.clear();
      in = false;
    } else {
      cur += *p;
      in = true;
    }
  }
  if (in) out.push_back(cur);
  return out;
}

bool Executable(const std::string& path) { return access(path.c_str(), X_OK) == 0; }

std::string OnPath(const std::string& name) {
  if (name.find('/') != std::string::npos) return Executable(name) ? name : "";
  const char* path = std::getenv("PATH");
  std::string p = path ? path : "/usr/bin:/bin";
  size_t start = 0;
  while (start <= p.size()) {
    size_t colon = p.find(':', start);
    std::string dir = p.substr(start, colon == std::string::npos ? std::string::npos : colon - start);
    if (!dir.empty() && Executable(dir + "/" + name)) return dir + "/" + name;
    if (colon == std::string::npos) break;
    start = colon + 1;
  }
  return "";
}

// The Linux programs that stand in for a program of the original platform, in
// order of preference; the arguments follow the first one found.
struct Mapping {
  const char* name;
  std::vector<const char*> programs;
  bool argsOpenWithXdg;   // with arguments, hand them to xdg-open instead
};
const Mapping kPrograms[] = {
    {"notepad.exe", {"gnome-text-editor", "gedit", "kate", "mousepad", "xed", "pluma", "leafpad"}, true},
    {"winfile.exe", {"nautilus", "dolphin", "thunar", "pcmanfm", "nemo", "caja"}, false},
    {"control.exe", {"gnome-control-center", "systemsettings", "xfce4-settings-manager", "lxqt-config"}, false},
};

// The transfer program is the one program that talks back to its starter.
bool IsTransferProgram(const std::string& word) {
  std::string prog = Lower(word);
  if (size_t slash = prog.find_last_of("/\\"); slash != std::string::npos) prog = prog.substr(slash + 1);
  return prog == "transfer.dll" || prog == "transfer.exe" || prog == "transfer";
}

std::vector<std::string> Resolve(std::vector<std::string> words) {
  std::string prog = Lower(words[0]);
  if (size_t slash = prog.find_last_of("/\\"); slash != std::string::npos) prog = prog.substr(slash + 1);
  if (prog.find('.') == std::string::npos) prog += ".exe";
  std::vector<std::string> args(words.begin() + 1, words.end());
  if (prog == "transfer.dll" || prog == "transfer.exe") {
    const char* over = std::getenv("TARNWICK_TRANSFER");
    std::string path = over && *over ? over : ExecutableDir() + "/tarnwick-transfer";
    if (!Executable(path)) return {};
    args.insert(args.begin(), path);
    return args;
  }
  for (const Mapping& m : kPrograms) {
    if (prog != m.name) continue;
    if (m.argsOpenWithXdg && !args.empty()) {
      std::string xdg = OnPath("xdg-open");
      if (xdg.empty()) return {};
      args.insert(args.begin(), xdg);
      return args;
    }
    for (const char* candidate : m.programs) {
      std::string path = OnPath(candidate);
      if (path.empty()) continue;
      args.insert(args.begin(), path);
      return args;
    }
    if (prog == "winfile.exe") {   // any file manager the desktop opens a folder with
      std::string xdg = OnPath("xdg-open");
      const char* home = std::getenv("HOME");
      if (!xdg.empty()) return {xdg, home ? home : "/"};
    }
    return {};
  }
  return {};
}

}   // namespace

namespace win::impl {

const std::string& ExecutableDir() {
  static std::string dir = [] {
    char buf[PATH_MAX];
    ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
    if (n <= 0) return std::string(".");
    std::string p(buf, size_t(n));
    size_t slash = p.find_last_of('/');
    return slash == std::string::npos ? std::string(".") : p.substr(0, slash);
  }();
  return dir;
}

int Spawn(const std::vector<std::string>& argv, bool keepStdio, bool messages) {
  if (argv.empty()) return -1;
  std::string path = OnPath(argv[0]);
  if (path.empty()) return -1;
  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  std::vector<std::string> env = ChildEnvironment(messages);
  if (messages) {
    // Where the user is (the top-level window that has the focus), so that the
    // program's windows open over it.
    HWND top = GetFocus();
    for (HWND up = top; up; up = GetParent(up)) top = up;
    RECT r{};
    if (top && GetWindowRect(top, &r))
      env.push_back("TARNWICK_STARTER_RECT=" + std::to_string(r.left) + "," + std::to_string(r.top) + "," +
                    std::to_string(r.right) + "," + std::to_string(r.bottom));
  }
  std::vector<char*> envp;
  for (const std::string& e : env) envp.push_back(const_cast<char*>(e.c_str()));
  envp.push_back(nullptr);

  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_addopen(&fa, 0, "/dev/null", O_RDONLY, 0);
  // Standard output may be a tool's protocol channel: a child never writes there.
  posix_spawn_file_actions_addopen(&fa, 1, "/dev/null", O_WRONLY, 0);
  if (!keepStdio) posix_spawn_file_actions_addopen(&fa, 2, "/dev/null", O_WRONLY, 0);
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
  sigset_t none, all;
  sigemptyset(&none);
  sigfillset(&all);
  posix_spawnattr_setsigmask(&attr, &none);
  posix_spawnattr_setsigdefault(&attr, &all);
  pid_t pid = -1;
  int rc = posix_spawn(&pid, path.c_str(), &fa, &attr, args.data(), envp.data());
  posix_spawn_file_actions_destroy(&fa);
  posix_spawnattr_destroy(&attr);
  if (rc != 0) {
    if (messages) {
      StartedProgramWithMessages();
      StartedProgramWithMessagesEnded();
    }
    return -1;
  }
  Child child;
  child.pid = pid;
  child.messages = messages;
  g_children.push_back(std::move(child));
  if (messages) StartedProgramWithMessages();
  return pid;
}

int SpawnWatched(const std::vector<std::string>& argv, std::function<void(int status)> ended) {
  int pid = Spawn(argv, false);
  if (pid <= 0) return pid;
  Child& c = g_children.back();
  c.ended = std::move(ended);
  WatchEnd(c);
  return pid;
}

void ReapChildren() {
  std::vector<std::pair<Child, int>> ended;
  std::erase_if(g_children, [&](Child& c) {
    int status = 0;
    pid_t r = waitpid(c.pid, &status, WNOHANG);
    if (r != c.pid && !(r < 0 && errno == ECHILD)) return false;
    StopWatching(c);
    int code = r != c.pid ? 0 : WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    ended.emplace_back(c, code);
    return true;
  });
  for (const auto& [c, code] : ended) {
    if (c.messages) StartedProgramWithMessagesEnded();
    if (c.notify) PostMessage(c.notify, c.msg, WPARAM(c.program), 0);
    if (c.ended) c.ended(code);
  }
}

}   // namespace win::impl

UINT WinExec(const char* commandLine, UINT show) {
  constexpr UINT kFileNotFound = 2, kStarted = 33;
  ReapChildren();
  if (!commandLine) return kFileNotFound;
  std::vector<std::string> words = Words(commandLine);
  if (words.empty()) return kFileNotFound;
  std::vector<std::string> argv = Resolve(words);
  if (argv.empty()) return kFileNotFound;
  if (Spawn(argv, true, IsTransferProgram(words[0])) <= 0) return kFileNotFound;
  // Each start has a number of its own above 32, as an instance handle would be.
  g_nextProgram = g_nextProgram >= 0xFFFF || g_nextProgram < kStarted ? kStarted : g_nextProgram + 1;
  g_children.back().program = g_nextProgram;
  return g_nextProgram;
}

BOOL NotifyProgramEnd(UINT program, HWND w, UINT msg) {
  for (Child& c : g_children) {
    if (c.program != program || program == 0) continue;
    c.notify = w;
    c.msg = msg;
    WatchEnd(c);
    return TRUE;
  }
  return FALSE;   // no such program, or it has ended already
}
