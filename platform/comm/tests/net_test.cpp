// The driver on network lines against the real ser2net: COM5 is "tcp:" or
// "rfc2217:" to a ser2net on 127.0.0.1 whose device is the slave of a pty pair
// the test holds. A pseudo-terminal frames no bytes and has no modem lines, so
// what ser2net did to it is read from strace's record of its ioctls where the
// slave's termios cannot show it.
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <set>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "platform/comm/tests/loop.h"
#include "tests/support/pty_pair.h"
#include "tests/support/ser2net.h"
#include "tests/support/telnet_peer.h"

using commtest::Dir;
using commtest::ReadPort;
using commtest::RunLoopUntil;

namespace {

constexpr int kPort = 5;   // COM5: id 4

DCB Frame(uint16_t rate, uint8_t bits, uint8_t parity, uint8_t stop) {
  DCB d{};
  d.Id = kPort - 1;
  d.BaudRate = rate;
  d.ByteSize = bits;
  d.Parity = parity;
  d.StopBits = stop;
  d.fBinary = 1;
  d.XonChar = 0x11;
  d.XoffChar = 0x13;
  return d;
}

// Every byte value, then the telnet commands a careless layer would act on.
std::string Awkward() {
  std::string s;
  for (int i = 0; i < 256; ++i) s.push_back(char(i));
  s += "\xff\xfb\x01\xff\xff\xff\xfa\x2c\x01\x00\x00\x4b\x00\xff\xf0\xff\xf4\r\n\r\x00\xff";
  std::string out;
  for (int i = 0; i < 40; ++i) out += s;
  return out;
}

// Equal, or where they part (the streams are too long to print).
::testing::AssertionResult Same(const std::string& got, const std::string& want) {
  if (got == want) return ::testing::AssertionSuccess();
  size_t at = 0;
  while (at < got.size() && at < want.size() && got[at] == want[at]) ++at;
  return ::testing::AssertionFailure() << got.size() << " bytes for " << want.size() << ", first difference at " << at;
}

std::string Open(const std::string& target, int* id) {
  Dir().MapPort(kPort, target);
  *id = OpenComm("COM5", 16384, 16384);
  return CommOpenProblem(kPort);
}

// Sends bytes through the port while the loop runs, as the control does.
void Send(int id, const std::string& bytes) {
  for (size_t at = 0; at < bytes.size();) {
    const int n = int(std::min<size_t>(4096, bytes.size() - at));
    if (WriteComm(id, bytes.data() + at, n) == n)
      at += size_t(n);
    else
      commtest::RunLoopFor(5);
  }
}

// The master's share of the line, gathered with the loop running (the port's
// transmit queue drains from the loop).
std::string FromMaster(tt::PtyPair& pair, size_t want, int timeoutMs = 5000) {
  std::string got;
  RunLoopUntil(
      [&] {
        char buf[4096];
        for (ssize_t n; (n = read(pair.master(), buf, sizeof buf)) > 0;) got.append(buf, size_t(n));
        return got.size() >= want;
      },
      timeoutMs);
  return got;
}

class NetLineTest : public ::testing::TestWithParam<bool> {
 protected:
  void SetUp() override {
    if (!tt::Ser2net::Available()) GTEST_SKIP() << "ser2net is not installed (scripts/install-deps)";
    tt::Ser2net::Options o;
    o.rfc2217 = GetParam();
    server_ = std::make_unique<tt::Ser2net>(pair_.slavePath(), o);
    ASSERT_EQ(Open(server_->Target(), &id_), "");
    ASSERT_EQ(id_, kPort - 1);
    // ser2net opens its device once connected and discards what it held: the
    // test's bytes start once one of ours has gone through.
    Send(id_, "sync");
    ASSERT_EQ(FromMaster(pair_, 4), "sync");
  }
  void TearDown() override {
    if (id_ >= 0) CloseComm(id_);
  }
  tt::PtyPair pair_;
  std::unique_ptr<tt::Ser2net> server_;
  int id_ = -1;
};

TEST_P(NetLineTest, BytesCrossUnchangedBothWays) {
  const std::string bytes = Awkward();
  Send(id_, bytes);
  EXPECT_TRUE(Same(FromMaster(pair_, bytes.size()), bytes));
  pair_.Write(bytes);
  EXPECT_TRUE(Same(ReadPort(id_, bytes.size(), 5000), bytes));
}

// The connection's end is the carrier's: the event comes once, what had arrived
// is still read, then the port fails like a line that hung up; the next opening
// connects again.
TEST_P(NetLineTest, ServerGoneIsACarrierLossAndTheNextOpenConnects) {
  uint16_t* word = SetCommEventMask(id_, EV_RLSD | EV_CTS | EV_DSR);
  const uint8_t* msr = reinterpret_cast<const uint8_t*>(word) + COMM_MSR_OFFSET;
  pair_.Write("first");
  ASSERT_EQ(ReadPort(id_, 5), "first");
  GetCommEventMask(id_, 0xFFFF);
  if (!GetParam()) {
    EXPECT_EQ(*msr & MSR_RLSD, MSR_RLSD);   // raw: on while connected
  }

  pair_.Write("last words");
  commtest::RunLoopFor(300);   // ser2net has passed them on; the port has not been read
  server_->Kill();
  ASSERT_TRUE(RunLoopUntil([&] { return (*word & EV_RLSD) != 0; }, 3000));
  EXPECT_EQ(*msr & (MSR_RLSD | MSR_CTS | MSR_DSR), 0);
  EXPECT_EQ(ReadPort(id_, 10), "last words");
  EXPECT_TRUE(RunLoopUntil([&] { return (GetCommError(id_, nullptr) & CE_IOE) != 0; }, 3000));
  EXPECT_LT(WriteComm(id_, "x", 1), 0);

  EXPECT_EQ(CloseComm(id_), 0);
  id_ = -1;
  ASSERT_TRUE(server_->Start());
  ASSERT_EQ(Open(server_->Target(), &id_), "");
  Send(id_, "again");
  EXPECT_EQ(FromMaster(pair_, 5), "again");
}

INSTANTIATE_TEST_SUITE_P(Kinds, NetLineTest, ::testing::Values(false, true),
                         [](const auto& kind) { return kind.param ? "rfc2217" : "tcp"; });

// ---- RFC 2217 settings, against ser2net under strace ---------------------------------

// The c_cflag flags of the last TCSETS2 that strace saw, as a set.
std::set<std::string> LastFrame(const std::string& ioctls) {
  const size_t at = ioctls.rfind("TCSETS2");
  if (at == std::string::npos) return {};
  const size_t from = ioctls.find("c_cflag=", at);
  const size_t to = ioctls.find(',', from);
  std::set<std::string> flags;
  std::stringstream s(ioctls.substr(from + 8, to - from - 8));
  for (std::string f; std::getline(s, f, '|');) flags.insert(f);
  return flags;
}

class Rfc2217Test : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!tt::Ser2net::Available() || !tt::Ser2net::StraceAvailable())
      GTEST_SKIP() << "ser2net or a working strace is missing (scripts/install-deps)";
    tt::Ser2net::Options o;
    o.traceIoctls = true;
    server_ = std::make_unique<tt::Ser2net>(pair_.slavePath(), o);
    ASSERT_EQ(Open(server_->Target(), &id_), "");
    // The server has agreed to the option once data flows.
    Send(id_, "hello");
    ASSERT_EQ(FromMaster(pair_, 5), "hello");
  }
  void TearDown() override {
    if (id_ >= 0) CloseComm(id_);
  }
  termios Slave() {
    termios t{};
    EXPECT_EQ(tcgetattr(pair_.slaveFd(), &t), 0);
    return t;
  }
  tt::PtyPair pair_;
  std::unique_ptr<tt::Ser2net> server_;
  int id_ = -1;
};

