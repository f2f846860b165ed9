// Window classes and windows: creation and destruction, the family tree, styles,
// texts, procedures, extra slots, geometry and visibility.
#include <algorithm>
#include <cctype>

#include "platform/win/winimpl.h"

namespace win::impl {

State* g_state = nullptr;   // lives for the process; windows may outlive main

// g_state is assigned before the two setup calls, so a nested MakeState made while they run gets
// this same object instead of building a second one.
State& MakeState() {
  if (!g_state) {
    g_state = new State;
    ResetGdi();
    RegisterBuiltInClasses();
  }
  return *g_state;
}

// Painting asks for the same window many times over.
Window* FindSlow(HWND w) {
  // A hit is remembered in lastFound as a raw pointer into the map, which owns the window. That is
  // why FreeWindow clears the cached pointers before it erases an entry. A miss leaves the cache
  // as it was.
  if (!w) return nullptr;
  State& s = S();
  auto it = s.windows.find(Id(w));
  if (it == s.windows.end()) return nullptr;
  return s.lastFound = it->second.get();
}

std::string Lower(const std::string& s) {
  std::string out = s;
  // The cast matters: tolower has undefined behaviour for negative values, which a plain char can
  // hold for non-ASCII bytes.
  for (char& c : out) c = char(std::tolower(uint8_t(c)));
  return out;
}

RECT ClientInsets(const Window& w) {
  RECT in{0, 0, 0, 0};
  // WS_CAPTION is made of two bits, one of them WS_BORDER, so the whole mask is compared. A plain
  // non-zero test would give a window with just a thin border the full caption insets.
  if ((w.style & WS_CAPTION) == WS_CAPTION) {
    int fx = Metric(SM_CXFRAME), fy = Metric(SM_CYFRAME);
    in = {fx, fy + Metric(SM_CYCAPTION), fx, fy};
  } else if (w.style & WS_THICKFRAME) {
    in = {Metric(SM_CXFRAME), Metric(SM_CYFRAME), Metric(SM_CXFRAME), Metric(SM_CYFRAME)};
  } else if (w.style & WS_BORDER) {
    in = {1, 1, 1, 1};
  }
  if (w.menu && !(w.style & WS_CHILD)) in.top += Metric(SM_CYMENU);
  if (w.bars[SB_VERT].shown()) in.right += Metric(SM_CXVSCROLL);
  if (w.bars[SB_HORZ].shown()) in.bottom += Metric(SM_CYHSCROLL);
  return in;
}

// Client size is the outer size less the insets, with its origin at 0,0. A WS_BORDER window of 100
// by 50 without menu or scroll bars gives 98 by 48. The clamp keeps a window smaller than its own
// frame from getting a negative size.
RECT ClientRectOf(const Window& w) {
  RECT in = ClientInsets(w);
  int cx = (w.rect.right - w.rect.left) - in.left - in.right;
  int cy = (w.rect.bottom - w.rect.top) - in.top - in.bottom;
  return RECT{0, 0, std::max(cx, 0), std::max(cy, 0)};
}

// A child's rect is relative to its parent's client area, so the origins are summed up the chain
// until a window without WS_CHILD is reached. With a WS_BORDER parent at 100,100 and a frameless
// child at 10,20, the parent's origin is 101,101 and the child's is 111,121.
POINT ClientOriginOnScreen(const Window& w) {
  RECT in = ClientInsets(w);
  POINT p{w.rect.left + in.left, w.rect.top + in.top};
  if (w.style & WS_CHILD) {
    if (Window* parent = Find(w.parent)) {
      POINT o = ClientOriginOnScreen(*parent);
      p.x += o.x;
      p.y += o.y;
    }
  }
  return p;
}

void RecomputeClient(HWND h) {
  Window* w = Find(h);
  if (!w) return;
  RECT c = ClientRectOf(*w);
  if (c.right == w->lastClient.cx && c.bottom == w->lastClient.cy) return;
  // The new size is stored before WM_SIZE goes out, so a handler that leads back here with the
  // same size stops at the test above instead of recursing. Until CreateWindow sets sizeSent, the
  // surface is resized but no message is sent.
  w->lastClient = {c.right, c.bottom};
  if (w->surface) w->surface->Resize(c.right, c.bottom);
  if (w->sizeSent) SendMessage(h, WM_SIZE, 0, MAKELONG(uint16_t(c.right), uint16_t(c.bottom)));
}

static void Notify(HWND h, unsigned changes) { CurrentBackend()->WindowChanged(h, changes); }

// Follows parent links upward, so root counts as part of its own subtree, and so do windows
// without WS_CHILD that were created with a parent.
static bool InSubtree(HWND root, HWND w) {
  for (Window* x = Find(w); x; x = Find(x->parent))
    if (H(x->id) == root) return true;
  return false;
}

}   // namespace win::impl

