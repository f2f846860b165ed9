#include "app/shell/termform.h"

#include "app/res/karvex_res.h"
#include "app/shell/mainfrm.h"
#include "app/shell/oleserver.h"

using namespace karvex;

namespace {

// The automation object's buffer size for the port.
constexpr int32_t kPortInBufferSize = 3096;
constexpr int32_t kScrollBackRows = 100;
constexpr int kFitSlack = 8;   // pixels below the control
constexpr int32_t kEmulationVt100 = 4, kEmulationVt220 = 5;
constexpr const char* kViewSection = "View";
constexpr const char* kAlwaysOnTopKey = "AlwaysOnTop";

constexpr const char* kPortErrorCaption = "COM Port Error";
constexpr const char* kCannotOpen = "Could not Open comm port";
constexpr const char* kCannotClose = "Could not Close comm port";

HWND MainWindow() {
  CWinApp* app = GetApp();
  return app && app->m_pMainWnd ? app->m_pMainWnd->m_hWnd : nullptr;
}

}  // namespace

BEGIN_COMMAND_TABLE(CTerminalForm, CFormView)
  Command<&CTerminalForm::OnEditCopy>(ID_EDIT_COPY),
  Command<&CTerminalForm::OnCopyBuffer>(ID_EDIT_COPYBUFFER),
  Command<&CTerminalForm::OnEditPaste>(ID_EDIT_PASTE),
  Update<&CTerminalForm::OnUpdateEditPaste>(ID_EDIT_PASTE),
  Command<&CTerminalForm::OnFileLog>(ID_FILE_LOG),
  Command<&CTerminalForm::OnFileReceive>(ID_FILE_RECEIVE),
  Command<&CTerminalForm::OnFileSend>(ID_FILE_SEND),
  Command<&CTerminalForm::OnScrollBar>(ID_VIEW_SCROLLBAR),
  Command<&CTerminalForm::OnAlwaysOnTop>(ID_VIEW_ALWAYSONTOP),
  Update<&CTerminalForm::OnUpdateAlwaysOnTop>(ID_VIEW_ALWAYSONTOP),
  Command<&CTerminalForm::OnOpenPort>(ID_SETTINGS_OPENPORT),
  Command<&CTerminalForm::OnCommunication>(ID_SETTINGS_COMMUNICATION),
  Command<&CTerminalForm::OnColors>(ID_PREFERENCES_COLORS),
  Command<&CTerminalForm::OnFont>(ID_PREFERENCES_FONT),
  Command<&CTerminalForm::OnFileTransfer>(ID_SETTINGS_FILETRANSFER),
  Command<&CTerminalForm::OnModem>(ID_SETTINGS_MODEM),
  Command<&CView::OnFilePrint>(ID_FILE_PRINT),
  Command<&CView::OnFilePrintPreview>(ID_FILE_PRINT_PREVIEW),
END_COMMAND_TABLE(CTerminalForm, CFormView)

CTerminalForm::CTerminalForm() : CFormView(IDD_TERMINAL_FORM) {}

CTerminalForm::~CTerminalForm() {
  if (COleServer* server = GetOleServer()) server->TerminalViewGone(this);
}

void CTerminalForm::DoDataExchange(CDataExchange* dx) {
  CFormView::DoDataExchange(dx);
  DDX_VBControl(dx, IDC_COMM1, m_pComm);
}

// ---- initial update and the frame's size ------------------------------------------------

