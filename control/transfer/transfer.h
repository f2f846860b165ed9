// The transfer program driver: the queue of file names, starting the transfer
// program and serving its requests.
#pragma once

#include "ctl.h"

// The registered transfer message, handled before every other message.
LRESULT HandleTransferRequest(Ctl c, WPARAM wp, LPARAM lp);
// Writes of Download, Upload, XferStatus, XferProtocol, XferStatusDialog and
// XferDestFilename. handled is cleared when the write goes to default processing.
ERR WriteTransferProperty(Ctl c, uint16_t prop, LPARAM value, bool* handled);
