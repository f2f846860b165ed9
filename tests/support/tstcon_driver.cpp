/*
 * Talks to a tstcon child over two pipes, one line per command, and turns its string form into
 * bytes and back. Cmd writes a line and reads until IsReply accepts one; the lines before it go to
 * log_, from which Paint, LogLines and TakeLog pick. ReadLine is the one reader of the output pipe
 * and keeps an unfinished line in buffer_ between calls. Finish closes the child's input, goes on
 * reading while it waits and reaps the child; the destructor calls it if the test has not.
 */
#include "tests/support/tstcon_driver.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include <gtest/gtest.h>

namespace tt {

std::string Quote(const std::string& bytes) {
  std::string out = "\"";
  // Taken as unsigned so that byte 0xE9 becomes \xe9; a negative char would be widened and print
  // as ffffffe9.
  for (unsigned char b : bytes) {
    switch (b) {
      case '\\':
        out += "\\\\";
        break;
      case '"':
        out += "\\\"";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\t':
        out += "\\t";
        break;
      default:
        if (b >= 0x20 && b <= 0x7E) {
          out += char(b);
        } else {
          char hex[8];
          snprintf(hex, sizeof hex, "\\x%02x", b);
          out += hex;
        }
    }
  }
  return out + "\"";
}

static int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Long replies (Input, Text) are mostly plain runs: copy those whole.
std::string Unquote(const std::string& quoted) {
  size_t i = 0, end = quoted.size();
  // The quotes go only as a pair, and the length test keeps a lone quote from counting as both
  // ends.
  if (end >= 2 && quoted.front() == '"' && quoted.back() == '"') ++i, --end;
  std::string out;
  out.reserve(end - i);
  while (i < end) {
    size_t slash = quoted.find('\\', i);
    if (slash == std::string::npos || slash >= end) slash = end;
    out.append(quoted, i, slash - i);
    i = slash;
    if (i == end) break;
    if (i + 1 >= end) {
      out += '\\';
      break;
    }
    char e = quoted[i + 1];
    i += 2;
    switch (e) {
      case 'r':
        out += '\r';
        break;
      case 'n':
        out += '\n';
        break;
      case 't':
        out += '\t';
        break;
      case 'x': {
        // Both digits must lie before end: \x41 has hi 4 and lo 1 and gives byte 65, an A. If
        // either is missing or not a hex digit, the \x is dropped and what follows is read as
        // ordinary text.
        const int hi = i + 1 < end ? HexValue(quoted[i]) : -1, lo = hi >= 0 ? HexValue(quoted[i + 1]) : -1;
        if (hi >= 0 && lo >= 0) {
          out += char(hi * 16 + lo);
          i += 2;
        }
        break;
      }
      // Covers the escaped backslash and quote; an unknown escape loses its backslash and keeps
      // its character.
      default:
        out += e;
    }
  }
  return out;
}

WinDir::WinDir() {
  char tmpl[] = "/tmp/tarnwick-windir-XXXXXX";
  if (!mkdtemp(tmpl)) throw std::runtime_error("mkdtemp");
  path_ = tmpl;
}

WinDir::~WinDir() {
  std::string cmd = "rm -rf '" + path_ + "'";
  if (system(cmd.c_str()) != 0) { /* best effort */
  }
}

void WinDir::Write(const std::string& name, const std::string& content) const {
  std::ofstream f(path_ + "/" + name, std::ios::binary);
  f << content;
}

std::string WinDir::Read(const std::string& name) const {
  std::ifstream f(path_ + "/" + name, std::ios::binary);
  std::stringstream ss;
  ss << f.rdbuf();
  return ss.str();
}

// Rewrites win.ini whole from ports_, so earlier mappings survive, a second call for the same n
// replaces the first, and anything else written to that file is lost.
void WinDir::MapPort(int n, const std::string& target) {
  ports_[n] = target;
  std::string ini = "[ports]\n";
  for (auto& [k, v] : ports_) ini += "COM" + std::to_string(k) + "=" + v + "\n";
  Write("win.ini", ini);
}

Tstcon::Tstcon(const Options& o) {
  int inPipe[2], outPipe[2];
  if (pipe(inPipe) != 0 || pipe(outPipe) != 0) throw std::runtime_error("pipe");
  char errTmpl[] = "/tmp/tstcon-stderr-XXXXXX";
  // Standard error goes to a file because nothing reads it during the run: a pipe could fill up
  // and block the child, and StderrText can read the file at any moment.
  int errFd = mkstemp(errTmpl);
  errPath_ = errTmpl;
  std::string exe = std::string(TARNWICK_BIN_DIR) + "/tstcon";
  std::vector<std::string> args{exe};
  for (auto& f : o.flags) args.push_back(f);
  args.push_back(o.library);
  args.push_back(o.className);
  pid_ = fork();
  if (pid_ == 0) {
    dup2(inPipe[0], 0);
    dup2(outPipe[1], 1);
    dup2(errFd, 2);
    close(inPipe[1]);
    close(outPipe[0]);
    for (auto& [k, v] : o.env) setenv(k.c_str(), v.c_str(), 1);
    // Comes after o.env, so a value from the options or the inherited environment wins over this
    // default.
    if (!getenv("TARNWICK_WINDIR")) setenv("TARNWICK_WINDIR", "/tmp", 0);
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execv(exe.c_str(), argv.data());
    _exit(127);
  }
  close(errFd);
  close(inPipe[0]);
  // The parent must give up its copy of the write end, or reading would not reach end of file when
  // the child exits.
  close(outPipe[1]);
  in_ = inPipe[1];
  out_ = outPipe[0];
  // Holds for the whole test process: writing to a tstcon that has exited now fails with an error,
  // which Cmd returns as a marker, instead of killing the test.
  signal(SIGPIPE, SIG_IGN);
}

Tstcon::~Tstcon() {
  // A sanitizer finding or a crash at the end of the session shows only in the
  // exit status: a session the test did not finish itself must end cleanly.
  if (pid_ > 0) {
    const int status = Finish(5000);
    if (status != 0) ADD_FAILURE() << "tstcon exited with " << status << ":\n" << StderrText();
  }
  if (!errPath_.empty()) unlink(errPath_.c_str());
}

// Looks in buffer_ before the clock, so a line already received is returned even with a time limit
// of 0. On time-out or end of file the partial line stays in buffer_.
bool Tstcon::ReadLine(std::string* line, int timeoutMs) {
  auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  size_t scanned = 0;   // a long reply comes in many reads: look only at what is new
  for (;;) {
    size_t nl = buffer_.find('\n', scanned);
    if (nl != std::string::npos) {
      line->assign(buffer_, 0, nl);
      buffer_.erase(0, nl + 1);
      return true;
    }
    scanned = buffer_.size();
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now()).count();
    if (left <= 0 || out_ < 0) return false;
    pollfd p{out_, POLLIN, 0};
    if (poll(&p, 1, int(left)) <= 0) continue;
    char buf[65536];
    ssize_t n = read(out_, buf, sizeof buf);
    if (n <= 0) return false;
    buffer_.append(buf, size_t(n));
  }
}

