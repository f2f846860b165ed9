// The VT220 emulation (Emulation 5): state and the steps its files share. The
// parser and dispatch (vt220.cpp), the UTF-8 decoding and the character sets
// (vt220_utf8.cpp), the screen operations (vt220_screen.cpp) and the keys
// (vt220_keys.cpp) work on one Vt220State per control, made on first use.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "control/base/values.h"
#include "control/terminal/emulations.h"

namespace vt220 {

// The graphic sets that G0 and G1 can hold.
enum Charset : uint8_t { kAscii, kGraphics, kUk };

// The rendition of new characters. Colours are control colour indices (0-15), -1 for
// the normal colours (those ForeColor and BackColor set).
struct Pen {
  int8_t fg = -1, bg = -1;
  bool bold = false, underline = false, blink = false, reverse = false, conceal = false;
  bool doubleUnderline = false, italic = false, faint = false, rapidBlink = false, strike = false;
};

// What DECSC keeps (and the cursor that ?1048 and ?1049 keep).
struct SavedCursor {
  int16_t row = 0, col = 0;
  Pen pen;
  Charset g[2] = {kAscii, kAscii};
  uint8_t gl = 0;
  bool origin = false, pendingWrap = false;
};

enum class Parse : uint8_t { Ground, Escape, EscInter, Csi, CsiIgnore, String, StringEsc };

constexpr int kMaxParams = 16;
// A displayed frame: rows changed in a flood are drawn at most this often.
constexpr uint32_t kFrameMs = 16;

struct State {
  // The screen size the margins and tab stops were made for.
  int16_t rows = 0, cols = 0;

  // Parser.
  Parse parse = Parse::Ground;
  uint8_t priv = 0;    // CSI private marker: '?', '>', '=', '<' or 0
  uint8_t inter = 0;   // the first intermediate byte, 0 for none
  uint8_t nInter = 0;
  int nParams = 0;   // parameters seen so far (a separator starts the next)
  uint16_t params[kMaxParams] = {};
  bool subParams[kMaxParams] = {};   // params[i] came after ':' rather than ';'
  bool paramOverflow = false;        // more parameters than are kept

  // UTF-8 decoding: the bytes of a sequence still incomplete.
  uint8_t utf8[4] = {};
  uint8_t utf8Len = 0, utf8Need = 0;

  // Modes.
  bool pendingWrap = false;   // the last column was written; the next character wraps first
  bool autoWrap = true;       // DECAWM
  bool origin = false;        // DECOM
  bool insert = false;        // IRM
  bool newLine = false;       // LNM
  bool cursorKeys = false;    // DECCKM: cursor keys send ESC O
  bool keypad = false;        // DECKPAM: keypad sends ESC O
  bool bracketedPaste = false;
  uint16_t mouseMode = 0;                 // 9, 1000, 1002 or 1003 while a program asks for the mouse
  bool mouseSgr = false;                  // reports in the SGR form (1006)
  bool focusEvents = false;               // 1004
  int16_t mouseRow = -1, mouseCol = -1;   // the cell last reported
  bool caretHidden = false;               // DECTCEM reset
  bool screenReverse = false;             // DECSCNM
  bool oemFont = true;                    // the font shows code page 437 (else Windows-1252)

  int16_t top = 0, bottom = 0;   // scrolling region, both rows inclusive

  Charset g[2] = {kAscii, kAscii};
  uint8_t gl = 0;   // the set invoked by SO (1) and SI (0)

  Pen pen;
  SavedCursor saved, savedAlt;

  std::vector<uint8_t> tabs;   // one flag per column

  // The alternate screen: while it is shown the main screen waits here.
  bool altActive = false;
  std::vector<uint8_t> mainChars, mainAttrs;
  std::vector<uint32_t> mainCells;   // empty when the screen had no cells
  int16_t mainRows = 0, mainCols = 0;

  // REP repeats the last character shown.
  uint32_t lastChar = ' ';
  uint8_t lastWidth = 0;

  // The character a keypad key in application mode also types, which its sequence replaced.
  uint8_t swallowChar = 0;

