// The driver on a real tty: COM1 is the slave of a pseudo-terminal pair whose
// master the test holds, and whose kept slave descriptor shows the termios
// state the driver applied.
#include <fcntl.h>
#include <pwd.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <signal.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "platform/comm/tests/loop.h"
#include "platform/comm/tty.h"
#include "platform/win/backend.h"
#include "tests/support/pty_pair.h"

using commtest::Dir;

namespace {

DCB Line(int id, uint16_t rate, uint8_t bits, uint8_t parity, uint8_t stop) {
  DCB d{};
  d.Id = uint8_t(id);
  d.BaudRate = rate;
  d.ByteSize = bits;
  d.Parity = parity;
  d.StopBits = stop;
  d.fBinary = 1;
  d.XonChar = 0x11;
  d.XoffChar = 0x13;
  return d;
}

class TtyPortTest : public ::testing::Test {
 protected:
  void SetUp() override { Open(4096, 4096); }
  void TearDown() override {
    if (id_ >= 0) {
      EXPECT_EQ(CloseComm(id_), 0);
    }
  }
  void Open(uint16_t in, uint16_t out) {
    if (id_ >= 0) CloseComm(id_);
    Dir().MapPort(1, pair_->slavePath());
    id_ = OpenComm("COM1", in, out);
    ASSERT_EQ(id_, 0);
  }
  termios Applied() {
    termios t{};
    EXPECT_EQ(tcgetattr(pair_->slaveFd(), &t), 0);
    return t;
  }
  // Writes a pattern until the kernel stops taking it and the driver queues some.
  std::string FillUntilQueued() {
    std::string sent;
    for (int round = 0; round < 40; ++round) {
      std::string chunk(8000, '\0');
      for (size_t i = 0; i < chunk.size(); ++i) chunk[i] = char((sent.size() + i) * 7 + round);
      EXPECT_EQ(WriteComm(id_, chunk.data(), int(chunk.size())), int(chunk.size()));
      sent += chunk;
      COMSTAT st;
      GetCommError(id_, &st);
      if (st.cbOutQue > 0) break;
    }
    return sent;
  }
  // What the master has now, without waiting.
  std::string FromMaster() {
    std::string got;
    char buf[4096];
    for (ssize_t n; (n = read(pair_->master(), buf, sizeof buf)) > 0;) got.append(buf, size_t(n));
    return got;
  }
  // Reads want bytes piece bytes at a time while the loop runs.
  std::string ReadInPieces(size_t want, int piece) {
    std::string got;
    commtest::RunLoopUntil([&] {
      char buf[64];
      int n = ReadComm(id_, buf, std::min(piece, int(sizeof buf)));
      if (n > 0) got.append(buf, size_t(n));
      return got.size() >= want;
    });
    return got;
  }
  int Pending(COMSTAT* st = nullptr) {
    COMSTAT s;
    int flags = GetCommError(id_, &s);
    if (st) *st = s;
    return flags;
  }

