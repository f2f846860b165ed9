// The interpreters: ANSI, VT100 and VT52 (sharing escape.h) and VT220
// (vt220*.cpp, sharing vt220.h).
#pragma once

#include <cstdint>

#include "control/base/ctl.h"

void AnsiWrite(Ctl c, const uint8_t* bytes, uint16_t count);
void RunCsi(Ctl c);
uint16_t ParseNumber(const uint8_t* p);

void Vt100Write(Ctl c, const uint8_t* bytes, uint16_t count);
void Vt52Write(Ctl c, const uint8_t* bytes, uint16_t count);
void SelectCharset(Ctl c, uint8_t designator);
void AlignmentFill(Ctl c);

void Vt220Write(Ctl c, const uint8_t* bytes, uint16_t count);
void ReleaseVt220(ControlRecord* r);
// Whether the rows the next writes change may be drawn up to a frame later.
void Vt220DrawLater(ControlRecord* r, bool later);
// Draws the rows changed and not drawn yet.
void Vt220DrawNow(Ctl c);
// Whether the remote has hidden the caret (DECTCEM).
bool Vt220CaretHidden(const ControlRecord* r);
// A key down under VT220 key translation: true when it sent a sequence.
bool Vt220KeyDown(Ctl c, uint16_t vk, uint32_t keyData);
// Whether a typed character is the one a keypad key's sequence stood for.
bool Vt220SwallowsChar(ControlRecord* r, uint8_t typed);
// The mouse while a program on the line asked for it: true when the message went
// to the line as a report (and nothing else is to be done with it).
bool Vt220MouseReport(Ctl c, UINT msg, WPARAM wp, LPARAM lp);
// Focus gained or lost, reported when the program asked (1004).
void Vt220FocusReport(Ctl c, bool in);
// Text the application pastes (WM_PASTE): sent as typed, bracketed while the remote asked.
void Vt220Paste(Ctl c, const uint8_t* text, size_t length);
