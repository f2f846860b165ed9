// Painting, the view's position and scroll bars, the window's geometry, the
// message branches for them and the property writes that change the layout.
#pragma once

#include <cstdint>

#include "control/base/ctl.h"

extern const COLORREF kPalette[16];
void PaintRows(Ctl c, HDC dc, int16_t first, int16_t count);
void ReleaseFillBrushes(ControlRecord* r);
uint8_t FilterColor(const ControlRecord* r, uint8_t attr, int16_t filter);
void PlaceCaret(Ctl c);
// The focused control's caret made again (its shape, the emulation's blinking).
void MakeCaret(Ctl c);
void MeasureFont(Ctl c);
void LayoutScrollBars(Ctl c);
void SetViewPosition(Ctl c, int16_t col, int16_t row);
void ScrollViewToCursor(Ctl c, int mode);
// Leaves the scroll-back and brings the cursor's row into view, whatever
// AutoScroll says: a key typed in Emulation 5 returns the view to the screen.
void ShowCursorRow(Ctl c);
void FitWindowToScreen(Ctl c);
void ApplyWindowSize(Ctl c);
// Message branches; each returns the branch's result, default processing included.
LRESULT OnPaint(Ctl c, UINT msg, WPARAM wp, LPARAM lp);
// The rows in view drawn into the device context lp (a printer's), as the
// window shows them, without the caret.
LRESULT OnPrintClient(Ctl c, LPARAM lp);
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
