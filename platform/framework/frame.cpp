// The frame window: made from a resource set, lays out its control bars and
// view, routes commands, updates menus and bars, shows prompts and help.
#include "platform/framework/frame.h"

#include <algorithm>

#include "platform/framework/app.h"
#include "platform/framework/ctrlbar.h"
#include "platform/framework/view.h"
#include "platform/framework/wndimpl.h"
#include "platform/win/wndicon.h"

namespace {

// Runs a top-level window around one active view. LoadFrame loads the resources and creates the
// window; while that happens WindowProc attaches the pending menu and OnCreate builds the view,
// both from members LoadFrame set just before. Commands go to the active view, then the frame's
// own table, then the application, after a CTestCmdUI has asked whether they are enabled. Help
// mode turns the next command or click into a WinHelp call instead.
constexpr int VK_CAPITAL = 0x14, VK_NUMLOCK = 0x90, VK_SCROLL = 0x91;

// A menu item asked about by position.
class CMenuCmdUI : public CCmdUI {
 public:
  CMenuCmdUI(HMENU menu, int position) : menu_(menu), position_(position) {}
  void Enable(bool on) override {
    m_bEnableChanged = true;
    EnableMenuItem(menu_, UINT(position_), MF_BYPOSITION | (on ? MF_ENABLED : MF_GRAYED));
  }
  void SetCheck(int check) override {
    CheckMenuItem(menu_, UINT(position_), MF_BYPOSITION | (check ? MF_CHECKED : MF_UNCHECKED));
  }
  void SetText(const char* text) override { ModifyMenuText(menu_, UINT(position_), MF_BYPOSITION, text); }

 private:
  HMENU menu_;
  int position_;
};

// Only asks whether a command may run now.
class CTestCmdUI : public CCmdUI {
 public:
  // Starts true, so a command is allowed unless its update calls Enable with false.
  bool enabled = true;
  void Enable(bool on) override {
    m_bEnableChanged = true;
    enabled = on;
  }
  void SetCheck(int) override {}
};

// Keeps the status-bar half of a prompt: "Create a new document\nNew" gives "Create a new
// document".
std::string Prompt(UINT id) {
  std::string s = LoadResourceString(id);
  size_t nl = s.find('\n');
  return nl == std::string::npos ? s : s.substr(0, nl);
}

}   // namespace

BEGIN_COMMAND_TABLE(CFrameWnd, CWnd)
UpdateRange<&CFrameWnd::OnUpdateKeyIndicator>(ID_INDICATOR_CAPS, ID_INDICATOR_SCRL), END_COMMAND_TABLE(CFrameWnd, CWnd)

                                                                                         CFrameWnd::CFrameWnd() {
  m_bAutoDelete = true;
}

CFrameWnd::~CFrameWnd() {
  if (m_hAccelTable) DestroyAcceleratorTable(m_hAccelTable);
  // The menu shown went with the window; the other sets' are ours.
  for (auto& [id, menu] : m_setMenus)
    if (id != m_nIDResourceSet) DestroyMenu(menu);
}

bool CFrameWnd::LoadFrame(UINT nIDResource, uint32_t style, CWnd* parent, CCreateContext* context) {
  m_nIDHelp = nIDResource;
  m_nIDResourceSet = nIDResource;
  std::string title = LoadResourceString(nIDResource);
  title = title.substr(0, title.find('\n'));
  HINSTANCE inst = AppInstance();
  m_hPendingMenu = LoadMenu(inst, int(nIDResource));
  if (m_hAccelTable) DestroyAcceleratorTable(m_hAccelTable);
  m_hAccelTable = LoadAccelerators(inst, int(nIDResource));
  m_pCreateContext = context;
  bool ok = CreateEx(title.c_str(), style & ~WS_VISIBLE, RECT{24, 24, 24 + 640, 24 + 480}, parent, 0);
  m_pCreateContext = nullptr;
  if (m_hPendingMenu) {   // the window never took it
    DestroyMenu(m_hPendingMenu);
    m_hPendingMenu = nullptr;
  }
  if (!ok) return false;
  if (HICON icon = LoadIcon(inst, int(nIDResource))) SetWindowIcon(m_hWnd, icon);
  RecalcLayout();
  return true;
}

