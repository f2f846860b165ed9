#include "platform/transfer/session.h"

#include "platform/transfer/names.h"

#include <fcntl.h>
#include <limits.h>
#include <linux/serial.h>
#include <poll.h>
#include <sys/inotify.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <dirent.h>
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>

namespace xfer {
namespace {

constexpr int kTickMs = 200;   // progress and the control's requests, five times a second
constexpr size_t kRelayCapacity = 1 << 16;
constexpr size_t kRecentKept = 8192;
constexpr int64_t kAsciiQuietMs = 3000;   // an ASCII receive ends when the line is quiet this long
constexpr int64_t kDefaultTimeoutMs = 60000;
constexpr int64_t kSettleQuietMs = 500;   // after a cancelled protocol, the far end is done this quiet
constexpr int64_t kSettleMaxMs = 5000;
constexpr int64_t kFinGraceMs = 1500;   // a receiver still waiting this long after its ZFIN has nothing left to do
constexpr size_t kOutputCapacity = 1 << 16;

int64_t NowMs() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

// How long the line may stay quiet before the transfer counts as timed out;
// TARNWICK_XFER_TIMEOUT (seconds) sets another limit.
int64_t TimeoutMs() {
  const char* v = std::getenv("TARNWICK_XFER_TIMEOUT");
  long s = v ? std::strtol(v, nullptr, 10) : 0;
  return s > 0 ? s * 1000 : kDefaultTimeoutMs;
}

std::string Errno(const std::string& what, int e) { return what + ": " + std::strerror(e); }

std::string BaseName(const std::string& path) {
  size_t slash = path.find_last_of('/');
  std::string b = slash == std::string::npos ? path : path.substr(slash + 1);
  return b;
}

// The name a file is offered to the far end under: the last part of the control's name for it.
std::string UploadName(const std::string& name) {
  std::string b = BaseName(name);
  if (b.empty() || b == "." || b == "..") return "sent.dat";
  return b;
}

// The lines a program wrote, without its progress reports.
std::vector<std::string> Said(const std::string& text) {
  std::vector<std::string> lines;
  std::string cur;
  auto push = [&] {
    size_t a = cur.find_first_not_of(" \t"), b = cur.find_last_not_of(" \t");
    if (a != std::string::npos) {
      std::string l = cur.substr(a, b - a + 1);
      const std::string waiting = "waiting to receive.";
      if (size_t w = l.find(waiting); w != std::string::npos) l = l.substr(w + waiting.size());
      if (!l.empty() && l.find("BPS:") == std::string::npos && l.rfind("Bytes ", 0) != 0) lines.push_back(l);
    }
    cur.clear();
  };
  for (char c : text) {
    if (c == '\r' || c == '\n')
      push();
    else
      cur += c;
  }
  push();
  return lines;
}

// The last thing a program said, after prefix; "" when it said nothing.
std::string LastWords(const std::string& text, const std::string& prefix) {
  std::vector<std::string> lines = Said(text);
  return lines.empty() ? "" : prefix + lines.back().substr(0, 160);
}

// The rest of the last line that starts with key.
std::string LineAfter(const std::string& text, const std::string& key) {
  std::string found;
  for (const std::string& l : Said(text))
    if (size_t at = l.find(key); at != std::string::npos) found = l.substr(at + key.size(), 160);
  return found;
}

int64_t FileSize(const std::string& path) {
  struct stat st {};
  return stat(path.c_str(), &st) == 0 ? int64_t(st.st_size) : -1;
}

// "NAME\0SIZE" as the file headers of the batch protocols carry it.
int64_t SizeFromHeader(const std::string& recent, const std::string& name) {
  std::string key = name + std::string(1, '\0');
  size_t at = recent.rfind(key);
  if (at == std::string::npos) return -1;
  size_t p = at + key.size();
  int64_t v = 0;
  size_t digits = 0;
  while (p < recent.size() && recent[p] >= '0' && recent[p] <= '9' && digits < 12) {
    v = v * 10 + (recent[p++] - '0');
    digits++;
  }
  return digits ? v : -1;
}

// The line-error counters of a real serial device; false where it has none.
bool ReadCounters(int fd, serial_icounter_struct* c) { return ioctl(fd, TIOCGICOUNT, c) == 0; }

// What the counters say happened since before, as the driver's error flags.
uint16_t ErrorsBetween(const serial_icounter_struct& a, const serial_icounter_struct& b) {
  uint16_t flags = 0;
  if (b.frame != a.frame) flags |= 0x0008;
  if (b.overrun != a.overrun || b.buf_overrun != a.buf_overrun) flags |= 0x0002;
  if (b.parity != a.parity) flags |= 0x0004;
  if (b.brk != a.brk) flags |= 0x0010;
  return flags;
}

// Whether carrier is detected; *known is false on a device without modem lines.
bool CarrierState(int fd, bool* known) {
  int bits = 0;
  *known = ioctl(fd, TIOCMGET, &bits) == 0;
  return *known && (bits & TIOCM_CAR);
}

}   // namespace

std::optional<ProtocolPrograms> ProgramsFor(int protocol) {
  switch (protocol) {
    case 0:
      return ProtocolPrograms{{"sx", "-b"}, {"rx", "-b"}, true};
    case 1:
      return ProtocolPrograms{{"sx", "-b"}, {"rx", "-b", "-c"}, true};
    case 2:
      return ProtocolPrograms{{"sx", "-b", "-k"}, {"rx", "-b", "-c"}, true};
    case 3:
      return ProtocolPrograms{{"sb", "-b"}, {"rb", "-b", "-v"}, false};
    // The YModem sender streams when its receiver asks for G; the receiving
    // program here has no streaming mode and receives as YModem batch.
    case 4:
      return ProtocolPrograms{{"sb", "-b"}, {"rb", "-b", "-v"}, false};
    case 5:
      return ProtocolPrograms{{"sz", "-b"}, {"rz", "-b", "-v"}, false};
    case 6:
      return ProtocolPrograms{{"gkermit", "-X", "-i", "-q", "-s"}, {"gkermit", "-X", "-i", "-q", "-K", "-r"}, false};
    default:
      return std::nullopt;
  }
}

// A file being received: where it lands first, and where it goes.
struct Session::Incoming {
  std::string workPath;   // in the work folder
  std::string farName;    // its place in the work folder, as the far end named it
  std::string destination;
  bool replace = false;   // the control's own name for it: what is there is replaced, once this is whole
  int64_t size = -1;
};

Session::Session(const Link& link, int port, std::string pending, int protocol, bool carrierAbort,
                 std::unique_ptr<StatusWindow> window)
    : link_(link),
      port_(port),
      buffer_(std::move(pending)),
      protocol_(protocol),
      carrierAbort_(carrierAbort),
      window_(std::move(window)) {
  recent_ = buffer_;
  lastQuiet_ = NowMs();
  lastTick_ = lastQuiet_ - kTickMs;   // the first pass asks the control at once
  // The protocol programs write to the port with blocking writes; the control
  // gets its descriptor back non-blocking at the end.
  fcntl(port_, F_SETFL, fcntl(port_, F_GETFL) & ~O_NONBLOCK);
  // A pseudo-terminal master's modes are those of the program on its slave:
  // they are that program's business, not ours.
  unsigned ptyNumber = 0;
  const bool master = ioctl(port_, TIOCGPTN, &ptyNumber) == 0;
  lineSaved_ = !master && tcgetattr(port_, &line_) == 0;
  // The line stays as the control set it. With parity errors marked, what
  // comes in carries the marks, which the relay takes out again.
  marked_ = lineSaved_ && (line_.c_iflag & PARMRK) && !(line_.c_iflag & IGNPAR);
  // Except software flow control: the binary protocols carry XON and XOFF as
  // data, which the line would otherwise eat. Hardware flow control stays.
  if (lineSaved_ && (line_.c_iflag & (IXON | IXOFF | IXANY))) {
    termios t = line_;
    t.c_iflag &= ~tcflag_t(IXON | IXOFF | IXANY);
    tcsetattr(port_, TCSANOW, &t);
  }
  countersKnown_ = ReadCounters(port_, &counters_);
  bool known = false;
  carrierSeen_ = carrierAbort_ && CarrierState(port_, &known) && known;
}

Session::~Session() {
  if (watch_ >= 0) close(watch_);
  delete incoming_;
}

void Session::End(bool success, const std::string& reason) {
  if (incoming_) FinishIncoming(false);
  if (lineSaved_) tcsetattr(port_, TCSANOW, &line_);   // a protocol program may have changed it
  fcntl(port_, F_SETFL, fcntl(port_, F_GETFL) | O_NONBLOCK);
  close(port_);
  port_ = -1;
  // Nothing of ours is left behind once the control hears of the end.
  if (watch_ >= 0) close(watch_);
  watch_ = -1;
  work_.Remove();
  link_.Ask(success ? kDone : kFailed);
  // Why it failed is the last word the control hears.
  const std::string said = success ? "Transfer Successful" : "Transfer Unsuccessful: " + reason;
  if (!success && !reason.empty()) link_.Message(said);
  // The window says so too, once the control has its port back.
  if (window_)
    window_->ShowOutcome(success, success || !reason.empty() ? said : "Transfer Unsuccessful", failure_ == "cancelled");
  window_.reset();
}

void Session::Run(Direction direction) {
  CleanStaleWorkDirs();
  // A receive works beside the files it receives; it makes its folder once it knows where.
  if (direction != kDownload && !work_.Make(RuntimeBase()))
    return End(false, Errno("cannot make a working folder in " + RuntimeBase(), errno));
  if (protocol_ == kCompuServeB) return End(false, "Compuserve B+ is not available: no program for it is installed");
  if (protocol_ != kAscii && !ProgramsFor(protocol_))
    return End(false, "unknown protocol " + std::to_string(protocol_));
  if (direction == kUpload)
    Upload();
  else if (direction == kDownload)
    Download();
  else
    End(false, "the control is not transferring");
}

// ---- the loop ------------------------------------------------------------------------------

void Session::Relay(ProtocolProgram* program, short portEvents, short inputEvents) {
  if (portEvents & POLLIN) {
    char buf[kRelayCapacity];
    size_t room = kRelayCapacity - std::min(buffer_.size(), kRelayCapacity);
    ssize_t n = room ? read(port_, buf, room) : 0;
    // A borrowed socket (a network line relayed by the starter) ends with end of
    // file when the connection goes; a terminal hangs up instead (see Loop).
    if (n == 0 && room && !isatty(port_)) hungUp_ = true;
    if (n > 0 && marked_) n = ssize_t(Unmark(buf, size_t(n)));
    if (n > 0) {
      buffer_.append(buf, size_t(n));
      recent_.append(buf, size_t(n));
      if (recent_.size() > 2 * kRecentKept) recent_.erase(0, recent_.size() - kRecentKept);
      lastQuiet_ = NowMs();
    }
  }
  if (program && program->input() >= 0 && !buffer_.empty() && (inputEvents & POLLOUT)) {
    ssize_t w = write(program->input(), buffer_.data(), buffer_.size());
    if (w > 0)
      buffer_.erase(0, size_t(w));
    else if (w < 0 && errno != EAGAIN && errno != EINTR)
      program->CloseInput();
  }
}

void Session::ReadOutput(ProtocolProgram* program) {
  char buf[4096];
  for (;;) {
    ssize_t n = read(program->output(), buf, sizeof buf);
    if (n > 0) {
      Screen(buf, size_t(n));
      continue;
    }
    if (n == 0 || (errno != EAGAIN && errno != EINTR)) {
      if (!finPassed_) toPort_ += held_;
      held_.clear();
      program->CloseOutput();
    }
    return;
  }
}

// The receiver's ZFIN header ("**", ZDLE, "B08", twelve more hex digits, CR, LF)
// is the last of its session that goes out.
void Session::Screen(const char* bytes, size_t n) {
  if (finPassed_) return;
  static const std::string kFin =
      "\x18"
      "B08";
  held_.append(bytes, n);
  if (size_t at = held_.find(kFin); at != std::string::npos) {
    const size_t end = at + kFin.size() + 12 + 2;
    if (held_.size() < end) return;
    toPort_ += held_.substr(0, end);
    held_.clear();
    finPassed_ = true;
    finAt_ = NowMs();
    return;
  }
  size_t keep = 0;   // an end that may begin one
  for (size_t k = std::min(held_.size(), kFin.size() - 1); k > 0 && keep == 0; --k)
    if (held_.compare(held_.size() - k, k, kFin, 0, k) == 0) keep = k;
  toPort_ += held_.substr(0, held_.size() - keep);
  held_.erase(0, held_.size() - keep);
}

// \377 \377 is a real \377; \377 \0 X is X received with a parity error, kept
// as it came for the protocol's own check to find. In place; the state spans reads.
size_t Session::Unmark(char* buf, size_t n) {
  size_t out = 0;
  for (size_t i = 0; i < n; ++i) {
    const uint8_t c = uint8_t(buf[i]);
    switch (markState_) {
      case 0:
        if (c == 0xFF)
          markState_ = 1;
        else
          buf[out++] = char(c);
        break;
      case 1:
        markState_ = c == 0 ? 2 : 0;
        if (c != 0) buf[out++] = char(c);
        break;
      default:
        markState_ = 0;
        buf[out++] = char(c);
        break;
    }
  }
  return out;
}

void Session::ReadDiagnostics(ProtocolProgram* program) {
  char buf[4096];
  for (;;) {
    ssize_t n = read(program->diagnostics(), buf, sizeof buf);
    if (n > 0) {
      diagnostics_.append(buf, size_t(n));
      if (diagnostics_.size() > 8192) diagnostics_.erase(0, diagnostics_.size() - 4096);
      continue;
    }
    if (n == 0 || (errno != EAGAIN && errno != EINTR)) program->CloseDiagnostics();
    return;
  }
}

Session::Outcome Session::Tick(ProtocolProgram* program) {
  lastTick_ = NowMs();
  if (link_.Ask(kDirection) == kNone) return Outcome::Lost;   // the control is gone or done
  if (link_.Ask(kAbortPoll)) return Outcome::Aborted;
  if (window_ && window_->Cancelled()) {
    failure_ = "cancelled";
    return Outcome::Aborted;
  }
  if (!settling_ && link_.Ask(kSkipPoll)) return Outcome::Skipped;   // the skip asked for holds until the next file
  if (countersKnown_) {
    serial_icounter_struct now{};
    if (ReadCounters(port_, &now)) {
      if (uint16_t flags = ErrorsBetween(counters_, now)) link_.Ask(kCommErrors, flags);
      counters_ = now;
    }
  }
  if (carrierSeen_) {
    bool known = false;
    const bool carrier = CarrierState(port_, &known);
    if (known && !carrier) {
      link_.Ask(kCarrierLost);
      failure_ = "carrier lost";
      return Outcome::Aborted;
    }
  }
  if (program && NowMs() - lastQuiet_ > TimeoutMs()) {
    timedOut_ = true;
    link_.Ask(kTimeout);
    failure_ = "the far end went silent";
    return Outcome::Aborted;
  }
  if (incoming_) {
    ReportProgress(std::max<int64_t>(0, FileSize(incoming_->workPath)));
  } else if (uploader_ > 0) {
    // A sender that maps the file has no position on it: its own count then.
    int64_t at = MeasureUpload();
    ReportProgress(at >= 0 ? at : SentAsReported());
  }
  return Outcome::Finished;
}

template <class Done>
Session::Outcome Session::Loop(ProtocolProgram* program, Done done) {
  for (;;) {
    if (done()) return Outcome::Finished;
    pollfd fds[7];
    int n = 0;
    int portAt = -1, inputAt = -1, diagAt = -1, watchAt = -1, outputAt = -1, toPortAt = -1;
    // A line that hung up takes nothing more: a program whose output goes
    // through us learns it as it would on the line itself, from its next write.
    if (hungUp_) {
      toPort_.clear();
      if (program && program->output() >= 0) program->CloseOutput();
    }
    if (hungUp_ && program && buffer_.empty()) program->CloseInput();
    if (buffer_.size() < kRelayCapacity && !hungUp_) fds[portAt = n++] = {port_, POLLIN, 0};
    if (program && program->input() >= 0 && !buffer_.empty()) fds[inputAt = n++] = {program->input(), POLLOUT, 0};
    if (program && program->diagnostics() >= 0) fds[diagAt = n++] = {program->diagnostics(), POLLIN, 0};
    if (watch_ >= 0) fds[watchAt = n++] = {watch_, POLLIN, 0};
    if (program && program->output() >= 0 && toPort_.size() < kOutputCapacity)
      fds[outputAt = n++] = {program->output(), POLLIN, 0};
    if (!toPort_.empty()) fds[toPortAt = n++] = {port_, POLLOUT, 0};
    // Its end wakes the loop; without a way to watch for it, it is looked for often.
    if (program && program->diagnostics() < 0 && program->endWatch() >= 0) fds[n++] = {program->endWatch(), POLLIN, 0};
    int wait = int(std::max<int64_t>(0, lastTick_ + kTickMs - NowMs()));
    if (n == 0 || window_) wait = std::min(wait, 20);   // a window's events come between polls
    if (program && program->diagnostics() < 0 && program->endWatch() < 0) wait = std::min(wait, 20);
    int r = poll(fds, nfds_t(n), wait);
    if (r < 0 && errno != EINTR) return Outcome::Failed;
    if (window_) window_->Pump();
    if (r > 0) {
      // The far end hung up: what it sent before still goes to the program,
      // which then sees the end of its input.
      if (portAt >= 0 && (fds[portAt].revents & (POLLHUP | POLLERR | POLLNVAL)) && !(fds[portAt].revents & POLLIN))
        hungUp_ = true;
      Relay(program, portAt >= 0 ? fds[portAt].revents : 0, inputAt >= 0 ? fds[inputAt].revents : 0);
      if (diagAt >= 0 && fds[diagAt].revents) ReadDiagnostics(program);
      if (outputAt >= 0 && fds[outputAt].revents) ReadOutput(program);
      if (toPortAt >= 0 && (fds[toPortAt].revents & POLLOUT)) {
        ssize_t w = write(port_, toPort_.data(), toPort_.size());
        if (w > 0)
          toPort_.erase(0, size_t(w));
        else if (w < 0 && errno != EAGAIN && errno != EINTR)
          hungUp_ = true;   // the line is gone
      }
      if (watchAt >= 0 && fds[watchAt].revents && !TakeWatchEvents()) return Outcome::Lost;
    }
    if (NowMs() - lastTick_ >= kTickMs) {
      Outcome o = Tick(program);
      if (o != Outcome::Finished) return o;
    }
  }
}

// Runs a protocol program to its end, or ends it when the control or the line says so.
Session::Outcome Session::RunProgram(ProtocolProgram& program, const std::string& reason) {
  int status = 0;
  bool over = false;   // its session ended, and it stays only to hear a goodbye it will not get
  Outcome o = Loop(&program, [&] {
    over = finPassed_ && toPort_.empty() && NowMs() - finAt_ >= kFinGraceMs;
    return over || (program.diagnostics() < 0 && program.output() < 0 && toPort_.empty() && program.Ended(&status));
  });
  if (o != Outcome::Finished || over) {
    program.Stop();
    // Its cancel (when it was stopped mid-session) is for the far end.
    if (program.output() >= 0) ReadOutput(&program);
    for (int tries = 0; !toPort_.empty() && !hungUp_ && tries < 100; ++tries) {
      pollfd w{port_, POLLOUT, 0};
      if (poll(&w, 1, 20) != 1) continue;
      ssize_t n = write(port_, toPort_.data(), toPort_.size());
      if (n > 0) toPort_.erase(0, size_t(n));
    }
    toPort_.clear();
    return o;
  }
  if (status == 0) return Outcome::Finished;
  std::string said = diagnostics_;
  for (char& ch : said)
    if (ch == '\r' || ch == '\n') ch = ' ';
  if (!timedOut_ && (said.find("imeout") != std::string::npos || said.find("TIMEOUT") != std::string::npos)) {
    timedOut_ = true;
    link_.Ask(kTimeout);
  }
  if (failure_.empty()) failure_ = ProgramFailure(reason, status);
  return Outcome::Failed;
}

// A file of the batch the receiving program left out, as a reason; "" when none.
std::string Session::RefusedFile() const {
  std::string name = LineAfter(diagnostics_, "skipped: ");
  if (name.empty()) name = LineAfter(diagnostics_, "cannot open ");
  if (name.empty()) return "";
  if (name[0] == '/' || name.find("../") != std::string::npos || name.find("/..") != std::string::npos)
    return "the sender named a file outside the receiving folder (" + name + "); it was refused";
  return "the sender's file " + name + " was refused";
}

// Why a protocol program failed, in words a user follows.
std::string Session::ProgramFailure(const std::string& program, int status) const {
  if (diagnostics_.find("Security Violation") != std::string::npos) {
    const std::string name = LineAfter(diagnostics_, "Receiving: ");
    return "the sender named a file outside the receiving folder" + (name.empty() ? "" : " (" + name + ")") + "; " +
           program + " refused it";
  }
  if (status < 0) return program + " ended unexpectedly (" + strsignal(-status) + ")";
  return program + " failed (exit status " + std::to_string(status) + ")" + LastWords(diagnostics_, ": ");
}

void Session::ReportProgress(int64_t bytes, bool force) {
  if (bytes < 0 || (!force && bytes == lastReported_)) return;
  lastReported_ = bytes;
  if (window_) window_->SetBytes(bytes);
  link_.Ask(kProgress, int32_t(std::min<int64_t>(bytes, INT32_MAX)));
}

// Where the sending program is in the file: the position of its descriptor on it.
int64_t Session::MeasureUpload() const {
  const std::string fdDir = "/proc/" + std::to_string(uploader_) + "/fd";
  DIR* d = opendir(fdDir.c_str());
  if (!d) return -1;
  int64_t pos = -1;
  while (dirent* e = readdir(d)) {
    char target[PATH_MAX];
    ssize_t n = readlink((fdDir + "/" + e->d_name).c_str(), target, sizeof target - 1);
    if (n <= 0 || std::string(target, size_t(n)) != uploadPath_) continue;
    std::string info = "/proc/" + std::to_string(uploader_) + "/fdinfo/" + e->d_name;
    if (FILE* f = fopen(info.c_str(), "r")) {
      long long p = 0;
      if (fscanf(f, "pos: %lld", &p) == 1) pos = p;
      fclose(f);
    }
    break;
  }
  closedir(d);
  return pos;
}

// What the sending program last said it had sent ("Bytes Sent: N/SIZE"); -1: nothing.
int64_t Session::SentAsReported() const {
  const std::string key = "Bytes Sent:";
  size_t at = diagnostics_.rfind(key);
  if (at == std::string::npos) return -1;
  size_t p = at + key.size();
  while (p < diagnostics_.size() && diagnostics_[p] == ' ') p++;
  int64_t v = 0;
  size_t digits = 0;
  while (p < diagnostics_.size() && diagnostics_[p] >= '0' && diagnostics_[p] <= '9' && digits < 12)
    v = v * 10 + (diagnostics_[p++] - '0'), digits++;
  return digits ? v : -1;
}

// ---- sending -------------------------------------------------------------------------------

void Session::Upload() {
  bool sentAny = false, failedAny = false, skippedAny = false;
  for (;;) {
    std::string source, destination;
    link_.NextFile(&source, &destination);
    if (source.empty()) break;
    int fd = open(source.c_str(), O_RDONLY | O_CLOEXEC);
    struct stat st {};
    if (fd < 0 || fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
      std::string why = fd < 0 ? Errno("cannot read " + source, errno) : "cannot read " + source + ": not a file";
      if (fd >= 0) close(fd);
      link_.Message(why);
      link_.Ask(kFileAborted);
      if (failure_.empty()) failure_ = why;
      failedAny = true;
      continue;
    }
    close(fd);
    link_.Ask(kFileSize, int32_t(std::min<int64_t>(st.st_size, INT32_MAX)));
    if (window_) window_->SetFile(source, st.st_size);
    lastReported_ = -1;
    Outcome o = SendFile(source, destination.empty() ? source : destination, st.st_size);
    if (o == Outcome::Finished) {
      sentAny = true;
      ReportProgress(st.st_size, lastReported_ != st.st_size);
      link_.Ask(kFileDone);
      continue;
    }
    link_.Ask(kFileAborted);
    // A file the host skipped is left out, not failed; the others still go.
    if (o == Outcome::Skipped) {
      skippedAny = true;
      // The far end's answer to the cancel is not for the next file's program.
      if (Settle() != Outcome::Finished) return End(false, failure_.empty() ? "aborted" : failure_);
      continue;
    }
    return End(false, failure_.empty() ? "aborted" : failure_);
  }
  if (failedAny) return End(false, failure_);
  End(sentAny, skippedAny ? "every file was skipped" : "nothing to send");
}

// Lets the line go quiet after a cancelled protocol, dropping what comes.
Session::Outcome Session::Settle() {
  const int64_t start = NowMs();
  lastQuiet_ = start;
  settling_ = true;
  Outcome o = Loop(nullptr, [&] {
    buffer_.clear();
    const int64_t now = NowMs();
    return now - lastQuiet_ >= kSettleQuietMs || now - start >= kSettleMaxMs;
  });
  settling_ = false;
  buffer_.clear();
  return o;
}

Session::Outcome Session::SendFile(const std::string& path, const std::string& farName, int64_t size) {
  char real[PATH_MAX];
  if (!realpath(path.c_str(), real)) return failure_ = Errno("cannot read " + path, errno), Outcome::Failed;
  uploadPath_ = real;
  if (protocol_ == kAscii) return SendAscii(uploadPath_, size);
  // The far end learns the name the program was given: a link under the
  // control's name for the file, in the private directory.
  std::string link = work_.path() + "/" + UploadName(farName);
  unlink(link.c_str());
  std::string sent = symlink(uploadPath_.c_str(), link.c_str()) == 0 ? link : uploadPath_;
  std::vector<std::string> argv = ProgramsFor(protocol_)->send;
  argv.push_back(sent);
  ProtocolProgram program;
  std::string error;
  diagnostics_.clear();   // what it says is about this file
  if (!program.Start(argv, work_.path(), port_, &error)) return failure_ = error, Outcome::Failed;
  uploader_ = program.pid();
  Outcome o = RunProgram(program, argv[0]);
  uploader_ = -1;
  buffer_.clear();   // the end of its session: not for the next program
  unlink(link.c_str());
  return o;
}

Session::Outcome Session::SendAscii(const std::string& path, int64_t size) {
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return failure_ = Errno("cannot read " + path, errno), Outcome::Failed;
  int64_t done = 0;
  std::string chunk;
  bool eof = false, failed = false;
  Outcome o = Loop(nullptr, [&] {
    if (chunk.empty() && !eof) {
      char buf[4096];
      ssize_t n = read(fd, buf, sizeof buf);
      if (n > 0)
        chunk.assign(buf, size_t(n));
      else
        eof = true, failed = n < 0;
    }
    if (!chunk.empty()) {
      pollfd w{port_, POLLOUT, 0};
      if (poll(&w, 1, 0) == 1 && (w.revents & POLLOUT)) {
        ssize_t n = write(port_, chunk.data(), chunk.size());
        if (n > 0) chunk.erase(0, size_t(n)), done += n;
      }
    }
    if (done != lastReported_ && NowMs() - lastTick_ >= kTickMs) ReportProgress(done);
    return eof && chunk.empty();
  });
  close(fd);
  buffer_.clear();   // what the far end said meanwhile is not ours to keep
  if (o == Outcome::Finished && failed) return failure_ = Errno("cannot read " + path, EIO), Outcome::Failed;
  return o;
}

// ---- receiving -----------------------------------------------------------------------------

bool Session::ChooseFolder(const std::string& chosen) {
  firstName_.clear();
  if (chosen.empty()) {
    folder_ = DownloadFolder();
    if (folder_.empty()) return failure_ = "there is no download folder to receive into", false;
  } else if (IsDirectory(chosen)) {
    folder_ = chosen;
  } else {
    folder_ = FolderOf(chosen);
    firstName_ = chosen;
  }
  if (access(folder_.c_str(), W_OK | X_OK) != 0)
    return failure_ = Errno("cannot create " + (firstName_.empty() ? folder_ + "/..." : firstName_), errno), false;
  return true;
}

bool Session::WatchFolder(const std::string& relative) {
  const std::string dir = relative.empty() ? work_.path() : work_.path() + "/" + relative;
  int wd = inotify_add_watch(watch_, dir.c_str(), IN_CREATE | IN_MOVED_TO | IN_ONLYDIR | IN_DONT_FOLLOW);
  if (wd < 0) return false;
  watched_[wd] = relative;
  // What was made before the watch: a far name with folders in it makes them first.
  if (!relative.empty()) SweepArrived(relative);
  return true;
}

bool Session::TakeWatchEvents() {
  alignas(inotify_event) char events[4096];
  for (;;) {
    ssize_t len = read(watch_, events, sizeof events);
    if (len <= 0) return true;
    for (ssize_t off = 0; off < len;) {
      auto* e = reinterpret_cast<inotify_event*>(events + off);
      off += ssize_t(sizeof(inotify_event) + e->len);
      auto it = watched_.find(e->wd);
      if (!e->len || it == watched_.end() || !(e->mask & (IN_CREATE | IN_MOVED_TO))) continue;
      const std::string rel = it->second.empty() ? std::string(e->name) : it->second + "/" + e->name;
      if (e->mask & IN_ISDIR)
        WatchFolder(rel);
      else if (!StartIncoming(rel))
        return false;
    }
  }
}

// Files in the work folder that were not heard of.
void Session::SweepArrived(const std::string& relative) {
  const std::string dir = relative.empty() ? work_.path() : work_.path() + "/" + relative;
  DIR* d = opendir(dir.c_str());
  if (!d) return;
  std::vector<std::pair<std::string, bool>> found;
  while (dirent* e = readdir(d)) {
    const std::string n = e->d_name;
    if (n == "." || n == "..") continue;
    struct stat st {};
    if (lstat((dir + "/" + n).c_str(), &st) != 0) continue;
    if (S_ISDIR(st.st_mode) || S_ISREG(st.st_mode)) found.push_back({n, S_ISDIR(st.st_mode)});
  }
  closedir(d);
  for (const auto& [n, isDir] : found) {
    const std::string rel = relative.empty() ? n : relative + "/" + n;
    if (isDir) {
      bool known = false;
      for (const auto& [wd, r] : watched_) known |= r == rel;
      if (!known) WatchFolder(rel);
    } else if (!seen_.count(rel)) {
      StartIncoming(rel);
    }
  }
}

bool Session::StartIncoming(const std::string& name) {
  if (seen_.count(name)) return true;
  struct stat st {};
  const std::string workPath = work_.path() + "/" + name;
  if (lstat(workPath.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return true;
  if (incoming_) FinishIncoming(true);
  if (link_.Ask(kDirection) == kNone) return false;
  seen_.insert(name);
  auto* f = new Incoming;
  f->workPath = workPath;
  f->farName = name;
  const std::string safe = SafeName(name);
  if (!firstTaken_) {
    // The control named the first file before the receive began.
    firstTaken_ = true;
    f->replace = !firstName_.empty();
    f->destination = f->replace ? firstName_ : FreeName(folder_, safe);
  } else {
    std::string offer = FreeName(folder_, safe), source = name, got = offer;
    link_.NextFile(&source, &got);
    if (got.empty() || got == offer.substr(0, kNameSize - 1)) {
      f->destination = offer;
    } else if (IsDirectory(got)) {
      f->destination = FreeName(got, safe);
    } else {
      f->destination = got;
      f->replace = true;
    }
  }
  work_.NoteIncoming(f->workPath, f->destination);
  f->size = SizeFromHeader(recent_, name);
  if (f->size < 0) f->size = SizeFromHeader(recent_, LastPart(name));
  if (f->size >= 0) link_.Ask(kFileSize, int32_t(std::min<int64_t>(f->size, INT32_MAX)));
  if (window_) window_->SetFile(f->destination, f->size);
  incoming_ = f;
  lastReported_ = -1;
  return true;
}

// The file is complete, or the transfer ended in the middle of it. A whole file
// goes to its place; what came of one that is not is kept as NAME.part, and a
// file the control named is left as it was.
void Session::FinishIncoming(bool complete) {
  Incoming* f = incoming_;
  incoming_ = nullptr;
  const int64_t got = std::max<int64_t>(0, FileSize(f->workPath));
  if (complete && f->size >= 0 && got != f->size) {
    complete = false;
    if (failure_.empty())
      failure_ = f->destination + ": " + std::to_string(got) + " of " + std::to_string(f->size) + " bytes arrived";
  }
  if (complete) ReportProgress(got, lastReported_ != got);
  int error = 0;
  if (complete) {
    const bool placed =
        f->replace
            ? PlaceReplacing(f->workPath, f->destination, &error)
            : !PlaceWithoutReplacing(f->workPath, FolderOf(f->destination), LastPart(f->destination), &error).empty();
    if (placed) {
      work_.NoteIncoming("", "");
      arrived_++;
      link_.Ask(kFileDone);
      delete f;
      return;
    }
    const std::string why = Errno("cannot write " + f->destination, error);
    link_.Message(why);
    if (failure_.empty()) failure_ = why;
  }
  if (got > 0) {
    const std::string kept =
        PlaceWithoutReplacing(f->workPath, FolderOf(f->destination), LastPart(f->destination) + ".part", &error);
    if (!kept.empty()) link_.Message("partial file kept as " + kept);
  }
  unlink(f->workPath.c_str());
  work_.NoteIncoming("", "");
  link_.Ask(kFileAborted);
  if (failure_.empty()) failure_ = "the file " + f->destination + " was not received whole";
  delete f;
}

void Session::Download() {
  const bool ascii = protocol_ == kAscii;
  std::optional<ProtocolPrograms> programs = ascii ? std::nullopt : ProgramsFor(protocol_);
  std::vector<std::string> argv = programs ? programs->receive : std::vector<std::string>{};
  // The control names the first file (or the folder) before anything comes.
  std::string source, chosen;
  link_.NextFile(&source, &chosen);
  if (!ChooseFolder(chosen) || !work_.Make(folder_)) {
    if (failure_.empty()) failure_ = Errno("cannot make a working folder in " + folder_, errno);
    link_.Message(failure_);
    link_.Ask(kFileAborted);
    return End(false, failure_);
  }
  if (ascii || programs->singleFile) {
    // No name travels: the file is the control's name, or a free name in the folder.
    const std::string work = "incoming";
    auto* f = new Incoming;
    f->workPath = work_.path() + "/" + work;
    f->farName = work;
    f->replace = !firstName_.empty();
    f->destination = f->replace ? firstName_ : FreeName(folder_, "received.dat");
    firstTaken_ = true;
    seen_.insert(work);
    work_.NoteIncoming(f->workPath, f->destination);
    incoming_ = f;
    lastReported_ = -1;
    if (window_) window_->SetFile(f->destination, -1);
    if (ascii) {
      Outcome o = ReceiveAscii(*f);
      if (o != Outcome::Finished) return End(false, failure_.empty() ? "aborted" : failure_);
      FinishIncoming(true);
      return End(failure_.empty(), failure_);
    }
    argv.push_back(work);
  } else {
    watch_ = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (watch_ < 0 || !WatchFolder("")) return End(false, Errno("cannot watch for arriving files", errno));
  }
  ProtocolProgram program;
  std::string error;
  if (!program.Start(argv, work_.path(), port_, &error, protocol_ == kZmodem)) return End(false, error);
  Outcome o = RunProgram(program, argv[0]);
  // A file created just before the end still counts.
  if (watch_ >= 0) {
    TakeWatchEvents();
    SweepArrived("");
  }
  // A receiving program cannot leave out one file of a batch: a skip ends it.
  if (o == Outcome::Skipped && failure_.empty()) failure_ = "the file was skipped, which ends a receive";
  if (incoming_) FinishIncoming(o == Outcome::Finished);
  if (o == Outcome::Finished && failure_.empty()) failure_ = RefusedFile();
  if (o == Outcome::Finished && failure_.empty() && arrived_ == 0)
    failure_ = "no file arrived" + LastWords(diagnostics_, ": ");
  if (o == Outcome::Finished && failure_.empty()) return End(true, "");
  End(false, failure_.empty() ? "aborted" : failure_);
}

Session::Outcome Session::ReceiveAscii(Incoming& file) {
  int out = open(file.workPath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
  if (out < 0) return failure_ = Errno("cannot create " + file.workPath, errno), Outcome::Failed;
  bool failed = false;
  Outcome o = Loop(nullptr, [&] {
    while (!buffer_.empty() && !failed) {
      ssize_t w = write(out, buffer_.data(), buffer_.size());
      if (w > 0)
        buffer_.erase(0, size_t(w));
      else
        failed = !(w < 0 && errno == EINTR);
    }
    return failed || NowMs() - lastQuiet_ >= kAsciiQuietMs;
  });
  close(out);
  if (failed) return failure_ = Errno("cannot write " + file.destination, errno), Outcome::Failed;
  return o;
}

}   // namespace xfer
