#include "app/shell/termform.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "app/res/karvex_res.h"
#include "app/shell/autoreceive.h"
#include "app/shell/cntritem.h"
#include "app/shell/mainfrm.h"
#include "app/shell/oleserver.h"
#include "app/shell/termdoc.h"
#include "control/base/line_messages.h"
#include "platform/win/cp1252.h"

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
constexpr const char* kReceiveCaption = "Receive";

// What the control's events ask for is done once the control is back in the
// loop, from these timers of the view.
constexpr UINT kAutoReceiveTimer = 0x7A01, kTransferNewsTimer = 0x7A02;
constexpr int32_t kCommEventTransfer = 100, kCommEventZmodemStart = 101;
constexpr int32_t kProtocolZmodem = 5;

// Why a log cannot be written at path, in words a user can act on.
std::string WhyNotWritable(const std::string& path) {
  struct stat st {};
  if (stat(path.c_str(), &st) == 0) {
    if (S_ISDIR(st.st_mode)) return "it is a folder";
    int fd = open(path.c_str(), O_WRONLY | O_APPEND | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return std::strerror(errno);
    close(fd);
    return "another program is writing to it";
  }
  if (errno != ENOENT) return std::strerror(errno);
  size_t slash = path.rfind('/');
  std::string dir = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
  if (stat(dir.c_str(), &st) != 0) return "the folder " + dir + " does not exist";
  if (!S_ISDIR(st.st_mode)) return dir + " is not a folder";
  if (access(dir.c_str(), W_OK | X_OK) != 0) return "the folder " + dir + " cannot be written: " + std::strerror(errno);
  return "it cannot be created";
}

// 8-bit text (Windows-1252) in UTF-8, for a VT220.
std::string AnsiToUtf8(const std::string& text) {
  std::string out;
  for (unsigned char b : text) {
    const uint32_t u = win::Cp1252ToUnicode(b);
    if (u < 0x80) {
      out += char(u);
    } else if (u < 0x800) {
      out += char(0xC0 | (u >> 6));
      out += char(0x80 | (u & 0x3F));
    } else {
      out += char(0xE0 | (u >> 12));
      out += char(0x80 | ((u >> 6) & 0x3F));
      out += char(0x80 | (u & 0x3F));
    }
  }
  return out;
}

// Null while there is no application object or no main window; callers must test it.
HWND MainWindow() {
  CWinApp* app = GetApp();
  return app && app->m_pMainWnd ? app->m_pMainWnd->m_hWnd : nullptr;
}

}   // namespace