  std::unique_ptr<tt::PtyPair> pair_ = std::make_unique<tt::PtyPair>();
  int id_ = -1;
};

TEST_F(TtyPortTest, SetCommStateConfiguresTheLine) {
  struct Case {
    const char* what;
    DCB dcb;
    speed_t speed;
    tcflag_t cflag;   // expected among CSIZE PARENB PARODD CMSPAR CSTOPB CRTSCTS
    tcflag_t iflag;   // expected among INPCK PARMRK IXON IXOFF
  };
  DCB flow = Line(0, 19200, 8, NOPARITY, ONESTOPBIT);
  flow.fOutxCtsFlow = 1;
  flow.fOutX = flow.fInX = 1;
  DCB checked = Line(0, 2400, 8, EVENPARITY, ONESTOPBIT);
  checked.fParity = 1;
  const Case cases[] = {
      {"9600,n,8,1", Line(0, 9600, 8, NOPARITY, ONESTOPBIT), B9600, CS8, 0},
      {"115200 code,o,7,2", Line(0, CBR_128000, 7, ODDPARITY, TWOSTOPBITS), B115200, CS7 | PARENB | PARODD | CSTOPB, 0},
      {"38400 code", Line(0, CBR_38400, 8, NOPARITY, ONESTOPBIT), B38400, CS8, 0},
      {"230400 code,m", Line(0, CBR_256000, 8, MARKPARITY, ONESTOPBIT), B230400, CS8 | PARENB | CMSPAR | PARODD, 0},
      {"300,s,6", Line(0, 300, 6, SPACEPARITY, ONESTOPBIT), B300, CS6 | PARENB | CMSPAR, 0},
      {"1.5 stop bits with 5 bits", Line(0, 1200, 5, NOPARITY, ONE5STOPBITS), B1200, CS5 | CSTOPB, 0},
      {"1.5 stop bits with 8 bits", Line(0, 1200, 8, NOPARITY, ONE5STOPBITS), B1200, CS8 | CSTOPB, 0},
      {"flow control", flow, B19200, CS8 | CRTSCTS, IXON | IXOFF},
      {"parity checked", checked, B2400, CS8 | PARENB, INPCK | PARMRK},
  };
  const tcflag_t cmask = CSIZE | PARENB | PARODD | CMSPAR | CSTOPB | CRTSCTS;
  const tcflag_t imask = INPCK | PARMRK | IXON | IXOFF;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The line as built for a serial port...
    termios built{};
    comm::impl::MakeLine(&built, c.dcb);
    EXPECT_EQ(built.c_cflag & cmask, c.cflag);
    EXPECT_EQ(built.c_iflag & imask, c.iflag);

    // ...and as applied to the pseudo-terminal, which keeps everything but the
    // byte size and parity enable (it is always 8 bits without parity).
    ASSERT_EQ(SetCommState(&c.dcb), 0);
    termios t = Applied();
    EXPECT_EQ(cfgetospeed(&t), c.speed);
    EXPECT_EQ(t.c_cflag & cmask & ~(CSIZE | PARENB), c.cflag & ~(CSIZE | PARENB));
    EXPECT_EQ(t.c_iflag & imask, c.iflag);
    EXPECT_TRUE(t.c_cflag & CREAD);
    EXPECT_FALSE(t.c_lflag & (ICANON | ECHO | ISIG));   // raw
    EXPECT_FALSE(t.c_oflag & OPOST);
    DCB back{};
    ASSERT_EQ(GetCommState(id_, &back), 0);
    EXPECT_EQ(back.BaudRate, c.dcb.BaudRate);
    EXPECT_EQ(back.ByteSize, c.dcb.ByteSize);
  }

  // A speed without a termios constant goes through the custom-speed path.
  DCB odd = Line(0, 14400, 8, NOPARITY, ONESTOPBIT);
  ASSERT_EQ(SetCommState(&odd), 0);
  EXPECT_EQ(comm::impl::GetCustomSpeed(pair_->slaveFd()), 14400u);
}

// A serial line has no program to tell the screen size: its window size stays.
TEST_F(TtyPortTest, ScreenSizeLeavesASerialLineAlone) {
  winsize before{}, after{};
  ASSERT_EQ(ioctl(pair_->slaveFd(), TIOCGWINSZ, &before), 0);
  EXPECT_EQ(SetCommScreenSize(id_, 40, 132), -1);
  ASSERT_EQ(ioctl(pair_->slaveFd(), TIOCGWINSZ, &after), 0);
  EXPECT_EQ(after.ws_row, before.ws_row);
  EXPECT_EQ(after.ws_col, before.ws_col);
}

TEST_F(TtyPortTest, RefusedStatesLeaveTheLineAsItWas) {
  DCB good = Line(0, 2400, 7, ODDPARITY, TWOSTOPBITS);
  ASSERT_EQ(SetCommState(&good), 0);
  const DCB bad[] = {
      Line(0, 9600, 4, NOPARITY, ONESTOPBIT),                                             // no 4-bit bytes
      Line(0, 0, 8, NOPARITY, ONESTOPBIT),                                                // speed 0 would hang up
      Line(0, 0xFF10, 8, NOPARITY, ONESTOPBIT),                                           // no such rate code
      Line(0, 9600, 8, 7, ONESTOPBIT),          Line(5, 9600, 8, NOPARITY, ONESTOPBIT),   // a port that is not open
  };
  for (const DCB& d : bad) {
    EXPECT_LT(SetCommState(&d), 0) << int(d.ByteSize) << " " << d.BaudRate;
    termios t = Applied();
    EXPECT_EQ(t.c_cflag & (CSTOPB | PARODD), CSTOPB | PARODD);
    EXPECT_EQ(cfgetospeed(&t), B2400);
  }
}

