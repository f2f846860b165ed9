// The automatic processing loop: the receive queue drained into the display.
#pragma once

#include <cstdint>

#include "control/base/ctl.h"

uint16_t ReadReceived(Ctl c, uint8_t* buffer, uint16_t max);
void AutoProcessLoop(Ctl c);
// Output: shown first when Echo is on, then sent.
ERR WriteOutput(Ctl c, LPARAM value);
