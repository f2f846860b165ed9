// A window of the window layer on the display. The window layer keeps every
// rectangle, style and state; the widgets follow it (Sync) and turn what the
// user does into posted messages.
//
// WindowWidget covers the window: for a child the whole window rectangle (border
// and scroll bars included), for a top-level window the part inside the frame the
// window manager draws. ClientArea shows the client area's surface and the caret
// and takes keyboard and mouse input.
#pragma once

#include <QElapsedTimer>
#include <QPointer>
#include <QRegion>
#include <QScrollBar>
#include <QTimer>
#include <QWidget>

#include "platform/win/win.h"

namespace winqt {

class QtBackend;
class MenuBarWidget;

class ClientArea : public QWidget {
  Q_OBJECT
 public:
  ClientArea(QtBackend* backend, HWND w, QWidget* parent);
  HWND hwnd() const { return hwnd_; }
  // Drawing changed: show it soon, at most once a frame.
  void RequestUpdate();
  // Only area needs showing again besides what the surface drew (the caret's cells).
  void RequestUpdate(const QRect& area);
  // The surface drew: show what it drew, at most once a frame.
  void RequestSurfaceUpdate();
  // The event loop is about to sleep: every client area with drawing waiting
  // whose last frame is a frame's time old shows it now.
  static void ShowWaitingFrames();

 protected:
  bool event(QEvent* e) override;
  void paintEvent(QPaintEvent* e) override;
  void keyPressEvent(QKeyEvent* e) override;
  void keyReleaseEvent(QKeyEvent* e) override;
  void PostTyped(HWND target, const QKeyEvent& e, uint32_t scan);
  void mousePressEvent(QMouseEvent* e) override;
  void mouseReleaseEvent(QMouseEvent* e) override;
  void mouseDoubleClickEvent(QMouseEvent* e) override;
  void mouseMoveEvent(QMouseEvent* e) override;
  void wheelEvent(QWheelEvent* e) override;
  void focusInEvent(QFocusEvent* e) override;
  void focusOutEvent(QFocusEvent* e) override;

 private:
  void PostMouse(UINT msg, QMouseEvent* e);
  void ShowFrame();
  QtBackend* backend_;
  HWND hwnd_;
  QTimer updateTimer_;
  QElapsedTimer sincePaint_;
  bool updateQueued_ = false;
  bool listed_ = false;     // in the list ShowWaitingFrames goes through
  bool altAlone_ = false;   // Alt is down and no other key or button went with it
  QRect extra_;             // to repaint at the next frame besides the surface's damage
  // What the shown pixels hold besides the surface's picture as of the last
  // frame: where the caret is drawn, and what a paint between frames showed
  // of a picture that had moved since. A frame that moves the pixels repaints
  // where these moved to.
  QRegion caretShown_;
  QRegion ahead_;
};

class WindowWidget : public QWidget {
  Q_OBJECT
 public:
  WindowWidget(QtBackend* backend, HWND w, QWidget* parent, bool topLevel);
  HWND hwnd() const { return hwnd_; }
  ClientArea* client() const { return client_; }
  QScrollBar* bar(int which) const { return which == SB_VERT ? vbar_ : hbar_; }
  bool topLevel() const { return topLevel_; }
  // Reads the window's state from the window layer.
  void Sync(unsigned changes);
  // Posts line scrolls for a wheel turn; false when the window has no vertical bar.
  bool Wheel(int angleDelta);
  // A top-level window's menu bar, a bar window's tool-bar or status-bar widget.
  MenuBarWidget* menuBar() const { return menuBar_; }
  QWidget* barWidget() const { return barWidget_; }

 protected:
  void paintEvent(QPaintEvent* e) override;
  void resizeEvent(QResizeEvent* e) override;
  void moveEvent(QMoveEvent* e) override;
  void closeEvent(QCloseEvent* e) override;
  void changeEvent(QEvent* e) override;
  void wheelEvent(QWheelEvent* e) override;
  bool eventFilter(QObject* watched, QEvent* e) override;

 private:
  struct Frame {
    int left = 0, top = 0, right = 0, bottom = 0;
  };
  void ApplySizeLimits();
  void Layout();
  void ScrollAction(int bar, int action);
  void PostScroll(int bar, uint16_t code, int pos);

  QtBackend* backend_;
  HWND hwnd_;
  bool topLevel_;
  ClientArea* client_;
  QScrollBar* vbar_;
  QScrollBar* hbar_;
  Frame frame_;   // the window rectangle around client area and bars
  QSize clientSize_;
  bool border_ = false;
  int wheelRest_ = 0;
  MenuBarWidget* menuBar_ = nullptr;
  QWidget* barWidget_ = nullptr;
  int menuHeight_ = 0;   // the band above the client area that the menu bar fills
};

}   // namespace winqt
