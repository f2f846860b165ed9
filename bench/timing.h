// What the benchmarks share: seconds from a clock's duration, the best of a
// few runs, and libvterm fed with the same bytes in the same chunks as ours.
#pragma once

#include <algorithm>
#include <chrono>
#include <string>

#ifdef TARNWICK_HAVE_VTERM
#include <vterm.h>
#endif

namespace bench {

inline double Seconds(std::chrono::steady_clock::duration d) { return std::chrono::duration<double>(d).count(); }

// The shortest of `runs` runs; run() returns its own seconds.
template <class F>
double Best(int runs, F run) {
  double best = 1e30;
  for (int i = 0; i < runs; ++i) best = std::min(best, run());
  return best;
}

#ifdef TARNWICK_HAVE_VTERM
// Seconds libvterm's screen takes to take in bytes, chunk by chunk, with its
// damage flushed at the end; the screen is made and set up by the caller.
inline double FeedVterm(VTerm* vt, VTermScreen* screen, const std::string& bytes, size_t chunk) {
  const auto start = std::chrono::steady_clock::now();
  for (size_t at = 0; at < bytes.size(); at += chunk)
    vterm_input_write(vt, bytes.data() + at, std::min(chunk, bytes.size() - at));
  vterm_screen_flush_damage(screen);
  return Seconds(std::chrono::steady_clock::now() - start);
}
#endif

}   // namespace bench
