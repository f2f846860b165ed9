// Windows as widgets, and the services around the loop: geometry, titles,
// visibility, closing, message boxes, descriptor watches and waiting.
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <QElapsedTimer>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QTimer>

#include "platform/win/qt/tests/qt_fixture.h"

namespace {

using qtt::Got;
using qtt::Log;
using qtt::Messages;
using qtt::Pump;

// Runs window-layer calls against the Qt backend and checks the widgets, message boxes, callbacks
// and waits that result. The fixture supplies the windows through MakeWindows, and Messages gives
// back what was recorded of one kind of message. Effects that need the event loop are checked only
// after it has run, through Pump, GetMessage, a message box or the backend's Wait. Time limits are
// loose on purpose: they tell sleeping from spinning, or prompt from timed out, not exact delays.
class QtWindow : public qtt::QtFixture {};

TEST_F(QtWindow, WidgetsFollowGeometryTitleVisibilityAndState) {
  MakeWindows(WS_BORDER);
  QWidget* top = winqt::WindowWidgetOf(top_);
  QWidget* child = winqt::WindowWidgetOf(child_);
  ASSERT_TRUE(top && child);
  EXPECT_TRUE(top->isWindow());
  EXPECT_EQ(top->size(), QSize(400 - 8, 300 - 28));   // the client area; the frame is the window manager's
  EXPECT_EQ(top->windowTitle(), "Test window");
  EXPECT_EQ(child->parentWidget(), Client(top_));
  EXPECT_EQ(child->geometry(), QRect(10, 20, 200, 100));
  EXPECT_EQ(Client(child_)->geometry(), QRect(1, 1, 198, 98));   // inside the border

  MoveWindow(child_, 30, 40, 150, 80, 1);
  EXPECT_EQ(child->geometry(), QRect(30, 40, 150, 80));
  SetWindowText(top_, "Caf\xe9");
  EXPECT_EQ(top->windowTitle(), QString::fromUtf8("Caf\xc3\xa9"));
  ShowWindow(child_, SW_HIDE);
  EXPECT_FALSE(child->isVisible());
  ShowWindow(child_, SW_SHOW);
  EXPECT_TRUE(child->isVisible());
  EnableWindow(child_, 0);
  EXPECT_FALSE(child->isEnabled());

  // Windows made before the backend was installed get their widgets too.
  win::SetBackend(nullptr);
  HWND early =
      CreateWindow("Recorder", "early", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 5, 5, 120, 90, nullptr, 0, nullptr, nullptr);
  static int argc = 1;
  static char name[] = "winqt_test";
  static char* argv[] = {name, nullptr};
  ASSERT_TRUE(winqt::Install(argc, argv));
  ASSERT_TRUE(winqt::WindowWidgetOf(early));
  EXPECT_TRUE(winqt::WindowWidgetOf(early)->isVisible());
}

// A window the window manager minimizes stays visible but iconic for the layer,
// and restored is drawn again, child windows included; the layer's own
// SW_MINIMIZE and SW_RESTORE reach the widget.
TEST_F(QtWindow, MinimizedAndRestoredEitherWay) {
  MakeWindows();
  QWidget* top = winqt::WindowWidgetOf(top_);
  ASSERT_TRUE(top);
  top->showMinimized();
  Pump();
  EXPECT_TRUE(IsIconic(top_));
  EXPECT_TRUE(IsWindowVisible(child_));
  ValidateRect(child_, nullptr);
  top->showNormal();
  RECT dirty{};
  EXPECT_TRUE(GetUpdateRect(child_, &dirty, 0)) << "the restored child is not drawn again";
  Pump();
  EXPECT_FALSE(IsIconic(top_));

  ShowWindow(top_, SW_MINIMIZE);
  EXPECT_TRUE(top->isMinimized());
  EXPECT_TRUE(IsIconic(top_));
  ShowWindow(top_, SW_RESTORE);
  EXPECT_FALSE(top->isMinimized());
  EXPECT_FALSE(IsIconic(top_));
}

TEST_F(QtWindow, ClosingTheWindowAsksItsProcedure) {
  MakeWindows();
  // A QPointer turns null when its widget is deleted, so the last check can look without touching
  // a dead object.
  QPointer<QWidget> top = winqt::WindowWidgetOf(top_);
  top->close();
  Pump();
  ASSERT_EQ(Messages(WM_CLOSE).size(), 1u);
  EXPECT_FALSE(IsWindow(top_));   // the default answer destroys it
  EXPECT_FALSE(IsWindow(child_));
  // The window is gone before its widget need be; one turn of the loop lets a deferred deletion
  // happen.
  win::CurrentBackend()->Wait(0);
  EXPECT_TRUE(top.isNull());
}

// The box waits for the user while the window layer's messages keep flowing.
TEST_F(QtWindow, MessageBoxAnswersWithTheButtonPressedWhileTimersRun) {
  MakeWindows();
  SetTimer(top_, 7, 20, nullptr);
  QString seenText, seenTitle;
  // MessageBox does not return until it is answered, so the click is scheduled beforehand and runs
  // inside the box's own loop. In 300 ms the 20 ms timer could tick about 15 times; asking for 5
  // allows for a slow machine.
  QTimer::singleShot(300, [&] {
    for (QWidget* w : QApplication::topLevelWidgets()) {
      auto* box = qobject_cast<QMessageBox*>(w);
      if (!box || !box->isVisible()) continue;
      seenText = box->text();
      seenTitle = box->windowTitle();
      box->button(QMessageBox::No)->click();
    }
  });
  int answer = MessageBox(top_, "Save the capture to caf\xe9.txt?", "Tarnwick", MB_YESNOCANCEL | MB_ICONQUESTION);
  EXPECT_EQ(answer, IDNO);
  EXPECT_EQ(seenTitle, "Tarnwick");
  EXPECT_EQ(seenText, QString::fromUtf8("Save the capture to caf\xc3\xa9.txt?"));
  EXPECT_GE(Messages(WM_TIMER).size(), 5u);

  // Dismissing a box that has only an OK button must still answer IDOK.
  QTimer::singleShot(50, [&] {
    for (QWidget* w : QApplication::topLevelWidgets())
      if (auto* box = qobject_cast<QMessageBox*>(w); box && box->isVisible()) box->reject();
  });
  EXPECT_EQ(MessageBox(top_, "Cannot open COM1", "COM Port Error", MB_OK), IDOK);
}

TEST_F(QtWindow, WatchedDescriptorsRunTheirCallbacksWithWhatHappened) {
  int p[2];
  ASSERT_EQ(pipe2(p, O_NONBLOCK), 0);
  std::vector<short> seen;
  int id = win::WatchDescriptor(p[0], POLLIN, [&](int fd, short revents) {
    seen.push_back(revents);
    char buf[16];
    while (read(fd, buf, sizeof buf) > 0) {
    }
  });
  auto waitFor = [&](size_t calls) {
    QElapsedTimer t;
    t.start();
    while (seen.size() < calls && t.elapsed() < 2000) win::CurrentBackend()->Wait(2000);
    return t.elapsed();
  };
  ASSERT_EQ(write(p[1], "x", 1), 1);
  EXPECT_LT(waitFor(1), 1000);
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_TRUE(seen[0] & POLLIN);
  close(p[1]);
  waitFor(2);
  ASSERT_GE(seen.size(), 2u);
  EXPECT_TRUE(seen.back() & POLLHUP);
  win::UnwatchDescriptor(id);
  size_t before = seen.size();
  win::CurrentBackend()->Wait(50);
  EXPECT_EQ(seen.size(), before);
  close(p[0]);
}

// A descriptor closed before its watch ended, while another holder keeps the
// file open and readable, must not keep the loop awake; the other watches go on,
// and so does one on the same file through another descriptor.
TEST_F(QtWindow, AWatchWhoseDescriptorClosedFirstDoesNotKeepTheLoopAwake) {
  int p[2];
  ASSERT_EQ(pipe2(p, O_NONBLOCK), 0);
  const int other = dup(p[0]);   // the other holder
  int calls = 0;
  int id = win::WatchDescriptor(p[0], POLLIN, [&](int, short) { ++calls; });
  int sameFile = 0;
  int id2 = win::WatchDescriptor(other, POLLIN, [&](int fd, short) {
    ++sameFile;
    char c;
    while (read(fd, &c, 1) > 0) {
    }
  });
  win::CurrentBackend()->Wait(0);   // both watched
  close(p[0]);                      // closed first, then unwatched
  win::UnwatchDescriptor(id);
  ASSERT_EQ(write(p[1], "x", 1), 1);
  QElapsedTimer t;
  t.start();
  while (sameFile == 0 && t.elapsed() < 2000) win::CurrentBackend()->Wait(2000);
  EXPECT_EQ(sameFile, 1) << "the watch through the other descriptor still works";
  EXPECT_EQ(calls, 0);
  win::UnwatchDescriptor(id2);
  // Readable for ever now (nobody reads it): a wait must still block.
  ASSERT_EQ(write(p[1], "y", 1), 1);
  t.restart();
  int waits = 0;
  while (t.elapsed() < 300) {
    win::CurrentBackend()->Wait(int(300 - t.elapsed()));
    ++waits;
  }
  EXPECT_LT(waits, 10);
  EXPECT_EQ(calls, 0);
  close(other);
  close(p[1]);
}

// A wait with nothing to do blocks: only the caret's blink and the timeout end it.
TEST_F(QtWindow, WaitingBlocksUntilTheTimeout) {
  QElapsedTimer t;
  t.start();
  int calls = 0;
  // Wait may return early, so each turn passes only the time left; a small count of calls shows
  // that it slept.
  while (t.elapsed() < 300) {
    win::CurrentBackend()->Wait(int(300 - t.elapsed()));
    ++calls;
  }
  EXPECT_LT(calls, 10);
  EXPECT_LT(t.elapsed(), 2000);   // returns, with room for a loaded machine
}

TEST_F(QtWindow, GetMessageWakesForAPostFromACallback) {
  int p[2];
  ASSERT_EQ(pipe2(p, O_NONBLOCK), 0);
  HWND w = CreateWindow("Recorder", "", WS_OVERLAPPEDWINDOW, 0, 0, 100, 100, nullptr, 0, nullptr, nullptr);
  win::WatchDescriptor(p[0], POLLIN, [&](int fd, short) {
    char c;
    while (read(fd, &c, 1) > 0) {
    }
    PostMessage(w, WM_USER + 1, 0, 0);
  });
  QTimer::singleShot(100, [&] { ASSERT_EQ(write(p[1], "x", 1), 1); });
  QElapsedTimer t;
  t.start();
  MSG m;
  ASSERT_TRUE(GetMessage(&m, nullptr, 0, 0));
  EXPECT_EQ(m.message, UINT(WM_USER + 1));
  EXPECT_LT(t.elapsed(), 1000);
  close(p[0]);
  close(p[1]);
}

}   // namespace