// "? REASON" is tstcon's answer to a line it cannot run.
static bool IsReply(const std::string& l) {
  return l == "ok" || l.rfind("= ", 0) == 0 || l.rfind("! ", 0) == 0 || l.rfind("? ", 0) == 0;
}

// The time limit starts anew for each line read, so a command that prints many events may take
// longer in total.
std::string Tstcon::Cmd(const std::string& line, int timeoutMs) {
  std::string text = line + "\n";
  if (write(in_, text.data(), text.size()) != ssize_t(text.size())) return "<write failed>";
  if (line == "quit") return "";
  std::string l;
  while (ReadLine(&l, timeoutMs)) {
    if (IsReply(l)) return l;
    log_.push_back(l);
  }
  ADD_FAILURE() << "no reply to: " << line << "\nstderr: " << StderrText();
  return "<no reply>";
}

std::string Tstcon::GetString(const std::string& name) {
  std::string r = Get(name);
  if (r.rfind("= \"", 0) != 0) {
    ADD_FAILURE() << "get " << name << " gave " << r;
    return "";
  }
  return Unquote(r.substr(2));
}

long Tstcon::GetNumber(const std::string& name) {
  std::string r = Get(name);
  // The size test comes before r[2] is looked at, and a quote there marks a string property. stol
  // still throws if the rest does not start with a number.
  if (r.rfind("= ", 0) != 0 || r.size() < 3 || r[2] == '"') {
    ADD_FAILURE() << "get " << name << " gave " << r;
    return -999999;
  }
  return std::stol(r.substr(2));
}

std::vector<std::string> Tstcon::Paint() {
  // Marks where this paint's output begins, so drawing lines of earlier paints are left out; the
  // new ones stay in log_ as well.
  size_t before = log_.size();
  std::string r = Cmd("paint");
  EXPECT_EQ(r, "ok");
  std::vector<std::string> lines;
  for (size_t i = before; i < log_.size(); ++i)
    if (log_[i].rfind("text ", 0) == 0 || log_[i].rfind("fill ", 0) == 0 || log_[i].rfind("icon ", 0) == 0)
      lines.push_back(log_[i]);
  return lines;
}

std::vector<std::string> Tstcon::TakeLog() {
  std::vector<std::string> l;
  l.swap(log_);
  return l;
}

std::vector<std::string> Tstcon::LogLines(const std::string& prefix) const {
  std::vector<std::string> out;
  for (auto& l : log_)
    if (l.rfind(prefix, 0) == 0) out.push_back(l);
  return out;
}

int Tstcon::Finish(int timeoutMs) {
  if (pid_ <= 0) return -1;
  if (in_ >= 0) {
    close(in_);
    in_ = -1;
  }
  int status = 0;
  auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  for (;;) {
    pid_t r = waitpid(pid_, &status, WNOHANG);
    if (r == pid_) break;
    if (std::chrono::steady_clock::now() > end) {
      kill(pid_, SIGKILL);
      waitpid(pid_, &status, 0);
      ADD_FAILURE() << "tstcon did not exit";
      break;
    }
    // keep reading so a full pipe does not block the child
    std::string l;
    while (ReadLine(&l, 10)) log_.push_back(l);
  }
  if (out_ >= 0) {
    std::string l;
    while (ReadLine(&l, 0)) log_.push_back(l);
    close(out_);
    out_ = -1;
  }
  pid_ = -1;
  // A normal exit gives its own code and a signal 128 plus its number: SIGKILL, 9, gives 137. A
  // later call returns -1, since pid_ is cleared.
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

std::string Tstcon::StderrText() const {
  std::ifstream f(errPath_);
  std::stringstream ss;
  ss << f.rdbuf();
  return ss.str();
}

}   // namespace tt
