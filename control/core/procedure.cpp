// COMMCONTROLPROC: every window and host message of a terminal control. The
// record is fetched from the host on each use; branches owned by other
// subsystems are routed to them and include their default processing.
#include <cstdlib>
#include <cstring>
#include <string>

#include "control/base/line_messages.h"
#include "control/core/model.h"
#include "control/serial/arrivals.h"
#include "control/serial/serial.h"
#include "control/terminal/capture.h"
#include "control/terminal/emulations.h"
#include "control/terminal/input.h"
#include "control/terminal/render.h"
#include "control/terminal/screen.h"
#include "control/transfer/transfer.h"

namespace {

constexpr int kTabEvery = 8;
// Leaves room for a keyword of 50 characters: two bytes of size, one letter and the closing zero
// take the other four.
constexpr int kHelpRecordMax = 54;

LRESULT Default(Ctl c, UINT msg, WPARAM wp, LPARAM lp) { return HostDefaultProc(c.control, c.window, msg, wp, lp); }

void CreationStep(Ctl c) {
  ControlRecord* r = c.rec();
  r->baudCode = 9600;
  r->parityCode = 0;
  r->dataBits = 8;
  r->stopBitsCode = 0;
  r->receiveBacklog = 0;
  r->InBufferSize = 8192;
  r->OutBufferSize = 8192;
  r->CommPort = 1;
  r->Interval = 55;
  r->InTimeOut = 0;
  r->Handshaking = kHandshakeNone;
  r->DTREnable = -1;
  r->RTSEnable = -1;
  r->captureFile = -1;
  r->currentAttr = 0x1F;
  r->Width = 840;
  r->Height = 840;
  r->font = uint16_t(IdFromHandle(GetStockObject(OEM_FIXED_FONT)));
  r->Notification = kNotifyManual;
  r->reverseScreen = 0;
  r->reverseAttr = 0x70;
  r->normalAttr = 7;
  r->FastScroll = 1;
  r->autoWrap = 1;
  r->shiftIn = 1;
  r->g0Set = 1;
  r->g1Set = 1;
  // Both calls get just the control, so the font and attributes they may need must be in the
  // record by now.
  MeasureFont(c);
  ResizeScreen(c, 80, 25);
  // Fetched again because the calls above may have moved the record. The tab stops then go to
  // positions 7, 15, 23 and so on up to 127, sixteen in all, whatever the screen width.
  r = c.rec();
  for (int col = kTabEvery - 1; col < 128; col += kTabEvery) r->tabStops[col] = 1;
}

// The order matters: the timer and any transfer stop before the port closes, and the last rows are
// captured before the buffers and the capture file go. The record is fetched again after each step
// that may have moved it.
void DestroyStep(Ctl c) {
  ControlRecord* r = c.rec();
  StopCommTimer(c);
  AbandonTransfer(c);
  r = c.rec();
  if (r->PortOpen) {
    // Closed without dropping DTR first: the driver leaves the line as it is.
    FlushComm(r->CommID, 0);
    // Queue 0 is the transmit queue and 1 the receive queue, so unsent output is dropped and
    // cannot hold up the close.
    FlushComm(r->CommID, 1);
    CloseComm(r->CommID);
    r->PortOpen = 0;
  }
  CaptureRows(c, r->Rows);
  r = c.rec();
  ReleaseBuffers(r);
  ReleaseFillBrushes(r);
  ReleaseVt220(r);
  ReleaseArrivals(r);
  // -1 stands for no file, as CreationStep sets it; 0 could be a real handle.
  if (r->captureFile != -1) {
    _lclose(r->captureFile);
    r->captureFile = -1;
  }
}

// Builds the record WinHelp expects for HELP_MULTIKEY: a 16-bit total size, the keyword table's
// letter, then the keyword with its zero. VIXCOMMOnComm has 13 characters and gives a size of 17.
// A keyword that does not fit gets no help at all.
void LookUpHelp(HWND window, char letter, const std::string& keyword) {
  size_t size = keyword.size() + 4;
  if (size > kHelpRecordMax) return;
  uint8_t record[kHelpRecordMax] = {};
  uint16_t size16 = uint16_t(size);
  std::memcpy(record, &size16, 2);
  record[2] = uint8_t(letter);
  std::memcpy(record + 3, keyword.c_str(), keyword.size() + 1);
  WinHelp(window, "ctrlref.hlp", HELP_MULTIKEY, record);
}

LRESULT HelpRequest(Ctl c, WPARAM wp, LPARAM lp) {
  // The low byte is the kind of help, the rest the item's number. 0x1A01 is kind 1, item 26, which
  // looks up VIXCOMMOutput in table P.
  const unsigned what = wp & 0xFF, item = wp >> 8;
  std::string keyword = "VIXCOMM";
  char letter;
  switch (what) {
    case 1:
      if (item >= PROP_COUNT || !kPropertyList[item].record) return Default(c, HM_HELP, wp, lp);
      keyword += kPropertyList[item].record->name;
      letter = 'P';
      break;
    case 2:
      if (item >= kEventCount) return Default(c, HM_HELP, wp, lp);
      if (!kEventList[item].record) return 0;
      keyword += kEventList[item].record->name;
      letter = 'V';
      break;
    case 3:
      letter = 'C';
      break;
    default:
      return Default(c, HM_HELP, wp, lp);
  }
  LookUpHelp(c.window, letter, keyword);
  return 0;
}

bool Transferring(Ctl c) { return c.rec()->transferDirection != 0; }

}   // namespace

