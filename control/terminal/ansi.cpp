// The ANSI interpreter: splits output into text and escape sequences, and runs
// the collected control sequences (RunCsi, shared with the VT100 interpreter).
// Answers to the host go out through the serial engine's SendToPort.
#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>

#include "control/serial/serial.h"
#include "control/terminal/emulations.h"
#include "control/terminal/escape.h"
#include "control/terminal/input.h"
#include "control/terminal/screen.h"

// ---- collecting ---------------------------------------------------------------------

bool BeginSequence(Ctl c, Input& in) {
  auto* esc = static_cast<const uint8_t*>(memchr(in.p, ESC, in.n));
  if (!esc) {
    TtyOutput(c, in.p, in.n);
    in.Skip(in.n);
    return false;
  }
  uint16_t text = uint16_t(esc - in.p);
  TtyOutput(c, in.p, text);
  in.Skip(uint16_t(text + 1));
  ControlRecord* r = c.rec();
  r->escLen = 1;
  r->escBuf[0] = ESC;
  return true;
}

Collected CollectSequence(ControlRecord* r, Input& in, const FinalSet& finals) {
  uint16_t k = 0;
  while (k < in.n && !finals[in.p[k]]) ++k;
  if (k == in.n) {
    // No final byte yet: keep the bytes while the sequence can still fit.
    if (r->escLen + in.n < kEscMax + 1) {
      memcpy(r->escBuf + r->escLen, in.p, in.n);
      r->escLen = int16_t(r->escLen + in.n);
    }
    in.Skip(in.n);
    return Collected::Open;
  }
  ++k;   // the final byte belongs to the sequence
  Collected result = Collected::Dropped;
  if (r->escLen + k < kEscMax + 1) {
    memcpy(r->escBuf + r->escLen, in.p, k);
    r->escLen = int16_t(r->escLen + k);
    result = Collected::Complete;
  }
  in.Skip(k);
  return result;
}

void AnsiWrite(Ctl c, const uint8_t* bytes, uint16_t count) {
  if (!c.rec()->screenChars) return;
  Input in{bytes, count};
  while (in.n > 0) {
    if (c.rec()->escLen == 0 && !BeginSequence(c, in)) return;   // TtyOutput repainted
    if (in.n == 0) break;
    Collected got = CollectSequence(c.rec(), in, kCsiFinals);
    if (got == Collected::Open) return;
    if (got == Collected::Complete) RunCsi(c);
    if (!c.alive()) return;   // an answer's OnComm handler may have destroyed the control
    c.rec()->escLen = 0;
  }
  RepaintCursorRow(c);
}

// ---- shared steps ---------------------------------------------------------------------

static bool UsesSetColours(const ControlRecord* r) {
  return r->Emulation == kEmulationVt100 || r->ColorFilter == kFilterBlackWhite;
}

int16_t NormalRendition(const ControlRecord* r) { return UsesSetColours(r) ? r->normalAttr : 7; }

uint8_t EraseAttr(const ControlRecord* r) {
  if (r->Emulation == kEmulationVt100) return uint8_t(r->reverseScreen ? r->reverseAttr : r->normalAttr);
  return uint8_t(r->currentAttr);
}

void RedrawWindow(Ctl c) {
  InvalidateRect(c.window, nullptr, 0);
  UpdateWindow(c.window);
}

void ClampCursor(ControlRecord* r, int32_t row, int32_t col) {
  r->cursorRow = int16_t(std::clamp<int32_t>(row, 0, r->Rows - 1));
  r->cursorCol = int16_t(std::clamp<int32_t>(col, 0, r->Columns - 1));
}

static void ResetCharsets(ControlRecord* r) { r->shiftIn = r->g0Set = r->g1Set = 1; }

// ---- parameters ------------------------------------------------------------------------

uint16_t ParseNumber(const uint8_t* p) {
  uint16_t v = 0, u = 0;
  for (const uint8_t* q = p;; ++q) {
    if (*q >= '0' && *q <= '9') {
      u = v;
      v = uint16_t(v * 10 + (*q - '0'));
    } else if (*q == 0x08) {
      if (q != p) v = u;   // takes back one digit, one level only
    } else {
      return v;
    }
  }
}

