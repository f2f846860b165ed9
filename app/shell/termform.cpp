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
  Command<&CTerminalForm::OnOpenPort>(ID_SETTINGS_OPENPORT),
  Command<&CTerminalForm::OnCommunication>(ID_SETTINGS_COMMUNICATION),
  Command<&CTerminalForm::OnColors>(ID_PREFERENCES_COLORS),
  Command<&CTerminalForm::OnFont>(ID_PREFERENCES_FONT),
  Command<&CTerminalForm::OnFileTransfer>(ID_SETTINGS_FILETRANSFER),
  Command<&CTerminalForm::OnModem>(ID_SETTINGS_MODEM),
  Command<&CTerminalForm::OnViewHex>(ID_VIEW_HEX),
  Update<&CTerminalForm::OnUpdateViewHex>(ID_VIEW_HEX),
  Command<&CTerminalForm::OnEditSendHex>(ID_EDIT_SENDHEX),
  Command<&CTerminalForm::OnViewTimestamps>(ID_VIEW_TIMESTAMPS),
  Update<&CTerminalForm::OnUpdateViewTimestamps>(ID_VIEW_TIMESTAMPS),
  Command<&CTerminalForm::OnFileLogStamps>(ID_FILE_LOGSTAMPS),
  Update<&CTerminalForm::OnUpdateFileLogStamps>(ID_FILE_LOGSTAMPS),
  Command<&CTerminalForm::OnLineBreak>(ID_LINE_BREAK),
  Update<&CTerminalForm::OnUpdateLineBreak>(ID_LINE_BREAK),
  Command<&CTerminalForm::OnLineDtr>(ID_LINE_DTR),
  Update<&CTerminalForm::OnUpdateLineDtr>(ID_LINE_DTR),
  Command<&CTerminalForm::OnLineRts>(ID_LINE_RTS),
  Update<&CTerminalForm::OnUpdateLineRts>(ID_LINE_RTS),
  Command<&CTerminalForm::OnLineEcho>(ID_LINE_ECHO),
  Update<&CTerminalForm::OnUpdateLineEcho>(ID_LINE_ECHO),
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
  LoadTransferSetting(control, m_strIniFileName);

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
  RestoreViewChoices();
  RefreshFrameStatus();
}

void CTerminalForm::RefreshFrameStatus() {
  if (auto* frame = dynamic_cast<CMainFrame*>(GetParentFrame())) frame->UpdateLineStatus();
}

void CTerminalForm::FitFrameToControl() {
  HWND main = MainWindow();
  if (!m_pComm || !main) return;
  int width = 2 * GetSystemMetrics(SM_CXFRAME) + m_pComm->GetNumProperty("Width") + GutterWidth();
  int height = 2 * GetSystemMetrics(SM_CYFRAME) + m_pComm->GetNumProperty("Height") +
               GetSystemMetrics(SM_CYCAPTION) + GetSystemMetrics(SM_CYMENU) + m_nStatusBarHeight +
               m_nToolBarHeight + kFitSlack;
  ::SetWindowPos(main, HWND_TOPMOST, 0, 0, width, height, SWP_NOMOVE);
}

// The window may be made smaller than the terminal, never larger.
void CTerminalForm::OnSize(UINT type, int cx, int cy) {
  CFormView::OnSize(type, cx, cy);
  if (m_bFitted && m_pComm &&
      (cx > m_pComm->GetNumProperty("Width") + GutterWidth() || cy > m_pComm->GetNumProperty("Height")))
    FitFrameToControl();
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
  RefreshFrameStatus();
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
  RefreshFrameStatus();
}

void CTerminalForm::OnCommunication() {
  if (!m_pComm) return;
  CControlProperties<CVBControl> control(*m_pComm);
  m_settingsDlg.ApplyCommSettings(control, m_strIniFileName, m_bShowSettings != 0, m_hWnd);
  RefreshFrameStatus();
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
    const std::string proposed = ProposedLogPath();
    CFileDialog dlg(true, nullptr, proposed.c_str(), 0, nullptr, this);
    if (dlg.DoModal() != IDOK) return;
    m_pComm->SetStrProperty("CaptureFilename", dlg.GetPathName());
    SetMenuCheck(ID_FILE_LOG, true);
  } else if (checked == 1) {
    SetMenuCheck(ID_FILE_LOG, false);
    m_pComm->SetStrProperty("CaptureFilename", "");
  }
  RefreshFrameStatus();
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

// ---- clipboard ----------------------------------------------------------------------------

void CTerminalForm::PutOnClipboard(const std::string& text, size_t length) {
  SetClipboardText(text.substr(0, std::min(length, text.size())));
}

void CTerminalForm::OnEditCopy() {
  if (!m_pComm) return;
  int32_t n = m_pComm->GetNumProperty("SelLength");
  std::string t = m_pComm->GetStrProperty("SelText");
  PutOnClipboard(t, n > 0 ? size_t(n) : 0);
}

void CTerminalForm::OnCopyBuffer() {
  if (!m_pComm) return;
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
  constexpr int32_t kEmulationVt220 = 5;
  if (m_pComm->GetNumProperty("Emulation") == kEmulationVt220) {
    if (HWND control = m_pComm->GetSafeHwnd()) {
      ::SendMessage(control, WM_PASTE, 0, 0);
      return;
    }
  }
  m_pComm->SetStrProperty("Output", t);
}
