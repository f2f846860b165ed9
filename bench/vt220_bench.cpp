// Output speed of the VT220 emulation (Emulation 5) beside the VT100 one
// (Emulation 4) and libvterm, in one run: bytes per second through WriteDisplay,
// painted into the headless surface, in the automatic loop's 256-byte chunks, on
// two corpora (the chunks as the automatic loop gives them in a flood: Emulation
// 5 draws what they change at most once a frame, and the rest at the end):
//   - the VT100 corpus of the other benchmarks (bench/corpus.h) on 80 x 25;
//   - the recordings of full-screen programs (tests/recordings), each on its own
//     screen size, played one after another until the corpus size is reached.
// libvterm's screen layer is fed the same chunks with UTF-8 on, its damage to a
// callback that keeps nothing.
//
//   vt220_bench [--mib N] [--corpus vt100|recordings]   (one corpus only, to profile it)
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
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

namespace fs = std::filesystem;

constexpr size_t kDefaultMib = 16;
constexpr size_t kChunk = 256;
constexpr int kRuns = 3;   // best of

using bench::Seconds;

// What one screen is fed: its size and its bytes.
struct Stream {
  int rows = 25, cols = 80;
  std::string bytes;
};

size_t Size(const std::vector<Stream>& streams) {
  size_t n = 0;
  for (const Stream& s : streams) n += s.bytes.size();
  return n;
}

// The recordings, each repeated so that all of them together make about `bytes`.
std::vector<Stream> Recordings(size_t bytes) {
  std::vector<Stream> found;
  const fs::path dir = fs::path(TARNWICK_SOURCE_DIR) / "tests" / "recordings";
  std::error_code error;
  for (const auto& e : fs::directory_iterator(dir, error)) {
    if (e.path().extension() != ".rec") continue;
    std::ifstream in(e.path(), std::ios::binary);
    std::string header, term, name;
    std::getline(in, header);
    Stream s;
    std::istringstream(header) >> s.rows >> s.cols >> term >> name;
    s.bytes.assign(std::istreambuf_iterator<char>(in), {});
    if (s.rows > 0 && s.cols > 0 && !s.bytes.empty()) found.push_back(std::move(s));
  }
  std::sort(found.begin(), found.end(), [](const Stream& a, const Stream& b) { return a.bytes < b.bytes; });
  const size_t once = Size(found);
  if (once == 0) return found;
  const size_t times = std::max<size_t>(1, bytes / once);
  for (Stream& s : found) {
    std::string one = s.bytes;
    for (size_t i = 1; i < times; ++i) s.bytes += one;
  }
  return found;
}

// Ours: one control in run mode per stream, its window sized to show the whole
// screen, so that every row drawn is in view.
double RunOurs(const std::vector<Stream>& streams, int emulation) {
  constexpr int kTwipsPerPixel = 15;
  double total = 0;
  for (const Stream& s : streams) {
    const int width = s.cols * 8, height = s.rows * 16;
    HCTL control = vbhost::CreateControl("VixComm", nullptr, false, 0, 0, width, height);
    vbhost::SetProperty(control, "Emulation", vbhost::Value::Num(emulation));
    vbhost::SetProperty(control, "Columns", vbhost::Value::Num(s.cols));
    vbhost::SetProperty(control, "Rows", vbhost::Value::Num(s.rows));
    vbhost::SetProperty(control, "Width", vbhost::Value::Num(width * kTwipsPerPixel));
    vbhost::SetProperty(control, "Height", vbhost::Value::Num(height * kTwipsPerPixel));
    vbhost::SetProperty(control, "ScrollRows", vbhost::Value::Num(0));
    Ctl c = MakeCtl(control);
    const ControlRecord* r = c.rec();
    if (r->Rows != s.rows || r->Columns != s.cols || r->pageRows < s.rows || r->pageCols < s.cols) {
      fprintf(stderr, "vt220_bench: the window shows %d x %d cells of %d x %d, not the whole screen\n", r->pageCols,
              r->pageRows, r->Columns, r->Rows);
      exit(1);
    }
    const auto* bytes = reinterpret_cast<const uint8_t*>(s.bytes.data());
    const auto start = std::chrono::steady_clock::now();
    // As the automatic loop shows a flood it reads without a pause: each chunk
    // with more to follow, and what is left drawn when it stops.
    for (size_t at = 0; at < s.bytes.size(); at += kChunk) {
      const size_t n = std::min(kChunk, s.bytes.size() - at);
      WriteDisplayChunk(c, bytes + at, uint16_t(n), at + n < s.bytes.size());
      // The headless surface keeps every op it records; a display would have shown them.
      if ((at / kChunk) % 64 == 63) win::ClearOps(c.window);
    }
    FinishDisplay(c);
    total += Seconds(std::chrono::steady_clock::now() - start);
    vbhost::DestroyControl(control);
    MSG m;
    while (PeekMessage(&m, nullptr, 0, 0, PM_REMOVE)) DispatchMessage(&m);
  }
  return total;
}