// Each set's menu is made once and kept, so that its check marks stay when the
// frame switches back to it.
bool CFrameWnd::UseResourceSet(UINT id) {
  if (!m_hWnd) return false;
  if (id == m_nIDResourceSet) return true;
  HINSTANCE inst = AppInstance();
  if (HMENU shown = ::GetMenu(m_hWnd)) m_setMenus[m_nIDResourceSet] = shown;
  auto kept = m_setMenus.find(id);
  HMENU menu = kept != m_setMenus.end() ? kept->second : LoadMenu(inst, int(id));
  HACCEL accel = LoadAccelerators(inst, int(id));
  if (!menu || !accel || !SetMenu(m_hWnd, menu)) {
    if (menu && kept == m_setMenus.end()) DestroyMenu(menu);
    if (accel) DestroyAcceleratorTable(accel);
    return false;
  }
  m_setMenus[id] = menu;
  if (m_hAccelTable) DestroyAcceleratorTable(m_hAccelTable);
  m_hAccelTable = accel;
  m_nIDResourceSet = id;
  OnResourceSetChanged();
  return true;
}

LRESULT CFrameWnd::WindowProc(UINT msg, WPARAM wp, LPARAM lp) {
  if (msg == WM_CREATE && m_hPendingMenu) {
    // Once the window has taken the menu it owns it; clearing the field stops LoadFrame from
    // destroying a menu in use.
    if (SetMenu(m_hWnd, m_hPendingMenu)) m_hPendingMenu = nullptr;
  }
  return CWnd::WindowProc(msg, wp, lp);
}

int CFrameWnd::OnCreate(CREATESTRUCT*) {
  // Returning -1 makes window creation fail, so a frame whose view cannot be made does not come
  // up. No context, or one without a view class, is allowed.
  if (m_pCreateContext && m_pCreateContext->m_pNewViewClass && !CreateView(m_pCreateContext)) return -1;
  return 0;
}

CWnd* CFrameWnd::CreateView(CCreateContext* context, UINT id) {
  CObject* o = context->m_pNewViewClass->CreateObject();
  auto* view = dynamic_cast<CView*>(o);
  if (!view) {
    // Here o is null or an object that is not a view; deleting null does nothing.
    delete o;
    return nullptr;
  }
  if (!view->Create(this, id, context)) {
    // Create can fail after the window exists, as CFormView does when a custom control fails.
    // Destroying that window already deletes the view, so a plain delete is only for a view that
    // has no window.
    if (view->m_hWnd) {
      view->DestroyWindow();   // deletes it
    } else {
      delete view;
    }
    return nullptr;
  }
  if (!m_pViewActive) m_pViewActive = view;
  return view;
}

void CFrameWnd::SetActiveView(CView* view) {
  CView* old = m_pViewActive;
  if (old == view) return;
  // Set before the notifications, so GetActiveView gives the new view inside both OnActivateView
  // calls.
  m_pViewActive = view;
  if (old) old->OnActivateView(false, view, old);
  if (view) view->OnActivateView(true, view, old);
}

CDocument* CFrameWnd::GetActiveDocument() const { return m_pViewActive ? m_pViewActive->GetDocument() : nullptr; }

void CFrameWnd::RecalcLayout() {
  if (!m_hWnd) return;
  RECT c;
  GetClientRect(&c);
  int top = c.top, bottom = c.bottom;
  // Bars take strips in the order they were added, and hidden ones take none. In a client area 480
  // high, a top bar of 30 and a bottom bar of 20 leave the view 430, from 30 to 460.
  for (CControlBar* b : m_bars) {
    if (!b->m_hWnd || !(GetWindowStyle(b->m_hWnd) & WS_VISIBLE)) continue;
    int h = b->CalcHeight();
    if (b->m_dwStyle & CBRS_BOTTOM) {
      bottom -= h;
      b->MoveWindow(c.left, bottom, c.right - c.left, h);
    } else {
      b->MoveWindow(c.left, top, c.right - c.left, h);
      top += h;
    }
  }
  if (m_pViewActive && m_pViewActive->m_hWnd)
    m_pViewActive->MoveWindow(c.left, top, c.right - c.left, std::max(0, bottom - top));
}

