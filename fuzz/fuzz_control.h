// What the fuzz targets share: the reader of an input's commands, the message
// pump, putting a control's screen state back to a new control's, and the
// check of the reused control against a new one.
#pragma once

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "control/terminal/emulations.h"
#include "control/terminal/render.h"
#include "control/terminal/screen.h"
#include "control/terminal/vt220.h"
#include "platform/vbhost/host.h"
#include "platform/win/winhooks.h"
#include "platform/win/winloop.h"

namespace fuzz {

struct Reader {
  const uint8_t* p;
  size_t n;
  bool empty() const { return n == 0; }
  uint8_t Byte() {
    if (!n) return 0;
    --n;
    return *p++;
  }
  int16_t Word() {
    uint16_t high = uint16_t(Byte() << 8);
    return int16_t(high | Byte());
  }
  std::string Bytes() {
    size_t k = std::min<size_t>(Byte(), n);
    std::string s(reinterpret_cast<const char*>(p), k);
    p += k, n -= k;
    return s;
  }
};

// The steps leave posted, timer and paint messages only; MessageWaiting sees
// those without a wait for input and descriptors after every step. Keys go
// through TranslateMessage as in a message loop.
inline void Pump(HCTL control) {
  MSG m;
  while (win::MessageWaiting(&m) && PeekMessage(&m, nullptr, 0, 0, PM_REMOVE)) {
    TranslateMessage(&m);
    DispatchMessage(&m);
  }
  win::ClearOps(HostControlWindow(control));
}

// The screen, the cursor, the renditions, the tab stops, the character sets, the
// view and the emulation's state as fresh left them; the properties are the caller's.
inline void RestoreScreen(HCTL control, const ControlRecord& fresh) {
  ControlRecord* r = Rec(control);
  Ctl c = MakeCtl(control);
  SetViewPosition(c, fresh.viewLeft, fresh.viewTop);
  FillCells(c, 0, int32_t(r->Rows) * r->Columns, uint8_t(fresh.currentAttr));
  r->cursorRow = r->cursorCol = 0;
  r->savedRow = r->savedCol = 0;
  r->currentAttr = fresh.currentAttr, r->savedAttr = fresh.savedAttr;
  r->normalAttr = fresh.normalAttr, r->reverseAttr = fresh.reverseAttr;
  r->FastScroll = fresh.FastScroll, r->SmoothScroll = fresh.SmoothScroll;
  r->receiveBacklog = 0;
  r->escLen = 0;
  memcpy(r->tabStops, fresh.tabStops, sizeof r->tabStops);
  r->tabStopsSet = fresh.tabStopsSet, r->autoWrap = fresh.autoWrap, r->reverseScreen = 0;
  r->shiftIn = fresh.shiftIn, r->g0Set = fresh.g0Set, r->g1Set = fresh.g1Set;
  r->savedShiftIn = r->savedG0Set = r->savedG1Set = 0;
  ReleaseVt220(r);   // the VT220 emulation starts afresh on its next output
}

// An outcome on standard error, the bytes outside printable ASCII escaped.
inline void ShowOutcome(const char* which, const std::string& outcome) {
  fprintf(stderr, "%s: ", which);
  for (unsigned char b : outcome) {
    if (b >= 0x20 && b < 0x7F && b != '\\')
      fputc(b, stderr);
    else
      fprintf(stderr, "\\x%02x", b);
  }
  fputc('\n', stderr);
}

// Every `every`-th input is run once more on a new control: `toNew` makes one the
// target, `run` replays the input, `outcome` reads what it ended with and `back`
// puts the reused control back. False (both outcomes shown) when the two differ:
// the reused control kept state from an earlier input.
template <class ToNew, class Run, class Outcome, class Back>
bool SameAsNewControl(unsigned every, ToNew toNew, Run run, Outcome outcome, Back back) {
  static unsigned inputs = 0;
  if (++inputs % every != 0) return true;
  const std::string reused = outcome();
  toNew();
  run();
  const std::string fresh = outcome();
  back();
  if (fresh == reused) return true;
  ShowOutcome("reused", reused);
  ShowOutcome("new", fresh);
  return false;
}

}   // namespace fuzz
