// What the line features cost karvex, each run on Qt's offscreen platform with
// COM1 on a pseudo-terminal and a private session bus:
//  1. a flood of text lines through the terminal, timed from the first byte
//     written to the moment WaitFor sees the end marker arrive (the terminal
//     shows each chunk before it reads the next), with the screen alone, with
//     the timestamp gutter on, and with the hex view on; the figures to compare
//     are gutter/plain and hex/plain (1.0: no cost);
//  2. karvex's CPU over ten seconds while its port waits for a device that went
//     away to come back (reconnecting on), as a share of one core, beside the
//     same with the device there and quiet (what the open port costs anyway).
//
//   line_features_bench [--mib N]
#include <stdlib.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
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

// CPU seconds (user and system) of a process so far.
double CpuSeconds(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string text((std::istreambuf_iterator<char>(in)), {});
  size_t close = text.rfind(')');
  if (close == std::string::npos) return 0;
  std::istringstream fields(text.substr(close + 2));
  std::string skip;
  for (int i = 0; i < 11; ++i) fields >> skip;   // state .. cmajflt
  long utime = 0, stime = 0;
  fields >> utime >> stime;
  return double(utime + stime) / double(sysconf(_SC_CLK_TCK));
}

// The shipped settings with more keys: `comm` in communications_settings,
// `extra` as sections of their own.
std::string WinDir(const std::string& com1, const std::string& extra, const std::string& comm = "") {
  std::string dir = at::MakeWinDir(com1);
  std::string text = DefaultSettingsText();
  const std::string section = "[communications_settings]";
  if (size_t at = text.find(section); at != std::string::npos && !comm.empty()) {
    const size_t end = text.find('\n', at);
    text.insert(end == std::string::npos ? text.size() : end + 1, comm);
  }
  std::ofstream(dir + "/settings.ini") << text << "\n" << extra;
  return dir;
}

bool WaitFor(at::Client& client, const std::string& term, const std::string& text, int ms) {
  sd_bus_message* r = nullptr;
  sd_bus_message* m = nullptr;
  sd_bus_message_new_method_call(client.bus(), &m, at::kName, term.c_str(), at::kTerminal, "WaitFor");
  sd_bus_message_append(m, "si", text.c_str(), ms);
  int ok = 0;
  if (sd_bus_call(client.bus(), m, uint64_t(ms + 10000) * 1000, nullptr, &r) >= 0) sd_bus_message_read(r, "b", &ok);
  sd_bus_message_unref(m);
  sd_bus_message_unref(r);
  return ok != 0;
}

// Bytes a second of a flood of `mib` MiB through karvex with the given view choices.
double Flood(const char* what, const std::string& view, size_t mib) {
  at::Peer peer;
  std::string dir = WinDir(peer.SlavePath(), view);
  double rate = 0;
  {
    at::Karvex karvex({}, {{"TARNWICK_WINDIR", dir}, {"QT_QPA_PLATFORM", "offscreen"}});
    at::Client client;
    std::string term;
    if (!client.WaitForName(at::kName, 30000) || (term = client.Terminal()).empty()) {
      std::fprintf(stderr, "karvex did not come up:\n%s\n", karvex.Stderr().c_str());
      at::RemoveDir(dir);
      return 0;
    }
    client.Call(term, at::kTerminal, "OpenComm", nullptr, nullptr);
    std::string block;
    for (int i = 0; block.size() < 65536; ++i)
      block += "[" + std::to_string(100000 + i) + "] the quick brown fox jumps over the lazy dog 0123456789\r\n";
    const std::string marker = "END-OF-FLOOD-MARKER";
    const double start = Seconds();
    std::thread writer([&] {
      for (size_t sent = 0; sent < mib << 20; sent += block.size()) peer.Write(block);
      peer.Write(marker + "\r\n");
    });
    const bool seen = WaitFor(client, term, marker, 120000);
    const double secs = Seconds() - start;
    writer.join();
    rate = seen ? double(mib << 20) / secs : 0;
    std::printf("%-28s %8.2f MiB/s%s\n", what, rate / (1 << 20), seen ? "" : "  (marker not seen)");
    client.Call(at::kDocPath, "org.tarnwick.Document", "Exit", nullptr, nullptr);
    karvex.Wait(5000);
  }
  at::RemoveDir(dir);
  return rate;
}

// gone: the device goes away first and is waited for; else it stays, quiet.
double Idle(bool gone) {
  char tmpl[] = "/tmp/tarnwick-bench-byid-XXXXXX";
  const std::string byId = mkdtemp(tmpl);
  const std::string link = byId + "/usb-Bench_Adapter-if00-port0";
  auto peer = std::make_unique<at::Peer>();
  std::filesystem::create_symlink(peer->SlavePath(), link);
  std::string dir = WinDir(link, "", "Reconnect=TRUE\n");
  double share = -1;
  {
    at::Karvex karvex({}, {{"TARNWICK_WINDIR", dir}, {"QT_QPA_PLATFORM", "offscreen"}});
    at::Client client;
    std::string term;
    if (client.WaitForName(at::kName, 30000) && !(term = client.Terminal()).empty()) {
      client.Call(term, at::kTerminal, "OpenComm", nullptr, nullptr);
      if (gone) {
        peer.reset();
        std::filesystem::remove(link);
      }
      usleep(1500000);
      const double cpu0 = CpuSeconds(karvex.pid()), t0 = Seconds();
      usleep(10000000);
      share = (CpuSeconds(karvex.pid()) - cpu0) / (Seconds() - t0);
      std::printf("%-30s %6.3f %% of a core\n", gone ? "idle, waiting for the device" : "idle, port open and quiet",
                  share * 100);
      client.Call(at::kDocPath, "org.tarnwick.Document", "Exit", nullptr, nullptr);
      karvex.Wait(5000);
    }
  }
  at::RemoveDir(dir);
  std::filesystem::remove_all(byId);
  return share;
}

}   // namespace

int main(int argc, char** argv) {
  bench::RunOnPrivateBus(argc, argv);
  size_t mib = 16;
  for (int i = 1; i + 1 < argc; ++i)
    if (std::strcmp(argv[i], "--mib") == 0) mib = size_t(std::atoi(argv[i + 1]));
  // Rounds in turn, the best of each: the machine is shared.
  double plain = 0, gutter = 0, hex = 0;
  for (int round = 0; round < 2; ++round) {
    plain = std::max(plain, Flood("flood, screen alone", "", mib));
    gutter = std::max(gutter, Flood("flood, timestamp gutter on", "[View]\nTimestamps=TRUE\n", mib));
    hex = std::max(hex, Flood("flood, hex view on", "[View]\nHex=TRUE\n", mib));
  }
  if (plain > 0) {
    std::printf("gutter/plain %.2f\n", gutter / plain);
    std::printf("hex/plain    %.2f\n", hex / plain);
  }
  Idle(false);
  const double idle = Idle(true);
  return plain > 0 && idle >= 0 ? 0 : 1;
}