TEST_F(Rfc2217Test, EverySetCommStateSendsTheFrame) {
  struct Case {
    DCB dcb;
    speed_t speed;
    std::set<std::string> frame;   // what ser2net set, beside CREAD and CLOCAL
  };
  const Case cases[] = {
      {Frame(19200, 7, EVENPARITY, ONESTOPBIT), B19200, {"B19200", "CS7", "PARENB"}},
      {Frame(CBR_56000, 8, ODDPARITY, TWOSTOPBITS), B57600, {"B57600", "CS8", "CSTOPB", "PARENB", "PARODD"}},
      {Frame(1200, 8, NOPARITY, ONESTOPBIT), B1200, {"B1200", "CS8"}},
      {Frame(CBR_128000, 6, SPACEPARITY, ONESTOPBIT), B115200, {"B115200", "CS6", "PARENB", "CMSPAR"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.frame.begin()->c_str());
    ASSERT_EQ(SetCommState(&c.dcb), 0);
    EXPECT_TRUE(RunLoopUntil(
        [&] {
          termios t = Slave();
          return cfgetospeed(&t) == c.speed;
        },
        3000));
    std::set<std::string> frame;
    RunLoopUntil(
        [&] {
          frame = LastFrame(server_->Ioctls());
          frame.erase("CREAD");
          frame.erase("CLOCAL");
          if (!frame.count("PARENB")) frame.erase("PARODD");   // left over, and meaningless without parity
          return frame == c.frame;
        },
        3000);
    EXPECT_EQ(frame, c.frame);
  }
}

TEST_F(Rfc2217Test, FlowControlReachesTheDevice) {
  DCB d = Frame(9600, 8, NOPARITY, ONESTOPBIT);
  d.fOutxCtsFlow = 1;
  ASSERT_EQ(SetCommState(&d), 0);
  EXPECT_TRUE(RunLoopUntil([&] { return (Slave().c_cflag & CRTSCTS) != 0; }, 3000));
  d.fOutxCtsFlow = 0;
  d.fOutX = d.fInX = 1;
  ASSERT_EQ(SetCommState(&d), 0);
  EXPECT_TRUE(RunLoopUntil(
      [&] {
        termios t = Slave();
        return !(t.c_cflag & CRTSCTS) && (t.c_iflag & (IXON | IXOFF)) == (IXON | IXOFF);
      },
      3000));
  d.fOutX = d.fInX = 0;
  ASSERT_EQ(SetCommState(&d), 0);
  EXPECT_TRUE(RunLoopUntil([&] { return (Slave().c_iflag & (IXON | IXOFF)) == 0; }, 3000));
}

// A pseudo-terminal refuses modem-line ioctls and ignores break, so the marks
// of the requests are ser2net's attempts: TIOCSBRK/TIOCCBRK for break, a
// TIOCM* call for each DTR or RTS change (its own poll of the lines adds at most
// one a second).
TEST_F(Rfc2217Test, BreakDtrAndRtsReachTheServer) {
  const int set = server_->CountIoctls("TIOCSBRK"), clear = server_->CountIoctls("TIOCCBRK");
  ASSERT_EQ(SetCommBreak(id_), 0);
  EXPECT_TRUE(RunLoopUntil([&] { return server_->CountIoctls("TIOCSBRK") > set; }, 3000)) << server_->Ioctls();
  ASSERT_EQ(ClearCommBreak(id_), 0);
  EXPECT_TRUE(RunLoopUntil([&] { return server_->CountIoctls("TIOCCBRK") > clear; }, 3000));

  const int lines = server_->CountIoctls("TIOCM");
  for (int i = 0; i < 4; ++i)
    for (int f : {CLRDTR, SETDTR, CLRRTS, SETRTS}) ASSERT_EQ(EscapeCommFunction(id_, f), 0);
  EXPECT_TRUE(RunLoopUntil([&] { return server_->CountIoctls("TIOCM") >= lines + 16; }, 3000))
      << server_->CountIoctls("TIOCM") - lines << " line ioctls for 16 changes";
  // Asking for the state it is in already sends nothing. (ser2net may still be
  // working through the changes: wait until its record stands still.)
  int settled = server_->CountIoctls("TIOCM");
  for (int i = 0; i < 20; ++i) {
    commtest::RunLoopFor(150);
    const int now = server_->CountIoctls("TIOCM");
    if (now == settled) break;
    settled = now;
  }
  for (int i = 0; i < 8; ++i) EscapeCommFunction(id_, SETDTR);
  commtest::RunLoopFor(300);
  EXPECT_LE(server_->CountIoctls("TIOCM"), settled + 1);
}

// ---- opening ---------------------------------------------------------------------------

// A listener whose queue is full: connecting to it gets no answer.
class DeafListener {
 public:
  DeafListener() {
    fd_ = tt::ListenOnLoopback(0, &port_);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(uint16_t(port_));
    for (int& f : filler_) {   // fill the accept queue; further SYNs are dropped
      f = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
      connect(f, reinterpret_cast<sockaddr*>(&a), sizeof a);
    }
    usleep(100000);
  }
  ~DeafListener() {
    for (int f : filler_) close(f);
    close(fd_);
  }
  int port() const { return port_; }

 private:
  int fd_ = -1, port_ = 0;
  int filler_[3] = {-1, -1, -1};
};

TEST(NetOpenTest, AFailedOpenSaysWhy) {
  const int closed = tt::FreeLoopbackPort();
  DeafListener deaf;
  struct Case {
    std::string target, reason;
  };
  const Case cases[] = {
      {"rfc2217:127.0.0.1:" + std::to_string(closed), "connection refused by 127.0.0.1:" + std::to_string(closed)},
      {"tcp:[::1]:" + std::to_string(closed), "connection refused by [::1]:" + std::to_string(closed)},
      {"tcp:127.0.0.1:" + std::to_string(deaf.port()), "no answer from 127.0.0.1:" + std::to_string(deaf.port())},
      {"tcp:no-such-host.invalid:23", "no-such-host.invalid"},
      {"rfc2217:lab-box", "not a network address: rfc2217:lab-box"},
      {"tcp:lab-box:99999", "not a network address: tcp:lab-box:99999"},
      {"tcp:::1:23", "not a network address"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.target);
    Dir().MapPort(kPort, c.target);
    Dir().Write("win.ini", Dir().Read("win.ini") + "[network]\nConnectTimeout=400\n");
    EXPECT_LT(OpenComm("COM5", 1024, 1024), 0);
    EXPECT_NE(CommOpenProblem(kPort).find(c.reason), std::string::npos) << CommOpenProblem(kPort);
  }
}

// Names and both address families connect; the reason of an earlier failure goes.
TEST(NetOpenTest, NamesAndBracketedIpv6Connect) {
  for (const char* host : {"localhost", "127.0.0.1", "[::1]"}) {
    SCOPED_TRACE(host);
    const bool v6 = host[0] == '[';
    int listener = socket(v6 ? AF_INET6 : AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    int port = 0;
    if (v6) {
      sockaddr_in6 a{};
      a.sin6_family = AF_INET6;
      a.sin6_addr = in6addr_loopback;
      socklen_t len = sizeof a;
      if (bind(listener, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
        close(listener);
        continue;   // no IPv6 loopback on this machine
      }
      getsockname(listener, reinterpret_cast<sockaddr*>(&a), &len);
      port = ntohs(a.sin6_port);
    } else {
      sockaddr_in a{};
      a.sin_family = AF_INET;
      a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
      socklen_t len = sizeof a;
      ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
      getsockname(listener, reinterpret_cast<sockaddr*>(&a), &len);
      port = ntohs(a.sin_port);
    }
    listen(listener, 4);
    Dir().MapPort(kPort, "tcp:" + std::to_string(0));
    EXPECT_LT(OpenComm("COM5", 1024, 1024), 0);
    EXPECT_NE(CommOpenProblem(kPort), "");
    int id = -1;
    EXPECT_EQ(Open(std::string("tcp:") + host + ":" + std::to_string(port), &id), "");
    EXPECT_EQ(id, kPort - 1);
    int peer = accept(listener, nullptr, nullptr);
    EXPECT_GE(peer, 0);
    Send(id, "hi");
    char buf[8] = {};
    EXPECT_EQ(recv(peer, buf, sizeof buf, 0), 2);
    EXPECT_STREQ(buf, "hi");
    CloseComm(id);
    close(peer);
    close(listener);
  }
}

// The message loop keeps running while a connection is being made.
TEST(NetOpenTest, TheLoopRunsWhileConnecting) {
  DeafListener deaf;
  Dir().MapPort(kPort, "tcp:127.0.0.1:" + std::to_string(deaf.port()));
  Dir().Write("win.ini", Dir().Read("win.ini") + "[network]\nConnectTimeout=500\n");
  int ticks = 0;
  static int* counter = nullptr;
  counter = &ticks;
  const UINT timer = SetTimer(nullptr, 0, 20, [](HWND, UINT, UINT, uint32_t) { ++*counter; });
  EXPECT_LT(OpenComm("COM5", 1024, 1024), 0);
  KillTimer(nullptr, timer);
  EXPECT_GE(ticks, 10);
}

}   // namespace

namespace {

// "tcp:" to a plain listener: socat echoing what it gets; every byte comes back as sent.
TEST(NetOpenTest, RawTcpToAPlainListenerCarriesEveryByte) {
  if (system("command -v socat >/dev/null 2>&1") != 0) GTEST_SKIP() << "socat is not installed (scripts/install-deps)";
  const int port = tt::FreeLoopbackPort();
  pid_t socat = fork();
  if (socat == 0) {
    const std::string listen = "TCP-LISTEN:" + std::to_string(port) + ",bind=127.0.0.1,reuseaddr";
    execlp("socat", "socat", "-b65536", listen.c_str(), "EXEC:cat", static_cast<char*>(nullptr));
    _exit(127);
  }
  int id = -1;
  for (int i = 0; i < 100 && id < 0; ++i) {
    Dir().MapPort(kPort, "tcp:127.0.0.1:" + std::to_string(port));
    id = OpenComm("COM5", 16384, 16384);
    if (id < 0) usleep(20000);
  }
  ASSERT_EQ(id, kPort - 1) << CommOpenProblem(kPort);
  const std::string bytes = Awkward();
  Send(id, bytes);
  EXPECT_TRUE(Same(ReadPort(id, bytes.size(), 5000), bytes));
  CloseComm(id);
  kill(socat, SIGTERM);
  waitpid(socat, nullptr, 0);
}

}   // namespace

namespace {

// What ser2net on a pseudo-terminal cannot show, from a server the test
// scripts: the settings and mask a client sends once the server agrees, modem
// and line state notifications, the server's flow control, purges and break.
class ScriptedServerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Dir().MapPort(kPort, peer_.Target());
    id_ = OpenComm("COM5", 4096, 4096);
    ASSERT_EQ(id_, kPort - 1) << CommOpenProblem(kPort);
    ASSERT_TRUE(peer_.Accept());
    word_ = SetCommEventMask(id_, 0x3FFF);
    // Our offers first; then the server agrees to the COM port option.
    EXPECT_NE(peer_.Heard("\xff\xfb\x2c").find("\xff\xfb\x2c"), std::string::npos);
    peer_.Forget();
    peer_.Send(std::string("\xff\xfd\x2c\xff\xfd\x00\xff\xfb\x00\xff\xfd\x03\xff\xfb\x03", 15));
    ASSERT_TRUE(RunLoopUntil([&] { return GetCommError(id_, nullptr) >= 0 && !Heard().empty(); }));
  }
  void TearDown() override {
    if (id_ >= 0) CloseComm(id_);
  }
  // What the client sent so far, gathered without holding up the loop (whose
  // timer would otherwise always be due, and its descriptors never looked at).
  std::string Heard(const std::string& what = "") { return peer_.Heard(what, 0); }
  bool Hears(const std::string& what) {
    return RunLoopUntil([&] { return Heard(what).find(what) != std::string::npos; }, 2000);
  }
  const uint8_t& Msr() const { return reinterpret_cast<const uint8_t*>(word_)[COMM_MSR_OFFSET]; }

  tt::TelnetPeer peer_;
  int id_ = -1;
  uint16_t* word_ = nullptr;
};

TEST_F(ScriptedServerTest, AgreementSendsTheMasksAndTheLineAsSet) {
  EXPECT_TRUE(Hears(tt::ComPort(11, {0xff})));              // every modem state change
  EXPECT_TRUE(Hears(tt::ComPort(10, {0x1e})));              // break and the line errors
  EXPECT_TRUE(Hears(tt::ComPort(1, {0, 0, 0x25, 0x80})));   // 9600, as the port opened
  EXPECT_TRUE(Hears(tt::ComPort(5, {8})));                  // DTR raised
  EXPECT_TRUE(Hears(tt::ComPort(5, {11})));                 // RTS raised
  peer_.Forget();
  DCB d = Frame(CBR_128000, 7, MARKPARITY, TWOSTOPBITS);
  ASSERT_EQ(SetCommState(&d), 0);
  EXPECT_TRUE(Hears(tt::ComPort(1, {0, 1, 0xc2, 0})));   // 115200
  EXPECT_TRUE(Hears(tt::ComPort(2, {7}) + tt::ComPort(3, {4}) + tt::ComPort(4, {2}) + tt::ComPort(5, {1})));
}

TEST_F(ScriptedServerTest, NotificationsAreTheLinesAndErrorsOfALocalPort) {
  GetCommEventMask(id_, 0xFFFF);
  peer_.Send(tt::ComPort(107, {0xb1}));   // carrier, DSR and CTS on; CTS changed
  ASSERT_TRUE(RunLoopUntil([&] {
    GetCommError(id_, nullptr);
    return Msr() == (MSR_RLSD | MSR_DSR | MSR_CTS);
  }));
  EXPECT_EQ(GetCommEventMask(id_, EV_CTS | EV_DSR | EV_RLSD), EV_CTS | EV_DSR | EV_RLSD);
  peer_.Send(tt::ComPort(107, {0x40}) + tt::ComPort(107, {0x04}));   // ring, then its trailing edge
  uint16_t ring = 0;
  EXPECT_TRUE(RunLoopUntil([&] { return ((ring |= GetCommEventMask(id_, 0xFFFF)) & EV_RingTe) != 0; }))
      << std::hex << ring << " msr " << int(Msr());
  peer_.Send(tt::ComPort(106, {0x18}) + "x" + tt::ComPort(106, {0x06}));   // break and framing; parity and overrun
  int errors = 0;
  RunLoopUntil([&] {
    errors |= GetCommError(id_, nullptr);
    return (errors & (CE_BREAK | CE_FRAME | CE_RXPARITY | CE_OVERRUN)) ==
           (CE_BREAK | CE_FRAME | CE_RXPARITY | CE_OVERRUN);
  });
  EXPECT_EQ(errors & (CE_BREAK | CE_FRAME | CE_RXPARITY | CE_OVERRUN), CE_BREAK | CE_FRAME | CE_RXPARITY | CE_OVERRUN);
  EXPECT_EQ(GetCommEventMask(id_, EV_BREAK | EV_ERR), EV_BREAK | EV_ERR);
  EXPECT_EQ(ReadPort(id_, 1), "x");   // the notifications invent no data
}

TEST_F(ScriptedServerTest, TheServersFlowControlHoldsOurDataNotOurCommands) {
  peer_.Send(tt::ComPort(108, {}));   // FLOWCONTROL-SUSPEND
  commtest::RunLoopFor(50);
  peer_.Forget();
  ASSERT_EQ(WriteComm(id_, "held", 4), 4);
  ASSERT_EQ(SetCommBreak(id_), 0);
  EXPECT_TRUE(Hears(tt::ComPort(5, {5})));
  commtest::RunLoopFor(200);
  EXPECT_EQ(Heard().find("held"), std::string::npos);
  COMSTAT st{};
  GetCommError(id_, &st);
  EXPECT_EQ(st.cbOutQue, 4);
  peer_.Send(tt::ComPort(109, {}));   // FLOWCONTROL-RESUME
  EXPECT_TRUE(Hears("held")) << tt::Quote(Heard());
  EXPECT_EQ(GetCommError(id_, &st) & CE_IOE, 0);
  EXPECT_EQ(st.cbOutQue, 0);
}

TEST_F(ScriptedServerTest, FlushingAQueuePurgesTheServersToo) {
  peer_.Forget();
  ASSERT_EQ(FlushComm(id_, 1), 0);
  EXPECT_TRUE(Hears(tt::ComPort(12, {1})));   // the server's receive buffer
  ASSERT_EQ(FlushComm(id_, 0), 0);
  EXPECT_TRUE(Hears(tt::ComPort(12, {2})));   // its transmit buffer
}

// A server that sends noise with commands among it, floods option requests
// without reading our answers and opens a subnegotiation it never ends: the
// port keeps going, delivers only data bytes, and closes normally.
TEST_F(ScriptedServerTest, AHostileServerGetsNoBytesInventedAndNoCrash) {
  std::string flood;
  for (int i = 0; i < 100000; ++i) flood += std::string("\xff\xfd\x18\xff\xfd\x00\xff\xfe\x00", 9);
  peer_.Send(flood + "data\xff\xff" + "\xff\xfa\x2c\x6b");
  peer_.Send(std::string(1 << 20, 'A'));
  EXPECT_TRUE(Same(ReadPort(id_, 5, 3000), "data\xff"));
  commtest::RunLoopFor(200);
  EXPECT_EQ(ReadPort(id_, 1, 300), "");   // the unended subnegotiation's bytes are no data
  peer_.Send("\xff\xf0tail");
  EXPECT_EQ(ReadPort(id_, 4, 3000), "tail");
}

}   // namespace