BEGIN_COMMAND_TABLE(CTerminalForm, CFormView)
Command<&CTerminalForm::OnEditCopy>(ID_EDIT_COPY), Command<&CTerminalForm::OnCopyBuffer>(ID_EDIT_COPYBUFFER),
    Command<&CTerminalForm::OnEditPaste>(ID_EDIT_PASTE), Update<&CTerminalForm::OnUpdateEditPaste>(ID_EDIT_PASTE),
    Command<&CTerminalForm::OnFileLog>(ID_FILE_LOG), Command<&CTerminalForm::OnFileReceive>(ID_FILE_RECEIVE),
    Command<&CTerminalForm::OnFileSend>(ID_FILE_SEND), Command<&CTerminalForm::OnScrollBar>(ID_VIEW_SCROLLBAR),
    Command<&CTerminalForm::OnAlwaysOnTop>(ID_VIEW_ALWAYSONTOP),
    Update<&CTerminalForm::OnUpdateAlwaysOnTop>(ID_VIEW_ALWAYSONTOP),
    Command<&CTerminalForm::OnOpenPort>(ID_SETTINGS_OPENPORT),
    Command<&CTerminalForm::OnCommunication>(ID_SETTINGS_COMMUNICATION),
    Command<&CTerminalForm::OnColors>(ID_PREFERENCES_COLORS), Command<&CTerminalForm::OnFont>(ID_PREFERENCES_FONT),
    Command<&CTerminalForm::OnFileTransfer>(ID_SETTINGS_FILETRANSFER),
    Command<&CTerminalForm::OnModem>(ID_SETTINGS_MODEM), Command<&CTerminalForm::OnViewHex>(ID_VIEW_HEX),
    Update<&CTerminalForm::OnUpdateViewHex>(ID_VIEW_HEX), Command<&CTerminalForm::OnEditSendHex>(ID_EDIT_SENDHEX),
    Command<&CTerminalForm::OnViewTimestamps>(ID_VIEW_TIMESTAMPS),
    Update<&CTerminalForm::OnUpdateViewTimestamps>(ID_VIEW_TIMESTAMPS),
    Command<&CTerminalForm::OnFileLogStamps>(ID_FILE_LOGSTAMPS),
    Update<&CTerminalForm::OnUpdateFileLogStamps>(ID_FILE_LOGSTAMPS),
    Command<&CTerminalForm::OnLineBreak>(ID_LINE_BREAK), Update<&CTerminalForm::OnUpdateLineBreak>(ID_LINE_BREAK),
    Command<&CTerminalForm::OnLineDtr>(ID_LINE_DTR), Update<&CTerminalForm::OnUpdateLineDtr>(ID_LINE_DTR),
    Command<&CTerminalForm::OnLineRts>(ID_LINE_RTS), Update<&CTerminalForm::OnUpdateLineRts>(ID_LINE_RTS),
    Command<&CTerminalForm::OnLineEcho>(ID_LINE_ECHO), Update<&CTerminalForm::OnUpdateLineEcho>(ID_LINE_ECHO),
    Command<&CTerminalForm::OnInsertObject>(ID_OLE_INSERT_NEW),
    Command<&CTerminalForm::OnCancelEditCntr>(ID_CANCEL_EDIT_CNTR), Command<&CView::OnFilePrint>(ID_FILE_PRINT),
    Command<&CView::OnFilePrintPreview>(ID_FILE_PRINT_PREVIEW),
    END_COMMAND_TABLE(CTerminalForm, CFormView)

        CTerminalForm::CTerminalForm()
    : CFormView(IDD_TERMINAL_FORM) {}

CTerminalForm::~CTerminalForm() {
  // Called from the destructor body, while this object's members are still intact.
  if (COleServer* server = GetOleServer()) server->TerminalViewGone(this);
}

void CTerminalForm::DoDataExchange(CDataExchange* dx) {
  CFormView::DoDataExchange(dx);
  // Until this has run for a created form, m_pComm stays null.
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
  m_bAlwaysOnTop =
      !ReadStoredSetting(SettingsFileName(m_strIniFileName), kViewSection, kAlwaysOnTopKey, &onTop) || onTop != "FALSE";
  SetMenuCheck(ID_VIEW_SCROLLBAR, LoadScrollBackSetting(control, m_strIniFileName) > 0);
  m_pComm->SetEventHandler([this](const std::string& name) {
    if (name == "OnComm") OnControlComm();
  });

  if (CFrameWnd* frame = GetParentFrame()) frame->RecalcLayout();
  ResizeParentToFit(true);
  m_pSelection = nullptr;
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
  if (auto* frame = dynamic_cast<CMainFrame*>(GetParentFrame())) frame->SyncKeyboard();
  RefreshFrameStatus();
}

void CTerminalForm::RefreshFrameStatus() {
  if (auto* frame = dynamic_cast<CMainFrame*>(GetParentFrame())) frame->UpdateLineStatus();
}

SIZE CTerminalForm::FittedFrameSize() {
  if (!m_pComm) return SIZE{0, 0};
  int width = 2 * GetSystemMetrics(SM_CXFRAME) + m_pComm->PeekNumProperty("Width") + GutterWidth();
  int height = 2 * GetSystemMetrics(SM_CYFRAME) + m_pComm->PeekNumProperty("Height") + GetSystemMetrics(SM_CYCAPTION) +
               GetSystemMetrics(SM_CYMENU) + m_nStatusBarHeight + m_nToolBarHeight + kFitSlack;
  return SIZE{width, height};
}