void CTerminalForm::OnInitialUpdate() {
  CFormView::OnInitialUpdate();
  if (!m_pComm) return;
  CControlProperties<CVBControl> control(*m_pComm);
  m_pComm->SetNumProperty("AutoSize", -1);
  LoadFontSettings(control, m_strIniFileName);
  m_bShowSettings = 0;
  m_settingsDlg.ApplyCommSettings(control, m_strIniFileName, false, m_hWnd);
  m_bShowSettings = 1;
  // A file that names no emulation would leave the terminal at None, shrunk to
  // its icon, and the frame fitted around that: the program's default instead,
  // so that a start with missing settings still shows a terminal.
  std::string emulation;
  if (m_pComm->GetNumProperty("Emulation") == 0 &&
      !ReadStoredSetting(SettingsFileName(m_strIniFileName), kCommSection, "Emulate", &emulation)) {
    m_settingsDlg.m_nEmulation = kEmulationVt100;
    m_pComm->SetNumProperty("Emulation", kEmulationVt100);
  }
  LoadTransferSetting(control, m_strIniFileName);
  std::string onTop;
  m_bAlwaysOnTop = !ReadStoredSetting(SettingsFileName(m_strIniFileName), kViewSection, kAlwaysOnTopKey, &onTop) ||
                   onTop != "FALSE";

  if (CFrameWnd* frame = GetParentFrame()) frame->RecalcLayout();
  ResizeParentToFit(true);
  // The same port ApplyCommSettings gave it; 0 (refused) when the file named none.
  m_pComm->SetNumProperty("CommPort", m_settingsDlg.m_nPort + 1);

  m_nStatusBarHeight = m_nToolBarHeight = 0;
  if (CFrameWnd* frame = GetParentFrame()) {
    RECT r{};
    if (CControlBar* bar = frame->GetControlBar(IDW_STATUS_BAR)) {
      bar->GetWindowRect(&r);
      m_nStatusBarHeight = int16_t(r.bottom - r.top);
    }
    if (CControlBar* bar = frame->GetControlBar(IDW_TOOLBAR)) {
      bar->GetWindowRect(&r);
      m_nToolBarHeight = int16_t(r.bottom - r.top);
    }
  }
  FitFrameToControl();
  m_bFitted = 1;
  if (auto* frame = dynamic_cast<CMainFrame*>(GetParentFrame())) frame->SyncKeyboard();
}

SIZE CTerminalForm::FittedFrameSize() {
  if (!m_pComm) return SIZE{0, 0};
  int width = 2 * GetSystemMetrics(SM_CXFRAME) + m_pComm->PeekNumProperty("Width");
  int height = 2 * GetSystemMetrics(SM_CYFRAME) + m_pComm->PeekNumProperty("Height") +
               GetSystemMetrics(SM_CYCAPTION) + GetSystemMetrics(SM_CYMENU) + m_nStatusBarHeight +
               m_nToolBarHeight + kFitSlack;
  return SIZE{width, height};
}

// The frame's new limits go to the window manager with the new size.
void CTerminalForm::FitFrameToControl() {
  HWND main = MainWindow();
  if (!m_pComm || !main) return;
  const SIZE fitted = FittedFrameSize();
  ::SetWindowPos(main, m_bAlwaysOnTop ? HWND_TOPMOST : HWND_NOTOPMOST, 0, 0, fitted.cx, fitted.cy,
                 SWP_NOMOVE | SWP_FRAMECHANGED);
}

bool CTerminalForm::SizeLocked() {
  return m_bFitted && m_pComm && m_pComm->PeekNumProperty("Emulation") != kEmulationVt220;
}

// The window may be made smaller than the terminal, never larger; in
// Emulation 5 the terminal takes as many rows and columns as fit.
void CTerminalForm::OnSize(UINT type, int cx, int cy) {
  // The terminal takes its new size first, so that the form's scroll bars are
  // decided on the size it then has.
  const bool follow = m_bFitted && m_pComm && cx > 0 && cy > 0 &&
                      m_pComm->PeekNumProperty("Emulation") == kEmulationVt220;
  if (follow) FollowWindow(cx, cy);
  CFormView::OnSize(type, cx, cy);
  if (follow || !m_bFitted || !m_pComm || cx <= 0 || cy <= 0) return;
  if (cx > m_pComm->PeekNumProperty("Width") || cy > m_pComm->PeekNumProperty("Height"))
    FitFrameToControl();
  else
    KeepCursorRowInView();
}

