// Arbitrary output through WriteDisplay in every emulation, interleaved with
// changes of the screen size, the scroll-back and the emulation. After every step
// the cursor must lie on the screen and the buffers must match the sizes.
//
// The cheap checks (the cursor, the buffers' sizes) run after every step; the
// screen and scroll-back texts, which read every cell, at the end of the input.
// One control serves every input, put back to a new control's state after each;
// now and then an input is run again on a new control, and the two must agree.
// The properties are reached by index, looked up once.
//
// The input is a stream of commands; each starts with one byte whose low nibble
// says what it is:
//   0-7  output: a length byte, then that many bytes for WriteDisplay (4-7 as a
//        chunk of the automatic loop with more to follow)
//   8    Rows      9  Columns     10  ScrollRows    11  Emulation
//   12   FastScroll on, with a receive backlog (two bytes)
//   13   ColorFilter   14  a Text write (length byte, bytes)
//   15   by the high nibble: 0 Backspace, 1 AutoScroll, 2 and 3 a vertical and a
//        horizontal scroll-bar request (code, two bytes of thumb), 4 SelStart and
//        5 SelLength (two bytes each), 6 SelText read and a paint of the window,
//        7 a mouse drag between two cells (four bytes)
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include <sanitizer/allocator_interface.h>

#include "control/base/export.h"
#include "control/base/values.h"
#include "control/terminal/screen.h"
#include "fuzz/fuzz_control.h"

