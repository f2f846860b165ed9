// Placeholder until receive, transmit and events land.
#include "serial.h"

// Raises OnComm for a living control: the code goes into CommEvent before event 0 fires, so the
// host's handler can read it there. The other entries touch no port and give fixed answers, except
// that timer messages go on to the host's default procedure and a nonzero queue count is refused.
void FireOnComm(Ctl c, int16_t code) {
  if (!c.alive()) return;
  c.rec()->CommEvent = code;
  HostFireEvent(c.control, 0, nullptr);
}
void ReportCommErrors(Ctl c, int flags) {}
// The status is zeroed even when the control is gone; the result tells only whether it is still
// alive.
bool FetchStatus(Ctl c, int id, COMSTAT* stat) { *stat = COMSTAT{}; return c.alive(); }
void PollLineEvents(Ctl c, int id) {}
void RearmThresholds(Ctl c) {}
ERR SetupNotification(Ctl c) { return 0; }
LRESULT OnCommNotify(Ctl c, WPARAM wp, LPARAM lp) { return 0; }
LRESULT OnCommTimer(Ctl c, WPARAM wp, LPARAM lp) { return HostDefaultProc(c.control, c.window, WM_TIMER, wp, lp); }
ERR ReadInput(Ctl c, uint32_t* result) { return ERR_PORT; }
ERR ReadLine(Ctl c, HSZ* result) { return ERR_ACCESS; }
uint16_t ReadIntoBuffer(Ctl c, uint8_t* buffer, uint16_t count) { return 0; }
int16_t WriteFromBuffer(Ctl c, const uint8_t* buffer, uint16_t count) { return 0; }
ERR WriteOutput(Ctl c, LPARAM value) { return ERR_PORT; }
ERR ReadQueueCount(Ctl c, bool transmit, int16_t* out) { *out = 0; return 0; }
ERR WriteQueueCount(Ctl c, bool transmit, int16_t value) { return value ? ERR_INVALID : 0; }
int16_t LineState(Ctl c, uint8_t msrBit) { return 0; }
void PumpMessages() {}
extern "C" uint16_t COMINPUT(HWND w, uint8_t* buffer, uint16_t count) { return 0; }
extern "C" int16_t COMOUTPUT(HWND w, const uint8_t* buffer, uint16_t count) { return 0; }
