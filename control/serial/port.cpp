// Placeholder until the port settings land: the port cannot be opened.
#include "serial.h"

ERR ParseSettings(Ctl c, const char* text) { return 0; }
const char* FormatSettings(Ctl c) { return "9600,n,8,1"; }
ERR ApplyPortState(Ctl c) { return 0; }
ERR WritePortOpen(Ctl c, int16_t value) { return ERR_PORT; }
ERR WriteBreak(Ctl c, int16_t value) { return 0; }
ERR WriteDTREnable(Ctl c, int16_t value) { c.rec()->DTREnable = value ? -1 : 0; return 0; }
ERR WriteRTSEnable(Ctl c, int16_t value) { c.rec()->RTSEnable = value ? -1 : 0; return 0; }
