// The server side of compound documents: the frame a document is edited in
// when it lives inside another program's window, the hatched resize bar along
// its edge and the drop target that takes text dropped on it.
#pragma once

#include <string>

#include "platform/framework/ctrlbar.h"
#include "platform/framework/frame.h"
#include "platform/win/embed.h"

// A band along the frame's bottom edge, hatched: the mark of an object being
// edited in place. Dragged, it asks the container for a new height (its right
// end, the corner, for a new width too).
class COleResizeBar : public CControlBar {
 public:
  static constexpr int kHeight = 6;
  static constexpr int kCorner = 3 * kHeight;   // the right end's length that is the corner
  static constexpr int kSmallest = 60;          // the frame's least width or height asked for
  bool Create(CWnd* parent, uint32_t style = WS_CHILD | WS_VISIBLE | CBRS_BOTTOM, UINT id = IDW_RESIZE_BAR);
  int CalcHeight() const override { return kHeight; }
  void OnUpdateCmdUI(CFrameWnd*, bool) override {}

 protected:
  void OnPaint() override;
  LRESULT WindowProc(UINT msg, WPARAM wp, LPARAM lp) override;

 private:
  bool m_bTracking = false;
  bool m_bCorner = false;
  POINT m_start{};       // where the drag began, on the screen
  SIZE m_startSize{};    // the frame's size then
};

// Text dropped on the window it is registered for reaches that window as
// WM_DROPTEXT (embed.h).
class COleDropTarget {
 public:
  ~COleDropTarget();
  // False when the display takes no drops.
  bool Register(CWnd* wnd);
  void Revoke();
  CWnd* m_pWnd = nullptr;
};

// A frame inside the container program's window m_containerWindow: created as
// a frame is, then put into that window. The container sizes it and gives it
// the keyboard; when the container's window goes away the frame is closed.
class COleIPFrameWnd : public CFrameWnd {
 public:
  win::ForeignWindow m_containerWindow = 0;
  // Why creation failed, for the line the start ends with.
  std::string m_strCreateError;

 protected:
  int OnCreate(CREATESTRUCT* cs) override;
};
