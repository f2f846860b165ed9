// The serial engine against a simulated line, in-process: the control is loaded
// through the host, ticks are delivered on a fake clock, and the test drives the
// far end of the line (bytes, modem lines, errors, a device that vanishes).
#include <dlfcn.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <fstream>
#include "control/base/line_messages.h"
#include "control/serial/serial.h"
#include "platform/comm/comm.h"
#include "platform/vbhost/host.h"
#include "platform/win/winhooks.h"
#include "platform/win/winloop.h"
#include "tests/support/pty_pair.h"
#include "tests/support/tstcon_driver.h"

namespace {

class FakeClock : public win::Clock {
 public:
  uint32_t now = 100000;
  uint32_t step = 0;   // advanced by this much on every look
  uint32_t NowMs() override { return now += step; }
};

tt::WinDir& Dir() {
  static tt::WinDir dir;
  return dir;
}

void* Library() {
  static void* lib = [] {
    tt::WinDir& dir = Dir();
    dir.MapPort(1, "sim:serialsim");
    dir.MapPort(2, "sim:nosuchline");
    dir.MapPort(3, "sim:serialsim2");
    setenv("TARNWICK_WINDIR", dir.path().c_str(), 1);
    std::string error;
    HINSTANCE inst = vbhost::LoadControlLibrary(std::string(TARNWICK_LIB_DIR) + "/libquorrel.so", &error);
    EXPECT_TRUE(inst) << error;
    return dlopen((std::string(TARNWICK_LIB_DIR) + "/libquorrel.so").c_str(), RTLD_NOW | RTLD_NOLOAD);
  }();
  return lib;
}

class SimLineTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(Library());
    win::SetClock(&clock_);
    line_ = comm::CreateSimLine("serialsim");
    control_ = vbhost::CreateControl("VixComm", nullptr, false, 0, 0, 640, 400);
    ASSERT_NE(control_, 0u);
    window_ = HostControlWindow(control_);
    vbhost::SetEventHandler([this](HCTL c, const std::string& name) {
      if (name != "OnComm") return;
      vbhost::Value v;
      vbhost::GetProperty(c, "CommEvent", &v);
      events_.push_back(v.number);
      if (onEvent_) onEvent_(v.number);
    });
    ASSERT_EQ(Set("Interval", 55), 0);
  }
  void TearDown() override {
    onEvent_ = nullptr;
    if (vbhost::ControlExists(control_)) {
      if (Num("PortOpen")) Set("AutoProcess", 0);   // gives back a saved RThreshold
      vbhost::DestroyControl(control_);
    }
    Pump();
    vbhost::SetEventHandler(nullptr);
    comm::DestroySimLine(line_);
    win::SetClock(nullptr);
  }

  ERR Set(const char* name, int32_t n) { return vbhost::SetProperty(control_, name, vbhost::Value::Num(n)); }
  ERR SetText(const char* name, const std::string& s) {
    return vbhost::SetProperty(control_, name, vbhost::Value::Str(s));
  }
  int32_t Num(const char* name) {
    vbhost::Value v;
    EXPECT_EQ(vbhost::GetProperty(control_, name, &v), 0) << name;
    return v.number;
  }
  std::string Text(const char* name) {
    vbhost::Value v;
    EXPECT_EQ(vbhost::GetProperty(control_, name, &v), 0) << name;
    return v.text;
  }
  void Open() { ASSERT_EQ(Set("PortOpen", -1), 0); }
  void Pump() {
    MSG m;
    while (PeekMessage(&m, nullptr, 0, 0, PM_REMOVE)) {
      TranslateMessage(&m);
      DispatchMessage(&m);
    }
  }
  // Lets ms of fake time pass, running the message loop at every millisecond.
  void Advance(uint32_t ms) {
    for (uint32_t i = 0; i < ms; ++i) {
      clock_.now++;
      Pump();
    }
  }
  void Tick() { SendMessage(window_, WM_TIMER, 1, 0); }
  void Receive(const std::string& bytes) { comm::SimReceive(line_, bytes.data(), int(bytes.size())); }
  std::string Sent() {
    char buf[4096];
    int n = comm::SimTakeSent(line_, buf, sizeof buf);
    return std::string(buf, size_t(n > 0 ? n : 0));
  }

  FakeClock clock_;
  comm::SimLine* line_ = nullptr;
  HCTL control_ = 0;
  HWND window_ = nullptr;
  std::vector<int> events_;
  std::function<void(int)> onEvent_;
};

// ---- port state ------------------------------------------------------------------------

