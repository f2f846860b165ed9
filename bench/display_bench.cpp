// Displayed output speed, key latency and CPU cost of the port-to-screen path.
//
// A writer thread pours the mixed corpus into a pseudo-terminal whose slave is
// the control's COM1 (VT100, AutoProcess 3, KeyTranslation 2, ScrollRows 200,
// 80 x 25, the application's buffer sizes and polling). Each run is a child
// process of its own, either headless or with the Qt backend on a shown window
// (QT_QPA_PLATFORM=offscreen), and is timed from the first byte written to the
// moment the whole corpus is on the screen: a final marker must be in the
// control's screen text and, shown, in a picture the window has painted since.
// Shown, the flood also runs while a key thread posts Qt key events to the
// control's widget one at a time (a reader on the pty master timestamps the byte
// each key sends), and while a client reads the screen text 50 times a second
// from a timer message. The emulator alone is emulation_bench's VT100 figure on
// the same corpus and chunking. Then the process's CPU with the port open and
// idle, and with a writer throttled to serial-line rates, shown.
//
//   display_bench [--mib N] [--runs N]        the table
//   display_bench --child MODE N              one flood of N MiB (headless, show, typing, reading)
//   display_bench --child idle-MODE SECONDS   the port open and quiet (headless, show)
//   display_bench --child rate-BYTES SECONDS  shown, a writer throttled to BYTES a second
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/eventfd.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <QApplication>
#include <QInputDevice>
#include <QKeyEvent>
#include <QTimer>
#include <QWidget>
#include <QWindow>

#include "bench/corpus.h"
#include "platform/vbhost/host.h"
#include "platform/vbhost/vbapi.h"
#include "platform/win/backend.h"
#include "platform/win/qt/qtbackend.h"
#include "platform/win/qt/qtprobe.h"
#include "platform/win/winhooks.h"
#include "tests/support/pty_pair.h"
#include "tests/support/tstcon_driver.h"

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kDefaultMib = 16;
constexpr int kDefaultRuns = 3;
constexpr char kMarker[] = "DISPLAY-BENCH-END";   // upper case: the corpus has none
constexpr int kCheckMs = 2;                       // how often the screen text is looked at
constexpr int kKeyGapMs = 50;                     // keys come 50 to 100 ms apart
constexpr int kReadTimerMs = 20;                  // the reading client: 50 times a second
constexpr UINT kReadTimer = 7;
constexpr int kIdleSeconds = 3;
constexpr int kRateSeconds = 5;
constexpr int kRateSliceMs = 10;        // the throttled writer writes every 10 ms
constexpr double kEmulatorGoal = 0.7;   // headless / the emulator alone
constexpr double kShownGoal = 0.8;      // shown / headless, and disturbed / shown
constexpr double kLatencyGoalMs = 100;
constexpr size_t kLatencySamples = 20;   // keys typed during floods, for the median
constexpr int kExtraTypingRuns = 10;
constexpr double kIdleGoal = 0.01;   // share of one core
constexpr double kSlowLineGoal = 0.01, kFastLineGoal = 0.10;

double Ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

double CpuSeconds(int who) {
  rusage ru{};
  getrusage(who, &ru);
  return double(ru.ru_utime.tv_sec + ru.ru_stime.tv_sec) + double(ru.ru_utime.tv_usec + ru.ru_stime.tv_usec) / 1e6;
}
double ThreadCpuSeconds() { return CpuSeconds(RUSAGE_THREAD); }
double ProcessCpuSeconds() { return CpuSeconds(RUSAGE_SELF); }

// ---- one run (the child) ------------------------------------------------------------

// Keys in flight: the key thread posts one and waits for the reader to see its byte.
struct KeyProbe {
  std::mutex m;
  std::condition_variable cv;
  int expected = -1;   // the byte the posted key sends; -1: none in flight
  Clock::time_point posted, arrived;
  bool got = false;
  long stray = 0;   // bytes from the control that no key asked for
};

// As fast as the line takes it. A pty master's writability is not always
// signalled when the other side reads, and the line holds only a few
// kilobytes, which the control takes in a fraction of a millisecond: the wait
// is a tenth of one, so that the writer is never what the display waits for.
void WriteAll(int fd, const char* p, size_t n) {
  while (n > 0) {
    ssize_t w = write(fd, p, std::min<size_t>(n, 4096));
    if (w > 0) {
      p += w;
      n -= size_t(w);
      continue;
    }
    if (w < 0 && errno != EAGAIN && errno != EINTR) return;
    pollfd pf{fd, POLLOUT, 0};
    const timespec wait{0, 100000};
    ppoll(&pf, 1, &wait, nullptr);
  }
}

