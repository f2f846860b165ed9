// Waiting for a device that went away. The folders the device's path runs
// through are watched with inotify, so nothing runs until something is made or
// changed there: a /dev/serial/by-id link made again, a /dev node made and
// given its permissions. A path that is there but cannot be opened yet (the
// permissions follow the node) is tried again twice a second, a few times.
#include <poll.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <string>

#include "platform/comm/driver.h"
#include "platform/win/winloop.h"

namespace comm::impl {
namespace {

constexpr UINT kRetryMs = 500;
constexpr int kRetries = 20;
constexpr uint32_t kFolderEvents = IN_CREATE | IN_MOVED_TO | IN_ATTRIB | IN_DELETE_SELF | IN_MOVE_SELF;

std::string Folder(const std::string& path) {
  size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

bool IsFolder(const std::string& path) {
  struct stat st {};
  return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// The nearest folder that exists on the way to path: the one whose change
// brings the path (or the next folder of it) back.
std::string NearestFolder(std::string path) {
  do path = Folder(path);
  while (path != "/" && path != "." && !IsFolder(path));
  return path;
}

// The folders to watch: the path's own (or the nearest one there is), and for
// a link the folder of what it points to, where the device node reappears.
std::vector<std::string> FoldersOf(const std::string& path) {
  std::vector<std::string> folders{NearestFolder(path)};
  char target[PATH_MAX];
  ssize_t n = readlink(path.c_str(), target, sizeof target - 1);
  if (n > 0) {
    target[n] = '\0';
    std::string t = target[0] == '/' ? std::string(target) : Folder(path) + "/" + target;
    std::string f = NearestFolder(t);
    if (f != folders[0]) folders.push_back(f);
  }
  return folders;
}

void Arm(Port& p) {
  for (int wd : p.rejoin.folders) inotify_rm_watch(p.rejoin.fd, wd);
  p.rejoin.folders.clear();
  for (const std::string& f : FoldersOf(p.target)) {
    int wd = inotify_add_watch(p.rejoin.fd, f.c_str(), kFolderEvents);
    if (wd >= 0) p.rejoin.folders.push_back(wd);
  }
}

void StopRetry(Port& p) {
  if (p.rejoin.retryTimer) KillTimer(nullptr, p.rejoin.retryTimer);
  p.rejoin.retryTimer = 0;
}

void TryReturn(Port& p);

void OnRetry(HWND, UINT, UINT timer, uint32_t) {
  for (int id = 0; id < kMaxPorts; ++id) {
    Port* p = FindPort(id);
    if (!p || p->rejoin.retryTimer != timer) continue;
    if (++p->rejoin.retries >= kRetries) StopRetry(*p);
    Notifying(*p, [p] { TryReturn(*p); });
    return;
  }
  KillTimer(nullptr, timer);
}

void Retry(Port& p, bool fresh) {
  if (fresh) p.rejoin.retries = 0;
  if (!p.rejoin.retryTimer && p.rejoin.retries < kRetries)
    p.rejoin.retryTimer = SetTimer(nullptr, 0, kRetryMs, OnRetry);
}

// Opens the device again with the port's state; it counts as back only then.
void TryReturn(Port& p) {
  if (!p.failed || p.rejoin.fd < 0) return;
  struct stat st {};
  if (stat(p.target.c_str(), &st) != 0) return StopRetry(p);   // not there yet: the watch will tell
  int err = 0;
  std::unique_ptr<Device> dev = p.lock.Take(p.target) ? OpenTty(p.target, &err) : nullptr;
  if (!dev) return Retry(p, false);
  std::unique_ptr<Device> gone = std::move(p.dev);
  p.dev = std::move(dev);
  if (ApplyState(p, p.dcb) != 0) {
    p.dev = std::move(gone);
    return Retry(p, false);
  }
  gone.reset();
  p.failed = false;
  p.hupSeen = false;
  p.markState = 0;
  uint8_t msr = 0;
  p.linesKnown = p.dev->ModemLines(&msr);
  p.countersKnown = p.dev->Counters(&p.counters);
  ApplyModemLines(p, msr, false);
  RaiseEvents(p, EV_RLSD);   // the line is back, with or without a carrier line
  ++p.returns;
  StopRejoin(p);
  UpdateWatch(p);
}

void OnFolderChanged(int id) {
  Port* p = FindPort(id);
  if (!p || p->rejoin.fd < 0) return;
  alignas(inotify_event) char buf[4096];
  while (read(p->rejoin.fd, buf, sizeof buf) > 0) {
  }
  Arm(*p);   // a folder on the way may have been made or removed
  Notifying(*p, [p] {
    Retry(*p, true);
    TryReturn(*p);
  });
}

}   // namespace

void StartRejoin(Port& p) {
  if (p.rejoin.fd >= 0 || !p.reconnect) return;
  p.rejoin.fd = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  if (p.rejoin.fd < 0) return;
  Arm(p);
  const int id = p.id;
  p.rejoin.watchId = win::WatchDescriptor(p.rejoin.fd, POLLIN, [id](int, short) { OnFolderChanged(id); });
  // It may be back already: look once, from the loop.
  Retry(p, true);
}

void StopRejoin(Port& p) {
  StopRetry(p);
  if (p.rejoin.watchId > 0) win::UnwatchDescriptor(p.rejoin.watchId);
  if (p.rejoin.fd >= 0) close(p.rejoin.fd);
  p.rejoin = Rejoin{};
}

}   // namespace comm::impl