using namespace win::impl;

BOOL RegisterClass(const WNDCLASS* wc) {
  if (!wc || !wc->lpszClassName || !*wc->lpszClassName) return FALSE;
  // Classes are keyed by lower-cased name, so names differing just in case are duplicates and the
  // second is refused. The original spelling is kept in the class for GetClassName.
  std::string key = Lower(wc->lpszClassName);
  if (S().classes.count(key)) return FALSE;
  WindowClass c;
  c.name = wc->lpszClassName;
  c.wc = *wc;
  c.wc.lpszClassName = nullptr;   // the caller's text may not live on
  c.wc.lpszMenuName = nullptr;
  S().classes[key] = c;
  return TRUE;
}

BOOL UnregisterClass(const char* className, HINSTANCE inst) {
  if (!className) return FALSE;
  auto it = S().classes.find(Lower(className));
  if (it == S().classes.end() || it->second.builtIn) return FALSE;
  // Existing windows are unaffected, since CreateWindow copied the procedure, style, brush and
  // name into each of them.
  S().classes.erase(it);
  return TRUE;
}

static void SendDestroyMessages(HWND h) {
  // The window hears WM_DESTROY while its children still exist; they follow.
  SendMessage(h, WM_DESTROY, 0, 0);
  Window* w = Find(h);
  if (!w) return;
  // The loop runs over a copy of the list because handlers may destroy or create children
  // meanwhile. Each child is looked up again, and marked destroying so that a DestroyWindow call
  // from its own handler returns at once.
  for (uint32_t c : std::vector<uint32_t>(w->children)) {
    Window* cw = Find(H(c));
    if (!cw || cw->destroying) continue;
    cw->destroying = true;
    SendDestroyMessages(H(c));
  }
}

static void FreeWindow(HWND h) {
  Window* w = Find(h);
  if (!w) return;
  // Children are freed first, each removing itself from this window's list, hence the copy. The
  // window is then looked up again before its own state is released.
  for (uint32_t c : std::vector<uint32_t>(w->children)) FreeWindow(H(c));
  w = Find(h);
  if (!w) return;
  ForgetWindowTimers(h);
  if (S().caret.owner == h) DestroyCaret();
  if (S().focus == h) S().focus = nullptr;
  if (S().capture == h) S().capture = nullptr;
  if (Window* p = Find(w->parent)) std::erase(p->children, w->id);
  if (w->menu) ForgetWindowMenu(h);
  // Sent while the window is still in the map, so the backend can still look it up.
  Notify(h, ChangeDestroyed);
  ForgetWindowPaint(h);   // last: contexts keep the window's surface
  S().lastFound = S().lastParentFound = nullptr;
  S().windows.erase(Id(h));
}

