/*
 * Sets up the frame's bars and keeps its accelerators, menu shortcut texts and largest size in
 * step with the terminal view. SyncKeyboard does the keyboard part: it runs before each message is
 * translated and again at idle, and m_nKeyboard remembers which table is loaded so that a call
 * without a change costs little. A change of resource set resets that memory and so forces a
 * reload. The size limit is not stored here but asked of the view whenever the window system wants
 * it.
 */
#include "app/shell/mainfrm.h"

#include "app/res/karvex_res.h"
#include "app/res/pictures.h"
#include "app/shell/termform.h"

using namespace karvex;

const UINT CMainFrame::kButtons[10] = {
    ID_FILE_LOG,  ID_FILE_RECEIVE, ID_FILE_SEND, ID_SEPARATOR, ID_EDIT_CUT,
    ID_EDIT_COPY, ID_EDIT_PASTE,   ID_SEPARATOR, ID_APP_ABOUT, ID_CONTEXT_HELP,
};

// UpdateLineStatus finds its panes by id through PaneIndex, so the order may change, but an id
// taken out gives SetPaneText the index -1.
const UINT CMainFrame::kIndicators[7] = {ID_SEPARATOR,          ID_INDICATOR_PORT, ID_INDICATOR_LINES,
                                         ID_INDICATOR_ACTIVITY, ID_INDICATOR_CAPS, ID_INDICATOR_NUM,
                                         ID_INDICATOR_SCRL};

// The port pane's update handler runs UpdateLineStatus, which fills all three line panes and the
// title; the handler of the other two only enables them.
BEGIN_COMMAND_TABLE(CMainFrame, CFrameWnd)
Command<&CMainFrame::OnNotepad>(ID_UTILITIES_NOTEPAD), Command<&CMainFrame::OnFileManager>(ID_UTILITIES_FILEMANAGER),
    Command<&CMainFrame::OnMacroRecorder>(ID_UTILITIES_RECORDER),
    Command<&CMainFrame::OnControlPanel>(ID_UTILITIES_CONTROLPANEL),
    Command<&CMainFrame::OnDialer>(ID_UTILITIES_DIALER), Command<&CFrameWnd::OnHelpIndex>(ID_HELP_INDEX),
    Command<&CFrameWnd::OnHelpUsing>(ID_HELP_USING), Command<&CFrameWnd::OnHelp>(ID_HELP),
    Command<&CFrameWnd::OnContextHelp>(ID_CONTEXT_HELP), Command<&CMainFrame::OnDefaultHelp>(ID_DEFAULT_HELP),
    Update<&CFrameWnd::OnUpdateKeyIndicator>(ID_INDICATOR_CAPS),
    Update<&CFrameWnd::OnUpdateKeyIndicator>(ID_INDICATOR_NUM),
    Update<&CFrameWnd::OnUpdateKeyIndicator>(ID_INDICATOR_SCRL),
    Update<&CMainFrame::OnUpdatePortPane>(ID_INDICATOR_PORT),
    Update<&CMainFrame::OnUpdateStatusPane>(ID_INDICATOR_LINES),
    Update<&CMainFrame::OnUpdateStatusPane>(ID_INDICATOR_ACTIVITY),
    END_COMMAND_TABLE(CMainFrame, CFrameWnd)

        CMainFrame::CMainFrame() = default;

int CMainFrame::OnCreate(CREATESTRUCT* cs) {
  // The bars are made as children of this window, so the base class goes first; -1 stops the
  // window's creation.
  if (CFrameWnd::OnCreate(cs) == -1) return -1;
  if (!m_wndToolBar.Create(this, WS_CHILD | WS_VISIBLE | CBRS_TOP, IDW_TOOLBAR) ||
      !m_wndToolBar.LoadBitmap(IDR_MAINFRAME, kToolbarImageWidth) ||
      !m_wndToolBar.SetButtons(kButtons, int(std::size(kButtons))))
    return -1;
  if (!m_wndStatusBar.Create(this, WS_CHILD | WS_VISIBLE | CBRS_BOTTOM, IDW_STATUS_BAR) ||
      !m_wndStatusBar.SetIndicators(kIndicators, int(std::size(kIndicators))))
    return -1;
  return 0;
}

