// A karvex session for black-box tests: the program started as a user starts
// it, with COM1 on a pseudo-terminal the test holds, a settings file of the
// test's own, on a virtual X server (driven with xdotool) or Qt's offscreen
// platform (message boxes and dialogs logged on standard error).
#pragma once

#include <sys/types.h>

#include <map>
#include <string>
#include <vector>

#include <QImage>

#include "tests/support/pty_pair.h"
#include "tests/support/tstcon_driver.h"
#include "tests/support/xvfb.h"

namespace kt {

// Every key of the settings file, COM1 at 9600 8N1 as a VT100.
std::string SettingsText(const std::map<std::string, std::string>& changes = {});

// An X server: the one KARVEX_TEST_DISPLAY names, else an Xvfb of our own with a
// white root window (only the terminal's screen is black) and the keys the tests
// press beyond a US keyboard's bound for good.
class VirtualDisplay {
 public:
  // windowManager: one to run on it ("openbox"), as a desktop has.
  bool Start(std::string* why, const std::string& windowManager = "") {
    return xvfb_.Start({.whiteRoot = true,
                        .keysyms = {"udiaeresis", "EuroSign", "Greek_omega", "U1F600"},
                        .overrideVariable = "KARVEX_TEST_DISPLAY",
                        .windowManager = windowManager},
                       why);
  }
  const std::string& name() const { return xvfb_.name(); }

 private:
  tt::Xvfb xvfb_;
};

// Runs a program to its end; its standard output. status: the exit status.
std::string RunProgram(const std::vector<std::string>& argv, const std::vector<std::string>& env, int* status = nullptr,
                       const std::string& input = {});

class Session {
 public:
  Session();
  ~Session();
  tt::WinDir& dir() { return dir_; }
  // A program the session runs karvex under (dbus-run-session --).
  std::vector<std::string> prefix;
  tt::PtyPair& line() { return line_; }

  // display empty: the offscreen platform.
  bool Start(const std::string& display, const std::vector<std::string>& args = {},
             const std::vector<std::string>& env = {});
  bool Alive();
  // Waits for the end; the exit status, or -1 when it did not end in time.
  int Wait(int timeoutMs);
  void Stop();
  std::string Stderr() const;

  // xdotool on the session's display.
  std::string Xdo(const std::vector<std::string>& args);
  // The visible windows titled exactly title, waiting up to timeoutMs for at least `count`.
  std::vector<std::string> Windows(const std::string& title, size_t count = 1, int timeoutMs = 10000);
  struct Geometry {
    int x = 0, y = 0, width = 0, height = 0;
  };
  Geometry WindowGeometry(const std::string& window);
  // Keys to the focused window, xdotool's names ("alt+s", "Return").
  void Keys(const std::string& window, const std::vector<std::string>& keys);
  void Type(const std::string& window, const std::string& text);
  QImage Screen();
  // Saves the screen as NAME.png in KARVEX_SHOTS when it is set.
  void Shot(const std::string& name);
  std::string ClipboardText(const std::string& selection = "clipboard");
  // selection: "clipboard" or "primary".
  void SetClipboardText(const std::string& text, const std::string& selection = "clipboard");
  // How many times programs fetched what SetClipboardText put on offer.
  int ClipboardRequests() const;
  pid_t pid() const { return pid_; }   // the program started last

 private:
  tt::WinDir dir_;
  tt::PtyPair line_;
  std::string display_;
  pid_t pid_ = -1;
  pid_t clipboardOwner_ = -1;
  pid_t primaryOwner_ = -1;
  std::string errPath_;
  std::string clipboardLog() const { return dir_.path() + "/xclip.log"; }
  int status_ = -1;
};

// Lets the program's loop settle.
void Pause(int ms);

}   // namespace kt
