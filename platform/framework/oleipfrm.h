// The server side of compound documents: the frame a document is edited in
// when it lives inside another program's window, the hatched resize bar along
// its edge and the drop target that takes text dropped on it.
#pragma once

#include <string>

#include "platform/framework/ctrlbar.h"
#include "platform/framework/frame.h"
#include "platform/win/embed.h"

// A band along the frame's bottom edge, hatched: the mark of an object being
// edited in place.
class COleResizeBar : public CControlBar {
 public:
  static constexpr int kHeight = 6;
  bool Create(CWnd* parent, uint32_t style = WS_CHILD | WS_VISIBLE | CBRS_BOTTOM, UINT id = IDW_RESIZE_BAR);
  int CalcHeight() const override { return kHeight; }
  void OnUpdateCmdUI(CFrameWnd*, bool) override {}

 protected:
  void OnPaint() override;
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
