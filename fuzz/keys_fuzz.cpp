// Keys and typed characters in every emulation and key translation, interleaved
// with output that switches the modes the keys depend on (cursor-key and keypad
// application modes, the VT220's modes, the escape sequences echo can build up)
// and with the properties the keyboard looks at. The control's port is open on a
// simulated line, whose far end collects every byte the control sends.
//
// After every step the cursor must lie on the screen, and a key, a typed
// character or a paste must have sent no more than such a message can send. One
// control serves every input, put back to its starting state after each; now and
// then an input is run again on a new control, on a line of its own, and the two
// must have sent the same bytes and left the same screen.
//
// Every input starts in the VT100 emulation with VT100 key translation, keyboard
// processing and the port open. It is a stream of commands; each starts with one
// byte whose low nibble says what it is:
//   0-3  output: a length byte, then that many bytes for WriteDisplay
//   4    a key: the virtual-key code, then a byte of modifiers: bit 0 Shift, 1 Ctrl,
//        2 Alt held, 3 the extended-key flag, 4 Caps Lock pressed first, 5 no key up.
//        The key down goes through TranslateMessage, which may type a character.
//   5    a typed character (WM_CHAR), one byte
//   6    KeyTranslation   7  AutoProcess   8  Echo   9  Emulation (one byte each)
//   10   Rows   11  Columns (one byte each)
//   12   by the high nibble: 0 ScrollRows (one byte), 1 a vertical scroll-bar
//        request (code, two bytes of thumb), 2 PortOpen, 3 AutoScroll (one byte each)
//   13   a paste: a length byte, then the clipboard's text
//   14   an Output write: a length byte, then the bytes
//   15   a key down with a key-data word of its own (vk, then four bytes), no key up
#include <unistd.h>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "control/base/export.h"
#include "control/base/values.h"
#include "control/terminal/screen.h"
#include "fuzz/fuzz_control.h"
#include "platform/comm/comm.h"
#include "platform/win/backend.h"

