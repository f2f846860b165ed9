#include "app/shell/autoreceive.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cstdlib>

#include "app/settings/settings.h"

namespace karvex {
namespace {

constexpr int32_t kEmulationVt220 = 5;

std::string Home() {
  const char* h = std::getenv("HOME");
  if (h && *h) return h;
  passwd* p = getpwuid(getuid());
  return p && p->pw_dir ? p->pw_dir : "";
}

std::string Upper(std::string s) {
  for (char& c : s) c = char(std::toupper(uint8_t(c)));
  return s;
}

// Makes the folder and those above it; false when it is not a folder after.
bool MakeFolder(const std::string& path) {
  for (size_t slash = path.find('/', 1); slash != std::string::npos; slash = path.find('/', slash + 1))
    mkdir(path.substr(0, slash).c_str(), 0777);
  mkdir(path.c_str(), 0777);
  struct stat st {};
  return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

}   // namespace

AutoReceiveSettings ReadAutoReceive(const std::string& iniFileName, int32_t emulation) {
  AutoReceiveSettings s;
  const std::string file = SettingsFileName(iniFileName);
  std::string stored;
  if (ReadStoredSetting(file, kTransferSection, "AutoReceive", &stored)) {
    const std::string v = Upper(stored);
    s.enabled = v == "TRUE" || v == "ON" || v == "YES" || (!v.empty() && v != "0" && std::isdigit(uint8_t(v[0])));
  } else {
    s.enabled = emulation == kEmulationVt220;
  }
  std::string folder;
  if (ReadStoredSetting(file, kTransferSection, "DownloadFolder", &folder) && !folder.empty()) {
    if (folder == "~" || folder.rfind("~/", 0) == 0) folder = Home() + folder.substr(1);
  } else {
    folder = UserDownloadFolder();
  }
  while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
  s.folder = !folder.empty() && folder[0] == '/' && MakeFolder(folder) ? folder : "";
  return s;
}

}   // namespace karvex
