// Message-loop helpers for the driver's tests: a window that records the
// notifications it is sent, and running the real loop until something happened.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "platform/comm/comm.h"
#include "tests/support/tstcon_driver.h"

namespace commtest {

// The Windows directory of the test process, with COMn mapped as a test needs.
tt::WinDir& Dir();

struct Notice {
  int id;
  uint16_t flags;
};

// A window whose WM_COMMNOTIFY messages are kept in notices.
class Sink {
 public:
  Sink();
  ~Sink();
  HWND hwnd() const { return w_; }
  std::vector<Notice> notices;

 private:
  HWND w_ = nullptr;
};

// Runs GetMessage/DispatchMessage until done() holds or timeoutMs of real time
// passed; returns done().
bool RunLoopUntil(const std::function<bool()>& done, int timeoutMs = 2000);
void RunLoopFor(int ms);

// Reads from the port until want bytes came or timeoutMs passed, with the loop running.
std::string ReadPort(int id, size_t want, int timeoutMs = 2000);

}   // namespace commtest
