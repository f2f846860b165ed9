// Network line figures, against the real ser2net on pty pairs:
//  1. receive throughput of a flood written at a pty master, read through the
//     driver (ReadComm as the message loop runs): the pty slave opened directly,
//     "tcp:" through ser2net, and "rfc2217:" through ser2net, in one run; the
//     flood carries a 0xFF in every 256 bytes, which the telnet layer undoubles;
//  2. 32 "rfc2217:" ports open in this process, each fed 11.5 kB/s by a writer
//     process of its own, read every 55 ms as the control's timer does: the CPU
//     this process used, as a share of one core.
//
//   network_bench [--mib N] [--seconds S]
#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "platform/comm/comm.h"
#include "platform/win/winloop.h"
#include "tests/support/pty_pair.h"
#include "tests/support/ser2net.h"
#include "tests/support/tstcon_driver.h"

namespace {

using Clock = std::chrono::steady_clock;
size_t g_bytes = 16u << 20;
int g_seconds = 10;

std::string Block() {
  std::string b(16384, 0);
  for (size_t i = 0; i < b.size(); ++i) b[i] = i % 256 == 255 ? char(0xff) : char('a' + i % 26);
  return b;
}

// A child that writes at fd: total bytes as fast as it goes (rate 0), or rate
// bytes a second in tenths.
pid_t Writer(int fd, size_t total, size_t rate) {
  pid_t pid = fork();
  if (pid != 0) return pid;
  const std::string block = Block();
  int flags = fcntl(fd, F_GETFL);
  fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
  size_t sent = 0;
  while (sent < total) {
    const size_t chunk = rate ? rate / 10 : block.size();
    ssize_t n = write(fd, block.data(), std::min({chunk, block.size(), total - sent}));
    if (n <= 0) break;
    sent += size_t(n);
    if (rate) usleep(100000);
  }
  _exit(0);
}

double Cpu() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) + double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

// ser2net opens its device once connected, and the first data waits for the
// server's answer to the COM port option: one byte through, the loop running.
bool Synchronise(int id, tt::PtyPair& pair) {
  WriteComm(id, "s", 1);
  const auto end = Clock::now() + std::chrono::seconds(5);
  while (Clock::now() < end) {
    win::WaitForWork(5);
    GetCommError(id, nullptr);
    char c;
    if (read(pair.master(), &c, 1) == 1) return true;
  }
  return false;
}

// MiB/s through COMn mapped to target, fed at the pair's master.
double Throughput(tt::WinDir& dir, tt::PtyPair& pair, const std::string& target) {
  dir.MapPort(1, target);
  const int id = OpenComm("COM1", 32768, 4096);
  if (id < 0) {
    fprintf(stderr, "cannot open %s: %s\n", target.c_str(), CommOpenProblem(1).c_str());
    return 0;
  }
  Synchronise(id, pair);
  const auto start = Clock::now();
  pid_t w = Writer(pair.master(), g_bytes, 0);
  std::vector<char> buf(4096);
  size_t got = 0;
  while (got < g_bytes && Clock::now() - start < std::chrono::seconds(60)) {
    win::WaitForWork(10);
    for (int n; (n = ReadComm(id, buf.data(), int(buf.size()))) > 0;) got += size_t(n);
  }
  const double secs = std::chrono::duration<double>(Clock::now() - start).count();
  waitpid(w, nullptr, 0);
  CloseComm(id);
  return double(got) / secs / (1 << 20);
}

}   // namespace

int main(int argc, char** argv) {
  for (int i = 1; i + 1 < argc; ++i) {
    if (!strcmp(argv[i], "--mib"))
      g_bytes = size_t(atoi(argv[++i])) << 20;
    else if (!strcmp(argv[i], "--seconds"))
      g_seconds = atoi(argv[++i]);
  }
  if (!tt::Ser2net::Available()) {
    printf("network_bench: ser2net is not installed\n");
    return 0;
  }
  tt::WinDir dir;
  setenv("TARNWICK_WINDIR", dir.path().c_str(), 1);

  {
    tt::PtyPair direct, raw, telnet;
    tt::Ser2net rawServer(raw.slavePath(), tt::Ser2net::Options{.rfc2217 = false});
    tt::Ser2net telnetServer(telnet.slavePath());
    const double pty = Throughput(dir, direct, direct.slavePath());
    const double tcp = Throughput(dir, raw, rawServer.Target());
    const double rfc = Throughput(dir, telnet, telnetServer.Target());
    printf("flood of %zu MiB, read through the driver:\n", g_bytes >> 20);
    printf("  pty slave directly      %8.1f MiB/s\n", pty);
    printf("  tcp: through ser2net    %8.1f MiB/s\n", tcp);
    printf("  rfc2217: through ser2net %7.1f MiB/s  (%.2f of tcp:; goal 0.8)\n", rfc, tcp > 0 ? rfc / tcp : 0.0);
  }

  {
    constexpr int kPorts = 32;
    constexpr size_t kRate = 11520;
    std::vector<std::unique_ptr<tt::PtyPair>> pairs;
    std::vector<std::unique_ptr<tt::Ser2net>> servers;
    std::vector<int> ids;
    for (int i = 0; i < kPorts; ++i) {
      pairs.push_back(std::make_unique<tt::PtyPair>());
      servers.push_back(std::make_unique<tt::Ser2net>(pairs.back()->slavePath()));
      dir.MapPort(i + 1, servers.back()->Target());
    }
    for (int i = 0; i < kPorts; ++i) {
      const int id = OpenComm(("COM" + std::to_string(i + 1)).c_str(), 4096, 1024);
      if (id < 0) {
        fprintf(stderr, "COM%d: %s\n", i + 1, CommOpenProblem(i + 1).c_str());
        return 1;
      }
      if (!Synchronise(id, *pairs[size_t(i)])) fprintf(stderr, "COM%d: the first byte did not arrive\n", i + 1);
      ids.push_back(id);
    }
    std::vector<pid_t> writers;
    for (auto& p : pairs) writers.push_back(Writer(p->master(), kRate * size_t(g_seconds + 2), kRate));
    const double cpu0 = Cpu();
    const auto start = Clock::now(), end = start + std::chrono::seconds(g_seconds);
    size_t got = 0;
    std::vector<char> buf(4096);
    auto nextRead = start;
    while (Clock::now() < end) {
      int wait = int(std::chrono::duration_cast<std::chrono::milliseconds>(nextRead - Clock::now()).count());
      win::WaitForWork(std::max(wait, 0));
      if (Clock::now() < nextRead) continue;
      nextRead += std::chrono::milliseconds(55);
      for (int id : ids)
        for (int n; (n = ReadComm(id, buf.data(), int(buf.size()))) > 0;) got += size_t(n);
    }
    const double secs = std::chrono::duration<double>(Clock::now() - start).count();
    const double cpu = Cpu() - cpu0;
    for (pid_t w : writers) {
      kill(w, SIGKILL);
      waitpid(w, nullptr, 0);
    }
    printf(
        "%d rfc2217: ports at %zu B/s each for %.0f s: %.1f kB/s in all, CPU %.2f %% of one core (goal under 5 %%)\n",
        kPorts, kRate, secs, double(got) / secs / 1000, 100 * cpu / secs);
    for (int id : ids) CloseComm(id);
  }
  return 0;
}