TEST_F(SimLineTest, DeviceControlBlockFollowsTheProperties) {
  ASSERT_EQ(SetText("Settings", "19200,e,7,2"), 0);
  ASSERT_EQ(Set("Handshaking", 2), 0);
  ASSERT_EQ(Set("RTSEnable", 0), 0);
  ASSERT_EQ(Set("DSRTimeout", 70000), 0);
  ASSERT_EQ(Set("CTSTimeout", 1500), 0);
  ASSERT_EQ(SetText("ParityReplace", "?x"), 0);
  ASSERT_EQ(Set("NullDiscard", -1), 0);
  ASSERT_EQ(Set("InBufferSize", 4000), 0);
  Open();
  DCB d = comm::SimLastState(line_);
  EXPECT_EQ(d.BaudRate, 19200);
  EXPECT_EQ(d.Parity, EVENPARITY);
  EXPECT_EQ(d.ByteSize, 7);
  EXPECT_EQ(d.StopBits, TWOSTOPBITS);
  EXPECT_EQ(d.CtsTimeout, 1500);
  EXPECT_EQ(d.DsrTimeout, 65535);   // capped
  EXPECT_EQ(d.RlsTimeout, 0);
  EXPECT_TRUE(d.fBinary);
  EXPECT_TRUE(d.fOutxCtsFlow);
  EXPECT_FALSE(d.fRtsflow);
  EXPECT_TRUE(d.fRtsDisable);
  EXPECT_TRUE(d.fOutxDsrFlow);
  EXPECT_FALSE(d.fOutX);
  EXPECT_FALSE(d.fInX);
  EXPECT_TRUE(d.fParity);
  EXPECT_TRUE(d.fPeChar);
  EXPECT_EQ(d.PeChar, '?');
  EXPECT_TRUE(d.fNull);
  EXPECT_FALSE(d.fDtrDisable);
  EXPECT_EQ(d.XonLim, 1000);
  EXPECT_EQ(d.XoffLim, 1000);
  EXPECT_EQ(d.XonChar, 0x11);
  EXPECT_EQ(d.XoffChar, 0x13);
  EXPECT_EQ(d.EofChar, 0x1A);

  // Changes while open reach the device at once.
  ASSERT_EQ(Set("Handshaking", 3), 0);
  ASSERT_EQ(SetText("ParityReplace", ""), 0);
  ASSERT_EQ(SetText("Settings", "115200"), 0);
  d = comm::SimLastState(line_);
  EXPECT_TRUE(d.fOutX && d.fInX && d.fOutxCtsFlow);
  EXPECT_FALSE(d.fParity || d.fPeChar);
  EXPECT_EQ(d.BaudRate, CBR_128000);
  EXPECT_EQ(Text("Settings"), "115200,e,7,2");
}

TEST_F(SimLineTest, RefusedPortStateGives380AndKeepsTheValues) {
  Open();
  comm::SimRefuseState(line_, true);
  EXPECT_EQ(SetText("Settings", "2400,o,8,1"), 380);
  EXPECT_EQ(Text("Settings"), "2400,o,8,1");
  EXPECT_EQ(Set("Handshaking", 1), 380);
  EXPECT_EQ(Num("Handshaking"), 1);
  comm::SimRefuseState(line_, false);
  EXPECT_EQ(Set("Handshaking", 0), 0);
}

TEST_F(SimLineTest, HandshakeLinesBreakAndClose) {
  Open();
  EXPECT_TRUE(comm::SimLineDtr(line_));
  ASSERT_EQ(Set("DTREnable", 0), 0);
  EXPECT_FALSE(comm::SimLineDtr(line_));
  ASSERT_EQ(Set("DTREnable", -1), 0);
  EXPECT_TRUE(comm::SimLineDtr(line_));
  ASSERT_EQ(Set("RTSEnable", 0), 0);
  EXPECT_FALSE(comm::SimLineRts(line_));
  ASSERT_EQ(Set("RTSEnable", -1), 0);
  EXPECT_TRUE(comm::SimLineRts(line_));
  ASSERT_EQ(Set("Break", -1), 0);
  EXPECT_TRUE(comm::SimLineBreak(line_));
  ASSERT_EQ(Set("Break", 0), 0);
  EXPECT_FALSE(comm::SimLineBreak(line_));

  ASSERT_EQ(Set("PortOpen", 0), 0);
  EXPECT_FALSE(comm::SimIsOpen(line_));
  EXPECT_FALSE(comm::SimLineDtr(line_));   // closing drops DTR
  EXPECT_EQ(Set("Break", -1), 0);          // nothing to do while closed
  EXPECT_EQ(Set("PortOpen", 0), 68);
}

