// Window objects: the map from windows to objects, the framework's window
// class and procedure, and the message handlers' defaults.
#include "platform/framework/wnd.h"

#include <unordered_map>

#include "platform/framework/app.h"
#include "platform/framework/frame.h"

namespace {

// Ties window handles to CWnd objects and turns raw messages into virtual handler calls. CreateEx,
// CreateDialogFor and DialogBoxFor put the object in g_creating, and the new window's first
// message enters the pair in the map, so the object already receives messages while its window is
// being made. FrameworkWindowProc or DialogThunk then calls WindowProc, which picks a handler or
// falls back to Default. On WM_DESTROY the pair is dropped before PostNcDestroy, which may delete
// the object.
constexpr const char* kWindowClass = "FrameworkWindow";
constexpr const char* kDoubleClickWindowClass = "FrameworkWindowDblClks";

// Being a local static, the map is built on first use, whatever the order in which global objects
// are constructed. It does not own the objects: each path that ends a pairing has to erase the
// entry itself.
std::unordered_map<HWND, CWnd*>& Map() {
  static std::unordered_map<HWND, CWnd*> m;
  return m;
}

CWnd* g_creating = nullptr;   // the object whose window CreateEx is making

}   // namespace

// Every message of a framework window or attached window comes here.
LRESULT FrameworkWindowProc(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
  CWnd* w = CWnd::FromHandle(h);
  // An unknown window belongs to the object being created only while that object has no handle
  // yet. Without the m_hWnd test, a second window sending messages during the creation would
  // replace the first in the object.
  if (!w && g_creating && !g_creating->m_hWnd) {
    w = g_creating;
    w->m_hWnd = h;
    Map()[h] = w;
  }
  if (!w) return DefWindowProc(h, msg, wp, lp);
  LRESULT r = w->WindowProc(msg, wp, lp);
  // The handler may have detached or deleted the object. Either one removes the map entry, so the
  // lookup is compared with w before w is used again.
  if (msg == WM_DESTROY && CWnd::FromHandle(h) == w) {
    Map().erase(h);
    // Messages that follow WM_DESTROY, such as WM_NCDESTROY, then go straight to the window's own
    // procedure.
    if (w->m_pfnSuper) SetWindowProc(h, w->m_pfnSuper);
    w->m_pfnSuper = nullptr;
    w->m_hWnd = nullptr;
    w->PostNcDestroy();   // may delete w
  }
  return r;
}

// Messages of a dialog (CDialog, CFormView) through its dialog procedure: what
// the object leaves to Default goes on to the dialog manager.
BOOL DialogThunk(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
  CWnd* w = CWnd::FromHandle(h);
  if (!w && g_creating && !g_creating->m_hWnd) {
    w = g_creating;
    w->m_hWnd = h;
    Map()[h] = w;
  }
  if (!w) return 0;
  // Handlers can send further messages to the same dialog, which pass through here again. Saving
  // the flag and putting it back keeps an inner message from changing the outer one's answer: if
  // the outer handler has called Default and the inner one has not, the outer flag is still true
  // afterwards.
  bool saved = w->m_bDefaulted;
  w->m_bDefaulted = false;
  LRESULT r = w->WindowProc(msg, wp, lp);
  if (msg == WM_DESTROY && CWnd::FromHandle(h) == w) {
    Map().erase(h);
    w->m_hWnd = nullptr;
    w->PostNcDestroy();   // may delete w
    return 0;             // the dialog manager finishes the window
  }
  bool defaulted = w->m_bDefaulted;
  w->m_bDefaulted = saved;
  if (defaulted) return 0;
  // For WM_INITDIALOG the result tells the dialog manager whether to set the focus itself, so the
  // handler's value is passed on. For other messages 1 just means handled, and the handler's own
  // result is dropped.
  return msg == WM_INITDIALOG ? BOOL(r) : 1;
}

CWnd::CWnd() = default;

