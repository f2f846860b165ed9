// Focus, mouse capture, the key-state table, the clipboard, message boxes, the
// beep and help.
#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "winimpl.h"

namespace win {

// Keeps the input state that belongs to no single window (focus, capture, key states) in the
// shared S(), and routes the clipboard, message boxes, beeps and help. An installed hook goes
// before the backend or the help viewer, which lets tests answer without a screen. Stored focus
// and capture handles may outlive their windows, so they are checked with Find before they are
// handed out. SetKeyState writes the table that GetKeyState reads. QuoteBytes turns arbitrary
// bytes into one printable quoted line, where byte 0x1B becomes \x1b.
std::string QuoteBytes(std::string_view bytes) {
  static constexpr char kHex[] = "0123456789abcdef";
  auto plain = [](unsigned char c) { return c >= 0x20 && c <= 0x7E && c != '"' && c != '\\'; };
  std::string out;
  out.reserve(bytes.size() + 2);
  out += '"';
  for (size_t i = 0; i < bytes.size();) {
    // Text is mostly plain: append each plain run at once.
    size_t end = i;
    while (end < bytes.size() && plain((unsigned char)bytes[end])) ++end;
    out.append(bytes, i, end - i);
    if (end == bytes.size()) break;
    const unsigned char c = (unsigned char)bytes[end];
    switch (c) {
      case '\\': out += "\\\\"; break;
      case '"': out += "\\\""; break;
      case '\r': out += "\\r"; break;
      case '\n': out += "\\n"; break;
      case '\t': out += "\\t"; break;
      default:
        out += "\\x";
        out += kHex[c >> 4];
        out += kHex[c & 15];
    }
    i = end + 1;
  }
  out += '"';
  return out;
}

}  // namespace win

using namespace win::impl;

HWND SetFocus(HWND w) {
  if (w && !Find(w)) return nullptr;
  HWND old = S().focus;
  if (old == w) return old;
  // The new focus is stored before any message goes out, so a WM_KILLFOCUS handler that calls
  // GetFocus already sees w.
  S().focus = w;
  if (old && Find(old)) {
    SendMessage(old, WM_KILLFOCUS, LOWORD(intptr_t(Id(w))), 0);
    win::CurrentBackend()->WindowChanged(old, win::ChangeFocus);
  }
  // The WM_KILLFOCUS handler may have moved the focus again or destroyed w, and in either case w
  // must not be told that it has the focus.
  if (w && S().focus == w && Find(w)) {
    SendMessage(w, WM_SETFOCUS, LOWORD(intptr_t(Id(old))), 0);
    win::CurrentBackend()->WindowChanged(w, win::ChangeFocus);
  }
  return Find(old) ? old : nullptr;
}

HWND GetFocus() { return Find(S().focus) ? S().focus : nullptr; }

HWND SetCapture(HWND w) {
  if (w && !Find(w)) return nullptr;
  // Going through GetCapture makes a window that no longer exists count as no capture.
  HWND old = GetCapture();
  S().capture = w;
  if (old != w) {
    if (old) win::CurrentBackend()->WindowChanged(old, win::ChangeCapture);
    if (w) win::CurrentBackend()->WindowChanged(w, win::ChangeCapture);
  }
  return old;
}

void ReleaseCapture() {
  HWND old = GetCapture();
  S().capture = nullptr;
  if (old) win::CurrentBackend()->WindowChanged(old, win::ChangeCapture);
}

HWND GetCapture() { return Find(S().capture) ? S().capture : nullptr; }

int16_t GetKeyState(int vk) {
  if (vk < 0 || vk > 255) return 0;
  uint8_t k = S().keys[vk];
  // A held key stored as 0x81 gives 0x8001, which is negative as int16_t, so callers test for a
  // value below 0. The low bit is the toggle.
  return int16_t(((k & 0x80) ? 0x8000 : 0) | (k & 1));
}

BOOL SetClipboardText(const std::string& text) {
  win::Backend* b = win::CurrentBackend();
  // With the headless backend the text lives in the shared state; GetClipboardText makes the same
  // choice, and the two must agree.
  if (b == win::HeadlessBackend()) S().clipboard = text;
  else b->SetClipboardText(text);
  return TRUE;
}

std::string GetClipboardText() {
  win::Backend* b = win::CurrentBackend();
  return b == win::HeadlessBackend() ? S().clipboard : b->GetClipboardText();
}

int MessageBox(HWND owner, const char* text, const char* caption, UINT type) {
  if (S().messageBoxHook) return S().messageBoxHook(owner, text ? text : "", caption ? caption : "", type);
  return win::CurrentBackend()->MessageBox(owner, text ? text : "", caption ? caption : "", type);
}

BOOL MessageBeep(UINT type) {
  if (S().beepHook) S().beepHook(type);
  else win::CurrentBackend()->Beep();
  return TRUE;
}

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
      // Here data carries a number rather than a pointer: 42 gives context-42.
      return "context-" + std::to_string(uintptr_t(data));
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
  // Both kinds of slash end a directory, so C:\HELP\Guide.HLP comes out of these steps as guide.
  if (size_t slash = name.find_last_of("/\\"); slash != std::string::npos) name = name.substr(slash + 1);
  if (size_t dot = name.rfind('.'); dot != std::string::npos) name = name.substr(0, dot);
  name = Lower(name.empty() ? std::string("tarnwick") : name);
  const char* dir = std::getenv("TARNWICK_HELPDIR");
  // An empty variable counts as unset.
  std::string path = (dir && *dir ? std::string(dir) : ExecutableDir() + "/../share/tarnwick/help") + "/" + name + ".html";
  struct stat st;
  // Testing for the page first lets a missing one be reported as FALSE instead of starting
  // xdg-open on it.
  if (stat(path.c_str(), &st) != 0) return FALSE;
  std::string url = "file://" + path;
  std::string anchor = HelpAnchor(command, data);
  if (!anchor.empty()) url += "#" + anchor;
  return Spawn({"xdg-open", url}, false) > 0;
}

namespace win {

void SetKeyState(int vk, bool down) {
  if (vk < 0 || vk > 255) return;
  uint8_t& k = S().keys[vk];
  if (down && !(k & 0x80)) k ^= 1;   // the toggle flips on each press
  // From 0 a press gives 0x81, an auto-repeated press keeps 0x81, the release leaves 0x01 and the
  // next press gives 0x80.
  k = uint8_t((k & 1) | (down ? 0x80 : 0));
}

void SetMessageBoxHook(MessageBoxHook hook) { S().messageBoxHook = std::move(hook); }
void SetBeepHook(BeepHook hook) { S().beepHook = std::move(hook); }
void SetHelpHook(HelpHook hook) { S().helpHook = std::move(hook); }
void SetDialogHook(DialogHook hook) { S().dialogHook = std::move(hook); }

}  // namespace win
