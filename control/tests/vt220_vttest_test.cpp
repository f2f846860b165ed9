// vttest on the VT220 emulation: the control opens a pty: port running vttest
// (TERM=vt220, 24 x 80 and no 132-column mode), answers its requests itself, and is walked through the
// menus of cursor movement, screen features, character sets, terminal reports,
// VT102 insert and delete and the VT220 features. Every screen vttest shows is
// compared cell by cell with libvterm fed the same bytes and with what was drawn
// in the window, and the verdicts vttest gives on the answers are checked.
//
// TARNWICK_VTTEST_SHOW=1 prints every screen.
#include <poll.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "control/terminal/render.h"
#include "control/terminal/screen.h"
#include "control/tests/control_fixture.h"
#include "control/tests/vt220_vterm.h"
#include "platform/comm/comm.h"
#include "platform/win/winhooks.h"
#include "tests/support/tstcon_driver.h"

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

constexpr int kRows = 24, kCols = 80;
// vttest has finished a screen when it has been quiet this long with a prompt on
// it, or three times as long without one.
constexpr auto kQuiet = 300ms;
constexpr auto kScreenLimit = 30s;

bool HaveVttest() { return system("command -v vttest >/dev/null 2>&1") == 0; }

class Vttest : public ctest::ControlTest {
 protected:
  void SetUp() override {
    if (!HaveVttest()) GTEST_SKIP() << "vttest is not installed";
    ctest::ControlTest::SetUp();
    dir_ = std::make_unique<tt::WinDir>();
    dir_->MapPort(1, "pty:vttest 24x80.80");
    setenv("TARNWICK_WINDIR", dir_->path().c_str(), 1);
    ASSERT_EQ(Set("Emulation", kEmulationVt220), 0);
    ASSERT_EQ(Set("BackColor", 0), 0);
    ASSERT_EQ(Set("ForeColor", 7), 0);
    ASSERT_EQ(Set("Columns", kCols), 0);
    ASSERT_EQ(Set("Rows", kRows), 0);
    FillCells(ctl(), 0, kRows * kCols, vtcmp::kNormal);
    mirror_ = std::make_unique<vtcmp::Mirror>(kRows, kCols);
    drawn_ = std::make_unique<vtcmp::DrawnScreen>(kRows, kCols);
    // The window shows the whole screen.
    constexpr int kTwipsPerPixel = 15;
    ASSERT_EQ(Set("Width", kCols * 8 * kTwipsPerPixel), 0);
    ASSERT_EQ(Set("Height", kRows * 16 * kTwipsPerPixel), 0);
    ASSERT_GE(rec()->pageRows, kRows);
    win::ClearOps(window());
    HDC dc = GetDC(window());
    PaintRows(ctl(), dc, 0, kRows);
    ReleaseDC(window(), dc);
    Redrawn();
    ASSERT_EQ(Set("AutoProcess", 0), 0);
    ASSERT_EQ(Set("CommPort", 1), 0);
    ASSERT_EQ(Set("PortOpen", -1), 0);
    show_ = getenv("TARNWICK_VTTEST_SHOW") != nullptr;
  }
  void TearDown() override {
    if (!HaveVttest()) return;
    if (vbhost::ControlExists(control) && Num("PortOpen")) Set("PortOpen", 0);
    ctest::ControlTest::TearDown();
    unsetenv("TARNWICK_WINDIR");
  }

  // What vttest wrote until it settled, given to the control (which answers its
  // requests on the line) and to libvterm. vttest answers every key it is given
  // with output, so the screen before it (and its prompt) is not taken for the
  // new one however long vttest takes to start writing.
  void Settle(bool typed) {
    const auto start = Clock::now();
    auto last = start;
    bool any = !typed;
    char buf[4096];
    for (;;) {
      MSG m;
      while (PeekMessage(&m, nullptr, 0, 0, PM_REMOVE)) DispatchMessage(&m);
      const int n = ReadComm(rec()->CommID, buf, sizeof buf);
      if (n > 0) {
        WriteDisplay(ctl(), reinterpret_cast<const uint8_t*>(buf), uint16_t(n));
        mirror_->WriteWithColumnMode(buf, size_t(n));
        Redrawn();
        bytes_ += size_t(n);
        last = Clock::now();
        any = true;
        continue;
      }
      if (n < 0) GetCommError(rec()->CommID, nullptr);
      const auto quiet = Clock::now() - last;
      if (any && quiet >= kQuiet && (Prompted() || quiet >= 3 * kQuiet)) return;
      if (Clock::now() - start > kScreenLimit) {
        ADD_FAILURE() << "vttest did not settle; screen:\n" << ScreenText();
        return;
      }
      std::this_thread::sleep_for(10ms);
    }
  }

  // What was drawn since the last look, onto the window's picture.
  void Redrawn() {
    if (win::Surface* surface = win::WindowSurface(window()))
      drawn_->Replay(surface->ops, rec()->screenCells != nullptr);
    win::ClearOps(window());
  }

  std::string ScreenText() const {
    std::string s;
    for (int i = 0; i < kRows; ++i) s += Trimmed(i) + "\n";
    return s;
  }
  bool Shows(const std::string& text) const { return ScreenText().find(text) != std::string::npos; }
  bool Prompted() const { return Shows("RETURN") || Shows("Enter choice number") || Shows("<CR>"); }

  void Type(const std::string& keys) {
    ASSERT_EQ(WriteComm(rec()->CommID, keys.data(), int(keys.size())), int(keys.size()));
  }

