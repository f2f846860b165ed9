// First start: the shipped settings file, copied into the Windows directory
// when the user has none, so that a new user starts with every key in place.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <iterator>

#include "default_settings_text.h"
#include "settings.h"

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

}  // namespace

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
  // Written through a temporary so that a half-written file is never taken for
  // the user's.
  std::string dir = GetWindowsDirectory();
  mkdir(dir.c_str(), 0755);
  std::string tmp = path + ".new";
  {
    std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
    out << DefaultSettingsText();
    out.flush();
    if (!out) {
      std::remove(tmp.c_str());
      return false;
    }
  }
  if (lstat(path.c_str(), &st) == 0 || std::rename(tmp.c_str(), path.c_str()) != 0) {
    std::remove(tmp.c_str());
    return false;
  }
  return true;
}
