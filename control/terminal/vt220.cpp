// The VT220 interpreter (Emulation 5): a byte-at-a-time parser of text, C0
// controls, escape and control sequences and control strings, with the dispatch
// of what it recognises. Text is decoded as UTF-8; control strings (DCS, OSC, APC,
// PM, SOS) are read up to ST or BEL and dropped, and so is every sequence it does
// not know, whole. Answers to the host go out through SendToPort.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <new>

#include "control/terminal/cells.h"
#include "control/terminal/display.h"
#include "control/terminal/escape.h"
#include "control/terminal/vt220.h"
#include "control/serial/serial.h"
#include "control/terminal/capture.h"
#include "control/terminal/emulations.h"
#include "control/terminal/render.h"

namespace vt220 {

State* StateOf(ControlRecord* r) {
  if (!r->vt220) {
    r->vt220 = new (std::nothrow) State;
    if (!r->vt220) return nullptr;
    ResetState(r, r->vt220);
  }
  if (r->vt220->rows != r->Rows || r->vt220->cols != r->Columns) FitToScreen(r, r->vt220);
  return r->vt220;
}

void Release(ControlRecord* r) {
  delete r->vt220;
  r->vt220 = nullptr;
}

void FitToScreen(ControlRecord* r, State* s) {
  s->top = 0;
  s->bottom = int16_t(std::max<int>(r->Rows - 1, 0));
  const size_t old = s->tabs.size(), cols = size_t(std::max<int>(r->Columns, 0));
  s->tabs.resize(cols, 0);
  s->dirtyLeft.assign(size_t(std::max<int>(r->Rows, 0)), 0);
  s->dirtyRight.assign(size_t(std::max<int>(r->Rows, 0)), 0);
  s->dirtyFrom = s->dirtyTo = 0;
  for (size_t i = std::max<size_t>(old, 1); i < cols; ++i) s->tabs[i] = i % 8 == 0;
  s->rows = r->Rows;
  s->cols = r->Columns;
  if (r->cursorCol != r->Columns - 1) s->pendingWrap = false;
}

// DECSTR's part of a reset; RIS does this and more.
static void SoftReset(ControlRecord* r, State* s) {
  s->caretHidden = false;
  s->insert = false;
  s->origin = false;
  s->autoWrap = true;
  s->keypad = false;
  s->cursorKeys = false;
  s->pendingWrap = false;
  s->top = 0;
  s->bottom = int16_t(std::max<int>(r->Rows - 1, 0));
  s->g[0] = s->g[1] = kAscii;
  s->gl = 0;
  s->pen = Pen{};
  s->saved = SavedCursor{};
  r->currentAttr = CurrentAttr(r, s);
}

void ResetState(ControlRecord* r, State* s) {
  s->parse = Parse::Ground;
  s->utf8Len = 0;
  s->newLine = false;
  s->bracketedPaste = false;
  s->screenReverse = false;
  s->savedAlt = SavedCursor{};
  s->altActive = false;
  s->mainChars.clear();
  s->mainCells.clear();
  s->mainAttrs.clear();
  s->tabs.clear();
  s->rows = s->cols = -1;
  FitToScreen(r, s);
  SoftReset(r, s);
}

}  // namespace vt220

using namespace vt220;