// The Utilities programs: the result is not looked at, so a program that is not
// installed simply does not start.
void CMainFrame::OnNotepad() { WinExec("notepad.exe", SW_SHOWNORMAL); }
void CMainFrame::OnFileManager() { WinExec("winfile.exe", SW_SHOWNORMAL); }
void CMainFrame::OnMacroRecorder() { WinExec("recorder.exe", SW_SHOWNORMAL); }
void CMainFrame::OnControlPanel() { WinExec("control.exe", SW_SHOWNORMAL); }
void CMainFrame::OnDialer() {}
void CMainFrame::OnDefaultHelp() { OnHelpIndex(); }

void CMainFrame::SyncKeyboard() {
  // Another set's keys (embedded, or an object active) stay until the frame is back on set 2.
  if (m_nIDResourceSet != UINT(IDR_MAINFRAME)) return;
  auto* view = dynamic_cast<CTerminalForm*>(GetActiveView());
  // Returning before m_nKeyboard is touched lets a later call decide, once the view has its
  // control.
  if (!view || !view->m_pComm) return;
  constexpr int32_t kEmulationVt220 = 5;
  const int vt220 = view->m_pComm->PeekNumProperty("Emulation") == kEmulationVt220 ? 1 : 0;
  // A switch to emulation 5 gives 1 against a stored 0 and reloads; the next call compares 1 with
  // 1 and stops here. The initial -1 matches neither, so the first decision always loads.
  if (vt220 == m_nKeyboard) return;
  m_nKeyboard = vt220;
  if (m_hAccelTable) DestroyAcceleratorTable(m_hAccelTable);
  m_hAccelTable = LoadAccelerators(RegisterResources(), vt220 ? IDR_VT220_KEYS : IDR_MAINFRAME);
  if (HMENU menu = ::GetMenu(m_hWnd)) ShowShortcuts(menu, vt220 != 0);
  // F1 is the line's in a VT220: the idle text names the key that gives help.
  SetIdleMessageId(vt220 ? IDS_IDLE_MESSAGE_VT220 : 0);
  // Back from Emulation 5 the size lock holds again; into it, it is lifted.
  if (view->m_bFitted) view->FitFrameToControl();
}

void CMainFrame::OnResourceSetChanged() {
  if (m_nIDResourceSet == UINT(IDR_MAINFRAME)) {
    // The other set brought its own keys, so the emulation may be unchanged and the table still
    // wrong; -1 gets SyncKeyboard past its comparison.
    m_nKeyboard = -1;
    SyncKeyboard();
  } else if (HMENU menu = ::GetMenu(m_hWnd)) {
    ShowShortcuts(menu, false);
  }
}

// Each item shows the key that really gives its command, or none.
void CMainFrame::ShowShortcuts(HMENU menu, bool vt220) {
  for (int i = 0, n = GetMenuItemCount(menu); i < n; ++i) {
    if (HMENU sub = GetSubMenu(menu, i)) {
      ShowShortcuts(sub, vt220);
      continue;
    }
    const UINT id = GetMenuItemID(menu, i);
    // Separators have id 0, and 0xFFFFFFFF is GetMenuItemID's answer for an item without a
    // command.
    if (id == 0 || id == 0xFFFFFFFF) continue;
    std::string text = GetMenuString(menu, UINT(i), MF_BYPOSITION);
    // Drops the old key before the new one is added: "Copy\tCtrl+C" becomes "Copy". Without a tab,
    // find gives npos and the whole text stays.
    std::string wanted = text.substr(0, text.find('\t'));
    if (std::string key = ShortcutText(id, vt220); !key.empty()) wanted += "\t" + key;
    if (wanted != text) ModifyMenuText(menu, UINT(i), MF_BYPOSITION, wanted.c_str());
  }
}

bool CMainFrame::PreTranslateMessage(MSG* m) {
  // Comes before the base class translates the key, so that even the first key after a change of
  // emulation meets the right table.
  SyncKeyboard();
  return CFrameWnd::PreTranslateMessage(m);
}

// The size lock is the window's largest size, which the window manager keeps.
LRESULT CMainFrame::WindowProc(UINT msg, WPARAM wp, LPARAM lp) {
  if (msg == WM_GETMINMAXINFO) {
    auto* view = dynamic_cast<CTerminalForm*>(GetActiveView());
    // This message can arrive while the window is still being created, before there is a view; the
    // limits then stay as they came.
    if (view && view->SizeLocked()) {
      const SIZE fitted = view->FittedFrameSize();
      reinterpret_cast<MINMAXINFO*>(lp)->ptMaxTrackSize = POINT{fitted.cx, fitted.cy};
    }
    return 0;
  }
  return CFrameWnd::WindowProc(msg, wp, lp);
}