TEST_F(SimLineTest, OpeningAMissingLineGives68) {
  ASSERT_EQ(Set("CommPort", 2), 0);
  EXPECT_EQ(Set("PortOpen", -1), 68);
  EXPECT_EQ(Num("PortOpen"), 0);
  EXPECT_EQ(Set("PortOpen", 0), 68);
}

// ---- events ------------------------------------------------------------------------------

TEST_F(SimLineTest, ErrorFlagsRaiseTheirEventsInOrder) {
  struct Case {
    uint16_t flags;
    std::vector<int> events;
  };
  const Case cases[] = {
      {CE_FRAME, {1004}},
      {CE_OVERRUN, {1006}},
      {CE_RXPARITY, {1009}},
      {CE_RXOVER, {1008}},
      {CE_CTSTO, {1002}},
      {CE_DSRTO, {1003}},
      {CE_RLSDTO, {1007}},
      {CE_TXFULL, {1010}},
      // a break is both an error flag and a line event
      {CE_BREAK, {1001, 1001}},
      {CE_RXPARITY | CE_RXOVER | CE_FRAME | CE_BREAK | CE_OVERRUN | CE_TXFULL | CE_CTSTO | CE_DSRTO | CE_RLSDTO,
       {1001, 1002, 1003, 1004, 1006, 1007, 1008, 1009, 1010, 1001}},
  };
  Open();
  Tick();
  events_.clear();
  for (const Case& c : cases) {
    comm::SimRaiseErrors(line_, c.flags);
    Tick();
    EXPECT_EQ(events_, c.events) << "flags 0x" << std::hex << c.flags;
    events_.clear();
  }
}

TEST_F(SimLineTest, LineChangesRaiseTheirEventsAndReadBack) {
  EXPECT_EQ(Num("CTSHolding"), 0);   // closed
  Open();
  Tick();
  events_.clear();

  comm::SimSetModemLines(line_, MSR_CTS);
  Tick();
  EXPECT_EQ(events_, std::vector<int>({3}));
  EXPECT_EQ(Num("CTSHolding"), -1);
  EXPECT_EQ(Num("DSRHolding"), 0);
  EXPECT_EQ(Num("CDHolding"), 0);
  events_.clear();

  comm::SimSetModemLines(line_, MSR_DSR | MSR_RLSD);   // CTS drops, DSR and carrier rise
  comm::SimRing(line_);
  Tick();
  EXPECT_EQ(events_, std::vector<int>({3, 4, 5, 6}));
  EXPECT_EQ(Num("CTSHolding"), 0);
  EXPECT_EQ(Num("DSRHolding"), -1);
  EXPECT_EQ(Num("CDHolding"), -1);
  events_.clear();

  Tick();   // the event word was cleared
  EXPECT_TRUE(events_.empty());

  // Everything at once: the error flags of the status first, then the event word.
  comm::SimSetModemLines(line_, MSR_CTS);
  comm::SimRing(line_);
  comm::SimRaiseErrors(line_, CE_FRAME | CE_BREAK | CE_RXPARITY);
  Tick();
  EXPECT_EQ(events_, std::vector<int>({1001, 1004, 1009, 3, 4, 5, 6, 1001}));
}

TEST_F(SimLineTest, ManualModeRaisesReceiveOnEveryTickDriverModeAtArrival) {
  ASSERT_EQ(Set("RThreshold", 3), 0);
  Open();
  Receive("abcd");
  Pump();
  EXPECT_TRUE(events_.empty());   // nothing before the tick
  Advance(55 * 4 + 10);
  EXPECT_EQ(events_, std::vector<int>(4, 2));
  EXPECT_EQ(Text("Input"), "abcd");
  events_.clear();
  Advance(55 * 2);
  EXPECT_TRUE(events_.empty());
  ASSERT_EQ(Set("PortOpen", 0), 0);

  ASSERT_EQ(Set("Notification", 1), 0);
  ASSERT_EQ(Set("Interval", 10000), 0);
  Open();
  Receive("xy");
  Pump();
  EXPECT_TRUE(events_.empty());   // below the threshold
  Receive("z");
  Pump();   // no time passes
  EXPECT_EQ(events_, std::vector<int>({2}));
}

TEST_F(SimLineTest, SendEventIsOneShotUntilTheQueueRefills) {
  ASSERT_EQ(Set("SThreshold", 4), 0);
  Open();
  comm::SimSetTransmitBlocked(line_, true);
  ASSERT_EQ(SetText("Output", "0123456789"), 0);
  Advance(55 * 2);
  EXPECT_TRUE(events_.empty());
  comm::SimSetTransmitBlocked(line_, false);
  EXPECT_EQ(Sent(), "0123456789");
  Advance(55 * 3);
  EXPECT_EQ(events_, std::vector<int>({1}));
}

