// ZModem download throughput, side by side in one run:
//  - the ceiling: sz and rz on the two ends of a pseudo-terminal, nothing between
//    (either way round, whichever is faster);
//  - through the control: tstcon with COM1 = "pty:sz FILE", a write of Download,
//    until XferStatus is 0 (the transfer program, its relay and every request
//    to the control included).
// Each is run three times; the best of each is reported, with their ratio.
//
//   transfer_bench [--mib N]
#include <fcntl.h>
#include <pty.h>
#include <spawn.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "tests/support/tstcon_driver.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

pid_t Spawn(const std::vector<std::string>& argv, int fd, const fs::path& dir) {
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_adddup2(&fa, fd, 0);
  posix_spawn_file_actions_adddup2(&fa, fd, 1);
  posix_spawn_file_actions_addopen(&fa, 2, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addchdir_np(&fa, dir.c_str());
  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  pid_t pid = -1;
  if (posix_spawnp(&pid, args[0], &fa, nullptr, args.data(), environ) != 0) pid = -1;
  posix_spawn_file_actions_destroy(&fa);
  return pid;
}

// senderOnSlave: sz on the slave as a login line has it, rz on the raw master;
// otherwise the other way round.
double Direct(const fs::path& file, const fs::path& dir, bool senderOnSlave) {
  fs::remove_all(dir);
  fs::create_directories(dir);
  int master = -1, slave = -1;
  if (openpty(&master, &slave, nullptr, nullptr, nullptr) != 0) return -1;
  termios t{};
  tcgetattr(master, &t);
  cfmakeraw(&t);
  tcsetattr(master, TCSANOW, &t);
  const auto start = Clock::now();
  pid_t sender = Spawn({"sz", "-q", file.string()}, senderOnSlave ? slave : master, dir);
  pid_t receiver = Spawn({"rz", "-q", "-b"}, senderOnSlave ? master : slave, dir);
  close(slave);
  int s1 = 0, s2 = 0;
  waitpid(receiver, &s2, 0);
  const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
  close(master);
  waitpid(sender, &s1, 0);
  if (s2 != 0 || fs::file_size(dir / file.filename()) != fs::file_size(file)) return -1;
  return seconds;
}

double ThroughTheControl(const fs::path& file, const fs::path& dir) {
  fs::remove_all(dir);
  fs::create_directories(dir);
  tt::WinDir win;
  win.MapPort(1, "pty:sz -q " + file.string());
  const fs::path old = fs::current_path();
  fs::current_path(dir);
  double seconds = -1;
  {
    tt::Tstcon t(tt::Tstcon::Options{.flags = {}, .env = {{"TARNWICK_WINDIR", win.path()}}});
    t.Cmd("set XferProtocol 5");
    t.Cmd("on OnComm get XferStatus");
    t.Cmd("set PortOpen true");
    const auto start = Clock::now();
    t.Cmd("set Download \"got.bin\"");
    for (int i = 0; i < 200000; ++i) {
      const std::vector<std::string>& log = t.log();
      if (!log.empty() && (log.back() == "on: = 0" || log.back() == "on: = -1")) break;
      t.Cmd("wait 2");
    }
    seconds = std::chrono::duration<double>(Clock::now() - start).count();
    if (t.log().back() != "on: = 0" || fs::file_size(dir / "got.bin") != fs::file_size(file)) seconds = -1;
    t.Finish();
  }
  fs::current_path(old);
  return seconds;
}

}   // namespace

int main(int argc, char** argv) {
  size_t mib = 32;
  for (int i = 1; i + 1 < argc; ++i)
    if (std::string(argv[i]) == "--mib") mib = std::strtoul(argv[i + 1], nullptr, 10);
  char tmpl[] = "/tmp/tarnwick-transfer-bench-XXXXXX";
  if (!mkdtemp(tmpl)) return 1;
  const fs::path root = tmpl;
  const fs::path file = root / "payload.bin";
  {
    std::mt19937_64 rng(42);
    std::vector<uint64_t> block(1 << 17);
    std::ofstream out(file, std::ios::binary);
    for (size_t done = 0; done < mib << 20; done += block.size() * 8) {
      for (uint64_t& w : block) w = rng();
      out.write(reinterpret_cast<const char*>(block.data()), std::streamsize(block.size() * 8));
    }
  }
  const double bytes = double(fs::file_size(file));
  double direct = 1e9, control = 1e9;
  for (int run = 0; run < 3; ++run) {
    double d = std::min(Direct(file, root / "direct", true), Direct(file, root / "direct", false));
    double c = ThroughTheControl(file, root / "control");
    if (d < 0 || c < 0) {
      std::printf("transfer failed (direct %.3f s, control %.3f s)\n", d, c);
      fs::remove_all(root);
      return 1;
    }
    direct = std::min(direct, d);
    control = std::min(control, c);
  }
  const double mbDirect = bytes / direct / 1e6, mbControl = bytes / control / 1e6;
  std::printf("ZModem download of %zu MiB over a pty pair\n", mib);
  std::printf("  sz -> rz directly          %8.1f MB/s  (%.3f s)\n", mbDirect, direct);
  std::printf("  sz -> control (transfer)   %8.1f MB/s  (%.3f s)\n", mbControl, control);
  std::printf("  ratio control / direct     %8.2f  (goal >= 0.80)\n", mbControl / mbDirect);
  fs::remove_all(root);
  return 0;
}
