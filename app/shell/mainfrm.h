// The main frame: menu 2 and accelerators 2, the tool bar and the status bar
// around the one terminal view; the Utilities programs and help.
#pragma once

#include "platform/framework/framework.h"

class CMainFrame : public CFrameWnd {
 public:
  CMainFrame();

  CToolBar m_wndToolBar;
  CStatusBar m_wndStatusBar;

  // The tool bar's buttons and the status bar's panes, in order.
  static const UINT kButtons[10];
  static const UINT kIndicators[4];

  void OnNotepad();
  void OnFileManager();
  void OnMacroRecorder();
  void OnControlPanel();
  void OnDialer();
  void OnDefaultHelp();

 protected:
  int OnCreate(CREATESTRUCT* cs) override;
  DECLARE_COMMAND_TABLE()
};