// ---- reads and writes ------------------------------------------------------------------------

TEST_F(SimLineTest, ReadsTakeWhatTheLineDelivered) {
  EXPECT_EQ(SetText("Output", "x"), 68);
  Open();
  Receive(std::string("a\0b\x1a", 4));
  vbhost::Value v;
  ASSERT_EQ(vbhost::GetProperty(control_, "Input", &v), 0);
  EXPECT_EQ(v.text, std::string("a\0b\x1a", 4));
  EXPECT_EQ(events_, std::vector<int>({7}));   // the end-of-file byte, after the read
  events_.clear();

  // InTimeOut is 0: a line already queued is read whole, however slowly the read
  // runs (step 1: time passes at every look at the clock, as on a busy machine).
  for (uint32_t step : {0u, 1u}) {
    SCOPED_TRACE(step);
    clock_.step = step;
    Receive("AB\r\nC");
    EXPECT_EQ(Text("LineInput"), "AB");
    EXPECT_EQ(Num("InBufferCount"), 1);
    EXPECT_EQ(Text("Input"), "C");
    clock_.step = 0;
  }

  Receive("zz");
  ASSERT_EQ(Set("InBufferCount", 0), 0);
  EXPECT_EQ(Num("InBufferCount"), 0);
  EXPECT_EQ(Set("InBufferCount", 1), 380);
  EXPECT_TRUE(events_.empty());
}

TEST_F(SimLineTest, InputDuringAnotherInputGives68) {
  win::SetClock(nullptr);   // the read waits in real time
  ASSERT_EQ(Set("InputLen", 3), 0);
  ASSERT_EQ(Set("InTimeOut", 5000), 0);
  Open();
  ERR nested = -1;
  onEvent_ = [&](int code) {
    if (code != 3) return;
    vbhost::Value v;
    nested = vbhost::GetProperty(control_, "Input", &v);
    Receive("xyz");   // lets the outer read finish
  };
  static comm::SimLine* line;
  line = line_;
  SetTimer(nullptr, 77, 20, [](HWND, UINT, UINT id, uint32_t) {
    KillTimer(nullptr, id);
    comm::SimSetModemLines(line, MSR_CTS);
  });
  EXPECT_EQ(Text("Input"), "xyz");
  EXPECT_EQ(nested, 68);
}

// A port closed by a message handled while a read waits ends the read at once:
// Input without its data and the time-out event, LineInput with the line so far.
TEST_F(SimLineTest, ReadsEndAtOnceWhenThePortIsClosedUnderThem) {
  struct Case {
    const char* property;
    std::string result;
    std::vector<int> events;
  };
  for (const Case& k : {Case{"Input", "", {1005}}, Case{"LineInput", "ab", {}}}) {
    SCOPED_TRACE(k.property);
    ASSERT_EQ(Set("InputLen", 5), 0);
    ASSERT_EQ(Set("InTimeOut", 5000), 0);
    Open();
    Receive("ab");
    // Fake time passes as the read looks at it; a timer closes the port.
    static HCTL control;
    static bool closed;
    control = control_;
    closed = false;
    ASSERT_NE(SetTimer(nullptr, 0, 20,
                       [](HWND, UINT, UINT id, uint32_t) {
                         KillTimer(nullptr, id);
                         closed = vbhost::SetProperty(control, "PortOpen", vbhost::Value::Num(0)) == 0;
                       }),
              0u);
    const uint32_t start = clock_.now;
    clock_.step = 1;
    EXPECT_EQ(Text(k.property), k.result);
    clock_.step = 0;
    EXPECT_LT(clock_.now - start, 1000u) << "the read waited out its time-out";
    EXPECT_TRUE(closed);
    EXPECT_EQ(events_, k.events);
    EXPECT_EQ(Num("PortOpen"), 0);
    events_.clear();
  }
}

