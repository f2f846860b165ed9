// The mixed output corpus the benchmarks feed the control: text lines (about
// 70 %), lines with colour renditions (20 %), cursor moves and erases (10 %), from
// a fixed seed so that every run and every benchmark sees the same bytes.
#pragma once

#include <cstdio>
#include <random>
#include <string>

namespace bench {

inline std::string MakeCorpus(size_t bytes) {
  std::mt19937 rng(20240611);
  auto pick = [&](int n) { return int(rng() % unsigned(n)); };
  auto word = [&] {
    std::string w;
    for (int i = 0, n = 2 + pick(8); i < n; ++i) w += char('a' + pick(26));
    return w;
  };
  auto words = [&](size_t width) {
    std::string line;
    while (line.size() < width) line += word() + ' ';
    line.resize(width);
    return line;
  };
  std::string out;
  out.reserve(bytes + 256);
  char seq[32];
  while (out.size() < bytes) {
    int kind = pick(10);
    if (kind < 7) {
      out += words(10 + size_t(pick(68)));
    } else if (kind < 9) {
      for (int i = 0, n = 2 + pick(4); i < n; ++i) {
        snprintf(seq, sizeof seq, "\x1b[%d;%dm", pick(2), 30 + pick(8));
        out += seq + word() + ' ';
        if (pick(3) == 0) {
          snprintf(seq, sizeof seq, "\x1b[4%dm", pick(8));
          out += seq;
        }
      }
      out += "\x1b[0m";
    } else {
      snprintf(seq, sizeof seq, "\x1b[%d;%dH", 1 + pick(25), 1 + pick(60));
      out += seq + word();
      static const char* const kMoves[] = {"\x1b[K", "\x1b[1K", "\x1b[2A", "\x1b[3C", "\x1b[B", "\x1b[4D", "\x1b[J"};
      out += kMoves[pick(7)];
      snprintf(seq, sizeof seq, "\x1b[%d;1H", 25);
      out += seq;
    }
    out += "\r\n";
  }
  out.resize(bytes);
  return out;
}

}   // namespace bench
