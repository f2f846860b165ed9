// Output speed of the VT100 and ANSI interpreters: bytes per second through
// WriteDisplay on an 80 x 25 screen, painted into the headless surface, with no
// scroll-back and with 400 rows of it; side by side with libvterm's screen layer
// fed the same bytes in the same 256-byte chunks (the automatic loop's chunk).
//
//   emulation_bench [--ours] [--mib N]
// --ours leaves libvterm out and --mib sizes the corpus, for profiling.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "bench/corpus.h"
#include "bench/timing.h"
#include "control/base/export.h"
#include "control/terminal/screen.h"
#include "platform/vbhost/host.h"
#include "platform/win/winhooks.h"

#ifdef TARNWICK_HAVE_VTERM
#include <vterm.h>
#endif

namespace {

constexpr size_t kDefaultMib = 32;
constexpr size_t kChunk = 256;
constexpr int kRuns = 3;   // best of

using bench::Seconds;

// Ours: one control in run mode, its window sized to show the whole 80 x 25 screen
// (and the scroll-back's bar beside it), so that every row drawn is in view.
double RunOurs(const std::string& corpus, int emulation, int scrollRows) {
  constexpr int kTwipsPerPixel = 15, kBar = 16;
  const int width = 80 * 8 + (scrollRows ? kBar : 0), height = 25 * 16;
  HCTL control = vbhost::CreateControl("VixComm", nullptr, false, 0, 0, width, height);
  vbhost::SetProperty(control, "Emulation", vbhost::Value::Num(emulation));
  // Leaving Emulation None sizes the window from Width and Height, in twips.
  vbhost::SetProperty(control, "Width", vbhost::Value::Num(width * kTwipsPerPixel));
  vbhost::SetProperty(control, "Height", vbhost::Value::Num(height * kTwipsPerPixel));
  vbhost::SetProperty(control, "ScrollRows", vbhost::Value::Num(scrollRows));
  Ctl c = MakeCtl(control);
  const ControlRecord* r = c.rec();
  if (r->viewTop != 0 || r->viewLeft != 0 || r->pageRows < 25 || r->pageCols != 80) {
    fprintf(stderr, "emulation_bench: the window shows %d x %d cells from %d, %d, not the whole screen\n", r->pageCols,
            r->pageRows, r->viewLeft, r->viewTop);
    exit(1);
  }
  const auto* bytes = reinterpret_cast<const uint8_t*>(corpus.data());
  auto start = std::chrono::steady_clock::now();
  for (size_t at = 0; at < corpus.size(); at += kChunk) {
    WriteDisplay(c, bytes + at, uint16_t(std::min(kChunk, corpus.size() - at)));
    // The headless surface keeps every op it records; a display would have shown them.
    if ((at / kChunk) % 64 == 63) win::ClearOps(c.window);
  }
  double t = Seconds(std::chrono::steady_clock::now() - start);
  vbhost::DestroyControl(control);
  MSG m;
  while (PeekMessage(&m, nullptr, 0, 0, PM_REMOVE)) DispatchMessage(&m);
  return t;
}

#ifdef TARNWICK_HAVE_VTERM
// libvterm: the screen layer with its damage reported to a callback that keeps
// nothing, and the scroll-back as a ring of pushed rows.
struct VtermScrollback {
  std::vector<VTermScreenCell> cells;
  int rows = 0, cols = 80, next = 0;
};

int PushLine(int cols, const VTermScreenCell* cells, void* user) {
  auto* sb = static_cast<VtermScrollback*>(user);
  if (sb->rows == 0) return 0;
  memcpy(&sb->cells[size_t(sb->next) * size_t(sb->cols)], cells,
         sizeof(VTermScreenCell) * size_t(std::min(cols, sb->cols)));
  sb->next = (sb->next + 1) % sb->rows;
  return 1;
}

int Damage(VTermRect, void*) { return 1; }

double RunVterm(const std::string& corpus, int scrollRows) {
  VTerm* vt = vterm_new(25, 80);
  vterm_set_utf8(vt, 0);
  VTermScreen* screen = vterm_obtain_screen(vt);
  VtermScrollback sb;
  sb.rows = scrollRows;
  sb.cells.resize(size_t(std::max(scrollRows, 1)) * 80);
  VTermScreenCallbacks callbacks{};
  callbacks.damage = Damage;
  if (scrollRows) callbacks.sb_pushline = PushLine;
  vterm_screen_set_callbacks(screen, &callbacks, &sb);
  vterm_screen_reset(screen, 1);
  const double t = bench::FeedVterm(vt, screen, corpus, kChunk);
  vterm_free(vt);
  return t;
}
#endif

}   // namespace

int main(int argc, char** argv) {
  bool withVterm = true;
  size_t corpusMib = kDefaultMib;
  for (int i = 1; i < argc; ++i) {
    if (!strcmp(argv[i], "--ours")) {
      withVterm = false;
    } else if (!strcmp(argv[i], "--mib") && i + 1 < argc) {
      corpusMib = size_t(std::max(1, atoi(argv[++i])));
    } else {
      fprintf(stderr, "usage: emulation_bench [--ours] [--mib N]\n");
      return 2;
    }
  }
#ifndef TARNWICK_HAVE_VTERM
  withVterm = false;
#endif
  if (!VBINITCC(VB_VERSION, 1)) {
    fprintf(stderr, "emulation_bench: the control library did not initialise\n");
    return 1;
  }
  std::string corpus = bench::MakeCorpus(corpusMib << 20);
  const double mib = double(corpus.size()) / double(1 << 20);
  printf("corpus %.0f MiB, %zu-byte chunks, 80 x 25, best of %d\n", mib, kChunk, kRuns);
  printf("%-8s %-11s %12s %14s %8s\n", "emul.", "ScrollRows", "ours MiB/s", "libvterm MiB/s", "ratio");
  bool met = true;
  for (int emulation : {4, 2}) {
    for (int scrollRows : {0, 400}) {
      double ours = mib / bench::Best(kRuns, [&] { return RunOurs(corpus, emulation, scrollRows); });
      const char* name = emulation == 4 ? "VT100" : "ANSI";
      if (!withVterm) {
        printf("%-8s %-11d %12.1f %14s %8s\n", name, scrollRows, ours, "-", "-");
        continue;
      }
#ifdef TARNWICK_HAVE_VTERM
      double theirs = mib / bench::Best(kRuns, [&] { return RunVterm(corpus, scrollRows); });
      printf("%-8s %-11d %12.1f %14.1f %8.2f\n", name, scrollRows, ours, theirs, ours / theirs);
      met = met && ours / theirs >= 2.0;
#endif
    }
  }
#ifdef TARNWICK_HAVE_VTERM
  if (withVterm) printf("goal (ours at least 2x libvterm): %s\n", met ? "met" : "not met");
#endif
  return 0;
}