  // Blinking: the phase (ticks of the blink timer), whether the timer runs, and
  // whether a blinking cell was drawn since the last look.
  uint8_t blinkTick = 0;
  bool blinkTimer = false, blinkDrawn = false;
  bool blinkFast = false;        // the timer ticks every quarter cycle (text blinks), else every half (the caret alone)
  bool caretDark = false;        // the blink has hidden the caret (one HideCaret to undo)
  uint8_t caretAloneTicks = 0;   // ticks since the caret last moved, while only the caret blinks

  // Rows changed by this block and not drawn yet: per row the changed columns
  // [dirtyLeft, dirtyRight) (empty when equal), and the bounds [dirtyFrom, dirtyTo)
  // of the rows with any (empty when equal).
  std::vector<int16_t> dirtyLeft, dirtyRight;
  int16_t dirtyFrom = 0, dirtyTo = 0;
  // While the automatic loop shows a flood with more to follow, the changed rows
  // are drawn at most once a frame (drawnAt: when they last were, GetTickCount)
  // and what is left when the loop ends (FinishDisplay).
  bool drawLater = false;
  uint32_t drawnAt = 0;
};

// The emulation's state for a control, made when first needed (null without memory).
State* StateOf(ControlRecord* r);
void Release(ControlRecord* r);
// Back to the power-on state: modes, margins, tab stops, charsets, rendition.
void ResetState(ControlRecord* r, State* s);
// Follows a change of the screen size: margins to the whole screen, tab stops kept.
void FitToScreen(ControlRecord* r, State* s);

// ---- characters (vt220_utf8.cpp) ------------------------------------------------------
// Columns a character takes: 0 for a combining mark, 2 for a wide character, else 1.
int CharWidth(uint32_t code);
// The precomposed character of a Latin letter and a combining mark; 0 when there is none.
uint32_t Composed(uint32_t base, uint32_t mark);
// A combining mark joins the character before the cursor where the two make one
// precomposed character; otherwise it is dropped.
void CombineWithPrevious(Ctl c, State* s, uint32_t mark);
// The byte that shows code in the font's set, '?' when the set lacks it.
uint8_t ToFontCode(uint32_t code, bool oem);
// The character a byte shows in the font's set (code page 437 or Windows-1252).
uint32_t FromFontCode(uint8_t b, bool oem);
// Whether the control's font shows code page 437 (the OEM font) or Windows-1252.
bool OemFont(const ControlRecord* r);
// The character a byte 0x20-0x7E shows in the given G set, as Unicode.
uint32_t FromCharset(Charset set, uint8_t b);
// Feeds bytes 0x80-0xFF (and the byte ending an open sequence) to the decoder; calls
// emit(code, raw) for each character it completes, raw set for a byte stored as itself.
template <class Emit>
void DecodeUtf8(State* s, uint8_t b, Emit&& emit);
// Lower-level steps of the decoder (the template above is built on them).
int Utf8Need(uint8_t lead);                        // continuation bytes; -1: no lead byte
bool Utf8SecondOk(uint8_t lead, uint8_t second);   // excludes overlong forms, surrogates, > U+10FFFF
// A Windows-1252 byte as Unicode (typed characters of the window layer's 8-bit messages).
uint32_t FromAnsiByte(uint8_t b);
// Appends code in UTF-8; codes past U+10FFFF append nothing.
void AppendUtf8(std::string* out, uint32_t code);

// ---- colours ------------------------------------------------------------------------------
// The control colour index of an SGR colour (ANSI order 0-7, bright 8-15).
uint8_t AnsiToIndex(int ansi);
// The nearest of the 16 colours to an RGB value, and to a 256-colour palette entry.
uint8_t NearestColour(int red, int green, int blue);
uint8_t Colour256(int n);
// The attribute byte of a pen over the normal attribute, with the screen reversed or not.
uint8_t Compose(const Pen& pen, uint8_t normal, bool screenReverse);

// ---- screen operations (vt220_screen.cpp) ---------------------------------------------
void MarkDirty(State* s, int from, int to);                   // rows [from, to)
void MarkDirtyColumns(State* s, int row, int from, int to);   // columns [from, to) of a row
bool AllAre(const uint8_t* bytes, uint8_t value, size_t n);
void MarkAllDirty(ControlRecord* r, State* s);
void FlushDirty(Ctl c, State* s);
uint8_t EraseAttr(const ControlRecord* r, const State* s);
uint8_t CurrentAttr(const ControlRecord* r, const State* s);
// byte, when given, is the 8-bit form (a byte of no UTF-8 sequence stands for itself).
void PutChar(Ctl c, State* s, uint32_t code, int width, int byte = -1);
// Blanks the half of a wide character that writing columns [from, to) leaves.
void SplitWide(ControlRecord* r, State* s, int row, int from, int to);
// The renditions of a pen as cell flags (cells.h).
uint32_t PenFlags(const Pen& pen);
void LineFeed(Ctl c, State* s);
void ReverseIndex(Ctl c, State* s);
void ScrollRegion(Ctl c, State* s, int top, int bottom, int n);   // n > 0 up, n < 0 down
void InsertLines(Ctl c, State* s, int n);
void DeleteLines(Ctl c, State* s, int n);
void InsertChars(Ctl c, State* s, int n);
void DeleteChars(Ctl c, State* s, int n);
void EraseChars(Ctl c, State* s, int n);
void EraseInDisplay(Ctl c, State* s, int selector);
void EraseInLine(Ctl c, State* s, int selector);
void AlignmentPattern(Ctl c, State* s);
void SetScreenReverse(Ctl c, State* s, bool on);
void EnterAltScreen(Ctl c, State* s, bool clear);
void LeaveAltScreen(Ctl c, State* s);
void ClearScreen(Ctl c, State* s);
// Cursor moves; each resolves a pending wrap. Rows are screen rows.
void MoveTo(ControlRecord* r, State* s, int row, int col);
void MoveToOrigin(ControlRecord* r, State* s, int row, int col);   // row relative to the region in DECOM
void Tab(ControlRecord* r, State* s, int n);                       // n > 0 forward, n < 0 back
void SaveCursor(const ControlRecord* r, const State* s, SavedCursor* to);
void RestoreCursor(ControlRecord* r, State* s, const SavedCursor& from);

}   // namespace vt220