HWND CreateWindow(const char* className, const char* title, uint32_t style, int x, int y, int width, int height,
                  HWND parent, uintptr_t idOrMenu, HINSTANCE inst, void* param) {
  if (!className) return nullptr;
  auto cit = S().classes.find(Lower(className));
  if (cit == S().classes.end()) return nullptr;
  if (parent && !Find(parent)) return nullptr;
  if ((style & WS_CHILD) && !parent) return nullptr;
  // Copies, not references: the WM_CREATE handler and others can register or unregister classes
  // before this function ends.
  const WNDCLASS wc = cit->second.wc;
  const std::string clsName = cit->second.name;

  bool child = style & WS_CHILD;
  // The default in x decides y as well, and the default in width decides height; the caller's y or
  // height is then ignored. On a 1920 by 1080 screen a top-level window gets 1440 by 810, while a
  // child gets 0 by 0.
  if (x == CW_USEDEFAULT) {
    x = child ? 0 : 24;
    y = child ? 0 : 24;
  }
  if (width == CW_USEDEFAULT) {
    width = child ? 0 : GetSystemMetrics(SM_CXSCREEN) * 3 / 4;
    height = child ? 0 : GetSystemMetrics(SM_CYSCREEN) * 3 / 4;
  }
  auto w = std::make_unique<Window>();
  w->id = S().nextWindowId++;
  w->className = clsName;
  w->proc = wc.lpfnWndProc;
  w->inst = inst;
  // WS_VISIBLE is held back until the end. If it were set here, the closing ShowWindow would see
  // no change and return without WM_SHOWWINDOW or any painting.
  w->style = style & ~WS_VISIBLE;
  w->parent = parent;
  w->rect = {x, y, x + std::max(width, 0), y + std::max(height, 0)};
  w->title = title ? title : "";
  w->ctrlId = child ? int(idOrMenu) : 0;
  w->extra.assign(size_t(std::max(wc.cbWndExtra, 0)), 0);
  w->classStyle = wc.style;
  w->background = wc.hbrBackground;
  HWND h = H(w->id);
  // Any window with a parent joins this list, with or without WS_CHILD, so it is destroyed along
  // with that parent. Code that wants real children must test the style.
  if (Window* p = Find(parent)) p->children.push_back(w->id);
  S().lastFound = S().lastParentFound = nullptr;
  S().windows[w->id] = std::move(w);
  Notify(h, ChangeCreated);

  CREATESTRUCT cs{param, inst, idOrMenu, parent, height, width, y, x, style, title, className};
  LRESULT r = SendMessage(h, WM_CREATE, 0, LPARAM(&cs));
  // The handler may have destroyed the window, so the handle is looked up again after each message
  // that is followed by further use.
  Window* made = Find(h);
  if (!made) return nullptr;
  if (r == -1) {
    made->destroying = true;   // creation failed: no WM_DESTROY for the window itself
    for (uint32_t c : std::vector<uint32_t>(made->children)) DestroyWindow(H(c));
    FreeWindow(h);
    return nullptr;
  }
  // Moves and resizes made during WM_CREATE sent no WM_MOVE or WM_SIZE, because sizeSent was still
  // false. The first pair is sent from here with the final geometry, WM_SIZE before WM_MOVE.
  RECT c = ClientRectOf(*made);
  made->lastClient = {c.right, c.bottom};
  made->sizeSent = true;
  if (made->surface) made->surface->Resize(c.right, c.bottom);
  SendMessage(h, WM_SIZE, 0, MAKELONG(uint16_t(c.right), uint16_t(c.bottom)));
  if (Window* m = Find(h)) {
    POINT o{m->rect.left + ClientInsets(*m).left, m->rect.top + ClientInsets(*m).top};
    SendMessage(h, WM_MOVE, 0, MAKELONG(uint16_t(o.x), uint16_t(o.y)));
  }
  if ((style & WS_VISIBLE) && Find(h)) ShowWindow(h, SW_SHOW);
  return Find(h) ? h : nullptr;
}

BOOL DestroyWindow(HWND h) {
  Window* w = Find(h);
  if (!w) return FALSE;
  // A nested call, for example from a WM_DESTROY handler, succeeds without starting a second
  // teardown.
  if (w->destroying) return TRUE;
  w->destroying = true;
  // Capture and focus are released if they lie anywhere in the subtree, not just on h. The focus
  // is cleared before WM_KILLFOCUS is sent, so the handler already sees that no window has it.
  if (S().capture && InSubtree(h, S().capture)) {
    S().capture = nullptr;
    Notify(h, ChangeCapture);
  }
  if (S().focus && InSubtree(h, S().focus)) {
    HWND f = S().focus;
    S().focus = nullptr;
    SendMessage(f, WM_KILLFOCUS, 0, 0);
    Notify(f, ChangeFocus);
  }
  // Looked up again because the WM_KILLFOCUS handler can destroy a parent, which frees this window
  // too.
  if ((w = Find(h)) && (w->style & WS_VISIBLE)) {
    w->style &= ~WS_VISIBLE;
    Notify(h, ChangeVisible);
  }
  SendDestroyMessages(h);
  FreeWindow(h);
  return TRUE;
}