namespace {

constexpr uint8_t CAN = 0x18, SUB = 0x1A, BEL = 0x07;

// Answers: a VT220 with colour, and one of its firmware versions.
constexpr char kPrimaryAttributes[] = "\x1b[?62;22c";
constexpr char kSecondaryAttributes[] = "\x1b[>1;10;0c";

// Answers sent, by any control. An answer runs the host's OnComm handler, which
// may do anything to the control: the interpreter looks again after a sequence
// during which this changed.
unsigned g_answers = 0;

void Send(Ctl c, const char* text) {
  ++g_answers;
  SendToPort(c, reinterpret_cast<const uint8_t*>(text), uint16_t(strlen(text)));
}

// A numeric parameter: missing or 0 gives the default.
int Param(const State* s, int i, int fallback) {
  return i < s->nParams && s->params[i] != 0 ? s->params[i] : fallback;
}
int Selector(const State* s, int i) { return i < s->nParams ? s->params[i] : 0; }

void BeginSequence(State* s) {
  s->priv = 0;
  s->inter = 0;
  s->nInter = 0;
  s->nParams = 0;
  s->paramOverflow = false;
}

Charset CharsetOf(uint8_t final) {
  switch (final) {
    case '0': return kGraphics;
    case 'A': return kUk;
    default: return kAscii;
  }
}

void FullReset(Ctl c, State* s) {
  ControlRecord* r = c.rec();
  ResetState(r, s);
  ClearScreen(c, s);
  r = c.rec();
  MoveTo(r, s, 0, 0);
}

void EscDispatch(Ctl c, State* s, uint8_t final) {
  ControlRecord* r = c.rec();
  if (s->nInter) {
    switch (s->inter) {
      case '(': s->g[0] = CharsetOf(final); break;   // SCS; designating leaves the wrap alone
      case ')': s->g[1] = CharsetOf(final); break;
      case '#':
        if (final == '8') AlignmentPattern(c, s);   // DECALN
        break;
    }
    return;
  }
  switch (final) {
    case '7': SaveCursor(r, s, &s->saved); break;     // DECSC
    case '8': RestoreCursor(r, s, s->saved); break;   // DECRC
    case 'D': LineFeed(c, s); break;                  // IND
    case 'E':                                         // NEL
      LineFeed(c, s);
      c.rec()->cursorCol = 0;
      break;
    case 'H':   // HTS
      if (size_t(r->cursorCol) < s->tabs.size()) s->tabs[size_t(r->cursorCol)] = 1;
      break;
    case 'M': ReverseIndex(c, s); break;   // RI
    case 'c': FullReset(c, s); break;      // RIS
    case '=': s->keypad = true; break;     // DECKPAM
    case '>': s->keypad = false; break;    // DECKPNM
    case 'Z': Send(c, kPrimaryAttributes); break;   // DECID
  }
}

void SetAnsiMode(State* s, int mode, bool set) {
  if (mode == 4) s->insert = set;      // IRM
  if (mode == 20) s->newLine = set;    // LNM
}

void SetDecMode(Ctl c, State* s, int mode, bool set) {
  ControlRecord* r = c.rec();
  switch (mode) {
    case 1: s->cursorKeys = set; break;   // DECCKM
    case 3:                               // DECCOLM: the width stays, the screen clears
      s->top = 0;
      s->bottom = int16_t(r->Rows - 1);
      ClearScreen(c, s);
      MoveTo(c.rec(), s, 0, 0);
      break;
    case 5: SetScreenReverse(c, s, set); break;   // DECSCNM
    case 6:                                       // DECOM
      s->origin = set;
      MoveToOrigin(r, s, 0, 0);
      break;
    case 7:   // DECAWM
      s->autoWrap = set;
      if (!set) s->pendingWrap = false;
      break;
    case 25: s->caretHidden = !set; break;   // DECTCEM
    case 47:
    case 1047:
      if (set) EnterAltScreen(c, s, true);
      else LeaveAltScreen(c, s);
      break;
    case 1048:
      if (set) SaveCursor(r, s, &s->savedAlt);
      else RestoreCursor(r, s, s->savedAlt);
      break;
    case 1049:
      if (set) {
        SaveCursor(r, s, &s->savedAlt);
        EnterAltScreen(c, s, true);
      } else {
        LeaveAltScreen(c, s);
        RestoreCursor(c.rec(), s, s->savedAlt);
      }
      break;
    case 2004: s->bracketedPaste = set; break;
    // Mouse reporting, focus events, smooth scroll, auto-repeat, blinking caret and
    // the other modes an application may set are accepted and change nothing.
  }
}

// SGR 38 and 48: 5;n or 2;r;g;b after the code at i (with ';' or ':'). Returns the
// index of the last parameter used.
int ExtendedColour(const State* s, int i, int8_t* colour) {
  if (i + 1 >= s->nParams) return i;
  const int kind = s->params[i + 1];
  if (kind == 5 && i + 2 < s->nParams) {
    *colour = int8_t(Colour256(s->params[i + 2]));
    return i + 2;
  }
  if (kind == 2) {
    // The colon form may hold a colour-space number before the three values.
    int at = i + 2;
    if (s->subParams[i + 1] && i + 5 < s->nParams && s->subParams[i + 5]) ++at;
    if (at + 2 < s->nParams) {
      *colour = int8_t(NearestColour(std::min<int>(s->params[at], 255), std::min<int>(s->params[at + 1], 255),
                                     std::min<int>(s->params[at + 2], 255)));
      return at + 2;
    }
    return s->nParams - 1;
  }
  return i + 1;
}

void SelectRendition(ControlRecord* r, State* s) {
  Pen& p = s->pen;
  const int n = std::max(s->nParams, 1);
  for (int i = 0; i < n; ++i) {
    const int v = i < s->nParams ? s->params[i] : 0;
    if (i > 0 && s->subParams[i]) continue;   // sub-parameters of a code not known here
    switch (v) {
      case 0: p = Pen{}; break;
      case 1: p.bold = true; break;
      case 2: p.faint = true; break;
      case 3: p.italic = true; break;
      case 4: {   // 4:0 none, 4:2 double, 4:1 and the curly and dotted kinds single
        const int kind = i + 1 < s->nParams && s->subParams[i + 1] ? s->params[i + 1] : 1;
        p.underline = kind != 0 && kind != 2;
        p.doubleUnderline = kind == 2;
        break;
      }
      case 5: p.blink = true; break;
      case 6: p.rapidBlink = true; break;
      case 7: p.reverse = true; break;
      case 8: p.conceal = true; break;
      case 9: p.strike = true; break;
      case 21:
        p.underline = false;
        p.doubleUnderline = true;
        break;
      case 22: p.bold = p.faint = false; break;
      case 23: p.italic = false; break;
      case 24: p.underline = p.doubleUnderline = false; break;
      case 25: p.blink = p.rapidBlink = false; break;
      case 27: p.reverse = false; break;
      case 28: p.conceal = false; break;
      case 29: p.strike = false; break;
      case 38: i = ExtendedColour(s, i, &p.fg); break;
      case 39: p.fg = -1; break;
      case 48: i = ExtendedColour(s, i, &p.bg); break;
      case 49: p.bg = -1; break;
      default:
        if (v >= 30 && v <= 37) p.fg = int8_t(AnsiToIndex(v - 30));
        else if (v >= 40 && v <= 47) p.bg = int8_t(AnsiToIndex(v - 40));
        else if (v >= 90 && v <= 97) p.fg = int8_t(AnsiToIndex(v - 90 + 8));
        else if (v >= 100 && v <= 107) p.bg = int8_t(AnsiToIndex(v - 100 + 8));
        break;
    }
  }
  r->currentAttr = CurrentAttr(r, s);
}

void StatusReport(Ctl c, State* s, bool dec) {
  const ControlRecord* r = c.rec();
  const int which = Selector(s, 0);
  char answer[32];
  if (which == 6) {
    const int row = r->cursorRow + 1 - (s->origin ? s->top : 0);
    snprintf(answer, sizeof answer, dec ? "\x1b[?%d;%dR" : "\x1b[%d;%dR", row, r->cursorCol + 1);
    Send(c, answer);
  } else if (!dec && which == 5) {
    Send(c, "\x1b[0n");
  } else if (dec && which == 15) {
    Send(c, "\x1b[?13n");   // no printer
  } else if (dec && which == 25) {
    Send(c, "\x1b[?20n");   // user-defined keys unlocked
  } else if (dec && which == 26) {
    Send(c, "\x1b[?27;1n");   // North American keyboard
  }
}

void SetMargins(ControlRecord* r, State* s) {
  const int top = Param(s, 0, 1), bottom = std::min(Param(s, 1, r->Rows), int(r->Rows));
  if (top >= bottom) return;
  s->top = int16_t(top - 1);
  s->bottom = int16_t(bottom - 1);
  MoveToOrigin(r, s, 0, 0);
}

void CsiDispatch(Ctl c, State* s, uint8_t final) {
  ControlRecord* r = c.rec();
  const int n = Param(s, 0, 1);
  const int row = r->cursorRow, col = r->cursorCol;
  if (s->nInter) {
    if (s->inter == '!' && final == 'p') SoftReset(r, s);   // DECSTR
    return;   // DECSCL, DECSCA, DECRQM, DECSCUSR and the like: nothing
  }
  if (s->priv == '?') {
    switch (final) {
      case 'h':
      case 'l':
        for (int i = 0; i < std::max(s->nParams, 1); ++i) {
          SetDecMode(c, s, Selector(s, i), final == 'h');
          if (!c.alive()) return;
        }
        break;
      case 'n': StatusReport(c, s, true); break;
      case 'J': EraseInDisplay(c, s, Selector(s, 0)); break;   // DECSED: nothing is protected
      case 'K': EraseInLine(c, s, Selector(s, 0)); break;      // DECSEL
    }
    return;
  }
  if (s->priv == '>') {
    if (final == 'c' && Selector(s, 0) == 0) Send(c, kSecondaryAttributes);
    return;
  }
  if (s->priv) return;
  const int top = row >= s->top ? s->top : 0;
  const int bottom = row <= s->bottom ? s->bottom : r->Rows - 1;
  switch (final) {
    case '@': InsertChars(c, s, n); break;                                  // ICH
    case 'A': MoveTo(r, s, std::max(row - n, top), col); break;              // CUU
    case 'B': MoveTo(r, s, std::min(row + n, bottom), col); break;           // CUD
    case 'C': MoveTo(r, s, row, col + n); break;                             // CUF
    case 'D': MoveTo(r, s, row, col - n); break;                             // CUB
    case 'E': MoveTo(r, s, std::min(row + n, bottom), 0); break;             // CNL
    case 'F': MoveTo(r, s, std::max(row - n, top), 0); break;                // CPL
    case 'G':                                                                // CHA
    case '`': MoveTo(r, s, row, n - 1); break;                               // HPA
    case 'H':                                                                // CUP
    case 'f': MoveToOrigin(r, s, Param(s, 0, 1) - 1, Param(s, 1, 1) - 1); break;   // HVP
    case 'I': Tab(r, s, n); break;                                           // CHT
    case 'Z': Tab(r, s, -n); break;                                          // CBT
    case 'J': EraseInDisplay(c, s, Selector(s, 0)); break;                   // ED
    case 'K': EraseInLine(c, s, Selector(s, 0)); break;                      // EL
    case 'L': InsertLines(c, s, n); break;                                   // IL
    case 'M': DeleteLines(c, s, n); break;                                   // DL
    case 'P': DeleteChars(c, s, n); break;                                   // DCH
    case 'S': ScrollRegion(c, s, s->top, s->bottom, n); break;               // SU
    case 'T':                                                                // SD
      if (s->nParams <= 1) ScrollRegion(c, s, s->top, s->bottom, -n);
      break;
    case 'X': EraseChars(c, s, n); break;                                    // ECH
    case 'a': MoveTo(r, s, row, col + n); break;                             // HPR
    case 'b':                                                                // REP
      if (s->lastWidth) {
        const int times = std::min(n, int(r->Rows) * r->Columns);
        for (int i = 0; i < times; ++i) PutChar(c, s, s->lastChar, s->lastWidth);
      }
      break;
    case 'c':   // DA
      if (Selector(s, 0) == 0) Send(c, kPrimaryAttributes);
      break;
    case 'd': MoveToOrigin(r, s, n - 1, col); break;                         // VPA
    case 'e': MoveTo(r, s, std::min(row + n, int(r->Rows) - 1), col); break;  // VPR
    case 'g':                                                                // TBC
      if (Selector(s, 0) == 0 && size_t(col) < s->tabs.size()) s->tabs[size_t(col)] = 0;
      if (Selector(s, 0) == 3) std::fill(s->tabs.begin(), s->tabs.end(), uint8_t(0));
      break;
    case 'h':
    case 'l':
      for (int i = 0; i < std::max(s->nParams, 1); ++i) SetAnsiMode(s, Selector(s, i), final == 'h');
      break;
    case 'm': SelectRendition(r, s); break;   // SGR
    case 'n': StatusReport(c, s, false); break;   // DSR
    case 'r': SetMargins(r, s); break;        // DECSTBM
    case 's': SaveCursor(r, s, &s->saved); break;
    case 'u': RestoreCursor(r, s, s->saved); break;
    // t (window operations and title reports) and the rest: nothing.
  }
}

void SetCells(Cell* cells, const uint8_t* text, size_t n, Cell flags) {
  for (size_t i = 0; i < n; ++i) cells[i] = text[i] | flags;
}

bool SameCells(const Cell* cells, const uint8_t* text, size_t n, Cell flags) {
  for (size_t i = 0; i < n; ++i)
    if (cells[i] != (text[i] | flags)) return false;
  return true;
}

// Characters 0x20-0x7E through the invoked set. The common case, ASCII without
// insert mode, is copied a row's part at a time.
void PrintAscii(Ctl c, State* s, const uint8_t* text, size_t n) {
  const Charset set = s->g[s->gl];
  if (set != kAscii || s->insert) {
    for (size_t i = 0; i < n; ++i) PutChar(c, s, FromCharset(set, text[i]), 1);
    return;
  }
  while (n > 0) {
    ControlRecord* r = c.rec();
    if (s->pendingWrap) {
      s->pendingWrap = false;
      LineFeed(c, s);
      r = c.rec();
      r->cursorCol = 0;
    }
    const int col = r->cursorCol, room = r->Columns - col;
    uint8_t* chars = r->screenChars + size_t(r->cursorRow) * size_t(r->Columns) + size_t(col);
    uint8_t* attrs = r->screenAttrs + size_t(r->cursorRow) * size_t(r->Columns) + size_t(col);
    const uint8_t attr = uint8_t(r->currentAttr);
    Cell* cells = HasCells(r) ? r->screenCells + size_t(r->cursorRow) * size_t(r->Columns) + size_t(col) : nullptr;
    const Cell flags = PenFlags(s->pen);
    s->lastChar = text[n - 1];
    s->lastWidth = 1;
    // A row rewritten with what it holds already is not drawn again.
    const size_t k = std::min(size_t(room), n);
    SplitWide(r, s, r->cursorRow, col, col + int(k));
    if (memcmp(chars, text, k) != 0 || !AllAre(attrs, attr, k) || (!s->autoWrap && n > size_t(room)) ||
        (cells && !SameCells(cells, text, k, flags)))
      MarkDirtyColumns(s, r->cursorRow, col, col + int(k));
    if (size_t(room) > n) {
      memcpy(chars, text, n);
      memset(attrs, attr, n);
      if (cells) SetCells(cells, text, n, flags);
      r->cursorCol = int16_t(col + int(n));
      return;
    }
    if (!s->autoWrap) {
      // The last column takes every character that does not fit.
      memcpy(chars, text, size_t(room - 1));
      chars[room - 1] = text[n - 1];
      memset(attrs, attr, size_t(room));
      if (cells) {
        SetCells(cells, text, size_t(room - 1), flags);
        cells[room - 1] = text[n - 1] | flags;
      }
      r->cursorCol = int16_t(r->Columns - 1);
      return;
    }
    memcpy(chars, text, size_t(room));
    memset(attrs, attr, size_t(room));
    if (cells) SetCells(cells, text, size_t(room), flags);
    r->cursorCol = int16_t(r->Columns - 1);
    s->pendingWrap = true;
    text += room;
    n -= size_t(room);
  }
}

void PrintCode(Ctl c, State* s, uint32_t code, bool raw) {
  if (raw) {
    PutChar(c, s, FromFontCode(uint8_t(code), s->oemFont), 1, uint8_t(code));   // a byte of no UTF-8 sequence shows as itself
    return;
  }
  if (code < 0xA0) return;   // C1 controls as UTF-8 are not acted on
  const int width = CharWidth(code);
  if (width == 0) return;   // a combining mark adds nothing
  PutChar(c, s, code, width);
}

void FlushUtf8(Ctl c, State* s) {
  const int n = s->utf8Len;
  s->utf8Len = 0;
  for (int i = 0; i < n; ++i) PutChar(c, s, FromFontCode(s->utf8[i], s->oemFont), 1, s->utf8[i]);
}

void Execute(Ctl c, State* s, uint8_t b) {
  ControlRecord* r = c.rec();
  switch (b) {
    case 0x07: MessageBeep(UINT(-1)); break;
    case 0x08:   // BS: moves only, whatever Backspace says
      s->pendingWrap = false;
      if (r->cursorCol > 0) --r->cursorCol;
      break;
    case 0x09: Tab(r, s, 1); break;
    case 0x0A:
    case 0x0B:
    case 0x0C:
      LineFeed(c, s);
      if (s->newLine) c.rec()->cursorCol = 0;
      break;
    case 0x0D:
      s->pendingWrap = false;
      r->cursorCol = 0;
      break;
    case 0x0E: s->gl = 1; break;   // SO
    case 0x0F: s->gl = 0; break;   // SI
  }
}

// The first parameter of a sequence starts with its first digit or separator.
void FirstParameter(State* s) {
  if (s->nParams != 0) return;
  s->nParams = 1;
  s->params[0] = 0;
  s->subParams[0] = false;
}

// A digit of the current parameter; values stop at 65535.
void AddDigit(State* s, uint8_t d) {
  FirstParameter(s);
  uint16_t& v = s->params[s->nParams - 1];
  if (!s->paramOverflow) v = uint16_t(std::min(v * 10 + (d - '0'), 65535));
}

// A separator: ';' starts the next parameter, ':' a sub-parameter of the current one.
void NextParameter(State* s, bool sub) {
  FirstParameter(s);
  if (s->nParams < kMaxParams) {
    s->params[s->nParams] = 0;
    s->subParams[s->nParams] = sub;
    ++s->nParams;
  } else {
    s->paramOverflow = true;   // parameters past the last kept one are dropped
  }
}

// Parameter bytes (digits and ';') from p on, into the sequence's parameters as
// the CSI state takes them one by one; returns the first byte of another kind.
const uint8_t* ReadParameters(State* s, const uint8_t* p, const uint8_t* end) {
  for (; p < end; ++p) {
    const uint8_t d = *p;
    if (d >= '0' && d <= '9') AddDigit(s, d);
    else if (d == ';') NextParameter(s, false);
    else break;
  }
  return p;
}

}  // namespace

