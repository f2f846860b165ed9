// What arrived from the line: the latest bytes in a ring and the time of the
// last arrival, for hosts that wait for text or for a quiet line.
#pragma once

#include <cstdint>

#include "control/base/ctl.h"

// Bytes the automatic loop (or a host read) took from the line.
void NoteArrived(Ctl c, const uint8_t* bytes, uint16_t count);
LRESULT ReadArrivals(Ctl c, LPARAM query);   // CM_ARRIVALS
void ReleaseArrivals(ControlRecord* r);
