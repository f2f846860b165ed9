// Serial engine figures:
//  1. receive throughput from a pseudo-terminal master through Input reads, side
//     by side with a plain read loop on a pty pair (what the kernel can deliver):
//     once with the control loaded in this process, once through tstcon's command
//     language, where the reader also pays for quoting, the pipe and unquoting.
//     Each is run twice: on a line without parity checking, and with parity
//     errors marked by the line discipline, which is how a control created
//     without its host's defaults opens the port (ParityReplace unset is checking
//     with a NUL replacement) and costs the kernel a pass over every byte;
//  2. CPU used by tstcon with the port open and idle for ten seconds, in each
//     notification mode, beside tstcon with the port closed.
//
//   serial_bench [--mib N] [--no-idle]
// --mib sizes the transfer and --no-idle leaves out the idle figures, for profiling.
#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/vbhost/host.h"
#include "platform/win/backend.h"
#include "tests/support/pty_pair.h"
#include "tests/support/tstcon_driver.h"

namespace {

using Clock = std::chrono::steady_clock;
size_t kTotalBytes = 64u << 20;

// Writes kTotalBytes at the master as fast as the line takes them.
std::thread StartWriter(int master, std::atomic<bool>* stop) {
  return std::thread([master, stop] {
    std::vector<char> block(16384);
    for (size_t i = 0; i < block.size(); ++i) block[i] = char('a' + i % 26);
    size_t sent = 0;
    while (sent < kTotalBytes && !*stop) {
      ssize_t n = write(master, block.data(), std::min(block.size(), kTotalBytes - sent));
      if (n > 0) {
        sent += size_t(n);
        continue;
      }
      pollfd p{master, POLLOUT, 0};
      poll(&p, 1, 50);
    }
  });
}

double PlainReadLoop(bool parityMarked) {
  tt::PtyPair pty;
  int fd = pty.slaveFd();
  if (parityMarked) {
    termios t{};
    tcgetattr(fd, &t);
    t.c_iflag |= INPCK | PARMRK;
    tcsetattr(fd, TCSANOW, &t);
  }
  std::atomic<bool> stop{false};
  auto start = Clock::now();
  std::thread writer = StartWriter(pty.master(), &stop);
  std::vector<char> buf(32767);
  size_t got = 0;
  while (got < kTotalBytes) {
    ssize_t n = read(fd, buf.data(), buf.size());
    if (n > 0) got += size_t(n);
  }
  double secs = std::chrono::duration<double>(Clock::now() - start).count();
  writer.join();
  return double(got) / secs;
}

struct ControlRun {
  double bytesPerSecond = 0;
  long reads = 0, emptyReads = 0;
};

ControlRun ThroughInput(bool parityMarked) {
  tt::PtyPair pty;
  tt::WinDir dir;
  dir.MapPort(1, pty.slavePath());
  setenv("TARNWICK_WINDIR", dir.path().c_str(), 1);
  std::string error;
  if (!vbhost::LoadControlLibrary(std::string(TARNWICK_LIB_DIR) + "/libquorrel.so", &error)) {
    fprintf(stderr, "cannot load the control: %s\n", error.c_str());
    exit(1);
  }
  HCTL control = vbhost::CreateControl("VixComm", nullptr, false, 0, 0, 640, 400);
  vbhost::SetEventHandler([](HCTL, const std::string&) {});
  vbhost::SetProperty(control, "InBufferSize", vbhost::Value::Num(32767));
  vbhost::SetProperty(control, "Interval", vbhost::Value::Num(55));
  if (!parityMarked) vbhost::SetProperty(control, "ParityReplace", vbhost::Value::Str(""));
  if (vbhost::SetProperty(control, "PortOpen", vbhost::Value::Num(-1)) != 0) {
    fprintf(stderr, "cannot open the port\n");
    exit(1);
  }
  ControlRun run;
  std::atomic<bool> stop{false};
  auto start = Clock::now();
  std::thread writer = StartWriter(pty.master(), &stop);
  size_t got = 0;
  vbhost::Value v;
  while (got < kTotalBytes) {
    if (vbhost::GetProperty(control, "Input", &v) != 0) break;
    ++run.reads;
    if (v.text.empty()) {
      ++run.emptyReads;
      // Let the message loop run (timers, the driver's descriptor) as a program would.
      MSG m;
      while (PeekMessage(&m, nullptr, 0, 0, PM_REMOVE)) DispatchMessage(&m);
      win::CurrentBackend()->Wait(1);
    }
    got += v.text.size();
  }
  double secs = std::chrono::duration<double>(Clock::now() - start).count();
  stop = true;
  writer.join();
  vbhost::DestroyControl(control);
  vbhost::SetEventHandler(nullptr);
  run.bytesPerSecond = double(got) / secs;
  return run;
}

// The same reads as a program driving tstcon makes them: "get Input" and its
// quoted answer.
ControlRun ThroughTstcon(bool parityMarked) {
  tt::PtyPair pty;
  tt::WinDir dir;
  dir.MapPort(1, pty.slavePath());
  tt::Tstcon t(tt::Tstcon::Options{.flags = {}, .env = {{"TARNWICK_WINDIR", dir.path()}}});
  t.Cmd("set InBufferSize 32767");
  t.Cmd("set Interval 55");
  if (!parityMarked) t.Cmd("set ParityReplace \"\"");
  if (t.Cmd("set PortOpen true") != "ok") {
    fprintf(stderr, "tstcon: cannot open the port\n");
    exit(1);
  }
  ControlRun run;
  std::atomic<bool> stop{false};
  auto start = Clock::now();
  std::thread writer = StartWriter(pty.master(), &stop);
  size_t got = 0;
  while (got < kTotalBytes) {
    std::string reply = t.Cmd("get Input");
    if (reply.rfind("= \"", 0) != 0) break;
    const size_t n = tt::Unquote(reply.substr(2)).size();
    ++run.reads;
    if (n == 0) {
      ++run.emptyReads;
      t.Cmd("wait 1");
      t.TakeLog();   // the time-out events of empty reads
    }
    got += n;
  }
  double secs = std::chrono::duration<double>(Clock::now() - start).count();
  stop = true;
  writer.join();
  t.Finish();
  run.bytesPerSecond = double(got) / secs;
  return run;
}

// CPU time (user + system) of a process so far, in milliseconds.
double CpuMs(int pid) {
  std::ifstream f("/proc/" + std::to_string(pid) + "/stat");
  std::string s((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
  std::istringstream rest(s.substr(s.rfind(')') + 2));
  std::string field;
  long utime = 0, stime = 0;
  for (int i = 3; i <= 15 && rest >> field; ++i) {
    if (i == 14) utime = std::stol(field);
    if (i == 15) stime = std::stol(field);
  }
  return double(utime + stime) * 1000.0 / double(sysconf(_SC_CLK_TCK));
}

double IdleCpuMs(const char* mode, int idleMs) {
  tt::PtyPair pty;
  tt::WinDir dir;
  dir.MapPort(1, pty.slavePath());
  tt::Tstcon t(tt::Tstcon::Options{.flags = {}, .env = {{"TARNWICK_WINDIR", dir.path()}}});
  t.Cmd("set Interval 55");
  if (std::string(mode) != "closed") {
    t.Cmd(std::string("set Notification ") + (std::string(mode) == "driver" ? "1" : "0"));
    t.Cmd("set RThreshold 1");
    if (t.Cmd("set PortOpen true") != "ok") fprintf(stderr, "%s: port did not open\n", mode);
  }
  double before = CpuMs(t.pid());
  t.Cmd("wait " + std::to_string(idleMs), idleMs + 20000);
  double used = CpuMs(t.pid()) - before;
  t.Finish();
  return used;
}

}   // namespace

int main(int argc, char** argv) {
  bool idle = true;
  for (int i = 1; i < argc; ++i) {
    if (!strcmp(argv[i], "--mib") && i + 1 < argc) {
      kTotalBytes = size_t(std::max(1, atoi(argv[++i]))) << 20;
    } else if (!strcmp(argv[i], "--no-idle")) {
      idle = false;
    } else {
      fprintf(stderr, "usage: serial_bench [--mib N] [--no-idle]\n");
      return 2;
    }
  }
  printf("serial receive throughput, %zu MiB from a pty master\n", kTotalBytes >> 20);
  for (bool parityMarked : {false, true}) {
    double plain = PlainReadLoop(parityMarked);
    ControlRun viaInput = ThroughInput(parityMarked);
    ControlRun viaTstcon = ThroughTstcon(parityMarked);
    printf(parityMarked ? " parity errors marked (a control as created):\n" : " no parity checking:\n");
    printf("  plain read loop on a pty pair : %10.1f MB/s\n", plain / 1e6);
    printf("  control, Input reads          : %10.1f MB/s  (%ld reads, %ld empty)\n", viaInput.bytesPerSecond / 1e6,
           viaInput.reads, viaInput.emptyReads);
    printf("  tstcon, get Input             : %10.1f MB/s  (%ld reads, %ld empty)\n", viaTstcon.bytesPerSecond / 1e6,
           viaTstcon.reads, viaTstcon.emptyReads);
    printf("  ratio control / plain         : %10.3f\n", viaInput.bytesPerSecond / plain);
    printf("  ratio tstcon / plain          : %10.3f\n", viaTstcon.bytesPerSecond / plain);
  }
  if (!idle) return 0;

  const int idleMs = 10000;
  printf("CPU of tstcon over %d s with the port idle\n", idleMs / 1000);
  for (const char* mode : {"closed", "manual", "driver"}) {
    double ms = IdleCpuMs(mode, idleMs);
    printf("  %-7s: %7.0f ms CPU  (%.2f%% of one core)\n", mode, ms, 100.0 * ms / idleMs);
  }
  return 0;
}