void CTerminalForm::KeepCursorRowInView() {
  HWND control = m_pComm ? m_pComm->GetSafeHwnd() : nullptr;
  POINT caret{};
  if (!control || ::GetFocus() != control || !GetCaretPos(&caret)) return;
  const int32_t rows = m_pComm->PeekNumProperty("Rows");
  const int cellHeight = rows > 0 ? m_pComm->PeekNumProperty("Height") / rows : 0;
  if (cellHeight <= 0) return;
  ::ClientToScreen(control, &caret);
  ::ScreenToClient(m_hWnd, &caret);
  RECT client{};
  ::GetClientRect(m_hWnd, &client);
  int delta = 0;
  if (caret.y + cellHeight > client.bottom) delta = caret.y + cellHeight - client.bottom;
  if (caret.y < client.top) delta = caret.y - client.top;
  int lo = 0, hi = 0;
  GetScrollRange(m_hWnd, SB_VERT, &lo, &hi);
  if (delta == 0 || hi <= lo) return;
  const int pos = std::clamp(GetScrollPos(m_hWnd, SB_VERT) + delta, lo, hi);
  ::SendMessage(m_hWnd, WM_VSCROLL, SB_THUMBPOSITION, MAKELONG(uint16_t(pos), 0));
}

void CTerminalForm::FollowWindow(int cx, int cy) {
  const int32_t columns = m_pComm->PeekNumProperty("Columns"), rows = m_pComm->PeekNumProperty("Rows");
  const int bar = m_pComm->PeekNumProperty("ScrollRows") > 0 ? GetSystemMetrics(SM_CXVSCROLL) : 0;
  if (columns <= 0 || rows <= 0) return;
  const int cellWidth = (m_pComm->PeekNumProperty("Width") - bar) / columns;
  const int cellHeight = m_pComm->PeekNumProperty("Height") / rows;
  if (cellWidth <= 0 || cellHeight <= 0) return;
  const int32_t fitColumns = std::max((cx - bar) / cellWidth, 1), fitRows = std::max(cy / cellHeight, 1);
  if (fitColumns != columns) m_pComm->SetNumProperty("Columns", fitColumns);
  if (fitRows != rows) m_pComm->SetNumProperty("Rows", fitRows);
}

// The document holds no items of its own, so there is nothing to draw over the form.
void CTerminalForm::OnDraw(CDC*) {}

bool CTerminalForm::OnPreparePrinting(CPrintInfo* info) { return DoPreparePrinting(info); }
void CTerminalForm::OnBeginPrinting(CDC*, CPrintInfo*) {}
void CTerminalForm::OnEndPrinting(CDC*, CPrintInfo*) {}

// ---- the port -----------------------------------------------------------------------------

void CTerminalForm::SetPortOpen(bool open) {
  if (!m_pComm) return;
  m_pComm->SetNumProperty("AutoSize", -1);
  m_pComm->SetNumProperty("AutoProcess", 3);
  m_pComm->SetNumProperty("InBufferSize", kPortInBufferSize);   // refused while open
  m_pComm->SetNumProperty("PortOpen", open ? -1 : 0);
}

void CTerminalForm::OpenCommPort() {
  if (!m_pComm) return;
  m_pComm->SetNumProperty("AutoSize", -1);
  m_pComm->SetNumProperty("AutoProcess", 3);
  SetPortOpen(false);
  m_pComm->SetNumProperty("InBufferSize", kPortInBufferSize);
  if (m_settingsDlg.m_bLoaded)
    SetPortOpen(true);
  else
    MessageBox(kCannotOpen, kPortErrorCaption, MB_OK);
}

int CTerminalForm::MenuCheck(UINT id) const {
  HWND main = MainWindow();
  HMENU menu = main ? ::GetMenu(main) : nullptr;
  UINT state = menu ? GetMenuState(menu, id, MF_BYCOMMAND) : kMenuStateError;
  if (state == kMenuStateError) return -1;
  return (state & MF_CHECKED) ? 1 : 0;
}