namespace {

HCTL g_control = 0;                // the control the steps act on
HCTL g_reused = 0;                 // the one that serves every input
ControlRecord g_fresh;             // the record as the creation step left it
comm::SimLine* g_line = nullptr;   // the far end of the control's port
comm::SimLine* g_reusedLine = nullptr;
comm::SimLine* g_freshLine = nullptr;
std::string g_sent;                        // what the control has sent during this input
std::string g_dir;                         // the Windows directory that maps the ports to the lines
constexpr unsigned kCompareEvery = 2048;   // inputs between runs on a new control

// What one message may send: a key's longest sequence and a character, and, when
// Echo shows them, an answer for every byte that ends a request in the echo (the
// ANSI emulation takes ESC and any final byte for one).
constexpr size_t kKeyBytes = 10;   // ESC [ 2 4 ; 8 ~ (Ctrl+Alt+Shift+F12), then a character in UTF-8
// A typed character: in Emulation 5 a character of the 8-bit set goes out as UTF-8
// (up to three bytes), after an ESC with Alt.
constexpr size_t kCharBytes = 4;
constexpr size_t kLongestAnswer = 16;   // a cursor report with five-digit numbers

enum Prop {
  kRows,
  kColumns,
  kScrollRows,
  kEmulation,
  kKeyTranslation,
  kAutoProcess,
  kEcho,
  kPortOpen,
  kCommPort,
  kAutoScroll,
  kOutput,
  kText,
  kScrollText,
  kPropCount
};
const char* const kPropNames[kPropCount] = {
    "Rows",     "Columns",  "ScrollRows", "Emulation", "KeyTranslation", "AutoProcess", "Echo",
    "PortOpen", "CommPort", "AutoScroll", "Output",    "Text",           "ScrollText",
};
int g_prop[kPropCount];

[[noreturn]] void Fail(const char* what) {
  fprintf(stderr, "keys_fuzz: %s\n", what);
  abort();
}

ERR Set(HCTL c, Prop p, const vbhost::Value& v) { return vbhost::SetPropertyAt(c, g_prop[p], v); }
ERR SetNumber(Prop p, int32_t value) { return Set(g_control, p, vbhost::Value::Num(value)); }
ERR Get(Prop p, vbhost::Value* v) { return vbhost::GetPropertyAt(g_control, g_prop[p], v); }

// Takes what the line has received since the last look.
size_t TakeSent() {
  char buf[4096];
  size_t total = 0;
  while (int n = comm::SimTakeSent(g_line, buf, sizeof buf)) {
    g_sent.append(buf, size_t(n));
    total += size_t(n);
  }
  return total;
}

void Check() {
  const ControlRecord* r = Rec(g_control);
  if (!r) Fail("the control is gone");
  if (r->Rows < 1 || r->Columns < 1) Fail("screen size out of limits");
  if (r->screenChars && (r->cursorRow < 0 || r->cursorRow >= r->Rows || r->cursorCol < 0 || r->cursorCol >= r->Columns))
    Fail("cursor outside the screen");
  if (r->viewTop < -r->ScrollRows || r->viewLeft < 0) Fail("the view above the scroll-back or left of the screen");
}

// The keys' starting state: keys translated for the VT100 and sent to an open port.
void StartKeys(HCTL c) {
  Set(c, kEmulation, vbhost::Value::Num(kEmulationVt100));
  Set(c, kKeyTranslation, vbhost::Value::Num(kKeyTranslationVt100));
  Set(c, kAutoProcess, vbhost::Value::Num(kAutoProcessKeyboard));
  Set(c, kEcho, vbhost::Value::Num(0));
  if (!Rec(c)->PortOpen && Set(c, kPortOpen, vbhost::Value::Num(-1)) != 0) Fail("cannot open the port");
}

// Every key up, and the toggles (Caps Lock among them) off.
void ReleaseKeys() {
  for (int vk = 0; vk < 256; ++vk) {
    win::SetKeyState(vk, false);
    if (GetKeyState(vk) & 1) {
      win::SetKeyState(vk, true);
      win::SetKeyState(vk, false);
    }
  }
}

// Back to the starting state, without creating a control: the host numbers its
// controls with 16 bits, so a process can make only so many.
void Restore() {
  ReleaseKeys();
  StartKeys(g_control);
  SetNumber(kAutoScroll, g_fresh.AutoScroll);
  SetNumber(kScrollRows, 0);
  SetNumber(kRows, 25);
  SetNumber(kColumns, 80);
  fuzz::RestoreScreen(g_control, g_fresh);
}

HCTL CreateTerminal(int port) {
  HCTL c = vbhost::CreateControl("VixComm", nullptr, false, 0, 0, 640, 400);
  if (!c) Fail("cannot create the control");
  Set(c, kCommPort, vbhost::Value::Num(port));
  return c;
}

void RemoveDir() {
  unlink((g_dir + "/win.ini").c_str());
  rmdir(g_dir.c_str());
}

// COM1 and COM2 lead to simulated lines: one for the reused control, one for
// the new controls the comparisons make.
void MapPorts() {
  char dir[] = "/tmp/keys_fuzz.XXXXXX";
  if (!mkdtemp(dir)) Fail("cannot make the Windows directory");
  g_dir = dir;
  FILE* f = fopen((g_dir + "/win.ini").c_str(), "w");
  if (!f) Fail("cannot write win.ini");
  fputs("[ports]\nCOM1=sim:keys_fuzz_reused\nCOM2=sim:keys_fuzz_fresh\n", f);
  fclose(f);
  setenv("TARNWICK_WINDIR", g_dir.c_str(), 1);
  g_reusedLine = comm::CreateSimLine("keys_fuzz_reused");
  g_freshLine = comm::CreateSimLine("keys_fuzz_fresh");
}

void Init() {
  MapPorts();
  VBINITCC(VB_VERSION, 1);
  g_reused = g_control = CreateTerminal(1);
  for (int p = 0; p < kPropCount; ++p)
    if ((g_prop[p] = vbhost::PropertyIndex(g_reused, kPropNames[p])) < 0) Fail("a property the steps use is missing");
  Set(g_reused, kCommPort, vbhost::Value::Num(1));
  g_line = g_reusedLine;
  StartKeys(g_reused);
  // Destroyed before the host's own state goes at exit, so that the control frees
  // its buffers and the leak check sees a clean process.
  atexit([] {
    vbhost::DestroyControl(g_reused);
    comm::DestroySimLine(g_reusedLine);
    comm::DestroySimLine(g_freshLine);
    RemoveDir();
  });
  g_fresh = *Rec(g_control);
}

// What an input leaves: what was sent, the screen, the cursor, the modes.
std::string Outcome() {
  const ControlRecord* r = Rec(g_control);
  vbhost::Value text, scroll;
  Get(kText, &text);
  Get(kScrollText, &scroll);
  const vt220::State* s = r->vt220;
  char state[160];
  snprintf(state, sizeof state, "%d %d %d %d %d | %d %d %d %d | %d %d %d | ", r->Emulation, r->Rows, r->Columns,
           r->ScrollRows, r->viewTop, r->cursorRow, r->cursorCol, r->currentAttr, r->escLen, s ? s->cursorKeys : -1,
           s ? s->keypad : -1, s ? s->swallowChar : -1);
  return g_sent + "|" + state + text.text + "|" + scroll.text;
}

void CheckSent(size_t sent, size_t own) {
  const size_t limit = own * (Rec(g_control)->Echo ? 1 + kLongestAnswer : 1);
  if (sent > limit) Fail("a key sent more than a key can");
}

void Key(HWND w, uint16_t vk, uint8_t modifiers) {
  if (modifiers & 0x10) {
    win::SetKeyState(0x14, true);
    win::SetKeyState(0x14, false);
  }
  win::SetKeyState(VK_SHIFT, modifiers & 1);
  win::SetKeyState(VK_CONTROL, modifiers & 2);
  win::SetKeyState(VK_MENU, modifiers & 4);
  const LPARAM extended = modifiers & 8 ? LPARAM(1) << 24 : 0;
  win::SetKeyState(vk, true);
  PostMessage(w, WM_KEYDOWN, vk, 1 | extended);
  fuzz::Pump(g_control);   // the key down and the character it types
  if (!(modifiers & 0x20) && IsWindow(w)) {
    win::SetKeyState(vk, false);
    PostMessage(w, WM_KEYUP, vk, 1 | extended | LPARAM(0xC0000000));
  }
}

void Run(const uint8_t* data, size_t size) {
  fuzz::Reader in{data, size};
  Ctl c = MakeCtl(g_control);
  const HWND w = HostControlWindow(g_control);
  g_sent.clear();
  TakeSent();
  g_sent.clear();
  while (!in.empty()) {
    uint8_t command = in.Byte();
    size_t own = SIZE_MAX;   // what the step may send of its own; SIZE_MAX: not a key
    switch (command & 0x0F) {
      case 4: {
        const uint8_t vk = in.Byte();
        Key(w, vk, in.Byte());
        own = kKeyBytes + 1;
        break;
      }
      case 5:
        SendMessage(w, WM_CHAR, in.Byte(), 1);
        own = kCharBytes;
        break;
      case 6:
        SetNumber(kKeyTranslation, in.Byte() % 3);
        break;
      case 7:
        SetNumber(kAutoProcess, in.Byte() % 4);
        break;
      case 8:
        SetNumber(kEcho, in.Byte() & 1 ? -1 : 0);
        break;
      case 9:
        SetNumber(kEmulation, in.Byte() % 6);
        break;
      case 10:
        SetNumber(kRows, in.Byte() % 64);
        break;
      case 11:
        SetNumber(kColumns, in.Byte() * 2);
        break;
      case 12:
        switch (command >> 4) {
          case 0:
            SetNumber(kScrollRows, in.Byte() * 4);
            break;
          case 1: {
            WPARAM code = in.Byte() % 9;
            SendMessage(w, WM_VSCROLL, code, LPARAM(uint16_t(in.Word())));
            break;
          }
          case 2:
            SetNumber(kPortOpen, in.Byte() & 1 ? -1 : 0);
            break;
          case 3:
            SetNumber(kAutoScroll, in.Byte() % 5);
            break;
        }
        break;
      case 13: {
        const std::string text = in.Bytes();
        SetClipboardText(text);
        SendMessage(w, WM_PASTE, 0, 0);
        own = 3 * text.size() + 12;   // each byte as UTF-8 in Emulation 5, and the bracket's two ends
        break;
      }
      case 14:
        Set(g_control, kOutput, vbhost::Value::Str(in.Bytes()));
        break;
      case 15: {
        const uint8_t vk = in.Byte();
        const uint32_t high = uint32_t(uint16_t(in.Word())) << 16;
        const LPARAM keyData = LPARAM(high | uint16_t(in.Word()));
        SendMessage(w, WM_KEYDOWN, vk, keyData);
        own = kKeyBytes;
        break;
      }
      default: {
        std::string bytes = in.Bytes();
        WriteDisplay(c, reinterpret_cast<const uint8_t*>(bytes.data()), uint16_t(bytes.size()));
        break;
      }
    }
    fuzz::Pump(g_control);
    const size_t sent = TakeSent();
    if (own != SIZE_MAX) CheckSent(sent, own);
    Check();
  }
}

}   // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (!g_reused) Init();
  Run(data, size);
  const auto toNew = [] {
    ReleaseKeys();
    g_control = CreateTerminal(2);
    g_line = g_freshLine;
    StartKeys(g_control);
  };
  const auto back = [] {
    ReleaseKeys();
    vbhost::DestroyControl(g_control);
    g_control = g_reused;
    g_line = g_reusedLine;
  };
  if (!fuzz::SameAsNewControl(
          kCompareEvery, toNew, [&] { Run(data, size); }, Outcome, back))
    Fail("the reused control and a new one disagree");
  // Put back before the input ends, so that what it allocated is freed again
  // by the time the fuzzer counts allocations for its leak check.
  Restore();
  TakeSent();
  return 0;
}