// The frame's new limits go to the window manager with the new size.
void CTerminalForm::FitFrameToControl() {
  HWND main = MainWindow();
  if (!m_pComm || !main) return;
  // In place the container sizes the frame, and its stacking is the container's.
  if (dynamic_cast<COleIPFrameWnd*>(GetApp()->m_pMainWnd)) return;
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
  const bool follow =
      m_bFitted && m_pComm && cx > 0 && cy > 0 && m_pComm->PeekNumProperty("Emulation") == kEmulationVt220;
  if (follow) FollowWindow(cx - GutterWidth(), cy);
  CFormView::OnSize(type, cx, cy);
  if (follow || !m_bFitted || !m_pComm || cx <= 0 || cy <= 0) return;
  if (cx > m_pComm->PeekNumProperty("Width") + GutterWidth() || cy > m_pComm->PeekNumProperty("Height"))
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

LRESULT CTerminalForm::WindowProc(UINT msg, WPARAM wp, LPARAM lp) {
  if (msg == CM_COLUMNSCHANGED) {
    FitFrameToColumns();
    return 0;
  }
  return CFormView::WindowProc(msg, wp, lp);
}

void CTerminalForm::FitFrameToColumns() {
  HWND main = MainWindow();
  if (!m_bFitted || !m_pComm || !main || m_pComm->PeekNumProperty("Emulation") != kEmulationVt220) return;
  if (dynamic_cast<COleIPFrameWnd*>(GetApp()->m_pMainWnd)) return;
  RECT frame{}, work{};
  ::GetWindowRect(main, &frame);
  if (!SystemParametersInfo(SPI_GETWORKAREA, 0, &work, 0)) return;
  const int workWidth = work.right - work.left, workHeight = work.bottom - work.top;
  int width = FittedFrameSize().cx, height = frame.bottom - frame.top;
  if (width > workWidth) {
    width = workWidth;
    height = std::min(height + GetSystemMetrics(SM_CYHSCROLL), workHeight);   // the scroll bar takes no row
  }
  // Grown to the right past the work area, the frame moves left to stay in it.
  const int left = std::max<int>(work.left, std::min<int>(frame.left, work.right - width));
  const int top = std::max<int>(work.top, std::min<int>(frame.top, work.bottom - height));
  m_nProgramColumns = m_pComm->PeekNumProperty("Columns");
  m_bFittingColumns = true;
  ::SetWindowPos(main, nullptr, left, top, width, height, SWP_NOZORDER | SWP_NOACTIVATE);
  m_bFittingColumns = false;
  ::GetWindowRect(main, &frame);
  m_nProgramFrameWidth = frame.right - frame.left;
}

void CTerminalForm::FollowWindow(int cx, int cy) {
  if (m_nProgramColumns > 0 && !m_bFittingColumns) {
    RECT frame{};
    if (HWND main = MainWindow()) ::GetWindowRect(main, &frame);
    if (frame.right - frame.left != m_nProgramFrameWidth) m_nProgramColumns = 0;   // the user's width now
  }
  const int32_t columns = m_pComm->PeekNumProperty("Columns"), rows = m_pComm->PeekNumProperty("Rows");
  const int bar = m_pComm->PeekNumProperty("ScrollRows") > 0 ? GetSystemMetrics(SM_CXVSCROLL) : 0;
  if (columns <= 0 || rows <= 0) return;
  // The control's own cell size: its Width stops at the screen's, where it scrolls.
  const auto cell = uint32_t(::SendMessage(m_pComm->GetSafeHwnd(), CM_CELLSIZE, 0, 0));
  const int cellWidth = LOWORD(cell), cellHeight = HIWORD(cell);
  if (cellWidth <= 0 || cellHeight <= 0) return;
  const int32_t fitColumns = std::max((cx - bar) / cellWidth, 1), fitRows = std::max(cy / cellHeight, 1);
  if (fitColumns != columns && m_nProgramColumns <= 0) m_pComm->SetNumProperty("Columns", fitColumns);
  if (fitRows != rows) m_pComm->SetNumProperty("Rows", fitRows);
}

// The first inserted object is the one drawn. The terminal covers the form,
// so each item is drawn by its own window in the view, above the terminal, at
// the item's place: the object itself while it is active, else its picture.
void CTerminalForm::OnDraw(CDC*) {
  auto* doc = dynamic_cast<CTermDoc*>(GetDocument());
  if (!m_pSelection && doc) m_pSelection = doc->FirstItem();
}

bool CTerminalForm::PreTranslateMessage(MSG* m) {
  if (m->message == WM_LBUTTONDOWN || m->message == WM_RBUTTONDOWN || m->message == WM_MBUTTONDOWN) {
    if (auto* doc = dynamic_cast<CTermDoc*>(GetDocument()))
      for (const auto& item : doc->m_items)
        if (item->IsInPlaceActive() && !item->IsSiteWindow(m->hwnd)) {
          item->OnDeactivateUI();
          break;
        }
  }
  return CFormView::PreTranslateMessage(m);
}

void CTerminalForm::ActivateItem(CTermCntrItem* item) {
  auto* doc = dynamic_cast<CTermDoc*>(GetDocument());
  if (!doc || !item || item->IsStarting()) return;   // a second double click while its program starts
  m_pSelection = item;
  if (!item->DoVerbShow()) AppMessageBox(IDP_FAILED_TO_CREATE);
  doc->UpdateAllViews(nullptr);
}

void CTerminalForm::OnSetFocus(HWND old) {
  if (auto* doc = dynamic_cast<CTermDoc*>(GetDocument()))
    for (const auto& item : doc->m_items)
      if (item->IsInPlaceActive()) {
        item->DoVerbShow();   // the keyboard goes to its window
        return;
      }
  CFormView::OnSetFocus(old);
}

void CTerminalForm::OnInsertObject() {
  auto* doc = dynamic_cast<CTermDoc*>(GetDocument());
  if (!doc) return;
  COleInsertDialog dlg(this);
  if (dlg.DoModal() != IDOK) return;
  const COleObjectClass* kind = dlg.GetSelection();
  auto item = std::make_unique<CTermCntrItem>(doc);
  if (!kind || !item->CreateNewItem(*kind, this)) {
    item.reset();   // its program ended, its window gone
    AppMessageBox(IDP_FAILED_TO_CREATE);
    return;
  }
  CTermCntrItem* p = item.get();
  doc->m_items.push_back(std::move(item));
  p->DoVerbShow();
  m_pSelection = p;
  doc->UpdateAllViews(nullptr);
}

void CTerminalForm::OnCancelEditCntr() {
  auto* doc = dynamic_cast<CTermDoc*>(GetDocument());
  if (!doc) return;
  for (const auto& item : doc->m_items)
    if (item->IsInPlaceActive()) {
      item->Close();
      if (m_pComm && m_pComm->GetSafeHwnd()) ::SetFocus(m_pComm->GetSafeHwnd());
      return;
    }
}

bool CTerminalForm::OnPreparePrinting(CPrintInfo* info) { return DoPreparePrinting(info); }
void CTerminalForm::OnBeginPrinting(CDC*, CPrintInfo*) {}
// One page: the terminal as it shows now, in its colours, drawn by the control,
// and the object the view draws where it stands over the terminal.
void CTerminalForm::OnPrint(CDC* dc, CPrintInfo*) {
  HWND control = m_pComm ? m_pComm->GetSafeHwnd() : nullptr;
  if (!control || !dc) return;
  ::SendMessage(control, WM_PRINTCLIENT, 0, LPARAM(dc->GetSafeHdc()));
  auto* doc = dynamic_cast<CTermDoc*>(GetDocument());
  if (!m_pSelection && doc) m_pSelection = doc->FirstItem();
  if (!m_pSelection) return;
  POINT origin{0, 0};   // the terminal's top-left corner in the view: the page's
  ::ClientToScreen(control, &origin);
  ::ScreenToClient(m_hWnd, &origin);
  RECT r = m_pSelection->GetItemPosition();
  r = RECT{r.left - origin.x, r.top - origin.y, r.right - origin.x, r.bottom - origin.y};
  m_pSelection->Draw(dc, r);
}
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
  // Not a repeat: SetPortOpen(false) writes the size before it closes the port, so that write is
  // refused if the port was open. This one follows the close.
  m_pComm->SetNumProperty("InBufferSize", kPortInBufferSize);
  // Only missing settings are reported here; a port that refuses to open is left for the caller to
  // notice.
  if (m_settingsDlg.m_bLoaded)
    SetPortOpen(true);
  else
    MessageBox(kCannotOpen, kPortErrorCaption, MB_OK);
}