extern "C" LRESULT COMMCONTROLPROC(HCTL control, HWND window, UINT msg, WPARAM wp, LPARAM lp) {
  Ctl c{control, window};
  // An unregistered message has the number 0, which is also WM_NULL, so each number is tested
  // before it is compared.
  if (g_module.transferMessageId && msg == g_module.transferMessageId) return HandleTransferRequest(c, wp, lp);
  if (g_module.transferEndedMessageId && msg == g_module.transferEndedMessageId) return OnTransferProgramEnded(c, wp);

  // A program on the line that asked for the mouse gets it first.
  if ((msg >= WM_MOUSEMOVE && msg <= WM_MBUTTONUP) || msg == WM_MOUSEWHEEL) {
    if (Vt220MouseReport(c, msg, wp, lp)) return msg == WM_MOUSEWHEEL ? 1 : 0;
  }

  switch (msg) {
    case WM_ERASEBKGND:
      // Claims the background as erased, so Windows does not fill it before each paint and cause
      // flicker.
      return 1;
    case WM_CREATE:
      CreationStep(c);
      break;
    case WM_DESTROY:
      // Runs before the default processing at the end, while the record can still be fetched.
      DestroyStep(c);
      break;
    case WM_SIZE:
      return OnSize(c, msg, wp, lp);
    case WM_SETFOCUS:
      return OnSetFocus(c, msg, wp, lp);
    case WM_KILLFOCUS:
      return OnKillFocus(c, msg, wp, lp);
    case WM_PAINT:
      return OnPaint(c, msg, wp, lp);
    case WM_PRINTCLIENT:
      return OnPrintClient(c, lp);
    case WM_SETFONT:
      return OnSetFont(c, msg, wp, lp);
    case WM_GETFONT:
      return c.rec()->font;
    case WM_COMMNOTIFY:
      return OnCommNotify(c, wp, lp);
    case WM_GETDLGCODE:
      return OnGetDlgCode(c);
    case WM_KEYDOWN:
      return OnKeyDown(c, msg, wp, lp);
    case WM_CHAR:
      return OnChar(c, msg, wp, lp);
    case WM_SYSCHAR:
      return OnSysChar(c, msg, wp, lp);
    case WM_UNICHAR:
      return OnUniChar(c, msg, wp, lp);
    case WM_PASTE:
      return OnPaste(c, msg, wp, lp);
    case WM_COPY:
      return OnCopy(c, wp);
    case WM_TIMER:
      return OnCommTimer(c, wp, lp);
    case WM_HSCROLL:
    case WM_VSCROLL:
      return OnScrollRequest(c, msg, wp, lp);
    case WM_MOUSEMOVE:
      return OnMouseMove(c, msg, wp, lp);
    case WM_LBUTTONDOWN:
      return OnLButtonDown(c, msg, wp, lp);
    case WM_LBUTTONUP:
      return OnLButtonUp(c, msg, wp, lp);
    case WM_MBUTTONUP:
      return OnMButtonUp(c, msg, wp, lp);
    case CM_INPUT:
      // The transfer is reading the same line, and bytes taken here would be missing from it.
      if (Transferring(c)) return ERR_ACCESS;
      return ReadIntoBuffer(c, reinterpret_cast<uint8_t*>(lp), wp);
    case CM_OUTPUT: {
      if (Transferring(c)) return ERR_ACCESS;
      const uint8_t* bytes = reinterpret_cast<const uint8_t*>(lp);
      if (c.rec()->Echo) WriteDisplay(c, bytes, wp);
      return WriteFromBuffer(c, bytes, wp) < 0 ? 0xFFFF : 0;
    }
    case CM_LINESTATUS:
      return ReadLineStatus(c);
    case CM_RECONNECT:
      return SetReconnect(c, wp != 0);
    case CM_ARRIVALS:
      return ReadArrivals(c, lp);
    case CM_ROWTIMES:
      return ReadRowTimes(c, lp);
    case CM_CAPTURESTAMPS:
      return SetCaptureStamps(c, wp != 0);
    case CM_CELLSIZE:
      return MAKELONG(uint16_t(c.rec()->charWidth), uint16_t(c.rec()->charHeight));
    case HM_LOADED:
      // Touches only a control without emulation; the others keep the visibility the host gave
      // them.
      if (c.rec()->Emulation == kEmulationNone) ShowWindow(window, HostMode() == MODE_DESIGN ? SW_SHOW : SW_HIDE);
      break;
    case HM_GETPROPERTY:
      return ReadProperty(c, wp, lp);
    case HM_SETPROPERTY:
      return WriteProperty(c, wp, lp);
    case HM_PROPERTYPOPUP:
      // Gives 0 when the popup could not be made, for instance because one is already open.
      if (wp == PROP_About) return LRESULT(IdFromHandle(CreateAboutPopup()));
      break;
    case HM_METHOD:
      if (wp >= 3 && wp <= 5) return ERR_METHOD;
      break;
    case HM_HELP:
      return HelpRequest(c, wp, lp);
    default:
      break;
  }
  // Reached by the branches that break. Those that return have finished the message, so a new
  // branch must choose between the two.
  return Default(c, msg, wp, lp);
}
