// File transfers through tstcon: COM1 is the slave of a pseudo-terminal whose
// master runs the real far-end program (lrzsz, gkermit), and the control starts
// the real transfer program. Each test works in a directory of its own.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cctype>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/pty_pair.h"
#include "tests/support/ser2net.h"
#include "tests/support/tstcon_driver.h"
#include "tests/support/xvfb.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

std::string Slurp(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// A process's stat line; empty when the process is gone. Its files then fail
// to read with ESRCH, on which the stream library throws.
std::string ProcessStat(const fs::path& dir) {
  int fd = open((dir / "stat").c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return "";
  char buf[4096];
  ssize_t n = read(fd, buf, sizeof buf);
  close(fd);
  return n > 0 ? std::string(buf, size_t(n)) : "";
}

std::string RandomBytes(size_t n, unsigned seed) {
  std::mt19937 rng(seed);
  std::string s(n, '\0');
  for (char& c : s) c = char(rng());
  return s;
}

const std::string kSlowPeer = std::string(TARNWICK_BIN_DIR) + "/../tests/slowpeer";

// A small X server for the status window, driven with xdotool; false without either.
bool StartStatusDisplay(tt::Xvfb& display) {
  tt::Xvfb::Options small;
  small.screen = "800x600x24";
  return access("/usr/bin/xdotool", X_OK) == 0 && display.Start(small);
}

class TransferTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/tarnwick-xfer-test-XXXXXX";
    ASSERT_TRUE(mkdtemp(tmpl));
    work_ = tmpl;
    // The transfers' own folder (their list of work folders) is the test's alone.
    char run[] = "/tmp/tarnwick-xfer-run-XXXXXX";
    ASSERT_TRUE(mkdtemp(run));
    run_ = run;
    old_ = fs::current_path();
    fs::current_path(work_);   // tstcon, the far end and the transfer program all work here
    fs::create_directory(work_ / "send");
    dir_.MapPort(1, pty_.slavePath());
  }
  void TearDown() override {
    StopPeer();
    if (t_) {
      EXPECT_EQ(t_->Finish(), 0) << t_->StderrText();
    }
    t_.reset();
    fs::current_path(old_);
    fs::remove_all(work_);
    fs::remove_all(run_);
  }

  void Start(std::map<std::string, std::string> env = {}) {
    env["TARNWICK_WINDIR"] = dir_.path();
    env.try_emplace("XDG_RUNTIME_DIR", run_.string());
    t_ = std::make_unique<tt::Tstcon>(tt::Tstcon::Options{.flags = {}, .env = env});
    ASSERT_EQ(t().Cmd("on OnComm get XferStatus"), "ok");
    ASSERT_EQ(t().Set("Notification", "1"), "ok");   // driver notifications: stopped while transferring
    ASSERT_EQ(t().Set("PortOpen", "true"), "ok");
  }
  tt::Tstcon& t() { return *t_; }

  // The far-end program on the master, behind a raw line of rate bytes a second
  // (0: as fast as it goes).
  void StartPeer(std::vector<std::string> argv, int rate = 0) {
    argv.insert(argv.begin(), {kSlowPeer, std::to_string(rate)});
    int m = pty_.master();
    fcntl(m, F_SETFL, fcntl(m, F_GETFL) & ~O_NONBLOCK);
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_adddup2(&fa, m, 0);
    posix_spawn_file_actions_adddup2(&fa, m, 1);
    posix_spawn_file_actions_addopen(&fa, 2, "/dev/null", O_WRONLY, 0);
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    ASSERT_EQ(posix_spawnp(&peer_, args[0], &fa, nullptr, args.data(), environ), 0) << argv[0];
    posix_spawn_file_actions_destroy(&fa);
  }
  // Waits for the far end to finish (ending it after timeoutMs); its exit status.
  int StopPeer(int timeoutMs = 5000) {
    if (peer_ <= 0) return -1;
    int status = 0;
    auto end = Clock::now() + std::chrono::milliseconds(timeoutMs);
    while (waitpid(peer_, &status, WNOHANG) == 0) {
      if (Clock::now() > end) {
        kill(peer_, SIGKILL);
        waitpid(peer_, &status, 0);
        break;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    peer_ = -1;
    int m = pty_.master();
    fcntl(m, F_SETFL, fcntl(m, F_GETFL) | O_NONBLOCK);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

  // The XferStatus values printed at the transfer events so far.
  std::vector<int> Statuses() {
    std::vector<int> out;
    for (const std::string& l : t().log())
      if (l.rfind("on: = ", 0) == 0) out.push_back(std::stoi(l.substr(6)));
    return out;
  }
  std::string StatusText() {
    std::string s;
    for (int v : Statuses()) s += std::to_string(v) + " ";
    return s;
  }
  bool Saw(int status) {
    for (int v : Statuses())
      if (v == status) return true;
    return false;
  }
  // Runs the loop until the transfer has ended (XferStatus 0 or -1 after a start)
  // and the transfer program is gone: its last words, which may follow the end,
  // have been heard then.
  void AwaitEnd(int timeoutMs = 30000) {
    auto end = Clock::now() + std::chrono::milliseconds(timeoutMs);
    bool ended = false;
    while (Clock::now() < end) {
      t().Cmd("wait 50");
      std::vector<int> s = Statuses();
      ended = ended || (!s.empty() && (s.back() == 0 || s.back() == -1));
      if (ended && TransferProgram() < 0) {
        t().Cmd("wait 0");   // what tstcon printed meanwhile, outside a command
        return;
      }
    }
    FAIL() << (ended ? "the transfer program did not end" : "no end of transfer") << "; statuses: " << StatusText();
  }
  void AwaitStatus(int status, int timeoutMs = 20000) {
    auto end = Clock::now() + std::chrono::milliseconds(timeoutMs);
    while (Clock::now() < end && !Saw(status)) t().Cmd("wait 20");
    ASSERT_TRUE(Saw(status)) << StatusText() << t().GetString("XferMessage") << "\n" << t().StderrText();
  }

  // The control reads and writes the line again.
  void ExpectPortUsable() {
    EXPECT_EQ(t().Get("PortOpen"), "= -1");
    pty_.Drain(100);
    ASSERT_EQ(t().Set("InBufferCount", "0"), "ok");   // what a far end said after its protocol
    ASSERT_EQ(t().Set("Output", "\"pong\""), "ok");
    EXPECT_EQ(pty_.Read(4), "pong");
    pty_.Write("ping");
    for (int i = 0; i < 100 && t().GetNumber("InBufferCount") < 4; ++i) t().Cmd("wait 10");
    EXPECT_EQ(t().GetString("Input"), "ping");
  }

  // Stray files: nothing but the names a test expects, and no working directory left.
  std::vector<std::string> Files() {
    std::vector<std::string> names;
    for (auto& e : fs::directory_iterator(work_)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }

  fs::path Payload(const std::string& name, size_t size, unsigned seed) {
    fs::path p = work_ / "send" / name;
    std::ofstream(p, std::ios::binary) << RandomBytes(size, seed);
    return p;
  }

  // path holds the start of source's bytes, not all of them.
  void ExpectPartial(const fs::path& path, const fs::path& source) {
    std::string part = Slurp(path);
    EXPECT_GT(part.size(), 0u) << path;
    EXPECT_LT(part.size(), fs::file_size(source)) << path;
    EXPECT_TRUE(part == Slurp(source).substr(0, part.size())) << path;
  }

  // Work folders of transfers anywhere under the test's folder.
  std::vector<std::string> WorkFolders() {
    std::vector<std::string> found;
    for (auto& e : fs::recursive_directory_iterator(work_))
      if (e.path().filename().string().rfind(".tarnwick-transfer", 0) == 0) found.push_back(e.path().string());
    return found;
  }

  pid_t TransferProgram() {
    for (auto& e : fs::directory_iterator("/proc")) {
      if (!std::isdigit(uint8_t(e.path().filename().string()[0]))) continue;
      std::string stat = ProcessStat(e.path());   // processes come and go meanwhile
      size_t close = stat.rfind(')');
      if (stat.find("(tarnwick-transf") == std::string::npos || close == std::string::npos) continue;
      if (stat.compare(close + 2, 1, "Z") == 0) continue;   // ended, not yet reaped
      int ppid = std::atoi(stat.c_str() + close + 4);
      if (ppid == t().pid()) return std::atoi(e.path().filename().c_str());
    }
    return -1;
  }

  tt::PtyPair pty_;
  tt::WinDir dir_;
  fs::path work_, old_, run_;
  std::unique_ptr<tt::Tstcon> t_;
  pid_t peer_ = -1;
};

// Each file: 1, then 2 (once or more: next file, size), 3 at the first
// progress, 4 for more, 7 when done, back to 1; the end is 0. An upload asks
// once more for a file and gets none (2) before it ends.
const std::regex kSuccessfulOrder(R"(^1 ((2 )+3 (4 )*7 1 )+(2 )?0 $)");

struct ProtocolCase {
  const char* name;
  int protocol;
  bool upload;
  std::vector<std::string> peer;     // "@N" stands for the N-th payload's path
  std::vector<std::string> names;    // written to Download or Upload ("@N" likewise)
  std::vector<std::string> landed;   // where each payload must end up
  bool padded;                       // XModem: the file is a multiple of 128 bytes, padded with ^Z
};

const ProtocolCase kCases[] = {
    {"ZModemDown", 5, false, {"sz", "-q", "@0"}, {"got.bin"}, {"got.bin"}, false},
    {"ZModemUp", 5, true, {"rz", "-q"}, {"@0"}, {"p0.bin"}, false},
    {"XModemCrcDown", 1, false, {"sx", "-q", "@0"}, {"x.bin"}, {"x.bin"}, true},
    {"XModemCrcUp", 1, true, {"rx", "-q", "-c", "xu.bin"}, {"@0"}, {"xu.bin"}, true},
    {"XModemChecksumDown", 0, false, {"sx", "-q", "@0"}, {"c.bin"}, {"c.bin"}, true},
    {"XModem1KUp", 2, true, {"rx", "-q", "-c", "k1.bin"}, {"@0"}, {"k1.bin"}, true},
    {"YModemBatchUp", 3, true, {"rb", "-q"}, {"@0"}, {"p0.bin"}, false},
    {"YModemGDown", 4, false, {"sb", "-q", "@0"}, {"g.bin"}, {"g.bin"}, false},
    {"YModemBatchDownTwoNames",
     3,
     false,
     {"sb", "-q", "@0", "@1"},
     {"first.bin", "second.bin"},
     {"first.bin", "second.bin"},
     false},
    {"KermitDown", 6, false, {"gkermit", "-q", "-i", "-s", "@0"}, {"k.bin"}, {"k.bin"}, false},
    {"KermitUp", 6, true, {"gkermit", "-q", "-i", "-r"}, {"@0"}, {"p0.bin"}, false},
    // ASCII: the bytes as they are; a receive ends when the line has been quiet a while.
    {"AsciiDown", 8, false, {"cat", "@0"}, {"a.txt"}, {"a.txt"}, false},
    {"AsciiUp",
     8,
     true,
     {"dd", "of=au.txt", "iflag=fullblock", "bs=70000", "count=1", "status=none"},
     {"@0"},
     {"au.txt"},
     false},
};

void PrintTo(const ProtocolCase& c, std::ostream* os) { *os << c.name; }

class ProtocolTest : public TransferTest, public ::testing::WithParamInterface<ProtocolCase> {};

TEST_P(ProtocolTest, FilesArriveWholeInOrderAndThePortIsTheControlsAgain) {
  const ProtocolCase& c = GetParam();
  std::vector<std::string> payloads = {RandomBytes(70000, 1), RandomBytes(3001, 2)};
  std::vector<fs::path> paths;
  for (size_t i = 0; i < payloads.size(); ++i) {
    paths.push_back(work_ / "send" / ("p" + std::to_string(i) + ".bin"));
    std::ofstream(paths.back(), std::ios::binary) << payloads[i];
  }
  auto expand = [&](const std::string& s) { return s[0] == '@' ? paths[size_t(s[1] - '0')].string() : s; };
  std::vector<std::string> peer;
  for (const std::string& a : c.peer) peer.push_back(expand(a));

  Start();
  ASSERT_EQ(t().Set("XferProtocol", std::to_string(c.protocol)), "ok");
  StartPeer(peer);
  for (const std::string& n : c.names)
    ASSERT_EQ(t().Set(c.upload ? "Upload" : "Download", "\"" + expand(n) + "\""), "ok");
  AwaitEnd();
  EXPECT_TRUE(std::regex_match(StatusText(), kSuccessfulOrder)) << StatusText();
  EXPECT_EQ(t().GetString("XferMessage"), "Transfer Successful");
  EXPECT_EQ(StopPeer(), 0);
  for (size_t i = 0; i < c.landed.size(); ++i) {
    std::string got = Slurp(work_ / c.landed[i]);
    if (c.padded) {
      ASSERT_EQ(got.size() % 128, 0u);
      ASSERT_GE(got.size(), payloads[i].size());
      EXPECT_EQ(got.substr(payloads[i].size()), std::string(got.size() - payloads[i].size(), '\x1a'));
      got.resize(payloads[i].size());
    }
    EXPECT_TRUE(got == payloads[i]) << c.landed[i] << ": " << got.size() << " bytes, sent " << payloads[i].size();
  }
  EXPECT_EQ(t().Get("Notification"), "= 1");
  EXPECT_EQ(t().GetString("XferSourceFilename"), "");
  EXPECT_EQ(t().GetString("XferDestFilename"), "");
  for (const std::string& f : Files()) EXPECT_NE(f.rfind(".tarnwick", 0), 0u) << "left behind: " << f;
  ExpectPortUsable();
}

INSTANTIATE_TEST_SUITE_P(Peers, ProtocolTest, ::testing::ValuesIn(kCases),
                         [](const auto& tested) { return std::string(tested.param.name); });

// Names queued for an upload while it runs are sent one after another, each in
// a session of its own.
TEST_F(TransferTest, AnUploadSendsTheNamesQueuedWhileItRuns) {
  fs::path a = Payload("one.bin", 200000, 8), b = Payload("two.bin", 5000, 9);
  Start();
  ASSERT_EQ(t().Set("XferProtocol", "5"), "ok");
  StartPeer({"-n", "2", "rz", "-q"});
  ASSERT_EQ(t().Set("Upload", "\"" + a.string() + "\""), "ok");
  ASSERT_EQ(t().Set("Upload", "\"" + b.string() + "\""), "ok");
  EXPECT_EQ(t().Set("Download", "\"x\""), "! 70");
  AwaitEnd();
  EXPECT_TRUE(std::regex_match(StatusText(), std::regex(R"(^1 (2 )+3 (4 )*7 1 (2 )+3 (4 )*7 1 2 0 $)")))
      << StatusText();
  StopPeer();
  EXPECT_TRUE(Slurp(work_ / "one.bin") == Slurp(a));
  EXPECT_TRUE(Slurp(work_ / "two.bin") == Slurp(b));
}

// A line set for XON/XOFF: the binary protocols carry those bytes as data, so
// the line does not act on them while a transfer runs, and does again after it.
TEST_F(TransferTest, SoftwareFlowControlLeavesTheFilesXonAndXoffBytesAlone) {
  std::string payload;
  for (int i = 0; i < 4096; ++i) payload += char(i % 3 == 0 ? 0x11 : i % 3 == 1 ? 0x13 : i);
  fs::path src = work_ / "send" / "xonxoff.bin";
  std::ofstream(src, std::ios::binary) << payload;
  Start();
  ASSERT_EQ(t().Set("Handshaking", "1"), "ok");
  ASSERT_EQ(t().Set("XferProtocol", "1"), "ok");
  StartPeer({"sx", "-q", src.string()});
  ASSERT_EQ(t().Set("Download", "\"flow.bin\""), "ok");
  AwaitEnd();
  EXPECT_EQ(t().GetString("XferMessage"), "Transfer Successful") << StatusText();
  StopPeer();
  std::string got = Slurp(work_ / "flow.bin");
  ASSERT_GE(got.size(), payload.size());
  EXPECT_TRUE(got.substr(0, payload.size()) == payload);
  ExpectPortUsable();
}

// What the far end sent before the transfer began, and the control had already
// taken in, is the start of the file; a \377 stays one byte, whoever reads it
// from the line.
TEST_F(TransferTest, BytesTheControlHadReceivedBeforeTheTransferAreTheFilesFirst) {
  Start();
  ASSERT_EQ(t().Set("XferProtocol", "8"), "ok");
  const std::string early = "early \377 bytes\n";
  pty_.Write(early);
  for (int i = 0; i < 200 && t().GetNumber("InBufferCount") < int(early.size()); ++i) t().Cmd("wait 10");
  ASSERT_EQ(t().GetNumber("InBufferCount"), int(early.size()));
  pty_.Write("\377\377 on the way\n");   // in the line or in the control when the program starts
  ASSERT_EQ(t().Set("Download", "\"early.txt\""), "ok");
  AwaitStatus(2);   // the program has the port
  pty_.Write("later \377\n");
  AwaitEnd();
  EXPECT_EQ(t().GetString("XferMessage"), "Transfer Successful");
  EXPECT_EQ(Slurp(work_ / "early.txt"), early + "\377\377 on the way\nlater \377\n");
}

// A file the host skips (XferStatus 5) is aborted alone: the next one is sent
// and the transfer still succeeds.
TEST_F(TransferTest, ASkippedFileIsLeftOutAndTheNextOneIsSent) {
  fs::path a = Payload("one.bin", 1500000, 11), b = Payload("two.bin", 5000, 12);
  Start();
  ASSERT_EQ(t().Set("XferProtocol", "5"), "ok");
  StartPeer({"-r", "150000", "-n", "2", "rz", "-q"});
  ASSERT_EQ(t().Set("Upload", "\"" + a.string() + "\""), "ok");
  ASSERT_EQ(t().Set("Upload", "\"" + b.string() + "\""), "ok");
  AwaitStatus(4);
  ASSERT_EQ(t().Set("XferStatus", "5"), "ok");
  AwaitEnd();
  EXPECT_TRUE(std::regex_match(StatusText(), std::regex(R"(^1 (2 )+3 (4 )*5 (2 )+3 (4 )*7 1 2 0 $)"))) << StatusText();
  EXPECT_EQ(t().GetString("XferMessage"), "Transfer Successful");
  StopPeer();
  EXPECT_TRUE(Slurp(work_ / "two.bin") == Slurp(b));
  ExpectPortUsable();
}

// ---- the host's abort and rename, a dying program -------------------------------------------

// A ZModem download slow enough to act in the middle of the file.
class SlowDownloadTest : public TransferTest {
 protected:
  void StartSlow(const std::string& source) { StartPeer({"sz", "-q", source}, 150000); }
};

TEST_F(SlowDownloadTest, AbortGivesSixThenMinusOneAndKeepsThePartialFileAsPart) {
  fs::path src = Payload("big.bin", 1500000, 3);
  Start();
  ASSERT_EQ(t().Set("XferProtocol", "5"), "ok");
  StartSlow(src);
  ASSERT_EQ(t().Set("Download", "\"part.bin\""), "ok");
  AwaitStatus(4);
  // While it runs: settings locked, the other direction refused, no driver notifications.
  EXPECT_EQ(t().Set("XferProtocol", "1"), "! 70");
  EXPECT_EQ(t().Set("XferStatusDialog", "1"), "! 70");
  EXPECT_EQ(t().Set("Upload", "\"send/big.bin\""), "! 70");
  EXPECT_EQ(t().Set("XferStatus", "3"), "! 70");
  EXPECT_EQ(t().Get("Notification"), "= 0");
  EXPECT_EQ(t().GetString("XferDestFilename"), "part.bin");
  ASSERT_EQ(t().Set("XferStatus", "6"), "ok");
  AwaitEnd(10000);
  // The file is aborted, then the transfer; the last event brings the reason.
  EXPECT_TRUE(std::regex_search(StatusText(), std::regex("4 5 6 -1 -1 $"))) << StatusText();
  EXPECT_EQ(t().Get("XferStatus"), "= -1");
  EXPECT_NE(t().GetString("XferMessage").find("Transfer Unsuccessful"), std::string::npos);
  ExpectPartial(work_ / "part.bin.part", src);
  EXPECT_EQ(Files(), (std::vector<std::string>{"part.bin.part", "send"}));
  EXPECT_EQ(t().Get("Notification"), "= 1");
  EXPECT_EQ(t().Set("XferProtocol", "1"), "ok");
  StopPeer(100);
  ExpectPortUsable();
}

// The far end stops in the middle of a file: a timeout, the end, and what came
// is kept as NAME.part.
TEST_F(SlowDownloadTest, AFarEndThatGoesSilentMidFileTimesOutAndKeepsThePartialFile) {
  fs::path src = Payload("s.bin", 1500000, 13);
  Start({{"TARNWICK_XFER_TIMEOUT", "2"}});
  ASSERT_EQ(t().Set("XferProtocol", "5"), "ok");
  StartSlow(src);
  ASSERT_EQ(t().Set("Download", "\"half.bin\""), "ok");
  AwaitStatus(4);
  ASSERT_EQ(kill(peer_, SIGSTOP), 0);
  AwaitEnd(20000);
  kill(peer_, SIGCONT);
  // The second 9 is the event of the text that names the partial file.
  EXPECT_TRUE(std::regex_search(StatusText(), std::regex("4 9 9 5 6 -1 -1 $"))) << StatusText();
  EXPECT_NE(t().GetString("XferMessage").find("silent"), std::string::npos) << t().GetString("XferMessage");
  ExpectPartial(work_ / "half.bin.part", src);
  EXPECT_EQ(Files(), (std::vector<std::string>{"half.bin.part", "send"}));
  StopPeer(100);
  ExpectPortUsable();
}

TEST_F(SlowDownloadTest, RenameWorksWhilePreparingAndIsRefusedWhileTransferring) {
  fs::path src = Payload("r.bin", 400000, 4);
  Start();
  ASSERT_EQ(t().Cmd("on OnComm set XferDestFilename \"renamed.bin\""), "ok");
  ASSERT_EQ(t().Set("XferProtocol", "5"), "ok");
  StartSlow(src);
  ASSERT_EQ(t().Set("Download", "\"queued.bin\""), "ok");
  AwaitEnd();
  // Every event prints the status, then the rename's answer.
  std::vector<std::string> on;
  for (const std::string& l : t().log())
    if (l.rfind("on: ", 0) == 0) on.push_back(l.substr(4));
  bool okIn2 = false, refusedIn4 = false;
  for (size_t i = 0; i + 1 < on.size(); i += 2) {
    if (on[i] == "= 2") {
      EXPECT_EQ(on[i + 1], "ok");
      okIn2 = true;
    } else {
      EXPECT_EQ(on[i + 1], "! 70") << on[i];
      refusedIn4 |= on[i] == "= 4";
    }
  }
  EXPECT_TRUE(okIn2 && refusedIn4) << StatusText();
  EXPECT_EQ(t().GetString("XferMessage"), "Transfer Successful");
  EXPECT_EQ(Slurp(work_ / "renamed.bin"), Slurp(src));
  EXPECT_FALSE(fs::exists(work_ / "queued.bin"));
}

TEST_F(SlowDownloadTest, AKilledProgramEndsTheTransferAndTheNextOneRuns) {
  fs::path src = Payload("k.bin", 1500000, 5);
  Start();
  ASSERT_EQ(t().Set("XferProtocol", "5"), "ok");
  StartSlow(src);
  ASSERT_EQ(t().Set("Download", "\"first.bin\""), "ok");
  AwaitStatus(4);
  pid_t program = TransferProgram();
  ASSERT_GT(program, 0);
  const auto killed = Clock::now();
  ASSERT_EQ(kill(program, SIGKILL), 0);
  AwaitEnd(5000);
  EXPECT_LT(Clock::now() - killed, std::chrono::seconds(3));
  EXPECT_EQ(Statuses().back(), -1);
  EXPECT_EQ(t().GetString("XferMessage"), "Transfer Unsuccessful: the transfer program ended before the transfer did");
  StopPeer(100);
  ExpectPortUsable();
  // What it was receiving is still in its work folder: the next transfer keeps it
  // as NAME.part and removes the folder.
  EXPECT_EQ(WorkFolders().size(), 1u);
  EXPECT_FALSE(fs::exists(work_ / "first.bin"));

  t().log().clear();
  StartPeer({"sz", "-q", src.string()});
  ASSERT_EQ(t().Set("Download", "\"second.bin\""), "ok");
  AwaitEnd();
  EXPECT_TRUE(std::regex_match(StatusText(), kSuccessfulOrder)) << StatusText();
  EXPECT_EQ(Slurp(work_ / "second.bin"), Slurp(src));
  ExpectPartial(work_ / "first.bin.part", src);
  EXPECT_EQ(WorkFolders(), std::vector<std::string>{});
}

// Clicks the button at the lower right of a transfer status window (Cancel,
// or Close once the transfer has ended), wherever the window's size puts it.
void ClickLowerRight(const tt::Xvfb& display, const std::string& window) {
  int width = 0, height = 0;
  std::string geometry = display.Tool("xdotool getwindowgeometry " + window);
  size_t at = geometry.find("Geometry: ");
  ASSERT_NE(at, std::string::npos) << geometry;
  ASSERT_EQ(std::sscanf(geometry.c_str() + at, "Geometry: %dx%d", &width, &height), 2) << geometry;
  display.Tool("xdotool mousemove --window " + window + " " + std::to_string(width - 40) + " " +
               std::to_string(height - 22) + " click 1");
}

TEST_F(SlowDownloadTest, TheStatusWindowsCancelAbortsTheTransfer) {
  tt::Xvfb display;
  if (!StartStatusDisplay(display)) GTEST_SKIP() << "no Xvfb or xdotool";
  fs::path src = Payload("w.bin", 1500000, 10);
  Start({{"DISPLAY", display.name()}, {"XDG_RUNTIME_DIR", work_.string()}});
  ASSERT_EQ(t().Set("XferStatusDialog", "1"), "ok");
  ASSERT_EQ(t().Set("XferProtocol", "5"), "ok");
  StartSlow(src);
  ASSERT_EQ(t().Set("Download", "\"w.bin\""), "ok");
  AwaitStatus(4);
  std::string window;
  for (int i = 0; i < 100 && window.empty(); ++i) {
    window = display.Tool("xdotool search --onlyvisible --name Receiving");
    if (window.empty()) t().Cmd("wait 50");
  }
  ASSERT_FALSE(window.empty()) << "no status window";
  window = window.substr(0, window.find('\n'));
  // Cancel sits at the window's lower right. A click that comes before the
  // window takes input (a loaded machine) is given again.
  for (int tries = 0; tries < 10 && !Saw(-1); ++tries) {
    ClickLowerRight(display, window);
    for (int i = 0; i < 20 && !Saw(-1); ++i) t().Cmd("wait 50");
  }
  AwaitEnd(10000);
  EXPECT_TRUE(std::regex_search(StatusText(), std::regex("4 5 6 -1 -1 $"))) << StatusText();
  EXPECT_NE(t().GetString("XferMessage").find("cancelled"), std::string::npos) << t().GetString("XferMessage");
  bool gone = false;   // the server drops the window once it sees its program has gone
  for (int i = 0; i < 100 && !gone; ++i) {
    gone = display.Tool("xdotool search --name Receiving").empty();
    if (!gone) t().Cmd("wait 20");
  }
  EXPECT_TRUE(gone) << "the window goes with the transfer";
}

// ---- where received files go ------------------------------------------------------------------

// Everything in dir, for a message.
std::string Listing(const fs::path& dir) {
  std::string out;
  if (!fs::is_directory(dir)) return "(none)";
  std::vector<std::string> names;
  for (auto& e : fs::recursive_directory_iterator(dir)) names.push_back(fs::relative(e.path(), dir).string());
  std::sort(names.begin(), names.end());
  for (const std::string& n : names) out += n + "; ";
  return out;
}

// A batch from the far end: the first file under the chosen name, the rest in
// the chosen folder under their own names made harmless; nothing anywhere else.
TEST_F(TransferTest, ABatchLandsInTheChosenFolderUnderNamesMadeSafe) {
  const std::string hostile = "e\x1b[31mvil\nname\a.txt";
  struct Case {
    const char* name;
    int protocol;
    const char* sender;              // run in work_/send with the names after it
    std::vector<std::string> sent;   // as the sender is given them, in work_/send; the first is received as first.bin
    bool fullPaths;                  // sz -f: the names travel with their folders
    std::vector<std::pair<std::string, std::string>> rest;   // the others: sent name, name it lands under
  };
  const Case kBatches[] = {
      {"dot files",
       5,
       "sz -q",
       {"a.txt", ".bash_profile", "x"},
       false,
       {{".bash_profile", "bash_profile"}, {"x", "x-1"}}},
      {"control characters", 5, "sz -q", {"a.txt", hostile}, false, {{hostile, "e_[31mvil_name_.txt"}}},
      {"folders in names", 5, "sz -q", {"a.txt", "sub/dir/x"}, true, {{"sub/dir/x", "x-1"}}},
      {"YModem dot files",
       3,
       "sb -q",
       {"a.txt", ".bash_profile", "x"},
       false,
       {{".bash_profile", "bash_profile"}, {"x", "x-1"}}},
      // Kermit's sender puts names in its common form itself (a leading dot becomes X).
      {"Kermit dot files",
       6,
       "gkermit -q -i -s",
       {"a.txt", ".bash_profile", "x"},
       false,
       {{".bash_profile", "x.bash_profile"}, {"x", "x-1"}}},
  };
  fs::create_directories(work_ / "send" / "sub" / "dir");
  for (const std::string& n :
       {std::string("a.txt"), std::string(".bash_profile"), std::string("x"), hostile, std::string("sub/dir/x")})
    std::ofstream(work_ / "send" / n, std::ios::binary) << RandomBytes(3000 + n.size(), unsigned(n.size()));
  Start({{"HOME", (work_ / "home").string()}});
  for (const Case& c : kBatches) {
    SCOPED_TRACE(c.name);
    const fs::path in = work_ / "in";
    fs::remove_all(in);
    fs::create_directory(in);
    std::ofstream(in / "x") << "mine";
    t().log().clear();
    ASSERT_EQ(t().Set("XferProtocol", std::to_string(c.protocol)), "ok");
    std::vector<std::string> peer = {
        "sh", "-c", std::string("cd send && exec ") + c.sender + (c.fullPaths ? " -f " : " ") + "\"$@\"", "sh"};
    peer.insert(peer.end(), c.sent.begin(), c.sent.end());
    StartPeer(peer);
    ASSERT_EQ(t().Set("Download", "\"" + (in / "first.bin").string() + "\""), "ok");
    AwaitEnd();
    EXPECT_EQ(t().GetString("XferMessage"), "Transfer Successful") << StatusText();
    EXPECT_EQ(StopPeer(), 0);
    EXPECT_TRUE(Slurp(in / "first.bin") == Slurp(work_ / "send" / c.sent[0]));
    EXPECT_EQ(Slurp(in / "x"), "mine");
    std::vector<std::string> want = {"first.bin", "x"}, names;
    for (const auto& [sent, landed] : c.rest) {
      EXPECT_TRUE(Slurp(in / landed) == Slurp(work_ / "send" / sent)) << landed;
      want.push_back(landed);
    }
    for (auto& e : fs::directory_iterator(in)) names.push_back(e.path().filename().string());
    std::sort(want.begin(), want.end());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, want) << Listing(in);
    EXPECT_EQ(Files(), (std::vector<std::string>{"in", "send"}));
    EXPECT_FALSE(fs::exists(work_ / "home")) << Listing(work_ / "home");
  }
}

// A name that points outside the folder is refused before anything is written:
// the transfer fails and says why, and no file appears anywhere.
TEST_F(TransferTest, ANameOutsideTheFolderFailsWithTheReasonAndWritesNothing) {
  fs::create_directories(work_ / "send" / "a" / "b");
  std::ofstream(work_ / "send" / "up.bin") << RandomBytes(2000, 21);
  const std::string absolute = (work_ / "send" / "up.bin").string();
  const struct {
    const char* name;
    std::string sent;   // from work_/send/a/b
  } kNames[] = {{"parent folders", "../../up.bin"}, {"absolute", absolute}};
  Start();
  ASSERT_EQ(t().Set("XferProtocol", "5"), "ok");
  for (const auto& c : kNames) {
    SCOPED_TRACE(c.name);
    fs::remove_all(work_ / "in");
    fs::create_directory(work_ / "in");
    t().log().clear();
    StartPeer({"sh", "-c", "cd send/a/b && exec sz -q -f \"$0\"", c.sent});
    ASSERT_EQ(t().Set("Download", "\"" + (work_ / "in").string() + "\""), "ok");
    AwaitEnd();
    EXPECT_EQ(Statuses().back(), -1) << StatusText();
    EXPECT_NE(t().GetString("XferMessage").find("outside the receiving folder"), std::string::npos)
        << t().GetString("XferMessage");
    StopPeer(3000);
    EXPECT_EQ(Listing(work_ / "in"), "");
    EXPECT_EQ(Files(), (std::vector<std::string>{"in", "send"}));
    EXPECT_EQ(Listing(work_ / "send"), "a; a/b; up.bin; ");
  }
  ExpectPortUsable();
}

// With Download empty the files go to the download folder, made safe the same way.
TEST_F(TransferTest, AnEmptyDownloadReceivesIntoTheDownloadFolder) {
  for (const char* n : {"a.txt", ".profile"}) std::ofstream(work_ / "send" / n) << RandomBytes(900, 5);
  const fs::path home = work_ / "home";
  fs::create_directory(home);
  Start({{"HOME", home.string()}, {"XDG_CONFIG_HOME", (home / "config").string()}});
  ASSERT_EQ(t().Set("XferProtocol", "5"), "ok");
  StartPeer({"sh", "-c", "cd send && exec sz -q a.txt .profile"});
  ASSERT_EQ(t().Set("Download", "\"\""), "ok");
  AwaitEnd();
  EXPECT_EQ(t().GetString("XferMessage"), "Transfer Successful") << StatusText();
  StopPeer();
  EXPECT_EQ(Listing(home), "Downloads; Downloads/a.txt; Downloads/profile; ");
  EXPECT_TRUE(Slurp(home / "Downloads" / "profile") == Slurp(work_ / "send" / ".profile"));
  EXPECT_EQ(Files(), (std::vector<std::string>{"home", "send"}));
}

// A file the host names that exists already is replaced only by a file that
// arrived whole; a receive that fails leaves it as it was and the partial data
// as NAME.part.
TEST_F(SlowDownloadTest, AnExistingFileIsReplacedOnlyByAWholeFile) {
  fs::path src = Payload("new.bin", 1500000, 22);
  Start();
  ASSERT_EQ(t().Set("XferProtocol", "5"), "ok");
  std::ofstream(work_ / "keep.bin") << "mine";
  StartSlow(src);
  ASSERT_EQ(t().Set("Download", "\"keep.bin\""), "ok");
  AwaitStatus(4);
  EXPECT_EQ(Slurp(work_ / "keep.bin"), "mine");   // not touched while it arrives
  ASSERT_EQ(t().Set("XferStatus", "6"), "ok");
  AwaitEnd(10000);
  EXPECT_EQ(Statuses().back(), -1);
  StopPeer(100);
  EXPECT_EQ(Slurp(work_ / "keep.bin"), "mine");
  ExpectPartial(work_ / "keep.bin.part", src);

  t().log().clear();
  StartPeer({"sz", "-q", src.string()});
  ASSERT_EQ(t().Set("Download", "\"keep.bin\""), "ok");
  AwaitEnd();
  EXPECT_EQ(t().GetString("XferMessage"), "Transfer Successful") << StatusText();
  StopPeer();
  EXPECT_TRUE(Slurp(work_ / "keep.bin") == Slurp(src));
  EXPECT_EQ(Files(), (std::vector<std::string>{"keep.bin", "keep.bin.part", "send"}));
}

// The protocol program dying in the middle of a file: the transfer program
// lives on to say so, keeps what came as NAME.part and leaves no folder behind.
TEST_F(SlowDownloadTest, AProtocolProgramKilledMidFileEndsWithTheReasonAndKeepsThePart) {
  fs::path src = Payload("d.bin", 1500000, 23);
  fs::create_directory(work_ / "in");
  Start();
  ASSERT_EQ(t().Set("XferProtocol", "5"), "ok");
  StartSlow(src);
  ASSERT_EQ(t().Set("Download", "\"" + (work_ / "in" / "d.bin").string() + "\""), "ok");
  AwaitStatus(4);
  // Meanwhile the work folder is beside the file, not in the current folder.
  std::vector<std::string> folders = WorkFolders();
  ASSERT_EQ(folders.size(), 1u);
  EXPECT_EQ(fs::path(folders[0]).parent_path(), work_ / "in");
  pid_t program = TransferProgram(), rz = -1;
  for (int i = 0; i < 100 && rz < 0; ++i) {
    for (auto& e : fs::directory_iterator("/proc")) {
      std::string stat = ProcessStat(e.path());
      size_t close = stat.rfind(')');
      if (close != std::string::npos && stat.find("(rz)") != std::string::npos &&
          std::atoi(stat.c_str() + close + 4) == program)
        rz = std::atoi(e.path().filename().c_str());
    }
  }
  ASSERT_GT(rz, 0);
  ASSERT_EQ(kill(rz, SIGKILL), 0);
  AwaitEnd(10000);
  EXPECT_EQ(Statuses().back(), -1);
  EXPECT_NE(t().GetString("XferMessage").find("rz ended unexpectedly (Killed)"), std::string::npos)
      << t().GetString("XferMessage");
  StopPeer(100);
  EXPECT_EQ(Listing(work_ / "in"), "d.bin.part; ");
  ExpectPartial(work_ / "in" / "d.bin.part", src);
  EXPECT_EQ(Files(), (std::vector<std::string>{"in", "send"}));
  ExpectPortUsable();
}

// After a ZModem receive the far end's shell hears nothing more of the
// protocol. The far end here loses sz's last words ("OO", as a sender's tty
// can when it puts its modes back), so the receiver waits for them and would
// send its ZFIN again, to the shell that now reads the line; the relay keeps
// reading what arrives once sz has ended.
TEST_F(TransferTest, AfterAZmodemReceiveTheLineIsQuiet) {
  fs::path src = Payload("q.bin", 30000, 41);
  Start();
  ASSERT_EQ(t().Set("XferProtocol", "5"), "ok");
  int toSz[2], fromSz[2];
  ASSERT_EQ(pipe(toSz), 0);
  ASSERT_EQ(pipe(fromSz), 0);
  pid_t sz = fork();
  if (sz == 0) {
    dup2(toSz[0], 0);
    dup2(fromSz[1], 1);
    int null = open("/dev/null", O_WRONLY);
    dup2(null, 2);
    for (int fd : {toSz[0], toSz[1], fromSz[0], fromSz[1]}) close(fd);
    execlp("sz", "sz", "-q", src.c_str(), nullptr);
    _exit(127);
  }
  close(toSz[0]);
  close(fromSz[1]);
  std::atomic<bool> stop{false};
  std::string after;   // what reached the far end once sz had ended
  std::thread relay([&] {
    const int m = pty_.master();
    std::string held;
    bool szOpen = true;
    auto heldSince = Clock::now();
    while (!stop) {
      pollfd fds[2] = {{m, POLLIN, 0}, {fromSz[0], short(szOpen ? POLLIN : 0), 0}};
      poll(fds, 2, 20);
      char buf[4096];
      if (fds[0].revents & POLLIN) {
        ssize_t n = read(m, buf, sizeof buf);
        if (n > 0 && szOpen)
          (void)!write(toSz[1], buf, size_t(n));
        else if (n > 0)
          after.append(buf, size_t(n));
      }
      if (szOpen && (fds[1].revents & (POLLIN | POLLHUP))) {
        ssize_t n = read(fromSz[0], buf, sizeof buf);
        if (n <= 0) {
          szOpen = false;
          if (held != "OO") (void)!write(m, held.data(), held.size());
          continue;
        }
        held.append(buf, size_t(n));
        // A trailing "OO" waits: it may be its goodbye.
        const size_t keep = held.size() >= 2 && held.compare(held.size() - 2, 2, "OO") == 0 ? 2 : 0;
        (void)!write(m, held.data(), held.size() - keep);
        held.erase(0, held.size() - keep);
        heldSince = Clock::now();
      }
      if (szOpen && !held.empty() && Clock::now() - heldSince > std::chrono::milliseconds(300)) {
        (void)!write(m, held.data(), held.size());
        held.clear();
      }
    }
  });
  ASSERT_EQ(t().Set("Download", "\"q.bin\""), "ok");
  AwaitEnd();
  t().Cmd("wait 300");
  stop = true;
  relay.join();
  waitpid(sz, nullptr, 0);
  close(toSz[1]);
  close(fromSz[0]);
  EXPECT_EQ(t().GetString("XferMessage"), "Transfer Successful") << StatusText();
  EXPECT_TRUE(Slurp(work_ / "q.bin") == Slurp(src));
  std::string shown;
  for (char ch : after) shown += std::isprint(uint8_t(ch)) ? std::string(1, ch) : "\\" + std::to_string(uint8_t(ch));
  EXPECT_EQ(after, "") << shown;
}

// ---- the message socket ---------------------------------------------------------------------

// NUL-separated /proc texts (environ, cmdline) as a list.
std::vector<std::string> ProcList(pid_t pid, const char* what) {
  std::string all = Slurp(fs::path("/proc") / std::to_string(pid) / what);
  std::vector<std::string> out;
  for (size_t p = 0; p < all.size();) {
    size_t z = all.find('\0', p);
    if (z == std::string::npos) z = all.size();
    out.push_back(all.substr(p, z - p));
    p = z + 1;
  }
  return out;
}

std::string EnvOf(pid_t pid, const std::string& name) {
  for (const std::string& e : ProcList(pid, "environ"))
    if (e.rfind(name + "=", 0) == 0) return e.substr(name.size() + 1);
  return "";
}

int ConnectTo(const std::string& path) {
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  std::strncpy(addr.sun_path, path.c_str(), sizeof addr.sun_path - 1);
  int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd >= 0 && connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
    close(fd);
    return -1;
  }
  return fd;
}

// True when the far side closed fd within ms.
bool ClosedWithin(int fd, int ms) {
  pollfd p{fd, POLLIN, 0};
  char c;
  return poll(&p, 1, ms) == 1 && read(fd, &c, 1) == 0;
}

// The socket a started program reaches the control through exists only while
// the transfer runs, is the transfer program's alone, and a peer that stalls
// or asks for anything but a transfer's requests holds up nothing.
TEST_F(SlowDownloadTest, TheMessageSocketServesOnlyTheTransferWhileItRuns) {
  // A folder a killed starter left behind.
  pid_t gone = fork();
  if (gone == 0) _exit(0);
  waitpid(gone, nullptr, 0);
  const fs::path stale = run_ / ("tarnwick-" + std::to_string(gone) + "-AbCdEf");
  fs::create_directory(stale);
  std::ofstream(stale / "messages") << "";

  fs::path src = Payload("m.bin", 1000000, 31);
  Start();
  ASSERT_EQ(t().Set("XferProtocol", "5"), "ok");
  StartSlow(src);
  ASSERT_EQ(t().Set("Download", "\"m.bin\""), "ok");
  AwaitStatus(4);
  EXPECT_FALSE(fs::exists(stale));
  const pid_t program = TransferProgram();
  ASSERT_GT(program, 0);
  const std::string path = EnvOf(program, "TARNWICK_MSG_SOCKET"), token = EnvOf(program, "TARNWICK_MSG_TOKEN");
  ASSERT_TRUE(fs::exists(path)) << path;
  ASSERT_EQ(token.size(), 32u);
  for (auto& e : fs::directory_iterator("/proc")) {
    const std::string stat = ProcessStat(e.path());
    const size_t close = stat.rfind(')');
    if (close == std::string::npos || std::atoi(stat.c_str() + close + 4) != program) continue;
    EXPECT_EQ(EnvOf(std::atoi(e.path().filename().c_str()), "TARNWICK_MSG_TOKEN"), "") << stat;
  }

  // One byte and silence: the control answers at once meanwhile.
  int stalled = ConnectTo(path);
  ASSERT_GE(stalled, 0);
  ASSERT_EQ(write(stalled, "x", 1), 1);
  for (int i = 0; i < 3; ++i) {
    const auto before = Clock::now();
    t().Get("XferTransferred");
    EXPECT_LT(Clock::now() - before, std::chrono::milliseconds(800));
  }
  // A message the transfer program never sends (WM_CLOSE to the control's
  // window), with the right token: the connection goes, the control stays.
  struct {
    uint32_t magic = 0x544D5731;
    char token[32];
    uint32_t kind = 0, hwnd, msg = 0x0010, wp = 0;
    int64_t lp = 0;
    uint32_t nameLen = 0, dataSize = 0, pointerCount = 0;
  } request;
  std::memcpy(request.token, token.data(), 32);
  request.hwnd = uint32_t(std::stoul(ProcList(program, "cmdline").at(1)));
  int rogue = ConnectTo(path);
  ASSERT_EQ(write(rogue, &request, sizeof request), ssize_t(sizeof request));
  EXPECT_TRUE(ClosedWithin(rogue, 2000));
  close(rogue);

  AwaitEnd();
  EXPECT_EQ(t().GetString("XferMessage"), "Transfer Successful") << StatusText();
  EXPECT_TRUE(Slurp(work_ / "m.bin") == Slurp(src));
  EXPECT_EQ(t().Get("PortOpen"), "= -1");
  EXPECT_TRUE(ClosedWithin(stalled, 2000));
  close(stalled);
  EXPECT_FALSE(fs::exists(path));
  EXPECT_FALSE(fs::exists(fs::path(path).parent_path()));
}

// The window says how the transfer ended: a success for a moment, a failure
// with its reason until the user closes it.
TEST_F(TransferTest, TheStatusWindowSaysHowTheTransferEnded) {
  tt::Xvfb display;
  if (!StartStatusDisplay(display)) GTEST_SKIP() << "no Xvfb or xdotool";
  fs::path src = Payload("o.bin", 20000, 51);
  Start({{"DISPLAY", display.name()}, {"TARNWICK_XFER_TIMEOUT", "2"}});
  ASSERT_EQ(t().Set("XferStatusDialog", "1"), "ok");
  ASSERT_EQ(t().Set("XferProtocol", "5"), "ok");
  StartPeer({"sz", "-q", src.string()});
  ASSERT_EQ(t().Set("Download", "\"o.bin\""), "ok");
  std::string window;
  for (int i = 0; i < 200 && window.empty(); ++i) {
    window = display.Tool("xdotool search --name '^Transfer Successful$'");
    if (window.empty()) t().Cmd("wait 10");
  }
  EXPECT_FALSE(window.empty()) << "no window saying so; statuses " << StatusText() << t().GetString("XferMessage")
                               << "\n"
                               << t().StderrText();
  AwaitEnd(5000);   // it goes by itself
  StopPeer();

  t().log().clear();
  ASSERT_EQ(t().Set("Download", "\"g.bin\""), "ok");
  pty_.Write(RandomBytes(2000, 52));   // then silence
  AwaitStatus(-1, 20000);
  window.clear();
  for (int i = 0; i < 200 && window.empty(); ++i) {
    window = display.Tool("xdotool search --name 'Transfer Unsuccessful: .*silent'");
    if (window.empty()) t().Cmd("wait 20");
  }
  ASSERT_FALSE(window.empty()) << "no window saying why; statuses " << StatusText() << "\n" << t().StderrText();
  t().Cmd("wait 500");
  EXPECT_GT(TransferProgram(), 0) << "the window stays until it is closed";
  window = window.substr(0, window.find('\n'));
  // Close sits at the lower right of the window, which grew to hold the reason.
  for (int tries = 0; tries < 10 && TransferProgram() > 0; ++tries) {
    ClickLowerRight(display, window);
    for (int i = 0; i < 20 && TransferProgram() > 0; ++i) t().Cmd("wait 50");
  }
  AwaitEnd(5000);
  bool gone = false;   // the server drops its windows once it sees the program has gone
  for (int i = 0; i < 100 && !gone; ++i) {
    gone = display.Tool("xdotool search --name 'Transfer Unsuccessful'").empty();
    if (!gone) t().Cmd("wait 20");
  }
  EXPECT_TRUE(gone);
  ExpectPortUsable();
}

// A reason wider than the window shows whole, on as many lines as it takes:
// the window grows downwards to hold them, the bar below the last line.
TEST_F(TransferTest, TheStatusWindowShowsALongReasonWhole) {
  tt::Xvfb display;
  if (!StartStatusDisplay(display)) GTEST_SKIP() << "no Xvfb or xdotool";
  Start({{"DISPLAY", display.name()}});
  ASSERT_EQ(t().Set("XferStatusDialog", "1"), "ok");
  ASSERT_EQ(t().Set("XferProtocol", "5"), "ok");
  StartPeer({"sz", "-q", Payload("w.bin", 2000, 53).string()});
  const std::string folder = "a/folder/that/is/not/there/with/a/name/long/enough/for/more/than/one/line";
  ASSERT_EQ(t().Set("Download", "\"" + folder + "/w.bin\""), "ok");
  std::string window;
  for (int i = 0; i < 200 && window.empty(); ++i) {
    window = display.Tool("xdotool search --name '^Transfer Unsuccessful: cannot create .*w.bin'");
    if (window.empty()) t().Cmd("wait 20");
  }
  ASSERT_FALSE(window.empty()) << "no window saying why; " << t().GetString("XferMessage") << t().StderrText();
  window = window.substr(0, window.find('\n'));
  t().Cmd("wait 300");   // drawn
  // The window's pixels: rows of the reason's lines hold dark text.
  std::string ppm = display.Tool("import -window " + window + " -depth 8 ppm:-");
  int width = 0, height = 0, max = 0, used = 0;
  ASSERT_EQ(std::sscanf(ppm.c_str(), "P6 %d %d %d%n", &width, &height, &max, &used), 3) << ppm.substr(0, 20);
  const size_t pixels = size_t(used) + 1;
  ASSERT_GE(ppm.size(), pixels + size_t(width) * size_t(height) * 3);
  constexpr int kPlainHeight = 112;   // the window with one line for the reason
  const int grown = height - kPlainHeight;
  EXPECT_GE(grown, 18) << "the window did not grow for the reason's second line";
  auto darkRow = [&](int y) {
    for (int x = 10; x < width - 10; ++x) {
      const auto* p = reinterpret_cast<const unsigned char*>(ppm.data() + pixels + (size_t(y) * width + x) * 3);
      if (p[0] < 90 && p[1] < 90 && p[2] < 90) return true;
    }
    return false;
  };
  // Text under the first line of the reason (at 30), above the bar that moved down.
  int lowest = -1;
  for (int y = 30; y < 54 + std::max(grown, 0) && y < height; ++y)
    if (darkRow(y)) lowest = y;
  EXPECT_GT(lowest, 30 + 18) << "no second line of the reason";
  if (const char* shots = std::getenv("KARVEX_SHOTS"); shots && *shots)
    std::ofstream(std::string(shots) + "/long_reason.ppm", std::ios::binary) << ppm;
  for (int tries = 0; tries < 10 && TransferProgram() > 0; ++tries) {   // Close
    ClickLowerRight(display, window);
    for (int i = 0; i < 20 && TransferProgram() > 0; ++i) t().Cmd("wait 50");
  }
  AwaitEnd(10000);
  EXPECT_NE(t().GetString("XferMessage").find(folder), std::string::npos) << t().GetString("XferMessage");
  StopPeer(3000);
}

// ---- bad input --------------------------------------------------------------------------------

TEST_F(TransferTest, FilesThatCannotBeCreatedOrReadFailWithTheReason) {
  fs::path src = Payload("a.bin", 20000, 6);
  Start();
  ASSERT_EQ(t().Set("XferProtocol", "5"), "ok");
  StartPeer({"sz", "-q", src.string()});
  ASSERT_EQ(t().Set("Download", "\"missing/dir/a.bin\""), "ok");
  AwaitEnd();
  EXPECT_TRUE(Saw(5)) << StatusText();
  EXPECT_EQ(Statuses().back(), -1);
  EXPECT_NE(t().GetString("XferMessage").find("cannot create missing/dir/a.bin"), std::string::npos)
      << t().GetString("XferMessage");
  StopPeer(3000);
  EXPECT_EQ(Files(), (std::vector<std::string>{"send"}));

  t().log().clear();
  StartPeer({"rz", "-q"});
  ASSERT_EQ(t().Set("Upload", "\"send/nonexistent.bin\""), "ok");
  AwaitEnd();
  EXPECT_TRUE(Saw(5)) << StatusText();
  EXPECT_NE(t().GetString("XferMessage").find("cannot read send/nonexistent.bin"), std::string::npos);
  StopPeer(100);
  ExpectPortUsable();
}

TEST_F(TransferTest, ProtocolsWithoutAProgramAreReportedHonestly) {
  Start();
  const struct {
    const char* protocol;
    const char* says;
  } kMissing[] = {{"7", "Compuserve B+ is not available"}, {"9", "unknown protocol 9"}};
  for (const auto& c : kMissing) {
    t().log().clear();
    ASSERT_EQ(t().Set("XferProtocol", c.protocol), "ok");
    ASSERT_EQ(t().Set("Download", "\"b.bin\""), "ok");
    AwaitEnd();
    EXPECT_EQ(StatusText(), "1 6 -1 -1 ") << c.protocol;
    EXPECT_NE(t().GetString("XferMessage").find(c.says), std::string::npos) << t().GetString("XferMessage");
  }
  EXPECT_EQ(Files(), (std::vector<std::string>{"send"}));
  ExpectPortUsable();
}

TEST_F(TransferTest, APeerThatSendsGarbageOrGoesSilentEndsTheTransferWithATimeout) {
  Start({{"TARNWICK_XFER_TIMEOUT", "2"}});
  ASSERT_EQ(t().Set("XferProtocol", "5"), "ok");
  ASSERT_EQ(t().Set("Download", "\"g.bin\""), "ok");
  pty_.Write(RandomBytes(20000, 7));   // then nothing
  AwaitEnd(20000);
  EXPECT_TRUE(Saw(9)) << StatusText();
  EXPECT_EQ(Statuses().back(), -1);
  EXPECT_NE(t().GetString("XferMessage").find("silent"), std::string::npos) << t().GetString("XferMessage");
  EXPECT_EQ(Files(), (std::vector<std::string>{"send"}));
  ExpectPortUsable();
}

TEST_F(TransferTest, AProgramThatCannotBeStartedFailsAndTheNameIsDropped) {
  Start({{"TARNWICK_TRANSFER", "/nonexistent/transfer"}});
  ASSERT_EQ(t().Set("Download", "\"d.bin\""), "ok");
  EXPECT_EQ(t().LogLines("msgbox").back(), "msgbox \"VixComm\" \"Error starting file transfer\\nError Code 2\"");
  EXPECT_EQ(t().Set("Upload", "\"send/x\""), "! 48");
  EXPECT_EQ(StatusText(), "-1 -1 ");
  EXPECT_EQ(t().GetString("XferMessage"), "Transfer Unsuccessful");
  // Nothing is left running: the next write starts a new attempt, not a queued name.
  EXPECT_EQ(t().Set("Upload", "\"send/x\""), "! 48");
  ExpectPortUsable();
}

}   // namespace

// ---- over a serial server ---------------------------------------------------------------

// COM1 is "rfc2217:" to a ser2net serving the pty: the transfer program borrows
// a relay through the telnet layer, never the socket, and the protocol program
// sees the file's 0xFF bytes as they are.
class OverSer2netTest : public TransferTest {
 protected:
  void SetUp() override {
    TransferTest::SetUp();
    if (!tt::Ser2net::Available()) GTEST_SKIP() << "ser2net is not installed (scripts/install-deps)";
    server_ = std::make_unique<tt::Ser2net>(pty_.slavePath());
    dir_.MapPort(1, server_->Target());
  }
  // ser2net opens its device once connected and drops what waited there.
  void Synchronise() {
    ASSERT_EQ(t().Set("Output", "\"s\""), "ok");
    ASSERT_EQ(pty_.Read(1, 5000), "s");
  }
  std::unique_ptr<tt::Ser2net> server_;
};

class NetworkTransferTest : public OverSer2netTest, public ::testing::WithParamInterface<ProtocolCase> {};

const ProtocolCase kNetworkCases[] = {
    {"ZModemDown", 5, false, {"sz", "-q", "@0"}, {"got.bin"}, {"got.bin"}, false},
    {"ZModemUp", 5, true, {"rz", "-q"}, {"@0"}, {"p0.bin"}, false},
    {"KermitDown", 6, false, {"gkermit", "-q", "-i", "-s", "@0"}, {"k.bin"}, {"k.bin"}, false},
};

TEST_P(NetworkTransferTest, FilesArriveWholeThroughTheTelnetLayer) {
  const ProtocolCase& c = GetParam();
  // Every byte value, IAC runs among them.
  std::string payload = RandomBytes(120000, 3);
  for (size_t i = 0; i < payload.size(); i += 97) payload.replace(i, 4, "\xff\xff\xfa\xff");
  const fs::path path = work_ / "send" / "p0.bin";
  std::ofstream(path, std::ios::binary) << payload;
  auto expand = [&](const std::string& s) { return s[0] == '@' ? path.string() : s; };
  std::vector<std::string> peer;
  for (const std::string& a : c.peer) peer.push_back(expand(a));

  Start();
  Synchronise();
  ASSERT_EQ(t().Set("XferProtocol", std::to_string(c.protocol)), "ok");
  StartPeer(peer);
  ASSERT_EQ(t().Set(c.upload ? "Upload" : "Download", "\"" + expand(c.names[0]) + "\""), "ok");
  AwaitEnd(60000);
  EXPECT_EQ(t().GetString("XferMessage"), "Transfer Successful") << StatusText();
  EXPECT_EQ(StopPeer(), 0);
  const std::string got = Slurp(work_ / c.landed[0]);
  EXPECT_TRUE(got == payload) << got.size() << " bytes, sent " << payload.size();
  ExpectPortUsable();
}

INSTANTIATE_TEST_SUITE_P(Ser2net, NetworkTransferTest, ::testing::ValuesIn(kNetworkCases),
                         [](const auto& tested) { return std::string(tested.param.name); });

// The server goes away in the middle of a download: the transfer ends with its
// reason, what came is kept, and the control hears the carrier go once the port
// is its own again.
TEST_F(OverSer2netTest, TheServerGoingMidTransferEndsItAndDropsTheCarrier) {
  fs::path src = Payload("big.bin", 1500000, 5);
  Start({{"TARNWICK_XFER_TIMEOUT", "3"}});   // the far end may only fall silent
  Synchronise();
  ASSERT_EQ(t().Set("XferProtocol", "5"), "ok");
  StartPeer({"sz", "-q", src.string()}, 150000);
  ASSERT_EQ(t().Set("Download", "\"part.bin\""), "ok");
  AwaitStatus(4);
  server_->Kill();
  AwaitEnd(30000);
  EXPECT_EQ(t().Get("XferStatus"), "= -1");
  EXPECT_NE(t().GetString("XferMessage").find("Transfer Unsuccessful"), std::string::npos);
  ExpectPartial(work_ / "part.bin.part", src);
  for (int i = 0; i < 50 && t().LogLines("event OnComm CommEvent=5").empty(); ++i) t().Cmd("wait 20");
  EXPECT_FALSE(t().LogLines("event OnComm CommEvent=5").empty())
      << StatusText() << t().GetString("XferMessage") << t().StderrText();
  EXPECT_EQ(t().Get("CDHolding"), "= 0");
  StopPeer(100);
}