void CTerminalForm::SetMenuCheck(UINT id, bool checked) {
  HWND main = MainWindow();
  if (HMENU menu = main ? ::GetMenu(main) : nullptr)
    CheckMenuItem(menu, id, MF_BYCOMMAND | (checked ? MF_CHECKED : MF_UNCHECKED));
}

// The check mark says whether the user opened the port: it is set only when
// the port really opened, so that the next choice closes a port that is open.
void CTerminalForm::OnOpenPort() {
  if (!m_pComm) return;
  CModemDlg modem;
  modem.LoadSettings();
  int checked = MenuCheck(ID_SETTINGS_OPENPORT);
  if (checked == 0) {
    OpenCommPort();
    if (m_pComm->GetNumProperty("PortOpen") == 0) {
      // OpenCommPort has said so already when no settings were loaded.
      if (m_settingsDlg.m_bLoaded) MessageBox(kCannotOpen, kPortErrorCaption, MB_OK);
      return;
    }
    SetMenuCheck(ID_SETTINGS_OPENPORT, true);
    CControlProperties<CVBControl> control(*m_pComm);
    SendModemInit(control, modem.m_strInitString);
    m_pComm->SetNumProperty("KeyTranslation", 2);
  } else if (checked == 1) {
    if (m_pComm->SetNumProperty("PortOpen", 0))
      SetMenuCheck(ID_SETTINGS_OPENPORT, false);
    else
      MessageBox(kCannotClose, kPortErrorCaption, MB_OK);
  }
}

void CTerminalForm::OnCommunication() {
  if (!m_pComm) return;
  CControlProperties<CVBControl> control(*m_pComm);
  m_settingsDlg.ApplyCommSettings(control, m_strIniFileName, m_bShowSettings != 0, m_hWnd);
  if (auto* frame = dynamic_cast<CMainFrame*>(GetParentFrame())) frame->SyncKeyboard();
}

void CTerminalForm::OnColors() {
  if (!m_pComm) return;
  CControlProperties<CVBControl> control(*m_pComm);
  ColorsCommand(control, m_hWnd);
}

void CTerminalForm::OnFont() {
  if (!m_pComm) return;
  CControlProperties<CVBControl> control(*m_pComm);
  if (FontCommand(control, m_hWnd)) FitFrameToControl();
}

void CTerminalForm::OnFileTransfer() {
  if (!m_pComm) return;
  CControlProperties<CVBControl> control(*m_pComm);
  FileTransferCommand(control, m_strIniFileName, m_hWnd);
}

void CTerminalForm::OnModem() { ModemCommand(m_hWnd); }

// ---- log, transfers, scroll-back ----------------------------------------------------------

void CTerminalForm::OnFileLog() {
  if (!m_pComm) return;
  int checked = MenuCheck(ID_FILE_LOG);
  if (checked == 0) {
    CFileDialog dlg(true, nullptr, nullptr, 0, nullptr, this);
    if (dlg.DoModal() != IDOK) return;
    m_pComm->SetStrProperty("CaptureFilename", dlg.GetPathName());
    SetMenuCheck(ID_FILE_LOG, true);
  } else if (checked == 1) {
    SetMenuCheck(ID_FILE_LOG, false);
    m_pComm->SetStrProperty("CaptureFilename", "");
  }
}

void CTerminalForm::OnFileReceive() {
  if (!m_pComm) return;
  CFileDialog dlg(true, nullptr, nullptr, 0, nullptr, this);
  if (dlg.DoModal() != IDOK) return;
  std::string path = dlg.GetPathName();
  m_pComm->SetStrProperty("XferSourceFilename", path);
  m_pComm->SetNumProperty("XferStatusDialog", 1);
  m_pComm->SetStrProperty("Download", path);
}

