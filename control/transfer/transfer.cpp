// Transfers are not built yet: their requests and property writes take the
// host's default processing.
#include "transfer.h"

LRESULT HandleTransferRequest(Ctl c, WPARAM wp, LPARAM lp) {
  return HostDefaultProc(c.control, c.window, gModule.transferMessageId, wp, lp);
}

ERR WriteTransferProperty(Ctl c, uint16_t prop, LPARAM value, bool* handled) {
  *handled = false;
  return 0;
}