TEST_F(SimLineTest, ExportsReadAndWriteTheQueues) {
  void* lib = Library();
  auto comInput = reinterpret_cast<uint16_t (*)(HWND, uint8_t*, uint16_t)>(dlsym(lib, "COMINPUT"));
  auto comOutput = reinterpret_cast<int16_t (*)(HWND, const uint8_t*, uint16_t)>(dlsym(lib, "COMOUTPUT"));
  ASSERT_TRUE(comInput && comOutput);
  uint8_t buf[16];
  EXPECT_EQ(comOutput(window_, reinterpret_cast<const uint8_t*>("hi"), 2), 0);   // closed
  EXPECT_EQ(comInput(window_, buf, sizeof buf), 0);

  ASSERT_EQ(Set("OutBufferSize", 8), 0);
  Open();
  EXPECT_EQ(comOutput(window_, reinterpret_cast<const uint8_t*>("hi"), 2), 0);
  EXPECT_EQ(Sent(), "hi");
  Receive("xyz");
  ASSERT_EQ(comInput(window_, buf, 2), 2);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(buf), 2), "xy");
  EXPECT_EQ(SendMessage(window_, 0x0F00, sizeof buf, LPARAM(buf)), 1);
  EXPECT_EQ(buf[0], 'z');
  EXPECT_EQ(SendMessage(window_, 0x0F01, 3, LPARAM("abc")), 0);
  EXPECT_EQ(Sent(), "abc");

  comm::SimSetTransmitBlocked(line_, true);
  events_.clear();
  EXPECT_EQ(comOutput(window_, reinterpret_cast<const uint8_t*>("0123456789"), 10), -1);
  EXPECT_EQ(events_, std::vector<int>({1010}));
}

TEST_F(SimLineTest, FullTransmitQueueIsReportedNotHidden) {
  ASSERT_EQ(Set("OutBufferSize", 8), 0);
  Open();
  comm::SimSetTransmitBlocked(line_, true);
  EXPECT_EQ(SetText("Output", "0123456789abcdef"), 0);
  EXPECT_EQ(events_, std::vector<int>({1010}));
}

TEST_F(SimLineTest, VanishedDeviceGivesErrorEventsAndStillCloses) {
  ASSERT_EQ(Set("RThreshold", 1), 0);
  Open();
  Receive("ok");
  comm::SimFail(line_);
  Advance(55 * 3);
  events_.clear();
  EXPECT_EQ(SetText("Output", "hello"), 0);
  ASSERT_FALSE(events_.empty());
  for (int e : events_) EXPECT_GE(e, 1001) << "an error event";
  vbhost::Value v;
  EXPECT_EQ(vbhost::GetProperty(control_, "Input", &v), 0);
  EXPECT_EQ(Set("PortOpen", 0), 0);
  EXPECT_EQ(Num("PortOpen"), 0);
}

// A line that tells every change through its descriptor (a pseudo-terminal):
// a tick that finds nothing leaves the loop nothing to wake for, and what comes
// next (bytes, the line going) is still served on the tick's time.
TEST_F(SimLineTest, TheTickSleepsOnAQuietPseudoTerminalAndWakesForNews) {
  auto pty = std::make_unique<tt::PtyPair>(tt::PtyPair::Slave::Released);
  Dir().MapPort(4, pty->slavePath());
  ASSERT_EQ(Set("CommPort", 4), 0);
  ASSERT_EQ(Set("RThreshold", 1), 0);
  Open();
  Advance(60);   // the first tick finds nothing
  EXPECT_EQ(win::NextTimerDueIn(), -1) << "a quiet line's tick is asleep";
  pty->Write("hi");
  for (int i = 0; i < 200 && (Pump(), win::NextTimerDueIn() == -1); ++i) win::WaitForWork(10);
  EXPECT_TRUE(events_.empty()) << "the tick serves what came, not the notification";
  EXPECT_GE(win::NextTimerDueIn(), 0);
  Advance(55);
  EXPECT_EQ(events_, std::vector<int>({2})) << "one tick, one event: the bytes wait unread";
  EXPECT_EQ(Text("Input"), "hi");
  Advance(110);
  EXPECT_EQ(win::NextTimerDueIn(), -1) << "read, and asleep again";
  events_.clear();
  pty.reset();   // the far end goes
  for (int i = 0; i < 200 && (Pump(), win::NextTimerDueIn() == -1); ++i) win::WaitForWork(10);
  Advance(55);
  EXPECT_NE(std::find(events_.begin(), events_.end(), int(COMEVT_CDTO)), events_.end()) << "the carrier is lost";
  EXPECT_EQ(Set("PortOpen", 0), 0);
  ASSERT_EQ(Set("CommPort", 1), 0);
}

// ---- the automatic processing loop ---------------------------------------------------------------

class AutoProcessTest : public SimLineTest {
 protected:
  void SetUp() override {
    SimLineTest::SetUp();
    ASSERT_EQ(Set("Emulation", 1), 0);
    ASSERT_EQ(Set("AutoProcess", 1), 0);
    Pump();   // the repaint after showing the window
  }
};