  // The screen vttest shows now agrees with libvterm's, but where libvterm is
  // known to depart from what vttest says the screen should show.
  void Check(const std::string& where, bool typed = true) {
    Settle(typed);
    if (show_) printf("---- %s (%zu bytes)\n%s", where.c_str(), bytes_, ScreenText().c_str());
    vtcmp::Mirror::Allow allow;
    for (const Departure& d : kDepartures)
      if (Shows(d.screen)) allow = d.allow;
    const std::string diff = mirror_->Compare(rec(), where + " after " + std::to_string(bytes_) + " bytes", allow);
    std::string theirs;
    for (int i = 0; i < kRows; ++i) theirs += mirror_->Row(i) + "\n";
    EXPECT_EQ(diff, "") << "control:\n" << ScreenText() << "libvterm:\n" << theirs;
    Redrawn();   // the blink timer draws between the blocks of output too
    EXPECT_EQ(drawn_->Compare(rec(), where + ", drawn"), "");
    screens_.push_back(ScreenText());
  }

  struct Departure {
    const char* screen;   // text that tells the screen
    vtcmp::Mirror::Allow allow;
  };
  // libvterm shows the ASCII character where the control shows that byte in the
  // special graphics set: DECRC does not give it back the set DECSC kept, and it
  // keeps 0x5F of the set as an underscore where the set has a blank. Its less-
  // and greater-or-equal signs are slanted ones, which code page 437 has not.
  static uint8_t Graphics(uint8_t b) { return vt220::ToFontCode(vt220::FromCharset(vt220::kGraphics, b), true); }
  static bool GraphicsOfAscii(uint8_t want, uint8_t got) {
    if (want == '?') return got == Graphics('y') || got == Graphics('z');
    return want >= 0x5F && want <= 0x7E && got == Graphics(want);
  }
  static inline const Departure kDepartures[] = {
      {"Test of the SAVE/RESTORE CURSOR feature", GraphicsOfAscii},
      {"These are the installed character sets", GraphicsOfAscii},
  };

  // Types key once the screen before it has been checked, then Return on every
  // screen until one shows until (the menu vttest comes back to).
  void Walk(const std::string& name, const std::string& key, const std::string& until) {
    Check(name + ", before", bytes_ == 0);
    Type(key);
    for (int step = 1; step <= 40; ++step) {
      Check(name + ", screen " + std::to_string(step));
      if (Shows(until)) return;
      Type("\r");
    }
    ADD_FAILURE() << name << ": vttest did not come back to " << until;
  }

  bool AnyScreenShows(const std::string& text) const {
    for (const std::string& s : screens_)
      if (s.find(text) != std::string::npos) return true;
    return false;
  }

  std::unique_ptr<tt::WinDir> dir_;
  std::unique_ptr<vtcmp::Mirror> mirror_;
  std::unique_ptr<vtcmp::DrawnScreen> drawn_;
  std::vector<std::string> screens_;
  size_t bytes_ = 0;
  bool show_ = false;
};

constexpr char kMainMenu[] = "Enter choice number (0 - 12)";

TEST_F(Vttest, CursorMovementScreens) { Walk("cursor movement", "1\r", kMainMenu); }

TEST_F(Vttest, ScreenFeatureScreens) { Walk("screen features", "2\r", kMainMenu); }

TEST_F(Vttest, CharacterSetScreens) {
  constexpr char kMenu[] = "Enter choice number (0 - 13)";
  Walk("character-set menu", "3\r", kMenu);
  Walk("VT100 character sets", "8\r", kMenu);
  Walk("shift in and shift out", "9\r", kMenu);
  Walk("back", "0\r", kMainMenu);
}

TEST_F(Vttest, TerminalReportScreens) {
  constexpr char kMenu[] = "Enter choice number (0 - 7)";
  Walk("report menu", "6\r", kMenu);
  Walk("device status report", "3\r", kMenu);
  Walk("primary device attributes", "4\r", kMenu);
  Walk("secondary device attributes", "5\r", kMenu);
  Walk("back", "0\r", kMainMenu);
  // vttest's verdicts on the answers.
  for (const char* verdict : {"-- means \"TERMINAL OK\"", "R  -- OK", "VT200 family", "Pp=1 (VT220)"})
    EXPECT_TRUE(AnyScreenShows(verdict)) << verdict;
}

TEST_F(Vttest, Vt102InsertAndDeleteScreens) { Walk("VT102 features", "8\r", kMainMenu); }

TEST_F(Vttest, Vt220Screens) {
  // The device status menu and the screen display menu both have items 0 to 4.
  constexpr char kVt220Menu[] = "Enter choice number (0 - 7)", kReports[] = "Enter choice number (0 - 1)",
                 kDisplay[] = "Enter choice number (0 - 4)";
  Walk("non-VT100 menu", "11\r", "Enter choice number (0 - 8)");
  Walk("VT220 menu", "1\r", kVt220Menu);
  Walk("VT220 reports", "1\r", kReports);
  Walk("VT220 device status reports", "1\r", kDisplay);
  Walk("keyboard status", "1\r", kDisplay);
  Walk("operating status", "2\r", kDisplay);
  Walk("printer status", "3\r", kDisplay);
  Walk("user-defined key status", "4\r", kDisplay);
  Walk("back", "0\r", kReports);
  Walk("back", "0\r", kVt220Menu);
  Walk("VT220 screen display", "2\r", kDisplay);
  Walk("visible and invisible cursor", "2\r", kDisplay);
  Walk("erase character", "3\r", kDisplay);
  Walk("back", "0\r", kVt220Menu);
  Walk("soft terminal reset", "6\r", kVt220Menu);
  for (const char* verdict :
       {"North American/ASCII", "Terminal is in good operating condition", "No printer", "UDKs unlocked"})
    EXPECT_TRUE(AnyScreenShows(verdict)) << verdict;
}

}   // namespace