// A window made by CreateEx has no m_pfnSuper and keeps FrameworkWindowProc, which then finds no
// object and passes its messages to DefWindowProc.
CWnd::~CWnd() {
  if (!m_hWnd) return;
  // The window outlives its object (a member of a frame that went first): it
  // goes back to its own procedure.
  Map().erase(m_hWnd);
  if (m_pfnSuper && IsWindow(m_hWnd)) SetWindowProc(m_hWnd, m_pfnSuper);
}

CWnd* CWnd::FromHandle(HWND w) {
  auto it = Map().find(w);
  return it == Map().end() ? nullptr : it->second;
}

bool CWnd::CreateEx(const char* title, uint32_t style, const RECT& rect, CWnd* parent, UINT idOrMenu, void* param) {
  // Double-click delivery is a style of the class, not of the window, and a class keeps the style
  // it was first registered with. Hence the two class names.
  const bool dblclks = m_nClassStyle & CS_DBLCLKS;
  const char* className = dblclks ? kDoubleClickWindowClass : kWindowClass;
  WNDCLASS wc{};
  wc.style = dblclks ? uint32_t(CS_DBLCLKS) : 0u;
  wc.lpfnWndProc = FrameworkWindowProc;
  wc.lpszClassName = className;
  wc.hbrBackground = HandleFromId<HBRUSH>(16);   // the button face colour + 1
  RegisterClass(&wc);                            // fails harmlessly once it exists
  // Creations nest: a frame that makes a child in its OnCreate has g_creating switched to the
  // child and needs it restored when the child is done.
  CWnd* outer = g_creating;
  g_creating = this;
  HWND h = ::CreateWindow(className, title ? title : "", style, rect.left, rect.top, rect.right - rect.left,
                          rect.bottom - rect.top, parent ? parent->m_hWnd : nullptr, idOrMenu,
                          GetApp() ? GetApp()->m_hInstance : nullptr, param);
  g_creating = outer;
  if (!h) {
    // The window may already have been paired before the creation failed, for instance when
    // OnCreate returned -1. The entry must not outlive the handle.
    if (m_hWnd) Map().erase(m_hWnd);
    m_hWnd = nullptr;
    return false;
  }
  return true;
}

// Refuses a null handle, an object that already has a window and a window that already has an
// object, so the pairing stays one to one. The map entry comes before the procedure is swapped, so
// the first redirected message finds its object.
bool CWnd::Attach(HWND w) {
  if (!w || m_hWnd || FromHandle(w)) return false;
  m_hWnd = w;
  Map()[w] = this;
  m_pfnSuper = SetWindowProc(w, FrameworkWindowProc);
  return true;
}

// Gives the window back its former procedure and returns the handle without destroying the window.
HWND CWnd::Detach() {
  HWND h = m_hWnd;
  if (!h) return nullptr;
  Map().erase(h);
  if (m_pfnSuper && IsWindow(h)) SetWindowProc(h, m_pfnSuper);
  m_pfnSuper = nullptr;
  m_hWnd = nullptr;
  return h;
}

bool CWnd::DestroyWindow() {
  HWND h = m_hWnd;
  return h && ::DestroyWindow(h);   // this object may be gone afterwards
}