TEST_F(TtyPortTest, BytesPassBothWaysUnchanged) {
  const std::string in("a\0b\xff\r\n\x1a", 7);
  pair_->Write(in);
  EXPECT_EQ(commtest::ReadPort(id_, in.size()), in);

  const std::string out("x\0y\xff\n", 5);
  ASSERT_EQ(WriteComm(id_, out.data(), int(out.size())), int(out.size()));
  EXPECT_EQ(pair_->Read(out.size()), out);
}

TEST_F(TtyPortTest, ParityMarksAndNulBytesAreHandledOnInput) {
  DCB d = Line(0, 9600, 8, EVENPARITY, ONESTOPBIT);
  d.fParity = 1;
  d.fPeChar = 1;
  d.PeChar = '?';
  d.fNull = 1;
  ASSERT_EQ(SetCommState(&d), 0);
  // The line discipline doubles a real \377 under PARMRK; the caller must see one.
  pair_->Write(std::string("A\xff\0B\xff", 5));
  EXPECT_EQ(commtest::ReadPort(id_, 3),
            "A\xff"
            "B\xff");

  // Through a small queue the doubled \377 and the dropped NULs fall on every
  // position of the reads, so a pair is often split between two of them.
  Open(16, 64);
  ASSERT_EQ(SetCommState(&d), 0);
  std::string sent, want;
  for (int i = 0; i < 300; ++i) {
    const char c = i % 5 == 0 ? '\xff' : i % 7 == 0 ? '\0' : char('a' + i % 26);
    sent += c;
    if (c != '\0') want += c;
  }
  pair_->Write(sent);
  EXPECT_EQ(ReadInPieces(want.size(), 7), want);
  EXPECT_EQ(Pending(), 0);
}

TEST_F(TtyPortTest, LargeWritesAreQueuedAndDrainedByTheLoop) {
  Open(4096, 60000);
  std::string sent = FillUntilQueued();
  COMSTAT st;
  EXPECT_EQ(Pending(&st), 0);
  ASSERT_GT(st.cbOutQue, 0);

  // A write one byte larger than the room left is refused whole. The kernel may
  // take more of the queue between the status and the write (the pty moves its
  // buffer on asynchronously); a write that then fits is sent like any other.
  bool refused = false;
  for (int attempt = 0; attempt < 20 && !refused; ++attempt) {
    ASSERT_EQ(Pending(&st), 0);
    std::string more(60000 - st.cbOutQue + 1, char('A' + attempt));
    const int written = WriteComm(id_, more.data(), int(more.size()));
    refused = written < 0;
    if (refused) {
      EXPECT_EQ(Pending(), CE_TXFULL);
    } else {
      ASSERT_EQ(written, int(more.size()));
      sent += more;
    }
  }
  ASSERT_TRUE(refused);

  std::string got;
  commtest::RunLoopUntil(
      [&] {
        got += FromMaster();
        return got.size() >= sent.size();
      },
      10000);
  got += pair_->Drain(50);
  EXPECT_TRUE(got == sent) << "got " << got.size() << " of " << sent.size() << " bytes";
  EXPECT_EQ(Pending(&st), 0);
  EXPECT_EQ(st.cbOutQue, 0);
}

TEST_F(TtyPortTest, FullReceiveQueueLeavesTheRestInTheKernel) {
  Open(16, 64);
  std::string data;
  for (int i = 0; i < 200; ++i) data += char('0' + i % 64);
  pair_->Write(data);
  COMSTAT st;
  ASSERT_TRUE(commtest::RunLoopUntil([&] { return Pending(&st) == 0 && st.cbInQue == 16; }));
  commtest::RunLoopFor(30);
  EXPECT_EQ(Pending(&st), 0);   // no overflow on a real line
  EXPECT_EQ(st.cbInQue, 16);
  // Pieces that do not divide the queue make each refill wrap around its end.
  EXPECT_EQ(ReadInPieces(data.size(), 7), data);
}

