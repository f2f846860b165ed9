// Placeholder until the ANSI interpreter lands: bytes go out as plain text.
#include "terminal.h"

void AnsiWrite(Ctl c, const uint8_t* bytes, uint16_t count) { TtyOutput(c, bytes, count); }
void RunCsi(Ctl c) {}
uint16_t ParseNumber(const uint8_t* p) { return 0; }
void SendToPort(Ctl c, const uint8_t* bytes, uint16_t count) {}
