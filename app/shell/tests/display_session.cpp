/*
 * Runs karvex as a child process on a scratch settings folder and a pseudo-terminal, then drives
 * and observes it from outside through xdotool, import and xclip. Every process starts in Spawn:
 * RunProgram waits for short-lived helpers and returns their output, while Session keeps the pids
 * of karvex and of the xclip processes that hold a selection. The constructor writes the settings
 * and maps the port, so a test may replace them before Start. Start also stores the display that
 * the X helpers use, so it comes before them. Terminate ends what Session still holds.
 */
#include "app/shell/tests/display_session.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <thread>

#include "tests/support/wait.h"

extern char** environ;

namespace kt {
namespace {

// A list and not a map, because order counts: a key belongs to the last bracketed entry above it.
// Key names are unique across the sections, so SettingsText can look up a change by key alone.
const std::vector<std::pair<std::string, std::string>> kSettings = {
    {"[communications_settings]", ""},
    {"Port", "1"},
    {"Baud", "9600"},
    {"DataBits", "8"},
    {"Parity", "NONE"},
    {"StopBits", "1"},
    {"DTRDSR", "FALSE"},
    {"RTSCTS", "FALSE"},
    {"XonXoff", "FALSE"},
    {"Autowrap", "TRUE"},
    {"NewLine", "FALSE"},
    {"LocalEcho", "FALSE"},
    {"DisplayErrors", "FALSE"},
    {"CN_RECEIVE", "FALSE"},
    {"Emulate", "4"},
    {"[modem_settings]", ""},
    {"InitString", "ATZ"},
    {"HighestBaud", "19200"},
    {"Attention", "AT"},
    {"Busy", "BUSY"},
    {"Hangup", "ATH0"},
    {"ConnectMessage", "CONNECT"},
    {"Reset", "ATZ"},
    {"Answer", "ATA"},
    {"DialPrefix", "ATDT"},
    {"[Font]", ""},
    {"Name", "Terminal"},
    {"Size", "10"},
    {"Bold", "0"},
    {"Italic", "0"},
    {"Underline", "0"},
    {"[FileTransfer]", ""},
    {"Protocol", "2"},
};

// The pointers lead into v's own strings, so v must outlive the result and stay unchanged. The
// null at the end is how posix_spawnp finds the end of a list.
std::vector<char*> CStrings(std::vector<std::string>& v) {
  std::vector<char*> out;
  for (std::string& s : v) out.push_back(s.data());
  out.push_back(nullptr);
  return out;
}

// The inherited environment with extra's settings over it; of two settings of
// one name in extra, the later wins.
std::vector<std::string> Environment(const std::vector<std::string>& extra) {
  std::vector<std::string> env;
  for (char** e = environ; *e; ++e) env.emplace_back(*e);
  for (const std::string& x : extra) {
    // The name keeps its '=', so "DISPLAY=" cannot match a longer name such as "DISPLAY_X=".
    // Entries must therefore have the form NAME=value.
    std::string name = x.substr(0, x.find('=') + 1);
    std::erase_if(env, [&](const std::string& s) { return s.compare(0, name.size(), name) == 0; });
    env.push_back(x);
  }
  return env;
}

// A negative descriptor leaves the inherited stream in place. Duplicating onto 0, 1 or 2 drops
// close-on-exec, so a pipe end opened with O_CLOEXEC reaches the child only as the stream chosen
// here.
pid_t Spawn(std::vector<std::string> argv, const std::vector<std::string>& extraEnv, int in, int out, int err) {
  std::vector<std::string> env = Environment(extraEnv);
  auto a = CStrings(argv);
  auto e = CStrings(env);
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  if (in >= 0) posix_spawn_file_actions_adddup2(&fa, in, 0);
  if (out >= 0) posix_spawn_file_actions_adddup2(&fa, out, 1);
  if (err >= 0) posix_spawn_file_actions_adddup2(&fa, err, 2);
  // A process group of its own, so that ending it ends what it started too
  // (the program under dbus-run-session, the bus it runs).
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETPGROUP);
  // Group 0 means the child's own pid becomes the group id, which is why Terminate can signal
  // -pid.
  posix_spawnattr_setpgroup(&attr, 0);
  pid_t pid = -1;
  if (posix_spawnp(&pid, a[0], &fa, &attr, a.data(), e.data()) != 0) pid = -1;
  posix_spawnattr_destroy(&attr);
  posix_spawn_file_actions_destroy(&fa);
  return pid;
}

void Terminate(pid_t pid) {
  // With pid -1 the call below would signal process 1, and with 0 the tests' own group.
  if (pid <= 0) return;
  kill(-pid, SIGTERM);
  // Reaping comes before the group check: an unreaped leader still counts as a member, and kill
  // with signal 0 would keep finding the group.
  const bool reaped = tt::WaitUntil([&] { return waitpid(pid, nullptr, WNOHANG) == pid; }, 2000);
  // The rest of the group gets the same time to go, then is killed.
  tt::WaitUntil([&] { return kill(-pid, 0) != 0; }, 2000);
  kill(-pid, SIGKILL);
  if (!reaped) waitpid(pid, nullptr, 0);
}

}   // namespace