// The remote's side of the line: what it reads is not the process's own work,
// so the thread's CPU is left in cpu when that is given.
void ReadKeys(int master, KeyProbe* probe, const std::atomic<bool>* stop, std::atomic<double>* cpu = nullptr) {
  const double start = ThreadCpuSeconds();
  char buf[256];
  while (!*stop) {
    pollfd pf{master, POLLIN, 0};
    if (poll(&pf, 1, 20) <= 0) continue;
    ssize_t n = read(master, buf, sizeof buf);
    const Clock::time_point now = Clock::now();
    std::lock_guard<std::mutex> lock(probe->m);
    for (ssize_t i = 0; i < n; ++i) {
      if (probe->expected == uint8_t(buf[i]) && !probe->got) {
        probe->got = true;
        probe->arrived = now;
        probe->cv.notify_all();
      } else {
        ++probe->stray;
      }
    }
  }
  if (cpu) *cpu = ThreadCpuSeconds() - start;
}

struct RunResult {
  double seconds = 0;
  long frames = 0;   // paints of the control's widget during the flood
  long maxRssKb = 0;
  double loopCpu = 0;   // CPU seconds of the loop's thread during the flood
  long stray = 0, lostKeys = 0;
  std::vector<double> latencyMs;
};

class Run {
 public:
  Run(bool show, bool typing, bool reading, size_t bytes)
      : show_(show), typing_(typing), reading_(reading), corpus_(bench::MakeCorpus(bytes)) {
    // The corpus is cut at a byte count, possibly inside a sequence: the marker
    // follows its last whole line.
    if (size_t nl = corpus_.rfind("\r\n"); nl != std::string::npos) corpus_.resize(nl + 2);
    corpus_ += "\x1b[0m\r\n";
    corpus_ += kMarker;
  }
  bool Start(int& argc, char** argv);
  RunResult Flood();
  // The port open and nothing arriving, for the given time: CPU seconds of the process.
  double Idle(int seconds);
  // Shown, a writer throttled to bytesPerSecond for the given time: CPU seconds of
  // the process without the writer's and the remote reader's own.
  double Throttled(int bytesPerSecond, int seconds);

 private:
  static Run* self_;
  static LRESULT FormProc(HWND w, UINT msg, WPARAM wp, LPARAM lp) {
    // The reading client: what an automation client's screen read costs, made
    // from a timer message like a script's wait.
    if (msg == WM_TIMER && wp == kReadTimer && self_) {
      vbhost::Value v;
      vbhost::GetProperty(self_->control_, "Text", &v);
      ++self_->reads_;
      return 0;
    }
    return DefWindowProc(w, msg, wp, lp);
  }
  void RunLoopFor(int seconds);
  bool MarkerShown();
  void Finish();
  void PostKeys();

  bool show_, typing_, reading_;
  long reads_ = 0;
  std::string corpus_;
  tt::PtyPair pty_;
  tt::WinDir dir_;
  HWND form_ = nullptr;
  HCTL control_ = 0;
  QWidget* client_ = nullptr;
  bool done_ = false, markerSeen_ = false;
  std::atomic<bool> flooding_{false}, keysDone_{false}, written_{false};
  Clock::time_point first_, end_;
  long frames_ = 0;
  KeyProbe probe_;
  RunResult result_;
};

Run* Run::self_ = nullptr;