namespace {

// Data written before the server answered the option waits for the settings:
// the first bytes go at the speed set for them.
TEST(ScriptedServerOpening, DataWaitsForTheSettings) {
  tt::TelnetPeer peer;
  Dir().MapPort(kPort, peer.Target());
  const int id = OpenComm("COM5", 4096, 4096);
  ASSERT_EQ(id, kPort - 1) << CommOpenProblem(kPort);
  ASSERT_TRUE(peer.Accept());
  DCB d = Frame(19200, 8, NOPARITY, ONESTOPBIT);
  ASSERT_EQ(SetCommState(&d), 0);
  ASSERT_EQ(WriteComm(id, "ATZ\r", 4), 4);
  commtest::RunLoopFor(100);
  EXPECT_EQ(peer.Heard("", 0).find("ATZ"), std::string::npos);
  peer.Send("\xff\xfd\x2c");
  const std::string rate = tt::ComPort(1, {0, 0, 0x4b, 0});
  ASSERT_TRUE(RunLoopUntil([&] { return peer.Heard("ATZ", 0).find("ATZ") != std::string::npos; }));
  const std::string& heard = peer.Heard();
  EXPECT_LT(heard.find(rate), heard.find("ATZ")) << tt::Quote(heard);
  CloseComm(id);
}

}   // namespace
