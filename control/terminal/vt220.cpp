// The VT220 interpreter (Emulation 5): a byte-at-a-time parser of text, C0
// controls, escape and control sequences and control strings, with the dispatch
// of what it recognises. Text is decoded as UTF-8; control strings (DCS, OSC, APC,
// PM, SOS) are read up to ST or BEL and dropped, and so is every sequence it does
// not know, whole. Answers to the host go out through SendToPort.
#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <new>

#include "control/base/line_messages.h"
#include "control/serial/serial.h"
#include "control/terminal/capture.h"
#include "control/terminal/cells.h"
#include "control/terminal/display.h"
#include "control/terminal/emulations.h"
#include "control/terminal/escape.h"
#include "control/terminal/render.h"
#include "control/terminal/screen.h"
#include "control/terminal/vt220.h"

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
  // Rows a flood changed and left to its next frame are of the old size: all of
  // the new screen is drawn with what changes next.
  const bool pending = s->dirtyFrom != s->dirtyTo;
  s->dirtyLeft.assign(size_t(std::max<int>(r->Rows, 0)), 0);
  s->dirtyRight.assign(size_t(std::max<int>(r->Rows, 0)), 0);
  s->dirtyFrom = s->dirtyTo = 0;
  for (size_t i = std::max<size_t>(old, 1); i < cols; ++i) s->tabs[i] = i % 8 == 0;
  s->rows = r->Rows;
  s->cols = r->Columns;
  if (pending) MarkAllDirty(r, s);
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
  s->mouseMode = 0;
  s->mouseSgr = s->focusEvents = false;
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

}   // namespace vt220

using namespace vt220;

namespace {

constexpr uint8_t CAN = 0x18, SUB = 0x1A, BEL = 0x07;
constexpr int16_t kWideColumns = 132, kNarrowColumns = 80;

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
int Param(const State* s, int i, int fallback) { return i < s->nParams && s->params[i] != 0 ? s->params[i] : fallback; }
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
    case '0':
      return kGraphics;
    case 'A':
      return kUk;
    default:
      return kAscii;
  }
}

void FullReset(Ctl c, State* s) {
  ControlRecord* r = c.rec();
  ResetState(r, s);
  ClearScreen(c, s);
  r = c.rec();
  MoveTo(r, s, 0, 0);
}

// ---- which sequence: rows of {final, private marker, intermediate} ----------------------
// A sequence is found by its final byte, its private marker and its first
// intermediate (0 for none) in these rows; what it does is in the dispatcher's
// switch. Rows with the final 0 take every final byte.

enum class EscOp : uint8_t { None, SCS0, SCS1, DECALN, DECSC, DECRC, IND, NEL, HTS, RI, RIS, DECKPAM, DECKPNM, DECID };

struct EscRow {
  uint8_t final, inter;
  EscOp op;
};

constexpr EscRow kEscRows[] = {
    {0, '(', EscOp::SCS0},  {0, ')', EscOp::SCS1}, {'8', '#', EscOp::DECALN}, {'7', 0, EscOp::DECSC},
    {'8', 0, EscOp::DECRC}, {'D', 0, EscOp::IND},  {'E', 0, EscOp::NEL},      {'H', 0, EscOp::HTS},
    {'M', 0, EscOp::RI},    {'c', 0, EscOp::RIS},  {'=', 0, EscOp::DECKPAM},  {'>', 0, EscOp::DECKPNM},
    {'Z', 0, EscOp::DECID},
};

EscOp FindEsc(const State* s, uint8_t final) {
  const uint8_t inter = s->nInter ? s->inter : 0;
  for (const EscRow& row : kEscRows)
    if (row.inter == inter && (row.final == final || row.final == 0)) return row.op;
  return EscOp::None;
}