void CFrameWnd::AddControlBar(CControlBar* bar) {
  if (bar && std::find(m_bars.begin(), m_bars.end(), bar) == m_bars.end()) m_bars.push_back(bar);
}

void CFrameWnd::RemoveControlBar(CControlBar* bar) { std::erase(m_bars, bar); }

CControlBar* CFrameWnd::GetControlBar(UINT id) const {
  for (CControlBar* b : m_bars)
    if (b->m_hWnd && UINT(b->GetDlgCtrlID()) == id) return b;
  return nullptr;
}

CStatusBar* CFrameWnd::GetMessageBar() const { return dynamic_cast<CStatusBar*>(GetControlBar(IDW_STATUS_BAR)); }

void CFrameWnd::SetMessageText(const char* text) {
  CStatusBar* bar = GetMessageBar();
  if (!bar) return;
  std::string t = text ? text
                  : !m_strIdleMessage.empty()
                      ? m_strIdleMessage
                      : LoadResourceString(m_nIdleMessageId ? m_nIdleMessageId : UINT(IDS_IDLE_MESSAGE));
  bar->SetPaneText(0, t.c_str());
}

void CFrameWnd::SetIdleMessageId(UINT stringId) {
  const std::string was = LoadResourceString(m_nIdleMessageId ? m_nIdleMessageId : UINT(IDS_IDLE_MESSAGE));
  m_nIdleMessageId = stringId;
  // Only the idle text changes: a prompt or a message of the moment stays.
  if (CStatusBar* bar = GetMessageBar(); bar && m_strIdleMessage.empty() && bar->GetPaneText(0) == was)
    SetMessageText(static_cast<const char*>(nullptr));
}

void CFrameWnd::SetIdleMessage(const std::string& text) {
  m_strIdleMessage = text;
  SetMessageText(static_cast<const char*>(nullptr));
}

void CFrameWnd::SetMessageText(UINT stringId) { SetMessageText(Prompt(stringId).c_str()); }

void CFrameWnd::OnIdleUpdateCmdUI() {
  // The loop walks a copy, so an update handler that adds or removes a bar does not invalidate the
  // iterators.
  for (CControlBar* b : std::vector<CControlBar*>(m_bars))
    if (b->m_hWnd) b->OnUpdateCmdUI(this, true);
}

void CFrameWnd::UpdateMenuPopup(HMENU popup) {
  int n = GetMenuItemCount(popup);
  for (int i = 0; i < n; i++) {
    UINT state = GetMenuState(popup, UINT(i), MF_BYPOSITION);
    // Submenus and separators carry no command to ask about.
    if (state == kMenuStateError || (state & (MF_POPUP | MF_SEPARATOR))) continue;
    CMenuCmdUI ui(popup, i);
    ui.m_nID = GetMenuItemID(popup, i);
    ui.DoUpdate(this, true);
  }
}

bool CFrameWnd::OnCmdMsg(UINT id, int code, CCmdUI* ui) {
  if (m_pViewActive && m_pViewActive->OnCmdMsg(id, code, ui)) return true;
  if (DispatchOwn(id, code, ui)) return true;
  CWinApp* app = GetApp();
  return app && app->OnCmdMsg(id, code, ui);
}

bool CFrameWnd::PreTranslateMessage(MSG* m) {
  if (m_bHelpMode) {
    if (m->message == WM_KEYDOWN && m->wParam == VK_ESCAPE) {
      EndHelpMode();
      return true;
    }
    if (m->message == WM_LBUTTONDOWN) {
      EndHelpMode();
      if (CWinApp* app = GetApp()) app->WinHelp(kHelpWindowBase + m_nIDHelp, HELP_CONTEXT);
      return true;
    }
  }
  // Help mode lets other keys through, so an accelerator still reaches OnCommand, which then asks
  // for help on its command.
  return m_hAccelTable && TranslateAccelerator(m_hWnd, m_hAccelTable, m);
}

