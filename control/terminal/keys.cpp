// Keyboard: cursor and function keys become key sequences, typed characters go to
// the port as they are, and both may be echoed to the screen.
#include <cstring>
#include <string>

#include "control/serial/serial.h"
#include "control/terminal/display.h"
#include "control/terminal/emulations.h"
#include "control/terminal/input.h"
#include "control/terminal/render.h"
#include "control/terminal/screen.h"
#include "control/terminal/vt220.h"

namespace {

struct KeySequence {
  uint16_t vk;
  const char* vt100;   // with KeyTranslation VT100 in the VT100 emulation
  uint8_t vt100Length;
  const char* plain;   // every other case
  uint8_t plainLength;
};

constexpr KeySequence kKeySequences[] = {
    {VK_UP, "\x1b[A", 3, "\x00\x48", 2},    {VK_DOWN, "\x1b[B", 3, "\x00\x50", 2},
    {VK_RIGHT, "\x1b[C", 3, "\x00\x4d", 2}, {VK_LEFT, "\x1b[D", 3, "\x00\x4b", 2},
    {VK_DELETE, "\xff", 1, nullptr, 0},     {VK_F1, "\x1bOP", 3, nullptr, 0},
    {VK_F2, "\x1bOQ", 3, nullptr, 0},       {VK_F3, "\x1bOR", 3, nullptr, 0},
    {VK_F4, "\x1bOS", 3, nullptr, 0},
};

constexpr uint8_t kEsc = 0x1B;

const KeySequence* FindKey(uint16_t vk) {
  for (const KeySequence& k : kKeySequences)
    if (k.vk == vk) return &k;
  return nullptr;
}

bool KeyboardToPort(const ControlRecord* r) {
  return r->AutoProcess == kAutoProcessKeyboard || r->AutoProcess == kAutoProcessBoth;
}

}   // namespace

void SendTyped(Ctl c, const uint8_t* bytes, uint16_t count) {
  SendToPort(c, bytes, count);
  if (!c.alive()) return;
  if (c.rec()->Echo) WriteDisplay(c, bytes, count);
}

// Emulation 5 with VT100 key translation and the keyboard to the port: the
// keyboard of today's terminals, where every key goes to the line.
static bool Vt220Keys(const ControlRecord* r) {
  return r->KeyTranslation == kKeyTranslationVt100 && r->Emulation == kEmulationVt220 && KeyboardToPort(r);
}

LRESULT OnGetDlgCode(Ctl c) { return DLGC_WANTALLKEYS | (Vt220Keys(c.rec()) ? DLGC_WANTSYSCHARS : 0); }

LRESULT OnKeyDown(Ctl c, UINT msg, WPARAM wp, LPARAM lp) {
  const ControlRecord* r = c.rec();
  const bool vt100 = r->KeyTranslation == kKeyTranslationVt100 && r->Emulation == kEmulationVt100 && KeyboardToPort(r);
  if (Vt220Keys(r)) {
    const bool sent = Vt220KeyDown(c, uint16_t(wp), uint32_t(lp));
    if (!c.alive()) return 0;
    if (sent) ShowCursorRow(c);   // a key brings the view back to the screen
  } else if (const KeySequence* k = FindKey(wp)) {
    const char* bytes = vt100 ? k->vt100 : k->plain;
    const uint8_t length = vt100 ? k->vt100Length : k->plainLength;
    if (length) SendTyped(c, reinterpret_cast<const uint8_t*>(bytes), length);
    if (!c.alive()) return 0;
  }
  ScrollViewToCursor(c, 1);
  return DefaultProc(c, msg, wp, lp);
}

LRESULT OnPaste(Ctl c, UINT msg, WPARAM wp, LPARAM lp) {
  const bool utf8 = c.rec()->Emulation == kEmulationVt220;
  const std::string text = utf8 ? GetClipboardUtf8() : GetClipboardText();
  if (!text.empty()) Vt220Paste(c, reinterpret_cast<const uint8_t*>(text.data()), text.size());
  if (!c.alive()) return 0;
  return DefaultProc(c, msg, wp, lp);
}

LRESULT OnPasteText(Ctl c, LPARAM lp) {
  const char* text = reinterpret_cast<const char*>(lp);
  if (!text || !*text) return 0;
  Vt220Paste(c, reinterpret_cast<const uint8_t*>(text), std::strlen(text));
  return 1;
}

namespace {

// A character of Emulation 5 goes out in UTF-8, Alt (Meta) putting ESC before it.
void SendVt220Char(Ctl c, uint32_t code, bool meta) {
  std::string bytes;
  if (meta) bytes += char(kEsc);
  vt220::AppendUtf8(&bytes, code);
  SendTyped(c, reinterpret_cast<const uint8_t*>(bytes.data()), uint16_t(bytes.size()));
  if (c.alive()) ShowCursorRow(c);
}

}   // namespace

LRESULT OnChar(Ctl c, UINT msg, WPARAM wp, LPARAM lp) {
  if (KeyboardToPort(c.rec())) {
    const uint8_t typed = uint8_t(wp);
    const bool vt220 = c.rec()->Emulation == kEmulationVt220;
    if (vt220 && Vt220SwallowsChar(c.rec(), typed)) {
      // the key has sent its sequence instead
    } else if (vt220) {
      SendVt220Char(c, vt220::FromAnsiByte(typed), false);
      if (!c.alive()) return 0;
    } else if (typed == kEsc && c.rec()->viewTop < 0) {
      ScrollViewToCursor(c, 2);   // ESC only brings the view back from the scroll-back
    } else {
      SendTyped(c, &typed, 1);
      if (!c.alive()) return 0;
    }
  }
  ScrollViewToCursor(c, 1);
  return DefaultProc(c, msg, wp, lp);
}

LRESULT OnSysChar(Ctl c, UINT msg, WPARAM wp, LPARAM lp) {
  if (!Vt220Keys(c.rec())) return DefaultProc(c, msg, wp, lp);
  SendVt220Char(c, vt220::FromAnsiByte(uint8_t(wp)), true);
  if (!c.alive()) return 0;
  return DefaultProc(c, msg, wp, lp);
}

// Emulation 5 takes characters whole, beyond the 8-bit set.
LRESULT OnUniChar(Ctl c, UINT msg, WPARAM wp, LPARAM lp) {
  const bool vt220 = c.rec()->Emulation == kEmulationVt220;
  if (wp == UNICODE_NOCHAR) return vt220;
  const bool character = lp >= 0 && lp <= 0x10FFFF && (lp < 0xD800 || lp > 0xDFFF);   // no surrogate halves
  if (vt220 && character && KeyboardToPort(c.rec())) {
    SendVt220Char(c, uint32_t(lp), false);
    if (!c.alive()) return 0;
  }
  return DefaultProc(c, msg, wp, lp);
}