TEST_F(AutoProcessTest, DrainsTheQueueInChunksOf256InOneCall) {
  Open();
  // Every chunk starts with an end-of-file byte, so each read raises one event.
  std::string data;
  for (int k = 0; k < 4; ++k) {
    data += '\x1a';
    data += std::string(k < 3 ? 255 : 231, char('A' + k));
  }
  ASSERT_EQ(data.size(), 1000u);
  Receive(data);
  MSG arrival;   // the tick finds the bytes, with no message waiting: not even the arrival's own
  while (PeekMessage(&arrival, nullptr, WM_COMMNOTIFY, WM_COMMNOTIFY, PM_REMOVE)) {
  }
  std::vector<int> waiting;
  std::vector<std::string> screens;
  onEvent_ = [&](int code) {
    waiting.push_back(Num("InBufferCount"));
    screens.push_back(Text("Text"));
  };
  Tick();
  EXPECT_EQ(waiting, std::vector<int>({744, 488, 232, 0}));
  ASSERT_EQ(screens.size(), 4u);
  for (int k = 0; k < 4; ++k) {
    EXPECT_EQ(screens[k].find(char('A' + k)), std::string::npos) << "chunk " << k << " shown before its event";
    if (k > 0) {
      EXPECT_NE(screens[k].find(char('A' + k - 1)), std::string::npos) << "chunk " << k - 1;
    }
  }
  EXPECT_NE(Text("Text").find('D'), std::string::npos);
  EXPECT_EQ(events_, std::vector<int>(4, 7));
}

// Each row keeps the time its first byte arrived, on the screen and in the
// scroll-back as rows move up, against the test's clock; the capture file
// gets the same times at the start of each line.
TEST_F(AutoProcessTest, RowsKeepTheTimeTheirFirstByteArrived) {
  ASSERT_EQ(Set("Rows", 3), 0);
  ASSERT_EQ(Set("ScrollRows", 10), 0);
  Open();
  RowTimesQuery q;
  SendMessage(window_, CM_ROWTIMES, 0, LPARAM(&q));
  const uint32_t opened = q.openTick;
  EXPECT_NE(opened, 0u);
  auto times = [&] {
    std::vector<int32_t> out(13);
    std::vector<uint32_t> ticks(13);
    RowTimesQuery rq;
    rq.first = -10;
    rq.count = 13;
    rq.ticks = ticks.data();
    SendMessage(window_, CM_ROWTIMES, 0, LPARAM(&rq));
    for (size_t i = 0; i < ticks.size(); ++i) out[i] = ticks[i] ? int32_t(ticks[i] - opened) : -1;
    return out;   // ms since the opening, -1 for none; scroll-back first
  };
  const std::string log = tt::WinDir().path() + "-stamps.log";
  ASSERT_EQ(Set("CaptureMode", 0), 0);   // standard: the bytes as shown
  SendMessage(window_, CM_CAPTURESTAMPS, 1, 0);
  ASSERT_EQ(SetText("CaptureFilename", log), 0);

  clock_.now += 250;
  Receive("one\r\ntw");
  Tick();
  clock_.now += 1000;
  Receive("o\r\nthree\r\nfour");   // "two" keeps the time of its first byte
  Tick();
  EXPECT_EQ(times(), (std::vector<int32_t>{-1, -1, -1, -1, -1, -1, -1, -1, -1, 250, 250, 1250, 1250}));
  clock_.now += 40;
  Receive("\r\nfive\r\n");
  Tick();
  EXPECT_EQ(times(), (std::vector<int32_t>{-1, -1, -1, -1, -1, -1, -1, 250, 250, 1250, 1250, 1290, -1}));
  ASSERT_EQ(SetText("CaptureFilename", ""), 0);

  std::ifstream in(log);
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  std::remove(log.c_str());
  ASSERT_EQ(lines.size(), 5u);
  const char* words[] = {"one", "two", "three", "four", "five"};
  const int at[] = {250, 250, 1250, 1250, 1290};
  auto ms = [](const std::string& line) {   // milliseconds of the day from "YYYY-MM-DDTHH:MM:SS.mmm+hh:mm "
    return ((std::stoi(line.substr(11, 2)) * 60 + std::stoi(line.substr(14, 2))) * 60 + std::stoi(line.substr(17, 2))) *
               1000 +
           std::stoi(line.substr(20, 3));
  };
  for (size_t i = 0; i < lines.size(); ++i) {
    SCOPED_TRACE(lines[i]);
    ASSERT_GE(lines[i].size(), 31u);
    EXPECT_EQ(lines[i][4], '-');
    EXPECT_EQ(lines[i][10], 'T');
    EXPECT_EQ(lines[i][19], '.');
    EXPECT_EQ(lines[i][26], ':');
    EXPECT_EQ(lines[i].substr(30, strlen(words[i])), words[i]);
    EXPECT_EQ((ms(lines[i]) - ms(lines[0]) + 86400000) % 86400000, at[i] - at[0]);
  }
}