LRESULT CWnd::SendMessage(UINT msg, WPARAM wp, LPARAM lp) const { return ::SendMessage(m_hWnd, msg, wp, lp); }
bool CWnd::PostMessage(UINT msg, WPARAM wp, LPARAM lp) const { return ::PostMessage(m_hWnd, msg, wp, lp); }
void CWnd::SetWindowText(const char* text) { ::SetWindowText(m_hWnd, text ? text : ""); }
std::string CWnd::GetWindowText() const { return ::GetWindowText(m_hWnd); }
void CWnd::GetWindowRect(RECT* r) const {
  if (!::GetWindowRect(m_hWnd, r)) *r = RECT{};
}
void CWnd::GetClientRect(RECT* r) const {
  if (!::GetClientRect(m_hWnd, r)) *r = RECT{};
}
void CWnd::MoveWindow(int x, int y, int cx, int cy, bool repaint) { ::MoveWindow(m_hWnd, x, y, cx, cy, repaint); }
void CWnd::MoveWindow(const RECT& r, bool repaint) {
  ::MoveWindow(m_hWnd, r.left, r.top, r.right - r.left, r.bottom - r.top, repaint);
}
bool CWnd::SetWindowPos(HWND after, int x, int y, int cx, int cy, UINT flags) {
  return ::SetWindowPos(m_hWnd, after, x, y, cx, cy, flags);
}
bool CWnd::ShowWindow(int cmd) { return ::ShowWindow(m_hWnd, cmd); }
bool CWnd::IsWindowVisible() const { return ::IsWindowVisible(m_hWnd); }
void CWnd::Invalidate(bool erase) { ::InvalidateRect(m_hWnd, nullptr, erase); }
void CWnd::UpdateWindow() { ::UpdateWindow(m_hWnd); }
// Returns the object of the window that had the focus before, or null when there was none or it
// has no object here.
CWnd* CWnd::SetFocus() { return FromHandle(::SetFocus(m_hWnd)); }
CWnd* CWnd::GetParent() const { return FromHandle(::GetParent(m_hWnd)); }
HWND CWnd::GetDlgItem(int id) const { return ::GetDlgItem(m_hWnd, id); }
int CWnd::GetDlgCtrlID() const { return ::GetDlgCtrlID(m_hWnd); }
HMENU CWnd::GetMenu() const { return ::GetMenu(m_hWnd); }
bool CWnd::EnableWindow(bool enable) { return ::EnableWindow(m_hWnd, enable); }

int CWnd::MessageBox(const char* text, const char* caption, UINT type) {
  std::string c = caption ? caption : (GetApp() && GetApp()->m_pszAppName ? GetApp()->m_pszAppName : "");
  return ::MessageBox(m_hWnd, text, c.c_str(), type);
}

// The search starts at the parent, so a frame does not find itself, and it climbs past windows
// that have no object.
CFrameWnd* CWnd::GetParentFrame() const {
  for (HWND h = ::GetParent(m_hWnd); h; h = ::GetParent(h))
    if (auto* f = dynamic_cast<CFrameWnd*>(FromHandle(h))) return f;
  return nullptr;
}

// Climbs only through WS_CHILD windows. For a popup GetParent gives the owner, so the style test
// stops the walk at the popup itself; the result is null when that window is not a CFrameWnd.
CFrameWnd* CWnd::GetTopLevelFrame() const {
  HWND h = m_hWnd;
  while (::GetParent(h) && (GetWindowStyle(h) & WS_CHILD)) h = ::GetParent(h);
  return dynamic_cast<CFrameWnd*>(FromHandle(h));
}

LRESULT CWnd::WindowProc(UINT msg, WPARAM wp, LPARAM lp) {
  switch (msg) {
    case WM_CREATE:
      return OnCreate(reinterpret_cast<CREATESTRUCT*>(lp)) == -1 ? -1 : 0;
    case WM_DESTROY:
      OnDestroy();
      return 0;
    case WM_SIZE:
      // The casts keep the sign of the 16-bit halves: 0xFFFF arrives as -1, not 65535. OnSize
      // packs them back the same way.
      OnSize(wp, int16_t(LOWORD(lp)), int16_t(HIWORD(lp)));
      return 0;
    case WM_SETFOCUS:
      OnSetFocus(HandleFromId<HWND>(wp));
      return 0;
    case WM_KILLFOCUS:
      OnKillFocus(HandleFromId<HWND>(wp));
      return 0;
    case WM_CLOSE:
      OnClose();
      return 0;
    case WM_PAINT:
      OnPaint();
      return 0;
    case WM_TIMER:
      OnTimer(wp);
      return 0;
    case WM_INITMENUPOPUP:
      OnInitMenuPopup(HandleFromId<HMENU>(wp), LOWORD(lp));
      return 0;
    case WM_MENUSELECT:
      OnMenuSelect(wp, LOWORD(lp), HandleFromId<HMENU>(HIWORD(lp)));
      return 0;
    case WM_COMMAND:
      if (OnCommand(wp, lp)) return 0;
      return Default(msg, wp, lp);
    default:
      return Default(msg, wp, lp);
  }
}

