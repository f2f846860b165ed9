// The in-place frame: the terminal inside another program's window, with menu
// and accelerators 4, the tool bar of bitmap 4, the resize bar, and dropped
// text pasted to the line.
#pragma once

#include "platform/framework/framework.h"

class CInPlaceFrame : public COleIPFrameWnd {
 public:
  CInPlaceFrame();

  COleResizeBar m_wndResizeBar;
  COleDropTarget m_dropTarget;
  CToolBar m_wndToolBar;

  static const UINT kButtons[6];

  void OnDefaultHelp();
  bool PreTranslateMessage(MSG* m) override;

 protected:
  int OnCreate(CREATESTRUCT* cs) override;
  LRESULT WindowProc(UINT msg, WPARAM wp, LPARAM lp) override;
  DECLARE_COMMAND_TABLE()

 private:
  // A VT220 on the terminal takes the keys set 4 gives commands (Ctrl+V,
  // Ctrl+B): its own table then, with the menu's key texts to match.
  void SyncKeyboard();
  int m_nKeyboard = -1;   // 1: the VT220's keys loaded, 0: set 4's, -1: not yet decided
};
