// Placeholder until keys and selection land: the branches take default processing.
#include "terminal.h"

static LRESULT Default(Ctl c, UINT msg, WPARAM wp, LPARAM lp) { return HostDefaultProc(c.control, c.window, msg, wp, lp); }
LRESULT OnKeyDown(Ctl c, UINT msg, WPARAM wp, LPARAM lp) { return Default(c, msg, wp, lp); }
LRESULT OnChar(Ctl c, UINT msg, WPARAM wp, LPARAM lp) { return Default(c, msg, wp, lp); }
LRESULT OnMouseMove(Ctl c, UINT msg, WPARAM wp, LPARAM lp) { return Default(c, msg, wp, lp); }
LRESULT OnLButtonDown(Ctl c, UINT msg, WPARAM wp, LPARAM lp) { return Default(c, msg, wp, lp); }
LRESULT OnLButtonUp(Ctl c, UINT msg, WPARAM wp, LPARAM lp) { return Default(c, msg, wp, lp); }
void SendTyped(Ctl c, const uint8_t* bytes, uint16_t count) {}
void SetSelection(Ctl c, int16_t pc, int16_t pr, int16_t ac, int16_t ar) {}
bool IsSelected(const ControlRecord* r, int16_t row, int16_t col) { return false; }
void CellFromPoint(Ctl c, int x, int y, int16_t* row, int16_t* col) { *row = 0; *col = 0; }
void ShiftSelection(Ctl c, int16_t rows) {}
ERR ReadSelStart(Ctl c, int32_t* out) { *out = 0; return 0; }
ERR ReadSelLength(Ctl c, int32_t* out) { *out = 0; return 0; }
ERR ReadSelText(Ctl c, uint32_t* result) { *result = MakeResultString(c.control, nullptr, 0); return 0; }
ERR WriteSelStart(Ctl c, int32_t value) { return 0; }
ERR WriteSelLength(Ctl c, int32_t value) { return 0; }