TEST_F(TtyPortTest, ArrivingBytesNotifyOnceUntilThePortIsQueried) {
  commtest::Sink sink;
  ASSERT_TRUE(EnableCommNotification(id_, sink.hwnd(), 4, -1));
  pair_->Write("abc");
  commtest::RunLoopFor(50);
  EXPECT_TRUE(sink.notices.empty());   // below the threshold
  pair_->Write("d");
  ASSERT_TRUE(commtest::RunLoopUntil([&] { return !sink.notices.empty(); }, 1000));
  EXPECT_EQ(sink.notices[0].id, id_);
  EXPECT_EQ(sink.notices[0].flags, CN_RECEIVE);

  pair_->Write("efgh");
  commtest::RunLoopFor(50);
  EXPECT_EQ(sink.notices.size(), 1u);   // not queried since

  char buf[16];
  EXPECT_EQ(ReadComm(id_, buf, sizeof buf), 8);
  pair_->Write("ijkl");
  ASSERT_TRUE(commtest::RunLoopUntil([&] { return sink.notices.size() == 2; }, 1000));

  // The transmit side: the queue drained down to the threshold.
  sink.notices.clear();
  Open(64, 30000);
  ASSERT_TRUE(EnableCommNotification(id_, sink.hwnd(), -1, 0));
  FillUntilQueued();
  std::string got;
  ASSERT_TRUE(commtest::RunLoopUntil(
      [&] {
        got += FromMaster();
        return !sink.notices.empty();
      },
      5000));
  EXPECT_EQ(sink.notices[0].flags, CN_TRANSMIT);
  COMSTAT st;
  GetCommError(id_, &st);
  EXPECT_EQ(st.cbOutQue, 0);
}

TEST_F(TtyPortTest, PseudoTerminalHasNoModemLines) {
  uint16_t* word = SetCommEventMask(id_, 0x34F8);
  ASSERT_NE(word, nullptr);
  EXPECT_EQ(reinterpret_cast<uint8_t*>(word)[COMM_MSR_OFFSET], 0);
  EXPECT_EQ(EscapeCommFunction(id_, SETDTR), 0);
  EXPECT_EQ(EscapeCommFunction(id_, CLRRTS), 0);
  EXPECT_LT(EscapeCommFunction(id_, 99), 0);
  EXPECT_EQ(GetCommEventMask(id_, 0xFFFF), 0);
}

TEST_F(TtyPortTest, VanishedDeviceFailsCleanly) {
  pair_->Write("kept");
  ASSERT_TRUE(commtest::RunLoopUntil([&] {
    COMSTAT st;
    GetCommError(id_, &st);
    return st.cbInQue == 4;
  }));
  pair_.reset();   // the far end goes away: the slave hangs up
  ASSERT_TRUE(commtest::RunLoopUntil([&] { return (Pending() & CE_IOE) == CE_IOE; }));
  EXPECT_EQ(Pending() & CE_IOE, CE_IOE);   // a state, reported until closed
  EXPECT_LT(WriteComm(id_, "x", 1), 0);
  char buf[8];
  EXPECT_EQ(ReadComm(id_, buf, sizeof buf), 4);   // what had arrived is not lost
  EXPECT_EQ(ReadComm(id_, buf, sizeof buf), 0);
  EXPECT_TRUE(win::DescriptorWatches().empty());   // nothing left for poll to spin on
}

// ---- opening --------------------------------------------------------------------------

TEST(OpenCommTest, RefusesWhatIsNoUsablePort) {
  tt::PtyPair pair;
  const std::string file = Dir().path() + "/plain-file";
  Dir().Write("plain-file", "not a tty");
  Dir().MapPort(1, pair.slavePath());
  Dir().MapPort(2, pair.slavePath());   // the same device again
  Dir().MapPort(3, "/dev/does-not-exist");
  Dir().MapPort(4, file);
  Dir().MapPort(5, "sim:no-such-line");
  Dir().MapPort(6, "  ");   // blank: the default device
  ASSERT_EQ(OpenComm("com1", 64, 64), 0);

  const struct {
    const char* name;
    int result;
  } cases[] = {
      {"COM1", IE_OPEN},  {"COM2", IE_OPEN},    {"COM3", IE_BADID}, {"COM4", IE_BADID},
      {"COM5", IE_BADID}, {"COM0", IE_BADID},   {"COM", IE_BADID},  {"COM1x", IE_BADID},
      {"LPT1", IE_BADID}, {"COM999", IE_BADID}, {"", IE_BADID},
  };
  for (const auto& c : cases) EXPECT_EQ(OpenComm(c.name, 64, 64), c.result) << c.name;
  EXPECT_EQ(OpenComm(nullptr, 64, 64), IE_BADID);
  if (access("/dev/ttyS5", F_OK) != 0) {
    EXPECT_EQ(OpenComm("COM6", 64, 64), IE_BADID);
  }

  ASSERT_EQ(CloseComm(0), 0);
  EXPECT_LT(CloseComm(0), 0);
  ASSERT_EQ(OpenComm("COM2", 64, 64), 1);   // free again, through another name
  EXPECT_EQ(CloseComm(1), 0);
}

