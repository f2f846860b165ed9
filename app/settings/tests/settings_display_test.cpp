// Each settings dialog on a virtual X server, driven with real key and mouse
// input (xdotool): what the user picks reaches settings.ini, the control and
// the line. The X server is the test's own, or TARNWICK_TEST_DISPLAY's; with
// TARNWICK_SHOTS set, a screenshot of each dialog goes there.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/pty_pair.h"
#include "tests/support/tstcon_driver.h"
#include "tests/support/xvfb.h"

namespace {

struct Rect {
  int x, y, w, h;
};

// settings-dialogs as a child: its report lines read as they come.
class Tool {
 public:
  // Forks the tool with its stdout on a pipe; stderr stays the test's own. The display and Windows
  // directory are set in the child only, so the test's environment is unchanged.
  Tool(const std::string& display, const std::string& windir, const std::vector<std::string>& args) {
    int out[2];
    EXPECT_EQ(pipe(out), 0);
    pid_ = fork();
    if (pid_ == 0) {
      dup2(out[1], 1);
      close(out[0]);
      setenv("DISPLAY", display.c_str(), 1);
      setenv("TARNWICK_WINDIR", windir.c_str(), 1);
      // An inherited "offscreen" would keep the dialogs off the X server, where xdotool could not
      // reach them.
      unsetenv("QT_QPA_PLATFORM");
      std::string tool = std::string(TARNWICK_BUILD_DIR) + "/tests/settings-dialogs";
      std::vector<char*> argv{tool.data()};
      for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
      argv.push_back(nullptr);
      execv(tool.c_str(), argv.data());
      _exit(127);
    }
    close(out[1]);
    fd_ = out[0];
  }
  // A test that stops at a failed assertion leaves the tool running, perhaps with its dialog open,
  // so it is killed here. After Finish pid_ is -1 and nothing is signalled.
  ~Tool() {
    if (fd_ >= 0) close(fd_);
    if (pid_ > 0) {
      kill(pid_, SIGKILL);
      int status;
      waitpid(pid_, &status, 0);
    }
  }
  // Lines until one starts with prefix (that one included); false on time-out or end.
  bool ReadUntil(const std::string& prefix, int timeoutMs = 20000) {
    // One deadline covers the whole call, with poll waking at least every 100 ms to check it.
    // Lines already buffered are used up before more is read, and those after the match stay in
    // buf_ for the next call.
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (std::chrono::steady_clock::now() < end) {
      size_t nl;
      while ((nl = buf_.find('\n')) != std::string::npos) {
        std::string line = buf_.substr(0, nl);
        buf_.erase(0, nl + 1);
        // Lines passed over are stored too, so the rect lines printed before "ready" are in rects
        // when Run returns.
        Take(line);
        if (line.rfind(prefix, 0) == 0) return true;
      }
      pollfd p{fd_, POLLIN, 0};
      if (poll(&p, 1, 100) <= 0) continue;
      char chunk[4096];
      ssize_t n = read(fd_, chunk, sizeof chunk);
      if (n <= 0) return false;
      buf_.append(chunk, size_t(n));
    }
    return false;
  }
  // No report line starts with this prefix, so ReadUntil stores everything up to the end of the
  // output and returns false. The verdict comes from the exit status, and waitpid blocks until
  // there is one. Check props, file and drawn only after this.
  bool Finish() {
    bool ended = ReadUntil("\x01never", 20000) || true;
    int status = 0;
    waitpid(pid_, &status, 0);
    pid_ = -1;
    return ended && WIFEXITED(status) && WEXITSTATUS(status) == 0;
  }
  std::map<int, Rect> rects;
  std::map<std::string, std::string> props;
  std::string file, drawn;

