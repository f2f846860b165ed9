// The main frame: menu 2 and accelerators 2, the tool bar and the status bar
// around the one terminal view; the Utilities programs and help.
#pragma once

#include <cstdint>
#include <string>

#include "platform/framework/framework.h"

class CMainFrame : public CFrameWnd {
 public:
  CMainFrame();

  CToolBar m_wndToolBar;
  CStatusBar m_wndStatusBar;

  // The tool bar's buttons and the status bar's panes, in order.
  static const UINT kButtons[10];
  static const UINT kIndicators[7];

  // The message pane's text until the next message (a port that went away or
  // came back, a transfer's outcome); empty: the usual idle text.
  void ShowStatus(const std::string& text);
  // The title, the port, line and activity panes, and the messages of a device
  // that went away or came back. Runs after commands and, while the port is
  // open, on the frame's timer.
  void UpdateLineStatus();
  void OnUpdatePortPane(CCmdUI* ui);
  void OnUpdateStatusPane(CCmdUI* ui);

  void OnNotepad();
  void OnFileManager();
  void OnMacroRecorder();
  void OnControlPanel();
  void OnDialer();
  void OnDefaultHelp();

  // The accelerators and the menus' shortcut texts follow the terminal's
  // emulation: a VT220 (5) leaves every key to the line.
  void SyncKeyboard();
  bool PreTranslateMessage(MSG* m) override;
  // Back on set 2 the emulation's keys and texts again; on another set (5:
  // table 2's keys and Esc) the texts of the keys that work.
  void OnResourceSetChanged() override;
  LRESULT WindowProc(UINT msg, WPARAM wp, LPARAM lp) override;

 protected:
  int OnCreate(CREATESTRUCT* cs) override;
  void OnTimer(UINT id) override;
  DECLARE_COMMAND_TABLE()

 private:
  void ShowShortcuts(HMENU menu, bool vt220);
  int m_nKeyboard = -1;         // 1: the VT220's accelerators are loaded, 0: table 2's, -1: not yet decided
  uint32_t m_nLineStatus = 0;   // the control's CM_LINESTATUS bits when last looked at
  std::string m_strTitle;
  bool m_bStatusTimer = false;
};

// The main frame's status line, for any part of the program (a transfer's
// outcome, a port event): ShowStatus of the main frame, when there is one.
void ShowStatusMessage(const std::string& text);