void CTerminalForm::OnFileSend() {
  if (!m_pComm) return;
  CFileDialog dlg(false, nullptr, nullptr, 0, nullptr, this);
  if (dlg.DoModal() != IDOK) return;
  std::string path = dlg.GetPathName();
  m_pComm->SetStrProperty("XferSourceFilename", path);
  m_pComm->SetNumProperty("XferStatusDialog", 1);
  m_pComm->SetStrProperty("Upload", path);
}

void CTerminalForm::OnScrollBar() {
  if (!m_pComm) return;
  int checked = MenuCheck(ID_VIEW_SCROLLBAR);
  if (checked < 0) return;
  m_pComm->SetNumProperty("ScrollRows", checked ? 0 : kScrollBackRows);
  FitFrameToControl();
  SetMenuCheck(ID_VIEW_SCROLLBAR, !checked);
}

// The frame stays above other programs' windows unless the user turns it off.
void CTerminalForm::OnAlwaysOnTop() {
  m_bAlwaysOnTop = !m_bAlwaysOnTop;
  if (HWND main = MainWindow()) ::SetWindowPos(main, m_bAlwaysOnTop ? HWND_TOPMOST : HWND_NOTOPMOST, 0, 0, 0, 0,
                                               SWP_NOMOVE | SWP_NOSIZE);
  WriteSetting(SettingsFileName(m_strIniFileName), kViewSection, kAlwaysOnTopKey, m_bAlwaysOnTop ? "TRUE" : "FALSE",
               m_hWnd);
}

void CTerminalForm::OnUpdateAlwaysOnTop(CCmdUI* ui) { ui->SetCheck(m_bAlwaysOnTop ? 1 : 0); }

// ---- clipboard ----------------------------------------------------------------------------

void CTerminalForm::PutOnClipboard(const std::string& text, size_t length) {
  SetClipboardText(text.substr(0, std::min(length, text.size())));
}

// The whole of SelText, which is what the highlight shows: SelLength counts one
// cell less than a one-row highlight holds, and rows by whole screen widths.
// A VT220's cells hold Unicode: the control puts their text on the clipboard
// itself, in UTF-8, where the 8-bit properties would lose what the font lacks.
bool CTerminalForm::CopyAsUnicode(bool wholeScreen) {
  HWND control = m_pComm->GetSafeHwnd();
  return control && m_pComm->GetNumProperty("Emulation") == kEmulationVt220 &&
         ::SendMessage(control, WM_COPY, wholeScreen ? 1 : 0, 0) != 0;
}

void CTerminalForm::OnEditCopy() {
  if (!m_pComm) return;
  if (CopyAsUnicode(false)) return;
  std::string t = m_pComm->GetStrProperty("SelText");
  PutOnClipboard(t, t.size());
}

void CTerminalForm::OnCopyBuffer() {
  if (!m_pComm) return;
  if (CopyAsUnicode(true)) return;
  std::string t = m_pComm->GetStrProperty("Text");
  PutOnClipboard(t, t.size());
}

// Paste sends text: it is enabled whenever the clipboard holds text.
void CTerminalForm::OnUpdateEditPaste(CCmdUI* ui) { ui->Enable(m_pComm && ClipboardHasText()); }

void CTerminalForm::OnEditPaste() {
  if (!m_pComm) return;
  std::string t = GetClipboardText();
  if (t.empty()) return;
  if (size_t nul = t.find('\0'); nul != std::string::npos) t.resize(nul);
  // A VT220 pastes as typed, bracketed when the remote program asked for it:
  // the control does that itself for a paste message.
  if (m_pComm->GetNumProperty("Emulation") == kEmulationVt220) {
    if (HWND control = m_pComm->GetSafeHwnd()) {
      ::SendMessage(control, WM_PASTE, 0, 0);
      return;
    }
  }
  m_pComm->SetStrProperty("Output", t);
}
