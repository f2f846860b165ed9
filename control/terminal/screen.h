// The screen and scroll-back buffers and character output: what every
// emulation writes through, and the screen reads.
#pragma once

#include <cstdint>

#include "control/base/ctl.h"

void WriteDisplay(Ctl c, const uint8_t* bytes, uint16_t count);
// The automatic loop's chunks of what arrived. With more to follow (a flood),
// Emulation 5 draws what changed at most once a frame; FinishDisplay, when the
// loop stops, draws what is left. Otherwise as WriteDisplay.
void WriteDisplayChunk(Ctl c, const uint8_t* bytes, uint16_t count, bool more);
void FinishDisplay(Ctl c);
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
