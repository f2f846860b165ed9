// The VT220 keyboard (Emulation 5 with KeyTranslation VT100 and keyboard
// processing): cursor keys in normal or application mode, the editing keypad,
// F1-F12, the numeric keypad in application mode; and text the application pastes,
// bracketed while the remote has asked for it.
#include <cstdio>
#include <cstring>
#include <string>

#include "control/terminal/emulations.h"
#include "control/terminal/input.h"
#include "control/terminal/vt220.h"

namespace {

struct Vt220Key {
  uint16_t vk;
  const char* normal;        // null: the key sends nothing of its own
  const char* application;   // in cursor-key or keypad application mode; null: as normal
  bool keypad;               // application mode is DECKPAM's, not DECCKM's
  const char* modified;      // with Shift, Alt or Ctrl: printf form of the modifier number; null: as normal
};

constexpr uint16_t VK_NUMPAD0 = 0x60, VK_MULTIPLY = 0x6A, VK_ADD = 0x6B, VK_SEPARATOR = 0x6C, VK_SUBTRACT = 0x6D,
                   VK_DECIMAL = 0x6E, VK_DIVIDE = 0x6F;

constexpr Vt220Key kKeys[] = {
    {VK_UP, "\x1b[A", "\x1bOA", false, "\x1b[1;%dA"},     {VK_DOWN, "\x1b[B", "\x1bOB", false, "\x1b[1;%dB"},
    {VK_RIGHT, "\x1b[C", "\x1bOC", false, "\x1b[1;%dC"},  {VK_LEFT, "\x1b[D", "\x1bOD", false, "\x1b[1;%dD"},
    {VK_INSERT, "\x1b[2~", nullptr, false, "\x1b[2;%d~"}, {VK_DELETE, "\x1b[3~", nullptr, false, "\x1b[3;%d~"},
    {VK_HOME, "\x1b[1~", nullptr, false, "\x1b[1;%d~"},   {VK_END, "\x1b[4~", nullptr, false, "\x1b[4;%d~"},
    {VK_PRIOR, "\x1b[5~", nullptr, false, "\x1b[5;%d~"},  {VK_NEXT, "\x1b[6~", nullptr, false, "\x1b[6;%d~"},
    {VK_F1, "\x1bOP", nullptr, false, "\x1b[1;%dP"},      {VK_F2, "\x1bOQ", nullptr, false, "\x1b[1;%dQ"},
    {VK_F3, "\x1bOR", nullptr, false, "\x1b[1;%dR"},      {VK_F4, "\x1bOS", nullptr, false, "\x1b[1;%dS"},
    {VK_F5, "\x1b[15~", nullptr, false, "\x1b[15;%d~"},   {VK_F6, "\x1b[17~", nullptr, false, "\x1b[17;%d~"},
    {VK_F7, "\x1b[18~", nullptr, false, "\x1b[18;%d~"},   {VK_F8, "\x1b[19~", nullptr, false, "\x1b[19;%d~"},
    {VK_F9, "\x1b[20~", nullptr, false, "\x1b[20;%d~"},   {VK_F10, "\x1b[21~", nullptr, false, "\x1b[21;%d~"},
    {VK_F11, "\x1b[23~", nullptr, false, "\x1b[23;%d~"},  {VK_F12, "\x1b[24~", nullptr, false, "\x1b[24;%d~"},
    {VK_NUMPAD0 + 0, nullptr, "\x1bOp", true, nullptr},   {VK_NUMPAD0 + 1, nullptr, "\x1bOq", true, nullptr},
    {VK_NUMPAD0 + 2, nullptr, "\x1bOr", true, nullptr},   {VK_NUMPAD0 + 3, nullptr, "\x1bOs", true, nullptr},
    {VK_NUMPAD0 + 4, nullptr, "\x1bOt", true, nullptr},   {VK_NUMPAD0 + 5, nullptr, "\x1bOu", true, nullptr},
    {VK_NUMPAD0 + 6, nullptr, "\x1bOv", true, nullptr},   {VK_NUMPAD0 + 7, nullptr, "\x1bOw", true, nullptr},
    {VK_NUMPAD0 + 8, nullptr, "\x1bOx", true, nullptr},   {VK_NUMPAD0 + 9, nullptr, "\x1bOy", true, nullptr},
    {VK_SEPARATOR, nullptr, "\x1bOl", true, nullptr},     {VK_SUBTRACT, nullptr, "\x1bOm", true, nullptr},
    {VK_DECIMAL, nullptr, "\x1bOn", true, nullptr},       {VK_MULTIPLY, nullptr, "\x1bOj", true, nullptr},
    {VK_ADD, nullptr, "\x1bOk", true, nullptr},           {VK_DIVIDE, nullptr, "\x1bOo", true, nullptr},
};

// The keypad's Enter is Return with the extended-key flag.
constexpr uint32_t kExtendedKey = 1u << 24;
constexpr char kKeypadEnter[] = "\x1bOM";

// The character a keypad key also types, which its sequence replaces.
char TypedByKeypad(uint16_t vk) {
  if (vk >= VK_NUMPAD0 && vk <= VK_NUMPAD0 + 9) return char('0' + vk - VK_NUMPAD0);
  switch (vk) {
    case VK_SEPARATOR:
      return ',';
    case VK_SUBTRACT:
      return '-';
    case VK_DECIMAL:
      return '.';
    case VK_MULTIPLY:
      return '*';
    case VK_ADD:
      return '+';
    case VK_DIVIDE:
      return '/';
    case VK_RETURN:
      return '\r';
  }
  return 0;
}

int Copy(const char* sequence, uint8_t* out) {
  const size_t n = strlen(sequence);
  memcpy(out, sequence, n);
  return int(n);
}

}   // namespace

