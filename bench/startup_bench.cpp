// Start-up and idle cost of the application beside the test container showing
// the same control, and of the application in place inside tabbed, on a
// virtual X server of the benchmark's own.
//
// Each run starts the program fresh with its terminal on COM1, a pseudo-
// terminal running cat, and watches the screen: the first painted frame is the
// first picture in which the terminal's black screen covers at least 95 % of
// the area it covers once everything has settled (the root window is white, so
// only the terminal's screen is black). Then the port is opened (tstcon: the
// set commands on its input; karvex: Settings > Open Port with real keys) and,
// after a quiet spell, the program's resident and proportional memory is read
// from /proc. Both run on a session bus of the benchmark's own.
//
//   startup_bench [--runs N]
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QScreen>

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kDefaultRuns = 5;
constexpr auto kSettle = std::chrono::seconds(4);   // watched after the first black pixels
constexpr auto kQuiet = std::chrono::seconds(3);    // idle before memory is read
constexpr auto kStartLimit = std::chrono::seconds(20);

double Ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

pid_t Spawn(const std::vector<std::string>& argv, const std::vector<std::string>& extraEnv, int stdinFd, bool quiet) {
  std::vector<std::string> env;
  for (char** e = environ; *e; ++e) env.emplace_back(*e);
  for (const std::string& e : extraEnv) env.push_back(e);
  std::vector<char*> a, en;
  for (const std::string& s : argv) a.push_back(const_cast<char*>(s.c_str()));
  a.push_back(nullptr);
  for (const std::string& s : env) en.push_back(const_cast<char*>(s.c_str()));
  en.push_back(nullptr);
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  if (stdinFd >= 0) posix_spawn_file_actions_adddup2(&fa, stdinFd, 0);
  if (quiet) {
    posix_spawn_file_actions_addopen(&fa, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&fa, 2, "/dev/null", O_WRONLY, 0);
  }
  pid_t pid = -1;
  if (posix_spawnp(&pid, a[0], &fa, nullptr, a.data(), en.data()) != 0) pid = -1;
  posix_spawn_file_actions_destroy(&fa);
  return pid;
}

