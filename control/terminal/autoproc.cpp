// Placeholder until the automatic processing loop lands.
#include "terminal.h"

uint16_t ReadReceived(Ctl c, uint8_t* buffer, uint16_t max) { return 0; }
void AutoProcessLoop(Ctl c) {}
