// The terminal view: a form from template 2 whose one control (1000) is the
// terminal. It applies the stored settings to the control, keeps the main
// frame as large as the control and carries the terminal's menu commands.
#pragma once

#include <string>

#include "platform/framework/framework.h"
#include "app/settings/settings.h"

class CTerminalForm : public CFormView {
 public:
  CTerminalForm();
  ~CTerminalForm() override;

  CVBControl* m_pComm = nullptr;       // control 1000, bound by the data exchange
  int16_t m_bShowSettings = 1;         // 0 while the start-up load applies the settings
  int16_t m_nStatusBarHeight = 0;
  int16_t m_nToolBarHeight = 0;
  int16_t m_bFitted = 0;               // set by the first initial update: the size lock applies
  std::string m_strIniFileName;        // INIFileName; empty: settings.ini
  CTermSettingsDlg m_settingsDlg;
  bool m_bAlwaysOnTop = true;          // View > Always on Top, kept in the settings file

  // Runs when the document is made or re-initialised (and for InitForm).
  void OnInitialUpdate() override;
  // The main frame's size from the control's: frame, caption, menu, bars.
  void FitFrameToControl();
  SIZE FittedFrameSize();
  // Whether the frame may not grow past the fitted size: once fitted, except
  // in Emulation 5, whose terminal follows the window instead.
  bool SizeLocked();
  // A window smaller than the terminal scrolls the form so that the cursor's
  // row stays in view (run when the program is idle).
  void KeepCursorRowInView();
  // The PortOpen write of the automation object: AutoSize, AutoProcess 3 and
  // InBufferSize 3096 first, then PortOpen; refusals are not reported.
  void SetPortOpen(bool open);
  // Opens the port with the loaded settings; "Could not Open comm port" when
  // none were loaded.
  void OpenCommPort();

  // The view's commands (public so that tests and automation can run them).
  void OnEditCopy();
  void OnCopyBuffer();
  void OnEditPaste();
  void OnUpdateEditPaste(CCmdUI* ui);
  void OnFileLog();
  void OnFileReceive();
  void OnFileSend();
  void OnScrollBar();
  void OnAlwaysOnTop();
  void OnUpdateAlwaysOnTop(CCmdUI* ui);
  void OnOpenPort();
  void OnCommunication();
  void OnColors();
  void OnFont();
  void OnFileTransfer();
  void OnModem();

 protected:
  void DoDataExchange(CDataExchange* dx) override;
  void OnSize(UINT type, int cx, int cy) override;
  void OnDraw(CDC* dc) override;
  bool OnPreparePrinting(CPrintInfo* info) override;
  void OnBeginPrinting(CDC* dc, CPrintInfo* info) override;
  void OnEndPrinting(CDC* dc, CPrintInfo* info) override;

 private:
  void FollowWindow(int cx, int cy);
  bool CopyAsUnicode(bool wholeScreen);
  // The main window's menu check mark of a command: 1 checked, 0 not, -1 no such item.
  int MenuCheck(UINT id) const;
  void SetMenuCheck(UINT id, bool checked);
  void PutOnClipboard(const std::string& text, size_t length);
  DECLARE_COMMAND_TABLE()
};