void EscDispatch(Ctl c, State* s, uint8_t final) {
  ControlRecord* r = c.rec();
  switch (FindEsc(s, final)) {
    case EscOp::None:
      break;
    case EscOp::SCS0:
      s->g[0] = CharsetOf(final);
      break;   // designating leaves the wrap alone
    case EscOp::SCS1:
      s->g[1] = CharsetOf(final);
      break;
    case EscOp::DECALN:
      AlignmentPattern(c, s);
      break;
    case EscOp::DECSC:
      SaveCursor(r, s, &s->saved);
      break;
    case EscOp::DECRC:
      RestoreCursor(r, s, s->saved);
      break;
    case EscOp::IND:
      LineFeed(c, s);
      break;
    case EscOp::NEL:
      LineFeed(c, s);
      c.rec()->cursorCol = 0;
      break;
    case EscOp::HTS:
      if (size_t(r->cursorCol) < s->tabs.size()) s->tabs[size_t(r->cursorCol)] = 1;
      break;
    case EscOp::RI:
      ReverseIndex(c, s);
      break;
    case EscOp::RIS:
      FullReset(c, s);
      break;
    case EscOp::DECKPAM:
      s->keypad = true;
      break;
    case EscOp::DECKPNM:
      s->keypad = false;
      break;
    case EscOp::DECID:
      Send(c, kPrimaryAttributes);
      break;
  }
}

void SetAnsiMode(State* s, int mode, bool set) {
  if (mode == 4) s->insert = set;     // IRM
  if (mode == 20) s->newLine = set;   // LNM
}

// DECCOLM: 132 columns or 80 when the user allows it ([VT220] ColumnMode=1 in
// win.ini, off as on most terminals), else the width stays; either way the
// screen clears, the margins reset and the cursor goes home.
void ColumnMode(Ctl c, State* s, bool wide) {
  if (GetPrivateProfileInt("VT220", "ColumnMode", 0, "win.ini") != 0) {
    const int16_t columns = wide ? kWideColumns : kNarrowColumns;
    if (c.rec()->Columns != columns && ResizeScreen(c, columns, c.rec()->Rows) == 0) {
      if (!c.alive()) return;
      FitToScreen(c.rec(), s);
      FillCells(c, 0, int32_t(c.rec()->Rows) * c.rec()->Columns, EraseAttr(c.rec(), s));
      InvalidateRect(c.window, nullptr, false);
      // Posted: the host's fitting may resize the screen again, which must not
      // happen in the middle of this sequence.
      if (HWND host = GetParent(c.window)) PostMessage(host, CM_COLUMNSCHANGED, 0, 0);
    }
  }
  ControlRecord* r = c.rec();
  s->top = 0;
  s->bottom = int16_t(r->Rows - 1);
  ClearScreen(c, s);
  MoveTo(c.rec(), s, 0, 0);
}

