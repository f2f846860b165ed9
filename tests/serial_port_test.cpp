// The serial port through tstcon: COM1 is the slave of a pseudo-terminal whose
// master the test holds, so what the control does to the line is seen from the
// far end and in the device's termios state.
#include <termios.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/line_speed.h"
#include "tests/support/pty_pair.h"
#include "tests/support/tstcon_driver.h"

namespace {

using Clock = std::chrono::steady_clock;

class PortTest : public ::testing::Test {
 protected:
  PortTest() {
    dir_.MapPort(1, pty_.slavePath());
    dir_.MapPort(2, "/nonexistent/ttyQ0");
    t_ = std::make_unique<tt::Tstcon>(tt::Tstcon::Options{.flags = {}, .env = {{"TARNWICK_WINDIR", dir_.path()}}});
  }
  void TearDown() override { EXPECT_EQ(t_->Finish(), 0) << t_->StderrText(); }

  tt::Tstcon& t() { return *t_; }
  void Open() { ASSERT_EQ(t().Set("PortOpen", "true"), "ok"); }
  termios DeviceState() {
    termios s{};
    EXPECT_EQ(tcgetattr(pty_.slaveFd(), &s), 0);
    return s;
  }
  // Waits until the control's receive queue holds n bytes.
  void AwaitQueued(long n) {
    for (int i = 0; i < 200 && t().GetNumber("InBufferCount") < n; ++i) t().Cmd("wait 5");
    ASSERT_EQ(t().GetNumber("InBufferCount"), n);
  }
  int CountEvents(int code) {
    int n = 0;
    for (auto& line : t().LogLines("event OnComm"))
      if (line == "event OnComm CommEvent=" + std::to_string(code)) ++n;
    return n;
  }