BOOL IsWindow(HWND w) { return Find(w) != nullptr; }

HWND GetParent(HWND h) {
  Window* w = Find(h);
  return w && Find(w->parent) ? w->parent : nullptr;
}

int GetDlgCtrlID(HWND h) {
  Window* w = Find(h);
  return w ? w->ctrlId : 0;
}

HWND GetDlgItem(HWND dialog, int id) {
  Window* d = Find(dialog);
  if (!d) return nullptr;
  // Looks at direct children only. If several share an id, the first in the list wins.
  for (uint32_t c : d->children) {
    Window* w = Find(H(c));
    if (w && (w->style & WS_CHILD) && w->ctrlId == id) return H(c);
  }
  return nullptr;
}

std::string GetClassName(HWND h) {
  Window* w = Find(h);
  return w ? w->className : std::string();
}

uint32_t GetWindowStyle(HWND h) {
  Window* w = Find(h);
  if (!w) return 0;
  // The scroll bar bits are reported from the current state of the bars, not from the style given
  // at creation.
  uint32_t s = w->style & ~(WS_VSCROLL | WS_HSCROLL);
  if (w->bars[SB_VERT].shown()) s |= WS_VSCROLL;
  if (w->bars[SB_HORZ].shown()) s |= WS_HSCROLL;
  return s;
}

void SetWindowText(HWND h, const char* text) {
  Window* w = Find(h);
  if (!w) return;
  w->title = text ? text : "";
  Notify(h, ChangeTitle);
  if (w->style & WS_CHILD) InvalidateRect(h, nullptr, TRUE);
}

std::string GetWindowText(HWND h) {
  Window* w = Find(h);
  return w ? w->title : std::string();
}

LRESULT DefWindowProc(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
  switch (msg) {
    case WM_CLOSE:
      DestroyWindow(h);
      return 0;
    case WM_PAINT: {
      // A valid window (its own procedure painted it first) has nothing left to
      // paint: only show what was drawn, as EndPaint would.
      if (Window* w = Find(h); w && !w->invalid) {
        if (w->surface) w->surface->Flush();
        return 0;
      }
      PAINTSTRUCT ps;
      BeginPaint(h, &ps);
      EndPaint(h, &ps);
      return 0;
    }
    case WM_ERASEBKGND: {
      // The class brush, when there is one, is the background.
      Window* w = Find(h);
      // The result tells whether the background was erased: 0 without a class brush, 1 after
      // filling. The device context arrives as an id in wp.
      if (!w || !w->background) return 0;
      RECT r;
      GetClientRect(h, &r);
      FillRect(HandleFromId<HDC>(uint32_t(wp)), &r, w->background);
      return 1;
    }
    default:
      return 0;
  }
}

WNDPROC GetWindowProc(HWND h) {
  Window* w = Find(h);
  return w ? w->proc : nullptr;
}

WNDPROC SetWindowProc(HWND h, WNDPROC proc) {
  Window* w = Find(h);
  if (!w) return nullptr;
  WNDPROC old = w->proc;
  w->proc = proc;
  return old;
}

LRESULT CallWindowProc(WNDPROC proc, HWND w, UINT msg, WPARAM wp, LPARAM lp) {
  // A null procedure falls back to the default handling, so the value returned by SetWindowProc
  // can be passed on unchecked.
  return proc ? proc(w, msg, wp, lp) : DefWindowProc(w, msg, wp, lp);
}

intptr_t GetWindowLongPtr(HWND h, int index) {
  Window* w = Find(h);
  // The index counts whole slots, not bytes, and cbWndExtra is likewise taken as a number of
  // slots. Reading outside the range gives 0.
  if (!w || index < 0 || size_t(index) >= w->extra.size()) return 0;
  return w->extra[size_t(index)];
}