// A device the user may not open is refused, not crashed on. Run as a user
// without the permission (root opens anything).
TEST(OpenCommTest, RefusesADeviceWithoutPermission) {
  tt::PtyPair pair;
  ASSERT_EQ(chmod(pair.slavePath().c_str(), 0600), 0);
  chmod(Dir().path().c_str(), 0755);
  Dir().MapPort(7, pair.slavePath());
  const passwd* nobody = getpwnam("nobody");
  if (geteuid() != 0 || !nobody) {
    if (geteuid() == 0) GTEST_SKIP() << "no unprivileged user";
    // Not root: a file of mode 000 stands for the device.
    Dir().Write("locked", "");
    chmod((Dir().path() + "/locked").c_str(), 0);
    Dir().MapPort(7, Dir().path() + "/locked");
    EXPECT_EQ(OpenComm("COM7", 64, 64), IE_HARDWARE);
    return;
  }
  pid_t pid = fork();
  if (pid == 0) {
    if (setgid(nobody->pw_gid) != 0 || setuid(nobody->pw_uid) != 0) _exit(2);
    _exit(OpenComm("COM7", 64, 64) == IE_HARDWARE ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

// ---- devices that go away and come back -----------------------------------------------

COMMDEVICESTATE DeviceState(int id) {
  COMMDEVICESTATE st{};
  EXPECT_EQ(GetCommDeviceState(id, &st), 0);
  return st;
}

// A temporary folder standing for /dev/serial/by-id: the test makes and removes
// the adapter's link there as udev would.
struct ByIdFolder {
  ByIdFolder() {
    char tmpl[] = "/tmp/tarnwick-byid-XXXXXX";
    root = mkdtemp(tmpl);
    folder = root + "/serial/by-id";
    link = folder + "/usb-Tarnwick_Test_Adapter-if00-port0";
  }
  ~ByIdFolder() { std::filesystem::remove_all(root); }
  void Plug(const std::string& device) {
    std::filesystem::create_directories(folder);
    std::filesystem::create_symlink(device, link);
  }
  void Unplug() { std::filesystem::remove_all(folder); }   // udev removes the folder with its last link
  std::string root, folder, link;
};

// The adapter goes away: the carrier is lost at once and writes are refused as
// a lost line. It comes back under the same by-id name (on another device node)
// and is opened again with the state it had, bytes passing both ways; the
// waiting is one inotify watch, nothing that polls.
TEST(ReconnectTest, DeviceBackUnderTheSameNameIsOpenedWithItsState) {
  ByIdFolder byId;
  auto first = std::make_unique<tt::PtyPair>();
  byId.Plug(first->slavePath());
  Dir().MapPort(8, byId.link);
  const int id = OpenComm("COM8", 1024, 1024);
  ASSERT_EQ(id, 7);
  DCB line = Line(id, 19200, 8, NOPARITY, TWOSTOPBITS);
  ASSERT_EQ(SetCommState(&line), 0);
  SetCommEventMask(id, 0x34F8);
  ASSERT_EQ(SetCommReconnect(id, true), 0);

  const size_t watchesBefore = win::DescriptorWatches().size();
  first.reset();
  byId.Unplug();
  ASSERT_TRUE(commtest::RunLoopUntil([&] { return !DeviceState(id).present; }));
  EXPECT_EQ(GetCommError(id, nullptr), CE_IOE | CE_RLSDTO);
  EXPECT_LT(WriteComm(id, "x", 1), 0);
  EXPECT_EQ(GetCommError(id, nullptr), CE_IOE | CE_RLSDTO);
  EXPECT_EQ(GetCommEventMask(id, 0xFFFF) & EV_ERR, EV_ERR);
  COMMDEVICESTATE gone = DeviceState(id);
  EXPECT_TRUE(gone.waiting);
  EXPECT_EQ(gone.losses, 1u);
  EXPECT_EQ(gone.returns, 0u);
  commtest::RunLoopFor(1200);   // the first look finds nothing, and nothing polls after it
  EXPECT_FALSE(DeviceState(id).present);
  EXPECT_EQ(win::DescriptorWatches().size(), watchesBefore);   // the port's watch gave way to inotify's

  tt::PtyPair second;
  byId.Plug(second.slavePath());
  ASSERT_TRUE(commtest::RunLoopUntil([&] { return DeviceState(id).present; }, 3000));
  COMMDEVICESTATE back = DeviceState(id);
  EXPECT_FALSE(back.waiting);
  EXPECT_EQ(back.returns, 1u);
  EXPECT_EQ(GetCommError(id, nullptr), 0);
  EXPECT_EQ(GetCommEventMask(id, 0xFFFF) & EV_RLSD, EV_RLSD);
  termios t{};
  ASSERT_EQ(tcgetattr(second.slaveFd(), &t), 0);
  EXPECT_EQ(cfgetospeed(&t), B19200);
  EXPECT_TRUE(t.c_cflag & CSTOPB);
  EXPECT_FALSE(t.c_lflag & ICANON);
  EXPECT_EQ(WriteComm(id, "hi", 2), 2);
  EXPECT_EQ(second.Read(2), "hi");
  second.Write("yo");
  EXPECT_EQ(commtest::ReadPort(id, 2), "yo");
  EXPECT_EQ(CloseComm(id), 0);
}

// Without reconnecting a device that returns stays closed for the port.
TEST(ReconnectTest, OffByDefault) {
  ByIdFolder byId;
  auto first = std::make_unique<tt::PtyPair>();
  byId.Plug(first->slavePath());
  Dir().MapPort(8, byId.link);
  const int id = OpenComm("COM8", 64, 64);
  ASSERT_EQ(id, 7);
  first.reset();
  byId.Unplug();
  ASSERT_TRUE(commtest::RunLoopUntil([&] { return !DeviceState(id).present; }));
  EXPECT_FALSE(DeviceState(id).waiting);
  tt::PtyPair second;
  byId.Plug(second.slavePath());
  commtest::RunLoopFor(700);
  EXPECT_FALSE(DeviceState(id).present);
  EXPECT_EQ(CloseComm(id), 0);
}

// ---- the device's lock ----------------------------------------------------------------

// The UUCP lock is looked at before the device is opened: a live holder keeps
// the port closed (so its DTR is never touched), a stale or empty lock is taken
// over, and ours goes at the close.
TEST(DeviceLockTest, LockIsTakenBeforeTheOpening) {
  char tmpl[] = "/tmp/tarnwick-lock-XXXXXX";
  const std::string lockDir = mkdtemp(tmpl);
  setenv("TARNWICK_LOCK_DIR", lockDir.c_str(), 1);
  tt::PtyPair pair;
  Dir().MapPort(9, pair.slavePath());
  const std::string lockFile = lockDir + "/LCK.." + pair.slavePath().substr(5).replace(3, 1, "_");
  auto writeLock = [&](const std::string& text) { std::ofstream(lockFile) << text; };
  auto readLock = [&] {
    std::ifstream in(lockFile);
    return std::string(std::istreambuf_iterator<char>(in), {});
  };

  pid_t dead = fork();
  if (dead == 0) _exit(0);
  waitpid(dead, nullptr, 0);
  char ours[16];
  snprintf(ours, sizeof ours, "%10d\n", int(getpid()));
  const struct {
    const char* what;
    std::string lock;
    int result;
  } cases[] = {
      {"held by a live process", "      " + std::to_string(getppid()) + "\n", IE_OPEN},
      {"held by a process that is gone", std::to_string(dead) + "\n", 8},
      {"without a process id", "", 8},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    writeLock(c.lock);
    EXPECT_EQ(OpenComm("COM9", 64, 64), c.result);
    if (c.result < 0) {
      EXPECT_EQ(readLock(), c.lock);
      continue;
    }
    EXPECT_EQ(readLock(), ours);
    EXPECT_EQ(CloseComm(c.result), 0);
    EXPECT_FALSE(std::filesystem::exists(lockFile));
  }
  unsetenv("TARNWICK_LOCK_DIR");
  std::filesystem::remove_all(lockDir);
}

}   // namespace
