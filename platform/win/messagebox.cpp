// Message boxes and the beep, through their hooks or the backend.
#include "platform/win/answers.h"
#include "platform/win/winimpl.h"

using namespace win::impl;

// A hook goes first, then unattended answers, then the backend, and the first that applies settles
// the result. Null text or caption reaches whichever one runs as an empty string.
int MessageBox(HWND owner, const char* text, const char* caption, UINT type) {
  if (S().messageBoxHook) return S().messageBoxHook(owner, text ? text : "", caption ? caption : "", type);
  if (win::Unattended()) return win::AnswerMessageBox(text ? text : "", caption ? caption : "", type);
  return win::CurrentBackend()->MessageBox(owner, text ? text : "", caption ? caption : "", type);
}

BOOL MessageBeep(UINT type) {
  // The type reaches only a hook; the backend's beep takes no argument.
  if (S().beepHook)
    S().beepHook(type);
  else
    win::CurrentBackend()->Beep();
  return TRUE;
}

namespace win {

void SetMessageBoxHook(MessageBoxHook hook) { S().messageBoxHook = std::move(hook); }
void SetBeepHook(BeepHook hook) { S().beepHook = std::move(hook); }

}   // namespace win
