// How karvex starts when things are missing or wrong, without a display: every
// message box is a line on standard error, answered with its default button.
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "app/shell/tests/display_session.h"

namespace {

using kt::Pause;

constexpr const char* kCannotLoad =
    "msgbox \"Tarnwick\" \"Cannot Load QUORREL.DLL \\nPlace the file in the windowssystem directory\"";

TEST(KarvexStart, WithoutTheControlLibraryItSaysSoAndEnds) {
  kt::Session s;
  char empty[] = "/tmp/karvex-nolib-XXXXXX";
  ASSERT_TRUE(mkdtemp(empty));
  ASSERT_TRUE(s.Start("", {}, {std::string("TARNWICK_LIBDIR=") + empty}));
  int status = s.Wait(10000);
  rmdir(empty);
  EXPECT_NE(status, -1) << "still running";
  EXPECT_NE(status, 0);
  std::string err = s.Stderr();
  EXPECT_NE(err.find(kCannotLoad), std::string::npos) << err;
  EXPECT_EQ(err.find("dialog "), std::string::npos) << err;
}

// The program comes up (and stays) whatever the settings file holds; what it
// cannot use is reported by the settings reader, and refusals of the control
// are not reported at all.
TEST(KarvexStart, ComesUpWithBadOrMissingSettings) {
  struct Case {
    const char* name;
    void (*prepare)(kt::Session&);
    bool expectFileErrors;
  };
  const Case cases[] = {
      {"unreadable file",
       [](kt::Session& s) {
         unlink((s.dir().path() + "/settings.ini").c_str());
         mkdir((s.dir().path() + "/settings.ini").c_str(), 0755);   // there, but no file to read
       },
       true},
      {"values the control refuses",
       [](kt::Session& s) {
         s.dir().Write(
             "settings.ini",
             kt::SettingsText(
                 {{"Port", "4"}, {"DataBits", "9"}, {"Emulate", "77"}, {"Size", "999"}, {"Name", "No Such Face"}}));
       },
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    kt::Session s;
    c.prepare(s);
    ASSERT_TRUE(s.Start(""));
    Pause(2500);
    EXPECT_TRUE(s.Alive()) << s.Stderr();
    std::string err = s.Stderr();
    EXPECT_EQ(err.find("Cannot Load"), std::string::npos) << err;
    EXPECT_EQ(err.find("msgbox \"File Error\"") != std::string::npos, c.expectFileErrors) << err;
  }
}

// A brand-new user: an empty home, no configuration of any kind. The program
// makes its Windows directory with every setting in place and says nothing:
// offscreen no box is logged, on an X server the main window is the only one.
TEST(KarvexStart, FirstStartOfANewUserShowsNoBoxes) {
  kt::VirtualDisplay display;
  std::string why;
  const bool onDisplay = display.Start(&why);
  for (const std::string& where : {std::string(), onDisplay ? display.name() : std::string()}) {
    SCOPED_TRACE(where.empty() ? "offscreen" : "on " + where);
    char home[] = "/tmp/karvex-home-XXXXXX";
    ASSERT_TRUE(mkdtemp(home));
    kt::Session s;
    s.prefix = {"dbus-run-session", "--"};
    ASSERT_TRUE(
        s.Start(where, {}, {"TARNWICK_WINDIR=", "XDG_CONFIG_HOME=", "XDG_DATA_HOME=", std::string("HOME=") + home}));
    if (!where.empty()) {
      auto main = s.Windows("Tarnwick( - .*)?");
      ASSERT_EQ(main.size(), 1u) << s.Stderr();
      Pause(1500);
      std::string visible = s.Xdo({"search", "--onlyvisible", "--name", "."});
      EXPECT_EQ(visible, main[0] + "\n") << "a window besides the main one";
    } else {
      Pause(2500);
    }
    EXPECT_TRUE(s.Alive()) << s.Stderr();
    std::string err = s.Stderr();
    EXPECT_EQ(err.find("msgbox "), std::string::npos) << err;
    EXPECT_EQ(err.find("dialog "), std::string::npos) << err;
    struct stat st {};
    EXPECT_EQ(stat((std::string(home) + "/.config/tarnwick/settings.ini").c_str(), &st), 0);
    s.Stop();
    std::error_code ignored;
    std::filesystem::remove_all(home, ignored);
    if (!onDisplay) break;
  }
}

TEST(KarvexStart, AutomationStartHasNoWindowAndWaits) {
  kt::VirtualDisplay display;
  std::string why;
  if (!display.Start(&why)) GTEST_SKIP() << why;
  // A bus of its own for the automation server, when the program has one.
  const std::vector<std::string> bus = {"dbus-run-session", "--"};
  kt::Session s;
  s.prefix = bus;
  ASSERT_TRUE(s.Start(display.name(), {"-Automation"}));
  Pause(2500);
  EXPECT_TRUE(s.Alive()) << s.Stderr();
  EXPECT_TRUE(s.Windows("Tarnwick( - .*)?", 1, 0).empty());
  EXPECT_EQ(s.Xdo({"search", "--onlyvisible", "--name", "."}), "");
  kt::Session slash;
  slash.prefix = bus;
  ASSERT_TRUE(slash.Start(display.name(), {"/automation"}));
  Pause(2000);
  EXPECT_TRUE(slash.Alive()) << slash.Stderr();
  EXPECT_TRUE(slash.Windows("Tarnwick( - .*)?", 1, 0).empty());
}

}   // namespace

namespace {

// A device that is not there is said once; it is not read as a settings file.
TEST(KarvexStart, ADeviceThatIsNotThereIsSaidOnce) {
  kt::Session s;
  ASSERT_TRUE(s.Start("", {"/dev/tarnwick-no-such-adapter", "115200"}));
  kt::Pause(2500);
  EXPECT_TRUE(s.Alive());
  std::string err = s.Stderr();
  EXPECT_NE(
      err.find("msgbox \"COM Port Error\" \"There is no device /dev/tarnwick-no-such-adapter. Is it plugged in?\""),
      std::string::npos)
      << err;
  EXPECT_EQ(err.find("File Error"), std::string::npos) << err;
}

TEST(KarvexStart, HelpAndVersionPrintAndEnd) {
  for (const char* arg : {"--help", "--version"}) {
    SCOPED_TRACE(arg);
    int status = -1;
    // No display and no bus: neither is needed to answer.
    std::string out = kt::RunProgram({std::string(TARNWICK_BIN_DIR) + "/karvex", arg},
                                     {"DISPLAY=", "WAYLAND_DISPLAY=", "QT_QPA_PLATFORM=xcb"}, &status);
    EXPECT_EQ(status, 0);
    if (std::string(arg) == "--help") {
      EXPECT_EQ(out.rfind("Usage: karvex [SETTINGS-FILE]\n", 0), 0u) << out;
      EXPECT_NE(out.find("karvex DEVICE [RATE]"), std::string::npos) << out;
    } else {
      EXPECT_EQ(out.rfind("karvex (Tarnwick) ", 0), 0u) << out;
      EXPECT_NE(out.find_first_of("0123456789"), std::string::npos) << out;
    }
  }
}

// A device on the command line is opened under its COM number: the one win.ini
// gives it, or the next free one, mapped for it; the settings file stays as it was.
TEST(KarvexStart, ADeviceOnTheCommandLineIsOpenedAtTheRateGiven) {
  struct Case {
    const char* what;
    bool mapped;
    const char* port;
  } cases[] = {{"mapped as COM1", true, "COM1"}, {"new", false, "COM5"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    kt::Session s;
    tt::PtyPair other;
    tt::PtyPair& line = c.mapped ? s.line() : other;
    std::string settings = s.dir().Read("settings.ini");
    ASSERT_TRUE(s.Start("", {line.slavePath(), "115200"}));
    EXPECT_EQ(line.Read(5, 10000), "ATZ\n\r") << s.Stderr();   // opened as Open Port opens
    termios t{};
    ASSERT_EQ(tcgetattr(line.slaveFd(), &t), 0);
    EXPECT_EQ(cfgetospeed(&t), speed_t(B115200));
    std::string winIni = s.dir().Read("win.ini");
    EXPECT_NE(winIni.find(std::string(c.port) + "=" + line.slavePath() + "\n"), std::string::npos) << winIni;
    EXPECT_EQ(s.dir().Read("settings.ini"), settings);
    std::string err = s.Stderr();
    EXPECT_EQ(err.find("msgbox"), std::string::npos) << err;
  }
}

}   // namespace