// In a dialog this only sets a flag; DialogThunk then returns 0 and the dialog manager does the
// default work. An attached window goes to the procedure it had before, and other windows go to
// DefWindowProc.
LRESULT CWnd::Default(UINT msg, WPARAM wp, LPARAM lp) {
  if (m_bDialogProc) {
    m_bDefaulted = true;
    return 0;
  }
  if (m_pfnSuper) return CallWindowProc(m_pfnSuper, m_hWnd, msg, wp, lp);
  return DefWindowProc(m_hWnd, msg, wp, lp);
}

bool CWnd::PreTranslateMessage(MSG*) { return false; }

bool CWnd::OnCommand(WPARAM wp, LPARAM) { return OnCmdMsg(wp, CN_COMMAND, nullptr); }

// The defaults hand the message on as it came.
int CWnd::OnCreate(CREATESTRUCT*) { return 0; }
void CWnd::OnDestroy() { Default(WM_DESTROY, 0, 0); }
void CWnd::OnSize(UINT type, int cx, int cy) { Default(WM_SIZE, WPARAM(type), MAKELONG(uint16_t(cx), uint16_t(cy))); }
void CWnd::OnSetFocus(HWND old) { Default(WM_SETFOCUS, WPARAM(IdFromHandle(old)), 0); }
void CWnd::OnKillFocus(HWND next) { Default(WM_KILLFOCUS, WPARAM(IdFromHandle(next)), 0); }
void CWnd::OnClose() { Default(WM_CLOSE, 0, 0); }
void CWnd::OnPaint() { Default(WM_PAINT, 0, 0); }
void CWnd::OnTimer(UINT id) { Default(WM_TIMER, WPARAM(id), 0); }
void CWnd::OnInitMenuPopup(HMENU popup, UINT index) {
  Default(WM_INITMENUPOPUP, WPARAM(IdFromHandle(popup)), MAKELONG(uint16_t(index), 0));
}
void CWnd::OnMenuSelect(UINT id, UINT flags, HMENU menu) {
  Default(WM_MENUSELECT, WPARAM(id), MAKELONG(uint16_t(flags), uint16_t(IdFromHandle(menu))));
}
void CWnd::PostNcDestroy() {
  if (m_bAutoDelete) delete this;
}

// m_bDialogProc is set before the window exists, because the first messages already arrive during
// CreateDialogParam and Default must know where they came from.
HWND CreateDialogFor(CWnd* w, HINSTANCE inst, const char* templateName, HWND parent) {
  w->m_bDialogProc = true;
  CWnd* outer = g_creating;
  g_creating = w;
  HWND h = CreateDialogParam(inst, templateName, parent, DialogThunk, 0);
  g_creating = outer;
  if (!h && w->m_hWnd) {
    Map().erase(w->m_hWnd);
    w->m_hWnd = nullptr;
  }
  return h;
}

int DialogBoxFor(CWnd* w, HINSTANCE inst, const char* templateName, HWND owner) {
  w->m_bDialogProc = true;
  CWnd* outer = g_creating;
  // Stays set for the whole modal run. Once the dialog has its handle, the m_hWnd test in the
  // window procedures keeps other windows from being taken for it.
  g_creating = w;
  int r = DialogBoxParam(inst, templateName, owner, DialogThunk, 0);
  g_creating = outer;
  if (w->m_hWnd) {   // a template that failed half-way
    Map().erase(w->m_hWnd);
    w->m_hWnd = nullptr;
  }
  return r;
}

HINSTANCE AppInstance() { return GetApp() ? GetApp()->m_hInstance : nullptr; }
