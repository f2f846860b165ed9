// The terminal view: a form from template 2 whose one control (1000) is the
// terminal. It applies the stored settings to the control, keeps the main
// frame as large as the control and carries the terminal's menu commands.
#pragma once

#include <ctime>
#include <memory>
#include <string>

#include "app/settings/settings.h"
#include "app/shell/hex_view.h"
#include "app/shell/time_gutter.h"
#include "platform/framework/framework.h"

class CTermCntrItem;

class CTerminalForm : public CFormView {
 public:
  CTerminalForm();
  ~CTerminalForm() override;

  CVBControl* m_pComm = nullptr;   // control 1000, bound by the data exchange
  int16_t m_bShowSettings = 1;     // 0 while the start-up load applies the settings
  int16_t m_nStatusBarHeight = 0;
  int16_t m_nToolBarHeight = 0;
  int16_t m_bFitted = 0;          // set by the first initial update: the size lock applies
  std::string m_strIniFileName;   // INIFileName; empty: settings.ini
  CTermSettingsDlg m_settingsDlg;
  CTermCntrItem* m_pSelection = nullptr;   // the inserted object the view draws
  bool m_bAlwaysOnTop = true;              // View > Always on Top, kept in the settings file

  // Runs when the document is made or re-initialised (and for InitForm).
  void OnInitialUpdate() override;
  // The main frame's size from the control's: frame, caption, menu, bars.
  void FitFrameToControl();
  SIZE FittedFrameSize();
  // Whether the frame may not grow past the fitted size: once fitted, except
  // in Emulation 5, whose terminal follows the window instead.
  bool SizeLocked();
  // A program on the line changed the terminal's columns (the control posts
  // CM_COLUMNSCHANGED): the frame takes the new width at the current font,
  // within the work area, and the terminal keeps those columns until the user
  // changes the window's width (scroll bars show what does not fit).
  void FitFrameToColumns();
  // A window smaller than the terminal scrolls the form so that the cursor's
  // row stays in view (run when the program is idle).
  void KeepCursorRowInView();
  // The PortOpen write of the automation object: AutoSize, AutoProcess 3 and
  // InBufferSize 3096 first, then PortOpen; refusals are not reported.
  void SetPortOpen(bool open);
  // Opens the port with the loaded settings; "Could not Open comm port" when
  // none were loaded.
  // Opens a device named on the command line as Open Port does, under its COM
  // number, at rate when one is given; the settings file is not changed.
  void OpenDevice(const std::string& device, const std::string& rate);
  void OpenCommPort();

  // The file name File > Log proposes, in the settings' log folder.
  std::string ProposedLogPath() const;

  // The view's commands (public so that tests and automation can run them).
  void OnEditCopy();
  void OnCopyBuffer();
  void OnEditPaste();
  // Sends text to the line as Paste sends the clipboard's (dropped text).
  void PasteText(const std::string& text);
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
  // View > Hex and Edit > Send Hex.
  void OnViewHex();
  void OnUpdateViewHex(CCmdUI* ui);
  void OnEditSendHex();
  CHexView* HexView() const { return m_pHexView.get(); }
  // View > Timestamps and File > Timestamps in Log.
  void OnViewTimestamps();
  void OnUpdateViewTimestamps(CCmdUI* ui);
  void OnFileLogStamps();
  void OnUpdateFileLogStamps(CCmdUI* ui);
  CTimeGutter* TimeGutter() const { return m_pGutter.get(); }
  int GutterWidth() const { return m_pGutter ? m_pGutter->Width() : 0; }
  // The Line menu.
  void OnLineBreak();
  void OnUpdateLineBreak(CCmdUI* ui);
  void OnLineDtr();
  void OnUpdateLineDtr(CCmdUI* ui);
  void OnLineRts();
  void OnUpdateLineRts(CCmdUI* ui);
  void OnLineEcho();
  void OnUpdateLineEcho(CCmdUI* ui);
  // The control's OnComm: a ZModem sender seen (101) may start a receive; the
  // end of a transfer (100 with status 0 or -1) is told in the status bar.
  void OnControlComm();
  // Insert New Object: the framework's dialog, then the chosen kind's program
  // embedded at the item's place, shown and active; string 102 when it fails.
  void OnInsertObject();
  // Esc while an object is active (sets 5 and 6): closes it.
  void OnCancelEditCntr();
  bool IsSelected(const CTermCntrItem* item) const { return item && item == m_pSelection; }

 protected:
  void DoDataExchange(CDataExchange* dx) override;
  void OnSize(UINT type, int cx, int cy) override;
  void OnTimer(UINT id) override;
  void OnSetFocus(HWND old) override;
  void OnDraw(CDC* dc) override;
  bool OnPreparePrinting(CPrintInfo* info) override;
  void OnBeginPrinting(CDC* dc, CPrintInfo* info) override;
  void OnPrint(CDC* dc, CPrintInfo* info) override;
  void OnEndPrinting(CDC* dc, CPrintInfo* info) override;
  LRESULT WindowProc(UINT msg, WPARAM wp, LPARAM lp) override;

 private:
  void FollowWindow(int cx, int cy);
  // The columns a program asked for and the frame width they were fitted to
  // (0: none); while fitting, any width keeps them.
  int32_t m_nProgramColumns = 0;
  int m_nProgramFrameWidth = 0;
  bool m_bFittingColumns = false;
  bool CopyAsUnicode(bool wholeScreen);
  // The main window's menu check mark of a command: 1 checked, 0 not, -1 no such item.
  int MenuCheck(UINT id) const;
  void SetMenuCheck(UINT id, bool checked);
  void PutOnClipboard(const std::string& text, size_t length);
  std::unique_ptr<CHexView> m_pHexView;     // while View > Hex is on
  std::unique_ptr<CTimeGutter> m_pGutter;   // while View > Timestamps is on
  bool m_bLogStamps = false;
  void PlaceGutter();
  // View > Hex and View > Timestamps as the settings remember them ([View] Hex,
  // Timestamps); each choice is remembered there.
  void RestoreViewChoices();
  void RememberViewChoice(const char* key, bool on);
  bool m_bBreakOn = false;   // a Send Break runs until its timer
  static constexpr UINT kBreakTimerId = 3;
  void EndBreak();
  // Flips a property that holds -1 or 0.
  void ToggleProperty(const char* name);
  // The main frame's title and status panes after the port or the capture changed.
  void RefreshFrameStatus();
  void StartAutoReceive();
  void ShowTransferOutcome();
  int32_t m_nAutoProtocol = -1;   // the protocol to put back after a receive that started by itself
  DECLARE_COMMAND_TABLE()
};

// tarnwick-COMn-YYYY-MM-DDTHH-MM-SS.log (local time) in folder (the home folder when empty).
std::string ProposedLogName(int port, std::time_t when, const std::string& folder);

// Bytes typed as hex ("2F 3F 21 0D 0A", "2f3f", "0x2F,0x3F"): true with the
// bytes, or false with what is wrong in *error.
bool ParseHexBytes(const std::string& text, std::string* bytes, std::string* error);
