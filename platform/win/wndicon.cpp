// Window icons: kept beside the windows; a display backend shows them.
#include "platform/win/wndicon.h"

#include <map>

#include "platform/win/winimpl.h"

namespace {

std::map<uint32_t, HICON>& Icons() {
  static std::map<uint32_t, HICON> m;
  return m;
}

}   // namespace

HICON SetWindowIcon(HWND w, HICON icon) {
  if (!IsWindow(w)) return nullptr;
  HICON& slot = Icons()[IdFromHandle(w)];
  HICON old = slot;
  slot = icon;
  win::CurrentBackend()->WindowChanged(w, win::ChangeTitle);
  return old;
}

HICON GetWindowIcon(HWND w) {
  if (!IsWindow(w)) return nullptr;
  auto it = Icons().find(IdFromHandle(w));
  return it == Icons().end() ? nullptr : it->second;
}
