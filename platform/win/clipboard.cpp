// The clipboard's text: the backend's clipboard, or kept here headless.
#include "platform/win/winimpl.h"

using namespace win::impl;

// Passes clipboard text to the current backend, or keeps it in S().clipboard when that backend is
// the headless one. Headless, the plain and the UTF-8 calls share that one string without
// conversion.
BOOL SetClipboardText(const std::string& text) {
  win::Backend* b = win::CurrentBackend();
  if (b == win::HeadlessBackend())
    S().clipboard = text;
  else
    b->SetClipboardText(text);
  return TRUE;
}

std::string GetClipboardText() {
  win::Backend* b = win::CurrentBackend();
  return b == win::HeadlessBackend() ? S().clipboard : b->GetClipboardText();
}

BOOL ClipboardHasText() {
  win::Backend* b = win::CurrentBackend();
  return b == win::HeadlessBackend() ? !S().clipboard.empty() : b->ClipboardHasText();
}

BOOL SetClipboardUtf8(const std::string& text) {
  win::Backend* b = win::CurrentBackend();
  if (b == win::HeadlessBackend())
    S().clipboard = text;
  else
    b->SetDesktopText(false, text, true);
  // Reports success whatever the backend did, as its call gives no result here.
  return TRUE;
}

std::string GetClipboardUtf8() {
  win::Backend* b = win::CurrentBackend();
  return b == win::HeadlessBackend() ? S().clipboard : b->GetDesktopText(false, true);
}

// The primary selection has no headless copy here: the call goes to the current backend, whichever
// it is.
BOOL SetPrimaryText(const std::string& text, bool utf8) {
  win::CurrentBackend()->SetDesktopText(true, text, utf8);
  return TRUE;
}

std::string GetPrimaryText(bool utf8) { return win::CurrentBackend()->GetDesktopText(true, utf8); }
