// What arrived from the line: the latest bytes in a ring and the time of the
// last arrival, for hosts that wait for text or for a quiet line.
#pragma once

#include <cstdint>
#include <string>

#include "control/base/ctl.h"

// Bytes the automatic loop (or a host read) took from the line.
void NoteArrived(Ctl c, const uint8_t* bytes, uint16_t count);
LRESULT ReadArrivals(Ctl c, LPARAM query);   // CM_ARRIVALS
void ReleaseArrivals(ControlRecord* r);

// The time of each row's first byte, kept for the scroll-back as well: rows
// that leave the screen into the scroll-back (or are cleared away) take their
// times with them.
void NoteRowsPushed(Ctl c, int16_t n);
void NotePortOpened(Ctl c);
LRESULT ReadRowTimes(Ctl c, LPARAM query);   // CM_ROWTIMES
LRESULT SetCaptureStamps(Ctl c, bool on);    // CM_CAPTURESTAMPS
bool CaptureStamps(const ControlRecord* r);
// "2027-01-04T08:25:00.123+01:00 " for a tick (the current one when 0).
std::string StampText(const ControlRecord* r, uint32_t tick);
// The time row (0 .. Rows - 1) of the screen got its first byte; 0 when none.
uint32_t ScreenRowTick(Ctl c, int row);
// Standard capture: the stamp due before the next byte, when a line starts.
std::string TakeLineStamp(Ctl c, bool lineEnds);
