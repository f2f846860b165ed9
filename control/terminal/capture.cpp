// Placeholder until the capture file lands: nothing is captured.
#include "terminal.h"

void CaptureRows(Ctl c, int16_t n) {}
void CaptureBytes(Ctl c, int16_t mode, const uint8_t* bytes, uint16_t count) {}
ERR WriteCaptureFilename(Ctl c) { return 0; }
