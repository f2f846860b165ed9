// An X server of the test's own: Xvfb on a display number it picks itself
// (-displayfd), so that tests running side by side never meet; ended with the
// object. A test that finds no Xvfb skips what needs a display.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

namespace tt {

class Xvfb {
 public:
  struct Options {
    std::string screen = "1280x1024x24";
    bool whiteRoot = false;   // -wr: only what the program draws is dark
    // -noreset: the server is not reset when its last client goes. A reset
    // refuses connections for a moment, and the next program a test starts
    // (a transfer's status window after the one before it) fails to start.
    bool noReset = true;
    // Keysyms (X names: "udiaeresis", "U1F600") bound to spare keycodes once the
    // server is up, so that xdotool finds them in the map: for a keysym the map
    // lacks it binds one for a moment and unbinds it again, and a client that
    // reads the key after that sees no symbol at all.
    std::vector<std::string> keysyms;
    // A variable that names a display to use instead of starting one (to watch a
    // test on a real screen); empty for none.
    std::string overrideVariable;
    // A window manager started on the server ("openbox"), waited for until it
    // has announced itself on the root window; empty for none.
    std::string windowManager;
  };
  Xvfb() = default;
  ~Xvfb();
  Xvfb(const Xvfb&) = delete;
  Xvfb& operator=(const Xvfb&) = delete;

  // False (and *why says so) when Xvfb is not installed or no server it
  // started could be reached, or the window manager did not come up in 15 s.
  bool Start(const Options& options, std::string* why = nullptr);
  bool Start() { return Start(Options{}); }
  const std::string& name() const { return name_; }   // ":N"
  pid_t pid() const { return pid_; }

  // An X tool (xdotool, xprop, import...) run on this display through the shell;
  // what it printed on standard output.
  std::string Tool(const std::string& commandLine) const;
  // The names of the windows that are mapped, as xdotool sees them.
  std::vector<std::string> VisibleWindows() const;

 private:
  // Starts the server on :number; true once it says it is ready there.
  bool Launch(const Options& options, const std::string& number);
  void Stop();
  // Runs program on the server; true once it has announced itself.
  bool StartWindowManager(const std::string& program);
  pid_t pid_ = -1;
  pid_t wmPid_ = -1;
  std::string name_;
};

}   // namespace tt
