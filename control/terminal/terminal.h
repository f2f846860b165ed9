// The terminal emulator and display: screen and scroll-back, the interpreters,
// painting and geometry, keys and selection, capture and the automatic loop.
#pragma once

#include <cstdint>

#include "ctl.h"

// ---- screen buffer and character output -------------------------------------------
void WriteDisplay(Ctl c, const uint8_t* bytes, uint16_t count);
void TtyOutput(Ctl c, const uint8_t* bytes, uint16_t count);
void ScrollUp(Ctl c);
void PushToScrollback(Ctl c, int16_t n);
void RepaintCursorRow(Ctl c);
ERR ResizeScreen(Ctl c, int16_t columns, int16_t rows);
ERR ResizeScrollback(Ctl c, int16_t rows);
// Frees the screen and scroll-back buffers and marks them absent.
void ReleaseBuffers(ControlRecord* r);
ERR ReadText(Ctl c, uint32_t* result);
ERR ReadScrollText(Ctl c, uint32_t* result);
// Fills cells [from, to) of the screen with spaces and attr (whole-screen cell indices).
void FillCells(Ctl c, int32_t from, int32_t to, uint8_t attr);

// ---- ANSI ------------------------------------------------------------------------------
void AnsiWrite(Ctl c, const uint8_t* bytes, uint16_t count);
void RunCsi(Ctl c);
uint16_t ParseNumber(const uint8_t* p);
void SendToPort(Ctl c, const uint8_t* bytes, uint16_t count);

// ---- VT100 and VT52 ------------------------------------------------------------------------
void Vt100Write(Ctl c, const uint8_t* bytes, uint16_t count);
void Vt52Write(Ctl c, const uint8_t* bytes, uint16_t count);
void SelectCharset(Ctl c, uint8_t designator);
void AlignmentFill(Ctl c);

// ---- VT220 (vt220*.cpp) ----------------------------------------------------------------------
void Vt220Write(Ctl c, const uint8_t* bytes, uint16_t count);
void ReleaseVt220(ControlRecord* r);
// Whether the remote has hidden the caret (DECTCEM).
bool Vt220CaretHidden(const ControlRecord* r);
// A key down under VT220 key translation: true when it sent a sequence.
bool Vt220KeyDown(Ctl c, uint16_t vk, uint32_t keyData);
// Whether a typed character is the one a keypad key's sequence stood for.
bool Vt220SwallowsChar(ControlRecord* r, uint8_t typed);
// Text the application pastes (WM_PASTE): sent as typed, bracketed while the remote asked.
void Vt220Paste(Ctl c, const uint8_t* text, size_t length);

// ---- rendering, scrolling and geometry -------------------------------------------------------
extern const COLORREF kPalette[16];
void PaintRows(Ctl c, HDC dc, int16_t first, int16_t count);
void ReleaseFillBrushes(ControlRecord* r);
uint8_t FilterColor(const ControlRecord* r, uint8_t attr, int16_t filter);
void PlaceCaret(Ctl c);
void MeasureFont(Ctl c);
void LayoutScrollBars(Ctl c);
void SetViewPosition(Ctl c, int16_t col, int16_t row);
void ScrollViewToCursor(Ctl c, int mode);
void FitWindowToScreen(Ctl c);
void ApplyWindowSize(Ctl c);
// Message branches; each returns the branch's result, default processing included.
LRESULT OnPaint(Ctl c, UINT msg, WPARAM wp, LPARAM lp);
LRESULT OnSize(Ctl c, UINT msg, WPARAM wp, LPARAM lp);
LRESULT OnSetFocus(Ctl c, UINT msg, WPARAM wp, LPARAM lp);
LRESULT OnKillFocus(Ctl c, UINT msg, WPARAM wp, LPARAM lp);
LRESULT OnSetFont(Ctl c, UINT msg, WPARAM wp, LPARAM lp);
LRESULT OnScrollRequest(Ctl c, UINT msg, WPARAM wp, LPARAM lp);   // WM_HSCROLL, WM_VSCROLL
// Property writes.
ERR WriteEmulation(Ctl c, int16_t value);
ERR WriteAutoScroll(Ctl c, int16_t value);
ERR WriteAutoSize(Ctl c, int16_t value);
ERR WriteColorFilter(Ctl c, int16_t value);
ERR WriteExtent(Ctl c, bool height, int32_t value);   // Width, Height

// ---- keys and selection ---------------------------------------------------------------------
LRESULT OnKeyDown(Ctl c, UINT msg, WPARAM wp, LPARAM lp);
LRESULT OnChar(Ctl c, UINT msg, WPARAM wp, LPARAM lp);
LRESULT OnPaste(Ctl c, UINT msg, WPARAM wp, LPARAM lp);   // WM_PASTE
LRESULT OnMouseMove(Ctl c, UINT msg, WPARAM wp, LPARAM lp);
LRESULT OnLButtonDown(Ctl c, UINT msg, WPARAM wp, LPARAM lp);
LRESULT OnLButtonUp(Ctl c, UINT msg, WPARAM wp, LPARAM lp);
void SendTyped(Ctl c, const uint8_t* bytes, uint16_t count);
void SetSelection(Ctl c, int16_t pc, int16_t pr, int16_t ac, int16_t ar);
bool IsSelected(const ControlRecord* r, int16_t row, int16_t col);
void CellFromPoint(Ctl c, int x, int y, int16_t* row, int16_t* col);
void ShiftSelection(Ctl c, int16_t rows);   // PushToScrollback moved rows up
ERR ReadSelStart(Ctl c, int32_t* out);
ERR ReadSelLength(Ctl c, int32_t* out);
ERR ReadSelText(Ctl c, uint32_t* result);
ERR WriteSelStart(Ctl c, int32_t value);
ERR WriteSelLength(Ctl c, int32_t value);

// ---- capture ------------------------------------------------------------------------------------
void CaptureRows(Ctl c, int16_t n);
void CaptureBytes(Ctl c, int16_t mode, const uint8_t* bytes, uint16_t count);  // when CaptureMode is mode
ERR WriteCaptureFilename(Ctl c);

// ---- automatic processing ---------------------------------------------------------------------------
uint16_t ReadReceived(Ctl c, uint8_t* buffer, uint16_t max);
void AutoProcessLoop(Ctl c);
// A polling port asks the driver to tell when a flood's worth has gathered
// between ticks; StopFloodWatch ends whatever a polling loop asked for.
void WatchForFlood(Ctl c);
void StopFloodWatch(Ctl c);
