// What karvex costs while nothing happens: shown on an X server of its own
// (Xvfb), COM1 on a pty pair whose master this program holds, a private session
// bus to open the port with. Three states, each measured over the same span:
//  1. the port open and the line quiet;
//  2. the port open, reconnecting on, and the device gone (its by-id link
//     removed), waiting for it to come back;
//  3. the port closed.
// For each: CPU as a share of one core (the scheduler's nanosecond counts of
// every thread, /proc/PID/task/*/schedstat, beside the tick counts of
// /proc/PID/stat) and the wake-ups a second (context switches of every thread).
//
//   idle_bench [--seconds N]     (default 30)
//   idle_bench --hold            the port open and quiet until killed, for strace or perf
#include <dirent.h>
#include <stdlib.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "app/automation/tests/busclient.h"
#include "app/automation/tests/karvex_process.h"
#include "app/settings/settings.h"
#include "bench/private_bus.h"

namespace {

double Seconds() {
  timespec t{};
  clock_gettime(CLOCK_MONOTONIC, &t);
  return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

// What one thread has used so far.
struct Usage {
  double runNs = 0;      // schedstat: time on a CPU
  double switches = 0;   // voluntary and involuntary context switches
};
using Threads = std::map<std::string, Usage>;

std::string ReadAll(const std::string& path) {
  std::ifstream in(path);
  return std::string((std::istreambuf_iterator<char>(in)), {});
}

// Every thread of the process; one that ends between two readings is left out
// of the difference (Qt's pooled threads end after a while of idling).
Threads UsageOf(pid_t pid) {
  Threads out;
  const std::string base = "/proc/" + std::to_string(pid) + "/task";
  if (DIR* d = opendir(base.c_str())) {
    while (dirent* e = readdir(d)) {
      if (e->d_name[0] == '.') continue;
      const std::string task = base + "/" + e->d_name;
      Usage& u = out[e->d_name];
      u.runNs = std::atof(ReadAll(task + "/schedstat").c_str());
      std::istringstream status(ReadAll(task + "/status"));
      for (std::string line; std::getline(status, line);)
        if (line.rfind("voluntary_ctxt_switches:", 0) == 0 || line.rfind("nonvoluntary_ctxt_switches:", 0) == 0)
          u.switches += std::atof(line.substr(line.find(':') + 1).c_str());
    }
    closedir(d);
  }
  return out;
}

// User and system time of the whole process, in clock ticks (ended threads included).
double TicksOf(pid_t pid) {
  const std::string stat = ReadAll("/proc/" + std::to_string(pid) + "/stat");
  const size_t close = stat.rfind(')');
  if (close == std::string::npos) return 0;
  std::istringstream fields(stat.substr(close + 2));
  std::string skip;
  for (int i = 0; i < 11; ++i) fields >> skip;   // state .. cmajflt
  long utime = 0, stime = 0;
  fields >> utime >> stime;
  return double(utime + stime);
}

void Measure(const char* what, pid_t pid, double seconds) {
  const Threads a = UsageOf(pid);
  const double ticks0 = TicksOf(pid), t0 = Seconds();
  usleep(useconds_t(seconds * 1e6));
  const Threads b = UsageOf(pid);
  const double span = Seconds() - t0, ticks = TicksOf(pid) - ticks0;
  double runNs = 0, switches = 0;
  for (const auto& [tid, u] : b) {
    auto was = a.find(tid);
    const Usage before = was == a.end() ? Usage{} : was->second;
    runNs += u.runNs - before.runNs;
    switches += u.switches - before.switches;
  }
  std::printf("%-36s %7.3f %% of a core (ticks: %5.2f %%)  %6.1f wake-ups/s\n", what, 100 * runNs / 1e9 / span,
              100 * ticks / double(sysconf(_SC_CLK_TCK)) / span, switches / span);
  std::fflush(stdout);
}

struct Session {
  std::string byId, link, dir;
  std::unique_ptr<at::Peer> peer;
  std::unique_ptr<at::Karvex> karvex;
  at::Client client;
  std::string term;

  bool Start(const std::string& display) {
    char tmpl[] = "/tmp/tarnwick-idle-byid-XXXXXX";
    byId = mkdtemp(tmpl);
    link = byId + "/usb-Bench_Adapter-if00-port0";
    peer = std::make_unique<at::Peer>();
    std::filesystem::create_symlink(peer->SlavePath(), link);
    dir = at::MakeWinDir(link);
    std::string text = DefaultSettingsText();
    const std::string section = "[communications_settings]";
    if (size_t at = text.find(section); at != std::string::npos)
      text.insert(text.find('\n', at) + 1, "Reconnect=TRUE\n");
    std::ofstream(dir + "/settings.ini") << text;
    karvex = std::make_unique<at::Karvex>(
        std::vector<std::string>{},
        std::map<std::string, std::string>{{"TARNWICK_WINDIR", dir}, {"QT_QPA_PLATFORM", "xcb"}, {"DISPLAY", display}});
    if (!client.WaitForName(at::kName, 30000) || (term = client.Terminal()).empty()) {
      std::fprintf(stderr, "idle_bench: karvex did not come up:\n%s\n", karvex->Stderr().c_str());
      return false;
    }
    return true;
  }
  void Open() { client.Call(term, at::kTerminal, "OpenComm", nullptr, nullptr); }
  void Close() { client.Call(term, at::kTerminal, "SetNumProperty", nullptr, "si", "PortOpen", 0); }
  ~Session() {
    if (karvex) {
      client.Call(at::kDocPath, "org.tarnwick.Document", "Exit", nullptr, nullptr);
      karvex->Wait(5000);
      karvex.reset();
    }
    if (!dir.empty()) at::RemoveDir(dir);
    if (!byId.empty()) std::filesystem::remove_all(byId);
  }
};

}   // namespace

int main(int argc, char** argv) {
  bench::RunOnPrivateBus(argc, argv);
  double seconds = 30;
  bool hold = false;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--seconds") == 0 && i + 1 < argc) seconds = std::atof(argv[++i]);
    if (std::strcmp(argv[i], "--hold") == 0) hold = true;
  }
  at::Display display;
  if (!display.Start()) {
    std::printf("idle_bench: no Xvfb, skipped\n");
    return 0;
  }
  Session s;
  if (!s.Start(display.name())) return 1;
  s.Open();
  usleep(2000000);   // what opening and showing left to do
  if (hold) {
    std::printf("karvex pid %d, port open on %s (DISPLAY=%s); waiting until killed\n", int(s.karvex->pid()),
                s.peer->SlavePath().c_str(), display.name().c_str());
    std::fflush(stdout);
    for (;;) pause();
  }
  std::printf("karvex shown on Xvfb, COM1 a pty pair, %.0f s each, %ld clock ticks a second\n", seconds,
              sysconf(_SC_CLK_TCK));
  Measure("idle, port open, line quiet", s.karvex->pid(), seconds);
  s.peer.reset();   // the device goes, as a USB adapter pulled out
  std::filesystem::remove(s.link);
  usleep(1500000);
  Measure("idle, waiting for the device", s.karvex->pid(), seconds);
  s.Close();
  usleep(1000000);
  Measure("idle, port closed", s.karvex->pid(), seconds);
  return 0;
}
