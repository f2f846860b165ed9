// Plain output speed: text lines through WriteDisplay with the TTY emulation on
// an 80 x 25 screen painted into the headless surface, in the automatic loop's
// 256-byte chunks; without and with scroll-back, and with FastScroll jumping 25
// rows under a long receive backlog. Also how many drawing operations one line
// costs, which shows that a row is drawn when the cursor leaves it, not per byte.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <random>
#include <string>

#include "control/base/export.h"
#include "control/terminal/screen.h"
#include "platform/vbhost/host.h"
#include "platform/win/winhooks.h"

namespace {

constexpr size_t kCorpusBytes = size_t(16) << 20;
constexpr size_t kChunk = 256;
constexpr int kRuns = 3;   // best of

std::string MakeCorpus(size_t* lines) {
  std::mt19937 rng(7);
  std::string out;
  out.reserve(kCorpusBytes + 128);
  *lines = 0;
  while (out.size() < kCorpusBytes) {
    size_t width = 10 + rng() % 70;
    for (size_t i = 0; i < width; ++i) out += (rng() % 6 == 0) ? ' ' : char('a' + rng() % 26);
    out += (rng() % 8 == 0) ? "\t*\r\n" : "\r\n";
    ++*lines;
  }
  return out;
}

struct Result {
  double seconds;
  size_t ops;
};

Result Run(const std::string& corpus, int scrollRows, bool fast) {
  HCTL control = vbhost::CreateControl("VixComm", nullptr, false, 0, 0, 80 * 8, 25 * 16);
  vbhost::SetProperty(control, "Emulation", vbhost::Value::Num(1));
  vbhost::SetProperty(control, "ScrollRows", vbhost::Value::Num(scrollRows));
  Ctl c = MakeCtl(control);
  c.rec()->FastScroll = fast ? -1 : 0;
  c.rec()->receiveBacklog = fast ? 16000 : 0;
  const auto* bytes = reinterpret_cast<const uint8_t*>(corpus.data());
  size_t ops = 0;
  auto start = std::chrono::steady_clock::now();
  for (size_t at = 0; at < corpus.size(); at += kChunk) {
    WriteDisplay(c, bytes + at, uint16_t(std::min(kChunk, corpus.size() - at)));
    if ((at / kChunk) % 64 == 63) {
      if (win::Surface* s = win::WindowSurface(c.window)) ops += s->ops.size();
      win::ClearOps(c.window);
    }
  }
  double t = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  if (win::Surface* s = win::WindowSurface(c.window)) ops += s->ops.size();
  vbhost::DestroyControl(control);
  MSG m;
  while (PeekMessage(&m, nullptr, 0, 0, PM_REMOVE)) DispatchMessage(&m);
  return {t, ops};
}

}   // namespace

int main() {
  if (!VBINITCC(VB_VERSION, 1)) {
    fprintf(stderr, "screen_bench: the control library did not initialise\n");
    return 1;
  }
  size_t lines = 0;
  const std::string corpus = MakeCorpus(&lines);
  const double mib = double(corpus.size()) / (1 << 20);
  printf("TTY output: %.0f MiB of text in %zu lines, %zu-byte chunks, 80 x 25, best of %d\n", mib, lines, kChunk,
         kRuns);
  printf("%-11s %-10s %10s %14s\n", "ScrollRows", "FastScroll", "MiB/s", "draw ops/line");
  for (int scrollRows : {0, 400}) {
    for (bool fast : {false, true}) {
      Result best{1e9, 0};
      for (int i = 0; i < kRuns; ++i) {
        Result r = Run(corpus, scrollRows, fast);
        if (r.seconds < best.seconds) best = r;
      }
      printf("%-11d %-10s %10.1f %14.2f\n", scrollRows, fast ? "25 rows" : "off", mib / best.seconds,
             double(best.ops) / double(lines));
    }
  }
  return 0;
}