void Stop(pid_t pid) {
  if (pid <= 0) return;
  kill(pid, SIGTERM);
  for (int i = 0; i < 100; ++i) {
    int status;
    if (waitpid(pid, &status, WNOHANG) == pid) return;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  kill(pid, SIGKILL);
  waitpid(pid, nullptr, 0);
}

// Xvfb with a white root window on the first free display.
std::string StartDisplay(pid_t* pid) {
  int fds[2];
  if (pipe(fds) != 0) return "";
  std::string fd = std::to_string(fds[1]);
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_addopen(&fa, 2, "/dev/null", O_WRONLY, 0);
  const char* argv[] = {"Xvfb",        "-displayfd", fd.c_str(),  "-screen", "0",
                        "1024x768x24", "-wr",        "-nolisten", "tcp",     nullptr};
  if (posix_spawnp(pid, "Xvfb", &fa, nullptr, const_cast<char**>(argv), environ) != 0) *pid = -1;
  posix_spawn_file_actions_destroy(&fa);
  close(fds[1]);
  std::string number;
  pollfd p{fds[0], POLLIN, 0};
  char c;
  while (*pid > 0 && poll(&p, 1, 15000) > 0 && read(fds[0], &c, 1) == 1 && c != '\n') number += c;
  close(fds[0]);
  return number.empty() ? "" : ":" + number;
}

// A session bus of the benchmark's own, as a desktop has one: karvex publishes
// its automation objects at start-up. Returns the bus address, empty when none.
std::string StartBus(pid_t* pid) {
  int fds[2];
  if (pipe(fds) != 0) return "";
  std::string fd = std::to_string(fds[1]);
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_addopen(&fa, 2, "/dev/null", O_WRONLY, 0);
  std::string print = "--print-address=" + fd;
  const char* argv[] = {"dbus-daemon", "--session", "--nofork", print.c_str(), nullptr};
  if (posix_spawnp(pid, "dbus-daemon", &fa, nullptr, const_cast<char**>(argv), environ) != 0) *pid = -1;
  posix_spawn_file_actions_destroy(&fa);
  close(fds[1]);
  std::string address;
  pollfd p{fds[0], POLLIN, 0};
  char c;
  while (*pid > 0 && poll(&p, 1, 15000) > 0 && read(fds[0], &c, 1) == 1 && c != '\n') address += c;
  close(fds[0]);
  return address;
}

int BlackPixels(QScreen* screen) {
  QImage img = screen->grabWindow(0).toImage().convertToFormat(QImage::Format_RGB32);
  int n = 0;
  for (int y = 0; y < img.height(); ++y) {
    const QRgb* row = reinterpret_cast<const QRgb*>(img.constScanLine(y));
    for (int x = 0; x < img.width(); ++x) n += (row[x] & 0xFFFFFF) == 0;
  }
  return n;
}

struct Memory {
  double rssMib = -1, pssMib = -1;
};

Memory ReadMemory(pid_t pid) {
  Memory m;
  std::ifstream f("/proc/" + std::to_string(pid) + "/smaps_rollup");
  std::string key;
  long kb;
  std::string line;
  while (std::getline(f, line)) {
    std::istringstream s(line);
    if (!(s >> key >> kb)) continue;
    if (key == "Rss:") m.rssMib = kb / 1024.0;
    if (key == "Pss:") m.pssMib = kb / 1024.0;
  }
  return m;
}

struct Program {
  const char* name;
  bool container;          // tstcon: commands on standard input; karvex: keys on the display
  bool inTabbed = false;   // karvex in place inside tabbed, which starts it
};

// The program tabbed started: its one child.
pid_t OnlyChild(pid_t parent) {
  for (int i = 0; i < 200; ++i) {
    std::ifstream f("/proc/" + std::to_string(parent) + "/task/" + std::to_string(parent) + "/children");
    pid_t child = -1;
    if (f >> child && child > 0) return child;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return -1;
}

struct Run {
  double firstFrameMs = -1;
  Memory idle;
  bool portOpen = false;
};

// COM1 is a pseudo-terminal the program opens itself: open while it holds a master.
bool HoldsPtyMaster(pid_t pid) {
  std::error_code ec;
  for (const auto& e : std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/fd", ec)) {
    std::error_code ignored;
    if (std::filesystem::read_symlink(e.path(), ignored).string() == "/dev/ptmx") return true;
  }
  return false;
}

const char kSettings[] =
    "[communications_settings]\nPort=1\nBaud=9600\nDataBits=8\nParity=NONE\nStopBits=1\nDTRDSR=FALSE\n"
    "RTSCTS=FALSE\nXonXoff=FALSE\nAutowrap=TRUE\nNewLine=FALSE\nLocalEcho=FALSE\nDisplayErrors=FALSE\n"
    "CN_RECEIVE=FALSE\nEmulate=4\n"
    "[modem_settings]\nInitString=AT\nHighestBaud=19200\nAttention=AT\nBusy=BUSY\nHangup=ATH0\n"
    "ConnectMessage=CONNECT\nReset=ATZ\nAnswer=ATA\nDialPrefix=ATDT\n"
    "[Font]\nName=Terminal\nSize=10\nBold=0\nItalic=0\nUnderline=0\n[FileTransfer]\nProtocol=2\n";

Run RunOnce(const Program& prog, const std::string& display, QScreen* screen) {
  Run run;
  char tmpl[] = "/tmp/tarnwick-startup-XXXXXX";
  if (!mkdtemp(tmpl)) return run;
  std::string dir = tmpl;
  std::ofstream(dir + "/win.ini") << "[ports]\nCOM1=pty:/bin/cat\n";
  std::ofstream(dir + "/settings.ini") << kSettings;
  std::vector<std::string> env = {"TARNWICK_WINDIR=" + dir, "DISPLAY=" + display, "QT_QPA_PLATFORM=xcb"};
  int in[2] = {-1, -1};
  std::vector<std::string> argv;
  if (prog.container) {
    if (pipe(in) != 0) return run;
    argv = {std::string(TARNWICK_BIN_DIR) + "/tstcon", "--show", "quorrel.dll", "VixComm"};
  } else if (prog.inTabbed) {
    argv = {"tabbed", "-c", std::string(TARNWICK_BIN_DIR) + "/karvex", "-Embedding", "-into"};
  } else {
    argv = {std::string(TARNWICK_BIN_DIR) + "/karvex"};
  }
  // The same terminal in both: the font karvex takes from its settings.
  const std::string setup =
      "set ForeColor 15\nset BackColor 0\nset FontName \"Terminal\"\nset FontSize 10\nset Emulation 4\n"
      "set AutoSize true\n";

  Clock::time_point start = Clock::now();
  pid_t pid = Spawn(argv, env, prog.container ? in[0] : -1, true);
  if (in[0] >= 0) close(in[0]);
  if (pid <= 0) return run;
  if (prog.container && write(in[1], setup.data(), setup.size()) < 0) return run;

  std::vector<std::pair<Clock::duration, int>> seen;
  Clock::time_point firstBlack{};
  while (Clock::now() - start < kStartLimit) {
    int n = BlackPixels(screen);
    Clock::time_point now = Clock::now();
    seen.emplace_back(now - start, n);
    if (n > 0 && firstBlack == Clock::time_point{}) firstBlack = now;
    if (firstBlack != Clock::time_point{} && now - firstBlack > kSettle) break;
  }
  int final = seen.empty() ? 0 : seen.back().second;
  for (const auto& [t, n] : seen)
    if (final > 0 && n >= final * 95 / 100) {
      run.firstFrameMs = Ms(t);
      break;
    }

  if (prog.container) {
    const std::string open = "set CommPort 1\nset AutoProcess 3\nset PortOpen true\n";
    if (write(in[1], open.data(), open.size()) < 0) run.firstFrameMs = -1;
  } else if (prog.inTabbed) {
    // In place the menu has Edit, Settings and Help; Open Port is Settings' first item.
    // tabbed hands its focus on to the terminal inside once it has it.
    Spawn({"xdotool", "search", "--sync", "--class", "tabbed", "windowfocus", "--sync"}, {"DISPLAY=" + display}, -1,
          true);
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    Spawn({"xdotool", "key", "--delay", "50", "alt+s", "Return"}, {"DISPLAY=" + display}, -1, true);
  } else {
    // Settings is the fourth menu; Open Port its first item.
    Spawn({"xdotool", "search", "--sync", "--name", "^Tarnwick( - .*)?$", "windowfocus", "--sync", "key", "--delay",
           "50", "alt+s", "Return"},
          {"DISPLAY=" + display}, -1, true);
  }
  std::this_thread::sleep_for(kQuiet);
  const pid_t measured = prog.inTabbed ? OnlyChild(pid) : pid;
  run.idle = ReadMemory(measured);
  run.portOpen = HoldsPtyMaster(measured);
  Stop(pid);
  // Closing tabbed ends the karvex inside it.
  if (prog.inTabbed && measured > 0) {
    bool gone = false;
    for (int i = 0; i < 250 && !gone; ++i) {
      gone = kill(measured, 0) != 0;
      if (!gone) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    if (!gone) {
      fprintf(stderr, "startup_bench: karvex outlived tabbed\n");
      run.portOpen = false;
      kill(measured, SIGKILL);
    }
  }
  if (in[1] >= 0) close(in[1]);
  std::error_code ignored;
  std::filesystem::remove_all(dir, ignored);
  return run;
}

double Median(std::vector<double> v) {
  v.erase(std::remove_if(v.begin(), v.end(), [](double x) { return x < 0; }), v.end());
  if (v.empty()) return -1;
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

}   // namespace

int main(int argc, char** argv) {
  int runs = kDefaultRuns;
  for (int i = 1; i < argc; ++i)
    if (!strcmp(argv[i], "--runs") && i + 1 < argc) runs = std::max(1, atoi(argv[++i]));

  pid_t xvfb = -1;
  std::string display = StartDisplay(&xvfb);
  if (display.empty()) {
    fprintf(stderr, "startup_bench: Xvfb did not start\n");
    return 1;
  }
  pid_t bus = -1;
  std::string address = StartBus(&bus);
  if (address.empty())
    fprintf(stderr, "startup_bench: no session bus; karvex runs without automation\n");
  else
    setenv("DBUS_SESSION_BUS_ADDRESS", address.c_str(), 1);
  setenv("DISPLAY", display.c_str(), 1);
  setenv("QT_QPA_PLATFORM", "xcb", 1);
  int qargc = 1;
  char* qargv[] = {argv[0], nullptr};
  QGuiApplication app(qargc, qargv);
  QScreen* screen = QGuiApplication::primaryScreen();

  const Program programs[] = {{"tstcon --show", true}, {"karvex", false}, {"karvex in tabbed", false, true}};
  printf("%-17s %18s %16s %16s %10s   (median of %d runs)\n", "program", "first frame (ms)", "idle RSS (MiB)",
         "idle PSS (MiB)", "port open", runs);
  int status = 0;
  for (const Program& p : programs) {
    std::vector<double> frame, rss, pss;
    int open = 0;
    for (int r = 0; r < runs; ++r) {
      Run run = RunOnce(p, display, screen);
      frame.push_back(run.firstFrameMs);
      rss.push_back(run.idle.rssMib);
      pss.push_back(run.idle.pssMib);
      open += run.portOpen;
    }
    double f = Median(frame), m = Median(rss), s = Median(pss);
    if (f < 0 || m < 0 || open < runs) status = 1;
    printf("%-17s %18.0f %16.1f %16.1f %6d of %d\n", p.name, f, m, s, open, runs);
  }
  Stop(bus);
  Stop(xvfb);
  return status;
}