bool CFrameWnd::OnCommand(WPARAM wp, LPARAM lp) {
  UINT id = wp;
  // ID_CONTEXT_HELP is let through so that OnContextHelp can switch the mode off again.
  if (m_bHelpMode && id != ID_CONTEXT_HELP) {
    EndHelpMode();
    if (CWinApp* app = GetApp()) app->WinHelp(kHelpCommandBase + id, HELP_CONTEXT);
    return true;
  }
  // A command runs only while its item would be enabled (accelerators too).
  CTestCmdUI test;
  test.m_nID = id;
  test.DoUpdate(this, true);
  // A disabled command counts as handled, so nothing runs and nobody else is offered it.
  if (!test.enabled) return true;
  (void)lp;
  return OnCmdMsg(id, CN_COMMAND, nullptr);
}

void CFrameWnd::OnSize(UINT, int, int) { RecalcLayout(); }

void CFrameWnd::OnSetFocus(HWND) {
  if (m_pViewActive && m_pViewActive->m_hWnd) m_pViewActive->SetFocus();
}

void CFrameWnd::OnClose() {
  CDocument* doc = GetActiveDocument();
  // False from SaveModified keeps the window open with its document untouched by the close.
  if (doc && !doc->SaveModified()) return;
  DestroyWindow();   // this object is gone afterwards
}

void CFrameWnd::OnDestroy() {
  CWinApp* app = GetApp();
  // Only the main window ends the message loop; other frames can close while the program runs on.
  if (app && app->m_pMainWnd == this) {
    app->m_pMainWnd = nullptr;
    PostQuitMessage(0);
  }
}

void CFrameWnd::OnInitMenuPopup(HMENU popup, UINT) { UpdateMenuPopup(popup); }

void CFrameWnd::OnMenuSelect(UINT id, UINT flags, HMENU menu) {
  if (flags == 0xFFFF && !menu) {   // the menu closed
    m_nPromptId = 0;
    SetMessageText(static_cast<const char*>(nullptr));
    return;
  }
  if (flags & (MF_POPUP | MF_SEPARATOR)) {
    // No command is highlighted now, so F1 falls back to help on the frame.
    m_nPromptId = 0;
    SetMessageText("");
    return;
  }
  m_nPromptId = id;
  SetMessageText(Prompt(id).c_str());
}

void CFrameWnd::PostNcDestroy() {
  // The constructor sets m_bAutoDelete, so a frame must come from new unless the flag is cleared.
  // Nothing may touch the object after this.
  if (m_bAutoDelete) delete this;
}

void CFrameWnd::EndHelpMode() {
  m_bHelpMode = false;
  SetMessageText(static_cast<const char*>(nullptr));
}

void CFrameWnd::OnHelpIndex() {
  if (CWinApp* app = GetApp()) app->WinHelp(0, HELP_INDEX);
}

void CFrameWnd::OnHelpUsing() {
  if (CWinApp* app = GetApp()) app->WinHelp(0, HELP_HELPONHELP);
}

void CFrameWnd::OnHelp() {
  CWinApp* app = GetApp();
  if (!app) return;
  if (m_nPromptId) {   // F1 on a menu item: help on its command
    app->WinHelp(kHelpCommandBase + m_nPromptId, HELP_CONTEXT);
  } else {
    app->WinHelp(kHelpWindowBase + m_nIDHelp, HELP_CONTEXT);
  }
}

void CFrameWnd::OnContextHelp() {
  if (m_bHelpMode) {
    EndHelpMode();
    return;
  }
  m_bHelpMode = true;
  SetMessageText(IDS_HELP_MODE_MESSAGE);
}

void CFrameWnd::OnHelpFinder() { OnHelpIndex(); }

void CFrameWnd::OnUpdateKeyIndicator(CCmdUI* ui) {
  // Any id other than the first two is treated as scroll lock, which holds for the range mapped in
  // the command table.
  int vk = ui->m_nID == ID_INDICATOR_CAPS ? VK_CAPITAL : ui->m_nID == ID_INDICATOR_NUM ? VK_NUMLOCK : VK_SCROLL;
  // The low bit of GetKeyState is the toggle state, not whether the key is held down.
  ui->Enable(GetKeyState(vk) & 1);
}