intptr_t SetWindowLongPtr(HWND h, int index, intptr_t v) {
  Window* w = Find(h);
  if (!w || index < 0) return 0;
  // Slots beyond the class's count grow on demand rather than fail silently.
  if (size_t(index) >= w->extra.size()) w->extra.resize(size_t(index) + 1, 0);
  intptr_t old = w->extra[size_t(index)];
  w->extra[size_t(index)] = v;
  return old;
}

// ---- geometry ----------------------------------------------------------------

BOOL GetWindowRect(HWND h, RECT* r) {
  Window* w = Find(h);
  if (!w || !r) return FALSE;
  *r = w->rect;
  if (w->style & WS_CHILD) {
    Window* p = Find(w->parent);
    if (p) {
      POINT o = ClientOriginOnScreen(*p);
      r->left += o.x;
      r->right += o.x;
      r->top += o.y;
      r->bottom += o.y;
    }
    // The parents were looked up on the way; the child is the one the caller goes on
    // with, and its parent is kept too, for the next time.
    S().lastFound = w;
    S().lastParentFound = p;
  }
  return TRUE;
}

BOOL GetClientRect(HWND h, RECT* r) {
  Window* w = Find(h);
  if (!w || !r) return FALSE;
  *r = ClientRectOf(*w);
  return TRUE;
}

// Hidden children are skipped together with everything below them; SetVisible invalidates them
// when they are shown.
static void InvalidateTree(HWND h) {
  InvalidateRect(h, nullptr, TRUE);
  if (Window* w = Find(h))
    for (uint32_t c : std::vector<uint32_t>(w->children)) {
      Window* cw = Find(H(c));
      if (cw && (cw->style & WS_CHILD) && (cw->style & WS_VISIBLE)) InvalidateTree(H(c));
    }
}

static void SetVisible(HWND h, bool show) {
  Window* w = Find(h);
  if (!w || bool(w->style & WS_VISIBLE) == show) return;
  if (show)
    w->style |= WS_VISIBLE;
  else
    w->style &= ~WS_VISIBLE;
  Notify(h, ChangeVisible);
  if (show) InvalidateTree(h);
}

BOOL SetWindowPos(HWND h, HWND after, int x, int y, int cx, int cy, UINT flags) {
  Window* w = Find(h);
  if (!w) return FALSE;
  RECT old = w->rect, r = old;
  // Moving keeps the old size, and sizing keeps whichever corner the move left. From
  // {10,10,110,60}, a move to 30,40 with SWP_NOSIZE gives {30,40,130,90}: moved is true and sized
  // is false.
  if (!(flags & SWP_NOMOVE)) {
    r = {x, y, x + (old.right - old.left), y + (old.bottom - old.top)};
  }
  if (!(flags & SWP_NOSIZE)) {
    r.right = r.left + std::max(cx, 0);
    r.bottom = r.top + std::max(cy, 0);
  }
  bool moved = r.left != old.left || r.top != old.top;
  bool sized = (r.right - r.left) != (old.right - old.left) || (r.bottom - r.top) != (old.bottom - old.top);
  // Stored before the notification, so the backend reads the new geometry.
  w->rect = r;
  if (moved || sized || (flags & SWP_FRAMECHANGED)) Notify(h, ChangeGeometry);
  // Of the values after can take, just these two have an effect, and then only if the topmost
  // state really changes.
  if (!(flags & SWP_NOZORDER) && (after == HWND_TOPMOST || after == HWND_NOTOPMOST) &&
      w->topmost != (after == HWND_TOPMOST)) {
    w->topmost = after == HWND_TOPMOST;
    Notify(h, ChangeZOrder);
    w = Find(h);
    if (!w) return TRUE;
  }
  if (flags & SWP_SHOWWINDOW) SetVisible(h, true);
  if (flags & SWP_HIDEWINDOW) SetVisible(h, false);
  if (sized && !(flags & SWP_NOREDRAW)) InvalidateRect(h, nullptr, TRUE);
  w = Find(h);
  // WM_MOVE carries the client area's corner rather than the window's, relative to the parent for
  // a child. It goes out before the WM_SIZE that RecomputeClient may send.
  if (moved && w && w->sizeSent) {
    RECT in = ClientInsets(*w);
    SendMessage(h, WM_MOVE, 0, MAKELONG(uint16_t(r.left + in.left), uint16_t(r.top + in.top)));
  }
  if (sized) RecomputeClient(h);
  return TRUE;
}