TEST_F(AutoProcessTest, PendingMessageStopsAfterOneChunk) {
  Open();
  Receive(std::string(300, 'q'));
  PostMessage(window_, WM_USER + 5, 0, 0);
  Tick();
  EXPECT_EQ(Num("InBufferCount"), 44);
  Pump();   // the message, then the rest at once: no tick has come
  EXPECT_EQ(Num("InBufferCount"), 0);
  const std::string shown = Text("Text");
  EXPECT_EQ(std::count(shown.begin(), shown.end(), 'q'), 300);
  Tick();
  EXPECT_EQ(Num("InBufferCount"), 0);
}

// A timer of someone else's is retrieved after every posted message: the flood
// goes on right after it, still without waiting for the tick.
TEST_F(AutoProcessTest, FloodStoppedByAnotherTimerGoesOnAfterIt) {
  Open();
  static int fired;
  fired = 0;
  UINT other = SetTimer(nullptr, 0, 5, [](HWND, UINT, UINT id, uint32_t) {
    ++fired;
    KillTimer(nullptr, id);
  });
  ASSERT_NE(other, 0u);
  clock_.now += 5;
  Receive(std::string(600, 't'));
  Tick();
  EXPECT_EQ(Num("InBufferCount"), 600 - 256);
  Advance(3);   // far from the next tick
  EXPECT_EQ(fired, 1);
  EXPECT_EQ(Num("InBufferCount"), 0);
}

// Polling, whatever arrives between ticks is shown at once, a typed key's echo
// as much as a flood's worth, without a tick; a flood that ran the queue dry goes
// on when more arrives. No receive event is raised for any of it.
TEST_F(AutoProcessTest, ManualModeShowsEachArrivalWithoutWaitingForTheTick) {
  ASSERT_EQ(Set("InBufferSize", 2048), 0);
  Open();
  for (const std::string& arrival :
       {std::string("k"), std::string(300, 'f'), std::string("calm"), std::string(1100, 'g'), std::string("more")}) {
    Receive(arrival);
    Pump();   // no time passes
    EXPECT_EQ(Num("InBufferCount"), 0) << arrival.size() << " bytes left for the tick";
    EXPECT_NE(Text("Text").find(arrival.substr(0, 4)), std::string::npos) << arrival.substr(0, 4);
  }
  EXPECT_TRUE(events_.empty());
}

// A flood the loop shows in Emulation 5 is drawn at most once a frame, not chunk
// by chunk; what the last frame left is drawn when the loop stops, so that the
// window shows what the screen holds (no time passes here: nothing is drawn
// before the loop ends).
TEST_F(AutoProcessTest, AFloodInEmulationFiveIsAllDrawnWhenTheLoopStops) {
  ASSERT_EQ(Set("Emulation", 5), 0);
  ASSERT_EQ(Set("InBufferSize", 4096), 0);
  ASSERT_EQ(Set("Rows", 4), 0);
  ASSERT_EQ(Set("Columns", 40), 0);
  Open();
  Pump();
  std::string data;   // the rows the window shows, written over and over, across many chunks, never scrolled
  for (int k = 0; k < 64; ++k)
    data += "\x1b[" + std::to_string(k % 4 + 1) + ";1Hrow " + std::to_string(k) + " " +
            std::string(size_t(k % 20), '*') + "\x1b[K";
  data.append((256 - data.size() % 256) % 256, '\0');   // the last chunk is full: the loop ends on an empty read
  ASSERT_GT(data.size(), 4 * 256u);
  Receive(data);
  win::ClearOps(window_);
  Pump();
  EXPECT_EQ(Num("InBufferCount"), 0);
  std::vector<std::string> drawn(4);   // the last text drawn from the start of each row
  for (const win::DrawOp& op : win::WindowSurface(window_)->ops) {
    const int height = op.rect.bottom - op.rect.top;
    if (op.kind == win::DrawOp::Text && op.x == 0 && height > 0 && op.y / height < 4)
      drawn[size_t(op.y / height)] = op.chars.substr(0, op.chars.find_last_not_of(' ') + 1);
  }
  std::vector<std::string> screen;
  const std::string text = Text("Text");
  for (size_t at = 0; at < text.size();) {
    const size_t end = text.find("\r\n", at);
    screen.push_back(text.substr(at, end - at));
    at = end + 2;
  }
  ASSERT_EQ(screen.size(), 4u);
  EXPECT_EQ(drawn, screen);
  EXPECT_EQ(screen[3], "row 63 " + std::string(3, '*'));
}

