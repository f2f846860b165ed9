// Placeholder until the VT52 interpreter lands: bytes go out as plain text.
#include "terminal.h"

void Vt52Write(Ctl c, const uint8_t* bytes, uint16_t count) { TtyOutput(c, bytes, count); }