void CTerminalForm::OpenDevice(const std::string& device, const std::string& rate) {
  if (!m_pComm) return;
  if (access(device.c_str(), F_OK) != 0) {
    MessageBox(("There is no device " + device + ". Is it plugged in?").c_str(), kPortErrorCaption, MB_OK);
    return;
  }
  int n = CommPortForDevice(device);
  if (n <= 0) {
    MessageBox(("There is no free COM number for " + device + ".").c_str(), kPortErrorCaption, MB_OK);
    return;
  }
  // For this run the dialog shows (and Open Port opens) the device at its rate.
  m_settingsDlg.m_nPort = m_settingsDlg.m_nRunPort = int16_t(n - 1);
  m_settingsDlg.m_bLoaded = 1;
  if (!rate.empty()) {
    // The other fields stay as the settings have them.
    if (m_pComm->SetStrProperty("Settings", rate + ",,,"))
      m_settingsDlg.m_strBaud = m_settingsDlg.m_strRunBaud = rate;
    else
      MessageBox((rate + " is not a speed the port can take.").c_str(), kPortErrorCaption, MB_OK);
  }
  if (MenuCheck(ID_SETTINGS_OPENPORT) == 0) OnOpenPort();
}

int CTerminalForm::MenuCheck(UINT id) const {
  HWND main = MainWindow();
  HMENU menu = main ? ::GetMenu(main) : nullptr;
  UINT state = menu ? GetMenuState(menu, id, MF_BYCOMMAND) : kMenuStateError;
  // Must precede the mask test, or an error value could pass for a checked item. Callers take -1
  // as a reason to do nothing.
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
    // The port the settings name, also when another was open while they
    // changed (an automation client's OpenComm keeps the control's port).
    if (m_settingsDlg.m_bLoaded) {
      SetPortOpen(false);
      m_pComm->SetNumProperty("CommPort", m_settingsDlg.m_nPort + 1);
    }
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
  if (auto* frame = dynamic_cast<CMainFrame*>(GetParentFrame())) frame->SyncKeyboard();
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
  // A new font can change the control's Width and Height, so the frame has to follow.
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
    std::string path = dlg.GetPathName();
    if (!m_pComm->SetStrProperty("CaptureFilename", path)) {
      // Nothing is logged, so the item stays unticked and the user hears why.
      std::string why = WhyNotWritable(path);
      m_pComm->SetStrProperty("CaptureFilename", "");
      MessageBox(("Cannot log to " + path + ": " + why + ".").c_str(), "File Error", MB_OK | MB_ICONEXCLAMATION);
      return;
    }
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
  // The open dialog offers existing files: one is replaced only when the user
  // says so, and then only by a file that arrives whole.
  struct stat st {};
  if (stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode)) {
    const std::string ask = path + " already exists.\nDo you want to replace it?";
    if (MessageBox(ask.c_str(), kReceiveCaption, MB_YESNO | MB_ICONQUESTION) != IDYES) return;
  }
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

