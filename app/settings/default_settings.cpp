// First start: the shipped settings file, copied into the Windows directory
// when the user has none, so that a new user starts with every key in place.
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <fstream>
#include <iterator>

#include "app/settings/default_settings_text.h"
#include "app/settings/settings.h"

namespace {

// PROGRAM/../share/tarnwick/settings.ini, as installed (and in the build tree).
std::string ShippedPath() {
  char exe[4096];
  ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
  if (n <= 0) return "";
  std::string dir(exe, size_t(n));
  dir = dir.substr(0, dir.find_last_of('/'));
  return dir + "/../share/tarnwick/settings.ini";
}

// mkdir -p: a new user may have no ~/.config yet either. Folders made here are
// the user's own.
bool MakeFolders(const std::string& dir) {
  for (size_t i = 1; i <= dir.size(); i++) {
    if (i < dir.size() && dir[i] != '/') continue;
    std::string part = dir.substr(0, i);
    if (mkdir(part.c_str(), 0700) != 0 && errno != EEXIST) return false;
  }
  struct stat st;
  return stat(dir.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

}   // namespace

const std::string& DefaultSettingsText() {
  static const std::string text = [] {
    std::ifstream in(ShippedPath(), std::ios::binary);
    std::string shipped((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    return shipped.empty() ? std::string(kDefaultSettingsText) : shipped;
  }();
  return text;
}

bool InstallDefaultSettings() {
  std::string path = ResolveFileName(kSettingsFile);   // any case counts as there
  struct stat st;
  if (lstat(path.c_str(), &st) == 0) return false;
  if (!MakeFolders(GetWindowsDirectory())) return false;
  // Written to a temporary that reaches the disk before it takes the name, so
  // that a half-written file is never taken for the user's.
  std::string tmp = path + ".XXXXXX";
  int fd = mkstemp(tmp.data());
  if (fd < 0) return false;
  const std::string& text = DefaultSettingsText();
  bool ok = true;
  for (size_t done = 0; ok && done < text.size();) {
    ssize_t n = write(fd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    ok = n > 0;
    if (ok) done += size_t(n);
  }
  mode_t mask = umask(0);
  umask(mask);
  ok = ok && fchmod(fd, 0666 & ~mask) == 0 && fsync(fd) == 0;
  ok = close(fd) == 0 && ok;
  // link() does not replace a file that appeared meanwhile; a file system
  // without links gets the rename.
  if (ok && link(tmp.c_str(), path.c_str()) != 0)
    ok = errno != EEXIST && lstat(path.c_str(), &st) != 0 && rename(tmp.c_str(), path.c_str()) == 0;
  unlink(tmp.c_str());
  return ok;
}
