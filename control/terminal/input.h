// Keys, typed characters, pastes and the mouse selection.
#pragma once

#include <cstdint>
#include <string>

#include "control/base/ctl.h"

LRESULT OnKeyDown(Ctl c, UINT msg, WPARAM wp, LPARAM lp);
LRESULT OnChar(Ctl c, UINT msg, WPARAM wp, LPARAM lp);
LRESULT OnPaste(Ctl c, UINT msg, WPARAM wp, LPARAM lp);   // WM_PASTE
LRESULT OnPasteText(Ctl c, LPARAM lp);                     // CM_PASTETEXT
LRESULT OnGetDlgCode(Ctl c);
LRESULT OnSysChar(Ctl c, UINT msg, WPARAM wp, LPARAM lp);
LRESULT OnUniChar(Ctl c, UINT msg, WPARAM wp, LPARAM lp);
LRESULT OnMButtonUp(Ctl c, UINT msg, WPARAM wp, LPARAM lp);   // pastes the PRIMARY selection
// WM_COPY: the selection (wp 0) or the screen (wp 1) to the clipboard in UTF-8,
// from Emulation 5's cells; 0 when there are none (the 8-bit properties serve).
LRESULT OnCopy(Ctl c, WPARAM wp);
LRESULT OnMouseMove(Ctl c, UINT msg, WPARAM wp, LPARAM lp);
LRESULT OnLButtonDown(Ctl c, UINT msg, WPARAM wp, LPARAM lp);
LRESULT OnLButtonUp(Ctl c, UINT msg, WPARAM wp, LPARAM lp);
void SendTyped(Ctl c, const uint8_t* bytes, uint16_t count);
void SetSelection(Ctl c, int16_t pc, int16_t pr, int16_t ac, int16_t ar);
bool IsSelected(const ControlRecord* r, int16_t row, int16_t col);
void CellFromPoint(Ctl c, int x, int y, int16_t* row, int16_t* col);
void ShiftSelection(Ctl c, int16_t rows);   // PushToScrollback moved rows up
void ClearSelection(Ctl c);                 // the screen was cleared: nothing stays selected
ERR ReadSelStart(Ctl c, int32_t* out);
ERR ReadSelLength(Ctl c, int32_t* out);
ERR ReadSelText(Ctl c, uint32_t* result);
// The selected text as SelText reads it: trailing spaces left out, CR LF between rows.
std::string SelectedText(const ControlRecord* r);
ERR WriteSelStart(Ctl c, int32_t value);
ERR WriteSelLength(Ctl c, int32_t value);
