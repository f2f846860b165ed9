// Writes N MiB of the benchmark corpus to standard output, for benches outside C++.
#include <cstdio>
#include <cstdlib>

#include "bench/corpus.h"

int main(int argc, char** argv) {
  const double mib = argc > 1 ? atof(argv[1]) : 12;
  const std::string s = bench::MakeCorpus(size_t(mib * 1048576));
  return fwrite(s.data(), 1, s.size(), stdout) == s.size() ? 0 : 1;
}