  tt::PtyPair pty_;
  tt::WinDir dir_;
  std::unique_ptr<tt::Tstcon> t_;
};

// ---- opening and closing ---------------------------------------------------------------------

TEST_F(PortTest, OpenAndCloseRefuseRepeatsAndLockTheQueueSettings) {
  Open();
  EXPECT_EQ(t().Get("PortOpen"), "= -1");
  EXPECT_EQ(t().Set("PortOpen", "true"), "! 68");
  EXPECT_EQ(t().Set("CommPort", "2"), "! 70");
  EXPECT_EQ(t().Set("InBufferSize", "2048"), "! 70");
  EXPECT_EQ(t().Set("OutBufferSize", "2048"), "! 70");
  EXPECT_EQ(t().Get("CommPort"), "= 1");
  EXPECT_EQ(t().Set("PortOpen", "false"), "ok");
  EXPECT_EQ(t().Set("PortOpen", "false"), "! 68");
  EXPECT_EQ(t().Set("InBufferSize", "2048"), "ok");
  Open();   // opens again
}

TEST_F(PortTest, PortsThatCannotBeOpenedGive68) {
  for (const char* port : {"2", "99"}) {   // a missing device; no entry, no /dev/ttyS98
    ASSERT_EQ(t().Set("CommPort", port), "ok");
    EXPECT_EQ(t().Set("PortOpen", "true"), "! 68") << "COM" << port;
    EXPECT_EQ(t().Get("PortOpen"), "= 0");
  }
  EXPECT_EQ(t().Set("CommPort", "100"), "! 380");
  EXPECT_EQ(t().Set("CommPort", "0"), "! 380");
  EXPECT_EQ(t().Get("CommPort"), "= 99");
}

// ---- settings ------------------------------------------------------------------------------------

TEST_F(PortTest, SettingsTextParsesAndReadsBackInLowerCase) {
  struct Case {
    const char* text;
    const char* after;
  };
  const Case cases[] = {
      {"9600,N,8,1", "9600,n,8,1"}, {"2400", "2400,n,8,1"},           {",,7", "2400,n,7,1"},
      {"", "2400,n,7,1"},           {"9600,n,8,1.5", "9600,n,8,1.5"}, {" 4800 , E , 7 , 2 ", "4800,e,7,2"},
      {"9600 n 8 1", "9600,n,8,1"}, {"1200o52", "1200,o,5,2"},        {"115200,n,8,1", "115200,n,8,1"},
      {"230400,m", "230400,m,8,1"}, {"57600,s,6", "57600,s,6,1"},     {"38400,\t,4", "38400,s,4,1"},
      {"110,n,8,1", "110,n,8,1"},   {"14400", "14400,n,8,1"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(t().SetText("Settings", c.text), "ok") << c.text;
    EXPECT_EQ(t().GetString("Settings"), c.after) << c.text;
  }
}

TEST_F(PortTest, MalformedSettingsGive380AndChangeNothing) {
  Open();
  ASSERT_EQ(t().SetText("Settings", "19200,n,8,2"), "ok");
  const termios before = DeviceState();
  const char* bad[] = {
      "96000,n,8,1",   // "9600" matches, the digit left over is no parity
      "9600,n,8,1,",   // a comma after the last field
      "9600,n,8,1x", "9601,n,8,1", "9600,x,8,1", "9600,n,9,1", "9600,n,3,1",   "9600,n,8,3",
      "9600,,,,",    "9600;n;8;1", "abc",        "1,n,8,1",    "9600,n,8,1 1", "-9600",
  };
  for (const char* text : bad) {
    EXPECT_EQ(t().SetText("Settings", text), "! 380") << text;
    EXPECT_EQ(t().GetString("Settings"), "19200,n,8,2") << text;
  }
  const termios after = DeviceState();
  EXPECT_EQ(cfgetospeed(&after), cfgetospeed(&before));
  EXPECT_EQ(after.c_cflag, before.c_cflag);
}

// Rates above the classic table: the usual high ones and any other number, by
// their termios constant or the kernel's custom speed; beyond the driver's
// limit they are refused like any malformed text.
TEST_F(PortTest, HighRatesReachTheDevice) {
  Open();
  const struct {
    const char* settings;
    unsigned speed;
  } cases[] = {
      {"460800,n,8,1", 460800}, {"921600,n,8,1", 921600},   {"3000000,n,8,1", 3000000},
      {"250000,n,8,1", 250000}, {"1843200,e,7,1", 1843200},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.settings);
    ASSERT_EQ(t().SetText("Settings", c.settings), "ok");
    EXPECT_EQ(t().GetString("Settings"), c.settings);
    EXPECT_EQ(tt::LineSpeedOf(pty_.slaveFd()), c.speed);
  }
  EXPECT_EQ(t().SetText("Settings", "20000000,n,8,1"), "! 380");
  EXPECT_EQ(t().SetText("Settings", "96000,n,8,1"), "! 380");   // the classic range keeps its own rates
  EXPECT_EQ(t().GetString("Settings"), "1843200,e,7,1");
}

TEST_F(PortTest, SettingsAndHandshakingReachTheDevice) {
  ASSERT_EQ(t().SetText("Settings", "1200,n,8,2"), "ok");
  Open();   // settings written while closed apply at opening
  termios s = DeviceState();
  EXPECT_EQ(cfgetospeed(&s), speed_t(B1200));
  EXPECT_TRUE(s.c_cflag & CSTOPB);

  struct Rate {
    const char* text;
    speed_t speed;
  };
  const Rate rates[] = {
      {"110", B110},     {"300", B300},     {"600", B600},       {"1200", B1200},
      {"2400", B2400},   {"4800", B4800},   {"9600", B9600},     {"19200", B19200},
      {"38400", B38400}, {"57600", B57600}, {"115200", B115200}, {"230400", B230400},
  };
  for (const Rate& r : rates) {
    ASSERT_EQ(t().SetText("Settings", std::string(r.text) + ",n,8,1"), "ok") << r.text;
    s = DeviceState();
    EXPECT_EQ(cfgetospeed(&s), r.speed) << r.text;
    EXPECT_EQ(cfgetispeed(&s), r.speed) << r.text;
    EXPECT_FALSE(s.c_cflag & CSTOPB) << r.text;
  }

  // A pseudo-terminal frames no bytes (always 8 bits, no parity enable) but keeps
  // which parity and how many stop bits were asked for.
  struct Frame {
    const char* text;
    tcflag_t cflag;
  };
  const Frame frames[] = {
      {"9600,o,7,1", PARODD}, {"9600,e,8,2", CSTOPB}, {"9600,m,8,1.5", CMSPAR | PARODD | CSTOPB},
      {"9600,s,5,1", CMSPAR}, {"9600,n,8,1", 0},
  };
  for (const Frame& f : frames) {
    ASSERT_EQ(t().SetText("Settings", f.text), "ok") << f.text;
    s = DeviceState();
    EXPECT_EQ(s.c_cflag & (PARODD | CMSPAR | CSTOPB), f.cflag) << f.text;
  }

  // A replacement character turns on parity checking with marked errors.
  ASSERT_EQ(t().SetText("ParityReplace", "?"), "ok");
  EXPECT_EQ(DeviceState().c_iflag & (INPCK | PARMRK), tcflag_t(INPCK | PARMRK));
  ASSERT_EQ(t().SetText("ParityReplace", ""), "ok");
  EXPECT_EQ(DeviceState().c_iflag & (INPCK | PARMRK), 0u);

  struct Flow {
    int handshaking;
    bool rtscts, xonxoff;
  };
  const Flow flows[] = {{1, false, true}, {2, true, false}, {3, true, true}, {0, false, false}};
  for (const Flow& f : flows) {
    ASSERT_EQ(t().Set("Handshaking", std::to_string(f.handshaking)), "ok");
    s = DeviceState();
    EXPECT_EQ(bool(s.c_cflag & CRTSCTS), f.rtscts) << "Handshaking " << f.handshaking;
    EXPECT_EQ(bool(s.c_iflag & IXON), f.xonxoff) << "Handshaking " << f.handshaking;
    EXPECT_EQ(bool(s.c_iflag & IXOFF), f.xonxoff) << "Handshaking " << f.handshaking;
  }
  EXPECT_EQ(t().Set("Handshaking", "4"), "! 380");
}

// ---- receiving -------------------------------------------------------------------------------------

TEST_F(PortTest, InputTakesWhatArrivedAtTheMaster) {
  Open();
  pty_.Write(std::string("hello\0wor\xffld", 12));
  AwaitQueued(12);
  ASSERT_EQ(t().Set("InputLen", "4"), "ok");
  EXPECT_EQ(t().GetString("Input"), "hell");
  ASSERT_EQ(t().Set("InputLen", "0"), "ok");
  EXPECT_EQ(t().GetString("Input"), std::string("o\0wor\xffld", 8));
  EXPECT_EQ(CountEvents(1005), 0);

  // Nothing waiting: the empty text and a time-out event.
  EXPECT_EQ(t().GetString("Input"), "");
  EXPECT_EQ(CountEvents(1005), 1);
}

TEST_F(PortTest, InputWaitsUpToInTimeOutForInputLenBytes) {
  Open();
  ASSERT_EQ(t().Set("InputLen", "10"), "ok");
  ASSERT_EQ(t().Set("InTimeOut", "400"), "ok");
  pty_.Write("1234");
  AwaitQueued(4);
  auto start = Clock::now();
  EXPECT_EQ(t().GetString("Input"), "");
  EXPECT_GE(Clock::now() - start, std::chrono::milliseconds(390));
  EXPECT_EQ(CountEvents(1005), 1);
  EXPECT_EQ(t().GetNumber("InBufferCount"), 4);   // the bytes stay queued

  // Bytes that arrive during the wait complete the read.
  ASSERT_EQ(t().Set("InTimeOut", "5000"), "ok");
  std::thread late([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    pty_.Write("567890");
  });
  EXPECT_EQ(t().GetString("Input"), "1234567890");
  late.join();
  EXPECT_EQ(CountEvents(1005), 1);
}

TEST_F(PortTest, LineInputReadsOneLineOverCrLf) {
  Open();
  pty_.Write("AB\r\nC");
  AwaitQueued(5);
  EXPECT_EQ(t().GetString("LineInput"), "AB");
  EXPECT_EQ(t().GetNumber("InBufferCount"), 1);
  EXPECT_EQ(t().GetString("Input"), "C");

  // A line that never ends is handed over at the time-out.
  ASSERT_EQ(t().Set("InTimeOut", "200"), "ok");
  pty_.Write("xy");
  AwaitQueued(2);
  EXPECT_EQ(t().GetString("LineInput"), "xy");
  EXPECT_EQ(CountEvents(1005), 1);

  // A byte after the carriage return that is no line feed stays queued.
  pty_.Write("one\rtwo\r");
  AwaitQueued(8);
  EXPECT_EQ(t().GetString("LineInput"), "one");
  EXPECT_EQ(t().GetString("LineInput"), "two");
  ASSERT_EQ(t().Set("PortOpen", "false"), "ok");
  EXPECT_EQ(t().Get("LineInput"), "! 70");
  EXPECT_EQ(t().Get("Input"), "! 68");
}

TEST_F(PortTest, ManualModeRaisesReceiveEventOnEveryTick) {
  ASSERT_EQ(t().Set("Interval", "50"), "ok");
  ASSERT_EQ(t().Set("RThreshold", "3"), "ok");
  Open();
  pty_.Write("ab");
  t().Cmd("wait 300");
  EXPECT_EQ(CountEvents(2), 0);   // below the threshold
  pty_.Write("c");
  t().Cmd("wait 520");
  EXPECT_GE(CountEvents(2), 4);   // about ten ticks; fewer on a loaded machine, whose late ticks merge
  EXPECT_LE(CountEvents(2), 11);
  EXPECT_EQ(t().GetString("Input"), "abc");
  t().TakeLog();
  t().Cmd("wait 200");
  EXPECT_EQ(CountEvents(2), 0);
}

TEST_F(PortTest, DriverModeRaisesReceiveEventAtArrival) {
  ASSERT_EQ(t().Set("Interval", "5000"), "ok");
  ASSERT_EQ(t().Set("Notification", "1"), "ok");
  ASSERT_EQ(t().Set("RThreshold", "4"), "ok");
  Open();
  t().Cmd("wait 350");   // past the first safety tick
  t().TakeLog();
  pty_.Write("wxyz");
  // The next safety tick is about 250 ms away and the interval tick 5 s: an event
  // well before either is the driver's notification. It normally comes within a
  // few milliseconds; the bound leaves room for a loaded machine.
  const auto start = Clock::now();
  while (CountEvents(2) == 0 && Clock::now() - start < std::chrono::milliseconds(250)) t().Cmd("wait 1");
  EXPECT_GE(CountEvents(2), 1);
  EXPECT_LT(Clock::now() - start, std::chrono::milliseconds(240));
  EXPECT_EQ(t().GetString("Input"), "wxyz");
}

// ---- sending -------------------------------------------------------------------------------------------

TEST_F(PortTest, OutputArrivesAtTheMasterByteForByte) {
  EXPECT_EQ(t().SetText("Output", "x"), "! 68");
  Open();
  std::string all;
  for (int b = 0; b < 256; ++b) all += char(b);
  ASSERT_EQ(t().SetText("Output", all), "ok");
  EXPECT_EQ(pty_.Read(all.size()), all);
  ASSERT_EQ(t().SetText("Output", std::string("\0\0a\0", 4)), "ok");
  EXPECT_EQ(pty_.Read(4), std::string("\0\0a\0", 4));
  EXPECT_EQ(pty_.Drain(100), "");
  EXPECT_TRUE(t().LogLines("event").empty());
}

// ---- a line that goes away -----------------------------------------------------------------------------

// The far end closes while a read waits: the carrier is reported lost at once,
// the read ends at its time-out, every refused write says the line is gone
// (1007, never a full transmit queue), and the port still closes.
TEST(HungUpPort, ReadEndsWritesReportAndClosingWorks) {
  auto pty = std::make_unique<tt::PtyPair>();
  tt::WinDir dir;
  dir.MapPort(1, pty->slavePath());
  tt::Tstcon t(tt::Tstcon::Options{.flags = {}, .env = {{"TARNWICK_WINDIR", dir.path()}}});
  ASSERT_EQ(t.Set("AutoProcess", "2"), "ok");   // keys to the line
  ASSERT_EQ(t.Set("PortOpen", "true"), "ok");
  ASSERT_EQ(t.Set("InputLen", "5"), "ok");
  ASSERT_EQ(t.Set("InTimeOut", "600"), "ok");
  pty->Write("ab");
  std::thread hangUp([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    pty.reset();
  });
  const auto start = Clock::now();
  EXPECT_EQ(t.GetString("Input"), "");
  hangUp.join();
  EXPECT_LT(Clock::now() - start, std::chrono::seconds(3));
  EXPECT_EQ(t.LogLines("event OnComm"),
            (std::vector<std::string>{"event OnComm CommEvent=1007", "event OnComm CommEvent=1005"}));
  t.TakeLog();

  ASSERT_EQ(t.Set("InputLen", "0"), "ok");
  EXPECT_EQ(t.GetString("Input"), "ab");   // what arrived before the hang-up is kept
  t.Cmd("wait 120");
  t.TakeLog();
  EXPECT_EQ(t.SetText("Output", "anyone?"), "ok");
  EXPECT_EQ(t.SetText("Output", "hello?"), "ok");
  EXPECT_EQ(t.Cmd("char 65"), "ok");   // typing too
  EXPECT_EQ(t.LogLines("event OnComm"), std::vector<std::string>(3, "event OnComm CommEvent=1007"));
  EXPECT_EQ(t.Set("PortOpen", "false"), "ok");
  EXPECT_EQ(t.Get("PortOpen"), "= 0");
  EXPECT_EQ(t.Finish(), 0) << t.StderrText();
}

// With reconnecting on (the control message a host sends), an adapter pulled
// and plugged back under its by-id name: the carrier is lost (1007), the line
// status says gone and waiting, and the return is told (5) with the settings
// kept and the automatic loop showing what arrives again.
TEST(HungUpPort, ReconnectedPortKeepsItsSettingsAndSaysSo) {
  char tmpl[] = "/tmp/tarnwick-byid-XXXXXX";
  const std::string byId = std::string(mkdtemp(tmpl)) + "/by-id";
  const std::string link = byId + "/usb-Test_Adapter-if00-port0";
  auto pty = std::make_unique<tt::PtyPair>();
  std::filesystem::create_directories(byId);
  std::filesystem::create_symlink(pty->slavePath(), link);
  tt::WinDir dir;
  dir.MapPort(2, link);
  tt::Tstcon t(tt::Tstcon::Options{.flags = {}, .env = {{"TARNWICK_WINDIR", dir.path()}}});
  ASSERT_EQ(t.Cmd("msg 0x0F03 1 0"), "= 0");
  ASSERT_EQ(t.Set("Emulation", "1"), "ok");
  ASSERT_EQ(t.Set("CommPort", "2"), "ok");
  ASSERT_EQ(t.Set("Settings", "\"19200,n,8,2\""), "ok");
  ASSERT_EQ(t.Set("AutoProcess", "3"), "ok");
  ASSERT_EQ(t.Set("PortOpen", "true"), "ok");
  EXPECT_EQ(t.Cmd("msg 0x0F02 0 0"), "= " + std::to_string(0x100 | 0x800));

  pty.reset();
  std::filesystem::remove_all(byId);
  for (int i = 0; i < 100 && t.LogLines("event OnComm").empty(); ++i) t.Cmd("wait 10");
  EXPECT_EQ(t.LogLines("event OnComm"), std::vector<std::string>{"event OnComm CommEvent=1007"});
  EXPECT_EQ(t.Cmd("msg 0x0F02 0 0"), "= " + std::to_string(0x100 | 0x200 | 0x400 | 0x800));
  EXPECT_EQ(t.Get("PortOpen"), "= -1");
  t.TakeLog();

  tt::PtyPair back;
  std::filesystem::create_directories(byId);
  std::filesystem::create_symlink(back.slavePath(), link);
  for (int i = 0; i < 300 && t.LogLines("event OnComm").empty(); ++i) t.Cmd("wait 10");
  EXPECT_EQ(t.LogLines("event OnComm"), std::vector<std::string>{"event OnComm CommEvent=5"});
  EXPECT_EQ(t.Cmd("msg 0x0F02 0 0"), "= " + std::to_string(0x100 | 0x800));
  EXPECT_EQ(t.Get("Settings"), "= \"19200,n,8,2\"");
  termios s{};
  ASSERT_EQ(tcgetattr(back.slaveFd(), &s), 0);
  EXPECT_EQ(cfgetospeed(&s), B19200);
  back.Write("again");
  for (int i = 0; i < 100 && t.GetString("Text").find("again") == std::string::npos; ++i) t.Cmd("wait 10");
  EXPECT_NE(t.GetString("Text").find("again"), std::string::npos);
  ASSERT_EQ(t.Cmd("char 107"), "ok");
  EXPECT_EQ(back.Read(1), "k");
  EXPECT_EQ(t.Set("PortOpen", "false"), "ok");
  EXPECT_EQ(t.Finish(), 0) << t.StderrText();
  std::filesystem::remove_all(std::filesystem::path(byId).parent_path());
}

// ---- a program on a pseudo-terminal that goes away ---------------------------------------------------

// A program on a pseudo-terminal reads the screen's size: Rows and Columns at
// the opening, and again after they change while the port is open.
TEST(PtyProgramPort, ProgramLearnsTheScreenSizeAtOpenAndOnResize) {
  tt::WinDir dir;
  dir.MapPort(1, "pty:/bin/sh");
  tt::Tstcon t(tt::Tstcon::Options{.flags = {}, .env = {{"TARNWICK_WINDIR", dir.path()}}});
  ASSERT_EQ(t.Set("Rows", "30"), "ok");
  ASSERT_EQ(t.Set("Columns", "100"), "ok");
  ASSERT_EQ(t.Set("PortOpen", "true"), "ok");
  auto sizeShown = [&](const std::string& want) {
    EXPECT_EQ(t.SetText("Output", "stty size\r"), "ok");
    std::string got;
    for (int i = 0; i < 200 && got.find(want + "\r\n") == std::string::npos; ++i) {
      t.Cmd("wait 10");
      auto reply = t.Cmd("get Input");
      if (reply.rfind("= ", 0) == 0) got += tt::Unquote(reply.substr(2));
    }
    return got.find(want + "\r\n") != std::string::npos ? want : got;
  };
  EXPECT_EQ(sizeShown("30 100"), "30 100");
  ASSERT_EQ(t.Set("Rows", "40"), "ok");
  EXPECT_EQ(sizeShown("40 100"), "40 100");
  ASSERT_EQ(t.Set("Columns", "132"), "ok");
  EXPECT_EQ(sizeShown("40 132"), "40 132");
  EXPECT_EQ(t.Set("PortOpen", "false"), "ok");
  EXPECT_EQ(t.Finish(), 0) << t.StderrText();
}

TEST(PtyProgramPort, ProgramThatExitsGivesErrorEventsAndTheControlCarriesOn) {
  tt::WinDir dir;
  dir.MapPort(1, "pty:/bin/echo ready");
  tt::Tstcon t(tt::Tstcon::Options{.flags = {}, .env = {{"TARNWICK_WINDIR", dir.path()}}});
  ASSERT_EQ(t.Set("Interval", "20"), "ok");
  ASSERT_EQ(t.Set("PortOpen", "true"), "ok");
  std::string got;
  for (int i = 0; i < 100 && got.find("ready") == std::string::npos; ++i) {
    t.Cmd("wait 10");
    auto reply = t.Cmd("get Input");
    if (reply.rfind("= ", 0) == 0) got += tt::Unquote(reply.substr(2));
  }
  EXPECT_NE(got.find("ready"), std::string::npos);
  t.Cmd("wait 200");   // echo has exited by now
  t.TakeLog();
  EXPECT_EQ(t.SetText("Output", "anyone there?"), "ok");
  t.Cmd("wait 100");
  EXPECT_EQ(t.SetText("Output", "hello?"), "ok");
  auto events = t.LogLines("event OnComm");
  EXPECT_FALSE(events.empty());
  for (auto& e : events) EXPECT_GE(std::stoi(e.substr(e.find('=') + 1)), 1001) << e;
  EXPECT_EQ(t.Set("PortOpen", "false"), "ok");
  EXPECT_EQ(t.Get("PortOpen"), "= 0");
  EXPECT_EQ(t.Finish(), 0) << t.StderrText();
}

}   // namespace