BOOL MoveWindow(HWND w, int x, int y, int cx, int cy, BOOL repaint) {
  return SetWindowPos(w, nullptr, x, y, cx, cy, SWP_NOZORDER | SWP_NOACTIVATE | (repaint ? 0u : UINT(SWP_NOREDRAW)));
}

BOOL ShowWindow(HWND h, int cmd) {
  Window* w = Find(h);
  if (!w) return FALSE;
  bool was = w->style & WS_VISIBLE;
  // Minimizing and restoring flip WS_MINIMIZE alone and leave WS_VISIBLE as it is. The toggle is
  // right because the bit is known to differ from the wanted state. Child windows are left
  // unchanged.
  if (cmd == SW_MINIMIZE || cmd == SW_RESTORE) {
    const bool minimize = cmd == SW_MINIMIZE;
    if (bool(w->style & WS_MINIMIZE) != minimize && !(w->style & WS_CHILD)) {
      w->style ^= WS_MINIMIZE;
      Notify(h, ChangeVisible);
      if (!minimize) InvalidateTree(h);
    }
    return was;
  }
  bool show = cmd != SW_HIDE;
  if (was == show) return was;
  // Sent before the style changes, so the handler still sees the old visibility. As in the other
  // paths, the return value is the earlier visibility, not success.
  SendMessage(h, WM_SHOWWINDOW, show ? 1 : 0, 0);
  SetVisible(h, show);
  return was;
}

BOOL IsWindowVisible(HWND h) {
  // Each child on the way up must be visible itself, and the walk ends at the first window without
  // WS_CHILD, so the parent of a popup has no say. A child whose parent can't be found counts as
  // invisible.
  for (Window* w = Find(h); w; w = Find(w->parent)) {
    if (!(w->style & WS_VISIBLE)) return FALSE;
    if (!(w->style & WS_CHILD)) return TRUE;
  }
  return FALSE;
}

BOOL IsIconic(HWND h) {
  const Window* w = Find(h);
  return w && (w->style & WS_MINIMIZE) ? TRUE : FALSE;
}

BOOL EnableWindow(HWND h, BOOL enable) {
  Window* w = Find(h);
  if (!w) return FALSE;
  bool wasDisabled = w->style & WS_DISABLED;
  if (enable)
    w->style &= ~WS_DISABLED;
  else
    w->style |= WS_DISABLED;
  // Equal means nothing changed: enabling an enabled window compares false with false and returns
  // without a notification.
  if (wasDisabled == !enable) return wasDisabled;
  // A disabled window must not keep the focus, nor may any window below it.
  if (!enable && S().focus && InSubtree(h, S().focus)) SetFocus(nullptr);
  Notify(h, ChangeVisible);
  if (w->style & WS_CHILD) InvalidateRect(h, nullptr, TRUE);
  return wasDisabled;
}

BOOL IsWindowEnabled(HWND h) {
  Window* w = Find(h);
  return w && !(w->style & WS_DISABLED);
}

void ClientToScreen(HWND h, POINT* p) {
  Window* w = Find(h);
  if (!w || !p) return;
  POINT o = ClientOriginOnScreen(*w);
  p->x += o.x;
  p->y += o.y;
}

void ScreenToClient(HWND h, POINT* p) {
  Window* w = Find(h);
  if (!w || !p) return;
  POINT o = ClientOriginOnScreen(*w);
  p->x -= o.x;
  p->y -= o.y;
}

namespace win {

std::vector<HWND> TopLevelWindows() {
  std::vector<HWND> out;
  for (auto& [id, w] : S().windows)
    if (!(w->style & WS_CHILD)) out.push_back(H(id));
  return out;
}

bool IsTopmost(HWND h) {
  Window* w = Find(h);
  return w && w->topmost;
}

std::vector<HWND> ChildWindows(HWND parent) {
  std::vector<HWND> out;
  if (Window* p = Find(parent))
    for (uint32_t c : p->children)
      if (Window* w = Find(H(c)); w && (w->style & WS_CHILD)) out.push_back(H(c));
  return out;
}

}   // namespace win