// A refused answer raises an event whose handler runs a second control's loop
// while the first is still parsing its chunk: each keeps its own bytes.
TEST_F(AutoProcessTest, AnotherControlsLoopInsideAnEventLeavesTheChunkAlone) {
  comm::SimLine* other = comm::CreateSimLine("serialsim2");
  HCTL second = vbhost::CreateControl("VixComm", nullptr, false, 0, 0, 640, 400);
  ASSERT_NE(second, 0u);
  auto setSecond = [&](const char* name, int32_t v) {
    return vbhost::SetProperty(second, name, vbhost::Value::Num(v));
  };
  ASSERT_EQ(setSecond("Emulation", 1), 0);
  ASSERT_EQ(setSecond("CommPort", 3), 0);
  ASSERT_EQ(setSecond("AutoProcess", 1), 0);
  ASSERT_EQ(setSecond("PortOpen", -1), 0);

  ASSERT_EQ(Set("Emulation", 4), 0);
  ASSERT_EQ(Set("OutBufferSize", 2), 0);
  Open();
  comm::SimSetTransmitBlocked(line_, true);   // the cursor report cannot be sent
  int runs = 0;
  onEvent_ = [&](int code) {
    if (code == 1010 && runs++ == 0) SendMessage(HostControlWindow(second), WM_TIMER, 1, 0);
  };
  comm::SimReceive(other, std::string(200, 'x').data(), 200);
  Receive("\x1b[6n" + std::string(100, 'a'));
  Tick();
  EXPECT_EQ(runs, 1);
  vbhost::Value v;
  ASSERT_EQ(vbhost::GetProperty(second, "Text", &v), 0);
  EXPECT_NE(v.text.find("xxxx"), std::string::npos) << "the second control's loop ran";
  const std::string shown = Text("Text");
  EXPECT_EQ(shown.find('x'), std::string::npos) << shown;
  EXPECT_EQ(std::count(shown.begin(), shown.end(), 'a'), 100) << shown;

  vbhost::DestroyControl(second);
  comm::DestroySimLine(other);
}

TEST_F(AutoProcessTest, EndOfFileEventsComeBeforeTheChunkIsShown) {
  Open();
  std::vector<std::string> screens;
  onEvent_ = [&](int) { screens.push_back(Text("Text")); };
  Receive("left\x1amiddle\x1aright");
  Tick();
  EXPECT_EQ(events_, std::vector<int>({7, 7}));
  ASSERT_EQ(screens.size(), 2u);
  for (auto& s : screens) EXPECT_EQ(s.find("left"), std::string::npos);
  EXPECT_NE(Text("Text").find("right"), std::string::npos);
}

TEST_F(AutoProcessTest, ReplacesTheReceiveEventAndHoldsRThresholdAt64) {
  ASSERT_EQ(Set("AutoProcess", 0), 0);
  ASSERT_EQ(Set("RThreshold", 1), 0);
  Open();
  ASSERT_EQ(Set("AutoProcess", 1), 0);
  EXPECT_EQ(Num("RThreshold"), 64);
  Receive("shown");
  Advance(55 * 3);
  EXPECT_TRUE(events_.empty());
  EXPECT_NE(Text("Text").find("shown"), std::string::npos);

  ASSERT_EQ(Set("Interval", 30), 0);
  EXPECT_EQ(Num("RThreshold"), 64);
  ASSERT_EQ(Set("AutoProcess", 0), 0);
  EXPECT_EQ(Num("RThreshold"), 1);
}

TEST_F(AutoProcessTest, DriverModeRestartsTheSafetyTimerAfterEveryLoop) {
  ASSERT_EQ(Set("Notification", 1), 0);
  Open();
  Receive(std::string(100, 'n'));
  Pump();   // the driver's notification runs the loop
  EXPECT_EQ(Num("InBufferCount"), 0);
  EXPECT_EQ(win::NextTimerDueIn(), 300);
  SendMessage(window_, WM_COMMNOTIFY, WPARAM(Num("CommID")), CN_RECEIVE);
  EXPECT_EQ(win::NextTimerDueIn(), 300);
  Advance(100);
  SendMessage(window_, WM_COMMNOTIFY, WPARAM(Num("CommID")), CN_RECEIVE);
  EXPECT_EQ(win::NextTimerDueIn(), 300);
}

}   // namespace