void Pause(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

// Changes replace values of listed keys only; other names are ignored. {"Size", "16"} turns
// "Size=10" under [Font] into "Size=16".
std::string SettingsText(const std::map<std::string, std::string>& changes) {
  std::string out;
  for (const auto& [key, value] : kSettings) {
    if (key[0] == '[') {
      out += (out.empty() ? "" : "\n") + key + "\n";
      continue;
    }
    auto it = changes.find(key);
    out += key + "=" + (it == changes.end() ? value : it->second) + "\n";
  }
  return out;
}

std::string RunProgram(const std::vector<std::string>& argv, const std::vector<std::string>& env, int* status,
                       const std::string& input) {
  int out[2], in[2];
  if (pipe2(out, O_CLOEXEC) != 0 || pipe2(in, O_CLOEXEC) != 0) return "";
  int null = open("/dev/null", O_WRONLY);
  pid_t pid = Spawn(argv, env, in[0], out[1], null);
  close(null);
  // The parent must drop its copies of the child's ends: while it held out[1] open, the read loop
  // would never see the end of the output.
  close(in[0]);
  close(out[1]);
  if (!input.empty() && write(in[1], input.data(), input.size()) < 0) { /* the program went */
  }
  close(in[1]);
  std::string text;
  char buf[4096];
  ssize_t n;
  while ((n = read(out[0], buf, sizeof buf)) > 0) text.append(buf, size_t(n));
  close(out[0]);
  // With -1 the low seven bits are all set, which WIFEXITED does not take for a normal exit, so a
  // program that never started reports -1, as one ended by a signal does.
  int st = -1;
  // Waiting comes after the output is drained, since a child blocked on a full pipe would never
  // exit.
  if (pid > 0) waitpid(pid, &st, 0);
  if (status) *status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
  return text;
}

Session::Session() {
  dir_.MapPort(1, line_.slavePath());
  dir_.Write("settings.ini", SettingsText());
  errPath_ = dir_.path() + "/karvex.stderr";
}

Session::~Session() {
  // The program is ended here, before the members go, so its folder and line outlast it.
  Stop();
  Terminate(clipboardOwner_);
  Terminate(primaryOwner_);
}

bool Session::Start(const std::string& display, const std::vector<std::string>& args,
                    const std::vector<std::string>& env) {
  display_ = display;
  std::vector<std::string> argv = prefix;
  argv.push_back(std::string(TARNWICK_BIN_DIR) + "/karvex");
  argv.insert(argv.end(), args.begin(), args.end());
  // Settings and the bus's service files go to the test's own folder, never the user's.
  std::vector<std::string> e = {"TARNWICK_WINDIR=" + dir_.path(), "XDG_DATA_HOME=" + dir_.path() + "/share"};
  if (display.empty()) {
    e.push_back("QT_QPA_PLATFORM=offscreen");
  } else {
    e.push_back("DISPLAY=" + display);
    e.push_back("QT_QPA_PLATFORM=xcb");
  }
  // The caller's settings go last, so they win over the ones above.
  e.insert(e.end(), env.begin(), env.end());
  int err = open(errPath_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  int null = open("/dev/null", O_RDWR);
  pid_ = Spawn(argv, e, null, null, err);
  close(err);
  close(null);
  // True means only that the process was started; its windows may come much later, so callers wait
  // with Windows.
  return pid_ > 0;
}

bool Session::Alive() {
  if (pid_ <= 0) return false;
  int st;
  // This call also reaps the child, so the status can be had only once: it is kept for Wait, and
  // pid_ is cleared so that Stop does not signal a stale pid.
  if (waitpid(pid_, &st, WNOHANG) == pid_) {
    status_ = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
    pid_ = -1;
    return false;
  }
  return true;
}

int Session::Wait(int timeoutMs) {
  return tt::WaitUntil([&] { return !Alive(); }, timeoutMs) ? status_ : -1;
}

void Session::Stop() {
  Terminate(pid_);
  pid_ = -1;
}

std::string Session::Stderr() const {
  std::ifstream f(errPath_);
  std::stringstream s;
  s << f.rdbuf();
  return s.str();
}

std::string Session::Xdo(const std::vector<std::string>& args) {
  std::vector<std::string> argv = {"xdotool"};
  argv.insert(argv.end(), args.begin(), args.end());
  return RunProgram(argv, {"DISPLAY=" + display_});
}

// The title is a regular expression anchored at both ends, so "Tarnwick( - .*)?" also matches a
// title with a suffix. A timeout of 0 looks once, and on timeout the result may hold fewer than
// count.
std::vector<std::string> Session::Windows(const std::string& title, size_t count, int timeoutMs) {
  std::vector<std::string> ids;
  for (int waited = 0;; waited += 100) {
    ids.clear();
    std::istringstream s(Xdo({"search", "--onlyvisible", "--name", "^" + title + "$"}));
    for (std::string id; s >> id;) ids.push_back(id);
    if (ids.size() >= count || waited >= timeoutMs) return ids;
    Pause(100);
  }
}

// Reads KEY=value lines and passes over other keys; a window that is not found leaves zeros.
Session::Geometry Session::WindowGeometry(const std::string& window) {
  Geometry g;
  std::istringstream s(Xdo({"getwindowgeometry", "--shell", window}));
  for (std::string line; std::getline(s, line);) {
    size_t eq = line.find('=');
    if (eq == std::string::npos) continue;
    int v = std::atoi(line.c_str() + eq + 1);
    std::string k = line.substr(0, eq);
    if (k == "X") g.x = v;
    if (k == "Y") g.y = v;
    if (k == "WIDTH") g.width = v;
    if (k == "HEIGHT") g.height = v;
  }
  return g;
}

void Session::Keys(const std::string& window, const std::vector<std::string>& keys) {
  Xdo({"windowfocus", "--sync", window});
  for (const std::string& k : keys) {
    Xdo({"key", "--clearmodifiers", k});
    Pause(150);
  }
}

void Session::Type(const std::string& window, const std::string& text) {
  Xdo({"windowfocus", "--sync", window});
  Xdo({"type", "--delay", "20", text});
}

QImage Session::Screen() {
  std::string path = dir_.path() + "/screen.png";
  RunProgram({"import", "-window", "root", path}, {"DISPLAY=" + display_});
  return QImage(QString::fromStdString(path));
}

void Session::Shot(const std::string& name) {
  const char* shots = std::getenv("KARVEX_SHOTS");
  if (!shots || !*shots) return;
  RunProgram({"import", "-window", "root", std::string(shots) + "/" + name + ".png"}, {"DISPLAY=" + display_});
}

std::string Session::ClipboardText(const std::string& selection) {
  return RunProgram({"xclip", "-o", "-selection", selection}, {"DISPLAY=" + display_});
}

// xclip says "Waiting for selection request number N" before each request it serves.
int Session::ClipboardRequests() const {
  std::ifstream f(clipboardLog());
  int lines = 0;
  for (std::string line; std::getline(f, line);) lines += line.find("request number") != std::string::npos;
  // The last message announces a request still awaited: three lines mean two served. An empty log
  // gives 0.
  return std::max(0, lines - 1);
}

// xclip keeps the text on offer until another program takes the clipboard.
void Session::SetClipboardText(const std::string& text, const std::string& selection) {
  // A reference, so the new pid lands in the right member. The previous owner is ended first, and
  // the log is truncated below, so the request count starts afresh for either selection.
  pid_t& owner = selection == "primary" ? primaryOwner_ : clipboardOwner_;
  Terminate(owner);
  int in[2];
  if (pipe2(in, O_CLOEXEC) != 0) return;
  int null = open("/dev/null", O_RDWR);
  int log = open(clipboardLog().c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  // The -quiet option keeps xclip in the foreground, so this pid is the process that holds the
  // selection, and makes it print the messages ClipboardRequests counts.
  owner = Spawn({"xclip", "-quiet", "-i", "-selection", selection}, {"DISPLAY=" + display_}, in[0], null, log);
  close(log);
  close(null);
  close(in[0]);
  if (write(in[1], text.data(), text.size()) < 0) { /* xclip went */
  }
  // xclip reads its input to the end before it offers the text; the pause then gives it time to
  // take the selection.
  close(in[1]);
  Pause(200);
}

}   // namespace kt
