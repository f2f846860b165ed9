// Messages to the process that started this one (filled in below).
#include "winimpl.h"

extern char** environ;

namespace win::impl {

void ResetRemote() {}

std::vector<std::string> ChildEnvironment() {
  std::vector<std::string> env;
  for (char** e = environ; e && *e; e++) env.push_back(*e);
  return env;
}

}  // namespace win::impl

LRESULT SendMessageToStarter(HWND, UINT, WPARAM, LPARAM) { return 0; }
LRESULT SendMessageToStarterWithData(HWND, UINT, WPARAM, void*, size_t, const size_t*, int) { return 0; }