#ifdef TARNWICK_HAVE_VTERM
int Damage(VTermRect, void*) { return 1; }

double RunVterm(const std::vector<Stream>& streams) {
  double total = 0;
  for (const Stream& s : streams) {
    VTerm* vt = vterm_new(s.rows, s.cols);
    vterm_set_utf8(vt, 1);
    VTermScreen* screen = vterm_obtain_screen(vt);
    VTermScreenCallbacks callbacks{};
    callbacks.damage = Damage;
    vterm_screen_set_callbacks(screen, &callbacks, nullptr);
    vterm_screen_enable_altscreen(screen, 1);
    vterm_screen_reset(screen, 1);
    total += bench::FeedVterm(vt, screen, s.bytes, kChunk);
    vterm_free(vt);
  }
  return total;
}
#endif

}   // namespace

int main(int argc, char** argv) {
  size_t corpusMib = kDefaultMib;
  const char* only = nullptr;
  for (int i = 1; i < argc; ++i) {
    if (!strcmp(argv[i], "--mib") && i + 1 < argc) {
      corpusMib = size_t(std::max(1, atoi(argv[++i])));
    } else if (!strcmp(argv[i], "--corpus") && i + 1 < argc) {
      only = argv[++i];
    } else {
      fprintf(stderr, "usage: vt220_bench [--mib N] [--corpus vt100|recordings]\n");
      return 2;
    }
  }
  if (!VBINITCC(VB_VERSION, 1)) {
    fprintf(stderr, "vt220_bench: the control library did not initialise\n");
    return 1;
  }
  struct Corpus {
    const char* name;
    std::vector<Stream> streams;
  };
  const bool vt100Corpus = !only || !strcmp(only, "vt100"), recordings = !only || !strcmp(only, "recordings");
  Corpus corpora[] = {
      {"VT100 corpus",
       vt100Corpus ? std::vector<Stream>{Stream{25, 80, bench::MakeCorpus(corpusMib << 20)}} : std::vector<Stream>{}},
      {"recordings", recordings ? Recordings(corpusMib << 20) : std::vector<Stream>{}}};
  printf("%zu-byte chunks, best of %d; MiB/s\n", kChunk, kRuns);
  printf("%-13s %6s %10s %10s %10s %9s %9s\n", "corpus", "MiB", "VT220", "VT100", "libvterm", "VT220/", "VT220/");
  printf("%-13s %6s %10s %10s %10s %9s %9s\n", "", "", "(5)", "(4)", "", "VT100", "libvterm");
  bool met = true;
  for (const Corpus& corpus : corpora) {
    const double mib = double(Size(corpus.streams)) / double(1 << 20);
    if (mib == 0 && only) continue;
    if (mib == 0) {
      printf("%-13s: none found\n", corpus.name);
      met = false;
      continue;
    }
    const double vt220 = mib / bench::Best(kRuns, [&] { return RunOurs(corpus.streams, kEmulationVt220); });
    const double vt100 = mib / bench::Best(kRuns, [&] { return RunOurs(corpus.streams, 4); });
#ifdef TARNWICK_HAVE_VTERM
    const double vterm = mib / bench::Best(kRuns, [&] { return RunVterm(corpus.streams); });
    printf("%-13s %6.1f %10.1f %10.1f %10.1f %9.2f %9.2f\n", corpus.name, mib, vt220, vt100, vterm, vt220 / vt100,
           vt220 / vterm);
    met = met && vt220 / vt100 >= 0.9 && vt220 / vterm >= 2.0;
#else
    printf("%-13s %6.1f %10.1f %10.1f %10s %9.2f %9s\n", corpus.name, mib, vt220, vt100, "-", vt220 / vt100, "-");
    met = met && vt220 / vt100 >= 0.9;
#endif
  }
  printf("goal (VT220 at least 0.9 of VT100 and at least 2x libvterm): %s\n", met ? "met" : "not met");
  return 0;
}