// The interpreter of Emulation 5.
void Vt220Write(Ctl c, const uint8_t* bytes, uint16_t count);
// A key of the VT220 keyboard: the bytes it sends (out holds 16), or 0 when it is
// none of them. modifiers: kKeyShift, kKeyAlt and kKeyCtrl held, which give the
// keys xterm's modified forms (CSI 1 ; 1+modifiers A).
enum : int { kKeyShift = 1, kKeyAlt = 2, kKeyCtrl = 4 };
int Vt220KeySequence(const ControlRecord* r, uint16_t vk, uint32_t keyData, int modifiers, uint8_t* out);
// The modifiers held now, from the key state.
int Vt220Modifiers();

template <class Emit>
void vt220::DecodeUtf8(State* s, uint8_t b, Emit&& emit) {
  for (;;) {
    if (s->utf8Len == 0) {
      const int need = Utf8Need(b);
      if (need <= 0) {
        emit(uint32_t(b), true);   // no lead byte: stored as itself
        return;
      }
      s->utf8[0] = b;
      s->utf8Len = 1;
      s->utf8Need = uint8_t(need);
      return;
    }
    const bool ok = (b & 0xC0) == 0x80 && (s->utf8Len > 1 || Utf8SecondOk(s->utf8[0], b));
    if (ok) {
      s->utf8[s->utf8Len++] = b;
      if (s->utf8Len <= s->utf8Need) return;
      uint32_t code = s->utf8[0] & (0x3F >> s->utf8Need);
      for (int i = 1; i < s->utf8Len; ++i) code = code << 6 | (s->utf8[i] & 0x3F);
      s->utf8Len = 0;
      emit(code, false);
      return;
    }
    // The open sequence breaks here: its first byte stands for itself, the rest
    // are read again, then this byte.
    const uint8_t held[4] = {s->utf8[0], s->utf8[1], s->utf8[2], s->utf8[3]};
    const int n = s->utf8Len;
    s->utf8Len = 0;
    emit(uint32_t(held[0]), true);
    for (int i = 1; i < n; ++i) DecodeUtf8(s, held[i], emit);
    // b itself, from the top of the loop.
  }
}
