// Windows of other programs and drops: the display backend does them.
#include "platform/win/embed.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <thread>

// Checks window handles and sizes before handing embedding requests to the current display
// backend, and runs the programs whose windows get embedded. The process id from
// StartEmbeddedProgram is the only link between the three process functions, as no state is kept
// here. It also names the child's process group, which EndEmbeddedProgram relies on to reach the
// child's own children.
extern char** environ;

#include "platform/win/backend.h"

namespace win {

bool DisplayCanEmbed() { return CurrentBackend()->CanEmbed(); }

int EmbedIntoForeignWindow(HWND w, ForeignWindow container) {
  // A dead handle or a child window gives EmbedFailed even on a display that cannot embed.
  if (!::IsWindow(w) || (::GetWindowStyle(w) & WS_CHILD)) return EmbedFailed;
  if (!DisplayCanEmbed()) return EmbedUnsupported;
  return CurrentBackend()->EmbedIntoForeign(w, container);
}

ForeignWindow CreateEmbedSite(HWND w) { return ::IsWindow(w) ? CurrentBackend()->CreateEmbedSite(w) : 0; }
ForeignWindow EmbeddedClientOf(HWND w) { return ::IsWindow(w) ? CurrentBackend()->EmbeddedClient(w) : 0; }
bool FocusEmbeddedClient(HWND w, bool focus) { return ::IsWindow(w) && CurrentBackend()->FocusEmbedded(w, focus); }
bool ShowEmbeddedClient(HWND w, bool show) { return ::IsWindow(w) && CurrentBackend()->ShowEmbedded(w, show); }
bool RequestEmbeddedSize(HWND w, int width, int height) {
  return ::IsWindow(w) && width > 0 && height > 0 && CurrentBackend()->RequestEmbeddedSize(w, width, height);
}
bool EmbeddedClientWantedSize(HWND w, SIZE* size) {
  return ::IsWindow(w) && size && CurrentBackend()->EmbeddedWantedSize(w, size);
}
bool AcceptDroppedText(HWND w, bool accept) { return ::IsWindow(w) && CurrentBackend()->AcceptDrops(w, accept); }

bool CaptureEmbeddedClient(HWND w, int* width, int* height, std::vector<uint32_t>* pixels) {
  return ::IsWindow(w) && CurrentBackend()->CaptureEmbedded(w, width, height, pixels);
}

int StartEmbeddedProgram(const std::vector<std::string>& argv) {
  if (argv.empty() || argv[0].empty()) return -1;
  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  // The spawn call finds the end of the arguments by this null; the other entries point into
  // argv's strings.
  args.push_back(nullptr);
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_addopen(&fa, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&fa, 1, "/dev/null", O_WRONLY, 0);
  // The descriptors the program holds (ports, the bus, the display) are not the child's.
  const int top = int(sysconf(_SC_OPEN_MAX) > 0 ? std::min<long>(sysconf(_SC_OPEN_MAX), 4096) : 1024);
  for (int fd = 3; fd < top; ++fd)
    if (fcntl(fd, F_GETFD) >= 0) posix_spawn_file_actions_addclose(&fa, fd);
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  sigset_t none, all;
  sigemptyset(&none);
  sigfillset(&all);
  // Blocked and ignored signals would otherwise pass to the child, which might then miss SIGTERM.
  // Group 0 makes the child lead a new group numbered like its own pid.
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETPGROUP);
  posix_spawnattr_setsigmask(&attr, &none);
  posix_spawnattr_setsigdefault(&attr, &all);
  posix_spawnattr_setpgroup(&attr, 0);
  pid_t pid = -1;
  // Failure comes back as a non-zero error number, so pid is set to -1 here.
  if (posix_spawnp(&pid, args[0], &fa, &attr, args.data(), environ) != 0) pid = -1;
  posix_spawnattr_destroy(&attr);
  posix_spawn_file_actions_destroy(&fa);
  return int(pid);
}

bool EmbeddedProgramRunning(int pid) {
  if (pid <= 0) return false;
  int status = 0;
  pid_t r = waitpid(pid, &status, WNOHANG);
  // Zero means still running; the pid means it was reaped just now, and -1 that there is no such
  // child to wait for.
  return r == 0;
}

void EndEmbeddedProgram(int pid) {
  if (pid <= 0) return;
  kill(-pid, SIGTERM);
  kill(pid, SIGTERM);
  // Up to 100 waits of 10 ms give the child about a second to exit after SIGTERM, and the caller
  // is blocked meanwhile.
  for (int i = 0; i < 100; ++i) {
    if (waitpid(pid, nullptr, WNOHANG) != 0) {
      kill(-pid, SIGKILL);   // what it started, if any stayed
      return;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  kill(-pid, SIGKILL);
  kill(pid, SIGKILL);
  // This wait blocks, so the killed child does not stay behind as a zombie.
  waitpid(pid, nullptr, 0);
}

}   // namespace win
