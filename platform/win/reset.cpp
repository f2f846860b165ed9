// Resetting the whole window layer between tests.
#include "platform/win/winimpl.h"

namespace win {

void ResetForTests() {
  using namespace impl;
  // Windows go first, while their procedures can still run.
  for (HWND w : TopLevelWindows()) DestroyWindow(w);
  State& s = S();
  s.lastFound = s.lastParentFound = nullptr;
  s.windows.clear();
  ResetMenus();
  s.classes.clear();
  s.posted.clear();
  s.quitPosted = false;
  s.quitCode = 0;
  s.timers.clear();
  s.watches.clear();
  s.registered.clear();
  s.registeredNames.clear();
  s.nextRegistered = 0xC000;
  s.focus = s.capture = nullptr;
  s.caret = CaretState{};
  for (uint8_t& k : s.keys) k = 0;
  s.clipboard.clear();
  HeadlessBackend()->SetDesktopText(true, {}, false);   // the PRIMARY selection kept headless
  s.messageBoxHook = nullptr;
  s.beepHook = nullptr;
  s.helpHook = nullptr;
  s.dialogHook = nullptr;
  SetClock(nullptr);
  SetBackend(nullptr);
  ResetGdi();
  ResetFiles();
  ResetResources();
  ResetRemote();
  ResetDialogs();
  RegisterBuiltInClasses();
}

}   // namespace win
