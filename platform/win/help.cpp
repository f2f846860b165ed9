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

BOOL Unavailable(HWND w, const std::string& text) {
  MessageBox(w && IsWindow(w) ? w : nullptr, text.c_str(), "Help", MB_OK | MB_ICONEXCLAMATION);
  return FALSE;
}

}   // namespace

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
  std::string path =
      (dir && *dir ? std::string(dir) : ExecutableDir() + "/../share/tarnwick/help") + "/" + name + ".html";
  // Each way help can fail says what is missing, as a help engine would.
  struct stat st;
  if (stat(path.c_str(), &st) != 0) return Unavailable(w, "The help file " + path + " is not installed.");
  if (char* real = realpath(path.c_str(), nullptr)) {   // the name a user can type into a browser
    path = real;
    std::free(real);
  }
  std::string url = "file://" + path;
  std::string anchor = HelpAnchor(command, data);
  if (!anchor.empty()) url += "#" + anchor;
  int pid = SpawnWatched({"xdg-open", url}, [w, path](int status) {
    if (status > 0)
      Unavailable(w, "The help cannot be shown: no web browser was found (xdg-open ended with status " +
                         std::to_string(status) + ").\n\nInstall a web browser, or open " + path + " in one.");
  });
  if (pid <= 0)
    return Unavailable(w,
                       "The help cannot be shown: the program xdg-open is missing (Debian package xdg-utils).\n\n"
                       "The help is " +
                           path + "; open it in a web browser.");
  return TRUE;
}

namespace win {

void SetHelpHook(HelpHook hook) { S().helpHook = std::move(hook); }

}   // namespace win
