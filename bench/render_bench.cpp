// Painting speed: rows per second drawn by PaintRows into the headless surface on
// an 80 x 25 screen, for plain rows (one run each), colourful rows (a new
// attribute every 4 cells), and the same under a selection and a colour filter;
// and the row-by-row repaint that output asks for (RepaintCursorRow).
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>

#include "bench/timing.h"
#include "control/base/export.h"
#include "control/terminal/render.h"
#include "control/terminal/screen.h"
#include "platform/vbhost/host.h"
#include "platform/win/winhooks.h"

namespace {

constexpr int kColumns = 80, kRows = 25;
constexpr int kRepaints = 20000;   // whole screens per measurement
constexpr int kRuns = 3;           // best of

using bench::Seconds;

struct Variant {
  const char* name;
  int attrEvery;    // cells per attribute run; 0 = one attribute for the row
  bool selection;   // a selection over the middle rows
  int16_t filter;
};

void Fill(ControlRecord* r, const Variant& v) {
  for (int i = 0; i < kColumns * kRows; ++i) {
    r->screenChars[i] = uint8_t('a' + i % 26);
    r->screenAttrs[i] = v.attrEvery ? uint8_t(0x10 + (i / v.attrEvery) % 15) : 0x1F;
  }
  r->selStartRow = v.selection ? 5 : 0;
  r->selStartCol = v.selection ? 10 : 0;
  r->selEndRow = v.selection ? 20 : 0;
  r->selEndCol = v.selection ? 40 : 0;
  r->ColorFilter = v.filter;
}

// Seconds for kRepaints whole-screen repaints through one device context.
double PaintScreens(Ctl c) {
  auto start = std::chrono::steady_clock::now();
  HDC dc = GetDC(c.window);
  for (int i = 0; i < kRepaints; ++i) {
    PaintRows(c, dc, 0, kRows);
    if (i % 64 == 63) win::ClearOps(c.window);   // the surface keeps what it records
  }
  ReleaseDC(c.window, dc);
  return Seconds(std::chrono::steady_clock::now() - start);
}

// Seconds for kRepaints x kRows single-row repaints, each with its own device context.
double RepaintRows(Ctl c) {
  auto start = std::chrono::steady_clock::now();
  for (int i = 0; i < kRepaints; ++i) {
    for (int16_t row = 0; row < kRows; ++row) {
      c.rec()->cursorRow = row;
      RepaintCursorRow(c);
    }
    if (i % 64 == 63) win::ClearOps(c.window);
  }
  return Seconds(std::chrono::steady_clock::now() - start);
}

}   // namespace

int main() {
  if (!VBINITCC(VB_VERSION, 1)) {
    fprintf(stderr, "render_bench: the control library did not initialise\n");
    return 1;
  }
  HCTL control = vbhost::CreateControl("VixComm", nullptr, false, 0, 0, kColumns * 8, kRows * 16);
  vbhost::SetProperty(control, "Emulation", vbhost::Value::Num(1));
  vbhost::SetProperty(control, "AutoSize", vbhost::Value::Num(-1));
  Ctl c = MakeCtl(control);

  const Variant variants[] = {
      {"plain", 0, false, 0},
      {"colour runs of 4", 4, false, 0},
      {"colour runs, selected", 4, true, 0},
      {"colour runs, grayscale", 4, false, 1},
  };
  const double rows = double(kRepaints) * kRows;
  printf("PaintRows, %d x %d screen, %d whole-screen repaints, best of %d\n", kColumns, kRows, kRepaints, kRuns);
  printf("%-24s %14s %12s\n", "rows", "rows/s", "ns/row");
  for (const Variant& v : variants) {
    Fill(c.rec(), v);
    double t = bench::Best(kRuns, [&] { return PaintScreens(c); });
    printf("%-24s %14.0f %12.0f\n", v.name, rows / t, t / rows * 1e9);
  }
  Fill(c.rec(), variants[1]);
  double t = bench::Best(kRuns, [&] { return RepaintRows(c); });
  printf("%-24s %14.0f %12.0f\n", "RepaintCursorRow", rows / t, t / rows * 1e9);

  vbhost::DestroyControl(control);
  MSG m;
  while (PeekMessage(&m, nullptr, 0, 0, PM_REMOVE)) DispatchMessage(&m);
  return 0;
}