namespace {

HCTL g_control = 0;                        // the control the steps act on
HCTL g_reused = 0;                         // the one that serves every input
ControlRecord g_fresh;                     // the record as the creation step left it
constexpr unsigned kCompareEvery = 4096;   // inputs between runs on a new control

// The properties the steps use, looked up by name once: every control of the
// class has the same list.
enum Prop {
  kRows,
  kColumns,
  kScrollRows,
  kEmulation,
  kFastScroll,
  kColorFilter,
  kText,
  kScrollText,
  kBackspace,
  kAutoScroll,
  kSelStart,
  kSelLength,
  kSelText,
  kPropCount
};
const char* const kPropNames[kPropCount] = {
    "Rows",       "Columns",   "ScrollRows", "Emulation", "FastScroll", "ColorFilter", "Text",
    "ScrollText", "Backspace", "AutoScroll", "SelStart",  "SelLength",  "SelText",
};
int g_prop[kPropCount];

[[noreturn]] void Fail(const char* what) {
  fprintf(stderr, "emulation_fuzz: %s\n", what);
  abort();
}

void Set(HCTL c, Prop p, const vbhost::Value& v) { vbhost::SetPropertyAt(c, g_prop[p], v); }
void SetNumber(Prop p, int32_t value) { Set(g_control, p, vbhost::Value::Num(value)); }
ERR Get(Prop p, vbhost::Value* v) { return vbhost::GetPropertyAt(g_control, g_prop[p], v); }

// Rows of a Text or ScrollText result: each ends in CR LF and holds at most columns bytes.
int CountRows(const std::string& text, int columns) {
  int rows = 0;
  size_t at = 0;
  while (at < text.size()) {
    size_t end = text.find("\r\n", at);
    if (end == std::string::npos) Fail("a row without CR LF");
    if (int(end - at) > columns) Fail("a row longer than Columns");
    at = end + 2;
    ++rows;
  }
  return rows;
}

void CheckAllocated(const uint8_t* p, int32_t cells, const char* what) {
  if (!p) return;
  if (!__sanitizer_get_ownership(p) || __sanitizer_get_allocated_size(p) < size_t(cells)) Fail(what);
}

// The scroll-back rows slide through a larger block: cells bytes from p lie in it.
void CheckInside(const uint8_t* p, const uint8_t* block, int32_t cells, const char* what) {
  if (!p && !block) return;
  if (!p || !block || !__sanitizer_get_ownership(block) || p < block ||
      size_t(p - block) + size_t(cells) > __sanitizer_get_allocated_size(block))
    Fail(what);
}

// The VT220 emulation's state, once it has followed the screen's size: margins on
// the screen, a tab flag per column and a changed-columns span per row, nothing
// left undrawn after a write, the main screen kept whole behind the alternate one.
void CheckVt220(const ControlRecord* r) {
  const vt220::State* s = r->vt220;
  if (!s || s->rows != r->Rows || s->cols != r->Columns) return;
  if (s->top < 0 || s->top > s->bottom || s->bottom >= r->Rows) Fail("VT220 margins outside the screen");
  if (s->tabs.size() != size_t(r->Columns)) Fail("VT220 tab stops do not match the columns");
  if (s->dirtyLeft.size() != size_t(r->Rows) || s->dirtyRight.size() != size_t(r->Rows))
    Fail("VT220 changed rows do not match the rows");
  if (s->dirtyFrom != s->dirtyTo) Fail("VT220 rows left undrawn");
  for (size_t i = 0; i < s->dirtyLeft.size(); ++i)
    if (s->dirtyLeft[i] != s->dirtyRight[i]) Fail("VT220 columns left undrawn");
  if (s->gl > 1 || s->utf8Len > 3) Fail("VT220 shift or UTF-8 state out of range");
  if (s->altActive && s->mainChars.size() != size_t(s->mainRows) * size_t(s->mainCols))
    Fail("VT220 main screen not kept whole");
}

void Check() {
  const ControlRecord* r = Rec(g_control);
  if (!r) Fail("the control is gone");
  if (r->Rows < 1 || r->Columns < 1 || int32_t(r->Rows) * r->Columns >= 65535) Fail("screen size out of limits");
  if (r->ScrollRows < 0) Fail("negative ScrollRows");
  if (r->escLen < 0 || r->escLen > kEscMax) Fail("escLen out of range");
  bool screen = r->screenChars != nullptr;
  if (screen != (r->screenAttrs != nullptr)) Fail("one screen buffer without the other");
  if (screen && (r->cursorRow < 0 || r->cursorRow >= r->Rows || r->cursorCol < 0 || r->cursorCol >= r->Columns))
    Fail("cursor outside the screen");
  CheckAllocated(r->screenChars, int32_t(r->Rows) * r->Columns, "screenChars smaller than the screen");
  CheckAllocated(r->screenAttrs, int32_t(r->Rows) * r->Columns, "screenAttrs smaller than the screen");
  CheckInside(r->scrollChars, r->scrollCharsBlock, int32_t(r->ScrollRows) * r->Columns,
              "scrollChars outside its block");
  CheckInside(r->scrollAttrs, r->scrollAttrsBlock, int32_t(r->ScrollRows) * r->Columns,
              "scrollAttrs outside its block");
}

// Whether a text read that gave e and text agrees with rows of columns cells
// (exactly that many rows, or at most): refused for memory only when the text
// could be longer than a host string holds.
bool TextAgrees(ERR e, const std::string& text, int rows, int columns, bool exactRows) {
  if (e == ERR_OUT_OF_MEMORY) return int64_t(rows) * (columns + 2) > 0xFFFF;
  if (e != 0) return false;
  const int n = CountRows(text, columns);
  return exactRows ? n == rows : n <= rows;
}

// The texts against the buffers' sizes: every cell is read.
void CheckTexts() {
  const ControlRecord* r = Rec(g_control);
  const bool screen = r->screenChars != nullptr, scroll = r->scrollChars != nullptr;
  const int rows = r->Rows, columns = r->Columns, scrollRows = r->ScrollRows;
  vbhost::Value v;
  ERR e = Get(kText, &v);
  if (screen ? !TextAgrees(e, v.text, rows, columns, true) : e != ERR_ACCESS) Fail("Text does not match the screen");
  e = Get(kScrollText, &v);
  if (scroll ? !TextAgrees(e, v.text, scrollRows, columns, false) : e != ERR_ACCESS)
    Fail("ScrollText does not match the scroll-back");
  CheckVt220(Rec(g_control));
}

// Back to the state of a new control, without creating one: the host numbers its
// controls with 16 bits, so a process can make only so many.
void Restore() {
  SetNumber(kEmulation, kEmulationVt100);
  SetNumber(kScrollRows, 0);
  SetNumber(kRows, 25);
  SetNumber(kColumns, 80);
  SetNumber(kColorFilter, 0);
  SetNumber(kBackspace, 0);
  SetNumber(kAutoScroll, 0);
  SetNumber(kSelStart, 0);
  fuzz::RestoreScreen(g_control, g_fresh);
}

HCTL CreateTerminal() {
  HCTL c = vbhost::CreateControl("VixComm", nullptr, false, 0, 0, 640, 400);
  if (!c) Fail("cannot create the control");
  return c;
}

void StartVt100(HCTL c) { Set(c, kEmulation, vbhost::Value::Num(kEmulationVt100)); }

HCTL NewControl() {
  HCTL c = CreateTerminal();
  StartVt100(c);
  return c;
}

void Init() {
  VBINITCC(VB_VERSION, 1);
  g_reused = g_control = CreateTerminal();
  for (int p = 0; p < kPropCount; ++p)
    if ((g_prop[p] = vbhost::PropertyIndex(g_reused, kPropNames[p])) < 0) Fail("a property the steps use is missing");
  StartVt100(g_reused);
  // Destroyed before the host's own state goes at exit, so that the control frees
  // its buffers and the leak check sees a clean process.
  atexit([] { vbhost::DestroyControl(g_reused); });
  g_fresh = *Rec(g_control);
}

// What an input leaves that a reset could have missed: the texts, the sizes,
// the cursor and the rendition.
std::string Outcome() {
  const ControlRecord* r = Rec(g_control);
  vbhost::Value text, scroll;
  Get(kText, &text);
  Get(kScrollText, &scroll);
  char state[160];
  snprintf(state, sizeof state, "%d %d %d %d | %d %d %d %d %d | ", r->Emulation, r->Rows, r->Columns, r->ScrollRows,
           r->cursorRow, r->cursorCol, r->currentAttr, r->escLen, r->autoWrap);
  return state + text.text + "|" + scroll.text;
}

using fuzz::Reader;

// A point in client pixels as a mouse message carries it.
LPARAM Point(Reader& in) {
  uint16_t x = uint16_t(in.Word());
  uint16_t y = uint16_t(in.Word());
  return LPARAM(uint32_t(x) | uint32_t(y) << 16);
}

// The display side: the view, the selection and painting.
void ViewOrSelection(uint8_t what, Reader& in) {
  HWND w = HostControlWindow(g_control);
  switch (what) {
    case 0:
      SetNumber(kBackspace, in.Byte() & 1);
      break;
    case 1:
      SetNumber(kAutoScroll, in.Byte() % 5);
      break;
    case 2:
    case 3: {
      WPARAM code = in.Byte() % 9;
      SendMessage(w, what == 2 ? WM_VSCROLL : WM_HSCROLL, code, LPARAM(uint16_t(in.Word())));
      break;
    }
    case 4:
      SetNumber(kSelStart, in.Word());
      break;
    case 5:
      SetNumber(kSelLength, in.Word());
      break;
    case 6: {
      vbhost::Value v;
      Get(kSelText, &v);
      InvalidateRect(w, nullptr, 0);
      UpdateWindow(w);
      break;
    }
    case 7: {
      // Points may lie outside the window: the mouse is captured while dragging.
      LPARAM from = Point(in), to = Point(in);
      SendMessage(w, WM_LBUTTONDOWN, 0, from);
      SendMessage(w, WM_MOUSEMOVE, MK_LBUTTON, to);
      SendMessage(w, WM_LBUTTONUP, 0, to);
      break;
    }
  }
}

void Run(const uint8_t* data, size_t size) {
  Reader in{data, size};
  Ctl c = MakeCtl(g_control);
  while (!in.empty()) {
    uint8_t command = in.Byte();
    uint8_t op = command & 0x0F;
    switch (op) {
      case 8:
        SetNumber(kRows, in.Byte() % 64 - 1);
        break;
      case 9:
        SetNumber(kColumns, in.Byte() * 2 - 2);
        break;
      case 10:
        SetNumber(kScrollRows, in.Byte() * 4 - 4);
        break;
      case 11:
        SetNumber(kEmulation, in.Byte() % 6);
        break;
      case 12: {
        SetNumber(kFastScroll, -1);
        uint16_t backlog = uint16_t(in.Byte() << 8);
        Rec(g_control)->receiveBacklog = uint16_t(backlog | in.Byte());
        break;
      }
      case 13:
        SetNumber(kColorFilter, in.Byte() % 3);
        break;
      case 14:
        Set(g_control, kText, vbhost::Value::Str(in.Bytes()));
        break;
      case 15:
        ViewOrSelection(uint8_t(command >> 4), in);
        break;
      default: {
        std::string bytes = in.Bytes();
        // 4-7 as the automatic loop shows a chunk with more to follow: Emulation 5
        // may draw it a frame later, or when the loop ends.
        WriteDisplayChunk(c, reinterpret_cast<const uint8_t*>(bytes.data()), uint16_t(bytes.size()),
                          (command & 4) != 0);
        break;
      }
    }
    Check();
    fuzz::Pump(g_control);
  }
  FinishDisplay(MakeCtl(g_control));
  CheckTexts();
}

}   // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (!g_reused) Init();
  Run(data, size);
  if (!fuzz::SameAsNewControl(
          kCompareEvery, [] { g_control = NewControl(); }, [&] { Run(data, size); }, Outcome,
          [] {
            vbhost::DestroyControl(g_control);
            g_control = g_reused;
          }))
    Fail("the reused control and a new one disagree");
  // Put back before the input ends, so that what it allocated is freed again
  // by the time the fuzzer counts allocations for its leak check.
  Restore();
  return 0;
}
