// The desktop's folders of the user that programs are expected to use.
#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>

#include "platform/win/win.h"

namespace {

std::string Home() {
  const char* h = std::getenv("HOME");
  if (h && *h) return h;
  passwd* p = getpwuid(getuid());
  return p && p->pw_dir ? p->pw_dir : "";
}

}   // namespace

std::string UserDownloadFolder() {
  const std::string home = Home();
  const char* config = std::getenv("XDG_CONFIG_HOME");
  std::ifstream in((config && *config ? std::string(config) : home + "/.config") + "/user-dirs.dirs");
  std::string folder;
  for (std::string line; std::getline(in, line);) {
    const std::string key = "XDG_DOWNLOAD_DIR=\"";
    if (line.rfind(key, 0) != 0 || line.back() != '"') continue;
    std::string v = line.substr(key.size(), line.size() - key.size() - 1);
    if (v.rfind("$HOME", 0) == 0) v = home + v.substr(5);
    // The home folder itself stands for "none set".
    if (!v.empty() && v[0] == '/' && v != home && v != home + "/") folder = v;
  }
  return folder.empty() && !home.empty() ? home + "/Downloads" : folder;
}