int Vt220KeySequence(const ControlRecord* r, uint16_t vk, uint32_t keyData, int modifiers, uint8_t* out) {
  const vt220::State* s = r->vt220;
  const bool cursorKeys = s && s->cursorKeys, keypad = s && s->keypad;
  if (vk == VK_RETURN) {
    if (keypad && (keyData & kExtendedKey)) return Copy(kKeypadEnter, out);
    return s && s->newLine ? Copy("\r\n", out) : 0;   // new-line mode: Return is CR LF
  }
  if (vk == VK_TAB) return modifiers == kKeyShift ? Copy("\x1b[Z", out) : 0;   // back tab
  for (const Vt220Key& k : kKeys) {
    if (k.vk != vk) continue;
    if (modifiers && k.modified) return snprintf(reinterpret_cast<char*>(out), 16, k.modified, 1 + modifiers);
    const bool application = k.keypad ? keypad : cursorKeys;
    const char* sequence = application && k.application ? k.application : k.normal;
    return sequence ? Copy(sequence, out) : 0;
  }
  return 0;
}

int Vt220Modifiers() {
  return (GetKeyState(VK_SHIFT) < 0 ? kKeyShift : 0) | (GetKeyState(VK_MENU) < 0 ? kKeyAlt : 0) |
         (GetKeyState(VK_CONTROL) < 0 ? kKeyCtrl : 0);
}

bool Vt220KeyDown(Ctl c, uint16_t vk, uint32_t keyData) {
  ControlRecord* r = c.rec();
  vt220::State* s = vt220::StateOf(r);
  if (s) s->swallowChar = 0;
  uint8_t sequence[16];
  const int n = Vt220KeySequence(r, vk, keyData, Vt220Modifiers(), sequence);
  if (n <= 0) return false;
  // The character the key also types (a keypad digit, Return's CR, Tab's HT) is in the sequence.
  if (s && (s->keypad || vk == VK_RETURN)) s->swallowChar = uint8_t(TypedByKeypad(vk));
  if (s && vk == VK_TAB) s->swallowChar = '\t';
  SendTyped(c, sequence, uint16_t(n));
  return true;
}

bool Vt220SwallowsChar(ControlRecord* r, uint8_t typed) {
  vt220::State* s = r->vt220;
  if (!s || !s->swallowChar) return false;
  const bool same = s->swallowChar == typed;
  s->swallowChar = 0;
  return same;
}

// Line ends become CR as typed. While the remote has bracketed paste on, the text
// goes between ESC [ 200 ~ and ESC [ 201 ~, and any ESC in it is left out, so that
// the text cannot end the bracket early and pass for typed commands.
void Vt220Paste(Ctl c, const uint8_t* text, size_t length) {
  const ControlRecord* r = c.rec();
  const bool bracketed = r->Emulation == kEmulationVt220 && r->vt220 && r->vt220->bracketedPaste;
  std::string out;
  out.reserve(length + 12);
  if (bracketed) out += "\x1b[200~";
  for (size_t i = 0; i < length; ++i) {
    const uint8_t b = text[i];
    if (b == '\r' && i + 1 < length && text[i + 1] == '\n') continue;
    if (b == 0x1B && bracketed) continue;
    out += b == '\n' ? '\r' : char(b);
  }
  if (bracketed) out += "\x1b[201~";
  // SendToPort takes 16-bit counts.
  for (size_t at = 0; at < out.size();) {
    const size_t n = std::min<size_t>(out.size() - at, 0x8000);
    SendTyped(c, reinterpret_cast<const uint8_t*>(out.data() + at), uint16_t(n));
    if (!c.alive()) return;
    at += n;
  }
}
