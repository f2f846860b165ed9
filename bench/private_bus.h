// The benchmarks that drive karvex over the bus run on a session bus of their
// own, so that nothing of the user's session is touched.
#pragma once

#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

namespace bench {

// Starts the benchmark again inside dbus-run-session (with an XDG data folder
// of its own) and returns only in that run, where TARNWICK_BUILD names the build
// folder from the program's own path unless it is set; exits when
// dbus-run-session cannot be started.
inline void RunOnPrivateBus(int argc, char** argv) {
  if (!getenv("TARNWICK_BENCH_BUS")) {
    setenv("TARNWICK_BENCH_BUS", "1", 1);
    char xdg[] = "/tmp/tarnwick-bench-xdg-XXXXXX";
    if (mkdtemp(xdg)) setenv("XDG_DATA_HOME", xdg, 1);
    std::vector<char*> args{const_cast<char*>("dbus-run-session"), const_cast<char*>("--")};
    for (int i = 0; i < argc; ++i) args.push_back(argv[i]);
    args.push_back(nullptr);
    execvp("dbus-run-session", args.data());
    std::perror("dbus-run-session");
    exit(1);
  }
  if (!getenv("TARNWICK_BUILD")) {
    std::string self = argv[0];
    setenv("TARNWICK_BUILD", (self.substr(0, self.rfind('/')) + "/..").c_str(), 1);
  }
}

}   // namespace bench
