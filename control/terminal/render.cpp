// Placeholder until rendering lands: the branches take default processing.
#include "terminal.h"

const COLORREF kPalette[16] = {};
void PaintRows(Ctl c, HDC dc, int16_t first, int16_t count) {}
uint8_t FilterColor(const ControlRecord* r, uint8_t attr, int16_t filter) { return attr; }
void PlaceCaret(Ctl c) {}
void MeasureFont(Ctl c) { c.rec()->charWidth = 8; c.rec()->charHeight = 16; }
void LayoutScrollBars(Ctl c) {}
void SetViewPosition(Ctl c, int16_t col, int16_t row) {}
void ScrollViewToCursor(Ctl c, int mode) {}
void FitWindowToScreen(Ctl c) {}
void ApplyWindowSize(Ctl c) {}
static LRESULT Default(Ctl c, UINT msg, WPARAM wp, LPARAM lp) { return HostDefaultProc(c.control, c.window, msg, wp, lp); }
LRESULT OnPaint(Ctl c, UINT msg, WPARAM wp, LPARAM lp) { return Default(c, msg, wp, lp); }
LRESULT OnSize(Ctl c, UINT msg, WPARAM wp, LPARAM lp) { return Default(c, msg, wp, lp); }
LRESULT OnSetFocus(Ctl c, UINT msg, WPARAM wp, LPARAM lp) { return Default(c, msg, wp, lp); }
LRESULT OnKillFocus(Ctl c, UINT msg, WPARAM wp, LPARAM lp) { return Default(c, msg, wp, lp); }
LRESULT OnSetFont(Ctl c, UINT msg, WPARAM wp, LPARAM lp) { c.rec()->font = wp; return Default(c, msg, wp, lp); }
LRESULT OnScrollRequest(Ctl c, UINT msg, WPARAM wp, LPARAM lp) { return Default(c, msg, wp, lp); }
ERR WriteEmulation(Ctl c, int16_t value) { c.rec()->Emulation = value; return 0; }
ERR WriteAutoScroll(Ctl c, int16_t value) { c.rec()->AutoScroll = value; return 0; }
ERR WriteAutoSize(Ctl c, int16_t value) { c.rec()->AutoSize = value; return 0; }
ERR WriteColorFilter(Ctl c, int16_t value) { c.rec()->ColorFilter = value; return 0; }
ERR WriteExtent(Ctl c, bool height, int32_t value) {
  if (value) (height ? c.rec()->Height : c.rec()->Width) = value;
  return 0;
}