namespace {

// The collected sequence, zero-terminated: ESC, the byte after it, parameters, final.
struct Sequence {
  const uint8_t* buf;
  int len;
  uint8_t Final() const { return buf[len - 1]; }
  uint8_t Selector() const { return buf[len - 2]; }   // the one byte before the final
  const uint8_t* Params() const { return buf + 2; }
  // The bytes after the first ch, or null.
  const uint8_t* After(char ch) const {
    auto* at = static_cast<const uint8_t*>(memchr(buf, ch, size_t(len)));
    return at ? at + 1 : nullptr;
  }
  // Count of a cursor move: 1 without parameters, and 0 counts as 1.
  int32_t Count() const {
    uint16_t n = len <= 3 ? 1 : ParseNumber(Params());
    return n == 0 ? 1 : n;
  }
};

enum class Csi : uint8_t {
  None,
  CursorUp,
  CursorDown,
  CursorRight,
  CursorLeft,
  CursorPosition,
  EraseDisplay,
  EraseLine,
  SaveCursor,
  RestoreCursor,
  DeviceAttributes,
  TabClear,
  SetMode,
  ResetMode,
  Rendition,
  StatusReport,
};

// q (keyboard LEDs) and r (scrolling region) end a sequence but do nothing.
constexpr ByteAction<Csi> kCsiTable[] = {
    {'A', Csi::CursorUp},       {'B', Csi::CursorDown},     {'C', Csi::CursorRight},      {'D', Csi::CursorLeft},
    {'H', Csi::CursorPosition}, {'f', Csi::CursorPosition}, {'J', Csi::EraseDisplay},     {'K', Csi::EraseLine},
    {'s', Csi::SaveCursor},     {'u', Csi::RestoreCursor},  {'c', Csi::DeviceAttributes}, {'g', Csi::TabClear},
    {'h', Csi::SetMode},        {'l', Csi::ResetMode},      {'m', Csi::Rendition},        {'n', Csi::StatusReport},
};

constexpr std::array<Csi, 256> kCsiIndex = IndexByByte(kCsiTable);

enum class Sgr : uint8_t { Reset, Bright, Blink, Reverse, Conceal, Normal, Fore, Back };

constexpr std::array<Sgr, 48> IndexSgr() {
  std::array<Sgr, 48> index{};         // every value not listed resets
  index[1] = index[4] = Sgr::Bright;   // underline shows as bright
  index[5] = Sgr::Blink;
  index[7] = Sgr::Reverse;
  index[8] = Sgr::Conceal;
  index[22] = index[24] = index[25] = index[27] = Sgr::Normal;
  for (int v = 30; v <= 37; ++v) index[v] = Sgr::Fore;
  for (int v = 40; v <= 47; ++v) index[v] = Sgr::Back;
  return index;
}
constexpr std::array<Sgr, 48> kSgrIndex = IndexSgr();

// ANSI colour order to the control's colour index.
constexpr uint8_t kAnsiColour[8] = {0, 4, 2, 6, 1, 5, 3, 7};

uint8_t ApplyRendition(const ControlRecord* r, uint8_t a, uint16_t v) {
  bool colours = r->Emulation == kEmulationAnsi || r->ColorFilter != kFilterBlackWhite;
  switch (v < kSgrIndex.size() ? kSgrIndex[v] : Sgr::Reset) {
    case Sgr::Bright:
      return a | 0x08;
    case Sgr::Blink:
      return a | 0x80;
    case Sgr::Reverse:
      return uint8_t(UsesSetColours(r) ? r->reverseAttr : 0x70);
    case Sgr::Conceal:
      return uint8_t((a & 0xF0) | (a & (a >> 4) & 0x0F));
    case Sgr::Fore:
      return colours ? uint8_t((a & ~0x07) | kAnsiColour[v - 30]) : a;
    case Sgr::Back:
      return colours ? uint8_t((a & ~0x70) | kAnsiColour[v - 40] << 4) : a;
    case Sgr::Normal:
    case Sgr::Reset:
      break;
  }
  return uint8_t(NormalRendition(r));
}

// SGR: every parameter in turn, the first right after "ESC [", the others after each ";".
void SelectRendition(ControlRecord* r, const Sequence& s) {
  uint8_t a = uint8_t(r->currentAttr);
  for (const uint8_t* p = s.Params();; ++p) {
    a = ApplyRendition(r, a, ParseNumber(p));
    p = static_cast<const uint8_t*>(memchr(p, ';', size_t(s.buf + s.len - p)));
    if (!p) break;
  }
  r->currentAttr = a;
}

// Private modes (ESC [ ? n h / l); public modes do nothing.
void SetMode(Ctl c, const Sequence& s, bool set) {
  const uint8_t* after = s.After('?');
  if (!after) return;
  ControlRecord* r = c.rec();
  switch (ParseNumber(after)) {
    case 3:   // column mode: only clears the screen
      PushToScrollback(c, r->Rows);
      if (r->Emulation == kEmulationVt100) ResetCharsets(r);
      FillCells(c, 0, ScreenCells(r), uint8_t(r->reverseScreen ? r->reverseAttr : r->normalAttr));
      RedrawWindow(c);
      break;
    case 4:   // smooth scrolling
      r->SmoothScroll = set ? -1 : 0;
      r->FastScroll = set ? 0 : -1;
      break;
    case 5:   // reverse screen
      r->reverseScreen = set;
      r->currentAttr = UsesSetColours(r) ? (set ? r->reverseAttr : r->normalAttr) : 7;
      break;
    case 7:
      r->autoWrap = set;
      break;
  }
}

// ED and EL: the erased range in screen cells, [from, to).
void EraseDisplay(Ctl c, uint8_t selector) {
  ControlRecord* r = c.rec();
  int32_t from = CursorCell(r), to = ScreenCells(r);
  if (selector == '1') {
    from = 0;
    to = CursorCell(r) + 1;
  } else if (selector == '2') {
    PushToScrollback(c, r->Rows);
    from = 0;
    if (r->Emulation == kEmulationAnsi) r->cursorRow = r->cursorCol = 0;
    if (r->Emulation == kEmulationVt100) ResetCharsets(r);
    ClearSelection(c);
  }
  FillCells(c, from, to, EraseAttr(r));
  RedrawWindow(c);
}

void EraseLine(Ctl c, uint8_t selector) {
  ControlRecord* r = c.rec();
  int32_t from = selector == '1' || selector == '2' ? RowStart(r) : CursorCell(r);
  int32_t to = selector == '1' ? CursorCell(r) + 1 : RowStart(r) + r->Columns;
  FillCells(c, from, to, EraseAttr(r));   // drawn when the block ends
}

void CursorPosition(Ctl c, const Sequence& s) {
  ControlRecord* r = c.rec();
  const uint8_t* colText = s.After(';');
  int32_t row = std::max(int32_t(ParseNumber(s.Params())) - 1, 0);
  int32_t col = colText ? std::max(int32_t(ParseNumber(colText)) - 1, 0) : 0;
  if (row >= r->Rows || col >= r->Columns) return;   // out of range: ignored, not clamped
  if (row != r->cursorRow) RepaintCursorRow(c);
  r->cursorRow = int16_t(row);
  r->cursorCol = int16_t(col);
}

void SendText(Ctl c, const char* text) {
  SendToPort(c, reinterpret_cast<const uint8_t*>(text), uint16_t(strlen(text)));
}

constexpr char kDeviceAttributes[] = "\x1b[?1;0c";

void StatusReport(Ctl c, uint8_t selector) {
  ControlRecord* r = c.rec();
  if (selector == '6') {
    char answer[24];
    snprintf(answer, sizeof answer, "\x1b[%d;%dR", r->cursorRow + 1, r->cursorCol + 1);
    SendText(c, answer);
  } else if (selector == '5') {
    SendText(c, "\x1b[c");
  } else if (selector == '0') {
    SendText(c, kDeviceAttributes);
  }
}

}   // namespace