void SetDecMode(Ctl c, State* s, int mode, bool set) {
  ControlRecord* r = c.rec();
  switch (mode) {
    case 1:
      s->cursorKeys = set;
      break;   // DECCKM
    case 3:
      ColumnMode(c, s, set);
      break;   // DECCOLM
    case 5:
      SetScreenReverse(c, s, set);
      break;   // DECSCNM
    case 6:    // DECOM
      s->origin = set;
      MoveToOrigin(r, s, 0, 0);
      break;
    case 7:   // DECAWM
      s->autoWrap = set;
      if (!set) s->pendingWrap = false;
      break;
    case 25:
      s->caretHidden = !set;
      break;   // DECTCEM
    case 47:
    case 1047:
      if (set)
        EnterAltScreen(c, s, true);
      else
        LeaveAltScreen(c, s);
      break;
    case 1048:
      if (set)
        SaveCursor(r, s, &s->savedAlt);
      else
        RestoreCursor(r, s, s->savedAlt);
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
    case 2004:
      s->bracketedPaste = set;
      break;
    case 9:
    case 1000:
    case 1002:
    case 1003:
      if (set)
        s->mouseMode = uint16_t(mode);
      else if (s->mouseMode == mode)
        s->mouseMode = 0;
      s->mouseRow = s->mouseCol = -1;
      break;
    case 1004:
      s->focusEvents = set;
      break;
    case 1006:
      s->mouseSgr = set;
      break;
      // Smooth scroll, auto-repeat, blinking caret and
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
      case 0:
        p = Pen{};
        break;
      case 1:
        p.bold = true;
        break;
      case 2:
        p.faint = true;
        break;
      case 3:
        p.italic = true;
        break;
      case 4: {   // 4:0 none, 4:2 double, 4:1 and the curly and dotted kinds single
        const int kind = i + 1 < s->nParams && s->subParams[i + 1] ? s->params[i + 1] : 1;
        p.underline = kind != 0 && kind != 2;
        p.doubleUnderline = kind == 2;
        break;
      }
      case 5:
        p.blink = true;
        break;
      case 6:
        p.rapidBlink = true;
        break;
      case 7:
        p.reverse = true;
        break;
      case 8:
        p.conceal = true;
        break;
      case 9:
        p.strike = true;
        break;
      case 21:
        p.underline = false;
        p.doubleUnderline = true;
        break;
      case 22:
        p.bold = p.faint = false;
        break;
      case 23:
        p.italic = false;
        break;
      case 24:
        p.underline = p.doubleUnderline = false;
        break;
      case 25:
        p.blink = p.rapidBlink = false;
        break;
      case 27:
        p.reverse = false;
        break;
      case 28:
        p.conceal = false;
        break;
      case 29:
        p.strike = false;
        break;
      case 38:
        i = ExtendedColour(s, i, &p.fg);
        break;
      case 39:
        p.fg = -1;
        break;
      case 48:
        i = ExtendedColour(s, i, &p.bg);
        break;
      case 49:
        p.bg = -1;
        break;
      default:
        if (v >= 30 && v <= 37)
          p.fg = int8_t(AnsiToIndex(v - 30));
        else if (v >= 40 && v <= 47)
          p.bg = int8_t(AnsiToIndex(v - 40));
        else if (v >= 90 && v <= 97)
          p.fg = int8_t(AnsiToIndex(v - 90 + 8));
        else if (v >= 100 && v <= 107)
          p.bg = int8_t(AnsiToIndex(v - 100 + 8));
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

enum class CsiOp : uint8_t {
  None,
  ICH,
  CUU,
  CUD,
  CUF,
  CUB,
  CNL,
  CPL,
  CHA,
  CUP,
  CHT,
  CBT,
  ED,
  EL,
  IL,
  DL,
  DCH,
  SU,
  SD,
  ECH,
  HPR,
  REP,
  DA,
  VPA,
  VPR,
  TBC,
  SM,
  RM,
  SGR,
  DSR,
  DECSTBM,
  SCOSC,
  SCORC,
  DECSET,
  DECRST,
  DECDSR,
  DECSED,
  DECSEL,
  DA2,
  DECSTR,
};

struct CsiRow {
  uint8_t final, priv, inter;
  CsiOp op;
};

// DECSCL, DECSCA, DECRQM, DECSCUSR, the window operations (t) and the rest are
// in no row: nothing.
constexpr CsiRow kCsiRows[] = {
    {'@', 0, 0, CsiOp::ICH},      {'A', 0, 0, CsiOp::CUU},      {'B', 0, 0, CsiOp::CUD},
    {'C', 0, 0, CsiOp::CUF},      {'D', 0, 0, CsiOp::CUB},      {'E', 0, 0, CsiOp::CNL},
    {'F', 0, 0, CsiOp::CPL},      {'G', 0, 0, CsiOp::CHA},      {'`', 0, 0, CsiOp::CHA},   // HPA
    {'H', 0, 0, CsiOp::CUP},      {'f', 0, 0, CsiOp::CUP},      {'I', 0, 0, CsiOp::CHT},   // HVP
    {'Z', 0, 0, CsiOp::CBT},      {'J', 0, 0, CsiOp::ED},       {'K', 0, 0, CsiOp::EL},
    {'L', 0, 0, CsiOp::IL},       {'M', 0, 0, CsiOp::DL},       {'P', 0, 0, CsiOp::DCH},
    {'S', 0, 0, CsiOp::SU},       {'T', 0, 0, CsiOp::SD},       {'X', 0, 0, CsiOp::ECH},
    {'a', 0, 0, CsiOp::HPR},      {'b', 0, 0, CsiOp::REP},      {'c', 0, 0, CsiOp::DA},
    {'d', 0, 0, CsiOp::VPA},      {'e', 0, 0, CsiOp::VPR},      {'g', 0, 0, CsiOp::TBC},
    {'h', 0, 0, CsiOp::SM},       {'l', 0, 0, CsiOp::RM},       {'m', 0, 0, CsiOp::SGR},
    {'n', 0, 0, CsiOp::DSR},      {'r', 0, 0, CsiOp::DECSTBM},  {'s', 0, 0, CsiOp::SCOSC},
    {'u', 0, 0, CsiOp::SCORC},    {'h', '?', 0, CsiOp::DECSET}, {'l', '?', 0, CsiOp::DECRST},
    {'n', '?', 0, CsiOp::DECDSR}, {'J', '?', 0, CsiOp::DECSED}, {'K', '?', 0, CsiOp::DECSEL},
    {'c', '>', 0, CsiOp::DA2},    {'p', 0, '!', CsiOp::DECSTR},
};

// The rows as one lookup by private marker (none, ?, >, another), intermediate
// (none, !, another) and final byte. With an intermediate the marker does not count.
constexpr int PrivClass(uint8_t priv) { return priv == 0 ? 0 : priv == '?' ? 1 : priv == '>' ? 2 : 3; }
constexpr int InterClass(uint8_t inter) { return inter == 0 ? 0 : inter == '!' ? 1 : 2; }

constexpr std::array<std::array<std::array<CsiOp, 63>, 3>, 4> kCsiTable = [] {
  std::array<std::array<std::array<CsiOp, 63>, 3>, 4> t{};
  for (const CsiRow& row : kCsiRows)
    for (int priv = 0; priv < 4; ++priv)
      if (row.inter ? true : priv == PrivClass(row.priv))
        t[size_t(priv)][size_t(InterClass(row.inter))][size_t(row.final - 0x40)] = row.op;
  return t;
}();

CsiOp FindCsi(const State* s, uint8_t final) {
  if (final < 0x40 || final > 0x7E) return CsiOp::None;
  return kCsiTable[size_t(PrivClass(s->priv))][size_t(InterClass(s->nInter ? s->inter : 0))][size_t(final - 0x40)];
}

void CsiDispatch(Ctl c, State* s, uint8_t final) {
  ControlRecord* r = c.rec();
  const int n = Param(s, 0, 1);
  const int row = r->cursorRow, col = r->cursorCol;
  // Cursor moves up and down stop at the margins when they start inside them.
  const int top = row >= s->top ? s->top : 0;
  const int bottom = row <= s->bottom ? s->bottom : r->Rows - 1;
  switch (FindCsi(s, final)) {
    case CsiOp::None:
      break;
    case CsiOp::ICH:
      InsertChars(c, s, n);
      break;
    case CsiOp::CUU:
      MoveTo(r, s, std::max(row - n, top), col);
      break;
    case CsiOp::CUD:
      MoveTo(r, s, std::min(row + n, bottom), col);
      break;
    case CsiOp::CUF:
      MoveTo(r, s, row, col + n);
      break;
    case CsiOp::CUB:
      MoveTo(r, s, row, col - n);
      break;
    case CsiOp::CNL:
      MoveTo(r, s, std::min(row + n, bottom), 0);
      break;
    case CsiOp::CPL:
      MoveTo(r, s, std::max(row - n, top), 0);
      break;
    case CsiOp::CHA:
      MoveTo(r, s, row, n - 1);
      break;
    case CsiOp::CUP:
      MoveToOrigin(r, s, Param(s, 0, 1) - 1, Param(s, 1, 1) - 1);
      break;
    case CsiOp::CHT:
      Tab(r, s, n);
      break;
    case CsiOp::CBT:
      Tab(r, s, -n);
      break;
    case CsiOp::ED:
    case CsiOp::DECSED:
      EraseInDisplay(c, s, Selector(s, 0));
      break;   // nothing is protected
    case CsiOp::EL:
    case CsiOp::DECSEL:
      EraseInLine(c, s, Selector(s, 0));
      break;
    case CsiOp::IL:
      InsertLines(c, s, n);
      break;
    case CsiOp::DL:
      DeleteLines(c, s, n);
      break;
    case CsiOp::DCH:
      DeleteChars(c, s, n);
      break;
    case CsiOp::SU:
      ScrollRegion(c, s, s->top, s->bottom, n);
      break;
    case CsiOp::SD:
      if (s->nParams <= 1) ScrollRegion(c, s, s->top, s->bottom, -n);
      break;
    case CsiOp::ECH:
      EraseChars(c, s, n);
      break;
    case CsiOp::HPR:
      MoveTo(r, s, row, col + n);
      break;
    case CsiOp::REP:
      if (s->lastWidth) {
        const int times = std::min(n, int(r->Rows) * r->Columns);
        for (int i = 0; i < times; ++i) PutChar(c, s, s->lastChar, s->lastWidth);
      }
      break;
    case CsiOp::DA:
      if (Selector(s, 0) == 0) Send(c, kPrimaryAttributes);
      break;
    case CsiOp::VPA:
      MoveToOrigin(r, s, n - 1, col);
      break;
    case CsiOp::VPR:
      MoveTo(r, s, std::min(row + n, int(r->Rows) - 1), col);
      break;
    case CsiOp::TBC:
      if (Selector(s, 0) == 0 && size_t(col) < s->tabs.size()) s->tabs[size_t(col)] = 0;
      if (Selector(s, 0) == 3) std::fill(s->tabs.begin(), s->tabs.end(), uint8_t(0));
      break;
    case CsiOp::SM:
    case CsiOp::RM:
      for (int i = 0; i < std::max(s->nParams, 1); ++i) SetAnsiMode(s, Selector(s, i), final == 'h');
      break;
    case CsiOp::SGR:
      SelectRendition(r, s);
      break;
    case CsiOp::DSR:
      StatusReport(c, s, false);
      break;
    case CsiOp::DECSTBM:
      SetMargins(r, s);
      break;
    case CsiOp::SCOSC:
      SaveCursor(r, s, &s->saved);
      break;
    case CsiOp::SCORC:
      RestoreCursor(r, s, s->saved);
      break;
    case CsiOp::DECSET:
    case CsiOp::DECRST:
      for (int i = 0; i < std::max(s->nParams, 1); ++i) {
        SetDecMode(c, s, Selector(s, i), final == 'h');
        if (!c.alive()) return;
      }
      break;
    case CsiOp::DECDSR:
      StatusReport(c, s, true);
      break;
    case CsiOp::DA2:
      if (Selector(s, 0) == 0) Send(c, kSecondaryAttributes);
      break;
    case CsiOp::DECSTR:
      SoftReset(r, s);
      break;
  }
}

// Two cells to a word: text arrives in long runs.
void SetCells(Cell* cells, const uint8_t* text, size_t n, Cell flags) {
  const uint64_t flags2 = uint64_t(flags) << 32 | flags;
  size_t i = 0;
  for (; i + 2 <= n; i += 2) {
    const uint64_t two = (uint64_t(text[i + 1]) << 32 | text[i]) | flags2;
    std::memcpy(cells + i, &two, sizeof two);
  }
  if (i < n) cells[i] = text[i] | flags;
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
    PutChar(c, s, FromFontCode(uint8_t(code), s->oemFont), 1,
            uint8_t(code));   // a byte of no UTF-8 sequence shows as itself
    return;
  }
  if (code < 0xA0) return;   // C1 controls as UTF-8 are not acted on
  const int width = CharWidth(code);
  if (width == 0) {
    CombineWithPrevious(c, s, code);
    return;
  }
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
    case 0x07:
      MessageBeep(UINT(-1));
      break;
    case 0x08:   // BS: moves only, whatever Backspace says
      s->pendingWrap = false;
      if (r->cursorCol > 0) --r->cursorCol;
      break;
    case 0x09:
      Tab(r, s, 1);
      break;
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
    case 0x0E:
      s->gl = 1;
      break;   // SO
    case 0x0F:
      s->gl = 0;
      break;   // SI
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
    if (d >= '0' && d <= '9')
      AddDigit(s, d);
    else if (d == ';')
      NextParameter(s, false);
    else
      break;
  }
  return p;
}

}   // namespace

