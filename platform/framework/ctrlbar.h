// Control bars along a frame's edges: the tool bar (buttons from one bitmap
// strip, with gaps) and the status bar (a message pane and indicator panes).
// Their windows are the window layer's tool-bar and status-bar classes.
#pragma once

#include <string>
#include <vector>

#include "platform/framework/cmdids.h"
#include "platform/framework/wnd.h"
#include "platform/win/bars.h"   // the window layer's tool-bar and status-bar classes

class CFrameWnd;

enum : uint32_t { CBRS_TOP = 0x1000, CBRS_BOTTOM = 0x2000 };

class CControlBar : public CWnd {
 public:
  ~CControlBar() override;
  // The height the bar takes along its edge, in pixels.
  virtual int CalcHeight() const = 0;
  // Asks the update handlers of target's route about every button or pane.
  virtual void OnUpdateCmdUI(CFrameWnd* target, bool disableIfNoHandler) = 0;
  uint32_t m_dwStyle = 0;   // CBRS_TOP or CBRS_BOTTOM
  CFrameWnd* m_pFrame = nullptr;

 protected:
  bool CreateBar(const char* className, CWnd* parent, uint32_t style, UINT id);
  void OnDestroy() override;
};

class CToolBar : public CControlBar {
 public:
  static constexpr int kButtonWidth = 24, kButtonHeight = 22;   // around a 16 x 15 image

  bool Create(CWnd* parent, uint32_t style = WS_CHILD | WS_VISIBLE | CBRS_TOP, UINT id = IDW_TOOLBAR);
  // The images: bitmap nIDBitmap of the application's resources, a strip of
  // images imageWidth pixels wide.
  bool LoadBitmap(UINT nIDBitmap, int imageWidth = 16);
  // The buttons in order; ID_SEPARATOR makes a gap. Images are taken in order by
  // the buttons that are no gap.
  bool SetButtons(const UINT* ids, int count);
  int GetCount() const;
  UINT GetItemID(int index) const;
  int CalcHeight() const override;
  void OnUpdateCmdUI(CFrameWnd* target, bool disableIfNoHandler) override;
};

class CStatusBar : public CControlBar {
 public:
  static constexpr int kHeight = 22;

  bool Create(CWnd* parent, uint32_t style = WS_CHILD | WS_VISIBLE | CBRS_BOTTOM, UINT id = IDW_STATUS_BAR);
  // The panes in order: ID_SEPARATOR is the message pane (it takes the room
  // left), any other id an indicator showing that string while its update
  // handler enables it.
  bool SetIndicators(const UINT* ids, int count);
  int GetCount() const;
  UINT GetItemID(int index) const;
  bool SetPaneText(int index, const char* text);
  std::string GetPaneText(int index) const;
  int CalcHeight() const override;
  void OnUpdateCmdUI(CFrameWnd* target, bool disableIfNoHandler) override;

 private:
  std::vector<UINT> m_ids;
  std::vector<std::string> m_texts;   // the indicators' strings
};
