// Capture of received text to a file.
#pragma once

#include <cstdint>

#include "control/base/ctl.h"

void CaptureRows(Ctl c, int16_t n);
void CaptureBytes(Ctl c, int16_t mode, const uint8_t* bytes, uint16_t count);   // when CaptureMode is mode
ERR WriteCaptureFilename(Ctl c);