 private:
  void Take(const std::string& line) {
    std::istringstream in(line);
    std::string word;
    in >> word;
    if (word == "rect") {
      int id;
      Rect r;
      in >> id >> r.x >> r.y >> r.w >> r.h;
      rects[id] = r;
    } else if (word == "prop") {
      std::string name, value;
      in >> name;
      std::getline(in, value);
      // getline leaves the space after the name: "prop FontSize 16" gives " 16", stored as "16".
      // An empty value is cut from 0, because substr(1) on it would throw.
      props[name] = value.substr(value.empty() ? 0 : 1);
    } else if (word == "file") {
      file = tt::Unquote(line.substr(5));
    } else if (word == "drawn") {
      drawn = line.substr(6);
    }
  }
  pid_t pid_ = -1;
  int fd_ = -1;
  std::string buf_;
};

class SettingsOnScreen : public ::testing::Test {
 protected:
  void SetUp() override {
    if (system("command -v xdotool >/dev/null && command -v Xvfb >/dev/null") != 0)
      GTEST_SKIP() << "no xdotool or Xvfb";
    tt::Xvfb::Options options;
    options.overrideVariable = "TARNWICK_TEST_DISPLAY";
    ASSERT_TRUE(display_.Start(options));
    dir_.MapPort(1, pty_.slavePath());
  }
  void X(const std::string& args) {
    std::string cmd = "DISPLAY=" + display_.name() + " xdotool " + args;
    ASSERT_EQ(system(cmd.c_str()), 0) << cmd;
    usleep(250 * 1000);
  }
  void ClickAt(const Rect& r) {
    X("mousemove " + std::to_string(r.x + r.w / 2) + " " + std::to_string(r.y + r.h / 2) + " click 1");
  }
  // A check or radio button answers on its box and its text, not the empty rest.
  void ClickBox(const Rect& r) {
    X("mousemove " + std::to_string(r.x + 8) + " " + std::to_string(r.y + r.h / 2) + " click 1");
  }
  void Shot(const std::string& name) {
    const char* dir = std::getenv("TARNWICK_SHOTS");
    if (!dir || !*dir) return;
    usleep(300 * 1000);
    std::string cmd = "import -display " + display_.name() + " -window root " + std::string(dir) + "/" + name + ".png";
    EXPECT_EQ(system(cmd.c_str()), 0);
  }
  std::unique_ptr<Tool> Run(std::vector<std::string> args) {
    auto t = std::make_unique<Tool>(display_.name(), dir_.path(), args);
    EXPECT_TRUE(t->ReadUntil("ready"));
    usleep(200 * 1000);
    return t;
  }
  tt::Xvfb display_;
  tt::PtyPair pty_;
  tt::WinDir dir_;
};

TEST_F(SettingsOnScreen, TerminalSettingsPickedWithMouseAndKeysReachTheFileTheControlAndTheLine) {
  auto t = Run({"terminal", "--open-port"});
  ASSERT_TRUE(t->rects.count(1037) && t->rects.count(549));
  ClickBox(t->rects[1037]);   // VT-100
  ClickBox(t->rects[549]);    // DTR/DSR off
  X("key alt+b");             // to the rate list
  X("key Up");                // 9600 -> 4800
  ClickAt(t->rects[547]);     // the parity list opens ...
  X("key Down Return");       // ... Odd
  Shot("terminal-settings");
  X("key Return");   // the default button
  ASSERT_TRUE(t->Finish());
  EXPECT_NE(t->file.find("\nBaud=4800\nDataBits=8\nParity=ODD\nStopBits=1\nDTRDSR=FALSE\n"), std::string::npos)
      << t->file;
  EXPECT_NE(t->file.find("\nEmulate=4\n"), std::string::npos);
  EXPECT_EQ(t->props["Settings"], "\"4800,o,8,1\"");
  EXPECT_EQ(t->props["Emulation"], "4");
  EXPECT_EQ(t->props["PortOpen"], "-1");
  termios tio{};
  ASSERT_EQ(tcgetattr(pty_.slaveFd(), &tio), 0);
  EXPECT_EQ(cfgetospeed(&tio), speed_t(B4800));
  EXPECT_EQ(pty_.Read(5), "ATZ\n\r");   // Open Port: the modem string, LF, then CR
}

TEST_F(SettingsOnScreen, TheFileTransferChoiceReachesXferProtocol) {
  auto t = Run({"transfer"});
  ClickBox(t->rects[1003]);   // "&Kermit"
  Shot("file-transfer");
  ClickAt(t->rects[1]);
  ASSERT_TRUE(t->Finish());
  EXPECT_NE(t->file.find("[FileTransfer]\nProtocol=6\n"), std::string::npos);
  EXPECT_EQ(t->props["XferProtocol"], "6");
}

TEST_F(SettingsOnScreen, ColorsChangeThePaintedColours) {
  auto t = Run({"colors"});
  ClickAt(t->rects[1028]);   // foreground list opens
  // The typed letters select the list entry beginning with them, and Return closes the list while
  // the dialog stays up for the background choice.
  X("type Yel");
  X("key Return");
  ClickAt(t->rects[1027]);   // background
  X("type Blu");
  X("key Return");
  Shot("colors");
  ClickAt(t->rects[1032]);
  ASSERT_TRUE(t->Finish());
  EXPECT_EQ(t->props["ForeColor"], "14");
  EXPECT_EQ(t->props["BackColor"], "1");
  // RGB(255, 255, 0) is printed as 00ffff and RGB(0, 0, 128) as 800000, because red is the lowest
  // byte.
  EXPECT_EQ(t->drawn, "#00ffff #800000");   // yellow on blue, as 0x00bbggrr
  EXPECT_NE(t->file.find("ForeGroundColor=14\nBackGroundColor=1\n"), std::string::npos);
}

TEST_F(SettingsOnScreen, AFontChosenInTheFontDialogResizesTheTerminal) {
  auto t = Run({"font"});
  // The Tabs move the focus to the size field, and ctrl+a selects the old size so that typing
  // replaces it.
  X("key Tab Tab ctrl+a");
  X("type 16");
  Shot("font");
  X("key Return");
  ASSERT_TRUE(t->Finish());
  EXPECT_EQ(t->props["FontName"], "\"DejaVu Sans Mono\"");
  EXPECT_EQ(t->props["FontSize"], "16");
  // Only the size was changed: the dialog opened on the face's upright style.
  EXPECT_NE(t->file.find("[Font]\nName=DejaVu Sans Mono\nSize=16\nBold=0\nItalic=0\n"), std::string::npos) << t->file;
  EXPECT_EQ(t->props["FontItalic"], "0");
  // 80 columns of the new cells: wider than the 10-point terminal.
  EXPECT_GT(std::atoi(t->props["Width"].c_str()), 80 * 8 * 15);
}

// The program's own face is offered with the others, first, so that a user who
// chose another one can go back to it.
TEST_F(SettingsOnScreen, TheFontDialogOffersTheTerminalFace) {
  auto t = Run({"font"});
  X("key Home");
  Shot("font-terminal");
  X("key Return");
  ASSERT_TRUE(t->Finish());
  EXPECT_EQ(t->props["FontName"], "\"Terminal\"");
  EXPECT_NE(t->file.find("[Font]\nName=Terminal\nSize=10\n"), std::string::npos) << t->file;
}

TEST_F(SettingsOnScreen, ModemStringsTypedIntoTheDialogAreStoredAndSent) {
  auto t = Run({"modem", "--open-port"});
  ClickAt(t->rects[1010]);
  X("key ctrl+a");
  X("type 'AT&F E1'");
  Shot("modem-settings");
  X("key Return");
  ASSERT_TRUE(t->Finish());
  EXPECT_NE(t->file.find("[modem_settings]\nInitString=AT&F E1\n"), std::string::npos);
  // Seven characters of the string, then LF and CR, make the 9 bytes.
  EXPECT_EQ(pty_.Read(9), "AT&F E1\n\r");
}

// Nobody at the screen (Qt's offscreen platform): each dialog is logged by its
// caption and answered from the script, so a test can drive the program whole.
TEST(SettingsUnattended, DialogsAreLoggedAndAnsweredFromTheScript) {
  // Needs neither an X server nor xdotool, so it stands outside the fixture and is not skipped
  // without them. No port is mapped, as the transfer command is run without --open-port.
  tt::WinDir dir;
  dir.Write("answers", "dialog check 1005 0 check 1003 1 ok\n");   // ZModem off, Kermit on
  std::string cmd = "env -u DISPLAY QT_QPA_PLATFORM=offscreen TARNWICK_WINDIR=" + dir.path() +
                    " TARNWICK_ANSWERS=" + dir.path() + "/answers " + TARNWICK_BUILD_DIR +
                    "/tests/settings-dialogs transfer 2>&1";
  // 2>&1 puts the dialog log and the report in one stream, so both are found in out. pclose gives
  // the wait status, which is 0 only for a normal exit with code 0.
  FILE* p = popen(cmd.c_str(), "r");
  ASSERT_TRUE(p);
  std::string out;
  char buf[4096];
  while (size_t n = fread(buf, 1, sizeof buf, p)) out.append(buf, n);
  EXPECT_EQ(pclose(p), 0) << out;
  EXPECT_NE(out.find("dialog \"File Transfer Settings\"\n"), std::string::npos) << out;
  EXPECT_NE(out.find("prop XferProtocol 6\n"), std::string::npos) << out;
  EXPECT_NE(dir.Read("settings.ini").find("[FileTransfer]\nProtocol=6\n"), std::string::npos);
}

}   // namespace
