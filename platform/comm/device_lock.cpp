// UUCP lock files: LCK..NAME in the lock folder holds the process id of the
// program using the device, as ten digits and a newline. A file whose process
// is gone is stale and taken over. The folder is $TARNWICK_LOCK_DIR, else
// /run/lock (or /var/lock); where it cannot be written no lock file is made.
// In the system's folder pseudo-terminals get none: the kernel hands a freed
// number out again at once, so a lock left by a program that still runs (one
// waiting for its device to return) would shut out the next, unrelated pair.
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/comm/driver.h"

namespace comm::impl {
namespace {

std::string LockFolder() {
  if (const char* dir = getenv("TARNWICK_LOCK_DIR"); dir && *dir) return dir;
  return access("/run/lock", W_OK) == 0 ? "/run/lock" : "/var/lock";
}

// ttyUSB0 for /dev/serial/by-id/usb-...-port0 (the device it names), pts_7 for
// /dev/pts/7; a device that is not there is named by its path.
std::string LockName(const std::string& path) {
  char resolved[PATH_MAX];
  std::string name = realpath(path.c_str(), resolved) ? resolved : path;
  if (name.rfind("/dev/", 0) == 0) {
    name.erase(0, 5);
  } else if (size_t slash = name.rfind('/'); slash != std::string::npos) {
    name.erase(0, slash + 1);
  }
  for (char& ch : name)
    if (ch == '/') ch = '_';
  return name;
}

// The holder's process id; 0 when the file holds none.
pid_t Holder(const std::string& file) {
  int fd = open(file.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return 0;
  char text[32] = "";
  ssize_t n = read(fd, text, sizeof text - 1);
  close(fd);
  if (n <= 0) return 0;
  text[n] = '\0';
  long pid = strtol(text, nullptr, 10);
  return pid > 0 && pid <= INT_MAX ? pid_t(pid) : 0;
}

bool Alive(pid_t pid) { return kill(pid, 0) == 0 || errno == EPERM; }

}   // namespace

bool DeviceLock::Take(const std::string& devicePath) {
  const std::string dir = LockFolder();
  const std::string name = LockName(devicePath);
  const char* chosen = getenv("TARNWICK_LOCK_DIR");
  if (name.rfind("pts_", 0) == 0 && !(chosen && *chosen)) {
    Release();
    return true;
  }
  const std::string file = dir + "/LCK.." + name;
  if (file == file_) return true;
  Release();
  if (access(dir.c_str(), W_OK) != 0) return true;
  for (int attempt = 0; attempt < 2; ++attempt) {
    if (pid_t holder = Holder(file)) {
      if (holder == getpid()) {
        file_ = file;
        return true;
      }
      if (Alive(holder)) return false;
    }
    // Written under a name of our own and linked into place, so that a reader
    // never sees a half-written file and only one of two racing takers wins.
    const std::string temp = dir + "/LTMP.tarnwick." + std::to_string(getpid());
    int fd = open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) return true;
    char text[16];
    int len = snprintf(text, sizeof text, "%10d\n", int(getpid()));
    const bool written = write(fd, text, size_t(len)) == len;
    close(fd);
    if (!written) {
      unlink(temp.c_str());
      return true;
    }
    if (link(temp.c_str(), file.c_str()) == 0) {
      unlink(temp.c_str());
      file_ = file;
      return true;
    }
    const int linkErr = errno;
    unlink(temp.c_str());
    if (linkErr != EEXIST) return true;
    // A stale file (or one without a process id) is removed and the take tried once more.
    if (pid_t holder = Holder(file); holder == 0 || !Alive(holder)) unlink(file.c_str());
  }
  return false;
}

void DeviceLock::Release() {
  if (file_.empty()) return;
  if (Holder(file_) == getpid()) unlink(file_.c_str());
  file_.clear();
}

}   // namespace comm::impl
