// WinHelp: the HTML help opened with xdg-open, or the help hook.
#include <sys/stat.h>

#include <cstdlib>

#include "platform/win/winimpl.h"

using namespace win::impl;

namespace {

std::string HelpAnchor(UINT command, const void* data) {
  switch (command) {
    case HELP_KEY:
      return data ? static_cast<const char*>(data) : "";
    case HELP_MULTIKEY: {
      if (!data) return "";
      return static_cast<const char*>(data) + 3;   // after the size and the key letter
    }
    case HELP_CONTEXT:
      return "context-" + std::to_string(uintptr_t(data));
    case HELP_HELPONHELP:
      return "using-help";   // every help file has the section
    default:
      return "";
  }
}

}  // namespace

BOOL WinHelp(HWND w, const char* helpFile, UINT command, const void* data) {
  if (S().helpHook) {
    S().helpHook(helpFile ? helpFile : "", command, data);
    return TRUE;
  }
  if (command == HELP_QUIT) return TRUE;
  // The HTML help: share/tarnwick/help/NAME.html beside the installation.
  std::string name = helpFile ? helpFile : "";
  if (size_t slash = name.find_last_of("/\\"); slash != std::string::npos) name = name.substr(slash + 1);
  if (size_t dot = name.rfind('.'); dot != std::string::npos) name = name.substr(0, dot);
  name = Lower(name.empty() ? std::string("tarnwick") : name);
  const char* dir = std::getenv("TARNWICK_HELPDIR");
  std::string path = (dir && *dir ? std::string(dir) : ExecutableDir() + "/../share/tarnwick/help") + "/" + name + ".html";
  struct stat st;
  if (stat(path.c_str(), &st) != 0) return FALSE;
  std::string url = "file://" + path;
  std::string anchor = HelpAnchor(command, data);
  if (!anchor.empty()) url += "#" + anchor;
  return Spawn({"xdg-open", url}, false) > 0;
}

namespace win {

void SetHelpHook(HelpHook hook) { S().helpHook = std::move(hook); }

}  // namespace win