void RunCsi(Ctl c) {
  ControlRecord* r = c.rec();
  int len = r->escLen;
  if (len < 2) return;   // a lone ESC has no final byte
  r->escBuf[len] = 0;
  const Sequence s{r->escBuf, len};
  switch (kCsiIndex[s.Final()]) {
    case Csi::CursorUp:   // CUU
      RepaintCursorRow(c);
      ClampCursor(r, r->cursorRow - s.Count(), r->cursorCol);
      break;
    case Csi::CursorDown:   // CUD
      RepaintCursorRow(c);
      ClampCursor(r, r->cursorRow + s.Count(), r->cursorCol);
      break;
    case Csi::CursorRight:
      ClampCursor(r, r->cursorRow, r->cursorCol + s.Count());
      break;   // CUF
    case Csi::CursorLeft:
      ClampCursor(r, r->cursorRow, r->cursorCol - s.Count());
      break;   // CUB
    case Csi::CursorPosition:
      CursorPosition(c, s);
      break;   // CUP, HVP
    case Csi::EraseDisplay:
      EraseDisplay(c, s.Selector());
      break;   // ED
    case Csi::EraseLine:
      EraseLine(c, s.Selector());
      break;                // EL
    case Csi::SaveCursor:   // SCP; the attribute is not saved
      r->savedCol = r->cursorCol;
      r->savedRow = r->cursorRow;
      r->savedShiftIn = r->shiftIn, r->savedG0Set = r->g0Set, r->savedG1Set = r->g1Set;
      break;
    case Csi::RestoreCursor:   // RCP; the screen may have shrunk since the save
      RepaintCursorRow(c);
      ClampCursor(r, r->savedRow, r->savedCol);
      r->shiftIn = r->savedShiftIn, r->g0Set = r->savedG0Set, r->g1Set = r->savedG1Set;
      break;
    case Csi::DeviceAttributes:
      SendText(c, kDeviceAttributes);
      break;                // DA
    case Csi::TabClear: {   // TBC
      uint8_t selector = len < 3 ? '1' : s.Selector();
      if (selector == '3') {
        std::fill(std::begin(r->tabStops), std::end(r->tabStops), int16_t(0));
        r->tabStopsSet = 0;
      } else if (r->cursorCol < kTabStopCount) {
        r->tabStops[r->cursorCol] = 0;
      }
      break;
    }
    case Csi::SetMode:
      SetMode(c, s, true);
      break;   // SM
    case Csi::ResetMode:
      SetMode(c, s, false);
      break;   // RM
    case Csi::Rendition:
      SelectRendition(r, s);
      break;   // SGR
    case Csi::StatusReport:
      StatusReport(c, s.Selector());
      break;   // DSR
    case Csi::None:
      break;
  }
}