bool vt220::OemFont(const ControlRecord* r) {
  if (r->font == 0) return true;   // the stock OEM font
  LOGFONT lf{};
  return !GetObjectFont(FontOf(r), &lf) || lf.lfCharSet == OEM_CHARSET;
}

namespace {

// ---- the parser's table ---------------------------------------------------------------
// What a byte does in each state, in the style of a DEC parser: rows of {state,
// byte range, action, next state}, later rows over earlier ones, made into one
// lookup per state and byte. What each action does is in Vt220Write's switch.
enum class Act : uint8_t {
  Ignore,       // nothing but the state change
  Print,        // a run of 0x20-0x7E
  Utf8,         // a byte of UTF-8 text
  Execute,      // a C0 control
  Escape,       // ESC: a sequence begins (and a CSI may be read whole at once)
  EscCollect,   // the first intermediate of an escape sequence
  EscCount,     // a further intermediate
  EscDispatch,
  Digit,        // CSI parameters (read whole at once while they last)
  Separator,    // ';' or ':'
  Private,      // a private marker, only as the first byte
  CsiCollect,   // an intermediate
  CsiDispatch,
  Reread,    // the byte belongs to no sequence: read again in the next state
  Restart,   // ESC then a byte other than '\': that byte starts a sequence
};

struct Transition {
  Parse state;
  uint8_t from, to;   // both included
  Act act;
  Parse next;
};

constexpr Parse kSequenceStates[] = {Parse::Escape, Parse::EscInter, Parse::Csi, Parse::CsiIgnore};

constexpr Transition kTransitions[] = {
    {Parse::Ground, 0x00, 0x1F, Act::Execute, Parse::Ground},
    {Parse::Ground, ESC, ESC, Act::Escape, Parse::Escape},
    {Parse::Ground, 0x20, 0x7E, Act::Print, Parse::Ground},
    {Parse::Ground, 0x7F, 0x7F, Act::Execute, Parse::Ground},
    {Parse::Ground, 0x80, 0xFF, Act::Utf8, Parse::Ground},

    {Parse::Escape, 0x20, 0x2F, Act::EscCollect, Parse::EscInter},
    {Parse::Escape, 0x30, 0x7E, Act::EscDispatch, Parse::Ground},
    {Parse::Escape, '[', '[', Act::Ignore, Parse::Csi},
    {Parse::Escape, ']', ']', Act::Ignore, Parse::String},   // OSC
    {Parse::Escape, 'P', 'P', Act::Ignore, Parse::String},   // DCS
    {Parse::Escape, 'X', 'X', Act::Ignore, Parse::String},   // SOS
    {Parse::Escape, '^', '^', Act::Ignore, Parse::String},   // PM
    {Parse::Escape, '_', '_', Act::Ignore, Parse::String},   // APC
    {Parse::Escape, 0x80, 0xFF, Act::Reread, Parse::Ground},

    {Parse::EscInter, 0x20, 0x2F, Act::EscCount, Parse::EscInter},
    {Parse::EscInter, 0x30, 0x7E, Act::EscDispatch, Parse::Ground},
    {Parse::EscInter, 0x80, 0xFF, Act::Reread, Parse::Ground},

    {Parse::Csi, 0x20, 0x2F, Act::CsiCollect, Parse::Csi},
    {Parse::Csi, '0', '9', Act::Digit, Parse::Csi},
    {Parse::Csi, ':', ';', Act::Separator, Parse::Csi},
    {Parse::Csi, 0x3C, 0x3F, Act::Private, Parse::Csi},
    {Parse::Csi, 0x40, 0x7E, Act::CsiDispatch, Parse::Ground},
    {Parse::Csi, 0x80, 0xFF, Act::Ignore, Parse::CsiIgnore},

    {Parse::CsiIgnore, 0x20, 0x3F, Act::Ignore, Parse::CsiIgnore},
    {Parse::CsiIgnore, 0x40, 0x7E, Act::Ignore, Parse::Ground},
    {Parse::CsiIgnore, 0x80, 0xFF, Act::Ignore, Parse::CsiIgnore},

    {Parse::String, 0x00, 0xFF, Act::Ignore, Parse::String},
    {Parse::String, BEL, BEL, Act::Ignore, Parse::Ground},
    {Parse::String, CAN, CAN, Act::Ignore, Parse::Ground},
    {Parse::String, SUB, SUB, Act::Ignore, Parse::Ground},
    {Parse::String, ESC, ESC, Act::Ignore, Parse::StringEsc},

    {Parse::StringEsc, 0x00, 0xFF, Act::Restart, Parse::Escape},
    {Parse::StringEsc, '\\', '\\', Act::Ignore, Parse::Ground},   // ST
};

// In every state of a sequence: C0 controls act at once, CAN and SUB cancel the
// sequence, ESC starts another, DEL is dropped. These come first; the rows
// above override them where a state says otherwise.
constexpr Transition kAnywhere[] = {
    {Parse::Ground, 0x00, 0x1F, Act::Execute, Parse::Ground},   // state: each sequence state; next: stay
    {Parse::Ground, CAN, CAN, Act::Ignore, Parse::Ground},
    {Parse::Ground, SUB, SUB, Act::Ignore, Parse::Ground},
    {Parse::Ground, ESC, ESC, Act::Escape, Parse::Escape},
    {Parse::Ground, 0x7F, 0x7F, Act::Ignore, Parse::Ground},   // next: stay
};

struct Entry {
  Act act;
  Parse next;
};

constexpr int kStates = int(Parse::StringEsc) + 1;

constexpr std::array<std::array<Entry, 256>, kStates> kTable = [] {
  std::array<std::array<Entry, 256>, kStates> t{};
  for (Parse state : kSequenceStates)
    for (const Transition& a : kAnywhere) {
      const bool stay = a.act == Act::Execute || a.from == 0x7F;
      for (int b = a.from; b <= a.to; ++b) t[size_t(state)][size_t(b)] = {a.act, stay ? state : a.next};
    }
  for (const Transition& row : kTransitions)
    for (int b = row.from; b <= row.to; ++b) t[size_t(row.state)][size_t(b)] = {row.act, row.next};
  return t;
}();

// A CSI's parameters from q on, and its final byte when it follows them in this
// block: most sequences are read whole here. Returns where reading stopped (after
// the final byte when there was one, and the state is Ground again then).
const uint8_t* ReadCsi(Ctl c, State* s, const uint8_t* q, const uint8_t* end, bool* dispatched) {
  q = ReadParameters(s, q, end);
  if (q < end && *q >= 0x40 && *q <= 0x7E) {
    s->parse = Parse::Ground;
    CsiDispatch(c, s, *q);
    *dispatched = true;
    return q + 1;
  }
  return q;
}

}   // namespace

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
    if (s->parse == Parse::Ground && !textFrom) textFrom = p;
    const Entry e = kTable[size_t(s->parse)][b];
    s->parse = e.next;
    const uint8_t* next = p + 1;
    switch (e.act) {
      case Act::Ignore:
        break;
      case Act::Print: {
        if (s->utf8Len) FlushUtf8(c, s);
        while (next < end && *next >= 0x20 && *next < 0x7F) ++next;
        PrintAscii(c, s, p, size_t(next - p));
        break;
      }
      case Act::Utf8:
        DecodeUtf8(s, b, [&](uint32_t code, bool raw) { PrintCode(c, s, code, raw); });
        break;
      case Act::Execute:
        if (s->utf8Len) FlushUtf8(c, s);
        Execute(c, s, b);
        break;
      case Act::Escape:
        if (s->utf8Len) FlushUtf8(c, s);
        captureTo(p);
        BeginSequence(s);
        if (next < end && *next == '[') {
          s->parse = Parse::Csi;
          const uint8_t* q = next + 1;
          if (q < end && *q >= 0x3C && *q <= 0x3F) s->priv = *q++;
          next = ReadCsi(c, s, q, end, &dispatched);
        }
        break;
      case Act::EscCollect:
        s->inter = b;
        s->nInter = 1;
        break;
      case Act::EscCount:
        if (s->nInter < 255) ++s->nInter;
        break;
      case Act::EscDispatch:
        EscDispatch(c, s, b);
        dispatched = true;
        break;
      case Act::Digit:
      case Act::Separator:
        if (s->nInter) {
          s->parse = Parse::CsiIgnore;
        } else if (b == ':') {
          NextParameter(s, true);
        } else {
          next = ReadCsi(c, s, p, end, &dispatched);
        }
        break;
      case Act::Private:
        if (s->nParams == 0 && !s->priv && !s->nInter)
          s->priv = b;
        else
          s->parse = Parse::CsiIgnore;
        break;
      case Act::CsiCollect:
        s->inter = s->nInter ? s->inter : b;
        if (s->nInter < 255) ++s->nInter;
        break;
      case Act::CsiDispatch:
        CsiDispatch(c, s, b);
        dispatched = true;
        break;
      case Act::Reread:
        next = p;
        break;
      case Act::Restart:
        // Another sequence begins: the string ended without its terminator.
        BeginSequence(s);
        next = p;
        break;
    }
    p = next;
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
  if (!s->drawLater || GetTickCount() - s->drawnAt >= kFrameMs) FlushDirty(c, s);
  ScrollViewToCursor(c, 0);
}

void ReleaseVt220(ControlRecord* r) { vt220::Release(r); }

void Vt220DrawLater(ControlRecord* r, bool later) {
  if (r->vt220) r->vt220->drawLater = later;
}

void Vt220DrawNow(Ctl c) {
  ControlRecord* r = c.rec();
  State* s = r->vt220;
  if (!s) return;
  if (r->Emulation == kEmulationVt220 && r->screenChars) {
    FlushDirty(c, s);
    return;
  }
  // Another emulation took over the screen (and drew it whole): nothing of this
  // one's is left to draw.
  s->dirtyFrom = s->dirtyTo = 0;
  std::fill(s->dirtyLeft.begin(), s->dirtyLeft.end(), int16_t(0));
  std::fill(s->dirtyRight.begin(), s->dirtyRight.end(), int16_t(0));
}

bool Vt220CaretHidden(const ControlRecord* r) {
  return r->Emulation == kEmulationVt220 && r->vt220 && r->vt220->caretHidden;
}
