// The Qt backend on Qt's offscreen platform, with windows whose procedure
// records the input messages it gets.
#pragma once

#include <cstdlib>
#include <vector>

#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>
#include <QWidget>

#include "platform/win/answers.h"
#include "platform/win/qt/qtbackend.h"
#include "platform/win/qt/qtprobe.h"
#include "platform/win/win.h"
#include "platform/win/winhooks.h"
#include "tests/support/qt_offscreen.h"

namespace qtt {

struct Got {
  HWND w;
  UINT msg;
  WPARAM wp;
  LPARAM lp;
  bool shiftDown, ctrlDown;   // the key state while the message was handled
  int16_t x() const { return int16_t(LOWORD(lp)); }
  int16_t y() const { return int16_t(HIWORD(lp)); }
};

inline std::vector<Got>& Log() {
  static std::vector<Got> log;
  return log;
}

// Window procedures of the tests can add to the recorder's behaviour.
inline bool& CaptureOnPress() {
  static bool on = false;
  return on;
}

inline LRESULT RecordProc(HWND w, UINT msg, WPARAM wp, LPARAM lp) {
  switch (msg) {
    case WM_KEYDOWN:
    case WM_KEYUP:
    case WM_CHAR:
    case WM_MOUSEMOVE:
    case WM_LBUTTONDOWN:
    case WM_LBUTTONUP:
    case WM_VSCROLL:
    case WM_HSCROLL:
    case WM_SETFOCUS:
    case WM_KILLFOCUS:
    case WM_CLOSE:
    case WM_TIMER:
      Log().push_back(Got{w, msg, wp, lp, GetKeyState(VK_SHIFT) < 0, GetKeyState(VK_CONTROL) < 0});
      break;
    default:
      break;
  }
  if (msg == WM_LBUTTONDOWN && CaptureOnPress()) SetCapture(w);
  if (msg == WM_LBUTTONUP && GetCapture() == w) ReleaseCapture();
  return DefWindowProc(w, msg, wp, lp);
}

inline std::vector<Got> Messages(UINT msg) {
  std::vector<Got> out;
  for (const Got& g : Log())
    if (g.msg == msg) out.push_back(g);
  return out;
}

// Runs the window layer's loop until nothing is waiting.
inline void Pump() {
  MSG m;
  while (PeekMessage(&m, nullptr, 0, 0, PM_REMOVE)) {
    TranslateMessage(&m);
    DispatchMessage(&m);
  }
}

class QtFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    win::ResetForTests();
    ASSERT_TRUE(tt::InstallOffscreenQt("winqt_test"));
    // Qt's offscreen platform stands in for a display here: its boxes and
    // dialogs are the ones a user would see, pressed by the tests.
    win::SetUnattended(false);
    Log().clear();
    CaptureOnPress() = false;
    WNDCLASS wc{};
    wc.lpfnWndProc = RecordProc;
    wc.lpszClassName = "Recorder";
    RegisterClass(&wc);
  }
  void TearDown() override {
    win::ResetForTests();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }

  // A shown top-level window with one child that fills most of it.
  void MakeWindows(uint32_t childStyle = 0) {
    top_ = CreateWindow("Recorder", "Test window", WS_OVERLAPPEDWINDOW, 0, 0, 400, 300, nullptr, 0, nullptr, nullptr);
    child_ =
        CreateWindow("Recorder", "", WS_CHILD | WS_VISIBLE | childStyle, 10, 20, 200, 100, top_, 1, nullptr, nullptr);
    ShowWindow(top_, SW_SHOW);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(winqt::WindowWidgetOf(top_)));
    Pump();
  }
  QWidget* Client(HWND w) const { return winqt::ClientWidgetOf(w); }

  HWND top_ = nullptr, child_ = nullptr;
};

}   // namespace qtt
