// Placeholder until the VT100 interpreter lands: bytes go out as plain text.
#include "terminal.h"

void Vt100Write(Ctl c, const uint8_t* bytes, uint16_t count) { TtyOutput(c, bytes, count); }
void SelectCharset(Ctl c, uint8_t designator) {}
void AlignmentFill(Ctl c) {}