void CTerminalForm::OnControlComm() {
  if (!m_pComm) return;
  const int32_t event = m_pComm->GetNumProperty("CommEvent");
  if (event == kCommEventZmodemStart) {
    ::SetTimer(m_hWnd, kAutoReceiveTimer, 1, nullptr);
  } else if (event == kCommEventTransfer) {
    const int32_t status = m_pComm->GetNumProperty("XferStatus");
    // The reason of a failure comes with an event of its own, just before its text.
    if (status == 0 || status == -1) ::SetTimer(m_hWnd, kTransferNewsTimer, 1, nullptr);
  }
  // The device went or came back (1007, 5), a transfer moved on: the status line says so.
  RefreshFrameStatus();
}

void CTerminalForm::OnTimer(UINT id) {
  if (id == kBreakTimerId) return EndBreak();
  if (id != kAutoReceiveTimer && id != kTransferNewsTimer) return CFormView::OnTimer(id);
  ::KillTimer(m_hWnd, id);
  if (id == kAutoReceiveTimer)
    StartAutoReceive();
  else
    ShowTransferOutcome();
}

void CTerminalForm::StartAutoReceive() {
  if (!m_pComm || m_pComm->GetNumProperty("XferStatus") > 0) return;   // one runs already
  AutoReceiveSettings settings = ReadAutoReceive(m_strIniFileName, m_pComm->GetNumProperty("Emulation"));
  if (!settings.enabled) return;
  CFrameWnd* frame = GetParentFrame();
  if (settings.folder.empty()) {
    if (frame) frame->SetMessageText("A ZModem sender is waiting, but there is no download folder to receive into");
    return;
  }
  m_nAutoProtocol = m_pComm->GetNumProperty("XferProtocol");
  m_pComm->SetNumProperty("XferProtocol", kProtocolZmodem);
  m_pComm->SetNumProperty("XferStatusDialog", 1);
  if (frame) frame->SetMessageText(("Receiving by ZModem into " + settings.folder).c_str());
  m_pComm->SetStrProperty("Download", settings.folder);
}

