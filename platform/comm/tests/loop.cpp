/*
 * Tests drive the real message loop through these helpers. A window procedure looks up the Sink by
 * window handle and appends each WM_COMMNOTIFY to its notices, while RunLoopUntil dispatches
 * messages between checks of a condition; ReadPort is built on it.
 */
#include "platform/comm/tests/loop.h"

#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <map>

namespace commtest {
namespace {

std::map<HWND, Sink*>& Sinks() {
  static std::map<HWND, Sink*> sinks;
  return sinks;
}

LRESULT SinkProc(HWND w, UINT msg, WPARAM wp, LPARAM lp) {
  if (msg == WM_COMMNOTIFY) {
    if (auto it = Sinks().find(w); it != Sinks().end()) it->second->notices.push_back({wp, LOWORD(lp)});
    return 0;
  }
  return DefWindowProc(w, msg, wp, lp);
}

}   // namespace

tt::WinDir& Dir() {
  static tt::WinDir* dir = [] {
    auto* d = new tt::WinDir;
    setenv("TARNWICK_WINDIR", d->path().c_str(), 1);
    return d;
  }();
  return *dir;
}

Sink::Sink() {
  static bool registered = [] {
    WNDCLASS wc{};
    wc.lpfnWndProc = SinkProc;
    wc.lpszClassName = "CommTestSink";
    return RegisterClass(&wc) != 0;
  }();
  (void)registered;
  w_ = CreateWindow("CommTestSink", "", 0, 0, 0, 10, 10, nullptr, 0, nullptr, nullptr);
  Sinks()[w_] = this;
}

Sink::~Sink() {
  // Unregistered first, so a notification arriving during destruction finds no Sink and is
  // dropped.
  Sinks().erase(w_);
  DestroyWindow(w_);
}

bool RunLoopUntil(const std::function<bool()>& done, int timeoutMs) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  // GetMessage blocks on an empty queue; the 5 ms timer wakes it so that done() and the deadline
  // are checked again.
  const UINT timer = SetTimer(nullptr, 0, 5, nullptr);
  MSG m;
  while (!done() && std::chrono::steady_clock::now() < end && GetMessage(&m, nullptr, 0, 0)) {
    TranslateMessage(&m);
    DispatchMessage(&m);
  }
  KillTimer(nullptr, timer);
  // Evaluates done() once more, even after it held, so a condition with side effects runs again:
  // ReadPort may return more than want bytes.
  return done();
}

void RunLoopFor(int ms) {
  RunLoopUntil([] { return false; }, ms);
}

std::string ReadPort(int id, size_t want, int timeoutMs) {
  std::string got;
  RunLoopUntil(
      [&] {
        char buf[4096];
        int n = ReadComm(id, buf, sizeof buf);
        if (n > 0) got.append(buf, size_t(n));
        return got.size() >= want;
      },
      timeoutMs);
  return got;
}

}   // namespace commtest