bool vt220::OemFont(const ControlRecord* r) {
  if (r->font == 0) return true;   // the stock OEM font
  LOGFONT lf{};
  return !GetObjectFont(FontOf(r), &lf) || lf.lfCharSet == OEM_CHARSET;
}

void Vt220Write(Ctl c, const uint8_t* bytes, uint16_t count) {
  ControlRecord* r = c.rec();
  if (!r->screenChars || !r->screenAttrs) return;
  State* s = StateOf(r);
  if (!s) return;
  s->oemFont = OemFont(r);
  r->cursorRow = int16_t(std::clamp<int>(r->cursorRow, 0, r->Rows - 1));
  r->cursorCol = int16_t(std::clamp<int>(r->cursorCol, 0, r->Columns - 1));

  // Text and controls outside sequences go to a Standard capture as they came.
  const uint8_t* textFrom = s->parse == Parse::Ground ? bytes : nullptr;
  auto captureTo = [&](const uint8_t* end) {
    if (textFrom && end > textFrom) CaptureBytes(c, 0, textFrom, uint16_t(end - textFrom));
    textFrom = nullptr;
  };

  const uint8_t* const end = bytes + count;
  bool dispatched = false;
  unsigned answers = g_answers;
  for (const uint8_t* p = bytes; p < end;) {
    const uint8_t b = *p;
    switch (s->parse) {
      case Parse::Ground:
        if (!textFrom) textFrom = p;
        if (b >= 0x20 && b < 0x7F) {
          if (s->utf8Len) FlushUtf8(c, s);
          const uint8_t* q = p + 1;
          while (q < end && *q >= 0x20 && *q < 0x7F) ++q;
          PrintAscii(c, s, p, size_t(q - p));
          p = q;
          continue;
        }
        if (b >= 0x80) {
          DecodeUtf8(s, b, [&](uint32_t code, bool raw) { PrintCode(c, s, code, raw); });
          break;
        }
        if (s->utf8Len) FlushUtf8(c, s);
        if (b == ESC) {
          captureTo(p);
          BeginSequence(s);
          if (p + 1 < end && p[1] == '[') {
            // CSI, the most common sequence: read whole here when it is all in this
            // block with no intermediate or sub-parameter; the CSI state goes on
            // from where this stops otherwise.
            s->parse = Parse::Csi;
            const uint8_t* q = p + 2;
            if (q < end && *q >= 0x3C && *q <= 0x3F) s->priv = *q++;
            q = ReadParameters(s, q, end);
            if (q < end && *q >= 0x40 && *q <= 0x7E) {
              s->parse = Parse::Ground;
              CsiDispatch(c, s, *q);
              dispatched = true;
              p = q;
              break;
            }
            p = q;
            continue;
          }
          s->parse = Parse::Escape;
        } else {
          Execute(c, s, b);
        }
        break;

      case Parse::Escape:
        if (b >= 0x20 && b <= 0x2F) {
          s->inter = b;
          s->nInter = 1;
          s->parse = Parse::EscInter;
        } else if (b == '[') {
          s->parse = Parse::Csi;
        } else if (b == ']' || b == 'P' || b == 'X' || b == '^' || b == '_') {
          s->parse = Parse::String;   // OSC, DCS, SOS, PM, APC
        } else if (b >= 0x30 && b <= 0x7E) {
          s->parse = Parse::Ground;
          EscDispatch(c, s, b);
          dispatched = true;
        } else if (b == CAN || b == SUB) {
          s->parse = Parse::Ground;
        } else if (b == ESC) {
          BeginSequence(s);
        } else if (b < 0x20) {
          Execute(c, s, b);
        } else if (b >= 0x80) {
          s->parse = Parse::Ground;   // not a sequence: the byte is text again
          continue;
        }
        break;

      case Parse::EscInter:
        if (b >= 0x20 && b <= 0x2F) {
          if (s->nInter < 255) ++s->nInter;
        } else if (b >= 0x30 && b <= 0x7E) {
          s->parse = Parse::Ground;
          EscDispatch(c, s, b);
          dispatched = true;
        } else if (b == CAN || b == SUB) {
          s->parse = Parse::Ground;
        } else if (b == ESC) {
          BeginSequence(s);
          s->parse = Parse::Escape;
        } else if (b < 0x20) {
          Execute(c, s, b);
        } else if (b >= 0x80) {
          s->parse = Parse::Ground;
          continue;
        }
        break;

      case Parse::Csi:
        if (!s->nInter && ((b >= '0' && b <= '9') || b == ';')) {
          // The parameters, the bulk of a sequence, without going round the loop
          // for each byte.
          const uint8_t* q = ReadParameters(s, p, end);
          p = q;
          if (q < end && *q >= 0x40 && *q <= 0x7E) {
            // and the final byte straight after them
            s->parse = Parse::Ground;
            CsiDispatch(c, s, *q);
            dispatched = true;
            break;
          }
          continue;
        }
        [[fallthrough]];
      case Parse::CsiIgnore:
        if (b >= 0x40 && b <= 0x7E) {
          const bool run = s->parse == Parse::Csi;
          s->parse = Parse::Ground;
          if (run) CsiDispatch(c, s, b);
          dispatched = run;
        } else if (b == CAN || b == SUB) {
          s->parse = Parse::Ground;
        } else if (b == ESC) {
          BeginSequence(s);
          s->parse = Parse::Escape;
        } else if (b < 0x20) {
          Execute(c, s, b);
        } else if (s->parse == Parse::CsiIgnore || b == 0x7F) {
          // dropped with the sequence
        } else if (b >= '0' && b <= '9') {
          if (s->nInter) {
            s->parse = Parse::CsiIgnore;
          } else {
            AddDigit(s, b);
          }
        } else if (b == ';' || b == ':') {
          if (s->nInter) {
            s->parse = Parse::CsiIgnore;
          } else {
            NextParameter(s, b == ':');
          }
        } else if (b >= 0x3C && b <= 0x3F) {
          // A private marker only as the first byte.
          if (s->nParams == 0 && !s->priv && !s->nInter) s->priv = b;
          else s->parse = Parse::CsiIgnore;
        } else if (b >= 0x20 && b <= 0x2F) {
          s->inter = s->nInter ? s->inter : b;
          if (s->nInter < 255) ++s->nInter;
        } else {
          s->parse = Parse::CsiIgnore;   // bytes above 0x7F in a sequence
        }
        break;

      case Parse::String:
        if (b == BEL || b == CAN || b == SUB) s->parse = Parse::Ground;
        else if (b == ESC) s->parse = Parse::StringEsc;
        break;

      case Parse::StringEsc:
        if (b == '\\') {
          s->parse = Parse::Ground;   // ST
        } else {
          // Another sequence begins: the string ended without its terminator.
          BeginSequence(s);
          s->parse = Parse::Escape;
          continue;
        }
        break;
    }
    ++p;
    if (dispatched) {
      dispatched = false;
      if (g_answers == answers) continue;
      // An answer's OnComm handler may have destroyed the control or changed its screen.
      answers = g_answers;
      if (!c.alive()) return;
      r = c.rec();
      s = r->vt220;
      if (!s || !r->screenChars) return;
      if (s->rows != r->Rows || s->cols != r->Columns) FitToScreen(r, s);
    }
  }
  captureTo(end);
  FlushDirty(c, s);
  ScrollViewToCursor(c, 0);
}

void ReleaseVt220(ControlRecord* r) { vt220::Release(r); }

bool Vt220CaretHidden(const ControlRecord* r) {
  return r->Emulation == kEmulationVt220 && r->vt220 && r->vt220->caretHidden;
}