void CTerminalForm::ShowTransferOutcome() {
  if (!m_pComm) return;
  const int32_t status = m_pComm->GetNumProperty("XferStatus");
  if (status != 0 && status != -1) return;
  if (CFrameWnd* frame = GetParentFrame()) frame->SetMessageText(m_pComm->GetStrProperty("XferMessage").c_str());
  if (m_nAutoProtocol >= 0 && m_pComm->SetNumProperty("XferProtocol", m_nAutoProtocol)) m_nAutoProtocol = -1;
}

void CTerminalForm::OnScrollBar() {
  if (!m_pComm) return;
  int checked = MenuCheck(ID_VIEW_SCROLLBAR);
  // -1 would count as checked in the test below, so it is ruled out first.
  if (checked < 0) return;
  m_pComm->SetNumProperty("ScrollRows", checked ? 0 : kScrollBackRows);
  // The scroll bar changes the control's width, so the frame is fitted after ScrollRows is
  // written.
  FitFrameToControl();
  SetMenuCheck(ID_VIEW_SCROLLBAR, !checked);
}

// The frame stays above other programs' windows unless the user turns it off.
void CTerminalForm::OnAlwaysOnTop() {
  m_bAlwaysOnTop = !m_bAlwaysOnTop;
  if (HWND main = MainWindow())
    ::SetWindowPos(main, m_bAlwaysOnTop ? HWND_TOPMOST : HWND_NOTOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
  WriteSetting(SettingsFileName(m_strIniFileName), kViewSection, kAlwaysOnTopKey, m_bAlwaysOnTop ? "TRUE" : "FALSE",
               m_hWnd);
}

void CTerminalForm::OnUpdateAlwaysOnTop(CCmdUI* ui) { ui->SetCheck(m_bAlwaysOnTop ? 1 : 0); }

// ---- clipboard ----------------------------------------------------------------------------

void CTerminalForm::PutOnClipboard(const std::string& text, size_t length) {
  // The length is capped at the text's size: "hello" with 3 gives "hel", with 9 the whole word.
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

// Text from elsewhere than the clipboard (a drop): sent to the line as it is,
// or by a VT220 as Paste sends the clipboard's, from its UTF-8 when there is one.
void CTerminalForm::PasteText(const std::string& text, const char* utf8) {
  if (!m_pComm) return;
  if (m_pComm->GetNumProperty("Emulation") == kEmulationVt220) {
    if (HWND control = m_pComm->GetSafeHwnd()) {
      ::SendMessage(control, CM_PASTETEXT, 0, LPARAM(utf8 ? utf8 : AnsiToUtf8(text).c_str()));
      return;
    }
  }
  std::string t = text;
  if (size_t nul = t.find('\0'); nul != std::string::npos) t.resize(nul);
  if (!t.empty()) m_pComm->SetStrProperty("Output", t);
}