bool Run::Start(int& argc, char** argv) {
  self_ = this;
  dir_.MapPort(1, pty_.slavePath());
  setenv("TARNWICK_WINDIR", dir_.path().c_str(), 1);
  if (show_) {
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    if (!winqt::Install(argc, argv)) return false;
    winqt::KeepDrawOps(false);         // as the application does
    QInputDevice::primaryKeyboard();   // made here: key events made on the key thread refer to it
  }
  std::string error;
  if (!vbhost::LoadControlLibrary(std::string(TARNWICK_LIB_DIR) + "/libquorrel.so", &error)) {
    fprintf(stderr, "display_bench: %s\n", error.c_str());
    return false;
  }
  vbhost::SetEventHandler([](HCTL, const std::string&) {});
  WNDCLASS wc{};
  wc.lpfnWndProc = FormProc;
  wc.lpszClassName = "DisplayBenchForm";
  RegisterClass(&wc);
  form_ = CreateWindow("DisplayBenchForm", "display bench", WS_OVERLAPPEDWINDOW, 0, 0, 700, 500, nullptr, 0, nullptr,
                       nullptr);
  control_ = vbhost::CreateControl("VixComm", form_, false, 0, 0, 700, 500);
  if (!control_) return false;
  // What the application's view and its Open Port command leave set.
  const std::pair<const char*, int32_t> kSettings[] = {
      {"Rows", 25},     {"Columns", 80},    {"ScrollRows", 200},    {"Emulation", 4},    {"KeyTranslation", 2},
      {"AutoSize", -1}, {"AutoProcess", 3}, {"InBufferSize", 3096}, {"Notification", 0}, {"Interval", 55},
  };
  for (auto [name, value] : kSettings) {
    if (ERR e = vbhost::SetProperty(control_, name, vbhost::Value::Num(value))) {
      fprintf(stderr, "display_bench: set %s: error %d\n", name, e);
      return false;
    }
  }
  HWND cw = HostControlWindow(control_);
  RECT r{};
  GetWindowRect(cw, &r);
  SetWindowPos(form_, nullptr, 0, 0, r.right - r.left + 2 * GetSystemMetrics(SM_CXFRAME),
               r.bottom - r.top + GetSystemMetrics(SM_CYCAPTION) + 2 * GetSystemMetrics(SM_CYFRAME),
               SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  ShowWindow(form_, SW_SHOW);
  SetFocus(cw);
  if (show_) {
    client_ = winqt::ClientWidgetOf(cw);
    if (!client_) return false;
    for (int i = 0; i < 2000 && !(client_->window()->windowHandle() && client_->window()->windowHandle()->isExposed());
         ++i)
      win::CurrentBackend()->Wait(1);
  }
  MSG m;
  while (PeekMessage(&m, nullptr, 0, 0, PM_REMOVE)) DispatchMessage(&m);
  if (ERR e = vbhost::SetProperty(control_, "PortOpen", vbhost::Value::Num(-1))) {
    fprintf(stderr, "display_bench: the port did not open: error %d\n", e);
    return false;
  }
  return true;
}

bool Run::MarkerShown() {
  vbhost::Value v;
  return vbhost::GetProperty(control_, "Text", &v) == 0 && v.text.find(kMarker) != std::string::npos;
}

void Run::Finish() {
  if (done_) return;
  done_ = true;
  end_ = Clock::now();
  flooding_ = false;
  PostMessage(nullptr, WM_NULL, 0, 0);   // wake the loop
}

// One key at a time, at a brisk typist's irregular pace, for as long as the
// flood lasts.
void Run::PostKeys() {
  uint32_t seed = 12345;
  int letter = 0;
  while (flooding_) {
    seed = seed * 1103515245u + 12345u;
    std::this_thread::sleep_for(std::chrono::milliseconds(kKeyGapMs + (seed >> 16) % kKeyGapMs));
    if (!flooding_) break;
    const char c = char('a' + letter++ % 26);
    const Qt::Key key = Qt::Key(Qt::Key_A + (c - 'a'));
    std::unique_lock<std::mutex> lock(probe_.m);
    probe_.expected = uint8_t(c);
    probe_.got = false;
    probe_.posted = Clock::now();
    QCoreApplication::postEvent(client_, new QKeyEvent(QEvent::KeyPress, key, Qt::NoModifier, QString(QChar(c))));
    QCoreApplication::postEvent(client_, new QKeyEvent(QEvent::KeyRelease, key, Qt::NoModifier, QString(QChar(c))));
    if (probe_.cv.wait_for(lock, std::chrono::seconds(5), [&] { return probe_.got; }))
      result_.latencyMs.push_back(Ms(probe_.arrived - probe_.posted));
    else
      ++result_.lostKeys;
    probe_.expected = -1;
  }
  keysDone_ = true;
}

RunResult Run::Flood() {
  // The screen text is looked at from a descriptor callback: it runs inside the
  // loop's waits without queueing a message, so the automatic loop is never cut
  // short by the looking.
  int tick = eventfd(0, EFD_NONBLOCK);
  std::atomic<bool> stop{false};
  std::thread ticker([&] {
    while (!stop) {
      std::this_thread::sleep_for(std::chrono::milliseconds(kCheckMs));
      uint64_t one = 1;
      (void)!write(tick, &one, sizeof one);
    }
  });
  const int watch = win::WatchDescriptor(tick, POLLIN, [&](int fd, short) {
    uint64_t n;
    (void)!read(fd, &n, sizeof n);
    // Headless, the surface keeps the ops it records, as emulation_bench's does
    // between its clears: a display would have shown them.
    if (!show_) win::ClearOps(HostControlWindow(control_));
    // The marker is the corpus's last line: until it is written it cannot show,
    // and reading the screen meanwhile would be the bench's cost, not the loop's.
    if (done_ || markerSeen_ || !written_ || !MarkerShown()) return;
    markerSeen_ = true;
    if (!show_) Finish();
  });

  // Shown, the corpus is displayed once a paint shows the marker.
  struct PaintWatch : QObject {
    Run* run;
    explicit PaintWatch(Run* r) : run(r) {}
    bool eventFilter(QObject*, QEvent* e) override {
      if (e->type() != QEvent::Paint || run->done_) return false;
      ++run->frames_;
      if (run->markerSeen_ || run->MarkerShown()) {
        run->markerSeen_ = true;
        QTimer::singleShot(0, [r = run] { r->Finish(); });   // after this paint
      }
      return false;
    }
  } paintWatch(this);
  if (show_) client_->installEventFilter(&paintWatch);

  std::thread reader(ReadKeys, pty_.master(), &probe_, &stop, nullptr);
  flooding_ = true;
  first_ = Clock::now();
  std::thread writer([&] {
    WriteAll(pty_.master(), corpus_.data(), corpus_.size());
    written_ = true;
  });
  if (reading_) SetTimer(form_, kReadTimer, kReadTimerMs, nullptr);
  std::thread keys;
  if (typing_) {
    keys = std::thread([this] { PostKeys(); });
  } else {
    keysDone_ = true;
  }

  const double cpuBefore = ThreadCpuSeconds();
  MSG m;
  while (!done_ && GetMessage(&m, nullptr, 0, 0)) {
    TranslateMessage(&m);
    DispatchMessage(&m);
  }
  result_.loopCpu = ThreadCpuSeconds() - cpuBefore;
  if (reading_) KillTimer(form_, kReadTimer);
  // A key posted just before the end still gets its answer.
  while (show_ && !keysDone_) {
    while (PeekMessage(&m, nullptr, 0, 0, PM_REMOVE)) {
      TranslateMessage(&m);
      DispatchMessage(&m);
    }
    win::CurrentBackend()->Wait(5);
  }
  if (keys.joinable()) keys.join();
  writer.join();
  stop = true;
  reader.join();
  ticker.join();
  win::UnwatchDescriptor(watch);
  close(tick);
  if (show_) client_->removeEventFilter(&paintWatch);

  result_.seconds = Ms(end_ - first_) / 1000;
  result_.frames = frames_;
  result_.stray = probe_.stray;
  rusage ru{};
  getrusage(RUSAGE_SELF, &ru);
  result_.maxRssKb = ru.ru_maxrss;
  vbhost::SetProperty(control_, "PortOpen", vbhost::Value::Num(0));
  vbhost::DestroyControl(control_);
  DestroyWindow(form_);
  return result_;
}

void Run::RunLoopFor(int seconds) {
  done_ = false;
  static bool* done;
  done = &done_;
  UINT t = SetTimer(nullptr, 0, UINT(seconds * 1000), [](HWND, UINT, UINT, uint32_t) { *done = true; });
  MSG m;
  while (!done_ && GetMessage(&m, nullptr, 0, 0)) {
    TranslateMessage(&m);
    DispatchMessage(&m);
  }
  KillTimer(nullptr, t);
}

double Run::Idle(int seconds) {
  const double before = ProcessCpuSeconds();
  RunLoopFor(seconds);
  return ProcessCpuSeconds() - before;
}

double Run::Throttled(int bytesPerSecond, int seconds) {
  std::atomic<bool> stop{false};
  std::atomic<double> writerCpu{0};
  const double before = ProcessCpuSeconds();
  std::thread writer([&] {
    // In slices at a steady pace, the corpus over and over; bytes owed carry over.
    const double start = ThreadCpuSeconds();
    const Clock::time_point t0 = Clock::now();
    size_t at = 0, sent = 0;
    while (!stop) {
      std::this_thread::sleep_for(std::chrono::milliseconds(kRateSliceMs));
      const size_t due = size_t(double(bytesPerSecond) * Ms(Clock::now() - t0) / 1000);
      while (sent < due && !stop) {
        const ssize_t n = write(pty_.master(), corpus_.data() + at, std::min(due - sent, corpus_.size() - at));
        if (n <= 0) break;   // full: the rest is owed to the next slice
        sent += size_t(n);
        at = (at + size_t(n)) % corpus_.size();
      }
    }
    writerCpu = ThreadCpuSeconds() - start;
  });
  // Bytes the control answers with (status reports in the corpus) are taken away.
  std::atomic<double> readerCpu{0};
  std::thread reader(ReadKeys, pty_.master(), &probe_, &stop, &readerCpu);
  RunLoopFor(seconds);
  const double cpu = ProcessCpuSeconds() - before;
  stop = true;
  writer.join();
  reader.join();
  return cpu - writerCpu - readerCpu;
}

int Child(int argc, char** argv) {
  const std::string mode = argv[2];
  const bool idle = mode.rfind("idle-", 0) == 0, rate = mode.rfind("rate-", 0) == 0;
  if (idle || rate) {
    char xdg[] = "/tmp/display-bench-XXXXXX";
    const bool ownXdg = !getenv("XDG_RUNTIME_DIR") && mkdtemp(xdg);
    if (ownXdg) setenv("XDG_RUNTIME_DIR", xdg, 1);
    const int seconds = atoi(argv[3]);
    int status = 1;
    {
      Run run(rate || mode == "idle-show", false, false, 1 << 20);
      if (run.Start(argc, argv)) {
        const double cpu = idle ? run.Idle(seconds) : run.Throttled(atoi(mode.c_str() + 5), seconds);
        printf("%.6f\n", cpu / seconds);
        status = 0;
      }
    }
    if (ownXdg) rmdir(xdg);
    fflush(stdout);
    _exit(status);
  }
  char xdg[] = "/tmp/display-bench-XXXXXX";
  const bool ownXdg = !getenv("XDG_RUNTIME_DIR") && mkdtemp(xdg);
  if (ownXdg) setenv("XDG_RUNTIME_DIR", xdg, 1);   // Qt wants one; a private one will do
  int status = 1;
  {
    Run run(mode != "headless", mode == "typing", mode == "reading", size_t(atoi(argv[3])) << 20);
    if (run.Start(argc, argv)) {
      RunResult r = run.Flood();
      printf("%.6f %.6f %ld %ld %ld %ld", r.seconds, r.loopCpu, r.frames, r.maxRssKb, r.stray, r.lostKeys);
      for (double ms : r.latencyMs) printf(" %.3f", ms);
      printf("\n");
      status = 0;
    }
  }
  if (ownXdg) rmdir(xdg);
  fflush(stdout);
  // The Qt backend goes with the process; tearing it down is not what is measured.
  _exit(status);
}

// ---- the table (the parent) -----------------------------------------------------------

// Runs a program with arguments and returns what it printed; false when it failed.
bool SpawnText(const std::string& program, const std::vector<std::string>& args, std::string* text) {
  int pipeFds[2];
  if (pipe(pipeFds) != 0) return false;
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_adddup2(&fa, pipeFds[1], 1);
  posix_spawn_file_actions_addclose(&fa, pipeFds[0]);
  std::vector<std::string> all{program};
  all.insert(all.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& a : all) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid = -1;
  int rc = posix_spawn(&pid, program.c_str(), &fa, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&fa);
  close(pipeFds[1]);
  char buf[4096];
  for (ssize_t n; (n = read(pipeFds[0], buf, sizeof buf)) > 0;) text->append(buf, size_t(n));
  close(pipeFds[0]);
  int status = 0;
  if (rc == 0) waitpid(pid, &status, 0);
  return rc == 0 && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

bool Spawn(const char* mode, int mib, RunResult* out) {
  std::string text;
  if (!SpawnText("/proc/self/exe", {"--child", mode, std::to_string(mib)}, &text)) {
    fprintf(stderr, "display_bench: the %s run failed\n", mode);
    return false;
  }
  const char* p = text.c_str();
  char* end = nullptr;
  out->seconds = strtod(p, &end);
  out->loopCpu = strtod(end, &end);
  out->frames = strtol(end, &end, 10);
  out->maxRssKb = strtol(end, &end, 10);
  out->stray = strtol(end, &end, 10);
  out->lostKeys = strtol(end, &end, 10);
  for (;;) {
    const char* at = end;
    double ms = strtod(at, &end);
    if (end == at) break;
    out->latencyMs.push_back(ms);
  }
  return out->seconds > 0;
}

// Share of one core, from a child that prints it.
double SpawnShare(const std::string& mode, int seconds) {
  std::string text;
  if (!SpawnText("/proc/self/exe", {"--child", mode, std::to_string(seconds)}, &text)) {
    fprintf(stderr, "display_bench: the %s run failed\n", mode.c_str());
    return -1;
  }
  return strtod(text.c_str(), nullptr);
}

// emulation_bench's VT100 figures (ScrollRows 0 and 400) on the same corpus and
// chunking, from the program beside this one; 0 when it cannot be run.
void EmulatorAlone(int mib, double* rows0, double* rows400) {
  *rows0 = *rows400 = 0;
  char self[4096];
  ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
  if (n <= 0) return;
  self[n] = 0;
  std::string program(self);
  program = program.substr(0, program.rfind('/') + 1) + "emulation_bench";
  std::string text;
  if (!SpawnText(program, {"--ours", "--mib", std::to_string(mib)}, &text)) return;
  size_t at = 0;
  while ((at = text.find("VT100", at)) != std::string::npos) {
    int scrollRows = 0;
    double rate = 0;
    if (sscanf(text.c_str() + at, "VT100 %d %lf", &scrollRows, &rate) == 2) (scrollRows ? *rows400 : *rows0) = rate;
    at += 5;
  }
}

double Median(std::vector<double> v) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  const size_t n = v.size();
  return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

const char* const kModes[] = {"headless", "show", "typing", "reading"};
constexpr int kModeCount = 4;

const char* Met(bool met) { return met ? "met" : "not met"; }

int Table(int mib, int runs) {
  printf("display: %d MiB of the mixed corpus over a pty, VT100, 80 x 25, ScrollRows 200, %d runs each\n", mib, runs);
  printf(
      "  headless: no display; show: shown window, Qt offscreen; typing: shown, a key every 50-100 ms;\n"
      "  reading: shown, the screen text read from a timer message every %d ms\n",
      kReadTimerMs);
  double alone0 = 0, alone400 = 0;
  EmulatorAlone(mib, &alone0, &alone400);
  std::vector<RunResult> results[kModeCount];
  for (int i = 0; i < runs; ++i) {
    for (int k = 0; k < kModeCount; ++k) {
      RunResult r;
      if (!Spawn(kModes[k], mib, &r)) return 1;
      results[k].push_back(r);
    }
  }
  printf("%-9s %4s %9s %9s %9s %8s %9s\n", "mode", "run", "seconds", "MiB/s", "loop CPU", "frames", "max RSS");
  for (int k = 0; k < kModeCount; ++k)
    for (int i = 0; i < runs; ++i) {
      const RunResult& r = results[k][size_t(i)];
      printf("%-9s %4d %9.3f %9.2f %8.0f%% %8ld %8ldM\n", kModes[k], i + 1, r.seconds, mib / r.seconds,
             100 * r.loopCpu / r.seconds, r.frames, r.maxRssKb >> 10);
    }
  double rate[kModeCount], cpu[kModeCount];
  for (int k = 0; k < kModeCount; ++k) {
    std::vector<double> secs, c;
    for (const RunResult& r : results[k]) {
      secs.push_back(r.seconds);
      c.push_back(r.loopCpu);
    }
    rate[k] = mib / Median(secs);
    cpu[k] = 1000 * Median(c) / mib;   // less disturbed than the wall clock by other work on the machine
  }
  std::vector<double> lat;
  long lost = 0, stray = 0;
  auto addKeys = [&](const RunResult& r) {
    lat.insert(lat.end(), r.latencyMs.begin(), r.latencyMs.end());
    lost += r.lostKeys;
    stray += r.stray;
  };
  for (const RunResult& r : results[2]) addKeys(r);
  // A fast flood is over after a few keys: more typing runs, for the keys only.
  for (int extra = 0; lat.size() < kLatencySamples && extra < kExtraTypingRuns; ++extra) {
    RunResult r;
    if (!Spawn("typing", mib, &r)) return 1;
    addKeys(r);
  }
  printf("median MiB/s: headless %.2f, shown %.2f, shown while typing %.2f, shown while read %.2f\n", rate[0], rate[1],
         rate[2], rate[3]);
  printf("median loop CPU per MiB: headless %.0f ms, shown %.0f ms, typing %.0f ms, read %.0f ms\n", cpu[0], cpu[1],
         cpu[2], cpu[3]);
  const double med = Median(lat), worst = lat.empty() ? 0 : *std::max_element(lat.begin(), lat.end());
  printf("key to pty during the flood: %zu samples, median %.1f ms, max %.1f ms", lat.size(), med, worst);
  if (lost || stray) printf(", %ld keys lost, %ld stray bytes", lost, stray);
  printf("\n");

  const double idleHeadless = SpawnShare("idle-headless", kIdleSeconds);
  const double idleShown = SpawnShare("idle-show", kIdleSeconds);
  const double slowLine = SpawnShare("rate-11520", kRateSeconds);
  const double fastLine = SpawnShare("rate-1000000", kRateSeconds);
  printf("CPU, port open and idle (%d s): headless %.2f %%, shown %.2f %% of one core\n", kIdleSeconds,
         100 * idleHeadless, 100 * idleShown);
  printf("CPU, shown, writer throttled (%d s): 11.5 kB/s (115200 baud) %.2f %%, 1 MB/s %.2f %% of one core\n",
         kRateSeconds, 100 * slowLine, 100 * fastLine);

  const double shown = rate[1] / rate[0], typing = rate[2] / rate[1], reading = rate[3] / rate[1];
  if (alone0 > 0) {
    printf("emulator alone (emulation_bench VT100): %.2f MiB/s with ScrollRows 0, %.2f with 400\n", alone0, alone400);
    printf("ratio headless / emulator alone: %.3f (ScrollRows 0), %.3f (400); goal %.1f: %s\n", rate[0] / alone0,
           rate[0] / alone400, kEmulatorGoal, Met(rate[0] / alone0 >= kEmulatorGoal));
  } else {
    printf("emulator alone: emulation_bench could not be run\n");
  }
  printf("ratio shown / headless: %.3f; goal %.1f: %s\n", shown, kShownGoal, Met(shown >= kShownGoal));
  printf("ratio typing / shown: %.3f; goal %.1f: %s\n", typing, kShownGoal, Met(typing >= kShownGoal));
  printf("ratio read / shown: %.3f; goal %.1f: %s\n", reading, kShownGoal, Met(reading >= kShownGoal));
  const bool latencyMet = lat.size() >= kLatencySamples && lost == 0 && med < kLatencyGoalMs;
  printf("goal (key latency median under %.0f ms, %zu+ samples): %s\n", kLatencyGoalMs, kLatencySamples,
         Met(latencyMet));
  printf("goal (idle under %.0f %% in both modes): %s\n", 100 * kIdleGoal,
         Met(idleHeadless >= 0 && idleShown >= 0 && idleHeadless < kIdleGoal && idleShown < kIdleGoal));
  printf("goal (throttled under %.0f %% and %.0f %%): %s\n", 100 * kSlowLineGoal, 100 * kFastLineGoal,
         Met(slowLine >= 0 && fastLine >= 0 && slowLine < kSlowLineGoal && fastLine < kFastLineGoal));
  return 0;
}

}   // namespace

int main(int argc, char** argv) {
  if (argc == 4 && std::string(argv[1]) == "--child") return Child(argc, argv);
  int mib = kDefaultMib, runs = kDefaultRuns;
  for (int i = 1; i + 1 < argc; i += 2) {
    if (std::string(argv[i]) == "--mib") mib = std::max(1, atoi(argv[i + 1]));
    if (std::string(argv[i]) == "--runs") runs = std::max(1, atoi(argv[i + 1]));
  }
  return Table(mib, runs);
}
